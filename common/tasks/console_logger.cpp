/*
 * Writes log text to the standard output handle, looked up at construction and again by Open, and
 * frees the console only if its own Open allocated it.
 */
#include "tasks/console_logger.h"

#include <cwchar>
#include <new>
#include <windows.h>

namespace {

HANDLE StandardOutput()
{
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  // GetStdHandle gives null when there is no output and INVALID_HANDLE_VALUE on failure; folding
  // both into null leaves one value to test.
  return output == INVALID_HANDLE_VALUE ? nullptr : output;
}

} // namespace

CConsoleLogger::CConsoleLogger() : CLogger(L"Aurik.ConsoleLogger"), m_output(StandardOutput()) {}

CConsoleLogger::~CConsoleLogger() = default;

void CConsoleLogger::FinalRelease()
{
  Close();
}

bool CConsoleLogger::Open()
{
  if (!m_allocated)
    m_allocated = AllocConsole() != FALSE;
  // A console just allocated brings new standard handles. When the process already had one,
  // AllocConsole fails, m_allocated stays false and that console is used.
  m_output = StandardOutput();
  return m_output != nullptr;
}

bool CConsoleLogger::Close()
{
  if (m_allocated && FreeConsole()) {
    m_allocated = false;
    // The freed console's handle now leads nowhere, or to whatever takes its place.
    m_output = nullptr;
  }
  return !m_allocated;
}

void CConsoleLogger::Write(const LogRecord &record)
{
  if (m_output == nullptr || record.text == nullptr)
    return;
  DWORD written = 0;
  WriteConsoleW(m_output, record.text, static_cast<DWORD>(std::wcslen(record.text)), &written, nullptr);
  WriteConsoleW(m_output, L"\n", 1, &written, nullptr);
}

bool CreateConsoleLogger(CConsoleLogger **logger)
{
  if (logger == nullptr)
    return false;
  CComObject<CConsoleLogger> *object = nullptr;
  try {
    if (FAILED(CComObject<CConsoleLogger>::CreateInstance(&object)) || object == nullptr)
      return false;
  } catch (const std::bad_alloc &) {
    return false;
  }
  // CreateInstance leaves the count at 0; this reference is the caller's.
  object->AddRef();
  *logger = object;
  return true;
}

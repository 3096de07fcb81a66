/*
 * Appends log text to a single file whose handle is INVALID_HANDLE_VALUE while none is open, which
 * makes Write drop records. Both the final release and the destructor call Close, and the later
 * call finds nothing left to do.
 */
#include "tasks/file_logger.h"

#include "framework/text.h"

#include <new>
#include <windows.h>

CFileLogger::CFileLogger() : CLogger(L"Aurik.FileLogger") {}

CFileLogger::~CFileLogger()
{
  Close();
}

void CFileLogger::FinalRelease()
{
  Close();
}

bool CFileLogger::Open(const wchar_t *path)
{
  // Comes before the checks, so a null path or a failed open leaves the sink without a file, not
  // with the old one.
  Close();
  if (path == nullptr)
    return false;
  // Others may read the log while it is open but not write to it; OPEN_ALWAYS creates a missing
  // file and keeps an existing one's content.
  const HANDLE file =
      CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  // Writing from the start would leave the old log's tail behind the new lines.
  LARGE_INTEGER none{};
  if (!SetFilePointerEx(file, none, nullptr, FILE_END)) {
    CloseHandle(file);
    return false;
  }
  // Kept only once the seek has succeeded.
  m_file = file;
  return true;
}

void CFileLogger::Close()
{
  if (m_file == INVALID_HANDLE_VALUE)
    return;
  CloseHandle(m_file);
  m_file = INVALID_HANDLE_VALUE;
}

void CFileLogger::Write(const LogRecord &record)
{
  if (m_file == INVALID_HANDLE_VALUE || record.text == nullptr)
    return;
  const std::string bytes = aur::WideToUtf8String(record.text);
  DWORD written = 0;
  // A failed write loses the record; there is nowhere to report it.
  WriteFile(m_file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

bool CreateFileLogger(CFileLogger **logger)
{
  if (logger == nullptr)
    return false;
  CComObject<CFileLogger> *object = nullptr;
  try {
    if (FAILED(CComObject<CFileLogger>::CreateInstance(&object)) || object == nullptr)
      return false;
  } catch (const std::bad_alloc &) {
    return false;
  }
  // The new object starts with no references; this one passes to the caller.
  object->AddRef();
  *logger = object;
  return true;
}

/*
 * Turns log calls into LogRecords for the registered sinks and keeps the counts and group depth
 * that go with them. Log and the group calls take the lock and end in LogLocked, which counts,
 * builds the record and calls the sinks; LogA converts its text and goes through Log. Adding or
 * removing a sink and resetting the counts work only on the thread that created the manager.
 */
#include "framework/log_mgr.h"

#include "framework/text.h"

#include <algorithm>
#include <ctime>
#include <new>

namespace {

using CLock = CComCritSecLock<CComCriticalSection>;

} // namespace

bool CLogMgr::Create(ILogMgr **logMgr)
{
  if (!logMgr)
    return false;
  *logMgr = nullptr;
  CComObject<CLogMgr> *object = nullptr;
  try {
    if (FAILED(CComObject<CLogMgr>::CreateInstance(&object)) || !object)
      return false;
  } catch (const CAtlException &) {
    return false;
  } catch (const std::bad_alloc &) {
    return false;
  }
  // CreateInstance hands back an object with a count of zero. This temporary reference keeps it
  // alive through QueryInterface; the Release below then leaves only the caller's reference, or
  // destroys the object if the query failed.
  object->AddRef();
  object->QueryInterface(__uuidof(ILogMgr), reinterpret_cast<void **>(logMgr));
  object->Release();
  return *logMgr != nullptr;
}

CLogMgr::CLogMgr() : m_ownerThread(GetCurrentThreadId()) {}

CLogMgr::~CLogMgr() = default;

void CLogMgr::FinalRelease()
{
  if (!OnOwnerThread()) {
    m_sinks.clear();
    return;
  }
  CLock lock(m_lock);
  for (ILogger *sink : m_sinks)
    sink->Release();
  m_sinks.clear();
}

bool CLogMgr::OnOwnerThread() const
{
  return GetCurrentThreadId() == m_ownerThread;
}

void CLogMgr::AddLogger(ILogger *sink)
{
  if (!sink || !OnOwnerThread())
    return;
  sink->AddRef();
  CLock lock(m_lock);
  m_sinks.push_back(sink);
}

void CLogMgr::RemoveLogger(ILogger *sink)
{
  if (!sink || !OnOwnerThread())
    return;
  CLock lock(m_lock);
  const auto found = std::find(m_sinks.begin(), m_sinks.end(), sink);
  if (found == m_sinks.end())
    return;
  // Erases one entry and drops one reference, so a sink added twice stays registered once.
  m_sinks.erase(found);
  sink->Release();
}

void CLogMgr::LogLocked(int32_t level, const wchar_t *text, int64_t time)
{
  if (level == 0)
    ++m_errors;
  else if (level == 1)
    ++m_warnings;
  else
    ++m_others;
  LogRecord record;
  record.level = level;
  record.time = time != 0 ? time : static_cast<int64_t>(std::time(nullptr));
  record.depth = m_depth;
  record.text = text;
  // No prefix is added here, so both point into the caller's buffer.
  record.message = text;
  record.tag = 0;
  // By index: a sink that logs from inside its Log runs the same loop again on this thread,
  // and may not add or remove sinks while it does.
  for (size_t i = 0; i < m_sinks.size(); ++i) {
    ILogger *sink = m_sinks[i];
    if (sink->IsEnabled())
      sink->Log(record);
  }
}

void CLogMgr::BeginGroup(const wchar_t *text, int32_t level, int64_t time)
{
  CLock lock(m_lock);
  if (text)
    LogLocked(level, text, time);
  ++m_depth;
}

void CLogMgr::BeginGroup(const tstring &text, int32_t level, int64_t time)
{
  BeginGroup(text.c_str(), level, time);
}

void CLogMgr::EndGroup(const wchar_t *text, int32_t level, int64_t time)
{
  CLock lock(m_lock);
  // An unmatched end stays at 0. In a matched pair both texts get the same depth: begun at 0, the
  // records inside get 1, and the closing text is logged at 0 again.
  if (--m_depth < 0)
    m_depth = 0;
  if (text)
    LogLocked(level, text, time);
}

void CLogMgr::EndGroup(const tstring &text, int32_t level, int64_t time)
{
  EndGroup(text.c_str(), level, time);
}

void CLogMgr::Log(int32_t level, const tstring &text, int64_t time, uint32_t)
{
  CLock lock(m_lock);
  LogLocked(level, text.c_str(), time);
}

void CLogMgr::LogA(int32_t level, const cstring &text, int64_t time)
{
  Log(level, aur::Utf8ToWideString(text), time);
}

void CLogMgr::GetCounts(int32_t *errors, int32_t *warnings, int32_t *others)
{
  // One lock over all three reads makes the numbers belong to the same moment.
  CLock lock(m_lock);
  if (errors)
    *errors = m_errors;
  if (warnings)
    *warnings = m_warnings;
  if (others)
    *others = m_others;
}

void CLogMgr::ResetCounts()
{
  if (!OnOwnerThread())
    return;
  CLock lock(m_lock);
  m_errors = 0;
  m_warnings = 0;
  m_others = 0;
}

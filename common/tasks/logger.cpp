/*
 * Does the shared work of a log sink. Log either passes a record straight to the subclass's Write
 * or, with the time prefix on, builds one line from the formatted time and the text and writes a
 * copied record that points into that line. The name and switches are plain members read and set
 * without a lock.
 */
#include "tasks/logger.h"

#include <ctime>
#include <cwchar>
#include <windows.h>

namespace {

constexpr size_t kTimeBufferSize = 128;
// FILETIME counts ticks of 100 ns from 1601; this is its value at the start of 1970, where the
// seconds passed in begin.
constexpr int64_t kFileTimeEpoch = 116444736000000000;
constexpr int64_t kTicksPerSecond = 10000000;

bool IsLeapYear(int year)
{
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DayOfYear(const SYSTEMTIME &time)
{
  static const int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  // Counts from 0, as tm_yday does: 1 March gives 59 + 1 - 1 = 59, and the leap day makes it 60.
  int day = kDaysBefore[time.wMonth - 1] + time.wDay - 1;
  if (time.wMonth > 2 && IsLeapYear(time.wYear))
    ++day;
  return day;
}

// Local time through the layer, which keeps the time zone rules in one place; times before
// 1970 are refused as the C library of the original refused them.
bool ToLocalTime(int64_t seconds, std::tm &out)
{
  // The upper bound keeps the product and sum below within int64_t.
  if (seconds < 0 || seconds > (INT64_MAX - kFileTimeEpoch) / kTicksPerSecond)
    return false;
  const uint64_t ticks = static_cast<uint64_t>(seconds * kTicksPerSecond + kFileTimeEpoch);
  FILETIME utc{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  FILETIME local{};
  SYSTEMTIME parts{};
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &parts))
    return false;
  out = std::tm{};
  out.tm_year = parts.wYear - 1900;
  out.tm_mon = parts.wMonth - 1;
  out.tm_mday = parts.wDay;
  out.tm_hour = parts.wHour;
  out.tm_min = parts.wMinute;
  out.tm_sec = parts.wSecond;
  out.tm_wday = parts.wDayOfWeek;
  out.tm_yday = DayOfYear(parts);
  out.tm_isdst = -1;
  return true;
}

} // namespace

CLogger::CLogger(const wchar_t *name) : m_name(name ? name : L"") {}

CLogger::~CLogger() = default;

const wchar_t *CLogger::GetName()
{
  return m_name.c_str();
}

bool CLogger::IsEnabled()
{
  return m_enabled;
}

void CLogger::SetEnabled(bool enabled)
{
  m_enabled = enabled;
}

void CLogger::SetTimePrefix(bool prefix)
{
  m_timePrefix = prefix;
}

void CLogger::SetTimeFormat(const tstring &format)
{
  m_timeFormat = format;
}

tstring CLogger::FormatTime(int64_t time) const
{
  std::tm local{};
  if (!ToLocalTime(time, local))
    return {};
  wchar_t buffer[kTimeBufferSize];
  // wcsftime returns 0 when the text does not fit and leaves the buffer's contents unspecified, so
  // the string is built from the length.
  const size_t length = std::wcsftime(buffer, kTimeBufferSize, m_timeFormat.c_str(), &local);
  return tstring(buffer, length);
}

void CLogger::Log(const LogRecord &record)
{
  if (!m_timePrefix) {
    Write(record);
    return;
  }
  LogRecord copy = record;
  const tstring prefix = FormatTime(record.time) + L":    ";
  tstring line = prefix + (record.text ? record.text : L"");
  // The prefix holds at least the colon and spaces, so the line is never empty and back() is
  // valid.
  if (line.back() != L'\n')
    line += L'\n';
  // Both pointers lead into the local line and hold only until Write returns.
  copy.text = line.c_str();
  copy.message = copy.text + prefix.size();
  Write(copy);
}

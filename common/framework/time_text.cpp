#include "framework/system.h"

#include <cstdio>

namespace aur {

void FormatSystemTime(const SYSTEMTIME &time, std::string &text)
{
  char buffer[64];
  const int length =
      std::snprintf(buffer, sizeof(buffer), "%02d/%02d/%04d %02d:%02d:%02d.%03d", time.wDay, time.wMonth,
                    time.wYear, time.wHour, time.wMinute, time.wSecond, time.wMilliseconds);
  text.assign(buffer, length > 0 ? static_cast<size_t>(length) : 0);
}

bool ParseSystemTime(const std::string &text, SYSTEMTIME &time)
{
  time = {};
  short day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0, milliseconds = 0;
  const int fields = std::sscanf(text.c_str(), "%hd/%hd/%hd %hd:%hd:%hd.%hd", &day, &month, &year, &hour,
                                 &minute, &second, &milliseconds);
  // The fields read so far stay, also when the text is incomplete.
  const short *values[] = {&day, &month, &year, &hour, &minute, &second, &milliseconds};
  WORD *targets[] = {&time.wDay,    &time.wMonth,  &time.wYear,        &time.wHour,
                     &time.wMinute, &time.wSecond, &time.wMilliseconds};
  for (int i = 0; i < fields && i < 7; ++i)
    *targets[i] = static_cast<WORD>(*values[i]);
  if (fields != 7)
    return false;
  // The round trip fills in the day of the week; an impossible date keeps the fields as read.
  FILETIME fileTime = {};
  SYSTEMTIME normalised = {};
  if (SystemTimeToFileTime(&time, &fileTime) && FileTimeToSystemTime(&fileTime, &normalised))
    time = normalised;
  return true;
}

COleDateTime GetOleDate(const SYSTEMTIME &time)
{
  return COleDateTime(time.wYear, time.wMonth, time.wDay, 0, 0, 0);
}

COleDateTime AddDays(const COleDateTime &date, int32_t days)
{
  return date + COleDateTimeSpan(days, 0, 0, 0);
}

} // namespace aur

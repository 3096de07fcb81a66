/*
 * Wraps the buffer writers into functions that return strings. Each provides a buffer, lets the
 * writer fill it, and takes the returned end as the end of the string, so no terminator is needed.
 */
#include "apps/busprobe/core/can_text.h"

#include "apps/busprobe/core/can_text_put.h"

#include <algorithm>
#include <locale>
#include <vector>

namespace aur {

tstring FormatFixed(int64_t value, uint8_t decimals, uint8_t width)
{
  const wchar_t separator = std::use_facet<std::numpunct<wchar_t>>(std::locale()).decimal_point();
  std::vector<wchar_t> buffer(CAN::text::kMaxFixed + std::max<int>(width, decimals));
  return tstring(buffer.data(), CAN::text::PutFixed(buffer.data(), value, decimals, width, separator));
}

} // namespace aur

namespace aur::CAN {

tstring FormatTime(int64_t microseconds)
{
  // At width 0 the whole part still gets one digit: 500 gives 0.000500 where the separator is a
  // full stop.
  return FormatFixed(microseconds, 6, 0);
}

tstring FormatId(const CMsg &msg)
{
  wchar_t buffer[text::kMaxId];
  return tstring(buffer, text::PutId(buffer, msg.id));
}

tstring FormatLength(uint8_t length)
{
  wchar_t buffer[3];
  return tstring(buffer, text::PutUnsigned(buffer, length, 1));
}

tstring FormatData(uint8_t length, const uint8_t *data, wchar_t separator)
{
  wchar_t buffer[text::kMaxData];
  return tstring(buffer, text::PutData(buffer, length, data, separator));
}

} // namespace aur::CAN

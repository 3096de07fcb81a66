#include "discovery/txt_record.h"

#include <cstdlib>
#include <limits>
#include <map>
#include <vector>

namespace aur::discovery::comms {

namespace {

std::map<std::string, std::string> KeyValues(const std::vector<std::string> &items)
{
  std::map<std::string, std::string> values;
  for (const std::string &item : items) {
    const size_t equals = item.find('=');
    // Exactly two parts: boolean items and values holding an "=" are dropped.
    if (equals == std::string::npos || item.find('=', equals + 1) != std::string::npos)
      continue;
    values[item.substr(0, equals)] = item.substr(equals + 1);
  }
  return values;
}

// The number when it fits the field's range, else 0: a number cut to fit would give a
// location with parameters nobody announced.
template <class Field, class Number> Field Fitting(Number value)
{
  if (value < static_cast<Number>(std::numeric_limits<Field>::min()) ||
      value > static_cast<Number>(std::numeric_limits<Field>::max()))
    return 0;
  return static_cast<Field>(value);
}

// Read as 64-bit numbers, so that what overflows a field is seen (a text beyond even those
// saturates, and does not fit either); -1 for the unsigned readings of a negative text. The
// decimal reading counts when it takes the whole text, else the hexadecimal one.
long long Unsigned(const std::string &text, bool decimalFirst)
{
  if (text.find('-') != std::string::npos)
    return -1;
  char *end = nullptr;
  unsigned long long value = decimalFirst ? std::strtoull(text.c_str(), &end, 10) : 0;
  if (!decimalFirst || *end != '\0')
    value = std::strtoull(text.c_str(), nullptr, 16);
  return value > static_cast<unsigned long long>(std::numeric_limits<long long>::max())
             ? -1
             : static_cast<long long>(value);
}

long long UnsignedDecimalOrHex(const std::string &text)
{
  return Unsigned(text, true);
}

long long Hex(const std::string &text)
{
  return Unsigned(text, false);
}

long long SignedDecimalOrHex(const std::string &text)
{
  char *end = nullptr;
  const long long decimal = std::strtoll(text.c_str(), &end, 10);
  if (*end == '\0')
    return decimal;
  return std::strtoll(text.c_str(), nullptr, 16);
}

} // namespace

TxtKeys ParseTxtKeys(const std::vector<std::string> &items)
{
  const std::map<std::string, std::string> values = KeyValues(items);
  auto value = [&](const char *key) {
    const auto found = values.find(key);
    return found != values.end() ? found->second : std::string();
  };
  TxtKeys keys;
  keys.comVersion = Fitting<uint8_t>(UnsignedDecimalOrHex(value("comver")));
  keys.canInterface = Fitting<uint8_t>(UnsignedDecimalOrHex(value("canif")));
  keys.canKbaud = Fitting<int16_t>(SignedDecimalOrHex(value("cankbaud")));
  keys.hardware = Fitting<uint32_t>(UnsignedDecimalOrHex(value("hw")));
  keys.requestBase = Fitting<uint16_t>(Hex(value("reqbase")));
  keys.responseBase = Fitting<uint16_t>(Hex(value("resbase")));
  keys.setSize = Fitting<uint16_t>(UnsignedDecimalOrHex(value("gw_set")));
  keys.examineSize = Fitting<uint16_t>(UnsignedDecimalOrHex(value("gw_examine")));
  keys.overlap = Fitting<uint8_t>(UnsignedDecimalOrHex(value("gw_overlap")));
  keys.gatewayVersion = Fitting<uint8_t>(UnsignedDecimalOrHex(value("gw_ver")));
  keys.gatewayName = value("gw_name");
  return keys;
}

} // namespace aur::discovery::comms

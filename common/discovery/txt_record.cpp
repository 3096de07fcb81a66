#include "discovery/txt_record.h"

#include <cstdlib>
#include <map>
#include <vector>

namespace aur::discovery::comms {

namespace {

std::vector<std::string> SplitItems(const std::string &txt)
{
  std::vector<std::string> pieces;
  if (txt.empty())
    return pieces;
  size_t start = 0;
  for (size_t at; (at = txt.find(" \"", start)) != std::string::npos; start = at + 2)
    pieces.push_back(txt.substr(start, at - start));
  pieces.push_back(txt.substr(start));
  return pieces;
}

std::string TrimQuotes(const std::string &piece)
{
  const size_t first = piece.find_first_not_of('"');
  if (first == std::string::npos)
    return {};
  return piece.substr(first, piece.find_last_not_of('"') - first + 1);
}

std::map<std::string, std::string> KeyValues(const std::string &txt)
{
  std::map<std::string, std::string> values;
  for (const std::string &raw : SplitItems(txt)) {
    const std::string piece = TrimQuotes(raw);
    const size_t equals = piece.find('=');
    // Exactly two parts: boolean items and values holding an "=" are dropped.
    if (equals == std::string::npos || piece.find('=', equals + 1) != std::string::npos)
      continue;
    values[piece.substr(0, equals)] = piece.substr(equals + 1);
  }
  return values;
}

unsigned long UnsignedDecimalOrHex(const std::string &text)
{
  char *end = nullptr;
  const unsigned long decimal = std::strtoul(text.c_str(), &end, 10);
  if (*end == '\0')
    return decimal;
  return std::strtoul(text.c_str(), nullptr, 16);
}

long SignedDecimalOrHex(const std::string &text)
{
  char *end = nullptr;
  const long decimal = std::strtol(text.c_str(), &end, 10);
  if (*end == '\0')
    return decimal;
  return std::strtol(text.c_str(), nullptr, 16);
}

unsigned long Hex(const std::string &text)
{
  return std::strtoul(text.c_str(), nullptr, 16);
}

} // namespace

TxtKeys ParseTxtKeys(const std::string &txt)
{
  const std::map<std::string, std::string> values = KeyValues(txt);
  auto value = [&](const char *key) {
    const auto found = values.find(key);
    return found != values.end() ? found->second : std::string();
  };
  TxtKeys keys;
  keys.comVersion = static_cast<uint8_t>(UnsignedDecimalOrHex(value("comver")));
  keys.canInterface = static_cast<uint8_t>(UnsignedDecimalOrHex(value("canif")));
  keys.canKbaud = static_cast<int16_t>(SignedDecimalOrHex(value("cankbaud")));
  keys.hardware = static_cast<uint32_t>(UnsignedDecimalOrHex(value("hw")));
  keys.requestBase = static_cast<uint16_t>(Hex(value("reqbase")));
  keys.responseBase = static_cast<uint16_t>(Hex(value("resbase")));
  keys.setSize = static_cast<uint16_t>(UnsignedDecimalOrHex(value("gw_set")));
  keys.examineSize = static_cast<uint16_t>(UnsignedDecimalOrHex(value("gw_examine")));
  keys.overlap = static_cast<uint8_t>(UnsignedDecimalOrHex(value("gw_overlap")));
  keys.gatewayVersion = static_cast<uint8_t>(UnsignedDecimalOrHex(value("gw_ver")));
  keys.gatewayName = value("gw_name");
  return keys;
}

} // namespace aur::discovery::comms

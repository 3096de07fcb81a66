#include "discovery/device_identity.h"

#include <cstdlib>
#include <regex>
#include <sstream>

namespace aur {

uint8_t ParseDeviceType(const std::string &instanceName)
{
  const std::string type = instanceName.substr(0, instanceName.find(':'));
  return static_cast<uint8_t>(std::strtol(type.c_str(), nullptr, 16));
}

uint16_t ParseDeviceSerial(const std::string &instanceName)
{
  const size_t colon = instanceName.find(':');
  std::istringstream in(colon == std::string::npos ? instanceName : instanceName.substr(colon + 1));
  int32_t serial = 0;
  if (!(in >> serial))
    serial = 0;
  return static_cast<uint16_t>(serial);
}

namespace {

const std::regex &NamePattern()
{
  static const std::regex pattern(R"(^([\da-fA-F]+):(\d*):(.*?)([\s]*(?:#(\d*)|:(\d*))?)$)",
                                  std::regex::ECMAScript);
  return pattern;
}

// Only the low 8 bits count, so the last two digits decide and a type field of any length reads
// without overflow.
uint8_t LowByteOfHex(const std::string &digits)
{
  const std::string low = digits.size() > 2 ? digits.substr(digits.size() - 2) : digits;
  return static_cast<uint8_t>(std::strtoul(low.c_str(), nullptr, 16));
}

// A DNS name holds at most 255 bytes; the pattern engine recurses per character, so longer text
// (which no announcement can carry) is not matched at all.
constexpr size_t kLongestName = 255;

} // namespace

std::string FormatDeviceName(const std::string &instanceName)
{
  std::smatch match;
  if (instanceName.size() > kLongestName || !std::regex_match(instanceName, match, NamePattern()))
    return instanceName;
  std::string name = GetDeviceTypeName(LowByteOfHex(match[1].str()));
  if (match[2].length() > 0)
    name += " #" + match[2].str();
  if (match[3].length() > 0)
    name += " " + match[3].str();
  return name;
}

} // namespace aur

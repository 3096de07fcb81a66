// Announced instance names: "<type hex>:<serial decimal>:<free text>[ #n | :n]".
#pragma once

#include <cstdint>
#include <string>

namespace aur {

uint8_t ParseDeviceType(const std::string &instanceName);
uint16_t ParseDeviceSerial(const std::string &instanceName);
// "<model> #<serial> <free text>" in UTF-8 (wide callers convert with aur::Utf8ToWideString),
// or the name unchanged when it is not of the announced form.
std::string FormatDeviceName(const std::string &instanceName);
// The model name of the device-type table, or "Unknown device". The table is linked in by the
// program: aur_device_types (every row) or aur_device_types_45 (rows up to id 45).
std::string GetDeviceTypeName(uint8_t deviceType);

} // namespace aur

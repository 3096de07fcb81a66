// The text forms written into a character buffer, for wide texts and for the narrow log
// lines alike. Each writes at the given place and returns the end; the caller provides room.
#pragma once

#include "apps/busprobe/core/can_message.h"

#include <cstdint>

namespace aur::CAN::text {

// Longest results: a sign, 19 digits and a separator for the fixed point (plus padding up to
// its width); 9 characters for an identifier; 23 for eight bytes.
constexpr int kMaxFixed = 21;
constexpr int kMaxId = 9;
constexpr int kMaxData = 23;

template <class Char> Char *PutUnsigned(Char *out, uint64_t value, int minDigits)
{
  Char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<Char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = n; i < minDigits; ++i)
    *out++ = '0';
  while (n > 0)
    *out++ = digits[--n];
  return out;
}

template <class Char>
Char *PutFixed(Char *out, int64_t value, uint8_t decimals, uint8_t width, Char separator)
{
  // Beyond 19 decimals the divisor leaves uint64; the whole part is then 0.
  uint64_t divisor = 1;
  for (uint8_t i = 0; i < decimals && i < 19; ++i)
    divisor *= 10;
  // The magnitude in unsigned arithmetic, so that the most negative value has one too.
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  if (value < 0)
    *out++ = '-';
  out = PutUnsigned(out, magnitude / divisor, width);
  if (decimals > 0) {
    *out++ = separator;
    out = PutUnsigned(out, magnitude % divisor, decimals);
  }
  return out;
}

template <class Char> Char *PutHex(Char *out, uint32_t value, int minDigits)
{
  static constexpr char kHex[] = "0123456789ABCDEF";
  Char digits[8];
  int n = 0;
  do {
    digits[n++] = static_cast<Char>(kHex[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  for (int i = n; i < minDigits; ++i)
    *out++ = '0';
  while (n > 0)
    *out++ = digits[--n];
  return out;
}

template <class Char> Char *PutId(Char *out, uint32_t id)
{
  switch (id >> 30) {
  case 1:
    return PutHex(out, (id >> 18) & 0x7FF, 1);
  case 2:
    out = PutHex(out, id & 0x1FFFFFFF, 8);
    *out++ = 'x';
    return out;
  default:
    return PutHex(out, id & 0x1FFFFFFF, 1);
  }
}

template <class Char> Char *PutData(Char *out, uint8_t length, const uint8_t *data, Char separator)
{
  static constexpr char kHex[] = "0123456789ABCDEF";
  const uint8_t n = length < 8 ? length : 8;
  for (uint8_t i = 0; i < n; ++i) {
    if (i > 0)
      *out++ = separator;
    *out++ = static_cast<Char>(kHex[data[i] >> 4]);
    *out++ = static_cast<Char>(kHex[data[i] & 0xF]);
  }
  return out;
}

} // namespace aur::CAN::text

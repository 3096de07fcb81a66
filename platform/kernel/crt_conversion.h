// What the printf and scanf conversions share, with Windows conventions: the size prefixes
// (%ld is 32 bits; I32, I64 and w) and which %s and %c arguments are wide.
#pragma once

namespace aur::platform {

enum class ArgSize
{
  Default,
  Char,       // hh
  Short,      // h
  Long,       // l, I32: 32 bits for integers, wide for strings
  LongLong,   // ll, I64, j
  Pointer,    // I, z, t
  LongDouble, // L
  Wide,       // w
};

// Reads the size prefix at p, if there is one, and moves p past it.
template <class CharT> ArgSize ReadArgSize(const CharT *&p, const CharT *end)
{
  if (p >= end)
    return ArgSize::Default;
  switch (*p) {
  case 'h':
    ++p;
    if (p < end && *p == 'h') {
      ++p;
      return ArgSize::Char;
    }
    return ArgSize::Short;
  case 'l':
    ++p;
    if (p < end && *p == 'l') {
      ++p;
      return ArgSize::LongLong;
    }
    return ArgSize::Long;
  case 'L':
    ++p;
    return ArgSize::LongDouble;
  case 'w':
    ++p;
    return ArgSize::Wide;
  case 'j':
    ++p;
    return ArgSize::LongLong;
  case 'z':
  case 't':
    ++p;
    return ArgSize::Pointer;
  case 'I':
    ++p;
    if (end - p >= 2 && p[0] == '6' && p[1] == '4') {
      p += 2;
      return ArgSize::LongLong;
    }
    if (end - p >= 2 && p[0] == '3' && p[1] == '2') {
      p += 2;
      return ArgSize::Long;
    }
    return ArgSize::Pointer;
  default:
    return ArgSize::Default;
  }
}

// The bytes of an integer argument or target of that size.
inline int ArgSizeBytes(ArgSize size)
{
  switch (size) {
  case ArgSize::Char:
    return 1;
  case ArgSize::Short:
    return 2;
  case ArgSize::LongLong:
  case ArgSize::LongDouble:
    return 8;
  case ArgSize::Pointer:
    return static_cast<int>(sizeof(void *));
  default:
    return 4;
  }
}

// Whether the text of a %s, %S, %c or %C conversion is wide: h makes it narrow and l or w wide;
// otherwise %s and %c follow the format's own width and %S and %C (capital) the other.
inline bool WideTextArgument(ArgSize size, bool capital, bool wideFormat)
{
  if (size == ArgSize::Short || size == ArgSize::Char)
    return false;
  if (size == ArgSize::Long || size == ArgSize::Wide || size == ArgSize::LongLong)
    return true;
  return capital ? !wideFormat : wideFormat;
}

} // namespace aur::platform

/*
 * Formats printf-style text, wide or narrow, under Windows conventions. FormatImpl copies literal
 * text to the sink and has ParseConversion turn each % sequence into a Conversion; Convert then
 * takes the arguments it needs from IPrintfArgs, in order, and passes them to the formatter for
 * that type. ArgKindsImpl runs the same parser but only reports which arguments a conversion would
 * take. Padding is sent straight to the sink, which keeps the running total.
 */
#include "crt_format.h"

#include "crt_conversion.h"
#include "utf.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace aur::platform {

// Arguments smaller than int are promoted when passed through "...", so sizes up to 4 are all read
// as unsigned and then masked. The result is not sign-extended; FormatInteger does that. Each call
// moves the list on, so arguments must be asked for in format order.
uint64_t CVaListArgs::Integer(int bytes)
{
  if (bytes <= 4) {
    const unsigned v = va_arg(m_ap, unsigned);
    if (bytes == 1)
      return v & 0xFFu;
    if (bytes == 2)
      return v & 0xFFFFu;
    return v;
  }
  return va_arg(m_ap, unsigned long long);
}

// Stores what fits but counts everything, so the total tells how much room the full text needs.
// With a capacity of 4, "abc" then "def" stores "abcd" and the total is 6. The test before the
// subtraction keeps m_capacity - m_total from wrapping. No terminator is added here.
template <class CharT> void CBufferSink<CharT>::Write(const CharT *text, size_t count)
{
  if (this->m_total < m_capacity)
    std::copy_n(text, std::min(count, m_capacity - this->m_total), m_buffer + this->m_total);
  this->m_total += count;
}

template <class CharT> void CBufferSink<CharT>::Fill(CharT c, size_t count)
{
  if (this->m_total < m_capacity)
    std::fill_n(m_buffer + this->m_total, std::min(count, m_capacity - this->m_total), c);
  this->m_total += count;
}

// The member templates are defined in this file, so the two character types must be instantiated
// here for other files to link.
template class CBufferSink<wchar_t>;
template class CBufferSink<char>;

namespace {

using Size = aur::platform::ArgSize;

struct Conversion
{
  bool left = false;
  bool plus = false;
  bool space = false;
  bool alt = false;
  bool zero = false;
  bool widthStar = false;
  bool precisionStar = false;
  int width = 0;
  // -1 means no precision was given, which differs from 0: "%d" prints 0 as "0", "%.0d" prints
  // nothing.
  int precision = -1;
  Size size = Size::Default;
  char conv = 0;
};

// No digits at all is a success with value 0, so "%d" has width 0 and "%.f" has precision 0. A
// number above INT_MAX fails, which ends the whole format. The check after each digit also keeps v
// far from overflowing.
template <class CharT> bool ReadNumber(const CharT *&p, const CharT *end, int &value)
{
  long long v = 0;
  while (p < end && *p >= '0' && *p <= '9') {
    v = v * 10 + (*p - '0');
    if (v > INT_MAX)
      return false;
    ++p;
  }
  value = static_cast<int>(v);
  return true;
}

// p stands after the '%'; on success it stands after the conversion letter.
template <class CharT> bool ParseConversion(const CharT *&p, const CharT *end, Conversion &s)
{
  // Flags may come in any order and repeat. A leading 0 is consumed here as a flag, so "%08d"
  // gives zero and width 8.
  for (; p < end; ++p) {
    if (*p == '-')
      s.left = true;
    else if (*p == '+')
      s.plus = true;
    else if (*p == ' ')
      s.space = true;
    else if (*p == '#')
      s.alt = true;
    else if (*p == '0')
      s.zero = true;
    else
      break;
  }
  if (p < end && *p == '*') {
    s.widthStar = true;
    ++p;
  } else if (!ReadNumber(p, end, s.width)) {
    return false;
  }
  if (p < end && *p == '.') {
    ++p;
    s.precision = 0;
    if (p < end && *p == '*') {
      s.precisionStar = true;
      ++p;
    } else if (!ReadNumber(p, end, s.precision)) {
      return false;
    }
  }
  s.size = aur::platform::ReadArgSize(p, end);
  if (p >= end)
    return false;
  const CharT c = *p++;
  // strchr also finds the string's terminator, so a NUL character needs its own test. The range
  // test comes first because the cast to char would fold a wide character onto an ASCII letter.
  if (static_cast<uint32_t>(c) > 0x7F || !std::strchr("diouxXcCsSpneEfFgGaA", static_cast<char>(c)) || c == 0)
    return false;
  s.conv = static_cast<char>(c);
  return true;
}

// Whether a %s or %c argument is a wide one.
bool WideArgument(const Conversion &s, bool wideFormat)
{
  return aur::platform::WideTextArgument(s.size, s.conv == 'S' || s.conv == 'C', wideFormat);
}

template <class CharT> size_t Length(const CharT *s)
{
  if constexpr (sizeof(CharT) == 1)
    return std::strlen(s);
  else
    return std::wcslen(s);
}

// With a precision, reading stops after that many units, so the text need not be terminated.
template <class CharT> size_t BoundedLength(const CharT *s, int precision)
{
  if (precision < 0)
    return Length(s);
  if constexpr (sizeof(CharT) == 1)
    return strnlen(s, static_cast<size_t>(precision));
  else
    return wcsnlen(s, static_cast<size_t>(precision));
}

template <class CharT> void Pad(CPrintfSink<CharT> &sink, CharT c, size_t n)
{
  if (n)
    sink.Fill(c, n);
}

size_t PadCount(const Conversion &s, size_t length)
{
  return s.width > 0 && static_cast<size_t>(s.width) > length ? static_cast<size_t>(s.width) - length : 0;
}

// A text field: strings, characters, infinities. Zeros pad it only where zeroAllowed (the
// Windows run time pads strings and characters with '0' under the 0 flag).
template <class CharT>
void EmitText(CPrintfSink<CharT> &sink, const Conversion &s, const CharT *text, size_t length,
              bool zeroAllowed)
{
  const size_t pad = PadCount(s, length);
  if (s.left) {
    sink.Write(text, length);
    Pad(sink, CharT(' '), pad);
  } else {
    Pad(sink, CharT(s.zero && zeroAllowed ? '0' : ' '), pad);
    sink.Write(text, length);
  }
}

template <class CharT> std::basic_string<CharT> Widen(const std::string &ascii)
{
  if constexpr (sizeof(CharT) == 1)
    return ascii;
  else
    return Utf8ToUtf16(ascii);
}

// Cuts UTF-8 text of exactly the bounded length back to the last whole sequence.
size_t TrimPartialUtf8(const char *s, size_t n)
{
  size_t start = n;
  for (int back = 0; back < 4 && start > 0; ++back) {
    const unsigned char b = static_cast<unsigned char>(s[start - 1]);
    --start;
    if ((b & 0xC0) != 0x80) {
      const size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
      return n - start < need ? start : n;
    }
  }
  return n;
}

// Precision limits a string in the units of its source when source and output have the same width.
// When they differ the text is converted between UTF-8 and UTF-16, and the cut must not split a
// character.
template <class CharT>
void FormatString(CPrintfSink<CharT> &sink, const Conversion &s, const void *arg, bool wideArg)
{
  constexpr bool wideOut = sizeof(CharT) != 1;
  if (!arg) {
    static const char null[] = "(null)";
    const std::basic_string<CharT> text = Widen<CharT>(null);
    size_t n = text.size();
    // The placeholder obeys the precision too: "%.3s" with null prints "(nu".
    if (s.precision >= 0)
      n = std::min(n, static_cast<size_t>(s.precision));
    EmitText(sink, s, text.data(), n, true);
    return;
  }
  if (wideArg == wideOut) {
    const auto *text = static_cast<const CharT *>(arg);
    EmitText(sink, s, text, BoundedLength(text, s.precision), true);
    return;
  }
  if constexpr (wideOut) {
    const auto *text = static_cast<const char *>(arg);
    size_t n = BoundedLength(text, s.precision);
    if (s.precision >= 0 && n == static_cast<size_t>(s.precision))
      n = TrimPartialUtf8(text, n);
    const std::wstring wide = Utf8ToUtf16(std::string_view(text, n));
    EmitText(sink, s, wide.data(), wide.size(), true);
  } else {
    const auto *text = static_cast<const wchar_t *>(arg);
    size_t n = BoundedLength(text, s.precision);
    // A high surrogate in last place has lost its partner to the precision, so it is dropped
    // before conversion.
    if (s.precision >= 0 && n == static_cast<size_t>(s.precision) && n > 0 &&
        (static_cast<uint32_t>(text[n - 1]) & 0xFC00) == 0xD800)
      --n;
    std::string narrow = Utf16ToUtf8(std::wstring_view(text, n));
    // For narrow output the precision also limits the converted bytes. "aé" under "%.2s" becomes
    // 61 C3 A9; the cut at 2 would fall on the continuation byte A9, so it moves back to 1 and
    // only "a" is printed.
    if (s.precision >= 0 && narrow.size() > static_cast<size_t>(s.precision)) {
      size_t cut = static_cast<size_t>(s.precision);
      while (cut > 0 && (static_cast<unsigned char>(narrow[cut]) & 0xC0) == 0x80)
        --cut;
      narrow.resize(cut);
    }
    EmitText(sink, s, narrow.data(), narrow.size(), true);
  }
}

template <class CharT>
void FormatChar(CPrintfSink<CharT> &sink, const Conversion &s, uint32_t value, bool wideArg)
{
  constexpr bool wideOut = sizeof(CharT) != 1;
  std::basic_string<CharT> text;
  if constexpr (wideOut) {
    if (wideArg) {
      text.push_back(static_cast<wchar_t>(value));
    } else {
      const unsigned char b = static_cast<unsigned char>(value);
      // A single byte from 0x80 up is not a whole UTF-8 character, so it becomes U+FFFD.
      text.push_back(b < 0x80 ? static_cast<wchar_t>(b) : static_cast<wchar_t>(0xFFFD));
    }
  } else {
    if (wideArg) {
      // Character 0 is written out as one NUL and counts towards the total.
      if (value == 0)
        text.push_back('\0');
      else
        text = Utf16ToUtf8(std::wstring(1, static_cast<wchar_t>(value & 0xFFFF)));
    } else {
      text.push_back(static_cast<char>(value));
    }
  }
  EmitText(sink, s, text.data(), text.size(), true);
}

template <class CharT> void FormatInteger(CPrintfSink<CharT> &sink, const Conversion &s, uint64_t raw)
{
  const int bytes = aur::platform::ArgSizeBytes(s.size);
  const bool isSigned = s.conv == 'd' || s.conv == 'i';
  bool negative = false;
  uint64_t magnitude = raw;
  if (isSigned) {
    int64_t value;
    // Sign-extends from the argument's own size, as the raw value arrives zero-extended: 0xFFFF
    // under %hd becomes -1.
    switch (bytes) {
    case 1:
      value = static_cast<int8_t>(raw);
      break;
    case 2:
      value = static_cast<int16_t>(raw);
      break;
    case 4:
      value = static_cast<int32_t>(raw);
      break;
    default:
      value = static_cast<int64_t>(raw);
      break;
    }
    negative = value < 0;
    // Negating in unsigned arithmetic gives the right magnitude for the lowest int64_t too, where
    // a signed negation would overflow.
    magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  }
  const unsigned base = s.conv == 'o' ? 8 : (s.conv == 'x' || s.conv == 'X') ? 16 : 10;
  const char *digitSet = s.conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  // The longest case is a 64-bit value in octal, 22 digits. Digits are produced lowest first and
  // reversed below.
  CharT digits[24];
  size_t nd = 0;
  for (uint64_t v = magnitude; v != 0; v /= base)
    digits[nd++] = CharT(digitSet[v % base]);
  if (nd == 0 && s.precision != 0)
    digits[nd++] = CharT('0');
  std::reverse(digits, digits + nd);

  size_t zeros = s.precision > 0 && static_cast<size_t>(s.precision) > nd ? s.precision - nd : 0;
  // The # flag makes octal start with 0 and adds one only if needed: 8 prints as "010", and 0
  // under "%#.0o" prints as "0".
  if (s.alt && base == 8 && zeros == 0 && (nd == 0 || digits[0] != CharT('0')))
    zeros = 1;
  CharT prefix[2];
  size_t plen = 0;
  if (isSigned) {
    if (negative)
      prefix[plen++] = CharT('-');
    else if (s.plus)
      prefix[plen++] = CharT('+');
    else if (s.space)
      prefix[plen++] = CharT(' ');
  } else if (s.alt && base == 16 && magnitude != 0) {
    prefix[plen++] = CharT('0');
    prefix[plen++] = CharT(s.conv);
  }
  const size_t pad = PadCount(s, plen + zeros + nd);
  if (s.left) {
    sink.Write(prefix, plen);
    Pad(sink, CharT('0'), zeros);
    sink.Write(digits, nd);
    // Zero padding goes between sign and digits and applies only without a precision: -5 under
    // "%08d" gives "-0000005", while "%08.3d" gives "    -005".
    Pad(sink, CharT(' '), pad);
  } else if (s.zero && s.precision < 0) {
    sink.Write(prefix, plen);
    Pad(sink, CharT('0'), pad + zeros);
    sink.Write(digits, nd);
  } else {
    Pad(sink, CharT(' '), pad);
    sink.Write(prefix, plen);
    Pad(sink, CharT('0'), zeros);
    sink.Write(digits, nd);
  }
}

// Prints a fixed number of uppercase digits, two for each byte of a pointer, without a 0x prefix;
// precision is ignored.
template <class CharT> void FormatPointer(CPrintfSink<CharT> &sink, const Conversion &s, const void *p)
{
  uint64_t v = reinterpret_cast<uintptr_t>(p);
  CharT digits[sizeof(void *) * 2];
  for (size_t i = sizeof digits / sizeof digits[0]; i-- > 0; v >>= 4)
    digits[i] = CharT("0123456789ABCDEF"[v & 0xF]);
  Conversion field = s;
  field.zero = false;
  EmitText(sink, field, digits, sizeof digits / sizeof digits[0], false);
}

// Infinities and NaNs as the Windows run time spells them.
bool SpecialFloatText(double d, const Conversion &s, std::string &text)
{
  if (!std::isinf(d) && !std::isnan(d))
    return false;
  const bool negative = std::signbit(d);
  if (negative)
    text = "-";
  else if (s.plus)
    text = "+";
  else if (s.space)
    text = " ";
  if (std::isinf(d)) {
    text += "inf";
  } else {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    // Bit 51 tells a quiet NaN from a signalling one, and the 51 bits below it are the payload. A
    // negative quiet NaN with no payload is the one x86 produces for invalid operations, printed
    // as "-nan(ind)".
    const bool quiet = (bits >> 51) & 1;
    const uint64_t payload = bits & ((uint64_t(1) << 51) - 1);
    text += !quiet ? "nan(snan)" : (negative && payload == 0) ? "nan(ind)" : "nan";
  }
  if (std::isupper(static_cast<unsigned char>(s.conv)))
    for (auto &c : text)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return true;
}

// Digits come from the C library; width and padding are applied here, so that a huge width
// costs no memory, and precisions beyond any digit a double holds are filled with zeros.
template <class CharT> void FormatFloat(CPrintfSink<CharT> &sink, const Conversion &s, long double value)
{
  constexpr int kMaxDigits = 1100;
  const bool hex = s.conv == 'a' || s.conv == 'A';
  const bool asLong = s.size == Size::LongDouble && !hex;
  std::string text;
  if (SpecialFloatText(static_cast<double>(value), s, text)) {
    const std::basic_string<CharT> out = Widen<CharT>(text);
    EmitText(sink, s, out.data(), out.size(), false);
    return;
  }
  int precision = s.precision;
  if (precision < 0 && hex)
    precision = 13; // the Windows run time always shows all 13 hexadecimal digits of a double
  size_t extraZeros = 0;
  // "%.1500f" asks the C library for 1100 decimals and adds 400 zeros itself.
  if (precision > kMaxDigits) {
    if (s.conv != 'g' && s.conv != 'G')
      extraZeros = static_cast<size_t>(precision - kMaxDigits);
    precision = kMaxDigits;
  }
  std::string fmt = "%";
  if (s.plus)
    fmt += '+';
  if (s.space)
    fmt += ' ';
  if (s.alt)
    fmt += '#';
  if (precision >= 0)
    fmt += "." + std::to_string(precision);
  if (asLong)
    fmt += 'L';
  fmt += s.conv;
  // The first call only measures. The buffer then gets one extra place for the terminator, which
  // is removed again after the second call.
  const int needed = asLong ? std::snprintf(nullptr, 0, fmt.c_str(), value)
                            : std::snprintf(nullptr, 0, fmt.c_str(), static_cast<double>(value));
  if (needed <= 0)
    return;
  text.resize(static_cast<size_t>(needed) + 1);
  if (asLong)
    std::snprintf(text.data(), text.size(), fmt.c_str(), value);
  else
    std::snprintf(text.data(), text.size(), fmt.c_str(), static_cast<double>(value));
  text.resize(static_cast<size_t>(needed));

  // Where the digits start (after a sign and "0x") and where the zeros of a long precision go
  // (before the exponent).
  size_t digitsAt = (!text.empty() && (text[0] == '-' || text[0] == '+' || text[0] == ' ')) ? 1 : 0;
  if (hex && text.size() >= digitsAt + 2)
    digitsAt += 2;
  size_t zerosAt = text.size();
  if (extraZeros) {
    const size_t exponent = text.find_first_of(hex ? "pP" : "eE", digitsAt);
    if (exponent != std::string::npos)
      zerosAt = exponent;
  }
  const std::basic_string<CharT> out = Widen<CharT>(text);
  const size_t length = out.size() + extraZeros;
  const size_t pad = PadCount(s, length);
  // Space padding precedes the sign, zero padding follows the sign and any 0x: -1.5 under "%08.2f"
  // has text "-1.50" and pad 3, giving "-0001.50".
  if (!s.left && !s.zero)
    Pad(sink, CharT(' '), pad);
  sink.Write(out.data(), digitsAt);
  if (!s.left && s.zero)
    Pad(sink, CharT('0'), pad);
  sink.Write(out.data() + digitsAt, zerosAt - digitsAt);
  Pad(sink, CharT('0'), extraZeros);
  sink.Write(out.data() + zerosAt, out.size() - zerosAt);
  if (s.left)
    Pad(sink, CharT(' '), pad);
}

// Takes the conversion by value, as the star arguments overwrite its width and precision. They are
// read in the order width, precision, value.
template <class CharT> bool Convert(Conversion s, IPrintfArgs &args, CPrintfSink<CharT> &sink)
{
  if (s.widthStar) {
    const int32_t w = static_cast<int32_t>(args.Integer(4));
    if (w < 0) {
      s.left = true;
      // A negative width means left alignment: -5 becomes width 5. INT32_MIN has no positive
      // counterpart, so it is clamped.
      s.width = w == INT32_MIN ? INT32_MAX : -w;
    } else {
      s.width = w;
    }
  }
  if (s.precisionStar) {
    const int32_t p = static_cast<int32_t>(args.Integer(4));
    s.precision = p < 0 ? -1 : p;
  }
  constexpr bool wideFormat = sizeof(CharT) != 1;
  switch (s.conv) {
  case 'd':
  case 'i':
  case 'o':
  case 'u':
  case 'x':
  case 'X':
    FormatInteger(sink, s, args.Integer(aur::platform::ArgSizeBytes(s.size)));
    return true;
  case 'c':
  case 'C':
    FormatChar(sink, s, static_cast<uint32_t>(args.Integer(4)), WideArgument(s, wideFormat));
    return true;
  case 's':
  case 'S':
    FormatString(sink, s, args.Pointer(), WideArgument(s, wideFormat));
    return true;
  case 'p':
    FormatPointer(sink, s, args.Pointer());
    return true;
  case 'e':
  case 'E':
  case 'f':
  case 'F':
  case 'g':
  case 'G':
  case 'a':
  case 'A':
    FormatFloat(sink, s, s.size == Size::LongDouble ? args.LongDouble() : args.Double());
    return true;
  default:
    // %n writes through a pointer taken from the arguments; the Windows run time refuses it.
    return false;
  }
}

// On failure, text before the bad conversion is already in the sink and its arguments are
// consumed. A lone % at the end of the format is a failure. So is a total above INT_MAX, even
// though all the text has been sent.
template <class CharT> bool FormatImpl(const CharT *format, IPrintfArgs &args, CPrintfSink<CharT> &sink)
{
  if (!format)
    return false;
  const CharT *p = format;
  const CharT *end = p + Length(format);
  while (p < end) {
    const CharT *literal = p;
    while (p < end && *p != CharT('%'))
      ++p;
    if (p > literal)
      sink.Write(literal, static_cast<size_t>(p - literal));
    if (p >= end)
      break;
    ++p;
    if (p < end && *p == CharT('%')) {
      sink.Write(p, 1);
      ++p;
      continue;
    }
    Conversion s;
    if (!ParseConversion(p, end, s) || !Convert(s, args, sink))
      return false;
  }
  return sink.Total() <= static_cast<size_t>(INT_MAX);
}

// The view must begin after the % and hold exactly one conversion. Kinds are appended in the order
// Convert reads them: "*.*lld" adds Int32, Int32, Int64. When parsing fails, kinds is left
// untouched.
template <class CharT>
bool ArgKindsImpl(std::basic_string_view<CharT> conversion, std::vector<PrintfArgKind> &kinds)
{
  const CharT *p = conversion.data();
  const CharT *end = p + conversion.size();
  Conversion s;
  if (!ParseConversion(p, end, s) || p != end)
    return false;
  if (s.widthStar)
    kinds.push_back(PrintfArgKind::Int32);
  if (s.precisionStar)
    kinds.push_back(PrintfArgKind::Int32);
  switch (s.conv) {
  case 'd':
  case 'i':
  case 'o':
  case 'u':
  case 'x':
  case 'X':
    kinds.push_back(aur::platform::ArgSizeBytes(s.size) == 8 ? PrintfArgKind::Int64 : PrintfArgKind::Int32);
    break;
  case 'c':
  case 'C':
    kinds.push_back(PrintfArgKind::Int32);
    break;
  case 's':
  case 'S':
  case 'p':
  // %n is reported as taking a pointer, although Convert refuses to carry it out.
  case 'n':
    kinds.push_back(PrintfArgKind::Pointer);
    break;
  default:
    kinds.push_back(s.size == Size::LongDouble ? PrintfArgKind::LongDouble : PrintfArgKind::Double);
    break;
  }
  return true;
}

} // namespace

bool FormatPrintf(const wchar_t *format, IPrintfArgs &args, CPrintfSink<wchar_t> &sink)
{
  return FormatImpl(format, args, sink);
}

bool FormatPrintf(const char *format, IPrintfArgs &args, CPrintfSink<char> &sink)
{
  return FormatImpl(format, args, sink);
}

bool ConversionArgKinds(std::wstring_view conversion, std::vector<PrintfArgKind> &kinds)
{
  return ArgKindsImpl(conversion, kinds);
}

bool ConversionArgKinds(std::string_view conversion, std::vector<PrintfArgKind> &kinds)
{
  return ArgKindsImpl(conversion, kinds);
}

} // namespace aur::platform

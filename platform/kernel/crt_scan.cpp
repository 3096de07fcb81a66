// The scanf family of the Windows run time, for texts held in memory, with Windows conventions:
// %ld is 32 bits, %s and %c are wide in a wide format, and the _s forms take a size after every
// string or character target.
#include "corecrt_wstdio.h"
#include "crt_conversion.h"
#include "utf.h"

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Size = aur::platform::ArgSize;

// A fixed ASCII set, independent of the locale. The terminator isn't in it, so loops that skip
// white space stop at the end of the text.
template <class CharT> bool IsSpace(CharT c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Letters run on to 35 for 'z'. The 99 for everything else, the terminator included, exceeds any
// base in use, so one comparison with the base ends a digit loop.
template <class CharT> int DigitValue(CharT c)
{
  if (c >= '0' && c <= '9')
    return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'z')
    return static_cast<int>(c - 'a') + 10;
  if (c >= 'A' && c <= 'Z')
    return static_cast<int>(c - 'A') + 10;
  return 99;
}

// The second argument must be a lower-case ASCII letter, as the upper-case form is computed from
// it: 'x' gives 120 - 97 + 65 = 88, which is 'X'.
template <class CharT> bool SameLetter(CharT c, char lower)
{
  return c == CharT(lower) || c == CharT(lower - 'a' + 'A');
}

// strtod and its relatives expect the decimal point of the current locale, so Float has to accept
// and pass on the same character. A point of several bytes can't be matched as one character and
// falls back to '.'.
char DecimalPoint()
{
  const char *dp = std::localeconv()->decimal_point;
  return dp && dp[0] && !dp[1] ? dp[0] : '.';
}

// Serves one Run only: the input position and the argument list both move forward and are not
// reset.
template <class CharT> class CScanner
{
public:
  CScanner(const CharT *input, bool secure, va_list ap) : m_start(input), m_in(input), m_secure(secure)
  {
    // The private copy must be ended exactly once, which the destructor does; copying the scanner
    // is disabled for the same reason.
    va_copy(m_args, ap);
  }
  ~CScanner() { va_end(m_args); }
  CScanner(const CScanner &) = delete;
  CScanner &operator=(const CScanner &) = delete;

  int Run(const CharT *format);

private:
  // Holds a %[...] set as inclusive ranges, a single character being a range of one. "%[^0-9]"
  // gives one range with negate set. Overlapping or repeated ranges do no harm.
  struct Set
  {
    bool negate = false;
    std::vector<std::pair<CharT, CharT>> ranges;
    bool Contains(CharT c) const
    {
      bool found = false;
      for (const auto &r : ranges)
        if (c >= r.first && c <= r.second)
          found = true;
      return found != negate;
    }
  };

  enum class Step
  {
    Next,
    InputFailure,
    MatchingFailure,
  };

  Step Integer(size_t width, int base, Size size, bool suppress);
  Step Float(size_t width, Size size, bool suppress);
  bool StoreText(const CharT *text, size_t length, bool wideTarget, bool terminate);
  void StoreInteger(int bytes, uint64_t value);

  // Kept so that %n can give the number of characters read so far.
  const CharT *m_start;
  // Moves past a conversion's text only once that text is accepted, so a failed match leaves it in
  // place.
  const CharT *m_in;
  bool m_secure;
  // Must be read in format order, as each fetch moves it on: the target, then its size for text in
  // the secure forms. Suppressed conversions fetch nothing.
  va_list m_args;
};

// Keeps the low bytes of value, so 300 stored in one byte becomes 44. Narrowing before the copy
// makes this independent of byte order, and memcpy puts no alignment demand on the target.
template <class CharT> void CScanner<CharT>::StoreInteger(int bytes, uint64_t value)
{
  void *target = va_arg(m_args, void *);
  if (!target)
    return;
  switch (bytes) {
  case 1: {
    const auto v = static_cast<uint8_t>(value);
    std::memcpy(target, &v, 1);
    break;
  }
  case 2: {
    const auto v = static_cast<uint16_t>(value);
    std::memcpy(target, &v, 2);
    break;
  }
  case 4: {
    const auto v = static_cast<uint32_t>(value);
    std::memcpy(target, &v, 4);
    break;
  }
  default:
    std::memcpy(target, &value, 8);
    break;
  }
}

// False when the target is too small (it is then emptied) or missing: scanning stops there.
template <class CharT>
bool CScanner<CharT>::StoreText(const CharT *text, size_t length, bool wideTarget, bool terminate)
{
  void *target = va_arg(m_args, void *);
  // The size is a 32-bit unsigned in the argument list, not a size_t, and counts characters of the
  // target's type. Without sizes the room is unlimited and the caller must have provided enough.
  const size_t room = m_secure ? va_arg(m_args, unsigned) : SIZE_MAX;
  if (!target)
    return false;
  constexpr bool wideInput = sizeof(CharT) != 1;
  std::wstring wide;
  std::string narrow;
  if (wideTarget) {
    if constexpr (wideInput)
      wide.assign(text, length);
    else
      wide = aur::platform::Utf8ToUtf16(std::string_view(text, length));
  } else {
    if constexpr (wideInput)
      narrow = aur::platform::Utf16ToUtf8(std::wstring_view(text, length));
    else
      narrow.assign(text, length);
  }
  // Room is checked after conversion because the length can change: one wide U+00E9 becomes two
  // bytes of UTF-8.
  const size_t units = wideTarget ? wide.size() : narrow.size();
  // "abc" read by %s needs a room of 4, while %c needs no place for a terminator and fits one
  // character in a room of 1.
  if (units + (terminate ? 1 : 0) > room) {
    if (room > 0) {
      if (wideTarget)
        *static_cast<wchar_t *>(target) = 0;
      else
        *static_cast<char *>(target) = 0;
    }
    return false;
  }
  if (wideTarget) {
    std::memcpy(target, wide.data(), units * sizeof(wchar_t));
    if (terminate)
      static_cast<wchar_t *>(target)[units] = 0;
  } else {
    std::memcpy(target, narrow.data(), units);
    if (terminate)
      static_cast<char *>(target)[units] = 0;
  }
  return true;
}

template <class CharT>
typename CScanner<CharT>::Step CScanner<CharT>::Integer(size_t width, int base, Size size, bool suppress)
{
  const CharT *in = m_in;
  size_t used = 0;
  // Past the width this yields 0, which matches no sign, digit or letter, so the tests below need
  // no width check of their own. "%2d" on "1234" reads 12 and leaves "34".
  auto peek = [&](size_t at) -> CharT { return at < width ? in[at] : CharT(0); };
  bool negative = false;
  if (peek(used) == '+' || peek(used) == '-') {
    negative = peek(used) == '-';
    ++used;
  }
  // The prefix counts only if a hexadecimal digit follows within the width. Otherwise "0xg" reads
  // as 0 and leaves "xg".
  if ((base == 16 || base == 0) && peek(used) == '0' && SameLetter(peek(used + 1), 'x') &&
      DigitValue(peek(used + 2)) < 16) {
    used += 2;
    base = 16;
  }
  // For %i the leading 0 stays in the input as an octal digit: "010" gives 8, and a lone "0" still
  // has its one digit.
  if (base == 0)
    base = peek(used) == '0' ? 8 : 10;
  uint64_t value = 0;
  size_t digits = 0;
  for (;;) {
    const int d = DigitValue(peek(used));
    if (d >= base)
      break;
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    ++used;
    ++digits;
  }
  // A sign by itself is no number. The input position hasn't moved yet, so nothing is consumed.
  if (digits == 0)
    return Step::MatchingFailure;
  m_in += used;
  // Unsigned negation gives the two's complement pattern, which survives narrowing: -5 in four
  // bytes is 0xFFFFFFFB.
  if (negative)
    value = 0 - value;
  if (!suppress)
    StoreInteger(aur::platform::ArgSizeBytes(size), value);
  return Step::Next;
}

template <class CharT>
typename CScanner<CharT>::Step CScanner<CharT>::Float(size_t width, Size size, bool suppress)
{
  const CharT *in = m_in;
  size_t used = 0;
  auto peek = [&](size_t at) -> CharT { return at < width ? in[at] : CharT(0); };
  auto matchWord = [&](size_t at, const char *word) {
    for (size_t k = 0; word[k]; ++k)
      if (!SameLetter(peek(at + k), word[k]))
        return false;
    return true;
  };
  // Gathers just the accepted characters in narrow form, so the strto functions can't read beyond
  // the width and also serve wide input.
  std::string text;
  if (peek(used) == '+' || peek(used) == '-')
    text.push_back(static_cast<char>(peek(used++)));
  const size_t signLength = used;
  if (matchWord(used, "inf")) {
    // The longer word is tried first; "infin" matches only the short one and leaves "in".
    used += matchWord(used, "infinity") ? 8 : 3;
    text += "inf";
  } else if (matchWord(used, "nan")) {
    used += 3;
    text += "nan";
    // A payload in parentheses is skipped only when it is closed; otherwise just the three letters
    // are consumed.
    if (peek(used) == '(') {
      size_t close = used + 1;
      while (peek(close) && peek(close) != ')' && DigitValue(peek(close)) < 36)
        ++close;
      if (peek(close) == ')')
        used = close + 1;
    }
  } else {
    const char point = DecimalPoint();
    const bool hex = peek(used) == '0' && SameLetter(peek(used + 1), 'x');
    const int base = hex ? 16 : 10;
    if (hex) {
      text += "0x";
      used += 2;
    }
    size_t digits = 0;
    while (DigitValue(peek(used)) < base) {
      text.push_back(static_cast<char>(peek(used++)));
      ++digits;
    }
    // Going through unsigned char keeps a point above 127 from being sign-extended when compared
    // with a wide character.
    if (peek(used) == CharT(static_cast<unsigned char>(point))) {
      text.push_back(point);
      ++used;
      while (DigitValue(peek(used)) < base) {
        text.push_back(static_cast<char>(peek(used++)));
        ++digits;
      }
    }
    // Refuses input such as "." or "-". The hexadecimal case passes because its leading 0 is a
    // number in itself, handled below.
    if (digits == 0 && !hex)
      return Step::MatchingFailure;
    const char expLetter = hex ? 'p' : 'e';
    // The exponent is collected apart and accepted only if it has a digit, so "1.5e+" reads as 1.5
    // and leaves "e+". Its digits are decimal after 'p' too.
    if (SameLetter(peek(used), expLetter)) {
      size_t at = used + 1;
      std::string exponent(1, expLetter);
      if (peek(at) == '+' || peek(at) == '-')
        exponent.push_back(static_cast<char>(peek(at++)));
      if (DigitValue(peek(at)) < 10) {
        while (DigitValue(peek(at)) < 10)
          exponent.push_back(static_cast<char>(peek(at++)));
        text += exponent;
        used = at;
      }
    }
    if (hex && digits == 0) {
      // "0x" without hexadecimal digits reads as the number 0 followed by the letter.
      text.resize(signLength);
      // Whatever was gathered after the sign is dropped: "-0xz" becomes "-0" with two characters
      // used, leaving "xz".
      text += "0";
      used = signLength + 1;
    }
  }
  m_in += used;
  if (suppress)
    return Step::Next;
  void *target = va_arg(m_args, void *);
  if (!target)
    return Step::Next;
  // The size decides how many bytes are written, so it must agree with the caller's variable: with
  // no size a float is stored, not a double.
  if (size == Size::LongDouble) {
    const long double v = std::strtold(text.c_str(), nullptr);
    std::memcpy(target, &v, sizeof v);
  } else if (size == Size::Long || size == Size::LongLong) {
    const double v = std::strtod(text.c_str(), nullptr);
    std::memcpy(target, &v, sizeof v);
  } else {
    const float v = std::strtof(text.c_str(), nullptr);
    std::memcpy(target, &v, sizeof v);
  }
  return Step::Next;
}

template <class CharT> int CScanner<CharT>::Run(const CharT *f)
{
  constexpr bool wideFormat = sizeof(CharT) != 1;
  const CharT *const formatEnd = f + std::char_traits<CharT>::length(f);
  int assigned = 0;
  // Kept apart from assigned because suppressed conversions count here: "%*d %d" on "5" returns 0,
  // not EOF.
  bool converted = false;
  auto inputFailure = [&] { return converted ? assigned : EOF; };
  while (*f) {
    // A run of white space in the format matches any amount in the input, even none.
    if (IsSpace(*f)) {
      while (IsSpace(*f))
        ++f;
      while (IsSpace(*m_in))
        ++m_in;
      continue;
    }
    if (*f != '%' || f[1] == '%') {
      const CharT literal = *f;
      if (literal == '%') {
        f += 2;
        // "%%" skips white space before it compares; an ordinary literal doesn't.
        while (IsSpace(*m_in))
          ++m_in;
      } else {
        ++f;
      }
      if (*m_in == 0)
        return inputFailure();
      if (*m_in != literal)
        return assigned;
      ++m_in;
      continue;
    }
    ++f;
    bool suppress = false;
    if (*f == '*') {
      suppress = true;
      ++f;
    }
    size_t width = 0;
    while (*f >= '0' && *f <= '9') {
      // Capping at every digit keeps a very long width from overflowing.
      width = std::min<size_t>(width * 10 + static_cast<size_t>(*f - '0'), INT_MAX);
      ++f;
    }
    const Size size = aur::platform::ReadArgSize(f, formatEnd);
    const CharT conv = *f;
    if (conv == 0)
      return assigned;
    ++f;
    Set set;
    if (conv == '[') {
      if (*f == '^') {
        set.negate = true;
        ++f;
      }
      const CharT *first = f;
      // A ']' in first place, also right after '^', is a member and doesn't close the set, so
      // "%[]a]" accepts ']' and 'a'.
      while (*f && (*f != ']' || f == first)) {
        // '-' forms a range only between two characters in ascending order. In "[a-]" and "[z-a]"
        // it stands for itself.
        if (f[1] == '-' && f[2] && f[2] != ']' && f[2] >= f[0]) {
          set.ranges.emplace_back(f[0], f[2]);
          f += 3;
        } else {
          set.ranges.emplace_back(f[0], f[0]);
          ++f;
        }
      }
      if (*f != ']')
        return assigned;
      ++f;
    }
    // Handled before the end-of-input test, so it also works once the text is used up. It doesn't
    // count as an assignment.
    if (conv == 'n') {
      if (!suppress)
        StoreInteger(aur::platform::ArgSizeBytes(size), static_cast<uint64_t>(m_in - m_start));
      continue;
    }
    // %c and %[ take white space as data, so it is left for them.
    if (conv != 'c' && conv != 'C' && conv != '[')
      while (IsSpace(*m_in))
        ++m_in;
    if (*m_in == 0)
      return inputFailure();
    const size_t limit = width ? width : SIZE_MAX;
    const bool wideTarget = aur::platform::WideTextArgument(size, conv == 'S' || conv == 'C', wideFormat);

    Step step = Step::Next;
    switch (conv) {
    case 'd':
      step = Integer(limit, 10, size, suppress);
      break;
    case 'u':
      step = Integer(limit, 10, size, suppress);
      break;
    case 'i':
      step = Integer(limit, 0, size, suppress);
      break;
    case 'o':
      step = Integer(limit, 8, size, suppress);
      break;
    case 'x':
    case 'X':
      step = Integer(limit, 16, size, suppress);
      break;
    // Reads hexadecimal digits and stores a pointer-sized value, whatever size the format gave.
    case 'p':
      step = Integer(limit, 16, Size::Pointer, suppress);
      break;
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      step = Float(limit, size, suppress);
      break;
    case 's':
    case 'S': {
      size_t n = 0;
      // At least one character is found, as white space and the end of input were ruled out above.
      // The width leaves out the terminator, so "%3s" needs room for 4.
      while (n < limit && m_in[n] && !IsSpace(m_in[n]))
        ++n;
      if (!suppress && !StoreText(m_in, n, wideTarget, true))
        return assigned;
      m_in += n;
      break;
    }
    case 'c':
    case 'C': {
      // %c needs its full width: "%3c" on "ab" is an input failure and stores nothing.
      const size_t want = width ? width : 1;
      size_t n = 0;
      while (n < want && m_in[n])
        ++n;
      if (n < want)
        return inputFailure();
      if (!suppress && !StoreText(m_in, n, wideTarget, false))
        return assigned;
      m_in += n;
      break;
    }
    case '[': {
      size_t n = 0;
      while (n < limit && m_in[n] && set.Contains(m_in[n]))
        ++n;
      // Unlike %s, a set can match nothing at all, and that ends the scan.
      if (n == 0)
        return assigned;
      if (!suppress && !StoreText(m_in, n, wideTarget, true))
        return assigned;
      m_in += n;
      break;
    }
    default:
      return assigned;
    }
    if (step == Step::MatchingFailure)
      return assigned;
    if (step == Step::InputFailure)
      return inputFailure();
    converted = true;
    if (!suppress)
      ++assigned;
  }
  return assigned;
}

// The scanner lives for this one call, and its destructor releases the copied argument list on
// every return.
template <class CharT> int Scan(const CharT *input, const CharT *format, bool secure, va_list ap)
{
  if (!input || !format) {
    errno = EINVAL;
    return EOF;
  }
  CScanner<CharT> scanner(input, secure, ap);
  return scanner.Run(format);
}

} // namespace

extern "C" {

// The secure forms expect an unsigned size after each %s, %c or %[ target that isn't suppressed,
// but none after numbers: L"%s %d" takes name, 20u, &n.
int __cdecl vswscanf_s(const wchar_t *buffer, const wchar_t *format, va_list argptr)
{
  return Scan(buffer, format, true, argptr);
}

int __cdecl swscanf_s(const wchar_t *buffer, const wchar_t *format, ...)
{
  va_list ap;
  va_start(ap, format);
  const int result = Scan(buffer, format, true, ap);
  va_end(ap);
  return result;
}

int __cdecl vsscanf_s(const char *buffer, const char *format, va_list argptr)
{
  return Scan(buffer, format, true, argptr);
}

int __cdecl sscanf_s(const char *buffer, const char *format, ...)
{
  va_list ap;
  va_start(ap, format);
  const int result = Scan(buffer, format, true, ap);
  va_end(ap);
  return result;
}

// No sizes are read here, so the same format takes name, &n. Passing sizes anyway would shift
// every later argument.
int __cdecl aur_vswscanf(const wchar_t *buffer, const wchar_t *format, va_list argptr)
{
  return Scan(buffer, format, false, argptr);
}

int __cdecl aur_swscanf(const wchar_t *buffer, const wchar_t *format, ...)
{
  va_list ap;
  va_start(ap, format);
  const int result = Scan(buffer, format, false, ap);
  va_end(ap);
  return result;
}

} // extern "C"

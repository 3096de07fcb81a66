/*
 * Formats doubles for display and compares them. DoubleToString gets the rounded digits and the
 * position of the decimal point from _ecvt, trims the zeros and then places the point itself, in
 * fixed or exponent form.
 */
#include "framework/number_text.h"

#include <cmath>
#include <corecrt_wstring.h>
#include <cstdio>
#include <locale>

namespace aur {

namespace {

constexpr int kMaxDigits = 347;
constexpr size_t kMaxFixedDigits = 28;
// The text is built in 64 characters, terminator included.
constexpr size_t kMaxText = 63;

} // namespace

cstring DoubleToString(double value, int32_t digits, bool allowExponent)
{
  if (!std::isfinite(value))
    return "?";
  if (digits < 1)
    digits = 1;
  int point = 0;
  int negative = 0;
  // The digits come without a point: 1234.5 at 6 digits gives "123450" with point 4.
  const char *converted = _ecvt(value, std::min(digits, kMaxDigits), &point, &negative);
  if (converted == nullptr)
    return "?";
  std::string s = converted;
  while (s.size() > 1 && s.back() == '0')
    s.pop_back();
  if (s.empty())
    s = "0";
  auto n = static_cast<int32_t>(s.size());
  bool neg = negative != 0;
  const char decimalPoint = std::use_facet<std::numpunct<char>>(std::locale()).decimal_point();

  std::string text;
  // 0.00000015 at 6 digits has "15" and point -6; 2 + 6 reaches 6, so it becomes "1.5E-07".
  // 0.00012 has point -3; 2 + 3 stays below 6, giving "0.00012".
  if (allowExponent && s[0] != '0' && (n - point >= digits || point > digits)) {
    digits = n;
    std::string first = neg ? "-" : "";
    first += s[0];
    if (digits > 1)
      first += decimalPoint;
    char buffer[kMaxText + 1 + kMaxDigits];
    std::snprintf(buffer, sizeof buffer, "%s%sE%+.2d", first.c_str(), s.c_str() + 1, point - 1);
    text = buffer;
  } else {
    if (s.size() + 2 > kMaxFixedDigits + 2)
      return "?";
    // Zero drops its sign, so -0.0 shows no minus.
    if (s[0] == '0') {
      point = 1;
      neg = false;
      if (n == digits)
        s.insert(s.begin(), '0');
    }
    if (neg)
      text += '-';
    if (point > 0) {
      // Puts back trimmed zeros: "12" with point 5 becomes "12000".
      if (s.size() < static_cast<size_t>(point))
        s.resize(static_cast<size_t>(point), '0');
      text.append(s, 0, static_cast<size_t>(point));
      if (s.size() > static_cast<size_t>(point)) {
        text += decimalPoint;
        text.append(s, static_cast<size_t>(point));
      }
    } else {
      text += '0';
      if (digits > 0)
        text += decimalPoint;
      text.append(static_cast<size_t>(-point), '0');
      text += s;
    }
  }
  return text.size() > kMaxText ? cstring("?") : cstring(text);
}

double Abs(double value)
{
  return value > 0 ? value : -value;
}

bool NearlyEqual(double a, double b)
{
  // False when either value is NaN, and also for two equal infinities, whose difference is NaN.
  return Abs(b - a) < 0.000001;
}

} // namespace aur

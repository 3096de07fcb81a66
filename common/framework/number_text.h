// Display texts of floating-point numbers and two comparisons of doubles.
#pragma once

#include "framework/tstring.h"

#include <cstdint>

namespace aur {

// value rounded to digits significant digits, trailing zeros dropped, with the global locale's
// decimal point; in exponent form ("1.5E-07") when allowExponent is set and the fixed form would
// show more digits than asked for. "?" when the text would need more than 28 digits, be longer
// than 63 characters, or the value is not finite.
cstring DoubleToString(double value, int32_t digits, bool allowExponent);

// The value when greater than 0, else the value with its sign bit flipped.
double Abs(double value);
// |b - a| < 1e-6.
bool NearlyEqual(double a, double b);

} // namespace aur

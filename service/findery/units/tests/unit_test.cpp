/*
 * Tests CUnit without a quantity: the linear map to and from the SI value for single values,
 * differences and arrays, then the defaults, the description taken from the key, and name
 * matching. Each conversion case runs in both directions, so the two formulas are held to being
 * inverses of each other.
 */
#include "service/findery/units/unit.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace aur::units;

TEST(UnitsUnit, LinearConversions)
{
  struct Case
  {
    double scale, offset;
    // The si number serves twice, as a value and as a difference: at 1.8 and 32, the value 100
    // becomes 212, but a difference of 100 becomes 180, without the offset.
    double si, value, delta;
  } cases[] = {
      {1.8, 32.0, 100.0, 212.0, 180.0}, // a Fahrenheit-like unit over a Celsius-like SI unit
      {1.8, 32.0, -40.0, -40.0, -72.0},    {1.0, 0.0, 5.5, 5.5, 5.5},
      {1000.0, 0.0, 2.0, 2000.0, 2000.0},  {0.001, 0.0, 3000.0, 3.0, 3.0},
      {1.0, -273.15, 273.15, 0.0, 273.15}, {-2.0, 1.0, 3.0, -5.0, -6.0},
  };
  for (const Case &c : cases) {
    CUnit unit;
    unit.SetScaleOffset(c.scale, c.offset);
    EXPECT_DOUBLE_EQ(unit.FromSI(c.si), c.value);
    EXPECT_DOUBLE_EQ(unit.ToSI(c.value), c.si);
    EXPECT_DOUBLE_EQ(unit.DeltaFromSI(c.si), c.delta);
    EXPECT_DOUBLE_EQ(unit.DeltaToSI(c.delta), c.si);

    // The third element lies beyond the count of 2 passed first, so it must still be 0 afterwards.
    std::vector<double> values{c.si, c.si, 0.0};
    unit.FromSIArray(values.data(), 2);
    EXPECT_DOUBLE_EQ(values[0], c.value);
    EXPECT_DOUBLE_EQ(values[1], c.value);
    EXPECT_EQ(values[2], 0.0); // beyond the count
    unit.ToSIArray(values.data(), values.size());
    EXPECT_DOUBLE_EQ(values[0], c.si);
    // The second call covers the whole vector, so the untouched 0 is converted now: (0 - 32) / 1.8
    // in the first case.
    EXPECT_DOUBLE_EQ(values[2], -c.offset / c.scale);
  }
}

TEST(UnitsUnit, DefaultsAndScaleOffset)
{
  CUnit unit;
  // The starting numbers differ from the defaults, so the checks fail if nothing is written.
  double scale = 0, offset = 1;
  unit.GetScaleOffset(&scale, &offset);
  EXPECT_EQ(scale, 1.0);
  EXPECT_EQ(offset, 0.0);
  EXPECT_EQ(unit.GetQuantity(), nullptr);
  EXPECT_FALSE(unit.IsAutomatic());

  unit.SetScaleOffset(2.5, -4.0);
  EXPECT_EQ(unit.GetScale(), 2.5);
  EXPECT_EQ(unit.GetOffset(), -4.0);
  // A null pointer skips the part the caller does not want.
  unit.GetScaleOffset(nullptr, &offset);
  EXPECT_EQ(offset, -4.0);

  // An empty array is left alone, even without storage.
  unit.ToSIArray(nullptr, 0);
  unit.FromSIArray(nullptr, 0);

  // A zero scale follows floating-point rules.
  unit.SetScaleOffset(0.0, 0.0);
  EXPECT_TRUE(std::isinf(unit.ToSI(1.0)));
  EXPECT_TRUE(std::isnan(unit.ToSI(0.0)));
}

TEST(UnitsUnit, InitialiseTakesTheKeyForAnEmptyDescription)
{
  CUnit unit;
  unit.Initialise(L"micro second", "\xC2\xB5s", L"", true);
  EXPECT_EQ(unit.GetName(), L"micro second");
  EXPECT_EQ(unit.GetKey(), "\xC2\xB5s");
  // The key is UTF-8, so its bytes C2 B5 become the one wide character 00B5.
  EXPECT_EQ(unit.GetDescription(), L"\x00B5s");
  EXPECT_TRUE(unit.IsAutomatic());

  CUnit described;
  described.Initialise(L"metre", "m", L"SI unit of length", false);
  EXPECT_EQ(described.GetDescription(), L"SI unit of length");
  EXPECT_FALSE(described.IsAutomatic());
}

TEST(UnitsUnit, MatchesKeyAndAlternativeNames)
{
  CUnit unit;
  unit.Initialise(L"degree Celsius", "degC", L"", false);
  EXPECT_TRUE(unit.Matches("degC"));
  EXPECT_FALSE(unit.Matches("degc")); // byte-wise
  EXPECT_FALSE(unit.Matches("C"));
  unit.AddAlternativeName("C");
  // Adding the same name again has no effect; the list below holds it once, in order of first
  // addition.
  unit.AddAlternativeName("C");
  unit.AddAlternativeName("celsius");
  EXPECT_TRUE(unit.Matches("C"));
  EXPECT_TRUE(unit.Matches("celsius"));
  EXPECT_FALSE(unit.Matches("Celsius"));
  EXPECT_EQ(unit.GetAlternativeNames(), (std::vector<cstring>{"C", "celsius"}));
}

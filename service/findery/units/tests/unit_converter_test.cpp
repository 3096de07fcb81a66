/*
 * Checks the two ways of converting between units of one quantity: a CUnitConverter, which merges
 * both linear maps into one scale and offset, and ConvertValue, which goes through the SI value
 * each time. The fixture fills a manager with a temperature and a length quantity whose units have
 * simple scales, so expected values can be worked out by hand. Both ways must agree, undo
 * themselves on the way back, and return the value unchanged where no conversion applies.
 */
#include "service/findery/units/quantity_mgr.h"
#include "service/findery/units/unit_converter.h"

#include <gtest/gtest.h>
#include <vector>

using namespace aur::units;

namespace {

class UnitsConverterTest : public testing::Test
{
protected:
  // Owns the quantities and, through them, the units, so the raw pointers below hold for the
  // length of a test.
  CQuantityMgr mgr;
  IQuantity *temperature{nullptr};
  IQuantity *length{nullptr};

  IUnit *Add(IQuantity *q, const char *key, double scale, double offset)
  {
    // The key must still be free in the quantity: AddUnit answers null for a taken key, and the
    // result is used at once.
    IUnit *unit = q->AddUnit(L"", key, L"", false);
    unit->SetScaleOffset(scale, offset);
    return unit;
  }

  void SetUp() override
  {
    temperature = mgr.CreateQuantity("Temperature", L"", "K");
    length = mgr.CreateQuantity("Length", L"", "m");
    ASSERT_NE(temperature, nullptr);
    ASSERT_NE(length, nullptr);
    Add(temperature, "degC", 1.0, 0.0); // Celsius-like: SI unit of this quantity
    Add(temperature, "degF", 1.8, 32.0);
    Add(temperature, "milliC", 1000.0, 0.0);
    // The negative scale makes values fall as the SI value rises: 10 gives 10 × -0.25 + 7.5 = 5,
    // and 7.5 leads back to 0.
    Add(temperature, "odd", -0.25, 7.5);
    Add(length, "m", 1.0, 0.0);
    Add(length, "km", 0.001, 0.0);
    // The scale is units per SI unit, so inches per metre: 100 in / (1 / 0.0254) = 2.54 m.
    Add(length, "in", 1.0 / 0.0254, 0.0);
  }
};

struct ConversionCase
{
  // The value is given in the from unit and the expected result in the to unit.
  const char *quantity, *from, *to;
  double value, expected;
};

} // namespace

TEST_F(UnitsConverterTest, ConversionTable)
{
  const ConversionCase cases[] = {
      {"Temperature", "degF", "degC", 212.0, 100.0},
      {"Temperature", "degF", "degC", 32.0, 0.0},
      {"Temperature", "degF", "degC", -40.0, -40.0},
      {"Temperature", "degC", "degF", 100.0, 212.0},
      {"Temperature", "degC", "milliC", 1.5, 1500.0},
      {"Temperature", "degF", "milliC", 212.0, 100000.0},
      {"Temperature", "odd", "degC", 7.5, 0.0},
      {"Temperature", "degC", "odd", 10.0, 5.0},
      {"Length", "km", "m", 1.5, 1500.0},
      {"Length", "in", "m", 100.0, 2.54},
      {"Length", "km", "in", 0.0254, 1000.0},
  };
  for (const ConversionCase &c : cases) {
    IQuantity *q = mgr.GetQuantity(c.quantity);
    IUnitConverter *converter = nullptr;
    ASSERT_TRUE(q->CreateConverter(c.from, c.to, &converter)) << c.from << " " << c.to;
    EXPECT_NEAR(converter->Convert(c.value), c.expected, 1e-9) << c.from << " to " << c.to;
    // Both elements start equal and the second is checked, which shows that the loop goes beyond
    // the first.
    double values[] = {c.value, c.value};
    converter->ConvertArray(values, 2);
    EXPECT_NEAR(values[1], c.expected, 1e-9);
    EXPECT_NEAR(ConvertValue(q->FindUnit(c.from), q->FindUnit(c.to), c.value), c.expected, 1e-9);
    converter->Destroy();
  }
}

TEST_F(UnitsConverterTest, ScaleAndOffsetOfFahrenheitToCelsius)
{
  CUnitConverter converter(temperature->FindUnit("degF"), temperature->FindUnit("degC"));
  EXPECT_FALSE(converter.IsIdentity());
  EXPECT_DOUBLE_EQ(converter.GetScale(), 1.0 / 1.8);
  // The offset is 0 - (1 / 1.8) × 32, about -17.78; 212 / 1.8 is about 117.78, and the sum is 100.
  EXPECT_DOUBLE_EQ(converter.GetOffset(), -32.0 / 1.8);
  EXPECT_NEAR(converter.Convert(212.0), 100.0, 1e-9);
}

TEST_F(UnitsConverterTest, RoundTrips)
{
  const char *keys[] = {"degC", "degF", "milliC", "odd"};
  const double values[] = {-459.67, -40.0, 0.0, 1e-6, 36.6, 100.0, 12345.678};
  for (const char *from : keys) {
    for (const char *to : keys) {
      IUnitConverter *there = nullptr, *back = nullptr;
      // Comparing pointers is enough, since both loops walk the same array. A unit paired with
      // itself gets no converter, so there is nothing to destroy before moving on.
      if (from == to) {
        EXPECT_FALSE(temperature->CreateConverter(from, to, &there));
        continue;
      }
      ASSERT_TRUE(temperature->CreateConverter(from, to, &there));
      ASSERT_TRUE(temperature->CreateConverter(to, from, &back));
      for (double v : values) {
        EXPECT_NEAR(back->Convert(there->Convert(v)), v, 1e-9) << from << " " << to << " " << v;
        IUnit *a = temperature->FindUnit(from), *b = temperature->FindUnit(to);
        // The same round trip without converters: a to b, then b back to a, each by way of the SI
        // value.
        EXPECT_NEAR(ConvertValue(b, a, ConvertValue(a, b, v)), v, 1e-9);
      }
      there->Destroy();
      back->Destroy();
    }
  }
}

TEST_F(UnitsConverterTest, IdentityBetweenDifferentQuantitiesOrMissingUnits)
{
  IUnit *degF = temperature->FindUnit("degF");
  IUnit *km = length->FindUnit("km");
  CUnitConverter across(degF, km);
  // The constructor returns early and leaves scale 1 and offset 0 in place.
  EXPECT_TRUE(across.IsIdentity());
  EXPECT_EQ(across.GetScale(), 1.0);
  EXPECT_EQ(across.GetOffset(), 0.0);
  EXPECT_EQ(across.Convert(212.0), 212.0);
  std::vector<double> values{1.0, 2.0};
  across.ConvertArray(values.data(), values.size());
  EXPECT_EQ(values, (std::vector<double>{1.0, 2.0}));

  // Converters cannot be copied, so the loop has to bind them by reference.
  for (const CUnitConverter &c :
       {CUnitConverter(nullptr, degF), CUnitConverter(degF, nullptr), CUnitConverter(degF, degF)}) {
    EXPECT_TRUE(c.IsIdentity());
    EXPECT_EQ(c.Convert(5.0), 5.0);
  }

  EXPECT_EQ(ConvertValue(degF, km, 212.0), 212.0);
  EXPECT_EQ(ConvertValue(nullptr, km, 3.0), 3.0);
  EXPECT_EQ(ConvertValue(degF, nullptr, 3.0), 3.0);
  EXPECT_EQ(ConvertValue(degF, degF, 3.0), 3.0);

  // Units that belong to no quantity are not of the same quantity either.
  CUnit loose1, loose2;
  // With this scale a real conversion would turn 3 into 3 / 2 = 1.5, so an unchanged 3 proves that
  // none took place.
  loose1.SetScaleOffset(2.0, 0.0);
  EXPECT_TRUE(CUnitConverter(&loose1, &loose2).IsIdentity());
  EXPECT_EQ(ConvertValue(&loose1, &loose2, 3.0), 3.0);
}

TEST_F(UnitsConverterTest, ConverterKeepsTheScaleItWasBuiltWith)
{
  IUnitConverter *converter = nullptr;
  ASSERT_TRUE(length->CreateConverter("km", "m", &converter));
  // The converter copied 1 / 0.001 = 1000 when it was built and still gives 2000 for 2; one built
  // after this change would give 2.
  length->FindUnit("km")->SetScaleOffset(1.0, 0.0);
  EXPECT_NEAR(converter->Convert(2.0), 2000.0, 1e-9);
  converter->Destroy();
}

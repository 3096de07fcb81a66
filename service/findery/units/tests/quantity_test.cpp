/*
 * Exercises CQuantity standing alone, through a temperature quantity with three units: one at the
 * default scale 1 and offset 0, and two with shifted zero points. The fixture builds that quantity
 * afresh for each test, so a test may add alternative names or remove units without affecting the
 * next. Lookup by key and by alternative name underlies the checks on adding, removing and
 * converting, while a recording visitor turns the walk into a list of strings to compare. The last
 * test uses bare quantities to check how a definition supplies a missing name.
 */
#include "service/findery/units/quantity.h"
#include "service/findery/units/unit_converter.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace aur::units;

namespace {

// Records the walk; answers false at the step named in stopAt.
class RecordingAction : public IUnitsAction
{
public:
  std::vector<std::string> steps;
  // Left unset it matches no step, because each recorded step starts with a word and a space, so
  // the walk runs to its end.
  std::string stopAt;

  bool BeginQuantity(IQuantity *q) override { return Record("begin " + q->GetName()); }
  bool EndQuantity(IQuantity *q) override { return Record("end " + q->GetName()); }
  bool VisitUnit(IUnit *u) override { return Record("unit " + u->GetKey()); }

private:
  bool Record(const std::string &step)
  {
    // The step is stored before the comparison, so the step that answers false also appears in the
    // list.
    steps.push_back(step);
    return step != stopAt;
  }
};

class UnitsQuantityTest : public testing::Test
{
protected:
  CQuantity temperature;

  void SetUp() override
  {
    temperature.Initialise("Temperature", L"Thermodynamic temperature");
    ASSERT_TRUE(temperature.Define("K"));
    // The key equals the quantity's own name, and the Identity test expects this unit as the
    // default one. It keeps scale 1 and offset 0, so its values are the SI values.
    ASSERT_NE(temperature.AddUnit(L"kelvin", "Temperature", L"", false), nullptr);
    IUnit *celsius = temperature.AddUnit(L"degree Celsius", "degC", L"Celsius scale", false);
    ASSERT_NE(celsius, nullptr);
    // Value = SI value × scale + offset, so 273.15 K gives 0 here. For degF below, 273.15 × 1.8 -
    // 459.67 = 32.
    celsius->SetScaleOffset(1.0, -273.15);
    IUnit *fahrenheit = temperature.AddUnit(L"degree Fahrenheit", "degF", L"", false);
    ASSERT_NE(fahrenheit, nullptr);
    fahrenheit->SetScaleOffset(1.8, -459.67);
  }
};

} // namespace

TEST_F(UnitsQuantityTest, Identity)
{
  EXPECT_EQ(temperature.GetName(), "Temperature");
  EXPECT_EQ(temperature.GetWideName(), L"Temperature");
  EXPECT_EQ(temperature.GetDescription(), L"Thermodynamic temperature");
  EXPECT_EQ(temperature.GetSIText(), "K");
  EXPECT_EQ(temperature.GetUnitCount(), 3);
  ASSERT_NE(temperature.GetDefaultUnit(), nullptr);
  EXPECT_EQ(temperature.GetDefaultUnit()->GetName(), L"kelvin");
  // degF was added with an empty description, so its key is expected in that place.
  EXPECT_EQ(temperature.FindUnit("degF")->GetDescription(), L"degF");

  CQuantity plain;
  // The narrow name is UTF-8: the two bytes C3 A9 must become the single wide character 00E9.
  plain.Initialise("caf\xC3\xA9", L"");
  EXPECT_EQ(plain.GetWideName(), L"caf\x00E9");
  EXPECT_EQ(plain.GetDefaultUnit(), nullptr);
}

TEST_F(UnitsQuantityTest, AddUnitRefusesTakenKeys)
{
  IUnit *celsius = temperature.FindUnit("degC");
  ASSERT_NE(celsius, nullptr);
  EXPECT_EQ(celsius->GetQuantity(), &temperature);

  EXPECT_EQ(temperature.AddUnit(L"other", "degC", L"", false), nullptr);
  EXPECT_EQ(temperature.FindUnit("degC"), celsius);
  EXPECT_EQ(celsius->GetName(), L"degree Celsius");

  // AddAlternativeName belongs to CUnit and not to the IUnit interface, hence the cast.
  static_cast<CUnit *>(celsius)->AddAlternativeName("C");
  EXPECT_EQ(temperature.FindUnit("C"), celsius);
  // An alternative name blocks a new key just as a key does; otherwise "C" could mean two units.
  EXPECT_EQ(temperature.AddUnit(L"coulomb", "C", L"", false), nullptr);
  EXPECT_EQ(temperature.GetUnitCount(), 3);
}

TEST_F(UnitsQuantityTest, RemoveUnitDeletesByKey)
{
  temperature.RemoveUnit(temperature.FindUnit("degF"));
  EXPECT_EQ(temperature.FindUnit("degF"), nullptr);
  EXPECT_EQ(temperature.GetUnitCount(), 2);

  // The unit to remove is named by its key, whichever quantity it belongs to.
  CUnit stranger;
  stranger.Initialise(L"", "degC", L"", false);
  temperature.RemoveUnit(&stranger);
  EXPECT_EQ(temperature.FindUnit("degC"), nullptr);

  CUnit unknown;
  unknown.Initialise(L"", "rankine", L"", false);
  temperature.RemoveUnit(&unknown);
  temperature.RemoveUnit(nullptr);
  EXPECT_EQ(temperature.GetUnitCount(), 1);
}

TEST_F(UnitsQuantityTest, RemoveUnitLeavesAUnitFoundOnlyByAlternativeName)
{
  // The string is the key of the kelvin unit here, not a request for the quantity.
  auto *kelvin = static_cast<CUnit *>(temperature.FindUnit("Temperature"));
  kelvin->AddAlternativeName("K");
  CUnit byAlias;
  byAlias.Initialise(L"", "K", L"", false);
  // FindUnit("K") would find kelvin, but removal must compare keys alone, so nothing is deleted
  // and the pointer stays valid for the checks below.
  temperature.RemoveUnit(&byAlias);
  EXPECT_EQ(temperature.GetUnitCount(), 3);
  EXPECT_EQ(temperature.FindUnit("K"), kelvin);
  EXPECT_EQ(kelvin->GetQuantity(), &temperature);
}

TEST_F(UnitsQuantityTest, FindUnitPrefersKeysThenAlternativeNamesInKeyOrder)
{
  auto *celsius = static_cast<CUnit *>(temperature.FindUnit("degC"));
  auto *fahrenheit = static_cast<CUnit *>(temperature.FindUnit("degF"));
  celsius->AddAlternativeName("deg");
  fahrenheit->AddAlternativeName("deg");
  fahrenheit->AddAlternativeName("degC"); // shadowed by the key
  // Both units carry "deg"; degC sorts before degF, so its unit wins whatever the order in which
  // the names were added.
  EXPECT_EQ(temperature.FindUnit("deg"), celsius);
  EXPECT_EQ(temperature.FindUnit("degC"), celsius);
  EXPECT_EQ(temperature.FindUnit("DEGC"), nullptr);
  EXPECT_EQ(temperature.FindUnit(""), nullptr);
}

TEST_F(UnitsQuantityTest, GetUnitOfANamedQuantityFindsOnly)
{
  EXPECT_EQ(temperature.GetUnit("degC"), temperature.FindUnit("degC"));
  // A named quantity must not collect unknown names as new units, so the count below stays at 3.
  EXPECT_EQ(temperature.GetUnit("furlong"), nullptr);
  EXPECT_EQ(temperature.GetUnitCount(), 3);
}

TEST_F(UnitsQuantityTest, CreateConverter)
{
  // Only the address of this object matters: it shows whether a failed call writes to the output
  // pointer. It lives on the stack, so Destroy must not be called on it.
  CUnitConverter sentinel(nullptr, nullptr);
  IUnitConverter *const untouched = &sentinel;
  IUnitConverter *converter = untouched;
  EXPECT_FALSE(temperature.CreateConverter("degF", "furlong", &converter));
  EXPECT_FALSE(temperature.CreateConverter("furlong", "degC", &converter));
  EXPECT_FALSE(temperature.CreateConverter("degC", "degC", &converter));
  static_cast<CUnit *>(temperature.FindUnit("degC"))->AddAlternativeName("C");
  EXPECT_FALSE(temperature.CreateConverter("degC", "C", &converter)); // the same unit twice
  EXPECT_EQ(converter, untouched);

  ASSERT_TRUE(temperature.CreateConverter("degF", "degC", &converter));
  ASSERT_NE(converter, untouched);
  // By way of kelvin: (212 + 459.67) / 1.8 = 373.15, and 373.15 - 273.15 = 100.
  EXPECT_NEAR(converter->Convert(212.0), 100.0, 1e-9);
  EXPECT_NEAR(converter->Convert(32.0), 0.0, 1e-9);
  // The caller owns the converter and must end it before the pointer is reused for the next one.
  converter->Destroy();

  // Either end may be given by an alternative name. The scale is 1 and the offset 0 - 1 × -273.15
  // = 273.15, so -273.15 becomes 0.
  ASSERT_TRUE(temperature.CreateConverter("C", "Temperature", &converter));
  EXPECT_NEAR(converter->Convert(-273.15), 0.0, 1e-9);
  converter->Destroy();
}

TEST_F(UnitsQuantityTest, AcceptWalksUnitsInKeyOrder)
{
  RecordingAction all;
  EXPECT_TRUE(temperature.Accept(all));
  // Key order is byte order: the capital T sorts before the small d, which puts "Temperature"
  // ahead of "degC".
  EXPECT_EQ(all.steps, (std::vector<std::string>{"begin Temperature", "unit Temperature", "unit degC",
                                                 "unit degF", "end Temperature"}));

  // A unit that answers false stops the units; the quantity is still ended.
  RecordingAction stopAtUnit;
  stopAtUnit.stopAt = "unit degC";
  EXPECT_FALSE(temperature.Accept(stopAtUnit));
  EXPECT_EQ(stopAtUnit.steps, (std::vector<std::string>{"begin Temperature", "unit Temperature", "unit degC",
                                                        "end Temperature"}));

  RecordingAction stopAtBegin;
  stopAtBegin.stopAt = "begin Temperature";
  // A refused begin skips the units, yet the end step still runs, so a visitor can pair its begin
  // and end work.
  EXPECT_FALSE(temperature.Accept(stopAtBegin));
  EXPECT_EQ(stopAtBegin.steps, (std::vector<std::string>{"begin Temperature", "end Temperature"}));

  RecordingAction stopAtEnd;
  stopAtEnd.stopAt = "end Temperature";
  // The walk is complete by then, with five steps recorded; the answer of the end step alone makes
  // the result false.
  EXPECT_FALSE(temperature.Accept(stopAtEnd));
  EXPECT_EQ(stopAtEnd.steps.size(), 5u);
}

TEST(UnitsQuantity, DefineNamesAnUnnamedQuantityAfterItsText)
{
  CQuantity q;
  q.Initialise("", L"acceleration");
  EXPECT_TRUE(q.Define("m.s-2"));
  EXPECT_EQ(q.GetName(), "m.s-2");
  EXPECT_EQ(q.GetWideName(), L"m.s-2");

  CQuantity failed;
  failed.Initialise("", L"");
  // The name is taken from the text even though the definition fails on its second term.
  EXPECT_FALSE(failed.Define("m.furlong"));
  EXPECT_EQ(failed.GetName(), "m.furlong");

  // Without a manager, no other quantity can be named.
  CQuantity lonely;
  lonely.Initialise("Speed", L"");
  // The quantity bears this very name, and even so the lookup does not find it.
  EXPECT_EQ(lonely.FindQuantity("Speed"), nullptr);
  EXPECT_FALSE(lonely.Define("Speed"));
}

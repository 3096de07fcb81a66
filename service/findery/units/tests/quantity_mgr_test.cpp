/*
 * Checks the manager with real quantities and units: registration, definitions, the unit index,
 * removal and visiting. The fixture starts its tests with two quantities, Length and Time, each
 * with two units, and with an empty index, so a test either runs Optimise first or expects index
 * lookups to miss. Many checks compare pointers rather than names, to show that the registered
 * object itself comes back. The last test makes its manager on the heap, because Destroy deletes
 * it.
 */
#include "service/findery/units/quantity_mgr.h"

#include <array>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace aur::units;

namespace {

// The order is m, kg, s, A, K, mol, cd, so a speed reads {1, 0, -1, 0, 0, 0, 0}. The cast goes
// sideways between the two bases of CQuantity, and q must not be null.
std::array<std::int32_t, 7> ExponentsOf(IQuantity *q)
{
  std::array<std::int32_t, 7> e{};
  dynamic_cast<CSIQuantity *>(q)->GetExponents(&e[0], &e[1], &e[2], &e[3], &e[4], &e[5], &e[6]);
  return e;
}

class UnitsQuantityMgrTest : public testing::Test
{
protected:
  CQuantityMgr mgr;
  IQuantity *length{nullptr};
  IQuantity *time{nullptr};

  void SetUp() override
  {
    length = mgr.CreateQuantity("Length", L"Distance", "m");
    time = mgr.CreateQuantity("Time", L"Duration", "s");
    ASSERT_NE(length, nullptr);
    ASSERT_NE(time, nullptr);
    // The first unit's key is the quantity's own name, which is what GetDefaultUnit looks for.
    ASSERT_NE(length->AddUnit(L"metre", "Length", L"", false), nullptr);
    ASSERT_NE(length->AddUnit(L"kilometre", "km", L"", false), nullptr);
    // The scale is the number of units in one SI unit: 0.001 kilometre in a metre and, below, 1/60
    // minute in a second.
    length->FindUnit("km")->SetScaleOffset(0.001, 0.0);
    ASSERT_NE(time->AddUnit(L"second", "Time", L"", false), nullptr);
    ASSERT_NE(time->AddUnit(L"minute", "min", L"", false), nullptr);
    time->FindUnit("min")->SetScaleOffset(1.0 / 60.0, 0.0);
  }
};

} // namespace

TEST_F(UnitsQuantityMgrTest, CreateAndFind)
{
  EXPECT_EQ(mgr.GetQuantityCount(), 2);
  EXPECT_EQ(mgr.GetQuantity("Length"), length);
  EXPECT_EQ(mgr.FindByName("Time"), time);
  // Names are compared exactly, so a different case finds nothing; descriptions behave the same
  // below.
  EXPECT_EQ(mgr.GetQuantity("length"), nullptr);
  EXPECT_EQ(mgr.FindQuantityByDescription(L"Duration"), time);
  EXPECT_EQ(mgr.FindQuantityByDescription(L"duration"), nullptr);
  EXPECT_EQ(dynamic_cast<CQuantity *>(length)->GetManager(), &mgr);
}

TEST_F(UnitsQuantityMgrTest, FindByDescriptionTakesTheFirstInNameOrder)
{
  // B is created first but A is found, because the search follows the map's name order and not the
  // order of creation.
  IQuantity *b = mgr.CreateQuantity("B", L"shared", "");
  IQuantity *a = mgr.CreateQuantity("A", L"shared", "");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(mgr.FindQuantityByDescription(L"shared"), a);
}

TEST_F(UnitsQuantityMgrTest, DuplicateNameIsRefused)
{
  EXPECT_EQ(mgr.CreateQuantity("Length", L"Another", "kg"), nullptr);
  EXPECT_EQ(mgr.GetQuantityCount(), 2);
  EXPECT_EQ(mgr.GetQuantity("Length"), length);
  // The refused call must not touch the registered quantity: its description, definition and units
  // stay as SetUp left them.
  EXPECT_EQ(length->GetDescription(), L"Distance");
  EXPECT_EQ(length->GetSIText(), "m");
  EXPECT_EQ(length->GetUnitCount(), 2);
}

TEST_F(UnitsQuantityMgrTest, FailedDefinitionLeavesNothingBehind)
{
  // "Distance" is the description of Length and not its name, so the first term already fails. The
  // quantity was registered before parsing, hence the checks that its name and description are
  // gone.
  EXPECT_EQ(mgr.CreateQuantity("Speed", L"Velocity", "Distance.Time-1"), nullptr);
  EXPECT_EQ(mgr.GetQuantityCount(), 2);
  EXPECT_EQ(mgr.GetQuantity("Speed"), nullptr);
  EXPECT_EQ(mgr.FindQuantityByDescription(L"Velocity"), nullptr);

  // Definitions may name quantities registered before them.
  IQuantity *speed = mgr.CreateQuantity("Speed", L"Velocity", "Length.Time-1");
  ASSERT_NE(speed, nullptr);
  // Length gives m 1, then Time with exponent -1 adds -1 times its s 1, which makes s -1.
  EXPECT_EQ(ExponentsOf(speed), (std::array<std::int32_t, 7>{1, 0, -1, 0, 0, 0, 0}));
  // The text stays the definition as written; it is not rebuilt as "m.s-1".
  EXPECT_EQ(speed->GetSIText(), "Length.Time-1");
  IQuantity *acceleration = mgr.CreateQuantity("Acceleration", L"", "Speed.s-1");
  ASSERT_NE(acceleration, nullptr);
  // Speed brings m 1 and s -1, and the term "s-1" lowers s to -2.
  EXPECT_EQ(ExponentsOf(acceleration), (std::array<std::int32_t, 7>{1, 0, -2, 0, 0, 0, 0}));
}

TEST_F(UnitsQuantityMgrTest, ForwardReferenceFailsUntilTheQuantityExists)
{
  // Neither name exists yet. The failed attempt must leave "Force" free, or the second one below
  // would be refused as a duplicate.
  EXPECT_EQ(mgr.CreateQuantity("Force", L"", "Mass.Acceleration"), nullptr);
  ASSERT_NE(mgr.CreateQuantity("Mass", L"", "kg"), nullptr);
  ASSERT_NE(mgr.CreateQuantity("Acceleration", L"", "m.s-2"), nullptr);
  IQuantity *force = mgr.CreateQuantity("Force", L"", "Mass.Acceleration");
  ASSERT_NE(force, nullptr);
  EXPECT_EQ(ExponentsOf(force), (std::array<std::int32_t, 7>{1, 1, -2, 0, 0, 0, 0}));
}

TEST_F(UnitsQuantityMgrTest, DefinitionMayNameTheNewQuantityItself)
{
  // The new quantity is already registered while it is parsed, so it finds itself with all
  // exponents 0. The first term therefore stores zeros, and "m" then adds 1.
  IQuantity *self = mgr.CreateQuantity("Self", L"", "Self.m");
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(ExponentsOf(self), (std::array<std::int32_t, 7>{1, 0, 0, 0, 0, 0, 0}));
}

TEST_F(UnitsQuantityMgrTest, UnnamedQuantityKeepsItsEmptyName)
{
  IQuantity *unnamed = mgr.CreateQuantity("", L"Unknown", "");
  ASSERT_NE(unnamed, nullptr);
  // CreateQuantity calls Parse and not Define, so the name is not replaced by the SI text. An
  // empty name is an ordinary map key, and a second one is refused.
  EXPECT_EQ(unnamed->GetName(), "");
  EXPECT_EQ(mgr.GetQuantity(""), unnamed);
  EXPECT_EQ(mgr.CreateQuantity("", L"Again", ""), nullptr);
}

TEST_F(UnitsQuantityMgrTest, UnitIndexIsFilledOnlyByOptimise)
{
  // SetUp has added the units, but only their quantities know them so far.
  EXPECT_FALSE(mgr.IsIndexed("km"));
  EXPECT_EQ(mgr.GetQuantity("km"), nullptr);
  EXPECT_EQ(mgr.GetUnit("km"), nullptr); // and there is no unnamed quantity to collect it

  mgr.Optimise();
  for (const char *key : {"Length", "km", "Time", "min"})
    EXPECT_TRUE(mgr.IsIndexed(key)) << key;
  EXPECT_EQ(mgr.GetQuantity("km"), length);
  EXPECT_EQ(mgr.GetQuantity("min"), time);
  EXPECT_EQ(mgr.GetUnit("min"), time->FindUnit("min"));
  // A quantity's own name still wins over a unit of that name.
  EXPECT_EQ(mgr.GetQuantity("Time"), time);

  // Units added later wait for the next Optimise.
  ASSERT_NE(time->AddUnit(L"hour", "h", L"", false), nullptr);
  auto *mile = static_cast<CUnit *>(length->AddUnit(L"mile", "mi", L"", false));
  // The alternative name gets an index entry of its own, so after the second Optimise "mile" leads
  // to the unit just as its key "mi" does.
  mile->AddAlternativeName("mile");
  EXPECT_FALSE(mgr.IsIndexed("h"));
  EXPECT_EQ(mgr.GetQuantity("h"), nullptr);
  mgr.Optimise();
  EXPECT_EQ(mgr.GetQuantity("h"), time);
  EXPECT_EQ(mgr.GetUnit("mile"), mile);
  EXPECT_EQ(mgr.GetQuantity("mile"), length);
}

TEST_F(UnitsQuantityMgrTest, LastVisitedUnitWinsASharedName)
{
  // Quantities are visited in name order, so Time's unit comes after Length's.
  auto *lengthUnit = static_cast<CUnit *>(length->AddUnit(L"length shared", "x", L"", false));
  // Keys have to be unique only within one quantity, so both calls succeed.
  auto *timeUnit = static_cast<CUnit *>(time->AddUnit(L"time shared", "x", L"", false));
  ASSERT_NE(lengthUnit, nullptr);
  ASSERT_NE(timeUnit, nullptr);
  // Within one quantity units go in key order: "km" after "Length".
  static_cast<CUnit *>(length->FindUnit("Length"))->AddAlternativeName("alias");
  // Upper case sorts before lower case, so "km" is visited last and overwrites the entry that
  // "Length" made for the alias.
  static_cast<CUnit *>(length->FindUnit("km"))->AddAlternativeName("alias");
  mgr.Optimise();
  EXPECT_EQ(mgr.GetUnit("x"), timeUnit);
  EXPECT_EQ(mgr.GetQuantity("x"), time);
  EXPECT_EQ(mgr.GetUnit("alias"), length->FindUnit("km"));
}

TEST_F(UnitsQuantityMgrTest, RemoveQuantityHandsItBack)
{
  mgr.Optimise();
  // Ownership passes to the test, so the quantity and its units live until the reset below.
  std::unique_ptr<CQuantity> removed = mgr.RemoveQuantity(time);
  ASSERT_EQ(removed.get(), time);
  EXPECT_EQ(removed->GetManager(), nullptr);
  EXPECT_EQ(mgr.GetQuantityCount(), 1);
  EXPECT_EQ(mgr.GetQuantity("Time"), nullptr);
  // The removed quantity keeps its units; the manager no longer finds them.
  EXPECT_EQ(removed->GetUnitCount(), 2);
  removed.reset();
  // These lookups come after the units were deleted; an entry left in the index would be a
  // dangling pointer here.
  EXPECT_FALSE(mgr.IsIndexed("min"));
  EXPECT_EQ(mgr.GetQuantity("min"), nullptr);
  EXPECT_EQ(mgr.GetUnit("min"), nullptr);
  EXPECT_TRUE(mgr.IsIndexed("km"));

  EXPECT_EQ(mgr.RemoveQuantity(nullptr), nullptr);
  CQuantity unregistered;
  unregistered.Initialise("Mass", L"");
  // Nothing is registered as "Mass", so the lookup by name fails and the local object is left
  // alone.
  EXPECT_EQ(mgr.RemoveQuantity(&unregistered), nullptr);
  EXPECT_EQ(mgr.GetQuantityCount(), 1);
}

TEST_F(UnitsQuantityMgrTest, RemoveQuantityByNameReturnsTheRegisteredOne)
{
  // Another manager's quantity of the same name takes this one's out: the caller gets the
  // registered quantity, not the one it passed.
  CQuantityMgr other;
  IQuantity *otherLength = other.CreateQuantity("Length", L"", "m");
  std::unique_ptr<CQuantity> removed = mgr.RemoveQuantity(otherLength);
  EXPECT_EQ(removed.get(), length);
  // Only the map of mgr was searched, so the other manager still owns its quantity.
  EXPECT_EQ(other.GetQuantity("Length"), otherLength);
}

TEST_F(UnitsQuantityMgrTest, RemovedUnitLeavesTheIndex)
{
  mgr.Optimise();
  length->RemoveUnit(length->FindUnit("km"));
  EXPECT_FALSE(mgr.IsIndexed("km"));
  EXPECT_EQ(mgr.GetUnit("km"), nullptr);
  EXPECT_EQ(mgr.GetQuantity("km"), nullptr);
  // Only the entries of the removed unit go; its neighbour in the same quantity stays indexed.
  EXPECT_TRUE(mgr.IsIndexed("Length"));
}

TEST_F(UnitsQuantityMgrTest, GetUnitCollectsUnknownNamesInTheUnnamedQuantity)
{
  IQuantity *unnamed = mgr.CreateQuantity("", L"Unrecognised", "");
  ASSERT_NE(unnamed, nullptr);
  // Unknown to the index, the name reaches the unnamed quantity, which adds an automatic unit with
  // the name between question marks as its description.
  IUnit *furlong = mgr.GetUnit("furlong");
  ASSERT_NE(furlong, nullptr);
  EXPECT_EQ(furlong->GetQuantity(), unnamed);
  EXPECT_TRUE(furlong->IsAutomatic());
  EXPECT_EQ(furlong->GetName(), L"furlong");
  EXPECT_EQ(furlong->GetDescription(), L"?furlong?");
  // Still not indexed, the name reaches the unnamed quantity again, which now finds the unit it
  // added; the count stays 1.
  EXPECT_EQ(mgr.GetUnit("furlong"), furlong);
  EXPECT_EQ(unnamed->GetUnitCount(), 1);
  // Not indexed until the next Optimise, which the index reads never run.
  EXPECT_FALSE(mgr.IsIndexed("furlong"));
  // Known units not yet indexed are collected too: the index is what the manager knows.
  IUnit *km = mgr.GetUnit("km");
  ASSERT_NE(km, nullptr);
  EXPECT_EQ(km->GetQuantity(), unnamed);
  mgr.Optimise();
  // The answer now comes from the index, and it is the same unit as before.
  EXPECT_EQ(mgr.GetUnit("furlong"), furlong);
}

TEST_F(UnitsQuantityMgrTest, AcceptStopsAfterTheFirstQuantityThatFails)
{
  class StopAtLength : public IUnitsAction
  {
  public:
    std::vector<std::string> seen;
    bool BeginQuantity(IQuantity *q) override
    {
      seen.push_back(q->GetName());
      return true;
    }
    // False only for Length, after its units were visited, so the failure comes from EndQuantity
    // alone.
    bool EndQuantity(IQuantity *q) override { return q->GetName() != "Length"; }
    bool VisitUnit(IUnit *) override { return true; }
  };
  ASSERT_NE(mgr.CreateQuantity("Area", L"", "m2"), nullptr);
  StopAtLength action;
  mgr.Accept(action);
  // The walk goes in name order: Area passes, Length fails, and Time is never begun.
  EXPECT_EQ(action.seen, (std::vector<std::string>{"Area", "Length"}));
}

TEST(UnitsQuantityMgr, DestroyDeletesEverything)
{
  // Run under the sanitizer build, a leak or a double delete fails here.
  IQuantityMgr *mgr = new CQuantityMgr;
  IQuantity *q = mgr->CreateQuantity("Length", L"", "m");
  ASSERT_NE(q, nullptr);
  q->AddUnit(L"metre", "m", L"", false);
  q->AddUnit(L"foot", "ft", L"", false);
  ASSERT_NE(mgr->CreateQuantity("", L"", ""), nullptr);
  // The unnamed quantity above makes this possible: it adds the unit, which the manager must then
  // delete with the rest.
  EXPECT_NE(mgr->GetUnit("parsec"), nullptr);
  mgr->Optimise();
  // The duplicate is built before the name is found to be taken, so it has to be freed inside the
  // call.
  EXPECT_EQ(mgr->CreateQuantity("Length", L"", "m"), nullptr);
  // The term "m" succeeds and "nothing" fails, so a quantity that was already registered is taken
  // out and deleted.
  EXPECT_EQ(mgr->CreateQuantity("Broken", L"", "m.nothing"), nullptr);
  mgr->Destroy();
}

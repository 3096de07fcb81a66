#include "service/findery/units/si_quantity.h"

#include <array>
#include <climits>
#include <gtest/gtest.h>
#include <map>

using namespace aur::units;

namespace {

using Exponents = std::array<std::int32_t, CSIQuantity::DimensionCount>;

// A dimension that resolves names from a table of its own, so the parser is tested without a
// manager.
class TestDimension : public CSIQuantity
{
public:
  std::map<cstring, const CSIQuantity *> known;

  const CSIQuantity *FindQuantity(const cstring &name) const override
  {
    auto entry = known.find(name);
    return entry != known.end() ? entry->second : nullptr;
  }
};

Exponents ExponentsOf(const CSIQuantity &q)
{
  Exponents e{};
  q.GetExponents(&e[0], &e[1], &e[2], &e[3], &e[4], &e[5], &e[6]);
  return e;
}

} // namespace

TEST(UnitsSIQuantity, NewIsDimensionlessWithEmptyText)
{
  TestDimension q;
  EXPECT_EQ(q.GetSIText(), "");
  EXPECT_TRUE(q.IsDimensionless());
  EXPECT_EQ(ExponentsOf(q), Exponents{});
  EXPECT_TRUE(q.Parse(""));
  EXPECT_TRUE(q.IsDimensionless());
}

TEST(UnitsSIQuantity, TextFromExponents)
{
  struct Case
  {
    Exponents exponents;
    const char *text;
  } cases[] = {
      {{2, 1, -2, 0, 0, 0, 0}, "m2.kg.s-2"},
      {{1, 1, 1, 1, 1, 1, 1}, "m.kg.s.A.K.mol.cd"},
      {{0, 0, 0, -1, 0, 0, 0}, "A-1"},
      {{0, 0, 0, 0, 0, 3, -10}, "mol3.cd-10"},
      {{-1, 0, 0, 0, 0, 0, 0}, "m-1"},
      {{INT32_MIN, 0, 0, 0, 0, 0, INT32_MAX}, "m-2147483648.cd2147483647"},
      {{}, ""},
  };
  for (const Case &c : cases) {
    TestDimension q;
    const Exponents &e = c.exponents;
    q.SetExponents(e[0], e[1], e[2], e[3], e[4], e[5], e[6]);
    EXPECT_EQ(q.GetSIText(), c.text);
    EXPECT_EQ(q.IsDimensionless(), e == Exponents{}) << c.text;
  }
}

TEST(UnitsSIQuantity, DefinitionTable)
{
  struct Case
  {
    const char *definition;
    bool ok;
    Exponents exponents;
  } cases[] = {
      {"m", true, {1, 0, 0, 0, 0, 0, 0}},
      {"m.s-2", true, {1, 0, -2, 0, 0, 0, 0}},
      {"kg.m2.s-2", true, {2, 1, -2, 0, 0, 0, 0}},
      {"m2.kg.s-2", true, {2, 1, -2, 0, 0, 0, 0}},
      {"A.K.mol.cd", true, {0, 0, 0, 1, 1, 1, 1}},
      {"m0x10", true, {16, 0, 0, 0, 0, 0, 0}}, // "%i" reads hexadecimal after 0x
      {"m0X1f", true, {31, 0, 0, 0, 0, 0, 0}},
      {"m010", true, {8, 0, 0, 0, 0, 0, 0}}, // and octal after a leading 0
      {"m-0x10", true, {-16, 0, 0, 0, 0, 0, 0}},
      {"m09", true, {0, 0, 0, 0, 0, 0, 0}}, // 9 is not octal: read as 0, the rest ignored
      {"s-1x", true, {0, 0, -1, 0, 0, 0, 0}},
      {"s2junk.m", true, {1, 0, 2, 0, 0, 0, 0}},
      {"m+3", true, {3, 0, 0, 0, 0, 0, 0}},
      {"m 2", true, {2, 0, 0, 0, 0, 0, 0}},
      {"m0", true, {0, 0, 0, 0, 0, 0, 0}},
      {"m.m", true, {2, 0, 0, 0, 0, 0, 0}},    // a later term adds to the dimension
      {"m2.m-2", true, {0, 0, 0, 0, 0, 0, 0}}, // and may cancel it
      {"s.m.s", true, {1, 0, 2, 0, 0, 0, 0}},
      {"m2147483647", true, {INT32_MAX, 0, 0, 0, 0, 0, 0}},
      {"m-2147483648", true, {INT32_MIN, 0, 0, 0, 0, 0, 0}},
      // Failures keep what the earlier terms set.
      {"2m", false, {}}, // empty name, and no quantity has it
      {"m.2s", false, {1, 0, 0, 0, 0, 0, 0}},
      {"Kg", false, {}}, // symbols are case-sensitive
      {"M", false, {}},
      {"m.x", false, {1, 0, 0, 0, 0, 0, 0}},
      {"m.x.s", false, {1, 0, 0, 0, 0, 0, 0}}, // nothing after the failed term counts
      {"m-", false, {}},
      {"m.s-x", false, {1, 0, 0, 0, 0, 0, 0}},
      {"mx", false, {}}, // all letters: one unknown name
      {"m..s", false, {1, 0, 0, 0, 0, 0, 0}},
      {".m", false, {}},
      {"m.", false, {1, 0, 0, 0, 0, 0, 0}},
      {"m2147483648", false, {}}, // beyond 32 bits
      {"m99999999999999999999", false, {}},
      {"m2147483647.m", false, {INT32_MAX, 0, 0, 0, 0, 0, 0}}, // the sum would overflow
      {"m-2147483648.m-1", false, {INT32_MIN, 0, 0, 0, 0, 0, 0}},
      {"\xC3\xA9", false, {}}, // a Latin-1 letter pair, not a symbol
  };
  for (const Case &c : cases) {
    TestDimension q;
    EXPECT_EQ(q.Parse(c.definition), c.ok) << c.definition;
    EXPECT_EQ(ExponentsOf(q), c.exponents) << c.definition;
    // The definition is kept as the text, whatever the result.
    EXPECT_EQ(q.GetSIText(), c.definition);
  }
}

TEST(UnitsSIQuantity, DefinitionKeepsItsTextUntilExponentsChange)
{
  TestDimension q;
  ASSERT_TRUE(q.Parse("kg.m2.s-2"));
  EXPECT_EQ(q.GetSIText(), "kg.m2.s-2");
  q.SetExponents(2, 1, -2, 0, 0, 0, 0);
  EXPECT_EQ(q.GetSIText(), "m2.kg.s-2");
}

TEST(UnitsSIQuantity, DefinitionEqualToTextChangesNothing)
{
  TestDimension q;
  q.SetExponents(0, 0, 3, 0, 0, 0, 0);
  ASSERT_EQ(q.GetSIText(), "s3");
  // Parsed as terms, "s3" would set s to 3 again; equal text is accepted as it stands.
  EXPECT_TRUE(q.Parse("s3"));
  EXPECT_EQ(ExponentsOf(q), (Exponents{0, 0, 3, 0, 0, 0, 0}));
}

TEST(UnitsSIQuantity, FailedDefinitionFailsAgain)
{
  TestDimension q;
  EXPECT_FALSE(q.Parse("m.x"));
  EXPECT_EQ(q.GetSIText(), "m.x");
  EXPECT_FALSE(q.Parse("m.x"));
  EXPECT_TRUE(q.Parse("m"));
  EXPECT_TRUE(q.Parse("m"));
}

TEST(UnitsSIQuantity, NamesOtherQuantities)
{
  TestDimension distance, time, q;
  distance.SetExponents(1, 0, 0, 0, 0, 0, 0);
  time.SetExponents(0, 0, 1, 0, 0, 0, 0);
  q.known = {{"Distance", &distance}, {"Time", &time}};

  EXPECT_TRUE(q.Parse("Distance.s-1"));
  EXPECT_EQ(ExponentsOf(q), (Exponents{1, 0, -1, 0, 0, 0, 0}));
  EXPECT_EQ(q.GetSIText(), "Distance.s-1");

  // A quantity as the first term replaces every exponent; later terms add multiples.
  EXPECT_TRUE(q.Parse("Distance2.Time-2.Distance"));
  EXPECT_EQ(ExponentsOf(q), (Exponents{3, 0, -2, 0, 0, 0, 0}));

  EXPECT_FALSE(q.Parse("Distance.Speed"));
  EXPECT_EQ(ExponentsOf(q), (Exponents{1, 0, 0, 0, 0, 0, 0}));

  // The empty name is looked up like any other once a quantity has it.
  EXPECT_FALSE(q.Parse("2m"));
  q.known[""] = &time;
  EXPECT_TRUE(q.Parse("2m"));
  EXPECT_EQ(ExponentsOf(q), (Exponents{0, 0, 2, 0, 0, 0, 0}));
}

TEST(UnitsSIQuantity, QuantityTermsThatWouldOverflowFail)
{
  TestDimension big, q;
  big.SetExponents(0, 0, 0, 0, 0, 0, 1 << 30);
  q.known = {{"Big", &big}};
  EXPECT_TRUE(q.Parse("Big.Big-1"));
  EXPECT_TRUE(q.IsDimensionless());
  EXPECT_FALSE(q.Parse("Big2"));
  EXPECT_TRUE(q.IsDimensionless());
  EXPECT_TRUE(q.Parse("m.Big"));
  EXPECT_FALSE(q.Parse("m.Big.Big"));
  EXPECT_EQ(ExponentsOf(q), (Exponents{1, 0, 0, 0, 0, 0, 1 << 30}));
}

TEST(UnitsSIQuantity, SelfReferenceSeesItsOwnExponents)
{
  TestDimension q;
  q.known = {{"Self", &q}};
  EXPECT_TRUE(q.Parse("Self.m"));
  EXPECT_EQ(ExponentsOf(q), (Exponents{1, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(q.Parse("Self2"));
  EXPECT_EQ(ExponentsOf(q), (Exponents{2, 0, 0, 0, 0, 0, 0}));
}

TEST(UnitsSIQuantity, TimesOfAnotherDimension)
{
  TestDimension speed, q;
  speed.SetExponents(1, 0, -1, 0, 0, 0, 0);
  q.SetExponents(0, 1, 0, 0, 0, 0, 0);
  q.SetTimes(speed, 2);
  EXPECT_EQ(ExponentsOf(q), (Exponents{2, 0, -2, 0, 0, 0, 0}));
  EXPECT_EQ(q.GetSIText(), "m2.s-2");
  q.AddTimes(speed, -3);
  EXPECT_EQ(ExponentsOf(q), (Exponents{-1, 0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(q.GetSIText(), "m-1.s");

  std::int32_t s = 99, cd = 99;
  q.GetExponents(nullptr, nullptr, &s, nullptr, nullptr, nullptr, &cd);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(cd, 0);
}

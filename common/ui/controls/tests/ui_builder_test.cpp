// The UI builder over the About dialog's UI file (a resource compiled by the build) and over a
// table of malformed streams.
#include "ui/controls/hyperlink.h"
#include "ui/controls/static.h"
#include "ui/core/panel.h"
#include "ui/core/ui_builder.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Returns the names in the order the map yields them. The expected lists rely on byte order, where
// capitals come before "__Root" and small letters after it.
std::vector<std::string> Names(const CUIBuilder &builder)
{
  std::vector<std::string> names;
  for (const auto &entry : builder.GetNameMap())
    names.push_back(entry.first);
  return names;
}

int Int(CAurWindow *control, int key)
{
  // A value no test expects; it is returned when the key can't be read, which also fails the
  // check.
  int value = -99;
  EXPECT_TRUE(control->GetIntProperty(key, &value));
  return value;
}

TEST(UiBuilder, AboutDialogFromItsResource)
{
  auto *root = new CAurPanel;
  {
    CDefaultUIBuilder builder(L"bp_dlg_about.ui", root, nullptr);
    EXPECT_EQ(Names(builder), (std::vector<std::string>{"AurURL", "HR", "StaticCopyright",
                                                        "StaticProductVersion", "__Root"}));
    ASSERT_EQ(root->GetChildCount(), 4);
    const char *order[] = {"StaticProductVersion", "StaticCopyright", "AurURL", "HR"};
    // Checks the order twice: by position among the root's children and by property 110, which
    // holds the row.
    for (int row = 0; row < 4; ++row) {
      CAurWindow *child = builder.FindByName(order[row]);
      ASSERT_NE(child, nullptr);
      EXPECT_EQ(root->GetChildAt(row), child);
      EXPECT_EQ(Int(child, 110), row);
    }
    auto *version = builder.GetControl<CAurStatic>("StaticProductVersion");
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version->GetText(), L"-");
    EXPECT_EQ(Int(version, 2), 2);
    EXPECT_NE(builder.GetControl<CAurHyperLink>("AurURL"), nullptr);
    // GetControl gives null when the name exists but the control is of another type.
    EXPECT_EQ(builder.GetControl<CAurStatic>("AurURL"), nullptr) << "a link is no static";
    EXPECT_EQ(builder.FindByName("aururl"), nullptr) << "names keep their case";
    EXPECT_NE(builder.GetControl<CAurHorizontalRule>("HR"), nullptr);
    EXPECT_EQ(builder.FindByName("__Root"), root);
  }
  root->Destroy();
}

TEST(UiBuilder, MissingFileBuildsNothing)
{
  auto *root = new CAurPanel;
  {
    CDefaultUIBuilder builder(L"no_such.ui", root, nullptr);
    // The root is registered under its name even when there is nothing to build.
    EXPECT_EQ(Names(builder), std::vector<std::string>{"__Root"});
    EXPECT_EQ(root->GetChildCount(), 0);
  }
  root->Destroy();
}

// Starts an element: "[", then the name and the class, each ended by a zero byte. The closing "]"
// is left out so that callers can put records before it.
std::string Element(const char *name, const char *className)
{
  return std::string("[") + name + '\0' + className + '\0';
}
// "i", then key and value as four bytes each, lowest first: key 2 with value 1 gives 02 00 00 00
// 01 00 00 00. The cast to unsigned makes negative values shift as plain bits.
std::string IntRecord(int32_t key, int32_t value)
{
  std::string r = "i";
  for (int32_t v : {key, value})
    for (int s = 0; s < 32; s += 8)
      r.push_back(static_cast<char>((static_cast<uint32_t>(v) >> s) & 0xFF));
  return r;
}
// "s", the key in the same four bytes, then the text and its closing zero byte.
std::string TextRecord(int32_t key, const char *text)
{
  std::string r = "s";
  for (int s = 0; s < 32; s += 8)
    r.push_back(static_cast<char>((static_cast<uint32_t>(key) >> s) & 0xFF));
  return r + text + '\0';
}

TEST(UiBuilder, MalformedStreams)
{
  const std::string a = Element("a", "CAurStatic") + "]";
  struct Case
  {
    const char *what;
    std::string stream;
    int children;
    std::vector<std::string> names;
  };
  // An element joins the tree only at its "]", so one cut off earlier leaves neither child nor
  // name. "p" goes down into the last element and "o" back up; surplus "o" stays at the root. A
  // skipped element takes its records and children with it, but the elements after it are still
  // built.
  const Case cases[] = {
      {"only the end", "q", 0, {"__Root"}},
      {"an unknown first byte", "x" + a, 0, {"__Root"}},
      {"empty", "", 0, {"__Root"}},
      {"unknown class with records and children skipped",
       Element("u", "CAurNoSuchThing") + IntRecord(2, 1) + TextRecord(59, "x") + "]p" + a + "o" +
           Element("b", "CAurStatic") + "]q",
       1,
       {"__Root", "b"}},
      {"truncated integer", a + Element("b", "CAurStatic") + "i\x02\x00", 1, {"__Root", "a"}},
      {"truncated string", a + Element("b", "CAur"), 1, {"__Root", "a"}},
      {"truncated text", a + Element("b", "CAurStatic") + std::string("s\x3B\0\0\0-", 7), 1, {"__Root", "a"}},
      {"more pops than pushes", "ooo" + a + "q", 1, {"__Root", "a"}},
      {"element without its end",
       a + Element("b", "CAurStatic") + IntRecord(110, 1) + "q",
       1,
       {"__Root", "a"}},
      {"an end twice", a + "]]q", 1, {"__Root", "a"}},
      {"children of a plain control", a + "p" + Element("c", "CAurStatic") + "]oq", 1, {"__Root", "a"}},
      {"an element named __Root", Element("__Root", "CAurStatic") + "]q", 1, {"__Root"}},
      {"a duplicate name keeps the first", a + a + "q", 2, {"__Root", "a"}},
      {"properties before any element go to the root", IntRecord(13, 4) + a + "q", 1, {"__Root", "a"}},
  };
  for (const Case &c : cases) {
    auto *root = new CAurPanel;
    {
      CUIBuilder builder(root, nullptr);
      // The length is passed because the streams contain zero bytes.
      builder.BuildFrom(c.stream.data(), c.stream.size());
      EXPECT_EQ(root->GetChildCount(), c.children) << c.what;
      EXPECT_EQ(Names(builder), c.names) << c.what;
      EXPECT_EQ(builder.FindByName("__Root"), root) << c.what;
    }
    root->Destroy();
  }
}

TEST(UiBuilder, HugeGridIndicesStayCheap)
{
  auto *root = new CAurPanel;
  {
    // Property 110 is the row, here close to the largest int, so adding a span to it would
    // overflow, and storage per row would run to billions of entries. Nothing is checked after
    // Arrange: the test passes if both layout calls return.
    const std::string stream = Element("a", "CAurStatic") + IntRecord(109, 0x7FFFFFFF) +
                               IntRecord(86, 0x7FFFFFFF) + IntRecord(110, 0x7FFFFFF0) + "]q";
    CUIBuilder builder(root, nullptr);
    builder.BuildFrom(stream.data(), stream.size());
    ASSERT_EQ(root->GetChildCount(), 1);
    root->Measure();
    RECT rect{0, 0, 300, 200};
    root->Arrange(rect, 0);
  }
  root->Destroy();
}

TEST(UiBuilder, NegativeValuesAndLinksAndUserFactory)
{
  struct UserFactory : IAurUserCtrlFactory
  {
    int released = 0;
    // The factory lives on the stack, so Release only counts and deletes nothing.
    void Release() override { ++released; }
    CAurWindow *CreateControl(const std::string &name) override
    {
      return name == "App::CThing" ? new CAurStatic : nullptr;
    }
  } user;
  auto *root = new CAurPanel;
  {
    // A class the factory knows, with a negative value: -16 is stored as F0 FF FF FF and must come
    // back with its sign.
    const std::string stream = Element("t", "App::CThing") + IntRecord(37, -16) + "]q";
    CUIBuilder builder(root, &user);
    builder.BuildFrom(stream.data(), stream.size());
    CAurWindow *thing = builder.FindByName("t");
    ASSERT_NE(thing, nullptr);
    EXPECT_EQ(Int(thing, 37), -16);
  }
  // Checked once the builder is gone: it has to release the factory exactly once.
  EXPECT_EQ(user.released, 1);
  root->Destroy();
}

} // namespace

// The UI builder over streams of the UI core's own classes: a tree nested far deeper than any
// window tree needs is cut at a fixed depth, so that building, laying out and freeing it stay
// quick and inside the stack; a tree of ordinary depth is built whole. A great many elements
// that nobody adopts are all freed and forgotten. UI files are found by name in any case, in
// the satellite language library first.
#include "framework/string_resource.h"
#include "ui/core/panel.h"
#include "ui/core/ui_builder.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace {

// n panels, each the only child of the one before.
std::string Nested(int n)
{
  std::string stream;
  for (int i = 0; i < n; ++i)
    stream += "[p" + std::to_string(i) + '\0' + "CAurPanel" + '\0' + "]p";
  return stream + "q";
}

std::string IntRecord(int32_t key, int32_t value)
{
  std::string r = "i";
  for (int32_t v : {key, value})
    for (int shift = 0; shift < 32; shift += 8)
      r.push_back(static_cast<char>((static_cast<uint32_t>(v) >> shift) & 0xFF));
  return r;
}

int Depth(IAurWindow *window)
{
  int depth = 0;
  for (IAurWindow *w = window; w->GetChildCount() > 0; w = w->GetChildAt(0))
    ++depth;
  return depth;
}

TEST(UiBuilderCore, NestingIsCutAtAFixedDepth)
{
  struct Case
  {
    int levels;
    int built;
  };
  for (const Case c : {Case{40, 40}, Case{65, 65}, Case{66, 65}, Case{200000, 65}}) {
    const std::string stream = Nested(c.levels);
    auto *root = new CAurPanel;
    {
      CUIBuilder builder(root, nullptr);
      builder.BuildFrom(stream.data(), stream.size());
      EXPECT_EQ(Depth(root), c.built) << c.levels;
      EXPECT_EQ(builder.GetNameMap().size(), static_cast<size_t>(c.built) + 1) << c.levels;
      EXPECT_NE(builder.FindByName("p" + std::to_string(c.built - 1)), nullptr) << c.levels;
      EXPECT_EQ(builder.FindByName("p" + std::to_string(c.built)), nullptr) << c.levels;
      root->Measure();
      root->Arrange(RECT{0, 0, 300, 200}, 0);
    }
    root->Destroy();
  }
}

TEST(UiBuilderCore, ManyUnadoptedElementsAreFreedAndForgotten)
{
  std::string stream = std::string("[kept") + '\0' + "CAurPanel" + '\0' + "]";
  for (int i = 0; i < 100000; ++i)
    stream += "[p" + std::to_string(i) + '\0' + "CAurPanel" + '\0';
  stream += "q";
  auto *root = new CAurPanel;
  {
    CUIBuilder builder(root, nullptr);
    builder.BuildFrom(stream.data(), stream.size());
    EXPECT_EQ(root->GetChildCount(), 1);
    EXPECT_EQ(builder.GetNameMap().size(), 2u);
    EXPECT_EQ(builder.FindByName("kept"), root->GetChildAt(0));
  }
  root->Destroy();
}

TEST(UiBuilderCore, ExtremeSizesAndMarginsMeasureWithoutOverflow)
{
  for (int32_t extreme : {INT32_MAX, INT32_MIN}) {
    std::string stream;
    for (const char *name : {"first", "second"}) {
      stream += std::string("[") + name + '\0' + "CAurPanel" + '\0';
      for (int32_t key : {30, 31, 53, 54, 93, 94, 88, 89})
        stream += IntRecord(key, extreme);
      stream += IntRecord(2, 2) + IntRecord(3, 3) + "]";
    }
    stream += "q";
    auto *root = new CAurPanel;
    {
      CUIBuilder builder(root, nullptr);
      builder.BuildFrom(stream.data(), stream.size());
      ASSERT_EQ(root->GetChildCount(), 2);
      root->Measure();
      const SIZE size = root->GetDesiredSize();
      EXPECT_GE(size.cx, 0) << extreme;
      EXPECT_GE(size.cy, 0) << extreme;
      root->Arrange(RECT{0, 0, 300, 200}, 0);
    }
    root->Destroy();
  }
}

TEST(UiBuilderCore, FilesComeFromTheSatelliteFirst)
{
  aur::FreeLanguageModule();
  struct Case
  {
    const wchar_t *file;
    bool satellite;
    const char *built;
  };
  const Case cases[] = {
      {L"builder_view.ui", false, "Program"},
      {L"builder_view.ui", true, "Satellite"},
      {L"BUILDER_ONLY.UI", true, "OnlyInProgram"},
      {L"builder_only.ui", false, "OnlyInProgram"},
  };
  for (const Case &c : cases) {
    if (c.satellite)
      ASSERT_TRUE(aur::LoadLanguageModule(L"de"));
    else
      aur::FreeLanguageModule();
    auto *root = new CAurPanel;
    {
      CDefaultUIBuilder builder(c.file, root, nullptr);
      EXPECT_EQ(builder.GetNameMap().size(), 2u) << c.built;
      ASSERT_EQ(root->GetChildCount(), 1) << c.built;
      EXPECT_EQ(builder.FindByName(c.built), root->GetChildAt(0)) << c.built;
    }
    root->Destroy();
  }
  aur::FreeLanguageModule();
}

} // namespace

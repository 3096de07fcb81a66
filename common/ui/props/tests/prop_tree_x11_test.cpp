// The property tree under an X server of the test's own, worked with real pointer and key input:
// values typed into their editors and taken over or refused, rows walked and categories unfolded
// with the keys, and the divider dragged with the mouse.
#include "platform/testing/x11/x11_desktop_test.h"
#include "ui/props/prop_tree_editors.h"
#include "ui/props/tests/props_test_support.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace props_test;

class PropTreeX11Test : public aur::testing::CX11DesktopTest
{
protected:
  PropTreeX11Test() : CX11DesktopTest("800x600x24") {}

  void SetUp() override
  {
    CX11DesktopTest::SetUp();
    if (IsSkipped())
      return;
    CurrentRecorder() = &recorder;
    parent = MakeParent(320, 300);
    ::SetWindowPos(parent, nullptr, 80, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    tree = std::make_unique<CPropTree>(nullptr);
    tree->ShowInfoText(true);
    ASSERT_TRUE(tree->Create(WS_CHILD | WS_VISIBLE | PTS_NOTIFY, RECT{0, 0, 320, 300}, parent, 7));
    ::SendMessageW(tree->m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), 0);
    bus = tree->InsertItem(new CPropTreeItem(L"Bus"), nullptr);
    name = static_cast<CPropTreeItemText *>(tree->InsertItem(new CPropTreeItemText(L"Name"), bus));
    name->SetText(L"Gateway 1");
    rate = static_cast<CPropTreeItemInt *>(tree->InsertItem(new CPropTreeItemInt(L"Bit rate (kbit/s)"), bus));
    rate->SetRange(10, 1000);
    rate->SetValue(500);
    listen = static_cast<CPropTreeItemCheck *>(tree->InsertItem(new CPropTreeItemCheck(L"Listen only"), bus));
    filters = tree->InsertItem(new CPropTreeItem(L"Filters"), nullptr);
    mask = static_cast<CPropTreeItemInt *>(tree->InsertItem(new CPropTreeItemInt(L"Mask"), filters));
    bus->Expand(true);
    ASSERT_NE(Shown(parent), 0u);
    ::SetForegroundWindow(parent);
    ::SetFocus(tree->GetListCtrl());
    ASSERT_TRUE(RunUntil([&] { return HasXFocus(parent) && tree->IsItemVisible(listen); }));
    recorder.notices.clear();
  }

  void TearDown() override
  {
    tree.reset();
    if (parent)
      ::DestroyWindow(parent);
    CurrentRecorder() = nullptr;
    CX11DesktopTest::TearDown();
  }

  // A click in the row's value cell, through X.
  bool ClickValue(CPropTreeItem *row) { return Click(tree->GetListCtrl(), ValuePoint(*tree, row)); }

  // Once the row's editor has the keyboard, its text replaced by typing.
  bool TypeOver(CPropTreeEditItem *row, const std::string &text)
  {
    return RunUntil([&] { return row->IsEditing() && ::GetFocus() == row->GetEditorWindow()->GetHwnd(); }) &&
           Keys({"ctrl+a"}) && Type(text);
  }

  bool WaitFocused(CPropTreeItem *row)
  {
    return RunUntil([&] { return tree->GetFocusedItem() == row; }, std::chrono::seconds(10));
  }

  Recorder recorder;
  HWND parent = nullptr;
  std::unique_ptr<CPropTree> tree;
  CPropTreeItem *bus = nullptr;
  CPropTreeItemText *name = nullptr;
  CPropTreeItemInt *rate = nullptr;
  CPropTreeItemCheck *listen = nullptr;
  CPropTreeItem *filters = nullptr;
  CPropTreeItemInt *mask = nullptr;
};

TEST_F(PropTreeX11Test, TypedValuesAreTakenOverOrRefused)
{
  ASSERT_TRUE(ClickValue(name));
  ASSERT_TRUE(TypeOver(name, "Bench rig"));
  ASSERT_TRUE(Keys({"Return"}));
  ASSERT_TRUE(RunUntil([&] { return !name->IsEditing(); }));
  EXPECT_EQ(name->GetText(), L"Bench rig");
  EXPECT_EQ(recorder.Count(PTN_ITEMCHANGED), 1);
  EXPECT_EQ(::GetFocus(), tree->GetListCtrl()) << "the keys go back to the rows";

  // Down to the next row, Enter opens its editor; a number out of range is refused and the
  // edit stays open, Escape drops it, a good number is taken over.
  ASSERT_TRUE(Keys({"Down"}));
  ASSERT_TRUE(WaitFocused(rate));
  EXPECT_GE(recorder.Count(PTN_SELCHANGE), 1);
  ASSERT_TRUE(Keys({"Return"}));
  ASSERT_TRUE(TypeOver(rate, "2000"));
  ASSERT_TRUE(Keys({"Return"}));
  ASSERT_TRUE(RunUntil([&] { return !rate->GetLastMessage().empty(); }));
  EXPECT_TRUE(rate->IsEditing());
  EXPECT_EQ(rate->GetLastMessage(), L"Out of range value. Value must be within the range 10 and 1000");
  EXPECT_EQ(rate->GetValue(), 500);
  ASSERT_TRUE(Keys({"Escape"}));
  ASSERT_TRUE(RunUntil([&] { return !rate->IsEditing(); }));
  EXPECT_EQ(rate->GetValue(), 500);
  EXPECT_EQ(recorder.Count(PTN_ITEMCHANGED), 1);

  ASSERT_TRUE(Keys({"Return"}));
  ASSERT_TRUE(TypeOver(rate, "250"));
  ASSERT_TRUE(Keys({"Return"}));
  ASSERT_TRUE(RunUntil([&] { return !rate->IsEditing(); }));
  EXPECT_EQ(rate->GetValue(), 250);
  EXPECT_EQ(recorder.Count(PTN_ITEMCHANGED), 2);

  // An on/off row flips with Enter.
  ASSERT_TRUE(Keys({"Down"}));
  ASSERT_TRUE(WaitFocused(listen));
  ASSERT_TRUE(Keys({"Return"}));
  ASSERT_TRUE(RunUntil([&] { return listen->IsChecked(); }));
  EXPECT_EQ(recorder.Count(PTN_ITEMCHANGED), 3);

  // Clicking another row while a value is being typed takes the typed value over.
  ASSERT_TRUE(ClickValue(name));
  ASSERT_TRUE(TypeOver(name, "Dock"));
  ASSERT_TRUE(Click(tree->GetListCtrl(), LabelPoint(*tree, rate)));
  ASSERT_TRUE(RunUntil([&] { return !name->IsEditing() && tree->GetFocusedItem() == rate; }));
  EXPECT_EQ(name->GetText(), L"Dock");
  EXPECT_EQ(recorder.Count(PTN_ITEMCHANGED), 4);
  ASSERT_TRUE(SaveScreenPng(RECT{80, 80, 400, 380}, "prop_tree_x11"));
}

TEST_F(PropTreeX11Test, KeysWalkAndUnfoldAndTheMouseMovesTheDivider)
{
  ASSERT_TRUE(Keys({"End"}));
  ASSERT_TRUE(WaitFocused(filters));
  EXPECT_FALSE(tree->IsItemVisible(mask));
  ASSERT_TRUE(Keys({"Right"}));
  ASSERT_TRUE(RunUntil([&] { return filters->IsExpanded() && tree->IsItemVisible(mask); }));
  ASSERT_TRUE(Keys({"Right"}));
  ASSERT_TRUE(WaitFocused(mask)) << "Right on an open category moves down";
  ASSERT_TRUE(Keys({"Home"}));
  ASSERT_TRUE(WaitFocused(bus));
  // Tab walks down the rows and Shift+Tab back up.
  ASSERT_TRUE(Keys({"Tab", "Tab"}));
  ASSERT_TRUE(WaitFocused(rate));
  ASSERT_TRUE(Keys({"shift+Tab"}));
  ASSERT_TRUE(WaitFocused(name)) << "Shift counts as it was when Tab went down";
  ASSERT_TRUE(Keys({"Home"}));
  ASSERT_TRUE(WaitFocused(bus));
  ASSERT_TRUE(Keys({"Left"}));
  ASSERT_TRUE(RunUntil([&] { return !bus->IsExpanded() && !tree->IsItemVisible(name); }));

  // The divider follows the mouse from a press on it to the release.
  const int before = tree->GetColumn();
  POINT from{before, mask->GetLocation().y - tree->GetOrigin().y + 10};
  POINT to{before + 60, from.y};
  ::ClientToScreen(tree->GetListCtrl(), &from);
  ::ClientToScreen(tree->GetListCtrl(), &to);
  ASSERT_TRUE(Xdotool({"mousemove", std::to_string(from.x), std::to_string(from.y), "mousedown", "1",
                       "mousemove", std::to_string(from.x + 30), std::to_string(from.y), "mousemove",
                       std::to_string(to.x), std::to_string(to.y), "mouseup", "1"}));
  ASSERT_TRUE(RunUntil([&] { return tree->GetColumn() != before; }));
  EXPECT_EQ(tree->GetColumn(), before + 60);
}

} // namespace

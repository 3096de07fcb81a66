// The static edit: line ends made CR LF, the scroll bar only when the text is taller than
// the control, no tab stop and no typing.
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "ui/controls/static_edit.h"
#include "ui/controls/tests/host.h"

#include <gtest/gtest.h>

namespace {

using ui_controls_test::Host;

TEST(StaticEdit, LineEndsBecomeCrLf)
{
  Host host;
  auto *edit = host.Add(new CAurStaticEdit, 0, 0, 200, 100);
  struct Case
  {
    const wchar_t *given;
    const wchar_t *shown;
  };
  // A lone LF gains a CR and an existing CR LF is not doubled, even when both occur in one text.
  // Line ends at the very end are kept.
  for (const Case &c : {Case{L"one\ntwo", L"one\r\ntwo"}, Case{L"one\r\ntwo", L"one\r\ntwo"},
                        Case{L"a\nb\r\nc\n", L"a\r\nb\r\nc\r\n"}, Case{L"\n\n", L"\r\n\r\n"}}) {
    edit->SetEditText(c.given);
    EXPECT_EQ(edit->GetEditText(), c.shown);
  }
  // The last case is still in the control: two line ends make three lines, the last one empty.
  EXPECT_EQ(::SendMessageW(edit->GetHwnd(), EM_GETLINECOUNT, 0, 0), 3);
}

TEST(StaticEdit, ScrollBarOnlyWhenTheTextIsTaller)
{
  Host host;
  auto *edit = host.Add(new CAurStaticEdit, 0, 0, 200, 100);
  edit->SetEditText(L"short");
  EXPECT_EQ(::GetWindowLongW(edit->GetHwnd(), GWL_STYLE) & WS_VSCROLL, 0);
  edit->SetEditText(L"1\n2\n3\n4\n5");
  EXPECT_EQ(::GetWindowLongW(edit->GetHwnd(), GWL_STYLE) & WS_VSCROLL, 0) << "five lines fit 100 pixels";
  // The text is not set again; the new height alone must bring the scroll bar, and the later
  // growth to 150 must remove it.
  edit->Arrange(RECT{0, 0, 200, 30}, 0);
  EXPECT_NE(::GetWindowLongW(edit->GetHwnd(), GWL_STYLE) & WS_VSCROLL, 0) << "added on the next WM_SIZE";
  edit->Arrange(RECT{0, 0, 200, 150}, 0);
  EXPECT_EQ(::GetWindowLongW(edit->GetHwnd(), GWL_STYLE) & WS_VSCROLL, 0);
}

TEST(StaticEdit, ReadOnlyWithoutTabStopButSelectable)
{
  Host host;
  auto *edit = new CAurStaticEdit;
  // Both preferred sizes are available before the window exists.
  EXPECT_EQ(edit->GetPreferredHeight(), 60);
  EXPECT_EQ(edit->GetPreferredWidth(), 120);
  host.Add(edit, 0, 0, 200, 60);
  const LONG style = ::GetWindowLongW(edit->GetHwnd(), GWL_STYLE);
  EXPECT_EQ(style & WS_TABSTOP, 0);
  EXPECT_NE(style & ES_READONLY, 0);
  EXPECT_NE(style & ES_MULTILINE, 0);
  EXPECT_EQ(::GetWindowLongW(edit->GetHwnd(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
  edit->SetEditText(L"fixed");
  ::SetFocus(edit->GetHwnd());
  // The control can take the focus although it is no tab stop, so the keys do reach it and are
  // refused as read-only.
  aur::testing::TypeText(L"abc");
  aur::testing::PumpUntilIdle(2000);
  EXPECT_EQ(edit->GetEditText(), L"fixed");
  ::SendMessageW(edit->GetHwnd(), EM_SETSEL, 0, 3);
  // Positions 0 to 3 are the first three letters; read-only text can still be selected.
  EXPECT_EQ(edit->GetSelectedText(), L"fix");
}

} // namespace

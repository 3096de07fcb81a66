// The rich edit: its style keys, its own text before and after creation, typing through the
// character filter (numbers only), the colour of typed text, Enter and Escape, links, and the
// key-downs it offers to accelerators.
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "ui/controls/edit.h"
#include "ui/controls/rich_edit.h"
#include "ui/controls/tests/host.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using ui_controls_test::Host;

struct Recorder
{
  // Counts Enter and Escape alike, since both arrive through the same event.
  int returns = 0;
  int typed = 0;
  bool stop = false;
  std::vector<std::wstring> links;
  void Return(const CWin32Args &) { ++returns; }
  void Typed(const CWin32Args &args)
  {
    // Counts only characters that get as far as the event, so a test can tell a refusal by the
    // filter from one by the handler.
    ++typed;
    // The answer goes back through the event's arguments. It is written on every call, so false is
    // reported as explicitly as true.
    args.handled = stop;
  }
  void Link(const CLinkArgs &args) { links.push_back(args.text); }
};

TEST(RichEdit, KeysAndStyles)
{
  CAurRichEdit edit;
  // The comparison is exact: one more or one fewer default bit fails it. Only WS_VISIBLE is left
  // out.
  EXPECT_EQ(edit.GetStyle() & ~WS_VISIBLE, 0x44010080u);
  int value = -1;
  ASSERT_TRUE(edit.GetIntProperty(8, &value));
  EXPECT_EQ(value, 0);
  edit.SetIntProperty(8, 1);
  edit.SetIntProperty(108, 1);
  edit.SetIntProperty(69, 0);
  // Keys 8 and 108 were switched on just before, so there is something to clear when key 69 goes
  // to 0. Key 69 alone then brings back all three bits.
  EXPECT_EQ(edit.GetStyle() & 0x1044u, 0u) << "multi-line off clears all three bits";
  edit.SetIntProperty(69, 1);
  EXPECT_EQ(edit.GetStyle() & 0x1044u, 0x1044u);
  edit.SetIntProperty(58, 1);
  ASSERT_TRUE(edit.GetIntProperty(58, &value));
  EXPECT_EQ(value, 1);
  EXPECT_NE(edit.GetStyle() & ES_RIGHT, 0u);
  edit.SetIntProperty(58, 7);
  edit.GetIntProperty(58, &value);
  // An alignment outside the known values is stored and read back unchanged, but sets neither
  // style bit. The earlier value 1 had set ES_RIGHT, so this also shows that the old bit is
  // removed.
  EXPECT_EQ(value, 7);
  EXPECT_EQ(edit.GetStyle() & (ES_RIGHT | ES_CENTER), 0u) << "left";
  edit.SetIntProperty(70, 1);
  ASSERT_TRUE(edit.GetIntProperty(70, &value));
  EXPECT_EQ(value, 1);
  // The same bit means ES_NUMBER to a plain edit but ES_DISABLENOSCROLL to a rich edit, so the
  // switch has to live outside the style.
  EXPECT_EQ(edit.GetStyle() & 0x2000u, 0u) << "numbers only is a filter, not the scroll-bar bit";
  std::vector<std::pair<int, char>> schema;
  edit.GetPropertySchema(schema);
  ASSERT_GE(schema.size(), 8u);
  EXPECT_EQ(schema.back(), std::make_pair(68, 'i'));
}

TEST(RichEdit, OwnTextLimitAndSelection)
{
  Host host;
  auto *edit = new CAurRichEdit;
  edit->SetRichText(L"Hello rich world");
  edit->SetTextLimit(20);
  // SetText and SetRichText fill separate texts. This one must not replace the rich text, either
  // before or after the window exists.
  edit->SetText(L"key 59 is not shown");
  EXPECT_EQ(edit->GetSelectedText(), L"Hello rich world") << "before creation: the whole text";
  host.Add(edit, 10, 10, 200, 24);
  EXPECT_EQ(edit->GetRichText(), L"Hello rich world");
  // The limit was set while there was no window, so creation has to pass it on.
  EXPECT_EQ(::SendMessageW(edit->GetHwnd(), EM_GETLIMITTEXT, 0, 0), 20);
  // The end of a CHARRANGE is exclusive. "Hello " takes positions 0 to 5, so 6 to 10 covers the
  // four letters of "rich".
  CHARRANGE range{6, 10};
  ::SendMessageW(edit->GetHwnd(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
  EXPECT_EQ(edit->GetSelectedText(), L"rich");
  range = CHARRANGE{3, 3};
  ::SendMessageW(edit->GetHwnd(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
  // With a window, an empty selection gives an empty string. The whole text is returned only
  // before creation.
  EXPECT_EQ(edit->GetSelectedText(), L"");
  // The caret is at 3 with nothing selected, so the replacement is a plain insertion after "Hel".
  edit->ReplaceSelection(L"!", true);
  EXPECT_EQ(edit->GetRichText(), L"Hel!lo rich world");
  edit->ClearText();
  EXPECT_EQ(edit->GetRichText(), L"");
}

TEST(RichEdit, NumbersOnlyAndTheColourOfTypedText)
{
  Host host;
  auto *edit = new CAurRichEdit;
  edit->SetIntProperty(70, 1);
  host.Add(edit, 10, 10, 200, 24);
  Recorder recorder;
  edit->CharTyped.Add(aur::MakeEventHandler(&recorder, &Recorder::Typed));
  ::SetFocus(edit->GetHwnd());
  ASSERT_TRUE(aur::testing::TypeText(L"12ab3"));
  // Typed keys are input for the window's message loop; the text can be checked only after the
  // pump has delivered them.
  aur::testing::PumpUntilIdle(2000);
  EXPECT_EQ(edit->GetRichText(), L"123") << "letters are refused";
  // Five characters were typed and three counted: the number filter runs before the event, so
  // handlers never hear of "a" and "b".
  EXPECT_EQ(recorder.typed, 3);
  // SCF_SELECTION reads the format of the selected text, so the three digits must be selected
  // first.
  CHARRANGE all{0, 3};
  ::SendMessageW(edit->GetHwnd(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&all));
  CHARFORMAT2W format{};
  format.cbSize = sizeof(format);
  ::SendMessageW(edit->GetHwnd(), EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  EXPECT_NE(format.dwEffects & CFE_AUTOCOLOR, 0u) << "typed in the automatic colour";

  // A digit passes the number filter, so from here on only the handler can keep "4" out.
  recorder.stop = true;
  // Puts the caret back behind the digits. With all three still selected, the "x" typed later
  // would replace them instead of giving "123x".
  CHARRANGE end{3, 3};
  ::SendMessageW(edit->GetHwnd(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&end));
  aur::testing::TypeText(L"4");
  aur::testing::PumpUntilIdle(2000);
  EXPECT_EQ(edit->GetRichText(), L"123") << "a handler that sets handled keeps the character out";

  edit->SetNumbersOnly(false);
  // The handler stays attached, so it must stop refusing before a letter can show that the filter
  // is off.
  recorder.stop = false;
  aur::testing::TypeText(L"x");
  aur::testing::PumpUntilIdle(2000);
  EXPECT_EQ(edit->GetRichText(), L"123x");
}

TEST(RichEdit, EnterAndEscapeOfASingleLineField)
{
  Host host;
  auto *edit = new CAurRichEdit;
  edit->SetWantReturn(true);
  host.Add(edit, 10, 10, 200, 24);
  Recorder recorder;
  edit->ReturnOrEscape.Add(aur::MakeEventHandler(&recorder, &Recorder::Return));
  // The wParam names the key being asked about. Enter is claimed from the dialog because
  // SetWantReturn is on, while Tab gets 0 and stays with the dialog's navigation.
  EXPECT_EQ(::SendMessageW(edit->GetHwnd(), WM_GETDLGCODE, VK_RETURN, 0), DLGC_WANTALLKEYS);
  EXPECT_EQ(::SendMessageW(edit->GetHwnd(), WM_GETDLGCODE, VK_TAB, 0), 0);
  ::SetFocus(edit->GetHwnd());
  aur::testing::PressKey(VK_RETURN);
  aur::testing::PressKey(VK_ESCAPE);
  aur::testing::PumpUntilIdle(2000);
  EXPECT_EQ(recorder.returns, 2);
  EXPECT_EQ(edit->GetRichText(), L"") << "consumed";

  auto *multi = new CAurRichEdit;
  multi->SetMultiLine(true);
  host.Add(multi, 10, 40, 200, 60);
  EXPECT_EQ(::SendMessageW(multi->GetHwnd(), WM_GETDLGCODE, VK_ESCAPE, 0), 0) << "Escape reaches the dialog";
  EXPECT_EQ(::SendMessageW(multi->GetHwnd(), WM_GETDLGCODE, VK_TAB, 0), 0) << "Tab moves the focus";
}

TEST(RichEdit, AClickOnADetectedLinkRaisesItsText)
{
  Host host(400, 100);
  auto *edit = new CAurRichEdit;
  edit->SetAutoUrlDetect(true);
  edit->SetRichText(L"see https://example.org/a now");
  host.Add(edit, 10, 10, 380, 24);
  Recorder recorder;
  edit->LinkClicked.Add(aur::MakeEventHandler(&recorder, &Recorder::Link));
  // Position 8 is inside the link: "see " takes 0 to 3 and the address starts at 4. The answer
  // packs x in the low word and y in the high word.
  const auto packed = static_cast<DWORD>(::SendMessageW(edit->GetHwnd(), EM_POSFROMCHAR, 8, 0));
  // The casts to short keep the sign, as a character scrolled out of view has negative
  // coordinates.
  const POINT at{static_cast<short>(LOWORD(packed)), static_cast<short>(HIWORD(packed))};
  // The position is the character's top left corner, so 2 and 6 pixels are added to land on the
  // glyph. Rich edits send EN_LINK for mouse moves too, which must not count as clicks.
  aur::testing::MoveMouseTo(edit->GetHwnd(), POINT{at.x + 2, at.y + 6});
  aur::testing::PumpUntilIdle(2000);
  EXPECT_TRUE(recorder.links.empty()) << "moving over the link raises nothing";
  aur::testing::Click(edit->GetHwnd(), POINT{at.x + 2, at.y + 6});
  aur::testing::PumpUntilIdle(2000);
  ASSERT_EQ(recorder.links.size(), 1u);
  EXPECT_EQ(recorder.links[0], L"https://example.org/a");
}

TEST(RichEdit, TheKeysOfferedToAccelerators)
{
  CAurRichEdit edit;
  // Builds a key-down without a window. In the flags, the low word is the repeat count, the next
  // byte the scan code and bit 24 marks an extended key; bit 30 is clear in these three, which
  // means a first press.
  auto key = [](WPARAM vk, LPARAM flags) { return MSG{nullptr, WM_KEYDOWN, vk, flags, 0, {}}; };
  const MSG ctrlS = key('S', 0x001F0001);
  const MSG del = key(VK_DELETE, 0x01530001);
  const MSG tab = key(VK_TAB, 0x000F0001);
  EXPECT_FALSE(aur::EditOffersKey(ctrlS, false, true, false, false));
  EXPECT_TRUE(aur::EditOffersKey(del, false, true, false, false)) << "an extended key's first press";
  EXPECT_TRUE(aur::EditOffersKey(tab, false, true, false, false));
  EXPECT_FALSE(aur::EditOffersKey(tab, true, true, false, false)) << "multi-line keeps Tab";
  // With the third argument false and the fourth true, Delete is refused but Tab is still offered;
  // with both false, Tab is refused as well.
  EXPECT_FALSE(aur::EditOffersKey(del, false, false, true, false));
  EXPECT_TRUE(aur::EditOffersKey(tab, false, false, true, false)) << "only a passed Tab";
  EXPECT_FALSE(aur::EditOffersKey(tab, false, false, false, false));
  // Copied from the Delete message that was offered above, so the message type alone must change
  // the answer.
  MSG up = del;
  up.message = WM_KEYUP;
  EXPECT_FALSE(aur::EditOffersKey(up, false, true, false, false));
  MSG ctrlSCopy = ctrlS;
  EXPECT_FALSE(edit.TranslateAccelerator(&ctrlSCopy, false));

  edit.SetMultiLine(true);
  edit.SetLines(4);
  // Measuring works without a window: the height comes from the font and the line count. The
  // expected value is computed from the same font for 4 lines.
  edit.Measure();
  EXPECT_EQ(edit.GetDesiredSize().cy,
            aur::MeasureEditHeight(nullptr, edit.GetFontResource().GetHandle(), L"", 4));
  EXPECT_GT(edit.GetDesiredSize().cy, 23);
}

// Both text fields keep their switches in their own style and pass them to a live window.
template <class Field> class TextFieldWindow : public testing::Test
{
};
using TextFields = testing::Types<CAurEdit, CAurRichEdit>;
TYPED_TEST_SUITE(TextFieldWindow, TextFields);

TYPED_TEST(TextFieldWindow, SwitchesAfterCreationReachTheWindow)
{
  Host host;
  auto *field = host.Add(new TypeParam, 10, 10, 200, 24);
  // The handle is taken once and used for every later read, so a field that recreated its window
  // to change a style would fail here.
  HWND window = field->GetHwnd();
  ASSERT_TRUE(::IsWindow(window));
  const auto windowStyle = [&] { return static_cast<DWORD>(::GetWindowLongW(window, GWL_STYLE)); };
  // Right is set again before 5, so the unknown value has a bit to clear. It must end up as left,
  // just like 0.
  for (auto [alignment, bits] :
       {std::pair{1, DWORD{ES_RIGHT}}, std::pair{2, DWORD{ES_CENTER}}, std::pair{0, DWORD{0}},
        std::pair{1, DWORD{ES_RIGHT}}, std::pair{5, DWORD{0}}}) {
    SCOPED_TRACE(alignment);
    field->SetAlignment(alignment);
    EXPECT_EQ(windowStyle() & (ES_RIGHT | ES_CENTER), bits);
    // The field's own style has to agree with the window's after each change, not only at
    // creation.
    EXPECT_EQ(field->GetStyle() & (ES_RIGHT | ES_CENTER), bits);
  }
  field->SetAutoHScroll(false);
  EXPECT_EQ(windowStyle() & ES_AUTOHSCROLL, 0u);
  EXPECT_FALSE(field->IsAutoHScroll());
  field->SetAutoHScroll(true);
  EXPECT_NE(windowStyle() & ES_AUTOHSCROLL, 0u);

  field->SetReadOnly(true);
  EXPECT_NE(windowStyle() & ES_READONLY, 0u);
  EXPECT_TRUE(field->IsReadOnly());
  field->SetReadOnly(false);
  EXPECT_EQ(windowStyle() & ES_READONLY, 0u);
  EXPECT_FALSE(field->IsReadOnly());

  field->SetTextLimit(33);
  EXPECT_EQ(::SendMessageW(window, EM_GETLIMITTEXT, 0, 0), 33);
  EXPECT_EQ(field->GetTextLimit(), 33);
}

} // namespace

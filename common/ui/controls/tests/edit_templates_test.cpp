// The float, spin and path edits and the base edit's whole-text check, in live windows.
#include "framework/text.h"
#include "ui/controls/path_edit.h"
#include "ui/controls/tests/host.h"

#include <clocale>
#include <gtest/gtest.h>
#include <shlwapi.h>

namespace {

using ui_controls_test::Host;

// The display and the stored number are checked apart: brackets change what the window shows,
// while GetValue still reads 2.5. Validation is then tried just inside and just outside both
// limits.
TEST(FloatEdit, FormatsBracketsAndValidatesRange)
{
  Host host;
  // The 3 is the number of decimals, so 2.5 is written as 2.500 and the limits in the range
  // message get three decimals too.
  auto *edit = host.Add(new CAurFloatEdit(3));
  edit->SetValue(2.5);
  EXPECT_EQ(edit->GetEditText(), aur::tstring(L"2.500"));
  edit->SetBracketed(true);
  // The window's own text is read here because the brackets belong to what is shown.
  wchar_t shown[32] = {};
  ::GetWindowTextW(edit->GetHwnd(), shown, 32);
  EXPECT_STREQ(shown, L"(2.500)");
  EXPECT_DOUBLE_EQ(edit->GetValue(), 2.5);
  edit->SetBracketed(false);

  edit->SetRange(0.0, 10.0);
  struct Case
  {
    const wchar_t *text;
    bool valid;
    const wchar_t *message;
  };
  // With three decimals one unit is 0.001. Text half a unit over the maximum (10.0005) or 0.0009
  // under the minimum still passes, while 10.002, two units over, is refused. A limit compared
  // without this slack would fail the first and third rows.
  const Case cases[] = {
      {L"10.0005", true, L""},
      {L"10.002", false, L"Out of range value. Value must be within the range 0.000 and 10.000"},
      {L"-0.0009", true, L""},
      {L"-0.5", false, L"Out of range value. Value must be within the range 0.000 and 10.000"},
      {L"", true, L""},
  };
  for (const Case &c : cases) {
    // The qualified name calls the base edit's setter directly, so the text arrives exactly as
    // written, as if typed, with no formatting by the float edit.
    edit->CAurEdit::SetEditText(c.text);
    // A fresh string for each row, so an accepted text must leave the message empty and cannot
    // pass on an earlier row's words.
    aur::tstring message;
    EXPECT_EQ(edit->ValidateValue(message), c.valid) << aur::WideToUtf8String(c.text);
    EXPECT_EQ(message, aur::tstring(c.message));
  }
  // An empty edit counts as 0, which a range excluding 0 by a unit refuses.
  edit->SetRange(1.0, 2.0);
  edit->CAurEdit::SetEditText(L"");
  aur::tstring message;
  EXPECT_FALSE(edit->ValidateValue(message));

  // IsValidChar takes its character by reference, so a literal cannot be passed and each tested
  // character needs a variable. Exponents are not accepted, hence the e.
  wchar_t e = L'e';
  message.clear();
  EXPECT_FALSE(edit->IsValidChar(e, message));
  EXPECT_EQ(message, aur::tstring(L"Valid characters are 0 - 9, +, - and ."));
  // Character 8 is backspace, which reaches an edit as a character message; refusing it would stop
  // the user from deleting.
  for (wchar_t ok : {L'0', L'9', L'+', L'-', L'.', wchar_t(8)})
    EXPECT_TRUE(edit->IsValidChar(ok, message));
}

TEST(FloatEdit, OneSeparatorUnderAnyLocale)
{
  // Under a comma locale the edit still shows, types and reads the point.
  const char *previous = std::setlocale(LC_NUMERIC, nullptr);
  // The pointer from setlocale may be overwritten by the next call, so the name is copied before
  // the locale changes.
  const std::string saved = previous ? previous : "C";
  // A null result means the locale is not installed and the current one stays in force. The checks
  // below run either way.
  const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  CAurFloatEdit edit(2);
  edit.SetValue(1.25);
  EXPECT_EQ(edit.GetEditText(), aur::tstring(L"1.25"));
  wchar_t comma_char = L',';
  aur::tstring message;
  EXPECT_FALSE(edit.IsValidChar(comma_char, message));
  EXPECT_TRUE(edit.ValidateValue(message));
  // The locale belongs to the whole process, so it is put back before the test ends or skips;
  // otherwise later tests would run with a decimal comma.
  std::setlocale(LC_NUMERIC, saved.c_str());
  // GTEST_SKIP returns from the test, so it has to follow the checks and the restore.
  if (!comma)
    GTEST_SKIP() << "no de_DE locale here; checked under the C locale only";
}

TEST(FloatSpinEdit, ScaledBoundsAreClamped)
{
  // DBL_MAX times 1000 is far beyond 32 bits, and converting such a double to an integer is
  // undefined in C++, so the result has to be clamped first.
  EXPECT_EQ(aur::ScaleToInt32(DBL_MAX, 3), INT32_MAX);
  EXPECT_EQ(aur::ScaleToInt32(-DBL_MAX, 3), INT32_MIN);
  EXPECT_EQ(aur::ScaleToInt32(2.5, 3), 2500);
  EXPECT_EQ(aur::ScaleToInt32(0.0005, 3), 0); // ties to even
  // 0.0015 scales to 1.5, which lies between 1 and 2 and goes to the even 2, just as 0.5 above
  // goes to 0.
  EXPECT_EQ(aur::ScaleToInt32(0.0015, 3), 2);

  Host host;
  auto *spin = host.Add(new CAurFloatSpinEdit);
  ASSERT_TRUE(::IsWindow(spin->GetUpDown()));
  int low = 0, high = 0;
  ::SendMessageW(spin->GetUpDown(), UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low),
                 reinterpret_cast<LPARAM>(&high));
  // No range was set on this edit, so its default limits must arrive in the up-down as the two
  // clamped extremes.
  EXPECT_EQ(low, INT32_MIN);
  EXPECT_EQ(high, INT32_MAX);
}

TEST(FloatSpinEdit, StepBeyondTheMaximumShowsTheMaximumAndIsRefused)
{
  Host host;
  auto *spin = host.Add(new CAurFloatSpinEdit);
  spin->SetRange(0.0, 1.0);
  spin->SetValue(0.9995);
  int steps = 0;
  struct Counter
  {
    int *count;
    void OnSpin(const CWin32Args &) { ++*count; }
  } counter{&steps};
  spin->SpinEvent.Add(aur::MakeEventHandler(&counter, &Counter::OnSpin));

  // The notification is built by hand and sent to the panel, the up-down's parent, which is where
  // a real arrow click would deliver it. Position 999 plus 5 gives 1004, past the scaled maximum
  // of 1000.
  NMUPDOWN step{};
  step.hdr.hwndFrom = spin->GetUpDown();
  step.hdr.idFrom = 0;
  step.hdr.code = UDN_DELTAPOS;
  step.iPos = 999;
  step.iDelta = 5;
  const LRESULT refused =
      ::SendMessageW(host.panel->GetHwnd(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&step));
  // A nonzero answer to UDN_DELTAPOS tells the up-down not to move. The event still fires once and
  // the text still goes to the maximum.
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(steps, 1);
  EXPECT_EQ(spin->GetEditText(), aur::tstring(L"1.000"));

  // iPos is still 999, yet 0.500 is expected and not 0.499: the step counts from the shown 1.000,
  // that is 1000 - 500 = 500.
  step.iDelta = -500;
  EXPECT_EQ(::SendMessageW(host.panel->GetHwnd(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&step)), 0);
  EXPECT_EQ(spin->GetEditText(), aur::tstring(L"0.500"));
  // A real up-down would move itself after the 0 answer. This message did not come from it, so its
  // position stays at 1000 while the text reads 0.500.
  EXPECT_EQ(::SendMessageW(spin->GetUpDown(), UDM_GETPOS32, 0, 0), 1000)
      << "the position follows the text only "
         "when it was not the up-down's step";
}

struct UpdateCounter
{
  int updates = 0;
  void On(const CWin32Args &) { ++updates; }
};

TEST(PathEdit, ShowsTheCompactedPathAndKeepsTheFullOne)
{
  Host host;
  auto *edit = host.Add(new CAurPathEdit, 0, 0, 120, 22);
  UpdateCounter counter;
  edit->TextUpdated.Add(aur::MakeEventHandler(&counter, &UpdateCounter::On));
  // Longer than MAX_PATH: compaction works on a buffer of the path's own length.
  aur::tstring path = L"/home/user";
  // The start has 10 characters and each folder adds 26, so the loop ends at exactly 400. The file
  // name makes it 412, which fits the 512-character buffers below.
  while (path.size() < 400)
    path += L"/a-rather-long-folder-name";
  path += L"/capture.asc";
  edit->SetPath(path);
  EXPECT_EQ(edit->GetPath(), path);
  wchar_t shown[512] = {};
  ::GetWindowTextW(edit->GetHwnd(), shown, 512);
  const aur::tstring display = shown;
  EXPECT_LT(display.size(), path.size());
  EXPECT_NE(display.find(L"..."), aur::tstring::npos);
  EXPECT_EQ(edit->GetPath(), path) << "the display is not the path";
  EXPECT_EQ(counter.updates, 1) << "the compacted text is announced";

  RECT client{};
  ::GetClientRect(edit->GetHwnd(), &client);
  HDC dc = ::GetDC(edit->GetHwnd());
  SIZE extent{};
  ::GetTextExtentPoint32W(dc, shown, static_cast<int>(display.size()), &extent);
  ::ReleaseDC(edit->GetHwnd(), dc);
  EXPECT_LE(extent.cx, client.right - client.left);

  // A wider control shows more of the path.
  RECT wide{0, 0, 380, 22};
  edit->Arrange(wide, 0);
  wchar_t wider[512] = {};
  ::GetWindowTextW(edit->GetHwnd(), wider, 512);
  EXPECT_GT(wcslen(wider), display.size());

  // Typing replaces the full path.
  const int before = counter.updates;
  ::SetWindowTextW(edit->GetHwnd(), L"/tmp/x.asc");
  // Setting the window text stands in for typing: the edit must take it as the new full path and
  // announce it once.
  EXPECT_EQ(edit->GetPath(), aur::tstring(L"/tmp/x.asc"));
  EXPECT_EQ(counter.updates, before + 1);
}

// An edit that refuses digits, to drive the whole-text check.
class LettersOnly : public CAurEdit
{
public:
  bool IsValidChar(wchar_t &ch, aur::tstring &message) override
  {
    if (ch >= L'0' && ch <= L'9') {
      message = L"no digits";
      return false;
    }
    return true;
  }
};

TEST(Edit, RejectedChangePutsBackTheLastAcceptedText)
{
  Host host;
  auto *edit = new LettersOnly;
  // The text is set before the edit is added to the host, so it must already count as the last
  // accepted text when the first change is refused.
  edit->SetEditText(L"start");
  host.Add(edit);
  ::SetWindowTextW(edit->GetHwnd(), L"abc1");
  EXPECT_EQ(edit->GetEditText(), aur::tstring(L"start"))
      << "the initial text survives the first rejected change";
  ::SetWindowTextW(edit->GetHwnd(), L"abc");
  // An accepted change becomes the new text to fall back to, so the refused 9 below brings back
  // abc and not start.
  EXPECT_EQ(edit->GetEditText(), aur::tstring(L"abc"));
  ::SetWindowTextW(edit->GetHwnd(), L"9");
  EXPECT_EQ(edit->GetEditText(), aur::tstring(L"abc"));
  edit->SetReadOnly(true);
  ::SetWindowTextW(edit->GetHwnd(), L"42");
  EXPECT_EQ(edit->GetEditText(), aur::tstring(L"42")) << "read-only edits accept every text";
}

TEST(Edit, StyleKeys)
{
  CAurEdit edit;
  EXPECT_TRUE(edit.GetStyle() & ES_AUTOHSCROLL);
  EXPECT_TRUE(edit.GetStyle() & WS_TABSTOP);
  EXPECT_TRUE(edit.GetExStyle() & WS_EX_CLIENTEDGE);
  EXPECT_FALSE(edit.GetStyle() & (ES_AUTOVSCROLL | ES_MULTILINE | ES_WANTRETURN | ES_READONLY | ES_NUMBER));
  edit.Measure();
  EXPECT_EQ(edit.GetDesiredSize().cx, 120);
  EXPECT_EQ(edit.GetDesiredSize().cy, 20);
  int value = -1;
  edit.SetIntProperty(69, 1);
  // Key 69 was written, but keys 8 and 108 are read: the one key switches both on, and clearing it
  // must remove all three style bits checked below.
  edit.GetIntProperty(8, &value);
  EXPECT_EQ(value, 1);
  edit.GetIntProperty(108, &value);
  EXPECT_EQ(value, 1);
  edit.SetIntProperty(69, 0);
  EXPECT_FALSE(edit.GetStyle() & (ES_AUTOVSCROLL | ES_MULTILINE | ES_WANTRETURN));
  // Values 1 and 2 read back as written, while 7 is not accepted as a value and reads back as 0.
  for (auto [written, read] : {std::pair{1, 1}, std::pair{2, 2}, std::pair{7, 0}}) {
    edit.SetIntProperty(58, written);
    edit.GetIntProperty(58, &value);
    EXPECT_EQ(value, read);
  }
  std::vector<std::pair<int, char>> schema;
  edit.GetPropertySchema(schema);
  EXPECT_NE(std::find(schema.begin(), schema.end(), std::pair<int, char>{97, 'c'}), schema.end());
  // Key 58 can be written and read, as shown above, but it is left out of the schema.
  EXPECT_EQ(std::find_if(schema.begin(), schema.end(), [](auto &p) { return p.first == 58; }), schema.end());
}

} // namespace

/*
 * Maps a numeric connection or update state to the label's text and colours. LookOf holds the
 * table; SetResult resolves its markers to system colours and repaints at once if the window
 * exists.
 */
#include "apps/vrd/ui/test_result.h"

#include "ui/core/edit_templates.h"

namespace VRD {

namespace {

struct Look
{
  UINT textId;
  const wchar_t *fallback;
  COLORREF text;
  COLORREF background;
};

// RGB() leaves the top byte zero, so neither this marker nor kButtonFace can equal a colour built
// with it.
constexpr COLORREF kDefault = static_cast<COLORREF>(-1);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kButtonFace = 0xFF000000;

Look LookOf(int state)
{
  switch (state) {
  case 0:
    return {13022, L"Connecting", kDefault, kButtonFace};
  case 1:
    return {13023, L"Updating", kWhite, RGB(255, 192, 0)};
  case 2:
    return {13024, L"Connected", kDefault, kButtonFace};
  case 3:
    return {13028, L"No VRD Connected", kDefault, kButtonFace};
  case 5:
    return {13025, L"Update Cancelled", kWhite, RGB(192, 0, 0)};
  case 6:
    return {13026, L"Update Failed", kWhite, RGB(192, 0, 0)};
  case 7:
    return {13027, L"Update Complete Successfully", kWhite, RGB(0, 192, 0)};
  // States without an entry, such as -1 or 4, show an empty label in the default colours.
  default:
    return {0, L"", kDefault, kButtonFace};
  }
}

} // namespace

CTestResult::CTestResult()
{
  SetAutoSize(true);
  SetInheritBackground(false);
  // Starts as "No VRD Connected". Called from a constructor, the virtual call runs this class's
  // version, not an override.
  SetResult(3);
}

void CTestResult::SetResult(int state)
{
  // Repeating the current state costs no new layout or repaint.
  if (m_applied && state == m_state)
    return;
  m_applied = true;
  m_state = state;
  const Look look = LookOf(state);
  const aur::tstring text = look.textId ? aur::UiString(look.textId, look.fallback) : aur::tstring();
  SetText(text.c_str());
  // The static's own colour where the table says "default".
  SetTextColor(look.text == kDefault ? ::GetSysColor(COLOR_BTNTEXT) : look.text);
  SetBackgroundColor(look.background == kButtonFace ? ::GetSysColor(COLOR_BTNFACE) : look.background);
  // The new text has the static measured again: when its lines change, the dialog is laid
  // out and fitted anew.
  if (m_hWnd) {
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  }
}

} // namespace VRD

// Edits for floating-point numbers over the toolkit's edit (TEdit is CAurEdit): a fixed number
// of decimals, a range and optional brackets, and the same with an up-down beside it. The
// value is shown, typed and read with the point as decimal separator, whatever the user's
// locale, so the edit always accepts its own text.
#pragma once

#include "framework/tstring.h"
#include "ui/core/aur_window.h"
#include "ui/core/event.h"

#include <atlwin.h>
#include <cfloat>
#include <cmath>
#include <commctrl.h>
#include <cstdint>
#include <cwchar>
#include <fmt/xchar.h>

// Bit of the edit's m_flags that is set while OnSpinChange runs, so that text changes made inside
// it do not start it again.
inline constexpr uint32_t kAurEditInSpinChange = 0x10;

namespace aur {

tstring UiString(UINT id, const wchar_t *fallback);

// value × 10^decimals rounded to nearest (ties to even), clamped to the 32-bit range: the
// up-down works in these scaled positions and the default range ±DBL_MAX is far outside it.
inline int32_t ScaleToInt32(double value, int decimals)
{
  // With one decimal, 1.25 becomes 12.5 and then 12, as the tie goes to the even number.
  const double scaled = std::rint(decimals != 0 ? value * std::pow(10.0, decimals) : value);
  // NaN fails both comparisons below and would reach the cast, whose result is undefined for it.
  if (std::isnan(scaled))
    return 0;
  // Both limits are tested on the double, since casting a value outside the 32-bit range is
  // undefined. DBL_MAX times a power of ten overflows to infinity and ends here as INT32_MAX.
  if (scaled >= 2147483647.0)
    return INT32_MAX;
  if (scaled <= -2147483648.0)
    return INT32_MIN;
  return static_cast<int32_t>(scaled);
}

// "%lf" under the C locale; false when nothing could be read.
inline bool ParseFloatText(const tstring &text, double &value)
{
  // Set first, so that a caller which ignores the result works with 0 when the text cannot be
  // read.
  value = 0.0;
  // Reads the number at the start of the text and ignores what follows: 12abc gives 12 and counts
  // as read. Empty text gives EOF, and text that starts with no number gives 0.
  const int read = std::swscanf(text.c_str(), L"%lf", &value);
  return read != 0 && read != EOF;
}

inline tstring FormatFixed(double value, int decimals)
{
  // The decimals are argument 0 and the value argument 1, so 1.5 with three decimals gives 1.500.
  // A negative count is raised to 0 because fmt refuses a negative precision.
  return fmt::format(L"{1:.{0}f}", decimals < 0 ? 0 : decimals, value);
}

// Installs the buddy procedure that sends the wheel to the edit's parent; answers the
// previous buddy.
HWND SetUpDownBuddy(HWND upDown, HWND buddy);
LRESULT CALLBACK SpinBuddyProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

} // namespace aur

// An edit whose text is the number itself: SetValue formats into the text and GetValue parses it
// again, so no separate value has to be kept in step. SetValue shows a number outside the range as
// it is; the limits apply on reading and in ValidateValue.
template <class TEdit> class CAurFloatEditT : public TEdit
{
public:
  explicit CAurFloatEditT(int decimals = 3) : m_decimals(decimals) { TEdit::SetNumbersOnly(false); }

  const aur::tstring &GetEditText() override
  {
    const aur::tstring &text = TEdit::GetEditText();
    // Strips the pair only when both brackets are there, so (1.500) is answered as 1.500, while a
    // half-typed (1.5 comes back whole.
    if (m_bracketed && text.size() >= 2 && text.front() == L'(' && text.back() == L')') {
      // The method returns a reference, so the shortened text is kept in a member. The next call
      // overwrites it, so a caller that needs the text for longer must copy it.
      m_unbracketed = text.substr(1, text.size() - 2);
      return m_unbracketed;
    }
    return text;
  }
  void SetEditText(const aur::tstring &text) override
  {
    if (!m_bracketed) {
      TEdit::SetEditText(text);
      return;
    }
    aur::tstring shown(L"(");
    shown += text;
    shown += L")";
    TEdit::SetEditText(shown);
  }

  bool ValidateValue(aur::tstring &message) override
  {
    // The user cannot correct an edit that is disabled or read-only, so it passes whatever it
    // holds.
    if (!this->IsEnabled() || this->IsReadOnly())
      return true;
    const aur::tstring text = GetEditText();
    double value = 0.0;
    // Empty text is no format error. It leaves value at 0, which still has to pass the range
    // check: with a minimum of 5, an empty edit is refused.
    if (!text.empty() && !aur::ParseFloatText(text, value)) {
      message = aur::UiString(44, L"Invalid format");
      SelectAll();
      return false;
    }
    // Parsing stops at the first character it cannot use, so a text such as 12abc gets this far
    // and is refused here.
    for (wchar_t ch : text) {
      if (!IsValidChar(ch, message)) {
        SelectAll();
        return false;
      }
    }
    // A value may pass a limit by less than one step of the last decimal. With three decimals and
    // a maximum of 10, 10.0005 is accepted and 10.002 is not.
    const double unit = std::pow(10.0, -m_decimals);
    const bool outside = (value > m_maximum && std::fabs(value - m_maximum) >= unit) ||
                         (value < m_minimum && std::fabs(value - m_minimum) >= unit);
    if (outside) {
      const aur::tstring format =
          aur::UiString(50, L"Out of range value. Value must be within the range {1:.{0}f} and {3:.{2}f}");
      // The text comes from UiString and is checked only when it is used; one that does not fit
      // the arguments is shown unformatted instead of letting the exception out.
      try {
        message = fmt::format(fmt::runtime(std::wstring_view(format)), m_decimals, m_minimum, m_decimals,
                              m_maximum);
      } catch (const fmt::format_error &) {
        message = format;
      }
      SelectAll();
      return false;
    }
    return true;
  }

  // Sets message only when it refuses the character. The letter e is refused, so exponents cannot
  // be entered although ParseFloatText would read them.
  bool IsValidChar(wchar_t &ch, aur::tstring &message) override
  {
    if ((ch >= L'0' && ch <= L'9') || ch == L'+' || ch == L'-' || ch == 8 || ch == L'.')
      return true;
    message = aur::UiString(45, L"Valid characters are 0 - 9, +, - and .");
    return false;
  }

  virtual void SetValue(double value) { SetEditText(aur::FormatFixed(value, m_decimals)); }
  // Unreadable text counts as 0 and is then brought into the range: with a minimum of 5 it gives
  // 5. The shown text is left alone.
  virtual double GetValue()
  {
    double value = 0.0;
    aur::ParseFloatText(GetEditText(), value);
    if (value > m_maximum)
      return m_maximum;
    if (value < m_minimum)
      return m_minimum;
    return value;
  }
  virtual void SetRange(double minimum, double maximum)
  {
    m_minimum = minimum;
    m_maximum = maximum;
  }
  virtual void SetBracketed(bool on)
  {
    // Read before the flag changes, because the brackets are stripped only while it is set. Read
    // after switching off, (1.500) would not parse and the value would be lost.
    const double value = GetValue();
    if (on == m_bracketed)
      return;
    m_bracketed = on;
    SetValue(value);
  }

  double GetMinimum() const { return m_minimum; }
  double GetMaximum() const { return m_maximum; }
  int GetDecimals() const { return m_decimals; }
  bool IsBracketed() const { return m_bracketed; }

protected:
  void SelectAll()
  {
    if (::IsWindow(this->m_hWnd)) {
      ::SendMessageW(this->m_hWnd, EM_SETSEL, 0, -1);
      ::SendMessageW(this->m_hWnd, EM_SCROLLCARET, 0, 0);
    }
  }

  bool m_bracketed = false;
  int32_t m_decimals;
  double m_minimum = -DBL_MAX;
  double m_maximum = DBL_MAX;
  // Holds the text that GetEditText returns by reference when it has stripped the brackets.
  aur::tstring m_unbracketed;
};

// Adds a native up-down next to the edit. The up-down counts in whole steps of the last decimal,
// so 1.5 with three decimals is position 1500, and the text stays the source of the value. The
// up-down exists only after OnCreated, so the methods that use it first check for its window.
template <class TEdit> class CAurFloatSpinEditT : public CAurFloatEditT<TEdit>
{
  typedef CAurFloatEditT<TEdit> FloatBase;

public:
  // The 1 sends the messages of the subclassed up-down to the ALT_MSG_MAP(1) part of the map
  // below.
  CAurFloatSpinEditT() : FloatBase(3), m_upDownWindow(this, 1) {}
  ~CAurFloatSpinEditT() override
  {
    // Subclassing ends before the window is destroyed, so its last messages do not run through the
    // map of an object that is going away.
    if (m_upDownWindow.m_hWnd)
      m_upDownWindow.UnsubclassWindow(TRUE);
    if (::IsWindow(m_upDown))
      ::DestroyWindow(m_upDown);
  }

  aur::CEvent<CWin32Args> SpinEvent;

  HWND GetUpDown() const { return m_upDown; }

  void SetValue(double value) override
  {
    FloatBase::SetValue(value);
    if (::IsWindow(m_upDown))
      ::SendMessageW(m_upDown, UDM_SETPOS32, 0, aur::ScaleToInt32(value, this->m_decimals));
  }
  void SetRange(double minimum, double maximum) override
  {
    FloatBase::SetRange(minimum, maximum);
    if (::IsWindow(m_upDown))
      ::SendMessageW(m_upDown, UDM_SETRANGE32,
                     static_cast<WPARAM>(aur::ScaleToInt32(minimum, this->m_decimals)),
                     aur::ScaleToInt32(maximum, this->m_decimals));
  }
  void OnCreated() override
  {
    TEdit::OnCreated();
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS | UDS_ARROWKEYS;
    if (this->IsVisible())
      style |= WS_VISIBLE;
    // Created as a child of the edit's parent, beside the edit and not inside it, so showing,
    // enabling and moving it have to be repeated by hand in the methods below.
    m_upDown = ::CreateWindowExW(0, UPDOWN_CLASSW, L"", style, 0, 0, 0, 0, ::GetParent(this->m_hWnd), nullptr,
                                 nullptr, nullptr);
    if (!m_upDown)
      return;
    ::SendMessageW(m_upDown, UDM_SETRANGE32,
                   static_cast<WPARAM>(aur::ScaleToInt32(this->m_minimum, this->m_decimals)),
                   aur::ScaleToInt32(this->m_maximum, this->m_decimals));
    double value = 0.0;
    const aur::tstring &text = this->m_editText;
    const int position =
        !text.empty() && aur::ParseFloatText(text, value) ? aur::ScaleToInt32(value, this->m_decimals) : 0;
    ::SendMessageW(m_upDown, UDM_SETPOS32, 0, position);
    aur::SetUpDownBuddy(m_upDown, this->m_hWnd);
    m_upDownWindow.SubclassWindow(m_upDown);
  }
  void SetVisible(bool visible) override
  {
    TEdit::SetVisible(visible);
    if (::IsWindow(m_upDown)) {
      ::ShowWindow(m_upDown, visible ? SW_SHOWNA : SW_HIDE);
      ::InvalidateRect(m_upDown, nullptr, TRUE);
    }
  }
  void SetEnabled(bool enabled) override
  {
    TEdit::SetEnabled(enabled);
    UpdateSpinState();
  }
  void SetReadOnly(bool on) override
  {
    TEdit::SetReadOnly(on);
    UpdateSpinState();
  }
  void Measure() override
  {
    // The edit measures afresh on every pass, so the up-down's room is added on every pass.
    TEdit::Measure();
    // The same 13 that Arrange takes off again; the two must change together.
    this->m_desiredWidth += 13;
  }
  void Arrange(const RECT &rect, int flags) override
  {
    RECT narrowed = rect;
    // A rectangle from 0 to 100 gives the edit 0 to 87 and the up-down 88 to 100, with one pixel
    // between them.
    narrowed.right -= 13;
    CAurWindow::Arrange(narrowed, flags);
    if (!(flags & 1) && ::IsWindow(m_upDown))
      ::MoveWindow(m_upDown, rect.right - 12, rect.top, 12, rect.bottom - rect.top, TRUE);
  }

  BEGIN_MSG_MAP(CAurFloatSpinEditT)
  REFLECTED_COMMAND_CODE_HANDLER(EN_CHANGE, OnSpinChange)
  CHAIN_MSG_MAP(TEdit)
  ALT_MSG_MAP(1)
  MESSAGE_HANDLER(OCM_NOTIFY, OnUpDownNotify)
  END_MSG_MAP()

protected:
  void UpdateSpinState()
  {
    if (!::IsWindow(m_upDown))
      return;
    ::EnableWindow(m_upDown, this->IsEnabled() && !this->IsReadOnly());
    ::InvalidateRect(m_upDown, nullptr, TRUE);
  }

  LRESULT OnSpinChange(WORD, WORD, HWND, BOOL &)
  {
    // Rewriting the text in here raises EN_CHANGE again; the flag ends that inner call at once.
    if (this->m_flags & kAurEditInSpinChange)
      return 0;
    this->SetFlag(kAurEditInSpinChange, true);
    this->CheckChangedText();
    double value = 0.0;
    aur::ParseFloatText(this->GetLastValidText(), value);
    // During a step the up-down moves its own position once the notification is answered with 0,
    // so the position is written only for changes from elsewhere.
    if (!m_spinning && ::IsWindow(m_upDown))
      ::SendMessageW(m_upDown, UDM_SETPOS32, 0, aur::ScaleToInt32(value, this->m_decimals));
    m_spinning = false;
    // Raised while the flag is still set, so a handler that changes the text does not come back
    // into this method.
    this->TextChanged.Raise(CWin32Args(this));
    this->SetFlag(kAurEditInSpinChange, false);
    return 0;
  }

  LRESULT OnUpDownNotify(UINT, WPARAM, LPARAM lParam, BOOL &bHandled)
  {
    const auto *header = reinterpret_cast<const NMHDR *>(lParam);
    // Other notifications are left unhandled and travel on.
    if (!header || header->code != static_cast<UINT>(UDN_DELTAPOS)) {
      bHandled = FALSE;
      return 0;
    }
    m_spinning = true;
    const auto *step = reinterpret_cast<const NMUPDOWN *>(lParam);
    // iDelta counts scaled positions, so with three decimals a delta of 1 takes 1.500 to 1.501.
    double proposed = this->GetValue() + step->iDelta / std::pow(10.0, this->m_decimals);
    bool accepted = true;
    if (proposed < this->m_minimum) {
      proposed = this->m_minimum;
      accepted = false;
    }
    if (proposed > this->m_maximum) {
      proposed = this->m_maximum;
      accepted = false;
    }
    // Points at a local variable, so a handler's change is picked up below; it must be null again
    // before this method returns.
    m_proposed = &proposed;
    m_handlerAccepted = false;
    SpinEvent.Raise(CWin32Args(this));
    m_proposed = nullptr;
    // A handler's consent overrides the range, and the value it left in proposed is not clamped
    // again.
    if (m_handlerAccepted)
      accepted = true;
    // The base version writes the text alone. The override in this class would also set the
    // up-down's position, which the return value decides here.
    FloatBase::SetValue(proposed);
    // A nonzero answer stops the up-down from changing its position; the text shows the limit all
    // the same.
    return accepted ? 0 : 1;
  }

public:
  // While SpinEvent is raised: the proposed value, which a handler may change (null
  // otherwise), and the handler's way to accept a step the range refused.
  double *GetProposedValue() const { return m_proposed; }
  // Counts only while SpinEvent is being raised, since the flag is cleared before each raise.
  void AcceptSpinStep() { m_handlerAccepted = true; }

private:
  HWND m_upDown = nullptr;
  ATL::CContainedWindow m_upDownWindow;
  bool m_spinning = false;
  double *m_proposed = nullptr;
  bool m_handlerAccepted = false;
};

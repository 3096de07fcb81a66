/*
 * Text typed by the user becomes a CAN id in one chain: RouteEdit, the replaced window procedure
 * of the combo's edit field, catches the loss of focus, the text is parsed and corrected, and
 * Commit stores the number in the variable given to Bind. Until then that variable keeps its old
 * value, although ChangedEvent has already reported the edit. A change made to the variable from
 * outside shows only after Refresh.
 */
#include "apps/vrd/ui/can_address.h"

#include "framework/text.h"
#include "ui/controls/combo_box.h"
#include "ui/controls/numeric_edit.h"
#include "ui/controls/static.h"
#include "ui/core/edit_templates.h"

#include <fmt/format.h>
#include <fmt/xchar.h>
#include <functional>

namespace VRD::ctrl {

// 0x2B becomes 0x28, 0xFFF becomes 0x7FC, and 0 to 3 become 0x004. Clamping comes last and keeps
// the multiple of 4, since both limits are multiples of 4 themselves.
int CorrectCanId(int value)
{
  value = (value >> 2) * 4;
  if (value > kCanIdMaximum)
    return kCanIdMaximum;
  if (value < kCanIdMinimum)
    return kCanIdMinimum;
  return value;
}

// The 0 given for unreadable text is below the allowed range, so CorrectCanId turns it into 0x004.
int ParseCanIdText(const aur::tstring &text)
{
  int value = 0;
  if (aur::ParseWholeInteger(text, 16, value) != aur::kParseOk)
    return 0;
  return value;
}

namespace {

constexpr int kFieldWidth = 70;

aur::tstring FormatCanId(int value)
{
  return fmt::format(L"{:X}", value);
}

bool IsHexCharacter(wchar_t ch)
{
  return (ch >= L'0' && ch <= L'9') || (ch >= L'a' && ch <= L'f') || (ch >= L'A' && ch <= L'F');
}

// The combo's edit field filters what is typed to hexadecimal digits and corrects the value
// when it loses the focus; pasted text is not filtered and is corrected there too.
class CHexCombo : public CAurComboBox
{
public:
  CHexCombo()
  {
    SetEditable(true);
    // The field scrolls, so what is typed is never cut to the field's width.
    ChangeStyle(CBS_AUTOHSCROLL, CBS_AUTOHSCROLL);
    SetPreferredWidth(kFieldWidth);
  }
  ~CHexCombo() override { Unhook(); }

  HWND CreateNativeWindow(HWND parent) override
  {
    HWND window = CAurComboBox::CreateNativeWindow(parent);
    if (!window)
      return window;
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    m_edit = ::GetComboBoxInfo(window, &info) ? info.hwndItem : ::GetWindow(window, GW_CHILD);
    if (m_edit) {
      ::SetWindowLongPtrW(m_edit, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
      // The object pointer is already in the window's user data, so RouteEdit finds it from its
      // first message on.
      m_editProc = reinterpret_cast<WNDPROC>(
          ::SetWindowLongPtrW(m_edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CHexCombo::RouteEdit)));
    }
    for (const uint16_t preset : kCanIdPresets)
      AddItem(FormatCanId(preset), preset);
    return window;
  }

  int GetValue() const { return m_value; }
  void SetValue(int value)
  {
    m_value = value;
    // Through the combo, so that the program's own change is not taken for the user's edit.
    if (m_hWnd)
      ::SetWindowTextW(m_hWnd, FormatCanId(value).c_str());
  }
  HWND GetEdit() const { return m_edit; }

  std::function<void()> OnChange;

private:
  // Runs from WM_NCDESTROY and from the destructor, whichever comes first; the cleared m_edit
  // makes the second run do nothing.
  void Unhook()
  {
    if (m_edit && m_editProc && ::IsWindow(m_edit)) {
      ::SetWindowLongPtrW(m_edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_editProc));
      ::SetWindowLongPtrW(m_edit, GWLP_USERDATA, 0);
    }
    m_edit = nullptr;
  }

  // The corrected number is stored and shown before OnChange is called, because Commit takes it
  // from GetValue.
  void OnEditKillFocus()
  {
    wchar_t text[64] = {};
    ::GetWindowTextW(m_edit, text, 64);
    SetValue(CorrectCanId(ParseCanIdText(text)));
    if (OnChange)
      OnChange();
  }

  static LRESULT CALLBACK RouteEdit(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
  {
    auto *self = reinterpret_cast<CHexCombo *>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self)
      return ::DefWindowProcW(window, message, wParam, lParam);
    WNDPROC own = self->m_editProc;
    switch (message) {
    case WM_CHAR: {
      const auto ch = static_cast<wchar_t>(wParam);
      // Control characters (Backspace, the clipboard keys) keep their meaning.
      if (ch >= L' ' && !IsHexCharacter(ch)) {
        ::MessageBeep(MB_OK);
        return 0;
      }
      if (ch >= L'a' && ch <= L'f')
        wParam = static_cast<WPARAM>(ch - L'a' + L'A');
      break;
    }
    case WM_KILLFOCUS:
      self->OnEditKillFocus();
      break;
    case WM_NCDESTROY:
      // The original procedure is put back first, and this last message still reaches it through
      // the copy in own.
      self->Unhook();
      return ::CallWindowProcW(own, window, message, wParam, lParam);
    default:
      break;
    }
    return ::CallWindowProcW(own, window, message, wParam, lParam);
  }

  HWND m_edit = nullptr;
  WNDPROC m_editProc = nullptr;
  int m_value = kCanIdMinimum;
};

} // namespace

class CCANAddress::impl
{
public:
  // Edits and picks are relayed to the owner at once, while OnChange comes with the loss of focus
  // and is what stores the value.
  explicit impl(CCANAddress *owner) : m_owner(owner)
  {
    m_combo = new CHexCombo;
    m_combo->EditChanged.Add(aur::MakeEventHandler(this, &impl::Relay));
    m_combo->SelectionChanged.Add(aur::MakeEventHandler(this, &impl::Relay));
    m_combo->OnChange = [this] { Commit(); };
    m_label = new CAurStatic;
    m_label->SetText(aur::UiString(13050, L"hex").c_str());
    m_label->SetColumn(1);
    m_label->SetVerticalAlignment(2);
    owner->AddChild(m_combo);
    owner->AddChild(m_label);
  }

  void Relay(const CWin32Args &) { m_owner->ChangedEvent.Raise(CWin32Args(m_owner)); }

  void Commit()
  {
    if (m_value)
      *m_value = static_cast<uint16_t>(m_combo->GetValue());
    Refresh();
  }

  // Shows the bound variable as it is, without correction: a 0 set by the program appears as 0.
  void Refresh()
  {
    if (!m_value)
      return;
    m_combo->SetValue(*m_value);
  }

  CCANAddress *m_owner;
  uint16_t *m_value = nullptr;
  CHexCombo *m_combo = nullptr;
  CAurStatic *m_label = nullptr;
};

CCANAddress::CCANAddress() : m_impl(std::make_unique<impl>(this)) {}

CCANAddress::~CCANAddress() = default;

// The pointer is kept and written through on later commits, so the variable must live as long as
// the control or until another Bind. Null stops the storing.
void CCANAddress::Bind(uint16_t *value)
{
  m_impl->m_value = value;
  Refresh();
}

void CCANAddress::Refresh()
{
  m_impl->Refresh();
}

} // namespace VRD::ctrl

/*
 * The base behaviour of the toolkit's windows. Properties are recorded in the object and, where a
 * native window exists, passed on to it, so they can be set before or after Create. Create makes
 * the handle, then the children, then calls OnCreated. Text, icon and font report their changes
 * through handlers that mark the window for measuring; Measure clears the mark and Arrange moves
 * the window. The property functions reach the same state by numeric key, for callers that know
 * keys rather than methods.
 */
#include "ui/core/aur_window.h"

#include "framework/text.h"
#include "ui/core/notify_event_dispatch.h"
#include "ui/core/theme.h"

#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace {

constexpr int kDefaultGuiFont = 17;

} // namespace

CAurWindow::CAurWindow(HWND attach)
{
  SetClientEdge(false);
  SetEnabled(true);
  m_font.SetStockFont(kDefaultGuiFont);
  SetTabStop(false);
  SetTransparent(false);
  SetVisible(true);
  m_desiredWidth = m_preferredWidth;
  m_desiredHeight = m_preferredHeight;
  // Connected after the defaults are set, so that choosing the stock font above does not call back
  // into an object still being built.
  m_text.ChangeHandler().Reset(CNotifyEventDispatch<CAurWindow>::Create(this, &CAurWindow::OnTextChanged));
  m_icon.ChangeHandler().Reset(CNotifyEventDispatch<CAurWindow>::Create(this, &CAurWindow::OnIconChanged));
  m_font.ChangeHandler().Reset(CNotifyEventDispatch<CAurWindow>::Create(this, &CAurWindow::OnFontChanged));
  // Stored last: the setters above found no window, so the attached one keeps the styles it came
  // with.
  if (attach)
    m_hWnd = attach;
}

CAurWindow::~CAurWindow()
{
  // The resources go with the object; their handlers must not call back into it meanwhile.
  m_text.ChangeHandler().Reset(nullptr);
  m_icon.ChangeHandler().Reset(nullptr);
  m_font.ChangeHandler().Reset(nullptr);
}

// The object must come from new. The destructor here leaves the native window alone; DestroyWindow
// is the call for that.
void CAurWindow::Destroy()
{
  delete this;
}

void CAurWindow::GetTypeName(aur::cstring &name)
{
  // typeid of *this gives the most derived class, so subclasses need no override: "10CAurWindow"
  // is demangled to "CAurWindow".
  const char *mangled = typeid(*this).name();
  int status = 0;
  // __cxa_demangle allocates with malloc, hence free as the deleter. If it fails, the mangled name
  // is returned instead.
  std::unique_ptr<char, void (*)(void *)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                    std::free);
  std::string text = status == 0 && demangled ? demangled.get() : mangled;
  constexpr const char kClassPrefix[] = "class ";
  if (text.compare(0, sizeof(kClassPrefix) - 1, kClassPrefix) == 0)
    text.erase(0, sizeof(kClassPrefix) - 1);
  name = aur::cstring(text);
}

HWND CAurWindow::Create(HWND parent)
{
  SetFlag(kAurWindowCreating, true);
  bool created = false;
  // An attached or already created window keeps its handle and only gets its children; OnCreated
  // is left out for it.
  if (!::IsWindow(m_hWnd)) {
    m_hWnd = CreateHandle(parent);
    created = true;
  }
  CreateChildren(m_hWnd);
  if (created)
    OnCreated();
  SetFlag(kAurWindowCreating, false);
  return m_hWnd;
}

void CAurWindow::DestroyWindow()
{
  // Children go while their parent window still exists. The handle is forgotten only when the
  // system really destroyed the window, which it refuses to do from another thread.
  DestroyChildren();
  if (::IsWindow(m_hWnd) && ::DestroyWindow(m_hWnd))
    m_hWnd = nullptr;
}

HWND CAurWindow::CreateHandle(HWND parent)
{
  HWND hWnd = CreateNativeWindow(parent);
  if (!hWnd)
    return nullptr;
  // Text and font set before creation had no window to go to, since the change handlers skip a
  // missing one; they are delivered here. The font message asks for no redraw.
  if (!m_text.GetText().empty())
    ::SetWindowTextW(hWnd, m_text.GetText().c_str());
  ::SendMessageW(hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_font.GetHandle()), 0);
  return hWnd;
}

// Returns this window when focus was requested, not the previously focused window as the system
// call of the same name does. Null means no window or a disabled one.
HWND CAurWindow::SetFocus()
{
  if (!::IsWindow(m_hWnd) || !::IsWindowEnabled(m_hWnd))
    return nullptr;
  ::SetFocus(m_hWnd);
  return m_hWnd;
}

// The argument is ignored: the whole client area is repainted and its background erased.
void CAurWindow::Invalidate(bool)
{
  if (::IsWindow(m_hWnd))
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// --- Properties

void CAurWindow::GetPropertySchema(std::vector<std::pair<int, char>> &list)
{
  static constexpr std::pair<int, char> kSchema[] = {
      {59, 's'},  {109, 'i'}, {110, 'i'}, {2, 'e'},  {3, 'e'},  {88, 'i'}, {89, 'i'}, {86, 'i'},
      {87, 'i'},  {35, 'b'},  {36, 's'},  {37, 'i'}, {53, 'i'}, {54, 'i'}, {30, 'i'}, {31, 'i'},
      {106, 'b'}, {34, 'b'},  {104, 'b'}, {25, 'b'}, {95, 'b'}, {27, 's'}, {28, 'i'},
  };
  // Appended, so entries already in the caller's list stay.
  list.insert(list.end(), std::begin(kSchema), std::end(kSchema));
}

// The first entry with the key wins. A null info makes this a plain test for existence.
bool CAurWindow::FindPropertyInfo(int key, std::pair<int, char> *info)
{
  std::vector<std::pair<int, char>> list;
  GetPropertySchema(list);
  for (const auto &entry : list) {
    if (entry.first == key) {
      if (info)
        *info = entry;
      return true;
    }
  }
  return false;
}

// Strings cross this interface as UTF-8, while the font and text resources hold wide text. An
// unknown key returns false and leaves value untouched.
bool CAurWindow::GetStringProperty(int key, aur::cstring &value)
{
  switch (key) {
  case kAurPropTag:
    value = m_tag;
    return true;
  case kAurPropFaceName:
    value = aur::cstring(aur::WideToUtf8String(m_font.GetFaceName()));
    return true;
  case kAurPropText:
    value = aur::cstring(aur::WideToUtf8String(m_text.GetText()));
    return true;
  default:
    return false;
  }
}

bool CAurWindow::SetStringProperty(int key, const char *value)
{
  // Null counts as the empty string, so it clears a tag or text.
  const char *text = value ? value : "";
  switch (key) {
  case kAurPropTag:
    SetTag(aur::cstring(text));
    return true;
  case kAurPropFaceName:
    m_font.SetFaceName(aur::Utf8ToWideString(text).c_str());
    return true;
  case kAurPropText:
    m_text.SetText(aur::Utf8ToWideString(text));
    return true;
  default:
    return false;
  }
}

bool CAurWindow::GetIntProperty(int key, int *value)
{
  if (!value)
    return false;
  // Alignment, span, stretch and grid position live in the layout item; the other values come from
  // the window or its resources.
  IAurLayoutableItem *item = GetLayoutItem();
  switch (key) {
  case kAurPropHorizontalAlignment:
    *value = item->GetHorizontalAlignment();
    return true;
  case kAurPropVerticalAlignment:
    *value = item->GetVerticalAlignment();
    return true;
  case kAurPropClientEdge:
    *value = HasClientEdge() ? 1 : 0;
    return true;
  case kAurPropTagValue:
    // Not read anywhere in the toolkit, but stored; answering it lets a UI file round-trip.
    *value = m_tagValue;
    return true;
  case kAurPropPreferredWidth:
    *value = m_preferredWidth;
    return true;
  case kAurPropPreferredHeight:
    *value = m_preferredHeight;
    return true;
  case kAurPropEnabled:
    *value = IsEnabled() ? 1 : 0;
    return true;
  case kAurPropBold:
    *value = m_font.IsBold() ? 1 : 0;
    return true;
  case kAurPropFontHeight:
    *value = m_font.GetHeight();
    return true;
  case kAurPropIcon:
    *value = m_icon.GetId();
    return true;
  case kAurPropHorizontalMargin:
    *value = m_horizontalMargin;
    return true;
  case kAurPropVerticalMargin:
    *value = m_verticalMargin;
    return true;
  // This key has two faces: GetStringProperty answers it with the text itself, here it gives the
  // text's id.
  case kAurPropText:
    *value = m_text.GetId();
    return true;
  case kAurPropColumnSpan:
    *value = item->GetColumnSpan();
    return true;
  case kAurPropRowSpan:
    *value = item->GetRowSpan();
    return true;
  case kAurPropHorizontalStretch:
    *value = item->GetHorizontalStretch();
    return true;
  case kAurPropVerticalStretch:
    *value = item->GetVerticalStretch();
    return true;
  case kAurPropHorizontalMarginUnit:
    *value = m_horizontalMarginUnit;
    return true;
  case kAurPropVerticalMarginUnit:
    *value = m_verticalMarginUnit;
    return true;
  case kAurPropTabStop:
    *value = IsTabStop() ? 1 : 0;
    return true;
  case kAurPropTransparent:
    *value = IsTransparent() ? 1 : 0;
    return true;
  case kAurPropVisible:
    *value = IsVisible() ? 1 : 0;
    return true;
  case kAurPropColumn:
    *value = item->GetColumn();
    return true;
  case kAurPropRow:
    *value = item->GetRow();
    return true;
  default:
    return false;
  }
}

bool CAurWindow::SetIntProperty(int key, int value)
{
  // Keys outside 2 to 110 never reach the switch, so a new case beyond that range also needs these
  // bounds widened.
  if (key < 2 || key > 110)
    return false;
  switch (key) {
  case kAurPropHorizontalAlignment:
    SetHorizontalAlignment(value);
    return true;
  case kAurPropVerticalAlignment:
    SetVerticalAlignment(value);
    return true;
  case kAurPropClientEdge:
    SetClientEdge(value != 0);
    return true;
  case kAurPropTagValue:
    SetTagValue(value);
    return true;
  case kAurPropPreferredWidth:
    SetPreferredWidth(value);
    return true;
  case kAurPropPreferredHeight:
    SetPreferredHeight(value);
    return true;
  case kAurPropEnabled:
    SetEnabled(value != 0);
    return true;
  // Font, icon and text values go to the resource, whose change handler then updates the window;
  // the other cases use the window's own setters.
  case kAurPropBold:
    m_font.SetBold(value != 0);
    return true;
  case kAurPropFontHeight:
    m_font.SetHeight(value);
    return true;
  case kAurPropIcon:
    m_icon.SetId(value);
    return true;
  case kAurPropHorizontalMargin:
    SetHorizontalMargin(value);
    return true;
  case kAurPropVerticalMargin:
    SetVerticalMargin(value);
    return true;
  case kAurPropText:
    m_text.SetId(value);
    return true;
  case kAurPropColumnSpan:
    SetColumnSpan(value);
    return true;
  case kAurPropRowSpan:
    SetRowSpan(value);
    return true;
  case kAurPropHorizontalStretch:
    SetHorizontalStretch(value);
    return true;
  case kAurPropVerticalStretch:
    SetVerticalStretch(value);
    return true;
  case kAurPropHorizontalMarginUnit:
    SetHorizontalMarginUnit(value);
    return true;
  case kAurPropVerticalMarginUnit:
    SetVerticalMarginUnit(value);
    return true;
  case kAurPropTabStop:
    SetTabStop(value != 0);
    return true;
  case kAurPropTransparent:
    SetTransparent(value != 0);
    return true;
  case kAurPropVisible:
    SetVisible(value != 0);
    return true;
  case kAurPropColumn:
    SetColumn(value);
    return true;
  case kAurPropRow:
    SetRow(value);
    return true;
  default:
    return false;
  }
}

// --- Parent, text, visibility

void CAurWindow::SetParent(IAurWindow *parent)
{
  if (parent == m_parent)
    return;
  // The link is recorded even without a native window; the rest only moves an existing one.
  m_parent = parent;
  if (!::IsWindow(m_hWnd))
    return;
  if (parent) {
    HWND parentWindow = parent->GetHwnd();
    // A window without a parent is top-level. The system wants WS_CHILD in place of WS_POPUP
    // before such a window is given a parent: a visible popup's 0x90000000 becomes 0x50000000.
    if (!::GetParent(m_hWnd)) {
      const DWORD style = static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE));
      ::SetWindowLongW(m_hWnd, GWL_STYLE, static_cast<LONG>((style & ~WS_POPUP) | WS_CHILD));
    }
    ::SetParent(m_hWnd, parentWindow);
  } else {
    ::SetParent(m_hWnd, nullptr);
    // The reverse order of the branch above: the style turns back to WS_POPUP only after the
    // window has left its parent.
    const DWORD style = static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE));
    ::SetWindowLongW(m_hWnd, GWL_STYLE, static_cast<LONG>((style & ~WS_CHILD) | WS_POPUP));
  }
}

void CAurWindow::SetText(const wchar_t *text)
{
  // Goes through the text resource rather than straight to the window, so that the measuring mark
  // is set as well. Null becomes empty text.
  m_text.SetText(aur::tstring(text ? text : L""));
}

void CAurWindow::SetVisible(bool visible)
{
  m_style = visible ? (m_style | WS_VISIBLE) : (m_style & ~WS_VISIBLE);
  // SW_SHOWNA shows the window without activating it, so that making one visible does not take the
  // focus from another.
  if (::IsWindow(m_hWnd))
    ::ShowWindow(m_hWnd, visible ? SW_SHOWNA : SW_HIDE);
}

void CAurWindow::SetEnabled(bool enabled)
{
  // The style has a bit for disabled, not for enabled, hence the reversed sense.
  m_style = enabled ? (m_style & ~WS_DISABLED) : (m_style | WS_DISABLED);
  if (::IsWindow(m_hWnd))
    ::EnableWindow(m_hWnd, enabled);
}

// --- Colours

void CAurWindow::SetBackgroundColor(COLORREF colour)
{
  if (colour == m_backgroundColour)
    return;
  m_backgroundColour = colour;
  // The default colour hands the background back to the parent and the theme; a real colour turns
  // both off, because GetBackgroundBrush would otherwise prefer them to it.
  const bool isDefault = colour == kDefaultColour;
  SetTransparent(false);
  SetInheritBackground(isDefault);
  SetThemeBackground(isDefault);
  Invalidate(true);
}

COLORREF CAurWindow::GetEffectiveBackgroundColor()
{
  // Climbs the parents while they inherit and stops at the first that does not or has no parent. A
  // default colour left there becomes the system's button face, so callers never see
  // kDefaultColour: an inheriting child of a default-coloured top window gets the button face too.
  COLORREF colour = GetBackgroundColor();
  if ((m_flags & kAurWindowInheritBackground) && m_parent)
    colour = m_parent->GetEffectiveBackgroundColor();
  if (colour == kDefaultColour)
    colour = ::GetSysColor(COLOR_BTNFACE);
  return colour;
}

// The theme comes first, then the window's own colour. False with a null brush means neither
// applies and the caller must choose. The brushes handed out are stock objects, so nobody has to
// delete them.
bool CAurWindow::GetBackgroundBrush(HDC hdc, HBRUSH *brush)
{
  if (!brush)
    return false;
  *brush = nullptr;
  if ((m_flags & kAurWindowThemeBackground) && CAurTheme::Instance().IsAppThemed()) {
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    // The parent's background is painted into hdc right here; the null brush then keeps the
    // control from painting over it, and transparent text lets it show through.
    CAurTheme::Instance().DrawThemeParentBackground(m_hWnd, hdc, &client);
    ::SelectObject(hdc, m_font.GetHandle());
    ::SetBkMode(hdc, TRANSPARENT);
    *brush = static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
    return true;
  }
  // The stock DC brush takes its colour from hdc, so no brush is created for each colour. The text
  // background gets the same colour, so that letters do not stand in boxes of another.
  if (!(m_flags & kAurWindowInheritBackground) && m_backgroundColour != kDefaultColour) {
    ::SetBkColor(hdc, m_backgroundColour);
    ::SetDCBrushColor(hdc, m_backgroundColour);
    *brush = static_cast<HBRUSH>(::GetStockObject(DC_BRUSH));
    return true;
  }
  return false;
}

void CAurWindow::SetThemeBackground(bool theme)
{
  SetFlag(kAurWindowThemeBackground, theme);
  Invalidate(true);
}

void CAurWindow::SetInheritBackground(bool inherit)
{
  SetFlag(kAurWindowInheritBackground, inherit);
  Invalidate(true);
}

// --- Styles

void CAurWindow::SetStyle(DWORD style)
{
  // Compared with the recorded style, not with the live window's. A difference replaces the
  // window's whole style word; to change one bit of a live window, SetLiveStyleBit is the gentler
  // way.
  if (style == m_style)
    return;
  m_style = style;
  if (::IsWindow(m_hWnd))
    ::SetWindowLongW(m_hWnd, GWL_STYLE, static_cast<LONG>(style));
}

void CAurWindow::SetExStyle(DWORD exStyle)
{
  if (exStyle == m_exStyle)
    return;
  m_exStyle = exStyle;
  if (::IsWindow(m_hWnd))
    ::SetWindowLongW(m_hWnd, GWL_EXSTYLE, static_cast<LONG>(exStyle));
}

void CAurWindow::SetLiveStyleBit(int index, DWORD bit, bool set)
{
  if (!::IsWindow(m_hWnd))
    return;
  // Starts from the window's current word, so bits the system or the control set itself survive:
  // 0x50000000 with WS_TABSTOP added becomes 0x50010000. An unchanged word is not written, which
  // spares the window its style-change messages.
  const DWORD old = static_cast<DWORD>(::GetWindowLongW(m_hWnd, index));
  const DWORD updated = set ? (old | bit) : (old & ~bit);
  if (updated != old)
    ::SetWindowLongW(m_hWnd, index, static_cast<LONG>(updated));
}

void CAurWindow::SetTransparent(bool transparent)
{
  // Recorded first and separately, because SetLiveStyleBit does nothing while there is no window.
  m_exStyle = transparent ? (m_exStyle | WS_EX_TRANSPARENT) : (m_exStyle & ~WS_EX_TRANSPARENT);
  SetLiveStyleBit(GWL_EXSTYLE, WS_EX_TRANSPARENT, transparent);
}

void CAurWindow::SetClientEdge(bool clientEdge)
{
  m_exStyle = clientEdge ? (m_exStyle | WS_EX_CLIENTEDGE) : (m_exStyle & ~WS_EX_CLIENTEDGE);
  SetLiveStyleBit(GWL_EXSTYLE, WS_EX_CLIENTEDGE, clientEdge);
}

void CAurWindow::SetTabStop(bool tabStop)
{
  m_style = tabStop ? (m_style | WS_TABSTOP) : (m_style & ~WS_TABSTOP);
  SetLiveStyleBit(GWL_STYLE, WS_TABSTOP, tabStop);
}

// --- Children and geometry

void CAurWindow::AdoptChild(IAurWindow *child)
{
  if (!child)
    return;
  // The former parent lets go first, so that the child does not stay listed in two places.
  if (IAurWindow *previous = child->GetParent())
    previous->RemoveChild(child);
  child->SetParent(this);
}

void CAurWindow::ReleaseChild(IAurWindow *child)
{
  // The child is not deleted; a native window it has becomes a top-level popup through SetParent.
  if (child)
    child->SetParent(nullptr);
}

// Right and bottom are edges, not sizes: {10, 20, 110, 50} gives a window 100 wide and 30 high.
// For a child the position counts from its parent's client area. Stacking order and activation
// stay as they are.
void CAurWindow::SetWindowRect(const RECT &rect)
{
  ::SetWindowPos(m_hWnd, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// Here the desired size is just the preferred one; text, font and icon do not enter into it.
void CAurWindow::Measure()
{
  m_desiredWidth = m_preferredWidth;
  m_desiredHeight = m_preferredHeight;
  SetFlag(kAurWindowNeedsMeasure, false);
}

bool CAurWindow::GetClientArea(RECT *rect)
{
  if (!rect || !::IsWindow(m_hWnd))
    return false;
  return ::GetClientRect(m_hWnd, rect) != FALSE;
}

void CAurWindow::Arrange(const RECT &rect, int flags)
{
  // With the lowest bit of flags set the window stays where it is.
  if (flags & 1)
    return;
  if (::IsWindow(m_hWnd))
    ::SetWindowPos(m_hWnd, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

bool CAurWindow::ContainsFocus()
{
  if (!::IsWindow(m_hWnd))
    return false;
  // GetFocus sees only the calling thread's windows, so this is false when the focus is in another
  // thread's window. IsChild accepts descendants at any depth, not just direct children.
  HWND focus = ::GetFocus();
  return focus && (focus == m_hWnd || ::IsChild(m_hWnd, focus));
}

// --- Change notifications

void CAurWindow::OnTextChanged()
{
  // The mark stays until Measure runs, so several changes in a row need only one new measurement.
  SetFlag(kAurWindowNeedsMeasure, true);
  if (::IsWindow(m_hWnd))
    ::SetWindowTextW(m_hWnd, m_text.GetText().c_str());
}

// The icon is not sent to the native window here; only the measuring mark is set.
void CAurWindow::OnIconChanged()
{
  SetFlag(kAurWindowNeedsMeasure, true);
}

void CAurWindow::OnFontChanged()
{
  SetFlag(kAurWindowNeedsMeasure, true);
  // The 1 asks for an immediate redraw, because this window may already be on screen.
  if (::IsWindow(m_hWnd))
    ::SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_font.GetHandle()), 1);
}

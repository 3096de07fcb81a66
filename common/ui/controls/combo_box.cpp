/*
 * Wraps the native combo box so that its style can be set before the window exists and its items
 * are reached through checked calls. m_style holds the editable and sorted settings, and creation
 * passes it to the native control. The items themselves live in that control, so the item methods
 * fail or do nothing without a window. Reflected notifications become events in
 * ProcessWindowMessage, and the owner-drawn class handles drawing and measuring there first before
 * falling back to the plain one.
 */
#include "ui/controls/combo_box.h"

#include "ui/controls/edit.h"

#include <vector>

namespace {

constexpr int kKeyEditable = 32;
constexpr int kKeySorted = 85;
constexpr int kKeyVisible = 106;
// Extra pixels added to the creation height for the opened list.
constexpr int kListRoom = 400;

} // namespace

CAurComboBox::CAurComboBox()
{
  SetPreferredWidth(80);
  SetPreferredHeight(21);
  SetEditable(false);
  SetSorted(false);
  SetTabStop(true);
  // Lets a list longer than its room scroll.
  m_style |= WS_VSCROLL;
}

CAurComboBox::~CAurComboBox() = default;

void CAurComboBox::ChangeStyle(DWORD mask, DWORD bits)
{
  // Clearing the mask first matters for multi-bit fields. Turning a drop-down list (3) editable
  // with mask 3 and bits CBS_DROPDOWN (2) gives 2; a plain OR would leave 3.
  const DWORD style = (m_style & ~mask) | bits;
  if (style == m_style)
    return;
  m_style = style;
  // Without a window the stored style is enough, since CreateNativeWindow reads it.
  if (::IsWindow(m_hWnd))
    ModifyStyle(mask, bits);
}

void CAurComboBox::SetEditable(bool on)
{
  ChangeStyle(3, on ? CBS_DROPDOWN : CBS_DROPDOWNLIST);
}

void CAurComboBox::SetSorted(bool on)
{
  ChangeStyle(CBS_SORT, on ? CBS_SORT : 0);
}

bool CAurComboBox::GetIntProperty(int key, int *value)
{
  if (!value)
    return false;
  switch (key) {
  case kKeyEditable:
    *value = IsEditable();
    return true;
  case kKeySorted:
    *value = IsSorted();
    return true;
  case kKeyVisible:
    // Reads the window's own WS_VISIBLE bit, so a hidden parent does not make the answer false.
    // Before creation the base answers.
    if (::IsWindow(m_hWnd)) {
      *value = (::GetWindowLongW(m_hWnd, GWL_STYLE) & WS_VISIBLE) != 0;
      return true;
    }
    return CAurWindow::GetIntProperty(key, value);
  default:
    return CAurWindow::GetIntProperty(key, value);
  }
}

bool CAurComboBox::SetIntProperty(int key, int value)
{
  switch (key) {
  case kKeyEditable:
    SetEditable(value != 0);
    return true;
  case kKeySorted:
    SetSorted(value != 0);
    return true;
  default:
    return CAurWindow::SetIntProperty(key, value);
  }
}

void CAurComboBox::GetPropertySchema(std::vector<std::pair<int, char>> &list)
{
  CAurWindow::GetPropertySchema(list);
  list.emplace_back(kKeyEditable, 'b');
  list.emplace_back(kKeySorted, 'b');
}

// With the constructor's sizes the window is created 80 wide and 21 + 400 = 421 high.
HWND CAurComboBox::CreateNativeWindow(HWND parent)
{
  // The height a combo box is made with sets the room of its opened list; the layout then
  // sizes the window to its field alone.
  RECT rect{0, 0, m_preferredWidth, m_preferredHeight + kListRoom};
  return BaseImpl::Create(parent, rect, nullptr, m_style, m_exStyle, 0U);
}

// True only while the list is open; false without a window.
bool CAurComboBox::QueryParent()
{
  return ::IsWindow(m_hWnd) && ::SendMessageW(m_hWnd, CB_GETDROPPEDSTATE, 0, 0) == 1;
}

void CAurComboBox::Arrange(const RECT &rect, int flags)
{
  RECT cell = rect;
  // The height offered by the layout is ignored: a cell from 10 to 100 becomes 10 to 31 at the
  // preferred height of 21.
  cell.bottom = cell.top + m_preferredHeight;
  BaseImpl::Arrange(cell, flags);
}

void CAurComboBox::ResetContent()
{
  if (::IsWindow(m_hWnd))
    ::SendMessageW(m_hWnd, CB_RESETCONTENT, 0, 0);
}

int CAurComboBox::AddItem(const aur::tstring &text, DWORD value)
{
  if (!::IsWindow(m_hWnd))
    return CB_ERR;
  const auto index =
      static_cast<int>(::SendMessageW(m_hWnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
  // Negative results are passed back as they came, CB_ERR (-1) or CB_ERRSPACE (-2), so test for
  // less than zero. In a sorted list the index is the sorted position, and later additions can
  // shift it.
  if (index < 0)
    return index;
  ::SendMessageW(m_hWnd, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(value));
  return index;
}

bool CAurComboBox::GetItemText(int index, aur::tstring &text)
{
  // On failure the caller's text stays unchanged.
  if (!::IsWindow(m_hWnd) || index < 0 ||
      index >= static_cast<int>(::SendMessageW(m_hWnd, CB_GETCOUNT, 0, 0)))
    return false;
  const auto length =
      static_cast<int>(::SendMessageW(m_hWnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0));
  if (length < 0)
    return false;
  // CB_GETLBTEXTLEN does not count the terminator that CB_GETLBTEXT writes, hence the extra
  // element.
  std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
  ::SendMessageW(m_hWnd, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
  text.assign(buffer.data(), static_cast<size_t>(length));
  return true;
}

bool CAurComboBox::GetItemData(int index, DWORD &value)
{
  // The range is checked up front because CB_GETITEMDATA reports failure as -1, which as a DWORD
  // equals the legitimate value 0xFFFFFFFF.
  if (!::IsWindow(m_hWnd) || index < 0 ||
      index >= static_cast<int>(::SendMessageW(m_hWnd, CB_GETCOUNT, 0, 0)))
    return false;
  value = static_cast<DWORD>(::SendMessageW(m_hWnd, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
  return true;
}

int CAurComboBox::SelectByData(DWORD value)
{
  if (!::IsWindow(m_hWnd))
    return -1;
  const auto count = static_cast<int>(::SendMessageW(m_hWnd, CB_GETCOUNT, 0, 0));
  for (int index = 0; index < count; ++index) {
    // With duplicate values the lowest index wins. CB_SETCURSEL sends no CBN_SELCHANGE, so
    // selecting from code does not raise SelectionChanged.
    if (static_cast<DWORD>(::SendMessageW(m_hWnd, CB_GETITEMDATA, static_cast<WPARAM>(index), 0)) == value)
      return static_cast<int>(::SendMessageW(m_hWnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0));
  }
  // No match leaves the current selection as it was.
  return -1;
}

int CAurComboBox::SelectByText(const aur::tstring &text)
{
  if (!::IsWindow(m_hWnd))
    return -1;
  // Starting at -1 searches the whole list from the top; the match covers the full string but
  // ignores case.
  const auto index = static_cast<int>(::SendMessageW(m_hWnd, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                     reinterpret_cast<LPARAM>(text.c_str())));
  if (index < 0)
    return -1;
  ::SendMessageW(m_hWnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  return index;
}

// With nothing selected CB_GETCURSEL gives -1, which GetItemText rejects. An override of
// GetItemText also takes effect here.
bool CAurComboBox::GetSelectedText(aur::tstring &text)
{
  return ::IsWindow(m_hWnd) &&
         GetItemText(static_cast<int>(::SendMessageW(m_hWnd, CB_GETCURSEL, 0, 0)), text);
}

bool CAurComboBox::GetSelectedData(DWORD &value)
{
  return ::IsWindow(m_hWnd) &&
         GetItemData(static_cast<int>(::SendMessageW(m_hWnd, CB_GETCURSEL, 0, 0)), value);
}

aur::tstring CAurComboBox::GetComboText()
{
  return aur::WindowText(m_hWnd);
}

BOOL CAurComboBox::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT &lResult,
                                        DWORD dwMsgMapID)
{
  // Map 0 is the window's own message map; other ids go straight to the base.
  if (dwMsgMapID == 0) {
    switch (uMsg) {
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      ::SetBkColor(reinterpret_cast<HDC>(wParam), ::GetSysColor(COLOR_WINDOW));
      // The system owns this brush, so it must not be deleted.
      lResult = reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
      return TRUE;
    case WM_MOUSEWHEEL:
      // A closed list never turns the wheel into a new selection: the view around it scrolls.
      if (::SendMessageW(hWnd, CB_GETDROPPEDSTATE, 0, 0) == 0) {
        // The wheel message carries screen coordinates, so it can be passed to the parent without
        // conversion.
        HWND parent = ::GetParent(hWnd);
        if (::IsWindow(parent))
          ::SendMessageW(parent, uMsg, wParam, lParam);
      }
      lResult = 0;
      return TRUE;
    case OCM_COMMAND: {
      aur::CEvent<CWin32Args> *event = nullptr;
      // The notification code is in the high word. Codes without an event here leave the pointer
      // null and continue to the base.
      switch (HIWORD(wParam)) {
      case CBN_DROPDOWN:
        event = &DropDown;
        break;
      case CBN_SELCHANGE:
        event = &SelectionChanged;
        break;
      case CBN_EDITCHANGE:
        event = &EditChanged;
        break;
      default:
        break;
      }
      if (event) {
        event->Raise(CWin32Args(this));
        lResult = 0;
        return TRUE;
      }
      break;
    }
    default:
      break;
    }
  }
  return BaseImpl::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
}

CAurComboBoxOwnerDrawn::CAurComboBoxOwnerDrawn()
{
  // CBS_HASSTRINGS makes the control keep the item texts; without it GetItemText would not get a
  // string back to draw. The variable style has items measured through OCM_MEASUREITEM.
  m_style |= CBS_OWNERDRAWVARIABLE | CBS_HASSTRINGS;
}

CAurComboBoxOwnerDrawn::~CAurComboBoxOwnerDrawn() = default;

void CAurComboBoxOwnerDrawn::GetPropertySchema(std::vector<std::pair<int, char>> &list)
{
  CAurComboBox::GetPropertySchema(list);
}

void CAurComboBoxOwnerDrawn::Arrange(const RECT &rect, int flags)
{
  RECT cell = rect;
  cell.bottom = cell.top + m_dropHeight;
  // Skips CAurComboBox::Arrange on purpose, as that would cut the height back to the field. A top
  // of 10 with a drop height of 400 gives a bottom of 410.
  CAurWindow::Arrange(cell, flags);
}

void CAurComboBoxOwnerDrawn::DrawItem(const DRAWITEMSTRUCT &item)
{
  HDC dc = item.hDC;
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  ::SetDCBrushColor(dc, ::GetSysColor(selected && !disabled ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  ::FillRect(dc, &item.rcItem, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
  aur::tstring text;
  // An empty combo box is drawn with itemID 0xFFFFFFFF, which is -1 as an int: only background and
  // focus are painted then.
  if (static_cast<int>(item.itemID) >= 0 && GetItemText(static_cast<int>(item.itemID), text)) {
    const int mode = ::SetBkMode(dc, TRANSPARENT);
    // Disabled wins over selected, matching the background chosen above, so grey text never lands
    // on the highlight colour.
    const COLORREF colour = ::SetTextColor(dc, ::GetSysColor(disabled   ? COLOR_GRAYTEXT
                                                             : selected ? COLOR_HIGHLIGHTTEXT
                                                                        : COLOR_WINDOWTEXT));
    HGDIOBJ font =
        ::SelectObject(dc, m_font.GetHandle() ? m_font.GetHandle() : ::GetStockObject(DEFAULT_GUI_FONT));
    RECT textRect = item.rcItem;
    textRect.left += 2;
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &textRect,
                DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    ::SelectObject(dc, font);
    ::SetTextColor(dc, colour);
    ::SetBkMode(dc, mode);
  }
  // ODS_NOFOCUSRECT is set when Windows is hiding focus cues.
  if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT))
    ::DrawFocusRect(dc, &item.rcItem);
}

BOOL CAurComboBoxOwnerDrawn::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                                  LRESULT &lResult, DWORD dwMsgMapID)
{
  if (dwMsgMapID == 0 && uMsg == OCM_DRAWITEM && lParam) {
    DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT *>(lParam));
    lResult = TRUE;
    return TRUE;
  }
  if (dwMsgMapID == 0 && uMsg == OCM_MEASUREITEM && lParam) {
    auto *measure = reinterpret_cast<MEASUREITEMSTRUCT *>(lParam);
    HDC dc = ::GetDC(hWnd);
    // Must be the same font choice as in DrawItem, or the rows would not fit their text.
    HGDIOBJ font =
        ::SelectObject(dc, m_font.GetHandle() ? m_font.GetHandle() : ::GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    ::SelectObject(dc, font);
    ::ReleaseDC(hWnd, dc);
    // A font 13 pixels high gives rows of 15.
    measure->itemHeight = static_cast<UINT>(metrics.tmHeight + 2);
    lResult = TRUE;
    return TRUE;
  }
  return CAurComboBox::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
}

/*
 * Keeps the tab records in m_tabs and mirrors each change into the strip once the window exists,
 * so tabs can be added, edited and reordered before that. CreateNativeWindow attaches the strip
 * and gives it the image list and back colour; OnCreated then replays the records in order. From
 * there an index means the same tab in both, and edits must touch both. Messages that the bar and
 * its base leave over go to the strip, whose notifications come back reflected and are raised as
 * events.
 */
#include "ui/frames/tab_bar.h"

#include "framework/string_resource.h"

#include <algorithm>

namespace {

constexpr int kKeyCloseButton = 4;
constexpr int kKeyScrollButtons = 6;
constexpr int kKeyTabPosition = 19;

} // namespace

// --- The strip

CDotNetTabBar::CDotNetTabBar()
{
  SetBackColor(::GetSysColor(COLOR_BTNFACE));
}

// Without a window the colour is only stored. With one, the window is sent WM_SETTINGCHANGE, as
// the background brush is built in OnSettingChange and not here.
void CDotNetTabBar::SetBackColor(COLORREF colour)
{
  m_backColour = colour;
  if (GetWindow())
    ::SendMessageW(GetWindow(), WM_SETTINGCHANGE, 0, 0);
}

void CDotNetTabBar::SetEqualTabWidths(bool equal)
{
  m_equalWidths = equal;
  UpdateLayout();
}

void CDotNetTabBar::SetOutline(bool outline)
{
  if (outline == HasStripOutline())
    return;
  SetStripOutline(outline);
  Invalidate();
}

void CDotNetTabBar::SetGradient(bool gradient)
{
  if (gradient == HasGradientTabs())
    return;
  SetGradientTabs(gradient);
  Invalidate();
}

// With equal widths the usable width is shared out and the remainder dropped: 302 pixels over 4
// tabs gives 75 each, raised to kMinEqualWidth if that is larger. The count is at least 1, so an
// empty strip does not divide by zero.
int CDotNetTabBar::MeasureTab(HDC dc, int index, int usableWidth)
{
  if (!m_equalWidths)
    return CTabStrip::MeasureTab(dc, index, usableWidth);
  const unsigned count = static_cast<unsigned>(std::max(GetItemCount(), 1));
  return std::max(static_cast<int>(static_cast<unsigned>(usableWidth) / count), kMinEqualWidth);
}

void CDotNetTabBar::OnSettingChange()
{
  CTabStrip::OnSettingChange();
  // 0xFFFFFFFF stands for no colour of its own and leaves the background as the base class set it
  // up.
  if (m_backColour != 0xFFFFFFFF)
    SetBackgroundBrush(::CreateSolidBrush(m_backColour));
}

// --- The bar

ATL::CWndClassInfo &CAurTabBar::GetWndClassInfo()
{
  static ATL::CWndClassInfo info =
      AurWindowClassInfo(L"AurDotNetTabBar", CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS, COLOR_WINDOW);
  return info;
}

CAurTabBar::CAurTabBar() : m_strip(std::make_unique<CDotNetTabBar>())
{
  // Added to the bits the base class has set. They are read when the window is created, so changes
  // made before then need no window.
  m_style |=
      aur::frames::kTabStripScrollButtons | aur::frames::kTabStripBottom | aur::frames::kTabStripBoldSelected;
  SetPreferredWidth(48);
  SetPreferredHeight(24);
}

CAurTabBar::~CAurTabBar()
{
  // The window goes first: no message may reach the strip once it is deleted.
  if (::IsWindow(m_hWnd))
    ::DestroyWindow(m_hWnd);
  m_hWnd = nullptr;
  // The strip outlives the window for a few lines and must not keep the destroyed handle.
  m_strip->AttachWindow(nullptr);
  // The bar owns the list, made in Images(), and frees it only after the window that draws from it
  // has gone.
  if (m_images)
    ::ImageList_Destroy(m_images);
  m_strip.reset();
  SelectionChangedEvent.Clear();
  SelectionChangingEvent.Clear();
  TabCloseEvent.Clear();
}

bool CAurTabBar::GetIntProperty(int key, int *value)
{
  // A null pointer is refused for every key, including those the base class would answer.
  if (!value)
    return false;
  switch (key) {
  case kKeyCloseButton:
    *value = HasCloseButton();
    return true;
  case kKeyScrollButtons:
    *value = HasScrollButtons();
    return true;
  // Yields the style bit itself, so the result is 0 or kTabStripBottom rather than 0 or 1.
  case kKeyTabPosition:
    *value = GetTabPosition();
    return true;
  default:
    return CAurWindow::GetIntProperty(key, value);
  }
}

bool CAurTabBar::SetIntProperty(int key, int value)
{
  switch (key) {
  case kKeyCloseButton:
    SetCloseButton(value != 0);
    return true;
  case kKeyScrollButtons:
    SetScrollButtons(value != 0);
    return true;
  case kKeyTabPosition:
    SetTabPosition(value);
    return true;
  default:
    return CAurWindow::SetIntProperty(key, value);
  }
}

void CAurTabBar::SetBackgroundColor(COLORREF colour)
{
  CAurWindow::SetBackgroundColor(colour);
  // The default colour is translated to the strip's "no colour" value, so that no brush is made
  // from it.
  m_strip->SetBackColor(colour == kDefaultColour ? 0xFFFFFFFF : colour);
}

// m_style is updated first and serves a window created later; a live window gets the same change
// at once, and a new layout because the buttons take room from the tabs.
void CAurTabBar::SetStyleBit(DWORD bit, bool on)
{
  m_style = on ? (m_style | bit) : (m_style & ~bit);
  if (::IsWindow(m_hWnd)) {
    ModifyStyle(on ? 0 : bit, on ? bit : 0);
    m_strip->UpdateLayout();
  }
}

void CAurTabBar::SetCloseButton(bool on)
{
  SetStyleBit(aur::frames::kTabStripCloseButton, on);
}

void CAurTabBar::SetScrollButtons(bool on)
{
  SetStyleBit(aur::frames::kTabStripScrollButtons, on);
}

void CAurTabBar::SetTabPosition(int value)
{
  // The old position is cleared before the new one is merged in, so passing 0 takes the bottom bit
  // away.
  m_style = (m_style & ~aur::frames::kTabStripBottom) | static_cast<DWORD>(value);
  if (::IsWindow(m_hWnd)) {
    const bool bottom = (value & aur::frames::kTabStripBottom) != 0;
    ModifyStyle(bottom ? 0 : aur::frames::kTabStripBottom, bottom ? aur::frames::kTabStripBottom : 0);
    m_strip->UpdateLayout();
  }
}

HWND CAurTabBar::CreateNativeWindow(HWND parent)
{
  // The fallback applies only if every style bit has been cleared, as the constructor sets three.
  const DWORD style = m_style ? m_style : 0x56000000;
  HWND hwnd =
      BaseImpl::Create(parent, ATL::_U_RECT(static_cast<LPRECT>(nullptr)), nullptr, style, m_exStyle, 0U);
  if (hwnd) {
    m_strip->AttachWindow(hwnd);
    m_strip->SetImageList(m_images);
    // Looks redundant but is needed: an earlier call had no window to notify, so the same colour
    // is set again to get the brush built.
    m_strip->SetBackColor(m_strip->GetBackColor());
  }
  return hwnd;
}

void CAurTabBar::OnCreated()
{
  CAurWindow::OnCreated();
  // Appending in m_tabs order gives each tab the same index in the strip as in the records.
  for (const Tab &tab : m_tabs)
    m_strip->InsertItem(m_strip->GetItemCount(), tab.label.c_str(), tab.image, tab.colour);
}

// Creates the list on first use. If that happens before the window exists, CreateNativeWindow
// hands the list to the strip again.
HIMAGELIST CAurTabBar::Images()
{
  if (!m_images) {
    m_images = ::ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 4);
    m_strip->SetImageList(m_images);
  }
  return m_images;
}

// --- Tabs

int CAurTabBar::AddTab(const wchar_t *label, int image, LONG_PTR data, COLORREF colour)
{
  m_tabs.push_back(Tab{label ? label : L"", image, data, colour});
  const int index = GetTabCount() - 1;
  if (::IsWindow(m_hWnd))
    m_strip->InsertItem(index, m_tabs.back().label.c_str(), image, colour);
  return index;
}

// A negative index inserts at the front and one past the end appends. The selection follows its
// tab: with tab 2 selected, inserting at 1 moves it to 3, while inserting at 3 leaves it at 2.
// Returns the index actually used.
int CAurTabBar::InsertTab(int index, const wchar_t *label, int image, LONG_PTR data, COLORREF colour)
{
  Tab tab{label ? label : L"", image, data, colour};
  int selected = GetCurSel();
  const bool live = ::IsWindow(m_hWnd);
  if (!live)
    selected = -1;
  if (index < 0) {
    index = 0;
    ++selected;
  } else if (index < GetTabCount()) {
    if (index <= selected)
      ++selected;
  } else {
    index = GetTabCount();
  }
  m_tabs.insert(m_tabs.begin() + index, tab);
  if (live) {
    // The strip keeps its selected tab selected; with none, the new first tab is selected.
    m_strip->InsertItem(index, tab.label.c_str(), image, colour);
    if (selected >= 0)
      SelectTab(selected);
  }
  return index;
}

void CAurTabBar::RemoveTab(int index)
{
  if (index < 0 || index >= GetTabCount())
    return;
  // The record goes before the strip's item, so code run from within DeleteItem already sees the
  // shorter list.
  m_tabs.erase(m_tabs.begin() + index);
  if (::IsWindow(m_hWnd))
    m_strip->DeleteItem(index);
}

void CAurTabBar::RemoveAllTabs()
{
  if (::IsWindow(m_hWnd)) {
    // Here the strip is emptied first, so labels and data stay readable until it has finished.
    m_strip->ClearSelection();
    m_strip->DeleteAllItems();
  }
  m_tabs.clear();
}

void CAurTabBar::SetTabText(int index, const wchar_t *label)
{
  if (index < 0 || index >= GetTabCount())
    return;
  m_tabs[index].label = label ? label : L"";
  if (::IsWindow(m_hWnd))
    m_strip->SetItemLabel(index, m_tabs[index].label.c_str());
}

void CAurTabBar::SetTabColor(int index, COLORREF colour)
{
  if (index < 0 || index >= GetTabCount())
    return;
  m_tabs[index].colour = colour;
  if (::IsWindow(m_hWnd))
    m_strip->SetItemColour(index, colour);
}

bool CAurTabBar::GetTabColor(int index, COLORREF *colour) const
{
  if (index < 0 || index >= GetTabCount() || !colour)
    return false;
  *colour = m_tabs[index].colour;
  return true;
}

void CAurTabBar::SwapTabs(int a, int b)
{
  if (a == b || a < 0 || b < 0 || a >= GetTabCount() || b >= GetTabCount())
    return;
  std::swap(m_tabs[a], m_tabs[b]);
  if (!::IsWindow(m_hWnd))
    return;
  // Read before the strip swaps its items, since the selection has to follow the tab: with a = 1,
  // b = 3 and tab 1 selected, tab 3 is selected afterwards.
  const int selected = GetCurSel();
  m_strip->SwapItems(a, b);
  if (selected == a || selected == b) {
    // SelectTab does nothing when the index is already current, so the selection is cleared to
    // make the call below take effect.
    m_strip->ClearSelection();
    SelectTab(selected == a ? b : a);
  }
}

int CAurTabBar::GetCurSel() const
{
  // Reports 0 without a window, even when there are no tabs.
  return ::IsWindow(m_hWnd) ? m_strip->GetCurSel() : 0;
}

// Returns the index asked for, not the one the strip ends up with. Without a window the request is
// not remembered.
int CAurTabBar::SelectTab(int index)
{
  if (::IsWindow(m_hWnd) && index != m_strip->GetCurSel())
    m_strip->SetCurSel(index, true);
  return index;
}

// The match is exact and case-sensitive, and the first of several equal labels wins. A null label
// finds nothing.
int CAurTabBar::FindTabByText(const wchar_t *label) const
{
  for (int i = 0; i < GetTabCount(); ++i)
    if (label && m_tabs[i].label == label)
      return i;
  return -1;
}

int CAurTabBar::FindTabByData(LONG_PTR data) const
{
  for (int i = 0; i < GetTabCount(); ++i)
    if (m_tabs[i].data == data)
      return i;
  return -1;
}

LONG_PTR CAurTabBar::GetTabData(int index) const
{
  return index >= 0 && index < GetTabCount() ? m_tabs[index].data : 0;
}

void CAurTabBar::SetTabData(int index, LONG_PTR data)
{
  if (index >= 0 && index < GetTabCount())
    m_tabs[index].data = data;
}

const wchar_t *CAurTabBar::GetTabText(int index) const
{
  return index >= 0 && index < GetTabCount() ? m_tabs[index].label.c_str() : nullptr;
}

int CAurTabBar::HitTest(POINT screen) const
{
  if (!::IsWindow(m_hWnd) || !::ScreenToClient(m_hWnd, &screen))
    return -1;
  return m_strip->HitTest(screen);
}

int CAurTabBar::AddBitmap(HBITMAP bitmap)
{
  // Cyan pixels become transparent. The list copies the pixels, so the caller keeps the bitmap; a
  // 48-pixel-wide one adds three images, and the index of the first is returned.
  return ::ImageList_AddMasked(Images(), bitmap, RGB(0, 255, 255));
}

int CAurTabBar::AddIcon(HICON icon)
{
  // An index of -1 appends. The list keeps its own copy of the icon, which is why AddIconResource
  // can destroy its handle afterwards.
  return ::ImageList_ReplaceIcon(Images(), -1, icon);
}

int CAurTabBar::AddBitmapResource(UINT id)
{
  HBITMAP bitmap = ::LoadBitmapW(aur::GetResourceInstance(), MAKEINTRESOURCEW(id));
  if (!bitmap)
    return -1;
  const int index = AddBitmap(bitmap);
  ::DeleteObject(bitmap);
  return index;
}

int CAurTabBar::AddIconResource(UINT id)
{
  HICON icon =
      static_cast<HICON>(::LoadImageW(aur::GetResourceInstance(), MAKEINTRESOURCEW(id), IMAGE_ICON, 0, 0, 0));
  if (!icon)
    return -1;
  const int index = AddIcon(icon);
  ::DestroyIcon(icon);
  return index;
}

// --- Messages

LRESULT CAurTabBar::OnRightButtonUp(UINT, WPARAM, LPARAM, BOOL &)
{
  ::PostMessageW(m_hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_hWnd),
                 static_cast<LPARAM>(::GetMessagePos()));
  // Left handled, so DefWindowProc does not produce a second WM_CONTEXTMENU from the same click.
  return 0;
}

LRESULT CAurTabBar::OnReflectedNotify(UINT, WPARAM, LPARAM lParam, BOOL &bHandled)
{
  const auto *record = reinterpret_cast<const aur::frames::CTabStripNotify *>(lParam);
  // Notifications from other windows are passed on unhandled.
  if (!record || record->header.hwndFrom != m_hWnd) {
    bHandled = FALSE;
    return 0;
  }
  switch (record->header.code) {
  case aur::frames::kTabStripSelChanging: {
    if (!SelectionChangingEvent.HasHandlers())
      return 0;
    // The index comes from the record, as the change is still pending; what the handlers leave in
    // args.result goes back to the strip as its answer.
    CWin32Args args(this, static_cast<uint32_t>(record->item));
    SelectionChangingEvent.Raise(args);
    return args.result;
  }
  case aur::frames::kTabStripSelChange:
    SelectionChangedEvent.Raise(CWin32Args(this, static_cast<uint32_t>(GetCurSel())));
    return 0;
  case aur::frames::kTabStripClose:
    // The event carries the selected tab's index and removes nothing; the handler has to call
    // RemoveTab.
    if (HasCloseButton())
      TabCloseEvent.Raise(CWin32Args(this, static_cast<uint32_t>(GetCurSel())));
    return 0;
  default:
    bHandled = FALSE;
    return 0;
  }
}

LRESULT CAurTabBar::OnStripMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL &bHandled)
{
  LRESULT result = 0;
  // Messages sent while the window is being created arrive before the strip is attached, and go
  // unhandled to the default procedure.
  bHandled =
      m_strip && m_strip->GetWindow() == m_hWnd && m_strip->HandleMessage(uMsg, wParam, lParam, result);
  return result;
}

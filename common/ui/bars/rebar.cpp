/*
 * Hosts child windows in the bands of a native rebar control. A change to a band's child, size
 * mode or line break runs its Update, which measures the child, sends the sizes to the control,
 * shows or hides the band and has the owner share out the row widths again. Bands address the
 * control by index, so their order in m_bands must match the control's. Commands and notifications
 * from the children arrive at the rebar and are sent back to them.
 */
#include "ui/bars/rebar.h"

#include "ui/core/panel_base.h"
#include "ui/core/shading.h"

#include <algorithm>
#include <strings.h>

namespace {

constexpr UINT kBandStyle = RBBS_NOGRIPPER | RBBS_USECHEVRON;

REBARBANDINFOW BandRecord(UINT mask, UINT style)
{
  // The control checks cbSize and reads only the fields named in fMask, so the mask must cover
  // whatever the caller fills in afterwards.
  REBARBANDINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = mask;
  info.fStyle = style;
  return info;
}

} // namespace

// ---- CAurReBarBand ----

CAurReBarBand::CAurReBarBand(CAurReBar *owner, const aur::cstring &name, int index)
    : m_owner(owner), m_name(name), m_index(index)
{
}

IAurReBar *CAurReBarBand::GetReBar()
{
  return m_owner;
}

// Destroys the previous child's window but not the object, which the band does not own. Passing
// null leaves the band empty and hidden.
void CAurReBarBand::SetChild(IAurWindow *child)
{
  if (child == m_child)
    return;
  if (m_child) {
    m_child->DestroyWindow();
    m_child->SetParent(nullptr);
  }
  m_child = child;
  if (m_child)
    m_child->SetParent(m_owner);
  Update();
}

void CAurReBarBand::SetSizeMode(int mode)
{
  if (mode == m_sizeMode)
    return;
  m_sizeMode = mode;
  Update();
}

void CAurReBarBand::SetBreak(bool lineBreak)
{
  if (lineBreak == m_break)
    return;
  m_break = lineBreak;
  Update();
}

void CAurReBarBand::Maximize()
{
  // FALSE asks for all the width the row can give instead of the band's ideal width.
  if (m_owner)
    ::SendMessageW(m_owner->GetHwnd(), RB_MAXIMIZEBAND, static_cast<WPARAM>(m_index), FALSE);
}

void CAurReBarBand::Minimize()
{
  if (m_owner)
    ::SendMessageW(m_owner->GetHwnd(), RB_MINIMIZEBAND, static_cast<WPARAM>(m_index), 0);
}

void CAurReBarBand::Update()
{
  if (!m_owner)
    return;
  HWND rebar = m_owner->GetHwnd();
  // An empty band is only hidden below; a changed line break reaches the control once a child is
  // set.
  if (m_child) {
    const int menuHeight = ::GetSystemMetrics(SM_CYMENU);
    // The window has to exist before its handle goes into the band record.
    m_child->Create(rebar);
    SIZE size{0, 0};
    if (IAurLayoutableItem *item = m_child->GetLayoutItem()) {
      item->InvalidateLayout();
      item->Measure();
      size = item->GetDesiredSize();
    }
    // Bands are at least one menu line high: with a menu height of 20, a child measuring 300 by 15
    // gets a minimum height of 20 and 300 as minimum, current and ideal width.
    size.cy = std::max<LONG>(size.cy, menuHeight);
    REBARBANDINFOW info =
        BandRecord(RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_SIZE | RBBIM_IDEALSIZE,
                   kBandStyle | (m_break ? RBBS_BREAK : 0));
    info.hwndChild = m_child->GetHwnd();
    info.cxMinChild = static_cast<UINT>(std::max<LONG>(size.cx, 0));
    info.cx = info.cxMinChild;
    info.cxIdeal = info.cxMinChild;
    info.cyMinChild = static_cast<UINT>(size.cy);
    ::SendMessageW(rebar, RB_SETBANDINFOW, static_cast<WPARAM>(m_index), reinterpret_cast<LPARAM>(&info));
  }
  ::SendMessageW(rebar, RB_SHOWBAND, static_cast<WPARAM>(m_index), m_child ? TRUE : FALSE);
  m_owner->UpdateLayout();
}

// ---- CAurReBar ----

CAurReBar::CAurReBar()
{
  // RBS_FIXEDORDER keeps the control's band order fixed, which the index stored in each band
  // relies on.
  m_style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | RBS_AUTOSIZE | RBS_FIXEDORDER |
            RBS_BANDBORDERS | CCS_NODIVIDER;
}

CAurReBar::~CAurReBar()
{
  for (CAurReBarBand *band : m_bands)
    delete band;
  m_bands.clear();
}

// Names are compared without regard to case, and a known name returns its existing band. The rebar
// window must already exist, as the band is inserted by message. A new band goes last and stays
// hidden until it gets a child.
IAurReBarBand *CAurReBar::AddBand(const aur::cstring &name)
{
  for (CAurReBarBand *band : m_bands)
    if (strcasecmp(band->GetName(), name.c_str()) == 0)
      return band;
  const int index = static_cast<int>(m_bands.size());
  REBARBANDINFOW info = BandRecord(RBBIM_STYLE, kBandStyle);
  ::SendMessageW(m_hWnd, RB_INSERTBANDW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&info));
  ::SendMessageW(m_hWnd, RB_SHOWBAND, static_cast<WPARAM>(index), FALSE);
  auto *band = new CAurReBarBand(this, name, index);
  m_bands.push_back(band);
  return band;
}

void CAurReBar::UpdateLayout()
{
  // From the last band back: the first filling band met in a row takes its free width.
  bool rowNeedsFiller = true;
  for (auto it = m_bands.rbegin(); it != m_bands.rend(); ++it) {
    CAurReBarBand *band = *it;
    if (band->GetChild() && rowNeedsFiller) {
      if (band->GetSizeMode() == kAurBandFill) {
        band->Maximize();
        rowNeedsFiller = false;
      } else {
        band->Minimize();
      }
    }
    // Tested after the band itself, because a break band is the first of its row and the next one
    // visited ends the row above. For A (fill), B, C (fill, break), D, all with children and B and
    // D not filling: D is minimized, C maximized, B minimized, A maximized.
    if (band->IsBreak())
      rowNeedsFiller = true;
  }
}

HWND CAurReBar::CreateNativeWindow(HWND parent)
{
  HWND hwnd = BaseImpl::Create(parent, ATL::_U_RECT(static_cast<LPRECT>(nullptr)), nullptr, m_style,
                               m_exStyle, kAurReBarId);
  if (hwnd) {
    REBARINFO info{};
    info.cbSize = sizeof(info);
    ::SendMessageW(hwnd, RB_SETBARINFO, 0, reinterpret_cast<LPARAM>(&info));
  }
  return hwnd;
}

void CAurReBar::Measure()
{
  BaseImpl::Measure();
  if (::IsWindow(m_hWnd)) {
    const int height = static_cast<int>(::SendMessageW(m_hWnd, RB_GETBARHEIGHT, 0, 0));
    // The bar height covers all rows and only ever raises the measured height: 24 becomes 46 for a
    // bar of 46, but 60 stays.
    if (height > m_desiredHeight)
      SetDesiredSize(m_desiredWidth, height);
  }
}

void CAurReBar::InvalidateBands()
{
  for (CAurReBarBand *band : m_bands)
    if (IAurWindow *child = band->GetChild())
      if (::IsWindow(child->GetHwnd()))
        ::InvalidateRect(child->GetHwnd(), nullptr, TRUE);
}

// Compares pointers without touching the given band, so one of another rebar yields null. The name
// belongs to the band and lasts no longer than it.
const char *CAurReBar::GetBandName(IAurReBarBand *band) const
{
  for (CAurReBarBand *mine : m_bands)
    if (mine == band)
      return mine->GetName();
  return nullptr;
}

LRESULT CAurReBar::OnEraseBackground(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
{
  if (m_backgroundColour == kDefaultColour) {
    bHandled = FALSE;
    return 0;
  }
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  aur::gdi::FillShadedRectV(reinterpret_cast<HDC>(wParam), client, m_backgroundColour, 2, 1);
  // Nonzero tells Windows that the background is already erased.
  return 1;
}

LRESULT CAurReBar::OnCommand(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled)
{
  if (lParam == 0) {
    bHandled = FALSE; // menus and accelerators go the usual way
    return 0;
  }
  // A nonzero lParam is the handle of the control that sent the command, so the command is
  // reflected to it.
  return ::SendMessageW(reinterpret_cast<HWND>(lParam), OCM_COMMAND, wParam, lParam);
}

LRESULT CAurReBar::OnNotify(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled)
{
  auto *header = reinterpret_cast<NMHDR *>(lParam);
  if (!header) {
    bHandled = FALSE;
    return 0;
  }
  if (header->code == static_cast<UINT>(TTN_GETDISPINFOW)) {
    // The tooltip window's user data holds the window that supplies the text. This test precedes
    // the reflection, so the request goes there and not back to the tooltip.
    HWND target = reinterpret_cast<HWND>(::GetWindowLongPtrW(header->hwndFrom, GWLP_USERDATA));
    return ::SendMessageW(target, WM_AUR_TOOLTIP_TEXT, wParam, lParam);
  }
  // The band children's own notifications (custom draw, drop-downs) go back to them, as a
  // panel reflects them.
  if (::IsWindow(header->hwndFrom) && ::GetParent(header->hwndFrom) == m_hWnd)
    return ::SendMessageW(header->hwndFrom, OCM_NOTIFY, wParam, lParam);
  bHandled = FALSE;
  return 0;
}

/*
 * Shows the device locations the discovery engine has found and the lines it logs, in a dialog
 * with two tab pages. The engine's calls queue a CReport under m_reportsLock and post one message;
 * OnReportsWaiting then changes the lists on the window's thread. A device row keeps only the
 * names of its location, and details are read from the engine when needed. Show subscribes and
 * fills the list, Hide unsubscribes and empties it, and a subscription number keeps out late
 * reports from an earlier showing. Log lines have a sink of their own and do not depend on that
 * subscription.
 */
#include "discovery_dialog.h"

#include "common/gw/ip_address.h"
#include "framework/app_context.h"
#include "framework/log_mgr.h"
#include "framework/string_resource.h"
#include "framework/text.h"
#include "framework/version_info.h"
#include "service/findery/engine/discovery.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <fmt/format.h>
#include <fmt/xchar.h>
#include <utility>

namespace findery::ui {

namespace {

// Pairs a device type with its icon resource. Initialise loads the icons in table order, so the
// index of an entry is also its image index in the devices list.
struct DeviceTypeIcon
{
  int32_t type; // -1 ends the table and matches any type
  int icon;
};

// The entry with -1 has to stay last: the first match wins and it matches everything, so an entry
// after it could not be reached.
constexpr DeviceTypeIcon kDeviceTypeIcons[] = {{0x15, 1006}, {0x12, 1007},          {0x19, 1007},
                                               {0x20, 1007}, {0x10, 1008},          {0x1B, 1008},
                                               {0x05, 1009}, {-1, IDI_DEVICE_OTHER}};

constexpr int kLogoLeft = 642;
constexpr int kLogoTop = 5;

// Engine objects are taken with a reference and given back when the scope ends.
template <class T> struct CReleased
{
  T *object;
  // Each holder stands for exactly one reference, so it must not be copied; a copy would give the
  // same reference back twice.
  ~CReleased()
  {
    if (object)
      object->Release();
  }
};

HICON LoadSmallIcon(int id)
{
  return static_cast<HICON>(
      LoadImageW(_AtlBaseModule.GetResourceInstance(), MAKEINTRESOURCEW(id), IMAGE_ICON, 16, 16, 0));
}

// Image indexes follow the order of the ids, and AddPage and AddMessage count on it: 0 is error, 1
// warning, 2 information. The image list keeps its own copy, so each loaded icon can be destroyed
// at once.
HIMAGELIST SmallImageList(std::initializer_list<int> icons)
{
  HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 4);
  for (int id : icons) {
    HICON icon = LoadSmallIcon(id);
    ImageList_AddIcon(list, icon);
    if (icon)
      DestroyIcon(icon);
  }
  return list;
}

void InsertColumn(HWND list, int index, const wchar_t *text, int width)
{
  LVCOLUMNW column{};
  column.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
  column.fmt = LVCFMT_LEFT;
  column.cx = width;
  column.pszText = const_cast<wchar_t *>(text);
  column.iSubItem = index;
  SendMessageW(list, LVM_INSERTCOLUMNW, index, reinterpret_cast<LPARAM>(&column));
}

void SetSubItem(HWND list, int row, int column, const std::wstring &text)
{
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = row;
  item.iSubItem = column;
  item.pszText = const_cast<wchar_t *>(text.c_str());
  SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

// Columns show only in report view. Just the view type bits are replaced; the other style bits
// stay as the dialog set them.
void EnsureReportStyle(HWND list)
{
  const LONG style = GetWindowLongW(list, GWL_STYLE);
  if ((style & LVS_TYPEMASK) != LVS_REPORT)
    SetWindowLongW(list, GWL_STYLE, (style & ~LVS_TYPEMASK) | LVS_REPORT);
}

// Strips line feeds at both ends and keeps those inside. With a line feed, "ab" and a line feed,
// first is 1 and last is 2, so substr(1, 2) gives "ab". A text of line feeds alone gives an empty
// string.
std::string Trimmed(std::string text)
{
  const size_t first = text.find_first_not_of('\n');
  if (first == std::string::npos)
    return {};
  const size_t last = text.find_last_not_of('\n');
  return text.substr(first, last - first + 1);
}

// Null must not reach fmt or the constructor of a string, so it is turned into an empty text here.
const char *Text(const char *text)
{
  return text ? text : "";
}

} // namespace

// Reads the hexadecimal number before the first colon as the device type and gives the table index
// for it. "1B:x" is type 0x1B and gives 5. A name without a colon, with nothing before it, or with
// a part that is not wholly hexadecimal, such as "zz:x", keeps type -1 and falls to the last
// entry, 7.
int DeviceImageIndex(const std::wstring &instanceName)
{
  int32_t type = -1;
  const size_t colon = instanceName.find(L':');
  if (colon != std::wstring::npos && colon > 0) {
    const std::wstring part = instanceName.substr(0, colon);
    wchar_t *end = nullptr;
    const long value = wcstol(part.c_str(), &end, 16);
    if (end && *end == L'\0')
      type = static_cast<int32_t>(value);
  }
  for (size_t i = 0; i < std::size(kDeviceTypeIcons); ++i)
    if (kDeviceTypeIcons[i].type == type || kDeviceTypeIcons[i].type == -1)
      return static_cast<int>(i);
  return static_cast<int>(std::size(kDeviceTypeIcons)) - 1;
}

// --- The logo

CDiscoveryDialog::CLogo::CLogo()
{
  m_bitmap = static_cast<HBITMAP>(
      LoadImageW(_AtlBaseModule.GetResourceInstance(), MAKEINTRESOURCEW(IDB_LOGO), IMAGE_BITMAP, 0, 0, 0));
  BITMAP info{};
  if (m_bitmap && GetObjectW(m_bitmap, sizeof info, &info)) {
    m_width = info.bmWidth;
    m_height = info.bmHeight;
  }
}

CDiscoveryDialog::CLogo::~CLogo()
{
  if (m_hWnd && IsWindow())
    DestroyWindow();
  if (m_bitmap)
    DeleteObject(m_bitmap);
}

// The whole logo is painted in the erase step. Returning 1 tells Windows that the background is
// done, so it is not erased again over the picture.
LRESULT CDiscoveryDialog::CLogo::OnEraseBkgnd(UINT, WPARAM wParam, LPARAM, BOOL &)
{
  HDC dc = reinterpret_cast<HDC>(wParam);
  RECT client{};
  GetClientRect(&client);
  // ExtTextOutW with ETO_OPAQUE and no characters fills the rectangle with the background colour,
  // so no brush is needed. The device context is the caller's, hence the old colour is put back.
  const COLORREF previous = SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &client, L"", 0, nullptr);
  SetBkColor(dc, previous);
  if (m_bitmap) {
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, m_bitmap);
    // Cyan pixels of the bitmap are left out and show the dialog's colour beneath.
    TransparentBlt(dc, 0, 0, m_width, m_height, memory, 0, 0, m_width, m_height, RGB(0, 255, 255));
    // The bitmap has to be out of the memory context before that is deleted; it is painted again
    // next time, and a bitmap still selected cannot be deleted.
    SelectObject(memory, old);
    DeleteDC(memory);
  }
  return 1;
}

// --- The view

CDiscoveryDialog::CView::~CView()
{
  for (HIMAGELIST list : {m_tabImages, m_deviceImages, m_messageImages})
    if (list)
      ImageList_Destroy(list);
}

void CDiscoveryDialog::CView::Attach(HWND tabs)
{
  // Only the handle is taken over. The pages are siblings lying over the tab control, so it must
  // clip them or it would paint across them.
  m_hWnd = tabs;
  ::SetWindowLongW(tabs, GWL_STYLE, ::GetWindowLongW(tabs, GWL_STYLE) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
}

void CDiscoveryDialog::CView::Forget()
{
  // The rows' records go with the devices list, which is being destroyed with the dialog.
  if (m_devices && ::IsWindow(m_devices))
    Clear();
  // With the handles cleared, a later AddMessage returns at its first check and does not send to a
  // destroyed window.
  m_hWnd = nullptr;
  m_devices = nullptr;
  m_messages = nullptr;
}

// Needs the dialog's window and an earlier Attach, as controls are looked up in the one and pages
// placed by the other. The order of the two AddPage calls fixes the page numbers used elsewhere: 0
// for devices, 1 for messages.
void CDiscoveryDialog::CView::Initialise()
{
  HWND dialog = m_dialog->m_hWnd;
  m_tabImages = SmallImageList({IDI_LEVEL_ERROR, IDI_LEVEL_WARNING, IDI_LEVEL_INFORMATION, IDI_DEVICE_OTHER});
  SetImageList(m_tabImages);
  const WPARAM font = static_cast<WPARAM>(::SendMessageW(dialog, WM_GETFONT, 0, 0));

  m_devices = ::GetDlgItem(dialog, IDC_DEVICES);
  ::SendMessageW(m_devices, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT,
                 LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT);
  ::SendMessageW(m_devices, WM_SETFONT, font, FALSE);
  EnsureReportStyle(m_devices);
  InsertColumn(m_devices, 0, L"Name", 100);
  InsertColumn(m_devices, 1, L"Properties", 175);
  InsertColumn(m_devices, 2, L"Address", 200);
  InsertColumn(m_devices, 3, L"Interface", 200);
  m_deviceImages = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 4);
  for (const DeviceTypeIcon &entry : kDeviceTypeIcons) {
    HICON icon = LoadSmallIcon(entry.icon);
    ImageList_AddIcon(m_deviceImages, icon);
    if (icon)
      DestroyIcon(icon);
  }
  ::SendMessageW(m_devices, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(m_deviceImages));
  AddPage(m_devices, L"Devices", 3);

  m_messages = ::GetDlgItem(dialog, IDC_MESSAGES);
  ::SendMessageW(m_messages, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_DOUBLEBUFFER, LVS_EX_DOUBLEBUFFER);
  EnsureReportStyle(m_messages);
  InsertColumn(m_messages, 0, L"Messages", 600);
  ::SendMessageW(m_messages, WM_SETFONT, font, FALSE);
  m_messageImages = SmallImageList({IDI_LEVEL_ERROR, IDI_LEVEL_WARNING, IDI_LEVEL_INFORMATION});
  ::SendMessageW(m_messages, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(m_messageImages));
  ::ShowWindow(m_messages, SW_HIDE);
  AddPage(m_messages, L"Messages", -1);

  ::SendMessageW(m_hWnd, TCM_SETCURSEL, 0, 0);
  ShowSelectedPage();
}

// Adds a tab and lays the page over the control's display area. The tab goes in first, because the
// height of the tab row decides how much room is left. A negative image means a tab without one,
// as Messages has until AddMessage sets it.
void CDiscoveryDialog::CView::AddPage(HWND page, const wchar_t *text, int image)
{
  TCITEMW item{};
  item.mask = TCIF_TEXT | (image >= 0 ? TCIF_IMAGE : 0);
  item.pszText = const_cast<wchar_t *>(text);
  item.iImage = image;
  InsertItem(GetItemCount(), &item);
  m_pages.push_back(page);
  // TCM_ADJUSTRECT turns the control's full area into the part below the tabs. The pages are
  // children of the dialog, so both corners of the rectangle are then mapped from the tab
  // control's coordinates to the dialog's.
  RECT area{};
  ::GetClientRect(m_hWnd, &area);
  ::SendMessageW(m_hWnd, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  ::MapWindowPoints(m_hWnd, m_dialog->m_hWnd, reinterpret_cast<POINT *>(&area), 2);
  ::MoveWindow(page, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
}

// Does nothing until both pages exist. Any selection other than 1, including -1 for none, shows
// the devices. Both moves go in one batch, so the change is drawn in one go: the chosen page comes
// to the top and the other is hidden behind the tab control.
void CDiscoveryDialog::CView::ShowSelectedPage()
{
  if (m_pages.size() != 2)
    return;
  const int selected = GetCurSel() == 1 ? 1 : 0;
  HDWP batch = ::BeginDeferWindowPos(2);
  batch = ::DeferWindowPos(batch, m_pages[selected], HWND_TOP, 0, 0, 0, 0,
                           SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
  batch = ::DeferWindowPos(batch, m_pages[1 - selected], m_hWnd, 0, 0, 0, 0,
                           SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
  ::EndDeferWindowPos(batch);
}

// The device comes back with a reference that the caller must release; those on the engine and the
// browser are given back here. Null means that the service type or the name is not known, which is
// normal for a report about a device that has since gone.
CAurDiscoveryDevice *CDiscoveryDialog::CView::FindDevice(const char *serviceType, const char *name)
{
  CReleased<CAurDiscovery> core{CAurDiscovery::GetInstance()};
  CAurDiscoveryBrowser *browser = nullptr;
  if (!core.object->FindBrowser(serviceType, &browser) || !browser)
    return nullptr;
  CReleased<CAurDiscoveryBrowser> held{browser};
  CAurDiscoveryDevice *device = nullptr;
  if (!browser->FindDevice(name, &device))
    return nullptr;
  return device;
}

// Appends a row for each location, so the list should be empty beforehand: OnReportsWaiting clears
// it first, and Hide leaves it empty. A device with two locations gets two rows but counts once in
// m_deviceCount. Drawing is off until all rows are in.
void CDiscoveryDialog::CView::Refresh()
{
  CReleased<CAurDiscovery> core{CAurDiscovery::GetInstance()};
  m_deviceCount = 0;
  ::SendMessageW(m_devices, WM_SETREDRAW, FALSE, 0);
  std::vector<CAurDiscoveryBrowser *> browsers(core.object->GetBrowserCount());
  // The engine may change between the count and the read, so the vector is cut to the number
  // really delivered: with room for 3 and 2 returned, it ends with 2. Each pointer delivered
  // carries a reference, released in the loop.
  browsers.resize(core.object->GetBrowsers(browsers.data(), static_cast<unsigned>(browsers.size())));
  for (CAurDiscoveryBrowser *browser : browsers) {
    CReleased<CAurDiscoveryBrowser> heldBrowser{browser};
    std::vector<CAurDiscoveryDevice *> devices(browser->GetDeviceCount());
    devices.resize(browser->GetDevices(devices.data(), static_cast<unsigned>(devices.size())));
    m_deviceCount += static_cast<int32_t>(devices.size());
    for (CAurDiscoveryDevice *device : devices) {
      CReleased<CAurDiscoveryDevice> heldDevice{device};
      std::vector<CAurDiscoveryDeviceAddress> locations;
      device->GetLocations(locations);
      for (const CAurDiscoveryDeviceAddress &location : locations)
        InsertRow(device, location);
    }
  }
  ::SendMessageW(m_devices, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(m_devices, nullptr, TRUE);
  UpdateWarningIcon();
}

// The list knows nothing of the records behind lParam, so they are deleted first, while the rows
// can still be asked for them. The engine's own data is not touched.
void CDiscoveryDialog::CView::Clear()
{
  ::SendMessageW(m_devices, WM_SETREDRAW, FALSE, 0);
  const int count = static_cast<int>(::SendMessageW(m_devices, LVM_GETITEMCOUNT, 0, 0));
  for (int row = 0; row < count; ++row)
    delete RowItem(row);
  ::SendMessageW(m_devices, LVM_DELETEALLITEMS, 0, 0);
  ::SendMessageW(m_devices, WM_SETREDRAW, TRUE, 0);
}

// The record stays the property of its row. Null means that the row could not be read.
CDiscoveryDialog::CView::CItem *CDiscoveryDialog::CView::RowItem(int row) const
{
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  if (!::SendMessageW(m_devices, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)))
    return nullptr;
  return reinterpret_cast<CItem *>(item.lParam);
}

// Row numbers shift as rows go, so a location is looked up each time by service type, name and
// location key together. Gives -1 if there is no such row.
int CDiscoveryDialog::CView::FindRow(const CItem &wanted) const
{
  const int count = static_cast<int>(::SendMessageW(m_devices, LVM_GETITEMCOUNT, 0, 0));
  for (int row = 0; row < count; ++row)
    if (const CItem *item = RowItem(row); item && *item == wanted)
      return row;
  return -1;
}

void CDiscoveryDialog::CView::InsertRow(CAurDiscoveryDevice *device,
                                        const CAurDiscoveryDeviceAddress &address)
{
  const std::wstring name = aur::Utf8ToWide(device->GetName());
  // The record belongs to the row from the moment the insertion succeeds; Clear or RemoveLocation
  // deletes it. If the list refuses the row, nobody else knows the record and it is deleted here.
  auto *record = new CItem{device->GetServiceType(), device->GetName(), address.GetKey()};
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
  item.iItem = static_cast<int>(::SendMessageW(m_devices, LVM_GETITEMCOUNT, 0, 0));
  item.pszText = const_cast<wchar_t *>(name.c_str());
  item.iImage = DeviceImageIndex(name);
  item.lParam = reinterpret_cast<LPARAM>(record);
  const int row =
      static_cast<int>(::SendMessageW(m_devices, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  if (row < 0) {
    delete record;
    return;
  }
  for (int column = 1; column <= 3; ++column)
    SetSubItem(m_devices, row, column, std::wstring());
  SetRowDetails(row, address);
}

// Used for new rows and for changed ones, so each text is set even when it is empty; otherwise an
// old value would stay in view.
void CDiscoveryDialog::CView::SetRowDetails(int row, const CAurDiscoveryDeviceAddress &address)
{
  SetSubItem(m_devices, row, 1, aur::Utf8ToWide(address.txt.c_str()));
  std::wstring where;
  // Until the location is resolved there is no address to show, and the column stays empty.
  if (address.resolved) {
    aur::CIPAddress ip;
    ip.family = address.family;
    ip.port = address.port;
    std::memcpy(ip.address, address.address, sizeof ip.address);
    ip.scopeId = address.scopeId;
    where = ip.ToString();
  }
  SetSubItem(m_devices, row, 2, where);
  std::wstring properties;
  // Joins the pairs with single spaces, so a with 1 and b with 2 read a="1" b="2".
  for (const auto &[key, value] : address.properties.Items()) {
    if (!properties.empty())
      properties += L' ';
    properties += aur::Utf8ToWide(key.c_str()) + L"=\"" + value + L"\"";
  }
  SetSubItem(m_devices, row, 3, properties);
}

// Looks up a location and hands it to use while the device is still held; use must not keep the
// pointer beyond its call without a reference of its own. False means that device or location is
// no longer there and use was not called, which can happen as reports are handled later than they
// arise.
bool CDiscoveryDialog::CView::ReadLocation(
    const char *serviceType, const char *name, const char *location,
    const std::function<void(CAurDiscoveryDevice *, const CAurDiscoveryDeviceAddress &)> &use)
{
  CAurDiscoveryDevice *found = FindDevice(serviceType, name);
  if (!found)
    return false;
  CReleased<CAurDiscoveryDevice> device{found};
  CAurDiscoveryDeviceAddress address;
  if (!found->FindLocation(location, address))
    return false;
  use(found, address);
  return true;
}

void CDiscoveryDialog::CView::AddLocation(const char *serviceType, const char *name, const char *location)
{
  ReadLocation(serviceType, name, location,
               [&](CAurDiscoveryDevice *device, const CAurDiscoveryDeviceAddress &address) {
                 InsertRow(device, address);
               });
}

// The row is looked for first: without one there is nothing to update, and the engine need not be
// asked.
void CDiscoveryDialog::CView::UpdateLocation(const char *serviceType, const char *name, const char *location)
{
  const int row = FindRow(CItem{serviceType, name, location});
  if (row >= 0)
    ReadLocation(serviceType, name, location,
                 [&](CAurDiscoveryDevice *, const CAurDiscoveryDeviceAddress &address) {
                   SetRowDetails(row, address);
                 });
}

// Works from the names in the report alone, because the engine may no longer know the location.
void CDiscoveryDialog::CView::RemoveLocation(const char *serviceType, const char *name, const char *location)
{
  const int row = FindRow(CItem{serviceType, name, location});
  if (row < 0)
    return;
  // The pointer has to be fetched before the row is deleted, since it can be reached only through
  // the row.
  CItem *record = RowItem(row);
  ::SendMessageW(m_devices, LVM_DELETEITEM, row, 0);
  delete record;
}

void CDiscoveryDialog::CView::AddMessage(int32_t level, const char *text)
{
  if (!m_messages || !::IsWindow(m_messages))
    return;
  // The engine's notice, information and debug lines show as information.
  const int image = std::clamp<int32_t>(level, 0, 2);
  const std::wstring line = aur::Utf8ToWide(text);
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_IMAGE;
  item.iItem = static_cast<int>(::SendMessageW(m_messages, LVM_GETITEMCOUNT, 0, 0));
  item.pszText = const_cast<wchar_t *>(line.c_str());
  item.iImage = image;
  ::SendMessageW(m_messages, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  // The Messages tab, number 1, shows the icon of the worst level so far; a milder line later does
  // not change it back.
  if (level < m_worstLevel) {
    m_worstLevel = level;
    TCITEMW tab{};
    tab.mask = TCIF_IMAGE;
    tab.iImage = image;
    SetItem(1, &tab);
  }
  UpdateWarningIcon();
}

void CDiscoveryDialog::CView::UpdateWarningIcon()
{
  // The warning is shown only when the last Refresh counted no devices and a line of error level
  // has come in. SW_SHOWNA brings it up without activating it.
  if (HWND warning = m_dialog->m_warning)
    ::ShowWindow(warning, m_deviceCount == 0 && m_worstLevel <= 0 ? SW_SHOWNA : SW_HIDE);
}

// --- The dialog

CDiscoveryDialog::CDiscoveryDialog() : m_view(new CView(this)) {}

CDiscoveryDialog::~CDiscoveryDialog()
{
  // The engine is told to stop reporting before anything it reports to goes away. The window goes
  // next, since OnDestroy still uses the view, and the view last.
  DetachLogSink();
  Unsubscribe();
  if (m_hWnd && IsWindow())
    DestroyWindow();
  delete m_view;
}

void CDiscoveryDialog::AttachLogSink()
{
  // The flag keeps attaching and detaching in pairs, so either may be called again without effect.
  if (m_logAttached)
    return;
  m_logAttached = true;
  CAurDiscovery::AddLogSink(this);
}

void CDiscoveryDialog::DetachLogSink()
{
  if (!m_logAttached)
    return;
  m_logAttached = false;
  CAurDiscovery::RemoveLogSink(this);
}

void CDiscoveryDialog::Show()
{
  if (!m_subscribed) {
    // The engine the dialog listens to is held while it listens, so that ending the
    // subscription never has to make one.
    m_subscribedCore = CAurDiscovery::GetInstance();
    // The number is raised before the sink is added, so even the first event carries the new one.
    // Subscribing also comes before Refresh below, so a location that turns up during the reading
    // is reported and not missed.
    ++m_subscription;
    m_subscribed = true;
    m_subscribedCore->AddEventSink(this);
  }
  m_view->Refresh();
  ShowWindow(SW_SHOWNORMAL);
}

// Does nothing when not subscribed, so Hide and the destructor may both call it. The sink is
// removed before the engine is released. Raising the number makes reports still in the queue
// stale: one tagged 1 no longer counts once hiding and showing have brought the number to 3.
void CDiscoveryDialog::Unsubscribe()
{
  if (!m_subscribed)
    return;
  m_subscribedCore->RemoveEventSink(this);
  m_subscribedCore->Release();
  m_subscribedCore = nullptr;
  m_subscribed = false;
  ++m_subscription;
}

// Unsubscribing comes first, so that queued reports cannot put rows back into the emptied list.
void CDiscoveryDialog::Hide()
{
  Unsubscribe();
  m_view->Clear();
  ShowWindow(SW_HIDE);
}

void CDiscoveryDialog::SetTitle()
{
  CVersionInfo version;
  const std::wstring title = fmt::format(L"{} ({})", version.GetProductName(), version.GetFileVersion());
  ::SetWindowTextW(m_title, title.c_str());
}

LRESULT CDiscoveryDialog::OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
{
  m_title = GetDlgItem(IDC_TITLE);
  m_warning = GetDlgItem(IDC_WARNING);
  // A place of 89 by 28 pixels, from 642, 5 to 731, 33.
  RECT logo{kLogoLeft, kLogoTop, kLogoLeft + 89, kLogoTop + 28};
  m_logo.Create(m_hWnd, logo, L"Logo", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0,
                IDC_LOGO);
  m_view->Attach(GetDlgItem(IDC_TABS));
  SetTitle();
  HICON warning =
      static_cast<HICON>(LoadImageW(_AtlBaseModule.GetResourceInstance(), MAKEINTRESOURCEW(IDI_NOTHING_FOUND),
                                    IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
  ::SendMessageW(m_warning, STM_SETICON, reinterpret_cast<WPARAM>(warning), 0);
  ::ShowWindow(m_warning, SW_HIDE);
  m_view->Initialise();
  CenterWindow();
  ::SetFocus(GetDlgItem(IDCANCEL));
  // The resizing starts from the places the controls have now, so it comes after the logo and the
  // pages are laid out.
  DlgResize_Init(true, true, WS_CLIPCHILDREN);
  // Set last: from here on Queue accepts reports, and the view they go to is complete.
  m_target = m_hWnd;
  // 0 tells the dialog manager to leave the focus where it was just set.
  return 0;
}

LRESULT CDiscoveryDialog::OnDestroy(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
  // Reports are turned away before the view lets go of its controls. The message is then passed on
  // as not handled, so that the default handling still takes place.
  m_target = nullptr;
  m_view->Forget();
  bHandled = FALSE;
  return 0;
}

LRESULT CDiscoveryDialog::OnExit(WORD, WORD, HWND, BOOL &)
{
  const std::wstring text = aur::LoadString(IDS_EXIT_QUESTION);
  const std::wstring caption = aur::LoadString(IDS_EXIT_CAPTION);
  if (::MessageBoxW(m_hWnd, text.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES) {
    // Hiding ends the subscription and empties the list before the message loop is told to quit.
    Hide();
    PostQuitMessage(0);
  }
  return 0;
}

LRESULT CDiscoveryDialog::OnHide(WORD, WORD, HWND, BOOL &)
{
  Hide();
  return 0;
}

LRESULT CDiscoveryDialog::OnTabSelChange(int, LPNMHDR, BOOL &)
{
  m_view->ShowSelectedPage();
  return 0;
}

// --- Reports from the engine's threads

void CDiscoveryDialog::Queue(CReport report)
{
  // Before the dialog's window exists and after it is gone, reports are dropped.
  HWND target = m_target.load();
  if (!target)
    return;
  // Called on the engine's threads, so it touches no control. Posting is done after the lock is
  // released, and only when no message is under way: of three reports that arrive before the
  // window's thread runs, the first posts and the other two just join the queue.
  bool post = false;
  {
    std::lock_guard<std::mutex> guard(m_reportsLock);
    // A window that does not keep up must not let the queue grow without end. A log line too many
    // is only counted; a device report too many removes all device reports, which the refresh
    // replaces, while waiting log lines are kept.
    if (m_reports.size() < kMaxReports) {
      m_reports.push_back(std::move(report));
    } else if (report.kind == CReport::Kind::Log) {
      ++m_droppedLines;
    } else {
      // The devices list is read again from the engine instead.
      std::erase_if(m_reports, [](const CReport &r) { return r.kind != CReport::Kind::Log; });
      m_refreshWanted = true;
    }
    post = !m_reportPosted;
    m_reportPosted = true;
  }
  // If posting fails no message will come to reset the flag, so it is reset here. The reports stay
  // queued, and the next one tries to post again.
  if (post && !::PostMessageW(target, kReportsWaiting, 0, 0)) {
    std::lock_guard<std::mutex> guard(m_reportsLock);
    m_reportPosted = false;
  }
}

// A log report carries its line in the location field, where OnReportsWaiting reads it. Its
// subscription number is 0 and is not looked at, as log lines are shown whether or not the dialog
// is subscribed.
void CDiscoveryDialog::OnLogLine(int32_t kind, const char *line)
{
  Queue(CReport{CReport::Kind::Log, kind, {}, {}, Text(line), 0});
}

// Common path of the three location events: the event is written to the program's log at level 2,
// when there is a log manager, and then queued with the subscription number of this moment. The
// format is known only at run time, hence fmt::runtime; it must have three places for text.
void CDiscoveryDialog::LocationEvent(CReport::Kind kind, const char *format, const char *serviceType,
                                     const char *name, const char *location)
{
  if (ILogMgr *log = GetAppContext()->GetLogMgr()) {
    const std::string text =
        Trimmed(fmt::format(fmt::runtime(format), Text(serviceType), Text(name), Text(location)));
    log->Log(2, aur::Utf8ToWide(text.c_str()));
  }
  Queue(CReport{kind, 2, Text(serviceType), Text(name), Text(location), m_subscription.load()});
}

void CDiscoveryDialog::OnDeviceLocationAdded(const char *serviceType, const char *name, const char *location)
{
  LocationEvent(CReport::Kind::Added, "Add location: service_type={}, name={}, location={}\n", serviceType,
                name, location);
}

void CDiscoveryDialog::OnDeviceLocationResolved(const char *serviceType, const char *name,
                                                const char *location)
{
  LocationEvent(CReport::Kind::Resolved, "Location resolved: service_type={}, name={}, location={}\n",
                serviceType, name, location);
}

void CDiscoveryDialog::OnDeviceLocationRemoved(const char *serviceType, const char *name,
                                               const char *location)
{
  LocationEvent(CReport::Kind::Removed, "Remove location: service_type={}, name={}, location={}\n",
                serviceType, name, location);
}

// Takes the whole queue in one swap and works on it without the lock, so the engine's threads are
// not held up while lists change. The flag is cleared in the same step; a report that comes later
// therefore posts a message of its own.
LRESULT CDiscoveryDialog::OnReportsWaiting(UINT, WPARAM, LPARAM, BOOL &)
{
  std::deque<CReport> reports;
  bool refresh = false;
  size_t dropped = 0;
  {
    std::lock_guard<std::mutex> guard(m_reportsLock);
    reports.swap(m_reports);
    m_reportPosted = false;
    refresh = std::exchange(m_refreshWanted, false);
    dropped = std::exchange(m_droppedLines, 0);
  }
  // While the dialog is hidden the request is simply dropped, since the next Show reads the engine
  // anyway.
  if (refresh && m_subscribed) {
    m_view->Clear();
    m_view->Refresh();
  }
  // A batch of rows is drawn once, when it is done.
  HWND devices = m_view->Devices();
  // A single report is drawn as it comes. The list handle is null once the dialog is destroyed,
  // and then nothing is switched.
  const bool quiet = reports.size() > 1 && devices;
  if (quiet)
    ::SendMessageW(devices, WM_SETREDRAW, FALSE, 0);
  for (const CReport &report : reports) {
    if (report.kind == CReport::Kind::Log) {
      m_view->AddMessage(report.level, report.location.c_str());
      continue;
    }
    // Only a shown dialog holds rows, and only for what it subscribed to since; after a
    // refresh the engine's state already holds what the batch reports.
    if (refresh || !m_subscribed || report.subscription != m_subscription.load())
      continue;
    const char *type = report.serviceType.c_str();
    const char *name = report.name.c_str();
    const char *location = report.location.c_str();
    switch (report.kind) {
    case CReport::Kind::Added:
      m_view->AddLocation(type, name, location);
      break;
    case CReport::Kind::Resolved:
      m_view->UpdateLocation(type, name, location);
      break;
    case CReport::Kind::Removed:
      m_view->RemoveLocation(type, name, location);
      break;
    case CReport::Kind::Log:
      break;
    }
  }
  if (quiet) {
    ::SendMessageW(devices, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(devices, nullptr, TRUE);
  }
  // Added after the lines that did get through, at warning level, so the gap in the messages can
  // be seen.
  if (dropped)
    m_view->AddMessage(
        1, fmt::format("{} log lines arrived faster than they could be shown and were left out.", dropped)
               .c_str());
  return 0;
}

} // namespace findery::ui

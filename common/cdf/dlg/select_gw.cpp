/*
 * Lets the user pick a gateway found on the network, with a bit rate and a bus, or accepts a
 * wanted one by itself. Discovery's events pass through CLink to the dialog's handlers, which only
 * queue them; CLink's worker does the slow look-ups and posts the results to the dialog's thread,
 * where the list and boxes change. The list shows display names, and the remembered gateways lead
 * from those to instance names. The window starts hidden and appears at the first AllForNow or
 * when the timer fires. Detach must precede letting go of the link.
 */
#include "cdf/dlg/select_gw.h"

#include "cdf/bit_rate_names.h"
#include "cdf/messages_impl.h"
#include "discovery/device_identity.h"
#include "discovery/session_discovery.h"
#include "framework/string_resource.h"
#include "framework/text.h"
#include "ui/controls/static.h"
#include "ui/core/async_lambda.h"
#include "ui/core/panel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <cwchar>
#include <deque>
#include <iphlpapi.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>
#include <winsock2.h>
#include <ws2tcpip.h>

namespace aur::cdf {
namespace {

constexpr UINT kCaptionId = 10744;
constexpr UINT kSelectPromptId = 10745;
constexpr UINT kNameColumnId = 10746;
constexpr UINT kNoneFoundId = 10747;
constexpr UINT kSearchingForId = 10748;
constexpr UINT kSearchingForHeskId = 10749;
constexpr UINT kFoundId = 10750;
constexpr UINT kBitRateId = 10751;
constexpr UINT kBusId = 10752;
constexpr UINT kDefaultId = 10753;
constexpr UINT kBusNameId = 10755;
constexpr uint8_t kHeskType = 11;
constexpr UINT_PTR kShowTimer = 0x5347;
constexpr int kFill = 3;
// How long a bus count waits for the sessions' discovery adapter to learn of a gateway that
// the dialog's own client has just reported.
constexpr auto kAdapterCatchUp = std::chrono::milliseconds(1500);

// These three count the CLink workers still running in the whole process, not single look-ups, so
// that WaitForLookUps can wait for threads that were detached.
std::mutex g_lookUpsLock;
std::condition_variable g_lookUpsDone;
int g_lookUps = 0;

// Whether the address is one of this computer's own.
bool IsOwnAddress(uint16_t family, const uint8_t *address)
{
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  ULONG result = ERROR_BUFFER_OVERFLOW;
  // A call that finds the buffer too small puts the needed size into size, and the next round
  // allocates it. The set of adapters can grow in between, hence up to three tries. Any other
  // failure counts as not being an own address.
  for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.resize(size);
    result = ::GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST, nullptr,
                                    reinterpret_cast<IP_ADAPTER_ADDRESSES *>(buffer.data()), &size);
  }
  if (result != NO_ERROR)
    return false;
  for (auto *adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES *>(buffer.data()); adapter;
       adapter = adapter->Next)
    for (auto *unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next) {
      const SOCKADDR *own = unicast->Address.lpSockaddr;
      if (!own || own->sa_family != family)
        continue;
      // The family decides how many bytes are compared: 16 for IPv6, 4 for IPv4. An address of any
      // other family matches nothing.
      if (family == AF_INET6 &&
          std::memcmp(&reinterpret_cast<const sockaddr_in6 *>(own)->sin6_addr, address, 16) == 0)
        return true;
      if (family == AF_INET &&
          std::memcmp(&reinterpret_cast<const sockaddr_in *>(own)->sin_addr, address, 4) == 0)
        return true;
    }
  return false;
}

CAurStatic *MakeLabel(const tstring &text, int row, int column)
{
  auto *label = new CAurStatic;
  label->SetText(text.c_str());
  label->SetRow(row);
  label->SetColumn(column);
  return label;
}

CAurComboBox *MakeBox(int row)
{
  auto *box = new CAurComboBox;
  box->SetRow(row);
  box->SetColumn(1);
  box->SetHorizontalAlignment(kFill);
  box->SetHorizontalStretch(1);
  return box;
}

// Compares code units without regard to language or case, so "Z" comes before "a".
bool ComesFirst(const tstring *first, const tstring *second)
{
  return std::wcscmp(first->c_str(), second->c_str()) < 0;
}

} // namespace

// What stands between the discovery client and the dialog. The client reports to it; it hands
// events on to the dialog only while the dialog is attached, and does the look-ups that may
// block (resolves) on a worker of its own, so the dialog's thread never waits for the network.
// The worker and the dialog share it: a dialog that ends never waits for a look-up, and the
// client goes with the last of the two.
class CSelectGW::CLink final : public aur::discovery::IEventHandler,
                               public std::enable_shared_from_this<CLink>
{
public:
  CLink(CSelectGW *dialog, HWND window, std::string localHost)
      : m_dialog(dialog), m_window(window), m_localHost(std::move(localHost))
  {
  }
  ~CLink()
  {
    // Stops browsing before anything else goes; no event arrives afterwards.
    m_client.reset();
  }

  // Call it once, after a shared_ptr owns the object, since shared_from_this needs one.
  void Start()
  {
    {
      // Counted before the thread exists, so a wait that begins right after Start already sees it.
      std::lock_guard<std::mutex> guard(g_lookUpsLock);
      ++g_lookUps;
    }
    // The captured pointer keeps this object alive until Run returns, even if the dialog has
    // dropped its own.
    std::thread([self = shared_from_this()] { self->Run(); }).detach();
    // Built without holding m_queueLock, because an event that arrives during construction needs
    // that lock in Enqueue. Such early jobs stay queued until m_client is set.
    auto client =
        std::make_unique<aur::discovery::CDiscovery>(this, std::vector<std::string>{kServiceType}, true);
    std::lock_guard<std::mutex> guard(m_queueLock);
    m_client = std::move(client);
    m_changed.notify_all();
  }

  // After it returns no event reaches the dialog and nothing more is posted to it.
  void Detach()
  {
    {
      // Events hold this lock for their whole call into the dialog, so taking it waits for one in
      // progress to end.
      std::lock_guard<std::mutex> guard(m_attachLock);
      m_dialog = nullptr;
    }
    std::lock_guard<std::mutex> guard(m_queueLock);
    // The worker looks at the flag only between jobs: one already being done runs to its end, but
    // its Post then finds no dialog.
    m_stop = true;
    m_jobs.clear();
    m_changed.notify_all();
  }

  void AllForNow(const std::string &type) override
  {
    std::lock_guard<std::mutex> guard(m_attachLock);
    if (m_dialog)
      m_dialog->AllForNow(type);
  }
  void OnAdd(const std::string &type, const std::string &name, int32_t interfaceIndex) override
  {
    // The dialog's handler calls Enqueue while this lock is held, so m_attachLock comes before
    // m_queueLock; nothing may take them the other way round.
    std::lock_guard<std::mutex> guard(m_attachLock);
    if (m_dialog)
      m_dialog->OnAdd(type, name, interfaceIndex);
  }
  void OnRemove(const std::string &type, const std::string &name, int32_t interfaceIndex) override
  {
    std::lock_guard<std::mutex> guard(m_attachLock);
    if (m_dialog)
      m_dialog->OnRemove(type, name, interfaceIndex);
  }

  enum class Kind
  {
    Add,
    Remove,
    AllForNow,
    Buses
  };
  struct Job
  {
    Kind kind;
    std::string instanceName;
    int32_t interfaceIndex = 0;
  };
  // Jobs are done singly and in order of arrival, so an AllForNow reaches the dialog after the
  // adds queued before it. After Detach a job is dropped.
  void Enqueue(Job job)
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    if (m_stop)
      return;
    m_jobs.push_back(std::move(job));
    m_changed.notify_all();
  }

private:
  void Run()
  {
    for (;;) {
      Job job;
      {
        std::unique_lock<std::mutex> guard(m_queueLock);
        // Waiting for m_client as well lets Do use it without a lock: it is set once, before the
        // first job is taken.
        m_changed.wait(guard, [&] { return m_stop || (m_client && !m_jobs.empty()); });
        if (m_stop)
          break;
        job = std::move(m_jobs.front());
        m_jobs.pop_front();
      }
      // Runs with the queue unlocked, so events can be queued during a slow look-up.
      Do(job);
    }
    {
      std::lock_guard<std::mutex> guard(g_lookUpsLock);
      --g_lookUps;
      g_lookUpsDone.notify_all();
    }
  }

  void Do(const Job &job)
  {
    const tstring display = Utf8ToWide(FormatDeviceName(job.instanceName));
    switch (job.kind) {
    case Kind::Add: {
      // The resolve happens here on the worker, so the dialog receives a finished answer along
      // with the name.
      const bool local = IsLocalHesk(job.instanceName, job.interfaceIndex);
      Post([display, name = job.instanceName, local](CSelectGW &dialog) {
        dialog.AddFound(display, name, local);
      });
      break;
    }
    case Kind::Remove:
      Post([display](CSelectGW &dialog) { dialog.RemoveFound(display); });
      break;
    case Kind::AllForNow:
      Post([](CSelectGW &dialog) { dialog.OnAllForNow(); });
      break;
    case Kind::Buses: {
      const uint8_t buses = BusesOf(job.instanceName);
      Post([name = job.instanceName, buses](CSelectGW &dialog) { dialog.OnBusesKnown(name, buses); });
      break;
    }
    }
  }

  template <class F> void Post(F work)
  {
    // The lock covers both the test and the posting, so Detach cannot return between them.
    std::lock_guard<std::mutex> guard(m_attachLock);
    if (!m_dialog)
      return;
    // The closure runs only while the dialog's window exists, and so while the dialog does.
    CSelectGW *dialog = m_dialog;
    aur::PostAsyncLambda(m_window, [dialog, work] { work(*dialog); });
  }

  // A Hesk adapter is this computer's own when it is announced under this host's name from
  // an address of this host: a peer may announce any host name.
  bool IsLocalHesk(const std::string &name, int32_t interfaceIndex)
  {
    // The type is read from the name alone, which spares other devices the blocking resolve.
    if (ParseDeviceType(name) != kHeskType || !m_client)
      return false;
    aur::discovery::DetailsPtr details(m_client->Resolve(kServiceType, name, interfaceIndex));
    return details && details->GetHostName() == m_localHost &&
           IsOwnAddress(details->GetFamily(), details->GetAddress());
  }

  static uint8_t BusesOf(const std::string &name)
  {
    const auto until = std::chrono::steady_clock::now() + kAdapterCatchUp;
    for (;;) {
      const auto location = CDiscovery::Instance().GetLocation(kServiceType, name);
      // The count is asked every 100 ms until the location is valid or 1500 ms have passed; a
      // gateway still unknown then counts as having one bus.
      if (location.IsValid())
        return location.GetCANInterface();
      if (std::chrono::steady_clock::now() >= until)
        return 1;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  std::mutex m_attachLock;
  CSelectGW *m_dialog;
  HWND m_window;
  const std::string m_localHost;
  std::mutex m_queueLock;
  std::condition_variable m_changed;
  std::deque<Job> m_jobs;
  bool m_stop = false;
  std::unique_ptr<aur::discovery::CDiscovery> m_client;
};

// Lives as long as the program and is shared by all dialogs. The key is the display name in UTF-8.
// Entries stay when a gateway disappears, and looking up an unknown name with [] adds an empty
// entry. It has no lock, so keep its use on the dialog's thread.
std::map<std::string, RememberedGateway> &CSelectGW::RememberedGateways()
{
  static std::map<std::string, RememberedGateway> remembered;
  return remembered;
}

static std::string &LocalHostNameStore()
{
  static std::string name;
  return name;
}

const std::string &CSelectGW::LocalHostName()
{
  return LocalHostNameStore();
}

// True as soon as no worker is left, at once if none runs; false when the time runs out first.
bool CSelectGW::WaitForLookUps(DWORD timeoutMs)
{
  std::unique_lock<std::mutex> guard(g_lookUpsLock);
  return g_lookUpsDone.wait_for(guard, std::chrono::milliseconds(timeoutMs), [] { return g_lookUps == 0; });
}

CSelectGW::CSelectGW(const tstring &wantedName, int32_t mode, uint8_t bitRateCount, bool hideBusRow)
    : m_wantedName(wantedName), m_mode(mode), m_bitRateCount(bitRateCount)
{
  SetText(LoadString(kCaptionId).c_str());
  SetPreferredWidth(250);
  SetPreferredHeight(350);
  SetInitialShowCommand(SW_HIDE);

  auto *panel = new CAurPanel;
  panel->SetHorizontalAlignment(kFill);
  panel->SetVerticalAlignment(kFill);
  panel->SetHorizontalStretch(1);
  panel->SetVerticalStretch(1);
  panel->SetLayoutHidden(false);

  // A wanted name is shown in the search line; without one, mode 2 announces the search for a Hesk
  // adapter, and other modes show no such line.
  if (!wantedName.empty() || mode == 2) {
    const tstring searching =
        wantedName.empty() ? LoadString(kSearchingForHeskId) : FormatResource(kSearchingForId, wantedName);
    panel->AddChild(MakeLabel(searching, 0, 0));
  }
  panel->AddChild(MakeLabel(LoadString(kFoundId), 1, 0));

  m_gatewayList = new CAurListView;
  m_gatewayList->SetRow(2);
  m_gatewayList->SetHorizontalAlignment(kFill);
  m_gatewayList->SetVerticalAlignment(kFill);
  m_gatewayList->SetHorizontalStretch(1);
  m_gatewayList->SetVerticalStretch(1);
  m_gatewayList->SetView(LV_VIEW_DETAILS);
  m_gatewayList->SetShowHeader(true);
  m_gatewayList->SetSingleSelection(true);
  m_gatewayList->SetShowSelectionAlways(true);
  m_gatewayList->SetFullRowSelect(true);
  m_gatewayList->DoubleClick.Add(aur::MakeEventHandler(this, &CSelectGW::OnListDoubleClick));
  m_gatewayList->SelectionChanged.Add(aur::MakeEventHandler(this, &CSelectGW::OnListSelectionChanged));
  panel->AddChild(m_gatewayList);

  m_busRow = new CAurWindowlessPanel;
  m_busRow->SetRow(3);
  m_busRow->SetHorizontalAlignment(kFill);
  // Hiding the row does not remove its boxes: OnInitDialog still fills them and OnAccept still
  // reads them.
  m_busRow->SetVisible(!hideBusRow);
  m_busRow->AddChild(MakeLabel(LoadString(kBitRateId), 0, 0));
  m_bitRateBox = MakeBox(0);
  m_busRow->AddChild(m_bitRateBox);
  m_busRow->AddChild(MakeLabel(LoadString(kBusId), 1, 0));
  m_busBox = MakeBox(1);
  m_busRow->AddChild(m_busBox);
  panel->AddChild(m_busRow);

  m_content->AddChild(panel);
}

CSelectGW::~CSelectGW()
{
  if (m_link)
    m_link->Detach();
}

// Call it before the dialog is initialised, because only OnInitDialog turns the index into a
// selection. An index outside the table changes nothing.
void CSelectGW::SetFixedBitRate(uint8_t index)
{
  if (index >= kBitRateCount)
    return;
  m_bitRateIndex = index;
  m_bitRateFixed = true;
  m_bitRateBox->SetEnabled(false);
}

bool CSelectGW::OnInitDialog()
{
  const bool result = CAurOkCancelDialog::OnInitDialog();

  char host[260] = {};
  ::gethostname(host, sizeof host - 1);
  // The suffix gives the name the form that IsLocalHesk compares, exactly, with the host name of a
  // resolved adapter.
  LocalHostNameStore() = std::string(host) + ".local";

  // m_link must be set before Start, since the first event may come on another thread at once and
  // its handler reads m_link.
  m_link = std::make_shared<CLink>(this, m_hWnd, LocalHostNameStore());
  m_link->Start();
  ::SetTimer(m_hWnd, kShowTimer, kShowAnywayMs, nullptr);

  ::SendMessageW(m_gatewayList->GetHwnd(), WM_SETREDRAW, FALSE, 0);
  m_gatewayList->DeleteAllItems();
  m_gatewayList->GetColumns().Clear();
  m_gatewayList->GetColumns().Add(new CAurListViewColumn(kNameColumnId, CAurListViewColumn::kFitHeader, 0));
  m_gatewayList->RebuildColumns();
  ::SendMessageW(m_gatewayList->GetHwnd(), WM_SETREDRAW, TRUE, 0);

  RefreshList(tstring());

  const auto &names = BitRateNames();
  // The count is held between 1 and kBitRateCount, so a count of 0 still offers the default rate
  // and a large one cannot read past the names.
  const int count = std::min<int>(std::max<int>(m_bitRateCount, 1), kBitRateCount);
  for (int i = 0; i < count; ++i)
    m_bitRateBox->AddItem(i == 0 ? names[0] + L" " + LoadString(kDefaultId) : tstring(names[i]), 0);
  m_bitRateBox->SetCurSel(m_bitRateFixed ? m_bitRateIndex : 0);

  UpdateBusCombo();
  UpdateEnables();
  return result;
}

void CSelectGW::OnEndDialog()
{
  if (m_link) {
    // Detach comes first because discovery's handlers read m_link on their own thread; once it
    // returns none of them can be running, and the pointer may be reset.
    m_link->Detach();
    m_link.reset();
  }
  if (::IsWindow(m_hWnd))
    ::KillTimer(m_hWnd, kShowTimer);
  CAurOkCancelDialog::OnEndDialog();
}

BOOL CSelectGW::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT &lResult,
                                     DWORD dwMsgMapID)
{
  if (uMsg == WM_TIMER && wParam == kShowTimer) {
    ShowNow();
    lResult = 0;
    return TRUE;
  }
  return CAurOkCancelDialog::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
}

// --- Discovery's events, on its thread

void CSelectGW::AllForNow(const std::string &)
{
  if (::IsWindow(m_hWnd) && m_link)
    m_link->Enqueue({CLink::Kind::AllForNow, {}, 0});
}

void CSelectGW::OnAdd(const std::string &, const std::string &name, int32_t interfaceIndex)
{
  if (::IsWindow(m_hWnd) && m_link)
    m_link->Enqueue({CLink::Kind::Add, name, interfaceIndex});
}

void CSelectGW::OnRemove(const std::string &, const std::string &name, int32_t interfaceIndex)
{
  if (::IsWindow(m_hWnd) && m_link)
    m_link->Enqueue({CLink::Kind::Remove, name, interfaceIndex});
}

// --- On the dialog's thread

void CSelectGW::AddFound(const tstring &displayName, const std::string &instanceName, bool localHesk)
{
  // A name already listed is ignored and its first record kept, so each display name has one row.
  for (const tstring &found : m_foundNames)
    if (found == displayName)
      return;
  // Recorded before the refresh, which reads localHesk to choose a row, and whose selection leads
  // to a look-up of the instance name.
  RememberedGateways()[WideToUtf8String(displayName)] = RememberedGateway{localHesk, instanceName};
  m_foundNames.push_back(displayName);
  RefreshKeepingSelection();
}

void CSelectGW::RemoveFound(const tstring &displayName)
{
  m_foundNames.remove(displayName);
  RefreshKeepingSelection();
}

void CSelectGW::OnAllForNow()
{
  RefreshKeepingSelection();
  ::SetFocus(m_gatewayList->GetHwnd());
  ShowNow();
}

// Reached from the timer and from each AllForNow. Stopping the timer here makes it fire at most
// once, and a window already visible is not given the focus again.
void CSelectGW::ShowNow()
{
  ::KillTimer(m_hWnd, kShowTimer);
  if (!::IsWindowVisible(m_hWnd) || ::IsIconic(m_hWnd)) {
    ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
    ::SetFocus(m_gatewayList->GetHwnd());
  }
}

void CSelectGW::OnBusesKnown(const std::string &instanceName, uint8_t buses)
{
  // The answer is stored even when another gateway has been selected meanwhile; the bus box
  // changes only if this one is still selected.
  m_busCounts[instanceName] = buses;
  if (LookUpInstanceName(m_gatewayList->GetNextItem(-1, LVNI_SELECTED)) != instanceName)
    return;
  m_busCount = buses;
  UpdateBusCombo();
  UpdateEnables();
}

void CSelectGW::RefreshList(const tstring &keep)
{
  CAurListView &list = *m_gatewayList;
  ::SendMessageW(list.GetHwnd(), WM_SETREDRAW, FALSE, 0);
  const int wanted = static_cast<int>(m_foundNames.size());
  // Rows are added or dropped only to match the number of names, then every row is rewritten, so
  // no row keeps an old name or pointer.
  while (list.GetItemCount() > wanted)
    list.DeleteItem(list.GetItemCount() - 1);
  while (list.GetItemCount() < wanted) {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = list.GetItemCount();
    item.pszText = const_cast<wchar_t *>(L"");
    if (list.InsertItem(&item) < 0)
      break;
  }

  // The choice walks the names in order of arrival; the rows show them sorted.
  const tstring *chosen = nullptr;
  std::vector<const tstring *> sorted;
  for (const tstring &name : m_foundNames) {
    sorted.push_back(&name);
    // The last name that matches wins. With A, B, C in order of arrival, mode 0 and keep B, A is
    // taken as the first, B replaces it and C does not. In mode 1 every name matches, so C, the
    // latest, is chosen.
    if (name == keep || name == m_wantedName || m_mode == 1 || !chosen)
      chosen = &name;
    if (m_mode == 2 && RememberedGateways()[WideToUtf8String(name)].localHesk) {
      chosen = &name;
      // Making the local adapter the wanted name is what lets AutoAccept take it in mode 2, where
      // no name need have been given.
      m_wantedName = name;
    }
  }
  std::stable_sort(sorted.begin(), sorted.end(), ComesFirst);

  // Without names the list holds one disabled row with the none-found text. SelectedText and
  // LookUpInstanceName test m_foundNames so that this row is never taken for a gateway.
  if (m_foundNames.empty()) {
    list.InsertItem(0, LoadString(kNoneFoundId).c_str());
    list.SetEnabled(false);
  } else {
    int selection = 0;
    for (int row = 0; row < static_cast<int>(sorted.size()); ++row) {
      LVITEMW item{};
      item.mask = LVIF_TEXT | LVIF_PARAM;
      item.iItem = row;
      item.pszText = const_cast<wchar_t *>(sorted[row]->c_str());
      // The pointer leads into an element of m_foundNames, so it holds only while that name stays
      // listed; each change to the names must be followed by a refresh.
      item.lParam = reinterpret_cast<LPARAM>(sorted[row]->c_str());
      list.SetItem(&item);
      if (sorted[row] == chosen)
        selection = row;
    }
    list.SetItemState(-1, 0, LVIS_SELECTED);
    list.SetItemState(selection, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    list.EnsureVisible(selection, FALSE);
    list.SetEnabled(true);
  }
  ::SendMessageW(list.GetHwnd(), WM_SETREDRAW, TRUE, 0);
}

tstring CSelectGW::SelectedText()
{
  tstring text;
  const int item = m_gatewayList->GetNextItem(-1, LVNI_SELECTED);
  if (item >= 0 && !m_foundNames.empty())
    m_gatewayList->GetItemText(item, 0, text);
  return text;
}

// The steps depend on this order: the old selection is read before the rows change, and the OK
// button is enabled before AutoAccept posts a click to it.
void CSelectGW::RefreshKeepingSelection()
{
  RefreshList(SelectedText());
  UpdateEnables();
  AutoAccept();
}

std::string CSelectGW::LookUpInstanceName(int item)
{
  if (item < 0 || m_foundNames.empty())
    return std::string();
  tstring text;
  m_gatewayList->GetItemText(item, 0, text);
  return RememberedGateways()[WideToUtf8String(text)].instanceName;
}

uint8_t CSelectGW::CountBuses(const std::string &instanceName)
{
  // Without an instance name there is nothing to ask, so one bus is assumed and nothing is cached.
  if (instanceName.empty())
    return 1;
  auto known = m_busCounts.find(instanceName);
  if (known != m_busCounts.end())
    return known->second;
  // Asked once per gateway; until the answer comes the gateway counts as one bus.
  m_busCounts[instanceName] = 1;
  if (m_link)
    m_link->Enqueue({CLink::Kind::Buses, instanceName, 0});
  return 1;
}

void CSelectGW::OnListSelectionChanged(const CAurListView::CArgs &args)
{
  const int item = static_cast<int>(static_cast<INT_PTR>(args.wParam));
  const auto *change = reinterpret_cast<const NMLISTVIEW *>(args.lParam);
  // When the message carries no details the list itself is asked. A change that only removes a
  // selection is ignored, which leaves the bus count until another row is selected.
  const bool selected = change
                            ? (change->uNewState & LVIS_SELECTED) != 0
                            : item >= 0 && (m_gatewayList->GetItemState(item, LVIS_SELECTED) & LVIS_SELECTED);
  if (!selected)
    return;
  m_busCount = CountBuses(LookUpInstanceName(item));
  UpdateBusCombo();
  UpdateEnables();
}

void CSelectGW::UpdateBusCombo()
{
  const int selection = m_busBox->GetCurSel();
  if (m_busCount == 0)
    m_busCount = 1;
  while (m_busBox->GetCount() > m_busCount)
    m_busBox->DeleteString(static_cast<UINT>(m_busBox->GetCount() - 1));
  while (m_busBox->GetCount() < m_busCount) {
    const int number = m_busBox->GetCount() + 1;
    if (m_busBox->AddItem(FormatResource(kBusNameId, number), 0) < 0)
      break;
  }
  // The user's bus is kept while it still exists. Going from two buses to one with the second
  // selected, the old index 1 is no longer below the count 1, so the first bus is selected; the
  // same happens at the first filling, when nothing is selected.
  if (selection < 0 || selection >= m_busBox->GetCount())
    m_busBox->SetCurSel(0);
}

void CSelectGW::UpdateEnables()
{
  m_okButton->SetEnabled(!m_foundNames.empty());
  m_busBox->SetEnabled(m_busCount > 1);
}

// Mode 0 never accepts by itself. In the other modes the wanted name must be the selected one,
// whether the caller gave it or RefreshList found it.
void CSelectGW::AutoAccept()
{
  if (m_wantedName.empty() || m_mode == 0)
    return;
  if (SelectedText() == m_wantedName)
    ::PostMessageW(m_okButton->GetHwnd(), BM_CLICK, 0, 0);
}

void CSelectGW::OnListDoubleClick(const CAurListView::CArgs &)
{
  CAurBaseDialog::OnOK();
}

bool CSelectGW::Validate()
{
  // The text is kept in a member so that GetSelectedGateway needs no list window later. With
  // nothing selected the user is prompted and the dialog stays open.
  m_selectedText = SelectedText();
  if (!m_selectedText.empty())
    return true;
  const tstring text = LoadString(kSelectPromptId);
  ShowMessageBox(m_hWnd, text.c_str(), GetText(), nullptr, MB_ICONINFORMATION);
  return false;
}

void CSelectGW::OnAccept()
{
  CAurOkCancelDialog::OnAccept();
  // The indexes come from the boxes, so a fixed bit rate returns by way of the selection made in
  // OnInitDialog. Both count from 0: the bus shown as number 1 is index 0.
  m_bitRateIndex = static_cast<uint8_t>(m_bitRateBox->GetCurSel());
  m_canBusIndex = static_cast<uint8_t>(m_busBox->GetCurSel());
}

std::string CSelectGW::GetSelectedGateway()
{
  // Uses the text stored by Validate; before that, or for a name never recorded, the result is an
  // empty string.
  return RememberedGateways()[WideToUtf8String(m_selectedText)].instanceName;
}

bool CSelectGW::IsSelectedHesk()
{
  return ParseDeviceType(GetSelectedGateway()) == kHeskType;
}

} // namespace aur::cdf

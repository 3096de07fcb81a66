/*
 * Binds the D2XX driver at run time, keeps a list of the matching devices and wraps an opened one
 * in a handle with blocking reads and writes. Load must succeed before a refresh or an open;
 * RefreshDeviceList fills the list that GetDeviceCount and GetDeviceInfo read, and OpenByLocation
 * takes a location such as the list holds. The function table, module and lists are shared without
 * a lock, so callers must not let loading, refreshing and lookups overlap.
 */
#include "usb/ftdi.h"

#include "framework/app_context.h"
#include "framework/prefs_mgr.h"
#include "gw/traffic_log.h"
#include "usb/d2xx.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace USB::FTDI {

namespace {

// Load fills this as a plain array of pointers, so the members must stand in the order of
// kExportNames. The assertion below catches a different count, not a different order.
struct Functions
{
  PFT_W32_GetLastError GetLastError;
  PFT_W32_GetOverlappedResult GetOverlappedResult;
  PFT_W32_ReadFile ReadFile;
  PFT_W32_WriteFile WriteFile;
  PFT_W32_CloseHandle CloseHandle;
  PFT_W32_PurgeComm PurgeComm;
  PFT_W32_CreateFile CreateFile;
  PFT_W32_GetCommTimeouts GetCommTimeouts;
  PFT_W32_CancelIo CancelIo;
  PFT_GetDeviceInfoList GetDeviceInfoList;
  PFT_CreateDeviceInfoList CreateDeviceInfoList;
  PFT_SetEventNotification SetEventNotification;
};

constexpr const char *kExportNames[] = {
    "FT_W32_GetLastError",  "FT_W32_GetOverlappedResult", "FT_W32_ReadFile",
    "FT_W32_WriteFile",     "FT_W32_CloseHandle",         "FT_W32_PurgeComm",
    "FT_W32_CreateFile",    "FT_W32_GetCommTimeouts",     "FT_W32_CancelIo",
    "FT_GetDeviceInfoList", "FT_CreateDeviceInfoList",    "FT_SetEventNotification"};
static_assert(sizeof(Functions) == sizeof(kExportNames) / sizeof(kExportNames[0]) * sizeof(void *));

Functions g_ft{};
HMODULE g_module = nullptr;
std::vector<FT_DEVICE_LIST_INFO_NODE> g_nodes;
std::vector<DeviceInfo> g_devices;

constexpr const char *kLoggingPref = "findery.HeskLoggingEnabled";
constexpr const char *kTrafficLogName = "Aurik.Hesk";

// One direction of a device: its lock, its OVERLAPPED record and the driver call.
struct Side
{
  std::mutex lock;
  OVERLAPPED overlapped{};
};

// Reading and writing have a lock each, so one of each can run at the same time, and Close may
// come from another thread to end them. Release frees the object but does not close the driver's
// handle: Close must come first.
class CHandle final : public IHandle
{
public:
  explicit CHandle(FT_HANDLE handle) : m_handle(handle)
  {
    // Read when the handle is made, so a changed setting reaches adapters opened later.
    if (IPrefsMgr *prefs = GetAppContext()->GetPrefsMgr(); prefs && prefs->GetIntValue(kLoggingPref, 0) != 0)
      m_log = aur::gw::CTrafficLog::MakeOnce(kTrafficLogName);
    m_read.overlapped.hEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_write.overlapped.hEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  }
  virtual ~CHandle()
  {
    std::scoped_lock guard(m_read.lock, m_write.lock);
    for (Side *side : {&m_read, &m_write})
      if (side->overlapped.hEvent != nullptr)
        CloseHandle(side->overlapped.hEvent);
  }

  int Read(uint8_t *buffer, uint32_t length) override { return Transfer(m_read, buffer, length, true); }
  int Write(const uint8_t *buffer, uint32_t length) override
  {
    return Transfer(m_write, const_cast<uint8_t *>(buffer), length, false);
  }

  void Close() override
  {
    // The exchange lets one caller close; a second finds the invalid value and returns. It also
    // turns away transfers that have not yet loaded the handle.
    const FT_HANDLE handle = m_handle.exchange(FT_INVALID_HANDLE);
    if (handle == FT_INVALID_HANDLE)
      return;
    // A transfer that took the handle just before the exchange may issue its call after the
    // first purge: purge and cancel until both sides have let go.
    std::unique_lock<std::mutex> read(m_read.lock, std::defer_lock);
    std::unique_lock<std::mutex> write(m_write.lock, std::defer_lock);
    for (;;) {
      g_ft.PurgeComm(handle, FT_PURGE_TX_RX_ABORT);
      g_ft.CancelIo(handle);
      // A lock once gained is kept, so later rounds wait only for the other side. With both held,
      // no transfer is inside the driver when the handle is closed.
      if (read.owns_lock() || read.try_lock())
        if (write.owns_lock() || write.try_lock())
          break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    g_ft.CloseHandle(handle);
  }

  void Release() override { delete this; }

private:
  // Loops until all of length has moved and returns it, or returns -1 without telling how much
  // moved before. If a read of 10 gets 4 bytes, the next round asks for 6 at offset 4. A length of
  // 0 returns 0 without a driver call.
  int Transfer(Side &side, uint8_t *buffer, uint32_t length, bool read)
  {
    std::lock_guard guard(side.lock);
    uint32_t total = 0;
    while (total < length) {
      const FT_HANDLE handle = m_handle.load();
      if (handle == FT_INVALID_HANDLE)
        return -1;
      DWORD moved = 0;
      const BOOL done =
          read ? g_ft.ReadFile(handle, buffer + total, length - total, &moved, &side.overlapped)
               : g_ft.WriteFile(handle, buffer + total, length - total, &moved, &side.overlapped);
      if (!done && !g_ft.GetOverlappedResult(handle, &side.overlapped, &moved, TRUE))
        return -1;
      // No time-outs are set, so a completion without bytes is a driver fault: going round
      // again would spin for ever holding the lock that Close needs. A Close during the call
      // ends the transfer too.
      if (moved == 0 || moved > length - total || m_handle.load() == FT_INVALID_HANDLE)
        return -1;
      total += moved;
    }
    if (m_log)
      m_log->Write(read ? "r" : "w", buffer, total);
    return static_cast<int>(total);
  }

  std::atomic<FT_HANDLE> m_handle;
  aur::gw::CTrafficLog *m_log = nullptr;
  Side m_read;
  Side m_write;
};

} // namespace

bool Load()
{
  if (g_module != nullptr)
    return true;
  HMODULE module = LoadLibraryW(L"ftd2xx.dll");
  if (module == nullptr)
    return false;
  // A missing name leaves the table partly filled but g_module null, which keeps the refresh and
  // the open from using it.
  auto *slots = reinterpret_cast<FARPROC *>(&g_ft);
  for (const char *name : kExportNames) {
    FARPROC found = GetProcAddress(module, name);
    if (found == nullptr) {
      FreeLibrary(module);
      return false;
    }
    *slots++ = found;
  }
  g_module = module;
  return true;
}

// Handles must be closed first: CHandle calls through the table without looking at g_module.
void Unload()
{
  if (g_module == nullptr)
    return;
  FreeLibrary(g_module);
  g_module = nullptr;
}

bool IsLoaded()
{
  return g_module != nullptr;
}

int RefreshDeviceList()
{
  if (g_module == nullptr)
    return -static_cast<int>(FT_INVALID_PARAMETER);
  DWORD count = 0;
  if (const FT_STATUS status = g_ft.CreateDeviceInfoList(&count); status != FT_OK)
    return -static_cast<int>(status);
  // Cleared only after the driver has built its list: a failure before this keeps the old devices,
  // one after it leaves none.
  g_devices.clear();
  if (count == 0)
    return 0;
  g_nodes.assign(count, FT_DEVICE_LIST_INFO_NODE{});
  if (const FT_STATUS status = g_ft.GetDeviceInfoList(g_nodes.data(), &count); status != FT_OK)
    return -static_cast<int>(status);
  g_nodes.resize(std::min<size_t>(count, g_nodes.size()));
  for (const FT_DEVICE_LIST_INFO_NODE &node : g_nodes) {
    if (node.ID != kHeskDeviceId)
      continue;
    // A description that fills all 64 bytes has no zero, so the search and the copy are bounded by
    // the field.
    const char *end = static_cast<const char *>(std::memchr(node.Description, 0, sizeof node.Description));
    g_devices.push_back(
        {(node.Flags & FT_FLAGS_OPENED) != 0, node.LocId, node.ID,
         std::string(node.Description, end ? end : node.Description + sizeof node.Description)});
  }
  return 0;
}

unsigned GetDeviceCount()
{
  return static_cast<unsigned>(g_devices.size());
}

int GetDeviceInfo(unsigned index, DeviceInfo &info)
{
  if (index >= g_devices.size())
    return -static_cast<int>(FT_INVALID_PARAMETER);
  info = g_devices[index];
  return 0;
}

IHandle *OpenByLocation(uint32_t locationId)
{
  if (g_module == nullptr)
    return nullptr;
  // The location number itself is passed in place of the name pointer, which FT_OPEN_BY_LOCATION
  // tells the driver. Transfer needs the overlapped flag, as it gives an OVERLAPPED record with
  // each call.
  const FT_HANDLE handle = g_ft.CreateFile(
      reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(locationId)), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
      OPEN_EXISTING, FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL | FT_OPEN_BY_LOCATION, nullptr);
  if (handle == FT_INVALID_HANDLE || handle == nullptr)
    return nullptr;
  return new CHandle(handle);
}

} // namespace USB::FTDI

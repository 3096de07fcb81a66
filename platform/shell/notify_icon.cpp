// Shell_NotifyIconW: the table of icons by (window, id), merged field by field as the flags
// say, and handed to the notification-icon host that shows them.
#include "platform/user/notify_icon_host.h"
#include "shellapi.h"

#include <cstddef>
#include <cwchar>
#include <map>
#include <mutex>
#include <utility>

namespace {

using aur::platform::user::GetNotifyIconHost;
using aur::platform::user::NotifyIcon;

// Keeps what callers have said about each notification icon and replays it to the host, if there
// is one. Shell_NotifyIconW takes the table lock, drops icons of vanished windows, looks up the
// (window, id) pair, lets Merge change the record and lets Show pass the result on. The record is
// kept because a modify call may carry only some fields, while the host is given the complete
// icon. A record has no destructor for its icon handle, so code that erases one must destroy the
// handle first.
struct Record
{
  UINT callbackMessage{0};
  HICON icon{nullptr}; // the table's own copy
  std::wstring tip;
  bool hidden{false};
};

struct Table
{
  std::mutex lock;
  std::map<std::pair<HWND, UINT>, Record> icons;
};

// Allocated once and never deleted, so the table and its mutex outlive static destructors that
// might still remove an icon at exit.
Table &Icons()
{
  static Table *table = new Table;
  return *table;
}

// The host gets a copy of its own, as it may keep it after the table changed.
bool Show(HWND owner, UINT id, const Record &record)
{
  auto host = GetNotifyIconHost();
  if (!host)
    return false;
  // A hidden icon is taken from the host but stays in the table, so a later call can show it again
  // with its old tip and image. That counts as success.
  if (record.hidden) {
    host->RemoveIcon(owner, id);
    return true;
  }
  NotifyIcon icon{owner, id, record.callbackMessage, record.icon ? CopyIcon(record.icon) : nullptr,
                  record.tip};
  return host->ShowIcon(icon);
}

void Remove(HWND owner, UINT id)
{
  if (auto host = GetNotifyIconHost())
    host->RemoveIcon(owner, id);
}

void Merge(Record &record, const NOTIFYICONDATAW &data, bool withState)
{
  if (data.uFlags & NIF_MESSAGE)
    record.callbackMessage = data.uCallbackMessage;
  if (data.uFlags & NIF_ICON) {
    // The old handle is the table's own copy, never the caller's, so destroying it is right even
    // when the caller passes the same icon again. NIF_ICON with a null hIcon clears the image.
    if (record.icon)
      DestroyIcon(record.icon);
    record.icon = data.hIcon ? CopyIcon(data.hIcon) : nullptr;
  }
  if (data.uFlags & NIF_TIP) {
    // The caller's array may lack a terminator; the search stops one short of its end, so a
    // completely filled array loses its last character.
    const size_t n = wcsnlen(data.szTip, std::size(data.szTip) - 1);
    record.tip.assign(data.szTip, n);
  }
  // The mask says which state bits count. With NIS_HIDDEN in the mask, a state of 0 shows the
  // icon; without it the old setting stays.
  if (withState && (data.uFlags & NIF_STATE) && (data.dwStateMask & NIS_HIDDEN))
    record.hidden = (data.dwState & NIS_HIDDEN) != 0;
}

// Icons whose window is gone leave the table (and the tray).
void PurgeLocked(Table &table)
{
  // The caller must hold table.lock. erase returns the next position, so the loop advances by
  // itself only for icons that stay.
  for (auto it = table.icons.begin(); it != table.icons.end();) {
    if (IsWindow(it->first.first)) {
      ++it;
      continue;
    }
    Remove(it->first.first, it->first.second);
    if (it->second.icon)
      DestroyIcon(it->second.icon);
    it = table.icons.erase(it);
  }
}

} // namespace

BOOL WINAPI Shell_NotifyIconW(DWORD dwMessage, PNOTIFYICONDATAW lpData)
{
  // The smallest accepted structure reaches up to dwState, which covers the message, icon and tip
  // fields that Merge reads without a further check.
  if (!lpData || lpData->cbSize < offsetof(NOTIFYICONDATAW, dwState)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const NOTIFYICONDATAW &data = *lpData;
  // Fields past the caller's structure are not read.
  const bool withState = data.cbSize >= offsetof(NOTIFYICONDATAW, szInfo);
  // uVersion lies between szInfo and szInfoTitle, so a structure reaching szInfoTitle contains it.
  const bool withVersion = data.cbSize >= offsetof(NOTIFYICONDATAW, szInfoTitle);
  Table &table = Icons();
  // Held across the calls to the host as well. The mutex is not recursive, so a host must not call
  // back into this function on the same thread.
  std::lock_guard<std::mutex> guard(table.lock);
  // Must come before the lookup: it erases entries, and the iterator found below could otherwise
  // point at one of them.
  PurgeLocked(table);
  const auto key = std::make_pair(data.hWnd, data.uID);
  const auto found = table.icons.find(key);
  switch (dwMessage) {
  case NIM_ADD: {
    if (found != table.icons.end() || !IsWindow(data.hWnd))
      return FALSE;
    Record &record = table.icons[key];
    Merge(record, data, withState);
    return Show(data.hWnd, data.uID, record) ? TRUE : FALSE;
  }
  case NIM_MODIFY:
    if (found == table.icons.end())
      return FALSE;
    Merge(found->second, data, withState);
    return Show(data.hWnd, data.uID, found->second) ? TRUE : FALSE;
  case NIM_DELETE:
    if (found == table.icons.end())
      return FALSE;
    Remove(data.hWnd, data.uID);
    if (found->second.icon)
      DestroyIcon(found->second.icon);
    table.icons.erase(found);
    return TRUE;
  case NIM_SETFOCUS:
    return found != table.icons.end() ? TRUE : FALSE;
  case NIM_SETVERSION:
    // Only version 0 is accepted, and nothing is stored for it.
    return found != table.icons.end() && withVersion && data.uVersion == 0 ? TRUE : FALSE;
  default:
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
}

// Keyboard accelerator tables: a key message that matches an entry becomes a WM_COMMAND to
// the window, with 1 in the high word of wParam.
#include "windows.h"

#include <mutex>
#include <set>
#include <vector>

namespace {

// The HACCEL given to callers is the address of this object.
struct AcceleratorTable
{
  std::vector<ACCEL> entries;
};

struct Tables
{
  std::mutex mutex;
  // A handle is looked up here by its value before it is dereferenced, so a stale or null one is
  // refused without touching its memory.
  std::set<AcceleratorTable *> live;
};

Tables &AllTables()
{
  // Never deleted, so calls made while static objects are being destroyed still find the lock and
  // the set.
  static Tables *tables = new Tables;
  return *tables;
}

bool KeyDown(int key)
{
  return (GetKeyState(key) & 0x8000) != 0;
}

// Modifiers come from the key state, not from the message. A virtual-key entry needs all three
// exactly as stated: one with only FCONTROL for S does not match while Shift is also down.
bool Matches(const ACCEL &entry, const MSG &msg)
{
  const bool alt = KeyDown(VK_MENU);
  const bool control = KeyDown(VK_CONTROL);
  const bool shift = KeyDown(VK_SHIFT);
  if (entry.fVirt & FVIRTKEY) {
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN)
      return false;
    if (entry.key != static_cast<WORD>(msg.wParam))
      return false;
    return alt == ((entry.fVirt & FALT) != 0) && control == ((entry.fVirt & FCONTROL) != 0) &&
           shift == ((entry.fVirt & FSHIFT) != 0);
  }
  // Character entries: the character itself; Alt must be as the entry says.
  if (msg.message != WM_CHAR && msg.message != WM_SYSCHAR)
    return false;
  if (entry.key != static_cast<WORD>(msg.wParam))
    return false;
  // Shift and Control are not compared, because the character already reflects them: "A" and "a"
  // are different keys here.
  return alt == ((entry.fVirt & FALT) != 0);
}

} // namespace

extern "C" {

HACCEL WINAPI CreateAcceleratorTableW(LPACCEL paccel, int cAccel)
{
  if (!paccel || cAccel <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto *table = new AcceleratorTable;
  table->entries.assign(paccel, paccel + cAccel);
  Tables &tables = AllTables();
  std::lock_guard<std::mutex> lock(tables.mutex);
  tables.live.insert(table);
  return reinterpret_cast<HACCEL>(table);
}

BOOL WINAPI DestroyAcceleratorTable(HACCEL hAccel)
{
  auto *table = reinterpret_cast<AcceleratorTable *>(hAccel);
  Tables &tables = AllTables();
  {
    std::lock_guard<std::mutex> lock(tables.mutex);
    // The erase decides who deletes: of two threads destroying the same handle, one gets past this
    // point and the other gets the error.
    if (!tables.live.erase(table)) {
      SetLastError(ERROR_INVALID_ACCEL_HANDLE);
      return FALSE;
    }
  }
  delete table;
  return TRUE;
}

int WINAPI CopyAcceleratorTableW(HACCEL hAccelSrc, LPACCEL lpAccelDst, int cAccelEntries)
{
  auto *table = reinterpret_cast<AcceleratorTable *>(hAccelSrc);
  Tables &tables = AllTables();
  std::lock_guard<std::mutex> lock(tables.mutex);
  if (!tables.live.count(table)) {
    SetLastError(ERROR_INVALID_ACCEL_HANDLE);
    return 0;
  }
  const int count = static_cast<int>(table->entries.size());
  // A null destination asks for the number of entries, whatever cAccelEntries says.
  if (!lpAccelDst)
    return count;
  // With 5 entries and room for 3, the first 3 are copied and 3 is returned.
  const int copied = cAccelEntries < count ? cAccelEntries : count;
  for (int i = 0; i < copied; ++i)
    lpAccelDst[i] = table->entries[static_cast<size_t>(i)];
  return copied;
}

int WINAPI TranslateAcceleratorW(HWND hWnd, HACCEL hAccTable, LPMSG lpMsg)
{
  if (!lpMsg || !IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  WORD command = 0;
  bool found = false;
  {
    auto *table = reinterpret_cast<AcceleratorTable *>(hAccTable);
    Tables &tables = AllTables();
    std::lock_guard<std::mutex> lock(tables.mutex);
    if (!tables.live.count(table)) {
      SetLastError(ERROR_INVALID_ACCEL_HANDLE);
      return 0;
    }
    // The first matching entry wins, so the order given at creation matters.
    for (const ACCEL &entry : table->entries) {
      if (Matches(entry, *lpMsg)) {
        command = entry.cmd;
        found = true;
        break;
      }
    }
  }
  if (!found)
    return 0;
  // Sent without the table lock: the command may build or destroy tables itself.
  SendMessageW(hWnd, WM_COMMAND, MAKEWPARAM(command, 1), 0);
  // Returned whatever the window did with the command: the message is used up, and the caller
  // should not translate or dispatch it as well.
  return 1;
}

} // extern "C"

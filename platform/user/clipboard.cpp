// The process-wide clipboard: its open/owner rules, the data handles it owns, the text formats
// it converts on request and the chain of clipboard viewers.
//
// Its lock is its own and is never held while a message is sent or a window is looked up, so a
// window procedure called from here may use the clipboard again. With a share (the X display)
// the contents are the desktop's: what another program copied is read from it on request.
#include "clipboard_share.h"
#include "errhandlingapi.h"
#include "processthreadsapi.h"
#include "shared_slot.h"
#include "stringapiset.h"
#include "winbase.h"
#include "winuser.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <vector>

namespace {

struct Entry
{
  UINT format{0};
  HANDLE data{nullptr}; // null until a delayed format is rendered
  bool synthesised{false};
};

struct ClipboardState
{
  std::mutex lock;
  DWORD openThread{0};
  HWND openWindow{nullptr};
  bool changedWhileOpen{false};
  HWND owner{nullptr};
  // Formats in the order they were set; synthesised text formats follow when asked for.
  std::vector<Entry> entries;
  HWND viewer{nullptr};
  DWORD sequence{1};
  // The format the owner is asked to render, so that it may set it without opening.
  UINT rendering{0};
  DWORD renderingThread{0};
  // Another program of the desktop holds the clipboard: the entries are copies read from it.
  bool otherOwns{false};
  // Another program took the clipboard while a thread had it open: applied at the close.
  bool takenWhileOpen{false};
};

ClipboardState &State()
{
  static auto *state = new ClipboardState; // outlives late destructors that still close it
  return *state;
}

aur::platform::user::CSharedSlot<aur::platform::user::IClipboardShare> &ShareSlot()
{
  static auto *slot = new aur::platform::user::CSharedSlot<aur::platform::user::IClipboardShare>;
  return *slot;
}

bool IsTextFormat(UINT format)
{
  return format == CF_TEXT || format == CF_OEMTEXT || format == CF_UNICODETEXT;
}

// Formats whose handle is a GDI object: the window system cannot delete those, so it does not
// take them.
bool IsGdiObjectFormat(UINT format)
{
  return format == CF_BITMAP || format == CF_PALETTE || format == CF_ENHMETAFILE || format == CF_DSPBITMAP ||
         format == CF_DSPENHMETAFILE || (format >= CF_GDIOBJFIRST && format <= CF_GDIOBJLAST);
}

// Private formats are freed by their owner on WM_DESTROYCLIPBOARD; an owner-display format has
// no data.
bool OwnsHandle(UINT format)
{
  return format != CF_OWNERDISPLAY && !(format >= CF_PRIVATEFIRST && format <= CF_PRIVATELAST);
}

void FreeEntries(std::vector<Entry> &entries)
{
  for (const Entry &entry : entries)
    if (entry.data && OwnsHandle(entry.format))
      GlobalFree(entry.data);
  entries.clear();
}

Entry *FindEntry(ClipboardState &state, UINT format)
{
  const auto it = std::find_if(state.entries.begin(), state.entries.end(),
                               [format](const Entry &e) { return e.format == format; });
  return it == state.entries.end() ? nullptr : &*it;
}

// The text format another one is made from: the first one set by a program.
const Entry *TextSource(const ClipboardState &state)
{
  for (const Entry &entry : state.entries)
    if (!entry.synthesised && IsTextFormat(entry.format))
      return &entry;
  return nullptr;
}

// What the clipboard offers: the formats set, then the text formats it can make.
std::vector<UINT> OfferedFormats(const ClipboardState &state)
{
  std::vector<UINT> formats;
  for (const Entry &entry : state.entries)
    if (!entry.synthesised)
      formats.push_back(entry.format);
  if (TextSource(state))
    for (UINT text : {CF_UNICODETEXT, CF_TEXT, CF_OEMTEXT})
      if (std::find(formats.begin(), formats.end(), text) == formats.end())
        formats.push_back(text);
  return formats;
}

bool IsOpenedByCaller(const ClipboardState &state)
{
  return state.openThread != 0 && state.openThread == GetCurrentThreadId();
}

// The clipboard's first use starts the desktop's share (it may say that another program holds
// the clipboard). Called without the lock.
void Touch()
{
  if (std::shared_ptr<aur::platform::user::IClipboardShare> share = ShareSlot().Get())
    share->Watch();
}

// What the clipboard offers now, asking the desktop when another program holds it. Called
// without the lock.
std::vector<UINT> Offered(ClipboardState &state)
{
  Touch();
  std::unique_lock guard(state.lock);
  if (!state.otherOwns)
    return OfferedFormats(state);
  guard.unlock();
  std::vector<UINT> formats;
  if (std::shared_ptr<aur::platform::user::IClipboardShare> share = ShareSlot().Get())
    formats = share->OtherFormats();
  if (std::find(formats.begin(), formats.end(), UINT(CF_UNICODETEXT)) != formats.end())
    for (UINT text : {CF_TEXT, CF_OEMTEXT})
      if (std::find(formats.begin(), formats.end(), text) == formats.end())
        formats.push_back(text);
  return formats;
}

HANDLE BlockOf(const std::string &bytes)
{
  HANDLE block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!block)
    return nullptr;
  if (void *out = GlobalLock(block)) {
    if (!bytes.empty())
      std::memcpy(out, bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
  }
  GlobalFree(block);
  return nullptr;
}

// Reads a format of another program's clipboard into an entry of ours, which keeps the handle
// valid until the clipboard changes. Text formats are read as Unicode text and made from it.
const Entry *ReadFromOther(ClipboardState &state, std::unique_lock<std::mutex> &guard, UINT format)
{
  const UINT asked = IsTextFormat(format) ? CF_UNICODETEXT : format;
  if (const Entry *entry = FindEntry(state, asked))
    return entry;
  const DWORD sequence = state.sequence;
  guard.unlock();
  std::optional<std::string> bytes;
  if (std::shared_ptr<aur::platform::user::IClipboardShare> share = ShareSlot().Get())
    bytes = share->OtherData(asked);
  HANDLE block = bytes ? BlockOf(*bytes) : nullptr;
  guard.lock();
  if (!block)
    return nullptr;
  // The clipboard changed while the other program answered: the answer is out of date.
  if (state.sequence != sequence || !state.otherOwns || FindEntry(state, asked)) {
    GlobalFree(block);
    return FindEntry(state, asked);
  }
  state.entries.push_back(Entry{asked, block, false});
  return &state.entries.back();
}

UINT CodePageOf(UINT format)
{
  return format == CF_OEMTEXT ? CP_OEMCP : CP_ACP;
}

// The text of a block up to its terminator, never past the block's size.
bool ReadWide(HANDLE block, UINT format, std::wstring &text)
{
  const SIZE_T bytes = GlobalSize(block);
  const void *data = GlobalLock(block);
  if (!data)
    return false;
  bool ok = true;
  if (format == CF_UNICODETEXT) {
    const auto *wide = static_cast<const WCHAR *>(data);
    text.assign(wide, wcsnlen(wide, bytes / sizeof(WCHAR)));
  } else {
    const auto *narrow = static_cast<const char *>(data);
    const int length = static_cast<int>(strnlen(narrow, bytes));
    text.clear();
    if (length > 0) {
      const int units = MultiByteToWideChar(CodePageOf(format), 0, narrow, length, nullptr, 0);
      text.resize(static_cast<size_t>(units));
      ok = units > 0 &&
           MultiByteToWideChar(CodePageOf(format), 0, narrow, length, text.data(), units) == units;
    }
  }
  GlobalUnlock(block);
  return ok;
}

HANDLE MakeBlock(UINT format, const std::wstring &text)
{
  if (format == CF_UNICODETEXT) {
    HANDLE block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(WCHAR));
    if (auto *out = static_cast<WCHAR *>(GlobalLock(block))) {
      std::wmemcpy(out, text.c_str(), text.size() + 1);
      GlobalUnlock(block);
    }
    return block;
  }
  int bytes = 0;
  if (!text.empty()) {
    bytes = WideCharToMultiByte(CodePageOf(format), 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
    if (bytes <= 0)
      return nullptr;
  }
  HANDLE block = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(bytes) + 1);
  if (auto *out = static_cast<char *>(GlobalLock(block))) {
    if (bytes > 0)
      WideCharToMultiByte(CodePageOf(format), 0, text.data(), static_cast<int>(text.size()), out, bytes,
                          nullptr, nullptr);
    out[bytes] = '\0';
    GlobalUnlock(block);
  }
  return block;
}

bool IsLiveWindow(HWND hwnd)
{
  return hwnd && IsWindow(hwnd);
}

// Asks the owner to render a delayed format; the data it sets, if any, is then in the entry.
HANDLE RenderDelayed(ClipboardState &state, std::unique_lock<std::mutex> &guard, UINT format)
{
  const HWND owner = state.owner;
  if (state.rendering != 0)
    return nullptr; // one rendering at a time; a nested request finds nothing
  guard.unlock();
  const bool live = IsLiveWindow(owner);
  guard.lock();
  if (!live || state.owner != owner)
    return nullptr;
  state.rendering = format;
  state.renderingThread = GetWindowThreadProcessId(owner, nullptr);
  guard.unlock();
  SendMessageW(owner, WM_RENDERFORMAT, format, 0);
  guard.lock();
  state.rendering = 0;
  state.renderingThread = 0;
  const Entry *entry = FindEntry(state, format);
  return entry ? entry->data : nullptr;
}

HANDLE DataOf(ClipboardState &state, std::unique_lock<std::mutex> &guard, UINT format)
{
  if (state.otherOwns && !FindEntry(state, format) && !ReadFromOther(state, guard, format))
    return nullptr;
  if (Entry *entry = FindEntry(state, format)) {
    if (entry->data || entry->synthesised)
      return entry->data;
    return RenderDelayed(state, guard, format);
  }
  if (!IsTextFormat(format))
    return nullptr;
  const Entry *source = TextSource(state);
  if (!source)
    return nullptr;
  const UINT sourceFormat = source->format;
  HANDLE sourceData = source->data ? source->data : RenderDelayed(state, guard, sourceFormat);
  if (!sourceData)
    return nullptr;
  std::wstring text;
  if (!ReadWide(sourceData, sourceFormat, text))
    return nullptr;
  HANDLE made = MakeBlock(format, text);
  if (!made)
    return nullptr;
  // A rendering while the lock was free may have set the format meanwhile.
  if (Entry *entry = FindEntry(state, format)) {
    GlobalFree(made);
    return entry->data;
  }
  state.entries.push_back(Entry{format, made, true});
  return made;
}

} // namespace

extern "C" {

BOOL WINAPI OpenClipboard(HWND hWndNewOwner)
{
  if (hWndNewOwner && !IsWindow(hWndNewOwner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  Touch();
  ClipboardState &state = State();
  std::lock_guard guard(state.lock);
  const DWORD self = GetCurrentThreadId();
  if (state.openThread != 0 && state.openThread != self) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  state.openThread = self;
  state.openWindow = hWndNewOwner;
  return TRUE;
}

BOOL WINAPI CloseClipboard(void)
{
  ClipboardState &state = State();
  std::unique_lock guard(state.lock);
  if (!IsOpenedByCaller(state)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  const bool changed = state.changedWhileOpen;
  const bool claim = changed && !state.otherOwns;
  const bool taken = state.takenWhileOpen;
  state.openThread = 0;
  state.openWindow = nullptr;
  state.changedWhileOpen = false;
  state.takenWhileOpen = false;
  const HWND viewer = state.viewer;
  guard.unlock();
  if (claim)
    if (std::shared_ptr<aur::platform::user::IClipboardShare> share = ShareSlot().Get())
      share->Claim();
  // Not a blocking send: a viewer on a busy thread must not stall the program that copied.
  if (changed && IsLiveWindow(viewer))
    SendNotifyMessageW(viewer, WM_DRAWCLIPBOARD, 0, 0);
  // What another program did while the clipboard was open is newer than this close.
  if (taken)
    aur::platform::user::ClipboardTakenByOther();
  return TRUE;
}

BOOL WINAPI EmptyClipboard(void)
{
  ClipboardState &state = State();
  std::unique_lock guard(state.lock);
  if (!IsOpenedByCaller(state)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  const HWND previousOwner = state.owner;
  std::vector<Entry> old;
  old.swap(state.entries);
  state.owner = state.openWindow;
  state.changedWhileOpen = true;
  state.otherOwns = false;
  state.takenWhileOpen = false;
  ++state.sequence;
  guard.unlock();
  // The old owner hears of it before its data goes, so that it can free what it keeps itself.
  if (IsLiveWindow(previousOwner))
    SendMessageW(previousOwner, WM_DESTROYCLIPBOARD, 0, 0);
  FreeEntries(old);
  return TRUE;
}

HANDLE WINAPI SetClipboardData(UINT uFormat, HANDLE hMem)
{
  if (uFormat == 0 || IsGdiObjectFormat(uFormat)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ClipboardState &state = State();
  std::unique_lock guard(state.lock);
  const bool rendering = state.rendering == uFormat && state.renderingThread == GetCurrentThreadId();
  if (!IsOpenedByCaller(state) && !rendering) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  // A format set again keeps its place; text made from the old text is out of date.
  std::vector<Entry> kept;
  std::vector<Entry> replaced;
  bool placed = false;
  for (const Entry &e : state.entries) {
    const bool stale =
        e.format == uFormat || (IsTextFormat(uFormat) && e.synthesised && IsTextFormat(e.format));
    if (!stale) {
      kept.push_back(e);
      continue;
    }
    if (e.data != hMem)
      replaced.push_back(e);
    if (e.format == uFormat && !e.synthesised && !placed) {
      kept.push_back(Entry{uFormat, hMem, false});
      placed = true;
    }
  }
  if (!placed)
    kept.push_back(Entry{uFormat, hMem, false});
  state.entries.swap(kept);
  if (!rendering)
    state.changedWhileOpen = true;
  // Data set without emptying first joins what was read from another program, and is ours.
  state.otherOwns = false;
  state.takenWhileOpen = false;
  ++state.sequence;
  guard.unlock();
  FreeEntries(replaced);
  if (!hMem)
    SetLastError(ERROR_SUCCESS);
  return hMem;
}

HANDLE WINAPI GetClipboardData(UINT uFormat)
{
  ClipboardState &state = State();
  std::unique_lock guard(state.lock);
  if (!IsOpenedByCaller(state)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  return DataOf(state, guard, uFormat);
}

BOOL WINAPI IsClipboardFormatAvailable(UINT format)
{
  const std::vector<UINT> formats = Offered(State());
  return std::find(formats.begin(), formats.end(), format) != formats.end() ? TRUE : FALSE;
}

int WINAPI CountClipboardFormats(void)
{
  return static_cast<int>(Offered(State()).size());
}

UINT WINAPI EnumClipboardFormats(UINT format)
{
  ClipboardState &state = State();
  {
    std::lock_guard guard(state.lock);
    if (!IsOpenedByCaller(state)) {
      SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
      return 0;
    }
  }
  const std::vector<UINT> formats = Offered(state);
  auto next = formats.begin();
  if (format != 0) {
    next = std::find(formats.begin(), formats.end(), format);
    if (next != formats.end())
      ++next;
  }
  SetLastError(ERROR_SUCCESS);
  return next == formats.end() ? 0 : *next;
}

int WINAPI GetPriorityClipboardFormat(UINT *paFormatPriorityList, int cFormats)
{
  const std::vector<UINT> formats = Offered(State());
  if (formats.empty())
    return 0;
  for (int i = 0; paFormatPriorityList && i < cFormats; ++i)
    if (std::find(formats.begin(), formats.end(), paFormatPriorityList[i]) != formats.end())
      return static_cast<int>(paFormatPriorityList[i]);
  return -1;
}

UINT WINAPI RegisterClipboardFormatW(LPCWSTR lpszFormat)
{
  // One atom space with the registered window messages, as the callers of both expect.
  return RegisterWindowMessageW(lpszFormat);
}

HWND WINAPI GetClipboardOwner(void)
{
  ClipboardState &state = State();
  std::unique_lock guard(state.lock);
  const HWND owner = state.owner;
  guard.unlock();
  return IsLiveWindow(owner) ? owner : nullptr;
}

HWND WINAPI GetOpenClipboardWindow(void)
{
  ClipboardState &state = State();
  std::lock_guard guard(state.lock);
  return state.openThread ? state.openWindow : nullptr;
}

DWORD WINAPI GetClipboardSequenceNumber(void)
{
  ClipboardState &state = State();
  std::lock_guard guard(state.lock);
  return state.sequence;
}

HWND WINAPI SetClipboardViewer(HWND hWndNewViewer)
{
  if (!IsWindow(hWndNewViewer)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  ClipboardState &state = State();
  std::unique_lock guard(state.lock);
  const HWND previous = state.viewer;
  state.viewer = hWndNewViewer;
  guard.unlock();
  Touch();
  // The new viewer learns at once what the clipboard holds.
  SendNotifyMessageW(hWndNewViewer, WM_DRAWCLIPBOARD, 0, 0);
  SetLastError(ERROR_SUCCESS);
  return previous;
}

HWND WINAPI GetClipboardViewer(void)
{
  ClipboardState &state = State();
  std::unique_lock guard(state.lock);
  const HWND viewer = state.viewer;
  guard.unlock();
  return IsLiveWindow(viewer) ? viewer : nullptr;
}

BOOL WINAPI ChangeClipboardChain(HWND hWndRemove, HWND hWndNewNext)
{
  ClipboardState &state = State();
  std::unique_lock guard(state.lock);
  const HWND first = state.viewer;
  if (!first)
    return FALSE;
  if (first == hWndRemove) {
    state.viewer = hWndNewNext;
    return FALSE;
  }
  guard.unlock();
  if (!IsLiveWindow(first))
    return FALSE;
  return SendMessageW(first, WM_CHANGECBCHAIN, reinterpret_cast<WPARAM>(hWndRemove),
                      reinterpret_cast<LPARAM>(hWndNewNext)) != 0
             ? TRUE
             : FALSE;
}

} // extern "C"

namespace aur::platform::user {

void SetClipboardShare(std::shared_ptr<IClipboardShare> share)
{
  ShareSlot().Set(std::move(share));
}

std::shared_ptr<IClipboardShare> GetClipboardShare()
{
  return ShareSlot().Get();
}

void ClipboardTakenByOther()
{
  ClipboardState &state = State();
  std::unique_lock guard(state.lock);
  if (state.openThread != 0) {
    state.takenWhileOpen = true;
    return;
  }
  const HWND previousOwner = state.otherOwns ? nullptr : state.owner;
  std::vector<Entry> old;
  old.swap(state.entries);
  state.owner = nullptr;
  state.otherOwns = true;
  ++state.sequence;
  const HWND viewer = state.viewer;
  guard.unlock();
  // Told without waiting: the share's thread must not stall on a busy window.
  if (IsLiveWindow(previousOwner))
    SendNotifyMessageW(previousOwner, WM_DESTROYCLIPBOARD, 0, 0);
  FreeEntries(old);
  if (IsLiveWindow(viewer))
    SendNotifyMessageW(viewer, WM_DRAWCLIPBOARD, 0, 0);
}

std::vector<UINT> ClipboardFormatsForOther()
{
  ClipboardState &state = State();
  std::lock_guard guard(state.lock);
  if (state.otherOwns)
    return {};
  return OfferedFormats(state);
}

std::optional<std::string> ClipboardBytesForOther(UINT format)
{
  ClipboardState &state = State();
  std::unique_lock guard(state.lock);
  if (state.otherOwns)
    return std::nullopt;
  const Entry *entry = FindEntry(state, format);
  HANDLE data = nullptr;
  if (entry)
    data = entry->data;
  else if (IsTextFormat(format) && TextSource(state) && TextSource(state)->data)
    data = DataOf(state, guard, format);
  if (!data)
    return std::nullopt;
  const SIZE_T size = GlobalSize(data);
  const void *bytes = GlobalLock(data);
  if (!bytes)
    return std::nullopt;
  std::string copy(static_cast<const char *>(bytes), size);
  GlobalUnlock(data);
  return copy;
}

} // namespace aur::platform::user

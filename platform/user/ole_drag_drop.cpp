// OLE drag and drop: drop targets registered per window, the modal loop of DoDragDrop over
// our own windows and, through the presenter, over other programs' windows, and the simple
// data object that carries what another program drags over ours.
#include "drop_targets.h"
#include "platform/com/unknown_impl.h"
#include "platform/user/presenter.h"
#include "send_message.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

namespace aur::platform::user {

namespace {

// May be null; Feedback then leaves the cursor as it is.
std::atomic<DragCursorLoader> g_cursorLoader{nullptr};

// --- The registrations

struct Registrations
{
  // Guards the map, whose entries hold one reference to their target each. RegisterDragDrop adds
  // that reference; RevokeDragDrop and ForgetDeadWindows give it back.
  std::mutex lock;
  std::map<HWND, IDropTarget *> targets;
};

Registrations &Registered()
{
  // Never destroyed, so a target revoked while the program's statics are torn down still finds the
  // map.
  static Registrations *registrations = new Registrations;
  return *registrations;
}

// The target registered on the window, with a reference for the caller; null for none.
IDropTarget *TargetOf(HWND hwnd)
{
  Registrations &r = Registered();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.targets.find(hwnd);
  if (it == r.targets.end())
    return nullptr;
  // Added while the lock is held: otherwise a revoke on another thread could release the last
  // reference first.
  it->second->AddRef();
  return it->second;
}

// The window at the screen point, or the first of its parents, that has a target.
IDropTarget *TargetAt(POINT screenPoint, HWND &window)
{
  // Walks up from the innermost window, so a child's own target goes before its parent's. The
  // caller must release the target it gets.
  for (HWND hwnd = WindowFromPoint(screenPoint); hwnd; hwnd = GetAncestor(hwnd, GA_PARENT)) {
    if (IDropTarget *target = TargetOf(hwnd)) {
      window = hwnd;
      return target;
    }
  }
  window = nullptr;
  return nullptr;
}

// Registrations of windows that went without revoking them are dropped when seen.
void ForgetDeadWindows()
{
  std::vector<IDropTarget *> gone;
  {
    Registrations &r = Registered();
    std::lock_guard<std::mutex> guard(r.lock);
    for (auto it = r.targets.begin(); it != r.targets.end();) {
      if (!IsWindow(it->first)) {
        gone.push_back(it->second);
        it = r.targets.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Released after the lock is let go, because the last release runs the target's own code, which
  // may come back to the registrations.
  for (IDropTarget *target : gone)
    target->Release();
}

DWORD KeyState()
{
  DWORD keys = 0;
  const std::pair<int, DWORD> map[] = {{VK_LBUTTON, MK_LBUTTON}, {VK_RBUTTON, MK_RBUTTON},
                                       {VK_MBUTTON, MK_MBUTTON}, {VK_SHIFT, MK_SHIFT},
                                       {VK_CONTROL, MK_CONTROL}, {VK_MENU, MK_ALT}};
  for (const auto &[vk, bit] : map)
    if (GetKeyState(vk) < 0)
      keys |= bit;
  return keys;
}

// What a target answered, among what the source allows: one effect, chosen by the keys
// where the target left several.
DWORD Resolve(DWORD answered, DWORD allowed, DWORD keys)
{
  const DWORD both = answered & allowed & (DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);
  // Clearing the lowest bit leaves 0 when there is just one effect. Copy alone is 1, and 1 & 0 is
  // 0; copy and move are 3, and 3 & 2 is 2, so the keys must choose.
  if (!both || (both & (both - 1)) == 0)
    return both;
  const DWORD chosen = EffectForKeys(keys, both);
  // The keys may ask for an effect that is not among those left. With copy and move left,
  // Ctrl+Shift asks for a link and gets 0; asking again without keys gives move.
  return chosen ? chosen : EffectForKeys(0, both);
}

// --- The data object

class CFormatEnum final : public aur::com::CUnknownImpl<CFormatEnum, IEnumFORMATETC>
{
public:
  // The list is the enumerator's own copy, so it does not depend on the data object staying alive.
  // Clone passes the current position on as next.
  explicit CFormatEnum(std::vector<UINT> formats, size_t next = 0)
      : m_formats(std::move(formats)), m_next(next)
  {
  }
  STDMETHODIMP Next(ULONG count, FORMATETC *out, ULONG *fetched) override
  {
    // The count may be left out only when at most one entry is asked for, where the result code
    // alone tells whether it was given.
    if (!out || (count > 1 && !fetched))
      return E_POINTER;
    ULONG given = 0;
    // Of three formats, a first call for two gives two and S_OK; a second call for two gives the
    // last one and S_FALSE.
    for (; given < count && m_next < m_formats.size(); ++given, ++m_next)
      out[given] =
          FORMATETC{static_cast<CLIPFORMAT>(m_formats[m_next]), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    if (fetched)
      *fetched = given;
    return given == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override
  {
    // Held at the end of the list, so that Next and Clone never start beyond it.
    m_next = std::min(m_formats.size(), m_next + count);
    return m_next < m_formats.size() ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override
  {
    m_next = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumFORMATETC **copy) override
  {
    if (!copy)
      return E_POINTER;
    *copy = new CFormatEnum(m_formats, m_next);
    return S_OK;
  }

private:
  std::vector<UINT> m_formats;
  size_t m_next;
};

class CDataObject final : public aur::com::CUnknownImpl<CDataObject, IDataObject>
{
public:
  // Offers a fixed list of formats, as global memory only. The bytes come from the read function
  // when a format is first asked for, so offering a format costs nothing until a target wants it.
  CDataObject(std::vector<UINT> formats, std::function<std::optional<std::string>(UINT)> read)
      : m_formats(std::move(formats)), m_read(std::move(read))
  {
  }
  STDMETHODIMP GetData(FORMATETC *format, STGMEDIUM *medium) override
  {
    if (!format || !medium)
      return E_POINTER;
    const HRESULT usable = QueryGetData(format);
    if (usable != S_OK)
      return usable;
    const std::optional<std::string> *bytes = Read(format->cfFormat);
    // A format may be on the list and still have no bytes, when the reader could not deliver them.
    if (!bytes || !*bytes)
      return DV_E_FORMATETC;
    // Empty data still gets a block of one byte, as a movable block of size 0 has no memory to
    // lock. The receiver sees a size of at least 1.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, std::max<size_t>(1, (*bytes)->size()));
    if (!block)
      return E_OUTOFMEMORY;
    if (void *to = GlobalLock(block)) {
      if (!(*bytes)->empty())
        std::memcpy(to, (*bytes)->data(), (*bytes)->size());
      GlobalUnlock(block);
    }
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = block;
    // Null means that the receiver owns the block and frees it, which ReleaseStgMedium does. Each
    // call hands out a new copy.
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  STDMETHODIMP GetDataHere(FORMATETC *, STGMEDIUM *) override { return E_NOTIMPL; }
  STDMETHODIMP QueryGetData(FORMATETC *format) override
  {
    if (!format)
      return E_POINTER;
    // The order decides which error a caller sees: an unknown format is reported before a wrong
    // aspect or medium.
    if (std::find(m_formats.begin(), m_formats.end(), format->cfFormat) == m_formats.end())
      return DV_E_FORMATETC;
    if (format->dwAspect != DVASPECT_CONTENT)
      return DV_E_DVASPECT;
    if (!(format->tymed & TYMED_HGLOBAL))
      return DV_E_TYMED;
    return S_OK;
  }
  STDMETHODIMP GetCanonicalFormatEtc(FORMATETC *, FORMATETC *out) override
  {
    if (out)
      out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
  }
  STDMETHODIMP SetData(FORMATETC *, STGMEDIUM *, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC **out) override
  {
    if (!out)
      return E_POINTER;
    *out = nullptr;
    if (direction != DATADIR_GET)
      return E_NOTIMPL;
    *out = new CFormatEnum(m_formats);
    return S_OK;
  }
  STDMETHODIMP DAdvise(FORMATETC *, DWORD, IAdviseSink *, DWORD *) override
  {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  STDMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  STDMETHODIMP EnumDAdvise(IEnumSTATDATA **) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
  // Each format is read once: another program's data is not asked for twice.
  const std::optional<std::string> *Read(UINT format)
  {
    // Held while the reader runs, so two threads asking for one format cause one read. The reader
    // must not ask this object for data, as it would wait on its own lock.
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_cache.find(format);
    if (it == m_cache.end())
      it = m_cache.emplace(format, m_read ? m_read(format) : std::nullopt).first;
    // Stays valid after the lock is let go: entries are never erased or changed, and a map does
    // not move them when it grows. A failed read is kept too, as an empty optional.
    return &it->second;
  }

  std::vector<UINT> m_formats;
  std::function<std::optional<std::string>(UINT)> m_read;
  std::mutex m_lock;
  std::map<UINT, std::optional<std::string>> m_cache;
};

// The blocks of the formats the display hands to other programs, from the source's data object.
OutgoingDrag Render(IDataObject *data, DWORD allowed)
{
  // The bytes are copied out up front, so other programs can be served without calling the
  // source's data object again. Formats the source does not offer are left out.
  OutgoingDrag drag;
  drag.allowedEffects = allowed;
  const UINT html = RegisterClipboardFormatW(L"HTML Format");
  for (UINT format : {UINT(CF_HDROP), UINT(CF_UNICODETEXT), html}) {
    FORMATETC wanted{static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (data->QueryGetData(&wanted) != S_OK || data->GetData(&wanted, &medium) != S_OK)
      continue;
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
      const SIZE_T size = GlobalSize(medium.hGlobal);
      if (const void *bytes = GlobalLock(medium.hGlobal)) {
        drag.blocks.emplace_back(format, std::string(static_cast<const char *>(bytes), size));
        GlobalUnlock(medium.hGlobal);
      }
    }
    // Done for whatever medium came back, also one that was not used: the caller of GetData must
    // free it.
    ReleaseStgMedium(&medium);
  }
  return drag;
}

LRESULT CALLBACK TrackerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

const wchar_t *TrackerClass()
{
  // A static initializer runs once even when two threads start a drag together, so the class is
  // registered a single time.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = TrackerProc;
    wc.lpszClassName = L"AurDragTracker";
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  return L"AurDragTracker";
}

// One run of DoDragDrop.
class CDragLoop
{
public:
  // No references are added to the two objects: the caller must keep them alive until Run returns.
  CDragLoop(IDataObject *data, IDropSource *source, DWORD allowed)
      : m_data(data), m_source(source), m_allowed(allowed)
  {
  }

  // Runs its own message loop until the source says drop or cancel, the capture is lost or the
  // program is quitting. Mouse and key messages steer the drag, and the rest is dispatched as
  // usual. All ways out of the loop go through the same clean-up.
  HRESULT Run(DWORD *effect)
  {
    // An empty window that is never shown: it exists to hold the capture and the timer.
    m_tracker =
        CreateWindowExW(0, TrackerClass(), L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (!m_tracker)
      return E_OUTOFMEMORY;
    m_presenter = GetPresenter();
    // Without a presenter, or when it refuses, m_presenter is null and the drag works over this
    // program's windows only.
    if (m_presenter && !m_presenter->BeginOutgoingDrag(Render(m_data, m_allowed)))
      m_presenter.reset();
    SetCapture(m_tracker);
    // While over another program its answers come in their own time: they are looked at often.
    SetTimer(m_tracker, 1, 50, nullptr);
    POINT start{};
    GetCursorPos(&start);
    HRESULT result = S_OK;
    DWORD keys = KeyState();
    // The window under the pointer hears DragEnter at once, before the mouse moves.
    Over(start, keys);
    for (;;) {
      MSG msg;
      const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
      if (got <= 0) {
        // The quit request was taken out of the queue by this loop, so it is put back with its
        // exit code for the loop outside. An error (-1) only cancels.
        if (got == 0)
          PostQuitMessage(static_cast<int>(msg.wParam));
        result = DRAGDROP_S_CANCEL;
        break;
      }
      // Something else took the mouse, for instance code run by a dispatched message, and the drag
      // can no longer follow it.
      if (GetCapture() != m_tracker) {
        result = DRAGDROP_S_CANCEL;
        break;
      }
      bool escape = false;
      bool input = false;
      // Mouse and key messages are not dispatched, so the windows under the drag do not react to
      // them as ordinary input.
      if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) {
        input = true;
      } else if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP || msg.message == WM_SYSKEYDOWN ||
                 msg.message == WM_SYSKEYUP) {
        input = true;
        escape = msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE;
      } else if (msg.message == WM_TIMER && msg.hwnd == m_tracker) {
        // The pointer may rest while the other program's answer changes, so the last point is
        // asked about again with the last known keys. Over our own windows the timer does nothing.
        if (m_overOther)
          Over(m_point, keys);
        continue;
      } else {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        continue;
      }
      if (!input)
        continue;
      keys = KeyState();
      // The source decides whether to go on; Over is called only if it neither drops nor cancels
      // nor fails.
      const HRESULT verdict = m_source->QueryContinueDrag(escape ? TRUE : FALSE, keys);
      if (verdict == DRAGDROP_S_DROP) {
        result = Drop(msg.pt, keys, effect);
        break;
      }
      if (verdict == DRAGDROP_S_CANCEL || FAILED(verdict)) {
        result = verdict == DRAGDROP_S_CANCEL ? DRAGDROP_S_CANCEL : verdict;
        break;
      }
      Over(msg.pt, keys);
    }
    // After a cancel this tells the current target that the drag has left. After an accepted drop
    // it finds nothing to do, because Drop has already cleared the target and m_overOther.
    Leave();
    if (m_presenter)
      m_presenter->EndOutgoingDrag();
    KillTimer(m_tracker, 1);
    if (GetCapture() == m_tracker)
      ReleaseCapture();
    DestroyWindow(m_tracker);
    return result;
  }

private:
  // Moves the drag to a point: keeps or changes the target, asks it or the other program for an
  // effect, and shows the result. m_effect keeps the answer that Drop goes by.
  void Over(POINT point, DWORD keys)
  {
    m_point = point;
    DWORD effect = DROPEFFECT_NONE;
    HWND window = nullptr;
    IDropTarget *target = nullptr;
    // Over the desktop (no window of ours) the drag is another program's matter.
    const HWND under = WindowFromPoint(point);
    const bool ours = under && under != GetDesktopWindow();
    if (ours)
      target = TargetAt(point, window);
    if (target && window == m_window) {
      // Gives back the reference TargetAt added: m_target already holds one from when the drag
      // entered. Windows are compared rather than targets, since one target may serve several
      // windows.
      target->Release();
      target = m_target;
      effect = m_allowed;
      if (FAILED(target->DragOver(keys, POINTL{point.x, point.y}, &effect)))
        effect = DROPEFFECT_NONE;
    } else {
      // The old target hears DragLeave before the new one hears DragEnter.
      LeaveTarget();
      if (target) {
        // The reference from TargetAt passes to m_target, and LeaveTarget or Drop gives it back.
        m_target = target;
        m_window = window;
        effect = m_allowed;
        if (FAILED(target->DragEnter(m_data, keys, POINTL{point.x, point.y}, &effect)))
          effect = DROPEFFECT_NONE;
      }
    }
    if (!ours && m_presenter) {
      m_overOther = true;
      // The presenter is given one effect, the one the keys ask for, not the whole allowed set.
      effect = m_presenter->OutgoingDragOver(point, EffectForKeys(keys, m_allowed));
    } else {
      LeaveOther();
    }
    m_effect = Resolve(effect, m_allowed, keys);
    Feedback();
  }

  void Leave()
  {
    LeaveTarget();
    LeaveOther();
  }

  void LeaveTarget()
  {
    if (m_target) {
      m_target->DragLeave();
      m_target->Release();
      m_target = nullptr;
      m_window = nullptr;
    }
  }

  void LeaveOther()
  {
    if (m_overOther) {
      m_overOther = false;
      // m_overOther is set only where a presenter exists, so the pointer needs no test here.
      m_presenter->OutgoingDragLeave();
    }
  }

  void Feedback()
  {
    // Any other answer means the source has seen to the cursor itself.
    if (m_source->GiveFeedback(m_effect) == DRAGDROP_S_USEDEFAULTCURSORS)
      if (const DragCursorLoader loader = g_cursorLoader.load())
        SetCursor(loader(m_effect != DROPEFFECT_NONE));
  }

  HRESULT Drop(POINT point, DWORD keys, DWORD *effect)
  {
    // The last answer stands: a target that refused hears that the drag left it.
    if (m_target && m_effect != DROPEFFECT_NONE) {
      IDropTarget *target = m_target;
      // Cleared before the call, so that Leave in Run does not send DragLeave after Drop. The
      // local pointer carries the reference until the release below.
      m_target = nullptr;
      m_window = nullptr;
      DWORD answered = m_allowed;
      const HRESULT hr = target->Drop(m_data, keys, POINTL{point.x, point.y}, &answered);
      target->Release();
      *effect = SUCCEEDED(hr) ? Resolve(answered, m_allowed, keys) : DROPEFFECT_NONE;
      // A target that took the drop but reports no effect makes the whole drag count as cancelled.
      return *effect ? DRAGDROP_S_DROP : DRAGDROP_S_CANCEL;
    }
    // Over another program the display decides: its answer may still be on its way.
    if (m_overOther) {
      // Cleared so that LeaveOther does not announce a leave after the drop. The answer is cut to
      // what the source allows.
      m_overOther = false;
      *effect = m_presenter->OutgoingDrop() & m_allowed;
      return *effect ? DRAGDROP_S_DROP : DRAGDROP_S_CANCEL;
    }
    // Nobody takes the drop. A target that refused is still in m_target, and Leave in Run tells
    // it.
    return DRAGDROP_S_CANCEL;
  }

  IDataObject *m_data;
  IDropSource *m_source;
  DWORD m_allowed;
  HWND m_tracker{nullptr};
  std::shared_ptr<IPresenter> m_presenter;
  IDropTarget *m_target{nullptr};
  HWND m_window{nullptr};
  bool m_overOther{false};
  POINT m_point{};
  DWORD m_effect{DROPEFFECT_NONE};
};

// The keys a drag of another program is told with: the button, and the modifiers that ask
// for the effect it allows where it allows one alone.
DWORD KeysForEffects(DWORD allowed)
{
  // The inverse of EffectForKeys: copy alone gives Ctrl, which EffectForKeys turns back into copy.
  // With several effects allowed only the button is reported, and the choice is left to the
  // target.
  switch (allowed) {
  case DROPEFFECT_COPY:
    return MK_LBUTTON | MK_CONTROL;
  case DROPEFFECT_MOVE:
    return MK_LBUTTON | MK_SHIFT;
  case DROPEFFECT_LINK:
    return MK_LBUTTON | MK_CONTROL | MK_SHIFT;
  default:
    return MK_LBUTTON;
  }
}

// Target and window are cleared together, so a repeated call tells the target nothing twice.
void LeaveIncoming(IncomingDrag &drag)
{
  if (drag.target) {
    drag.target->DragLeave();
    drag.target->Release();
    drag.target = nullptr;
  }
  drag.targetWindow = nullptr;
}

DWORD OverIncoming(IncomingDrag &drag, POINT point)
{
  // Made at the first position and kept for the whole drag, so the formats already read stay in
  // its cache. The drag's destructor releases it.
  if (!drag.data)
    drag.data = CreateDataObject(drag.formats, drag.read);
  HWND window = nullptr;
  IDropTarget *target = TargetAt(point, window);
  const DWORD keys = KeysForEffects(drag.allowedEffects);
  DWORD effect = drag.allowedEffects;
  if (target && window == drag.targetWindow) {
    // The drag holds its own reference to this target from DragEnter, so the one from TargetAt is
    // given back.
    target->Release();
    if (FAILED(drag.target->DragOver(keys, POINTL{point.x, point.y}, &effect)))
      effect = DROPEFFECT_NONE;
  } else {
    LeaveIncoming(drag);
    // lastEffect keeps its old value here, which does no harm in IncomingDrop, as that reads it
    // only while there is a target.
    if (!target)
      return DROPEFFECT_NONE;
    drag.target = target;
    drag.targetWindow = window;
    if (FAILED(target->DragEnter(drag.data, keys, POINTL{point.x, point.y}, &effect)))
      effect = DROPEFFECT_NONE;
  }
  drag.lastEffect = Resolve(effect, drag.allowedEffects, keys);
  return drag.lastEffect;
}

} // namespace

IncomingDrag::~IncomingDrag()
{
  // Ends on whatever thread lets it go last; the target has heard the end by then.
  if (target)
    target->Release();
  if (data)
    data->Release();
}

void SetDragCursorLoader(DragCursorLoader loader)
{
  g_cursorLoader = loader;
}

DWORD EffectForKeys(DWORD keys, DWORD allowed)
{
  DWORD wanted = 0;
  if (keys & MK_CONTROL)
    wanted = (keys & MK_SHIFT) ? DROPEFFECT_LINK : DROPEFFECT_COPY;
  else if (keys & MK_SHIFT)
    wanted = DROPEFFECT_MOVE;
  // Held modifiers are binding: Ctrl where only a move is allowed gives no effect at all. Only
  // without them does the order move, copy, link choose.
  if (wanted)
    return allowed & wanted;
  for (DWORD effect : {DWORD(DROPEFFECT_MOVE), DWORD(DROPEFFECT_COPY), DWORD(DROPEFFECT_LINK)})
    if (allowed & effect)
      return effect;
  return DROPEFFECT_NONE;
}

bool TakesDrops(HWND topLevel)
{
  Registrations &r = Registered();
  std::lock_guard<std::mutex> guard(r.lock);
  // A target on any window below the top-level one counts. Entries of windows that have gone can
  // still be in the map, so the handle is tested before its root is asked for.
  for (const auto &[hwnd, target] : r.targets)
    if (hwnd == topLevel || (IsWindow(hwnd) && GetAncestor(hwnd, GA_ROOT) == topLevel))
      return true;
  return false;
}

void IncomingDragOver(HWND topLevel, std::shared_ptr<IncomingDrag> drag, POINT screenPoint, DWORD allowed,
                      std::function<void(DWORD)> done)
{
  // The work runs on the window's own thread, where its target expects to be called, and so does
  // done. The lambda holds the shared pointer, which keeps the drag alive until then.
  QueueOnWindowThread(topLevel, [drag, screenPoint, allowed, done]() -> LRESULT {
    // Stored first, because OverIncoming takes both the keys and the allowed effects from the
    // drag.
    drag->allowedEffects = allowed;
    const DWORD effect = OverIncoming(*drag, screenPoint);
    if (done)
      done(effect);
    return 0;
  });
}

void IncomingDragLeave(HWND topLevel, std::shared_ptr<IncomingDrag> drag)
{
  QueueOnWindowThread(topLevel, [drag]() -> LRESULT {
    LeaveIncoming(*drag);
    return 0;
  });
}

void IncomingDrop(HWND topLevel, std::shared_ptr<IncomingDrag> drag, POINT screenPoint,
                  std::function<void(DWORD)> done)
{
  QueueOnWindowThread(topLevel, [drag, screenPoint, done]() -> LRESULT {
    // The drop's point is the last position's; a target that has not answered yet is asked now.
    if (!drag->target)
      OverIncoming(*drag, screenPoint);
    DWORD effect = DROPEFFECT_NONE;
    // A drop needs a target whose last answer was an effect; a target that refused hears DragLeave
    // instead.
    if (drag->target && drag->lastEffect != DROPEFFECT_NONE) {
      IDropTarget *target = drag->target;
      // Taken out of the drag before the call, so neither a later leave nor the drag's destructor
      // touches it again. The reference is given back after Drop.
      drag->target = nullptr;
      drag->targetWindow = nullptr;
      const DWORD keys = KeysForEffects(drag->allowedEffects);
      DWORD answered = drag->allowedEffects;
      if (SUCCEEDED(target->Drop(drag->data, keys, POINTL{screenPoint.x, screenPoint.y}, &answered)))
        effect = Resolve(answered, drag->allowedEffects, keys);
      target->Release();
    } else {
      LeaveIncoming(*drag);
    }
    // Called on refusal and failure too, with DROPEFFECT_NONE, so the caller is not left waiting
    // for an answer.
    if (done)
      done(effect);
    return 0;
  });
}

IDataObject *CreateDataObject(std::vector<UINT> formats, std::function<std::optional<std::string>(UINT)> read)
{
  return new CDataObject(std::move(formats), std::move(read));
}

IDataObject *CreateDataObject(std::vector<std::pair<UINT, std::string>> blocks)
{
  std::vector<UINT> formats;
  // Collected before the blocks are moved away below.
  for (const auto &[format, bytes] : blocks)
    formats.push_back(format);
  // A std::function may be copied, and sharing the blocks keeps such copies from copying the data.
  // If a format is given twice, the first block is used.
  auto shared = std::make_shared<std::vector<std::pair<UINT, std::string>>>(std::move(blocks));
  return new CDataObject(std::move(formats), [shared](UINT format) -> std::optional<std::string> {
    for (const auto &[have, bytes] : *shared)
      if (have == format)
        return bytes;
    return std::nullopt;
  });
}

} // namespace aur::platform::user

using namespace aur::platform::user;

extern "C" {

void WINAPI ReleaseStgMedium(LPSTGMEDIUM medium)
{
  if (!medium)
    return;
  // When the medium names an owner, that object frees the storage, and freeing the block here as
  // well would free it twice.
  if (medium->pUnkForRelease) {
    medium->pUnkForRelease->Release();
  } else if (medium->tymed == TYMED_HGLOBAL && medium->hGlobal) {
    GlobalFree(medium->hGlobal);
  }
  // Cleared so that a second call on the same medium finds nothing to release.
  medium->tymed = TYMED_NULL;
  medium->hGlobal = nullptr;
  medium->pUnkForRelease = nullptr;
}

HRESULT WINAPI RegisterDragDrop(HWND hwnd, LPDROPTARGET target)
{
  if (!target)
    return E_INVALIDARG;
  if (!IsWindow(hwnd))
    return DRAGDROP_E_INVALIDHWND;
  // Handle values can be used again, and a leftover entry of a dead window would make a new one
  // look already registered.
  ForgetDeadWindows();
  {
    Registrations &r = Registered();
    std::lock_guard<std::mutex> guard(r.lock);
    if (!r.targets.emplace(hwnd, target).second)
      return DRAGDROP_E_ALREADYREGISTERED;
    // Only after the entry went in: a refused second registration must not add a reference that
    // nobody gives back.
    target->AddRef();
  }
  const HWND top = GetAncestor(hwnd, GA_ROOT);
  // Told after the lock is let go, since TakesDrops takes the same lock. The presenter is given
  // the top-level window, because a target on a child changes the answer for the whole tree.
  NotifyPresenter([&](IPresenter &p) { p.DropTargetsChanged(top ? top : hwnd); });
  return S_OK;
}

HRESULT WINAPI RevokeDragDrop(HWND hwnd)
{
  IDropTarget *target = nullptr;
  {
    Registrations &r = Registered();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.targets.find(hwnd);
    if (it == r.targets.end())
      return DRAGDROP_E_NOTREGISTERED;
    target = it->second;
    r.targets.erase(it);
  }
  // Outside the lock, as the last release may run code that registers or revokes another target.
  target->Release();
  if (IsWindow(hwnd)) {
    const HWND top = GetAncestor(hwnd, GA_ROOT);
    NotifyPresenter([&](IPresenter &p) { p.DropTargetsChanged(top ? top : hwnd); });
  }
  return S_OK;
}

HRESULT WINAPI DoDragDrop(IDataObject *data, IDropSource *source, DWORD allowed, DWORD *effect)
{
  if (!data || !source || !effect)
    return E_INVALIDARG;
  *effect = DROPEFFECT_NONE;
  // The effect was set to none above, so a cancel, a failure or a quit leaves the caller with
  // DROPEFFECT_NONE without further steps.
  CDragLoop loop(data, source, allowed);
  return loop.Run(effect);
}

} // extern "C"

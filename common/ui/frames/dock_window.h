// Dock windows: panes beside a docking frame's client, docked on one of its sides, floating as
// tool windows or kept as auto-hide tabs. A dock window wraps one content window, carries the
// pane's dock state (side, index, offset, sizes, floating rectangle, pinned, visible,
// transparency) so that a program can save and restore its layout through a key-value store,
// and reports changes to observers and through events.
#pragma once

#include "framework/subject.h"
#include "ui/core/action_handler.h"
#include "ui/core/event.h"
#include "ui/core/window_impl.h"
#include "ui/frames/kit/docking.h"

#include <atlcom.h>
#include <cstdint>
#include <unknwn.h>

class CAurDockFrame;
class CAurDockWindow;
class INotifier;

// Asked by a dock window before it closes and when Escape is pressed in it.
class IAurDockWindowHandler
{
public:
  // Asked only on WM_CLOSE, where false keeps the pane open. SetVisible(false) and the Escape key
  // do not ask it.
  virtual bool CanClose() = 0;
  // True when the program has dealt with the key.
  virtual bool OnEscape() = 0;

protected:
  // Protected and not virtual, so a handler cannot be deleted through this type: the dock window
  // uses it without owning it.
  ~IAurDockWindowHandler() = default;
};

// Where a dock state is written to and read from, by key name.
class IAurStateWriter
{
public:
  // The keys SaveDockState passes carry no pane name, so a program that stores several panes must
  // keep their keys apart in its writer.
  virtual void SetInt(const char *name, int value) = 0;
  virtual void SetFloat(const char *name, float value, unsigned flags) = 0;
  virtual void SetColour(const char *name, COLORREF value) = 0;
  virtual void SetRect(const char *name, const RECT *value) = 0;

protected:
  ~IAurStateWriter() = default;
};

// The counterpart of IAurStateWriter. Loading and saving spell the key names separately, so a key
// changed in one must be changed in the other.
class IAurStateReader
{
public:
  // Each answers whether the value was found; when not, the target is left as it was.
  virtual bool GetInt(const char *name, int *value, int base) = 0;
  virtual bool GetFloat(const char *name, float *value) = 0;
  virtual bool GetColour(const char *name, COLORREF *value) = 0;
  virtual bool GetRect(const char *name, RECT *value) = 0;

protected:
  ~IAurStateReader() = default;
};

struct AurTransparency
{
  int32_t mode = 0; // 0 none, 1 alpha, 2 colour key
  // Read according to mode: for 1 an alpha of which only the low byte counts, so 300 acts as 44;
  // for 2 a COLORREF; for 0 it is not used.
  uint32_t value = 0;
};

// The program's view of a pane. Dock, Float and SetVisible act on an existing window at once,
// while SetDockedState, SetFloatingState, the size setters and LoadDockState only store values for
// ApplyState or a later docking.
class IAurDockWindow : public IUnknown
{
public:
  virtual const wchar_t *GetName() = 0;
  virtual IAurWindow *GetContent() = 0;
  virtual void SetContent(IAurWindow *content) = 0;
  virtual ISubject *GetSubject() = 0;
  virtual IActionHandler *GetCommandHandler() = 0;
  virtual void SetCommandHandler(IActionHandler *handler) = 0;
  virtual IAurDockWindowHandler *GetCloseHandler() = 0;
  virtual void SetCloseHandler(IAurDockWindowHandler *handler) = 0;
  virtual HWND GetHwnd() = 0;
  virtual HWND SetFocus() = 0;
  virtual bool IsVisible() = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual void SetFloatingRect(const RECT *rect) = 0;
  // To switch layouts, call LockState, then the stored-state setters or LoadDockState, then this.
  virtual void ApplyState() = 0;
  virtual void LockState() = 0;
  // Call it before SaveDockState, which writes the stored fields and does not look at the window.
  virtual void CaptureState() = 0;
  virtual const wchar_t *GetCaption() = 0;
  virtual void SetCaption(const wchar_t *caption) = 0;
  virtual AurTransparency GetTransparency() = 0;
  virtual void SetTransparency(AurTransparency transparency) = 0;
  // Either pointer may be null when only one size is wanted.
  virtual void GetMinSize(int *width, int *height) = 0;
  virtual void SetMinSize(int width, int height) = 0;
  virtual void ResetMinSize() = 0;
  virtual void Dock(int side, float offset) = 0;
  virtual bool Undock() = 0;
  virtual bool Float() = 0;
  virtual bool IsDocked() = 0;
  virtual bool IsFloating() = 0;
  virtual bool AutoHide() = 0;
  virtual bool IsAutoHidden() = 0;
  virtual bool IsAutoHideEnabled() = 0;
  virtual void EnableAutoHide(bool enable) = 0;
  virtual int GetDockSides() = 0;
  virtual void SetDockSides(int mask) = 0;
  virtual int GetDockSide() = 0;
  // The same as SetDockedPosition, with the stored visibility set as well.
  virtual void SetDockedState(int side, bool pinned, bool visible) = 0;
  virtual void SetDockedPosition(int side, bool pinned) = 0;
  virtual int GetDockIndex() = 0;
  virtual float GetDockOffset() = 0;
  virtual void SetDockOffset(float offset) = 0;
  virtual void SetFloatingState(int x, int y, int width, int height) = 0;
  virtual int GetWidth() = 0;
  virtual void SetWidth(int width) = 0;
  virtual int GetHeight() = 0;
  virtual void SetHeight(int height) = 0;
  virtual uint32_t GetPackedPosition() = 0;
  virtual bool LoadDockState(IAurStateReader *reader) = 0;
  virtual void SaveDockState(IAurStateWriter *writer) = 0;
};

AUR_DEFINE_IID(IAurDockWindow, "{A2F12AFE-FB4A-4329-A6AB-EE9E132C786C}")

// Observer bits of a dock window (its subject type is 12).
enum AurDockWindowChange : uint32_t
{
  // Five neighbouring single bits, 18 to 22, which can be combined in one mask. CAurDockWindow
  // pairs each with an event except the transparency bit, which only observers receive.
  kDockWindowShown = 0x40000,
  kDockWindowHidden = 0x80000,
  kDockWindowTransparency = 0x100000,
  kDockWindowDockChanged = 0x200000,
  kDockWindowMoved = 0x400000,
};

// The kit pane of a dock window.
class CAurDockWindowImpl : public aur::frames::CTitleDockingWindowImpl<CAurDockWindowImpl>
{
  typedef aur::frames::CTitleDockingWindowImpl<CAurDockWindowImpl> KitBase;

public:
  static ATL::CWndClassInfo &GetWndClassInfo();

  // The owner is still being constructed here, so its pointer is stored and not used. Members are
  // initialised before the body runs, so the pin button starts from the default of m_autoHide.
  explicit CAurDockWindowImpl(CAurDockWindow *owner) : m_owner(owner) { ShowPinButton(m_autoHide); }

  bool Hide() override;
  bool Show() override;
  bool PinUp(int side, int width) override;
  void OnFloatingWindowMoved() override;
  void OnDockingStateChanged(bool docked) override;
  void OnDockChanged() override;
  int GetAllowedDockingMask() const override { return m_allowedMask; }

  // Only stores the mask; a pane already docked on a side that is no longer allowed is not moved.
  void SetAllowedDockingMask(int mask) { m_allowedMask = mask; }
  bool IsAutoHideEnabled() const { return m_autoHide; }
  // The pin button follows the permission.
  void SetAutoHideEnabled(bool enabled);
  // Shows or hides without telling the owner.
  void ShowQuietly();
  void HideQuietly();

  BEGIN_MSG_MAP(CAurDockWindowImpl)
  CHAIN_MSG_MAP(KitBase)
  END_MSG_MAP()

private:
  // Not owned. The owner deletes this object, after destroying the window.
  CAurDockWindow *m_owner;
  int m_allowedMask = 11;
  bool m_autoHide = true;
  // True only inside ShowQuietly and HideQuietly. It silences the shown, hidden and dock-changed
  // calls, but not moves, pinning or changes between docked and floating.
  bool m_quiet = false;
};

// One object is window, action handler, subject and COM object. AddRef, Release and QueryInterface
// are left to an ATL wrapper such as CComObject. The single-thread model does not interlock the
// reference count, so the object must stay on one thread.
class CAurDockWindow : public CAurWindowImpl<CAurDockWindow, CAurWindow>,
                       public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                       public CActionHandler,
                       public CSubject,
                       public IAurDockWindow
{
  typedef CAurWindowImpl<CAurDockWindow, CAurWindow> BaseImpl;

public:
  BEGIN_COM_MAP(CAurDockWindow)
  COM_INTERFACE_ENTRY(IAurDockWindow)
  END_COM_MAP()

  static constexpr int kCloseAction = 73;
  static constexpr int kNextAction = 74;
  static constexpr int kPreviousAction = 75;

  CAurDockWindow();
  ~CAurDockWindow() override;

  virtual void Initialise(const aur::tstring &name, CAurDockFrame *frame);

  // CAurWindow
  HWND GetHwnd() override { return m_hWnd; }
  HWND SetFocus() override;
  const wchar_t *GetText() override { return CAurWindow::GetText(); }
  void SetText(const wchar_t *text) override { CAurWindow::SetText(text); }
  // Ends the search of a control inside the pane that walks up its parents to find its dock
  // window.
  IAurDockWindow *GetDockWindow() override { return this; }
  HWND CreateNativeWindow(HWND parent) override;
  void OnTextChanged() override;
  void OnIconChanged() override;
  HWND GetActionWindow() override { return m_hWnd; }
  bool TranslateAccelerator(MSG *msg) override;
  bool ExecuteCommand(int command) override;

  // ISubject
  int32_t GetSubjectType() override { return 12; }
  INotifier *GetNotifier() override;

  // IAurDockWindow
  const wchar_t *GetName() override { return m_name.c_str(); }
  IAurWindow *GetContent() override { return m_content; }
  void SetContent(IAurWindow *content) override;
  ISubject *GetSubject() override { return this; }
  IActionHandler *GetCommandHandler() override { return m_commandHandler; }
  // Held as a plain pointer that is neither counted nor deleted here, so the program must clear it
  // before the handler goes away.
  void SetCommandHandler(IActionHandler *handler) override { m_commandHandler = handler; }
  IAurDockWindowHandler *GetCloseHandler() override { return m_closeHandler; }
  void SetCloseHandler(IAurDockWindowHandler *handler) override { m_closeHandler = handler; }
  bool IsVisible() override;
  void SetVisible(bool visible) override;
  void SetFloatingRect(const RECT *rect) override;
  void ApplyState() override;
  void LockState() override;
  void CaptureState() override;
  const wchar_t *GetCaption() override { return GetText(); }
  void SetCaption(const wchar_t *caption) override { SetText(caption); }
  AurTransparency GetTransparency() override { return m_transparency; }
  void SetTransparency(AurTransparency transparency) override;
  void GetMinSize(int *width, int *height) override;
  // Measured on the whole window, frame included. It limits sizing by the user and the sizes
  // CaptureState stores, but does not resize the pane now.
  void SetMinSize(int width, int height) override { m_minSize = SIZE{width, height}; }
  void ResetMinSize() override { m_minSize = SIZE{0, 0}; }
  void Dock(int side, float offset) override;
  bool Undock() override;
  bool Float() override;
  // Asks the live pane, unlike IsStoredDocked, which gives the value that will be saved or
  // applied.
  bool IsDocked() override { return m_pane && m_pane->IsDocked(); }
  // A hidden pane is not floating by this test, even when it is not docked either.
  bool IsFloating() override { return IsVisible() && !IsDocked(); }
  bool AutoHide() override;
  bool IsAutoHidden() override;
  bool IsAutoHideEnabled() override { return m_pane && m_pane->IsAutoHideEnabled(); }
  void EnableAutoHide(bool enable) override;
  int GetDockSides() override { return m_pane ? m_pane->GetAllowedDockingMask() : 0; }
  void SetDockSides(int mask) override;
  int GetDockSide() override { return m_side; }
  void SetDockedState(int side, bool pinned, bool visible) override;
  void SetDockedPosition(int side, bool pinned) override;
  int GetDockIndex() override { return m_index; }
  float GetDockOffset() override { return m_offset; }
  void SetDockOffset(float offset) override { m_offset = offset; }
  void SetFloatingState(int x, int y, int width, int height) override;
  int GetWidth() override { return m_width; }
  void SetWidth(int width) override { m_width = width; }
  int GetHeight() override { return m_height; }
  void SetHeight(int height) override { m_height = height; }
  uint32_t GetPackedPosition() override;
  bool LoadDockState(IAurStateReader *reader) override;
  void SaveDockState(IAurStateWriter *writer) override;

  // The kit pane's notifications.
  void OnPaneShown();
  void OnPaneHidden();
  void OnPaneDockingChanged(bool docked);
  void OnPaneDockChanged();
  void OnPaneMoved();

  CAurDockWindowImpl *GetPane() const { return m_pane; }
  bool IsStateLocked() const { return (m_flags & 1) != 0; }
  // This and the IsStored methods give what the fields hold, which may differ from the window
  // until CaptureState or ApplyState has run.
  RECT GetStoredFloatingRect() const { return m_floating; }
  bool IsStoredDocked() const { return m_docked != 0; }
  bool IsStoredPinned() const { return m_pinned != 0; }
  bool IsStoredVisible() const { return m_visible != 0; }

  aur::CEvent<CEventArgs> ShownEvent;
  aur::CEvent<CEventArgs> HiddenEvent;
  // Raised for docking, floating and pinning alike; a handler can ask IsDocked and IsAutoHidden to
  // tell them apart.
  aur::CEvent<CEventArgs> DockChangedEvent;
  aur::CEvent<CEventArgs> MovedEvent;

  // Seen before the kit pane's own map, as this class subclasses the pane's window. A handler that
  // leaves its BOOL untouched ends the message there; messages without an entry go on to BaseImpl.
  BEGIN_MSG_MAP(CAurDockWindow)
  MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
  MESSAGE_HANDLER(WM_SIZE, OnSize)
  MESSAGE_HANDLER(WM_CLOSE, OnClose)
  MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocusMessage)
  MESSAGE_HANDLER(WM_GETMINMAXINFO, OnGetMinMaxInfo)
  CHAIN_MSG_MAP(BaseImpl)
  END_MSG_MAP()

private:
  void Raise(aur::CEvent<CEventArgs> &event, uint32_t change);
  void ApplyTransparency();
  void FocusFrame();
  void OnEscape(const CWin32Args &args);
  void OnTab(const CWin32Args &args);
  LRESULT OnEraseBackground(UINT, WPARAM wParam, LPARAM, BOOL &);
  LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnSetFocusMessage(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, BOOL &);

  IAurDockWindowHandler *m_closeHandler = nullptr;
  aur::tstring m_name;
  // Not owned. Its window is the parent for the pane's window and the place FocusFrame sends the
  // keyboard to.
  CAurDockFrame *m_frame = nullptr;
  // Owned from the constructor to the destructor, and so present before the native window exists.
  // Code that needs the window must test m_hWnd as well as this pointer.
  CAurDockWindowImpl *m_pane;
  // Not owned; SetContent detaches the old one and leaves deleting it to others.
  IAurWindow *m_content = nullptr;
  IActionHandler *m_commandHandler = nullptr;
  // From here to m_height the fields are the stored layout, which can be set before there is a
  // window.
  int32_t m_side = aur::frames::kDockLeft;
  int32_t m_index = 0;
  float m_offset = 0.5f;
  int32_t m_docked = 1;
  int32_t m_pinned = 0;
  int32_t m_visible = 0;
  // In screen coordinates. It also places the window at creation, before any docking; its default
  // size equals m_width and m_height below.
  RECT m_floating{0, 0, 220, 160};
  int32_t m_width = 220;
  int32_t m_height = 160;
  // Only bit 0 is used, as the lock. It starts set, so CaptureState cannot replace a loaded layout
  // with that of a new window before the first ApplyState.
  uint32_t m_flags = 1;
  SIZE m_minSize{110, 110};
  AurTransparency m_transparency;
  INotifier *m_notifier = nullptr;
};

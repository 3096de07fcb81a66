// The top-level docking window of the toolkit and the application frame over it. The docking
// kit's frame object makes and lays out the window (bars, dock sites, client); the toolkit's
// frame subclasses it, so its own message map runs first and the kit handles the rest. The
// client area shows one content window; the application frame adds a message filter for
// accelerators and owns the rebar and the status bar handed to it.
#pragma once

#include "ui/core/action_handler.h"
#include "ui/core/window_impl.h"
#include "ui/frames/kit/docking.h"

#include <atlframe.h>
#include <memory>

class CAurDockFrame;
class IAurDockWindow;

namespace aur::frames {

// Places the content's window on the whole client area of the host window, when both exist.
void FillClientWith(HWND host, IAurWindow *content);

} // namespace aur::frames

// The auto-hide bars of a docking frame and the window its pinned panes slide out in.
class CAurAutoHideManager : public aur::frames::CAutoHideManager<CAurAutoHideManager>
{
  typedef aur::frames::CAutoHideManager<CAurAutoHideManager> KitBase;

public:
  static ATL::CWndClassInfo &GetWndClassInfo();

  // The kit's close, then the pane is told that its docking changed.
  bool CloseSlidOutPane() override;

  BEGIN_MSG_MAP(CAurAutoHideManager)
  CHAIN_MSG_MAP(KitBase)
  END_MSG_MAP()
};

class CAurDockFrameImpl : public aur::frames::CDockingFrameImplBase<CAurDockFrameImpl, CAurAutoHideManager>
{
  typedef aur::frames::CDockingFrameImplBase<CAurDockFrameImpl, CAurAutoHideManager> KitBase;

public:
  static ATL::CWndClassInfo &GetWndClassInfo();

  explicit CAurDockFrameImpl(CAurDockFrame *owner) : m_owner(owner) {}

  // The minimum tracking size: at least the kit's, and room for the content's measured size.
  void AdjustMinMaxInfo(MINMAXINFO *info);
  CAurDockFrame *GetOwner() const { return m_owner; }

  BEGIN_MSG_MAP(CAurDockFrameImpl)
  // The kit initialises once the client window exists, not at creation.
  MESSAGE_HANDLER(WM_CREATE, OnCreate)
  CHAIN_MSG_MAP(KitBase)
  END_MSG_MAP()

private:
  LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL &) { return 0; }

  CAurDockFrame *m_owner;
};

// The client area: one content window kept filling it.
class CAurDockClient : public CAurWindowImpl<CAurDockClient, CAurWindow>
{
  typedef CAurWindowImpl<CAurDockClient, CAurWindow> BaseImpl;

public:
  static ATL::CWndClassInfo &GetWndClassInfo();

  explicit CAurDockClient(IAurWindow *content = nullptr);
  // The content belongs to whoever made it; only its window goes with the client's.
  ~CAurDockClient() override;

  HWND SetFocus() override;
  HWND CreateNativeWindow(HWND parent) override;
  void CreateChildren(HWND hwnd) override;
  void DestroyChildren() override;

  void SetContent(IAurWindow *content);
  IAurWindow *GetContent() const { return m_content; }

  BEGIN_MSG_MAP(CAurDockClient)
  MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
  MESSAGE_HANDLER(WM_SIZE, OnSize)
  CHAIN_MSG_MAP(BaseImpl)
  END_MSG_MAP()

private:
  LRESULT OnEraseBackground(UINT, WPARAM wParam, LPARAM, BOOL &);
  LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL &);

  IAurWindow *m_content;
};

class CAurDockFrame : public CAurWindowImpl<CAurDockFrame, CAurWindow>, public CActionHandler
{
  typedef CAurWindowImpl<CAurDockFrame, CAurWindow> BaseImpl;

public:
  static constexpr UINT kAutoHideTimer = CAurAutoHideManager::kSlideTimer;

  CAurDockFrame();
  ~CAurDockFrame() override;

  HWND CreateNativeWindow(HWND parent) override;
  HWND CreateHandle(HWND parent) override;
  void CreateChildren(HWND hwnd) override;
  void OnIconChanged() override;
  void Measure() override { CAurWindow::Measure(); }
  HWND GetActionWindow() override { return m_hWnd; }

  // Shows the window; true when it was visible before.
  bool Show(int command);
  void Close();
  void SetContent(IAurWindow *content);
  IAurWindow *GetContent() const { return m_client->GetContent(); }
  void UpdateLayout();
  // Takes a slid-out pane back behind its tab at once; true when none was out, else whether
  // the slide-out window was visible.
  bool HideAutoHidePane();
  bool CreateDockWindow(const aur::tstring &name, IAurDockWindow **dockWindow);
  CAurDockFrameImpl *GetDockFrameImpl() const { return m_kit.get(); }
  CAurDockClient *GetClient() const { return m_client.get(); }

  BEGIN_MSG_MAP(CAurDockFrame)
  MESSAGE_HANDLER(WM_ACTIVATE, OnActivate)
  MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocusMessage)
  NOTIFY_CODE_HANDLER(RBN_AUTOSIZE, OnRebarAutoSize)
  NOTIFY_CODE_HANDLER(RBN_CHEVRONPUSHED, OnChevronPushed)
  CHAIN_MSG_MAP(BaseImpl)
  END_MSG_MAP()

private:
  LRESULT OnActivate(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled);
  LRESULT OnSetFocusMessage(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnRebarAutoSize(int, LPNMHDR, BOOL &) { return 0; }
  LRESULT OnChevronPushed(int, LPNMHDR header, BOOL &bHandled);

  std::unique_ptr<CAurDockFrameImpl> m_kit;
  std::unique_ptr<CAurDockClient> m_client;
  HWND m_savedFocus = nullptr;
};

class CAurAppDockFrame : public CAurDockFrame, public WTL::CMessageFilter
{
public:
  CAurAppDockFrame() = default;
  // The bars go first, then the frame.
  ~CAurAppDockFrame() override;

  void CreateChildren(HWND hwnd) override;
  BOOL PreTranslateMessage(MSG *msg) override;
  // Alt with a letter of a control in the content (WM_SYSKEYDOWN): that control's mnemonic.
  bool HandleContentMnemonic(const MSG &msg);

  // The frame owns the bar from now on; a bar set before is neither destroyed nor deleted.
  void SetReBar(CAurWindow *rebar);
  CAurWindow *GetReBar() const { return m_rebar; }
  void SetStatusBar(CAurWindow *statusBar);
  CAurWindow *GetStatusBar() const { return m_statusBar; }

private:
  CAurWindow *m_rebar = nullptr;
  CAurWindow *m_statusBar = nullptr;
};

// The top-level window of busprobe (and of the other programs built like it): a docking frame
// with the menu and a logo in its rebar, two status panes, the program's view as its client,
// the device sessions' requests answered in front of its own messages, and a save prompt at
// close when the program's session holds unsaved work.
#pragma once

#include "apps/busprobe/exe/frame_session.h"
#include "cdf/messages_impl.h"
#include "ui/bars/command_bar.h"
#include "ui/bars/rebar.h"
#include "ui/bars/status_bar.h"
#include "ui/core/action.h"
#include "ui/frames/dock_frame.h"

#include <functional>
#include <memory>

namespace BP::exe {

// What a program puts into the frame.
struct CMainFrameParts
{
  UINT titleId = 12016;
  // The menu actions' ids, which are also the ids of their texts.
  int exitId = 12023;
  int aboutId = 12024;
  // May be null: the frame then asks nothing at close and its "gw" pane stays empty.
  std::unique_ptr<IFrameSession> session;
  // Builds the client over the session (called once, from the constructor).
  std::function<CAurWindow *(IFrameSession *)> makeView;
  // Runs the About box modally over the frame window.
  std::function<void(HWND)> runAbout;
  // The size the frame opens at (busprobe's: CMainFrame::kFrameWidth x kFrameHeight).
  SIZE frameSize{620, 400};
};

// busprobe's own parts: the capture session, the capture view and its About box.
CMainFrameParts BusprobeParts();

class CMainFrame : public aur::cdf::CMessagesImpl<CMainFrame, CAurAppDockFrame>
{
  typedef aur::cdf::CMessagesImpl<CMainFrame, CAurAppDockFrame> Base;

public:
  static constexpr int kExitId = 12023;
  static constexpr int kAboutId = 12024;
  static constexpr int kNavigateNextId = 74;
  static constexpr int kNavigatePreviousId = 75;
  static constexpr int kFrameWidth = 620;
  static constexpr int kFrameHeight = 400;

  CMainFrame();
  explicit CMainFrame(CMainFrameParts parts);
  ~CMainFrame() override;

  BEGIN_MSG_MAP(CMainFrame)
  MESSAGE_HANDLER(WM_CLOSE, OnClose)
  MESSAGE_HANDLER(WM_THEMECHANGED, OnThemeChanged)
  MESSAGE_HANDLER(WM_MENUSELECT, OnMenuSelect)
  CHAIN_MSG_MAP(Base)
  END_MSG_MAP()

  void OnCreated() override;
  void OnSessionStatus(const CStatusTextArgs &args);
  void OnStatusText(const wchar_t *text);

  void OnExit(CAurAction *);
  void OnAbout(CAurAction *);
  void OnNavigate(CAurAction *action);

  // The frame's rectangle in a work area of the given size.
  static RECT PlaceIn(int width, int height, SIZE frame = {kFrameWidth, kFrameHeight});
  // 1 or 2 for the command bar, from the loaded modules and the visual style's file name.
  static uint32_t ChooseMenuStyle(const wchar_t *themeName);

  IFrameSession *GetSession() const { return m_session.get(); }
  CAurWindow *GetView() const { return m_view.get(); }
  CAurCommandBar *GetCommandBar() const { return m_commandBar; }
  CAurStatusBar *GetStatus() const { return m_status; }
  CAurReBar *GetBands() const { return m_rebar; }

private:
  LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL &bHandled);
  LRESULT OnThemeChanged(UINT, WPARAM, LPARAM, BOOL &bHandled);
  LRESULT OnMenuSelect(UINT, WPARAM, LPARAM, BOOL &) { return 0; }
  void UpdateMenuStyle();
  void Place();
  void AddAction(int id, void (CMainFrame::*handler)(CAurAction *), uint32_t key, uint32_t modifiers);

  CMainFrameParts m_parts;
  CAurCommandBar *m_commandBar = nullptr;
  CAurReBar *m_rebar = nullptr;
  CAurStatusBar *m_status = nullptr;
  // Owned by the command bar.
  CAurMenuBar *m_menuBar = nullptr;
  std::unique_ptr<IFrameSession> m_session;
  std::unique_ptr<CAurWindow> m_view;
  std::unique_ptr<CAurWindow> m_logo;
  std::unique_ptr<CAurCommandBar> m_ownedCommandBar;
};

} // namespace BP::exe

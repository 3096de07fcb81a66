/*
 * Runs the top-level window from the parts a program hands in. The constructor takes over the
 * session, registers the actions and bars and builds the view; OnCreated adds what needs a window
 * handle or fills the bars, namely the menu, logo, panes and position. Session events end up in
 * the "gw" pane. Closing asks about unsaved work, then takes down window, view and session in that
 * order, because the view holds handlers on the session.
 */
#include "apps/busprobe/exe/main_frame.h"

#include "apps/busprobe/exe/about_dialog.h"
#include "apps/busprobe/exe/main_view.h"
#include "apps/busprobe/exe/session.h"
#include "framework/app_context.h"
#include "framework/string_resource.h"
#include "ui/bars/menu.h"
#include "ui/controls/image.h"
#include "ui/core/dialogs/msg_box.h"
#include "ui/core/theme.h"

#include <cwctype>

namespace BP::exe {

namespace {

constexpr UINT kSaveQuestionId = 12038;
constexpr UINT kSaveDetailId = 12039;
constexpr UINT kFileMenuId = 55;
constexpr UINT kHelpMenuId = 61;
constexpr UINT kLogoBitmapId = 1001;

} // namespace

// Callers tell three answers apart: IDCANCEL drops the action that led here, IDYES saves first,
// and the remaining one goes on without saving.
int AskToSave(HWND owner, UINT captionId)
{
  CSaveDiscardDialog prompt(kAurMbSave | kAurMbDiscard | kAurMbCancel, kAurMbSave, IDI_QUESTION, false,
                            nullptr);
  prompt.SetText(aur::LoadString(captionId).c_str());
  prompt.SetMessage(aur::LoadString(kSaveQuestionId));
  prompt.SetDetail(aur::LoadString(kSaveDetailId));
  return prompt.DoModal(owner);
}

CMainFrameParts BusprobeParts()
{
  CMainFrameParts parts;
  parts.titleId = 12016;
  parts.session = std::make_unique<CSession>();
  // The cast holds because the session made just above is a CSession and the frame passes that
  // same object back. Parts with another session type need their own makeView.
  parts.makeView = [](IFrameSession *session) -> CAurWindow * {
    return new CMainView(static_cast<CSession *>(session));
  };
  parts.runAbout = [](HWND owner) {
    BP::dlg::CAbout about;
    about.DoModal(owner);
  };
  return parts;
}

CMainFrame::CMainFrame() : CMainFrame(BusprobeParts()) {}

CMainFrame::CMainFrame(CMainFrameParts parts) : m_parts(std::move(parts))
{
  // Leaves m_parts.session null, so later code has to use m_session.
  m_session = std::move(m_parts.session);
  GetIconResource().SetId(1);
  SetText(aur::LoadString(m_parts.titleId).c_str());
  if (m_session) {
    m_session->Started.Add(aur::MakeEventHandler(this, &CMainFrame::OnSessionStatus));
    m_session->Stopped.Add(aur::MakeEventHandler(this, &CMainFrame::OnSessionStatus));
  }
  AddAction(m_parts.exitId, &CMainFrame::OnExit, 0, 0);
  AddAction(m_parts.aboutId, &CMainFrame::OnAbout, 0, FVIRTKEY);
  // Tab and Shift+Tab are two actions with one handler, which tells them apart by the action's id.
  AddAction(kNavigateNextId, &CMainFrame::OnNavigate, VK_TAB, FVIRTKEY);
  AddAction(kNavigatePreviousId, &CMainFrame::OnNavigate, VK_TAB, FVIRTKEY | FSHIFT);

  m_rebar = new CAurReBar;
  SetReBar(m_rebar);
  ::GetAppContext()->SetReBar(m_rebar);
  m_status = new CAurStatusBar;
  SetStatusBar(m_status);
  ::GetAppContext()->SetStatusBar(m_status);
  const HCURSOR previous = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
  // Built last, when the rebar and status bar are already known to the application context. The
  // session pointer may be null here.
  if (m_parts.makeView)
    m_view.reset(m_parts.makeView(m_session.get()));
  SetContent(m_view.get());
  ::SetCursor(previous);
}

CMainFrame::~CMainFrame()
{
  // The view leaves the session's events before the session goes.
  if (m_hWnd && ::IsWindow(m_hWnd))
    ::DestroyWindow(m_hWnd);
  // After a normal close OnClose has already done this and the calls find nothing left. They
  // matter when the frame is deleted without having been closed.
  SetContent(nullptr);
  m_view.reset();
  m_session.reset();
  // The bands still point at the command bar and logo, which this class owns, so they are emptied
  // before the two are deleted. With no bands, OnCreated never filled the rebar and there is
  // nothing to detach.
  if (m_rebar && m_rebar->GetBandCount() > 0) {
    m_rebar->AddBand("mainmenu")->SetChild(nullptr);
    m_rebar->AddBand("mainlogo")->SetChild(nullptr);
  }
  m_ownedCommandBar.reset();
  m_logo.reset();
}

// A zero key or modifier leaves that part of the shortcut unset, as for Exit, which has neither.
void CMainFrame::AddAction(int id, void (CMainFrame::*handler)(CAurAction *), uint32_t key,
                           uint32_t modifiers)
{
  CAurAction *action = GetActionMap().Add(id, -1, false);
  if (modifiers)
    action->SetShortcutModifiers(modifiers);
  if (key)
    action->SetShortcutKey(key);
  action->ExecuteHandler = std::bind(handler, this, std::placeholders::_1);
}

void CMainFrame::OnCreated()
{
  Base::OnCreated();
  IAppContext *context = ::GetAppContext();
  context->SetMainWindow(m_hWnd);

  m_menuBar = new CAurMenuBar;
  auto *file = new CAurPopupMenu(kFileMenuId);
  file->SetOrder(100);
  auto *exit = new CAurMenuItem(GetActionMap().Find(m_parts.exitId));
  exit->SetOrder(1000);
  file->Add(exit, true);
  auto *help = new CAurPopupMenu(kHelpMenuId);
  help->SetOrder(1000);
  auto *about = new CAurMenuItem(GetActionMap().Find(m_parts.aboutId));
  about->SetOrder(1000);
  help->Add(about, true);
  m_menuBar->Add(file, true);
  m_menuBar->Add(help, true);
  // The frame keeps ownership here; m_commandBar is a plain pointer to the same object for the
  // other methods.
  m_ownedCommandBar = std::make_unique<CAurCommandBar>();
  m_commandBar = m_ownedCommandBar.get();
  m_commandBar->SetMenuBar(m_menuBar);
  m_rebar->AddBand("mainmenu")->SetChild(m_commandBar);
  SetMenuHandler(m_commandBar);
  context->SetMenuBar(m_commandBar);

  auto *logo = new CAurImage;
  logo->SetPreferredHeight(28);
  logo->LoadImageResource(::GetModuleHandleW(nullptr), kLogoBitmapId);
  m_logo.reset(logo);
  IAurReBarBand *band = m_rebar->AddBand("mainlogo");
  band->SetChild(logo);
  band->SetSizeMode(0);

  // The order counts: "gw" is the first pane and "status" the second, and the handlers that write
  // to them test the pane count accordingly.
  IAurStatusBarPane *gw = m_status->AddPane("gw");
  gw->SetWidth(325);
  gw->SetStretch(1);
  IAurStatusBarPane *status = m_status->AddPane("status");
  status->SetWidth(425);
  status->SetStretch(5);

  Place();
  UpdateMenuStyle();
}

// Centres the frame, or clips it to an area that is too small. In 1920 x 1040 a 620 x 400 frame
// gets left 650, top 320, right 1270 and bottom 720; in an area 600 wide it gets left 0 and right
// 600.
RECT CMainFrame::PlaceIn(int width, int height, SIZE frame)
{
  RECT rect;
  rect.left = frame.cx < width ? (width - frame.cx) / 2 : 0;
  rect.top = frame.cy < height ? (height - frame.cy) / 2 : 0;
  rect.right = std::min<LONG>(rect.left + frame.cx, width);
  rect.bottom = std::min<LONG>(rect.top + frame.cy, height);
  return rect;
}

void CMainFrame::Place()
{
  RECT area{};
  // Falls back to the whole screen when the work area cannot be read.
  if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) {
    area.right = ::GetSystemMetrics(SM_CXSCREEN);
    area.bottom = ::GetSystemMetrics(SM_CYSCREEN);
  }
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  placement.showCmd = SW_SHOWNORMAL;
  // A normal position is given in workspace coordinates, which start at the work area's corner, so
  // the area's own left and top are not added.
  placement.rcNormalPosition = PlaceIn(area.right - area.left, area.bottom - area.top, m_parts.frameSize);
  ::SetWindowPlacement(m_hWnd, &placement);
}

// A loaded WBLIND.DLL decides before the theme name is looked at. The name is lowered first, so
// "Luna.msstyles" gives 2; a null name counts as empty and gives 1.
uint32_t CMainFrame::ChooseMenuStyle(const wchar_t *themeName)
{
  if (::GetModuleHandleW(L"WBLIND.DLL"))
    return 1;
  std::wstring name = themeName ? themeName : L"";
  for (wchar_t &c : name)
    c = static_cast<wchar_t>(std::towlower(c));
  return name.find(L"luna") != std::wstring::npos ? 2 : 1;
}

void CMainFrame::UpdateMenuStyle()
{
  if (m_commandBar)
    m_commandBar->SetDrawStyle(ChooseMenuStyle(CAurTheme::Instance().GetCurrentThemeName()));
}

LRESULT CMainFrame::OnThemeChanged(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
  UpdateMenuStyle();
  // Left unhandled so that the message also travels on to the base class through the message map.
  bHandled = FALSE;
  return 0;
}

void CMainFrame::OnSessionStatus(const CStatusTextArgs &args)
{
  // An event can arrive before OnCreated has added the panes, and its text is then dropped.
  if (m_status && m_status->GetPaneCount() > 0)
    m_status->AddPane("gw")->SetText(args.Text.c_str());
}

void CMainFrame::OnStatusText(const wchar_t *text)
{
  // More than one pane is needed because "status" is the second.
  if (m_status && m_status->GetPaneCount() > 1)
    m_status->AddPane("status")->SetText(text ? text : L"");
}

// Goes through WM_CLOSE so that the menu gets the same save prompt as the window's close button.
// Posting lets the action finish before the window is destroyed.
void CMainFrame::OnExit(CAurAction *)
{
  ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
}

void CMainFrame::OnAbout(CAurAction *)
{
  if (m_parts.runAbout)
    m_parts.runAbout(m_hWnd);
}

void CMainFrame::OnNavigate(CAurAction *action)
{
  const HWND focus = ::GetFocus();
  // Asks the focused control whether it wants Tab for itself. If so, the action is marked as not
  // handled and the focus stays where it is.
  const LRESULT code = focus ? ::SendMessageW(focus, WM_GETDLGCODE, VK_TAB, 0) : 0;
  if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) {
    action->GetExecuteArgs().handled = false;
    return;
  }
  // Which of the two shortcuts fired says the direction. The Shift key's state at this moment
  // would not: with the input queued behind other work it has often been let go already, and
  // Shift+Tab then went forwards.
  const bool back = action->GetId() == kNavigatePreviousId || (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
  if (const HWND next = ::GetNextDlgTabItem(m_hWnd, focus, back))
    ::SetFocus(next);
}

// A cancelled prompt or a failed save returns before anything is destroyed, and the frame stays
// open. Otherwise the session is silenced, the window destroyed and the message loop told to end.
LRESULT CMainFrame::OnClose(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
  bHandled = TRUE;
  if (m_session && m_session->IsModified()) {
    const int answer = AskToSave(m_hWnd, m_parts.titleId);
    if (answer == IDCANCEL)
      return 0;
    // Stopped before saving, so a failed save leaves the frame open with the capture already
    // ended.
    m_session->Stop();
    if (answer == IDYES && !m_session->Save())
      return 0;
  }
  if (m_session) {
    // Also reached after the Stop above, so a session has to bear being stopped twice.
    m_session->Stop();
    m_session->Clear();
    // Empties the whole event, the view's handler on Stopped included, so nothing raised during
    // the teardown calls into either.
    m_session->Started.Clear();
    m_session->Stopped.Clear();
  }
  ::DestroyWindow(m_hWnd);
  // The view goes first, so that its handlers leave the session before the session is deleted.
  SetContent(nullptr);
  m_view.reset();
  m_session.reset();
  ::PostQuitMessage(0);
  return 0;
}

} // namespace BP::exe

/*
 * Turns a video's state into a slider and a play/pause button, and turns input on them back into
 * calls on the video. CreateChildren makes both child windows and OnCreated fills them in. From
 * then on UpdateState sets the button and runs the timer, the timer moves the thumb through
 * UpdatePosition, and scroll and button messages go through ProcessWindowMessage to OnScroll and
 * OnPlayPause. m_dragging ties the two directions together: while it is set, the timer leaves the
 * thumb alone. The preview at the end links one video and one bar to each other.
 */
#include "ui/rich/video_control.h"

#include "framework/string_resource.h"
#include "ui/bars/tool_bar.h"

#include <commctrl.h>

// --- The transport bar

CAurVideoControl::CAurVideoControl() : m_images(new CToolBarImageLists)
{
  SetPreferredHeight(22);
}

CAurVideoControl::~CAurVideoControl()
{
  if (::IsWindow(m_slider)) {
    ::KillTimer(m_hWnd, kPositionTimer);
    ::DestroyWindow(m_slider);
  }
  // The tool bar was given the image lists held in m_images, so its window goes first and m_images
  // after it.
  if (::IsWindow(m_toolBar))
    ::DestroyWindow(m_toolBar);
  delete m_images;
}

HWND CAurVideoControl::SetFocus()
{
  if (::IsWindow(m_slider)) {
    ::SetFocus(m_slider);
    return m_slider;
  }
  return CAurPanelBase::SetFocus();
}

void CAurVideoControl::CreateChildren(HWND parent)
{
  CAurPanelBase::CreateChildren(parent);
  CreateSlider();
  CreateToolBar();
}

void CAurVideoControl::OnCreated()
{
  CAurPanelBase::OnCreated();
  UpdateState();
  Reset();
}

void CAurVideoControl::CreateSlider()
{
  if (m_slider)
    return;
  // The track bar's own procedure answers every slider message; the bar needs no hook.
  m_slider = ::CreateWindowExW(0, TRACKBAR_CLASSW, L"SlideControl",
                               WS_CHILD | WS_VISIBLE | TBS_NOTICKS | TBS_FIXEDLENGTH, CW_USEDEFAULT,
                               CW_USEDEFAULT, 0, 0, m_hWnd, nullptr, nullptr, nullptr);
}

void CAurVideoControl::CreateToolBar()
{
  if (m_toolBar)
    return;
  // The order sets the image numbers: 0 is play, 1 is pause. UpdateState picks by these numbers
  // and OnPlayPause reads them back, so swapping the two lines would reverse the button.
  m_images->AddBitmap(kPlayImage);
  m_images->AddBitmap(kPauseImage);
  m_toolBar = ::CreateWindowExW(0, TOOLBARCLASSNAMEW, L"PlayControl", 0x5600094C, 0, 0, 0, 0, m_hWnd, nullptr,
                                nullptr, nullptr);
  if (!m_toolBar)
    return;
  ::SendMessageW(m_toolBar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  ::SendMessageW(m_toolBar, TB_SETBUTTONSIZE, 0, MAKELPARAM(16, 16));
  ::SendMessageW(m_toolBar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(m_images->m_normal));
  ::SendMessageW(m_toolBar, TB_SETDISABLEDIMAGELIST, 0, reinterpret_cast<LPARAM>(m_images->m_disabled));
  TBBUTTON button{};
  button.iBitmap = 0;
  button.idCommand = static_cast<int>(kPlayPauseCommand);
  button.fsState = TBSTATE_ENABLED;
  button.fsStyle = BTNS_BUTTON;
  ::SendMessageW(m_toolBar, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&button));
}

void CAurVideoControl::Reset()
{
  if (::IsWindow(m_slider)) {
    ::SendMessageW(m_slider, TBM_SETTHUMBLENGTH, 18, 0);
    ::SendMessageW(m_slider, TBM_SETRANGE, TRUE, MAKELPARAM(0, 1000));
    ::SendMessageW(m_slider, TBM_SETLINESIZE, 0, 10);
    ::SendMessageW(m_slider, TBM_SETPAGESIZE, 0, 100);
  }
  // Comes after the range, because a track bar clamps its position to the range it has at that
  // moment.
  UpdatePosition();
}

void CAurVideoControl::UpdatePosition()
{
  if (!m_video || m_dragging || !::IsWindow(m_slider))
    return;
  // Multiplying first keeps the fraction that integer division would drop: 30 s of 120 s gives
  // 300,000,000 * 1000 / 1,200,000,000 = 250. A duration of 0 puts the thumb at the start instead
  // of dividing by zero.
  const int64_t duration = m_video->GetDuration();
  const int64_t position = duration != 0 ? m_video->GetPosition() * 1000 / duration : 0;
  ::SendMessageW(m_slider, TBM_SETPOS, TRUE, static_cast<LPARAM>(position));
}

void CAurVideoControl::UpdateState()
{
  const bool canPlay = m_video && m_video->CanPlay();
  const bool running = canPlay && m_video->IsPlaying();
  if (::IsWindow(m_slider)) {
    ::EnableWindow(m_slider, canPlay ? TRUE : FALSE);
    // SetTimer with an id already in use on this window replaces that timer, so repeated calls
    // while running do not pile up timers.
    if (running)
      ::SetTimer(m_hWnd, kPositionTimer, 250, nullptr);
    else
      ::KillTimer(m_hWnd, kPositionTimer);
  }
  if (::IsWindow(m_toolBar)) {
    ::SendMessageW(m_toolBar, TB_ENABLEBUTTON, kPlayPauseCommand, MAKELPARAM(canPlay ? TRUE : FALSE, 0));
    ::SendMessageW(m_toolBar, TB_CHANGEBITMAP, kPlayPauseCommand, MAKELPARAM(running ? 1 : 0, 0));
    ::InvalidateRect(m_toolBar, nullptr, TRUE);
  }
}

void CAurVideoControl::OnSize(UINT, const SIZE &size)
{
  if ((GetFlags() & kAurWindowCreating) || size.cx <= 0 || size.cy <= 0)
    return;
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  // Stays 0 wide without a tool bar, and the slider then fills the client area. With a tool bar 24
  // wide in a client area of 300, the slider starts at 24 and is 276 wide.
  SIZE toolSize{};
  if (::IsWindow(m_toolBar))
    ::SendMessageW(m_toolBar, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&toolSize));
  const int height = client.bottom - client.top;
  if (::IsWindow(m_toolBar)) {
    ::SetWindowPos(m_toolBar, nullptr, client.left, client.top, toolSize.cx, height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    ::SendMessageW(m_toolBar, TB_AUTOSIZE, 0, 0);
  }
  if (::IsWindow(m_slider))
    ::SetWindowPos(m_slider, nullptr, client.left + toolSize.cx, client.top,
                   client.right - (client.left + toolSize.cx), height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CAurVideoControl::OnScroll(int code)
{
  if (!m_video)
    return;
  // Only the first scroll message of a drag saves the state and pauses; later ones would otherwise
  // save the pause made here and playback would not resume. A state that can't be read counts as
  // stopped.
  if (!m_dragging) {
    long state = 0;
    if (!m_video->GetState(&state))
      state = 0;
    m_savedState = state;
    if (m_savedState != CAurVideo::kStatePaused)
      m_video->Pause();
    m_dragging = true;
  }
  const int64_t position = ::SendMessageW(m_slider, TBM_GETPOS, 0, 0);
  // The inverse of UpdatePosition: slider value 250 in a 120 s file seeks to 30 s. The value is
  // read from the slider because WM_HSCROLL carries a position only for the thumb codes.
  m_video->SetPosition(position * m_video->GetDuration() / 1000);
  PositionChanged.Raise(CWin32Args(this));
  if (code == TB_ENDTRACK) {
    // Cleared before Play, so that position updates reach the slider again once playback resumes.
    m_dragging = false;
    if (m_savedState == CAurVideo::kStateRunning)
      m_video->Play();
  }
}

void CAurVideoControl::OnPlayPause()
{
  if (!m_video || !::IsWindow(m_toolBar))
    return;
  TBBUTTONINFOW info{};
  info.cbSize = sizeof(info);
  info.dwMask = TBIF_IMAGE;
  ::SendMessageW(m_toolBar, TB_GETBUTTONINFOW, kPlayPauseCommand, reinterpret_cast<LPARAM>(&info));
  // The button does what its picture shows, without asking the video for its state. info starts
  // zeroed, so a failed query leaves image 0 and leads to Play.
  if (info.iImage != 0)
    m_video->Pause();
  else
    m_video->Play();
}

BOOL CAurVideoControl::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                            LRESULT &lResult, DWORD dwMsgMapID)
{
  if (dwMsgMapID != 0)
    return FALSE;
  lResult = 0;
  switch (uMsg) {
  case WM_HSCROLL:
    OnScroll(LOWORD(wParam));
    return TRUE;
  case WM_TIMER:
    if (wParam == kPositionTimer)
      UpdatePosition();
    return TRUE;
  case WM_SIZE:
    OnSize(static_cast<UINT>(wParam), SIZE{LOWORD(lParam), HIWORD(lParam)});
    return TRUE;
  case WM_COMMAND:
    if (LOWORD(wParam) == kPlayPauseCommand) {
      OnPlayPause();
      return TRUE;
    }
    break;
  case WM_NOTIFY: {
    auto *tip = reinterpret_cast<NMTTDISPINFOW *>(lParam);
    if (tip && tip->hdr.code == TTN_GETDISPINFOW) {
      // Static because the tooltip gets a bare pointer that has to stay valid after this handler
      // returns. For a tool bar, idFrom is the button's command id, which therefore also serves as
      // the string id.
      static aur::tstring text;
      text = aur::LoadString(static_cast<UINT>(tip->hdr.idFrom));
      tip->lpszText = const_cast<wchar_t *>(text.c_str());
      tip->uFlags |= TTF_DI_SETITEM;
      return TRUE;
    }
    break;
  }
  default:
    break;
  }
  (void)hWnd;
  // Everything else gets the default window processing, not the panel's.
  return FALSE;
}

// --- The preview

CAurVideoPreview::CAurVideoPreview() : m_video(new CAurVideo), m_control(new CAurVideoControl)
{
  SetIntProperty(64, 0);
  // Each side needs the other: the video reports changes to the bar, and the bar reads from and
  // steers the video.
  m_video->SetControl(m_control);
  m_control->SetVideo(m_video);
  m_video->SetIntProperty(kAurPropHorizontalAlignment, 3);
  m_video->SetIntProperty(kAurPropVerticalAlignment, 3);
  m_video->SetIntProperty(kAurPropHorizontalStretch, 1);
  m_video->SetIntProperty(kAurPropVerticalStretch, 1);
  m_video->SetVisible(true);
  AddChild(m_video);
  m_control->SetIntProperty(kAurPropHorizontalAlignment, 3);
  m_control->SetIntProperty(kAurPropHorizontalStretch, 1);
  m_control->SetIntProperty(kAurPropRow, 1);
  m_control->SetVisible(true);
  AddChild(m_control);
}

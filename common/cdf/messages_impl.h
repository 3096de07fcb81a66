// The main window's receivers of the sessions' requests, as a mix-in in front of the frame's
// base: WM_APP+40 shows a message box and returns the answer, WM_APP+41 runs a posted
// communications warning modally, WM_APP+42 hands a status text to the frame's OnStatusText.
#pragma once

#include "cdf/error_handlers.h"

#include <atlwin.h>
#include <windows.h>

namespace aur::cdf {

inline constexpr UINT WM_CDF_SHOW_MESSAGE = WM_APP + 40;
inline constexpr UINT WM_CDF_RUN_WARNING = WM_APP + 41;
inline constexpr UINT WM_CDF_STATUS_TEXT = WM_APP + 42;

// The one path of every message box of the sessions: with a detail text the box shows it
// below the message. The owner may belong to another thread.
int ShowMessageBox(HWND owner, const wchar_t *text, const wchar_t *caption, const wchar_t *detail, UINT type);

// Answers a WM_APP+40 request: the owner is the active dialog, else the main window.
void AnswerMessageBoxRequest(MessageBoxRequest *request);
// Runs a dialog posted with WM_APP+41 to the window; a warning whose worker gave up on it
// before it ran is not shown.
void RunPostedDialog(HWND window, IAurDialog *dialog);
// Takes ownership of a text posted with WM_APP+42 and wParam 1 (null stays null).
std::unique_ptr<wchar_t[]> TakePostedText(HWND window, const wchar_t *text);
// Frees what was posted to the window and will now never be received.
void ReleasePostedPayloads(HWND window);

template <class Frame, class Base> class CMessagesImpl : public Base
{
public:
  using Base::Base;

  BEGIN_MSG_MAP(CMessagesImpl)
  MESSAGE_HANDLER(WM_CDF_SHOW_MESSAGE, OnShowMessageMsg)
  MESSAGE_HANDLER(WM_CDF_RUN_WARNING, OnRunWarningMsg)
  MESSAGE_HANDLER(WM_CDF_STATUS_TEXT, OnStatusTextMsg)
  MESSAGE_HANDLER(WM_NCDESTROY, OnNcDestroyMsg)
  CHAIN_MSG_MAP(Base)
  END_MSG_MAP()

  // The frame's own versions replace these.
  void OnShowMessage(MessageBoxRequest *request) { AnswerMessageBoxRequest(request); }
  void OnStatusText(const wchar_t *) {}

private:
  LRESULT OnShowMessageMsg(UINT, WPARAM, LPARAM lParam, BOOL &)
  {
    if (lParam)
      static_cast<Frame *>(this)->OnShowMessage(reinterpret_cast<MessageBoxRequest *>(lParam));
    return 0;
  }

  LRESULT OnRunWarningMsg(UINT, WPARAM, LPARAM lParam, BOOL &)
  {
    RunPostedDialog(this->m_hWnd, reinterpret_cast<IAurDialog *>(lParam));
    return 0;
  }

  LRESULT OnStatusTextMsg(UINT, WPARAM wParam, LPARAM lParam, BOOL &)
  {
    const auto *text = reinterpret_cast<const wchar_t *>(lParam);
    std::unique_ptr<wchar_t[]> owned = wParam ? TakePostedText(this->m_hWnd, text) : nullptr;
    static_cast<Frame *>(this)->OnStatusText(text);
    return 0;
  }

  LRESULT OnNcDestroyMsg(UINT, WPARAM, LPARAM, BOOL &bHandled)
  {
    ReleasePostedPayloads(this->m_hWnd);
    bHandled = FALSE;
    return 0;
  }
};

} // namespace aur::cdf

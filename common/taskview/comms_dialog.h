// The frame of a communications dialog: a device session, an initialisation sequence run
// first, an optional please-wait overlay, and a start/finish protocol over a dialog class.
// The first completion (of the initialisation, or at once when it is empty) starts the work
// with OnStart; every later completion is a finish (OnFinished). A failed initialisation
// always closes the dialog; a failure after the start closes it only with close on failure.
#pragma once

#include "cdf/command.h"
#include "framework/tstring.h"
#include "tasks/sequence.h"
#include "taskview/activity_overlay.h"
#include "ui/core/async_lambda.h"
#include "ui/core/dialogs/base_dialog.h"

#include <algorithm>
#include <memory>
#include <vector>

class IAurUserCtrlFactory;

namespace aur::cdf::dlg {

// Waits until the command is done while the calling (user-interface) thread goes on serving
// what a session's worker may be waiting for: messages sent to it (a message box shown for
// the worker), the communications warning, status texts and posted closures. A command that
// was never queued must not be waited for (its done flag is never set).
void WaitDoneServing(ICommand &command);

// Lets the template construct a dialog that has no UI file the same way as one that has.
template <class Dialog> class CNonLayoutDialogAdapter : public Dialog
{
public:
  CNonLayoutDialogAdapter(const wchar_t * /*uiFile*/, IAurUserCtrlFactory * /*factory*/) {}
};

template <class Dialog, class Session, class Command, class Sequence = CSequence<Command>>
class CComms : public Dialog
{
public:
  // uiFile goes to a layout dialog (an adapter ignores it); target names the device in the
  // overlay's text.
  CComms(const wchar_t *uiFile, const tstring &target, Session *session, bool closeOnFailure,
         bool showOverlay)
      : Dialog(uiFile, nullptr), m_session(session),
        m_init(std::make_unique<Sequence>(cstring("dlginitialise"))), m_closeOnFailure(closeOnFailure),
        m_showOverlay(showOverlay), m_overlay(std::make_unique<ctrl::CActivity>(target, true))
  {
  }

  ~CComms() override
  {
    m_init->SetCancelled(true);
    if (m_initQueued) {
      if (m_session)
        m_session->SuppressErrors();
      WaitDoneServing(*m_init);
    }
    m_overlay.reset();
    m_init.reset();
  }

  // The work may begin.
  virtual void OnStart() = 0;
  // A sequence queued after the start has completed.
  virtual void OnFinished() = 0;

  // Queues the sequence (kept by the caller) unless the dialog is ending; its completion
  // reaches Finish on this dialog's thread.
  void RunSequence(Sequence *sequence)
  {
    if (m_closing || !m_session || !sequence)
      return;
    if (sequence == m_init.get())
      m_initQueued = true;
    else if (std::find(m_queued.begin(), m_queued.end(), sequence) == m_queued.end())
      m_queued.push_back(sequence);
    const HWND window = this->m_hWnd;
    std::weak_ptr<int> alive = m_alive;
    m_session->Queue(sequence, [window, alive, this](bool failed) {
      // On the session's worker: nothing of the dialog is touched here, it may be gone.
      aur::PostAsyncLambda(window, [alive, this, failed] {
        if (!alive.expired())
          Finish(failed);
      });
    });
  }

  void Finish(bool failed)
  {
    if (m_closing)
      return;
    if (failed && (!m_started || m_closeOnFailure)) {
      ::PostMessageW(this->m_hWnd, WM_CLOSE, 0, 0);
      return;
    }
    if (!m_started) {
      m_started = true;
      OnStart();
    } else {
      OnFinished();
    }
  }

  void ShowOverlay()
  {
    HWND overlay = m_overlay->GetHwnd();
    if (!::IsWindow(overlay))
      return;
    m_overlay->Measure();
    const SIZE extent = m_overlay->GetLayoutExtent();
    ::EnableWindow(this->m_hWnd, FALSE);
    RECT rect{0, 0, extent.cx, extent.cy};
    ::AdjustWindowRectEx(&rect, static_cast<DWORD>(::GetWindowLongW(overlay, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongW(overlay, GWL_EXSTYLE)));
    CAurBaseDialog::CentreRectOnWindow(this->m_hWnd, rect);
    ::SetWindowPos(overlay, HWND_TOP, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                   SWP_SHOWWINDOW);
  }

  void HideOverlay()
  {
    if (HWND overlay = m_overlay->GetHwnd())
      ::SetWindowPos(overlay, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_HIDEWINDOW);
    ::EnableWindow(this->m_hWnd, TRUE);
    ::SetActiveWindow(this->m_hWnd);
  }

  Session *GetSession() const { return m_session; }
  bool IsStarted() const { return m_started; }
  bool IsClosing() const { return m_closing; }
  Sequence *GetInitSequence() { return m_init.get(); }
  ctrl::CActivity *GetOverlay() { return m_overlay.get(); }

  bool OnInitDialog() override
  {
    const bool result = Dialog::OnInitDialog();
    m_overlay->Create(this->m_hWnd);
    m_overlay->SetMargin(8);
    m_overlay->SetEnabled(false);
    if (HWND overlay = m_overlay->GetHwnd()) {
      m_overlay->Measure();
      const SIZE size = m_overlay->GetDesiredSize();
      ::SetWindowPos(overlay, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    std::weak_ptr<int> alive = m_alive;
    aur::PostAsyncLambda(this->m_hWnd, [alive, this] {
      if (alive.expired())
        return;
      if (m_showOverlay)
        ShowOverlay();
      if (!m_init->IsEmpty())
        RunSequence(m_init.get());
      else
        Finish(false);
    });
    return result;
  }

  void OnEndDialog() override
  {
    m_closing = true;
    if (m_session)
      m_session->SuppressErrors();
    Dialog::OnEndDialog();
  }

  // Windows opened from the dialog while the overlay shows belong to the overlay.
  HWND GetOwnerForOpenedWindows() override
  {
    HWND overlay = m_overlay ? m_overlay->GetHwnd() : nullptr;
    if (overlay && ::IsWindowVisible(overlay))
      return overlay;
    return Dialog::GetOwnerForOpenedWindows();
  }

protected:
  // A derived dialog that must wait for a sequence of its own (on cancel, before freeing it)
  // cancels it and waits the same way; one this dialog never queued is not waited for.
  void CancelAndWait(Sequence &sequence)
  {
    sequence.SetCancelled(true);
    if (std::find(m_queued.begin(), m_queued.end(), &sequence) == m_queued.end())
      return;
    if (m_session)
      m_session->SuppressErrors();
    WaitDoneServing(sequence);
  }

private:
  Session *m_session;
  std::unique_ptr<Sequence> m_init;
  bool m_closeOnFailure;
  bool m_showOverlay;
  bool m_started = false;
  bool m_closing = false;
  std::unique_ptr<ctrl::CActivity> m_overlay;
  bool m_initQueued = false;
  std::vector<Sequence *> m_queued;
  // Closures posted from the session hold a weak reference: they do nothing once it is gone.
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace aur::cdf::dlg

// The dialog an interactive session shows while it cannot reach its device: whom it tries to
// reach, the latest error, and a Cancel button by which the user asks it to give up. The
// dialog never ends itself; the session's error handler ends it.
#pragma once

#include "framework/tstring.h"
#include "ui/controls/edit.h"
#include "ui/core/dialogs/ok_cancel_dialog.h"

#include <atomic>

namespace aur::cdf::dlg {

class CCommsWarning : public CAurCloseDialog
{
public:
  explicit CCommsWarning(const tstring &description);
  ~CCommsWarning() override;

  // Any thread: the text reaches the error box on the dialog's own thread, and only when it
  // differs from the text shown. Without a window it is dropped (the dialog is ending).
  void SetErrorText(const tstring &text);
  bool IsCancelled() const { return m_cancelled.load(); }

  // Every way of dismissing the dialog (the button, Enter, Esc, the close box) only records
  // the wish and disables the button.
  bool OnOK() override;
  void OnCancel() override;

  CAurEdit *GetErrorBox() { return m_errorBox; }

private:
  CAurEdit *m_errorBox = nullptr;
  tstring m_shownText;
  std::atomic<bool> m_cancelled{false};
};

// Makes interactive sessions show this dialog (the error handler's factory); programs with a
// main window call it once at start-up.
void InstallCommsWarning();

} // namespace aur::cdf::dlg

// The face through which other code handles a dialog without knowing its class: the dialog
// base and the message box implement it; the application context's active dialog is one.
#pragma once

#include <windows.h>

class IAurWindow;
class IAurPushButton;

class IAurDialog
{
public:
  virtual HWND GetHwnd() = 0;
  virtual IAurWindow *GetWindow() = 0;
  // Deletes the dialog object.
  virtual void Destroy() = 0;
  virtual void SetDefaultButton(IAurPushButton *button) = 0;
  // Runs the dialog modally over the active dialog or the main window; the end code stays
  // in the dialog.
  virtual void RunModal() = 0;
  virtual void FitToContent() = 0;
  virtual void Reserved() {}

protected:
  ~IAurDialog() = default;
};

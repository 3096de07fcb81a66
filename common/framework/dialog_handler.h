// A host's hook into the showing of dialogs and messages. When the application context holds
// one, dialogs, message boxes and the crash report go through it instead of their own code.
#pragma once

#include "framework/tstring.h"

#include <cstdint>
#include <variant>
#include <windows.h>

class CAurBaseDialog;
class CAurMsgBox;

class IDialogHandler
{
public:
  using Value = std::variant<bool, int32_t, tstring>;

  // Destroys the handler.
  virtual void Destroy() = 0;
  // Runs the dialog in place of its own modal loop; the dialog's end code.
  virtual int RunDialog(HWND owner, CAurBaseDialog *dialog) = 0;
  // Shows the box in place of the system's message box; the id of the button pressed.
  virtual int ShowMessageBox(CAurMsgBox *box, const wchar_t *text, const wchar_t *caption, UINT type) = 0;
  virtual void ShowError(HWND owner, const tstring &text) = 0;
  // A named setting ("CDialog.ShowUI"); value holds the caller's default and is replaced when
  // the handler knows the name, which the result says.
  virtual bool GetValue(const char *name, Value &value) = 0;

protected:
  ~IDialogHandler() = default;
};

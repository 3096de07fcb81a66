// The face through which dialogs manage their default button.
#pragma once

#include <windows.h>

class IAurPushButton
{
public:
  virtual bool IsDefault() = 0;
  virtual void SetDefault(bool on) = 0;
  // GetDlgCtrlID of the button's window; 0 without one.
  virtual int GetId() = 0;
  virtual bool HasClickHandlers() = 0;
  // Raises the click event when the button is enabled.
  virtual void Click(WPARAM wParam, LPARAM lParam) = 0;

protected:
  ~IAurPushButton() = default;
};

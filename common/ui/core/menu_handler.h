// What the window templates use of popup menus, the menu bar and the command bar.
#pragma once

#include <windows.h>

class IMenuHandler
{
public:
  // True when the menu found an enabled item with the command id and executed its action.
  virtual bool OnCommand(UINT command, UINT *commandCopy, int reserved) = 0;
  // Called with the menu of WM_INITMENUPOPUP; true when the menu was the handler's own (or one
  // of its sub-menus').
  virtual bool OnMenuSelect(HMENU menu) = 0;

protected:
  ~IMenuHandler() = default;
};

// What the window templates use of popup menus, the menu bar and the command bar.
#pragma once

#include <windows.h>

class IMenuHandler
{
public:
  // True when the menu found an item with the command id and ran it (its click handlers or its
  // enabled action). The point is where a context menu was shown, null for a plain command.
  virtual bool OnCommand(UINT command, int *result, const POINT *point) = 0;
  // Called with the menu of WM_INITMENUPOPUP; true when the menu was the handler's own (or one
  // of its sub-menus').
  virtual bool OnInitMenuPopup(HMENU menu) = 0;

protected:
  ~IMenuHandler() = default;
};

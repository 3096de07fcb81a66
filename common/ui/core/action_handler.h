// The command side of a window: an action map with its accelerator table, reached by the
// window templates through WM_COMMAND, WM_APP+21 and WM_APP+20.
#pragma once

#include "ui/core/action_map.h"

#include <windows.h>

class IAurAction;

class IActionHandler
{
public:
  virtual IAurAction *FindAction(int command) = 0;
  virtual bool TranslateAccelerator(MSG *msg) = 0;
  // False for an unregistered or disabled command, so that the caller passes it on.
  virtual bool ExecuteCommand(int command) = 0;

protected:
  ~IActionHandler() = default;
};

class CActionHandler : public IActionHandler
{
public:
  CActionHandler() = default;
  CActionHandler(const CActionHandler &) = delete;
  CActionHandler &operator=(const CActionHandler &) = delete;

  IAurAction *FindAction(int command) override;
  bool TranslateAccelerator(MSG *msg) override;
  bool ExecuteCommand(int command) override;
  virtual ~CActionHandler() = default;
  // The window in whose name accelerators are translated: the deriving window itself.
  virtual HWND GetActionWindow() = 0;

  CActionMap &GetActionMap() { return m_actionMap; }

private:
  CActionMap m_actionMap;
};

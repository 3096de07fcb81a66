/*
 * Serves a window's commands and keys from its action map: a translated key returns to the action
 * window as a command message, and ExecuteCommand runs the action.
 */
#include "ui/core/action_handler.h"

#include "ui/core/action.h"

IAurAction *CActionHandler::FindAction(int command)
{
  CAurAction *action = m_actionMap.Find(command);
  return action ? static_cast<IAurAction *>(action) : nullptr;
}

bool CActionHandler::TranslateAccelerator(MSG *msg)
{
  HACCEL table = m_actionMap.GetAcceleratorTable();
  if (!table)
    return false;
  HWND window = GetActionWindow();
  if (!IsWindow(window))
    return false;
  return TranslateAcceleratorW(window, table, msg) != 0;
}

bool CActionHandler::ExecuteCommand(int command)
{
  CAurAction *action = m_actionMap.Find(command);
  if (!action || !action->IsEnabled())
    return false;
  // Also false when the action ran but left the command unhandled.
  return action->Execute();
}

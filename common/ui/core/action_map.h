// The actions of one window by command id, owned by the map, and the accelerator table built
// lazily from their shortcuts.
#pragma once

#include <cstdint>
#include <map>
#include <windows.h>

class CAurAction;

class CActionMap
{
public:
  CActionMap() = default;
  CActionMap(const CActionMap &) = delete;
  CActionMap &operator=(const CActionMap &) = delete;
  ~CActionMap();

  // A new action whose text id is the command id; the caller assigns handler and shortcut.
  CAurAction *Add(int32_t command, int32_t imageId, bool checkable);
  CAurAction *AddDelegate(int32_t command, int32_t imageId, bool checkable);
  // Registers the action when its id is free. When the id is taken the map keeps the action it
  // has and the new one stays the caller's.
  CAurAction *Insert(CAurAction *action);
  CAurAction *Find(int32_t command) const;
  bool SetDelegateTarget(int32_t command, CAurAction *target);
  void ClearDelegateTarget(int32_t command);
  // Deletes the action.
  void Remove(int32_t command);
  // Hands the action back undeleted.
  void Detach(CAurAction *action);
  HACCEL GetAcceleratorTable();
  void ResetAcceleratorTable();

  size_t GetCount() const { return m_actions.size(); }

private:
  // Add and AddDelegate: a new action whose id is taken is deleted rather than returned, and
  // the registered one is returned in its place.
  CAurAction *InsertOwned(CAurAction *action);

  std::map<int32_t, CAurAction *> m_actions;
  HACCEL m_accelerators = nullptr;
};

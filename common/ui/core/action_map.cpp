/*
 * Keeps a window's actions by command id and caches one accelerator table for them. A registered
 * action points back to the map, so that a shortcut change can drop the table; adding or removing
 * actions drops it too. GetAcceleratorTable builds it again when next asked.
 */
#include "ui/core/action_map.h"

#include "ui/core/action.h"

#include <vector>

CActionMap::~CActionMap()
{
  for (auto &[command, action] : m_actions) {
    action->SetOwner(nullptr);
    action->Destroy();
  }
  m_actions.clear();
  ResetAcceleratorTable();
}

CAurAction *CActionMap::Add(int32_t command, int32_t imageId, bool checkable)
{
  return InsertOwned(new CAurAction(command, static_cast<uint32_t>(command), imageId, checkable));
}

CAurAction *CActionMap::AddDelegate(int32_t command, int32_t imageId, bool checkable)
{
  return InsertOwned(new CAurActionDelegate(command, static_cast<uint32_t>(command), imageId, checkable));
}

CAurAction *CActionMap::InsertOwned(CAurAction *action)
{
  if (CAurAction *registered = Find(action->GetId())) {
    // Nobody else holds the new action: returning it would leak it, and its handler would
    // never run. The caller configures the registered action instead.
    action->Destroy();
    return registered;
  }
  return Insert(action);
}

CAurAction *CActionMap::Insert(CAurAction *action)
{
  if (!action)
    return nullptr;
  // emplace leaves a taken id alone, so the passed action then gets no owner and the table stays
  // valid.
  if (m_actions.emplace(action->GetId(), action).second) {
    action->SetOwner(this);
    ResetAcceleratorTable();
  }
  return action;
}

CAurAction *CActionMap::Find(int32_t command) const
{
  auto it = m_actions.find(command);
  return it == m_actions.end() ? nullptr : it->second;
}

bool CActionMap::SetDelegateTarget(int32_t command, CAurAction *target)
{
  // False for an unknown command and for one that names a plain action.
  auto *delegate = dynamic_cast<CAurActionDelegate *>(Find(command));
  if (!delegate)
    return false;
  delegate->SetTarget(target ? static_cast<IAurAction *>(target) : nullptr);
  return true;
}

void CActionMap::ClearDelegateTarget(int32_t command)
{
  SetDelegateTarget(command, nullptr);
}

void CActionMap::Remove(int32_t command)
{
  auto it = m_actions.find(command);
  if (it == m_actions.end())
    return;
  CAurAction *action = it->second;
  action->SetOwner(nullptr);
  // Erased before it is destroyed, so that an observer told of its end no longer finds it by
  // command.
  m_actions.erase(it);
  action->Destroy();
  ResetAcceleratorTable();
}

void CActionMap::Detach(CAurAction *action)
{
  if (!action)
    return;
  action->SetOwner(nullptr);
  auto it = m_actions.find(action->GetId());
  // Compared by pointer: an action that Insert turned away may share its id with the registered
  // one, which has to stay.
  if (it != m_actions.end() && it->second == action)
    m_actions.erase(it);
  ResetAcceleratorTable();
}

HACCEL CActionMap::GetAcceleratorTable()
{
  if (m_accelerators)
    return m_accelerators;
  std::vector<ACCEL> entries;
  for (const auto &[command, action] : m_actions) {
    const int32_t key = static_cast<int32_t>(action->GetShortcutKey());
    // Zero means no shortcut.
    if (key < 1)
      continue;
    ACCEL entry{};
    // An accelerator carries 16 bits of command, so ids with shortcuts must fit: 70000 would
    // arrive as 4464.
    entry.cmd = static_cast<WORD>(action->GetId());
    entry.fVirt = static_cast<BYTE>(action->GetShortcutModifiers() & 0xFF);
    if (entry.fVirt & FVIRTKEY) {
      entry.key = static_cast<WORD>(key);
    } else {
      // The same shift as in BuildShortcutText, so that the displayed and the working key agree:
      // 'a', 97, becomes 65.
      entry.key = static_cast<WORD>(key - 32);
      entry.fVirt |= FVIRTKEY;
    }
    entries.push_back(entry);
  }
  // Without shortcuts the result stays null and the next call scans the actions again.
  if (!entries.empty())
    m_accelerators = CreateAcceleratorTableW(entries.data(), static_cast<int>(entries.size()));
  return m_accelerators;
}

void CActionMap::ResetAcceleratorTable()
{
  if (m_accelerators)
    DestroyAcceleratorTable(m_accelerators);
  m_accelerators = nullptr;
}

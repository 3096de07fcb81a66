/*
 * Binds one menu entry to an action: caption, check mark and enabled state come from the action,
 * and the item observes it to pass changes on to the parent popup. An item made without an action
 * creates and owns one, under an id from a shared pool if the caller gave none. Create remembers
 * the menu handle and id it inserted with, and Destroy removes the entry by them. If the action
 * goes first, the item drops it and lives on without one.
 */
#include "ui/bars/menu.h"

#include <vector>

namespace {

constexpr uint32_t kObservedChanges =
    kAurActionDestroyed | kAurActionTextChanged | kAurActionEnabledChanged | kAurActionCheckedChanged;

// Generated command ids: a counter from 25000 and the ids given back out of order, reused
// last in, first out. UI thread only.
struct CommandIdPool
{
  UINT next = 25000;
  std::vector<UINT> released;
};

CommandIdPool &Pool()
{
  static CommandIdPool pool;
  return pool;
}

} // namespace

UINT CAurMenuItem::AcquireCommandId()
{
  CommandIdPool &pool = Pool();
  if (!pool.released.empty()) {
    const UINT command = pool.released.back();
    pool.released.pop_back();
    return command;
  }
  return pool.next++;
}

// Keeps every released id below next. With 25000 to 25002 handed out next is 25003: giving back
// 25002 lowers next to 25002, while giving back 25000 puts it on the list for the next request.
void CAurMenuItem::ReleaseCommandId(UINT command)
{
  CommandIdPool &pool = Pool();
  if (command + 1 == pool.next)
    --pool.next;
  else
    pool.released.push_back(command);
}

// The command counts only when no action is passed. Only a pooled id is marked for return; an id
// chosen by the caller never enters the pool.
CAurMenuItem::CAurMenuItem(IAurAction *action, int command) : m_action(action)
{
  if (!m_action) {
    if (command < 1) {
      m_flags |= kPooledId;
      command = static_cast<int>(AcquireCommandId());
    }
    m_action = new CAurAction(command, 0, -1, false);
    m_flags |= kOwnsAction;
  }
  AttachAction();
}

// The flags are not copied, so the copy neither destroys the action nor returns its id. It
// subscribes for itself and so learns when the shared action goes.
CAurMenuItem::CAurMenuItem(const CAurMenuItem &other)
    : CAurMenu(other), IObserver(), m_action(other.m_action), m_text(other.m_text)
{
  Click.AddClonesOf(other.Click);
  AttachAction();
}

CAurMenuItem::~CAurMenuItem()
{
  // Unsubscribing comes first so that destroying an owned action cannot notify this half-destroyed
  // item. The id is read while the action still exists.
  DetachAction();
  if (m_action) {
    if (m_flags & kPooledId)
      ReleaseCommandId(static_cast<UINT>(m_action->GetId()));
    if (m_flags & kOwnsAction)
      m_action->Destroy();
  }
  m_action = nullptr;
}

void CAurMenuItem::AttachAction()
{
  if (m_action)
    m_action->GetSubject()->Subscribe(this, kObservedChanges, 0);
}

void CAurMenuItem::DetachAction()
{
  if (m_action)
    m_action->GetSubject()->Unsubscribe(this, kObservedChanges);
}

void CAurMenuItem::Create()
{
  CAurPopupMenu *parent = GetParent();
  if (!parent || m_inserted)
    return;
  m_inserted = parent->GetHandle();
  m_insertedId = GetCommandId();
  InsertIntoParent(m_insertedId);
  parent->OnChildChanged(this, kAurMenuTextChanged | kAurMenuCheckedChanged);
}

void CAurMenuItem::Destroy()
{
  if (!m_inserted)
    return;
  // By the id the entry was made with: an item whose action has gone has id 0, the id of
  // every separator.
  ::RemoveMenu(m_inserted, m_insertedId, MF_BYCOMMAND);
  m_inserted = nullptr;
  m_insertedId = 0;
}

CAurMenu *CAurMenuItem::FindById(UINT command)
{
  // Without an action the id reads as 0, so the action test keeps a search for 0 from matching.
  return m_action && command == GetCommandId() ? this : nullptr;
}

void CAurMenuItem::SetText(const aur::tstring &text)
{
  if (text == m_text)
    return;
  m_text = text;
  if (CAurPopupMenu *parent = GetParent())
    parent->OnChildChanged(this, kAurMenuTextChanged);
}

// Builds the caption once and keeps it in m_text. An action text "Open\nOpens a file" with
// shortcut "Ctrl+O" gives "Open", a tab and "Ctrl+O"; without a line feed the whole text is used.
const aur::tstring &CAurMenuItem::GetText()
{
  if (m_text.empty() && m_action) {
    const aur::tstring &text = m_action->GetText();
    m_text = text.substr(0, text.find(L'\n'));
    const aur::tstring &shortcut = m_action->GetShortcutText();
    if (!shortcut.empty())
      m_text += L'\t' + shortcut;
  }
  return m_text;
}

void CAurMenuItem::SetCheckable(bool checkable)
{
  if (m_action)
    m_action->SetCheckable(checkable);
  else
    m_flags = checkable ? (m_flags | kCheckable) : (m_flags & ~static_cast<uint32_t>(kCheckable));
}

bool CAurMenuItem::IsCheckable()
{
  return m_action ? m_action->IsCheckable() : (m_flags & kCheckable) != 0;
}

void CAurMenuItem::SetChecked(bool checked)
{
  if (m_action)
    m_action->SetChecked(checked);
}

bool CAurMenuItem::IsChecked()
{
  return m_action && m_action->IsChecked();
}

bool CAurMenuItem::IsEnabled()
{
  return m_action && m_action->IsEnabled();
}

UINT CAurMenuItem::GetTypeFlags()
{
  // A checked action shows its mark only while it is also checkable.
  return IsCheckable() && IsChecked() ? MF_CHECKED : 0;
}

void CAurMenuItem::OnNotify(ISubject *subject, uint32_t events)
{
  if (!subject || subject->GetSubjectType() != kAurActionSubjectType)
    return;
  if (events & kAurActionDestroyed) {
    // The action is going; it is no longer the item's to destroy, and a generated id goes
    // back to the pool now.
    if (m_action && (m_flags & kPooledId))
      ReleaseCommandId(static_cast<UINT>(m_action->GetId()));
    m_action = nullptr;
    // Its entry can no longer run anything.
    if (m_inserted)
      ::EnableMenuItem(m_inserted, m_insertedId, MF_BYCOMMAND | MF_GRAYED);
    m_flags &= ~static_cast<uint32_t>(kOwnsAction | kPooledId);
    return;
  }
  CAurPopupMenu *parent = GetParent();
  if (!parent)
    return;
  uint32_t change = 0;
  if (events & kAurActionTextChanged) {
    change |= kAurMenuTextChanged;
    // Must precede the call to the parent, so that a GetText made from there builds the caption
    // from the new action text. This also discards a text given through SetText.
    m_text.clear();
  }
  if (events & kAurActionEnabledChanged)
    change |= kAurMenuEnabledChanged;
  if (events & kAurActionCheckedChanged)
    change |= kAurMenuCheckedChanged;
  if (change)
    parent->OnChildChanged(this, change);
}

UINT CAurMenuItem::GetCommandId() const
{
  return m_action ? static_cast<UINT>(m_action->GetId()) : 0;
}

bool CAurMenuItem::RaiseClick()
{
  if (!Click.HasHandlers())
    return false;
  Click.Raise(CWin32Args(nullptr, GetCommandId()));
  return true;
}

void CAurMenuItem::SetImage(int32_t imageId)
{
  if (m_action)
    m_action->SetImage(imageId);
}

int32_t CAurMenuItem::GetImageId() const
{
  return m_action ? m_action->GetImageId() : -1;
}

void CAurMenuItem::SetEnabled(bool enabled)
{
  // Changes the action itself, so every item sharing it is affected.
  if (m_action)
    m_action->SetEnabled(enabled);
}

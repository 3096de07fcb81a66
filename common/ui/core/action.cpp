/*
 * Actions record their state, and most setters then raise a change mask to whoever observes them.
 * A new shortcut also drops the owning map's accelerator table, so that the next key press is
 * matched against the new one. Execution fills the argument block, runs the handler and reports
 * the block's handled flag. A delegate holds no enabled or checked state of its own: it asks its
 * target, runs the target instead of a handler, and passes the target's changes on to its own
 * observers.
 */
#include "ui/core/action.h"

#include "framework/string_resource.h"
#include "ui/core/accelerators.h"
#include "ui/core/action_map.h"

namespace {

// Text and image changes are left out, because a delegate shows its own text and image.
constexpr uint32_t kDelegateTargetMask =
    kAurActionCheckedChanged | kAurActionEnabledChanged | kAurActionDestroyed;

} // namespace

// --- CAurAction

CAurAction::CAurAction(int32_t command, uint32_t textId, int32_t imageId, bool checkable)
    : m_command(command), m_imageId(imageId)
{
  if (checkable)
    m_flags |= kCheckable;
  AssignTextId(textId);
}

CAurAction::~CAurAction()
{
  // Raised while the notifier still exists, so that a delegate pointing here can drop its pointer.
  // A delegate's own derived part is already gone at this point.
  Notify(kAurActionDestroyed);
  CNotifier::Destroy(m_notifier);
  m_notifier = nullptr;
}

INotifier *CAurAction::GetNotifier()
{
  // Created on first request; until then Notify has nobody to tell and does nothing.
  if (!m_notifier)
    m_notifier = CNotifier::Create();
  return m_notifier;
}

void CAurAction::Notify(uint32_t mask)
{
  if (m_notifier)
    m_notifier->Notify(static_cast<ISubject *>(this), mask);
}

void CAurAction::SetCheckable(bool checkable)
{
  m_flags = checkable ? (m_flags | kCheckable) : (m_flags & ~kCheckable);
}

void CAurAction::SetText(const aur::tstring &text)
{
  if (AssignText(text))
    Notify(kAurActionTextChanged);
}

bool CAurAction::AssignText(const aur::tstring &text)
{
  if (text == m_text)
    return false;
  m_text = text;
  return true;
}

bool CAurAction::AssignTextId(uint32_t textId)
{
  // The id is stored even when it is kAurNoTextId; the text then stays as it was.
  m_textId = textId;
  if (textId == kAurNoTextId)
    return false;
  return AssignText(aur::LoadString(textId));
}

void CAurAction::SetTextId(uint32_t textId)
{
  if (AssignTextId(textId))
    Notify(kAurActionTextChanged);
}

HBITMAP CAurAction::GetImage()
{
  if (m_imageId == -1)
    return nullptr;
  // Only the low 16 bits name the resource: 0x10005 loads resource 5.
  return static_cast<HBITMAP>(
      LoadImageW(aur::GetResourceInstance(), MAKEINTRESOURCEW(m_imageId & 0xFFFF), IMAGE_BITMAP, 0, 0, 0));
}

void CAurAction::SetImage(int32_t imageId)
{
  if (imageId == m_imageId)
    return;
  m_imageId = imageId;
  Notify(kAurActionImageChanged);
}

void CAurAction::SetEnabled(bool enabled)
{
  // Raised even when the state stays the same, unlike the image and shortcut setters, which return
  // early on an equal value.
  m_flags = enabled ? (m_flags | kEnabled) : (m_flags & ~kEnabled);
  Notify(kAurActionEnabledChanged);
}

void CAurAction::SetChecked(bool checked)
{
  m_flags = checked ? (m_flags | kChecked) : (m_flags & ~kChecked);
  Notify(kAurActionCheckedChanged);
}

void CAurAction::ShortcutChanged()
{
  // The table goes before observers are told, so one that asks the map for it gets the new
  // shortcut. The text mask is raised because the shortcut is part of what is displayed.
  if (m_owner)
    m_owner->ResetAcceleratorTable();
  m_flags |= kShortcutTextStale;
  Notify(kAurActionTextChanged);
}

void CAurAction::SetShortcutKey(uint32_t key)
{
  if (key == m_key)
    return;
  m_key = key;
  ShortcutChanged();
}

// Key and modifiers change separately, so between the two calls observers see the new key with the
// old modifiers.
void CAurAction::SetShortcutModifiers(uint32_t modifiers)
{
  if (modifiers == m_modifiers)
    return;
  m_modifiers = modifiers;
  ShortcutChanged();
}

const aur::tstring &CAurAction::GetShortcutText()
{
  if (m_flags & kShortcutTextStale) {
    m_shortcutText = BuildShortcutText();
    m_flags &= ~kShortcutTextStale;
  }
  return m_shortcutText;
}

aur::tstring CAurAction::BuildShortcutText() const
{
  if (m_key == 0)
    return aur::tstring();
  uint32_t key = m_key;
  uint32_t modifiers = m_modifiers;
  // Without FVIRTKEY the key is a lower-case letter, which lies 32 above its virtual key: 's' is
  // 115 and becomes 83, the key S.
  if (!(modifiers & FVIRTKEY)) {
    key -= 32;
    modifiers |= FVIRTKEY;
  }
  aur::tstring text = GetKeyName(key);
  // Each modifier goes in front, so the last one tested comes first: S with Shift and Ctrl grows
  // from "S" to "Shift+S" to "Ctrl+Shift+S".
  if (modifiers & FALT)
    text = GetKeyName(VK_MENU) + L"+" + text;
  if (modifiers & FSHIFT)
    text = GetKeyName(VK_SHIFT) + L"+" + text;
  if (modifiers & FCONTROL)
    text = GetKeyName(VK_CONTROL) + L"+" + text;
  return text;
}

bool CAurAction::ExecuteIfEnabled()
{
  return IsEnabled() ? Execute() : false;
}

bool CAurAction::RunHandler(int32_t kind, POINT point)
{
  m_execute = CAurActionExecuteArgs{};
  m_execute.kind = kind;
  m_execute.x = point.x;
  m_execute.y = point.y;
  // Handled unless the handler clears it; an action without a handler also counts as handled.
  m_execute.handled = true;
  if (ExecuteHandler) {
    // A copy, so that a handler that reassigns or removes the action's handler is safe.
    const std::function<void(CAurAction *)> handler = ExecuteHandler;
    handler(this);
  }
  return m_execute.handled;
}

bool CAurAction::Execute()
{
  return RunHandler(1, POINT{0, 0});
}

bool CAurAction::ExecuteAt(POINT point)
{
  return RunHandler(2, point);
}

// --- CAurActionDelegate

CAurActionDelegate::CAurActionDelegate(int32_t command, uint32_t textId, int32_t imageId, bool checkable)
    : CAurAction(command, textId, imageId, checkable)
{
}

CAurActionDelegate::~CAurActionDelegate()
{
  // Unsubscribes from the target, which would otherwise keep a pointer to this observer, and takes
  // the shortcut back from it.
  SetTarget(nullptr);
}

void CAurActionDelegate::SetCheckable(bool checkable)
{
  CAurAction::SetCheckable(checkable);
}

bool CAurActionDelegate::IsEnabled()
{
  return m_target && m_target->IsEnabled();
}

bool CAurActionDelegate::IsChecked()
{
  return m_target && m_target->IsChecked();
}

bool CAurActionDelegate::ExecuteIfEnabled()
{
  return IsEnabled() ? Execute() : false;
}

bool CAurActionDelegate::Execute()
{
  // These are the delegate's own arguments; a target that is a CAurAction fills its own for its
  // handler. Without a target the result is false, so the key passes on.
  CAurActionExecuteArgs &args = GetExecuteArgs();
  args = CAurActionExecuteArgs{};
  args.kind = 1;
  args.handled = false;
  if (m_target)
    args.handled = m_target->Execute();
  return args.handled;
}

bool CAurActionDelegate::ExecuteAt(POINT point)
{
  CAurActionExecuteArgs &args = GetExecuteArgs();
  args = CAurActionExecuteArgs{};
  args.kind = 2;
  args.x = point.x;
  args.y = point.y;
  args.handled = false;
  if (m_target)
    args.handled = m_target->ExecuteAt(point);
  return args.handled;
}

void CAurActionDelegate::SetTarget(IAurAction *target)
{
  if (target == m_target)
    return;
  if (m_target) {
    m_target->GetSubject()->Unsubscribe(static_cast<IObserver *>(this), 0);
    // IAurAction has no shortcut setters, hence the cast. The old target loses the shortcut, so
    // that its map stops translating it.
    if (auto *action = dynamic_cast<CAurAction *>(m_target)) {
      action->SetShortcutKey(0);
      action->SetShortcutModifiers(0);
    }
  }
  m_target = target;
  if (m_target) {
    if (auto *action = dynamic_cast<CAurAction *>(m_target)) {
      // Replaces the target's own shortcut. The copy is made only here, so the delegate's shortcut
      // has to be set before its target.
      action->SetShortcutKey(GetShortcutKey());
      action->SetShortcutModifiers(GetShortcutModifiers());
    }
    m_target->GetSubject()->Subscribe(static_cast<IObserver *>(this), kDelegateTargetMask, 0);
  }
  Notify(kAurActionEnabledChanged | kAurActionCheckedChanged);
}

void CAurActionDelegate::OnNotify(ISubject *, uint32_t mask)
{
  // Cleared directly, since SetTarget would call into the dying target. The test below then keeps
  // the target's end from being raised as the delegate's own.
  if (mask & kAurActionDestroyed)
    m_target = nullptr;
  if (m_target)
    Notify(mask);
}

// Actions: the command objects behind menu items, tool-bar buttons, push buttons and keyboard
// shortcuts. Menus and bars keep no command state of their own; they observe the action and
// redraw when it changes. A delegate action stands in for another action that changes over
// time and follows that target's enabled and checked state.
#pragma once

#include "framework/notifier.h"
#include "framework/subject.h"
#include "framework/tstring.h"

#include <cstdint>
#include <functional>
#include <windows.h>

class CActionMap;
class CAurAction;

// Change masks that actions raise to their observers.
enum AurActionChange : uint32_t
{
  kAurActionDestroyed = 4,
  kAurActionTextChanged = 8,
  kAurActionImageChanged = 512,
  kAurActionEnabledChanged = 1024,
  kAurActionCheckedChanged = 2048,
};

constexpr int32_t kAurActionSubjectType = 10;
constexpr uint32_t kAurNoTextId = 0xFFFFFFFF;

class IAurAction
{
public:
  virtual void Destroy() = 0;
  virtual int32_t GetId() = 0;
  virtual ISubject *GetSubject() = 0;
  virtual void SetCheckable(bool checkable) = 0;
  virtual bool IsCheckable() = 0;
  virtual const aur::tstring &GetText() = 0;
  virtual void SetText(const aur::tstring &text) = 0;
  virtual uint32_t GetTextId() = 0;
  // A new bitmap on every call, owned by the caller; null without an image.
  virtual HBITMAP GetImage() = 0;
  virtual void SetImage(int32_t imageId) = 0;
  virtual int32_t GetImageId() = 0;
  virtual bool IsEnabled() = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool IsChecked() = 0;
  virtual void SetChecked(bool checked) = 0;
  virtual uint32_t GetShortcutKey() = 0;
  virtual uint32_t GetShortcutModifiers() = 0;
  virtual const aur::tstring &GetShortcutText() = 0;
  virtual uint32_t GetTag() = 0;
  virtual bool ExecuteIfEnabled() = 0;
  virtual bool Execute() = 0;
  virtual bool ExecuteAt(POINT point) = 0;

protected:
  ~IAurAction() = default;
};

// What a handler reads of the execution in progress; clearing handled lets the key or command
// pass on.
struct CAurActionExecuteArgs
{
  int32_t kind = 0; // 1 a plain command, 2 a command at the point (x, y)
  int32_t x = 0;
  int32_t y = 0;
  bool handled = false;
};

class CAurAction : public CSubject, public IAurAction
{
public:
  // Assigned by the owner after creation; called with the action.
  std::function<void(CAurAction *)> ExecuteHandler;

  CAurAction(int32_t command, uint32_t textId, int32_t imageId, bool checkable);
  CAurAction(const CAurAction &) = delete;
  CAurAction &operator=(const CAurAction &) = delete;

  // ISubject
  int32_t GetSubjectType() override { return kAurActionSubjectType; }
  INotifier *GetNotifier() override;

  // IAurAction
  void Destroy() override { delete this; }
  int32_t GetId() override { return m_command; }
  ISubject *GetSubject() override { return this; }
  void SetCheckable(bool checkable) override;
  bool IsCheckable() override { return (m_flags & kCheckable) != 0; }
  const aur::tstring &GetText() override { return m_text; }
  void SetText(const aur::tstring &text) override;
  uint32_t GetTextId() override { return m_textId; }
  HBITMAP GetImage() override;
  void SetImage(int32_t imageId) override;
  int32_t GetImageId() override { return m_imageId; }
  bool IsEnabled() override { return (m_flags & kEnabled) != 0; }
  void SetEnabled(bool enabled) override;
  bool IsChecked() override { return (m_flags & kChecked) != 0; }
  void SetChecked(bool checked) override;
  uint32_t GetShortcutKey() override { return m_key; }
  uint32_t GetShortcutModifiers() override { return m_modifiers; }
  const aur::tstring &GetShortcutText() override;
  uint32_t GetTag() override { return m_tag; }
  bool ExecuteIfEnabled() override;
  bool Execute() override;
  bool ExecuteAt(POINT point) override;

  virtual ~CAurAction();

  CActionMap *GetOwner() const { return m_owner; }
  void SetOwner(CActionMap *owner) { m_owner = owner; }
  void SetTextId(uint32_t textId);
  // Stores the id and, unless it is kAurNoTextId, loads its text; true when the text changed.
  bool AssignTextId(uint32_t textId);
  bool AssignText(const aur::tstring &text);
  void SetShortcutKey(uint32_t key);
  void SetShortcutModifiers(uint32_t modifiers);
  void SetTag(uint32_t tag) { m_tag = tag; }
  CAurActionExecuteArgs &GetExecuteArgs() { return m_execute; }
  void Notify(uint32_t mask);
  // Ctrl, Shift, Alt and the key, joined by "+".
  aur::tstring BuildShortcutText() const;

protected:
  bool RunHandler(int32_t kind, POINT point);

private:
  enum : uint8_t
  {
    kCheckable = 0x01,
    kEnabled = 0x02,
    kChecked = 0x04,
    kShortcutTextStale = 0x08,
  };

  void ShortcutChanged();

  CActionMap *m_owner = nullptr;
  INotifier *m_notifier = nullptr;
  int32_t m_command = 0;
  uint32_t m_textId = kAurNoTextId;
  aur::tstring m_text;
  int32_t m_imageId = -1;
  uint32_t m_key = 0;
  uint32_t m_modifiers = 0;
  aur::tstring m_shortcutText;
  uint32_t m_tag = 0;
  uint8_t m_flags = kEnabled;
  CAurActionExecuteArgs m_execute;
};

class CAurActionDelegate : public CAurAction, public IObserver
{
public:
  CAurActionDelegate(int32_t command, uint32_t textId, int32_t imageId, bool checkable);
  ~CAurActionDelegate() override;

  void SetCheckable(bool checkable) override;
  bool IsEnabled() override;
  void SetEnabled(bool) override {}
  bool IsChecked() override;
  void SetChecked(bool) override {}
  bool ExecuteIfEnabled() override;
  bool Execute() override;
  bool ExecuteAt(POINT point) override;

  IAurAction *GetTarget() const { return m_target; }
  void SetTarget(IAurAction *target);

  // IObserver
  void OnNotify(ISubject *subject, uint32_t mask) override;

private:
  IAurAction *m_target = nullptr;
};

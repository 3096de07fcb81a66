// The menu model: menus are a tree of objects (popups holding further popups and items bound
// to actions) that exists before any HMENU does. On demand the tree builds the matching popup
// menus, keeps their entries in line with the objects, merges other trees into itself and
// takes them out again, shows itself as a context menu and routes chosen commands back to its
// items. The command bar shows a menu bar and tracks every popup (command_bar.h).
#pragma once

#include "framework/resource_wrappers.h"
#include "framework/subject.h"
#include "framework/tstring.h"
#include "ui/core/action.h"
#include "ui/core/event.h"
#include "ui/core/menu_handler.h"

#include <cstdint>
#include <functional>
#include <vector>
#include <windows.h>

class CAurPopupMenu;
class CAurMenuItem;

// What changed of a child, for its parent's OnChildChanged.
enum AurMenuChange : uint32_t
{
  kAurMenuEnabledChanged = 1,
  kAurMenuTextChanged = 2,
  kAurMenuCheckedChanged = 4,
};

// Events of menus carry no sender window; value1 is the command id of a clicked item.
typedef aur::CEvent<CWin32Args> CAurMenuEvent;

class CAurMenu
{
public:
  CAurMenu() = default;
  // Copies order, separator flags and tag; the copy has no parent.
  CAurMenu(const CAurMenu &other);
  CAurMenu &operator=(const CAurMenu &) = delete;
  virtual ~CAurMenu() = default;

  virtual CAurPopupMenu *AsPopupMenu() { return nullptr; }
  virtual CAurMenuItem *AsMenuItem() { return nullptr; }
  virtual CAurPopupMenu *GetParent() { return m_parent; }
  virtual void SetParent(CAurPopupMenu *parent) { m_parent = parent; }
  virtual void Create() = 0;
  virtual void Destroy() = 0;
  virtual HMENU GetHandle() = 0;
  // The menu of the subtree that carries the command id.
  virtual CAurMenu *FindById(UINT command) = 0;
  virtual void SetText(const aur::tstring &text) = 0;
  virtual const aur::tstring &GetText() = 0;
  virtual void SetCheckable(bool) {}
  virtual bool IsCheckable() { return false; }
  virtual void SetChecked(bool) {}
  virtual bool IsChecked() { return false; }
  virtual bool IsEnabled() { return true; }
  // The MF_* flags of the entry for AppendMenuW/InsertMenuW.
  virtual UINT GetFlags() { return GetTypeFlags() | GetStateFlags(); }
  virtual UINT GetStateFlags() { return IsEnabled() ? 0 : (MF_GRAYED | MF_DISABLED); }
  virtual void OnChildChanged(CAurMenu *, uint32_t) {}
  // Shows the menu as a context menu at the point; the chosen command id, 0 when dismissed.
  virtual UINT TrackPopup(HWND, POINT, bool, bool) { return 0; }
  virtual UINT GetTypeFlags() { return 0; }

  int32_t GetOrder() const { return m_order; }
  // Lower orders come first among siblings; takes effect the next time the menu is added.
  void SetOrder(int32_t order) { m_order = order; }
  bool HasSeparatorBefore() const { return m_separatorBefore; }
  void SetSeparatorBefore(bool separator) { m_separatorBefore = separator; }
  bool HasSeparatorAfter() const { return m_separatorAfter; }
  void SetSeparatorAfter(bool separator) { m_separatorAfter = separator; }
  uint32_t GetTag() const { return m_tag; }
  void SetTag(uint32_t tag) { m_tag = tag; }
  // True for a copy that Merge added; Unmerge takes out only such copies.
  bool IsMergedCopy() const { return m_mergedCopy; }
  void MarkMergedCopy() { m_mergedCopy = true; }

  // Inserts the entry (a popup's own handle, an item's command id) into the parent's menu,
  // before the next sibling's entry when that has one.
  void InsertIntoParent(UINT_PTR entryId);

private:
  int32_t m_order = 100;
  bool m_separatorBefore = false;
  bool m_separatorAfter = false;
  uint32_t m_tag = 0;
  CAurPopupMenu *m_parent = nullptr;
  bool m_mergedCopy = false;
};

class CAurPopupMenu : public CAurMenu, public IMenuHandler
{
public:
  // Raised before the popup is shown (and for a popup of the menu bar when it drops down).
  CAurMenuEvent Opening;
  // Raised after a TrackPopup ended.
  CAurMenuEvent Closed;

  // The caption comes from the string table; -1 leaves it empty.
  explicit CAurPopupMenu(int captionId = -1);
  // Copies the menu fields, the caption and the enabled flag: no children, handlers or handle.
  CAurPopupMenu(const CAurPopupMenu &other);
  // Deletes every child and destroys the menu handle; does not leave the parent.
  ~CAurPopupMenu() override;

  // CAurMenu
  CAurPopupMenu *AsPopupMenu() override { return this; }
  void Create() override;
  void Destroy() override;
  HMENU GetHandle() override { return m_menu; }
  CAurMenu *FindById(UINT command) override;
  void SetText(const aur::tstring &text) override;
  const aur::tstring &GetText() override { return m_caption.GetText(); }
  bool IsEnabled() override { return m_enabled; }
  UINT GetFlags() override { return CAurMenu::GetFlags() | MF_POPUP; }
  void OnChildChanged(CAurMenu *child, uint32_t mask) override;
  UINT TrackPopup(HWND window, POINT point, bool clientCoordinates, bool focusWindow) override;

  // Inserts the child after all children of equal or lower order and takes ownership; a
  // child already in this popup is moved to its place again.
  virtual void Add(CAurMenu *child, bool updateSeparators);
  // Takes the child out without deleting it; false when it is not a child.
  virtual bool Remove(CAurMenu *child, bool updateSeparators);
  virtual void DeleteAll();
  // Adds copies of the other popup's items and popups that this popup lacks.
  virtual void Merge(CAurMenu *other);
  // Takes out again what Merge added for the other popup; the popup's own entries stay.
  virtual void Unmerge(CAurMenu *other);

  // The name other code uses for Add; a popup always owns its children.
  void AddItem(CAurMenu *child, bool = true) { Add(child, true); }

  // IMenuHandler
  bool OnCommand(UINT command, int *result, const POINT *point) override;
  bool OnInitMenuPopup(HMENU menu) override;

  void SetEnabled(bool enabled);
  int GetChildCount() const { return static_cast<int>(m_children.size()); }
  CAurMenu *GetChild(int index) const;
  CAurMenu *GetNextChild(CAurMenu *child) const;
  CAurMenu *GetPreviousChild(CAurMenu *child) const;
  // The child's position in the menu handle, -1 when it has no entry there.
  int IndexOf(CAurMenu *child);
  CAurMenuItem *FindItemById(UINT command) const;
  CAurPopupMenu *FindPopupByText(const aur::tstring &text) const;
  CAurPopupMenu *FindPopupByTextId(int textId) const;
  // The direct child item whose command id stands at the position of the handle.
  CAurMenuItem *GetItemAt(int position) const;
  void ForEach(const std::function<void(CAurMenu *)> &function) const;
  void UpdateSeparators();
  // This popup's event, then every nested popup's, depth first.
  void RaiseOpening();
  void RaiseClosed();
  int GetCaptionId() const { return m_caption.GetId(); }

private:
  CStringResource m_caption;
  HMENU m_menu = nullptr;
  std::vector<CAurMenu *> m_children;
  bool m_enabled = true;
};

// The root popup of a main window's menu, which the command bar shows.
class CAurMenuBar : public CAurPopupMenu
{
public:
  explicit CAurMenuBar(int captionId = 0) : CAurPopupMenu(captionId) {}

  void Add(CAurMenu *child, bool updateSeparators) override { CAurPopupMenu::Add(child, updateSeparators); }

  // Takes the menu out of the tree under root (without deleting it); false when not found.
  static bool RemoveRecursive(CAurPopupMenu *root, CAurMenu *menu);
  bool RemoveRecursive(CAurMenu *menu) { return RemoveRecursive(this, menu); }
};

// One command entry, bound to an action. Made without an action, the item makes one of its
// own under a command id from the process-wide pool (from 25000), and callers handle Click.
class CAurMenuItem : public CAurMenu, public IObserver
{
public:
  // Raised instead of running the action when it has handlers.
  CAurMenuEvent Click;

  // Without an action an id below 1 is taken from the pool.
  CAurMenuItem(IAurAction *action, int command = 0);
  // Shares the action without owning it and clones the Click handlers.
  CAurMenuItem(const CAurMenuItem &other);
  ~CAurMenuItem() override;

  // CAurMenu
  CAurMenuItem *AsMenuItem() override { return this; }
  void Create() override;
  void Destroy() override;
  HMENU GetHandle() override { return m_inserted; }
  CAurMenu *FindById(UINT command) override;
  void SetText(const aur::tstring &text) override;
  // The own text, else the action's text up to its first line feed, a tab and its shortcut.
  const aur::tstring &GetText() override;
  void SetCheckable(bool checkable) override;
  bool IsCheckable() override;
  void SetChecked(bool checked) override;
  bool IsChecked() override;
  bool IsEnabled() override;
  UINT GetTypeFlags() override;

  // IObserver
  void OnNotify(ISubject *subject, uint32_t events) override;

  UINT GetCommandId() const;
  IAurAction *GetAction() const { return m_action; }
  // Raises Click when it has handlers; false otherwise.
  bool RaiseClick();
  void SetImage(int32_t imageId);
  int32_t GetImageId() const;
  void SetEnabled(bool enabled);

  static UINT AcquireCommandId();
  static void ReleaseCommandId(UINT command);

private:
  enum : uint32_t
  {
    kOwnsAction = 0x1,
    kPooledId = 0x2,
    kCheckable = 0x4,
  };

  void AttachAction();
  void DetachAction();

  HMENU m_inserted = nullptr;
  UINT m_insertedId = 0; // the entry's id, kept when the action goes
  IAurAction *m_action = nullptr;
  aur::tstring m_text;
  uint32_t m_flags = 0;
};

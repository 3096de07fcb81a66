// A window that holds, owns and lays out child windows: panels, group boxes, dialog contents and
// composite controls. Its grid settings are window properties so that UI files can set them;
// the concrete class decides whether it has a layout at all.
#pragma once

#include "ui/core/aur_window.h"
#include "ui/core/layout.h"
#include "ui/core/layout_manager.h"

#include <functional>
#include <vector>

// Property keys added by containers.
enum AurContainerProperty : int
{
  // The container's switches test these keys before falling back to the base, so a number shared
  // with a base property would hide that property.
  kAurPropMargin = 13,
  kAurPropSpacingSize = 20,
  kAurPropSpacingSides = 21,
  kAurPropLayoutHidden = 60,
  kAurPropPaddingSides = 63,
  kAurPropPaddingSize = 64,
  kAurPropColumnLinkName = 65,
  kAurPropRowLinkName = 66,
};

// Which extent of the layout becomes a container's desired size; other values act as none.
enum AurAutoSize : int
{
  // Compared as whole values rather than tested as bits, although Both equals Width plus Height.
  kAurAutoSizeNone = 0,
  kAurAutoSizeWidth = 1,
  kAurAutoSizeHeight = 2,
  kAurAutoSizeBoth = 3,
};

// Plays two roles: a window with children, and the manager through which other containers link to
// its layout. One set of measuring and arranging overrides serves both bases. Without a layout it
// still holds and owns children, but row, column and cell queries come back empty.
class CAurContainer : public CAurWindow, public IAurLayoutManager
{
public:
  // Sets the preferred size to zero, so that a container can shrink to what its layout needs.
  explicit CAurContainer(HWND attach = nullptr);
  // Deletes the children and the layout.
  ~CAurContainer() override;

  // IAurWindow
  HWND SetFocus() override;
  void Invalidate(bool children) override;
  bool IsContainer() override { return true; }
  IAurLayoutManager *GetLayoutManager() override;
  bool GetStringProperty(int key, aur::cstring &value) override;
  bool GetIntProperty(int key, int *value) override;
  bool SetStringProperty(int key, const char *value) override;
  bool SetIntProperty(int key, int value) override;
  void GetPropertySchema(std::vector<std::pair<int, char>> &list) override;
  void SetEnabled(bool enabled) override;
  int AddChild(IAurWindow *child) override;
  int InsertChild(int index, IAurWindow *child) override;
  void RemoveChild(IAurWindow *child) override;
  void RemoveAllChildren() override;
  // Counts the child list, not the layout's items.
  int GetChildCount() override { return static_cast<int>(m_children.size()); }
  bool FindChild(IAurWindow *child, int *index) override;
  IAurWindow *GetChildAt(int index) override;
  int GetRowCount() override;
  int GetColumnCount() override;
  IAurWindow *GetChildAtCell(int column, int row) override;
  bool GetCellRect(int column, int row, RECT *rect) override;
  bool GetChildCellRect(IAurWindow *child, RECT *rect) override;
  void MoveChild(IAurWindow *child, IAurWindow *reference) override;
  void LinkColumns(IAurWindow *other) override;
  void LinkRows(IAurWindow *other) override;
  void PropagateNesting(int period, int level) override;
  bool HandleMnemonic(wchar_t key) override;

  // CAurWindow
  void AdoptChild(IAurWindow *child) override;
  // Takes the child off the list without destroying the object; RemoveChild does the remaining
  // cleanup.
  void ReleaseChild(IAurWindow *child) override;
  void CreateChildren(HWND parent) override;
  // Destroys the windows only; the child objects stay in the list and can be created again through
  // CreateChildren.
  void DestroyChildren() override;
  void OnCreated() override;

  // IAurLayoutableItem, and the same operations of IAurLayoutManager
  void InvalidateLayout() override;
  bool IsLayoutInvalid() override;
  bool IsLayoutMeasured() override;
  bool IsLayoutArranged() override;
  void Measure() override;
  void Arrange(const RECT &rect, int flags) override;

  // IAurLayoutManager
  CAurLayout *GetLayout() override { return m_layout; }
  void SetColumnMaster(IAurLayoutManager *master) override;
  IAurLayoutManager *GetColumnMaster() override;
  void SetRowMaster(IAurLayoutManager *master) override;
  IAurLayoutManager *GetRowMaster() override;

  // Own operations
  virtual void PerformLayout();
  // Like the other grid setters, this only stores the value. The layout receives it at the next
  // Measure, so a visible change needs RequestLayout or PerformLayout afterwards.
  virtual void SetMargin(int margin) { m_margin = margin; }
  virtual void SetPaddingSize(int size) { m_paddingSize = size; }
  virtual void SetPaddingSides(int sides) { m_paddingSides = sides; }
  virtual void SetSpacingSize(int size) { m_spacingSize = size; }
  virtual void SetSpacingSides(int sides) { m_spacingSides = sides; }
  virtual void SetColumnLinkName(aur::cstring name) { m_columnLinkName = std::move(name); }
  virtual void SetRowLinkName(aur::cstring name) { m_rowLinkName = std::move(name); }
  virtual void SetLayoutHidden(bool layoutHidden) { m_layoutHidden = layoutHidden; }
  virtual void SetAutoSize(int mode) { m_autoSize = mode; }
  // Affects RequestLayout only; a direct PerformLayout call still runs at once.
  virtual void SetDeferLayout(bool defer) { m_deferLayout = defer; }
  virtual void SetEnableStatics(bool enable) { m_enableStatics = enable; }
  virtual void ArrangeChildren(int flags);
  // The call to make after a change: it leaves nested containers to their parent, and either posts
  // the layout or runs it immediately.
  virtual void RequestLayout();

  int GetMargin() const { return m_margin; }
  int GetPaddingSize() const { return m_paddingSize; }
  int GetPaddingSides() const { return m_paddingSides; }
  int GetSpacingSize() const { return m_spacingSize; }
  int GetSpacingSides() const { return m_spacingSides; }
  aur::cstring GetColumnLinkName() const { return m_columnLinkName; }
  aur::cstring GetRowLinkName() const { return m_rowLinkName; }
  bool GetLayoutHidden() const { return m_layoutHidden; }
  int GetAutoSize() const { return m_autoSize; }
  bool GetDeferLayout() const { return m_deferLayout; }
  bool GetEnableStatics() const { return m_enableStatics; }
  IAurWindow *GetFocusChild() const { return m_focusChild; }
  // Membership is not checked, so the window passed must be a child or null.
  void SetFocusChild(IAurWindow *child) { m_focusChild = child; }
  // The size the layout asked for at the last Measure, before automatic sizing and the preferred
  // minimum are applied.
  SIZE GetLayoutExtent() const { return m_layoutExtent; }
  void EnableChildren(bool enable);
  void GroupRadioButtons();
  // Does not measure or arrange; a layout pass has to follow.
  void RebuildLayout();
  void ForEachChild(const std::function<bool(int index, IAurWindow *child)> &callback);
  // Unlike RemoveAllChildren, this also destroys the objects, so no pointer to a child may be used
  // afterwards.
  void DeleteAllChildren();

protected:
  // For concrete classes that lay out their children; the container owns it.
  void SetLayout(CAurLayout *layout);

private:
  void CopySettingsToLayout();
  // Does nothing without a layout, so SetLayout can call it for the very first layout too.
  void UnlinkLayout();

  int32_t m_margin = 0;
  int32_t m_paddingSize = 4;
  int32_t m_paddingSides = 48;
  int32_t m_spacingSize = 0;
  int32_t m_spacingSides = 0;
  aur::cstring m_columnLinkName;
  aur::cstring m_rowLinkName;
  bool m_layoutHidden = true;
  // By default both extents of the layout feed the desired size.
  int32_t m_autoSize = kAurAutoSizeBoth;
  bool m_deferLayout = false;
  bool m_enableStatics = false;
  // Owned, and free of null entries because AddChild and InsertChild refuse them. The order
  // decides mnemonic handling and which radio button starts the group.
  std::vector<IAurWindow *> m_children;
  // Not owned, always meant to be one of m_children; cleared when that child is removed, so that
  // SetFocus cannot follow a stale pointer.
  IAurWindow *m_focusChild = nullptr;
  // Owned, and null until a concrete class calls SetLayout, so every use has to allow for its
  // absence.
  CAurLayout *m_layout = nullptr;
  SIZE m_layoutExtent = {0, 0};
};

// CAurTreeListViewEx: a tree of items shown in a report-style list view. Every visible item
// is one row, its first cell indented by its depth with an expand glyph in front; the native
// list view holds only the flattened rows, each pointing at its item. The control paints the
// rows itself through custom draw (tree_list_paint.cpp).
#pragma once

#include "ui/lists/list_view.h"

#include <map>
#include <memory>

// Plain values passed around by copy. Each field starts as kUnset, so a partly filled set can be
// told apart from one that asks for black, which is the valid colour 0.
struct CTreeListColors
{
  // An RGB colour keeps its top byte zero, so white is 0x00FFFFFF and no real colour can equal
  // this marker. Testing for zero instead would lose black.
  static constexpr COLORREF kUnset = 0xFFFFFFFF;

  CTreeListColors() = default;
  // The two alpha values come last here so that they can be omitted, although their fields sit
  // beside the matching fills. All nine arguments share one type, so the compiler accepts a
  // swapped pair without complaint.
  CTreeListColors(COLORREF textColour, COLORREF backgroundColour, COLORREF gradientTopColour,
                  COLORREF gradientBottomColour, COLORREF inactiveFill, COLORREF activeFill,
                  COLORREF dropFill, COLORREF inactiveAlphaValue = kUnset, COLORREF activeAlphaValue = kUnset)
      : text(textColour), background(backgroundColour), gradientTop(gradientTopColour),
        gradientBottom(gradientBottomColour), inactiveSelection(inactiveFill),
        inactiveAlpha(inactiveAlphaValue), activeSelection(activeFill), activeAlpha(activeAlphaValue),
        dropTarget(dropFill)
  {
  }

  COLORREF text = kUnset;
  COLORREF background = kUnset;
  COLORREF gradientTop = kUnset;
  COLORREF gradientBottom = kUnset;
  COLORREF inactiveSelection = kUnset;
  // An alpha value kept in a COLORREF rather than a BYTE, because every value from 0 to 255 is a
  // legal alpha and kUnset needs room outside that range. GetSelectionAlpha narrows its result to
  // a BYTE.
  COLORREF inactiveAlpha = kUnset;
  COLORREF activeSelection = kUnset;
  COLORREF activeAlpha = kUnset;
  COLORREF dropTarget = kUnset;
};

// The class below names the two context types only through pointers and references, so these
// declarations are enough for it. They are still incomplete where its inline bodies are compiled,
// so code that reads their fields has to come after the full definitions.
struct CTreeListPaintContext;
struct CTreeListMeasureContext;
class CAurTreeListViewEx;

struct CTreeListItemArgs : CEventArgs
{
  CTreeListItemArgs(IAurWindow *sender, void *changed) : CEventArgs(sender), item(changed) {}
  // Untyped because CItem is nested in a class that is only declared at this point, and a nested
  // type cannot be named before its class is defined. Convert a derived item to CItem pointer
  // before passing it, since the receiver casts straight back to that type.
  void *item = nullptr; // the CAurTreeListViewEx::CItem
};

struct CTreeListActiveArgs : CEventArgs
{
  explicit CTreeListActiveArgs(IAurWindow *sender) : CEventArgs(sender) {}
  // Mutable so that a handler given the arguments as const can still write its reply. It stays
  // false when nobody answers.
  mutable bool answer = false;
};

// The tree under m_root is the model and the native rows are a flattened copy of it. The link runs
// both ways: a row points at its item and the item remembers its row number in m_row. Any change
// to the rows must therefore renumber what follows; if rows 3 to 5 go away, the item that was at
// row 6 has to hold 3.
class CAurTreeListViewEx : public CAurListView
{
public:
  static constexpr UINT kHoverTimer = 1503;
  static constexpr COLORREF kUnsetColour = CTreeListColors::kUnset;

  // One column's content for one item. It has no destructor of its own and copies member by
  // member, so the font handle is shared between copies and never deleted here; the font must
  // outlive every cell that uses it.
  struct CCell
  {
    aur::tstring text;
    int32_t image = -1;
    int32_t overlay = 0;
    COLORREF textColour = kUnsetColour;
    COLORREF backgroundColour = kUnsetColour;
    HFONT font = nullptr;
    // red, blue, green in that order
    uint8_t border[3] = {0, 0, 0};
    // Holds 0 to 255; a larger number wraps when stored, so 256 would become 0.
    uint8_t borderWidth = 0;

    // The last two indexes are crossed on purpose to undo the storage order. RGB(10, 20, 30) is
    // stored as 10, 30, 20, and reading index 0, 2, 1 gives 10, 20, 30 again. Change this and
    // SetBorderColour together, or green and blue trade places.
    COLORREF BorderColour() const { return RGB(border[0], border[2], border[1]); }
    void SetBorderColour(COLORREF colour)
    {
      border[0] = GetRValue(colour);
      border[1] = GetBValue(colour);
      border[2] = GetGValue(colour);
    }
  };

  enum ItemFlags : uint32_t
  {
    kTopLevel = 0x01,
    kExpanded = 0x02,
    kEditing = 0x04,
    kVisible = 0x08,
    kGradient = 0x10,
    kSpacer = 0x20,
    kShowsGlyph = 0x40,
    // Equals kShowsGlyph, kVisible and kExpanded together: 0x40 + 0x08 + 0x02 = 0x4A. It is
    // written as a number, so renumbering any of those three flags means working it out again.
    kDefaultFlags = 0x4A,
  };

  // Parent and child are linked by raw pointers in both directions, m_parent upwards and
  // m_children downwards, and the two must agree for walks in either direction to meet the same
  // items.
  class CItem
  {
  public:
    CItem(const aur::tstring &text, int image = -1, COLORREF textColour = kUnsetColour,
          COLORREF backgroundColour = kUnsetColour);
    CItem(const wchar_t *text, int image = -1, COLORREF textColour = kUnsetColour,
          COLORREF backgroundColour = kUnsetColour);
    CItem(int cellCount, bool fill);
    // A copy would duplicate the raw child pointers, leaving two items claiming the same children
    // while each child still names a single parent.
    CItem(const CItem &) = delete;
    CItem &operator=(const CItem &) = delete;
    virtual ~CItem();
    // An item stores no view pointer; CRootItem overrides this with the one it holds. While a
    // CItem constructor or destructor runs, the call resolves to this base version even for a
    // root, because the derived part does not exist then.
    virtual CAurTreeListViewEx *GetOwner() const;

    int AddCell();
    int AddCell(aur::tstring text, int image = -1, COLORREF textColour = kUnsetColour,
                COLORREF backgroundColour = kUnsetColour);
    // False for an index outside the cells.
    bool SetText(const aur::tstring &text, int index);
    bool ResetCell(int index);
    bool SetCell(int index, const aur::tstring &text, int image = -1, COLORREF textColour = kUnsetColour,
                 COLORREF backgroundColour = kUnsetColour);
    void CopyCells(const CItem &other, int start);
    void RemoveLastCells(int n);
    // The arguments go to whichever CItem constructor fits, so text makes a text item and an int
    // with a bool makes one by cell count. It creates a plain CItem; an item of a derived class
    // has to be built by the caller and handed to AddChild. The child is linked before it is
    // returned, so calls can be chained to build deeper levels.
    template <class... A> CItem *AddChildItem(A &&...args)
    {
      CItem *child = new CItem(std::forward<A>(args)...);
      AddChild(child);
      return child;
    }
    void AddChild(CItem *child);
    void InsertFirstChild(CItem *child);
    void AdoptChildren(std::vector<CItem *> &items);
    // Detaching keeps the rows honest: an item that leaves a view's tree takes its rows along.
    void RemoveChild(CItem *child);
    void ReleaseChildren(std::vector<CItem *> &out);
    void PopLastChild(CItem *&out);
    void DeleteChildren();
    CItem *FindChildByText(const aur::tstring &text, int column, bool fromEnd = false) const;
    CItem *FindChildByData(uintptr_t value, bool fromEnd = false) const;
    // The result is separate from the index because 0 is a valid position. Leave the pointer null
    // when only membership matters.
    bool IndexOfChild(const CItem *child, size_t *index = nullptr) const;
    bool IsDescendantOf(const CItem *item) const;
    CItem *FirstVisibleChild() const;
    // Needs a parent as well as an empty child list, so a childless root or a detached item is not
    // a leaf. An item attached through SetParentLink alone does qualify.
    bool IsLeafNode() const { return m_parent && m_children.empty(); }
    // Reads this item's own flag only. An item under a collapsed or hidden ancestor still answers
    // true.
    bool IsVisible() const { return (m_flags & kVisible) != 0; }
    bool SetVisible(bool visible);
    void Expand(bool recursive);
    void Collapse(bool recursive);
    void Toggle(bool recursive);
    // Overwrites the whole word, so kTopLevel, kEditing, kGradient and kSpacer are lost and a
    // collapsed item is marked expanded again. Rows are not touched and no event is raised.
    void ResetFlags() { m_flags = kDefaultFlags; }
    bool AnyChildHasFlags(uint32_t mask) const;
    bool AllChildrenHaveFlags(uint32_t mask) const;
    int GetLineState(const CItem *child) const;
    void EnsureVisible();
    void RaiseExpandedChanged();

    static BYTE GetSelectionAlpha(const CTreeListColors &colours, bool active, bool queried);
    static COLORREF GetSelectionColor(const CTreeListColors &colours, bool active, bool drop);

    CItem *GetParent() const { return m_parent; }
    const std::vector<CItem *> &GetChildren() const { return m_children; }
    std::vector<CCell> &Cells() { return m_cells; }
    const std::vector<CCell> &Cells() const { return m_cells; }
    // The sign test comes before the cast, since a negative index turned into size_t would become
    // huge. The pointer refers into the vector, so adding or removing cells can leave it dangling;
    // fetch it again afterwards.
    const CCell *GetCell(int index) const
    {
      return index >= 0 && index < static_cast<int>(m_cells.size()) ? &m_cells[static_cast<size_t>(index)]
                                                                    : nullptr;
    }
    CCell *GetCell(int index)
    {
      return index >= 0 && index < static_cast<int>(m_cells.size()) ? &m_cells[static_cast<size_t>(index)]
                                                                    : nullptr;
    }
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    // True when at least one bit of the mask is set, not all of them. With flags 0x4A, the mask
    // kTopLevel | kExpanded (0x03) matches through 0x02 alone. A zero mask gives false.
    bool HasFlags(uint32_t mask) const { return (m_flags & mask) != 0; }
    // Leaves the other bits alone: clearing kExpanded turns 0x4A into 0x48. This changes only the
    // stored bit, so the rows on screen do not follow by themselves.
    void SetFlag(uint32_t flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~flag); }
    bool IsExpanded() const { return HasFlags(kExpanded); }
    bool IsSpacer() const { return HasFlags(kSpacer); }
    bool IsTopLevel() const { return HasFlags(kTopLevel); }
    uintptr_t GetData() const { return m_data; }
    void SetData(uintptr_t data) { m_data = data; }
    int GetShadeStyle() const { return m_shadeStyle; }
    void SetShadeStyle(int style) { m_shadeStyle = style; }
    int GetRow() const { return m_row; }
    void SetRow(int row) { m_row = row; }
    // The item's parent link without touching any children list (cached rows of the
    // virtual view hang off the root this way).
    void SetParentLink(CItem *parent) { m_parent = parent; }

  private:
    void Attach(CItem *child);
    void Detach(CItem *child);
    void SetExpanded(bool on);

    CItem *m_parent = nullptr;
    std::vector<CItem *> m_children;
    std::vector<CCell> m_cells;
    uint32_t m_flags = kDefaultFlags;
    uintptr_t m_data = 0;
    int32_t m_shadeStyle = 0;
    // Position in the native list, or -1 while the item has no row.
    int32_t m_row = -1;
  };

  class CRootItem : public CItem
  {
  public:
    // The base is built first, so m_view is not yet set while the CItem constructor runs.
    explicit CRootItem(CAurTreeListViewEx *view) : CItem(L"Root"), m_view(view) {}
    CAurTreeListViewEx *GetOwner() const override { return m_view; }

  private:
    // Borrowed: the root never deletes the view, which must outlive any use of GetOwner.
    CAurTreeListViewEx *m_view = nullptr;
  };

  class CColumn : public CAurListViewColumn
  {
  public:
    CColumn(const wchar_t *title, UINT textAlignment);
    CColumn(const wchar_t *title, int width, int weight, UINT textAlignment);

    virtual bool MeasureWidth(HDC dc, int &width);
    virtual bool DrawCell(const CItem *item, HDC dc, const RECT &rect);
    virtual bool OnCellClick(CItem *item, POINT point);

    void SetAutoSize(bool on);
    // Bit 2 marks the width as dirty and the other bits survive: 1 becomes 3 when dirty and goes
    // back to 1 when cleared.
    void SetWidthDirty(bool dirty) { m_autoSize = dirty ? (m_autoSize | 2u) : (m_autoSize & ~2u); }
    uint32_t GetAutoSizeFlags() const { return m_autoSize; }
    void SetMeasuredWidth(int width) { StoreWidth(width); }
    COLORREF GetCellBackground() const { return m_cellBackground; }
    void SetCellBackground(COLORREF colour) { m_cellBackground = colour; }
    UINT GetTextAlignment() const { return m_textAlignment; }
    UINT GetImageAlignment() const { return m_imageAlignment; }
    void SetImageAlignment(UINT alignment) { m_imageAlignment = alignment; }
    int GetMinimumWidth() const { return m_minimumWidth; }
    void SetMinimumWidth(int width) { m_minimumWidth = width; }
    const aur::tstring &GetSampleText() const { return m_sampleText; }
    void SetSampleText(const aur::tstring &text) { m_sampleText = text; }

  private:
    COLORREF m_cellBackground = kUnsetColour;
    UINT m_textAlignment = 0;
    UINT m_imageAlignment = 0;
    uint32_t m_autoSize = 0;
    int32_t m_minimumWidth = 0;
    aur::tstring m_sampleText;
  };

  // Replaces only the drawing; measuring and click handling are inherited from CColumn.
  class CColorSwatchColumn : public CColumn
  {
  public:
    CColorSwatchColumn(const wchar_t *title, UINT textAlignment);
    bool DrawCell(const CItem *item, HDC dc, const RECT &rect) override;
    int GetShape() const { return m_shape; }
    void SetShape(int shape) { m_shape = shape; }

  private:
    int32_t m_shape = 1;
  };

  CAurTreeListViewEx();
  ~CAurTreeListViewEx() override;

  // The list view's own row operations stay beside the item ones below.
  using CAurListView::DeleteItem;
  using CAurListView::GetItem;

  void OnCreated() override;
  bool TranslateAccelerator(MSG *msg, bool bubble) override;
  void OnDragEnter(CAurDragDrop *drag) override;
  void OnDragOver(CAurDragDrop *drag) override;
  void OnDragLeave(CAurDragDrop *drag) override;
  void OnDrop(CAurDragDrop *drag) override;
  void PrepareDropArgs(const POINT &clientPoint, UINT hitFlags, int item, CAurDragDrop *drag,
                       CListViewDropArgs &args) override;
  void OnBeginLabelEdit(CArgs &args) override;
  void OnEndLabelEdit(CArgs &args) override;
  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT &lResult,
                            DWORD dwMsgMapID = 0) override;

  virtual void UpdateRow(CItem *item, int level);
  virtual void RefreshItem(CItem *item);
  virtual void RebuildRows();
  virtual CItem *GetItem(int row);
  virtual void SetGlyphStyle(int style);
  virtual void SetAlternateRowColor(COLORREF colour) { m_alternateRowColour = colour; }
  virtual void UpdateExpansion(CItem *item);
  virtual void AppendRows();
  // The row is passed by reference so that the position reached inside a subtree carries back to
  // the caller, while the level is by value because depth ends with each branch.
  virtual void InsertChildRows(CItem *parent, int last, int level, int &row);
  virtual void ApplyColors();
  // Each selected row's item, and the items of the given rows: one item per row.
  virtual int GetSelectedItems(std::vector<CItem *> &items);
  virtual bool GetItemsForRows(const std::vector<int> &rows, std::vector<CItem *> &items);

  CItem *GetItemData(int row);
  int SetItemCell(int row, int column, const aur::tstring &text, int image);
  CColumn *GetColumn(int index);
  // A single flag, not a counter: a second BeginUpdate before EndUpdate leaves no trace, so nested
  // pairs cannot be told apart.
  void BeginUpdate() { m_updatePending = true; }
  bool IsUpdating() const { return m_updatePending; }
  void EndUpdate(UINT flags);
  void RedrawItem(CItem *item);
  void EnsureItemVisible(CItem *item, bool partialOk, bool centre);
  void ToggleItem(CItem *item, bool recursive);
  void EditItemLabel(CItem *item);
  int GetSelectedRow();
  CItem *GetSelectedItem();
  void SelectItems(const std::vector<CItem *> &items);
  bool FocusItem(CItem *item);
  void SetColors(const CTreeListColors &colours);
  const CTreeListColors &GetColors() const { return m_colours; }
  int GetGlyphStyle() const { return m_glyphStyle; }
  COLORREF GetAlternateRowColor() const { return m_alternateRowColour; }
  bool AskActive();
  CRootItem *GetRoot() const { return m_root; }
  // Deletes an item of this view's tree with its subtree, its rows first.
  void DeleteItem(CItem *item);
  // Drops the rows of an item and its descendants (the rows below it that belong to it) and
  // numbers the rows after them again; the items keep no row.
  void DropRowsOf(CItem *item);
  void ClearRows(CItem *item);

  void SetUserExpand(bool on) { m_userExpand = on; }
  bool GetUserExpand() const { return m_userExpand; }
  void SetGlyphConnectors(bool on) { m_glyphConnectors = on; }
  bool GetGlyphConnectors() const { return m_glyphConnectors; }
  void SetAlwaysActive(bool on) { m_alwaysActive = on; }
  bool GetAlwaysActive() const { return m_alwaysActive; }
  void SetFocusRectangle(bool on) { m_focusRectangle = on; }
  bool GetFocusRectangle() const { return m_focusRectangle; }
  void SetDropBetweenRows(bool on) { m_dropBetweenRows = on; }
  bool GetDropBetweenRows() const { return m_dropBetweenRows; }
  void SetGroupHeaders(bool on) { m_groupHeaders = on; }
  bool GetGroupHeaders() const { return m_groupHeaders; }
  void SetTypeAhead(bool on) { m_typeAhead = on; }
  bool GetTypeAhead() const { return m_typeAhead; }
  int GetHoverRow() const { return m_hoverRow; }

  bool HandleArrowKey(UINT key);
  bool OnButtonDown(POINT point);
  bool OnRightButton(POINT point);
  void KillHoverTimer();

  // Painting (tree_list_paint.cpp).
  LRESULT OnCustomDraw(NMLVCUSTOMDRAW *draw, bool &handled);
  // The return value steers the rest of the paint cycle. The native control sends per-item stages
  // only if this answer includes CDRF_NOTIFYITEMDRAW, and the final stage only with
  // CDRF_NOTIFYPOSTPAINT.
  LRESULT OnPrePaint(NMLVCUSTOMDRAW *draw);
  LRESULT OnItemPrePaint(NMLVCUSTOMDRAW *draw);
  LRESULT OnPostPaint(NMLVCUSTOMDRAW *draw);
  LRESULT PaintRow(CItem *item, CTreeListPaintContext &context);
  COLORREF GetRowBackground(const CItem *item);
  // The array parameter is really a pointer, so its size is not checked; the caller must supply
  // room for three points.
  static void GetInsertArrow(const RECT &band, bool top, bool left, POINT points[3]);
  int MeasureCellWidth(const CItem *item, const CTreeListMeasureContext &context);
  int ComputeColumnWidth(CColumn *column, bool scan);
  void AutoSizeColumns();

  aur::CEvent<CTreeListItemArgs> ItemExpandedChanged;
  aur::CEvent<CEventArgs> BeforePaint;
  aur::CEvent<CEventArgs> AfterPaint;
  aur::CEvent<CTreeListActiveArgs> QueryActive;

protected:
  int RowIndent(int row);
  void OnHoverTimer();
  void InsertRowAt(int &cursor, int last);
  CTreeListPaintContext *MakePaintContext(NMLVCUSTOMDRAW *draw);

  bool m_userExpand = true;
  bool m_glyphConnectors = true;
  bool m_alwaysActive = false;
  bool m_focusRectangle = true;
  bool m_dropBetweenRows = false;
  int32_t m_glyphStyle = 4;
  bool m_groupHeaders = false;
  COLORREF m_alternateRowColour = kUnsetColour;
  bool m_typeAhead = true;
  CRootItem *m_root = nullptr;
  CTreeListColors m_colours;
  bool m_updatePending = false;
  // A row number rather than an item, with -1 for none. After rows are inserted or removed above
  // it, the same number denotes a different item.
  int32_t m_hoverRow = -1;
  CTreeListPaintContext *m_paintContext = nullptr;
};

struct CTreeListPaintContext
{
  CAurTreeListViewEx *view = nullptr;
  // Belongs to the notification being handled and is valid only until that returns, so a context
  // kept between paints needs a fresh pointer each time.
  NMLVCUSTOMDRAW *draw = nullptr;
  bool enabled = true;
  bool queried = false;
  bool active = false;
};

struct CTreeListMeasureContext
{
  CAurTreeListViewEx *view = nullptr;
  // Borrowed from the caller; this struct neither creates nor releases it.
  HDC dc = nullptr;
  int level = 0;
  int column = 0;
  bool estimate = true;
};

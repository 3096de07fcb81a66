// The base of every window of the toolkit. The object keeps the whole state of its window
// (text, icon, font, grid cell and layout values, styles, colours, parent and handlers) before,
// while and after a native window exists, so that a window can be configured, handed to a
// container and laid out before Create makes the native window and pushes the state into it.
//
// IAurWindow is the face through which the rest of the system handles any window;
// IAurLayoutableItem is what the layout engine reads; ATL::CWindow holds the handle.
#pragma once

#include "framework/resource_wrappers.h"
#include "framework/tstring.h"
#include "ui/core/layoutable_item.h"

#include <algorithm>
#include <atlwin.h>
#include <cstdint>
#include <utility>
#include <vector>
#include <windows.h>

// Forward declarations are enough because this header handles these types through pointers alone;
// the method calls made here go through IAurWindow.
class IActionHandler;
class IMenuHandler;
class IAurLayoutManager;
class IAurDialog;
class IAurDockWindow;

// Property keys of the window base; derived classes add their own but never reuse these.
enum AurWindowProperty : int
{
  kAurPropHorizontalAlignment = 2,
  kAurPropVerticalAlignment = 3,
  kAurPropClientEdge = 25,
  kAurPropTag = 27,
  kAurPropTagValue = 28,
  kAurPropPreferredWidth = 30,
  kAurPropPreferredHeight = 31,
  kAurPropEnabled = 34,
  kAurPropBold = 35,
  kAurPropFaceName = 36,
  kAurPropFontHeight = 37,
  kAurPropIcon = 52,
  kAurPropHorizontalMargin = 53,
  kAurPropVerticalMargin = 54,
  kAurPropText = 59,
  kAurPropColumnSpan = 86,
  kAurPropRowSpan = 87,
  kAurPropHorizontalStretch = 88,
  kAurPropVerticalStretch = 89,
  kAurPropHorizontalMarginUnit = 93,
  kAurPropVerticalMarginUnit = 94,
  kAurPropTabStop = 95,
  kAurPropTransparent = 104,
  kAurPropVisible = 106,
  kAurPropColumn = 109,
  kAurPropRow = 110,
};

// Flags of CAurWindow; bits from 4 up belong to derived classes.
enum AurWindowFlag : uint32_t
{
  kAurWindowCreating = 0x01,
  kAurWindowInheritBackground = 0x02,
  kAurWindowThemeBackground = 0x04,
  kAurWindowNeedsMeasure = 0x08,
};

// All methods are pure, child management included, so code can walk a window tree without first
// asking which windows are containers. A class that has no children still has to answer those
// calls, and CAurWindow supplies the empty answers.
class IAurWindow
{
public:
  virtual void Destroy() = 0;
  virtual void GetTypeName(aur::cstring &name) = 0;
  virtual HWND Create(HWND parent) = 0;
  virtual void DestroyWindow() = 0;
  virtual HWND GetHwnd() = 0;
  virtual HWND SetFocus() = 0;
  virtual void Invalidate(bool children) = 0;
  virtual IActionHandler *GetActionHandler() = 0;
  virtual void SetActionHandler(IActionHandler *handler) = 0;
  virtual IMenuHandler *GetMenuHandler() = 0;
  virtual void SetMenuHandler(IMenuHandler *handler) = 0;
  virtual bool IsContainer() = 0;
  virtual IAurLayoutManager *GetLayoutManager() = 0;
  virtual IAurLayoutableItem *GetLayoutItem() = 0;
  virtual bool GetStringProperty(int key, aur::cstring &value) = 0;
  virtual bool GetIntProperty(int key, int *value) = 0;
  virtual bool SetStringProperty(int key, const char *value) = 0;
  virtual bool SetIntProperty(int key, int value) = 0;
  virtual void GetPropertySchema(std::vector<std::pair<int, char>> &list) = 0;
  virtual bool FindPropertyInfo(int key, std::pair<int, char> *info) = 0;
  virtual IAurWindow *GetParent() = 0;
  virtual void SetParent(IAurWindow *parent) = 0;
  virtual const wchar_t *GetText() = 0;
  virtual void SetText(const wchar_t *text) = 0;
  virtual HICON GetIcon() = 0;
  virtual bool IsVisible() = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual bool IsEnabled() = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual COLORREF GetBackgroundColor() = 0;
  virtual void SetBackgroundColor(COLORREF colour) = 0;
  virtual COLORREF GetEffectiveBackgroundColor() = 0;
  // Child management, implemented by containers.
  virtual int AddChild(IAurWindow *child) = 0;
  virtual int InsertChild(int index, IAurWindow *child) = 0;
  virtual void RemoveChild(IAurWindow *child) = 0;
  virtual void RemoveAllChildren() = 0;
  virtual int GetChildCount() = 0;
  virtual bool FindChild(IAurWindow *child, int *index) = 0;
  virtual IAurWindow *GetChildAt(int index) = 0;
  virtual int GetRowCount() = 0;
  virtual int GetColumnCount() = 0;
  virtual IAurWindow *GetChildAtCell(int column, int row) = 0;
  virtual bool GetCellRect(int column, int row, RECT *rect) = 0;
  virtual bool GetChildCellRect(IAurWindow *child, RECT *rect) = 0;
  virtual void MoveChild(IAurWindow *child, IAurWindow *reference) = 0;
  virtual void LinkColumns(IAurWindow *other) = 0;
  virtual void LinkRows(IAurWindow *other) = 0;
  virtual IAurDialog *GetDialog() = 0;
  virtual IAurDockWindow *GetDockWindow() = 0;
  virtual void PropagateNesting(int period, int level) = 0;
  virtual bool HandleMnemonic(wchar_t key) = 0;

protected:
  // Windows are deleted through Destroy.
  ~IAurWindow() = default;
};

// Several names here, among them GetStyle, GetParent, GetIcon, SetFocus and Invalidate, hide
// methods of ATL::CWindow that query or act on the native window. The ATL versions are not
// virtual, so a call through a CWindow pointer or reference bypasses the cached state and the
// overrides below. Keep such calls on CAurWindow or IAurWindow.
class CAurWindow : public IAurWindow, public IAurLayoutableItem, public ATL::CWindow
{
public:
  // The RGB macro leaves the top byte zero, so this value differs from every colour it can build,
  // real black (0x00000000) included. Compare the whole value, since GetRValue, GetGValue and
  // GetBValue all give 0 for both.
  static constexpr COLORREF kDefaultColour = 0xFF000000;

  explicit CAurWindow(HWND attach = nullptr);
  // A copy would leave two objects holding the same m_hWnd and the same parent pointer, each able
  // to change or destroy one native window.
  CAurWindow(const CAurWindow &) = delete;
  CAurWindow &operator=(const CAurWindow &) = delete;

  // IAurWindow
  void Destroy() override;
  void GetTypeName(aur::cstring &name) override;
  HWND Create(HWND parent) override;
  void DestroyWindow() override;
  // This is null before a native window exists. The cached state stays readable then, so code that
  // needs the handle itself must test it first.
  HWND GetHwnd() override { return m_hWnd; }
  HWND SetFocus() override;
  void Invalidate(bool children) override;
  IActionHandler *GetActionHandler() override { return m_actionHandler; }
  // The setter just replaces the pointer. It neither notifies nor deletes the handler that was
  // there, and null is stored like any other value.
  void SetActionHandler(IActionHandler *handler) override { m_actionHandler = handler; }
  IMenuHandler *GetMenuHandler() override { return m_menuHandler; }
  void SetMenuHandler(IMenuHandler *handler) override { m_menuHandler = handler; }
  bool IsContainer() override { return false; }
  IAurLayoutManager *GetLayoutManager() override { return nullptr; }
  // Converting this to the second base class adjusts the pointer. Code holding an IAurWindow must
  // therefore call this method to reach the layout side; reinterpreting the pointer would use the
  // wrong virtual table.
  IAurLayoutableItem *GetLayoutItem() override { return this; }
  bool GetStringProperty(int key, aur::cstring &value) override;
  bool GetIntProperty(int key, int *value) override;
  bool SetStringProperty(int key, const char *value) override;
  bool SetIntProperty(int key, int value) override;
  void GetPropertySchema(std::vector<std::pair<int, char>> &list) override;
  bool FindPropertyInfo(int key, std::pair<int, char> *info) override;
  IAurWindow *GetParent() override { return m_parent; }
  void SetParent(IAurWindow *parent) override;
  // The text comes from the cached resource and not from the native window, so it can be read
  // before Create. The characters belong to the resource, so the caller must not free them.
  const wchar_t *GetText() override { return m_text.GetText().c_str(); }
  void SetText(const wchar_t *text) override;
  HICON GetIcon() override { return m_icon.GetHandle(); }
  // This tests the window's own cached bit, unlike the Win32 IsWindowVisible, which also looks at
  // the ancestors. A window with WS_VISIBLE inside a hidden parent still answers true here.
  bool IsVisible() override { return (m_style & WS_VISIBLE) != 0; }
  void SetVisible(bool visible) override;
  bool IsEnabled() override { return (m_style & WS_DISABLED) == 0; }
  void SetEnabled(bool enabled) override;
  COLORREF GetBackgroundColor() override { return m_backgroundColour; }
  void SetBackgroundColor(COLORREF colour) override;
  COLORREF GetEffectiveBackgroundColor() override;
  // From here to RemoveAllChildren and on through the cell methods, a plain window answers as an
  // empty container. Arguments are ignored, null included, and output parameters stay unwritten,
  // so a caller must check the bool result before reading an index or a rectangle. The 0 from
  // AddChild does not mean that a child was stored at index 0.
  int AddChild(IAurWindow *) override { return 0; }
  int InsertChild(int, IAurWindow *) override { return 0; }
  void RemoveChild(IAurWindow *) override {}
  void RemoveAllChildren() override {}
  int GetChildCount() override { return 0; }
  bool FindChild(IAurWindow *, int *) override { return false; }
  IAurWindow *GetChildAt(int) override { return nullptr; }
  int GetRowCount() override { return 0; }
  int GetColumnCount() override { return 0; }
  IAurWindow *GetChildAtCell(int, int) override { return nullptr; }
  bool GetCellRect(int, int, RECT *) override { return false; }
  bool GetChildCellRect(IAurWindow *, RECT *) override { return false; }
  void MoveChild(IAurWindow *, IAurWindow *) override {}
  void LinkColumns(IAurWindow *) override {}
  void LinkRows(IAurWindow *) override {}
  // The question climbs the parent chain one window at a time until an override answers it or a
  // window without a parent returns null. For a button in a panel in a dialog, the button asks the
  // panel and the panel asks the dialog. A cycle of parents would recurse without end.
  IAurDialog *GetDialog() override { return m_parent ? m_parent->GetDialog() : nullptr; }
  IAurDockWindow *GetDockWindow() override { return m_parent ? m_parent->GetDockWindow() : nullptr; }
  void PropagateNesting(int, int) override {}
  bool HandleMnemonic(wchar_t) override { return false; }

  // CAurWindow's own operations
  virtual ~CAurWindow();
  virtual void AdoptChild(IAurWindow *child);
  virtual void ReleaseChild(IAurWindow *child);
  virtual void SetWindowRect(const RECT &rect);
  // This setter and the plain ones after it store the value without checking it, and start no new
  // layout. On a window that is already laid out, the change has no effect on its position until
  // the layout is run again. They are virtual so that a derived class can react to the change.
  virtual void SetHorizontalAlignment(int alignment) { m_horizontalAlignment = alignment; }
  virtual void SetVerticalAlignment(int alignment) { m_verticalAlignment = alignment; }
  virtual void SetHorizontalStretch(int stretch) { m_horizontalStretch = stretch; }
  virtual void SetVerticalStretch(int stretch) { m_verticalStretch = stretch; }
  virtual void SetColumnSpan(int span) { m_columnSpan = span; }
  virtual void SetRowSpan(int span) { m_rowSpan = span; }
  // The argument counts units, not pixels. GetHorizontalMargin multiplies it by
  // m_horizontalMarginUnit, so 2 units at 8 pixels each give a margin of 16 pixels.
  virtual void SetHorizontalMargin(int units) { m_horizontalMargin = units; }
  virtual void SetVerticalMargin(int units) { m_verticalMargin = units; }
  virtual void SetHorizontalMarginUnit(int pixels) { m_horizontalMarginUnit = pixels; }
  virtual void SetVerticalMarginUnit(int pixels) { m_verticalMarginUnit = pixels; }
  virtual void SetPreferredWidth(int width) { m_preferredWidth = width; }
  virtual void SetPreferredHeight(int height) { m_preferredHeight = height; }
  virtual void SetStyle(DWORD style);
  virtual void SetExStyle(DWORD exStyle);
  virtual void SetTransparent(bool transparent);
  virtual void SetClientEdge(bool clientEdge);
  virtual void SetTabStop(bool tabStop);
  // The tag is taken by value and then moved, so a caller passing a temporary string avoids a
  // second copy.
  virtual void SetTag(aur::cstring tag) { m_tag = std::move(tag); }
  virtual void SetTagValue(int value) { m_tagValue = value; }
  virtual void SetThemeBackground(bool theme);
  virtual void SetInheritBackground(bool inherit);
  // Each concrete class makes its native window with the cached styles and returns it.
  virtual HWND CreateNativeWindow(HWND parent) = 0;
  virtual HWND CreateHandle(HWND parent);
  // These hooks are empty here, so a class without children or follow-up work needs no override. A
  // class that overrides CreateChildren to make windows should release them in DestroyChildren.
  virtual void CreateChildren(HWND) {}
  virtual void DestroyChildren() {}
  virtual void OnCreated() {}
  virtual void OnTextChanged();
  virtual void OnIconChanged();
  virtual void OnFontChanged();

  // IAurLayoutableItem
  IAurWindow *GetWindow() override { return this; }
  void SetColumn(int column) override { m_column = column; }
  int GetColumn() override { return m_column; }
  void SetRow(int row) override { m_row = row; }
  int GetRow() override { return m_row; }
  int GetHorizontalAlignment() override { return m_horizontalAlignment; }
  int GetVerticalAlignment() override { return m_verticalAlignment; }
  int GetHorizontalStretch() override { return m_horizontalStretch; }
  int GetVerticalStretch() override { return m_verticalStretch; }
  int GetColumnSpan() override { return m_columnSpan; }
  int GetRowSpan() override { return m_rowSpan; }
  // The result is in pixels although the setter of the same name takes units, so the two do not
  // round-trip. With a unit of 8, setting 2 reads back as 16, and setting that 16 again would give
  // 128. Use GetHorizontalMarginUnits to copy a margin from one window to another.
  int GetHorizontalMargin() override { return MarginPixels(m_horizontalMargin, m_horizontalMarginUnit); }
  int GetVerticalMargin() override { return MarginPixels(m_verticalMargin, m_verticalMarginUnit); }
  // A plain window has no inner layout to track, so it reports itself as valid, measured and
  // arranged at all times, and a request to invalidate is dropped. A class that lays out children
  // has to override these methods together to keep the answers consistent.
  void InvalidateLayout() override {}
  bool IsLayoutInvalid() override { return false; }
  bool IsLayoutMeasured() override { return true; }
  bool IsLayoutArranged() override { return true; }
  void Measure() override;
  // The answer comes from the desired fields and not from the preferred ones.
  // SetPreferredWidth(200) by itself leaves the width reported here unchanged until the desired
  // size is written again.
  SIZE GetDesiredSize() override { return SIZE{m_desiredWidth, m_desiredHeight}; }
  bool GetClientArea(RECT *rect) override;
  void Arrange(const RECT &rect, int flags) override;

  // Non-virtual members
  bool ContainsFocus();
  // The cached styles are returned without touching the handle, so they are valid before Create.
  // Once a native window exists, they match it as long as style changes made directly on the
  // handle are also written to the cache.
  DWORD GetStyle() const { return m_style; }
  DWORD GetExStyle() const { return m_exStyle; }
  bool IsTransparent() const { return (m_exStyle & WS_EX_TRANSPARENT) != 0; }
  bool HasClientEdge() const { return (m_exStyle & WS_EX_CLIENTEDGE) != 0; }
  bool IsTabStop() const { return (m_style & WS_TABSTOP) != 0; }
  bool HasThemeBackground() const { return (m_flags & kAurWindowThemeBackground) != 0; }
  bool IsInheritBackground() const { return (m_flags & kAurWindowInheritBackground) != 0; }
  // Prepares hdc for a reflected WM_CTLCOLOR answer; false lets the default processing answer.
  bool GetBackgroundBrush(HDC hdc, HBRUSH *brush);

  uint32_t GetFlags() const { return m_flags; }
  int GetPreferredWidth() const { return m_preferredWidth; }
  int GetPreferredHeight() const { return m_preferredHeight; }
  int GetHorizontalMarginUnits() const { return m_horizontalMargin; }
  int GetVerticalMarginUnits() const { return m_verticalMargin; }
  int GetHorizontalMarginUnit() const { return m_horizontalMarginUnit; }
  int GetVerticalMarginUnit() const { return m_verticalMarginUnit; }
  const aur::cstring &GetTag() const { return m_tag; }
  int GetTagValue() const { return m_tagValue; }
  // The three resource getters hand out the members themselves, not copies. A change made through
  // such a reference does not pass through SetText or the other setters of the window.
  CStringResource &GetTextResource() { return m_text; }
  CIconResource &GetIconResource() { return m_icon; }
  CFontResource &GetFontResource() { return m_font; }

protected:
  // The mask may hold several bits, and bits outside it keep their value. Clearing
  // kAurWindowInheritBackground from the initial 0x0E gives 0x0C. Nothing is repainted or measured
  // here.
  void SetFlag(uint32_t flag, bool set) { m_flags = set ? (m_flags | flag) : (m_flags & ~flag); }
  // The cached styles, for the style-change messages of the templates.
  void UpdateStyleCache(DWORD style) { m_style = style; }
  // These two write the cache and leave the native window alone. Setting the style on the window
  // from within its own style-change message would raise that message again.
  void UpdateExStyleCache(DWORD exStyle) { m_exStyle = exStyle; }
  void SetDesiredSize(int width, int height)
  {
    m_desiredWidth = width;
    m_desiredHeight = height;
  }

  CStringResource m_text;
  CIconResource m_icon{0, 0};
  CFontResource m_font;
  int32_t m_column = 0;
  int32_t m_row = 0;
  int32_t m_horizontalAlignment = 0;
  int32_t m_verticalAlignment = 0;
  int32_t m_horizontalStretch = 0;
  int32_t m_verticalStretch = 0;
  // A span counts cells, so the ordinary window that fills one cell has 1 here and not 0.
  int32_t m_columnSpan = 1;
  int32_t m_rowSpan = 1;
  int32_t m_horizontalMargin = 0;
  int32_t m_verticalMargin = 0;
  // The units start at 8 pixels while the margins start at 0 units, so a window has no margin
  // until a count is set; 3 units then give 24 pixels.
  int32_t m_horizontalMarginUnit = 8;
  int32_t m_verticalMarginUnit = 8;
  int32_t m_preferredWidth = 10;
  int32_t m_preferredHeight = 10;
  // WS_VISIBLE and WS_DISABLED are both absent from this initial value, so by it IsVisible answers
  // false and IsEnabled answers true. Showing a window takes an explicit step, enabling it does
  // not.
  uint32_t m_style = WS_CHILD | WS_CLIPSIBLINGS;
  uint32_t m_exStyle = 0;
  aur::cstring m_tag;
  int32_t m_tagValue = 0;
  // GetDialog and GetDockWindow follow this raw pointer after no more than a null test. It must be
  // replaced or cleared before the parent object goes away.
  IAurWindow *m_parent = nullptr;
  IActionHandler *m_actionHandler = nullptr;
  IMenuHandler *m_menuHandler = nullptr;
  // Preferred and desired sizes start with the same values, so a window read before any measuring
  // reports 10 by 10 rather than an empty size.
  int32_t m_desiredWidth = 10;
  int32_t m_desiredHeight = 10;
  uint32_t m_flags = kAurWindowInheritBackground | kAurWindowThemeBackground | kAurWindowNeedsMeasure;
  COLORREF m_backgroundColour = kDefaultColour;

private:
  void SetLiveStyleBit(int index, DWORD bit, bool set);
  // Units times pixels a unit, held to the int range (both come from UI files too).
  static int MarginPixels(int units, int unit)
  {
    // The product is formed in 64 bits, where two 32-bit factors cannot overflow, and is clamped
    // before it is narrowed. For example, 1,000,000 units of 10,000 pixels make 10,000,000,000,
    // which is held at 2,147,483,647. Negative margins pass through unchanged while they fit.
    return static_cast<int>(std::clamp<int64_t>(int64_t{units} * unit, INT32_MIN, INT32_MAX));
  }
};

// A row of the property tree and the description pane under the list. Rows own no window:
// the tree they are inserted into owns them and supplies their fonts, colours, divider and
// scroll position. The value column is a hook for derived row kinds.
#pragma once

#include "ui/core/event.h"

#include <atlctrls.h>
#include <atlwin.h>
#include <string>

class CPropTree;

class CPropTreeItem
{
public:
  enum State : DWORD
  {
    kSelected = 0x01,
    kExpanded = 0x02,
    kReadOnly = 0x20,
    kUserFlag = 0x40,
  };
  static constexpr COLORREF kDefaultColour = static_cast<COLORREF>(-1);
  static constexpr int kMinimumHeight = 22;
  static constexpr int kButtonColumn = 9;
  static constexpr int kChildIndent = 22;

  aur::CEvent<CEventArgs> ItemEvent;

  CPropTreeItem();
  explicit CPropTreeItem(const wchar_t *label);
  CPropTreeItem(const CPropTreeItem &) = delete;
  CPropTreeItem &operator=(const CPropTreeItem &) = delete;

  virtual ~CPropTreeItem();
  virtual void SetReadOnly(bool readOnly);
  virtual void SetUserFlag(bool flag);
  virtual void DrawValue(HDC, const RECT &) {}
  virtual int GetHeight(HDC dc);
  virtual LPARAM GetValue() { return 0; }
  virtual void SetValue(LPARAM) {}
  virtual void OnMove() {}
  virtual void OnRefresh() {}
  virtual void OnCommit() {}
  virtual bool IsModified() { return true; }
  virtual void OnActivate() {}

  void SetLabel(const wchar_t *label) { m_label = label ? label : L""; }
  const wchar_t *GetLabel() const { return m_label.c_str(); }
  void SetInfo(const wchar_t *info) { m_info = info ? info : L""; }
  const wchar_t *GetInfo() const { return m_info.c_str(); }

  void SetTextColor(COLORREF colour);
  void SetBackColor(COLORREF colour);
  void SetValueColor(COLORREF colour);
  COLORREF GetTextColorSetting() const { return m_textColour; }
  COLORREF GetBackColorSetting() const { return m_backColour; }
  COLORREF GetValueColorSetting() const { return m_valueColour; }
  COLORREF GetTextColor() const;
  COLORREF GetBackColor() const;
  COLORREF GetValueColor() const;

  void Select(bool select);
  void Expand(bool expand);
  bool IsSelected() const { return (m_state & kSelected) != 0; }
  bool IsReadOnly() const { return (m_state & kReadOnly) != 0; }
  bool HasUserFlag() const { return (m_state & kUserFlag) != 0; }
  bool IsExpanded() const { return !m_collapsible || (m_state & kExpanded) != 0; }
  DWORD GetState() const { return m_state; }
  void SetCollapsible(bool collapsible);
  bool IsCollapsible() const { return m_collapsible; }
  bool HitExpandButton(POINT point) const;
  bool IsRootLevel() const;
  int GetTotalHeight(HDC dc);

  void SetId(UINT id) { m_id = id; }
  UINT GetId() const { return m_id; }
  void SetData(LPARAM data) { m_data = data; }
  LPARAM GetData() const { return m_data; }

  void SetOwner(CPropTree *owner) { m_owner = owner; }
  CPropTree *GetOwner() const { return m_owner; }
  POINT GetLocation() const { return m_location; }
  const RECT &GetValueRect() const { return m_valueRect; }
  const RECT &GetButtonRect() const { return m_buttonRect; }
  CPropTreeItem *GetParent() const { return m_parent; }
  void SetParent(CPropTreeItem *parent) { m_parent = parent; }
  CPropTreeItem *GetSibling() const { return m_sibling; }
  void SetSibling(CPropTreeItem *sibling) { m_sibling = sibling; }
  CPropTreeItem *GetChild() const { return m_child; }
  void SetChild(CPropTreeItem *child) { m_child = child; }
  CPropTreeItem *GetNextVisible() const { return m_nextVisible; }
  void SetNextVisible(CPropTreeItem *next) { m_nextVisible = next; }

  void Activate();
  void Commit(bool force);
  void Refresh() { OnRefresh(); }
  bool IsActivated() const { return m_activated; }
  bool IsCommitted() const { return m_committed; }

  // Draws the row and its unfolded children at the unscrolled place (x, y) inside area (the
  // list's client rectangle less 2 pixels a side); answers the height drawn.
  int DrawItem(HDC dc, const RECT &area, int x, int y);

  static void DrawExpandGlyph(HDC dc, int x, int y, bool expanded, COLORREF colour);
  static void DrawDottedLine(HDC dc, int x, int y, int length);

protected:
  // Repaints the owner tree's window after a change of look.
  void InvalidateOwner() const;

  CPropTree *m_owner = nullptr;
  std::wstring m_label;
  COLORREF m_textColour = kDefaultColour;
  COLORREF m_backColour = kDefaultColour;
  COLORREF m_valueColour = kDefaultColour;
  std::wstring m_info;
  POINT m_location{};
  RECT m_valueRect{};
  UINT m_id = 0;
  LPARAM m_data = 0;
  DWORD m_state = 0;
  bool m_activated = false;
  bool m_committed = false;
  RECT m_buttonRect{};
  bool m_collapsible = true;
  CPropTreeItem *m_parent = nullptr;
  CPropTreeItem *m_sibling = nullptr;
  CPropTreeItem *m_child = nullptr;
  CPropTreeItem *m_nextVisible = nullptr;
};

// The description pane: the focused row's label in bold over its description.
class CPropTreeInfo : public ATL::CWindowImpl<CPropTreeInfo, WTL::CStaticT<ATL::CWindow>>
{
public:
  DECLARE_WND_SUPERCLASS(L"AurPropTreeInfo", L"STATIC")

  void SetOwner(CPropTree *owner) { m_owner = owner; }

  BEGIN_MSG_MAP(CPropTreeInfo)
  MESSAGE_HANDLER(WM_PAINT, OnPaint)
  MESSAGE_HANDLER(WM_PRINTCLIENT, OnPaint)
  END_MSG_MAP()

  // Draws the pane into the context (the client rectangle).
  void Draw(HDC dc);

private:
  LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL &);

  CPropTree *m_owner = nullptr;
};

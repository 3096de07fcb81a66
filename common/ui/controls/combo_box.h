// The toolkit's drop-down selection over the COMBOBOX control: items with a text and a 32-bit
// value, selection by value or text, events for the user's changes, and a wheel that scrolls
// the surrounding view while the list is closed.
#pragma once

#include "framework/tstring.h"
#include "ui/core/drag_drop.h"
#include "ui/core/event.h"

#include <atlctrls.h>

class CAurComboBox : public CAurDragDropWindowImpl<CAurComboBox, WTL::CComboBoxT<CAurWindow>>
{
  typedef CAurDragDropWindowImpl<CAurComboBox, WTL::CComboBoxT<CAurWindow>> BaseImpl;

public:
  DECLARE_WND_SUPERCLASS(L"AurComboBox", L"COMBOBOX")

  CAurComboBox();
  ~CAurComboBox() override;

  bool GetIntProperty(int key, int *value) override;
  bool SetIntProperty(int key, int value) override;
  void GetPropertySchema(std::vector<std::pair<int, char>> &list) override;
  HWND CreateNativeWindow(HWND parent) override;
  bool QueryParent() override;
  void Arrange(const RECT &rect, int flags) override;

  virtual bool GetItemText(int index, aur::tstring &text);
  virtual bool GetItemData(int index, DWORD &value);
  virtual void SetEditable(bool on);
  virtual void SetSorted(bool on);

  bool IsEditable() const { return (m_style & 3) == CBS_DROPDOWN; }
  bool IsSorted() const { return (m_style & CBS_SORT) != 0; }

  void ResetContent();
  // The new item's index; -1 without a window or when the list refuses the item (its value is
  // then stored nowhere).
  int AddItem(const aur::tstring &text, DWORD value);
  int SelectByData(DWORD value);
  int SelectByText(const aur::tstring &text);
  bool GetSelectedText(aur::tstring &text);
  bool GetSelectedData(DWORD &value);
  // The window text: for an editable combo box what its edit field holds.
  aur::tstring GetComboText();

  aur::CEvent<CWin32Args> DropDown;
  aur::CEvent<CWin32Args> SelectionChanged;
  aur::CEvent<CWin32Args> EditChanged;

  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT &lResult,
                            DWORD dwMsgMapID = 0) override;

protected:
  void ChangeStyle(DWORD mask, DWORD bits);
};

// Owner-drawn items in a window whose height includes the list; items show their text unless
// a derived control draws them.
class CAurComboBoxOwnerDrawn : public CAurComboBox
{
public:
  CAurComboBoxOwnerDrawn();
  ~CAurComboBoxOwnerDrawn() override;

  void GetPropertySchema(std::vector<std::pair<int, char>> &list) override;
  void Arrange(const RECT &rect, int flags) override;

  int GetDropHeight() const { return m_dropHeight; }
  void SetDropHeight(int height) { m_dropHeight = height; }

  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT &lResult,
                            DWORD dwMsgMapID = 0) override;

protected:
  virtual void DrawItem(const DRAWITEMSTRUCT &item);

private:
  int32_t m_dropHeight = 400;
};

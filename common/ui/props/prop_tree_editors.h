// Row kinds with values: text, integer, choice and on/off rows. Text, integer and choice rows
// edit their value in the toolkit's own edit or combo box, made over the value cell when the
// row is activated: Enter or leaving the editor takes the value over, Esc drops it. A value the edit refuses
// keeps the old one: on Enter the edit stays open with the edit's message, on leaving it closes unchanged.
#pragma once

#include "ui/controls/combo_box.h"
#include "ui/controls/edit.h"
#include "ui/controls/numeric_edit.h"
#include "ui/props/prop_tree_item.h"

#include <climits>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class CPropTreeEditItem : public CPropTreeItem
{
public:
  using CPropTreeItem::CPropTreeItem;
  ~CPropTreeEditItem() override;

  void DrawValue(HDC dc, const RECT &rect) override;
  void OnActivate() override;
  void OnMove() override;
  void OnCommit() override;
  bool IsModified() override;

  // The text the value column shows.
  virtual std::wstring GetValueText() const = 0;
  bool IsEditing() const { return m_editor != nullptr; }
  CAurWindow *GetEditorWindow() const { return m_editor; }
  // The message of the last refused value, empty when the last one was taken.
  const std::wstring &GetLastMessage() const { return m_message; }
  // Ends the edit: takes the value over (when the edit accepts it) or drops it.
  void FinishEdit(bool take);

protected:
  // Makes the editor object (its window comes later) and shows the value in it once it exists.
  virtual CAurWindow *MakeEditor() = 0;
  virtual void LoadEditor() = 0;
  // Reads the edit into the pending value; false with a message when the text is refused.
  virtual bool ReadEditor(std::wstring &message) = 0;
  virtual bool PendingDiffers() const = 0;
  virtual void ApplyPending() = 0;

private:
  template <class W> void HookEditor(W *editor);
  void OnEditorKey(const CWin32Args &args);
  void OnEditorKillFocus(const CWin32HWNDArgs &args);
  // Runs FinishEdit after the edit's own message handling, when the row still exists.
  void PostFinish(bool take);
  void CloseEditor();
  RECT EditorRect() const;

  CAurWindow *m_editor = nullptr;
  std::function<void()> m_unhook;
  bool m_closing = false;
  std::wstring m_message;
};

class CPropTreeItemText : public CPropTreeEditItem
{
public:
  using CPropTreeEditItem::CPropTreeEditItem;

  void SetText(const wchar_t *text);
  const std::wstring &GetText() const { return m_text; }
  std::wstring GetValueText() const override { return m_text; }
  CAurEdit *GetEditor() const { return static_cast<CAurEdit *>(GetEditorWindow()); }

protected:
  CAurWindow *MakeEditor() override;
  void LoadEditor() override;
  bool ReadEditor(std::wstring &message) override;
  bool PendingDiffers() const override { return m_pending != m_text; }
  void ApplyPending() override { m_text = m_pending; }

private:
  std::wstring m_text;
  std::wstring m_pending;
};

class CPropTreeItemInt : public CPropTreeEditItem
{
public:
  using CPropTreeEditItem::CPropTreeEditItem;

  LPARAM GetValue() override { return m_value; }
  // A value outside the range is clamped into it.
  void SetValue(LPARAM value) override;
  void SetRange(int minimum, int maximum);
  int GetMinimum() const { return m_minimum; }
  int GetMaximum() const { return m_maximum; }
  std::wstring GetValueText() const override { return std::to_wstring(m_value); }
  CAurIntEdit *GetEditor() const { return static_cast<CAurIntEdit *>(GetEditorWindow()); }

protected:
  CAurWindow *MakeEditor() override;
  void LoadEditor() override;
  bool ReadEditor(std::wstring &message) override;
  bool PendingDiffers() const override { return m_pending != m_value; }
  void ApplyPending() override { m_value = m_pending; }

private:
  int m_value = 0;
  int m_pending = 0;
  int m_minimum = INT_MIN;
  int m_maximum = INT_MAX;
};

// A row whose value is one of a list of choices, each a text with a 32-bit value.
class CPropTreeItemChoice : public CPropTreeEditItem
{
public:
  using CPropTreeEditItem::CPropTreeEditItem;

  void AddChoice(const wchar_t *text, DWORD value);
  LPARAM GetValue() override { return m_value; }
  // A value that is no choice's is refused: the row keeps what it had.
  void SetValue(LPARAM value) override;
  std::wstring GetValueText() const override;
  CAurComboBox *GetEditor() const { return static_cast<CAurComboBox *>(GetEditorWindow()); }

protected:
  CAurWindow *MakeEditor() override;
  void LoadEditor() override;
  bool ReadEditor(std::wstring &message) override;
  bool PendingDiffers() const override { return m_pending != m_value; }
  void ApplyPending() override { m_value = m_pending; }

private:
  bool HasChoice(DWORD value) const;

  std::vector<std::pair<std::wstring, DWORD>> m_choices;
  DWORD m_value = 0;
  DWORD m_pending = 0;
};

// An on/off row: a check box in the value cell, flipped and taken over on activation.
class CPropTreeItemCheck : public CPropTreeItem
{
public:
  using CPropTreeItem::CPropTreeItem;

  LPARAM GetValue() override { return m_checked ? 1 : 0; }
  void SetValue(LPARAM value) override;
  bool IsChecked() const { return m_checked; }
  void DrawValue(HDC dc, const RECT &rect) override;
  void OnActivate() override;
  void OnCommit() override { m_checked = !m_checked; }

private:
  bool m_checked = false;
};

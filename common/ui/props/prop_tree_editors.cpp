/*
 * Edits property values in place: activating a row puts an editor window over its value cell,
 * loads and focuses it, and Enter, Escape or loss of focus posts a finish back to the row. Types
 * with an editor supply MakeEditor, LoadEditor and ReadEditor; ReadEditor leaves the new value in
 * m_pending, apart from the current one, until it is applied on commit. Check rows have no editor
 * and commit on activation.
 */
#include "ui/props/prop_tree_editors.h"

#include "ui/controls/numeric_edit.h"
#include "ui/props/prop_tree.h"

#include <algorithm>

// The editor's handlers point at this row, so they must not outlive it.
CPropTreeEditItem::~CPropTreeEditItem()
{
  CloseEditor();
}

void CPropTreeEditItem::DrawValue(HDC dc, const RECT &rect)
{
  const std::wstring text = GetValueText();
  HGDIOBJ oldFont = nullptr;
  if (m_owner && m_owner->GetNormalFont())
    oldFont = ::SelectObject(dc, m_owner->GetNormalFont());
  ::SetTextColor(dc, GetValueColor());
  ::SetBkMode(dc, TRANSPARENT);
  RECT place = rect;
  place.left += 3;
  ::DrawTextW(dc, text.c_str(), -1, &place, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  if (oldFont)
    ::SelectObject(dc, oldFont);
}

// The value cell at the current divider and scroll position (the last paint may be older).
RECT CPropTreeEditItem::EditorRect() const
{
  // With the divider at 140, the row at y 90 and scroll offset 30, a cell 20 high gives left 142,
  // top 60 and bottom 80; the right edge stays that of the last paint.
  RECT rect = m_valueRect;
  if (m_owner) {
    const int height = rect.bottom - rect.top;
    rect.left = m_owner->GetColumn() + 2;
    rect.top = m_location.y - m_owner->GetOrigin().y;
    rect.bottom = rect.top + height;
  }
  return rect;
}

template <class W> void CPropTreeEditItem::HookEditor(W *editor)
{
  editor->KeyDownEvent.Add(aur::MakeEventHandler(this, &CPropTreeEditItem::OnEditorKey));
  editor->KillFocusEvent.Add(aur::MakeEventHandler(this, &CPropTreeEditItem::OnEditorKillFocus));
  // Clear drops every handler of the two events; the closure has to run while the editor still
  // exists, so before Destroy.
  m_unhook = [editor] {
    editor->KeyDownEvent.Clear();
    editor->KillFocusEvent.Clear();
  };
}

void CPropTreeEditItem::OnActivate()
{
  if (m_editor || !m_owner || !::IsWindow(m_owner->GetListCtrl()))
    return;
  m_message.clear();
  m_editor = MakeEditor();
  m_editor->SetVisible(true);
  if (!m_editor->Create(m_owner->GetListCtrl())) {
    // m_editor goes back to null, so that a later activation can try again.
    m_editor->Destroy();
    m_editor = nullptr;
    return;
  }
  const RECT rect = EditorRect();
  ::MoveWindow(m_editor->GetHwnd(), rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
               TRUE);
  if (HFONT font = m_owner->GetNormalFont())
    ::SendMessageW(m_editor->GetHwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  LoadEditor();
  if (auto *edit = dynamic_cast<CAurEdit *>(m_editor))
    HookEditor(edit);
  else if (auto *combo = dynamic_cast<CAurComboBox *>(m_editor))
    HookEditor(combo);
  ::SetFocus(m_editor->GetHwnd());
}

void CPropTreeEditItem::OnMove()
{
  if (!m_editor)
    return;
  const RECT rect = EditorRect();
  ::MoveWindow(m_editor->GetHwnd(), rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
               TRUE);
}

void CPropTreeEditItem::OnEditorKey(const CWin32Args &args)
{
  if (args.value1 == VK_RETURN || args.value1 == VK_ESCAPE) {
    PostFinish(args.value1 == VK_RETURN);
    return;
  }
  args.handled = false;
}

void CPropTreeEditItem::OnEditorKillFocus(const CWin32HWNDArgs &args)
{
  args.handled = false;
  if (!m_closing)
    PostFinish(true);
}

// Finishing destroys the editor, which must not happen inside the editor's own event, so the work
// is posted to the list window.
void CPropTreeEditItem::PostFinish(bool take)
{
  CPropTree *tree = m_owner;
  if (!tree)
    return;
  // The row may be gone when the closure runs; it is looked up again by its id.
  const UINT id = m_id;
  aur::PostAsyncLambda(tree->GetListCtrl(), [tree, id, take] {
    if (auto *row = dynamic_cast<CPropTreeEditItem *>(tree->FindItemById(id)))
      row->FinishEdit(take);
  });
}

// A second posted finish finds no editor and does nothing. A refused value dropped on leaving
// keeps its reason in m_message, which the next activation clears.
void CPropTreeEditItem::FinishEdit(bool take)
{
  if (!m_editor)
    return;
  if (take) {
    std::wstring message;
    if (!ReadEditor(message)) {
      m_message = message;
      // Enter with a refused value leaves the edit open to be corrected; leaving it drops the text.
      if (::GetFocus() == m_editor->GetHwnd()) {
        if (auto *edit = dynamic_cast<CAurEdit *>(m_editor))
          edit->ShowBalloonTip(L"", message, TTI_ERROR);
        return;
      }
      take = false;
    } else {
      m_message.clear();
    }
  }
  // Asked before closing, since Destroy takes the focus away. The list gets the focus only if the
  // editor had it, so a window the user moved to keeps it.
  const bool hadFocus = ::GetFocus() == m_editor->GetHwnd();
  CloseEditor();
  if (hadFocus && m_owner)
    ::SetFocus(m_owner->GetListCtrl());
  if (take)
    Commit(false);
  else
    m_activated = false;
}

void CPropTreeEditItem::CloseEditor()
{
  if (!m_editor)
    return;
  m_closing = true;
  CAurWindow *editor = m_editor;
  // Null before Destroy, so a call that comes back in during destruction returns at the top.
  m_editor = nullptr;
  if (m_unhook)
    m_unhook();
  m_unhook = nullptr;
  editor->Destroy();
  m_closing = false;
  if (m_owner && ::IsWindow(m_owner->GetListCtrl()))
    ::InvalidateRect(m_owner->GetListCtrl(), nullptr, FALSE);
}

void CPropTreeEditItem::OnCommit()
{
  ApplyPending();
}

bool CPropTreeEditItem::IsModified()
{
  return PendingDiffers();
}

void CPropTreeItemText::SetText(const wchar_t *text)
{
  m_text = text ? text : L"";
  m_pending = m_text;
  InvalidateOwner();
}

CAurWindow *CPropTreeItemText::MakeEditor()
{
  return new CAurEdit;
}

void CPropTreeItemText::LoadEditor()
{
  GetEditor()->SetEditText(m_text);
  ::SendMessageW(GetEditor()->GetHwnd(), EM_SETSEL, 0, -1);
}

bool CPropTreeItemText::ReadEditor(std::wstring &)
{
  m_pending = GetEditor()->GetEditText();
  return true;
}

void CPropTreeItemInt::SetValue(LPARAM value)
{
  // Clamped before narrowing: in a 64-bit build with a range of 0 to 100, 4294967301 gives 100,
  // whereas cast to int first it would become 5.
  const long long clamped = std::clamp<long long>(value, m_minimum, m_maximum);
  m_value = static_cast<int>(clamped);
  m_pending = m_value;
  InvalidateOwner();
}

void CPropTreeItemInt::SetRange(int minimum, int maximum)
{
  // Reversed bounds are swapped, as std::clamp needs the lower one first; SetValue then pulls the
  // current value into range and discards a pending one.
  m_minimum = std::min(minimum, maximum);
  m_maximum = std::max(minimum, maximum);
  SetValue(m_value);
}

CAurWindow *CPropTreeItemInt::MakeEditor()
{
  auto *edit = new CAurIntEdit;
  edit->SetRange(m_minimum, m_maximum);
  return edit;
}

void CPropTreeItemInt::LoadEditor()
{
  GetEditor()->SetValue(m_value);
  ::SendMessageW(GetEditor()->GetHwnd(), EM_SETSEL, 0, -1);
}

bool CPropTreeItemInt::ReadEditor(std::wstring &message)
{
  CAurIntEdit *edit = GetEditor();
  aur::tstring refusal;
  // On refusal m_pending stays as it was, and the reason goes back to FinishEdit for the balloon.
  if (!edit->ValidateValue(refusal)) {
    message = refusal;
    return false;
  }
  m_pending = edit->GetValue();
  return true;
}

void CPropTreeItemChoice::AddChoice(const wchar_t *text, DWORD value)
{
  m_choices.emplace_back(text ? text : L"", value);
  // The first choice becomes the value, so a row with choices starts out showing one of them.
  if (m_choices.size() == 1) {
    m_value = value;
    m_pending = value;
  }
  InvalidateOwner();
}

bool CPropTreeItemChoice::HasChoice(DWORD value) const
{
  for (const auto &choice : m_choices)
    if (choice.second == value)
      return true;
  return false;
}

// A value that no choice carries is ignored, and value and pending value both stay.
void CPropTreeItemChoice::SetValue(LPARAM value)
{
  if (value < 0 || value > static_cast<LPARAM>(UINT32_MAX) || !HasChoice(static_cast<DWORD>(value)))
    return;
  m_value = static_cast<DWORD>(value);
  m_pending = m_value;
  InvalidateOwner();
}

std::wstring CPropTreeItemChoice::GetValueText() const
{
  for (const auto &choice : m_choices)
    if (choice.second == m_value)
      return choice.first;
  return L"";
}

CAurWindow *CPropTreeItemChoice::MakeEditor()
{
  return new CAurComboBox;
}

void CPropTreeItemChoice::LoadEditor()
{
  CAurComboBox *combo = GetEditor();
  for (const auto &choice : m_choices)
    combo->AddItem(choice.first, choice.second);
  combo->SelectByData(m_value);
  // The drop-down needs room below the cell for its list.
  RECT rect{};
  ::GetWindowRect(combo->GetHwnd(), &rect);
  ::MapWindowPoints(nullptr, m_owner->GetListCtrl(), reinterpret_cast<POINT *>(&rect), 2);
  // A combo box's window height includes its open list. 3 choices add 22 * 3 + 4 = 70; 20 choices
  // count as 8 and add 180.
  const int listHeight = 22 * static_cast<int>(std::min<size_t>(m_choices.size(), 8)) + 4;
  ::MoveWindow(combo->GetHwnd(), rect.left, rect.top, rect.right - rect.left,
               rect.bottom - rect.top + listHeight, TRUE);
}

bool CPropTreeItemChoice::ReadEditor(std::wstring &)
{
  DWORD value = m_value;
  if (GetEditor()->GetSelectedData(value))
    m_pending = value;
  return true;
}

void CPropTreeItemCheck::SetValue(LPARAM value)
{
  m_checked = value != 0;
  InvalidateOwner();
}

void CPropTreeItemCheck::DrawValue(HDC dc, const RECT &rect)
{
  const int size = std::min<int>(13, rect.bottom - rect.top);
  // Centres the box: 13 in a cell 21 high starts 4 below its top, and a cell lower than 13 shrinks
  // the box to its own height.
  const int top = rect.top + (rect.bottom - rect.top - size) / 2;
  RECT box{rect.left + 3, top, rect.left + 3 + size, top + size};
  ::DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_FLAT | (m_checked ? DFCS_CHECKED : 0));
}

void CPropTreeItemCheck::OnActivate()
{
  Commit(true);
}

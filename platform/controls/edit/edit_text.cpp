#include "edit_text.h"

#include <algorithm>

namespace aur::platform::controls::edit {

bool IsBlank(wchar_t c)
{
  return c == L' ' || c == L'\t';
}

bool IsLineBreakChar(wchar_t c)
{
  return c == L'\r' || c == L'\n';
}

std::wstring EditText::SelectedText() const
{
  return m_text.substr(SelectionStart(), SelectionEnd() - SelectionStart());
}

void EditText::Select(size_t anchor, size_t caret)
{
  auto clip = [&](size_t p) {
    p = std::min(p, m_text.size());
    if (p > 0 && p < m_text.size() && m_text[p - 1] == L'\r' && m_text[p] == L'\n')
      --p;
    return p;
  };
  m_anchor = clip(anchor);
  m_caret = clip(caret);
}

bool EditText::IsLineBreakAt(size_t position) const
{
  return position < m_text.size() && IsLineBreakChar(m_text[position]);
}

size_t EditText::Previous(size_t position) const
{
  if (position == 0)
    return 0;
  if (position >= 2 && m_text[position - 2] == L'\r' && m_text[position - 1] == L'\n')
    return position - 2;
  return position - 1;
}

size_t EditText::Next(size_t position) const
{
  if (position >= m_text.size())
    return m_text.size();
  if (m_text[position] == L'\r' && position + 1 < m_text.size() && m_text[position + 1] == L'\n')
    return position + 2;
  return position + 1;
}

namespace {

bool IsWordChar(wchar_t c)
{
  return !IsBlank(c) && !IsLineBreakChar(c);
}

} // namespace

size_t EditText::PreviousWordStart(size_t position) const
{
  position = std::min(position, m_text.size());
  if (position > 0 && IsLineBreakChar(m_text[position - 1]))
    return Previous(position);
  while (position > 0 && IsBlank(m_text[position - 1]))
    --position;
  while (position > 0 && IsWordChar(m_text[position - 1]))
    --position;
  return position;
}

size_t EditText::NextWordStart(size_t position) const
{
  if (position >= m_text.size())
    return m_text.size();
  if (IsLineBreakChar(m_text[position]))
    return Next(position);
  while (position < m_text.size() && IsWordChar(m_text[position]))
    ++position;
  while (position < m_text.size() && IsBlank(m_text[position]))
    ++position;
  return position;
}

void EditText::WordAt(size_t position, size_t &start, size_t &end) const
{
  position = std::min(position, m_text.size());
  start = end = position;
  if (position < m_text.size() && IsBlank(m_text[position])) {
    // On blanks: the blanks themselves.
    while (start > 0 && IsBlank(m_text[start - 1]))
      --start;
    while (end < m_text.size() && IsBlank(m_text[end]))
      ++end;
    return;
  }
  while (start > 0 && IsWordChar(m_text[start - 1]))
    --start;
  while (end < m_text.size() && IsWordChar(m_text[end]))
    ++end;
  while (end < m_text.size() && IsBlank(m_text[end]))
    ++end;
}

void EditText::ReplaceSelection(const std::wstring &text, bool undoable)
{
  const size_t start = SelectionStart();
  const size_t end = SelectionEnd();
  std::wstring removed = m_text.substr(start, end - start);
  if (!undoable) {
    m_undo = {};
  } else if (m_undo.valid && removed.empty() && start == m_undo.position + m_undo.inserted) {
    m_undo.inserted += text.size();
  } else if (m_undo.valid && text.empty() && m_undo.inserted == 0 && end == m_undo.position) {
    m_undo.removed.insert(0, removed);
    m_undo.position = start;
  } else if (m_undo.valid && text.empty() && m_undo.inserted == 0 && start == m_undo.position) {
    m_undo.removed += removed;
  } else {
    m_undo = {true, start, text.size(), std::move(removed)};
  }
  m_text.replace(start, end - start, text);
  m_anchor = m_caret = start + text.size();
}

void EditText::SetText(const std::wstring &text)
{
  m_text = text;
  m_anchor = m_caret = 0;
  m_undo = {};
}

bool EditText::Undo()
{
  if (!m_undo.valid)
    return false;
  const size_t position = std::min(m_undo.position, m_text.size());
  const size_t count = std::min(m_undo.inserted, m_text.size() - position);
  std::wstring taken = m_text.substr(position, count);
  m_text.replace(position, count, m_undo.removed);
  m_undo = {true, position, m_undo.removed.size(), std::move(taken)};
  m_anchor = position;
  m_caret = position + m_undo.inserted;
  return true;
}

} // namespace aur::platform::controls::edit

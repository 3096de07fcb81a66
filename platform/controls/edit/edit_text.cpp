/*
 * Edits a text through its selection while keeping character formats and an undo record in step
 * with it. Changes pass through ReplaceSelection, SetText or Undo, and in a formatted text each of
 * them leaves m_formats with exactly one entry per character, which the indexing elsewhere depends
 * on. Select and Undo then let FollowCaret pick the typing format from the neighbouring character,
 * whereas a replacement leaves it alone. The movement methods only compute positions; the caller
 * applies them with Select.
 */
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
    // Between the two halves of "\r\n" the position steps back, so in "a\r\nb" 2 becomes 1 and an
    // edit can't split the pair.
    if (p > 0 && p < m_text.size() && m_text[p - 1] == L'\r' && m_text[p] == L'\n')
      --p;
    return p;
  };
  m_anchor = clip(anchor);
  m_caret = clip(caret);
  FollowCaret();
}

void EditText::FollowCaret()
{
  // With no characters there is nothing to copy from, so the typing format stays as it was.
  if (!m_formatted || m_formats.empty())
    return;
  const size_t start = SelectionStart();
  if (HasSelection() || start == 0)
    m_typing = m_formats[std::min(start, m_formats.size() - 1)];
  else
    m_typing = m_formats[start - 1];
}

void EditText::EnableFormats(uint32_t format)
{
  m_formatted = true;
  m_formats.assign(m_text.size(), format);
  m_typing = format;
}

// A reversed or out-of-range span changes nothing beyond the text. The typing format is not
// mapped; a caller wanting that sets it separately.
void EditText::ChangeFormats(size_t start, size_t end, const std::function<uint32_t(uint32_t)> &change)
{
  end = std::min(end, m_formats.size());
  for (size_t i = std::min(start, end); i < end; ++i)
    m_formats[i] = change(m_formats[i]);
}

bool EditText::IsLineBreakAt(size_t position) const
{
  return position < m_text.size() && IsLineBreakChar(m_text[position]);
}

// The position is not clamped here, unlike in Next, so it must not exceed the text's length.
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
  // At the start of a line the move crosses just the one line break and stops at the end of the
  // line before.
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
  // From 0 in "ab  cd" the word ends at 2 and the blanks at 4, which is the result. From a blank
  // the first loop does nothing.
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
  // On a line break or at the end of the text this reaches back to the word just before, if one
  // touches the position.
  while (start > 0 && IsWordChar(m_text[start - 1]))
    --start;
  while (end < m_text.size() && IsWordChar(m_text[end]))
    ++end;
  while (end < m_text.size() && IsBlank(m_text[end]))
    ++end;
}

void EditText::ReplaceSelection(const std::wstring &text, bool undoable)
{
  ReplaceSelection(text, std::vector<uint32_t>(m_formatted ? text.size() : 0, m_typing), undoable);
}

// Both the undo record and the format list are worked out from the old selection, so start and end
// are taken before the text changes.
void EditText::ReplaceSelection(const std::wstring &text, const std::vector<uint32_t> &formats, bool undoable)
{
  const size_t start = SelectionStart();
  const size_t end = SelectionEnd();
  std::wstring removed = m_text.substr(start, end - start);
  std::vector<uint32_t> removedFormats;
  if (m_formatted)
    removedFormats.assign(m_formats.begin() + static_cast<std::ptrdiff_t>(start),
                          m_formats.begin() + static_cast<std::ptrdiff_t>(end));
  if (!undoable) {
    m_undo = {};
  } else if (m_undo.valid && removed.empty() && start == m_undo.position + m_undo.inserted) {
    m_undo.inserted += text.size();
  } else if (m_undo.valid && text.empty() && m_undo.inserted == 0 && end == m_undo.position) {
    m_undo.removed.insert(0, removed);
    m_undo.removedFormats.insert(m_undo.removedFormats.begin(), removedFormats.begin(), removedFormats.end());
    m_undo.position = start;
  } else if (m_undo.valid && text.empty() && m_undo.inserted == 0 && start == m_undo.position) {
    m_undo.removed += removed;
    m_undo.removedFormats.insert(m_undo.removedFormats.end(), removedFormats.begin(), removedFormats.end());
  } else {
    m_undo = {true, start, text.size(), std::move(removed), std::move(removedFormats)};
  }
  m_text.replace(start, end - start, text);
  if (m_formatted) {
    const uint32_t typing = m_typing;
    m_formats.erase(m_formats.begin() + static_cast<std::ptrdiff_t>(start),
                    m_formats.begin() + static_cast<std::ptrdiff_t>(end));
    std::vector<uint32_t> inserted(formats.begin(), formats.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                          formats.size(), text.size())));
    // Characters without a format of their own take the typing format; surplus formats were cut
    // off above.
    inserted.resize(text.size(), typing);
    m_formats.insert(m_formats.begin() + static_cast<std::ptrdiff_t>(start), inserted.begin(),
                     inserted.end());
  }
  // FollowCaret is not called, so a format chosen with SetTypingFormat lasts while the user types
  // on.
  m_anchor = m_caret = start + text.size();
}

void EditText::SetText(const std::wstring &text)
{
  m_text = text;
  m_anchor = m_caret = 0;
  m_undo = {};
  if (m_formatted)
    m_formats.assign(m_text.size(), m_typing);
}

// If "X" replaced "b" in "abc", the record is 1 inserted at 1 with "b" removed. Undoing restores
// "abc" and records "X" as removed, so a second call gives "aXc" again.
bool EditText::Undo()
{
  if (!m_undo.valid)
    return false;
  const size_t position = std::min(m_undo.position, m_text.size());
  const size_t count = std::min(m_undo.inserted, m_text.size() - position);
  std::wstring taken = m_text.substr(position, count);
  m_text.replace(position, count, m_undo.removed);
  std::vector<uint32_t> takenFormats;
  if (m_formatted) {
    const auto at = m_formats.begin() + static_cast<std::ptrdiff_t>(position);
    takenFormats.assign(at, at + static_cast<std::ptrdiff_t>(count));
    m_formats.erase(at, at + static_cast<std::ptrdiff_t>(count));
    std::vector<uint32_t> back = m_undo.removedFormats;
    // A record made before EnableFormats holds text without formats, so the gap is filled with the
    // typing format.
    back.resize(m_undo.removed.size(), m_typing);
    // The erase invalidated the iterator, so the insertion point is computed afresh.
    m_formats.insert(m_formats.begin() + static_cast<std::ptrdiff_t>(position), back.begin(), back.end());
  }
  // The inserted count is the length of the text just put back, which the next call will take out;
  // the selection below uses it too.
  m_undo = {true, position, m_undo.removed.size(), std::move(taken), std::move(takenFormats)};
  m_anchor = position;
  m_caret = position + m_undo.inserted;
  FollowCaret();
  return true;
}

} // namespace aur::platform::controls::edit

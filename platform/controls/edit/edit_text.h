// The text of an edit control with its selection and its one level of undo, apart from any
// window: what changes the text, where the caret goes, and what an undo gives back. A rich
// edit also keeps a character format (a number its owner gives meaning to) for each character:
// inserted text takes the typing format, which follows the caret, and an undo gives the
// formats back with the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace aur::platform::controls::edit {

class EditText
{
public:
  const std::wstring &Text() const { return m_text; }
  size_t Length() const { return m_text.size(); }

  // The selection runs from the anchor to the caret (either may be the larger).
  size_t Anchor() const { return m_anchor; }
  size_t Caret() const { return m_caret; }
  size_t SelectionStart() const { return m_anchor < m_caret ? m_anchor : m_caret; }
  size_t SelectionEnd() const { return m_anchor < m_caret ? m_caret : m_anchor; }
  bool HasSelection() const { return m_anchor != m_caret; }
  std::wstring SelectedText() const;
  // Both ends are clipped to the text; a position inside a line break moves before it.
  void Select(size_t anchor, size_t caret);

  // Replaces the selection with text and puts the caret after it. With undoable, the change
  // joins the undo record (typing on where the last insertion ended, or deleting on from
  // where the last deletion was, extends it); otherwise the undo record is dropped.
  void ReplaceSelection(const std::wstring &text, bool undoable);
  // The whole text, without undo, caret at the start.
  void SetText(const std::wstring &text);

  bool CanUndo() const { return m_undo.valid; }
  // Swaps the record's text back in and selects it; the record becomes the redo.
  bool Undo();
  void ForgetUndo() { m_undo = {}; }

  // --- Character formats (none until EnableFormats)
  bool Formatted() const { return m_formatted; }
  // Every character, and the typing format, take the format.
  void EnableFormats(uint32_t format);
  uint32_t FormatAt(size_t position) const { return m_formats[position]; }
  const std::vector<uint32_t> &Formats() const { return m_formats; }
  // Maps the formats of the characters from start to end.
  void ChangeFormats(size_t start, size_t end, const std::function<uint32_t(uint32_t)> &change);
  // The format of text inserted at the selection; moving the selection resets it to the
  // format of the first selected character, or of the character before the caret.
  uint32_t TypingFormat() const { return m_typing; }
  void SetTypingFormat(uint32_t format) { m_typing = format; }
  // Replaces the selection with text whose characters have their own formats (one each).
  void ReplaceSelection(const std::wstring &text, const std::vector<uint32_t> &formats, bool undoable);

  // Positions a step away, with a line break ("\r\n", "\n" or "\r") one step.
  size_t Previous(size_t position) const;
  size_t Next(size_t position) const;
  // Word moves as Ctrl+arrows make them: to the start of the previous word, or the start of
  // the next one; words are runs of characters other than blanks and line breaks.
  size_t PreviousWordStart(size_t position) const;
  size_t NextWordStart(size_t position) const;
  // The word under a position and the blanks after it, as a double click selects.
  void WordAt(size_t position, size_t &start, size_t &end) const;
  bool IsLineBreakAt(size_t position) const;

private:
  struct UndoRecord
  {
    bool valid{false};
    size_t position{0};
    size_t inserted{0};                   // characters put in at position
    std::wstring removed;                 // what they replaced
    std::vector<uint32_t> removedFormats; // their formats, in a formatted text
  };

  void FollowCaret();

  std::wstring m_text;
  size_t m_anchor{0};
  size_t m_caret{0};
  UndoRecord m_undo;
  bool m_formatted{false};
  std::vector<uint32_t> m_formats;
  uint32_t m_typing{0};
};

bool IsBlank(wchar_t c);
bool IsLineBreakChar(wchar_t c);

} // namespace aur::platform::controls::edit

/*
 * Holds a text as bytes together with a style byte per text byte, optional indicator bytes per
 * text byte and a table of line starts, and keeps undo history for it. Insert and Delete check the
 * range, Record the edit and then Apply it; Undo and Redo replay recorded actions through Apply
 * without recording them again. Apply is the one place that changes the text, so the parallel
 * arrays and line starts stay in step there, and it reports each change through onChange.
 * Positions are byte offsets throughout.
 */
#include "document.h"

#include <algorithm>

namespace aur::code_editor {

namespace {

bool IsContinuation(unsigned char c)
{
  return (c & 0xC0) == 0x80;
}

} // namespace

Document::Document() = default;

// Returns 0 outside the text, so callers can look past either end; a NUL byte in the text gives
// the same result.
unsigned char Document::CharAt(int pos) const
{
  return pos >= 0 && pos < Length() ? static_cast<unsigned char>(text_[pos]) : 0;
}

int Document::LineStart(int line) const
{
  if (line < 0)
    return 0;
  if (line >= LineCount())
    return Length();
  return lineStarts_[line];
}

int Document::LineEnd(int line) const
{
  if (line < 0)
    return 0;
  if (line >= LineCount() - 1)
    return Length();
  // Strips LF first and CR second, so CR LF, a lone LF and a lone CR all come off. For "x\r\n" at
  // the start of a text, end goes 3, 2, 1. The comparisons with the line start keep end from
  // moving into the previous line.
  int end = lineStarts_[line + 1];
  if (end > lineStarts_[line] && text_[end - 1] == '\n')
    --end;
  if (end > lineStarts_[line] && text_[end - 1] == '\r')
    --end;
  return end;
}

int Document::LineFromPosition(int pos) const
{
  pos = ClampPosition(pos);
  return static_cast<int>(std::upper_bound(lineStarts_.begin(), lineStarts_.end(), pos) -
                          lineStarts_.begin()) -
         1;
}

int Document::ClampPosition(int pos) const
{
  return std::clamp(pos, 0, Length());
}

int Document::PositionBefore(int pos) const
{
  pos = ClampPosition(pos);
  if (pos == 0)
    return 0;
  if (pos >= 2 && text_[pos - 1] == '\n' && text_[pos - 2] == '\r')
    return pos - 2;
  int back = pos - 1;
  // At most three continuation bytes belong to one character.
  while (back > 0 && pos - back < 4 && IsContinuation(text_[back]))
    --back;
  const unsigned char lead = text_[back];
  // The lead byte tells how long the character should be. If that doesn't match the distance
  // walked, the bytes are not valid UTF-8 and the step is a single byte: after C3 A9 it goes back
  // 2, after 41 80 only 1.
  const int expected = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return pos - back == expected ? back : pos - 1;
}

int Document::PositionAfter(int pos) const
{
  pos = ClampPosition(pos);
  if (pos >= Length())
    return Length();
  const unsigned char lead = text_[pos];
  if (lead == '\r' && pos + 1 < Length() && text_[pos + 1] == '\n')
    return pos + 2;
  const int expected = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  int next = pos + 1;
  // Stops early at a byte that can't continue the character, so a cut-off sequence such as C3 41
  // advances by one byte and the 41 is not swallowed.
  while (next < Length() && next - pos < expected && IsContinuation(text_[next]))
    ++next;
  return next - pos == expected ? next : pos + 1;
}

void Document::Relines(int pos, int oldLength, int newLength)
{
  // A CR before the change and an LF after it may pair up or part: rescan one byte each side.
  const int from = std::max(0, pos - 1);
  const int oldEnd = pos + oldLength + 1;
  const int newEnd = std::min(pos + newLength + 1, Length());
  const int delta = newLength - oldLength;
  // Starts in (from, oldEnd] are dropped and found again, and later ones only shift by delta.
  // Inserting LF at 2 in "a\rb" drops start 2, as the CR no longer ends a line alone, and finds 3
  // after the LF. Start 0 is never above from, so it survives.
  auto first = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), from);
  auto last = std::upper_bound(first, lineStarts_.end(), oldEnd);
  for (auto it = last; it != lineStarts_.end(); ++it)
    *it += delta;
  std::vector<int> found;
  for (int i = from; i < newEnd; ++i) {
    const char c = text_[i];
    if (c == '\n' || (c == '\r' && (i + 1 >= Length() || text_[i + 1] != '\n')))
      found.push_back(i + 1);
  }
  auto at = lineStarts_.erase(first, last);
  lineStarts_.insert(at, found.begin(), found.end());
}

// Expects a range already checked by the caller. For a deletion, bytes supplies only the length;
// the removed text is copied out first so that onChange can still see it. That view is valid only
// during the callback.
void Document::Apply(bool insertion, int pos, std::string_view bytes, ChangeSource source)
{
  const int length = static_cast<int>(bytes.size());
  const int linesBefore = LineCount();
  std::string removed;
  if (insertion) {
    text_.insert(pos, bytes);
    styles_.insert(styles_.begin() + pos, length, 0);
    for (auto &[number, values] : indicators_)
      values.insert(values.begin() + pos, length, 0);
    Relines(pos, 0, length);
  } else {
    removed.assign(text_, pos, length);
    text_.erase(pos, length);
    styles_.erase(styles_.begin() + pos, styles_.begin() + pos + length);
    for (auto &[number, values] : indicators_)
      values.erase(values.begin() + pos, values.begin() + pos + length);
    Relines(pos, length, 0);
  }
  // Styling beyond the start of the changed line no longer counts, since the edit may alter how
  // the rest is coloured.
  endStyled_ = std::min(endStyled_, LineStart(LineFromPosition(pos)));
  if (onChange)
    onChange(
        {insertion, pos, insertion ? bytes : std::string_view(removed), LineCount() - linesBefore, source});
}

// Takes the state from before the change, so callers must read AtSavePoint first. Nothing is
// reported when the state stays the same.
void Document::NotifySavePoint(bool wasAtSavePoint)
{
  if (wasAtSavePoint != AtSavePoint() && onSavePoint)
    onSavePoint(AtSavePoint());
}

void Document::Record(bool insertion, int pos, std::string_view bytes, bool coalesce)
{
  // A new edit discards whatever could still be redone. If the saved state lay in that part, no
  // undo or redo can reach it any more, and -1 marks it as lost.
  actions_.resize(current_);
  if (savePoint_ > current_)
    savePoint_ = -1;
  // Typed text that continues the last insertion joins it: "a" at 5 and then "b" at 6 become one
  // action "ab" at 5, undone in one step. Not right at the save point, though, or undo would skip
  // past the saved state.
  if (coalesce && groupDepth_ == 0 && current_ > 0 && current_ != savePoint_) {
    Action &last = actions_.back();
    if (last.typed && last.insertion && last.position + static_cast<int>(last.bytes.size()) == pos) {
      last.bytes.append(bytes);
      return;
    }
  }
  const int group = groupDepth_ > 0 ? openGroup_ : nextGroup_++;
  actions_.push_back({insertion, pos, std::string(bytes), group, coalesce});
  ++current_;
}

bool Document::Insert(int pos, std::string_view bytes, bool coalesce)
{
  if (readOnly_ || pos < 0 || pos > Length())
    return false;
  if (bytes.empty())
    return true;
  const bool wasAt = AtSavePoint();
  const std::string copy(bytes); // the bytes may point into the text itself
  Record(true, pos, copy, coalesce);
  Apply(true, pos, copy, ChangeSource::User);
  NotifySavePoint(wasAt);
  return true;
}

bool Document::Delete(int pos, int length)
{
  if (readOnly_ || pos < 0 || length < 0 || pos + length > Length())
    return false;
  if (length == 0)
    return true;
  const bool wasAt = AtSavePoint();
  // Must run before Apply, because the text to be kept for undo is still in the document only now.
  Record(false, pos, std::string_view(text_).substr(pos, length), false);
  Apply(false, pos, std::string_view(text_).substr(pos, length), ChangeSource::User);
  NotifySavePoint(wasAt);
  return true;
}

// Replaces the text without recording it and without checking readOnly_. Listeners see a deletion
// of the old text and then an insertion of the new, each left out when empty.
void Document::Reset(std::string_view bytes)
{
  const bool wasAt = AtSavePoint();
  if (!text_.empty())
    Apply(false, 0, std::string(text_), ChangeSource::User);
  if (!bytes.empty())
    Apply(true, 0, std::string(bytes), ChangeSource::User);
  actions_.clear();
  current_ = 0;
  // The old saved state is gone; the new text is not saved until told so.
  savePoint_ = -1;
  NotifySavePoint(wasAt);
}

void Document::BeginUndoAction()
{
  // Only the outermost call takes a new group number, so nested actions share it and are undone
  // together.
  if (groupDepth_++ == 0)
    openGroup_ = nextGroup_++;
}

void Document::EndUndoAction()
{
  if (groupDepth_ > 0)
    --groupDepth_;
}

// Undoes the actions of the last group, newest first, since each position holds only for the text
// as it was right after that action. Returns where the caret belongs, or -1 with nothing to undo:
// the start of text taken out, or the end of text put back.
int Document::Undo()
{
  if (!CanUndo())
    return -1;
  const bool wasAt = AtSavePoint();
  const int group = actions_[current_ - 1].group;
  int where = -1;
  while (current_ > 0 && actions_[current_ - 1].group == group) {
    const Action &action = actions_[--current_];
    Apply(!action.insertion, action.position, action.bytes, ChangeSource::Undo);
    where = action.position + (action.insertion ? 0 : static_cast<int>(action.bytes.size()));
  }
  NotifySavePoint(wasAt);
  return where;
}

// Replays a group oldest first, the order in which its positions were recorded. The result is the
// end of inserted text or the place of a deletion.
int Document::Redo()
{
  if (!CanRedo())
    return -1;
  const bool wasAt = AtSavePoint();
  const int group = actions_[current_].group;
  int where = -1;
  while (current_ < static_cast<int>(actions_.size()) && actions_[current_].group == group) {
    const Action &action = actions_[current_++];
    Apply(action.insertion, action.position, action.bytes, ChangeSource::Redo);
    where = action.position + (action.insertion ? static_cast<int>(action.bytes.size()) : 0);
  }
  NotifySavePoint(wasAt);
  return where;
}

void Document::EmptyUndoBuffer()
{
  const bool wasAt = AtSavePoint();
  actions_.clear();
  // The current state becomes number 0, so it stays the saved one if it was; any other saved state
  // goes with the history.
  savePoint_ = savePoint_ == current_ ? 0 : -1;
  current_ = 0;
  NotifySavePoint(wasAt);
}

void Document::SetSavePoint()
{
  const bool wasAt = AtSavePoint();
  savePoint_ = current_;
  NotifySavePoint(wasAt);
}

void Document::FillIndicator(int indicator, int pos, int length, unsigned char value)
{
  pos = ClampPosition(pos);
  const int end = ClampPosition(pos + std::max(0, length));
  if (end <= pos)
    return;
  auto it = indicators_.find(indicator);
  if (it == indicators_.end()) {
    // Clearing an indicator that was never set needs no array, as a missing one already reads as
    // 0.
    if (value == 0)
      return;
    it = indicators_.emplace(indicator, std::vector<unsigned char>(text_.size(), 0)).first;
  }
  std::fill(it->second.begin() + pos, it->second.begin() + end, value);
}

int Document::IndicatorValueAt(int indicator, int pos) const
{
  auto it = indicators_.find(indicator);
  if (it == indicators_.end() || pos < 0 || pos >= Length())
    return 0;
  return it->second[pos];
}

int Document::IndicatorRunStart(int indicator, int pos) const
{
  auto it = indicators_.find(indicator);
  if (it == indicators_.end() || Length() == 0)
    return 0;
  // At the end of the text there is no byte to read, so the run of the last byte is used.
  pos = std::min(ClampPosition(pos), Length() - 1);
  const unsigned char value = it->second[pos];
  while (pos > 0 && it->second[pos - 1] == value)
    --pos;
  return pos;
}

// Returns the position just past the run. An indicator without an array counts as one run of 0
// over the whole text, which is why it ends at Length() here and starts at 0 in IndicatorRunStart.
int Document::IndicatorRunEnd(int indicator, int pos) const
{
  auto it = indicators_.find(indicator);
  pos = ClampPosition(pos);
  if (it == indicators_.end())
    return Length();
  if (pos >= Length())
    return Length();
  const unsigned char value = it->second[pos];
  while (pos < Length() && it->second[pos] == value)
    ++pos;
  return pos;
}

} // namespace aur::code_editor

// The editor's document: UTF-8 text with a style byte per byte of text, the line index,
// indicators, undo/redo with grouped actions and the save point. Knows nothing of windows.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace aur::code_editor {

enum class ChangeSource
{
  User,
  Undo,
  Redo
};

struct Change
{
  bool insertion;
  int position;
  std::string_view text; // inserted or deleted bytes
  int linesAdded;        // negative for removed lines
  ChangeSource source;
};

class Document
{
public:
  Document();

  const std::string &Text() const { return text_; }
  int Length() const { return static_cast<int>(text_.size()); }
  unsigned char CharAt(int pos) const;

  int LineCount() const { return static_cast<int>(lineStarts_.size()); }
  int LineStart(int line) const; // Length() past the last line
  int LineEnd(int line) const;   // before the line's end-of-line bytes
  int LineFromPosition(int pos) const;

  // Character boundaries: a UTF-8 sequence and a CR LF pair are single characters.
  int PositionBefore(int pos) const;
  int PositionAfter(int pos) const;
  int ClampPosition(int pos) const;

  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

  // Both fail (false, nothing changed) when read-only or out of range. A coalescing insert
  // joins the previous typed insert into one undo step.
  bool Insert(int pos, std::string_view bytes, bool coalesce = false);
  bool Delete(int pos, int length);
  // Replaces everything, outside undo; the history is emptied.
  void Reset(std::string_view bytes);

  void BeginUndoAction();
  void EndUndoAction();
  bool CanUndo() const { return current_ > 0 && !readOnly_; }
  bool CanRedo() const { return current_ < static_cast<int>(actions_.size()) && !readOnly_; }
  // Return the position where the undone/redone change happened, -1 when nothing was done.
  int Undo();
  int Redo();
  void EmptyUndoBuffer();
  void SetSavePoint();
  bool AtSavePoint() const { return current_ == savePoint_; }

  // Styles: a byte per position. Positions from EndStyled() on need restyling.
  unsigned char StyleAt(int pos) const { return pos >= 0 && pos < Length() ? styles_[pos] : 0; }
  const unsigned char *Styles() const { return styles_.data(); }
  unsigned char *Styles() { return styles_.data(); }
  int EndStyled() const { return endStyled_; }
  void SetEndStyled(int pos) { endStyled_ = pos; }

  // Indicators 0..35 as a value byte per position, allocated when first filled.
  void FillIndicator(int indicator, int pos, int length, unsigned char value);
  int IndicatorValueAt(int indicator, int pos) const;
  int IndicatorRunStart(int indicator, int pos) const;
  int IndicatorRunEnd(int indicator, int pos) const;

  std::function<void(const Change &)> onChange;
  std::function<void(bool atSavePoint)> onSavePoint;

private:
  struct Action
  {
    bool insertion;
    int position;
    std::string bytes;
    int group;
    bool typed;
  };

  void Apply(bool insertion, int pos, std::string_view bytes, ChangeSource source);
  void Relines(int pos, int oldLength, int newLength);
  void Record(bool insertion, int pos, std::string_view bytes, bool coalesce);
  void NotifySavePoint(bool wasAtSavePoint);

  std::string text_;
  std::vector<unsigned char> styles_;
  std::vector<int> lineStarts_{0};
  std::map<int, std::vector<unsigned char>> indicators_;
  int endStyled_ = 0;
  bool readOnly_ = false;

  std::vector<Action> actions_;
  int current_ = 0;   // actions_[0, current_) are done
  int savePoint_ = 0; // -1 when the saved state can no longer be reached
  int groupDepth_ = 0;
  int nextGroup_ = 1;
  int openGroup_ = 0;
};

} // namespace aur::code_editor

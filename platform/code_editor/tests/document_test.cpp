// The document without a window: the line index through every kind of line end and edit,
// character boundaries, undo groups and typed-run coalescing, the save point and indicators.
#include "document.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using aur::code_editor::Change;
using aur::code_editor::ChangeSource;
using aur::code_editor::Document;

// The line starts a fresh scan of the text would give.
std::vector<int> ScannedStarts(const std::string &text)
{
  std::vector<int> starts{0};
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
      starts.push_back(static_cast<int>(i + 1));
  return starts;
}

void ExpectLinesMatch(const Document &doc)
{
  const std::vector<int> expected = ScannedStarts(doc.Text());
  ASSERT_EQ(doc.LineCount(), static_cast<int>(expected.size())) << doc.Text();
  for (size_t line = 0; line < expected.size(); ++line)
    EXPECT_EQ(doc.LineStart(static_cast<int>(line)), expected[line])
        << "line " << line << " of " << doc.Text();
}

TEST(CodeEditorDocument, LineIndexFollowsEveryEdit)
{
  struct Edit
  {
    bool insert;
    int pos;
    std::string text; // inserted, or the length to delete as its size
  };
  // Edits that join and split CR LF pairs, add and remove lines at both ends.
  const std::vector<Edit> edits = {
      {true, 0, "a\r\nb\rc\nd"}, {true, 2, "x"},  {true, 3, "\n"},   {false, 2, "x"},
      {true, 0, "\n\n"},         {true, 4, "\r"}, {false, 3, "xx"},  {true, 100, "no"},
      {false, 0, "xxxxxxx"},     {true, 0, "\r"}, {true, 1, "\n\r"}, {false, 1, "x"},
  };
  Document doc;
  for (const Edit &edit : edits) {
    if (edit.insert)
      doc.Insert(edit.pos, edit.text);
    else
      doc.Delete(edit.pos, static_cast<int>(edit.text.size()));
    ExpectLinesMatch(doc);
  }
  while (doc.CanUndo()) {
    doc.Undo();
    ExpectLinesMatch(doc);
  }
  EXPECT_EQ(doc.Text(), "");
}

TEST(CodeEditorDocument, LineEndsAndPositions)
{
  Document doc;
  doc.Insert(0, "one\r\ntwo\rthree\nfour");
  EXPECT_EQ(doc.LineCount(), 4);
  EXPECT_EQ(doc.LineEnd(0), 3);
  EXPECT_EQ(doc.LineEnd(1), 8);
  EXPECT_EQ(doc.LineEnd(2), 14);
  EXPECT_EQ(doc.LineEnd(3), doc.Length());
  EXPECT_EQ(doc.LineFromPosition(4), 0); // between CR and LF
  EXPECT_EQ(doc.LineFromPosition(5), 1);
  EXPECT_EQ(doc.LineFromPosition(1000), 3);
  // CR LF is one character for the caret.
  EXPECT_EQ(doc.PositionAfter(3), 5);
  EXPECT_EQ(doc.PositionBefore(5), 3);
}

TEST(CodeEditorDocument, Utf8SequencesAreSingleCharacters)
{
  Document doc;
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z"; // a é € 😀 z
  doc.Insert(0, text);
  std::vector<int> forward{0};
  for (int pos = 0; pos < doc.Length();)
    forward.push_back(pos = doc.PositionAfter(pos));
  EXPECT_EQ(forward, (std::vector<int>{0, 1, 3, 6, 10, 11}));
  std::vector<int> backward{doc.Length()};
  for (int pos = doc.Length(); pos > 0;)
    backward.push_back(pos = doc.PositionBefore(pos));
  EXPECT_EQ(backward, (std::vector<int>{11, 10, 6, 3, 1, 0}));
  // A broken sequence steps byte by byte rather than swallowing its neighbours.
  Document broken;
  broken.Insert(0, "\xE2\x82x\x80");
  EXPECT_EQ(broken.PositionAfter(0), 1);
  EXPECT_EQ(broken.PositionBefore(4), 3);
}

TEST(CodeEditorDocument, UndoGroupsAndTypedRuns)
{
  Document doc;
  for (char c : std::string("abc"))
    doc.Insert(doc.Length(), std::string(1, c), true);
  doc.Insert(doc.Length(), " ", false);
  doc.BeginUndoAction();
  doc.Insert(0, "[");
  doc.BeginUndoAction(); // nested: still the one group
  doc.Insert(doc.Length(), "]");
  doc.EndUndoAction();
  doc.Delete(1, 1);
  doc.EndUndoAction();
  EXPECT_EQ(doc.Text(), "[bc ]");

  EXPECT_EQ(doc.Undo(), 0); // where the group began
  EXPECT_EQ(doc.Text(), "abc ");
  doc.Undo();
  EXPECT_EQ(doc.Text(), "abc");
  doc.Undo(); // the typed run goes at once
  EXPECT_EQ(doc.Text(), "");
  EXPECT_FALSE(doc.CanUndo());
  doc.Redo();
  EXPECT_EQ(doc.Text(), "abc");
  doc.Redo();
  doc.Redo();
  EXPECT_EQ(doc.Text(), "[bc ]");
  EXPECT_FALSE(doc.CanRedo());

  // A new edit after undoing drops the redo branch.
  doc.Undo();
  doc.Insert(0, "x");
  EXPECT_FALSE(doc.CanRedo());
  doc.Undo();
  EXPECT_EQ(doc.Text(), "abc ");
}

TEST(CodeEditorDocument, SavePointReachedAndLeft)
{
  Document doc;
  std::vector<bool> events;
  doc.onSavePoint = [&](bool at) { events.push_back(at); };
  doc.SetSavePoint();
  doc.Insert(0, "a", true);
  doc.Insert(1, "b", true);
  doc.SetSavePoint();
  doc.Insert(2, "c", true); // does not join the run saved before it
  doc.Undo();
  doc.Undo();
  doc.Redo();
  EXPECT_EQ(events, (std::vector<bool>{false, true, false, true, false, true}));
  EXPECT_TRUE(doc.AtSavePoint());
  EXPECT_EQ(doc.Text(), "ab");

  // Once the saved state is undone and overwritten, it cannot come back.
  doc.Undo();
  doc.Insert(0, "z");
  doc.Undo();
  EXPECT_FALSE(doc.AtSavePoint());
}

TEST(CodeEditorDocument, ReadOnlyRefusesEdits)
{
  Document doc;
  doc.Insert(0, "keep");
  doc.SetReadOnly(true);
  EXPECT_FALSE(doc.Insert(0, "x"));
  EXPECT_FALSE(doc.Delete(0, 1));
  EXPECT_FALSE(doc.CanUndo());
  EXPECT_EQ(doc.Undo(), -1);
  EXPECT_EQ(doc.Text(), "keep");
  doc.SetReadOnly(false);
  EXPECT_FALSE(doc.Delete(2, 10)) << "a range past the end";
  EXPECT_FALSE(doc.Insert(5, "x"));
  EXPECT_EQ(doc.Text(), "keep");
}

TEST(CodeEditorDocument, ChangesAreReportedWithTheirSource)
{
  Document doc;
  std::vector<std::string> seen;
  doc.onChange = [&](const Change &change) {
    seen.push_back(std::string(change.insertion ? "+" : "-") + std::string(change.text) + "@" +
                   std::to_string(change.position) + (change.source == ChangeSource::Undo ? "u" : "") +
                   " lines " + std::to_string(change.linesAdded));
  };
  doc.Insert(0, "ab\ncd");
  doc.Delete(1, 3);
  doc.Undo();
  EXPECT_EQ(seen, (std::vector<std::string>{"+ab\ncd@0 lines 1", "-b\nc@1 lines -1", "+b\nc@1u lines 1"}));
}

TEST(CodeEditorDocument, IndicatorRunsMoveWithTheText)
{
  Document doc;
  doc.Insert(0, "0123456789");
  EXPECT_EQ(doc.IndicatorRunStart(8, 4), 0);
  EXPECT_EQ(doc.IndicatorRunEnd(8, 4), 10);
  doc.FillIndicator(8, 3, 4, 1);
  EXPECT_EQ(doc.IndicatorValueAt(8, 2), 0);
  EXPECT_EQ(doc.IndicatorValueAt(8, 3), 1);
  EXPECT_EQ(doc.IndicatorRunStart(8, 5), 3);
  EXPECT_EQ(doc.IndicatorRunEnd(8, 5), 7);
  EXPECT_EQ(doc.IndicatorRunStart(8, 8), 7);
  EXPECT_EQ(doc.IndicatorRunEnd(8, 8), 10);
  doc.Insert(0, "xx");
  EXPECT_EQ(doc.IndicatorRunStart(8, 6), 5);
  EXPECT_EQ(doc.IndicatorRunEnd(8, 6), 9);
  doc.FillIndicator(8, 0, 100, 0);
  EXPECT_EQ(doc.IndicatorRunEnd(8, 0), doc.Length());
}

} // namespace

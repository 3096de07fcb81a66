/*
 * Turns window messages and direct calls into edits of a Document, selection changes and replies,
 * and reports what happened to the parent window through WM_NOTIFY. WndProc handles the window
 * side and passes the editor's own message numbers to Message, which DirectFunction also reaches
 * without the window procedure. Edits go through doc_, whose onChange callback runs
 * DocumentChanged, so caret, anchor and search target follow typing, undo and host edits alike.
 * Content and selection changes gather in uiPending_ and leave as one SCN_UPDATEUI when the
 * outermost window message ends or just before painting.
 */
#include "editor.h"

#include "platform/kernel/utf.h"
#include "popups.h"
#include "regex_search.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace aur::code_editor {

namespace {

// Keyboard commands that keys map to (SCI_ASSIGNCMDKEY's command numbers).
enum Command
{
  // The entries count up from here to kNewLine at 2329. Hosts pass these numbers in
  // SCI_ASSIGNCMDKEY, so an entry inserted in the middle would renumber the rest and change what
  // their keys do.
  kLineDown = 2300,
  kLineDownExtend,
  kLineUp,
  kLineUpExtend,
  kCharLeft,
  kCharLeftExtend,
  kCharRight,
  kCharRightExtend,
  kWordLeft,
  kWordLeftExtend,
  kWordRight,
  kWordRightExtend,
  kHome,
  kHomeExtend,
  kLineEnd,
  kLineEndExtend,
  kDocumentStart,
  kDocumentStartExtend,
  kDocumentEnd,
  kDocumentEndExtend,
  kPageUp,
  kPageUpExtend,
  kPageDown,
  kPageDownExtend,
  kToggleOvertype,
  kCancel,
  kDeleteBack,
  kTab,
  kBackTab,
  kNewLine,
  // Stands apart from the run above, so its number is given explicitly.
  kClear = 2180,
};

int Key(int vk, int modifiers)
{
  // Packs the key into the low 16 bits and the modifiers above them: VK_LEFT (0x25) with
  // SCMOD_CTRL (2) gives 0x20025. Hosts must pack keys the same way, since SCI_ASSIGNCMDKEY uses
  // its wParam as the map key unchanged.
  return vk | (modifiers << 16);
}

const char *String(sptr_t lParam)
{
  // A null pointer becomes an empty string because building a std::string or string_view from null
  // is undefined.
  return lParam ? reinterpret_cast<const char *>(lParam) : "";
}

bool IsBrace(unsigned char c)
{
  // strchr also finds the terminating zero of its string, so without the first test a zero byte
  // would count as a brace.
  return c && std::strchr("()[]{}", c) != nullptr;
}

} // namespace

Editor::Editor(HWND hwnd) : hwnd_(hwnd)
{
  // A null lParam makes Message fill wordChars_ with the default set, so word movement and
  // whole-word search work before the host sets its own.
  Message(SCI_SETWORDCHARS, 0, 0);
  styles_[STYLE_LINENUMBER].back = GetSysColor(COLOR_BTNFACE);
  // The third column mixes Command values with SCI_ message numbers, both stored as plain
  // integers. Several keys may share a command, but a key with the same modifiers listed twice
  // would keep the later entry.
  for (auto [vk, modifiers, command] : std::initializer_list<std::array<int, 3>>{
           {VK_DOWN, 0, kLineDown},
           {VK_DOWN, SCMOD_SHIFT, kLineDownExtend},
           {VK_UP, 0, kLineUp},
           {VK_UP, SCMOD_SHIFT, kLineUpExtend},
           {VK_LEFT, 0, kCharLeft},
           {VK_LEFT, SCMOD_SHIFT, kCharLeftExtend},
           {VK_RIGHT, 0, kCharRight},
           {VK_RIGHT, SCMOD_SHIFT, kCharRightExtend},
           {VK_LEFT, SCMOD_CTRL, kWordLeft},
           {VK_LEFT, SCMOD_CTRL | SCMOD_SHIFT, kWordLeftExtend},
           {VK_RIGHT, SCMOD_CTRL, kWordRight},
           {VK_RIGHT, SCMOD_CTRL | SCMOD_SHIFT, kWordRightExtend},
           {VK_HOME, 0, kHome},
           {VK_HOME, SCMOD_SHIFT, kHomeExtend},
           {VK_END, 0, kLineEnd},
           {VK_END, SCMOD_SHIFT, kLineEndExtend},
           {VK_HOME, SCMOD_CTRL, kDocumentStart},
           {VK_HOME, SCMOD_CTRL | SCMOD_SHIFT, kDocumentStartExtend},
           {VK_END, SCMOD_CTRL, kDocumentEnd},
           {VK_END, SCMOD_CTRL | SCMOD_SHIFT, kDocumentEndExtend},
           {VK_PRIOR, 0, kPageUp},
           {VK_PRIOR, SCMOD_SHIFT, kPageUpExtend},
           {VK_NEXT, 0, kPageDown},
           {VK_NEXT, SCMOD_SHIFT, kPageDownExtend},
           {VK_INSERT, 0, kToggleOvertype},
           {VK_ESCAPE, 0, kCancel},
           {VK_BACK, 0, kDeleteBack},
           {VK_BACK, SCMOD_SHIFT, kDeleteBack},
           {VK_DELETE, 0, kClear},
           {VK_TAB, 0, kTab},
           {VK_TAB, SCMOD_SHIFT, kBackTab},
           {VK_RETURN, 0, kNewLine},
           {VK_RETURN, SCMOD_SHIFT, kNewLine},
           {'Z', SCMOD_CTRL, SCI_UNDO},
           {VK_BACK, SCMOD_ALT, SCI_UNDO},
           {'Y', SCMOD_CTRL, SCI_REDO},
           {'Z', SCMOD_CTRL | SCMOD_SHIFT, SCI_REDO},
           {'X', SCMOD_CTRL, SCI_CUT},
           {VK_DELETE, SCMOD_SHIFT, SCI_CUT},
           {'C', SCMOD_CTRL, SCI_COPY},
           {VK_INSERT, SCMOD_CTRL, SCI_COPY},
           {'V', SCMOD_CTRL, SCI_PASTE},
           {VK_INSERT, SCMOD_SHIFT, SCI_PASTE},
           {'A', SCMOD_CTRL, SCI_SELECTALL},
       })
    keyMap_[Key(vk, modifiers)] = command;
  // Both callbacks capture this, so the editor must stay at one address for as long as doc_ can
  // call them.
  doc_.onChange = [this](const Change &change) { DocumentChanged(change); };
  doc_.onSavePoint = [this](bool atSavePoint) {
    SCNotification n{};
    n.nmhdr.code = atSavePoint ? SCN_SAVEPOINTREACHED : SCN_SAVEPOINTLEFT;
    Notify(n);
  };
  // A new document is at its save point.
  doc_.SetSavePoint();
}

Editor::~Editor()
{
  // The style fonts are GDI objects that nothing else releases when styles_ is destroyed.
  ResetFonts();
}

sptr_t Editor::DirectFunction(sptr_t ptr, unsigned int message, uptr_t wParam, sptr_t lParam)
{
  // ptr is the value returned by SCI_GETDIRECTPOINTER. This route leaves depth_ alone and sends no
  // SCN_UPDATEUI on return; pending updates wait for the next paint or the end of the next window
  // message.
  return reinterpret_cast<Editor *>(ptr)->Message(message, wParam, lParam);
}

void Editor::Notify(SCNotification &n)
{
  // Callers fill in only the code and the fields of their notification; the sender is added here.
  // SendMessageW returns after the parent has handled it, so pointers in n need to live only that
  // long. The parent may call back into the editor meanwhile, so state must be consistent before
  // Notify is called. Without a parent the notification is dropped.
  n.nmhdr.hwndFrom = hwnd_;
  n.nmhdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd_));
  if (HWND parent = GetParent(hwnd_))
    SendMessageW(parent, WM_NOTIFY, n.nmhdr.idFrom, reinterpret_cast<LPARAM>(&n));
}

void Editor::NotifyUpdateUI()
{
  if (!uiPending_)
    return;
  SCNotification n{};
  n.nmhdr.code = SCN_UPDATEUI;
  n.updated = uiPending_;
  // Cleared before sending, so that changes the parent makes in its handler are kept for a later
  // notification instead of being wiped afterwards.
  uiPending_ = 0;
  Notify(n);
}

void Editor::DocumentChanged(const Change &change)
{
  const int length = static_cast<int>(change.text.size());
  // Only positions strictly behind the change move. Inserting 3 bytes at 10 turns 11 into 14 but
  // leaves 10 alone, so a caret at the insertion point stays in front of the new text and callers
  // that want it behind must move it.
  auto shift = [&](int &pos) {
    if (change.insertion) {
      if (pos > change.position)
        pos += length;
    } else if (pos > change.position) {
      // A position inside the deleted range falls back to its start: deleting 4 bytes at 10 turns
      // 12 into 10 and 20 into 16.
      pos = std::max(change.position, pos - length);
    }
  };
  shift(caret_);
  shift(anchor_);
  shift(targetStart_);
  shift(targetEnd_);
  // Highlighted braces are forgotten rather than shifted, as the edit may have changed the
  // pairing; the host has to set them again.
  braceA_ = braceB_ = -1;
  uiPending_ |= SC_UPDATE_CONTENT;
  InvalidateAll();
  int type = change.insertion ? SC_MOD_INSERTTEXT : SC_MOD_DELETETEXT;
  type |= change.source == ChangeSource::Undo   ? SC_PERFORMED_UNDO
          : change.source == ChangeSource::Redo ? SC_PERFORMED_REDO
                                                : SC_PERFORMED_USER;
  // The mask limits only the notification. Positions and repainting are dealt with above, whatever
  // the host wants to hear about.
  if (!(type & modEventMask_))
    return;
  SCNotification n{};
  n.nmhdr.code = SCN_MODIFIED;
  n.position = change.position;
  n.modificationType = type;
  // The bytes are a view that need not end in a zero, so the receiver must go by length, and must
  // copy the text to keep it after the handler returns.
  n.text = change.text.data();
  n.length = length;
  n.linesAdded = change.linesAdded;
  n.line = doc_.LineFromPosition(change.position);
  Notify(n);
}

bool Editor::InsertAt(int pos, std::string_view bytes, bool typed)
{
  // A typed insert may join the previous typed one into a single undo step. The result is false
  // when the document refuses the edit.
  return doc_.Insert(pos, bytes, typed);
}

bool Editor::DeleteRange(int start, int end)
{
  // The ends may come in either order; they are turned into a start and a length.
  return doc_.Delete(std::min(start, end), std::abs(end - start));
}

void Editor::ReplaceSelection(std::string_view bytes, bool typed)
{
  if (doc_.ReadOnly())
    return;
  // Both ends are copied first, because DocumentChanged moves caret_ and anchor_ during the
  // deletion.
  const int start = std::min(caret_, anchor_);
  const int end = std::max(caret_, anchor_);
  // Only a replacement makes two edits, and the group lets one undo take back both. A plain insert
  // or plain deletion is a single step already.
  const bool group = start != end && !bytes.empty();
  if (group)
    doc_.BeginUndoAction();
  DeleteRange(start, end);
  // Joining is switched off inside a group, so text typed over a selection does not merge with
  // typing from before it. The caret must be set here, since the insert leaves it in front of the
  // new bytes.
  if (InsertAt(start, bytes, typed && !group))
    SetSelection(start + static_cast<int>(bytes.size()), start + static_cast<int>(bytes.size()));
  if (group)
    doc_.EndUndoAction();
}

void Editor::TypeCharacter(std::string_view utf8, int codePoint)
{
  if (doc_.ReadOnly())
    return;
  // Overtype replaces a character only with no selection and before the line's end. At the end the
  // text is inserted instead, so typing never swallows the line break.
  if (overtype_ && caret_ == anchor_ && caret_ < doc_.LineEnd(doc_.LineFromPosition(caret_))) {
    doc_.BeginUndoAction();
    // PositionAfter takes in the whole character: typing over a two-byte "é" removes both bytes.
    // The surrounding group lets one undo bring it back.
    DeleteRange(caret_, doc_.PositionAfter(caret_));
    ReplaceSelection(utf8);
    doc_.EndUndoAction();
  } else {
    ReplaceSelection(utf8, true);
  }
  // Comes after the edit, because the list is given the text and caret as they stand with the new
  // character in place.
  if (autoCompletion_)
    autoCompletion_->Typed(Text(), caret_);
  SCNotification n{};
  n.nmhdr.code = SCN_CHARADDED;
  n.ch = codePoint;
  n.modifiers = ModifierState();
  // The caret has already moved, so the position reported is the one behind the new character.
  n.position = caret_;
  Notify(n);
}

void Editor::SetSelection(int anchor, int caret, bool scroll)
{
  // Both ends are adjusted first, so the comparison below is made with the values that will be
  // stored.
  anchor = doc_.ClampPosition(anchor);
  caret = doc_.ClampPosition(caret);
  if (anchor != anchor_ || caret != caret_) {
    // If there is a selection before or after the move, highlighted text changes and everything is
    // repainted. Moving a bare caret needs only the smaller update.
    if (anchor != caret || anchor_ != caret_)
      InvalidateAll();
    else
      UpdateCaretOnly();
    anchor_ = anchor;
    caret_ = caret;
    uiPending_ |= SC_UPDATE_SELECTION;
  }
  if (scroll)
    ScrollCaretIntoView();
  // Done even when nothing moved, so that after a key or click the caret shows at once and a full
  // blink period starts anew.
  caretVisible_ = true;
  StartCaretTimer();
}

void Editor::MoveCaret(int pos, bool extend)
{
  // With extend the anchor stays and the selection grows or shrinks; without it both ends meet at
  // pos, which drops any selection.
  SetSelection(extend ? anchor_ : pos, pos);
}

void Editor::SetText(std::string_view bytes)
{
  // Styles and scroll position of the old text go with it.
  doc_.Reset(bytes);
  doc_.SetEndStyled(0);
  // Set directly rather than through SetSelection, which would compare with offsets of the old
  // text, queue a selection update and scroll.
  caret_ = anchor_ = 0;
  firstLine_ = xOffset_ = 0;
  UpdateScrollBars();
  InvalidateAll();
}

std::string Editor::EolText() const
{
  // Any mode other than CR or LF gives CR LF.
  return eolMode_ == SC_EOL_CR ? "\r" : eolMode_ == SC_EOL_LF ? "\n" : "\r\n";
}

std::string Editor::WithEols(std::string_view text) const
{
  const std::string eol = EolText();
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      // A CR LF pair is consumed as one line end, otherwise it would come out as two. In LF mode
      // "a\r\nb\rc" becomes "a\nb\nc".
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
        ++i;
      out += eol;
    } else {
      out += text[i];
    }
  }
  return out;
}

void Editor::ConvertEols(int mode)
{
  const int saved = eolMode_;
  // EolText reads eolMode_, so the wanted mode is put there for the moment and the old one
  // restored at the end. Converting existing lines does not change what new lines get.
  eolMode_ = mode;
  const std::string eol = EolText();
  doc_.BeginUndoAction();
  // From the end, so that the positions ahead stay valid.
  for (int line = doc_.LineCount() - 2; line >= 0; --line) {
    // The loop starts at the second last line because the last has no line end: with 3 lines it
    // visits 1, then 0. The bytes from end to next are exactly the line end.
    const int end = doc_.LineEnd(line);
    const int next = doc_.LineStart(line + 1);
    // Line ends that are already right are left alone, so they cause no undo entry and no
    // notification.
    if (doc_.Text().compare(end, next - end, eol) != 0) {
      // The two lines are joined until the insert below parts them again. Smaller line numbers are
      // not affected, so the loop can go on counting down.
      DeleteRange(end, next);
      InsertAt(end, eol);
    }
  }
  doc_.EndUndoAction();
  eolMode_ = saved;
}

int Editor::CharClass(unsigned char c) const
{
  // The class numbers only need to differ, except 2, which WordStart and WordEnd test for. The
  // word set is asked first, so a host that adds a blank to it makes blanks part of words.
  if (IsWordChar(c))
    return 2;
  if (c == ' ' || c == '\t')
    return 0;
  if (c == '\r' || c == '\n')
    return 3;
  return 1;
}

int Editor::WordStart(int pos, bool onlyWordChars) const
{
  pos = doc_.ClampPosition(pos);
  if (pos == 0)
    return 0;
  // The byte before pos decides which run is followed. In "foo  bar", position 5 has a blank
  // before it and goes back to 3; with onlyWordChars it stays at 5.
  const int cls = CharClass(doc_.CharAt(pos - 1));
  if (onlyWordChars && cls != 2)
    return pos;
  while (pos > 0 && CharClass(doc_.CharAt(pos - 1)) == cls)
    --pos;
  return pos;
}

int Editor::WordEnd(int pos, bool onlyWordChars) const
{
  pos = doc_.ClampPosition(pos);
  if (pos >= doc_.Length())
    return pos;
  // Mirror of WordStart: the byte at pos decides, so in "foo  bar" position 3 goes forward to 5,
  // the start of "bar".
  const int cls = CharClass(doc_.CharAt(pos));
  if (onlyWordChars && cls != 2)
    return pos;
  while (pos < doc_.Length() && CharClass(doc_.CharAt(pos)) == cls)
    ++pos;
  return pos;
}

int Editor::SearchInTarget(std::string_view what)
{
  // A target start behind its end asks for a backward search. The result is the match's start, -1
  // when nothing is found or -2 when the regular expression does not compile; the target changes
  // only on a match.
  const bool backward = targetStart_ > targetEnd_;
  const int lo = doc_.ClampPosition(std::min(targetStart_, targetEnd_));
  const int hi = doc_.ClampPosition(std::max(targetStart_, targetEnd_));
  const std::string &text = doc_.Text();
  const bool matchCase = searchFlags_ & SCFIND_MATCHCASE;
  // An edge is a word boundary when the bytes on its two sides are not both word characters. "cat"
  // in "concat" fails at its start, between "n" and "c". SCFIND_WHOLEWORD is tested first and so
  // wins over SCFIND_WORDSTART.
  auto wordOk = [&](int start, int end) {
    const bool startOk = start == 0 || !IsWordChar(doc_.CharAt(start - 1)) || !IsWordChar(doc_.CharAt(start));
    const bool endOk =
        end == doc_.Length() || !IsWordChar(doc_.CharAt(end)) || !IsWordChar(doc_.CharAt(end - 1));
    if (searchFlags_ & SCFIND_WHOLEWORD)
      return startOk && endOk;
    if (searchFlags_ & SCFIND_WORDSTART)
      return startOk;
    return true;
  };
  int foundStart = -1;
  int foundEnd = -1;
  if (searchFlags_ & SCFIND_REGEXP) {
    BoundedRegex pattern;
    if (!pattern.Compile(what, matchCase))
      return -2;
    // Matches stay within a line, as line-oriented searches do.
    const int firstLine = doc_.LineFromPosition(lo);
    const int lastLine = doc_.LineFromPosition(hi);
    for (int i = 0; i <= lastLine - firstLine && foundStart < 0; ++i) {
      // Lines are visited from the end where the search begins, so the first line with a match is
      // the nearest one.
      const int line = backward ? lastLine - i : firstLine + i;
      const int lineStart = doc_.LineStart(line);
      const int lineEnd = doc_.LineEnd(line);
      const int from = std::max(lo, lineStart);
      const int to = std::min(hi, lineEnd);
      // Happens when the range begins or ends among the line-end bytes, leaving nothing of this
      // line to search.
      if (from > to)
        continue;
      // The subject begins at the line's start even if the range begins later, so the pattern sees
      // what precedes it; next carries the offset at which matches may begin.
      const std::string_view subject(text.data() + lineStart, to - lineStart);
      size_t next = from - lineStart;
      while (next <= subject.size()) {
        size_t start = 0;
        size_t stop = 0;
        // The flag tells Find whether the subject ends at the real end of the line or was cut
        // short by the range.
        const BoundedRegex::Outcome outcome = pattern.Find(subject, next, to == lineEnd, start, stop);
        // Gives up the whole search, including any match a backward search has already noted on
        // this line, instead of reporting a result that may not be the right one.
        if (outcome == BoundedRegex::Outcome::kOverLimit) {
          std::fprintf(stderr,
                       "Search: the regular expression \"%.*s\" needs more steps than allowed on line %d; "
                       "the search was stopped and found nothing.\n",
                       static_cast<int>(std::min<size_t>(what.size(), 200)), what.data(), line + 1);
          return -1;
        }
        if (outcome != BoundedRegex::Outcome::kFound)
          break;
        // A match that fails the word test is passed over and the scan goes on. A backward search
        // also goes on after a good one, so the last match on the line is the one kept.
        if (wordOk(lineStart + static_cast<int>(start), lineStart + static_cast<int>(stop))) {
          foundStart = lineStart + static_cast<int>(start);
          foundEnd = lineStart + static_cast<int>(stop);
          if (!backward)
            break;
        }
        // The next match starts after this one; after an empty one, at the next character.
        next = stop > start ? stop : start + 1;
        // Bytes of the form 10xxxxxx continue a UTF-8 character. After an empty match at 4, in
        // front of a two-byte character, next becomes 5 and then 6, so no attempt begins inside
        // it. At the end of the subject next passes its size and the loop ends.
        while (next < subject.size() && (static_cast<unsigned char>(subject[next]) & 0xC0) == 0x80)
          ++next;
      }
    }
  } else {
    const int n = static_cast<int>(what.size());
    auto equalAt = [&](int pos) {
      for (int i = 0; i < n; ++i) {
        char a = text[pos + i];
        char b = what[i];
        // Case is folded only when both bytes are ASCII. With signed char, bytes from 0x80 are
        // negative and must match exactly, so "É" does not find "é"; the test also keeps negative
        // values away from tolower.
        if (!matchCase && a >= 0 && b >= 0) {
          a = static_cast<char>(std::tolower(a));
          b = static_cast<char>(std::tolower(b));
        }
        if (a != b)
          return false;
      }
      return true;
    };
    // An empty search text finds nothing, and a range shorter than the text is refused, which
    // keeps equalAt within the document.
    if (n > 0 && hi - lo >= n) {
      // i runs over the places where the whole text fits: with lo 10, hi 20 and 3 bytes, from 10
      // to 17, or from 17 down when searching backward.
      for (int i = backward ? hi - n : lo; backward ? i >= lo : i <= hi - n; i += backward ? -1 : 1)
        if (equalAt(i) && wordOk(i, i + n)) {
          foundStart = i;
          foundEnd = i + n;
          break;
        }
    }
  }
  if (foundStart < 0)
    return -1;
  // The target becomes the match, in forward order even after a backward search, so the host can
  // read its end with SCI_GETTARGETEND.
  targetStart_ = foundStart;
  targetEnd_ = foundEnd;
  return foundStart;
}

int Editor::BraceMatch(int pos)
{
  const unsigned char c = doc_.CharAt(pos);
  if (!IsBrace(c) || pos >= doc_.Length())
    return -1;
  const char *pairs = "()[]{}";
  // Pairs lie side by side in the string, with opening braces at even places. Flipping the lowest
  // bit gives the partner: "[" is 2 and "]" is 3. Opening braces search forward, closing ones
  // backward.
  const int index = static_cast<int>(std::strchr(pairs, c) - pairs);
  const unsigned char partner = pairs[index ^ 1];
  const int direction = index % 2 == 0 ? 1 : -1;
  EnsureStyled(direction > 0 ? pos + 1 : pos + 1);
  // Braces in comments and strings do not pair with code: only braces of the same style count
  // while the styles are known.
  const int style = doc_.StyleAt(pos);
  // The scan begins on the brace itself, which raises depth to 1. From the first brace of "(a(b))"
  // depth goes 1, 2, 1, 0 and the answer is 5.
  int depth = 0;
  for (int i = pos; i >= 0 && i < doc_.Length(); i += direction) {
    const unsigned char d = doc_.CharAt(i);
    if (d != c && d != partner)
      continue;
    // A forward scan may run past the styled part; there a brace counts whatever its style byte
    // holds.
    if (i < doc_.EndStyled() && doc_.StyleAt(i) != style)
      continue;
    depth += d == c ? 1 : -1;
    if (depth == 0)
      return i;
  }
  return -1;
}

void Editor::ShowContextMenu(POINT screen)
{
  // The menu key gives -1, -1: the menu opens below the caret.
  if (screen.x == -1 || screen.y == -1) {
    // The caret's point is in client coordinates, while TrackPopupMenu needs screen coordinates.
    screen = PointFromPosition(caret_);
    screen.y += LineHeight();
    ClientToScreen(hwnd_, &screen);
  }
  // Delete has no message of its own in the set the editor answers.
  constexpr int kDeleteSelection = 1;
  const bool selection = caret_ != anchor_;
  const bool writable = !doc_.ReadOnly();
  // A null text marks a separator. The command doubles as the menu item's id.
  struct Item
  {
    int command;
    const wchar_t *text;
    bool enabled;
  };
  const Item items[] = {
      {SCI_UNDO, L"Undo", writable && doc_.CanUndo()},
      {SCI_REDO, L"Redo", writable && doc_.CanRedo()},
      {0, nullptr, false},
      {SCI_CUT, L"Cut", writable && selection},
      {SCI_COPY, L"Copy", selection},
      {SCI_PASTE, L"Paste", CanPaste()},
      {kDeleteSelection, L"Delete", writable && selection},
      {0, nullptr, false},
      {SCI_SELECTALL, L"Select All", doc_.Length() > 0},
  };
  HMENU menu = CreatePopupMenu();
  if (!menu)
    return;
  for (const Item &item : items) {
    if (!item.text)
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    else
      AppendMenuW(menu, MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED),
                  static_cast<UINT_PTR>(item.command), item.text);
  }
  // TPM_RETURNCMD makes the call return the chosen id instead of posting WM_COMMAND, and 0 when
  // the menu is dismissed. The ids are the editor's message numbers, so apart from Delete the
  // choice can go straight to Message.
  const int chosen = static_cast<int>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, 0, hwnd_, nullptr));
  DestroyMenu(menu);
  if (chosen == kDeleteSelection)
    ReplaceSelection({});
  else if (chosen != 0)
    Message(static_cast<unsigned int>(chosen), 0, 0);
}

LRESULT Editor::WndProc(UINT message, WPARAM wParam, LPARAM lParam)
{
  // Counts nested entries, since notifications let the parent send messages back before this one
  // is finished. Each case must leave by break: a return would skip the decrement below, and
  // SCN_UPDATEUI would no longer be sent at the end of messages.
  ++depth_;
  LRESULT result = 0;
  switch (message) {
  case WM_PAINT: {
    // Changes made through the direct call are reported before they are shown.
    NotifyUpdateUI();
    PAINTSTRUCT ps;
    // Comes after the notification, so areas the parent's handler invalidates are part of this
    // paint.
    HDC hdc = BeginPaint(hwnd_, &ps);
    Paint(hdc, ps.rcPaint);
    EndPaint(hwnd_, &ps);
    SCNotification n{};
    n.nmhdr.code = SCN_PAINTED;
    Notify(n);
    break;
  }
  case WM_ERASEBKGND:
    // Tells Windows the background is dealt with, so it is not wiped before WM_PAINT, which would
    // flicker.
    result = 1;
    break;
  case WM_SIZE:
    UpdateScrollBars();
    InvalidateAll();
    break;
  case WM_SETFOCUS:
    focused_ = true;
    caretVisible_ = true;
    StartCaretTimer();
    InvalidateAll();
    break;
  case WM_KILLFOCUS:
    focused_ = false;
    // Timer 1 is the caret's blink, which WM_TIMER toggles; it is needed only while the editor has
    // focus.
    KillTimer(hwnd_, 1);
    if (autoCompletion_)
      autoCompletion_.reset();
    InvalidateAll();
    break;
  case WM_TIMER:
    if (wParam == 1) {
      caretVisible_ = !caretVisible_;
      UpdateCaretOnly();
    }
    break;
  case WM_GETDLGCODE:
    // In a dialog, Tab, Enter, Escape and the arrows would otherwise be used for moving between
    // controls and closing the dialog.
    result = DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTTAB;
    break;
  case WM_KEYDOWN:
  case WM_SYSKEYDOWN:
    // Keys the editor does not use go on to Windows, which keeps system keys such as Alt+F4
    // working.
    if (!KeyDown(static_cast<UINT>(wParam)))
      result = DefWindowProcW(hwnd_, message, wParam, lParam);
    break;
  case WM_CHAR: {
    const unsigned code = static_cast<unsigned>(wParam);
    // Enter, Tab and Backspace also arrive here as control characters and must not be inserted as
    // text. Ctrl alone marks a shortcut, but Ctrl with Alt is let through, since AltGr is reported
    // that way and types characters such as "@" on some keyboards.
    if (code >= 0x20 && code != 0x7F &&
        !(GetKeyState(VK_CONTROL) & 0x8000 && !(GetKeyState(VK_MENU) & 0x8000))) {
      std::wstring wide(1, static_cast<wchar_t>(code));
      TypeCharacter(aur::platform::Utf16ToUtf8(wide), static_cast<int>(code));
    }
    break;
  }
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK:
    SetFocus(hwnd_);
    MouseDown({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, wParam & MK_SHIFT, message == WM_LBUTTONDBLCLK);
    break;
  case WM_MOUSEMOVE:
    if (capturing_) {
      const int pos = PositionFromPoint({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      // The anchor stays where the drag began and only the caret follows the mouse.
      SetSelection(anchor_, pos);
    }
    break;
  case WM_LBUTTONUP:
    if (capturing_) {
      capturing_ = false;
      ReleaseCapture();
    }
    break;
  case WM_MOUSEWHEEL: {
    // Turning the wheel away from the user gives a positive delta, hence the minus below: a delta
    // of 240 is 2 notches and scrolls up 6 lines.
    const int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
    ScrollTo(firstLine_ - notches * 3, xOffset_);
    break;
  }
  case WM_VSCROLL:
  case WM_HSCROLL: {
    const bool vertical = message == WM_VSCROLL;
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    GetScrollInfo(hwnd_, vertical ? SB_VERT : SB_HORZ, &si);
    // Vertical scrolling counts lines, horizontal scrolling pixels, here four blanks at a time.
    const int step = vertical ? 1 : CharWidth(STYLE_DEFAULT, ' ') * 4;
    // One line less than fits, so that a line of the previous page stays in view.
    const int page = vertical ? std::max(1, VisibleLines() - 1) : static_cast<int>(si.nPage);
    int value = vertical ? firstLine_ : xOffset_;
    switch (LOWORD(wParam)) {
    case SB_LINEUP:
      value -= step;
      break;
    case SB_LINEDOWN:
      value += step;
      break;
    case SB_PAGEUP:
      value -= page;
      break;
    case SB_PAGEDOWN:
      value += page;
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      // Taken from SCROLLINFO because the position in wParam has only 16 bits.
      value = si.nTrackPos;
      break;
    case SB_TOP:
      value = 0;
      break;
    case SB_BOTTOM:
      value = si.nMax;
      break;
    default:
      break;
    }
    if (vertical)
      ScrollTo(value, xOffset_);
    else
      ScrollTo(firstLine_, value);
    break;
  }
  case WM_CONTEXTMENU:
    // With the editor's own menu off, the default handling passes the message up to the parent,
    // which can show its own.
    if (usePopup_)
      ShowContextMenu(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    else
      result = DefWindowProcW(hwnd_, message, wParam, lParam);
    break;
  case WM_SETTEXT:
    SetText(lParam ? aur::platform::Utf16ToUtf8(reinterpret_cast<const wchar_t *>(lParam)) : std::string());
    result = TRUE;
    break;
  case WM_GETTEXTLENGTH:
    // Window text is UTF-16, so the length is counted after conversion; the byte count of the
    // document would be too large for non-ASCII text.
    result = static_cast<LRESULT>(aur::platform::Utf8ToUtf16(Text()).size());
    break;
  case WM_GETTEXT: {
    const std::wstring wide = aur::platform::Utf8ToUtf16(Text());
    auto *buffer = reinterpret_cast<wchar_t *>(lParam);
    if (!buffer || wParam == 0)
      break;
    // wParam includes room for the closing zero: with 4, "hello" gives "hel" and the result is 3.
    const size_t n = std::min(wide.size(), static_cast<size_t>(wParam - 1));
    std::copy_n(wide.data(), n, buffer);
    buffer[n] = 0;
    result = static_cast<LRESULT>(n);
    break;
  }
  default:
    // The editor's own messages lie in this range; it must also cover the Command numbers, which
    // may be sent as messages.
    if (message >= 2000 && message < 5000)
      result = Message(message, wParam, lParam);
    else
      result = DefWindowProcW(hwnd_, message, wParam, lParam);
    break;
  }
  // Only the outermost message reports, so a message that causes many changes gives one
  // SCN_UPDATEUI.
  if (--depth_ == 0)
    NotifyUpdateUI();
  return result;
}

sptr_t Editor::Message(unsigned int message, uptr_t wParam, sptr_t lParam)
{
  // w and l serve for positions, numbers and flags. Pointers must be taken from lParam itself, as
  // an int would cut them short in a 64-bit build.
  const int w = static_cast<int>(wParam);
  const int l = static_cast<int>(lParam);
  // Without a buffer it returns the bytes needed, not counting the closing zero. With one it
  // copies at most size - 1 bytes, adds the zero and returns the bytes copied: 5 bytes into a
  // buffer of 4 give 3.
  auto copyOut = [](const std::string_view bytes, char *buffer, size_t size) -> sptr_t {
    if (!buffer)
      return static_cast<sptr_t>(bytes.size());
    if (size == 0)
      return 0;
    const size_t n = std::min(bytes.size(), size - 1);
    std::memcpy(buffer, bytes.data(), n);
    buffer[n] = 0;
    return static_cast<sptr_t>(n);
  };
  switch (message) {
  // Set-up and window.
  case SCI_GETDIRECTFUNCTION:
    return reinterpret_cast<sptr_t>(&Editor::DirectFunction);
  case SCI_GETDIRECTPOINTER:
    return reinterpret_cast<sptr_t>(this);
  case SCI_GRABFOCUS:
    SetFocus(hwnd_);
    return 0;
  case SCI_USEPOPUP:
    usePopup_ = w != 0;
    return 0;
  case SCI_SETREADONLY:
    doc_.SetReadOnly(w != 0);
    return 0;
  case SCI_SETPASTECONVERTENDINGS:
    pasteConvertEols_ = w != 0;
    return 0;
  case SCI_SETMODEVENTMASK:
    modEventMask_ = w;
    return 0;
  case SCI_SETLEXER:
    lexerId_ = w;
    // Existing styles came from the previous lexer, so styling starts again from the beginning.
    doc_.SetEndStyled(0);
    InvalidateAll();
    return 0;
  case SCI_SETKEYWORDS:
    // Only keyword list 0 is used; the others are accepted and ignored.
    if (w == 0) {
      lexer_.SetKeywords(String(lParam));
      doc_.SetEndStyled(0);
      InvalidateAll();
    }
    return 0;
  case SCI_SETSTYLEBITS:
    return 0; // styles are always a whole byte
  case SCI_CALLTIPUSESTYLE:
    callTipTabSize_ = w;
    return 0;
  case SCI_SETCODEPAGE:
    return 0; // the document is always UTF-8
  case SCI_GETCODEPAGE:
    return SC_CP_UTF8;

  // Styles.
  case SCI_STYLECLEARALL:
    for (int i = 0; i < 256; ++i)
      if (i != STYLE_DEFAULT) {
        // The style is overwritten next, which would lose the only handle to its font.
        DeleteObject(styles_[i].hfont);
        styles_[i] = styles_[STYLE_DEFAULT];
        // The copied handle belongs to STYLE_DEFAULT; two styles holding it would delete the same
        // font twice.
        styles_[i].hfont = nullptr;
      }
    // The margin keeps the face colour, as before.
    styles_[STYLE_LINENUMBER].back = GetSysColor(COLOR_BTNFACE);
    ResetFonts();
    InvalidateAll();
    return 0;
  case SCI_STYLESETFORE:
  case SCI_STYLESETBACK:
  case SCI_STYLESETBOLD:
  case SCI_STYLESETITALIC:
  case SCI_STYLESETSIZE:
  case SCI_STYLESETFONT: {
    if (w < 0 || w > STYLE_MAX)
      return 0;
    Style &style = styles_[w];
    switch (message) {
    case SCI_STYLESETFORE:
      style.fore = static_cast<COLORREF>(lParam);
      break;
    case SCI_STYLESETBACK:
      style.back = static_cast<COLORREF>(lParam);
      break;
    case SCI_STYLESETBOLD:
      style.bold = lParam != 0;
      break;
    case SCI_STYLESETITALIC:
      style.italic = lParam != 0;
      break;
    case SCI_STYLESETSIZE:
      style.size = std::max(1, l);
      break;
    default:
      style.font = String(lParam);
      break;
    }
    // Colours do not affect fonts, so only the other attributes discard the ones already made.
    if (message != SCI_STYLESETFORE && message != SCI_STYLESETBACK)
      ResetFonts();
    InvalidateAll();
    return 0;
  }

  // Text and lines.
  case SCI_SETTEXT:
    SetText(String(lParam));
    return 0;
  case SCI_GETTEXT:
    return copyOut(Text(), reinterpret_cast<char *>(lParam), wParam);
  case SCI_GETLENGTH:
    return doc_.Length();
  case SCI_GETCHARAT:
    return doc_.CharAt(w);
  case SCI_INSERTTEXT: {
    // A negative position means the caret. The caret itself stays in front of text inserted there.
    const int pos = w < 0 ? caret_ : w;
    if (pos > doc_.Length())
      return 0;
    InsertAt(pos, String(lParam));
    return 0;
  }
  case SCI_APPENDTEXT:
    if (lParam && w > 0)
      InsertAt(doc_.Length(), std::string_view(String(lParam), w));
    return 0;
  case SCI_REPLACESEL:
    ReplaceSelection(String(lParam));
    return 0;
  case SCI_GETTEXTRANGE: {
    auto *range = reinterpret_cast<Sci_TextRange *>(lParam);
    if (!range || !range->lpstrText)
      return 0;
    const int start = doc_.ClampPosition(static_cast<int>(range->chrg.cpMin));
    // A negative end stands for the end of the document. The caller's buffer must have room for
    // the range and a closing zero.
    const int end =
        range->chrg.cpMax < 0 ? doc_.Length() : doc_.ClampPosition(static_cast<int>(range->chrg.cpMax));
    const int n = std::max(0, end - start);
    std::memcpy(range->lpstrText, Text().data() + start, n);
    range->lpstrText[n] = 0;
    return n;
  }
  case SCI_GETLINE: {
    if (w < 0 || w >= doc_.LineCount())
      return 0;
    const int start = doc_.LineStart(w);
    // The count includes the line's end-of-line bytes. No closing zero is written, so callers size
    // the buffer by first asking with a null lParam and use the result as the length.
    const int n = doc_.LineStart(w + 1) - start;
    if (lParam)
      std::memcpy(reinterpret_cast<char *>(lParam), Text().data() + start, n);
    return n;
  }
  case SCI_LINELENGTH:
    return w < 0 || w >= doc_.LineCount() ? 0 : doc_.LineStart(w + 1) - doc_.LineStart(w);
  case SCI_GETCURLINE: {
    const int line = doc_.LineFromPosition(caret_);
    const int start = doc_.LineStart(line);
    const std::string_view text = std::string_view(Text()).substr(start, doc_.LineStart(line + 1) - start);
    if (!lParam)
      return static_cast<sptr_t>(text.size());
    copyOut(text, reinterpret_cast<char *>(lParam), wParam);
    // The caret's offset within the line, limited to what was copied: 9 bytes in, with a buffer of
    // 6, it returns 5.
    return std::min(caret_ - start, std::max(0, w - 1));
  }
  case SCI_LINEFROMPOSITION:
    return doc_.LineFromPosition(w);
  case SCI_POSITIONFROMLINE:
    // The line just past the last is accepted and gives the document's length, so a host can
    // measure the last line like the others.
    return w < 0 ? -1 : w > doc_.LineCount() ? -1 : doc_.LineStart(w);
  case SCI_GETLINEENDPOSITION:
    return doc_.LineEnd(w);
  case SCI_POSITIONBEFORE:
    return doc_.PositionBefore(w);
  case SCI_POSITIONAFTER:
    return doc_.PositionAfter(w);
  case SCI_WORDSTARTPOSITION:
    return WordStart(w, lParam != 0);
  case SCI_WORDENDPOSITION:
    return WordEnd(w, lParam != 0);
  case SCI_SETWORDCHARS:
    wordChars_.fill(false);
    // A null pointer restores the default set. It includes all bytes from 0x80, so letters outside
    // ASCII do not split words.
    if (lParam) {
      for (const char *p = String(lParam); *p; ++p)
        wordChars_[static_cast<unsigned char>(*p)] = true;
    } else {
      for (int c = 0; c < 256; ++c)
        wordChars_[c] = c >= 0x80 || c == '_' || std::isalnum(c);
    }
    return 0;
  case SCI_GETEOLMODE:
    return eolMode_;
  case SCI_SETEOLMODE:
    // Relies on the three modes being numbered in a row from SC_EOL_CRLF to SC_EOL_LF; other
    // values leave the mode as it was.
    if (w >= SC_EOL_CRLF && w <= SC_EOL_LF)
      eolMode_ = w;
    return 0;
  case SCI_CONVERTEOLS:
    if (w >= SC_EOL_CRLF && w <= SC_EOL_LF)
      ConvertEols(w);
    return 0;
  case SCI_SETTABWIDTH:
    if (w > 0) {
      tabWidth_ = w;
      InvalidateAll();
    }
    return 0;
  case SCI_SETCONTROLCHARSYMBOL:
    controlCharSymbol_ = w;
    InvalidateAll();
    return 0;
  case SCI_GETCONTROLCHARSYMBOL:
    return controlCharSymbol_;

  // Caret, selection, scrolling, geometry.
  case SCI_GETCURRENTPOS:
    return caret_;
  case SCI_GETANCHOR:
    return anchor_;
  case SCI_SETANCHOR:
    SetSelection(w, caret_, false);
    return 0;
  case SCI_GOTOPOS:
    SetSelection(w, w);
    desiredX_ = -1;
    return 0;
  case SCI_GOTOLINE: {
    const int pos = doc_.LineStart(std::clamp(w, 0, doc_.LineCount() - 1));
    SetSelection(pos, pos);
    return 0;
  }
  case SCI_SETSEL: {
    // A negative caret means the end of the document, and a negative anchor means no selection, so
    // 0 and -1 select everything.
    const int caret = l < 0 ? doc_.Length() : l;
    SetSelection(w < 0 ? caret : w, caret);
    return 0;
  }
  case SCI_SELECTALL:
    // Does not scroll, so the view stays where the user was reading instead of jumping to the end.
    SetSelection(0, doc_.Length(), false);
    return 0;
  case SCI_GETSELECTIONSTART:
    return std::min(caret_, anchor_);
  case SCI_GETSELECTIONEND:
    return std::max(caret_, anchor_);
  case SCI_SCROLLCARET:
    ScrollCaretIntoView();
    return 0;
  case SCI_POSITIONFROMPOINT:
    return PositionFromPoint({w, l});
  case SCI_POINTXFROMPOSITION:
    // The position comes in lParam; wParam is not used.
    return PointFromPosition(l).x;
  case SCI_POINTYFROMPOSITION:
    return PointFromPosition(l).y;
  case SCI_TEXTHEIGHT:
    return LineHeight();
  case SCI_GETCARETPERIOD:
    return caretPeriod_;
  case SCI_SETCARETPERIOD:
    caretPeriod_ = std::max(0, w);
    caretVisible_ = true;
    StartCaretTimer();
    UpdateCaretOnly();
    return 0;
  case SCI_SETCARETSTYLE:
    if (w >= CARETSTYLE_INVISIBLE && w <= CARETSTYLE_BLOCK)
      caretStyle_ = w;
    UpdateCaretOnly();
    return 0;
  case SCI_GETCARETSTYLE:
    return caretStyle_;
  case SCI_SETOVERTYPE:
    overtype_ = w != 0;
    UpdateCaretOnly();
    return 0;
  case SCI_GETOVERTYPE:
    return overtype_;

  // Editing, undo, clipboard, keys.
  case SCI_UNDO:
  case SCI_REDO: {
    const int where = message == SCI_UNDO ? doc_.Undo() : doc_.Redo();
    // With nothing to undo or redo the result is -1, and the selection is kept.
    if (where >= 0)
      SetSelection(where, where);
    return 0;
  }
  case SCI_CANUNDO:
    return doc_.CanUndo();
  case SCI_CANREDO:
    return doc_.CanRedo();
  case SCI_BEGINUNDOACTION:
    doc_.BeginUndoAction();
    return 0;
  case SCI_ENDUNDOACTION:
    doc_.EndUndoAction();
    return 0;
  case SCI_EMPTYUNDOBUFFER:
    doc_.EmptyUndoBuffer();
    return 0;
  case SCI_SETSAVEPOINT:
    doc_.SetSavePoint();
    return 0;
  case SCI_CUT:
    // In a read-only document nothing is cut, and the clipboard keeps its contents.
    if (caret_ != anchor_ && !doc_.ReadOnly()) {
      Copy();
      ReplaceSelection("");
    }
    return 0;
  case SCI_COPY:
    Copy();
    return 0;
  case SCI_PASTE:
    Paste();
    return 0;
  case SCI_CANPASTE:
    return CanPaste();
  case SCI_ASSIGNCMDKEY:
    keyMap_[w] = l;
    return 0;
  case SCI_CLEARCMDKEY:
    keyMap_.erase(w);
    return 0;

  // Search.
  case SCI_SETTARGETSTART:
    // Stored as given, even when it lies behind the target's end, since that order asks for a
    // backward search.
    targetStart_ = w;
    return 0;
  case SCI_SETTARGETEND:
    targetEnd_ = w;
    return 0;
  case SCI_GETTARGETEND:
    return targetEnd_;
  case SCI_SEARCHINTARGET:
    // wParam is the length of the search text, which may therefore contain zero bytes.
    return lParam && w >= 0 ? SearchInTarget(std::string_view(String(lParam), w)) : -1;
  case SCI_SETSEARCHFLAGS:
    searchFlags_ = w;
    return 0;
  case SCI_GETSEARCHFLAGS:
    return searchFlags_;

  // Indicators.
  case SCI_INDICSETSTYLE:
  case SCI_INDICSETFORE:
  case SCI_INDICSETALPHA:
  case SCI_INDICSETOUTLINEALPHA: {
    if (w < 0 || w > INDIC_MAX)
      return 0;
    Indicator &indicator = indicators_[w];
    if (message == SCI_INDICSETSTYLE)
      indicator.style = l;
    else if (message == SCI_INDICSETFORE)
      indicator.fore = static_cast<COLORREF>(lParam);
    else if (message == SCI_INDICSETALPHA)
      indicator.alpha = std::clamp(l, 0, 255);
    else
      indicator.outlineAlpha = std::clamp(l, 0, 255);
    InvalidateAll();
    return 0;
  }
  case SCI_SETINDICATORCURRENT:
    if (w >= 0 && w <= INDIC_MAX)
      indicatorCurrent_ = w;
    return 0;
  case SCI_INDICATORFILLRANGE:
  case SCI_INDICATORCLEARRANGE:
    doc_.FillIndicator(indicatorCurrent_, w, l, message == SCI_INDICATORFILLRANGE ? 1 : 0);
    InvalidateAll();
    return 0;
  case SCI_INDICATORVALUEAT:
    return doc_.IndicatorValueAt(w, l);
  case SCI_INDICATORSTART:
    return doc_.IndicatorRunStart(w, l);
  case SCI_INDICATOREND:
    return doc_.IndicatorRunEnd(w, l);

  // Braces.
  case SCI_BRACEMATCH:
    return BraceMatch(w);
  case SCI_BRACEHIGHLIGHT:
  case SCI_BRACEBADLIGHT: {
    const int a = w;
    const int b = message == SCI_BRACEHIGHLIGHT ? l : -1;
    const int style = message == SCI_BRACEHIGHLIGHT ? STYLE_BRACELIGHT : STYLE_BRACEBAD;
    // Repeating the same highlight costs no repaint, which matters to hosts that set it after each
    // caret move.
    if (a != braceA_ || b != braceB_ || style != braceStyle_) {
      braceA_ = a;
      braceB_ = b;
      braceStyle_ = style;
      InvalidateAll();
    }
    return 0;
  }

  // Margins and guides.
  case SCI_SETMARGINWIDTHN:
    if (w >= 0 && w < static_cast<int>(margins_.size())) {
      margins_[w] = std::max(0, l);
      UpdateScrollBars();
      InvalidateAll();
    }
    return 0;
  case SCI_SETINDENTATIONGUIDES:
    indentGuides_ = w;
    InvalidateAll();
    return 0;

  // Pop-ups.
  case SCI_AUTOCSHOW: {
    // wParam is the number of bytes already typed of the word: with the caret at 12 and 3 bytes
    // typed, the word starts at 9.
    const int start = std::max(0, caret_ - std::max(0, w));
    autoCompletion_ = std::make_unique<AutoCompletion>(*this, String(lParam), autoSeparator_, start);
    const POINT at = PointFromPosition(start);
    autoCompletion_->Show(at.x, at.y + LineHeight());
    // The same call as after a keystroke, so the new list takes account of what was typed before
    // it opened.
    autoCompletion_->Typed(Text(), caret_);
    return 0;
  }
  case SCI_AUTOCSETSEPARATOR:
    autoSeparator_ = static_cast<char>(w);
    return 0;
  case SCI_CALLTIPSHOW: {
    callTip_ = std::make_unique<CallTip>(*this, String(lParam));
    const POINT at = PointFromPosition(doc_.ClampPosition(w));
    callTip_->Show(at.x, at.y + LineHeight());
    return 0;
  }
  case SCI_CALLTIPCANCEL:
    callTip_.reset();
    return 0;

  default:
    // Keyboard commands given to SCI_ASSIGNCMDKEY come here too.
    ExecuteCommand(static_cast<int>(message));
    return 0;
  }
}

void Editor::AutoCompleteChosen(const std::string &item)
{
  // The start must be read while the list exists. With start 9, caret 12 and the word running on
  // to 14, bytes 9 to 14 are replaced, including the letters behind the caret.
  const int start = autoCompletion_ ? autoCompletion_->Start() : caret_;
  SCNotification n{};
  n.nmhdr.code = SCN_AUTOCSELECTION;
  n.text = item.c_str();
  n.position = start;
  // Sent before the edit, so the parent still sees the text as it was typed.
  Notify(n);
  // The word typed so far is replaced by the chosen item.
  SetSelection(start, std::max(start, WordEnd(caret_, true)), false);
  autoCompletion_.reset();
  ReplaceSelection(item);
}

void Editor::CallTipClicked(int where)
{
  SCNotification n{};
  n.nmhdr.code = SCN_CALLTIPCLICK;
  // The position field carries the value the tip passed in, not the place where the tip is shown.
  n.position = where;
  Notify(n);
}

} // namespace aur::code_editor

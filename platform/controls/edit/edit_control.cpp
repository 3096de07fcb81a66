// The "Edit" class: single- and multi-line text fields as the classic Windows edit behaves.
// The standard context menu (Undo, Cut, Copy, Paste, Delete, Select All) waits for menus.
#include "edit_control.h"

#include "platform/controls/control_classes.h"
#include "platform/kernel/utf.h"

#include <algorithm>
#include <commctrl.h>
#include <cstring>
#include <richedit.h>
#include <string_view>
#include <utility>

namespace aur::platform::controls::edit {

namespace {

// Both timers run on the control's own window, and the WM_TIMER branch of EditProc tells them
// apart by these ids, so they must stay different.
constexpr UINT_PTR kDragScrollTimer = 1;
constexpr UINT_PTR kBalloonTimer = 2;
// Milliseconds: a balloon goes away by itself after ten seconds.
constexpr UINT kBalloonTime = 10000;
constexpr wchar_t kDefaultPasswordChar = L'*';

bool KeyHeld(int vk)
{
  // The high bit of the SHORT marks a key that is down, which makes the value negative. The state
  // is the one at the time of the message being handled, so it fits the key or click in hand.
  return GetKeyState(vk) < 0;
}

// The parent is told with WM_COMMAND; its handler may destroy the control, so the caller
// stops touching the control's state when this answers false.
bool Notify(EditControl &edit, WORD code)
{
  // Taken out first, since after the notification the control's data may be gone and only this
  // copy can still be used.
  HWND hwnd = edit.hwnd;
  // A rich edit tells of changes only when its parent asked for them.
  if (edit.rich && ((code == EN_CHANGE && !(edit.rich->eventMask & ENM_CHANGE)) ||
                    (code == EN_UPDATE && !(edit.rich->eventMask & ENM_UPDATE))))
    return true;
  NotifyCommand(hwnd, code);
  // A window that exists is not enough: the handle must still lead to the same data object, or the
  // caller would go on with a stale reference.
  return IsWindow(hwnd) && GetControlData<EditControl>(hwnd) == &edit;
}

std::wstring ConvertCase(const EditControl &edit, std::wstring text)
{
  // The rich edit gives these style bits other meanings.
  if (edit.rich)
    return text;
  // When both bits are set, uppercase wins.
  const DWORD style = edit.Style();
  if (style & ES_UPPERCASE)
    std::transform(text.begin(), text.end(), text.begin(), UpcaseChar);
  else if (style & ES_LOWERCASE)
    std::transform(text.begin(), text.end(), text.begin(), DowncaseChar);
  return text;
}

// After any change of the text: laid out again, EN_UPDATE before the control shows it,
// EN_CHANGE after.
void TextChanged(EditControl &edit)
{
  // The layout comes first, because scrolling to the caret and sizing the scroll bar work from the
  // laid-out lines.
  edit.Relayout();
  edit.ScrollToCaret();
  edit.UpdateScrollBar();
  // A handler may destroy the control during EN_UPDATE, so nothing below may run once this answers
  // false. EN_CHANGE comes last, so its answer is not needed here.
  if (!Notify(edit, EN_UPDATE))
    return;
  InvalidateRect(edit.hwnd, nullptr, TRUE);
  edit.PlaceCaret();
  Notify(edit, EN_CHANGE);
}

void SelectionChanged(EditControl &edit)
{
  // The scroll bar is brought up to date only when the view really moved; a caret move within
  // sight costs just the repaint.
  if (edit.ScrollToCaret())
    edit.UpdateScrollBar();
  InvalidateRect(edit.hwnd, nullptr, TRUE);
  edit.PlaceCaret();
}

// Replaces the selection with text: typed, pasted or given with EM_REPLACESEL. The limit
// (and, for controls that do not scroll, the room) cuts what is inserted; EN_MAXTEXT tells
// the parent.
void Insert(EditControl &edit, std::wstring text, bool undoable)
{
  // Case is changed before anything is measured, as upper and lower case letters differ in width
  // and Fits must judge what will really be shown.
  text = ConvertCase(edit, std::move(text));
  if (!edit.MultiLine()) {
    // One line: what is inserted ends at the first line break.
    const size_t end = text.find_first_of(L"\r\n");
    if (end != std::wstring::npos)
      text.resize(end);
  }
  bool cut = false;
  // What stays after the replacement. With 10 characters, 3 to 7 selected and a limit of 8, 6 are
  // kept and 2 may come in. SetText does not apply the limit, so kept can exceed it; the
  // comparison keeps the unsigned subtraction from wrapping to a huge room.
  const size_t kept = edit.model.Length() - (edit.model.SelectionEnd() - edit.model.SelectionStart());
  const size_t room = edit.limit > kept ? edit.limit - kept : 0;
  if (text.size() > room) {
    text.resize(room);
    cut = true;
  }
  const DWORD style = edit.Style();
  // Without the matching auto-scroll style the text must fit the control: its height for several
  // lines, its width for one.
  const bool bounded =
      (edit.MultiLine() && !(style & ES_AUTOVSCROLL)) || (!edit.MultiLine() && !(style & ES_AUTOHSCROLL));
  if (bounded && !text.empty()) {
    // The whole text as it would be with the first count characters put in; a trial string, so the
    // model stays untouched until the length is settled.
    auto result = [&](size_t count) {
      std::wstring whole = edit.model.Text();
      whole.replace(edit.model.SelectionStart(), edit.model.SelectionEnd() - edit.model.SelectionStart(),
                    text.substr(0, count));
      return whole;
    };
    // The full text is tried first, so the search runs only when something must go.
    if (!edit.Fits(result(text.size()))) {
      // The longest start of the text that still fits.
      size_t low = 0, high = text.size();
      // low counts as fitting and high as too long throughout. If 6 of 10 characters fit, the pair
      // goes (0,10), (5,10), (5,7), (6,7) and stops with low at 6. A low of 0 is not tested: then
      // nothing is inserted.
      while (low + 1 < high) {
        const size_t middle = (low + high) / 2;
        (edit.Fits(result(middle)) ? low : high) = middle;
      }
      text.resize(low);
      cut = true;
    }
  }
  // A line break is never cut in two.
  if (cut && !text.empty() && text.back() == L'\r')
    text.pop_back();
  // An empty text still deletes a selection. With neither text nor selection the model, the undo
  // state and the modified flag stay as they are, and no change is announced, though EN_MAXTEXT
  // may still follow.
  if (!text.empty() || edit.model.HasSelection()) {
    edit.model.ReplaceSelection(text, undoable);
    // Set before the notifications, so a parent that asks with EM_GETMODIFY from its handler gets
    // the new answer.
    edit.modified = true;
    TextChanged(edit);
    if (!IsWindow(edit.hwnd))
      return;
  }
  if (cut)
    Notify(edit, EN_MAXTEXT);
}

// A change the user asked for; refused with a beep on a read-only control.
bool UserMayChange(EditControl &edit)
{
  // The typing and deleting keys come through here. Cut, Paste and WM_CLEAR test for read-only
  // themselves and give up without a sound.
  if (!edit.ReadOnly())
    return true;
  MessageBeep(MB_OK);
  return false;
}

void DeleteSelection(EditControl &edit)
{
  // Deleting is inserting nothing, so it shares Insert's undo, modified flag and notifications.
  // Without a selection the parent hears nothing.
  if (edit.model.HasSelection())
    Insert(edit, L"", true);
}

void Cut(EditControl &edit)
{
  // A single-line password field refuses the whole cut, so its text is not deleted either.
  if (edit.ReadOnly() || (edit.passwordChar && !edit.MultiLine()))
    return;
  // Copying needs the selection, so it must come before the deletion.
  edit.Copy();
  DeleteSelection(edit);
}

void Paste(EditControl &edit)
{
  std::wstring text;
  if (!edit.ReadOnly() && edit.ClipboardText(text))
    Insert(edit, text, true);
}

void Undo(EditControl &edit)
{
  // The modified flag and the notifications follow only when there was something to undo.
  if (edit.model.Undo()) {
    edit.modified = true;
    TextChanged(edit);
  }
}

void MoveCaret(EditControl &edit, size_t position, bool extend)
{
  // Select takes the anchor, then the caret. With the anchor at 2, a move to 8 selects (2,8) when
  // extending, and otherwise (8,8), which is no selection.
  edit.model.Select(extend ? edit.model.Anchor() : position, position);
  SelectionChanged(edit);
}

// The position a line up or down (by count lines) at the caret's x.
size_t LineMove(EditControl &edit, long count)
{
  const std::vector<EditLine> &lines = edit.Lines();
  const size_t caret = edit.model.Caret();
  const size_t current = LineOfPosition(lines, caret);
  const long target = std::clamp(static_cast<long>(current) + count, 0L, static_cast<long>(lines.size()) - 1);
  const EditLine &from = lines[current];
  // The inner min keeps the subtraction from going below zero, the outer one keeps the index
  // within the line. The index can equal length, so x needs one entry more than the line has
  // characters. The x is read from the present caret on each call; no earlier column is
  // remembered.
  const int x = from.x[std::min(caret - std::min(caret, from.start), from.length)];
  return PositionInLine(lines[static_cast<size_t>(target)], x);
}

// The dialog the control is in: the nearest ancestor of the dialog class, or its top window.
HWND DialogOf(HWND control)
{
  for (HWND window = GetParent(control); window; window = GetParent(window)) {
    // Longer class names are cut to 15 characters, which cannot make them equal to the six
    // characters compared below.
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (std::wstring_view(name) == L"#32770")
      return window;
    // For a window that is not a child, GetParent gives its owner. Stopping here keeps the search
    // from wandering into another top-level window.
    if (!(GetWindowLongW(window, GWL_STYLE) & WS_CHILD))
      return window;
  }
  return nullptr;
}

void KeyDown(EditControl &edit, UINT vk)
{
  const bool shift = KeyHeld(VK_SHIFT);
  const bool ctrl = KeyHeld(VK_CONTROL);
  EditText &model = edit.model;
  const size_t caret = model.Caret();
  switch (vk) {
  case VK_LEFT:
    // A plain arrow only drops the selection, at the edge it points to: with 3 to 7 selected, Left
    // goes to 3 and Right to 7, wherever the caret was. With Ctrl or Shift the move starts from
    // the caret.
    if (!shift && model.HasSelection() && !ctrl)
      MoveCaret(edit, model.SelectionStart(), false);
    else
      MoveCaret(edit, ctrl ? model.PreviousWordStart(caret) : model.Previous(caret), shift);
    break;
  case VK_RIGHT:
    if (!shift && model.HasSelection() && !ctrl)
      MoveCaret(edit, model.SelectionEnd(), false);
    else
      MoveCaret(edit, ctrl ? model.NextWordStart(caret) : model.Next(caret), shift);
    break;
  case VK_UP:
  case VK_DOWN:
    // With one line there is no line above or below, so Up and Down act by character.
    if (!edit.MultiLine())
      MoveCaret(edit, vk == VK_UP ? model.Previous(caret) : model.Next(caret), shift);
    else
      MoveCaret(edit, LineMove(edit, vk == VK_UP ? -1 : 1), shift);
    break;
  case VK_PRIOR:
  case VK_NEXT:
    // In a single-line control the page keys do nothing.
    if (edit.MultiLine()) {
      const long page = edit.VisibleLines();
      MoveCaret(edit, LineMove(edit, vk == VK_PRIOR ? -page : page), shift);
    }
    break;
  case VK_HOME:
  case VK_END: {
    size_t target;
    // Ctrl goes to the ends of the whole text, otherwise the ends of the caret's line as it is
    // laid out.
    if (ctrl) {
      target = vk == VK_HOME ? 0 : model.Length();
    } else {
      const std::vector<EditLine> &lines = edit.Lines();
      const EditLine &line = lines[LineOfPosition(lines, caret)];
      target = vk == VK_HOME ? line.start : line.start + line.length;
    }
    MoveCaret(edit, target, shift);
    break;
  }
  case VK_DELETE:
    // Shift+Delete is the older key for Cut; Cut refuses a read-only control silently, while plain
    // Delete beeps.
    if (shift && !ctrl) {
      Cut(edit);
    } else if (UserMayChange(edit)) {
      // Without a selection, the next character (or, with Ctrl, everything up to the next word) is
      // selected first, so one path does all deletions. At the end of the text nothing happens.
      if (!model.HasSelection()) {
        if (caret >= model.Length())
          break;
        model.Select(caret, ctrl ? model.NextWordStart(caret) : model.Next(caret));
      }
      DeleteSelection(edit);
    }
    break;
  case VK_TAB:
    // A multi-line control asks for all keys in DialogCode, Tab included, so the dialog does not
    // move the focus itself and the control must ask it to. Ctrl+Tab is left for typing a tab.
    if (edit.MultiLine() && edit.inDialog) {
      if (ctrl) {
        if (UserMayChange(edit))
          Insert(edit, L"\t", true);
      } else if (HWND dialog = DialogOf(edit.hwnd)) {
        // TranslateMessage has already posted this key's WM_CHAR to this window, so a tab
        // character still arrives after the focus has moved. The flag makes Char drop it, and is
        // set before the send because focus handlers run inside that call.
        edit.swallowTab = true;
        SendMessageW(dialog, WM_NEXTDLGCTL, shift ? 1 : 0, FALSE);
      }
    }
    break;
  case VK_INSERT:
    // Shift+Insert and Ctrl+Insert are the older keys for Paste and Copy. Alone, Insert switches
    // the overwrite mode that Char applies.
    if (shift && !ctrl)
      Paste(edit);
    else if (ctrl && !shift)
      edit.Copy();
    else if (!shift && !ctrl)
      edit.overwrite = !edit.overwrite;
    break;
  default:
    break;
  }
}

void Char(EditControl &edit, wchar_t c)
{
  // Any typed character takes the balloon down; a refused one puts it up again below.
  edit.HideBalloon();
  EditText &model = edit.model;
  // Ctrl with a letter arrives as the control character of that letter's place in the alphabet, so
  // these shortcuts are handled here and not in KeyDown.
  switch (c) {
  case 0x01: // Ctrl+A
    model.Select(0, model.Length());
    SelectionChanged(edit);
    return;
  case 0x03: // Ctrl+C
    edit.Copy();
    return;
  case 0x16: // Ctrl+V
    Paste(edit);
    return;
  case 0x18: // Ctrl+X
    Cut(edit);
    return;
  case 0x1A: // Ctrl+Z
    if (!edit.ReadOnly())
      Undo(edit);
    return;
  case L'\b':
    if (!UserMayChange(edit))
      return;
    // Backspace selects the character before the caret and then deletes like any selection; at the
    // start of the text there is nothing to do.
    if (!model.HasSelection()) {
      if (model.Caret() == 0)
        return;
      model.Select(model.Caret(), model.Previous(model.Caret()));
    }
    DeleteSelection(edit);
    return;
  case L'\r':
  case L'\n':
    // Either character becomes a full CR LF pair, so typed line breaks have one form in the text.
    if (edit.MultiLine() && UserMayChange(edit))
      Insert(edit, L"\r\n", true);
    return;
  case L'\t':
    // The Tab that moved the focus on to the next control.
    if (std::exchange(edit.swallowTab, false))
      return;
    if (edit.MultiLine() && UserMayChange(edit))
      Insert(edit, L"\t", true);
    return;
  default:
    break;
  }
  // Other control characters, such as Esc or the 0x7F of Ctrl+Backspace, are tested before
  // UserMayChange, so they make no beep on a read-only control.
  if (c < 0x20 || c == 0x7F || !UserMayChange(edit))
    return;
  // Only typing is held to digits: pasted text and EM_REPLACESEL go to Insert directly. A rich
  // edit is left out because it uses the style bit differently.
  if ((edit.Style() & ES_NUMBER) && !edit.rich && !(c >= L'0' && c <= L'9')) {
    MessageBeep(MB_OK);
    edit.ShowBalloon(L"Unacceptable Character", L"You can only type a number here.", TTI_ERROR);
    // Setting a timer that already runs starts it afresh, so each refused key gives the balloon
    // its full time again.
    SetTimer(edit.hwnd, kBalloonTimer, kBalloonTime, nullptr);
    return;
  }
  // Overwriting selects the next character so that Insert replaces it. In a full control of 5
  // characters with limit 5, 4 are kept and 1 may come in, so it still works. At a line break or
  // the end the character is inserted, so lines are not joined.
  if (edit.overwrite && !model.HasSelection() && model.Caret() < model.Length() &&
      !model.IsLineBreakAt(model.Caret()))
    model.Select(model.Caret(), model.Next(model.Caret()));
  Insert(edit, std::wstring(1, c), true);
}

// A character position from EM_ and WM_ arguments: negative ones mean the end, as the
// unsigned arithmetic of the original messages makes them.
size_t PositionArgument(const EditControl &edit, INT_PTR value)
{
  const size_t length = edit.model.Length();
  // In a text of 10 characters, -1 and 99 both give 10.
  return value < 0 ? length : std::min(static_cast<size_t>(value), length);
}

size_t LineArgument(EditControl &edit, WPARAM wParam)
{
  // The cast to int finds -1 whether the caller widened it with or without its sign. Other numbers
  // are returned unchecked, so the caller must compare them with the line count.
  if (static_cast<int>(wParam) == -1)
    return LineOfPosition(edit.Lines(), edit.model.Caret());
  return static_cast<size_t>(wParam);
}

void Scroll(EditControl &edit, WORD code, int thumb)
{
  // ScrollCodeTarget answers with a line to go to, or with nothing when no scroll is due;
  // ScrollLines wants a distance, hence the subtraction.
  const int first = static_cast<int>(edit.firstLine);
  const int lines = static_cast<int>(edit.Lines().size());
  if (const std::optional<int> target =
          ScrollCodeTarget(code, first, 1, static_cast<int>(edit.VisibleLines()), thumb, lines))
    edit.ScrollLines(*target - first);
}

void ApplyMargins(EditControl &edit, WPARAM which, LPARAM values)
{
  // A third of the average character width, but at least one pixel: a width of 7 gives 2, and a
  // width of 2 gives 1 instead of 0.
  auto fromFont = [&] { return std::max(1, edit.averageWidth / 3); };
  // A line height of 0 means the font has not been measured yet, and fromFont needs its width.
  if (edit.lineHeight == 0)
    edit.Measure();
  // The left margin is in the low word and the right one in the high word; a side whose flag is
  // missing keeps its margin.
  if (which & EC_LEFTMARGIN)
    edit.leftMargin = LOWORD(values) == EC_USEFONTINFO ? fromFont() : LOWORD(values);
  if (which & EC_RIGHTMARGIN)
    edit.rightMargin = HIWORD(values) == EC_USEFONTINFO ? fromFont() : HIWORD(values);
  edit.Relayout();
  InvalidateRect(edit.hwnd, nullptr, TRUE);
  edit.PlaceCaret();
}

void SetText(EditControl &edit, LPCWSTR text)
{
  // A null text counts as empty. The limit is not applied here: it holds for what Insert adds.
  edit.model.SetText(ConvertCase(edit, text ? text : L""));
  edit.modified = false;
  // The view goes back to the start before TextChanged lays out and scrolls, so the old text's
  // offsets do not carry over.
  edit.firstLine = 0;
  edit.xOffset = 0;
  TextChanged(edit);
}

LRESULT Selection(EditControl &edit, WPARAM wParam, LPARAM lParam)
{
  const DWORD start = static_cast<DWORD>(edit.model.SelectionStart());
  const DWORD end = static_cast<DWORD>(edit.model.SelectionEnd());
  // Both pointers are optional and receive the full 32-bit positions, even when the packed result
  // cannot hold them.
  if (auto *out = reinterpret_cast<DWORD *>(wParam))
    *out = start;
  if (auto *out = reinterpret_cast<DWORD *>(lParam))
    *out = end;
  // Each half of the result has 16 bits. A selection from 3 to 70000 gives -1, and the caller must
  // then use the pointers.
  return start > 0xFFFF || end > 0xFFFF ? -1 : MAKELRESULT(start, end);
}

LRESULT LineLength(EditControl &edit, WPARAM wParam)
{
  const std::vector<EditLine> &lines = edit.Lines();
  if (static_cast<int>(wParam) == -1) {
    // The characters of the selection's lines that are not selected.
    const EditLine &first = lines[LineOfPosition(lines, edit.model.SelectionStart())];
    const EditLine &last = lines[LineOfPosition(lines, edit.model.SelectionEnd())];
    // For a line starting at 10 with length 20 and 14 to 22 selected: 4 before plus 8 after gives
    // 12. The min makes the second part 0 when the selection ends past the line's last character,
    // where the unsigned subtraction would wrap.
    return static_cast<LRESULT>(
        edit.model.SelectionStart() - first.start +
        (last.start + last.length - std::min(last.start + last.length, edit.model.SelectionEnd())));
  }
  const size_t index = static_cast<size_t>(wParam);
  // An index equal to the text length is valid and means the last line; only one beyond it gives
  // 0.
  if (index > edit.model.Length())
    return 0;
  return static_cast<LRESULT>(lines[LineOfPosition(lines, index)].length);
}

LRESULT GetLine(EditControl &edit, WPARAM wParam, LPARAM lParam)
{
  auto *buffer = reinterpret_cast<WCHAR *>(lParam);
  if (!buffer)
    return 0;
  // The buffer's size in characters is in its first WORD.
  WORD capacity = 0;
  // Must be read before the copy below, which writes over the same characters.
  std::memcpy(&capacity, buffer, sizeof(capacity));
  const std::vector<EditLine> &lines = edit.Lines();
  // A single-line control ignores the line number.
  const size_t number = edit.MultiLine() ? static_cast<size_t>(wParam) : 0;
  if (number >= lines.size())
    return 0;
  const EditLine &line = lines[number];
  const size_t count = std::min<size_t>(capacity, line.length);
  edit.model.Text().copy(buffer, count, line.start);
  // The terminator is written only if there is room. A line that fills the buffer has none, so the
  // caller must go by the returned count.
  if (count < capacity)
    buffer[count] = 0;
  return static_cast<LRESULT>(count);
}

LRESULT SetSelection(EditControl &edit, WPARAM wParam, LPARAM lParam)
{
  // A start of -1 only drops the selection and leaves the caret where it is.
  if (static_cast<int>(wParam) == -1) {
    edit.model.Select(edit.model.Caret(), edit.model.Caret());
  } else {
    // Any other negative value is taken as a very large one.
    const INT_PTR start = static_cast<INT_PTR>(wParam) < 0 ? -1 : static_cast<INT_PTR>(wParam);
    // The second position becomes the caret, even if it is the smaller one. On 12 characters, 0
    // and -1 select everything with the caret at 12.
    edit.model.Select(PositionArgument(edit, start), PositionArgument(edit, lParam));
  }
  SelectionChanged(edit);
  return 0;
}

LRESULT Command(EditControl &edit, UINT message, WPARAM wParam, LPARAM lParam)
{
  HWND hwnd = edit.hwnd;
  switch (message) {
  case WM_SETTEXT:
    SetText(edit, reinterpret_cast<LPCWSTR>(lParam));
    return TRUE;
  case WM_GETTEXT: {
    auto *buffer = reinterpret_cast<WCHAR *>(lParam);
    if (!buffer || wParam == 0)
      return 0;
    // wParam counts the terminator too: with 5, at most 4 characters are copied.
    const size_t count = std::min(static_cast<size_t>(wParam) - 1, edit.model.Length());
    edit.model.Text().copy(buffer, count);
    buffer[count] = 0;
    return static_cast<LRESULT>(count);
  }
  case WM_GETTEXTLENGTH:
    return static_cast<LRESULT>(edit.model.Length());
  case WM_CUT:
    Cut(edit);
    return 0;
  case WM_COPY:
    edit.Copy();
    return 0;
  case WM_PASTE:
    Paste(edit);
    return 0;
  case WM_CLEAR:
    if (!edit.ReadOnly())
      DeleteSelection(edit);
    return 0;
  case WM_UNDO:
  case EM_UNDO:
    Undo(edit);
    return TRUE;
  case EM_CANUNDO:
    return edit.model.CanUndo();
  case EM_EMPTYUNDOBUFFER:
    edit.model.ForgetUndo();
    return 0;
  case EM_GETSEL:
    return Selection(edit, wParam, lParam);
  case EM_SETSEL:
    return SetSelection(edit, wParam, lParam);
  case EM_REPLACESEL:
    // No test for read-only: that style stops the user, while a program may still replace text.
    // wParam says whether the change can be undone.
    Insert(edit, lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"", wParam != 0);
    return 0;
  case EM_LIMITTEXT: {
    // Zero or anything above the maximum means the maximum. Text already longer than a new limit
    // is not shortened.
    const size_t most = edit.MultiLine() ? 0xFFFFFFFFu : 0x7FFFFFFEu;
    edit.limit = wParam == 0 || wParam > most ? most : static_cast<size_t>(wParam);
    return 0;
  }
  case EM_GETLIMITTEXT:
    return static_cast<LRESULT>(edit.limit);
  case EM_GETLINECOUNT:
    return static_cast<LRESULT>(edit.MultiLine() ? edit.Lines().size() : 1);
  case EM_LINEINDEX: {
    const size_t number = LineArgument(edit, wParam);
    return number < edit.Lines().size() ? static_cast<LRESULT>(edit.Lines()[number].start) : -1;
  }
  case EM_LINELENGTH:
    return LineLength(edit, wParam);
  case EM_LINEFROMCHAR: {
    // Here -1 means the line where the selection starts, while LineArgument takes it as the
    // caret's line; the two differ when a selection spans lines.
    const size_t index = static_cast<int>(wParam) == -1
                             ? edit.model.SelectionStart()
                             : std::min(static_cast<size_t>(wParam), edit.model.Length());
    return static_cast<LRESULT>(LineOfPosition(edit.Lines(), index));
  }
  case EM_GETLINE:
    return GetLine(edit, wParam, lParam);
  case EM_GETFIRSTVISIBLELINE:
    if (edit.MultiLine())
      return static_cast<LRESULT>(edit.firstLine);
    // A single line has no first line to tell, so the answer is the first visible character, found
    // from the horizontal offset.
    return static_cast<LRESULT>(PositionInLine(edit.Lines()[0], edit.xOffset));
  case EM_LINESCROLL:
    if (!edit.MultiLine())
      return FALSE;
    // wParam counts characters, so it is turned into pixels by the average width. The casts keep
    // its sign, which a scroll to the left needs.
    edit.ScrollHorizontally(static_cast<int>(static_cast<INT_PTR>(wParam)) * edit.averageWidth);
    edit.ScrollLines(static_cast<long>(lParam));
    return TRUE;
  case EM_SCROLL: {
    if (!edit.MultiLine())
      return FALSE;
    // The answer is the difference in firstLine, so it tells how far the view really moved and not
    // how far was asked.
    const size_t before = edit.firstLine;
    Scroll(edit, LOWORD(wParam), 0);
    return MAKELRESULT(static_cast<WORD>(static_cast<long>(edit.firstLine) - static_cast<long>(before)),
                       TRUE);
  }
  case EM_SCROLLCARET:
    SelectionChanged(edit);
    return TRUE;
  case EM_GETMODIFY:
    return edit.modified;
  case EM_SETMODIFY:
    edit.modified = wParam != 0;
    return 0;
  case EM_SETREADONLY: {
    const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    SetWindowLongW(hwnd, GWL_STYLE, wParam ? (style | ES_READONLY) : (style & ~ES_READONLY));
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
  }
  case EM_SETPASSWORDCHAR: {
    // Set before the style, because SetWindowLongW sends WM_STYLECHANGED back to this window, and
    // the layout done there should already use the new character.
    edit.passwordChar = static_cast<wchar_t>(wParam);
    const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    SetWindowLongW(hwnd, GWL_STYLE, wParam ? (style | ES_PASSWORD) : (style & ~ES_PASSWORD));
    edit.Relayout();
    InvalidateRect(hwnd, nullptr, TRUE);
    edit.PlaceCaret();
    return 0;
  }
  case EM_GETPASSWORDCHAR:
    return edit.passwordChar;
  case EM_SETMARGINS:
    ApplyMargins(edit, wParam, lParam);
    return 0;
  case EM_GETMARGINS:
    return MAKELRESULT(edit.leftMargin, edit.rightMargin);
  case EM_GETRECT:
    if (auto *rect = reinterpret_cast<RECT *>(lParam))
      *rect = edit.FormatArea();
    return 0;
  case EM_SETRECT:
  case EM_SETRECTNP:
    if (const auto *rect = reinterpret_cast<const RECT *>(lParam)) {
      // A given rectangle replaces the normal text area until the message comes with a null
      // pointer. EM_SETRECTNP differs only in leaving out the repaint.
      edit.customRect = true;
      edit.formatRect = *rect;
    } else {
      edit.customRect = false;
    }
    edit.Relayout();
    if (message == EM_SETRECT)
      InvalidateRect(hwnd, nullptr, TRUE);
    return 0;
  case EM_POSFROMCHAR: {
    const size_t index = static_cast<size_t>(wParam);
    // The position just after the last character is allowed; it is where the caret stands at the
    // end.
    if (index > edit.model.Length())
      return -1;
    const POINT at = edit.PositionOf(index);
    return MAKELRESULT(static_cast<WORD>(at.x), static_cast<WORD>(at.y));
  }
  case EM_CHARFROMPOS: {
    const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const size_t index = edit.IndexAt(at);
    // Character in the low word, line in the high word, each cut to 16 bits.
    return MAKELRESULT(static_cast<WORD>(index), static_cast<WORD>(LineOfPosition(edit.Lines(), index)));
  }
  case EM_SETCUEBANNER:
    if (edit.MultiLine())
      return FALSE;
    edit.cue = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
    edit.cueWhenFocused = wParam != 0;
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
  case EM_GETCUEBANNER: {
    // The arguments are the other way round from WM_GETTEXT: buffer in wParam, size in lParam. A
    // cue that is too long is cut, with room kept for the terminator.
    auto *buffer = reinterpret_cast<WCHAR *>(wParam);
    const size_t capacity = static_cast<size_t>(lParam);
    if (!buffer || capacity == 0 || edit.MultiLine())
      return FALSE;
    const size_t count = std::min(capacity - 1, edit.cue.size());
    edit.cue.copy(buffer, count);
    buffer[count] = 0;
    return TRUE;
  }
  case EM_SHOWBALLOONTIP: {
    const auto *tip = reinterpret_cast<const EDITBALLOONTIP *>(lParam);
    // A structure of another size is refused before any of its other fields is read.
    if (!tip || tip->cbStruct != sizeof(EDITBALLOONTIP))
      return FALSE;
    edit.ShowBalloon(tip->pszTitle ? tip->pszTitle : L"", tip->pszText ? tip->pszText : L"", tip->ttiIcon);
    SetTimer(hwnd, kBalloonTimer, kBalloonTime, nullptr);
    return edit.balloon != nullptr;
  }
  case EM_HIDEBALLOONTIP:
    edit.HideBalloon();
    return TRUE;
  default:
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

void ButtonDown(EditControl &edit, LPARAM lParam)
{
  if (GetFocus() != edit.hwnd)
    SetFocus(edit.hwnd);
  if (!IsWindow(edit.hwnd))
    return;
  const size_t index = edit.IndexAt({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
  MoveCaret(edit, index, KeyHeld(VK_SHIFT));
  // Capture brings mouse moves and the button release here even outside the window. The timer is
  // for a mouse held still outside, which sends no moves: Drag then runs every 100 milliseconds
  // and keeps scrolling.
  edit.tracking = true;
  SetCapture(edit.hwnd);
  SetTimer(edit.hwnd, kDragScrollTimer, 100, nullptr);
}

// While the button is held, the selection follows the mouse, scrolling when it is outside.
void Drag(EditControl &edit, POINT client)
{
  const size_t index = edit.IndexAt(client);
  // The timer calls this again and again, so an unchanged position is skipped to save a repaint
  // each time.
  if (index != edit.model.Caret())
    MoveCaret(edit, index, true);
}

void EndDrag(EditControl &edit)
{
  if (!edit.tracking)
    return;
  // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back to this window at once. A
  // second call, as when the focus goes after the button was released, ends at the test above.
  edit.tracking = false;
  KillTimer(edit.hwnd, kDragScrollTimer);
  if (GetCapture() == edit.hwnd)
    ReleaseCapture();
}

UINT DialogCode(EditControl &edit, LPARAM lParam)
{
  // A single-line control stops here without asking for all keys, so Tab, Enter and Esc stay with
  // the dialog.
  UINT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
  if (!edit.MultiLine())
    return code;
  code |= DLGC_WANTALLKEYS;
  // Enter goes to the dialog unless the control wants it; Esc always does.
  if (const auto *msg = reinterpret_cast<const MSG *>(lParam)) {
    // A message in lParam shows that a dialog's keyboard handling is asking. KeyDown relies on
    // this flag to decide whether Tab should move the focus.
    edit.inDialog = true;
    if (msg->message == WM_KEYDOWN &&
        ((msg->wParam == VK_RETURN && !(edit.Style() & ES_WANTRETURN)) || msg->wParam == VK_ESCAPE))
      code &= ~static_cast<UINT>(DLGC_WANTALLKEYS);
  }
  return code;
}

// The standard context menu: Undo, Cut, Copy, Paste, Delete and Select All, each enabled when
// it would do something; the chosen one runs as its message. From the keyboard (-1) it opens
// at the caret.
void ContextMenu(EditControl &edit, LPARAM lParam)
{
  HWND hwnd = edit.hwnd;
  // The focus comes first, as WM_SETFOCUS creates the caret whose place a menu opened from the
  // keyboard needs.
  if (GetFocus() != hwnd)
    SetFocus(hwnd);
  POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  if (lParam == -1) {
    // The caret's position is in client coordinates, the menu wants screen ones.
    GetCaretPos(&at);
    ClientToScreen(hwnd, &at);
  }
  const bool writable = !edit.ReadOnly();
  const bool selection = edit.model.HasSelection();
  const bool hidden = edit.passwordChar != 0; // a password is never copied out
  const bool everything =
      edit.model.SelectionStart() == 0 && edit.model.SelectionEnd() == edit.model.Length();
  auto state = [](bool on) { return static_cast<UINT>(MF_STRING | (on ? MF_ENABLED : MF_GRAYED)); };
  // Each item's id is the number of the message it stands for, so the choice can be sent as it is;
  // 0 means the menu was dismissed.
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, state(writable && edit.model.CanUndo()), WM_UNDO, L"&Undo");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, state(writable && selection && !hidden), WM_CUT, L"Cu&t");
  AppendMenuW(menu, state(selection && !hidden), WM_COPY, L"&Copy");
  AppendMenuW(menu, state(writable && IsClipboardFormatAvailable(CF_UNICODETEXT)), WM_PASTE, L"&Paste");
  AppendMenuW(menu, state(writable && selection), WM_CLEAR, L"&Delete");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, state(edit.model.Length() > 0 && !everything), EM_SETSEL, L"Select &All");
  const UINT chosen = static_cast<UINT>(
      TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, hwnd, nullptr));
  DestroyMenu(menu);
  // Select All needs the range 0 to -1, while the other messages take no arguments. All go through
  // SendMessageW, so a subclass of the control sees them too. The menu runs its own message loop,
  // in which the control may be destroyed, so only the copied handle is used from here on.
  if (chosen == EM_SETSEL)
    SendMessageW(hwnd, EM_SETSEL, 0, -1);
  else if (chosen && IsWindow(hwnd))
    SendMessageW(hwnd, chosen, 0, 0);
}

} // namespace

// This and EditSelectionChanged give code outside this source the same follow-up steps, since the
// helpers they call are local to it.
void EditTextChanged(EditControl &edit)
{
  TextChanged(edit);
}

void EditSelectionChanged(EditControl &edit)
{
  SelectionChanged(edit);
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  // There is no data before WM_NCCREATE or after WM_NCDESTROY; messages at those times get the
  // default handling.
  auto *edit = GetControlData<EditControl>(hwnd);
  if (!edit) {
    if (message == WM_NCCREATE) {
      edit = CreateControlData<EditControl>(hwnd);
      edit->hwnd = hwnd;
      const DWORD style = edit->Style();
      if ((style & ES_PASSWORD) && !(style & ES_MULTILINE))
        edit->passwordChar = kDefaultPasswordChar;
      // A multi-line control always scrolls when it does not wrap.
      if ((style & ES_MULTILINE) && (style & WS_HSCROLL))
        SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(style | ES_AUTOHSCROLL));
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  LRESULT result = 0;
  if (HandleCommonMessage(hwnd, *edit, message, wParam, lParam, result)) {
    // The common handler has taken the font, but the edit's measures and lines depend on it. A
    // focused control also needs a caret of the new height, and a new caret starts hidden.
    if (message == WM_SETFONT) {
      edit->Measure();
      edit->Relayout();
      if (edit->focused) {
        CreateCaret(hwnd, nullptr, 1, edit->lineHeight);
        edit->PlaceCaret();
        ShowCaret(hwnd);
      }
    }
    return result;
  }
  switch (message) {
  case WM_CREATE: {
    const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lParam);
    // A window name can be a resource number instead of a pointer, which must not be read as text.
    // The text goes straight into the model, so creating the control sends no EN_CHANGE.
    if (create && create->lpszName && !IS_INTRESOURCE(create->lpszName))
      edit->model.SetText(ConvertCase(*edit, create->lpszName));
    return 0;
  }
  case WM_NCDESTROY:
    // The data is gone after this call, so edit must not be used below it.
    DestroyControlData(hwnd);
    return DefWindowProcW(hwnd, message, wParam, lParam);
  case WM_DESTROY:
    edit->HideBalloon();
    return 0;
  case WM_PAINT:
  case WM_PRINTCLIENT:
    PaintControl(hwnd, wParam, [&](HDC hdc) { edit->Paint(hdc); });
    return 0;
  case WM_ERASEBKGND:
    // Claims the background is erased, which avoids flicker; Paint therefore has to cover the
    // whole client area.
    return 1;
  case WM_SIZE:
  case WM_STYLECHANGED:
    // The same order as in TextChanged: lines first, then the scroll position, then the bar that
    // shows it.
    edit->Relayout();
    edit->ScrollToCaret();
    edit->UpdateScrollBar();
    InvalidateRect(hwnd, nullptr, TRUE);
    edit->PlaceCaret();
    return 0;
  case WM_GETDLGCODE:
    return DialogCode(*edit, lParam);
  case WM_SETFOCUS:
    edit->focused = true;
    // The caret takes its height from the font, which may not have been measured before the first
    // focus.
    if (edit->lineHeight == 0)
      edit->Measure();
    CreateCaret(hwnd, nullptr, 1, edit->lineHeight);
    edit->PlaceCaret();
    ShowCaret(hwnd);
    InvalidateRect(hwnd, nullptr, TRUE);
    Notify(*edit, EN_SETFOCUS);
    return 0;
  case WM_KILLFOCUS:
    edit->focused = false;
    // A drag cannot go on without the focus: its timer and capture must end here. The parent is
    // told last, since its handler may destroy the control.
    EndDrag(*edit);
    edit->HideBalloon();
    DestroyCaret();
    InvalidateRect(hwnd, nullptr, TRUE);
    Notify(*edit, EN_KILLFOCUS);
    return 0;
  case WM_KEYDOWN:
    KeyDown(*edit, static_cast<UINT>(wParam));
    return 0;
  case WM_CHAR:
    Char(*edit, static_cast<wchar_t>(wParam));
    return 0;
  case WM_CONTEXTMENU:
    ContextMenu(*edit, lParam);
    return 0;
  case WM_LBUTTONDOWN:
    ButtonDown(*edit, lParam);
    return 0;
  case WM_LBUTTONDBLCLK: {
    size_t start = 0, end = 0;
    // WordAt fills in the bounds of the word under the mouse; the caret ends up behind the word.
    edit->model.WordAt(edit->IndexAt({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}), start, end);
    edit->model.Select(start, end);
    SelectionChanged(*edit);
    return 0;
  }
  case WM_MOUSEMOVE:
    if (edit->tracking)
      Drag(*edit, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    return 0;
  case WM_LBUTTONUP:
    EndDrag(*edit);
    return 0;
  case WM_CAPTURECHANGED:
    // Capturing again while already holding the capture names this same window; only a loss to
    // another window, or to none, ends the drag.
    if (reinterpret_cast<HWND>(lParam) != hwnd) {
      edit->tracking = false;
      KillTimer(hwnd, kDragScrollTimer);
    }
    return 0;
  case WM_TIMER:
    if (wParam == kDragScrollTimer && edit->tracking) {
      POINT cursor{};
      // WM_TIMER carries no mouse position, so it is fetched and turned from screen to client
      // coordinates.
      GetCursorPos(&cursor);
      ScreenToClient(hwnd, &cursor);
      Drag(*edit, cursor);
    } else if (wParam == kBalloonTimer) {
      // Windows timers repeat, so this one is stopped after its first tick.
      KillTimer(hwnd, kBalloonTimer);
      edit->HideBalloon();
    }
    return 0;
  case WM_MOUSEWHEEL:
    if (edit->MultiLine()) {
      // Three lines per notch stay in force if the setting cannot be read.
      UINT lines = 3;
      SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
      // Turning the wheel away from the user is positive and must scroll up, hence the minus. One
      // notch of 120 at 3 lines gives -3. Multiplying before dividing keeps part of a notch: 40
      // gives -1, where 40 / 120 alone would be 0.
      edit->ScrollLines(-static_cast<long>(GET_WHEEL_DELTA_WPARAM(wParam)) * static_cast<long>(lines) /
                        WHEEL_DELTA);
    }
    return 0;
  case WM_VSCROLL:
    // The parent hears EN_VSCROLL before the view moves, and the scroll is left out if its handler
    // destroyed the control.
    if (edit->MultiLine() && Notify(*edit, EN_VSCROLL))
      Scroll(*edit, LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
    return 0;
  case WM_HSCROLL: {
    // A page to the side is the width of the text area.
    const int room = edit->FormatArea().right - edit->FormatArea().left;
    switch (LOWORD(wParam)) {
    case SB_LINELEFT:
      edit->ScrollHorizontally(-edit->averageWidth);
      break;
    case SB_LINERIGHT:
      edit->ScrollHorizontally(edit->averageWidth);
      break;
    case SB_PAGELEFT:
      edit->ScrollHorizontally(-room);
      break;
    case SB_PAGERIGHT:
      edit->ScrollHorizontally(room);
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      // The thumb gives a place and ScrollHorizontally wants a distance: at offset 30, a thumb at
      // 50 scrolls by 20.
      edit->ScrollHorizontally(static_cast<short>(HIWORD(wParam)) - edit->xOffset);
      break;
    default:
      break;
    }
    return 0;
  }
  default:
    // What needs no mouse, focus or painting goes on to Command, which hands unknown messages to
    // DefWindowProcW.
    return Command(*edit, message, wParam, lParam);
  }
}

} // namespace aur::platform::controls::edit

namespace aur::platform::controls {

// Must run before the first "Edit" window of this kind is created, since CreateWindow looks the
// class up by name.
void RegisterEditClass()
{
  ControlClass cls;
  cls.name = L"Edit";
  cls.proc = edit::EditProc;
  cls.cursor = IDC_IBEAM;
  RegisterControlClass(cls);
}

} // namespace aur::platform::controls

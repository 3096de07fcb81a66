// Keys, mouse and the clipboard.
#include "editor.h"
#include "platform/kernel/utf.h"
#include "popups.h"

#include <algorithm>
#include <cstring>

namespace aur::code_editor {

// Turns keys and clicks into caret moves and edits, and carries text to and from the clipboard. A
// key goes first to the open popups, then through keyMap_ to a command number, which
// ExecuteCommand runs or leaves to Message. The calls share the caret and anchor, equal when
// nothing is selected, and desiredX_, the x that vertical moves aim for, negative when unset.
int ModifierState()
{
  return ((GetKeyState(VK_SHIFT) & 0x8000) ? SCMOD_SHIFT : 0) |
         ((GetKeyState(VK_CONTROL) & 0x8000) ? SCMOD_CTRL : 0) |
         ((GetKeyState(VK_MENU) & 0x8000) ? SCMOD_ALT : 0);
}

// An open completion list sees the key first, so it can take keys that keyMap_ also holds. Map
// keys carry the virtual key in the low 16 bits and the modifiers above it, so the held modifiers
// must match exactly.
bool Editor::KeyDown(UINT vk)
{
  if (autoCompletion_ && autoCompletion_->Key(vk))
    return true;
  if (callTip_ && vk == VK_ESCAPE) {
    callTip_.reset();
    return true;
  }
  const int modifiers = ModifierState();
  auto it = keyMap_.find(static_cast<int>(vk) | (modifiers << 16));
  if (it == keyMap_.end())
    return false;
  if (!ExecuteCommand(it->second))
    Message(static_cast<unsigned>(it->second), 0, 0);
  return true;
}

bool Editor::ExecuteCommand(int command)
{
  // Commands 2300 to 2323 come in pairs: the even number moves the caret, the odd one after it
  // extends the selection.
  const bool extend = command >= 2300 && command <= 2323 && (command % 2) == 1;
  const int line = doc_.LineFromPosition(caret_);
  auto vertical = [&](int lines) {
    if (desiredX_ < 0)
      desiredX_ = XFromPosition(caret_);
    const int target = std::clamp(line + lines, 0, doc_.LineCount() - 1);
    const POINT origin = PointFromPosition(doc_.LineStart(target));
    // Kept aside and written back after the move, so a run of vertical moves through short lines
    // still aims for the first x.
    const int keep = desiredX_;
    MoveCaret(PositionFromPoint({keep, origin.y}), extend);
    desiredX_ = keep;
  };
  const bool horizontal = !(command >= 2300 && command <= 2303) && !(command >= 2320 && command <= 2323);
  switch (command) {
  case 2300:
  case 2301:
    vertical(1);
    break;
  case 2302:
  case 2303:
    vertical(-1);
    break;
  case 2304:
  case 2305:
    // With a selection and no extending, the caret goes to the selection's edge instead of one
    // character on: anchor 3 and caret 8 give 3 here and 8 for 2306.
    MoveCaret(!extend && caret_ != anchor_ ? std::min(caret_, anchor_) : doc_.PositionBefore(caret_), extend);
    break;
  case 2306:
  case 2307:
    MoveCaret(!extend && caret_ != anchor_ ? std::max(caret_, anchor_) : doc_.PositionAfter(caret_), extend);
    break;
  case 2308:
  case 2309: {
    int pos = caret_;
    while (pos > 0 && CharClass(doc_.CharAt(pos - 1)) == 0)
      --pos;
    MoveCaret(WordStart(pos, false), extend);
    break;
  }
  case 2310:
  case 2311: {
    int pos = WordEnd(caret_, false);
    while (pos < doc_.Length() && CharClass(doc_.CharAt(pos)) == 0)
      ++pos;
    MoveCaret(pos, extend);
    break;
  }
  case 2312:
  case 2313:
    MoveCaret(doc_.LineStart(line), extend);
    break;
  case 2314:
  case 2315:
    MoveCaret(doc_.LineEnd(line), extend);
    break;
  case 2316:
  case 2317:
    MoveCaret(0, extend);
    break;
  case 2318:
  case 2319:
    MoveCaret(doc_.Length(), extend);
    break;
  case 2320:
  case 2321:
    // A page is one line less than the view, but at least one: 20 visible lines move the caret by
    // 19.
    vertical(-std::max(1, VisibleLines() - 1));
    break;
  case 2322:
  case 2323:
    vertical(std::max(1, VisibleLines() - 1));
    break;
  case 2324:
    overtype_ = !overtype_;
    UpdateCaretOnly();
    break;
  case 2325:
    autoCompletion_.reset();
    callTip_.reset();
    break;
  case 2326:
    if (caret_ != anchor_)
      ReplaceSelection("");
    else if (caret_ > 0)
      DeleteRange(doc_.PositionBefore(caret_), caret_);
    // The list closes once the caret is before its start; until then it is told of the shortened
    // text.
    if (autoCompletion_ && caret_ < autoCompletion_->Start())
      autoCompletion_.reset();
    else if (autoCompletion_)
      autoCompletion_->Typed(Text(), caret_);
    break;
  case 2327:
    ReplaceSelection("\t");
    break;
  case 2328:
    if (caret_ > 0 && doc_.CharAt(caret_ - 1) == '\t' && caret_ == anchor_)
      DeleteRange(caret_ - 1, caret_);
    break;
  case 2329: {
    ReplaceSelection(EolText());
    autoCompletion_.reset();
    SCNotification n{};
    n.nmhdr.code = SCN_CHARADDED;
    // A CR LF pair is reported once, as its line feed.
    n.ch = eolMode_ == SC_EOL_CR ? '\r' : '\n';
    Notify(n);
    break;
  }
  case 2180:
    if (caret_ != anchor_)
      ReplaceSelection("");
    else
      DeleteRange(caret_, doc_.PositionAfter(caret_));
    break;
  default:
    return false;
  }
  if (horizontal)
    desiredX_ = -1;
  return true;
}

void Editor::MouseDown(POINT point, bool shift, bool doubleClick)
{
  autoCompletion_.reset();
  const int pos = PositionFromPoint(point);
  desiredX_ = -1;
  if (doubleClick) {
    SetSelection(WordStart(pos, false), WordEnd(pos, false));
    return;
  }
  SetSelection(shift ? anchor_ : pos, pos);
  capturing_ = true;
  SetCapture(hwnd_);
}

void Editor::Copy()
{
  const int start = std::min(caret_, anchor_);
  const int end = std::max(caret_, anchor_);
  // Nothing selected returns before the clipboard is opened, so its contents stay.
  if (start == end || !OpenClipboard(hwnd_))
    return;
  const std::wstring wide = aur::platform::Utf8ToUtf16(std::string_view(Text()).substr(start, end - start));
  EmptyClipboard();
  if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t))) {
    auto *out = static_cast<wchar_t *>(GlobalLock(memory));
    std::copy(wide.begin(), wide.end(), out);
    out[wide.size()] = 0;
    GlobalUnlock(memory);
    // On success the system owns the memory; it is freed here only when the call fails.
    if (!SetClipboardData(CF_UNICODETEXT, memory))
      GlobalFree(memory);
  }
  CloseClipboard();
}

void Editor::Paste()
{
  if (doc_.ReadOnly() || !OpenClipboard(hwnd_))
    return;
  // Only read: the clipboard and its other formats stay as the user left them.
  std::string text;
  if (HANDLE memory = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto *wide = static_cast<const wchar_t *>(GlobalLock(memory))) {
      // Copied while locked. The handle belongs to the clipboard, so it is unlocked but not freed.
      text = aur::platform::Utf16ToUtf8(wide);
      GlobalUnlock(memory);
    }
  }
  CloseClipboard();
  if (text.empty())
    return;
  ReplaceSelection(pasteConvertEols_ ? WithEols(text) : text);
}

bool Editor::CanPaste() const
{
  // CF_TEXT counts too, since Windows makes CF_UNICODETEXT from it on request.
  return !doc_.ReadOnly() &&
         (IsClipboardFormatAvailable(CF_UNICODETEXT) || IsClipboardFormatAvailable(CF_TEXT));
}

} // namespace aur::code_editor

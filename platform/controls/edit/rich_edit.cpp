// The rich edit class ("RICHEDIT50W", and "RichEdit20W" for the WTL wrapper): the edit
// control's text model, view and keys, with a character format for each character, the
// formats set and read by EM_SETCHARFORMAT/EM_GETCHARFORMAT, streams of plain and rich text,
// find, text ranges, detected links and the parent's event mask. Loading "msftedit.dll"
// succeeds wherever the class exists.
#include "edit_control.h"
#include "platform/controls/control_classes.h"
#include "platform/kernel/builtin_modules.h"
#include "platform/kernel/utf.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <richedit.h>
#include <string>
#include <vector>

namespace aur::platform::controls::edit {

// The fonts made by FontOf belong to this object. Code that selects one into a DC must put the old
// font back, so that none is still selected when it is deleted here.
RichState::~RichState()
{
  for (auto &[id, font] : fonts)
    DeleteObject(font);
}

// Makes the font of a format on first use and keeps it by the format's id. A changed format is
// entered as a copy under formats.Id and not written over the stored one, which keeps the cached
// font right for its id. If creating a font fails, the entry stays null and the next call tries
// again.
HFONT RichState::FontOf(uint32_t format)
{
  HFONT &font = fonts[format];
  if (!font) {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // Format heights are in twips and need a resolution to become pixels; 96 stands in when the
    // screen reports none.
    const LOGFONTW lf = formats[format].Font(dpi > 0 ? dpi : 96);
    font = CreateFontIndirectW(&lf);
  }
  return font;
}

// The end of a link is not part of it: a link from 4 to 11 holds position 10 but not 11. The
// pointer goes into the links vector, so it lasts only until the next layout rebuilds that vector.
const std::pair<size_t, size_t> *RichState::LinkAt(size_t position) const
{
  for (const auto &link : links)
    if (position >= link.first && position < link.second)
      return &link;
  return nullptr;
}

namespace {

// The text limit of a new control, 32767 characters, until a limit message sets another.
constexpr size_t kDefaultLimit = 0x7FFF;
// A stream is read into memory first; more than this is not taken.
constexpr size_t kLongestStream = 64u << 20;
// The attributes a format can report. One added here also needs its part in Applied, Describe and
// Agreeing, or it would be reported as uniform without being compared.
constexpr DWORD kKnownMask =
    CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_COLOR | CFM_SIZE | CFM_FACE | CFM_CHARSET;

int ScreenDpi()
{
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

// The character format of a GDI font. A null handle, or one that GetObjectW cannot read as a font,
// gives the format of the stock GUI font, so the result is usable in either case.
CharFormat FormatOfFont(HFONT font)
{
  LOGFONTW lf{};
  if (!font || GetObjectW(font, sizeof(lf), &lf) != sizeof(lf))
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
  return CharFormat::FromFont(lf, ScreenDpi());
}

// The size field tells which of the two records the caller passed, and so how many bytes may be
// read or written. It has to be checked before anything else in the record is used.
bool ValidSize(UINT cbSize)
{
  return cbSize == sizeof(CHARFORMATW) || cbSize == sizeof(CHARFORMAT2W);
}

// The format with what the record sets.
CharFormat Applied(CharFormat format, const CHARFORMAT2W &cf)
{
  // Only attributes whose mask bit is set are taken over; the others keep the value they had.
  const DWORD mask = cf.dwMask;
  if (mask & CFM_BOLD)
    format.bold = (cf.dwEffects & CFE_BOLD) != 0;
  if (mask & CFM_ITALIC)
    format.italic = (cf.dwEffects & CFE_ITALIC) != 0;
  if (mask & CFM_UNDERLINE)
    format.underline = (cf.dwEffects & CFE_UNDERLINE) != 0;
  if (mask & CFM_STRIKEOUT)
    format.strikeOut = (cf.dwEffects & CFE_STRIKEOUT) != 0;
  if (mask & CFM_COLOR) {
    format.autoColour = (cf.dwEffects & CFE_AUTOCOLOR) != 0;
    // An automatic colour keeps no colour of its own, so equal formats compare equal.
    format.colour = format.autoColour ? 0 : cf.crTextColor & 0xFFFFFF;
  }
  // Heights are twips, 20 to a point, so the smallest size is 1 point and a value of 240 means 12
  // points. Zero or a negative height leaves the size alone.
  if ((mask & CFM_SIZE) && cf.yHeight > 0)
    format.twips = std::clamp<LONG>(cf.yHeight, 20, 32760);
  if (mask & CFM_FACE) {
    // The length is bounded because a name that fills the whole array has no terminator. An empty
    // name keeps the old face.
    const std::wstring face(cf.szFaceName, wcsnlen(cf.szFaceName, LF_FACESIZE));
    if (!face.empty())
      format.face = face;
  }
  if (mask & CFM_CHARSET)
    format.charSet = cf.bCharSet;
  // Only the longer record has a weight. It is looked at after CFM_BOLD and so decides when both
  // are given: 500 is not bold, 600 is.
  if (cf.cbSize == sizeof(CHARFORMAT2W) && (mask & CFM_WEIGHT) && cf.wWeight > 0)
    format.bold = cf.wWeight >= FW_SEMIBOLD;
  return format;
}

// Fills the caller's record from a format, except dwMask, which the caller sets. cbSize must
// already be valid, since it decides whether the fields after the shorter record are written.
void Describe(const CharFormat &format, CHARFORMAT2W &cf)
{
  cf.dwEffects = (format.bold ? CFE_BOLD : 0) | (format.italic ? CFE_ITALIC : 0) |
                 (format.underline ? CFE_UNDERLINE : 0) | (format.strikeOut ? CFE_STRIKEOUT : 0) |
                 (format.autoColour ? CFE_AUTOCOLOR : 0);
  cf.yHeight = format.twips;
  cf.yOffset = 0;
  // An automatic colour is reported as the present window text colour, as the format holds none of
  // its own.
  cf.crTextColor = format.autoColour ? GetSysColor(COLOR_WINDOWTEXT) : format.colour;
  cf.bCharSet = format.charSet;
  cf.bPitchAndFamily = format.pitchAndFamily;
  // Clearing first and copying at most LF_FACESIZE - 1 characters leaves the name terminated.
  wmemset(cf.szFaceName, 0, LF_FACESIZE);
  format.face.copy(cf.szFaceName, std::min<size_t>(format.face.size(), LF_FACESIZE - 1));
  if (cf.cbSize == sizeof(CHARFORMAT2W))
    cf.wWeight = static_cast<WORD>(format.bold ? FW_BOLD : FW_NORMAL);
}

// The attributes in which two formats agree, as a CFM_ mask.
DWORD Agreeing(const CharFormat &a, const CharFormat &b)
{
  // Starts from all known attributes and strikes out each one that differs.
  DWORD mask = kKnownMask;
  if (a.bold != b.bold)
    mask &= ~static_cast<DWORD>(CFM_BOLD);
  if (a.italic != b.italic)
    mask &= ~static_cast<DWORD>(CFM_ITALIC);
  if (a.underline != b.underline)
    mask &= ~static_cast<DWORD>(CFM_UNDERLINE);
  if (a.strikeOut != b.strikeOut)
    mask &= ~static_cast<DWORD>(CFM_STRIKEOUT);
  // The colour value counts only when both formats have a colour of their own; two automatic
  // colours agree.
  if (a.autoColour != b.autoColour || (!a.autoColour && a.colour != b.colour))
    mask &= ~static_cast<DWORD>(CFM_COLOR);
  if (a.twips != b.twips)
    mask &= ~static_cast<DWORD>(CFM_SIZE);
  if (a.face != b.face)
    mask &= ~static_cast<DWORD>(CFM_FACE);
  if (a.charSet != b.charSet)
    mask &= ~static_cast<DWORD>(CFM_CHARSET);
  return mask;
}

// To be called after a change of formats or link detection. The order matters: the new layout sets
// line heights and positions, scrolling works from those, and the caret is placed from the final
// scroll position. As everything is repainted, the result of ScrollToCaret is not needed.
void Redraw(EditControl &edit)
{
  edit.Relayout();
  edit.ScrollToCaret();
  edit.UpdateScrollBar();
  InvalidateRect(edit.hwnd, nullptr, TRUE);
  edit.PlaceCaret();
}

LRESULT SetCharFormat(EditControl &edit, WPARAM scope, const CHARFORMAT2W *in)
{
  if (!in || !ValidSize(in->cbSize))
    return 0;
  // Copying just the caller's size into a cleared record lets the rest of the code work with the
  // longer form, with zeros where the shorter one ends.
  CHARFORMAT2W cf{};
  std::memcpy(&cf, in, in->cbSize);
  RichState &rich = *edit.rich;
  EditText &model = edit.model;
  // Turns one format id into the id of the changed format, so characters with different formats
  // each keep what the record does not mention.
  const auto change = [&](uint32_t id) { return rich.formats.Id(Applied(rich.formats[id], cf)); };
  size_t start = model.SelectionStart(), end = model.SelectionEnd();
  // Without a selection, the word scope widens the range to the word at the caret. The selection
  // itself is not moved.
  if ((scope & SCF_WORD) && start == end)
    model.WordAt(start, start, end);
  // Changes the existing text, the default format and the typing format, so text added later
  // matches as well.
  if (scope & SCF_ALL) {
    model.ChangeFormats(0, model.Length(), change);
    rich.defaultFormat = change(rich.defaultFormat);
    model.SetTypingFormat(change(model.TypingFormat()));
  } else if (scope & (SCF_SELECTION | SCF_WORD)) {
    if (start < end)
      model.ChangeFormats(start, end, change);
    // Changed even with no characters in the range, so that setting bold at a bare caret applies
    // to what is typed next.
    model.SetTypingFormat(change(model.TypingFormat()));
  } else {
    // The default scope leaves existing text as it is. An empty control has no text to preserve,
    // so typing takes the new default at once.
    rich.defaultFormat = change(rich.defaultFormat);
    if (model.Length() == 0)
      model.SetTypingFormat(rich.defaultFormat);
  }
  Redraw(edit);
  return TRUE;
}

// Reports the format of the first selected character together with a mask of the attributes that
// are the same throughout. For "ab" in bold followed by "cd" not in bold, CFM_BOLD is missing from
// the mask while the rest may remain. Without a selection the typing format is reported; without
// SCF_SELECTION, the default format.
LRESULT GetCharFormat(EditControl &edit, WPARAM scope, CHARFORMAT2W *out)
{
  if (!out || !ValidSize(out->cbSize))
    return 0;
  RichState &rich = *edit.rich;
  const EditText &model = edit.model;
  const size_t start = model.SelectionStart(), end = model.SelectionEnd();
  CharFormat first;
  DWORD mask = kKnownMask;
  if (scope & SCF_SELECTION) {
    first = rich.formats[start < end ? model.FormatAt(start) : model.TypingFormat()];
    // Comparing each character with the first is enough: if all agree with it, they agree with
    // each other.
    for (size_t i = start; i < end; ++i)
      mask &= Agreeing(first, rich.formats[model.FormatAt(i)]);
  } else {
    first = rich.formats[rich.defaultFormat];
  }
  Describe(first, *out);
  out->dwMask = mask;
  return static_cast<LRESULT>(mask);
}

// The formatted text of a range.
FormattedText Formatted(const EditControl &edit, size_t start, size_t end)
{
  FormattedText out;
  out.text = edit.model.Text().substr(start, end - start);
  // Neighbouring characters of one format become one run, so the run lengths add up to the length
  // of the text. The runs hold whole formats and not ids, which have meaning only in this edit's
  // table.
  for (size_t i = start; i < end;) {
    const uint32_t id = edit.model.FormatAt(i);
    size_t next = i + 1;
    while (next < end && edit.model.FormatAt(next) == id)
      ++next;
    out.runs.emplace_back(next - i, edit.rich->formats[id]);
    i = next;
  }
  return out;
}

// Replaces the selection (or all) with formatted text; cut at the text limit. Returns the
// characters put in.
size_t Put(EditControl &edit, FormattedText text, bool all, bool undoable)
{
  // Selecting everything turns a full replacement into the same step as replacing a selection.
  if (all)
    edit.model.Select(0, edit.model.Length());
  // What stays after the selection is gone counts against the limit. With a limit of 10, 8
  // characters and 3 of them selected, 5 stay and 5 may be added.
  const size_t kept = edit.model.Length() - (edit.model.SelectionEnd() - edit.model.SelectionStart());
  // The comparison comes first because the sizes are unsigned and the limit may have been set
  // below the present length.
  const size_t room = edit.limit > kept ? edit.limit - kept : 0;
  const bool cut = text.text.size() > room;
  if (cut) {
    text.text.resize(room);
    // A cut between the two characters of a line break would leave a lone carriage return, so that
    // goes too.
    if (!text.text.empty() && text.text.back() == L'\r')
      text.text.pop_back();
  }
  // The model takes one format id for each character. The runs still describe the uncut text, so
  // filling stops at the shortened length.
  std::vector<uint32_t> formats;
  formats.reserve(text.text.size());
  for (const auto &[length, format] : text.runs) {
    const uint32_t id = edit.rich->formats.Id(format);
    for (size_t i = 0; i < length && formats.size() < text.text.size(); ++i)
      formats.push_back(id);
  }
  edit.model.ReplaceSelection(text.text, formats, undoable);
  // A full replacement counts as freshly loaded text: caret and view at the start, not modified.
  // Replacing a selection counts as an edit.
  if (all) {
    edit.model.Select(0, 0);
    edit.modified = false;
    edit.firstLine = 0;
    edit.xOffset = 0;
  } else {
    edit.modified = true;
  }
  // Kept aside because the window may be gone after EditTextChanged. From that call on, only this
  // handle and local values are used, not edit.
  HWND hwnd = edit.hwnd;
  EditTextChanged(edit);
  if (cut && IsWindow(hwnd))
    NotifyCommand(hwnd, EN_MAXTEXT);
  return text.text.size();
}

// Plain text of the typing format (or the default one, when it replaces everything).
FormattedText Plain(const EditControl &edit, std::wstring text, bool all)
{
  FormattedText out;
  const uint32_t id = all ? edit.rich->defaultFormat : edit.model.TypingFormat();
  // The size is read here, before the text is moved away on the next line.
  out.runs.emplace_back(text.size(), edit.rich->formats[id]);
  out.text = std::move(text);
  return out;
}

// Rich text when it is rich text, else plain text.
FormattedText Parse(const EditControl &edit, std::string_view bytes, bool all, bool &failed)
{
  failed = false;
  FormattedText rich;
  std::string error;
  // Starts from the control's default format, which is handed to the reader as its base.
  if (ReadRtf(bytes, edit.rich->formats[edit.rich->defaultFormat], rich, error))
    return rich;
  // This exact message from ReadRtf is what separates plain text from damaged rich text, so the
  // two must be kept the same. Any other error sets failed, and the callers then leave the control
  // unchanged.
  if (error != "not rich text") {
    failed = true;
    return {};
  }
  return Plain(edit, Utf8ToUtf16(bytes), all);
}

// Joins bytes in pairs, low byte first: 0x41 0x00 becomes "A". An odd byte at the end is dropped,
// so 5 bytes give 2 characters.
std::wstring FromUtf16Bytes(const std::string &bytes)
{
  std::wstring out(bytes.size() / 2, L'\0');
  // The casts to unsigned char keep bytes of 0x80 and above from being widened as negative
  // numbers, which would spoil the other half.
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                  (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return out;
}

// The reverse of FromUtf16Bytes: two bytes for each character, low byte first.
std::string ToUtf16Bytes(const std::wstring &text)
{
  std::string out;
  out.reserve(text.size() * 2);
  for (wchar_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>((c >> 8) & 0xFF);
  }
  return out;
}

// UTF-16 is asked for either by its flag or as code page 1200 in the high word, which counts only
// together with SF_USECODEPAGE.
bool Utf16Stream(WPARAM format)
{
  return (format & SF_UNICODE) || ((format & SF_USECODEPAGE) && HIWORD(format) == 1200);
}

// EM_STREAMIN: everything is read before anything changes, so a stream that fails changes
// nothing.
LRESULT StreamIn(EditControl &edit, WPARAM format, EDITSTREAM *stream)
{
  if (!stream || !stream->pfnCallback)
    return 0;
  stream->dwError = 0;
  std::string bytes;
  std::vector<BYTE> buffer(4096);
  for (;;) {
    // Reset for each call, so a callback that does not set it ends the stream.
    LONG got = 0;
    const DWORD error =
        stream->pfnCallback(stream->dwCookie, buffer.data(), static_cast<LONG>(buffer.size()), &got);
    if (error != 0) {
      stream->dwError = error;
      return 0;
    }
    if (got <= 0)
      break;
    // A callback may report more than it was offered; no more than the buffer holds is taken.
    bytes.append(reinterpret_cast<const char *>(buffer.data()),
                 std::min<size_t>(static_cast<size_t>(got), buffer.size()));
    if (bytes.size() >= kLongestStream)
      break;
  }
  const bool all = !(format & SFF_SELECTION);
  FormattedText text;
  // Of the two lowest bits, 0 and 1 mean plain text here; 2 and 3 contain the SF_RTF bit and mean
  // rich text.
  if ((format & 0x3) == SF_TEXT || !(format & SF_RTF)) {
    text = Plain(edit, Utf16Stream(format) ? FromUtf16Bytes(bytes) : Utf8ToUtf16(bytes), all);
  } else {
    bool failed = false;
    text = Parse(edit, bytes, all, failed);
    if (failed) {
      // Rich text that cannot be read is reported through dwError, with the control's text
      // untouched.
      stream->dwError = static_cast<DWORD>(ERROR_INVALID_DATA);
      return 0;
    }
  }
  // Replacing a selection can be undone; replacing the whole text is passed on as not undoable.
  return static_cast<LRESULT>(Put(edit, std::move(text), all, !all));
}

// EM_STREAMOUT in pieces of 4 KiB; a callback error stops it and is kept in dwError. The
// answer is the characters written.
LRESULT StreamOut(EditControl &edit, WPARAM format, EDITSTREAM *stream)
{
  if (!stream || !stream->pfnCallback)
    return 0;
  stream->dwError = 0;
  size_t start = 0, end = edit.model.Length();
  if (format & SFF_SELECTION) {
    start = edit.model.SelectionStart();
    end = edit.model.SelectionEnd();
  }
  const std::wstring text = edit.model.Text().substr(start, end - start);
  const bool utf16 = Utf16Stream(format);
  // The whole range is encoded before the first callback, so the pieces are cut by bytes and may
  // split a character.
  std::string bytes;
  if ((format & SF_RTF) && (format & 0x3) != SF_TEXT)
    bytes = WriteRtf(Formatted(edit, start, end));
  else
    bytes = utf16 ? ToUtf16Bytes(text) : Utf16ToUtf8(text);
  size_t sent = 0;
  while (sent < bytes.size()) {
    const LONG chunk = static_cast<LONG>(std::min<size_t>(4096, bytes.size() - sent));
    LONG written = 0;
    // The callback may take less than it is offered: if it takes 1000 of 4096 bytes, the next
    // piece begins 1000 bytes further on.
    const DWORD error =
        stream->pfnCallback(stream->dwCookie, reinterpret_cast<LPBYTE>(bytes.data() + sent), chunk, &written);
    if (error != 0) {
      stream->dwError = error;
      break;
    }
    // Taking nothing ends the stream without an error; otherwise the same piece would be offered
    // forever.
    if (written <= 0)
      break;
    sent += std::min<size_t>(static_cast<size_t>(written), static_cast<size_t>(chunk));
  }
  // The answer counts characters of the text and not bytes, also for rich text. An empty plain
  // range gets here without any callback.
  if (sent >= bytes.size())
    return static_cast<LRESULT>(text.size());
  // Bytes of unfinished rich text do not tell how many characters got through, so the answer is 0.
  if ((format & SF_RTF) && (format & 0x3) != SF_TEXT)
    return 0;
  // Two bytes to a character, and a half-written one is not counted: 5 bytes sent give 2.
  if (utf16)
    return static_cast<LRESULT>(sent / 2);
  // The characters whose UTF-8 was written whole.
  return static_cast<LRESULT>(Utf8ToUtf16(std::string_view(bytes).substr(0, sent)).size());
}

// Letters, digits and the underscore make up words for the whole-word search.
bool WordChar(wchar_t c)
{
  return std::iswalnum(static_cast<wint_t>(c)) || c == L'_';
}

// Looks for a text in a range, forwards or backwards, and gives the start of the match or -1. An
// empty search text is never found. The found range is written only on success.
LRESULT Find(const EditControl &edit, WPARAM flags, CHARRANGE range, const std::wstring &what,
             CHARRANGE *found)
{
  const std::wstring &text = edit.model.Text();
  const LONG length = static_cast<LONG>(text.size());
  if (what.empty())
    return -1;
  const bool down = (flags & FR_DOWN) != 0;
  const bool matchCase = (flags & FR_MATCHCASE) != 0;
  const bool whole = (flags & FR_WHOLEWORD) != 0;
  // A negative cpMin means the end of the text. A negative cpMax means the far end in the
  // direction of the search: the end going down, 0 going back.
  LONG from = std::clamp<LONG>(range.cpMin < 0 ? length : range.cpMin, 0, length);
  LONG to = range.cpMax < 0 ? (down ? length : 0) : std::clamp<LONG>(range.cpMax, 0, length);
  const auto same = [&](wchar_t a, wchar_t b) {
    return matchCase ? a == b
                     : std::towlower(static_cast<wint_t>(a)) == std::towlower(static_cast<wint_t>(b));
  };
  const LONG size = static_cast<LONG>(what.size());
  const auto matchesAt = [&](LONG at) {
    // Has to come before the comparison, as it keeps every index below within the text.
    if (at < 0 || at + size > length)
      return false;
    for (LONG i = 0; i < size; ++i)
      if (!same(text[static_cast<size_t>(at + i)], what[static_cast<size_t>(i)]))
        return false;
    // The characters on both sides of the match must not be word characters; the ends of the text
    // count as boundaries. "cat" is therefore not a whole word in "cat_".
    if (whole && ((at > 0 && WordChar(text[static_cast<size_t>(at - 1)])) ||
                  (at + size < length && WordChar(text[static_cast<size_t>(at + size)]))))
      return false;
    return true;
  };
  if (down) {
    // Going down, the match must lie wholly within the range, so its end is tested and not its
    // start.
    for (LONG at = from; at + size <= to; ++at)
      if (matchesAt(at)) {
        if (found)
          *found = {at, at + size};
        return at;
      }
  } else {
    // Backwards from cpMin down to cpMax: the match must end by cpMin.
    for (LONG at = from - size; at >= to; --at)
      if (matchesAt(at)) {
        if (found)
          *found = {at, at + size};
        return at;
      }
  }
  return -1;
}

// Narrow search texts are read as UTF-8, and a null pointer as an empty text, which Find answers
// with -1.
std::wstring NarrowArgument(LPARAM text)
{
  return text ? Utf8ToUtf16(reinterpret_cast<const char *>(text)) : std::wstring();
}

// EN_LINK for a mouse message over a detected link; true when the parent took the message.
bool OfferLink(EditControl &edit, UINT message, WPARAM wParam, LPARAM lParam, POINT client)
{
  RichState &rich = *edit.rich;
  if (!rich.autoUrl || !(rich.eventMask & ENM_LINK))
    return false;
  // Brings layout and links up to date before a link is looked up, as the pointer from LinkAt
  // would not outlive a rebuild.
  edit.Lines();
  const size_t at = edit.IndexAt(client);
  const auto *link = rich.LinkAt(at);
  // The point must be over the link's text, not past the end of its line.
  if (!link || at >= edit.model.Length() || edit.PositionOf(at).x > client.x)
    return false;
  ENLINK nm{};
  // The parent gets the original mouse message with its parameters and the link's range, so it can
  // decide for itself what counts as a click.
  nm.msg = message;
  nm.wParam = wParam;
  nm.lParam = lParam;
  nm.chrg = {static_cast<LONG>(link->first), static_cast<LONG>(link->second)};
  return NotifyParent(edit.hwnd, nm.nmhdr, EN_LINK) != 0;
}

// Tells the parent the present selection and its kind: none, a single character as SEL_TEXT, or
// more with SEL_MULTICHAR added.
void NotifySelection(EditControl &edit)
{
  SELCHANGE nm{};
  nm.chrg = {static_cast<LONG>(edit.model.SelectionStart()), static_cast<LONG>(edit.model.SelectionEnd())};
  const LONG count = nm.chrg.cpMax - nm.chrg.cpMin;
  nm.seltyp = static_cast<WORD>(count == 0 ? SEL_EMPTY : count == 1 ? SEL_TEXT : SEL_TEXT | SEL_MULTICHAR);
  NotifyParent(edit.hwnd, nm.nmhdr, EN_SELCHANGE);
}

// Handles the messages in which a rich edit differs from the plain one. Where handled is set back
// to false the returned value means nothing, and RichEditProc passes the message to EditProc.
LRESULT RichMessage(EditControl &edit, UINT message, WPARAM wParam, LPARAM lParam, bool &handled)
{
  handled = true;
  RichState &rich = *edit.rich;
  HWND hwnd = edit.hwnd;
  switch (message) {
  case WM_SETFONT: {
    // The font becomes the face and size of all the text.
    const LRESULT result = EditProc(hwnd, message, wParam, lParam);
    const CharFormat font = FormatOfFont(reinterpret_cast<HFONT>(wParam));
    // Takes from the font only what a font decides here. Colour, underline and strikeout stay as
    // each character had them.
    const auto change = [&](uint32_t id) {
      CharFormat format = rich.formats[id];
      format.face = font.face;
      format.twips = font.twips;
      format.bold = font.bold;
      format.italic = font.italic;
      format.charSet = font.charSet;
      format.pitchAndFamily = font.pitchAndFamily;
      return rich.formats.Id(format);
    };
    edit.model.ChangeFormats(0, edit.model.Length(), change);
    rich.defaultFormat = change(rich.defaultFormat);
    edit.model.SetTypingFormat(change(edit.model.TypingFormat()));
    Redraw(edit);
    return result;
  }
  case EM_SETCHARFORMAT:
    return SetCharFormat(edit, wParam, reinterpret_cast<const CHARFORMAT2W *>(lParam));
  case EM_GETCHARFORMAT:
    return GetCharFormat(edit, wParam, reinterpret_cast<CHARFORMAT2W *>(lParam));
  case EM_SETBKGNDCOLOR: {
    // The answer is the colour in effect until now, which is the system's while no own colour is
    // set.
    const COLORREF old = rich.systemBackground ? GetSysColor(COLOR_WINDOW) : rich.background;
    rich.systemBackground = wParam != 0;
    rich.background = static_cast<COLORREF>(lParam) & 0xFFFFFF;
    InvalidateRect(hwnd, nullptr, TRUE);
    return static_cast<LRESULT>(old);
  }
  case EM_SETEVENTMASK: {
    const DWORD old = rich.eventMask;
    rich.eventMask = static_cast<DWORD>(lParam);
    return static_cast<LRESULT>(old);
  }
  case EM_GETEVENTMASK:
    return static_cast<LRESULT>(rich.eventMask);
  case EM_AUTOURLDETECT:
    rich.autoUrl = (wParam & AURL_ENABLEURL) != 0;
    // The new layout finds the links or clears them, so the flag has to be set before.
    Redraw(edit);
    return 0;
  case EM_GETAUTOURLDETECT:
    return rich.autoUrl ? TRUE : FALSE;
  case EM_LIMITTEXT:
  case EM_EXLIMITTEXT: {
    // The two messages carry the same number in different parameters.
    const size_t wanted = static_cast<size_t>(message == EM_LIMITTEXT ? wParam : static_cast<WPARAM>(lParam));
    // Zero asks for the default of 65536 characters. A limit below the present length does not
    // shorten the text; it only leaves no room for more.
    edit.limit = wanted == 0 ? 0x10000 : std::min<size_t>(wanted, 0x7FFFFFFE);
    return 0;
  }
  case EM_EXGETSEL:
    if (auto *range = reinterpret_cast<CHARRANGE *>(lParam))
      *range = {static_cast<LONG>(edit.model.SelectionStart()), static_cast<LONG>(edit.model.SelectionEnd())};
    return 0;
  case EM_EXSETSEL: {
    const auto *range = reinterpret_cast<const CHARRANGE *>(lParam);
    if (!range)
      return 0;
    // Goes through the plain edit's own selection code. The cast by way of INT_PTR widens with the
    // sign, so -1 is still -1 in a 64-bit WPARAM.
    EditProc(hwnd, EM_SETSEL, static_cast<WPARAM>(static_cast<INT_PTR>(range->cpMin)), range->cpMax);
    return static_cast<LRESULT>(edit.model.SelectionEnd());
  }
  // The message carries no buffer size, so the caller must provide room for the selection and a
  // terminator.
  case EM_GETSELTEXT: {
    auto *buffer = reinterpret_cast<WCHAR *>(lParam);
    if (!buffer)
      return 0;
    const std::wstring selected = edit.model.SelectedText();
    selected.copy(buffer, selected.size());
    buffer[selected.size()] = 0;
    return static_cast<LRESULT>(selected.size());
  }
  case EM_GETTEXTRANGE: {
    auto *range = reinterpret_cast<TEXTRANGEW *>(lParam);
    if (!range || !range->lpstrText)
      return 0;
    const LONG length = static_cast<LONG>(edit.model.Length());
    const LONG from = range->chrg.cpMin;
    // A negative or too large cpMax means the end of the text: from 2 to -1 in a text of 5 gives 3
    // characters.
    const LONG to = range->chrg.cpMax < 0 ? length : std::min(range->chrg.cpMax, length);
    // Also refuses a start behind the text's end, because the end is already limited to the
    // length. An empty range passes and writes just the terminator.
    if (from < 0 || from > to)
      return 0;
    const size_t count = static_cast<size_t>(to - from);
    edit.model.Text().copy(range->lpstrText, count, static_cast<size_t>(from));
    range->lpstrText[count] = 0;
    return static_cast<LRESULT>(count);
  }
  case EM_FINDTEXTW:
  case EM_FINDTEXT: {
    const auto *find = reinterpret_cast<const FINDTEXTW *>(lParam);
    if (!find)
      return -1;
    // The wide and narrow messages use records of the same layout; only the text pointed to
    // differs, so it is converted here.
    const std::wstring what = message == EM_FINDTEXTW
                                  ? std::wstring(find->lpstrText ? find->lpstrText : L"")
                                  : NarrowArgument(reinterpret_cast<LPARAM>(find->lpstrText));
    return Find(edit, wParam, find->chrg, what, nullptr);
  }
  case EM_FINDTEXTEXW:
  case EM_FINDTEXTEX: {
    auto *find = reinterpret_cast<FINDTEXTEXW *>(lParam);
    if (!find)
      return -1;
    const std::wstring what = message == EM_FINDTEXTEXW
                                  ? std::wstring(find->lpstrText ? find->lpstrText : L"")
                                  : NarrowArgument(reinterpret_cast<LPARAM>(find->lpstrText));
    // Set beforehand because Find leaves the range alone when nothing matches.
    find->chrgText = {-1, -1};
    return Find(edit, wParam, find->chrg, what, &find->chrgText);
  }
  case EM_SETTEXTEX: {
    const auto *how = reinterpret_cast<const SETTEXTEX *>(wParam);
    const DWORD flags = how ? how->flags : ST_DEFAULT;
    const UINT codePage = how ? how->codepage : CP_ACP;
    std::string bytes;
    std::wstring wide;
    // Parse works on bytes, so wide text is turned into UTF-8 first. That way rich text is
    // recognised in both forms.
    if (codePage == 1200) {
      wide = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
      bytes = Utf16ToUtf8(wide);
    } else {
      bytes = lParam ? reinterpret_cast<const char *>(lParam) : "";
    }
    const bool all = !(flags & ST_SELECTION);
    bool failed = false;
    FormattedText text = Parse(edit, bytes, all, failed);
    if (failed)
      return 0;
    const size_t put = Put(edit, std::move(text), all, (flags & ST_KEEPUNDO) != 0);
    // Replacing everything answers just 1 for success; replacing the selection answers the number
    // of characters put in, after any cut at the limit.
    return all ? 1 : static_cast<LRESULT>(put);
  }
  case EM_GETTEXTLENGTHEX: {
    const auto *how = reinterpret_cast<const GETTEXTLENGTHEX *>(wParam);
    const std::wstring &text = edit.model.Text();
    // For "abc" the answer in bytes is 6 with code page 1200 and 3 otherwise, where the UTF-8 size
    // is used. Without this flag characters are counted.
    if (how && (how->flags & GTL_NUMBYTES))
      return static_cast<LRESULT>(how->codepage == 1200 ? text.size() * 2 : Utf16ToUtf8(text).size());
    return static_cast<LRESULT>(text.size());
  }
  case EM_STREAMIN:
    return StreamIn(edit, wParam, reinterpret_cast<EDITSTREAM *>(lParam));
  case EM_STREAMOUT:
    return StreamOut(edit, wParam, reinterpret_cast<EDITSTREAM *>(lParam));
  case WM_LBUTTONDOWN:
  case WM_LBUTTONUP:
  case WM_LBUTTONDBLCLK:
  case WM_RBUTTONDOWN:
  case WM_RBUTTONUP:
  case WM_MOUSEMOVE:
    // A message the parent takes ends here, so a click on a link then neither moves the caret nor
    // starts a selection.
    if (OfferLink(edit, message, wParam, lParam, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}))
      return 0;
    handled = false;
    return 0;
  case WM_SETCURSOR: {
    POINT at{};
    // WM_SETCURSOR carries a hit-test code and not a position, so the pointer's place is asked
    // for.
    GetCursorPos(&at);
    ScreenToClient(hwnd, &at);
    if (rich.autoUrl && LOWORD(lParam) == HTCLIENT) {
      edit.Lines();
      const size_t index = edit.IndexAt(at);
      // The same test as in OfferLink, made here so that the hand appears even when the parent has
      // not asked for link messages. If the parent takes the message, the cursor is left to it.
      if (rich.LinkAt(index) && index < edit.model.Length() && edit.PositionOf(index).x <= at.x) {
        if (!OfferLink(edit, message, wParam, lParam, at))
          SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
      }
    }
    handled = false;
    return 0;
  }
  default:
    handled = false;
    return 0;
  }
}

// The window procedure of both rich edit classes, laid over EditProc. It adds the rich state at
// creation, offers each later message to RichMessage first, and reports a changed selection
// afterwards.
LRESULT CALLBACK RichEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  auto *edit = GetControlData<EditControl>(hwnd);
  if (!edit) {
    // No control data exists before EditProc has handled WM_NCCREATE, so that message goes there
    // first and the rich state is attached to what it made.
    const LRESULT result = EditProc(hwnd, message, wParam, lParam);
    if (message == WM_NCCREATE) {
      if (auto *made = GetControlData<EditControl>(hwnd)) {
        made->rich = std::make_unique<RichState>();
        // The default format must be in the table before EnableFormats is given its id.
        made->rich->defaultFormat = made->rich->formats.Id(FormatOfFont(nullptr));
        made->model.EnableFormats(made->rich->defaultFormat);
        made->limit = kDefaultLimit;
      }
    }
    return result;
  }
  if (!edit->rich)
    return EditProc(hwnd, message, wParam, lParam);
  // Kept as numbers to compare with later. Handling a message can destroy the window and its data,
  // so the control is looked up again before edit is used for the comparison.
  const size_t before[2] = {edit->model.SelectionStart(), edit->model.SelectionEnd()};
  bool handled = false;
  LRESULT result = RichMessage(*edit, message, wParam, lParam, handled);
  if (!handled)
    result = EditProc(hwnd, message, wParam, lParam);
  // The parent hears of every move of the selection it asked to hear of.
  if (message != WM_NCDESTROY && IsWindow(hwnd) && GetControlData<EditControl>(hwnd) == edit && edit->rich &&
      (edit->rich->eventMask & ENM_SELCHANGE) &&
      (edit->model.SelectionStart() != before[0] || edit->model.SelectionEnd() != before[1]))
    NotifySelection(*edit);
  return result;
}

} // namespace

} // namespace aur::platform::controls::edit

namespace aur::platform::controls {

namespace {

// "msftedit.dll" loads wherever the class exists, from the start of the program.
[[maybe_unused]] const bool g_module = [] {
  RegisterBuiltinExports(L"msftedit.dll", nullptr, 0);
  return true;
}();

} // namespace

void RegisterRichEditClass()
{
  // Both class names get the same procedure, so a window behaves alike under either name.
  for (const wchar_t *name : {MSFTEDIT_CLASS, RICHEDIT_CLASSW}) {
    ControlClass cls;
    cls.name = name;
    cls.proc = edit::RichEditProc;
    cls.cursor = IDC_IBEAM;
    RegisterControlClass(cls);
  }
}

} // namespace aur::platform::controls

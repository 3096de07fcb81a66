/*
 * Turns the bytes of a dialog template into a DialogTemplate. ParseDialogTemplate tells the
 * extended layout from the classic one by the first four bytes and hands a Reader to the matching
 * parser. The Reader keeps one offset that moves forward through the data, so the order of the
 * reads in the parsers is the layout itself. A read that would pass the end fails, and that
 * failure ends the whole parse.
 */
#include "dialog_template.h"

#include "resource_text.h"
#include "wingdi.h"

#include <cstring>

namespace aur::platform {

namespace {

constexpr DWORD kSetFont = 0x40; // DS_SETFONT

// A cursor over bytes it does not own, which must outlive it. offset_ never exceeds size_, so
// size_ - offset_ cannot wrap; the length tests depend on that.
class Reader
{
public:
  Reader(const unsigned char *data, size_t size) : data_(data), size_(size) {}

  template <typename T> bool Read(T &out)
  {
    if (size_ - offset_ < sizeof(T))
      return false;
    // Fields may lie at odd addresses, so the bytes are copied rather than read through a cast
    // pointer.
    std::memcpy(&out, data_ + offset_, sizeof(T));
    offset_ += sizeof(T);
    return true;
  }

  bool Skip(size_t bytes)
  {
    if (size_ - offset_ < bytes)
      return false;
    offset_ += bytes;
    return true;
  }

  bool Align()
  {
    // Rounds the offset, not the address, up to a multiple of 4: 30 becomes 32, and 32 stays.
    const size_t aligned = (offset_ + 3) & ~size_t(3);
    return aligned <= size_ ? (offset_ = aligned, true) : false;
  }

  bool Text(std::wstring &out)
  {
    size_t used = 0;
    if (!ReadUtf16Text(data_ + offset_, size_ - offset_, out, used))
      return false;
    offset_ += used;
    return true;
  }

  bool NameOrId(DialogNameOrId &out)
  {
    out = DialogNameOrId();
    WORD first;
    if (!Read(first))
      return false;
    if (first == 0)
      return true;
    if (first == 0xFFFF) {
      out.isId = true;
      return Read(out.id);
    }
    // The first unit has already been consumed as part of the text, so the rest is read up to its
    // terminator and first is put back in front.
    std::wstring rest;
    if (!Text(rest))
      return false;
    out.name = static_cast<wchar_t>(first) + rest;
    return true;
  }

  bool Bytes(std::vector<BYTE> &out, size_t count)
  {
    if (size_ - offset_ < count)
      return false;
    out.assign(data_ + offset_, data_ + offset_ + count);
    offset_ += count;
    return true;
  }

private:
  const unsigned char *data_;
  size_t size_;
  size_t offset_ = 0;
};

} // namespace

namespace {

bool ParseExtended(Reader &in, DialogTemplate &result)
{
  WORD signature = 0, count = 0;
  // The || chain stops at the first failure and runs from left to right, so reordering it would
  // assign fields from the wrong bytes.
  if (!in.Read(result.version) || !in.Read(signature) || result.version != 1 || signature != 0xFFFF ||
      !in.Read(result.helpId) || !in.Read(result.exStyle) || !in.Read(result.style) || !in.Read(count) ||
      !in.Read(result.x) || !in.Read(result.y) || !in.Read(result.cx) || !in.Read(result.cy) ||
      !in.NameOrId(result.menu) || !in.NameOrId(result.windowClass) || !in.Text(result.title))
    return false;
  if (result.style & kSetFont) {
    result.hasFont = true;
    if (!in.Read(result.pointSize) || !in.Read(result.weight) || !in.Read(result.italic) ||
        !in.Read(result.charset) || !in.Text(result.typeface))
      return false;
  }
  for (WORD i = 0; i < count; ++i) {
    DialogItemTemplate item;
    WORD extra = 0;
    // Align comes before each item and not after it, so the last item needs no padding behind it.
    if (!in.Align() || !in.Read(item.helpId) || !in.Read(item.exStyle) || !in.Read(item.style) ||
        !in.Read(item.x) || !in.Read(item.y) || !in.Read(item.cx) || !in.Read(item.cy) || !in.Read(item.id) ||
        !in.NameOrId(item.windowClass) || !in.NameOrId(item.title) || !in.Read(extra) ||
        !in.Bytes(item.extra, extra))
      return false;
    result.items.push_back(std::move(item));
  }
  return true;
}

bool ParseClassic(Reader &in, DialogTemplate &result)
{
  WORD count = 0;
  result.version = 0;
  if (!in.Read(result.style) || !in.Read(result.exStyle) || !in.Read(count) || !in.Read(result.x) ||
      !in.Read(result.y) || !in.Read(result.cx) || !in.Read(result.cy) || !in.NameOrId(result.menu) ||
      !in.NameOrId(result.windowClass) || !in.Text(result.title))
    return false;
  if (result.style & kSetFont) {
    result.hasFont = true;
    // The classic layout stores neither weight nor charset, so both get defaults.
    result.weight = FW_NORMAL;
    result.charset = DEFAULT_CHARSET;
    if (!in.Read(result.pointSize) || !in.Text(result.typeface))
      return false;
  }
  for (WORD i = 0; i < count; ++i) {
    DialogItemTemplate item;
    WORD id = 0, extra = 0;
    if (!in.Align() || !in.Read(item.style) || !in.Read(item.exStyle) || !in.Read(item.x) ||
        !in.Read(item.y) || !in.Read(item.cx) || !in.Read(item.cy) || !in.Read(id) ||
        !in.NameOrId(item.windowClass) || !in.NameOrId(item.title) || !in.Read(extra))
      return false;
    item.id = id;
    // Here the count includes its own word.
    if (extra == 1 || (extra > 1 && !in.Bytes(item.extra, extra - 2u)))
      return false;
    result.items.push_back(std::move(item));
  }
  return true;
}

} // namespace

bool ParseDialogTemplate(const void *data, size_t size, DialogTemplate &out)
{
  if (!data || size < 4)
    return false;
  const auto *bytes = static_cast<const unsigned char *>(data);
  Reader in(bytes, size);
  DialogTemplate result;
  // Read as a classic template, these bytes would be the style 0xFFFF0001. The size test above
  // makes the four bytes readable.
  const bool extended = bytes[0] == 1 && bytes[1] == 0 && bytes[2] == 0xFF && bytes[3] == 0xFF;
  if (!(extended ? ParseExtended(in, result) : ParseClassic(in, result)))
    return false;
  // out is assigned only after a full parse, so on failure the caller's object is unchanged.
  out = std::move(result);
  return true;
}

} // namespace aur::platform

// FormatMessageW/A: a message from a string, a module's message table or the system's table,
// its inserts (%1 ... %99, each with an optional !printf format!) and escapes expanded, and its
// lines handled as the low byte of the flags asks.
#include "crt_format.h"
#include "errhandlingapi.h"
#include "message_table.h"
#include "system_messages.h"
#include "utf.h"
#include "winbase.h"
#include "winnls.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using aur::platform::CStringSink;
using aur::platform::IPrintfArgs;
using aur::platform::PrintfArgKind;

// Turns a message definition into finished text. FormatMessageImpl gets the definition from the
// caller's string or through FindMessage, Expand replaces inserts and escapes, and the result goes
// to the caller's buffer or a LocalAlloc block. Expand scans the text twice: InsertKinds first
// learns the type of each insert, since a va_list can only be read in order with known types, and
// then CInsertValues holds the values while CInsertArgs feeds them to FormatPrintf. The helpers
// return Win32 error codes, which FormatMessageImpl turns into the last error and a result of 0.
constexpr size_t kMaxInsert = 99;
// The largest message Windows formats, in bytes of its two-byte characters.
constexpr size_t kMaxMessageBytes = 128 * 1024;

// Counts a wide character as two bytes whatever the size of wchar_t here, so the limit is 65536
// wide or 131072 narrow characters.
template <class CharT> size_t WindowsBytes(size_t units)
{
  return sizeof(CharT) == 1 ? units : units * 2;
}

// One insert value. Integers, pointers and doubles are kept as raw bits; a long double may not fit
// in 64 bits and has its own field.
struct Slot
{
  bool read = false;
  PrintfArgKind kind = PrintfArgKind::Pointer;
  uint64_t bits = 0;
  long double longDouble = 0;
};

// The insert values, by insert number. An argument array holds one DWORD_PTR per insert; a
// va_list is read once, in insert order, each value with the type its format gives it.
class CInsertValues
{
public:
  // With isArray set, arguments really points to an array of DWORD_PTR, and Get casts it back.
  CInsertValues(va_list *arguments, bool isArray) : m_arguments(arguments), m_isArray(isArray) {}

  // Must run before values are asked for: it sizes the slots and, for a va_list, reads all of them
  // at once.
  void Prepare(const std::vector<PrintfArgKind> &kinds)
  {
    // Slot 0 stays unused so that the insert number is the index.
    m_slots.resize(kinds.size() + 1);
    for (size_t i = 1; i <= kinds.size(); ++i)
      m_slots[i].kind = kinds[i - 1];
    // Array elements are fetched on demand in Get, so an element that no insert uses is not
    // touched.
    if (m_isArray || !m_arguments)
      return;
    // Working on a copy leaves the caller's va_list where it was.
    va_list ap;
    va_copy(ap, *m_arguments);
    // Numbers the text skips are read too, to stay in step: for "%1 %3", insert 2 is consumed as a
    // pointer.
    for (size_t i = 1; i < m_slots.size(); ++i) {
      Slot &slot = m_slots[i];
      switch (slot.kind) {
      case PrintfArgKind::Int32:
        slot.bits = va_arg(ap, unsigned);
        break;
      case PrintfArgKind::Int64:
        slot.bits = va_arg(ap, unsigned long long);
        break;
      case PrintfArgKind::Pointer:
        slot.bits = reinterpret_cast<uintptr_t>(va_arg(ap, void *));
        break;
      case PrintfArgKind::Double: {
        const double d = va_arg(ap, double);
        // Keeps the bit pattern rather than converting the value; Double() copies it back the same
        // way.
        std::memcpy(&slot.bits, &d, sizeof d);
        break;
      }
      case PrintfArgKind::LongDouble:
        slot.longDouble = va_arg(ap, long double);
        slot.bits = 0;
        break;
      }
      slot.read = true;
    }
    va_end(ap);
  }

  // An index past the last insert yields an empty slot with zero bits instead of reading beyond
  // the arguments.
  const Slot &Get(size_t index)
  {
    static const Slot empty;
    if (index >= m_slots.size())
      return empty;
    Slot &slot = m_slots[index];
    if (!slot.read && m_isArray) {
      slot.bits = reinterpret_cast<const DWORD_PTR *>(m_arguments)[index - 1];
      slot.read = true;
    }
    return slot;
  }

private:
  va_list *m_arguments;
  bool m_isArray;
  std::vector<Slot> m_slots{1};
};

// Serves one insert's values to the formatter: a '*' width, a '*' precision, then the value.
class CInsertArgs final : public IPrintfArgs
{
public:
  CInsertArgs(CInsertValues &values, size_t first) : m_values(values), m_next(first) {}

  uint64_t Integer(int bytes) override
  {
    const uint64_t bits = m_values.Get(m_next++).bits;
    // Keeps the low bytes asked for: with bytes 2, 0x12345678 gives 0x5678. Eight bytes are
    // returned directly, as shifting a 64-bit value by 64 is undefined.
    return bytes >= 8 ? bits : bits & ((uint64_t(1) << (8 * bytes)) - 1);
  }
  const void *Pointer() override { return reinterpret_cast<const void *>(m_values.Get(m_next++).bits); }
  double Double() override
  {
    const Slot &slot = m_values.Get(m_next++);
    if (slot.kind == PrintfArgKind::LongDouble)
      return static_cast<double>(slot.longDouble);
    double d;
    std::memcpy(&d, &slot.bits, sizeof d);
    return d;
  }
  long double LongDouble() override
  {
    const Slot &slot = m_values.Get(m_next++);
    if (slot.kind == PrintfArgKind::LongDouble)
      return slot.longDouble;
    double d;
    std::memcpy(&d, &slot.bits, sizeof d);
    return d;
  }

private:
  CInsertValues &m_values;
  size_t m_next;
};

// One parsed insert; format holds the conversion without its '%' and exclamation marks.
template <class CharT> struct Insert
{
  size_t number = 0;
  std::basic_string<CharT> format;
};

// Reads "%n" or "%n!format!" at text[i] (text[i] is the first digit); false when malformed.
template <class CharT> bool ReadInsert(const std::basic_string<CharT> &text, size_t &i, Insert<CharT> &insert)
{
  // Callers make sure that the first digit is 1 to 9. At most one more digit is taken, so "%123"
  // is insert 12 followed by the character 3.
  size_t number = static_cast<size_t>(text[i] - '0');
  ++i;
  if (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    number = number * 10 + static_cast<size_t>(text[i] - '0');
    ++i;
  }
  insert.number = number;
  if (i < text.size() && text[i] == '!') {
    const size_t close = text.find(CharT('!'), i + 1);
    // An unclosed format, or an empty one as in "%1!!", is malformed.
    if (close == std::basic_string<CharT>::npos || close == i + 1)
      return false;
    // "%1!08x!" gives number 1 and format "08x", with i left just after the closing mark.
    insert.format = text.substr(i + 1, close - i - 1);
    i = close + 1;
  } else {
    insert.format.assign(1, CharT('s'));
  }
  return true;
}

template <class CharT> bool FormatKinds(const std::basic_string<CharT> &conversion, std::vector<PrintfArgKind> &kinds)
{
  return aur::platform::ConversionArgKinds(std::basic_string_view<CharT>(conversion), kinds);
}

// The types of the values the message's inserts take, by insert number; false if malformed.
template <class CharT>
bool InsertKinds(const std::basic_string<CharT> &text, std::vector<PrintfArgKind> &kinds)
{
  // Marks the numbers whose type is settled. The first insert to use a number decides; later uses
  // do not change it.
  std::vector<bool> known;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '%')
      continue;
    const CharT next = text[i + 1];
    // Expand stops at %0, so inserts after it need no arguments.
    if (next == '0')
      break;
    if (next < '1' || next > '9') {
      // Steps over the escaped character as well; otherwise the second '%' of "%%1" would start an
      // insert.
      ++i;
      continue;
    }
    size_t at = i + 1;
    Insert<CharT> insert;
    if (!ReadInsert(text, at, insert))
      return false;
    std::vector<PrintfArgKind> own;
    if (!FormatKinds(insert.format, own))
      return false;
    // Values taken by '*' come from consecutive numbers: "%2!*d!" uses inserts 2 and 3, so last is
    // 2 + 2 - 1 = 3. By the same rule "%99!*d!" would need insert 100 and is refused.
    const size_t last = insert.number + own.size() - 1;
    if (last > kMaxInsert)
      return false;
    if (kinds.size() < last) {
      kinds.resize(last, PrintfArgKind::Pointer);
      known.resize(last, false);
    }
    for (size_t k = 0; k < own.size(); ++k) {
      if (!known[insert.number - 1 + k]) {
        kinds[insert.number - 1 + k] = own[k];
        known[insert.number - 1 + k] = true;
      }
    }
    // The loop's own increment then lands on the first character after the insert.
    i = at - 1;
  }
  return true;
}

template <class CharT> bool IsLineBreak(CharT c)
{
  return c == '\r' || c == '\n';
}

// Wraps each line of text at the last blank that keeps it within width characters.
template <class CharT> std::basic_string<CharT> Wrap(const std::basic_string<CharT> &text, size_t width)
{
  std::basic_string<CharT> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = start;
    while (end < text.size() && !IsLineBreak(text[end]))
      ++end;
    std::basic_string<CharT> line = text.substr(start, end - start);
    while (line.size() > width) {
      // The search starts at index width, so a line of exactly width characters fits: "hello world
      // foo" at width 11 is cut at index 11, into "hello world" and "foo".
      size_t cut = line.rfind(CharT(' '), width);
      // With no usable blank within the width, the first one after it is taken, so a long word
      // overruns rather than being split. A cut at 0 would only produce an empty line.
      if (cut == std::basic_string<CharT>::npos || cut == 0)
        cut = line.find(CharT(' '), width);
      if (cut == std::basic_string<CharT>::npos || cut == 0)
        break;
      out.append(line, 0, cut);
      out += CharT('\r');
      out += CharT('\n');
      // The blank at the cut is dropped, as the line break replaces it.
      line.erase(0, cut + 1);
    }
    out += line;
    if (end >= text.size())
      break;
    // Keep the break as it stands (a hard break from %n or %r, or an insert's own).
    size_t after = end + 1;
    if (text[end] == '\r' && after < text.size() && text[after] == '\n')
      ++after;
    out.append(text, end, after - end);
    start = after;
  }
  return out;
}

template <class CharT>
DWORD Expand(const std::basic_string<CharT> &text, DWORD flags, va_list *arguments,
             std::basic_string<CharT> &out)
{
  // Zero keeps the text's own line breaks. The full mask value turns them into blanks without
  // wrapping, and a value in between does both.
  const size_t width = flags & FORMAT_MESSAGE_MAX_WIDTH_MASK;
  const bool ignoreInserts = (flags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0;
  CInsertValues values(arguments, (flags & FORMAT_MESSAGE_ARGUMENT_ARRAY) != 0);
  // When inserts are ignored, every % sequence, %n included, is copied as it stands and the
  // arguments are not looked at.
  if (!ignoreInserts) {
    std::vector<PrintfArgKind> kinds;
    if (!InsertKinds(text, kinds))
      return ERROR_INVALID_PARAMETER;
    // Only real inserts need arguments; a text with nothing but escapes works with a null pointer.
    if (!kinds.empty() && !arguments)
      return ERROR_INVALID_PARAMETER;
    values.Prepare(kinds);
  }
  for (size_t i = 0; i < text.size();) {
    const CharT c = text[i];
    // Applies to the definition only: breaks from %n, %r or an insert's value are appended
    // straight to out and survive.
    if (IsLineBreak(c) && width != 0) {
      // A line break of the text itself gives way to a blank once the width is managed.
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      out += CharT(' ');
      continue;
    }
    if (c != '%' || ignoreInserts) {
      out += c;
      ++i;
      continue;
    }
    // A lone '%' at the end of the text is dropped.
    if (i + 1 >= text.size())
      break;
    const CharT next = text[i + 1];
    if (next >= '1' && next <= '9') {
      size_t at = i + 1;
      Insert<CharT> insert;
      // The result needs no check, because InsertKinds has already accepted the same insert.
      ReadInsert(text, at, insert);
      CInsertArgs args(values, insert.number);
      // Rebuilds a printf conversion: "%1!08x!" becomes "%08x".
      std::basic_string<CharT> format(1, CharT('%'));
      format += insert.format;
      const size_t before = out.size();
      CStringSink<CharT> sink(out, kMaxMessageBytes + 1);
      if (!aur::platform::FormatPrintf(format.c_str(), args, sink))
        return ERROR_INVALID_PARAMETER;
      // Adds the text already in out, so the limit covers the message as a whole and not each
      // insert.
      if (WindowsBytes<CharT>(before + sink.Total()) > kMaxMessageBytes)
        return ERROR_MORE_DATA;
      i = at;
      continue;
    }
    // Moves past both characters before the switch; only %0 then changes i again.
    i += 2;
    switch (next) {
    case '0':
      i = text.size(); // the message ends here, without a line break
      break;
    case 'n':
      out += CharT('\r');
      out += CharT('\n');
      break;
    case 'r':
      out += CharT('\r');
      break;
    case 't':
      out += CharT('\t');
      break;
    default:
      out += next; // %%, %., %!, "% " and any other character stand for themselves
      break;
    }
    if (WindowsBytes<CharT>(out.size()) > kMaxMessageBytes)
      return ERROR_MORE_DATA;
  }
  if (width != 0 && width != FORMAT_MESSAGE_MAX_WIDTH_MASK)
    out = Wrap(out, width);
  // Checked again because plain characters were not counted in the loop and wrapping can add
  // characters.
  if (WindowsBytes<CharT>(out.size()) > kMaxMessageBytes)
    return ERROR_MORE_DATA;
  return ERROR_SUCCESS;
}

// The system's texts are English; they also serve the user's own language, as that is the
// language the system is said to be installed in.
bool SystemHasLanguage(DWORD languageId)
{
  // Only the primary language counts for English, so 0x0409 and 0x0809 are both accepted.
  const WORD primary = PRIMARYLANGID(languageId);
  return primary == LANG_NEUTRAL || primary == LANG_ENGLISH || languageId == GetUserDefaultUILanguage() ||
         languageId == GetSystemDefaultUILanguage();
}

// The message definition as wide text; ERROR_SUCCESS or the error to report.
DWORD FindMessage(DWORD flags, LPCVOID source, DWORD id, DWORD languageId, std::wstring &text)
{
  DWORD error = ERROR_MR_MID_NOT_FOUND;
  if (flags & FORMAT_MESSAGE_FROM_HMODULE) {
    // Only the two default identifiers are replaced by a real language; others go to the module
    // lookup unchanged.
    DWORD moduleLanguage = languageId;
    if (languageId == LANG_USER_DEFAULT)
      moduleLanguage = GetUserDefaultUILanguage();
    else if (languageId == LANG_SYSTEM_DEFAULT)
      moduleLanguage = GetSystemDefaultUILanguage();
    error = aur::platform::FindMessageText(static_cast<HMODULE>(const_cast<void *>(source)), id,
                                           moduleLanguage, text);
    // With both flags set, any failure in the module falls through to the system's table, whose
    // error is then the one reported.
    if (error == ERROR_SUCCESS || !(flags & FORMAT_MESSAGE_FROM_SYSTEM))
      return error;
  }
  if (flags & FORMAT_MESSAGE_FROM_SYSTEM) {
    if (!SystemHasLanguage(languageId))
      return ERROR_RESOURCE_LANG_NOT_FOUND;
    std::wstring_view found;
    if (!aur::platform::FindSystemMessage(id, found))
      return ERROR_MR_MID_NOT_FOUND;
    text.assign(found);
    // The line break is added here, so system messages end in one unless the width flags replace
    // it.
    text += L"\r\n";
    return ERROR_SUCCESS;
  }
  return error;
}

template <class CharT> std::basic_string<CharT> FromWide(const std::wstring &text)
{
  // Must be if constexpr: the two branches return different string types, and only one compiles
  // for a given CharT. Narrow text is UTF-8.
  if constexpr (sizeof(CharT) == 1)
    return aur::platform::Utf16ToUtf8(text);
  else
    return text;
}

template <class CharT>
DWORD FormatMessageImpl(DWORD flags, LPCVOID source, DWORD id, DWORD languageId, CharT *buffer, DWORD size,
                        va_list *arguments)
{
  const bool allocate = (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0;
  // When allocating, buffer is really the address of the caller's pointer. It is cleared before
  // any check, so a caller that frees it after a failure frees null.
  if (allocate && buffer)
    *reinterpret_cast<CharT **>(buffer) = nullptr;
  const DWORD sources =
      flags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM);
  const bool fromString = (flags & FORMAT_MESSAGE_FROM_STRING) != 0;
  // A string source excludes the other two, while module and system may be combined.
  if (!buffer || sources == 0 || (fromString && sources != FORMAT_MESSAGE_FROM_STRING) ||
      (fromString && !source)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::basic_string<CharT> text;
  if (fromString) {
    // The string already has the caller's character type and must be null-terminated, as no length
    // comes with it.
    text = static_cast<const CharT *>(source);
  } else {
    std::wstring wide;
    const DWORD error = FindMessage(flags, source, id, languageId, wide);
    if (error != ERROR_SUCCESS) {
      SetLastError(error);
      return 0;
    }
    text = FromWide<CharT>(wide);
  }
  std::basic_string<CharT> out;
  const DWORD error = Expand(text, flags, arguments, out);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return 0;
  }
  const size_t length = out.size();
  if (allocate) {
    // Here size is a minimum in characters: a message of 10 with size 64 gets 64, with size 0 it
    // gets 11. The caller releases the block with LocalFree.
    const size_t units = std::max<size_t>(length + 1, size);
    auto *block = static_cast<CharT *>(LocalAlloc(LMEM_FIXED, units * sizeof(CharT)));
    if (!block) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    std::copy(out.begin(), out.end(), block);
    block[length] = CharT(0);
    *reinterpret_cast<CharT **>(buffer) = block;
    return static_cast<DWORD>(length);
  }
  // A message of 10 characters needs a size of 11; when it does not fit, the buffer is left
  // untouched.
  if (length + 1 > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(out.begin(), out.end(), buffer);
  buffer[length] = CharT(0);
  return static_cast<DWORD>(length);
}

} // namespace

extern "C" {

// The type of lpBuffer selects the wide instantiation, so a string source is read as wide text.
DWORD WINAPI FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                            LPWSTR lpBuffer, DWORD nSize, va_list *Arguments)
{
  return FormatMessageImpl(dwFlags, lpSource, dwMessageId, dwLanguageId, lpBuffer, nSize, Arguments);
}

// The narrow instantiation: a string source is read as char, and table texts arrive converted to
// UTF-8.
DWORD WINAPI FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                            LPSTR lpBuffer, DWORD nSize, va_list *Arguments)
{
  return FormatMessageImpl(dwFlags, lpSource, dwMessageId, dwLanguageId, lpBuffer, nSize, Arguments);
}

} // extern "C"

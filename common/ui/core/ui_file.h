// UI files: byte-coded control trees ("UIFILE" resources). Records, each introduced by one
// command byte, with 32-bit little-endian integers and NUL-terminated 8-bit strings:
//   '[' name class   an element (a control of that class, recorded under the name)
//   'i' key value    an integer property of the current control
//   's' key text     a text property (UTF-8) of the current control
//   ']'              the current control is added to the parent on top of the stack
//   'p' / 'o'        push the current control as parent / pop the parent stack
//   'q'              the end (any other byte also ends the stream)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace aur {

enum class UiRecordKind
{
  Element,
  IntProperty,
  StringProperty,
  EndElement,
  Push,
  Pop,
  End,
};

struct UiRecord
{
  UiRecordKind kind = UiRecordKind::End;
  std::string_view name;      // Element
  std::string_view className; // Element
  int32_t key = 0;            // properties
  int32_t value = 0;          // IntProperty
  std::string_view text;      // StringProperty
};

// Reads one record after another and never past the end of the bytes. A record cut short
// (an integer or a string without its NUL before the end) ends the stream as broken.
class CUiFileReader
{
public:
  CUiFileReader(const void *data, size_t size) : m_data(static_cast<const uint8_t *>(data)), m_size(size) {}

  // False at the end of the stream (a terminating byte, the end of the data or a broken
  // record); record then holds End.
  bool Next(UiRecord &record);
  // The stream ended inside a record.
  bool IsTruncated() const { return m_truncated; }
  // The stream ended at its terminating 'q' (not at another byte or the end of the data).
  bool IsTerminated() const { return m_terminated; }
  size_t GetOffset() const { return m_offset; }

private:
  bool ReadInt(int32_t &value);
  bool ReadString(std::string_view &text);

  const uint8_t *m_data;
  size_t m_size;
  size_t m_offset = 0;
  bool m_truncated = false;
  bool m_terminated = false;
  bool m_ended = false;
};

} // namespace aur

/*
 * Decodes a UI byte stream, one record for each Next call, over memory the reader does not own.
 * Next takes the command byte, then ReadInt and ReadString fetch the operands in stream order, all
 * moving the one shared offset forward. The strings handed out are views into that memory, so it
 * must outlive them. Once the stream has ended, m_ended keeps every later call false.
 */
#include "ui/core/ui_file.h"

#include <cstring>

namespace aur {

bool CUiFileReader::ReadInt(int32_t &value)
{
  // Subtracting cannot wrap, since m_offset never passes m_size.
  if (m_size - m_offset < 4)
    return false;
  const uint8_t *p = m_data + m_offset;
  value = static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                               static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
  m_offset += 4;
  return true;
}

bool CUiFileReader::ReadString(std::string_view &text)
{
  const auto *start = m_data + m_offset;
  // With nothing left the search covers 0 bytes and finds no NUL, so the string counts as cut
  // short.
  const auto *nul = static_cast<const uint8_t *>(std::memchr(start, 0, m_size - m_offset));
  if (!nul)
    return false;
  text = std::string_view(reinterpret_cast<const char *>(start), static_cast<size_t>(nul - start));
  m_offset += text.size() + 1;
  return true;
}

bool CUiFileReader::Next(UiRecord &record)
{
  record = UiRecord{};
  if (m_ended || m_offset >= m_size) {
    m_ended = true;
    return false;
  }
  const uint8_t command = m_data[m_offset++];
  bool complete = true;
  switch (command) {
  case '[':
    record.kind = UiRecordKind::Element;
    complete = ReadString(record.name) && ReadString(record.className);
    break;
  case 'i':
    record.kind = UiRecordKind::IntProperty;
    complete = ReadInt(record.key) && ReadInt(record.value);
    break;
  case 's':
    record.kind = UiRecordKind::StringProperty;
    complete = ReadInt(record.key) && ReadString(record.text);
    break;
  case ']':
    record.kind = UiRecordKind::EndElement;
    break;
  case 'p':
    record.kind = UiRecordKind::Push;
    break;
  case 'o':
    record.kind = UiRecordKind::Pop;
    break;
  default:
    m_terminated = command == 'q';
    m_ended = true;
    return false;
  }
  if (!complete) {
    m_truncated = true;
    m_ended = true;
    // Drops the operands already read, so that the caller sees End.
    record = UiRecord{};
    return false;
  }
  return true;
}

} // namespace aur

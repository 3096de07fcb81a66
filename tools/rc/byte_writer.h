// Little-endian output of resource data in the Windows layout: text is UTF-16LE.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace aur::rc {

// Everything is appended to one growing buffer, and wider values are split by shifts, so the
// output does not depend on the byte order of the host: U32(0x11223344) appends 44 33 22 11.
class CByteWriter
{
public:
  void U8(uint8_t value) { bytes_.push_back(value); }
  void U16(uint16_t value)
  {
    U8(static_cast<uint8_t>(value));
    U8(static_cast<uint8_t>(value >> 8));
  }
  void U32(uint32_t value)
  {
    U16(static_cast<uint16_t>(value));
    U16(static_cast<uint16_t>(value >> 16));
  }
  // One UTF-16 code unit (a wchar_t holds one).
  void Unit(wchar_t unit) { U16(static_cast<uint16_t>(unit)); }
  void Units(std::wstring_view text)
  {
    for (wchar_t unit : text)
      Unit(unit);
  }
  // The units of text and a terminating 0 unit.
  void Text(std::wstring_view text)
  {
    Units(text);
    Unit(0);
  }
  void Bytes(const void *data, size_t size)
  {
    const auto *p = static_cast<const uint8_t *>(data);
    bytes_.insert(bytes_.end(), p, p + size);
  }
  void Bytes(const std::vector<uint8_t> &data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
  // Pads with zeros up to a multiple of boundary, counted from the start of this buffer: with
  // boundary 4, size 5 grows to 8 and size 8 stays. The boundary must not be 0.
  void Align(size_t boundary)
  {
    while (bytes_.size() % boundary)
      bytes_.push_back(0);
  }
  // Overwrites bytes already written and does not extend the buffer, so offset + 1 must lie below
  // Size().
  void PatchU16(size_t offset, uint16_t value)
  {
    bytes_[offset] = static_cast<uint8_t>(value);
    bytes_[offset + 1] = static_cast<uint8_t>(value >> 8);
  }
  void PatchU32(size_t offset, uint32_t value)
  {
    PatchU16(offset, static_cast<uint16_t>(value));
    PatchU16(offset + 2, static_cast<uint16_t>(value >> 16));
  }

  size_t Size() const { return bytes_.size(); }
  const std::vector<uint8_t> &Data() const { return bytes_; }
  // Moves the buffer out without a copy; call it last, when the writer is finished with.
  std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
  std::vector<uint8_t> bytes_;
};

} // namespace aur::rc

#include "tasks/firmware_loader.h"

#include "framework/path.h"
#include "tasks/image_file.h"

#include <cstring>
#include <istream>
#include <string>
#include <vector>
#include <windows.h>

namespace {

// An image larger than this is no firmware of any device we serve; refusing it keeps a wrong
// path (a device file, a disk image) from being read without end.
constexpr uint64_t kMaxImageBytes = 64ull << 20;

// A table rather than comparisons: image data is random to the branch predictor.
struct HexTable
{
  int8_t value[256];
  constexpr HexTable() : value()
  {
    for (int c = 0; c < 256; ++c)
      value[c] = -1;
    for (int c = 0; c < 10; ++c)
      value['0' + c] = static_cast<int8_t>(c);
    for (int c = 0; c < 6; ++c) {
      value['A' + c] = static_cast<int8_t>(10 + c);
      value['a' + c] = static_cast<int8_t>(10 + c);
    }
  }
};
constexpr HexTable kHex;

int HexValue(char c)
{
  return kHex.value[static_cast<unsigned char>(c)];
}

// ParseHex on a bounded text: returns how many digits were read.
int ReadHex(std::string_view text, size_t &pos, int digits, uint32_t &value)
{
  while (pos < text.size() && text[pos] == ' ')
    ++pos;
  const int limit = digits < 8 ? digits : 8;
  value = 0;
  int read = 0;
  while (read < limit && pos < text.size()) {
    const int digit = HexValue(text[pos]);
    if (digit < 0)
      break;
    value = (value << 4) | static_cast<uint32_t>(digit);
    ++pos;
    ++read;
  }
  return read;
}

std::string_view WithoutCarriageReturn(std::string_view line)
{
  if (!line.empty() && line.back() == '\r')
    line.remove_suffix(1);
  return line;
}

void UpcaseAscii(std::string &text)
{
  for (char &c : text)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
}

void TrimSpaces(std::string &text)
{
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  text.erase(text.find_last_not_of(' ') + 1);
  text.erase(0, first);
}

// Reads a whole image file, never waiting on one that is no regular file.
bool ReadImageFile(const wchar_t *path, std::string &content)
{
  std::vector<uint8_t> bytes;
  if (aur::tasks::ReadImageFile(path, kMaxImageBytes, bytes) != aur::tasks::ImageRead::Read)
    return false;
  content.assign(bytes.begin(), bytes.end());
  return true;
}

// The lines of an image without their line ends; CR LF reads as LF, as text mode gave it.
class StreamLines
{
public:
  explicit StreamLines(std::istream &stream) : m_stream(stream) {}
  bool Next(std::string_view &line)
  {
    if (!std::getline(m_stream, m_line))
      return false;
    line = WithoutCarriageReturn(m_line);
    return true;
  }

private:
  std::istream &m_stream;
  std::string m_line;
};

class BufferLines
{
public:
  explicit BufferLines(std::string_view text) : m_text(text) {}
  bool Next(std::string_view &line)
  {
    if (m_pos >= m_text.size())
      return false;
    const size_t end = m_text.find('\n', m_pos);
    if (end == std::string_view::npos) {
      line = m_text.substr(m_pos);
      m_pos = m_text.size();
    } else {
      line = m_text.substr(m_pos, end - m_pos);
      m_pos = end + 1;
    }
    line = WithoutCarriageReturn(line);
    return true;
  }

private:
  std::string_view m_text;
  size_t m_pos = 0;
};

} // namespace

// The data text collected so far, and where the tag was first seen in it.
struct CFirmwareLoader::TagSearch
{
  std::string text;
  size_t found = std::string::npos;
  // No occurrence of the tag can start before this position.
  size_t scanFrom = 0;
};

CFirmwareLoader::CFirmwareLoader(const char *hexTag, const char *tag)
    : m_hexTag(hexTag ? hexTag : ""), m_tag(tag ? tag : "")
{
  // The records may spell their digits in either case.
  UpcaseAscii(m_hexTag);
}

CFirmwareLoader::~CFirmwareLoader() = default;

int CFirmwareLoader::Load(const wchar_t *path, CMemoryRegion **regions, int count)
{
  std::string content;
  if (!ReadImageFile(path, content))
    return kCannotOpen;
  BufferLines lines(content);
  return ReadRecords(lines, regions, count);
}

int CFirmwareLoader::Load(const tstring &path, CMemoryRegion **regions, int count)
{
  return Load(path.c_str(), regions, count);
}

int CFirmwareLoader::Load(std::istream &stream, CMemoryRegion **regions, int count)
{
  return Read(stream, regions, count);
}

int CFirmwareLoader::Read(std::istream &stream, CMemoryRegion **regions, int count)
{
  if (!stream)
    return kCannotOpen;
  StreamLines lines(stream);
  return ReadRecords(lines, regions, count);
}

template <class Lines> int CFirmwareLoader::ReadRecords(Lines &lines, CMemoryRegion **regions, int count)
{
  if (regions == nullptr || count < 0)
    count = 0;
  if (count > kMaxRegions)
    count = kMaxRegions;
  for (int i = 0; i < count; ++i)
    if (regions[i] != nullptr && regions[i]->GetSize() != 0)
      std::memset(regions[i]->GetData(), 0xFF, regions[i]->GetSize());

  int result = kSuccess;
  bool stored = false;
  bool terminated = false;
  std::string_view line;
  while (lines.Next(line)) {
    if (!IsChecksumValid(line)) {
      result = kChecksumError;
      break;
    }
    // S0 to S9 are the record types; any other character there is no record of the format.
    if (line.size() < 2 || line[1] < '0' || line[1] > '9') {
      result = kShortRecord;
      break;
    }
    size_t pos = 1;
    uint32_t type = 0;
    ReadHex(line, pos, 1, type);
    // S7, S8 and S9 end the image: what follows them is no part of it.
    if (type >= 7) {
      terminated = true;
      break;
    }
    if (type < 1 || type > 3)
      continue;
    if (line.size() < 12) {
      result = kShortRecord;
      break;
    }
    const int addressDigits = 2 * static_cast<int>(type + 1);
    uint32_t byteCount = 0;
    uint32_t address = 0;
    if (ReadHex(line, pos, 2, byteCount) != 2 ||
        ReadHex(line, pos, addressDigits, address) != addressDigits) {
      result = kShortRecord;
      break;
    }
    const int dataCount = static_cast<int>(byteCount) - static_cast<int>(type + 1) - 1;
    if (dataCount <= 0) {
      result = kShortRecord;
      break;
    }
    // The line must hold every byte its count announces, and the checksum after them.
    uint8_t bytes[256];
    uint32_t value = 0;
    bool complete = true;
    for (int k = 0; k < dataCount && complete; ++k) {
      complete = ReadHex(line, pos, 2, value) == 2;
      bytes[k] = static_cast<uint8_t>(value);
    }
    if (!complete || ReadHex(line, pos, 2, value) != 2) {
      result = kShortRecord;
      break;
    }
    // A count smaller than the line would leave the bytes after it unread.
    while (pos < line.size() && line[pos] == ' ')
      ++pos;
    if (pos != line.size()) {
      result = kShortRecord;
      break;
    }

    CMemoryRegion *region = nullptr;
    for (int i = 0; i < count && region == nullptr; ++i)
      if (regions[i] != nullptr && regions[i]->Contains(address))
        region = regions[i];
    if (region == nullptr) {
      result = kNoMatchingRegion;
      break;
    }
    region->Translate(address);
    const uint32_t last = address + static_cast<uint32_t>(dataCount - 1);
    if (static_cast<uint64_t>(address) + static_cast<uint64_t>(dataCount - 1) > region->GetEnd()) {
      result = kNoMatchingRegion;
      break;
    }
    if (address < region->GetLowest())
      region->SetLowest(address);
    if (last > region->GetHighest())
      region->SetHighest(last);
    std::memcpy(region->GetData() + (address - region->GetStart()), bytes, static_cast<size_t>(dataCount));
    stored = true;
  }

  for (int i = 0; i < count; ++i)
    if (regions[i] != nullptr)
      regions[i]->SwapBytes();
  // Header and end records alone are no image: sending it would erase the device for nothing.
  if (result == kSuccess && !stored)
    result = kNoData;
  // A file cut short, even on a record boundary, lacks its end record; sending the part that
  // is there would leave the device with half of the new firmware and half of the old.
  if (result == kSuccess && !terminated)
    result = kNoEndRecord;
  return result;
}

bool CFirmwareLoader::GetVersion(const wchar_t *path, cstring &version, bool raw)
{
  std::string content;
  if (!ReadImageFile(path, content))
    return false;
  BufferLines lines(content);
  return FindVersion(lines, version, raw);
}

bool CFirmwareLoader::GetVersion(const tstring &path, cstring &version, bool raw)
{
  return GetVersion(path.c_str(), version, raw);
}

bool CFirmwareLoader::GetVersion(std::istream &stream, cstring &version, bool raw)
{
  if (!stream)
    return false;
  StreamLines lines(stream);
  return FindVersion(lines, version, raw);
}

template <class Lines> bool CFirmwareLoader::FindVersion(Lines &lines, cstring &version, bool raw)
{
  TagSearch search;
  std::string_view line;
  while (lines.Next(line)) {
    if (!IsChecksumValid(line))
      return false;
    size_t pos = 1;
    uint32_t type = 0;
    ReadHex(line, pos, 1, type);
    if (type < 1 || type > 3 || line.size() < 12)
      continue;
    uint32_t byteCount = 0;
    uint32_t address = 0;
    ReadHex(line, pos, 2, byteCount);
    ReadHex(line, pos, 2 * static_cast<int>(type + 1), address);
    const int dataCount = static_cast<int>(byteCount) - static_cast<int>(type + 1) - 1;
    std::string_view dataText;
    if (dataCount > 0 && pos < line.size())
      dataText = line.substr(pos, 2 * static_cast<size_t>(dataCount));
    if (FindTag(search, dataText))
      return ExtractVersion(search.text.c_str(), version, raw);
  }
  return false;
}

bool CFirmwareLoader::FindTag(TagSearch &search, std::string_view dataText) const
{
  const size_t tagLength = m_hexTag.size();
  if (tagLength == 0)
    return false;
  const size_t chunk = tagLength / 2 > 0 ? tagLength / 2 : 1;
  // The tag only counts once more than 100 image bytes follow its start, so that a tag at
  // the very end of the data cannot give a version read from beyond it.
  constexpr size_t kMinimumFollowing = 200;
  for (size_t pos = 0; pos < dataText.size(); pos += chunk) {
    const size_t start = search.text.size();
    search.text.append(dataText.substr(pos, chunk));
    for (size_t i = start; i < search.text.size(); ++i)
      if (search.text[i] >= 'a' && search.text[i] <= 'z')
        search.text[i] = static_cast<char>(search.text[i] - 'a' + 'A');
    if (search.found == std::string::npos) {
      search.found = search.text.find(m_hexTag, search.scanFrom);
      if (search.text.size() >= tagLength)
        search.scanFrom = search.text.size() - tagLength + 1;
    }
    if (search.found != std::string::npos && search.text.size() - search.found > kMinimumFollowing &&
        search.text.size() % 2 == 0)
      return true;
  }
  return false;
}

bool CFirmwareLoader::ExtractVersion(const char *text, cstring &version, bool raw)
{
  if (text == nullptr || m_hexTag.empty())
    return false;
  std::string upper = text;
  UpcaseAscii(upper);
  const size_t tag = upper.find(m_hexTag);
  if (tag == std::string::npos)
    return false;
  std::string_view rest = std::string_view(upper).substr(tag + m_hexTag.size());
  if (!raw) {
    if (rest.empty())
      return false;
    // The version ends at the first space byte: a "20" that straddles two bytes is none.
    size_t end = 0;
    while (end + 1 < rest.size() && !(rest[end] == '2' && rest[end + 1] == '0'))
      end += 2;
    if (end + 1 >= rest.size())
      end = rest.size();
    rest = rest.substr(0, end);
  }
  cstring decoded;
  size_t pos = 0;
  for (size_t pair = 0; pair < (rest.size() + 1) / 2; ++pair) {
    uint32_t value = 0;
    ReadHex(rest, pos, 2, value);
    if (value == 0)
      break;
    decoded.push_back(static_cast<char>(value));
  }
  version = std::move(decoded);
  return true;
}

bool CFirmwareLoader::ExtractVersionText(const char *text, cstring &version, bool raw)
{
  if (text == nullptr || m_tag.empty())
    return false;
  std::string upper = text;
  UpcaseAscii(upper);
  UpcaseAscii(m_tag);
  const size_t tag = upper.find(m_tag);
  if (tag == std::string::npos)
    return false;
  std::string rest = upper.substr(tag + m_tag.size());
  if (raw) {
    version = std::move(rest);
    return true;
  }
  const size_t space = rest.find(' ');
  if (space == std::string::npos)
    return false;
  rest.erase(space);
  TrimSpaces(rest);
  version = std::move(rest);
  return true;
}

tstring CFirmwareLoader::GetErrorText(unsigned code)
{
  switch (code) {
  case kSuccess:
    return L"Success";
  case kNoRegions:
    return L"No memory regions have been specified for the selected device";
  case kCannotOpen:
    return L"Could not open the HEX file";
  case kChecksumError:
    return L"Checksum error in HEX file";
  case kShortRecord:
    return L"Short record in HEX file";
  case kNoMatchingRegion:
    return L"There is a record in the HEX file that does not match any of the device's regions";
  case kCannotEnterLoader:
    return L"Unable to put the device into loader";
  case kNoData:
    return L"The HEX file holds no data for the device";
  case kNoEndRecord:
    return L"The HEX file has no end record: it is incomplete";
  case kBootLoaderTooOld:
    return L"BootLoader in the device is too old, the bootloader needs to be upgraded before the firmware "
           L"can be "
           L"upgraded.";
  default:
    return L"An error has occurred while sending the firmware to the device";
  }
}

void CFirmwareLoader::FreeRegions(CMemoryRegion **regions, int count)
{
  if (regions == nullptr)
    return;
  if (count > kMaxRegions)
    count = kMaxRegions;
  for (int i = 0; i < count; ++i)
    delete regions[i];
  for (int i = 0; i < kMaxRegions; ++i)
    regions[i] = nullptr;
}

bool CFirmwareLoader::IsChecksumValid(std::string_view line)
{
  if (line.size() <= 2)
    return false;
  size_t pos = 2;
  uint32_t sum = 0;
  for (size_t i = 0; i < line.size() - 2; i += 2) {
    uint32_t value = 0;
    ReadHex(line, pos, 2, value);
    sum += value;
  }
  return (sum & 0xFF) == 0xFF;
}

uint32_t CFirmwareLoader::ParseHex(const char *&position, int digits)
{
  if (position == nullptr)
    return 0;
  while (*position == ' ')
    ++position;
  const int limit = digits < 8 ? digits : 8;
  uint32_t value = 0;
  for (int read = 0; read < limit; ++read) {
    const int digit = HexValue(*position);
    if (digit < 0)
      break;
    value = (value << 4) | static_cast<uint32_t>(digit);
    ++position;
  }
  return value;
}

// Reads a Motorola S-record firmware image into the memory regions of one kind of device and
// finds the version text that the image carries after a version tag. A subclass per device
// kind names the image file and supplies the regions.
//
// Lines end in LF or CR LF alike. A record whose byte count disagrees with the line, that has
// no data bytes or that runs past the end of its region is refused, an image that stores no
// data at all fails with kNoData, and one without its termination record (S7, S8 or S9) fails
// with kNoEndRecord: a sender never erases a device for either. Reading ends at that record.
// The file must be a regular file; it is opened without blocking.
//
// The version is the image text after the tag up to its first space (raw: all of it), ending
// at a zero byte. A tag followed by 100 image bytes or fewer does not count.
#pragma once

#include "framework/tstring.h"
#include "tasks/memory_region.h"

#include <cstdint>
#include <iosfwd>
#include <string_view>

class CFirmwareLoader
{
public:
  // Entries of a caller's region array.
  static constexpr int kMaxRegions = 10;

  // Results of Load and Read; the senders add theirs.
  enum Result : int
  {
    kSuccess = 0,
    kGeneralError = 1,
    kNoRegions = 2,
    kCannotOpen = 3,
    kChecksumError = 4,
    kShortRecord = 5,
    kNoMatchingRegion = 6,
    kCannotEnterLoader = 7,
    kBootLoaderTooOld = 8,
    // An image without a data record.
    kNoData = 10,
    // An image without its termination record (S7, S8 or S9): cut short.
    kNoEndRecord = 11,
  };

  // hexTag is the tag spelled as two hexadecimal digits per character.
  CFirmwareLoader(const char *hexTag, const char *tag);
  virtual ~CFirmwareLoader();

  virtual const char *GetFileName() = 0;
  // Creates the device's regions with new at regions[*count] onwards (never beyond
  // kMaxRegions) and raises *count by the number added.
  virtual void AddRegions(CMemoryRegion **regions, int *count) = 0;

  int Load(const wchar_t *path, CMemoryRegion **regions, int count);
  int Load(const tstring &path, CMemoryRegion **regions, int count);
  // The image as text, for an image held in memory.
  int Load(std::istream &stream, CMemoryRegion **regions, int count);
  int Read(std::istream &stream, CMemoryRegion **regions, int count);

  bool GetVersion(const wchar_t *path, cstring &version, bool raw);
  bool GetVersion(const tstring &path, cstring &version, bool raw);
  bool GetVersion(std::istream &stream, cstring &version, bool raw);
  bool ExtractVersion(const char *text, cstring &version, bool raw);
  bool ExtractVersionText(const char *text, cstring &version, bool raw);

  static tstring GetErrorText(unsigned code);
  static void FreeRegions(CMemoryRegion **regions, int count);

  static bool IsChecksumValid(std::string_view line);
  // Skips spaces, then reads up to min(digits, 8) hexadecimal digits from a NUL-terminated text.
  static uint32_t ParseHex(const char *&position, int digits);

private:
  struct TagSearch;

  // Lines is a source of lines without their line ends (defined beside the reader).
  template <class Lines> int ReadRecords(Lines &lines, CMemoryRegion **regions, int count);
  template <class Lines> bool FindVersion(Lines &lines, cstring &version, bool raw);
  bool FindTag(TagSearch &search, std::string_view dataText) const;

  cstring m_hexTag;
  cstring m_tag;
};

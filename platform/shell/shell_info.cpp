// SHGetFileInfoW and the system image lists, whose images the layer draws itself.
#include "platform/gdi/dib_section.h"
#include "platform/kernel/file_errors.h"
#include "platform/kernel/user_folders.h"
#include "platform/kernel/utf.h"
#include "shell_ids.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <shellapi.h>
#include <sys/stat.h>
#include <wingdi.h>

namespace aur::shell {

namespace {

// 16x16 images, one character a pixel: '.' is transparent, the rest index kPalette.
constexpr const char *kImages[kImageCount][16] = {
    {// closed folder
     "................", "................", "..kkkkk.........", ".kyyyyyk........", "kyyyyyyykkkkkkk.",
     "kywwwwwwwwwwwwyk", "kywyyyyyyyyyyyok", "kywyyyyyyyyyyyok", "kywyyyyyyyyyyyok", "kywyyyyyyyyyyyok",
     "kywyyyyyyyyyyyok", "kywyyyyyyyyyyyok", "kyoooooooooooook", "kkkkkkkkkkkkkkkk", "................",
     "................"},
    {// open folder
     "................", "................", "..kkkkk.........", ".kyyyyyk........", "kyyyyyyykkkkkk..",
     "kywwwwwwwwwwwyk.", "kyw..kkkkkkkkkkk", "kyw.kwwwwwwwwwwk", "kywkwyyyyyyyyyok", "kyokwyyyyyyyyok.",
     "kykwyyyyyyyyyok.", "kykwyyyyyyyyok..", "kkwyyyyyyyyyok..", "kkoooooooook....", "kkkkkkkkkkkkk...",
     "................"},
    {// home
     "................", ".......kk.......", "......krrk..kk..", ".....krrrrk.kk..", "....krrrrrrkkk..",
     "...krrrrrrrrkk..", "..krrrrrrrrrrk..", ".kkkkkkkkkkkkkk.", "..kwwwwwwwwwwk..", "..kwbbwwwwkkwk..",
     "..kwbbwwwwkokwk.", "..kwwwwwwwkokk..", "..kwwwwwwwkokk..", "..kwwwwwwwkokk..", "..kkkkkkkkkkkk..",
     "................"},
    {// desktop
     "................", ".kkkkkkkkkkkkkk.", ".kbbbbbbbbbbbbk.", ".kbccccccccccbk.", ".kbccccccccccbk.",
     ".kbccccccccccbk.", ".kbccccccccccbk.", ".kbccccccccccbk.", ".kbccccccccccbk.", ".kbbbbbbbbbbbbk.",
     ".kkkkkkkkkkkkkk.", "......kggk......", "......kggk......", "....kkkkkkkk....", "....kggggggk....",
     "....kkkkkkkk...."},
    {// drive
     "................", "................", "................", "................", "..kkkkkkkkkkkk..",
     ".kwwwwwwwwwwwwk.", "kwggggggggggggok", "kwggggggggggggok", "kgggggggggggggok", "kggggggggg..g.ok",
     "kgggggggggggggok", "kooooooooooooook", ".kkkkkkkkkkkkkk.", "................", "................",
     "................"},
    {// document
     "................", "..kkkkkkkkk.....", "..kwwwwwwwkk....", "..kwwwwwwwkwk...", "..kwkkkkwwkkkk..",
     "..kwwwwwwwwwwk..", "..kwkkkkkkkwwk..", "..kwwwwwwwwwwk..", "..kwkkkkkkkwwk..", "..kwwwwwwwwwwk..",
     "..kwkkkkkkkwwk..", "..kwwwwwwwwwwk..", "..kwkkkkkwwwwk..", "..kwwwwwwwwwwk..", "..kkkkkkkkkkkk..",
     "................"},
};

// '.' has no case of its own and falls to the default, which has to stay equal to kKey. A letter
// missing from the switch would therefore be drawn as transparent.
COLORREF PaletteColour(char c)
{
  switch (c) {
  case 'k':
    return RGB(64, 64, 64);
  case 'y':
    return RGB(255, 219, 99);
  case 'o':
    return RGB(206, 150, 24);
  case 'w':
    return RGB(255, 255, 255);
  case 'r':
    return RGB(192, 48, 32);
  case 'b':
    return RGB(0, 0, 128);
  case 'c':
    return RGB(0, 128, 128);
  case 'g':
    return RGB(192, 192, 192);
  default:
    return RGB(255, 0, 255);
  }
}

// ImageList_AddMasked turns pixels of this colour into the mask, so no visible palette entry may
// use it.
constexpr COLORREF kKey = RGB(255, 0, 255);

// One image at a scale of 1 or 2, as a bitmap whose transparent pixels are the key colour.
HBITMAP DrawImage(int image, int scale)
{
  const int size = 16 * scale;
  void *bits = nullptr;
  // Rows run from the top down, so the first string of an image is the first row in memory.
  HBITMAP bitmap = aur::platform::gdi::CreateTopDownDibSection(nullptr, size, size, &bits);
  if (!bitmap || !bits)
    return bitmap;
  auto *pixels = static_cast<DWORD *>(bits);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // The integer division repeats each source pixel: at scale 2, x values 0 and 1 both read
      // column 0, and 30 and 31 read column 15.
      const COLORREF colour = PaletteColour(kImages[image][y / scale][x / scale]);
      // A COLORREF holds red in its low byte, a 32-bit DIB pixel holds blue there, so the channels
      // are rearranged: 'y' (255, 219, 99) is stored as 0x00FFDB63.
      pixels[y * size + x] = (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
    }
  return bitmap;
}

// Images are added in SystemImage order, which is what makes an enum value usable as an index into
// the list. Reordering kImages or the enum alone would show the wrong pictures.
HIMAGELIST MakeList(int scale)
{
  const int size = 16 * scale;
  HIMAGELIST list = ::ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, kImageCount, 0);
  if (!list)
    return nullptr;
  for (int image = 0; image < kImageCount; ++image) {
    // The image list keeps its own copy of the pixels, so the bitmap is deleted in each round.
    HBITMAP bitmap = DrawImage(image, scale);
    ::ImageList_AddMasked(list, bitmap, kKey);
    ::DeleteObject(bitmap);
  }
  return list;
}

// The order of the tests decides: the special folders come before the plain one, and home before
// the desktop folder, so a desktop folder set to home shows the home image. A path that stat
// cannot reach counts as a document, and open changes only plain folders.
int ImageOfPath(const std::string &path, bool desktopRoot, bool open)
{
  if (desktopRoot)
    return kImageDesktop;
  struct stat st
  {
  };
  if (::stat(path.c_str(), &st) != 0)
    return kImageDocument;
  if (!S_ISDIR(st.st_mode))
    return kImageDocument;
  if (path == "/")
    return kImageDrive;
  if (path == aur::platform::HomeFolder())
    return kImageHome;
  if (path == DesktopFolderPath())
    return kImageDesktop;
  return open ? kImageOpenFolder : kImageFolder;
}

} // namespace

// Both sizes are built together on the first call, 16 pixels at index 0 and 32 at index 1, and are
// not destroyed here. Later calls get the same handle, so callers may compare or keep it but must
// not destroy it.
HIMAGELIST SystemImageList(bool small)
{
  static std::once_flag once;
  static HIMAGELIST lists[2] = {};
  std::call_once(once, [] {
    lists[0] = MakeList(1);
    lists[1] = MakeList(2);
  });
  return lists[small ? 0 : 1];
}

} // namespace aur::shell

using namespace aur::shell;

// First finds the path and display name, from an item list or a path string, then checks that the
// path exists, then fills what the flags ask for. The answer is 0 for failure, the image list
// handle when SHGFI_SYSICONINDEX is set, and 1 otherwise.
extern "C" DWORD_PTR WINAPI SHGetFileInfoW(LPCWSTR pszPath, DWORD dwFileAttributes, SHFILEINFOW *psfi,
                                           UINT cbFileInfo, UINT uFlags)
{
  // A null psfi is allowed for callers that want just the return value; its size is then not
  // looked at.
  if (!pszPath || (psfi && cbFileInfo < sizeof(SHFILEINFOW)))
    return 0;
  std::string path;
  bool desktopRoot = false;
  std::wstring displayName;
  if (uFlags & SHGFI_PIDL) {
    // With SHGFI_PIDL the path argument is really a pointer to an item list, read as starting at
    // the Desktop.
    const auto *pidl = reinterpret_cast<LPCITEMIDLIST>(pszPath);
    std::vector<ItemId> items;
    // ResolvePath keeps its items to itself, so the list is parsed here as well: the last item's
    // kind decides below where the display name comes from.
    if (!ParseIds(pidl, items) || !ResolvePath(std::string(), true, pidl, path))
      return 0;
    desktopRoot = items.empty();
    if (desktopRoot)
      displayName = L"Desktop";
    else if (items.back().kind == kNameItem)
      displayName = aur::platform::Utf8ToUtf16(items.back().name);
    else
      displayName = DisplayNameOfPath(path);
  } else {
    if (!aur::platform::NarrowPath(pszPath, path))
      return 0;
    displayName = DisplayNameOfPath(path);
  }
  struct stat st
  {
  };
  const bool exists = ::stat(path.c_str(), &st) == 0;
  // A missing path fails unless the caller's attributes stand in for it. The Desktop is answered
  // even when its folder is not on disk.
  if (!exists && !(uFlags & SHGFI_USEFILEATTRIBUTES) && !desktopRoot)
    return 0;
  // The icon fields, attributes and type name are reset, but szDisplayName keeps its old content
  // unless SHGFI_DISPLAYNAME is set.
  if (psfi) {
    psfi->hIcon = nullptr;
    psfi->iIcon = 0;
    psfi->dwAttributes = 0;
    psfi->szTypeName[0] = 0;
    if (uFlags & SHGFI_DISPLAYNAME) {
      // A long name is cut to MAX_PATH - 1 characters, which leaves room for the terminator.
      const size_t length = std::min<size_t>(displayName.size(), MAX_PATH - 1);
      std::copy(displayName.begin(), displayName.begin() + static_cast<ptrdiff_t>(length),
                psfi->szDisplayName);
      psfi->szDisplayName[length] = 0;
    }
  }
  if (uFlags & SHGFI_SYSICONINDEX) {
    int image = ImageOfPath(path, desktopRoot, (uFlags & SHGFI_OPENICON) != 0);
    // The caller's attributes count only for a path that does not exist; an existing one keeps the
    // image found from the disk, even with SHGFI_USEFILEATTRIBUTES.
    if (!exists && (uFlags & SHGFI_USEFILEATTRIBUTES))
      image = (dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                  ? ((uFlags & SHGFI_OPENICON) ? kImageOpenFolder : kImageFolder)
                  : kImageDocument;
    if (psfi)
      psfi->iIcon = image;
    return reinterpret_cast<DWORD_PTR>(SystemImageList((uFlags & SHGFI_SMALLICON) != 0));
  }
  return 1;
}

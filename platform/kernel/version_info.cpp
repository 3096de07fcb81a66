// Version resources: GetFileVersionInfoW copies one out of a module or file, VerQueryValueW walks
// its tree of nodes (resource_directory.h gives the layout).
//
// The block holds its text as UTF-16, and VerQueryValueW hands out WCHAR text pointing into the
// caller's copy. So, as Windows does for its narrow texts, the copy is larger than the
// resource: after the block (padded to 4 bytes) come a signature and a widened image of it in
// which the text value at block offset o, n units long, is n WCHARs at offset 2o.
#include "errhandlingapi.h"
#include "libloaderapi.h"
#include "module_file.h"
#include "module_table.h"
#include "resource_section.h"
#include "resource_text.h"
#include "utf.h"
#include "winerror.h"
#include "winver.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace aur::platform;

namespace {

// The version resource of the file, from the loaded module when the file is one.
bool ReadVersionResource(LPCWSTR fileName, std::vector<unsigned char> &out)
{
  std::string path;
  if (!fileName || !Utf16ToUtf8(fileName, path, true) || path.empty()) {
    SetLastError(fileName && *fileName ? ERROR_INVALID_NAME : ERROR_INVALID_PARAMETER);
    return false;
  }
  char resolved[PATH_MAX];
  if (!realpath(path.c_str(), resolved)) {
    SetLastError(errno == ENOENT   ? ERROR_FILE_NOT_FOUND
                 : errno == EACCES ? ERROR_ACCESS_DENIED
                                   : ERROR_PATH_NOT_FOUND);
    return false;
  }
  ResourceSection section;
  MappedModuleFile file;
  if (!LoadedModuleResources(resolved, section)) {
    if (DWORD error = file.Open(resolved)) {
      SetLastError(error);
      return false;
    }
    if (!file.Section() || !section.Attach(file.Section(), file.SectionSize())) {
      SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
      return false;
    }
  }
  const res::Entry *entry = nullptr;
  if (DWORD error = section.Find(ResourceKey::From(RT_VERSION), ResourceKey::Id(VS_VERSION_INFO),
                                 MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), false, entry)) {
    SetLastError(error);
    return false;
  }
  const auto *data = static_cast<const unsigned char *>(section.Data(*entry));
  // VerQueryValueW knows the block only by the length in its root node, so that length must
  // lie within the data handed out: a damaged file is refused here.
  WORD rootLength = 0;
  if (entry->dataSize >= 8)
    std::memcpy(&rootLength, data, sizeof rootLength);
  if (rootLength < 8 || rootLength > entry->dataSize) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  out.assign(data, data + rootLength);
  return true;
}

WORD ReadWord(const unsigned char *at)
{
  WORD value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

size_t Align4(size_t offset)
{
  return (offset + 3) & ~size_t(3);
}

// One node of the tree: its key, value and children, checked against the room it has.
struct Node
{
  static constexpr size_t kHeader = 6; // length, value length, type

  const unsigned char *start = nullptr;
  bool text = false;
  size_t length = 0;
  std::wstring key;
  const unsigned char *value = nullptr;
  size_t valueBytes = 0;
  UINT valueLength = 0;
  size_t childrenOffset = 0;

  bool Parse(const unsigned char *at, size_t room)
  {
    if (room < 8)
      return false;
    start = at;
    length = ReadWord(at);
    const WORD declaredValue = ReadWord(at + 2);
    text = ReadWord(at + 4) == 1;
    if (length < 8 || length > room)
      return false;
    size_t used = 0;
    if (!ReadUtf16Text(at + kHeader, length - kHeader, key, used))
      return false;
    size_t offset = Align4(kHeader + used);
    valueBytes = text ? size_t(declaredValue) * 2 : declaredValue;
    valueLength = declaredValue;
    if (offset > length || valueBytes > length - offset)
      return false;
    value = at + offset;
    childrenOffset = std::min(Align4(offset + valueBytes), length);
    return true;
  }
};

constexpr char kWideSignature[4] = {'A', 'U', 'W', '2'};

size_t WideImageOffset(size_t blockLength)
{
  return Align4(blockLength) + sizeof kWideSignature;
}

size_t CopySize(size_t blockLength)
{
  return WideImageOffset(blockLength) + 2 * blockLength;
}

// Writes the widened text values of node and its children into the image after the block.
void WidenTexts(unsigned char *root, const Node &node)
{
  unsigned char *image = root + WideImageOffset(ReadWord(root));
  if (node.text && node.valueLength) {
    const size_t at = 2 * static_cast<size_t>(node.value - root);
    const std::wstring value = WidenUtf16(node.value, node.valueLength);
    std::memcpy(image + at, value.data(), value.size() * sizeof(wchar_t));
  }
  for (size_t offset = node.childrenOffset; offset < node.length;) {
    Node child;
    if (!child.Parse(node.start + offset, node.length - offset))
      break;
    WidenTexts(root, child);
    offset = Align4(offset + child.length);
  }
}

} // namespace

DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle)
{
  if (lpdwHandle)
    *lpdwHandle = 0;
  std::vector<unsigned char> block;
  if (!ReadVersionResource(lptstrFilename, block))
    return 0;
  return static_cast<DWORD>(CopySize(block.size()));
}

BOOL WINAPI GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData)
{
  if (!lpData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<unsigned char> block;
  if (!ReadVersionResource(lptstrFilename, block))
    return FALSE;
  // A cut-off copy would send VerQueryValueW past the caller's buffer: refuse it.
  const size_t rootLength = block.size();
  if (dwLen < CopySize(rootLength)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto *copy = static_cast<unsigned char *>(lpData);
  std::memset(copy, 0, CopySize(rootLength));
  std::memcpy(copy, block.data(), rootLength);
  std::memcpy(copy + Align4(rootLength), kWideSignature, sizeof kWideSignature);
  Node root;
  if (root.Parse(copy, rootLength))
    WidenTexts(copy, root);
  return TRUE;
}

BOOL WINAPI VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID *lplpBuffer, PUINT puLen)
{
  if (!pBlock || !lpSubBlock || !lplpBuffer || !puLen) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto *root = static_cast<const unsigned char *>(pBlock);
  Node node;
  if (!node.Parse(root, ReadWord(root))) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  std::wstring_view path(lpSubBlock);
  while (!path.empty()) {
    const size_t skip = path.find_first_not_of(L'\\');
    if (skip == std::wstring_view::npos)
      break;
    path.remove_prefix(skip);
    const std::wstring_view component = path.substr(0, path.find(L'\\'));
    path.remove_prefix(component.size());
    bool found = false;
    size_t offset = node.childrenOffset;
    const unsigned char *parent = node.start;
    const size_t parentLength = node.length;
    while (offset < parentLength) {
      Node child;
      if (!child.Parse(parent + offset, parentLength - offset))
        break;
      if (CompareNoCase(child.key, component) == 0) {
        node = child;
        found = true;
        break;
      }
      offset = Align4(offset + child.length);
    }
    if (!found) {
      SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
      return FALSE;
    }
  }
  const unsigned char *value = node.value;
  if (node.text) {
    // Text is handed out from the widened image, which only GetFileVersionInfoW writes.
    const size_t rootLength = ReadWord(root);
    if (std::memcmp(root + Align4(rootLength), kWideSignature, sizeof kWideSignature) != 0) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    value = root + WideImageOffset(rootLength) + 2 * static_cast<size_t>(node.value - root);
  }
  *lplpBuffer = const_cast<unsigned char *>(value);
  *puLen = node.valueLength;
  return TRUE;
}

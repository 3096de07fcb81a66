// The layer's item identifiers. An item is cb (2 bytes), a kind byte and a UTF-8 name: kind
// 'P' is a Desktop item and holds an absolute path, kind 'N' is an entry of its parent folder
// and holds the entry's file name. The Desktop itself is the empty list.
#pragma once

#include "commctrl.h"
#include "shlobj.h"

#include <string>
#include <vector>

namespace aur::shell {

constexpr BYTE kPathItem = 'P';
constexpr BYTE kNameItem = 'N';

struct ItemId
{
  BYTE kind = 0;
  std::string name;
};

IMalloc &Allocator();

// The items of a list; false when an item is malformed (shorter than its header or of an
// unknown kind).
bool ParseIds(LPCITEMIDLIST list, std::vector<ItemId> &items);
// A new one-item list from the shell allocator.
LPITEMIDLIST MakeItem(BYTE kind, const std::string &name);

// The file-system path of a list relative to a folder ("" for the Desktop): the Desktop's
// items start with a path, a folder's with a name. False for a malformed list.
bool ResolvePath(const std::string &folder, bool desktop, LPCITEMIDLIST list, std::string &path);

// The Desktop's fixed items: home, the user-dirs folders that exist, the file-system root; then
// come the folders inside the desktop folder (DesktopFolderEntries), in name order.
std::vector<std::string> DesktopEntries();
std::vector<std::string> DesktopFolderEntries();
std::string DesktopFolderPath();
// "File System" for the root, "Home" for the home folder, else the last component.
std::wstring DisplayNameOfPath(const std::string &path);
std::string JoinPath(const std::string &folder, const std::string &name);
bool IsDirectory(const std::string &path);

// The system image list and the image of a path (a folder's open image when asked).
enum SystemImage : int
{
  kImageFolder = 0,
  kImageOpenFolder = 1,
  kImageHome = 2,
  kImageDesktop = 3,
  kImageDrive = 4,
  kImageDocument = 5,
  kImageCount = 6,
};
HIMAGELIST SystemImageList(bool small);

// A context menu for one item of a folder.
HRESULT CreateItemMenu(const std::string &path, bool canRename, REFIID riid, void **ppv);

} // namespace aur::shell

/*
 * Drives the shell's folders, item lists, file information and context menus through their public
 * calls, over a temporary home on the real file system. Each test makes its CTempHome first and
 * fills it before asking the shell for folders. Sorted and Names list a folder, DisplayName asks
 * for one item's name, and Bind opens a folder below Documents. Several lists are written out as
 * bytes, which ties the tests to the item layout of cb, kind and name. Lists received from the
 * shell are released with ILFree and COM objects with Release.
 */
#include "tests/support/gdi_canvas.h"
#include "tests/support/temp_home.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <shellapi.h>
#include <shlobj.h>
#include <string>
#include <vector>
#include <windows.h>

namespace {

using aur::testing::CTempHome;

// Lets a unique_ptr hold a COM reference: at the end of its scope it gives up one count instead of
// deleting the object.
struct Released
{
  void operator()(IUnknown *object) const
  {
    if (object)
      object->Release();
  }
};

// Widens byte by byte, which is right only for ASCII; the accented name in the rename test is
// therefore written as a wide literal.
std::wstring Wide(const std::string &text)
{
  return std::wstring(text.begin(), text.end());
}

// A failure becomes a visible text, so a comparison in a test fails with a readable value instead
// of stopping the run.
std::wstring DisplayName(IShellFolder *folder, LPCITEMIDLIST item, SHGDNF flags)
{
  STRRET name{};
  if (FAILED(folder->GetDisplayNameOf(item, flags, &name)) || name.uType != STRRET_WSTR)
    return L"<failed>";
  std::wstring text = name.pOleStr;
  // The caller owns the returned string. ILFree hands the pointer to the shell allocator without
  // reading it as a list, so it serves for a string too.
  ILFree(reinterpret_cast<LPITEMIDLIST>(name.pOleStr));
  return text;
}

// The items of a folder's enumeration in the folder's own order.
std::vector<LPITEMIDLIST> Sorted(IShellFolder *folder, SHCONTF flags)
{
  // The caller owns the returned items and frees each with ILFree. A failed enumeration gives an
  // empty vector.
  std::vector<LPITEMIDLIST> items;
  IEnumIDList *list = nullptr;
  if (FAILED(folder->EnumObjects(nullptr, flags, &list)) || !list)
    return items;
  LPITEMIDLIST item = nullptr;
  // The fetched count may be null because one item is asked for at a time.
  while (list->Next(1, &item, nullptr) == S_OK)
    items.push_back(item);
  list->Release();
  std::stable_sort(items.begin(), items.end(), [folder](LPITEMIDLIST a, LPITEMIDLIST b) {
    // CompareIDs puts a signed result in the low 16 bits. A result of -1 arrives as 0xFFFF, or
    // 65535, and is negative again only after the cast to short.
    return static_cast<short>(HRESULT_CODE(folder->CompareIDs(0, a, b))) < 0;
  });
  return items;
}

std::vector<std::wstring> Names(IShellFolder *folder, SHCONTF flags)
{
  std::vector<std::wstring> names;
  for (LPITEMIDLIST item : Sorted(folder, flags)) {
    names.push_back(DisplayName(folder, item, SHGDN_NORMAL));
    ILFree(item);
  }
  return names;
}

// The path is relative to the folder of CSIDL_PERSONAL, Documents in these tests, and "" opens
// that folder itself. The caller owns the returned reference, which stays null when binding fails.
IShellFolder *Bind(IShellFolder *desktop, const std::string &path)
{
  PIDLIST_ABSOLUTE top = nullptr;
  IShellFolder *folder = nullptr;
  // Desktop item for the home folder, then one name item per component.
  EXPECT_TRUE(SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_PERSONAL, &top)));
  LPITEMIDLIST list = top;
  std::string rest = path;
  while (!rest.empty()) {
    // Takes one component a round: "beta/inner" gives "beta" and leaves "inner", which has no
    // slash and ends the loop.
    const size_t slash = rest.find('/');
    const std::string part = rest.substr(0, slash);
    rest = slash == std::string::npos ? "" : rest.substr(slash + 1);
    // Three header bytes, the name and two zero bytes as the list's terminator. Only the low byte
    // of cb is written, which limits a component to 252 bytes; "beta" gives 7.
    std::vector<BYTE> item(3 + part.size() + 2, 0);
    item[0] = static_cast<BYTE>(3 + part.size());
    item[2] = 'N';
    std::copy(part.begin(), part.end(), item.begin() + 3);
    LPITEMIDLIST longer = ILCombine(list, reinterpret_cast<LPCITEMIDLIST>(item.data()));
    // ILCombine copies both parts, so the shorter list is freed before the longer one takes its
    // place.
    ILFree(list);
    list = longer;
  }
  EXPECT_EQ(desktop->BindToObject(list, nullptr, IID_IShellFolder, reinterpret_cast<void **>(&folder)), S_OK);
  ILFree(list);
  return folder;
}

// Of the user folders only Documents is expected, since those that do not exist are left out. The
// folders inside the desktop folder follow the fixed ones, even though "Alpha" would sort before
// them by name.
TEST(ShellNamespace, DesktopHoldsHomeTheUserFoldersAndTheFileSystemInOrder)
{
  CTempHome home;
  home.MakeFolder("Desktop/zeta");
  home.MakeFolder("Desktop/Alpha");
  home.MakeFile("Desktop/notes.txt");
  IShellFolder *desktop = nullptr;
  ASSERT_EQ(SHGetDesktopFolder(&desktop), S_OK);
  std::unique_ptr<IShellFolder, Released> keep(desktop);
  // The fixed folders first, then the folders on the desktop; the desktop folder itself is the
  // Desktop.
  EXPECT_EQ(Names(desktop, SHCONTF_FOLDERS),
            (std::vector<std::wstring>{L"Home", L"Documents", L"File System", L"Alpha", L"zeta"}));
  // The file notes.txt stays out even when non-folders are asked for: the Desktop lists folders
  // only.
  EXPECT_TRUE(Names(desktop, SHCONTF_NONFOLDERS).empty());

  // In this order item 0 is home, 2 the file-system root and 3 the folder Alpha, as the checks
  // below rely on.
  std::vector<LPITEMIDLIST> items = Sorted(desktop, SHCONTF_FOLDERS);
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(DisplayName(desktop, items[0], SHGDN_FORPARSING), Wide(home.Root()));
  EXPECT_EQ(DisplayName(desktop, items[2], SHGDN_FORPARSING), L"/");
  EXPECT_EQ(DisplayName(desktop, items[3], SHGDN_FORPARSING), Wide(home.Path("Desktop/Alpha")));
  // The value goes in as the question and comes back as the answer: the stream and rename bits are
  // asked for and must come back cleared.
  SFGAOF attributes = SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_STREAM | SFGAO_CANRENAME;
  EXPECT_EQ(desktop->GetAttributesOf(1, const_cast<PCUITEMID_CHILD_ARRAY>(&items[0]), &attributes), S_OK);
  EXPECT_EQ(attributes,
            static_cast<SFGAOF>(SFGAO_FOLDER | SFGAO_FILESYSTEM)); // fixed folders are not renamed
  // Canonical comparison tells the computer folder apart from the others.
  PIDLIST_ABSOLUTE drives = nullptr;
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives), S_OK);
  // A code of 0 means the same item, so the computer folder and the "File System" item have to
  // match.
  EXPECT_EQ(HRESULT_CODE(desktop->CompareIDs(SHCIDS_CANONICALONLY, drives, items[2])), 0);
  EXPECT_NE(HRESULT_CODE(desktop->CompareIDs(SHCIDS_CANONICALONLY, drives, items[0])), 0);
  PIDLIST_ABSOLUTE network = nullptr;
  // There is no network folder: the call fails and leaves the pointer null.
  EXPECT_TRUE(FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_COMPUTERSNEARME, &network)));
  EXPECT_EQ(network, nullptr);
  ILFree(drives);
  for (LPITEMIDLIST item : items)
    ILFree(item);
}

TEST(ShellNamespace, FolderListsSubfoldersWithoutFilesOrHiddenOnesAndTellsAttributes)
{
  CTempHome home;
  // The inner folder gives beta a subfolder while Alpha has none, which is what tells their
  // attributes apart below.
  home.MakeFolder("Documents/beta/inner");
  home.MakeFolder("Documents/Alpha");
  home.MakeFolder("Documents/.hidden");
  home.MakeFile("Documents/archive.zip");
  IShellFolder *desktop = nullptr;
  ASSERT_EQ(SHGetDesktopFolder(&desktop), S_OK);
  std::unique_ptr<IShellFolder, Released> keepDesktop(desktop);
  std::unique_ptr<IShellFolder, Released> documents(Bind(desktop, ""));
  ASSERT_TRUE(documents);
  EXPECT_EQ(Names(documents.get(), SHCONTF_FOLDERS), (std::vector<std::wstring>{L"Alpha", L"beta"}));
  // Folders sort before files, so "archive.zip" comes last although its name would place it before
  // "beta".
  EXPECT_EQ(Names(documents.get(), SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN),
            (std::vector<std::wstring>{L".hidden", L"Alpha", L"beta", L"archive.zip"}));

  // Without SHCONTF_INCLUDEHIDDEN the dot folder is absent, leaving Alpha, beta and archive.zip as
  // items 0, 1 and 2.
  std::vector<LPITEMIDLIST> items = Sorted(documents.get(), SHCONTF_FOLDERS | SHCONTF_NONFOLDERS);
  ASSERT_EQ(items.size(), 3u);
  const SFGAOF asked = SFGAO_FOLDER | SFGAO_STREAM | SFGAO_HASSUBFOLDER | SFGAO_FILESYSTEM | SFGAO_CANRENAME;
  // GetAttributesOf overwrites its argument, so each item needs its own copy of the question.
  SFGAOF alpha = asked, beta = asked, zip = asked;
  documents->GetAttributesOf(1, const_cast<PCUITEMID_CHILD_ARRAY>(&items[0]), &alpha);
  documents->GetAttributesOf(1, const_cast<PCUITEMID_CHILD_ARRAY>(&items[1]), &beta);
  documents->GetAttributesOf(1, const_cast<PCUITEMID_CHILD_ARRAY>(&items[2]), &zip);
  EXPECT_EQ(alpha, static_cast<SFGAOF>(SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_CANRENAME));
  EXPECT_EQ(beta,
            static_cast<SFGAOF>(SFGAO_FOLDER | SFGAO_HASSUBFOLDER | SFGAO_FILESYSTEM | SFGAO_CANRENAME));
  EXPECT_EQ(zip, static_cast<SFGAOF>(SFGAO_STREAM | SFGAO_FILESYSTEM | SFGAO_CANRENAME));
  EXPECT_EQ(DisplayName(documents.get(), items[1], SHGDN_FORPARSING), Wide(home.Path("Documents/beta")));
  for (LPITEMIDLIST item : items)
    ILFree(item);

  IShellFolder *missing = nullptr;
  // The item is well formed, cb 5 for the header and two dots, so it is the name ".." that has to
  // be refused.
  const BYTE up[] = {5, 0, 'N', '.', '.', 0, 0};
  EXPECT_EQ(documents->BindToObject(reinterpret_cast<LPCITEMIDLIST>(up), nullptr, IID_IShellFolder,
                                    reinterpret_cast<void **>(&missing)),
            E_INVALIDARG);
  EXPECT_EQ(missing, nullptr);
}

TEST(ShellNamespace, RenamingMovesOneEntryAndNeverReplacesOrEscapes)
{
  CTempHome home;
  home.MakeFolder("Documents/old");
  home.MakeFolder("Documents/taken");
  // A file inside the taken folder shows afterwards that the refused rename left its contents
  // alone.
  home.MakeFile("Documents/taken/keep.txt", "kept");
  IShellFolder *desktop = nullptr;
  ASSERT_EQ(SHGetDesktopFolder(&desktop), S_OK);
  std::unique_ptr<IShellFolder, Released> keepDesktop(desktop);
  std::unique_ptr<IShellFolder, Released> documents(Bind(desktop, ""));
  ASSERT_TRUE(documents);
  // Hand-written item for "old": cb 6 covers the three header bytes and three letters, and two
  // zero bytes end the list.
  const BYTE old[] = {6, 0, 'N', 'o', 'l', 'd', 0, 0};
  const auto *item = reinterpret_cast<PCUITEMID_CHILD>(old);

  struct Case
  {
    const wchar_t *name;
    HRESULT expected;
  };
  // An existing target has its own error; a separator, a step upwards and an empty name are
  // invalid names.
  for (const Case &c : {Case{L"taken", HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS)},
                        Case{L"../outside", HRESULT_FROM_WIN32(ERROR_INVALID_NAME)},
                        Case{L"a/b", HRESULT_FROM_WIN32(ERROR_INVALID_NAME)},
                        Case{L"..", HRESULT_FROM_WIN32(ERROR_INVALID_NAME)},
                        Case{L"", HRESULT_FROM_WIN32(ERROR_INVALID_NAME)}}) {
    // Starts as a non-null value, so the check below proves that a failed call clears the result.
    PITEMID_CHILD renamed = reinterpret_cast<PITEMID_CHILD>(1);
    EXPECT_EQ(documents->SetNameOf(nullptr, item, c.name, SHGDN_INFOLDER, &renamed), c.expected) << c.name;
    EXPECT_EQ(renamed, nullptr);
  }
  // After all refusals nothing has moved; "../outside" would have landed directly in the home
  // folder.
  EXPECT_TRUE(std::filesystem::is_directory(home.Path("Documents/old")));
  EXPECT_TRUE(std::filesystem::exists(home.Path("Documents/taken/keep.txt")));
  EXPECT_FALSE(std::filesystem::exists(home.Path("outside")));

  PITEMID_CHILD renamed = nullptr;
  // The accented letter is one UTF-16 unit here and the two UTF-8 bytes c3 a4 in the file name
  // checked below.
  ASSERT_EQ(documents->SetNameOf(nullptr, item, L"Ren\u00e4med", SHGDN_INFOLDER, &renamed), S_OK);
  EXPECT_FALSE(std::filesystem::exists(home.Path("Documents/old")));
  EXPECT_TRUE(std::filesystem::is_directory(home.Path("Documents/Ren\xc3\xa4med")));
  // The rename returns a new item that carries the new name. It belongs to the caller, who frees
  // it.
  EXPECT_EQ(DisplayName(documents.get(), renamed, SHGDN_NORMAL), L"Ren\u00e4med");
  ILFree(renamed);
}

TEST(ShellNamespace, PathsOfIdListsAndFileInformation)
{
  CTempHome home;
  home.MakeFolder("Documents/sub");
  home.MakeFile("Documents/note.txt");
  // Starts with old text so that a call that succeeds without writing the path is noticed.
  WCHAR path[MAX_PATH] = L"stale";
  PIDLIST_ABSOLUTE root = nullptr;
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &root), S_OK);
  // The Desktop is the empty list: nothing but the two-byte terminator. Its path is still the
  // desktop folder on disk.
  EXPECT_EQ(ILGetSize(root), 2u);
  ASSERT_TRUE(SHGetPathFromIDListW(root, path));
  EXPECT_EQ(std::wstring(path), Wide(home.Path("Desktop")));
  // A cb of 2 is shorter than the three-byte header, so the list is malformed and has no path.
  const BYTE malformed[] = {2, 0, 'N', 0, 0};
  EXPECT_FALSE(SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(malformed), path));

  PIDLIST_ABSOLUTE documents = nullptr;
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_PERSONAL, &documents), S_OK);
  const BYTE sub[] = {6, 0, 'N', 's', 'u', 'b', 0, 0};
  // The combined list is a separate copy, which is why all three lists are freed at the end.
  PIDLIST_ABSOLUTE full = ILCombine(documents, reinterpret_cast<LPCITEMIDLIST>(sub));
  ASSERT_TRUE(SHGetPathFromIDListW(full, path));
  EXPECT_EQ(std::wstring(path), Wide(home.Path("Documents/sub")));

  SHFILEINFOW info{};
  // With SHGFI_SYSICONINDEX the return value is the image list, and the index into it arrives in
  // iIcon.
  const auto list = reinterpret_cast<HIMAGELIST>(
      SHGetFileInfoW(reinterpret_cast<LPCWSTR>(full), 0, &info, sizeof info,
                     SHGFI_PIDL | SHGFI_DISPLAYNAME | SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(std::wstring(info.szDisplayName), L"sub");
  int cx = 0, cy = 0;
  ImageList_GetIconSize(list, &cx, &cy);
  EXPECT_EQ(cx, 16);
  EXPECT_EQ(cy, 16);
  // One image for each SystemImage value, up to kImageCount.
  EXPECT_EQ(ImageList_GetImageCount(list), 6);
  const int closed = info.iIcon;
  // The same folder asked for with SHGFI_OPENICON must get another index into the list.
  SHGetFileInfoW(reinterpret_cast<LPCWSTR>(full), 0, &info, sizeof info,
                 SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_OPENICON);
  EXPECT_NE(info.iIcon, closed);
  // The closed folder drawn from the list: its tab at the top, its key colour transparent.
  aur::test::Canvas canvas(16, 16, RGB(255, 255, 255));
  // The canvas starts white, so a transparent pixel reads as white. The points follow the closed
  // folder's rows: row 2 has '.' at column 0 and 'k' at column 2, row 6 has 'y' at column 5, and
  // row 13 is all 'k'.
  ASSERT_TRUE(ImageList_Draw(list, closed, canvas.dc(), 0, 0, ILD_NORMAL));
  EXPECT_EQ(canvas.At(0, 2), RGB(255, 255, 255));
  EXPECT_EQ(canvas.At(2, 2), RGB(64, 64, 64));
  EXPECT_EQ(canvas.At(15, 4), RGB(255, 255, 255));
  EXPECT_EQ(canvas.At(5, 6), RGB(255, 219, 99));
  EXPECT_EQ(canvas.At(0, 13), RGB(64, 64, 64));
  EXPECT_EQ(canvas.At(0, 15), RGB(255, 255, 255));

  struct Case
  {
    std::wstring path;
    const wchar_t *name;
  };
  std::vector<int> icons;
  for (const Case &c : {Case{L"/", L"File System"}, Case{Wide(home.Root()), L"Home"},
                        Case{Wide(home.Path("Documents/note.txt")), L"note.txt"},
                        Case{Wide(home.Path("Desktop")), L"Desktop"}}) {
    // These are plain path strings without SHGFI_PIDL, and the handle must still be the one
    // returned for the item list above.
    EXPECT_EQ(SHGetFileInfoW(c.path.c_str(), 0, &info, sizeof info,
                             SHGFI_DISPLAYNAME | SHGFI_SYSICONINDEX | SHGFI_SMALLICON),
              reinterpret_cast<DWORD_PTR>(list));
    EXPECT_EQ(std::wstring(info.szDisplayName), c.name);
    icons.push_back(info.iIcon);
  }
  // The drive, home, document and desktop images are each their own, and none is the folder's.
  std::sort(icons.begin(), icons.end());
  // unique finds only neighbouring duplicates, hence the sort before it; reaching the end means
  // that all four indexes differ.
  EXPECT_EQ(std::unique(icons.begin(), icons.end()), icons.end());
  EXPECT_EQ(std::count(icons.begin(), icons.end(), closed), 0);
  // A missing path fails because SHGFI_USEFILEATTRIBUTES is not given, and a structure one byte
  // too small fails even for an existing path.
  EXPECT_EQ(SHGetFileInfoW(Wide(home.Path("missing")).c_str(), 0, &info, sizeof info, SHGFI_DISPLAYNAME), 0u);
  EXPECT_EQ(SHGetFileInfoW(L"/", 0, &info, sizeof info - 1, SHGFI_DISPLAYNAME), 0u);
  ILFree(full);
  ILFree(documents);
  ILFree(root);
}

TEST(ShellNamespace, ContextMenuOffersOpenAndRenameWhenTheHostRenames)
{
  CTempHome home;
  home.MakeFolder("Documents/item");
  IShellFolder *desktop = nullptr;
  ASSERT_EQ(SHGetDesktopFolder(&desktop), S_OK);
  std::unique_ptr<IShellFolder, Released> keepDesktop(desktop);
  std::unique_ptr<IShellFolder, Released> documents(Bind(desktop, ""));
  const BYTE item[] = {7, 0, 'N', 'i', 't', 'e', 'm', 0, 0};
  PCUITEMID_CHILD items[] = {reinterpret_cast<PCUITEMID_CHILD>(item)};
  // The same item is asked twice: a host without CMF_CANRENAME gets one command, a host with it
  // gets two.
  for (UINT flags : {UINT(CMF_EXPLORE), UINT(CMF_EXPLORE | CMF_CANRENAME)}) {
    IContextMenu *menu = nullptr;
    ASSERT_EQ(documents->GetUIObjectOf(nullptr, 1, items, IID_IContextMenu, nullptr,
                                       reinterpret_cast<void **>(&menu)),
              S_OK);
    HMENU popup = CreatePopupMenu();
    // The code of the result is the number of commands added. Their identifiers start at 1, the
    // first one allowed here.
    const HRESULT hr = menu->QueryContextMenu(popup, 0, 1, 0x7FF0, flags);
    const UINT expected = (flags & CMF_CANRENAME) ? 2 : 1;
    EXPECT_EQ(HRESULT_CODE(hr), expected);
    EXPECT_EQ(GetMenuItemCount(popup), static_cast<int>(expected));
    EXPECT_EQ(GetMenuItemID(popup, 0), 1u);
    char verb[128] = {};
    // GetCommandString takes the offset from the first identifier, so the menu entry with
    // identifier 1 is command 0.
    ASSERT_EQ(menu->GetCommandString(0, GCS_VERBA, nullptr, verb, sizeof verb), S_OK);
    EXPECT_STREQ(verb, "open");
    if (expected == 2) {
      ASSERT_EQ(menu->GetCommandString(1, GCS_VERBA, nullptr, verb, sizeof verb), S_OK);
      EXPECT_STREQ(verb, "rename");
      // "rename" needs 7 bytes with its terminator; a buffer of 3 is refused rather than given a
      // cut verb.
      EXPECT_EQ(menu->GetCommandString(1, GCS_VERBA, nullptr, verb, 3), E_INVALIDARG);
    }
    // The offset equal to the number of commands is the first one past the end.
    EXPECT_EQ(menu->GetCommandString(expected, GCS_VERBA, nullptr, verb, sizeof verb), E_INVALIDARG);
    IContextMenu2 *second = nullptr;
    EXPECT_EQ(menu->QueryInterface(IID_IContextMenu2, reinterpret_cast<void **>(&second)), S_OK);
    // QueryInterface added a reference of its own, released here apart from the one menu holds.
    second->Release();
    DestroyMenu(popup);
    menu->Release();
  }
}

} // namespace

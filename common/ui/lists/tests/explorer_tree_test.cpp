/*
 * Drives a real explorer tree window over a temporary home folder and checks what it shows,
 * selects, creates and renames, and how its COM interfaces answer. The fixture builds the folders
 * first, then a host window with the tree in it. Overrides in the test classes answer the menu,
 * the new-folder dialog and the explore command, so no test waits for a user. A path set before
 * the tree is populated is only stored; populating then opens and selects it, which is how the
 * tests reach their starting folder.
 */
#include "platform/kernel/utf.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/input_driver.h"
#include "platform/testing/message_box_capture.h"
#include "platform/testing/message_pump.h"
#include "tests/support/temp_home.h"
#include "ui/controls/edit.h"
#include "ui/controls/tests/host.h"
#include "ui/lists/explorer_tree.h"
#include "ui/lists/tests/trees_test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using aur::testing::CTempHome;
using ui_controls_test::Host;

std::wstring Wide(const std::string &text)
{
  return aur::platform::Utf8ToUtf16(text);
}

// Types a name into the dialog once it is shown and presses OK; Cancel when OK was refused.
class CTypingNewFolderDialog : public CMakeNewFolderDialog
{
public:
  CTypingNewFolderDialog(const tstring &parent, tstring name)
      : CMakeNewFolderDialog(parent), m_name(std::move(name))
  {
  }
  // Acts on the first idle round only. The flag is set before OnOK, because a refusal shows a
  // message box and idle processing could come round again. Cancelling after a refusal ends the
  // modal loop, so a refused name shows up as IDCANCEL.
  bool OnIdle(int count) override
  {
    if (count == 0 && !m_done) {
      m_done = true;
      GetNameEdit()->SetEditText(m_name);
      if (!OnOK())
        OnCancel();
    }
    return false;
  }

private:
  tstring m_name;
  bool m_done = false;
};

// The tree with the menu answered by the label of the command the test wants.
class CTestExplorerTree : public CAurExplorerTree
{
public:
  std::vector<std::wstring> menuTexts;
  std::wstring choose;
  std::wstring newFolderName;
  std::vector<tstring> explored;
  int dialogs = 0;

protected:
  // Stands in for the popup menu: records the labels and returns the command whose label equals
  // choose, ampersand included. Without a match it returns 0, as a menu closed without a choice
  // does.
  UINT TrackMenu(HMENU menu, POINT, HWND) override
  {
    menuTexts.clear();
    UINT chosen = 0;
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
      wchar_t text[128] = {};
      ::GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
      // Separators have no text and are left out of the recorded list.
      if (!text[0])
        continue;
      menuTexts.push_back(text);
      if (choose == text)
        chosen = ::GetMenuItemID(menu, i);
    }
    return chosen;
  }
  // Counts the dialogs, so a test can tell that one command opened exactly one.
  int RunNewFolderDialog(const tstring &parent) override
  {
    ++dialogs;
    CTypingNewFolderDialog dialog(parent, newFolderName);
    return dialog.DoModalOver(this);
  }
  // Records the path instead of opening anything outside the test.
  void ExploreFolder(const tstring &path) override { explored.push_back(path); }
};

// Each test gets its own folders and window. The hidden folder and the two files are there to be
// left out of the tree.
struct ExplorerFixture : ::testing::Test
{
  void SetUp() override
  {
    home.MakeFolder("Documents/projects/alpha/deep");
    home.MakeFolder("Documents/projects/beta");
    home.MakeFolder("Documents/.hidden");
    home.MakeFile("Documents/projects/archive.zip");
    home.MakeFile("Documents/note.txt");
    host = std::make_unique<Host>(320, 420);
    // The fixture does not delete the tree itself; the pointer is good until TearDown resets the
    // host.
    tree = new CTestExplorerTree;
    host->Add(tree, 0, 0, 320, 420);
    ASSERT_TRUE(::IsWindow(tree->GetHwnd()));
  }
  void TearDown() override { host.reset(); }

  std::wstring Label(HTREEITEM item)
  {
    tstring text;
    tree->GetItemText(item, text);
    return text;
  }
  std::vector<std::wstring> ChildLabels(HTREEITEM item)
  {
    std::vector<std::wstring> labels;
    for (HTREEITEM child = tree->GetChildItem(item); child; child = tree->GetNextSiblingItem(child))
      labels.push_back(Label(child));
    return labels;
  }
  // Null when no direct child has the label; deeper levels are not searched.
  HTREEITEM Child(HTREEITEM item, const std::wstring &label)
  {
    for (HTREEITEM child = tree->GetChildItem(item); child; child = tree->GetNextSiblingItem(child))
      if (Label(child) == label)
        return child;
    return nullptr;
  }
  tstring SelectedPath()
  {
    tstring path;
    tree->GetItemPath(tree->GetSelectedItem(), path);
    return path;
  }
  // Alternate points, so that two clicks in a row are never taken for a double click.
  void RightClick(HTREEITEM item)
  {
    RECT text{};
    tree->GetItemRect(item, &text, TRUE);
    // The first click lands 3 pixels into the label, the second 15, the third 3 again. The step of
    // 12 has to stay wider than the system's double-click distance.
    const int x = text.left + 3 + 12 * (clicks++ % 2);
    aur::testing::Click(tree->GetHwnd(), POINT{x, (text.top + text.bottom) / 2},
                        aur::testing::MouseButton::Right);
    // The chosen menu command has run by the time this returns, so tests can check its effects at
    // once.
    aur::testing::PumpUntilIdle();
  }

  CTempHome home;
  std::unique_ptr<Host> host;
  CTestExplorerTree *tree = nullptr;
  int clicks = 0;
};

TEST_F(ExplorerFixture, ShowsTheDesktopWithHomeUserFoldersAndTheFileSystem)
{
  tree->Populate();
  HTREEITEM root = tree->GetRootItem();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Label(root), L"Desktop");
  EXPECT_EQ(tree->GetSelectedItem(), root);
  // The order counts as well: the comparison is between whole vectors.
  EXPECT_EQ(ChildLabels(root), (std::vector<std::wstring>{L"Home", L"Documents", L"File System"}));
  EXPECT_EQ(tree->GetOwnImageList(), tree->GetImageList(TVSIL_NORMAL));
  int image = -1, selected = -1;
  HTREEITEM documents = Child(root, L"Documents");
  ASSERT_TRUE(tree->GetItemImage(documents, image, selected));
  EXPECT_GE(image, 0);
  EXPECT_NE(image, selected); // the open-folder image when selected
  tstring path;
  ASSERT_TRUE(tree->GetItemPath(documents, path));
  EXPECT_EQ(path, Wide(home.Path("Documents")));
  ASSERT_TRUE(tree->GetItemPath(root, path));
  // The root stands for the Desktop folder on disk, so it has a path although it is the top of the
  // tree.
  EXPECT_EQ(path, Wide(home.Path("Desktop")));

  tree->Expand(documents, TVE_EXPAND);
  // Folders only: no files, no hidden folders.
  EXPECT_EQ(ChildLabels(documents), (std::vector<std::wstring>{L"projects"}));
  HTREEITEM projects = Child(documents, L"projects");
  tree->Expand(projects, TVE_EXPAND);
  EXPECT_EQ(ChildLabels(projects), (std::vector<std::wstring>{L"alpha", L"beta"}));
  // alpha holds deep and beta is empty, so only alpha may offer to expand.
  EXPECT_TRUE(tree->ItemHasChildren(Child(projects, L"alpha")));
  EXPECT_FALSE(tree->ItemHasChildren(Child(projects, L"beta")));

  // The selected item's folder, and the Desktop when the root is selected.
  tree->SelectItem(projects);
  for (HTREEITEM item : {projects, root}) {
    tree->SelectItem(item);
    // The caller owns the returned reference and releases it below, as it does the enumerator;
    // each item ID list is freed separately.
    IShellFolder *folder = tree->GetSelectedFolder();
    ASSERT_NE(folder, nullptr);
    IEnumIDList *list = nullptr;
    ASSERT_EQ(folder->EnumObjects(nullptr, SHCONTF_FOLDERS, &list), S_OK);
    ULONG count = 0;
    LPITEMIDLIST next = nullptr;
    while (list->Next(1, &next, nullptr) == S_OK) {
      ++count;
      ILFree(next);
    }
    list->Release();
    folder->Release();
    // projects yields alpha and beta, with archive.zip left out as a file; the root yields the
    // same three entries as its tree items.
    EXPECT_EQ(count, item == projects ? 2u : 3u);
  }
}

// Covers paths given before and after the tree is filled, and those that match only partly or not
// at all.
TEST_F(ExplorerFixture, SelectsPathsByWalkingTheTree)
{
  const tstring deep = Wide(home.Path("Documents/projects/alpha/deep"));
  tree->SetPath((deep + L"/").c_str()); // before the tree is filled: only stored
  EXPECT_EQ(tree->GetRootItem(), nullptr);
  tree->Populate();
  EXPECT_EQ(SelectedPath(), deep);
  // The trailing slash given above is gone from the stored path.
  EXPECT_STREQ(tree->GetPath(), deep.c_str());

  struct Case
  {
    std::string path;
    std::string selected;
  };
  // In turn: an existing folder, a missing tail that stops at its nearest existing ancestor
  // (alpha), a path with ".." that is resolved first, the home folder itself, and a folder outside
  // home.
  for (const Case &c :
       {Case{home.Path("Documents/projects/beta"), home.Path("Documents/projects/beta")},
        Case{home.Path("Documents/projects/alpha/missing/x"), home.Path("Documents/projects/alpha")},
        Case{home.Path("Documents/projects/../projects/beta"), home.Path("Documents/projects/beta")},
        Case{home.Root(), home.Root()}, Case{"/tmp", "/tmp"}}) {
    tree->SetPath(Wide(c.path).c_str());
    EXPECT_EQ(SelectedPath(), Wide(c.selected)) << c.path;
  }
  // The desktop folder's own path is the root.
  tree->SetPath(Wide(home.Path("Desktop")).c_str());
  EXPECT_EQ(tree->GetSelectedItem(), tree->GetRootItem());
  // A path that matches nothing leaves the selection where it was.
  tree->SetPath(L"relative/path");
  EXPECT_EQ(tree->GetSelectedItem(), tree->GetRootItem());
}

TEST_F(ExplorerFixture, CollapsingForgetsChildrenSoNewFoldersShowOnReexpansion)
{
  tree->SetPath(Wide(home.Path("Documents/projects")).c_str());
  tree->Populate();
  HTREEITEM projects = tree->GetSelectedItem();
  // The children of the selected folder have been read by now, so gamma, made next, can appear
  // only if the folder is read again.
  ASSERT_EQ(ChildLabels(projects), (std::vector<std::wstring>{L"alpha", L"beta"}));
  home.MakeFolder("Documents/projects/gamma");
  ::SetFocus(tree->GetHwnd());
  ::SendMessageW(tree->GetHwnd(), WM_KEYDOWN, VK_LEFT, 1); // the user collapses it
  // Collapsing has removed the child items, which makes the next expansion go back to the disk.
  EXPECT_EQ(tree->GetChildItem(projects), nullptr);
  ::SendMessageW(tree->GetHwnd(), WM_KEYDOWN, VK_RIGHT, 1);
  EXPECT_EQ(ChildLabels(projects), (std::vector<std::wstring>{L"alpha", L"beta", L"gamma"}));
}

// Follows one command from the menu through the dialog to the disk and back into the tree.
TEST_F(ExplorerFixture, NewFolderFromTheMenuCreatesOneFolderAndRefillsTheTree)
{
  tree->SetPath(Wide(home.Path("Documents/projects")).c_str());
  tree->Populate();
  int refreshed = 0;
  struct Counter
  {
    int *count;
    void On(const CTreeEventArgs &) { ++*count; }
  } counter{&refreshed};
  // Attached after Populate, so the selection made while first filling the tree is not counted.
  tree->SelectionChangedEvent.Add(aur::MakeEventHandler(&counter, &Counter::On));
  tree->choose = L"New Folder...";
  tree->newFolderName = L"fresh";
  RightClick(tree->GetSelectedItem());
  EXPECT_EQ(tree->menuTexts,
            (std::vector<std::wstring>{L"&Open", L"Rena&me", L"New Folder...", L"Explore..."}));
  EXPECT_EQ(tree->dialogs, 1);
  EXPECT_TRUE(fs::is_directory(home.Path("Documents/projects/fresh")));
  // Refilling the tree must raise the event once, not once for each step of rebuilding and
  // reselecting.
  EXPECT_EQ(refreshed, 1);
  // The parent stays selected; the new folder only appears among its children.
  EXPECT_EQ(SelectedPath(), Wide(home.Path("Documents/projects")));
  EXPECT_EQ(ChildLabels(tree->GetSelectedItem()), (std::vector<std::wstring>{L"alpha", L"beta", L"fresh"}));

  tree->choose = L"Explore...";
  RightClick(tree->GetSelectedItem());
  EXPECT_EQ(tree->explored, (std::vector<tstring>{Wide(home.Path("Documents/projects"))}));
}

// Runs the dialog directly, without the tree. Each refused name must give one error box and leave
// the disk unchanged.
TEST_F(ExplorerFixture, NewFolderTakesANameAndRefusesPathsClashesAndFailures)
{
  aur::testing::CMessageBoxCapture boxes;
  struct Case
  {
    std::wstring name;
    const wchar_t *firstLine;
  };
  const tstring parent = Wide(home.Path("Documents/projects"));
  for (const Case &c :
       {Case{L"../escaped", L"The name \"../escaped\" is not a folder name."},
        Case{L"a/b/c", L"The name \"a/b/c\" is not a folder name."},
        Case{L"..", L"The name \"..\" is not a folder name."},
        Case{L"", L"The name \"\" is not a folder name."},
        Case{L"archive.zip", L"There is already a file with the same name as the folder name you specified."},
        Case{L"alpha", L"There is already a folder with the same name as the folder name you specified."}}) {
    // Counted per case, so every name has to bring its own box; the assertion below also makes
    // sure there is a last request to read.
    const size_t before = boxes.Count();
    CTypingNewFolderDialog dialog(parent, c.name);
    EXPECT_EQ(dialog.DoModal(host->top), IDCANCEL) << c.name;
    ASSERT_EQ(boxes.Count(), before + 1) << c.name;
    const auto request = boxes.Requests().back();
    EXPECT_EQ(request.caption, L"Make New Folder");
    EXPECT_EQ(request.type & MB_ICONMASK, static_cast<UINT>(MB_ICONHAND));
    // Compares the text up to the first line break, or all of it when there is none.
    EXPECT_EQ(request.text.substr(0, request.text.find(L'\n')), c.firstLine) << c.name;
  }
  // Taken as a path, "../escaped" would have landed beside projects, and "a/b/c" would have begun
  // with a folder named a.
  EXPECT_FALSE(fs::exists(home.Path("Documents/escaped")));
  EXPECT_FALSE(fs::exists(home.Path("Documents/projects/a")));

  // A folder that cannot be made (here: its parent is missing, and only one level is ever made)
  // is reported with its full path on a second line.
  CTypingNewFolderDialog missing(Wide(home.Path("Documents/nowhere")), L"child");
  EXPECT_EQ(missing.DoModal(host->top), IDCANCEL);
  EXPECT_EQ(boxes.Requests().back().text, L"Can't create\n " + Wide(home.Path("Documents/nowhere/child")));
  EXPECT_FALSE(fs::exists(home.Path("Documents/nowhere")));

  // An inner space is allowed, and the same parent that refused the names above accepts this one.
  CTypingNewFolderDialog good(parent, L"new one");
  EXPECT_EQ(good.DoModal(host->top), IDOK);
  EXPECT_TRUE(fs::is_directory(home.Path("Documents/projects/new one")));
}

// The item handle taken at the start is used throughout, which shows that a rename changes the
// item and does not replace it.
TEST_F(ExplorerFixture, RenameFromTheMenuRenamesTheFolderInPlace)
{
  home.MakeFolder("Documents/projects/alpha/deep/deeper");
  tree->SetPath(Wide(home.Path("Documents/projects/alpha")).c_str());
  tree->Populate();
  HTREEITEM alpha = tree->GetSelectedItem();
  ASSERT_EQ(ChildLabels(alpha), (std::vector<std::wstring>{L"deep"}));
  aur::testing::CMessageBoxCapture boxes;
  // Renames through the menu and the label editor. FALSE in the end-edit message commits the text
  // instead of dropping it. The result is false when no editor opened, which the callers assert
  // against, so a missing editor cannot pass for a refused name.
  auto rename = [&](const wchar_t *name) {
    tree->choose = L"Rena&me";
    RightClick(alpha);
    HWND edit = reinterpret_cast<HWND>(::SendMessageW(tree->GetHwnd(), TVM_GETEDITCONTROL, 0, 0));
    if (!edit)
      return false;
    ::SetWindowTextW(edit, name);
    ::SendMessageW(tree->GetHwnd(), TVM_ENDEDITLABELNOW, FALSE, 0);
    aur::testing::PumpUntilIdle();
    return true;
  };
  // beta exists already: one box, both folders still there and the old label back in place.
  ASSERT_TRUE(rename(L"beta"));
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Requests()[0].caption, L"Rename");
  EXPECT_TRUE(fs::is_directory(home.Path("Documents/projects/alpha")));
  EXPECT_TRUE(fs::is_directory(home.Path("Documents/projects/beta")));
  EXPECT_EQ(Label(alpha), L"alpha");

  // Seen from projects, this name would move the folder up into Documents.
  ASSERT_TRUE(rename(L"../outside"));
  EXPECT_EQ(boxes.Count(), 2u);
  EXPECT_FALSE(fs::exists(home.Path("Documents/outside")));

  ASSERT_TRUE(rename(L"omega"));
  // Still two boxes, so the successful rename reported nothing.
  EXPECT_EQ(boxes.Count(), 2u);
  EXPECT_FALSE(fs::exists(home.Path("Documents/projects/alpha")));
  // The deeper levels move along with the renamed folder.
  EXPECT_TRUE(fs::is_directory(home.Path("Documents/projects/omega/deep/deeper")));
  EXPECT_EQ(Label(alpha), L"omega");
  // The stored path follows the rename, since the renamed folder is the selected one.
  EXPECT_STREQ(tree->GetPath(), Wide(home.Path("Documents/projects/omega")).c_str());
  // What was below is read again under the new name.
  tree->Expand(alpha, TVE_EXPAND);
  HTREEITEM deep = Child(alpha, L"deep");
  ASSERT_NE(deep, nullptr);
  tstring path;
  ASSERT_TRUE(tree->GetItemPath(deep, path));
  EXPECT_EQ(path, Wide(home.Path("Documents/projects/omega/deep")));

  // The Desktop's own folders are not renamed.
  HTREEITEM homeItem = Child(tree->GetRootItem(), L"Home");
  // The menu has no such entry for this item, so TrackMenu finds no match and no command runs.
  tree->choose = L"Rena&me";
  RightClick(homeItem);
  EXPECT_EQ(tree->menuTexts, (std::vector<std::wstring>{L"&Open", L"New Folder...", L"Explore..."}));
  // Editing started directly by message, without the menu, is refused too: 0 means no edit control
  // was made.
  EXPECT_EQ(::SendMessageW(tree->GetHwnd(), TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(homeItem)), 0);
}

// The tree offers two COM interfaces from one object. The pointers are compared after a
// static_cast, because each base class has its own address within the object.
TEST_F(ExplorerFixture, ShellBrowserFacesAnswerAsAHostWithoutAView)
{
  IShellBrowser *browser = tree;
  void *face = nullptr;
  EXPECT_EQ(browser->QueryInterface(IID_ICommDlgBrowser, &face), S_OK);
  EXPECT_EQ(face, static_cast<ICommDlgBrowser *>(tree));
  EXPECT_EQ(browser->QueryInterface(IID_IUnknown, &face), S_OK);
  // COM requires one fixed IUnknown pointer per object; here it is the IShellBrowser one.
  EXPECT_EQ(face, static_cast<IShellBrowser *>(tree));
  EXPECT_EQ(browser->QueryInterface(IID_IShellFolder, &face), E_NOINTERFACE);
  // A refused query must also clear the caller's pointer, which still held the previous answer.
  EXPECT_EQ(face, nullptr);
  EXPECT_EQ(browser->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  HWND window = nullptr;
  EXPECT_EQ(browser->GetWindow(&window), S_OK);
  EXPECT_EQ(window, tree->GetHwnd());
  EXPECT_EQ(browser->TranslateAcceleratorSB(nullptr, 0), S_OK);
  EXPECT_EQ(browser->BrowseObject(nullptr, 0), E_NOTIMPL);
  // Starts as a non-null dummy, so the null checked below proves that the call wrote to it.
  IShellView *view = reinterpret_cast<IShellView *>(1);
  browser->QueryActiveShellView(&view);
  EXPECT_EQ(view, nullptr);
  ICommDlgBrowser *dialog = tree;
  // S_OK means that the object is to be shown.
  EXPECT_EQ(dialog->IncludeObject(nullptr, nullptr), S_OK);
  EXPECT_EQ(dialog->OnDefaultCommand(nullptr), E_NOTIMPL);
}

// Saves a picture for a person to look at; it passes when the capture succeeds and compares no
// pixels. Focus is set and messages are pumped first, so the tree is painted in its focused state.
TEST_F(ExplorerFixture, Picture)
{
  tree->SetPath(Wide(home.Path("Documents/projects/alpha")).c_str());
  tree->Populate();
  ::SetFocus(tree->GetHwnd());
  aur::testing::PumpUntilIdle();
  EXPECT_TRUE(aur::testing::CaptureWindowToPng(
      host->top, (trees_test::ArtefactFolder() / "explorer_tree.png").string()));
}

} // namespace

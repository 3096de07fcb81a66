// The file dialogs against a temporary folder tree, driven by real clicks and keys: the list
// filtered by pattern, a folder opened by double click, a typed name with the default
// extension, the overwrite prompt answered both ways, cancel, a too-small buffer and bad
// requests. Nothing is ever written by the dialog.
#include "common_dialog_driver.h"
#include "platform/testing/capture/tests/artifacts.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/input_driver.h"
#include "platform/testing/message_box_driver.h"
#include "platform/testing/message_pump.h"
#include "platform/testing/window_finder.h"

#include <atldlgs.h>
#include <atomic>
#include <commctrl.h>
#include <commdlg.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace aur::testing;
namespace fs = std::filesystem;

// The ids from kLookIn to kFilter that name child windows go to GetDlgItem or SendDlgItemMessageW.
// kUp, kNewFolder and kViewDetails are commands on the tool bar instead, and ClickTool turns them
// into button positions.
constexpr int kLookIn = 0x440;
constexpr int kUp = 0x441;
constexpr int kToolBar = 0x443;
constexpr int kNewFolder = 0x444;
constexpr int kViewDetails = 0x446;
constexpr int kFiles = 0x460;
constexpr int kName = 0x480;
constexpr int kFilter = 0x470;

using aur::test::WaitForDialog;

// Input is handled on the thread that owns the dialog, so a result may be read only after that
// thread has gone idle. The thread is looked up from the window, which therefore must still exist;
// steps that end the dialog don't settle afterwards.
void Settle(HWND dialog)
{
  WaitForThreadIdle(GetWindowThreadProcessId(dialog, nullptr));
}

// Column 0 is the row's label and higher columns are the details. Text beyond 255 characters is
// cut off by the buffer.
std::wstring RowText(HWND list, int row, int column = 0)
{
  wchar_t text[256] = {};
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = 256;
  SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return text;
}

// The labels come back in display order, so comparing the whole vector checks sorting as well as
// filtering.
std::vector<std::wstring> ListRows(HWND dialog)
{
  HWND list = GetDlgItem(dialog, kFiles);
  std::vector<std::wstring> rows;
  const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i)
    rows.push_back(RowText(list, i));
  return rows;
}

// Finds a row by its label and gives the label's rectangle in the list's client coordinates. An
// unknown row leaves the rectangle empty, which the click helpers detect by comparing bottom with
// top.
RECT RowRect(HWND dialog, const std::wstring &row)
{
  HWND list = GetDlgItem(dialog, kFiles);
  LVFINDINFOW find{};
  find.flags = LVFI_STRING;
  find.psz = row.c_str();
  // A start index of -1 makes the search begin with the first row.
  const LRESULT index = SendMessageW(list, LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find));
  RECT rect{};
  if (index >= 0) {
    // LVM_GETITEMRECT reads the wanted part from rect.left before it overwrites the rectangle, so
    // this must be set before the call.
    rect.left = LVIR_LABEL;
    SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rect));
  }
  return rect;
}

// settle is false for a double click that ends the dialog.
void DoubleClickRow(HWND dialog, const std::wstring &row, bool settle = true)
{
  const RECT rect = RowRect(dialog, row);
  // A failed assertion here returns from this helper only; the calling test carries on.
  ASSERT_GT(rect.bottom, rect.top) << "no row";
  // The click lands 10 pixels inside the label and halfway down the row: a label from top 20 to
  // bottom 36 is hit at y 28.
  DoubleClick(GetDlgItem(dialog, kFiles), {rect.left + 10, (rect.top + rect.bottom) / 2});
  if (settle)
    Settle(dialog);
}

void ClickRow(HWND dialog, const std::wstring &row)
{
  const RECT rect = RowRect(dialog, row);
  ASSERT_GT(rect.bottom, rect.top) << "no row";
  Click(GetDlgItem(dialog, kFiles), {rect.left + 10, (rect.top + rect.bottom) / 2});
  Settle(dialog);
}

// A command of the dialog's small tool bar, clicked.
void ClickTool(HWND dialog, int command)
{
  HWND bar = GetDlgItem(dialog, kToolBar);
  // TB_GETITEMRECT takes a button's position, not its command, so the command is translated first.
  const LRESULT index = SendMessageW(bar, TB_COMMANDTOINDEX, static_cast<WPARAM>(command), 0);
  RECT rect{};
  SendMessageW(bar, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rect));
  Click(bar, {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
  Settle(dialog);
}

// Types a name over whatever the name field holds.
void TypeName(HWND dialog, const std::wstring &name)
{
  // The click moves the focus to the name, and settling makes sure it has arrived before keys are
  // sent. End followed by Shift+Home then selects the whole text, for "busprobe" characters 0 to
  // 8, so that typing replaces it instead of adding to it.
  Click(GetDlgItem(dialog, kName));
  Settle(dialog);
  PressKey(VK_END);
  PressKey(VK_HOME, {VK_SHIFT});
  TypeText(name);
  Settle(dialog);
}

// The warning a refused name gives, a message box over the dialog with its caption, answered;
// then the name field must have the focus again with its text selected, to be typed over.
void AnswerWarningAndExpectTheNameToTypeAgain(HWND dialog, const std::wstring &caption)
{
  HWND warning = WaitForDialog(caption);
  // The warning can carry the same caption as the dialog, so the first window found may be the
  // dialog itself. In that case the search repeats up to 100 times, 10 ms apart, until another
  // window with that caption turns up.
  for (int i = 0; i < 100 && warning == dialog; ++i) {
    Sleep(10);
    for (HWND found : FindWindows(WindowQuery{L"#32770", caption, std::nullopt, true}))
      if (found != dialog)
        warning = found;
  }
  ASSERT_NE(warning, dialog);
  EXPECT_TRUE(AnswerMessageBox(warning, IDOK));
  Settle(dialog);
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  // Focus belongs to a thread, and the dialog runs on another one than this code, so its thread is
  // asked instead of calling GetFocus.
  ASSERT_TRUE(GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info));
  const HWND name = GetDlgItem(dialog, kName);
  EXPECT_EQ(info.hwndFocus, name) << "the focus is back on the name";
  // Start is seeded with 1 so that the check for 0 passes only if the edit control really
  // answered.
  DWORD start = 1, end = 0;
  SendMessageW(name, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, static_cast<DWORD>(GetWindowTextLengthW(name))) << "the whole name is selected";
}

// Gives each test a fresh folder tree and the buffers the dialog fills. The hidden folder and
// b.txt are there to be left out by the default filter.
class FileDialogTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The process id keeps test processes running at the same time out of each other's folders; a
    // leftover folder with the same name is cleared first.
    root = fs::temp_directory_path() / ("file_dialog_test_" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(root);
    fs::create_directories(root / "logs");
    fs::create_directories(root / ".hidden");
    for (const char *name : {"a.asc", "b.txt", "existing.asc", "logs/old.asc"})
      std::ofstream(root / name) << "x";
    rootText = Utf16(root.string());
  }
  void TearDown() override
  {
    // A test that stops halfway through a key combination could leave a modifier down and disturb
    // the next test, so those still held are released.
    for (UINT vk : {VK_SHIFT, VK_CONTROL})
      if (GetKeyState(static_cast<int>(vk)) < 0)
        KeyUp(vk);
    // With an error code, a failed removal doesn't throw out of the teardown.
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // Widens character by character, so the temporary path has to be ASCII for the path comparisons
  // to hold.
  static std::wstring Utf16(const std::string &s) { return std::wstring(s.begin(), s.end()); }

  // The request points into the fixture's own buffers and rootText, so it must not outlive the
  // fixture. The file buffer is both the initial name and the result, and it is not reset here
  // between two requests of one test.
  OPENFILENAMEW Request(DWORD flags)
  {
    OPENFILENAMEW request{};
    request.lStructSize = sizeof(request);
    // The list must end in two nulls; the literal writes one and its implicit terminator is the
    // other. Filter indexes count from 1: log files are 1, all files 2.
    request.lpstrFilter = L"Log files (*.asc)\0*.asc\0All files (*.*)\0*.*\0";
    request.lpstrFile = file;
    request.nMaxFile = MAX_PATH;
    request.lpstrFileTitle = title;
    request.nMaxFileTitle = 64;
    request.lpstrInitialDir = rootText.c_str();
    request.lpstrDefExt = L"asc";
    request.Flags = flags;
    return request;
  }

  // A false result with error 0 means the user cancelled; a nonzero error means the dialog failed.
  struct Outcome
  {
    BOOL result;
    DWORD error;
  };

  // Runs the dialog on its own thread; answer drives it.
  Outcome Run(OPENFILENAMEW &request, bool save, const std::function<void(HWND)> &answer)
  {
    const aur::test::DialogOutcome outcome = aur::test::RunCommonDialog(
        save ? L"Save As" : L"Open",
        [&] { return save ? GetSaveFileNameW(&request) : GetOpenFileNameW(&request); }, answer);
    return {outcome.result, outcome.error};
  }

  fs::path root;
  std::wstring rootText;
  // The name has no extension, so the default one has something to complete.
  wchar_t file[MAX_PATH] = L"busprobe";
  wchar_t title[64] = {};
};

TEST_F(FileDialogTest, SaveNavigatesFiltersAndAddsTheDefaultExtension)
{
  OPENFILENAMEW request = Request(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
  const Outcome outcome = Run(request, true, [&](HWND dialog) {
    EXPECT_EQ(ListRows(dialog), (std::vector<std::wstring>{L"logs", L"a.asc", L"existing.asc"}))
        << "folders first, then the files the filter matches; hidden ones left out";
    wchar_t name[64] = {};
    GetDlgItemTextW(dialog, kName, name, 64);
    EXPECT_STREQ(name, L"busprobe");
    EXPECT_TRUE(CaptureWindowToPng(dialog, ArtifactPath("file_dialog_save")));
    DoubleClickRow(dialog, L"logs");
    EXPECT_EQ(ListRows(dialog), (std::vector<std::wstring>{L"old.asc"}));
    // There is no folder called nowhere, so the name must be refused with a warning while the
    // dialog stays open.
    TypeName(dialog, L"nowhere/run1");
    PressKey(VK_RETURN);
    AnswerWarningAndExpectTheNameToTypeAgain(dialog, L"Save As");
    TypeName(dialog, L"run1");
    Click(GetDlgItem(dialog, IDOK));
  });
  EXPECT_TRUE(outcome.result);
  EXPECT_EQ(outcome.error, 0u);
  const std::wstring expected = rootText + L"/logs/run1.asc";
  EXPECT_EQ(std::wstring(file), expected);
  // The offset points at "run1.asc", the last 8 characters, and the extension offset at "asc", the
  // last 3, just past the dot.
  EXPECT_EQ(request.nFileOffset, expected.size() - 8);
  EXPECT_EQ(request.nFileExtension, expected.size() - 3);
  EXPECT_STREQ(title, L"run1.asc");
  EXPECT_EQ(request.nFilterIndex, 1u);
  EXPECT_FALSE(fs::exists(root / "logs" / "run1.asc")) << "the dialog writes nothing";
}

TEST_F(FileDialogTest, EnterOnAFolderOpensItAndTheBarsAndDetailsWork)
{
  // b.asc is bigger than a.asc and existing.asc the biggest: sorting by size puts them so.
  std::ofstream(root / "a.asc") << std::string(3000, 'a');
  std::ofstream(root / "existing.asc") << std::string(9000, 'e');
  OPENFILENAMEW request = Request(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
  const Outcome outcome = Run(request, true, [&](HWND dialog) {
    // A folder selected in the list, the default name still in the field: Enter opens it.
    ClickRow(dialog, L"logs");
    PressKey(VK_RETURN);
    Settle(dialog);
    EXPECT_EQ(ListRows(dialog), (std::vector<std::wstring>{L"old.asc"})) << "Enter opened the folder";
    // "Look in" lists the ancestors; choosing the one above goes back there.
    HWND lookIn = GetDlgItem(dialog, kLookIn);
    const LRESULT current = SendMessageW(lookIn, CB_GETCURSEL, 0, 0);
    // The entry above the current one is chosen below, so the current one must not be the first.
    ASSERT_GT(current, 0);
    wchar_t shown[MAX_PATH] = {};
    SendMessageW(lookIn, CB_GETLBTEXT, static_cast<WPARAM>(current), reinterpret_cast<LPARAM>(shown));
    EXPECT_NE(std::wstring(shown).find(L"logs"), std::wstring::npos);
    SendMessageW(lookIn, CB_SETCURSEL, static_cast<WPARAM>(current - 1), 0);
    // CB_SETCURSEL doesn't notify the parent, so the selection change is sent by hand; without it
    // the dialog would not learn of the new folder.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kLookIn, CBN_SELCHANGE), reinterpret_cast<LPARAM>(lookIn));
    Settle(dialog);
    EXPECT_EQ(ListRows(dialog), (std::vector<std::wstring>{L"logs", L"a.asc", L"existing.asc"}));
    // Details: the columns show; a click on Size sorts by it, a second click the other way.
    ClickTool(dialog, kViewDetails);
    HWND list = GetDlgItem(dialog, kFiles);
    EXPECT_FALSE(GetWindowLongW(list, GWL_STYLE) & LVS_NOCOLUMNHEADER);
    EXPECT_EQ(RowText(list, 1, 2), L"ASC File");
    // Row 0 is the logs folder, so row 1 is a.asc. Its 3000 bytes are about 2.9 KB and are
    // expected rounded up to 3.
    EXPECT_EQ(RowText(list, 1, 1), L"3 KB");
    EXPECT_TRUE(CaptureWindowToPng(dialog, ArtifactPath("file_dialog_details")));
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    ASSERT_NE(header, nullptr);
    RECT sizeColumn{};
    SendMessageW(header, HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&sizeColumn));
    Click(header, {(sizeColumn.left + sizeColumn.right) / 2, (sizeColumn.top + sizeColumn.bottom) / 2});
    Settle(dialog);
    Click(header, {(sizeColumn.left + sizeColumn.right) / 2, (sizeColumn.top + sizeColumn.bottom) / 2});
    Settle(dialog);
    EXPECT_EQ(ListRows(dialog), (std::vector<std::wstring>{L"logs", L"existing.asc", L"a.asc"}))
        << "largest first, folders still first";
    // New folder makes one, selected; Enter goes into it.
    ClickTool(dialog, kNewFolder);
    EXPECT_TRUE(fs::is_directory(root / "New Folder"));
    PressKey(VK_RETURN);
    Settle(dialog);
    EXPECT_TRUE(ListRows(dialog).empty()) << "inside the new folder";
    TypeName(dialog, L"run2");
    PressKey(VK_RETURN);
  });
  EXPECT_TRUE(outcome.result);
  EXPECT_EQ(std::wstring(file), rootText + L"/New Folder/run2.asc");
}

TEST_F(FileDialogTest, OverwritePromptAnsweredNoThenYes)
{
  OPENFILENAMEW request = Request(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
  const Outcome outcome = Run(request, true, [&](HWND dialog) {
    // With the default extension this becomes existing.asc, which SetUp created, so the prompt
    // must appear.
    TypeName(dialog, L"existing");
    PressKey(VK_RETURN);
    HWND prompt = WaitForDialog(L"Confirm Save As");
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(AnswerMessageBox(prompt, IDNO));
    Settle(dialog);
    EXPECT_TRUE(IsWindow(dialog)) << "No keeps the dialog open";
    // The name is still in the field after No, so pressing the button again raises the same
    // prompt.
    Click(GetDlgItem(dialog, IDOK));
    prompt = WaitForDialog(L"Confirm Save As");
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(AnswerMessageBox(prompt, IDYES));
  });
  EXPECT_TRUE(outcome.result);
  EXPECT_EQ(std::wstring(file), rootText + L"/existing.asc");
  std::ifstream kept(root / "existing.asc");
  std::string content;
  kept >> content;
  EXPECT_EQ(content, "x") << "the existing file is untouched";
}

TEST_F(FileDialogTest, OpenTheAllFilesFilterTheUpButtonAndAMissingFile)
{
  OPENFILENAMEW request = Request(OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST);
  // Without an initial folder, the starting folder has to come from the full path placed in the
  // file buffer.
  request.lpstrInitialDir = nullptr;
  const std::wstring start = rootText + L"/logs/old.asc";
  std::copy(start.begin(), start.end(), file);
  // The copy above brings no terminator, and the buffer held another name before.
  file[start.size()] = L'\0';
  request.nFilterIndex = 2;
  const Outcome outcome = Run(request, false, [&](HWND dialog) {
    EXPECT_EQ(ListRows(dialog), (std::vector<std::wstring>{L"old.asc"})) << "the initial name's folder";
    ClickTool(dialog, kUp);
    EXPECT_EQ(ListRows(dialog), (std::vector<std::wstring>{L"logs", L"a.asc", L"b.txt", L"existing.asc"}));
    TypeName(dialog, L"missing.asc");
    PressKey(VK_RETURN);
    AnswerWarningAndExpectTheNameToTypeAgain(dialog, L"Open");
    TypeName(dialog, L"*.txt");
    PressKey(VK_RETURN);
    Settle(dialog);
    EXPECT_EQ(ListRows(dialog), (std::vector<std::wstring>{L"logs", L"b.txt"}))
        << "a typed pattern filters";
    // This double click accepts the file and closes the dialog, so there is no window left to
    // settle on.
    DoubleClickRow(dialog, L"b.txt", false);
  });
  EXPECT_TRUE(outcome.result);
  EXPECT_EQ(std::wstring(file), rootText + L"/b.txt");
  EXPECT_EQ(request.nFilterIndex, 2u);
}

TEST_F(FileDialogTest, CancelAndBadRequests)
{
  OPENFILENAMEW request = Request(0);
  Outcome outcome = Run(request, true, [&](HWND) { PressKey(VK_ESCAPE); });
  EXPECT_FALSE(outcome.result);
  EXPECT_EQ(outcome.error, 0u) << "cancel is no error";
  EXPECT_STREQ(file, L"busprobe");

  // A buffer too small for the chosen path: the size needed is in its first unit.
  wchar_t small[8] = L"x";
  request = Request(0);
  request.lpstrFile = small;
  request.nMaxFile = 8;
  outcome = Run(request, true, [&](HWND dialog) {
    TypeName(dialog, L"a-long-name");
    Click(GetDlgItem(dialog, IDOK));
  });
  EXPECT_FALSE(outcome.result);
  EXPECT_EQ(outcome.error, static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
  // The size counts the terminator: the root path, 16 characters for "/a-long-name.asc", and 1
  // more.
  EXPECT_EQ(static_cast<size_t>(small[0]), (rootText + L"/a-long-name.asc").size() + 1);

  request = Request(0);
  // A wrong structure size is refused before any window opens, so the call needs no driver and
  // runs directly on the test's thread.
  request.lStructSize = 12;
  EXPECT_FALSE(GetOpenFileNameW(&request));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
  // An initial name that fills the buffer without its terminator.
  wchar_t full[4] = {L'a', L'b', L'c', L'd'};
  request = Request(0);
  request.lpstrFile = full;
  request.nMaxFile = 4;
  EXPECT_FALSE(GetOpenFileNameW(&request));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_INVALIDFILENAME));
}

// The wrapper as the capture program saves a log: default name and extension, one filter.
TEST_F(FileDialogTest, TheWrapperSavesWithTheDefaultName)
{
  WTL::CFileDialog dialog(FALSE, L"asc", L"busprobe", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                          L"Vector ASCII Format (*.asc)\0*.asc\0");
  dialog.m_ofn.lpstrInitialDir = rootText.c_str();
  // Zero stands for still running, since DoModal returns IDOK or IDCANCEL once the dialog is
  // answered.
  std::atomic<INT_PTR> answer{0};
  // Taken before the worker starts, because inside it the call would give the worker's own id.
  const DWORD testThread = GetCurrentThreadId();
  std::thread worker([&] {
    answer = dialog.DoModal(nullptr);
    // The empty message wakes the test's message loop so that it looks at the answer again.
    PostThreadMessageW(testThread, WM_NULL, 0, 0);
  });
  HWND window = WaitForDialog(L"Save As");
  ASSERT_NE(window, nullptr);
  Click(GetDlgItem(window, IDOK));
  EXPECT_TRUE(PumpUntil([&] { return answer.load() != 0; }));
  // The worker fills the dialog object, so its file name is read only after the join.
  worker.join();
  EXPECT_EQ(answer.load(), IDOK);
  EXPECT_EQ(std::wstring(dialog.m_szFileName), rootText + L"/busprobe.asc");
  EXPECT_STREQ(dialog.m_szFileTitle, L"busprobe.asc");
}

TEST_F(FileDialogTest, AFilterWithoutItsDoubleTerminatorEndsAtTheLastWholePair)
{
  // Dangling has no pattern after it, so only the Logs pair counts and the filter box must hold
  // one entry.
  static const wchar_t filter[] = L"Logs\0*.asc\0Dangling\0";
  OPENFILENAMEW request = Request(0);
  request.lpstrFilter = filter;
  Run(request, false, [&](HWND dialog) {
    EXPECT_EQ(SendDlgItemMessageW(dialog, kFilter, CB_GETCOUNT, 0, 0), 1);
    PressKey(VK_ESCAPE);
  });
}

} // namespace

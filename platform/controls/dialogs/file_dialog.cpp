// GetOpenFileNameW and GetSaveFileNameW: the classic file dialog over the real file system. The
// "Look in" drop-down of the folder's ancestors and the user's places, a small tool bar (up one
// level, new folder, list and details views), the places with their icons, the folder list
// (folders first, then the files the chosen filter matches; hidden entries left out; sorted by
// a details column when its header is clicked), the file name field (a name, a relative or
// absolute path, a folder to go to, or a pattern to filter by) and the filter combo. The dialog
// chooses a name and writes nothing but a folder made with "New folder"; the save dialog asks
// before it names a file that exists.
#include "commctrl.h"
#include "commdlg.h"
#include "dialog_template.h"
#include "platform/controls/standard_images.h"
#include "platform/gdi/common_dialog_error.h"
#include "platform/kernel/utf.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fnmatch.h>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace aur::platform::controls::dialogs {

namespace {

namespace fs = std::filesystem;

// These ids tie the items of MakeTemplate to the code that finds them again with GetDlgItem or
// tells them apart in FileProc. kUp, kNewFolder, kViewList and kViewDetails are not windows of
// their own but commands of the buttons inside kToolBar.
constexpr WORD kLookIn = 0x440;
constexpr WORD kUp = 0x441; // the tool bar's commands
constexpr WORD kPlaces = 0x442;
constexpr WORD kToolBar = 0x443;
constexpr WORD kNewFolder = 0x444;
constexpr WORD kViewList = 0x445;
constexpr WORD kViewDetails = 0x446;
// The images of the lists: a closed folder and a document of the standard small set.
constexpr int kFolderImage = STD_FILEOPEN;
constexpr int kFileImage = STD_FILENEW;
constexpr WORD kFiles = 0x460;
constexpr WORD kName = 0x480;
constexpr WORD kFilter = 0x470;
// A filter string without its double terminator is read no further than this.
constexpr size_t kFilterLimit = 32768;

// One name and pattern pair of the caller's filter string. The combo is filled in the order of
// FileState::filters and has no sort style, so a combo row is also an index into that vector.
struct Filter
{
  std::wstring name;
  std::wstring patterns; // "*.asc;*.txt"
};

// One row of the folder list. A folder keeps size 0, and a time that could not be read stays 0,
// which TimeText shows as an empty cell.
struct Entry
{
  std::wstring name;
  bool folder;
  uintmax_t size{0};
  std::time_t modified{0};
};

// The details columns, in order; the list is sorted by one of them.
enum Column
{
  // The values serve as list view subitem numbers and as indexes into the headings and widths
  // arrays, so all three must keep the same order.
  kColumnName,
  kColumnSize,
  kColumnType,
  kColumnModified,
  kColumnCount
};

// What one run of the dialog knows. It lives on the stack of RunFileDialog for as long as the
// modal dialog runs, and FileProc reaches it through the dialog's DWLP_USER slot.
struct FileState
{
  OPENFILENAMEW *request{nullptr};
  bool save{false};
  fs::path folder;
  std::vector<Filter> filters;
  std::wstring typedPattern; // a pattern typed into the name field replaces the filter
  // Entry i is row i of the folder list. After a change of order or content ShowEntries has to
  // run, or a click would pick the wrong entry.
  std::vector<Entry> entries;
  std::vector<std::pair<std::wstring, fs::path>> places;
  std::vector<fs::path> lookIn; // the drop-down's folders, in its order
  // One list shared by the folder list and the places; made in WM_INITDIALOG and destroyed in
  // WM_DESTROY.
  HIMAGELIST images{nullptr};
  bool details{false};
  int sortColumn{kColumnName};
  bool sortDown{false};
  std::wstring chosen;  // the full path chosen
  DWORD filterIndex{0}; // 1-based, as the caller's record counts
};

// Paths are held in UTF-8, while the controls and the caller's record use UTF-16. PathOf and
// TextOf convert between the two.
fs::path PathOf(const std::wstring &text)
{
  return fs::path(Utf16ToUtf8(text));
}

std::wstring TextOf(const fs::path &path)
{
  return Utf8ToUtf16(path.string());
}

// The error_code overload does not throw for a file system error: a missing path and one that may
// not be examined both come back as false.
bool IsFolder(const fs::path &path)
{
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool Exists(const fs::path &path)
{
  std::error_code ec;
  return fs::exists(path, ec);
}

// Reads alternating names and patterns, each ended by a null, until an empty field.
// "Text\0*.txt\0All\0*.*\0\0" gives two filters, and the empty third name ends the loop. A name
// whose pattern is empty is dropped, and null text gives no filters.
std::vector<Filter> ParseFilters(const wchar_t *text)
{
  std::vector<Filter> out;
  if (!text)
    return out;
  size_t at = 0;
  const auto next = [&](std::wstring &field) {
    field.clear();
    while (at < kFilterLimit && text[at])
      field += text[at++];
    // Steps over the terminator, unless the limit stopped the field first.
    if (at < kFilterLimit)
      ++at;
    return !field.empty();
  };
  for (;;) {
    Filter filter;
    if (!next(filter.name) || !next(filter.patterns))
      break;
    out.push_back(std::move(filter));
  }
  return out;
}

// A typed pattern wins over the combo. With no selection, as when the caller gave no filters,
// CB_GETCURSEL returns a negative value and "*" lists every file that is not hidden.
std::wstring ActivePatterns(HWND dialog, const FileState &state)
{
  if (!state.typedPattern.empty())
    return state.typedPattern;
  const LRESULT index = SendDlgItemMessageW(dialog, kFilter, CB_GETCURSEL, 0, 0);
  if (index < 0 || static_cast<size_t>(index) >= state.filters.size())
    return L"*";
  return state.filters[static_cast<size_t>(index)].patterns;
}

// Tries the patterns between semicolons in turn, ignoring case. With "*.asc; *.txt" the first
// piece ends at 5, the second runs from 6 to 12 and loses its leading space, and start then
// becomes 13, past the size, which ends the loop. Empty pieces match nothing.
bool Matches(const std::wstring &name, const std::wstring &patterns)
{
  const std::string utf8 = Utf16ToUtf8(name);
  size_t start = 0;
  while (start <= patterns.size()) {
    size_t end = patterns.find(L';', start);
    if (end == std::wstring::npos)
      end = patterns.size();
    std::wstring pattern = patterns.substr(start, end - start);
    pattern.erase(0, pattern.find_first_not_of(L' '));
    // "*.*" means every file, as it does for the callers that grew up with it.
    if (pattern == L"*.*")
      pattern = L"*";
    if (!pattern.empty() && fnmatch(Utf16ToUtf8(pattern).c_str(), utf8.c_str(), FNM_CASEFOLD) == 0)
      return true;
    start = end + 1;
  }
  return false;
}

// The type comes from the text after the last dot: "notes.txt" gives "TXT File". A name without a
// dot, or whose last dot is its first or last character, is just "File".
std::wstring TypeOf(const Entry &entry)
{
  if (entry.folder)
    return L"File Folder";
  const size_t dot = entry.name.rfind(L'.');
  if (dot == std::wstring::npos || dot == 0 || dot + 1 == entry.name.size())
    return L"File";
  std::wstring extension = entry.name.substr(dot + 1);
  for (wchar_t &c : extension)
    c = UpcaseChar(c);
  return extension + L" File";
}

std::wstring SizeText(const Entry &entry)
{
  if (entry.folder)
    return L"";
  // Rounds up, so a file of 1 byte shows 1 KB, one of 1025 bytes shows 2 KB, and an empty one
  // shows 0 KB.
  const uintmax_t kb = (entry.size + 1023) / 1024;
  std::wstring digits = std::to_wstring(kb);
  // Commas go in from the right, so the positions still to come are not shifted: "1234567" becomes
  // "1234,567" at 4 and then "1,234,567" at 1.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<size_t>(at), L",");
  return digits + L" KB";
}

std::wstring TimeText(std::time_t when)
{
  std::tm local{};
  // Zero stands for an unknown time here, so it gives an empty cell and not a date in 1970.
  if (!when || !localtime_r(&when, &local))
    return L"";
  wchar_t text[32] = {};
  std::wcsftime(text, 32, L"%d/%m/%Y %H:%M", &local);
  return text;
}

// Reorders the entries but leaves the control alone; callers follow it with ShowEntries.
void SortEntries(FileState &state)
{
  const int column = state.sortColumn;
  const bool down = state.sortDown;
  std::stable_sort(state.entries.begin(), state.entries.end(), [&](const Entry &a, const Entry &b) {
    if (a.folder != b.folder)
      return a.folder; // folders first, whichever way
    int order = 0;
    switch (column) {
    case kColumnSize:
      order = a.size < b.size ? -1 : a.size > b.size ? 1 : 0;
      break;
    case kColumnType:
      order = CompareNoCase(TypeOf(a), TypeOf(b));
      break;
    case kColumnModified:
      order = a.modified < b.modified ? -1 : a.modified > b.modified ? 1 : 0;
      break;
    default:
      break;
    }
    // Equal keys fall back to the name. Folders all have size 0, so sorting by size orders them by
    // name; the name column itself has no case above and also ends up here.
    if (order == 0)
      order = CompareNoCase(a.name, b.name);
    // Both directions use a strict comparison, so equal entries give false either way.
    // std::stable_sort requires that; negating the ascending result would break it.
    return down ? order > 0 : order < 0;
  });
}

void SetCell(HWND list, int row, int column, const std::wstring &text)
{
  LVITEMW cell{};
  cell.iSubItem = column;
  cell.pszText = const_cast<wchar_t *>(text.c_str());
  SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell));
}

// The list's rows from the entries, in their order.
void ShowEntries(HWND dialog, FileState &state)
{
  HWND list = GetDlgItem(dialog, kFiles);
  // Painting is held back while the rows are replaced. Turning it on again does not repaint by
  // itself, hence the InvalidateRect at the end.
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  int row = 0;
  for (const Entry &entry : state.entries) {
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = row;
    item.pszText = const_cast<wchar_t *>(entry.name.c_str());
    item.iImage = entry.folder ? kFolderImage : kFileImage;
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    SetCell(list, row, kColumnSize, SizeText(entry));
    SetCell(list, row, kColumnType, TypeOf(entry));
    SetCell(list, row, kColumnModified, TimeText(entry.modified));
    ++row;
  }
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

// The drop-down's folders: the current folder's ancestors from the root down, indented by
// depth, then the places that are not among them.
void FillLookIn(HWND dialog, FileState &state)
{
  HWND combo = GetDlgItem(dialog, kLookIn);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  state.lookIn.clear();
  std::vector<fs::path> chain;
  // Climbs from the current folder: /usr/share/fonts gives fonts, share, usr and then the root.
  // The root is its own parent, so without the check inside the loop it would be added for ever.
  for (fs::path at = state.folder; !at.empty(); at = at.parent_path()) {
    chain.push_back(at);
    if (at == at.parent_path())
      break;
  }
  std::reverse(chain.begin(), chain.end());
  int selected = 0;
  for (size_t depth = 0; depth < chain.size(); ++depth) {
    const fs::path &folder = chain[depth];
    // The root has an empty filename(), so it needs a label of its own.
    const std::wstring name = folder == folder.root_path() ? L"File system" : TextOf(folder.filename());
    const std::wstring shown = std::wstring(depth * 2, L' ') + name;
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
    // Added in step with CB_ADDSTRING, so that the index of the combo's selection finds the same
    // folder in lookIn.
    state.lookIn.push_back(folder);
    // Ends as the last depth, which is the current folder.
    selected = static_cast<int>(depth);
  }
  for (const auto &[name, path] : state.places) {
    if (std::find(chain.begin(), chain.end(), path) != chain.end())
      continue;
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    state.lookIn.push_back(path);
  }
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

// Rereads the current folder and refreshes what depends on it: the entries are collected, sorted,
// shown as rows, and the drop-down is rebuilt. A folder that cannot be opened sets ec and gives an
// empty list without a message.
void ListFolder(HWND dialog, FileState &state)
{
  state.entries.clear();
  const std::wstring patterns = ActivePatterns(dialog, state);
  std::error_code ec;
  for (fs::directory_iterator it(state.folder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    const std::wstring name = Utf8ToUtf16(it->path().filename().string());
    if (name.empty() || name[0] == L'.')
      continue;
    std::error_code typeError;
    const bool folder = it->is_directory(typeError);
    // The patterns apply to files alone; folders stay in the list so that the user can still move
    // through them.
    if (!folder && !Matches(name, patterns))
      continue;
    Entry entry{name, folder};
    std::error_code statError;
    if (!folder) {
      entry.size = it->file_size(statError);
      if (statError)
        entry.size = 0;
    }
    // A successful call clears statError, so a size that could not be read does not cost the entry
    // its time.
    const fs::file_time_type written = it->last_write_time(statError);
    // File times and system times may count from different starting points, so the file's age is
    // carried over: a file written 60 seconds before the file clock's now gets the system clock's
    // now less 60 seconds.
    if (!statError)
      entry.modified = std::chrono::system_clock::to_time_t(
          std::chrono::time_point_cast<std::chrono::system_clock::duration>(
              written - fs::file_time_type::clock::now() + std::chrono::system_clock::now()));
    state.entries.push_back(std::move(entry));
  }
  SortEntries(state);
  ShowEntries(dialog, state);
  FillLookIn(dialog, state);
}

// List view: the names only, in one column without a header; details: every column with its
// header, a click on which sorts by it.
void ShowView(HWND dialog, FileState &state, bool details)
{
  // Both views are the report style of the list view; what changes is the header and the column
  // widths.
  state.details = details;
  HWND list = GetDlgItem(dialog, kFiles);
  DWORD style = static_cast<DWORD>(GetWindowLongW(list, GWL_STYLE));
  style = details ? (style & ~static_cast<DWORD>(LVS_NOCOLUMNHEADER)) : (style | LVS_NOCOLUMNHEADER);
  SetWindowLongW(list, GWL_STYLE, static_cast<LONG>(style));
  RECT client{};
  GetClientRect(list, &client);
  const int width = client.right - client.left - GetSystemMetrics(SM_CXVSCROLL);
  // 215 is the sum of the other three widths, 55, 65 and 95. A usable width of 400 leaves 185 for
  // the name, while 300 would leave 85 and gets the minimum of 90. In the list view those three
  // columns shrink to 0 and the name takes the whole width.
  const int widths[kColumnCount] = {details ? std::max(width - 215, 90) : width, details ? 55 : 0,
                                    details ? 65 : 0, details ? 95 : 0};
  for (int column = 0; column < kColumnCount; ++column)
    SendMessageW(list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), MAKELPARAM(widths[column], 0));
  HWND bar = GetDlgItem(dialog, kToolBar);
  SendMessageW(bar, TB_CHECKBUTTON, kViewList, MAKELPARAM(!details, 0));
  SendMessageW(bar, TB_CHECKBUTTON, kViewDetails, MAKELPARAM(details, 0));
  // SetWindowLongW only stores the new style; SWP_FRAMECHANGED makes the window work out its frame
  // again.
  SetWindowPos(list, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  InvalidateRect(list, nullptr, TRUE);
}

// The row selected in the folder list, or -1.
int SelectedRow(HWND dialog)
{
  // Starting from -1 makes the search include row 0.
  return static_cast<int>(
      SendDlgItemMessageW(dialog, kFiles, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

// Selects the row and gives it the list's focus mark, so the arrow keys go on from there. The
// control reports the change with LVN_ITEMCHANGED, through which FileProc puts a file's name into
// the name field.
void SelectRow(HWND dialog, int row)
{
  HWND list = GetDlgItem(dialog, kFiles);
  LVITEMW state{};
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  state.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
  SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
}

void GoTo(HWND dialog, FileState &state, const fs::path &folder)
{
  std::error_code ec;
  // Resolves links and ".." parts, so that going up and the ancestors in the drop-down follow the
  // real folders. If that fails, the folder is used as given.
  fs::path canonical = fs::weakly_canonical(folder, ec);
  state.folder = ec ? folder : canonical;
  ListFolder(dialog, state);
}

// "New folder": a folder named "New Folder" (or "New Folder (2)" ...) in the current one,
// selected in the list.
void MakeNewFolder(HWND dialog, FileState &state)
{
  fs::path made;
  // Tries "New Folder", then "New Folder (2)" up to "New Folder (999)", and stops at the first one
  // made.
  for (int n = 1; n < 1000 && made.empty(); ++n) {
    const fs::path candidate = state.folder / (n == 1 ? std::string("New Folder") : "New Folder (" + std::to_string(n) + ")");
    std::error_code ec;
    if (!Exists(candidate) && fs::create_directory(candidate, ec) && !ec)
      made = candidate;
    else if (ec && !Exists(candidate))
      break;
  }
  if (made.empty()) {
    std::wstring caption(256, L'\0');
    // GetWindowTextW returns the length it copied, which cuts the buffer to the real title; the
    // message box then carries the dialog's own caption.
    caption.resize(static_cast<size_t>(GetWindowTextW(dialog, caption.data(), 256)));
    MessageBoxW(dialog, (TextOf(state.folder) + L"\nThe folder could not be made here.").c_str(), caption.c_str(),
                MB_OK | MB_ICONWARNING);
    return;
  }
  ListFolder(dialog, state);
  const std::wstring name = TextOf(made.filename());
  // The new folder's row is known only after the sort, so it is looked up by name.
  for (size_t i = 0; i < state.entries.size(); ++i)
    if (state.entries[i].folder && state.entries[i].name == name)
      SelectRow(dialog, static_cast<int>(i));
  SetFocus(GetDlgItem(dialog, kFiles));
}

// A name the dialog refused: the box says why, then the name is there to be typed again.
void RefuseName(HWND dialog, const std::wstring &text)
{
  std::wstring caption(256, L'\0');
  caption.resize(static_cast<size_t>(GetWindowTextW(dialog, caption.data(), 256)));
  MessageBoxW(dialog, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
  const HWND name = GetDlgItem(dialog, kName);
  SetFocus(name);
  // Selects the whole text, so that typing replaces it.
  SendMessageW(name, EM_SETSEL, 0, -1);
}

// The user's home and the XDG folders that exist, then the file system root.
std::vector<std::pair<std::wstring, fs::path>> Places()
{
  std::vector<std::pair<std::wstring, fs::path>> out;
  const char *home = std::getenv("HOME");
  if (home && *home && IsFolder(home)) {
    out.emplace_back(L"Home", fs::path(home));
    const std::pair<const char *, const wchar_t *> xdg[] = {{"XDG_DESKTOP_DIR", L"Desktop"},
                                                            {"XDG_DOCUMENTS_DIR", L"Documents"},
                                                            {"XDG_DOWNLOAD_DIR", L"Downloads"}};
    for (const auto &[variable, name] : xdg) {
      const char *set = std::getenv(variable);
      // Without the variable the folder is looked for under the home by its English name, such as
      // Desktop.
      fs::path place = set && *set ? fs::path(set) : fs::path(home) / Utf16ToUtf8(name);
      if (IsFolder(place))
        out.emplace_back(name, place);
    }
  }
  // Added whatever HOME holds, so the list of places is never empty.
  out.emplace_back(L"File system", fs::path("/"));
  return out;
}

// Writes the choice into the caller's record; false (FNERR_BUFFERTOOSMALL, the size needed in
// the first unit of the buffer) when it does not fit.
bool Deliver(FileState &state, DWORD filterIndex)
{
  OPENFILENAMEW &request = *state.request;
  const std::wstring &path = state.chosen;
  // The terminator needs room too: with nMaxFile at 260 a path of 259 units fits and one of 260
  // does not.
  if (path.size() + 1 > request.nMaxFile) {
    // A wchar_t unit of the buffer carries the size, so larger sizes are capped at 0xFFFF.
    if (request.nMaxFile >= 1)
      request.lpstrFile[0] = static_cast<wchar_t>(std::min<size_t>(path.size() + 1, 0xFFFF));
    gdi::SetCommDlgError(FNERR_BUFFERTOOSMALL);
    return false;
  }
  std::copy(path.begin(), path.end(), request.lpstrFile);
  request.lpstrFile[path.size()] = L'\0';
  const size_t slash = path.rfind(L'/');
  const size_t nameAt = slash == std::wstring::npos ? 0 : slash + 1;
  // For "/data/a.tar.gz" the last slash is at 5 and the last dot at 11, so the file offset is 6
  // and the extension offset 12. A dot in a folder's name or at the start of the file name counts
  // as no extension and gives 0.
  const size_t dot = path.rfind(L'.');
  request.nFileOffset = static_cast<WORD>(std::min<size_t>(nameAt, 0xFFFF));
  request.nFileExtension =
      static_cast<WORD>(dot != std::wstring::npos && dot > nameAt ? std::min<size_t>(dot + 1, 0xFFFF) : 0);
  if (request.lpstrFileTitle && request.nMaxFileTitle > 0) {
    const std::wstring title = path.substr(nameAt);
    // A title too long for its buffer is cut short and does not make the call fail.
    const size_t n = std::min<size_t>(title.size(), request.nMaxFileTitle - 1);
    std::copy_n(title.begin(), n, request.lpstrFileTitle);
    request.lpstrFileTitle[n] = L'\0';
  }
  // 0 means the combo had no selection; the caller's index is then left as it was.
  if (filterIndex > 0)
    request.nFilterIndex = filterIndex;
  return true;
}

bool HasWildcard(const std::wstring &text)
{
  return text.find_first_of(L"*?") != std::wstring::npos;
}

// The name field's text on OK: a folder to go to, a pattern, or the file chosen. True when
// the dialog ends.
bool Accept(HWND dialog, FileState &state)
{
  // The tests below run in a fixed order: a selected folder, an empty field, a pattern, an
  // existing folder, and last a file name with its checks. Only a name that passes them all
  // reaches state.chosen.
  wchar_t buffer[4096] = {};
  GetDlgItemTextW(dialog, kName, buffer, 4096);
  std::wstring text = buffer;
  text.erase(0, text.find_first_not_of(L' '));
  while (!text.empty() && text.back() == L' ')
    text.pop_back();
  // Enter on a folder of the list opens it, whatever the name field holds; so does Enter with
  // an empty name field.
  const int row = SelectedRow(dialog);
  const bool folderSelected =
      row >= 0 && static_cast<size_t>(row) < state.entries.size() && state.entries[static_cast<size_t>(row)].folder;
  if (folderSelected && (text.empty() || GetFocus() == GetDlgItem(dialog, kFiles))) {
    GoTo(dialog, state, state.folder / Utf16ToUtf8(state.entries[static_cast<size_t>(row)].name));
    // Selecting the first row lets the user go on with the keyboard in the folder just opened.
    if (!state.entries.empty())
      SelectRow(dialog, 0);
    return false;
  }
  if (text.empty())
    return false;
  // The pattern stays in force when the folder changes, until another filter is picked in the
  // combo.
  if (HasWildcard(text)) {
    state.typedPattern = text;
    ListFolder(dialog, state);
    return false;
  }
  fs::path path = PathOf(text);
  // "~" alone and "~/notes.txt" are taken from HOME; a form such as "~name" stays an ordinary file
  // name. For "~" the min keeps substr at position 1, the end of the text, where 2 would throw.
  if (text[0] == L'~' && (text.size() == 1 || text[1] == L'/'))
    if (const char *home = std::getenv("HOME"))
      path = fs::path(home) / Utf16ToUtf8(text.substr(std::min<size_t>(2, text.size())));
  // A relative name counts from the folder on show, not from the working directory of the process.
  if (path.is_relative())
    path = state.folder / path;
  if (IsFolder(path)) {
    SetDlgItemTextW(dialog, kName, L"");
    GoTo(dialog, state, path);
    return false;
  }
  const OPENFILENAMEW &request = *state.request;
  // The default extension goes on a name that has none.
  if (request.lpstrDefExt && *request.lpstrDefExt && !path.has_extension() && text.back() != L'.')
    path += "." + Utf16ToUtf8(request.lpstrDefExt);
  // Taken after the default extension has been added, so the messages name the file that was
  // really looked for: "report" with the extension "txt" is shown as "report.txt".
  const std::wstring shown = TextOf(path.filename());
  if (!IsFolder(path.parent_path())) {
    // Saving requires the folder to exist whatever the flags say. Opening checks it only when the
    // caller asked for an existing path or file.
    if (request.Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST) || state.save) {
      RefuseName(dialog, TextOf(path.parent_path()) + L"\nThe folder does not exist.\nCheck the path and try again.");
      return false;
    }
  }
  const bool exists = Exists(path);
  if (!state.save && (request.Flags & OFN_FILEMUSTEXIST) && !exists) {
    RefuseName(dialog, shown + L"\nFile not found.\nCheck the file name and try again.");
    return false;
  }
  if (state.save && exists && (request.Flags & OFN_OVERWRITEPROMPT)) {
    // Asked only if the caller set OFN_OVERWRITEPROMPT. "No" is the default button, so a stray
    // Enter does not agree to the replacement, and any answer but "Yes" keeps the dialog open.
    const int answer = MessageBoxW(dialog, (shown + L" already exists.\nDo you want to replace it?").c_str(),
                                   L"Confirm Save As", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
    if (answer != IDYES)
      return false;
  }
  // Removes "." and ".." from the text without asking the file system: "/data/../tmp/a" becomes
  // "/tmp/a".
  state.chosen = TextOf(path.lexically_normal());
  return true;
}

INT_PTR CALLBACK FileProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
  // Null until WM_INITDIALOG has stored the state. Controls can send messages before that, so the
  // other cases test it first.
  auto *state = reinterpret_cast<FileState *>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
  case WM_INITDIALOG: {
    state = reinterpret_cast<FileState *>(lParam);
    // Stored before the controls are filled, because the notifications they send meanwhile come
    // back to this procedure and look for the state here.
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    const OPENFILENAMEW &request = *state->request;
    if (request.lpstrTitle)
      SetWindowTextW(dialog, request.lpstrTitle);
    for (const Filter &filter : state->filters)
      SendDlgItemMessageW(dialog, kFilter, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(filter.name.c_str()));
    // The caller counts filters from 1: 2 selects row 1, while 0 or a number past the end selects
    // row 0.
    const DWORD index = request.nFilterIndex > 0 ? request.nFilterIndex - 1 : 0;
    SendDlgItemMessageW(dialog, kFilter, CB_SETCURSEL, index < state->filters.size() ? index : 0, 0);
    // The lists' icons, and the tool bar's from the standard view images.
    state->images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 16, 0);
    int count = 0, size = 0;
    // The strip goes into an empty list, so its image numbers match kFolderImage and kFileImage.
    // The image list keeps its own copy, so the bitmap can be deleted at once.
    if (HBITMAP strip = DrawStandardImages(IDB_STD_SMALL_COLOR, count, size)) {
      ImageList_AddMasked(state->images, strip, kStandardImageKey);
      DeleteObject(strip);
    }
    HWND files = GetDlgItem(dialog, kFiles);
    HWND places = GetDlgItem(dialog, kPlaces);
    for (HWND list : {files, places}) {
      SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(state->images));
      SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    }
    const wchar_t *const headings[kColumnCount] = {L"Name", L"Size", L"Type", L"Date Modified"};
    for (int column = 0; column < kColumnCount; ++column) {
      LVCOLUMNW heading{};
      heading.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
      heading.fmt = column == kColumnSize ? LVCFMT_RIGHT : LVCFMT_LEFT;
      // Only a starting width; ShowView sets the real ones at the end of this case.
      heading.cx = 100;
      heading.pszText = const_cast<wchar_t *>(headings[column]);
      heading.iSubItem = column;
      SendMessageW(files, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&heading));
    }
    {
      RECT client{};
      GetClientRect(places, &client);
      LVCOLUMNW only{};
      only.mask = LVCF_WIDTH;
      only.cx = client.right - client.left;
      SendMessageW(places, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&only));
      int row = 0;
      for (const auto &[name, path] : state->places) {
        // Rows follow the order of state->places, which is how WM_NOTIFY gets from a row back to
        // its path.
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE;
        item.iItem = row++;
        item.pszText = const_cast<wchar_t *>(name.c_str());
        item.iImage = kFolderImage;
        SendMessageW(places, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
      }
    }
    HWND bar = GetDlgItem(dialog, kToolBar);
    // The tool bar has to know the size of TBBUTTON before buttons are added.
    SendMessageW(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(bar, TB_SETBITMAPSIZE, 0, MAKELPARAM(16, 16));
    // The bar's own list starts with the view images.
    SendMessageW(bar, TB_LOADIMAGES, IDB_VIEW_SMALL_COLOR, reinterpret_cast<LPARAM>(HINST_COMMCTRL));
    const int first = 0;
    // BTNS_CHECKGROUP makes the two view buttons exclude each other; ShowView sets which one is
    // down.
    TBBUTTON buttons[] = {
        {first + VIEW_PARENTFOLDER, kUp, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, 0},
        {first + VIEW_NEWFOLDER, kNewFolder, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, 0},
        {0, 0, TBSTATE_ENABLED, BTNS_SEP, {}, 0, 0},
        {first + VIEW_LIST, kViewList, TBSTATE_ENABLED, BTNS_CHECKGROUP, {}, 0, 0},
        {first + VIEW_DETAILS, kViewDetails, TBSTATE_ENABLED, BTNS_CHECKGROUP, {}, 0, 0},
    };
    SendMessageW(bar, TB_ADDBUTTONSW, std::size(buttons), reinterpret_cast<LPARAM>(buttons));
    // The initial name: its folder part (or the initial folder, or the current one) is listed.
    std::wstring initial = request.lpstrFile ? request.lpstrFile : L"";
    fs::path start =
        request.lpstrInitialDir && *request.lpstrInitialDir ? PathOf(request.lpstrInitialDir) : fs::path();
    const fs::path named = PathOf(initial);
    // A folder in the initial name wins over lpstrInitialDir: with "/data/a.txt" and an existing
    // /data, that folder is listed and "a.txt" is left in the name field. If the folder does not
    // exist, the whole text stays in the field.
    if (!initial.empty() && named.has_parent_path() && IsFolder(named.parent_path())) {
      start = named.parent_path();
      initial = TextOf(named.filename());
    }
    std::error_code ec;
    if (start.empty() || !IsFolder(start))
      start = fs::current_path(ec);
    SetDlgItemTextW(dialog, kName, initial.c_str());
    // Comes after the filter combo has its selection, since ListFolder reads the patterns from it.
    GoTo(dialog, *state, start);
    ShowView(dialog, *state, false);
    SetFocus(GetDlgItem(dialog, kName));
    SendDlgItemMessageW(dialog, kName, EM_SETSEL, 0, -1);
    // FALSE tells the dialog manager that the focus has been set here; TRUE would let it move the
    // focus to the first control.
    return FALSE;
  }
  case WM_NOTIFY: {
    const auto *header = reinterpret_cast<const NMHDR *>(lParam);
    if (!state || !header)
      return FALSE;
    if (header->idFrom == kFiles) {
      const auto *change = reinterpret_cast<const NMLISTVIEW *>(lParam);
      // Only a file that becomes selected goes into the name field. Selecting a folder leaves
      // typed text alone, and so does the loss of a selection.
      if (header->code == LVN_ITEMCHANGED && (change->uNewState & LVIS_SELECTED) && change->iItem >= 0 &&
          static_cast<size_t>(change->iItem) < state->entries.size() &&
          !state->entries[static_cast<size_t>(change->iItem)].folder) {
        SetDlgItemTextW(dialog, kName, state->entries[static_cast<size_t>(change->iItem)].name.c_str());
      } else if (header->code == LVN_ITEMACTIVATE) {
        // A double click (or Enter) on a folder opens it; on a file it chooses the file.
        const int row = reinterpret_cast<const NMITEMACTIVATE *>(lParam)->iItem;
        if (row >= 0 && static_cast<size_t>(row) < state->entries.size()) {
          // A copy, because GoTo clears and refills state->entries. A file is confirmed through a
          // posted IDOK, so Accept runs after the list view has finished with this notification.
          const Entry entry = state->entries[static_cast<size_t>(row)];
          if (entry.folder)
            GoTo(dialog, *state, state->folder / Utf16ToUtf8(entry.name));
          else
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        }
      } else if (header->code == LVN_COLUMNCLICK) {
        const int column = change->iSubItem;
        // A second click on the same heading turns the order round; a new column starts ascending.
        state->sortDown = column == state->sortColumn ? !state->sortDown : false;
        state->sortColumn = column;
        SortEntries(*state);
        ShowEntries(dialog, *state);
      }
      return TRUE;
    }
    // A change of selection opens the place at once. Activation is handled as well, so that a
    // place still selected can be opened again after the user has moved elsewhere.
    if (header->idFrom == kPlaces && (header->code == LVN_ITEMCHANGED || header->code == LVN_ITEMACTIVATE)) {
      const auto *change = reinterpret_cast<const NMLISTVIEW *>(lParam);
      if ((header->code == LVN_ITEMACTIVATE || (change->uNewState & LVIS_SELECTED)) && change->iItem >= 0 &&
          static_cast<size_t>(change->iItem) < state->places.size())
        GoTo(dialog, *state, state->places[static_cast<size_t>(change->iItem)].second);
      return TRUE;
    }
    return FALSE;
  }
  case WM_DESTROY:
    if (state && state->images) {
      // Both lists hold the same image list, so it is detached from them before it is destroyed
      // once.
      for (WORD list : {kFiles, kPlaces})
        SendDlgItemMessageW(dialog, list, LVM_SETIMAGELIST, LVSIL_SMALL, 0);
      ImageList_Destroy(state->images);
      state->images = nullptr;
    }
    return FALSE;
  case WM_COMMAND: {
    if (!state)
      return FALSE;
    const WORD id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    switch (id) {
    case kLookIn:
      if (code == CBN_SELCHANGE) {
        const LRESULT sel = SendDlgItemMessageW(dialog, kLookIn, CB_GETCURSEL, 0, 0);
        if (sel >= 0 && static_cast<size_t>(sel) < state->lookIn.size())
          GoTo(dialog, *state, state->lookIn[static_cast<size_t>(sel)]);
      }
      return TRUE;
    case kUp:
      // The root is its own parent, so going up from there lists it again.
      GoTo(dialog, *state, state->folder.parent_path().empty() ? state->folder : state->folder.parent_path());
      return TRUE;
    case kNewFolder:
      MakeNewFolder(dialog, *state);
      return TRUE;
    case kViewList:
    case kViewDetails:
      ShowView(dialog, *state, id == kViewDetails);
      return TRUE;
    case kFilter:
      if (code == CBN_SELCHANGE) {
        // Choosing a filter ends the rule of a typed pattern, which ActivePatterns would otherwise
        // prefer.
        state->typedPattern.clear();
        ListFolder(dialog, *state);
      }
      return TRUE;
    case IDOK:
      if (Accept(dialog, *state)) {
        // Read while the combo still exists. Adding 1 gives the caller's numbering and turns
        // CB_ERR, which is -1, into 0 for "no selection".
        state->filterIndex = static_cast<DWORD>(SendDlgItemMessageW(dialog, kFilter, CB_GETCURSEL, 0, 0) + 1);
        EndDialog(dialog, IDOK);
      }
      return TRUE;
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
    }
  }
  default:
    return FALSE;
  }
}

// The order of the Add calls is the tab order. Each label comes directly before its control,
// because the letter marked with & in a label moves the focus to the next control that can take
// it.
DialogTemplate MakeTemplate(bool save)
{
  DialogTemplate dialog(save ? L"Save As" : L"Open", 300, 196, DS_CENTER);
  dialog.Add(ItemClass::Static, save ? L"Save &in:" : L"Look &in:", 0xFFFF, SS_LEFT, 6, 8, 40, 9);
  dialog.Add(ItemClass::ComboBox, L"", kLookIn, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 48, 6, 172, 120);
  // The CCS styles keep the bar where the template puts it; by default a tool bar moves itself to
  // the top of its parent and takes its full width.
  dialog.Add(TOOLBARCLASSNAMEW, kToolBar,
             TBSTYLE_FLAT | CCS_NORESIZE | CCS_NODIVIDER | CCS_NOPARENTALIGN | CCS_NOMOVEY, 0, 224, 4, 72, 15);
  dialog.Add(WC_LISTVIEWW, kPlaces,
             LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_TABSTOP, WS_EX_CLIENTEDGE, 6,
             24, 60, 124);
  // Made with a header, unlike the places; ShowView hides and shows it.
  dialog.Add(WC_LISTVIEWW, kFiles, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_TABSTOP,
             WS_EX_CLIENTEDGE, 70, 24, 224, 124);
  dialog.Add(ItemClass::Static, L"File &name:", 0xFFFF, SS_LEFT, 70, 156, 50, 9);
  dialog.Add(ItemClass::Edit, L"", kName, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 124, 154, 120, 12);
  dialog.Add(ItemClass::Static, save ? L"Save as &type:" : L"Files of &type:", 0xFFFF, SS_LEFT, 70, 176, 52,
             9);
  dialog.Add(ItemClass::ComboBox, L"", kFilter, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 124, 174, 120,
             80);
  dialog.Add(ItemClass::Button, save ? L"&Save" : L"&Open", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 250, 153, 44,
             14);
  dialog.Add(ItemClass::Button, L"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 250, 173, 44, 14);
  return dialog;
}

// Checks the request, runs the dialog and writes the choice back. TRUE is returned only when the
// user confirmed and the path fitted into the caller's buffer. The refusals before the dialog
// opens each set an error code.
BOOL RunFileDialog(LPOPENFILENAMEW request, bool save)
{
  using gdi::SetCommDlgError;
  // The shorter, older record is accepted too; the fields used here all lie within it.
  if (!request || (request->lStructSize != sizeof(OPENFILENAMEW) &&
                   request->lStructSize != OPENFILENAME_SIZE_VERSION_400W)) {
    SetCommDlgError(CDERR_STRUCTSIZE);
    return FALSE;
  }
  if (request->Flags & (OFN_ENABLETEMPLATE | OFN_ENABLETEMPLATEHANDLE)) {
    SetCommDlgError(CDERR_NOTEMPLATE);
    return FALSE;
  }
  if (!request->lpstrFile || request->nMaxFile == 0) {
    SetCommDlgError(CDERR_INITIALIZATION);
    return FALSE;
  }
  FileState state;
  state.request = request;
  state.save = save;
  state.filters = ParseFilters(request->lpstrFilter);
  state.places = Places();
  // The initial name is read within the caller's buffer only.
  std::wstring initial(request->lpstrFile,
                       std::find(request->lpstrFile, request->lpstrFile + request->nMaxFile, L'\0'));
  // If no null was found, initial fills the whole buffer and the request is refused, because
  // WM_INITDIALOG later reads lpstrFile as a terminated string.
  const bool terminated = initial.size() < request->nMaxFile;
  if (!terminated) {
    SetCommDlgError(FNERR_INVALIDFILENAME);
    return FALSE;
  }
  const INT_PTR result =
      RunDialog(MakeTemplate(save), request->hwndOwner, FileProc, reinterpret_cast<LPARAM>(&state));
  // Covers both a cancel and a dialog that could not be made. RunDialog has already set the error
  // code, 0 for the cancel, so the caller can tell them apart.
  if (result != IDOK)
    return FALSE;
  return Deliver(state, state.filterIndex) ? TRUE : FALSE;
}

} // namespace

} // namespace aur::platform::controls::dialogs

extern "C" BOOL WINAPI GetOpenFileNameW(LPOPENFILENAMEW lpofn)
{
  return aur::platform::controls::dialogs::RunFileDialog(lpofn, false);
}

// Differs from the open call in its labels and in the rules of Accept: the folder must exist, a
// missing file is no error, and replacing one may need an answer.
extern "C" BOOL WINAPI GetSaveFileNameW(LPOPENFILENAMEW lpofn)
{
  return aur::platform::controls::dialogs::RunFileDialog(lpofn, true);
}

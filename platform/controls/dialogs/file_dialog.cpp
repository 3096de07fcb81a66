// GetOpenFileNameW and GetSaveFileNameW: the classic file dialog over the real file system. A
// folder list (folders first, then the files the chosen filter matches; hidden entries left
// out), the user's places, "Up", the file name field (a name, a relative or absolute path, a
// folder to go to, or a pattern to filter by) and the filter combo. The dialog only chooses a
// name: it writes nothing, and the save dialog asks before it names a file that exists.
#include "commdlg.h"
#include "dialog_template.h"
#include "platform/gdi/common_dialog_error.h"
#include "platform/kernel/utf.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fnmatch.h>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace aur::platform::controls::dialogs {

namespace {

namespace fs = std::filesystem;

constexpr WORD kFolderText = 0x440;
constexpr WORD kUp = 0x441;
constexpr WORD kPlaces = 0x442;
constexpr WORD kFiles = 0x460;
constexpr WORD kName = 0x480;
constexpr WORD kFilter = 0x470;
// A filter string without its double terminator is read no further than this.
constexpr size_t kFilterLimit = 32768;

struct Filter
{
  std::wstring name;
  std::wstring patterns; // "*.asc;*.txt"
};

struct Entry
{
  std::wstring name;
  bool folder;
};

struct FileState
{
  OPENFILENAMEW *request{nullptr};
  bool save{false};
  fs::path folder;
  std::vector<Filter> filters;
  std::wstring typedPattern; // a pattern typed into the name field replaces the filter
  std::vector<Entry> entries;
  std::vector<std::pair<std::wstring, fs::path>> places;
  std::wstring chosen;  // the full path chosen
  DWORD filterIndex{0}; // 1-based, as the caller's record counts
};

fs::path PathOf(const std::wstring &text)
{
  return fs::path(Utf16ToUtf8(text));
}

std::wstring TextOf(const fs::path &path)
{
  return Utf8ToUtf16(path.string());
}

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

std::wstring ActivePatterns(HWND dialog, const FileState &state)
{
  if (!state.typedPattern.empty())
    return state.typedPattern;
  const LRESULT index = SendDlgItemMessageW(dialog, kFilter, CB_GETCURSEL, 0, 0);
  if (index < 0 || static_cast<size_t>(index) >= state.filters.size())
    return L"*";
  return state.filters[static_cast<size_t>(index)].patterns;
}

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
    if (folder || Matches(name, patterns))
      state.entries.push_back({name, folder});
  }
  std::sort(state.entries.begin(), state.entries.end(), [](const Entry &a, const Entry &b) {
    if (a.folder != b.folder)
      return a.folder;
    return CompareNoCase(a.name, b.name) < 0;
  });
  HWND list = GetDlgItem(dialog, kFiles);
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (const Entry &entry : state.entries) {
    const std::wstring shown = entry.folder ? L"[" + entry.name + L"]" : entry.name;
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
  }
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
  SetDlgItemTextW(dialog, kFolderText, TextOf(state.folder).c_str());
}

void GoTo(HWND dialog, FileState &state, const fs::path &folder)
{
  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(folder, ec);
  state.folder = ec ? folder : canonical;
  ListFolder(dialog, state);
}

void Message(HWND dialog, const std::wstring &text, UINT type)
{
  std::wstring caption(256, L'\0');
  caption.resize(static_cast<size_t>(GetWindowTextW(dialog, caption.data(), 256)));
  MessageBoxW(dialog, text.c_str(), caption.c_str(), type);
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
      fs::path place = set && *set ? fs::path(set) : fs::path(home) / Utf16ToUtf8(name);
      if (IsFolder(place))
        out.emplace_back(name, place);
    }
  }
  out.emplace_back(L"File system", fs::path("/"));
  return out;
}

// Writes the choice into the caller's record; false (FNERR_BUFFERTOOSMALL, the size needed in
// the first unit of the buffer) when it does not fit.
bool Deliver(FileState &state, DWORD filterIndex)
{
  OPENFILENAMEW &request = *state.request;
  const std::wstring &path = state.chosen;
  if (path.size() + 1 > request.nMaxFile) {
    if (request.nMaxFile >= 1)
      request.lpstrFile[0] = static_cast<wchar_t>(std::min<size_t>(path.size() + 1, 0xFFFF));
    gdi::SetCommDlgError(FNERR_BUFFERTOOSMALL);
    return false;
  }
  std::copy(path.begin(), path.end(), request.lpstrFile);
  request.lpstrFile[path.size()] = L'\0';
  const size_t slash = path.rfind(L'/');
  const size_t nameAt = slash == std::wstring::npos ? 0 : slash + 1;
  const size_t dot = path.rfind(L'.');
  request.nFileOffset = static_cast<WORD>(std::min<size_t>(nameAt, 0xFFFF));
  request.nFileExtension =
      static_cast<WORD>(dot != std::wstring::npos && dot > nameAt ? std::min<size_t>(dot + 1, 0xFFFF) : 0);
  if (request.lpstrFileTitle && request.nMaxFileTitle > 0) {
    const std::wstring title = path.substr(nameAt);
    const size_t n = std::min<size_t>(title.size(), request.nMaxFileTitle - 1);
    std::copy_n(title.begin(), n, request.lpstrFileTitle);
    request.lpstrFileTitle[n] = L'\0';
  }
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
  wchar_t buffer[4096] = {};
  GetDlgItemTextW(dialog, kName, buffer, 4096);
  std::wstring text = buffer;
  text.erase(0, text.find_first_not_of(L' '));
  while (!text.empty() && text.back() == L' ')
    text.pop_back();
  if (text.empty()) {
    // Enter on a folder of the list opens it.
    const LRESULT sel = SendDlgItemMessageW(dialog, kFiles, LB_GETCURSEL, 0, 0);
    if (sel >= 0 && static_cast<size_t>(sel) < state.entries.size() &&
        state.entries[static_cast<size_t>(sel)].folder)
      GoTo(dialog, state, state.folder / Utf16ToUtf8(state.entries[static_cast<size_t>(sel)].name));
    return false;
  }
  if (HasWildcard(text)) {
    state.typedPattern = text;
    ListFolder(dialog, state);
    return false;
  }
  fs::path path = PathOf(text);
  if (text[0] == L'~' && (text.size() == 1 || text[1] == L'/'))
    if (const char *home = std::getenv("HOME"))
      path = fs::path(home) / Utf16ToUtf8(text.substr(std::min<size_t>(2, text.size())));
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
  const std::wstring shown = TextOf(path.filename());
  if (!IsFolder(path.parent_path())) {
    if (request.Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST) || state.save) {
      Message(dialog,
              TextOf(path.parent_path()) + L"\nThe folder does not exist.\nCheck the path and try again.",
              MB_OK | MB_ICONWARNING);
      return false;
    }
  }
  const bool exists = Exists(path);
  if (!state.save && (request.Flags & OFN_FILEMUSTEXIST) && !exists) {
    Message(dialog, shown + L"\nFile not found.\nCheck the file name and try again.", MB_OK | MB_ICONWARNING);
    return false;
  }
  if (state.save && exists && (request.Flags & OFN_OVERWRITEPROMPT)) {
    const int answer = MessageBoxW(dialog, (shown + L" already exists.\nDo you want to replace it?").c_str(),
                                   L"Confirm Save As", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
    if (answer != IDYES)
      return false;
  }
  state.chosen = TextOf(path.lexically_normal());
  return true;
}

INT_PTR CALLBACK FileProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
  auto *state = reinterpret_cast<FileState *>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
  case WM_INITDIALOG: {
    state = reinterpret_cast<FileState *>(lParam);
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    const OPENFILENAMEW &request = *state->request;
    if (request.lpstrTitle)
      SetWindowTextW(dialog, request.lpstrTitle);
    for (const Filter &filter : state->filters)
      SendDlgItemMessageW(dialog, kFilter, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(filter.name.c_str()));
    const DWORD index = request.nFilterIndex > 0 ? request.nFilterIndex - 1 : 0;
    SendDlgItemMessageW(dialog, kFilter, CB_SETCURSEL, index < state->filters.size() ? index : 0, 0);
    for (const auto &[name, path] : state->places)
      SendDlgItemMessageW(dialog, kPlaces, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    // The initial name: its folder part (or the initial folder, or the current one) is listed.
    std::wstring initial = request.lpstrFile ? request.lpstrFile : L"";
    fs::path start =
        request.lpstrInitialDir && *request.lpstrInitialDir ? PathOf(request.lpstrInitialDir) : fs::path();
    const fs::path named = PathOf(initial);
    if (!initial.empty() && named.has_parent_path() && IsFolder(named.parent_path())) {
      start = named.parent_path();
      initial = TextOf(named.filename());
    }
    std::error_code ec;
    if (start.empty() || !IsFolder(start))
      start = fs::current_path(ec);
    SetDlgItemTextW(dialog, kName, initial.c_str());
    GoTo(dialog, *state, start);
    SetFocus(GetDlgItem(dialog, kName));
    SendDlgItemMessageW(dialog, kName, EM_SETSEL, 0, -1);
    return FALSE;
  }
  case WM_COMMAND: {
    if (!state)
      return FALSE;
    const WORD id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    switch (id) {
    case kFiles: {
      const LRESULT sel = SendDlgItemMessageW(dialog, kFiles, LB_GETCURSEL, 0, 0);
      if (sel < 0 || static_cast<size_t>(sel) >= state->entries.size())
        return TRUE;
      const Entry entry = state->entries[static_cast<size_t>(sel)];
      if (code == LBN_SELCHANGE && !entry.folder)
        SetDlgItemTextW(dialog, kName, entry.name.c_str());
      if (code == LBN_DBLCLK) {
        if (entry.folder)
          GoTo(dialog, *state, state->folder / Utf16ToUtf8(entry.name));
        else
          PostMessageW(dialog, WM_COMMAND, IDOK, 0);
      }
      return TRUE;
    }
    case kPlaces:
      if (code == LBN_SELCHANGE || code == LBN_DBLCLK) {
        const LRESULT sel = SendDlgItemMessageW(dialog, kPlaces, LB_GETCURSEL, 0, 0);
        if (sel >= 0 && static_cast<size_t>(sel) < state->places.size())
          GoTo(dialog, *state, state->places[static_cast<size_t>(sel)].second);
      }
      return TRUE;
    case kUp:
      GoTo(dialog, *state, state->folder.parent_path().empty() ? state->folder : state->folder.parent_path());
      return TRUE;
    case kFilter:
      if (code == CBN_SELCHANGE) {
        state->typedPattern.clear();
        ListFolder(dialog, *state);
      }
      return TRUE;
    case IDOK:
      if (Accept(dialog, *state)) {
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

DialogTemplate MakeTemplate(bool save)
{
  DialogTemplate dialog(save ? L"Save As" : L"Open", 300, 196, DS_CENTER);
  dialog.Add(ItemClass::Static, save ? L"Save &in:" : L"Look &in:", 0xFFFF, SS_LEFT, 6, 8, 40, 9);
  dialog.Add(ItemClass::Edit, L"", kFolderText, ES_READONLY | ES_AUTOHSCROLL | WS_BORDER, 48, 6, 208, 12);
  dialog.Add(ItemClass::Button, L"&Up", kUp, BS_PUSHBUTTON | WS_TABSTOP, 260, 5, 34, 14);
  dialog.Add(ItemClass::ListBox, L"", kPlaces, LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_BORDER | WS_TABSTOP, 6,
             24, 60, 124);
  dialog.Add(ItemClass::ListBox, L"", kFiles,
             LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 70, 24, 224, 124);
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

BOOL RunFileDialog(LPOPENFILENAMEW request, bool save)
{
  using gdi::SetCommDlgError;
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
  const bool terminated = initial.size() < request->nMaxFile;
  if (!terminated) {
    SetCommDlgError(FNERR_INVALIDFILENAME);
    return FALSE;
  }
  const INT_PTR result =
      RunDialog(MakeTemplate(save), request->hwndOwner, FileProc, reinterpret_cast<LPARAM>(&state));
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

extern "C" BOOL WINAPI GetSaveFileNameW(LPOPENFILENAMEW lpofn)
{
  return aur::platform::controls::dialogs::RunFileDialog(lpofn, true);
}

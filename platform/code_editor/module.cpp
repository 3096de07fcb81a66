// The shared object's entry: loading it registers the window class "Scintilla" (and its
// pop-ups' class); each window of the class owns one editor.
#include "editor.h"
#include "platform/kernel/utf.h"
#include "popups.h"

namespace {

using aur::code_editor::Editor;

constexpr wchar_t kClassName[] = L"Scintilla";

LRESULT CALLBACK EditorProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  auto *editor = reinterpret_cast<Editor *>(GetWindowLongPtrW(hwnd, 0));
  if (message == WM_NCCREATE) {
    editor = new Editor(hwnd);
    SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(editor));
    // The editor keeps its own scroll bars.
    SetWindowLongW(hwnd, GWL_STYLE, GetWindowLongW(hwnd, GWL_STYLE) | WS_VSCROLL | WS_HSCROLL);
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  if (!editor)
    return DefWindowProcW(hwnd, message, wParam, lParam);
  if (message == WM_CREATE) {
    // The creation name is the first text, so that a window made again keeps the text.
    const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lParam);
    if (create && create->lpszName && *create->lpszName)
      editor->Message(SCI_SETTEXT, 0,
                      reinterpret_cast<sptr_t>(aur::platform::Utf16ToUtf8(create->lpszName).c_str()));
    editor->Message(SCI_EMPTYUNDOBUFFER, 0, 0);
    editor->Message(SCI_SETSAVEPOINT, 0, 0);
    return 0;
  }
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, 0, 0);
    delete editor;
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  return editor->WndProc(message, wParam, lParam);
}

__attribute__((constructor)) void RegisterEditorClass()
{
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
  wc.lpfnWndProc = EditorProc;
  wc.cbWndExtra = sizeof(Editor *);
  wc.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
  wc.lpszClassName = kClassName;
  RegisterClassExW(&wc);
  aur::code_editor::RegisterPopupClass();
}

__attribute__((destructor)) void UnregisterEditorClass()
{
  UnregisterClassW(kClassName, nullptr);
  aur::code_editor::UnregisterPopupClass();
}

} // namespace

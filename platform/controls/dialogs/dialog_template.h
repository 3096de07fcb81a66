// An in-memory dialog template for the common dialogs: the dialog, then its items, laid out in
// dialog units and handed to the dialog manager (DialogBoxIndirectParamW).
#pragma once

#include "windows.h"

#include <string>
#include <vector>

namespace aur::platform::controls::dialogs {

// The predefined classes of dialog items.
enum class ItemClass : WORD
{
  Button = 0x0080,
  Edit = 0x0081,
  Static = 0x0082,
  ListBox = 0x0083,
  ScrollBar = 0x0084,
  ComboBox = 0x0085,
};

class DialogTemplate
{
public:
  // A modal frame with a caption and the shell dialog font.
  DialogTemplate(const wchar_t *caption, short cx, short cy, DWORD extraStyle = 0);

  void Add(ItemClass cls, const wchar_t *text, WORD id, DWORD style, short x, short y, short cx, short cy);
  // An item of a registered class by name (a list view, a tool bar), with extended styles.
  void Add(const wchar_t *className, WORD id, DWORD style, DWORD exStyle, short x, short y, short cx, short cy);

  const DLGTEMPLATE *Get() const { return reinterpret_cast<const DLGTEMPLATE *>(m_words.data()); }

private:
  void Align(size_t bytes);
  void AddText(const wchar_t *text);

  std::vector<WORD> m_words;
};

// Runs the dialog modally and sets the common dialogs' error code: CDERR_DIALOGFAILURE when it
// could not be made (and -1 returned), otherwise 0. Returns what EndDialog gave.
INT_PTR RunDialog(const DialogTemplate &dialog, HWND owner, DLGPROC proc, LPARAM param);

// The caller's hook sees each message of a common dialog first, WM_INITDIALOG with the request
// in place of the dialog's own parameter, which is kept as the dialog's user data before. True
// when the hook's answer takes the message; WM_INITDIALOG always goes on to the dialog.
template <class Hook>
bool HookTakesMessage(Hook hook, const void *request, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
  const bool init = message == WM_INITDIALOG;
  if (init)
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
  const LPARAM hookParam = init ? reinterpret_cast<LPARAM>(request) : lParam;
  return hook(dialog, message, wParam, hookParam) && !init;
}

} // namespace aur::platform::controls::dialogs

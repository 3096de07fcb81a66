/*
 * Builds a dialog template as one growing array of 16-bit words and runs it. The constructor
 * writes the header, and each Add call appends one item record and raises the count in that
 * header, which stays at the front. RunDialog passes the words to the dialog manager and turns the
 * result into the common dialogs' error code.
 */
#include "dialog_template.h"

#include "commdlg.h"
#include "platform/gdi/common_dialog_error.h"

#include <cstring>

namespace aur::platform::controls::dialogs {

namespace {

// sizeof(T) has to be a whole number of WORDs, because the division drops a remainder.
template <class T> void Append(std::vector<WORD> &words, const T &value)
{
  const size_t at = words.size();
  words.resize(at + sizeof(T) / sizeof(WORD));
  std::memcpy(words.data() + at, &value, sizeof(T));
}

} // namespace

DialogTemplate::DialogTemplate(const wchar_t *caption, short cx, short cy, DWORD extraStyle)
{
  DLGTEMPLATE head{};
  head.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | extraStyle;
  head.cx = cx;
  head.cy = cy;
  Append(m_words, head);
  m_words.push_back(0); // no menu
  m_words.push_back(0); // the dialog class
  AddText(caption);
  // DS_SETFONT makes the dialog manager expect a point size and a typeface here.
  m_words.push_back(8);
  AddText(L"MS Shell Dlg");
}

void DialogTemplate::Align(size_t bytes)
{
  while ((m_words.size() * sizeof(WORD)) % bytes)
    m_words.push_back(0);
}

void DialogTemplate::AddText(const wchar_t *text)
{
  for (const wchar_t *p = text; p && *p; ++p)
    m_words.push_back(static_cast<WORD>(*p));
  m_words.push_back(0);
}

void DialogTemplate::Add(ItemClass cls, const wchar_t *text, WORD id, DWORD style, short x, short y, short cx,
                         short cy)
{
  // Item records start on DWORD boundaries: 26 bytes so far get one zero word, making 28.
  Align(sizeof(DWORD));
  DLGITEMTEMPLATE item{};
  item.style = WS_CHILD | WS_VISIBLE | style;
  item.x = x;
  item.y = y;
  item.cx = cx;
  item.cy = cy;
  item.id = id;
  Append(m_words, item);
  // 0xFFFF says that a class number follows instead of a class name.
  m_words.push_back(0xFFFF);
  m_words.push_back(static_cast<WORD>(cls));
  AddText(text);
  m_words.push_back(0); // no creation data
  // The item count is in the head.
  auto *head = reinterpret_cast<DLGTEMPLATE *>(m_words.data());
  ++head->cdit;
}

void DialogTemplate::Add(const wchar_t *className, WORD id, DWORD style, DWORD exStyle, short x, short y, short cx,
                         short cy)
{
  Align(sizeof(DWORD));
  DLGITEMTEMPLATE item{};
  item.style = WS_CHILD | WS_VISIBLE | style;
  item.dwExtendedStyle = exStyle;
  item.x = x;
  item.y = y;
  item.cx = cx;
  item.cy = cy;
  item.id = id;
  Append(m_words, item);
  AddText(className);
  AddText(L"");
  m_words.push_back(0); // no creation data
  // Fetched after the appends, since growing the vector can move the header.
  auto *head = reinterpret_cast<DLGTEMPLATE *>(m_words.data());
  ++head->cdit;
}

INT_PTR RunDialog(const DialogTemplate &dialog, HWND owner, DLGPROC proc, LPARAM param)
{
  const INT_PTR result = DialogBoxIndirectParamW(nullptr, dialog.Get(), owner, proc, param);
  gdi::SetCommDlgError(result == -1 ? CDERR_DIALOGFAILURE : 0);
  return result;
}

} // namespace aur::platform::controls::dialogs

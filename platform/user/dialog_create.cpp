// Dialogs made from templates: the font and base units, the dialog window and its controls
// laid out in dialog units, WM_INITDIALOG and its focus rule, and the modal loop.
#include "dialog_font.h"
#include "dialog_manager.h"
#include "platform/kernel/dialog_template.h"
#include "platform/kernel/utf.h"

#include <algorithm>
#include <string>

namespace aur::platform::user {

namespace {

// A template given by pointer carries no size: the reader stops where the template ends, and
// this bounds how far a malformed one can lead it.
constexpr size_t kIndirectTemplateLimit = 1 << 20;
constexpr int kLargestDialogPoints = 128;

DialogFontSupport &FontSupport()
{
  static DialogFontSupport support;
  return support;
}

int PixelsPerInch()
{
  return FontSupport().pixelsPerInch ? FontSupport().pixelsPerInch() : 96;
}

// The dialog font of a template, or the dialog font of the system for one without DS_SETFONT.
HFONT CreateDialogFont(const DialogTemplate &tmpl)
{
  if (!FontSupport().createFont)
    return nullptr;
  LOGFONTW font{};
  if (tmpl.hasFont) {
    // A template's point size is a WORD; past 128 points no dialog is meant, and measuring such
    // a font would render glyphs thousands of pixels high.
    const int points = tmpl.pointSize ? std::min<int>(tmpl.pointSize, kLargestDialogPoints) : 8;
    font.lfHeight = -MulDiv(points, PixelsPerInch(), 72);
    font.lfWeight = tmpl.weight ? tmpl.weight : FW_NORMAL;
    font.lfItalic = tmpl.italic ? 1 : 0;
    font.lfCharSet = tmpl.charset;
    const size_t n = std::min<size_t>(tmpl.typeface.size(), LF_FACESIZE - 1);
    std::copy_n(tmpl.typeface.c_str(), n, font.lfFaceName);
  } else {
    font.lfHeight = -MulDiv(8, PixelsPerInch(), 72);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    std::copy_n(L"MS Shell Dlg", 12, font.lfFaceName);
  }
  return FontSupport().createFont(font);
}

SIZE BaseUnitsOf(HFONT font)
{
  SIZE units{6, 13};
  if (font && FontSupport().baseUnits && FontSupport().baseUnits(font, units) && units.cx > 0 && units.cy > 0)
    return units;
  return SIZE{6, 13};
}

// Each of place and size is scaled on its own, as Windows does: a 14-unit button is as tall
// wherever it sits.
RECT ToPixels(const SIZE &units, int x, int y, int cx, int cy)
{
  const int left = MulDiv(x, units.cx, 4), top = MulDiv(y, units.cy, 8);
  return RECT{left, top, left + MulDiv(cx, units.cx, 4), top + MulDiv(cy, units.cy, 8)};
}

const wchar_t *PredefinedClass(WORD ordinal)
{
  switch (ordinal) {
  case 0x80:
    return L"Button";
  case 0x81:
    return L"Edit";
  case 0x82:
    return L"Static";
  case 0x83:
    return L"ListBox";
  case 0x84:
    return L"ScrollBar";
  case 0x85:
    return L"ComboBox";
  default:
    return nullptr;
  }
}

// The class of an item; an ordinal outside the predefined ones is an atom.
std::wstring ItemClass(const DialogNameOrId &cls, LPCWSTR &atom)
{
  atom = nullptr;
  if (!cls.isId)
    return cls.name;
  if (const wchar_t *name = PredefinedClass(cls.id))
    return name;
  atom = MAKEINTATOM(cls.id);
  return std::wstring();
}

// An ordinal title (an image static's resource id) is passed on as "#id".
std::wstring ItemText(const DialogNameOrId &title)
{
  if (title.isId)
    return L"#" + std::to_wstring(title.id);
  return title.name;
}

RECT WorkAreaNear(HWND owner)
{
  RECT work{};
  HMONITOR monitor = owner ? MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST)
                           : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO mi{};
  mi.cbSize = sizeof(mi);
  if (monitor && GetMonitorInfoW(monitor, &mi))
    return mi.rcWork;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  return work;
}

// Where a popup dialog goes: centred (DS_CENTER, DS_CENTERMOUSE) or at its template place
// from the owner's client area (the screen with DS_ABSALIGN), kept inside the work area.
POINT PlacePopup(const DialogTemplate &tmpl, const RECT &pixels, HWND owner, int width, int height)
{
  const RECT work = WorkAreaNear(owner);
  POINT at{pixels.left, pixels.top};
  if (tmpl.style & DS_CENTERMOUSE) {
    POINT cursor{};
    GetCursorPos(&cursor);
    at = POINT{cursor.x - width / 2, cursor.y - height / 2};
  } else if (tmpl.style & DS_CENTER) {
    at = POINT{work.left + (work.right - work.left - width) / 2,
               work.top + (work.bottom - work.top - height) / 2};
  } else if (owner && !(tmpl.style & DS_ABSALIGN)) {
    POINT origin{0, 0};
    ClientToScreen(owner, &origin);
    at.x += origin.x;
    at.y += origin.y;
  }
  at.x = std::max<LONG>(work.left, std::min<LONG>(at.x, work.right - width));
  at.y = std::max<LONG>(work.top, std::min<LONG>(at.y, work.bottom - height));
  return at;
}

HWND CreateFromTemplate(HINSTANCE instance, const DialogTemplate &tmpl, HWND parent, DLGPROC proc,
                        LPARAM param, bool modal)
{
  auto info = std::make_shared<DialogInfo>();
  info->modal = modal;
  info->font = CreateDialogFont(tmpl);
  info->ownsFont = info->font != nullptr;
  info->baseUnits = BaseUnitsOf(info->font);

  DWORD style = tmpl.style;
  DWORD exStyle = tmpl.exStyle;
  if (style & DS_MODALFRAME)
    exStyle |= WS_EX_DLGMODALFRAME;
  if (style & DS_CONTROL) {
    // A dialog inside another: a child window that its parent's navigation walks into.
    style = (style & ~(WS_CAPTION | WS_SYSMENU | WS_POPUP)) | WS_CHILD;
    exStyle |= WS_EX_CONTROLPARENT;
  }
  const bool child = (style & WS_CHILD) != 0;
  const bool visible = (style & WS_VISIBLE) != 0;
  style &= ~WS_VISIBLE;

  const RECT pixels = ToPixels(info->baseUnits, tmpl.x, tmpl.y, tmpl.cx, tmpl.cy);
  RECT frame{0, 0, pixels.right - pixels.left, pixels.bottom - pixels.top};
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  // A popup dialog never outgrows what the screen can show: a template of 32767 units would
  // otherwise ask for a window (and a surface) of some 50000 pixels a side.
  int width = frame.right - frame.left, height = frame.bottom - frame.top;
  if (!child) {
    width = std::min(width, GetSystemMetrics(SM_CXMAXTRACK));
    height = std::min(height, GetSystemMetrics(SM_CYMAXTRACK));
  }
  POINT at{pixels.left, pixels.top};
  if (!child)
    at = PlacePopup(tmpl, pixels, parent, width, height);

  LPCWSTR atom = nullptr;
  std::wstring className = tmpl.windowClass.Empty() ? L"#32770" : ItemClass(tmpl.windowClass, atom);
  HWND owner = parent;
  if (!child && owner)
    owner = GetAncestor(owner, GA_ROOT);
  HWND hwnd = CreateWindowExW(exStyle, atom ? atom : className.c_str(), tmpl.title.c_str(), style, at.x, at.y,
                              width, height, owner, nullptr, instance, nullptr);
  auto releaseFont = [&] {
    if (info->ownsFont && FontSupport().deleteFont)
      FontSupport().deleteFont(info->font);
  };
  if (!hwnd) {
    releaseFont();
    return nullptr;
  }
  if (auto existing = FindDialogInfo(hwnd)) {
    // A "#32770" window made its state already: keep that object, with the template's values.
    *existing = *info;
    info = existing;
  } else if (auto made = FindDialogInfo(hwnd, true)) {
    *made = *info;
    info = made;
  }
  if (tmpl.hasFont && info->font)
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(info->font), FALSE);

  for (const DialogItemTemplate &item : tmpl.items) {
    LPCWSTR itemAtom = nullptr;
    const std::wstring itemClass = ItemClass(item.windowClass, itemAtom);
    const std::wstring text = ItemText(item.title);
    const RECT r = ToPixels(info->baseUnits, item.x, item.y, item.cx, item.cy);
    const void *extra = item.extra.empty() ? nullptr : item.extra.data();
    HWND control = CreateWindowExW(
        item.exStyle | WS_EX_NOPARENTNOTIFY, itemAtom ? itemAtom : itemClass.c_str(), text.c_str(),
        (item.style | WS_CHILD) & ~WS_POPUP, r.left, r.top, r.right - r.left, r.bottom - r.top, hwnd,
        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(item.id)), instance, const_cast<void *>(extra));
    if (!control) {
      if (tmpl.style & DS_NOFAILCREATE)
        continue;
      const DWORD error = GetLastError();
      DestroyWindow(hwnd);
      SetLastError(error ? error : ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    if (info->font)
      SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(info->font), FALSE);
    if (!info->defId && (SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)) {
      info->defId = static_cast<int>(item.id);
      info->lookDefault = control;
    }
  }

  if (proc)
    SetWindowLongPtrW(hwnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  HWND first = GetNextDlgTabItem(hwnd, nullptr, FALSE);
  const LRESULT wantsFocus = SendMessageW(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
  if (!IsWindow(hwnd))
    return nullptr;
  // TRUE leaves the focus to the dialog manager: the control named in wParam gets it.
  if (wantsFocus && first && IsWindow(first))
    SetDialogFocus(hwnd, first);
  if (visible && !info->ended) {
    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);
  }
  return hwnd;
}

HWND CreateIndirect(HINSTANCE instance, const void *bytes, size_t size, HWND parent, DLGPROC proc,
                    LPARAM param, bool modal)
{
  DialogTemplate tmpl;
  if (!bytes || !ParseDialogTemplate(bytes, size, tmpl)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateFromTemplate(instance, tmpl, parent, proc, param, modal);
}

HWND CreateFromResource(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param, bool modal)
{
  HRSRC resource = FindResourceW(instance, name, RT_DIALOG);
  if (!resource) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  HGLOBAL loaded = LoadResource(instance, resource);
  const void *bytes = loaded ? LockResource(loaded) : nullptr;
  const DWORD size = SizeofResource(instance, resource);
  if (!bytes || !size) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  return CreateIndirect(instance, bytes, size, parent, proc, param, modal);
}

// The modal loop: the owner is disabled while the dialog runs; a WM_QUIT ends the loop and is
// posted again for the loop outside.
INT_PTR RunModal(HWND dialog, HWND owner)
{
  if (!dialog)
    return -1;
  std::shared_ptr<DialogInfo> info = FindDialogInfo(dialog, true);
  const bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  if (ownerWasEnabled && !info->ended) {
    info->disabledOwner = owner;
    EnableWindow(owner, FALSE);
  }
  if (!info->ended && !IsWindowVisible(dialog)) {
    ShowWindow(dialog, SW_SHOWNORMAL);
    UpdateWindow(dialog);
  }
  bool quit = false;
  WPARAM quitCode = 0;
  MSG msg;
  while (!info->ended && IsWindow(dialog)) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      quit = true;
      quitCode = msg.wParam;
      break;
    }
    if (got < 0)
      break;
    if (!IsDialogMessageW(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  const INT_PTR result = info->ended ? info->result : 0;
  if (info->disabledOwner && IsWindow(owner))
    EnableWindow(owner, TRUE);
  info->disabledOwner = nullptr;
  if (IsWindow(dialog))
    DestroyWindow(dialog);
  if (owner && IsWindow(owner) && GetActiveWindow() == nullptr)
    SetActiveWindow(owner);
  if (quit)
    PostQuitMessage(static_cast<int>(quitCode));
  return result;
}

HWND ModalOwner(HWND parent)
{
  if (!parent || !IsWindow(parent))
    return nullptr;
  HWND root = GetAncestor(parent, GA_ROOT);
  return root ? root : parent;
}

} // namespace

HWND CreateDialogFromBytes(HINSTANCE instance, const void *bytes, size_t size, HWND parent, DLGPROC proc,
                           LPARAM param)
{
  return CreateIndirect(instance, bytes, size, parent, proc, param, false);
}

void SetDialogFontSupport(const DialogFontSupport &support)
{
  FontSupport() = support;
}

// The base units of the system's dialog font, for GetDialogBaseUnits.
SIZE SystemDialogBaseUnits()
{
  static const SIZE units = [] {
    DialogTemplate none;
    HFONT font = CreateDialogFont(none);
    const SIZE measured = BaseUnitsOf(font);
    if (font && FontSupport().deleteFont)
      FontSupport().deleteFont(font);
    return measured;
  }();
  return units;
}

void ReleaseDialogFont(DialogInfo &info)
{
  if (info.ownsFont && info.font && FontSupport().deleteFont)
    FontSupport().deleteFont(info.font);
  info.font = nullptr;
  info.ownsFont = false;
}

} // namespace aur::platform::user

using namespace aur::platform;
using namespace aur::platform::user;

extern "C" {

HWND WINAPI CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                               DLGPROC lpDialogFunc, LPARAM dwInitParam)
{
  return CreateFromResource(hInstance, lpTemplateName, hWndParent, lpDialogFunc, dwInitParam, false);
}

HWND WINAPI CreateDialogIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW lpTemplate, HWND hWndParent,
                                       DLGPROC lpDialogFunc, LPARAM dwInitParam)
{
  return CreateIndirect(hInstance, lpTemplate, kIndirectTemplateLimit, hWndParent, lpDialogFunc, dwInitParam,
                        false);
}

INT_PTR WINAPI DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                               DLGPROC lpDialogFunc, LPARAM dwInitParam)
{
  HWND owner = ModalOwner(hWndParent);
  return RunModal(CreateFromResource(hInstance, lpTemplateName, owner, lpDialogFunc, dwInitParam, true),
                  owner);
}

INT_PTR WINAPI DialogBoxIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW hDialogTemplate, HWND hWndParent,
                                       DLGPROC lpDialogFunc, LPARAM dwInitParam)
{
  HWND owner = ModalOwner(hWndParent);
  return RunModal(CreateIndirect(hInstance, hDialogTemplate, kIndirectTemplateLimit, owner, lpDialogFunc,
                                 dwInitParam, true),
                  owner);
}

BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult)
{
  std::shared_ptr<DialogInfo> info = IsWindow(hDlg) ? FindDialogInfo(hDlg, true) : nullptr;
  if (!info) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  info->result = nResult;
  info->ended = true;
  // The owner comes back before the dialog goes, so that activation returns to it.
  if (HWND owner = info->disabledOwner) {
    info->disabledOwner = nullptr;
    if (IsWindow(owner))
      EnableWindow(owner, TRUE);
  }
  ShowWindow(hDlg, SW_HIDE);
  // Wake the modal loop, which may be waiting for a message.
  PostMessageW(hDlg, WM_NULL, 0, 0);
  return TRUE;
}

BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect)
{
  std::shared_ptr<DialogInfo> info = IsWindow(hDlg) ? FindDialogInfo(hDlg) : nullptr;
  if (!info || !lpRect) {
    SetLastError(info ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const SIZE &u = info->baseUnits;
  *lpRect = RECT{MulDiv(lpRect->left, u.cx, 4), MulDiv(lpRect->top, u.cy, 8), MulDiv(lpRect->right, u.cx, 4),
                 MulDiv(lpRect->bottom, u.cy, 8)};
  return TRUE;
}

LONG WINAPI GetDialogBaseUnits(void)
{
  const SIZE units = SystemDialogBaseUnits();
  return static_cast<LONG>(MAKELONG(units.cx, units.cy));
}

} // extern "C"

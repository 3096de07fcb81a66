/*
 * Keeps one printer choice as a pair of global memory handles and answers page questions from it.
 * The dialog, the handle getters and the geometry methods go through LookUpDefault first, so the
 * default printer is fetched on first need, and a dialog ended with print or apply replaces the
 * pair. The orientation lives in m_orientation until that lookup has run and from then on in the
 * DEVMODE, if there is one.
 */
#include "framework/aur_printer.h"

#include <cmath>
#include <commdlg.h>

void CAurPrinter::LookUpDefault()
{
  if (m_initialised || m_devMode || m_devNames)
    return;
  PRINTDLGW dialog{};
  dialog.lStructSize = sizeof dialog;
  // PD_RETURNDEFAULT shows no dialog and requires both handles to be null on entry.
  dialog.Flags = PD_RETURNDEFAULT | PD_NOWARNING;
  if (PrintDlgW(&dialog) && dialog.hDevMode && dialog.hDevNames) {
    m_devMode = dialog.hDevMode;
    m_devNames = dialog.hDevNames;
    // The orientation held so far, 2 (landscape) unless set, overrides the printer's own default.
    WriteOrientation();
  }
  // Set after a failure too, so the lookup is not repeated when there is no printer.
  m_initialised = true;
}

void CAurPrinter::WriteOrientation()
{
  if (auto *mode = static_cast<DEVMODEW *>(GlobalLock(m_devMode))) {
    mode->dmOrientation = static_cast<short>(m_orientation);
    // A driver heeds dmOrientation only while its bit is set in dmFields.
    mode->dmFields |= DM_ORIENTATION;
    GlobalUnlock(m_devMode);
  }
}

void CAurPrinter::ReadOrientation()
{
  if (auto *mode = static_cast<DEVMODEW *>(GlobalLock(m_devMode))) {
    m_orientation = mode->dmOrientation;
    GlobalUnlock(m_devMode);
  }
}

bool CAurPrinter::PrintDialog(HWND owner, HDC *hdc, DWORD flags)
{
  LookUpDefault();
  if (hdc)
    *hdc = nullptr;
  PRINTDLGEXW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.hDevMode = m_devMode;
  dialog.hDevNames = m_devNames;
  dialog.Flags = flags;
  dialog.nMinPage = 1;
  dialog.nMaxPage = 1000;
  dialog.nCopies = 1;
  dialog.nStartPage = START_PAGE_GENERAL;
  if (PrintDlgExW(&dialog) != S_OK)
    return false;
  const bool print = dialog.dwResultAction == PD_RESULT_PRINT;
  // Apply followed by cancel still keeps the new printer, although the result is false.
  if (print || dialog.dwResultAction == PD_RESULT_APPLY) {
    m_devMode = dialog.hDevMode;
    m_devNames = dialog.hDevNames;
    ReadOrientation();
  }
  // The DC passes to the caller only when printing; otherwise it is deleted here.
  if (print && hdc)
    *hdc = dialog.hDC;
  else if (dialog.hDC)
    DeleteDC(dialog.hDC);
  return print;
}

HGLOBAL CAurPrinter::GetDevNames()
{
  LookUpDefault();
  return m_devNames;
}

HGLOBAL CAurPrinter::GetDevMode()
{
  LookUpDefault();
  return m_devMode;
}

void CAurPrinter::SetOrientation(int orientation)
{
  m_orientation = orientation;
  if (m_initialised)
    WriteOrientation();
}

int CAurPrinter::GetOrientation()
{
  if (m_initialised)
    ReadOrientation();
  return m_orientation;
}

HDC CAurPrinter::CreateInfoContext()
{
  LookUpDefault();
  if (!m_devMode || !m_devNames)
    return nullptr;
  auto *names = static_cast<const DEVNAMES *>(GlobalLock(m_devNames));
  auto *mode = static_cast<const DEVMODEW *>(GlobalLock(m_devMode));
  HDC dc = nullptr;
  if (names && mode) {
    // DEVNAMES offsets count characters, not bytes, from the start of the structure.
    const auto *text = reinterpret_cast<const WCHAR *>(names);
    dc = CreateICW(text + names->wDriverOffset, text + names->wDeviceOffset, text + names->wOutputOffset,
                   mode);
  }
  if (mode)
    GlobalUnlock(m_devMode);
  if (names)
    GlobalUnlock(m_devNames);
  return dc;
}

void CAurPrinter::GetPageRect(RECT *rect)
{
  *rect = RECT{};
  if (HDC dc = CreateInfoContext()) {
    // The origin is the printable area's corner: with an offset of 100 and a physical width of
    // 5100, the page runs from -100 to 5000.
    const int x = GetDeviceCaps(dc, PHYSICALOFFSETX), y = GetDeviceCaps(dc, PHYSICALOFFSETY);
    *rect = RECT{-x, -y, GetDeviceCaps(dc, PHYSICALWIDTH) - x, GetDeviceCaps(dc, PHYSICALHEIGHT) - y};
    DeleteDC(dc);
  }
}

void CAurPrinter::GetPrintableRect(RECT *rect)
{
  *rect = RECT{};
  if (HDC dc = CreateInfoContext()) {
    *rect = RECT{0, 0, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)};
    DeleteDC(dc);
  }
}

void CAurPrinter::GetResolution(SIZE *size)
{
  *size = SIZE{};
  if (HDC dc = CreateInfoContext()) {
    *size = SIZE{GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY)};
    DeleteDC(dc);
  }
}

void CAurPrinter::GetMarginRect(RECT *rect)
{
  RECT page, printable;
  SIZE resolution;
  GetPageRect(&page);
  GetPrintableRect(&printable);
  GetResolution(&resolution);
  // At 600 dpi the inset is 240, so a page from -100 to 5000 with a printable width of 4900 gives
  // 140 to 4760.
  const int insetX = static_cast<int>(std::trunc(static_cast<float>(resolution.cx) * 0.4f));
  const int insetY = static_cast<int>(std::trunc(static_cast<float>(resolution.cy) * 0.4f));
  *rect =
      RECT{std::max(page.left + insetX, printable.left), std::max(page.top + insetY, printable.top),
           std::min(page.right - insetX, printable.right), std::min(page.bottom - insetY, printable.bottom)};
  if (IsRectEmpty(&page))
    *rect = RECT{};
}

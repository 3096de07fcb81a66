// PrintDlgW and PrintDlgExW: the classic print dialog, modal through the dialog manager. It
// lists the printers (the CUPS destinations with their state, the default marked, and "Print
// to file", which writes PDF to the file named below it), the page range and the number of
// copies. Without a print server only "Print to file" is listed.
#include "commdlg.h"
#include "dialog_template.h"
#include "platform/gdi/common_dialog_error.h"
#include "platform/gdi/printers.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace aur::platform::controls::dialogs {

namespace {

using gdi::PrinterDevice;

// CheckRadioButton treats the ids from kAll to kPages as one group, so no other control should get
// an id between them.
constexpr WORD kPrinterList = 0x3E8;
constexpr WORD kFileLabel = 0x3E9;
constexpr WORD kFileName = 0x3EA;
constexpr WORD kAll = 0x420;
constexpr WORD kPages = 0x422;
constexpr WORD kFrom = 0x480;
constexpr WORD kTo = 0x481;
constexpr WORD kCopies = 0x482;
constexpr WORD kStatus = 0x3EB;

// What the dialog works on and hands back.
struct PrintRequest
{
  // Must hold at least one entry: RunPrintDialog falls back to index 0, and ShowChoice and Accept
  // index the vector without a check.
  std::vector<PrinterDevice> printers;
  // Index into printers and also the row in the list box, which is not sorted.
  int chosen = 0;
  // Starts as the caller's PD_ flags. Accept rewrites the page range and print to file bits.
  DWORD flags = 0;
  // The allowed pages, both ends included.
  DWORD minPage = 1;
  DWORD maxPage = 1;
  DWORD from = 1;
  DWORD to = 1;
  DWORD copies = 1;
  // Path for "Print to file"; RunPrintDialog passes it on as the printer's port.
  std::wstring file;
};

// The text of a list row, for instance "Laser    Idle    (default)". An empty state reads as Idle,
// and the file entry returns early with no state or default mark.
std::wstring ItemText(const PrinterDevice &printer)
{
  if (printer.toFile)
    return printer.device + L" (PDF)";
  std::wstring text = printer.device + L"    " + (printer.state.empty() ? L"Idle" : printer.state);
  if (printer.isDefault)
    text += L"    (default)";
  return text;
}

std::wstring DefaultFileName()
{
  // Without HOME the suggested name is /tmp/output.pdf.
  const char *home = std::getenv("HOME");
  std::wstring folder;
  for (const char *c = home ? home : "/tmp"; *c; ++c)
    folder += static_cast<wchar_t>(static_cast<unsigned char>(*c));
  return folder + L"/output.pdf";
}

DWORD ReadNumber(HWND dialog, WORD id, DWORD fallback)
{
  wchar_t text[32] = {};
  GetDlgItemTextW(dialog, id, text, 32);
  wchar_t *end = nullptr;
  const unsigned long value = std::wcstoul(text, &end, 10);
  // The fallback is for text with no number at its start, such as an empty box. A 0 that was typed
  // is returned as 0.
  return end == text ? fallback : static_cast<DWORD>(value);
}

void ShowChoice(HWND dialog, PrintRequest &request)
{
  const LRESULT index = SendDlgItemMessageW(dialog, kPrinterList, LB_GETCURSEL, 0, 0);
  // LB_GETCURSEL gives a negative value when no row is selected; the earlier choice then stays.
  if (index >= 0 && index < static_cast<LRESULT>(request.printers.size()))
    request.chosen = static_cast<int>(index);
  const bool toFile = request.printers[static_cast<size_t>(request.chosen)].toFile;
  // The file name matters just for the file entry, and the page boxes below just for a chosen
  // range, so they are greyed out otherwise.
  EnableWindow(GetDlgItem(dialog, kFileLabel), toFile);
  EnableWindow(GetDlgItem(dialog, kFileName), toFile);
  const bool pages = IsDlgButtonChecked(dialog, kPages) == BST_CHECKED;
  EnableWindow(GetDlgItem(dialog, kFrom), pages);
  EnableWindow(GetDlgItem(dialog, kTo), pages);
}

// False with a message when what the user entered cannot be printed.
bool Accept(HWND dialog, PrintRequest &request)
{
  // Brings request.chosen up to date with the list before it is used below.
  ShowChoice(dialog, request);
  // An empty box counts as 1, a typed 0 is raised to 1 and 20000 is lowered to 9999.
  request.copies = std::clamp<DWORD>(ReadNumber(dialog, kCopies, 1), 1, 9999);
  // Both bits are cleared first and set again from the controls, so the caller's old flags or a
  // refused attempt leave nothing behind.
  request.flags &= ~(PD_PAGENUMS | PD_PRINTTOFILE);
  if (IsDlgButtonChecked(dialog, kPages) == BST_CHECKED) {
    // An empty start reads as 0, which the range check refuses as long as the first page is 1 or
    // more.
    const DWORD from = ReadNumber(dialog, kFrom, 0);
    // An empty end means a single page: 5 with nothing after it prints 5 to 5.
    const DWORD to = ReadNumber(dialog, kTo, from);
    if (from < request.minPage || to > request.maxPage || from > to) {
      const std::wstring text = L"Enter a page range between " + std::to_wstring(request.minPage) + L" and " +
                                std::to_wstring(request.maxPage) + L".";
      MessageBoxW(dialog, text.c_str(), L"Print", MB_OK | MB_ICONWARNING);
      SetFocus(GetDlgItem(dialog, kFrom));
      return false;
    }
    // The range is stored once it has passed. With "All" chosen, from and to keep their starting
    // values.
    request.flags |= PD_PAGENUMS;
    request.from = from;
    request.to = to;
  }
  if (request.printers[static_cast<size_t>(request.chosen)].toFile) {
    wchar_t path[4096] = {};
    GetDlgItemTextW(dialog, kFileName, path, 4096);
    // An empty name is refused here, so a file request that gets through has a path.
    if (!*path) {
      MessageBoxW(dialog, L"Enter the name of the file to print to.", L"Print", MB_OK | MB_ICONWARNING);
      SetFocus(GetDlgItem(dialog, kFileName));
      return false;
    }
    request.file = path;
    request.flags |= PD_PRINTTOFILE;
  }
  return true;
}

INT_PTR CALLBACK PrintProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
  // Null until WM_INITDIALOG has stored the pointer; that case takes it from lParam instead.
  auto *request = reinterpret_cast<PrintRequest *>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
  case WM_INITDIALOG: {
    request = reinterpret_cast<PrintRequest *>(lParam);
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    for (const PrinterDevice &printer : request->printers)
      SendDlgItemMessageW(dialog, kPrinterList, LB_ADDSTRING, 0,
                          reinterpret_cast<LPARAM>(ItemText(printer).c_str()));
    // Rows were added in the order of printers, so the index fits both.
    SendDlgItemMessageW(dialog, kPrinterList, LB_SETCURSEL, static_cast<WPARAM>(request->chosen), 0);
    SetDlgItemTextW(dialog, kFileName, request->file.c_str());
    SetDlgItemInt(dialog, kCopies, request->copies, FALSE);
    SetDlgItemInt(dialog, kFrom, request->from, FALSE);
    SetDlgItemInt(dialog, kTo, request->to, FALSE);
    const bool pages = (request->flags & PD_PAGENUMS) != 0;
    CheckRadioButton(dialog, kAll, kPages, pages ? kPages : kAll);
    if (request->flags & PD_NOPAGENUMS)
      EnableWindow(GetDlgItem(dialog, kPages), FALSE);
    // A single entry is taken to be "Print to file", meaning that no print server gave any
    // printers.
    const bool onlyFile = request->printers.size() == 1;
    SetDlgItemTextW(dialog, kStatus,
                    onlyFile ? L"No print server answers: only printing to a file is possible." : L"");
    // Comes last because it reads the selected row and the radio buttons to decide which boxes are
    // enabled.
    ShowChoice(dialog, *request);
    return TRUE;
  }
  case WM_COMMAND:
    switch (LOWORD(wParam)) {
    case kPrinterList:
      // A new selection just refreshes the boxes, while a double click counts as pressing Print
      // and goes through the same checks.
      if (HIWORD(wParam) == LBN_SELCHANGE)
        ShowChoice(dialog, *request);
      else if (HIWORD(wParam) == LBN_DBLCLK && Accept(dialog, *request))
        EndDialog(dialog, IDOK);
      return TRUE;
    case kAll:
    case kPages:
      // The buttons are BS_RADIOBUTTON, which do not mark themselves, so the click has to be
      // carried out here.
      CheckRadioButton(dialog, kAll, kPages, LOWORD(wParam));
      ShowChoice(dialog, *request);
      return TRUE;
    case IDOK:
      if (Accept(dialog, *request))
        EndDialog(dialog, IDOK);
      return TRUE;
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    }
    break;
  }
  (void)lParam;
  return FALSE;
}

DialogTemplate MakeTemplate()
{
  DialogTemplate dialog(L"Print", 262, 196, DS_CENTER);
  // Items with the id 0xFFFF are fixed text and frames that the code never looks up.
  dialog.Add(ItemClass::Static, L"Select p&rinter:", 0xFFFF, SS_LEFT, 7, 7, 120, 9);
  // LBS_NOTIFY is needed for the selection and double click messages. LBS_SORT is left out because
  // a row number must stay an index into printers.
  dialog.Add(ItemClass::ListBox, L"", kPrinterList,
             LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_BORDER | WS_VSCROLL | WS_TABSTOP | WS_GROUP, 7, 18, 248,
             56);
  dialog.Add(ItemClass::Static, L"", kStatus, SS_LEFT, 7, 77, 248, 9);
  dialog.Add(ItemClass::Static, L"File &name:", kFileLabel, SS_LEFT, 7, 91, 44, 9);
  dialog.Add(ItemClass::Edit, L"", kFileName, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP, 54, 89, 201,
             12);
  dialog.Add(ItemClass::Button, L"Page range", 0xFFFF, BS_GROUPBOX | WS_GROUP, 7, 108, 142, 60);
  // WS_GROUP starts the radio group here, and the one on the "from" box ends it, so the arrow keys
  // move between the two buttons.
  dialog.Add(ItemClass::Button, L"&All", kAll, BS_RADIOBUTTON | WS_TABSTOP | WS_GROUP, 14, 120, 60, 10);
  dialog.Add(ItemClass::Button, L"Pa&ges", kPages, BS_RADIOBUTTON, 14, 134, 40, 10);
  dialog.Add(ItemClass::Static, L"&from:", 0xFFFF, SS_LEFT, 22, 150, 20, 9);
  dialog.Add(ItemClass::Edit, L"", kFrom, ES_NUMBER | WS_BORDER | WS_TABSTOP | WS_GROUP, 44, 148, 30, 12);
  dialog.Add(ItemClass::Static, L"&to:", 0xFFFF, SS_LEFT, 80, 150, 14, 9);
  dialog.Add(ItemClass::Edit, L"", kTo, ES_NUMBER | WS_BORDER | WS_TABSTOP | WS_GROUP, 96, 148, 30, 12);
  dialog.Add(ItemClass::Button, L"Copies", 0xFFFF, BS_GROUPBOX | WS_GROUP, 156, 108, 99, 60);
  dialog.Add(ItemClass::Static, L"Number of &copies:", 0xFFFF, SS_LEFT, 163, 122, 66, 9);
  dialog.Add(ItemClass::Edit, L"", kCopies, ES_NUMBER | WS_BORDER | WS_TABSTOP | WS_GROUP, 163, 134, 32, 12);
  dialog.Add(ItemClass::Button, L"&Print", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 151, 175, 50, 14);
  dialog.Add(ItemClass::Button, L"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 205, 175, 50, 14);
  return dialog;
}

// Builds the DEVMODEW for a printer in a new movable block, or gives null when memory runs out.
// The block belongs to whoever receives the handle.
HGLOBAL MakeDevMode(const PrinterDevice &printer, DWORD copies)
{
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVMODEW));
  if (!memory)
    return nullptr;
  auto *mode = static_cast<DEVMODEW *>(GlobalLock(memory));
  // copy adds no terminator. The zeroed block supplies it, as at most CCHDEVICENAME - 1 characters
  // are written.
  printer.device.copy(mode->dmDeviceName, CCHDEVICENAME - 1);
  mode->dmSpecVersion = DM_SPECVERSION;
  mode->dmSize = sizeof(DEVMODEW);
  mode->dmFields = DM_ORIENTATION | DM_COPIES;
  mode->dmOrientation = printer.orientation;
  // dmCopies is a signed short, so the count is capped at 0x7FFF before the cast.
  mode->dmCopies = static_cast<short>(std::min<DWORD>(copies, 0x7FFF));
  mode->dmYResolution = static_cast<short>(printer.dpiY);
  mode->dmPrintQuality = static_cast<short>(printer.dpiX);
  GlobalUnlock(memory);
  return memory;
}

// Packs the structure and its three strings into one block. With names of 3, 5 and 4 characters
// after a header of 4, the offsets are 4, 8 and 14 and the block is 19 characters long.
HGLOBAL MakeDevNames(const PrinterDevice &printer, bool isDefault)
{
  // The offsets count characters, not bytes, so the size of the structure is turned into WCHARs
  // and rounded up.
  const size_t header = sizeof(DEVNAMES) / sizeof(WCHAR) + (sizeof(DEVNAMES) % sizeof(WCHAR) ? 1 : 0);
  const size_t chars =
      header + printer.driver.size() + 1 + printer.device.size() + 1 + printer.port.size() + 1;
  // The offsets are WORDs and could not point any further. Callers treat the null like a failed
  // allocation.
  if (chars > 0xFFFF)
    return nullptr;
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, chars * sizeof(WCHAR));
  if (!memory)
    return nullptr;
  auto *names = static_cast<DEVNAMES *>(GlobalLock(memory));
  auto *text = reinterpret_cast<WCHAR *>(names);
  size_t at = header;
  // Writes one string, moves past it and its terminator, and returns where it began. The
  // terminator is the zero already in the block.
  const auto put = [&](const std::wstring &value) {
    const WORD offset = static_cast<WORD>(at);
    value.copy(text + at, value.size());
    at += value.size() + 1;
    return offset;
  };
  names->wDriverOffset = put(printer.driver);
  names->wDeviceOffset = put(printer.device);
  names->wOutputOffset = put(printer.port);
  names->wDefault = isDefault ? DN_DEFAULTPRN : 0;
  GlobalUnlock(memory);
  return memory;
}

// The device name a DEVMODE or DEVNAMES handed in names, for the dialog's first choice.
std::wstring HeldDevice(HGLOBAL devNames, HGLOBAL devMode)
{
  std::wstring device;
  // The DEVNAMES comes first; the DEVMODE is looked at when that handle cannot be locked. If
  // neither can, the name is empty.
  if (const auto *names = static_cast<const DEVNAMES *>(GlobalLock(devNames))) {
    device = reinterpret_cast<const WCHAR *>(names) + names->wDeviceOffset;
    GlobalUnlock(devNames);
  } else if (const auto *mode = static_cast<const DEVMODEW *>(GlobalLock(devMode))) {
    // The device name may fill its array without a terminator, so the length is bounded.
    device.assign(mode->dmDeviceName, wcsnlen(mode->dmDeviceName, CCHDEVICENAME));
    GlobalUnlock(devMode);
  }
  return device;
}

// The output name of an earlier choice. After printing to a file this is the path, as
// RunPrintDialog stored it there.
std::wstring HeldPort(HGLOBAL devNames)
{
  std::wstring port;
  if (const auto *names = static_cast<const DEVNAMES *>(GlobalLock(devNames))) {
    port = reinterpret_cast<const WCHAR *>(names) + names->wOutputOffset;
    GlobalUnlock(devNames);
  }
  return port;
}

short HeldOrientation(HGLOBAL devMode, short fallback)
{
  short orientation = fallback;
  if (const auto *mode = static_cast<const DEVMODEW *>(GlobalLock(devMode))) {
    // dmOrientation counts just when dmFields says it was filled in; otherwise the fallback stays.
    if (mode->dmFields & DM_ORIENTATION)
      orientation = mode->dmOrientation;
    GlobalUnlock(devMode);
  }
  return orientation;
}

// Shows the dialog for the request; true when the user chose to print. The chosen printer's
// handles replace the caller's.
bool RunPrintDialog(HWND owner, HGLOBAL &devMode, HGLOBAL &devNames, PrintRequest &request)
{
  request.printers = gdi::ListPrinters();
  const std::wstring held = HeldDevice(devNames, devMode);
  // The first choice is the device that the caller's handles name, then the default printer, then
  // the first entry.
  request.chosen = -1;
  for (size_t i = 0; i < request.printers.size(); ++i)
    if (!held.empty() && request.printers[i].device == held)
      request.chosen = static_cast<int>(i);
  if (request.chosen < 0)
    for (size_t i = 0; i < request.printers.size(); ++i)
      if (request.printers[i].isDefault)
        request.chosen = static_cast<int>(i);
  if (request.chosen < 0)
    request.chosen = 0;
  // The port held from last time is offered as the file name if the file entry is selected. For a
  // real printer the port is no path, so the default name is used.
  if (request.file.empty()) {
    const std::wstring port =
        request.printers[static_cast<size_t>(request.chosen)].toFile ? HeldPort(devNames) : L"";
    request.file = port.empty() ? DefaultFileName() : port;
  }
  // On cancel the caller's handles are left as they are.
  if (RunDialog(MakeTemplate(), owner, PrintProc, reinterpret_cast<LPARAM>(&request)) != IDOK)
    return false;
  // A copy, so that the port and orientation set below do not change the list entry.
  PrinterDevice printer = request.printers[static_cast<size_t>(request.chosen)];
  if (printer.toFile)
    printer.port = request.file;
  // Must be read before devMode is replaced: the orientation that the caller had is carried over
  // to the new printer.
  printer.orientation = HeldOrientation(devMode, printer.orientation);
  HGLOBAL mode = MakeDevMode(printer, request.copies);
  HGLOBAL names = MakeDevNames(printer, printer.isDefault);
  // One of the two may have succeeded, so both are released. The caller's handles have not been
  // touched yet.
  if (!mode || !names) {
    GlobalFree(mode);
    GlobalFree(names);
    gdi::SetCommDlgError(CDERR_MEMALLOCFAILURE);
    return false;
  }
  devMode = mode;
  devNames = names;
  return true;
}

// Opens a context from the two blocks. Null comes back when either one cannot be locked or the
// call fails.
HDC PrinterDc(HGLOBAL devMode, HGLOBAL devNames)
{
  HDC dc = nullptr;
  const auto *names = static_cast<const DEVNAMES *>(GlobalLock(devNames));
  const auto *mode = static_cast<const DEVMODEW *>(GlobalLock(devMode));
  if (names && mode) {
    const auto *text = reinterpret_cast<const WCHAR *>(names);
    // The offsets count characters from the start of the block. Both blocks must stay locked until
    // this returns, as the pointers lead into them.
    dc = CreateICW(text + names->wDriverOffset, text + names->wDeviceOffset, text + names->wOutputOffset,
                   mode);
  }
  if (mode)
    GlobalUnlock(devMode);
  if (names)
    GlobalUnlock(devNames);
  return dc;
}

// PD_RETURNDEFAULT: the default printer's handles, without a dialog.
bool ReturnDefault(HGLOBAL &devMode, HGLOBAL &devNames)
{
  // Both handles must be null on entry, since this call is meant to fill them.
  if (devMode || devNames) {
    gdi::SetCommDlgError(PDERR_RETDEFFAILURE);
    return false;
  }
  const std::optional<PrinterDevice> printer = gdi::DefaultPrinter();
  if (!printer) {
    gdi::SetCommDlgError(PDERR_NODEFAULTPRN);
    return false;
  }
  devMode = MakeDevMode(*printer, 1);
  devNames = MakeDevNames(*printer, true);
  if (!devMode || !devNames) {
    // Frees whichever block was made and then clears both handles, so the caller never sees one
    // that has been freed.
    GlobalFree(devMode);
    GlobalFree(devNames);
    devMode = devNames = nullptr;
    gdi::SetCommDlgError(CDERR_MEMALLOCFAILURE);
    return false;
  }
  return true;
}

} // namespace

} // namespace aur::platform::controls::dialogs

using namespace aur::platform::controls::dialogs;

extern "C" BOOL WINAPI PrintDlgW(LPPRINTDLGW pPD)
{
  using aur::platform::gdi::SetCommDlgError;
  if (!pPD || pPD->lStructSize != sizeof(PRINTDLGW)) {
    SetCommDlgError(CDERR_STRUCTSIZE);
    return FALSE;
  }
  // Clears the last error, so that a cancelled dialog can be told from a failed one.
  SetCommDlgError(0);
  if (pPD->Flags & PD_RETURNDEFAULT)
    return ReturnDefault(pPD->hDevMode, pPD->hDevNames) ? TRUE : FALSE;
  PrintRequest request;
  request.flags = pPD->Flags;
  request.minPage = pPD->nMinPage;
  // A maximum below the minimum is raised to it, so the range holds at least one page.
  request.maxPage = std::max<DWORD>(pPD->nMaxPage, pPD->nMinPage);
  // A first or last page of 0 counts as not given and takes the limit on its side.
  request.from = pPD->nFromPage ? pPD->nFromPage : request.minPage;
  request.to = pPD->nToPage ? pPD->nToPage : request.maxPage;
  request.copies = pPD->nCopies ? pPD->nCopies : 1;
  // When this is false, the caller's flags, pages and copies are still untouched.
  if (!RunPrintDialog(pPD->hwndOwner, pPD->hDevMode, pPD->hDevNames, request))
    return FALSE;
  pPD->Flags = request.flags;
  // The casts lose nothing: the pages lie within limits that came from WORDs or are the caller's
  // own, and copies is at most 9999.
  pPD->nFromPage = static_cast<WORD>(request.from);
  pPD->nToPage = static_cast<WORD>(request.to);
  pPD->nCopies = static_cast<WORD>(request.copies);
  // Made last, because it needs the handles that RunPrintDialog has just put in place.
  pPD->hDC = (pPD->Flags & (PD_RETURNDC | PD_RETURNIC)) ? PrinterDc(pPD->hDevMode, pPD->hDevNames) : nullptr;
  return TRUE;
}

extern "C" HRESULT WINAPI PrintDlgExW(LPPRINTDLGEXW pPD)
{
  using aur::platform::gdi::SetCommDlgError;
  if (!pPD || pPD->lStructSize != sizeof(PRINTDLGEXW))
    return E_INVALIDARG;
  SetCommDlgError(0);
  // The results are set to "cancelled" first, so the early returns below leave no old values in
  // them.
  pPD->hDC = nullptr;
  pPD->dwResultAction = PD_RESULT_CANCEL;
  if (pPD->Flags & PD_RETURNDEFAULT) {
    if (!ReturnDefault(pPD->hDevMode, pPD->hDevNames))
      return E_FAIL;
    return S_OK;
  }
  // After this check a nonzero nPageRanges means that lpPageRanges is not null, which the reads of
  // its first entry below depend on.
  if (pPD->nPageRanges > pPD->nMaxPageRanges || (pPD->nMaxPageRanges && !pPD->lpPageRanges))
    return E_INVALIDARG;
  PrintRequest request;
  request.flags = pPD->Flags;
  request.minPage = pPD->nMinPage;
  request.maxPage = std::max(pPD->nMaxPage, pPD->nMinPage);
  // The dialog has one pair of page boxes, so just the first of the caller's ranges is shown.
  request.from = pPD->nPageRanges ? pPD->lpPageRanges[0].nFromPage : request.minPage;
  request.to = pPD->nPageRanges ? pPD->lpPageRanges[0].nToPage : request.maxPage;
  request.copies = pPD->nCopies ? pPD->nCopies : 1;
  // Cancelling is no error here: the call succeeds and dwResultAction says PD_RESULT_CANCEL.
  if (!RunPrintDialog(pPD->hwndOwner, pPD->hDevMode, pPD->hDevNames, request))
    return S_OK;
  pPD->Flags = request.flags;
  pPD->nCopies = request.copies;
  // Writing the range back needs room for at least one entry. With all pages chosen the count is
  // set to 0.
  if ((request.flags & PD_PAGENUMS) && pPD->nMaxPageRanges > 0) {
    pPD->nPageRanges = 1;
    pPD->lpPageRanges[0] = {request.from, request.to};
  } else {
    pPD->nPageRanges = 0;
  }
  pPD->dwResultAction = PD_RESULT_PRINT;
  if (pPD->Flags & (PD_RETURNDC | PD_RETURNIC))
    pPD->hDC = PrinterDc(pPD->hDevMode, pPD->hDevNames);
  return S_OK;
}

#include "platform/gdi/printers.h"

#include "commdlg.h"
#include "platform/gdi/common_dialog_error.h"

#include <mutex>
#include <vector>

namespace aur::platform::gdi {
namespace {

struct Printers
{
  std::mutex lock;
  std::vector<PrinterDevice> list;
};

Printers &ThePrinters()
{
  static Printers printers;
  return printers;
}

} // namespace

void RegisterPrinter(const PrinterDevice &printer)
{
  Printers &printers = ThePrinters();
  std::lock_guard guard(printers.lock);
  for (PrinterDevice &known : printers.list)
    if (known.device == printer.device) {
      known = printer;
      return;
    }
  printers.list.push_back(printer);
}

void UnregisterPrinter(const std::wstring &device)
{
  Printers &printers = ThePrinters();
  std::lock_guard guard(printers.lock);
  std::erase_if(printers.list, [&](const PrinterDevice &known) { return known.device == device; });
}

std::optional<PrinterDevice> FindPrinter(const std::wstring &device)
{
  Printers &printers = ThePrinters();
  std::lock_guard guard(printers.lock);
  for (const PrinterDevice &known : printers.list)
    if (known.device == device)
      return known;
  return std::nullopt;
}

std::optional<PrinterDevice> DefaultPrinter()
{
  Printers &printers = ThePrinters();
  std::lock_guard guard(printers.lock);
  if (printers.list.empty())
    return std::nullopt;
  return printers.list.front();
}

std::optional<int> PrinterCaps(const PrinterDevice &printer, short orientation, int index)
{
  const bool turned = orientation == DMORIENT_LANDSCAPE;
  switch (index) {
  case TECHNOLOGY:
    return DT_RASPRINTER;
  case PHYSICALWIDTH:
    return turned ? printer.physicalHeight : printer.physicalWidth;
  case PHYSICALHEIGHT:
    return turned ? printer.physicalWidth : printer.physicalHeight;
  case PHYSICALOFFSETX:
    return turned ? printer.offsetY : printer.offsetX;
  case PHYSICALOFFSETY:
    return turned ? printer.offsetX : printer.offsetY;
  case HORZRES:
    return turned ? printer.printableHeight : printer.printableWidth;
  case VERTRES:
    return turned ? printer.printableWidth : printer.printableHeight;
  case LOGPIXELSX:
    return turned ? printer.dpiY : printer.dpiX;
  case LOGPIXELSY:
    return turned ? printer.dpiX : printer.dpiY;
  case HORZSIZE:
    return MulDiv(turned ? printer.printableHeight : printer.printableWidth, 254,
                  10 * (turned ? printer.dpiY : printer.dpiX));
  case VERTSIZE:
    return MulDiv(turned ? printer.printableWidth : printer.printableHeight, 254,
                  10 * (turned ? printer.dpiX : printer.dpiY));
  default:
    return std::nullopt;
  }
}

} // namespace aur::platform::gdi

using namespace aur::platform::gdi;

namespace {

HGLOBAL MakeDevMode(const PrinterDevice &printer)
{
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVMODEW));
  if (!memory)
    return nullptr;
  auto *mode = static_cast<DEVMODEW *>(GlobalLock(memory));
  printer.device.copy(mode->dmDeviceName, CCHDEVICENAME - 1);
  mode->dmSpecVersion = DM_SPECVERSION;
  mode->dmSize = sizeof(DEVMODEW);
  mode->dmFields = DM_ORIENTATION | DM_COPIES;
  mode->dmOrientation = printer.orientation;
  mode->dmCopies = 1;
  mode->dmYResolution = static_cast<short>(printer.dpiY);
  mode->dmPrintQuality = static_cast<short>(printer.dpiX);
  GlobalUnlock(memory);
  return memory;
}

HGLOBAL MakeDevNames(const PrinterDevice &printer)
{
  const size_t header = sizeof(DEVNAMES) / sizeof(WCHAR) + (sizeof(DEVNAMES) % sizeof(WCHAR) ? 1 : 0);
  const size_t chars =
      header + printer.driver.size() + 1 + printer.device.size() + 1 + printer.port.size() + 1;
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, chars * sizeof(WCHAR));
  if (!memory)
    return nullptr;
  auto *names = static_cast<DEVNAMES *>(GlobalLock(memory));
  auto *text = reinterpret_cast<WCHAR *>(names);
  size_t at = header;
  const auto put = [&](const std::wstring &value) {
    const WORD offset = static_cast<WORD>(at);
    value.copy(text + at, value.size());
    at += value.size() + 1;
    return offset;
  };
  names->wDriverOffset = put(printer.driver);
  names->wDeviceOffset = put(printer.device);
  names->wOutputOffset = put(printer.port);
  names->wDefault = DN_DEFAULTPRN;
  GlobalUnlock(memory);
  return memory;
}

} // namespace

extern "C" BOOL WINAPI PrintDlgW(LPPRINTDLGW pPD)
{
  if (!pPD || pPD->lStructSize != sizeof(PRINTDLGW)) {
    SetCommDlgError(CDERR_STRUCTSIZE);
    return FALSE;
  }
  SetCommDlgError(0);
  if (!(pPD->Flags & PD_RETURNDEFAULT)) {
    // There is no dialog to show: as if the user cancelled.
    return FALSE;
  }
  if (pPD->hDevMode || pPD->hDevNames) {
    SetCommDlgError(PDERR_RETDEFFAILURE);
    return FALSE;
  }
  const std::optional<PrinterDevice> printer = DefaultPrinter();
  if (!printer) {
    SetCommDlgError(PDERR_NODEFAULTPRN);
    return FALSE;
  }
  pPD->hDevMode = MakeDevMode(*printer);
  pPD->hDevNames = MakeDevNames(*printer);
  if (!pPD->hDevMode || !pPD->hDevNames) {
    GlobalFree(pPD->hDevMode);
    GlobalFree(pPD->hDevNames);
    pPD->hDevMode = pPD->hDevNames = nullptr;
    SetCommDlgError(CDERR_MEMALLOCFAILURE);
    return FALSE;
  }
  return TRUE;
}

extern "C" HRESULT WINAPI PrintDlgExW(LPPRINTDLGEXW pPD)
{
  if (!pPD || pPD->lStructSize != sizeof(PRINTDLGEXW))
    return E_INVALIDARG;
  SetCommDlgError(0);
  pPD->hDC = nullptr;
  pPD->dwResultAction = PD_RESULT_CANCEL;
  return S_OK;
}

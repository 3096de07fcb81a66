// The printers the layer knows: the destinations of the CUPS server (CUPS_SERVER or the
// system's), printers a test registers, and "Print to file", which writes PDF. An information
// context (CreateICW) of a printer answers GetDeviceCaps with its geometry, turned for a
// landscape DEVMODE.
#pragma once

#include "windows.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace aur::platform::gdi {

struct PrinterDevice
{
  std::wstring driver;
  std::wstring device;
  std::wstring port;
  // In portrait, in device pixels.
  int physicalWidth{0};
  int physicalHeight{0};
  int offsetX{0};
  int offsetY{0};
  int printableWidth{0};
  int printableHeight{0};
  int dpiX{0};
  int dpiY{0};
  short orientation{1};
  // What the print dialog shows: the printer's state ("Idle", "Printing", "Stopped") and
  // whether it is the system's default.
  std::wstring state;
  bool isDefault{false};
  // True for "Print to file": the job is written as PDF to the file the port names.
  bool toFile{false};
};

// The device name of the printer that writes PDF files.
inline constexpr const wchar_t *kPrintToFile = L"Print to file";

// Adds or replaces the printer of that device name; the first one added is the default.
void RegisterPrinter(const PrinterDevice &printer);
void UnregisterPrinter(const std::wstring &device);
std::optional<PrinterDevice> FindPrinter(const std::wstring &device);
// The first registered printer, else the CUPS default destination, else the first one; none
// without a printer ("Print to file" is no default).
std::optional<PrinterDevice> DefaultPrinter();
// Every printer, as the print dialog lists them: registered ones, the CUPS destinations (asked
// anew each time), then "Print to file".
std::vector<PrinterDevice> ListPrinters();
// "Print to file", A4 at 600 dpi, writing to the path.
PrinterDevice FilePrinter(const std::wstring &path = {});

// Hands a PDF file to the CUPS destination as a job of that title; false with the reason when
// the server refused it or could not be reached.
bool SubmitPdfToPrinter(const std::wstring &device, const std::string &path, const std::string &title,
                        int copies, std::string &error);

// The answer of GetDeviceCaps for a printer turned as orientation says, or nullopt for a
// capability the printer leaves to the generic answer.
std::optional<int> PrinterCaps(const PrinterDevice &printer, short orientation, int index);

} // namespace aur::platform::gdi

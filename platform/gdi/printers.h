// The printers the layer knows. There is no printing system behind the layer, so there are
// none unless a test registers one; an information context (CreateICW) of a registered printer
// answers GetDeviceCaps with its geometry, turned for a landscape DEVMODE.
#pragma once

#include "windows.h"

#include <memory>
#include <optional>
#include <string>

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
};

// Adds or replaces the printer of that device name; the first one added is the default.
void RegisterPrinter(const PrinterDevice &printer);
void UnregisterPrinter(const std::wstring &device);
std::optional<PrinterDevice> FindPrinter(const std::wstring &device);
std::optional<PrinterDevice> DefaultPrinter();

// The answer of GetDeviceCaps for a printer turned as orientation says, or nullopt for a
// capability the printer leaves to the generic answer.
std::optional<int> PrinterCaps(const PrinterDevice &printer, short orientation, int index);

} // namespace aur::platform::gdi

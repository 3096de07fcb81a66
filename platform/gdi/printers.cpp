/*
 * Finds printers, describes their page geometry and hands PDF files to CUPS. Printers come from
 * three sources: a registered list shared by all threads under a lock, the CUPS destinations,
 * queried afresh on each lookup that needs them, and a built-in print-to-file device. Lookups
 * return copies, so a caller's PrinterDevice does not follow later changes. PrinterCaps answers
 * device capability queries from such a copy, turning the portrait measurements when the page is
 * landscape.
 */
#include "platform/gdi/printers.h"

#include "commdlg.h"
#include "platform/kernel/utf.h"

#include <algorithm>
#include <cstdlib>
#include <cups/cups.h>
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
  // Built on first use, so registering works even during static initialisation.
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
      // Replacing in place keeps the printer's position, which matters because DefaultPrinter
      // takes the front of the list.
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

namespace {

constexpr int kDpi = 600;

int HundredthsMmToPixels(int value)
{
  // There are 2540 hundredths of a millimetre in an inch, and adding 1270 rounds to nearest. A4's
  // width of 21000 gives 4961 pixels. The product is formed in 64 bits so that large sizes do not
  // overflow.
  return static_cast<int>((static_cast<long long>(value) * kDpi + 1270) / 2540);
}

// A page of width by length with the margins, all in hundredths of a millimetre.
void SetGeometry(PrinterDevice &printer, int width, int length, int left, int right, int top, int bottom)
{
  printer.dpiX = printer.dpiY = kDpi;
  printer.physicalWidth = HundredthsMmToPixels(width);
  printer.physicalHeight = HundredthsMmToPixels(length);
  printer.offsetX = HundredthsMmToPixels(left);
  printer.offsetY = HundredthsMmToPixels(top);
  // A4 with margins of 635 leaves 4961 - 150 - 150 = 4661 pixels. Margins that use up the whole
  // page leave 1 pixel, not zero or a negative size.
  printer.printableWidth = std::max(1, printer.physicalWidth - printer.offsetX - HundredthsMmToPixels(right));
  printer.printableHeight =
      std::max(1, printer.physicalHeight - printer.offsetY - HundredthsMmToPixels(bottom));
}

std::wstring StateText(const char *state)
{
  // A missing state counts as 3, and text that is not a number becomes 0; both end up as Idle.
  const int value = state ? std::atoi(state) : 3;
  switch (value) {
  case 4:
    return L"Printing";
  case 5:
    return L"Stopped";
  default:
    return L"Idle";
  }
}

// The CUPS destinations with their default media's geometry (A4 when the server names none).
std::vector<PrinterDevice> CupsPrinters()
{
  std::vector<PrinterDevice> found;
  cups_dest_t *dests = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  for (int i = 0; i < count; ++i) {
    cups_dest_t *dest = &dests[i];
    // An instance is a saved set of options for the same queue. Only the queue name is kept below,
    // so instances would show up as duplicates.
    if (dest->instance)
      continue;
    PrinterDevice printer;
    printer.driver = L"cups";
    printer.device = aur::platform::Utf8ToUtf16(dest->name);
    printer.port = printer.device;
    printer.orientation = DMORIENT_PORTRAIT;
    printer.state = StateText(cupsGetOption("printer-state", dest->num_options, dest->options));
    printer.isDefault = dest->is_default != 0;
    // Set first so that the geometry is valid even if the destination cannot be queried or reports
    // no usable default size.
    SetGeometry(printer, 21000, 29700, 635, 635, 635, 635);
    if (cups_dinfo_t *info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
      cups_size_t size{};
      if (cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info, 0, &size) && size.width > 0 &&
          size.length > 0)
        SetGeometry(printer, size.width, size.length, size.left, size.right, size.top, size.bottom);
      cupsFreeDestInfo(info);
    }
    found.push_back(std::move(printer));
  }
  // The names and options read in the loop belong to this array, so it is freed only after they
  // have been converted.
  cupsFreeDests(count, dests);
  return found;
}

} // namespace

// The output path travels in the port field.
PrinterDevice FilePrinter(const std::wstring &path)
{
  PrinterDevice printer;
  printer.driver = L"pdf";
  printer.device = kPrintToFile;
  printer.port = path;
  printer.orientation = DMORIENT_PORTRAIT;
  printer.state = L"Ready";
  printer.toFile = true;
  // A4 with a quarter-inch margin.
  SetGeometry(printer, 21000, 29700, 635, 635, 635, 635);
  return printer;
}

std::optional<PrinterDevice> FindPrinter(const std::wstring &device)
{
  {
    // A registered printer hides a CUPS queue of the same name. The lock is dropped before CUPS is
    // asked, so a slow server does not hold up other threads.
    Printers &printers = ThePrinters();
    std::lock_guard guard(printers.lock);
    for (const PrinterDevice &known : printers.list)
      if (known.device == device)
        return known;
  }
  if (device == kPrintToFile)
    return FilePrinter();
  for (PrinterDevice &printer : CupsPrinters())
    if (printer.device == device)
      return printer;
  return std::nullopt;
}

std::optional<PrinterDevice> DefaultPrinter()
{
  {
    Printers &printers = ThePrinters();
    std::lock_guard guard(printers.lock);
    // The first registered printer wins whatever its isDefault says. After that come the CUPS
    // default and the first CUPS queue; the file printer is not offered as a default.
    if (!printers.list.empty())
      return printers.list.front();
  }
  std::vector<PrinterDevice> cups = CupsPrinters();
  for (PrinterDevice &printer : cups)
    if (printer.isDefault)
      return printer;
  if (!cups.empty())
    return cups.front();
  return std::nullopt;
}

std::vector<PrinterDevice> ListPrinters()
{
  std::vector<PrinterDevice> all;
  {
    Printers &printers = ThePrinters();
    std::lock_guard guard(printers.lock);
    all = printers.list;
  }
  for (PrinterDevice &printer : CupsPrinters())
    all.push_back(std::move(printer));
  // Added last and unconditionally, so the list is not empty even without a print server.
  all.push_back(FilePrinter());
  return all;
}

bool SubmitPdfToPrinter(const std::wstring &device, const std::string &path, const std::string &title,
                        int copies, std::string &error)
{
  const std::string name = aur::platform::Utf16ToUtf8(device);
  cups_option_t *options = nullptr;
  int count = 0;
  // A count below 1 is sent as one copy.
  const std::string copiesText = std::to_string(std::max(1, copies));
  count = cupsAddOption("copies", copiesText.c_str(), count, &options);
  const int job =
      cupsPrintFile2(CUPS_HTTP_DEFAULT, name.c_str(), path.c_str(), title.c_str(), count, options);
  cupsFreeOptions(count, options);
  // CUPS returns job number 0 on failure. The error text is written only then; on success the
  // caller's string stays as it was.
  if (job <= 0) {
    const char *reason = cupsLastErrorString();
    error = reason ? reason : "the print server did not take the job";
    return false;
  }
  return true;
}

// Landscape swaps the two axes of each measurement. An A4 page 4961 by 7016 pixels reports a
// PHYSICALWIDTH of 7016.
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
    // Pixels to millimetres, with 25.4 written as 254 / 10 to stay in integers: 4661 * 254 / 6000
    // gives 197.
    return MulDiv(turned ? printer.printableHeight : printer.printableWidth, 254,
                  10 * (turned ? printer.dpiY : printer.dpiX));
  case VERTSIZE:
    return MulDiv(turned ? printer.printableWidth : printer.printableHeight, 254,
                  10 * (turned ? printer.dpiX : printer.dpiY));
  default:
    // No value tells the caller that this index is not answered here, which a plain 0 could not.
    return std::nullopt;
  }
}

} // namespace aur::platform::gdi

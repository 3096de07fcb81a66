// The printer service against printers registered with the layer, with no print server to ask
// (the CUPS server named is a socket that does not exist): the default lookup, orientation, the
// page geometry and the print dialog, which then offers "Print to file" besides the registered
// printers. Printing through a real print server is tested with the HTML control.
#include "framework/aur_printer.h"
#include "platform/gdi/printers.h"
#include "platform/testing/print_dialog_driver.h"
#include "platform/testing/scoped_environment.h"

#include <commdlg.h>
#include <gtest/gtest.h>

namespace {

const aur::testing::CScopedEnvironment g_noPrintServer("CUPS_SERVER", "/nonexistent/aur-printer-test.sock");
using aur::testing::CPrintDialogDriver;

using aur::platform::gdi::PrinterDevice;

// A letter page at 600 dpi with the printable area inset by the given pixels on every side.
PrinterDevice Letter600(int inset)
{
  PrinterDevice printer;
  printer.driver = L"winspool";
  printer.device = L"Test Printer";
  printer.port = L"LPT1:";
  printer.physicalWidth = 5100;
  printer.physicalHeight = 6600;
  printer.offsetX = inset;
  printer.offsetY = inset;
  printer.printableWidth = 5100 - 2 * inset;
  printer.printableHeight = 6600 - 2 * inset;
  printer.dpiX = printer.dpiY = 600;
  return printer;
}

struct Printer
{
  Printer() : service(new CAurPrinter()) {}
  ~Printer()
  {
    service->Destroy();
    aur::platform::gdi::UnregisterPrinter(L"Test Printer");
  }
  IAurPrinter *service;
};

TEST(PrinterService, WithoutAPrinterEveryAnswerIsEmptyAndTheLookupIsNotRetried)
{
  Printer p;
  RECT rect{1, 2, 3, 4};
  p.service->GetPageRect(&rect);
  EXPECT_TRUE(IsRectEmpty(&rect));
  p.service->GetMarginRect(&rect);
  EXPECT_TRUE(IsRectEmpty(&rect));
  SIZE resolution{7, 7};
  p.service->GetResolution(&resolution);
  EXPECT_EQ(0, resolution.cx);
  EXPECT_EQ(nullptr, p.service->GetDevMode());
  HDC dc = reinterpret_cast<HDC>(1);
  {
    // The dialog still shows, with only the file to print to; cancelled, it answers false.
    CPrintDialogDriver driver({});
    EXPECT_FALSE(p.service->PrintDialog(nullptr, &dc, 0));
    EXPECT_TRUE(driver.Seen().shown);
    EXPECT_EQ(driver.Seen().printers, std::vector<std::wstring>{L"Print to file (PDF)"});
    EXPECT_EQ(driver.Seen().status, L"No print server answers: only printing to a file is possible.");
  }
  EXPECT_EQ(nullptr, dc);

  // A printer that turns up later is not looked up again.
  aur::platform::gdi::RegisterPrinter(Letter600(120));
  EXPECT_EQ(nullptr, p.service->GetDevNames());
  p.service->GetPrintableRect(&rect);
  EXPECT_TRUE(IsRectEmpty(&rect));
}

TEST(PrinterService, MarginsAreClippedToThePrintableArea)
{
  const struct
  {
    int inset;
    int orientation;
    RECT page;
    RECT margin;
  } table[] = {
      // 0.2 inch: the margin is 0.4 inch from the paper, 120 px into the printable area.
      {120, DMORIENT_PORTRAIT, {-120, -120, 4980, 6480}, {120, 120, 4740, 6240}},
      // 0.5 inch: the printable area is already inside 0.4 inch.
      {300, DMORIENT_PORTRAIT, {-300, -300, 4800, 6300}, {0, 0, 4500, 6000}},
      // Landscape (the service's default) turns the page.
      {120, DMORIENT_LANDSCAPE, {-120, -120, 6480, 4980}, {120, 120, 6240, 4740}},
  };
  for (const auto &row : table) {
    aur::platform::gdi::RegisterPrinter(Letter600(row.inset));
    Printer p;
    if (row.orientation == DMORIENT_PORTRAIT)
      p.service->SetOrientation(DMORIENT_PORTRAIT);
    RECT page, margin;
    p.service->GetPageRect(&page);
    p.service->GetMarginRect(&margin);
    EXPECT_TRUE(EqualRect(&row.page, &page))
        << row.inset << " " << page.left << "," << page.top << "," << page.right << "," << page.bottom;
    EXPECT_TRUE(EqualRect(&row.margin, &margin)) << row.inset << " " << margin.left << "," << margin.top
                                                 << "," << margin.right << "," << margin.bottom;
    SIZE resolution;
    p.service->GetResolution(&resolution);
    EXPECT_EQ(600, resolution.cx);
    EXPECT_EQ(row.orientation, p.service->GetOrientation());
  }
}

TEST(PrinterService, OrientationSetBeforeTheLookupReachesTheDevMode)
{
  aur::platform::gdi::RegisterPrinter(Letter600(120));
  Printer p;
  p.service->SetOrientation(DMORIENT_PORTRAIT);
  HGLOBAL memory = p.service->GetDevMode();
  ASSERT_NE(nullptr, memory);
  auto *mode = static_cast<DEVMODEW *>(GlobalLock(memory));
  EXPECT_EQ(DMORIENT_PORTRAIT, mode->dmOrientation);
  EXPECT_STREQ(L"Test Printer", mode->dmDeviceName);
  // Set afterwards, it is written straight into the held DEVMODE.
  GlobalUnlock(memory);
  p.service->SetOrientation(DMORIENT_LANDSCAPE);
  mode = static_cast<DEVMODEW *>(GlobalLock(memory));
  EXPECT_EQ(DMORIENT_LANDSCAPE, mode->dmOrientation);
  GlobalUnlock(memory);

  auto *names = static_cast<const DEVNAMES *>(GlobalLock(p.service->GetDevNames()));
  ASSERT_NE(nullptr, names);
  const auto *text = reinterpret_cast<const WCHAR *>(names);
  EXPECT_STREQ(L"winspool", text + names->wDriverOffset);
  EXPECT_STREQ(L"Test Printer", text + names->wDeviceOffset);
  EXPECT_STREQ(L"LPT1:", text + names->wOutputOffset);
  GlobalUnlock(p.service->GetDevNames());

  // Cancelling the print dialog leaves the choice as it was.
  p.service->SetOption(false);
  {
    CPrintDialogDriver driver({});
    EXPECT_FALSE(p.service->PrintDialog(nullptr, nullptr, PD_RETURNDC));
    EXPECT_EQ(driver.Seen().printers,
              (std::vector<std::wstring>{L"Test Printer    Idle", L"Print to file (PDF)"}));
    EXPECT_EQ(driver.Seen().selected, L"Test Printer    Idle");
  }
  EXPECT_EQ(memory, p.service->GetDevMode());
  EXPECT_FALSE(p.service->GetOption());

  // Choosing "Print to file" hands back its printer, the file and the copies, and the geometry
  // is then that of its page (A4 at 600 dpi, a quarter inch unprintable), turned for landscape.
  HDC dc = nullptr;
  {
    CPrintDialogDriver driver({L"Print to file", L"/tmp/out file.pdf", 3, std::nullopt, nullptr});
    EXPECT_TRUE(p.service->PrintDialog(nullptr, &dc, PD_RETURNDC));
    EXPECT_TRUE(driver.Seen().chosen);
  }
  EXPECT_NE(nullptr, dc);
  DeleteDC(dc);
  names = static_cast<const DEVNAMES *>(GlobalLock(p.service->GetDevNames()));
  ASSERT_NE(nullptr, names);
  text = reinterpret_cast<const WCHAR *>(names);
  EXPECT_STREQ(L"Print to file", text + names->wDeviceOffset);
  EXPECT_STREQ(L"/tmp/out file.pdf", text + names->wOutputOffset);
  GlobalUnlock(p.service->GetDevNames());
  mode = static_cast<DEVMODEW *>(GlobalLock(p.service->GetDevMode()));
  EXPECT_EQ(3, mode->dmCopies);
  GlobalUnlock(p.service->GetDevMode());
  EXPECT_EQ(DMORIENT_LANDSCAPE, p.service->GetOrientation());
  RECT page;
  p.service->GetPageRect(&page);
  const RECT a4Landscape{-150, -150, 7016 - 150, 4961 - 150};
  EXPECT_TRUE(EqualRect(&a4Landscape, &page))
      << page.left << "," << page.top << "," << page.right << "," << page.bottom;
  SIZE resolution;
  p.service->GetResolution(&resolution);
  EXPECT_EQ(600, resolution.cy);
}

TEST(PrintDialogs, DefaultLookupAndErrors)
{
  PRINTDLGW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.Flags = PD_RETURNDEFAULT | PD_NOWARNING;
  EXPECT_FALSE(PrintDlgW(&dialog));
  EXPECT_EQ(static_cast<DWORD>(PDERR_NODEFAULTPRN), CommDlgExtendedError());
  dialog.lStructSize = 3;
  EXPECT_FALSE(PrintDlgW(&dialog));
  EXPECT_EQ(static_cast<DWORD>(CDERR_STRUCTSIZE), CommDlgExtendedError());
  PRINTDLGEXW ex{};
  ex.lStructSize = sizeof ex;
  ex.dwResultAction = PD_RESULT_PRINT;
  {
    CPrintDialogDriver driver({});
    EXPECT_EQ(S_OK, PrintDlgExW(&ex));
    EXPECT_TRUE(driver.Seen().shown);
  }
  EXPECT_EQ(static_cast<DWORD>(PD_RESULT_CANCEL), ex.dwResultAction);
  // A page range the dialog cannot write back is refused before anything shows.
  ex.nPageRanges = 2;
  ex.nMaxPageRanges = 1;
  EXPECT_EQ(E_INVALIDARG, PrintDlgExW(&ex));
  EXPECT_EQ(nullptr, CreateICW(L"winspool", L"Nobody's printer", nullptr, nullptr));
}

} // namespace

// Printing an HTML page through the print dialog, read back with pdftotext: to a PDF file with
// no print server at all, and to the PDF printer of a print server the test runs itself (cupsd
// on a private socket and configuration folder, with a cups-pdf queue).
#include "framework/aur_printer.h"
#include "framework/text.h"
#include "platform/testing/print_dialog_driver.h"
#include "tests/support/child_process.h"
#include "ui/rich/tests/html_test_support.h"

#include <commdlg.h>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using aur::test::CHtmlDesktopTest;
using aur::test::RunChild;
using aur::testing::CPrintDialogDriver;

const std::wstring kPage = L"<html><head><title>aur-print-test</title></head><body>"
                           L"<h1>Printed by the HTML control</h1><p>A second paragraph.</p></body></html>";

std::string PdfText(const fs::path &pdf)
{
  const aur::test::ChildResult result = RunChild({"/usr/bin/pdftotext", pdf.string(), "-"});
  return result.exitCode == 0 ? result.out : std::string();
}

class HtmlPrinting : public CHtmlDesktopTest
{
protected:
  void SetUp() override
  {
    m_folder = fs::temp_directory_path() / ("aur_html_print_" + std::to_string(::getpid()));
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
    // The folders the print server's filters and backend write to belong to its own user.
    fs::permissions(m_folder, fs::perms::all);
    CHtmlDesktopTest::SetUp();
  }

  void TearDown() override
  {
    CHtmlDesktopTest::TearDown();
    StopPrintServer();
    std::error_code error;
    fs::remove_all(m_folder, error);
    for (const fs::path &printed : m_printed)
      fs::remove(printed, error);
  }

  // Runs cupsd on a socket in the test's folder with one queue, "AurTestPdf", printing through
  // cups-pdf, and points the process at it. False when it did not come up.
  bool StartPrintServer()
  {
    const fs::path root = m_folder / "cups";
    for (const char *sub : {"", "ppd", "spool", "cache", "state", "tmp", "log"})
      fs::create_directories(root / sub);
    for (const char *sub : {"spool", "tmp"})
      fs::permissions(root / sub, fs::perms::all);
    m_socket = (root / "cups.sock").string();
    std::ofstream(root / "cupsd.conf") << "Listen " << m_socket
                                       << "\nLogLevel warn\nWebInterface No\nBrowsing No\n"
                                          "DefaultAuthType None\n<Location />\n  Order allow,deny\n"
                                          "  Allow all\n</Location>\n<Policy default>\n  <Limit All>\n"
                                          "    Order deny,allow\n  </Limit>\n</Policy>\n";
    std::ofstream(root / "cups-files.conf")
        << "ServerRoot " << root.string() << "\nRequestRoot " << (root / "spool").string() << "\nCacheDir "
        << (root / "cache").string() << "\nStateDir " << (root / "state").string() << "\nTempDir "
        << (root / "tmp").string() << "\nErrorLog " << (root / "log/error_log").string() << "\nAccessLog "
        << (root / "log/access_log").string() << "\nPageLog " << (root / "log/page_log").string()
        << "\nSandboxing Relaxed\n";
    // The queue turns the PDF into PostScript for cups-pdf; the cairo renderer keeps the
    // text readable in what comes out (Ghostscript's loses the page's embedded CID fonts' text).
    std::ofstream(root / "printers.conf")
        << "<DefaultPrinter AurTestPdf>\nInfo PDF printer of the test\n"
           "DeviceURI cups-pdf:/\nState Idle\nAccepting Yes\nShared No\n"
           "Option pdftops-renderer pdftocairo\nOption media iso_a4_210x297mm\n</DefaultPrinter>\n";
    fs::copy_file("/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd", root / "ppd/AurTestPdf.ppd");
    m_server = aur::test::SpawnSilenced({"/usr/sbin/cupsd", "-f", "-c", (root / "cupsd.conf").string(), "-s",
                                         (root / "cups-files.conf").string()});
    if (m_server <= 0)
      return false;
    setenv("CUPS_SERVER", m_socket.c_str(), 1);
    return RunUntil(
        [&] {
          return RunChild({"/usr/bin/lpstat", "-h", m_socket, "-p", "AurTestPdf"}, {},
                          std::chrono::seconds(5))
                     .out.find("idle") != std::string::npos;
        },
        std::chrono::seconds(20));
  }

  void StopPrintServer()
  {
    if (m_server > 0) {
      ::kill(m_server, SIGTERM);
      ::waitpid(m_server, nullptr, 0);
    }
    m_server = -1;
  }

  fs::path m_folder;
  std::string m_socket;
  pid_t m_server = -1;
  std::vector<fs::path> m_printed;
};

TEST_F(HtmlPrinting, WithoutAPrintServerThePageGoesToAPdfFile)
{
  setenv("CUPS_SERVER", (m_folder / "no-server.sock").c_str(), 1);
  CreateHtml();
  LoadHtml(kPage);
  const fs::path pdf = m_folder / "page.pdf";
  CPrintDialogDriver driver({L"Print to file", aur::Utf8ToWide(pdf.string()), std::nullopt, std::nullopt, nullptr});
  EXPECT_EQ(m_html.PrintDocument(), S_OK);
  EXPECT_EQ(driver.Seen().printers, std::vector<std::wstring>{L"Print to file (PDF)"});
  ASSERT_TRUE(driver.Seen().chosen);
  std::string text;
  EXPECT_TRUE(
      RunUntil([&] { return (text = PdfText(pdf)).find("Printed by the HTML control") != std::string::npos; },
               std::chrono::seconds(30)))
      << text;
  EXPECT_NE(text.find("A second paragraph."), std::string::npos) << text;

  // Cancelled, nothing is printed.
  fs::remove(pdf);
  CPrintDialogDriver cancel({});
  EXPECT_EQ(m_html.PrintPreview(), static_cast<HRESULT>(0x80040103));
  EXPECT_TRUE(cancel.Seen().shown);
  Settle(500);
  EXPECT_FALSE(fs::exists(pdf));
}

TEST_F(HtmlPrinting, ThePageReachesThePdfPrinterOfAPrintServer)
{
  if (::geteuid() != 0)
    GTEST_SKIP() << "the print server's PDF backend runs only under a server started as root";
  ASSERT_TRUE(StartPrintServer()) << "cupsd did not come up";
  {
    // The printer service finds the server's default printer and answers with its page: A4 as
    // its driver measures it (595 by 842 points), printable to the edges, at 600 dpi, turned for
    // the service's landscape default.
    IAurPrinter *printer = new CAurPrinter();
    auto *names = static_cast<const DEVNAMES *>(GlobalLock(printer->GetDevNames()));
    ASSERT_NE(names, nullptr);
    EXPECT_STREQ(reinterpret_cast<const WCHAR *>(names) + names->wDeviceOffset, L"AurTestPdf");
    GlobalUnlock(printer->GetDevNames());
    RECT page{}, printable{};
    printer->GetPageRect(&page);
    printer->GetPrintableRect(&printable);
    EXPECT_EQ(page.right - page.left, 7017) << "the long side of A4 across";
    EXPECT_EQ(page.bottom - page.top, 4958);
    EXPECT_EQ(page.left, 0);
    EXPECT_EQ(printable.right, 7017);
    EXPECT_EQ(printable.bottom, 4958);
    printer->Destroy();
  }
  CreateHtml();
  LoadHtml(kPage);
  aur::testing::PrintDialogChoice choice{};
  choice.printer = L"AurTestPdf";
  choice.shown = [&](HWND dialog) {
    UpdateWindow(dialog);
    EXPECT_TRUE(aur::testing::CaptureWindowToPng(dialog, (Artifacts() / "html_print_dialog.png").string()));
  };
  CPrintDialogDriver driver(choice);
  EXPECT_EQ(m_html.PrintDocument(), S_OK);
  EXPECT_EQ(driver.Seen().printers,
            (std::vector<std::wstring>{L"AurTestPdf    Idle    (default)", L"Print to file (PDF)"}));
  EXPECT_EQ(driver.Seen().selected, L"AurTestPdf    Idle    (default)");
  ASSERT_TRUE(driver.Seen().chosen);
  // cups-pdf writes into the PDF folder of the job's user, naming the file after the title.
  const char *home = std::getenv("HOME");
  const fs::path out = fs::path(home ? home : "/root") / "PDF";
  std::string text;
  EXPECT_TRUE(RunUntil(
      [&] {
        std::error_code error;
        for (const auto &entry : fs::directory_iterator(out, error))
          if (entry.path().filename().string().rfind("aur-print-test", 0) == 0) {
            if (std::find(m_printed.begin(), m_printed.end(), entry.path()) == m_printed.end())
              m_printed.push_back(entry.path());
            text = PdfText(entry.path());
            // The server's PostScript round trip can cost a run's first glyph its text.
            if (text.find("by the HTML control") != std::string::npos &&
                text.find("paragraph.") != std::string::npos)
              return true;
          }
        return false;
      },
      std::chrono::seconds(60)))
      << text;
}

} // namespace

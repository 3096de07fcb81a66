// The clipboard shared with other X clients under an Xvfb of the test's own: xclip and xsel
// read what the program copied and the program reads what they copied (non-ASCII text, 1 MB
// in INCR steps, HTML, file lists); the program hears when another client takes the
// clipboard; an owner that never answers costs a bounded wait and a clear failure.
#include "platform/display/x_clipboard.h"
#include "platform/testing/message_pump.h"
#include "platform/testing/x11/x11_desktop_test.h"
#include "platform/testing/x11/xvfb_server.h"
#include "platform/user/clipboard_share.h"
#include "shellapi.h"
#include "tests/support/child_process.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// Xlib's macros (None, Bool ...) would clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using namespace aur::platform;
using Clock = std::chrono::steady_clock;

// Shared by the windows of all tests in the process, so SetUp clears it, and a test clears it
// again before counting.
std::vector<UINT> g_heard; // clipboard messages of the test windows

LRESULT CALLBACK ClipboardWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_DRAWCLIPBOARD || message == WM_DESTROYCLIPBOARD)
    g_heard.push_back(message);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The block is movable memory, as SetClipboardData requires, and includes the NUL. Once
// SetClipboardData has succeeded the system owns it, and the caller must not free it.
HANDLE WideBlock(const std::wstring &text)
{
  HANDLE block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  auto *out = static_cast<wchar_t *>(GlobalLock(block));
  std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(block);
  return block;
}

// Adds no terminator: a caller whose format needs one puts it into the bytes.
HANDLE BytesBlock(const std::string &bytes)
{
  HANDLE block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
  GlobalUnlock(block);
  return block;
}

// The first call only measures. As the length is passed explicitly, no NUL is counted or written.
std::string Utf8(const std::wstring &text)
{
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                        nullptr, nullptr);
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), bytes, nullptr,
                      nullptr);
  return out;
}

// Text in many lines, with characters from beyond Latin-1 and beyond the BMP on some.
std::wstring LongText(size_t units)
{
  std::wstring text;
  for (int line = 0; text.size() < units; ++line)
    text += L"line " + std::to_wstring(line) + (line % 7 == 0 ? L" Grüße 日本 \xD83D\xDE00" : L" plain") +
            L"\r\n";
  return text;
}

// Another client that gives its text in INCR steps of its own size, and may stop answering
// after some steps; it serves on a thread of its own with its own connection.
class CIncrOwner
{
public:
  // When the display cannot be opened no thread starts, and Started() tells the test so. A
  // negative stallAfter means that the owner never stalls.
  CIncrOwner(const std::string &display, std::string data, size_t step, int stallAfter)
      : m_data(std::move(data)), m_step(step), m_stallAfter(stallAfter)
  {
    m_display = XOpenDisplay(display.c_str());
    if (!m_display)
      return;
    m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
    m_clipboard = XInternAtom(m_display, "CLIPBOARD", False);
    m_targets = XInternAtom(m_display, "TARGETS", False);
    m_utf8 = XInternAtom(m_display, "UTF8_STRING", False);
    m_incr = XInternAtom(m_display, "INCR", False);
    XSetSelectionOwner(m_display, m_clipboard, m_window, CurrentTime);
    // Waits until the server has handled the ownership request, so the selection is already taken
    // when the constructor returns.
    XSync(m_display, False);
    // Started last, because Run reads the atoms and the window set above. From here on only that
    // thread uses the connection, until the destructor has joined it.
    m_thread = std::thread([this] { Run(); });
  }
  // The order matters: the thread must have ended before the connection it polls is closed. It
  // notices the flag within about one poll of 50 ms.
  ~CIncrOwner()
  {
    m_stop = true;
    if (m_thread.joinable())
      m_thread.join();
    if (m_display)
      XCloseDisplay(m_display);
  }
  bool Started() const { return m_display != nullptr; }
  int Steps() const { return m_steps.load(); }

private:
  void Run()
  {
    while (!m_stop) {
      // Xlib may already have read events into its own queue, where poll cannot see them, so the
      // queue is emptied before each wait.
      while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        // In an INCR transfer the reader deletes the property to ask for the next piece. Only a
        // deletion of the property now being served counts.
        if (event.type == SelectionRequest)
          Answer(event.xselectionrequest);
        else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete &&
                 event.xproperty.window == m_requestor && event.xproperty.atom == m_property)
          Step();
      }
      pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
      // The timeout lets the loop look at m_stop even when no event arrives.
      poll(&fd, 1, 50);
    }
  }

  void Answer(const XSelectionRequestEvent &request)
  {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    // The reply repeats the request's fields so that the reader can match it; the property is
    // replaced by None below when the target is refused.
    reply.property = request.property;
    if (request.target == m_targets) {
      // Xlib takes data of format 32 as an array of longs, whatever their size, and Atom is such a
      // type.
      const Atom list[2] = {m_targets, m_utf8};
      XChangeProperty(m_display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char *>(list), 2);
    } else if (request.target == m_utf8) {
      // Selected before the INCR property is written; otherwise the reader could delete it first
      // and that event would be lost, leaving the transfer stuck.
      XSelectInput(m_display, request.requestor, PropertyChangeMask);
      // An INCR answer first carries the total size in place of the data. The pieces follow from
      // Step, one for each deletion.
      const long size = static_cast<long>(m_data.size());
      XChangeProperty(m_display, request.requestor, request.property, m_incr, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char *>(&size), 1);
      m_requestor = request.requestor;
      m_property = request.property;
      m_offset = 0;
    } else {
      reply.property = None;
    }
    // Sent after the property is written, because the reader looks at the property as soon as it
    // is notified.
    XSendEvent(m_display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent *>(&reply));
    XFlush(m_display);
  }

  void Step()
  {
    // A stalled owner simply writes nothing more, so the reader is left waiting for a piece that
    // never comes.
    if (m_stallAfter >= 0 && m_steps.load() >= m_stallAfter)
      return;
    // At the end of the data this is 0, and the empty property written then tells the reader that
    // the transfer is complete. 10000 bytes in steps of 4093 go as 4093, 4093, 1814 and 0, which
    // counts as four steps.
    const size_t step = std::min(m_step, m_data.size() - m_offset);
    XChangeProperty(m_display, m_requestor, m_property, m_utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(m_data.data() + m_offset),
                    static_cast<int>(step));
    XFlush(m_display);
    m_offset += step;
    ++m_steps;
    // The reader deletes the empty property too; forgetting the requestor keeps that from starting
    // another step.
    if (step == 0)
      m_requestor = 0;
  }

  std::string m_data;
  size_t m_step;
  int m_stallAfter;
  Display *m_display{nullptr};
  Window m_window{0};
  Atom m_clipboard{0}, m_targets{0}, m_utf8{0}, m_incr{0};
  Window m_requestor{0};
  Atom m_property{0};
  size_t m_offset{0};
  // These two are atomic because the test's thread reads the count and sets the stop flag while
  // Run is working.
  std::atomic<int> m_steps{0};
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// Gives each test a window to copy from and a share connected to the test's own display. Every
// test begins with an emptied clipboard whose selection the share already owns.
class XClipboardTest : public aur::testing::CX11DesktopTest
{
protected:
  void SetUp() override
  {
    CX11DesktopTest::SetUp();
    // A skip or failure in the base class returns only from its own SetUp, so this one has to stop
    // by itself.
    if (IsSkipped() || HasFatalFailure())
      return;
    for (const char *tool : {"xclip", "xsel"})
      if (aur::test::FindProgram(tool).empty())
        FAIL() << tool << " is not installed (scripts/setup installs it)";
    g_heard.clear();
    WNDCLASSW wc{};
    wc.lpfnWndProc = ClipboardWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"AurXClipboardTestWindow";
    // The result is not checked: after the first test in a process the class already exists, and
    // registering it again fails without harm.
    RegisterClassW(&wc);
    m_owner = CreateWindowExW(0, wc.lpszClassName, L"owner", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                              wc.hInstance, nullptr);
    std::string error;
    m_share = display::CXClipboard::Open(m_server.DisplayName(), &error);
    ASSERT_TRUE(m_share) << error;
    user::SetClipboardShare(m_share);
    // Whatever earlier tests left on the process's clipboard goes.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    // The emptied clipboard is the display's before a test's other clients come.
    ASSERT_TRUE(RunUntil([&] { return m_share->OwnsSelection(); }, std::chrono::seconds(5)));
  }

  void TearDown() override
  {
    // The viewer leaves the chain while its window still exists. Both handles may be null here,
    // and a test may have destroyed its window itself.
    if (m_viewerWindow)
      ChangeClipboardChain(m_viewerWindow, nullptr);
    for (HWND hwnd : {m_owner, m_viewerWindow})
      if (hwnd && IsWindow(hwnd))
        DestroyWindow(hwnd);
    // The clipboard lets go of the share before the fixture drops its own reference, and both
    // happen before the base class is torn down.
    user::SetClipboardShare(nullptr);
    m_share.reset();
    CX11DesktopTest::TearDown();
  }

  // Hands the block over to the clipboard, then waits until the share owns the X selection; a
  // client asking earlier could still find the previous owner.
  void Copy(UINT format, HANDLE block)
  {
    ASSERT_TRUE(OpenClipboard(m_owner));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_EQ(block, SetClipboardData(format, block));
    ASSERT_TRUE(CloseClipboard());
    ASSERT_TRUE(RunUntil([&] { return m_share->OwnsSelection(); }, std::chrono::seconds(5)));
  }

  // Gives nullopt both when the clipboard cannot be opened and when it yields no text.
  std::optional<std::wstring> PastedText()
  {
    if (!OpenClipboard(m_owner))
      return std::nullopt;
    std::optional<std::wstring> text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
      const auto *wide = static_cast<const wchar_t *>(GlobalLock(data));
      // The handle still belongs to the clipboard, so the text is copied out before it closes. The
      // length is bounded by the block's size in case there is no NUL.
      text = std::wstring(wide, wcsnlen(wide, GlobalSize(data) / sizeof(wchar_t)));
      GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
  }

  aur::test::ChildResult Tool(std::vector<std::string> argv, const std::string &input = {})
  {
    // A bare name is looked up first; an absolute path such as /bin/sh is used as given.
    if (argv[0][0] != '/')
      argv[0] = aur::test::FindProgram(argv[0]);
    return aur::test::RunChild(argv, input, std::chrono::seconds(20));
  }

  std::string XclipOut(const std::string &target = "UTF8_STRING")
  {
    const aur::test::ChildResult result = Tool({"xclip", "-selection", "clipboard", "-o", "-t", target});
    // Not fatal, so the output is still returned and the caller's own comparison reports as well.
    EXPECT_EQ(0, result.exitCode) << result.err;
    return result.out;
  }

  // xclip keeps serving in the background, its output closed so that the call returns; the
  // program has heard of it once the clipboard's sequence number moved.
  void XclipIn(const std::string &data, const std::string &target = "UTF8_STRING")
  {
    // Read before the tool runs, so a change that comes quickly is not missed by the wait at the
    // end.
    const DWORD before = GetClipboardSequenceNumber();
    // The process id keeps test processes that run at the same time from sharing the file.
    const std::string file = ::testing::TempDir() + "xclip-input-" + std::to_string(getpid());
    {
      // The inner scope closes the file, which writes it out in full before xclip opens it.
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << data;
    }
    const aur::test::ChildResult result =
        Tool({"/bin/sh", "-c",
              "exec xclip -selection clipboard -i -t '" + target + "' '" + file + "' >/dev/null 2>&1"});
    unlink(file.c_str());
    ASSERT_EQ(0, result.exitCode) << result.err;
    ASSERT_TRUE(RunUntil([&] { return GetClipboardSequenceNumber() != before; }, std::chrono::seconds(10)));
  }

  HWND m_owner{nullptr};
  HWND m_viewerWindow{nullptr};
  std::shared_ptr<display::CXClipboard> m_share;
};

TEST_F(XClipboardTest, OtherClientsReadTheProgramsTextInEachTextForm)
{
  const std::wstring text = L"Grüße – 日本 \xD83D\xDE00\r\nsecond line";
  Copy(CF_UNICODETEXT, WideBlock(text));
  EXPECT_EQ(Utf8(L"Grüße – 日本 \xD83D\xDE00\nsecond line"), XclipOut());
  EXPECT_EQ(Utf8(L"Grüße – 日本 \xD83D\xDE00\nsecond line"), XclipOut("text/plain;charset=utf-8"));
  // The dash, each of the two ideographs and the emoji become one '?' each. The literal is split
  // after \xDF because the following 'e' would otherwise be read as another hex digit.
  EXPECT_EQ("Gr\xFC\xDF"
            "e ? ?? ?\nsecond line",
            XclipOut("STRING"));
  const aur::test::ChildResult xsel = Tool({"xsel", "--clipboard", "--output"});
  EXPECT_EQ(Utf8(L"Grüße – 日本 \xD83D\xDE00\nsecond line"), xsel.out) << xsel.err;
  const std::string targets = XclipOut("TARGETS");
  for (const char *target : {"TARGETS", "UTF8_STRING", "STRING", "TEXT", "text/plain"})
    EXPECT_NE(std::string::npos, targets.find(target)) << targets;
  EXPECT_EQ(std::string::npos, targets.find("text/html")) << "only what the clipboard holds is offered";
  // A form the clipboard cannot give is refused, not answered empty.
  EXPECT_NE(0, Tool({"xclip", "-selection", "clipboard", "-o", "-t", "image/png"}).exitCode);
}

TEST_F(XClipboardTest, TheProgramReadsWhatAnotherClientCopied)
{
  m_viewerWindow = CreateWindowExW(0, L"AurXClipboardTestWindow", L"viewer", WS_OVERLAPPED, 0, 0, 10, 10,
                                   nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  // Joining the chain and the program's own copy both cause messages, so the queue is run empty
  // and the list cleared before the part that counts them.
  SetClipboardViewer(m_viewerWindow);
  Copy(CF_UNICODETEXT, WideBlock(L"ours"));
  aur::testing::PumpUntilIdle();
  g_heard.clear();

  ASSERT_NO_FATAL_FAILURE(XclipIn(Utf8(L"héllo – 世界\nnext")));
  // The program's owner gave up the clipboard and the viewer heard of the change.
  EXPECT_TRUE(RunUntil([&] {
    // The former owner is told once that its content is gone. The viewer may hear of a change more
    // than once, so for it only a minimum is asked.
    return std::count(g_heard.begin(), g_heard.end(), UINT(WM_DESTROYCLIPBOARD)) == 1 &&
           std::count(g_heard.begin(), g_heard.end(), UINT(WM_DRAWCLIPBOARD)) >= 1;
  }));
  // The new owner is an X client and no window of this program.
  EXPECT_EQ(nullptr, GetClipboardOwner());
  EXPECT_FALSE(m_share->OwnsSelection());
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_EQ(std::wstring(L"héllo – 世界\r\nnext"), PastedText().value_or(L"<none>"));

  // CF_TEXT is made from the text read, in the program's code page.
  ASSERT_TRUE(OpenClipboard(m_owner));
  HANDLE narrow = GetClipboardData(CF_TEXT);
  ASSERT_NE(nullptr, narrow);
  const std::string ansi(static_cast<const char *>(GlobalLock(narrow)));
  GlobalUnlock(narrow);
  CloseClipboard();
  const std::wstring expected = L"héllo – 世界\r\nnext";
  std::string inCodePage(64, '\0');
  // The expected bytes come from the same conversion with CP_ACP, so the test holds for whichever
  // code page is active. The resize cuts the buffer to what was written.
  inCodePage.resize(
      static_cast<size_t>(WideCharToMultiByte(CP_ACP, 0, expected.data(), static_cast<int>(expected.size()),
                                              inCodePage.data(), 64, nullptr, nullptr)));
  EXPECT_EQ(inCodePage, ansi);

  // Latin-1 from a client that offers STRING alone.
  ASSERT_NO_FATAL_FAILURE(XclipIn("caf\xE9", "STRING"));
  EXPECT_EQ(std::wstring(L"café"), PastedText().value_or(L"<none>"));
}

TEST_F(XClipboardTest, AMegabyteOfTextCrossesInBothDirections)
{
  const std::wstring text = LongText(1 << 20);
  Copy(CF_UNICODETEXT, WideBlock(text));
  std::wstring lf;
  // Every CR in LongText stands before an LF, so dropping them all gives the form that goes out.
  for (wchar_t c : text)
    if (c != L'\r')
      lf.push_back(c);
  const std::string expected = Utf8(lf);
  ASSERT_GT(expected.size(), 1u << 20);
  const std::string read = XclipOut();
  EXPECT_EQ(expected.size(), read.size());
  // Compared inside EXPECT_TRUE so that a difference does not print a megabyte of text; the sizes
  // are checked separately and do get printed.
  EXPECT_TRUE(read == expected);

  // The added "end" makes this text differ from what the program itself copied, so returning the
  // old content would fail.
  ASSERT_NO_FATAL_FAILURE(XclipIn(expected + "end"));
  const std::optional<std::wstring> pasted = PastedText();
  ASSERT_TRUE(pasted.has_value());
  EXPECT_EQ(text.size() + 3, pasted->size());
  EXPECT_TRUE(*pasted == text + L"end");
}

TEST_F(XClipboardTest, AnOwnerThatNeverAnswersCostsABoundedWait)
{
  // The test's own connection takes the clipboard and never reads its requests.
  const DWORD before = GetClipboardSequenceNumber();
  // The window belongs to a connection whose events are not read during this test, so requests to
  // it stay unanswered.
  const Window silent = XCreateSimpleWindow(m_viewer, DefaultRootWindow(m_viewer), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(m_viewer, XInternAtom(m_viewer, "CLIPBOARD", False), silent, CurrentTime);
  XSync(m_viewer, False);
  ASSERT_TRUE(RunUntil([&] { return GetClipboardSequenceNumber() != before; }, std::chrono::seconds(10)));

  auto start = Clock::now();
  // Even asking which formats exist needs an answer from the owner, so this call waits too. The
  // lower bound below shows that it really waited, and the upper one leaves 1.5 seconds for a slow
  // machine.
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  auto waited = Clock::now() - start;
  EXPECT_LT(waited, std::chrono::milliseconds(display::CXClipboard::kAnswerTimeoutMs + 1500));
  EXPECT_GE(waited, std::chrono::milliseconds(display::CXClipboard::kAnswerTimeoutMs - 100));

  ASSERT_TRUE(OpenClipboard(m_owner));
  start = Clock::now();
  // Cleared first, so that ERROR_TIMEOUT can only come from the call that follows.
  SetLastError(0);
  EXPECT_EQ(nullptr, GetClipboardData(CF_UNICODETEXT));
  EXPECT_EQ(static_cast<DWORD>(ERROR_TIMEOUT), GetLastError());
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(display::CXClipboard::kAnswerTimeoutMs + 1500));
  CloseClipboard();

  // Copying again takes the clipboard back and serves it.
  Copy(CF_UNICODETEXT, WideBlock(L"back"));
  EXPECT_EQ("back", XclipOut());
  XDestroyWindow(m_viewer, silent);
  XSync(m_viewer, False);
}

TEST_F(XClipboardTest, AnIncrementalAnswerIsReadWholeAndAStalledOneFailsInBoundedTime)
{
  const std::wstring text = LongText(200000);
  std::wstring lf;
  for (wchar_t c : text)
    if (c != L'\r')
      lf.push_back(c);
  {
    // The block ends the first owner, its thread and its connection before the stalling one takes
    // the selection.
    const DWORD before = GetClipboardSequenceNumber();
    CIncrOwner owner(m_server.DisplayName(), Utf8(lf), 4093, -1);
    ASSERT_TRUE(owner.Started());
    ASSERT_TRUE(RunUntil([&] { return GetClipboardSequenceNumber() != before; }, std::chrono::seconds(10)));
    const std::optional<std::wstring> pasted = PastedText();
    ASSERT_TRUE(pasted.has_value());
    EXPECT_EQ(text.size(), pasted->size());
    EXPECT_TRUE(*pasted == text);
    // The text is roughly 201,600 bytes in UTF-8, which makes 50 pieces of at most 4093 bytes, and
    // the empty one that ends the transfer is the 51st step.
    EXPECT_GT(owner.Steps(), 50);
  }
  const DWORD before = GetClipboardSequenceNumber();
  CIncrOwner stalling(m_server.DisplayName(), Utf8(lf), 4093, 3);
  ASSERT_TRUE(stalling.Started());
  ASSERT_TRUE(RunUntil([&] { return GetClipboardSequenceNumber() != before; }, std::chrono::seconds(10)));
  // The stalling owner still answers TARGETS, so the format is on offer; only the transfer of the
  // data gets stuck.
  ASSERT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  ASSERT_TRUE(OpenClipboard(m_owner));
  const auto start = Clock::now();
  SetLastError(0);
  EXPECT_EQ(nullptr, GetClipboardData(CF_UNICODETEXT)) << "no part of an unfinished answer is pasted";
  EXPECT_EQ(static_cast<DWORD>(ERROR_TIMEOUT), GetLastError());
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(display::CXClipboard::kAnswerTimeoutMs + 1500));
  CloseClipboard();
  // Exactly the allowed pieces were served, so the failure came in the middle of a transfer and
  // not before it.
  EXPECT_EQ(3, stalling.Steps());
}

TEST_F(XClipboardTest, TheClipboardOutlivesTheWindowThatCopied)
{
  Copy(CF_UNICODETEXT, WideBlock(L"kept"));
  DestroyWindow(m_owner);
  // Cleared so that TearDown does not handle a window that is gone.
  m_owner = nullptr;
  const auto until = Clock::now() + std::chrono::milliseconds(500);
  // The condition is only the passing of time: messages are handled for half a second, so that a
  // release caused by the window's end would have happened before the checks.
  RunUntil([&] { return Clock::now() > until; });
  EXPECT_EQ("kept", XclipOut());
  EXPECT_EQ("kept", Tool({"xsel", "--clipboard", "--output"}).out);
  EXPECT_TRUE(m_share->OwnsSelection());
}

TEST_F(XClipboardTest, HtmlAndFileListsTakeTheDesktopsForms)
{
  const UINT html = RegisterClipboardFormatW(L"HTML Format");
  const std::string page = "<html><body><b>bold</b> &amp; more</body></html>";
  auto field = [](const char *name, size_t value) {
    char text[40];
    snprintf(text, sizeof(text), "%s:%010zu\r\n", name, value);
    return std::string(text);
  };
  // The lengths of the five header lines: Version, StartHTML, EndHTML, StartFragment and
  // EndFragment, 105 bytes in all.
  const size_t headerSize = 13 + 22 + 20 + 26 + 24;
  const std::string header =
      "Version:0.9\r\n" + field("StartHTML", headerSize) + field("EndHTML", headerSize + page.size()) +
      field("StartFragment", headerSize + 12) + field("EndFragment", headerSize + page.size() - 14);
  ASSERT_EQ(headerSize, header.size());
  Copy(html, BytesBlock(header + page + std::string(1, '\0')));
  EXPECT_EQ(page, XclipOut("text/html"));
  EXPECT_NE(std::string::npos, XclipOut("TARGETS").find("text/html"));

  ASSERT_NO_FATAL_FAILURE(XclipIn("<p>from <i>there</i></p>", "text/html"));
  ASSERT_TRUE(IsClipboardFormatAvailable(html));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT)) << "xclip offers one target";
  ASSERT_TRUE(OpenClipboard(m_owner));
  HANDLE block = GetClipboardData(html);
  ASSERT_NE(nullptr, block);
  // Built from a plain pointer, so it ends at the block's NUL, which HtmlToHtmlFormat adds.
  const std::string got(static_cast<const char *>(GlobalLock(block)));
  GlobalUnlock(block);
  CloseClipboard();
  EXPECT_NE(std::string::npos, got.find("<!--StartFragment--><p>from <i>there</i></p><!--EndFragment-->"))
      << got;

  ASSERT_NO_FATAL_FAILURE(
      XclipIn("# a comment\r\nfile:///tmp/a%20b.txt\r\nhttp://example.invalid/x\r\nfile:///tmp/%C3%BC\r\n",
              "text/uri-list"));
  ASSERT_TRUE(IsClipboardFormatAvailable(CF_HDROP));
  ASSERT_TRUE(OpenClipboard(m_owner));
  auto drop = static_cast<HDROP>(GetClipboardData(CF_HDROP));
  ASSERT_NE(nullptr, drop);
  // With the index 0xFFFFFFFF the call returns the number of files. It is two, because the comment
  // and the http line name none.
  ASSERT_EQ(2u, DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0));
  wchar_t name[MAX_PATH];
  DragQueryFileW(drop, 0, name, MAX_PATH);
  EXPECT_EQ(std::wstring(L"/tmp/a b.txt"), name);
  DragQueryFileW(drop, 1, name, MAX_PATH);
  EXPECT_EQ(std::wstring(L"/tmp/ü"), name);
  CloseClipboard();
  // The program's own file list goes out as URIs.
  Copy(CF_HDROP, BytesBlock([] {
         // A list of narrow names, since fWide stays zero. One NUL ends the first name; of the
         // last two, one ends the second name and the other ends the list.
         std::string b(sizeof(DROPFILES), '\0');
         DROPFILES header{};
         header.pFiles = sizeof(DROPFILES);
         std::memcpy(b.data(), &header, sizeof(header));
         return b + "/tmp/x y" + std::string(1, '\0') + "/tmp/z" + std::string(2, '\0');
       }()));
  EXPECT_EQ("file:///tmp/x%20y\r\nfile:///tmp/z\r\n", XclipOut("text/uri-list"));
}

} // namespace

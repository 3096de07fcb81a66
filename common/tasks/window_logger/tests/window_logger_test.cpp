// The log window: its bounded store and filter index, lines from records and texts, counts,
// the list it keeps in step from other threads, the clipboard and its context menu.
#include "common/ui/controls/tests/host.h"
#include "framework/app_context.h"
#include "framework/log_mgr.h"
#include "platform/gdi/window_surface.h"
#include "platform/testing/capture/window_capture.h"
#include "tasks/window_logger/window_logger.h"
#include "ui/bars/command_bar.h"

#include <fmt/xchar.h>
#include <gtest/gtest.h>
#include <shlwapi.h>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

namespace {

using namespace aur::testing;
using ui_controls_test::Host;
using CItem = CWindowLogger::CItem;

// Owns one reference to a logger for the length of a test. The constructor uses EXPECT because
// ASSERT returns from the function, which a constructor does not allow, so the destructor has to
// allow for a null pointer.
struct Logger
{
  Logger() { EXPECT_TRUE(CreateWindowLogger(&logger)); }
  ~Logger()
  {
    if (logger)
      logger->Release();
  }
  CWindowLogger *operator->() { return logger; }
  CWindowLogger *logger = nullptr;
};

// Returns the clipboard's text, or a marker in angle brackets when it cannot be opened or holds no
// text. The markers keep those cases apart from an empty text, which one of the copy tests
// expects.
std::wstring ClipboardText()
{
  std::wstring text;
  if (!::OpenClipboard(nullptr))
    return L"<no clipboard>";
  if (HANDLE block = ::GetClipboardData(CF_UNICODETEXT)) {
    if (const auto *p = static_cast<const WCHAR *>(::GlobalLock(block))) {
      // Copied while the block is locked, because the memory belongs to the clipboard and may go
      // once it is closed.
      text = p;
      ::GlobalUnlock(block);
    }
  } else {
    text = L"<none>";
  }
  ::CloseClipboard();
  return text;
}

// Puts a known text on the clipboard, so that a later read shows whether the logger replaced it.
// It returns void because ASSERT_TRUE needs that.
void SetClipboardText(const std::wstring &text)
{
  ASSERT_TRUE(::OpenClipboard(nullptr));
  ::EmptyClipboard();
  // One character more than the text, for the terminating null. The block is not freed here: after
  // a successful SetClipboardData it belongs to the system.
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(WCHAR));
  auto *p = static_cast<WCHAR *>(::GlobalLock(block));
  std::copy(text.c_str(), text.c_str() + text.size() + 1, p);
  ::GlobalUnlock(block);
  ::SetClipboardData(CF_UNICODETEXT, block);
  ::CloseClipboard();
}

TEST(WindowLogger, StartsAsASinkWithItsName)
{
  Logger log;
  EXPECT_STREQ(log->GetName(), L"win_logger");
  EXPECT_TRUE(log->GetTimePrefix());
  EXPECT_EQ(log->GetSelectionColour(), RGB(225, 225, 225));
  EXPECT_EQ(log->GetFocusSelectionColour(), RGB(206, 237, 244));
  EXPECT_EQ(log->GetBackgroundColour(), ::GetSysColor(COLOR_WINDOW));
  // QueryInterface hands out a reference of its own, which is released below apart from the one
  // the Logger holds.
  ILogger *sink = nullptr;
  ASSERT_EQ(log->QueryInterface(__uuidof(ILogger), reinterpret_cast<void **>(&sink)), S_OK);
  EXPECT_EQ(sink, static_cast<ILogger *>(log.logger));
  sink->Release();
}

TEST(WindowLogger, TheStoreDropsTheOldestFiveThousandAtTheBound)
{
  Logger log;
  for (int i = 0; i < 205000; ++i)
    log->AddItem({fmt::format(L"line {}", i), i % 3, 0});
  EXPECT_EQ(log->GetDisplayedCount(), 205000u);
  log->AddItem({L"one more", 2, 0});
  EXPECT_EQ(log->GetDisplayedCount(), 200001u);
  CItem first;
  ASSERT_TRUE(log->GetItem(0, first));
  EXPECT_EQ(first.text, L"line 5000");
  CItem last;
  ASSERT_TRUE(log->GetItem(200000, last));
  EXPECT_EQ(last.text, L"one more");
  EXPECT_FALSE(log->GetItem(200001, last));
  EXPECT_FALSE(log->GetItem(-1, last));
  // The counts include the dropped lines.
  EXPECT_EQ(log->GetErrorCount() + log->GetWarningCount() + log->GetInformationCount(), 205001u);
  // Level 0 falls on each i divisible by 3 from 0 to 204999, which is 68333 + 1 = 68334 lines,
  // some of them already dropped from the store.
  EXPECT_EQ(log->GetErrorCount(), 68334u);
}

// The filter index holds positions in the store, so a trim has to remove the entries of dropped
// lines and shift the rest.
TEST(WindowLogger, TheFilterIndexFollowsTheTrim)
{
  Logger log;
  log->SetFilter(new CWindowLogger::CItemFilterByType(true, false, false));
  for (int i = 0; i < 205000; ++i)
    log->AddItem({fmt::format(L"line {}", i), (i == 10 || i == 6000) ? 0 : 2, 0});
  EXPECT_EQ(log->GetDisplayedCount(), 2u);
  log->AddItem({L"more", 2, 0});
  ASSERT_EQ(log->GetDisplayedCount(), 1u);
  CItem item;
  ASSERT_TRUE(log->GetItem(0, item));
  EXPECT_EQ(item.text, L"line 6000");
  // GetItems ignores the filter and gives the whole store, while GetItem and GetDisplayedCount go
  // by what is shown.
  std::deque<CItem> all;
  EXPECT_EQ(log->GetItems(all), 200001u);
  EXPECT_EQ(all[1000].text, L"line 6000");

  // The same filter again changes nothing; another replaces it, none shows everything.
  CWindowLogger::CItemFilter *current = log->GetFilter();
  log->SetFilter(current);
  EXPECT_EQ(log->GetFilter(), current);
  log->SetFilter(nullptr);
  EXPECT_EQ(log->GetDisplayedCount(), 200001u);
}

// A text with n line feeds gives n + 1 lines, so "a\n" ends with an empty one and "\n\n" gives
// three. The empty text is the exception and adds nothing.
TEST(WindowLogger, TextsSplitAtLineFeedsWithoutCounting)
{
  const struct
  {
    const wchar_t *text;
    std::vector<std::wstring> lines;
  } cases[] = {{L"a\nb", {L"a", L"b"}}, {L"a\n", {L"a", L""}}, {L"", {}}, {L"\n\n", {L"", L"", L""}}};
  for (const auto &c : cases) {
    Logger log;
    log->AddText(c.text, 0);
    std::deque<CItem> items;
    log->GetItems(items);
    ASSERT_EQ(items.size(), c.lines.size()) << c.text;
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].text, c.lines[i]);
      EXPECT_EQ(items[i].level, 0);
    }
    // Level 0 is the error level, yet lines added as text leave the error count at zero.
    EXPECT_EQ(log->GetErrorCount(), 0u);
  }
}

// Each open group indents a line by two spaces. The manager passes the depth along in the record,
// and the logger puts in the spaces.
TEST(WindowLogger, RecordsThroughTheLogManagerAreIndentedByDepth)
{
  Logger log;
  ILogMgr *logs = nullptr;
  ASSERT_TRUE(CLogMgr::Create(&logs));
  // Without the time prefix the line starts with its indentation, so the beginning of the text can
  // be compared.
  log->SetTimePrefix(false);
  logs->AddLogger(log.logger);
  logs->BeginGroup(nullptr, 2);
  logs->BeginGroup(nullptr, 2);
  logs->BeginGroup(nullptr, 2);
  logs->Log(1, L"deep");
  logs->RemoveLogger(log.logger);
  logs->Release();
  CItem item;
  ASSERT_TRUE(log->FindLastItem(1, item));
  // Three groups give six spaces, and with the four letters of "deep" that makes the ten
  // characters compared.
  EXPECT_EQ(item.text.substr(0, 10), L"      deep");
  EXPECT_EQ(log->GetWarningCount(), 1u);
  EXPECT_FALSE(log->FindLastItem(0, item));

  // With the prefix the line keeps it in front of the indentation.
  LogRecord record;
  record.level = 2;
  record.depth = 1;
  const wchar_t line[] = L"12:00 message";
  record.text = line;
  // The message points into the same buffer as the text, and the distance between them is the
  // prefix, here the six characters of "12:00 ". Depth 1 puts two spaces after it, which makes
  // three in a row with the prefix's own.
  record.message = line + 6;
  record.tag = 7;
  log->Write(record);
  ASSERT_TRUE(log->FindLastItem(2, item));
  EXPECT_EQ(item.text, L"12:00   message");
  EXPECT_EQ(item.reserved, 7u);
}

// The colour of the odd rows is derived from the background by lowering its lightness, and has to
// be derived again whenever the background changes.
TEST(WindowLogger, ABlackBackgroundMakesOddRowsLighter)
{
  Logger log;
  const COLORREF white = log->GetBackgroundColour();
  // The shell functions take lightness before saturation, hence the order h, l, s here and the 25
  // in the middle argument below.
  WORD h = 0, l = 0, s = 0;
  ColorRGBToHLS(log->GetAlternateColour(), &h, &l, &s);
  WORD wh = 0, wl = 0, ws = 0;
  ColorRGBToHLS(white, &wh, &wl, &ws);
  EXPECT_LT(l, wl);
  log->SetBackgroundColour(RGB(0, 0, 0));
  // Darker than black is black again: the lightness goes up by 25 instead.
  EXPECT_EQ(log->GetAlternateColour(), ColorHLSToRGB(0, 25, 0));
  EXPECT_NE(log->GetAlternateColour(), RGB(0, 0, 0));
}

// Lines may arrive from another thread before there is a window to refresh. They are stored
// without posting anything, and the list takes them over when it is created.
TEST(WindowLogger, LinesFromAWorkerBeforeTheWindowAreKeptAndShownWhenItIsMade)
{
  Logger log;
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i)
      log->AddText(fmt::format(L"early {}", i), 2);
  });
  worker.join();
  MSG msg;
  // The worker has been joined, so a refresh posted by it would already be waiting in this
  // thread's queue.
  EXPECT_FALSE(::PeekMessageW(&msg, nullptr, CWindowLogger::kRefreshMessage, CWindowLogger::kRefreshMessage,
                              PM_NOREMOVE));
  Host host(400, 300);
  // This extra reference covers the time the logger is a child of the panel and is given back
  // after RemoveChild.
  log->AddRef();
  host.Add(log.logger, 0, 0, 400, 300);
  EXPECT_EQ(log->GetListBox()->GetCount(), 100);
  host.panel->RemoveChild(log.logger);
  log->Release();
}

// Puts the logger in a real window with a command bar for its context menu. The host is declared
// before the logger and so outlives it, and TearDown takes the logger out of the panel before
// either is destroyed.
class HostedLogger : public ::testing::Test
{
public:
  void OnSelection(const int32_t &index) { selections.push_back(index); }

protected:
  void SetUp() override
  {
    bar = new CAurCommandBar;
    // The bar is never shown: it is there because the logger opens its context menu through the
    // application's menu bar.
    bar->SetVisible(false);
    bar->Create(host.panel->GetHwnd());
    GetAppContext()->SetMenuBar(bar);
    log->SetFixedFont(L"Consolas");
    host.Add(log.logger, 0, 0, 600, 400);
    // The list gets the whole area, so that the fixed points the tests click fall on its first
    // rows.
    log->GetListBox()->Arrange(RECT{0, 0, 600, 400}, 0);
    PumpUntilIdle();
  }
  void TearDown() override
  {
    host.panel->RemoveChild(log.logger);
    delete bar;
  }
  HWND List() { return log->GetListBox()->GetHwnd(); }

  Host host{600, 400};
  Logger log;
  CAurCommandBar *bar = nullptr;
  std::vector<int32_t> selections;
};

// Adding a line posts a refresh only when none is waiting, so one refresh covers all the lines
// added before it is handled. The flood also passes the bound once and ends with 200001 lines.
TEST_F(HostedLogger, AFloodFromAWorkerKeepsOneRefreshQueuedAndEndsAtTheLastLine)
{
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i < 205001; ++i)
      log->AddItem({fmt::format(L"flood {}", i), 2, 0});
    done = true;
  });
  // The UI thread keeps pumping meanwhile; a posted closure must still find room in its queue.
  int refreshesSeen = 0;
  // The pump runs while the worker is still adding, so the list is brought up to date as lines are
  // being added and dropped.
  while (!done) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // The comparison adds 1 for each refresh message and 0 for others.
      refreshesSeen += msg.message == CWindowLogger::kRefreshMessage;
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
  worker.join();
  PumpUntilIdle();
  EXPECT_GT(refreshesSeen, 0);
  // One refresh per line would give 205001. Less than a tenth of that shows that they are merged,
  // without depending on the speed of either thread.
  EXPECT_LT(refreshesSeen, 205001 / 10);
  EXPECT_EQ(log->GetListBox()->GetCount(), 200001);
  EXPECT_EQ(log->GetInformationCount(), 205001u);
  // The last line is in view.
  const int top = static_cast<int>(::SendMessageW(List(), LB_GETTOPINDEX, 0, 0));
  const int height = static_cast<int>(::SendMessageW(List(), LB_GETITEMHEIGHT, 0, 0));
  RECT client{};
  ::GetClientRect(List(), &client);
  // The top index plus the rows that fit must reach 200000, the index of the last line. The max
  // keeps a failed height query from dividing by zero.
  EXPECT_GE(top + (client.bottom - client.top) / std::max(height, 1), 200000);
}

TEST_F(HostedLogger, TheLinesAreDrawnInAFixedPitchFace)
{
  HDC dc = ::GetDC(List());
  HFONT font = reinterpret_cast<HFONT>(::SendMessageW(List(), WM_GETFONT, 0, 0));
  // WM_GETFONT gives null when a control uses the system font, which would mean that the fixed
  // font was never set.
  ASSERT_NE(font, nullptr);
  HGDIOBJ old = ::SelectObject(dc, font);
  SIZE narrow{}, wide{};
  ::GetTextExtentPoint32W(dc, L"iiiiiiiiii", 10, &narrow);
  ::GetTextExtentPoint32W(dc, L"WWWWWWWWWW", 10, &wide);
  ::SelectObject(dc, old);
  ::ReleaseDC(List(), dc);
  // In a proportional face ten narrow letters are far shorter than ten wide ones; only with a
  // fixed pitch are the two widths equal.
  EXPECT_EQ(narrow.cx, wide.cx);
}

// A line longer than the list is cut at a whole letter and ends with an ellipsis: the last
// marks of the row are dots on the base line, not the upper part of a cut letter.
TEST_F(HostedLogger, ALineTooLongForTheListEndsWithAnEllipsis)
{
  log->AddItem({std::wstring(300, L'W'), 2, 0});
  PumpUntilIdle();
  RECT item{};
  // The rectangle comes in the list's client coordinates. It goes through screen coordinates to
  // ones relative to the top window, because the pixels are copied from that window's surface.
  ASSERT_NE(::SendMessageW(List(), LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item)), LB_ERR);
  RECT window{};
  ::GetWindowRect(host.top, &window);
  POINT origin{item.left, item.top};
  ::ClientToScreen(List(), &origin);
  const int left = origin.x - window.left, top = origin.y - window.top;
  const int width = item.right - item.left, height = item.bottom - item.top;
  std::vector<uint32_t> pixels(static_cast<size_t>(width * height));
  ASSERT_TRUE(aur::platform::gdi::CopyWindowSurface(host.top, RECT{left, top, left + width, top + height},
                                                    pixels.data(), width));
  // The most frequent colour in the row is taken as the background, so the test does not depend on
  // the theme. Looking up counts[background] may insert an entry during the loop, which a std::map
  // allows without invalidating its iterators.
  std::map<uint32_t, int> counts;
  for (uint32_t pixel : pixels)
    ++counts[pixel];
  uint32_t background = 0;
  for (const auto &[pixel, count] : counts)
    if (count > counts[background])
      background = pixel;
  // The rightmost column with a mark, and how tall the marks of the last few columns are.
  int last = -1;
  for (int x = 0; x < width; ++x)
    for (int y = 0; y < height; ++y)
      if (pixels[static_cast<size_t>(y * width + x)] != background)
        last = x;
  // The marks must pass the middle, or the row would not hold a long line at all, and must stop
  // short of the last column, or a letter would be cut by the edge.
  ASSERT_GT(last, width / 2);
  EXPECT_LT(last, width - 1) << "the text is cut at a whole letter";
  // Both start beyond the opposite end, so the first mark found sets them. A difference of 3
  // allows dots of up to four pixel rows.
  int highest = height, lowest = -1;
  for (int x = last - 2; x <= last; ++x)
    for (int y = 0; y < height; ++y)
      if (pixels[static_cast<size_t>(y * width + x)] != background) {
        highest = std::min(highest, y);
        lowest = std::max(lowest, y);
      }
  EXPECT_LE(lowest - highest, 3) << "the row ends with dots";
  const char *binary = std::getenv("AUR_BINARY_DIR");
  // The picture is kept for looking at, and goes below the current folder when the variable is not
  // set.
  const std::filesystem::path folder = std::filesystem::path(binary ? binary : ".") / "ui-artifacts";
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(aur::testing::CaptureWindowToPng(host.top, (folder / "window_logger_long_line.png").string()));
}

// The copy follows the filter, leaves out spaces and tabs at line ends, and puts CR LF between
// lines but not after the last.
TEST_F(HostedLogger, CopyGivesTheShownLinesJoinedByCrLf)
{
  log->AddText(L"first  \nsecond\t\nthird", 2);
  log->AddItem({L"an error", 0, 0});
  log->CopyToClipboard();
  EXPECT_EQ(ClipboardText(), L"first\r\nsecond\r\nthird\r\nan error");
  log->SetFilter(new CWindowLogger::CItemFilterByType(true, false, false));
  log->CopyToClipboard();
  EXPECT_EQ(ClipboardText(), L"an error");
  log->SetFilter(nullptr);
  log->Clear();
  // With an empty log the old text must not survive: the copy replaces it with an empty one.
  SetClipboardText(L"old");
  log->CopyToClipboard();
  EXPECT_EQ(ClipboardText(), L"");
}

TEST_F(HostedLogger, ClearRaisesTheSelectionChangeWithNone)
{
  log->AddText(L"a\nb\nc", 2);
  PumpUntilIdle();
  log->GetListBox()->SetCurSel(1);
  // Added after SetCurSel, so that only the event raised by Clear is recorded. The cast is needed
  // because the test body's class derives from the fixture, while the handler is a member of the
  // fixture itself.
  log->SelectionChanged.Add(
      aur::MakeEventHandler(static_cast<HostedLogger *>(this), &HostedLogger::OnSelection));
  log->Clear();
  ASSERT_EQ(selections.size(), 1u);
  EXPECT_EQ(selections[0], -1);
  EXPECT_EQ(log->GetListBox()->GetCount(), 0);
  EXPECT_EQ(log->GetInformationCount(), 0u);
}

// Both commands are driven by mouse and keys, so the whole path from the click to the store is
// covered. The known clipboard text set first shows that the copy came from the menu.
TEST_F(HostedLogger, TheContextMenuCopiesAndClears)
{
  log->AddText(L"alpha\nbeta", 2);
  PumpUntilIdle();
  SetClipboardText(L"before");
  // Right click, then the first item.
  Click(List(), POINT{40, 10}, MouseButton::Right);
  PressKey(VK_DOWN);
  PressKey(VK_RETURN);
  PumpUntilIdle();
  EXPECT_EQ(ClipboardText(), L"alpha\r\nbeta");
  log->SelectionChanged.Add(
      aur::MakeEventHandler(static_cast<HostedLogger *>(this), &HostedLogger::OnSelection));
  Click(List(), POINT{40, 10}, MouseButton::Right);
  // The letter picks the clear command directly, without moving through the menu.
  PressKey('L');
  PumpUntilIdle();
  EXPECT_EQ(log->GetDisplayedCount(), 0u);
  ASSERT_EQ(selections.size(), 1u);
  EXPECT_EQ(selections[0], -1);
}

TEST_F(HostedLogger, WithoutAMenuBarThereIsNoContextMenu)
{
  GetAppContext()->SetMenuBar(nullptr);
  log->AddText(L"alpha", 2);
  PumpUntilIdle();
  // A menu would run its own loop here and the Escape would close it; none must show at all.
  Click(List(), POINT{40, 10}, MouseButton::Right);
  PumpUntilIdle(2000);
  // "#32768" is the window class the system uses for popup menus.
  EXPECT_EQ(::FindWindowW(L"#32768", nullptr), nullptr);
  SetClipboardText(L"kept");
  // The same keys choose the copy command when a menu is open, so an unchanged clipboard shows
  // that nothing took them.
  PressKey(VK_DOWN);
  PressKey(VK_RETURN);
  PumpUntilIdle();
  EXPECT_EQ(ClipboardText(), L"kept");
  // Puts back what SetUp installed.
  GetAppContext()->SetMenuBar(bar);
}

TEST_F(HostedLogger, DoubleClickActivatesTheLine)
{
  log->AddText(L"alpha\nbeta", 1);
  PumpUntilIdle();
  std::vector<std::wstring> activated;
  struct Sink
  {
    std::vector<std::wstring> *out;
    void On(const CItem &item) { out->push_back(item.text); }
  } sink{&activated};
  log->ItemActivated.Add(aur::MakeEventHandler(&sink, &Sink::On));
  const int height = static_cast<int>(::SendMessageW(List(), LB_GETITEMHEIGHT, 0, 0));
  // The middle of the second row: with a row height of 16 this is y = 24. The index is thus 1, and
  // the item passed on must be "beta".
  DoubleClick(List(), POINT{40, height + height / 2});
  PumpUntilIdle();
  ASSERT_EQ(activated.size(), 1u);
  EXPECT_EQ(activated[0], L"beta");
  // The sink is a local of this test while the logger lives until the fixture goes, so the handler
  // must be taken off first.
  log->ItemActivated.Remove(aur::MakeEventHandler(&sink, &Sink::On), true);
}

} // namespace

// The main frame with the capture view and session over a fake device side: what the panes,
// the list and the buttons show through a capture, the cross-thread messages, the placement
// and the close without a prompt.
#include "apps/busprobe/exe/main_frame.h"
#include "apps/busprobe/exe/main_view.h"
#include "apps/busprobe/exe/session.h"
#include "asc_readers.h"
#include "fake_sessions.h"
#include "frame_under_test.h"
#include "framework/app_context.h"
#include "framework/path.h"
#include "framework/string_resource.h"
#include "framework/text.h"
#include "platform/testing/capture/tests/artifacts.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/message_box_driver.h"
#include "platform/testing/message_pump.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/window_finder.h"
#include "ui/core/aur_dialog.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using BP::exe::CMainFrame;
using BP::exe::CMainView;
using BP::exe::CSession;

// Builds a three-byte record; the remaining fields stay zero from the value initialisation. Only
// the first data byte varies, so a list row or a saved frame can be traced back to its number:
// first = 4 shows as "04 AB 01".
can_msg Record(uint32_t id, uint32_t time, uint8_t first)
{
  can_msg r{};
  r.id = id;
  r.length = 3;
  r.data[0] = first;
  r.data[1] = 0xAB;
  r.data[2] = 0x01;
  r.timestamp = time;
  return r;
}

// Each test gets a fresh frame over a fake device side. The session and view pointers are
// borrowed: once the window has closed, the frame has neither any more and they must not be used.
class Frame : public testing::Test
{
protected:
  void SetUp() override
  {
    // The raw pointers are copied out before the frame is moved from the helper, and the first
    // pump lets the start-up messages settle before a test looks at anything.
    bptest::CFrameUnderTest made(std::make_unique<bptest::CFakeSessions>(state));
    session = made.session;
    view = made.view;
    frame = std::move(made.frame);
    ASSERT_TRUE(frame->Create(nullptr));
    aur::testing::PumpUntilIdle(2000);
  }

  void TearDown() override
  {
    // The order of these checks matters. A test may have closed the window itself, and the session
    // is gone with it, so IsWindow must be asked before the session is touched. A modified session
    // gets no WM_CLOSE, because the save question would come up with nobody to answer it.
    if (frame && frame->GetHwnd() && ::IsWindow(frame->GetHwnd()) && session && !session->IsModified())
      ::SendMessageW(frame->GetHwnd(), WM_CLOSE, 0, 0);
    frame.reset();
    // A closed frame leaves WM_QUIT in this thread's queue; left there, it would reach the next
    // test's message loop.
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }

  // AddPane serves as a lookup here: for a name the frame already uses, the tests expect the text
  // that the frame put there.
  std::wstring Pane(const char *name) { return frame->GetStatus()->AddPane(name)->GetText(); }

  // Asks the list control itself, not the view's counter. The two differ while paused, when the
  // counter goes on and the rows do not.
  int Rows() { return static_cast<int>(::SendMessageW(view->GetList()->GetHwnd(), LVM_GETITEMCOUNT, 0, 0)); }

  // Starts as the view does once the capture-start dialog ended with OK.
  void StartCapture()
  {
    // Clear has to come first, to drop the previous capture, and works only on a stopped session.
    // Bus 1 and rate 2 are stored values, which the pane shows as "CAN Bus 2 @ 250 Kbps".
    session->Clear();
    session->Start("0B:1234:Workshop", 1, 2);
    view->UpdateButtons();
  }

  // Sends one packet of records numbered on from first. Record n has the id 0x100 + n % 16, the
  // time 1000 * (n + 1) and the first byte n modulo 256, so Feed(4, 1) gives ids 0x101 to 0x104
  // and times 2000 to 5000. A failed ASSERT in here leaves only this helper, not the calling test.
  void Feed(uint32_t count, uint32_t first)
  {
    std::vector<can_msg> packet;
    for (uint32_t i = 0; i < count; ++i)
      packet.push_back(Record(aur::gw::StandardIdWord(0x100 + (first + i) % 16), 1000 * (first + i + 1),
                              static_cast<uint8_t>(first + i)));
    // The counter is read before feeding. Read afterwards, it might already include this packet,
    // and the wait would be for one that never comes.
    const size_t before = state.delivered;
    state.Feed(packet);
    ASSERT_TRUE(state.WaitDelivered(before + 1, std::chrono::seconds(5)));
  }

  // Tests that change TMPDIR set it back to this folder. Members are destroyed in reverse order,
  // so the frame goes before the fake state its sessions were built over, and the folder goes
  // last.
  bptest::CScratchTempDir scratch{"busprobe_frame"};
  const std::filesystem::path temp = scratch.Path();
  bptest::FakeSessionState state;
  CSession *session = nullptr;
  CMainView *view = nullptr;
  std::unique_ptr<CMainFrame> frame;
};

TEST_F(Frame, ACaptureShowsInThePanesTheListAndTheButtons)
{
  EXPECT_TRUE(view->GetStartButton()->IsEnabled());
  EXPECT_FALSE(view->GetStopButton()->IsEnabled());
  EXPECT_FALSE(view->GetSaveButton()->IsEnabled());

  StartCapture();
  EXPECT_EQ(L"Capturing Hesk #1234 Workshop CAN Bus 2 @ 250 Kbps", Pane("gw"))
      << "the gateway's display name";
  EXPECT_FALSE(view->GetStartButton()->IsEnabled());
  EXPECT_TRUE(view->GetStopButton()->IsEnabled());
  EXPECT_TRUE(view->GetPauseButton()->IsEnabled());
  EXPECT_FALSE(view->GetEmailButton()->IsEnabled());

  Feed(1, 0);
  // Feed returns once the packet is delivered, which does not mean the view has taken it up, so
  // the count is polled while messages are pumped.
  ASSERT_TRUE(aur::testing::PumpUntil([&] { return view->GetShownCount() == 1; }, 5000));
  EXPECT_EQ(L"1 message", Pane("status")) << "the singular word for exactly one";
  EXPECT_EQ(1, Rows());

  view->OnPauseClicked(CWin32Args(nullptr));
  EXPECT_TRUE(view->IsPaused());
  EXPECT_EQ(std::wstring(L"Resume"), view->GetPauseButton()->GetTextResource().GetText());
  Feed(4, 1);
  ASSERT_TRUE(aur::testing::PumpUntil([&] { return view->GetShownCount() == 5; }, 5000));
  EXPECT_EQ(L"5 messages", Pane("status")) << "the count goes on while paused";
  EXPECT_EQ(1, Rows()) << "the list stays frozen";
  view->OnPauseClicked(CWin32Args(nullptr));
  EXPECT_EQ(5, Rows()) << "Resume catches up";

  aur::tstring text;
  // Row 4 is the fifth record, n = 4. Column 3 holds its data bytes and column 1 its id, 0x100 +
  // 4, in hex without a prefix.
  ASSERT_TRUE(view->GetList()->GetItemText(4, 3, text));
  EXPECT_EQ(L"04 AB 01", text);
  ASSERT_TRUE(view->GetList()->GetItemText(4, 1, text));
  EXPECT_EQ(L"104", text);
  EXPECT_TRUE(aur::testing::CaptureWindowToPng(frame->GetHwnd(),
                                               aur::testing::ArtifactPath("busprobe_frame_capturing")));

  view->OnStopClicked(CWin32Args(nullptr));
  EXPECT_EQ(L"Captured 5 messages", Pane("gw"));
  EXPECT_EQ(L"", Pane("status"));
  EXPECT_TRUE(view->GetSaveButton()->IsEnabled());
  EXPECT_TRUE(view->GetEmailButton()->IsEnabled());
  EXPECT_TRUE(view->GetStartButton()->IsEnabled());
  EXPECT_FALSE(view->GetPauseButton()->IsEnabled());
  EXPECT_TRUE(session->IsModified());
  // Five messages have the indexes 0 to 4, so 5 is the first one past the end and gives null
  // rather than a failure.
  EXPECT_EQ(nullptr, session->GetMessage(5));
  ASSERT_NE(nullptr, session->GetMessage(0));

  // With the capture stopped, Clear takes effect: it drops the messages, the unsaved mark and the
  // pane's text together.
  session->Clear();
  EXPECT_FALSE(session->IsModified());
  EXPECT_EQ(nullptr, session->GetMessage(0));
  EXPECT_EQ(L"", Pane("gw"));
}

TEST_F(Frame, StopWithNothingCapturedSaysNothingAndClearWhileCapturingChangesNothing)
{
  StartCapture();
  Feed(2, 0);
  ASSERT_TRUE(aur::testing::PumpUntil([&] { return session->HasMessages(); }, 5000));
  session->Clear();
  EXPECT_TRUE(session->HasMessages()) << "Clear is ignored while capturing";
  session->Stop();
  EXPECT_EQ(L"Captured 2 messages", Pane("gw"));
  session->Stop();
  EXPECT_EQ(L"Captured 2 messages", Pane("gw")) << "a second Stop says the same again";
  session->Clear();
  StartCapture();
  session->Stop();
  // An empty capture leaves the pane blank instead of reporting zero messages, and is not unsaved
  // work, so closing needs no question.
  EXPECT_EQ(L"", Pane("gw")) << "a capture that brought nothing";
  EXPECT_FALSE(session->IsModified());
}

TEST_F(Frame, StatusTextsFromOtherThreadsAreShownAndTheCopiesFreed)
{
  const HWND hwnd = frame->GetHwnd();
  std::thread sender([hwnd] {
    // With 1 as the message's first parameter the receiver takes over the array and frees it, so
    // it must come from new[]. "Connecting" needs 11 characters with its terminator and fits in
    // the 12.
    auto *copy = new wchar_t[12];
    wcscpy(copy, L"Connecting");
    ::PostMessageW(hwnd, aur::cdf::WM_CDF_STATUS_TEXT, 1, reinterpret_cast<LPARAM>(copy));
  });
  // Joining before pumping is possible only because the text was posted; a sent message would wait
  // for this thread, and the two would block each other.
  sender.join();
  ASSERT_TRUE(aur::testing::PumpUntil([&] { return Pane("status") == L"Connecting"; }, 5000));
  // With 0 as the first parameter the text stays the sender's. This array is on the stack, so the
  // receiver must not free it, and the send returns only after it has been handled.
  const wchar_t kept[] = L"Kept";
  ::SendMessageW(hwnd, aur::cdf::WM_CDF_STATUS_TEXT, 0, reinterpret_cast<LPARAM>(kept));
  EXPECT_EQ(L"Kept", Pane("status"));
  ::SendMessageW(hwnd, aur::cdf::WM_CDF_STATUS_TEXT, 1, 0);
  EXPECT_EQ(L"", Pane("status")) << "a null text empties the pane";
}

TEST_F(Frame, ClosingWithNothingCapturedEndsTheLoopWithZeroAndNoPrompt)
{
  ::PostMessageW(frame->GetHwnd(), WM_COMMAND, CMainFrame::kExitId, 0);
  // The exit is asked for twice, once through the queue and once directly; the loop must still end
  // with code 0.
  frame->GetActionMap().Find(CMainFrame::kExitId)->Execute();
  MSG msg{};
  bool quit = false;
  // The condition takes WM_QUIT out of the queue itself, so that its exit code can be checked
  // below. The flag remembers it, since the message can be taken only once.
  aur::testing::PumpUntil(
      [&] {
        if (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
          quit = true;
        return quit;
      },
      5000);
  ASSERT_TRUE(quit);
  EXPECT_EQ(0, static_cast<int>(msg.wParam));
  EXPECT_FALSE(::IsWindow(frame->GetHwnd()));
  EXPECT_EQ(nullptr, frame->GetSession()) << "the session is gone";
  EXPECT_EQ(nullptr, frame->GetView()) << "and the view before it";
}

TEST_F(Frame, AWorkersMessageBoxRequestReturnsTheButtonPressed)
{
  // Three threads take part. The worker's send blocks until the box is answered, the UI thread
  // shows the box while it pumps, and a third thread presses No. The request can live on this
  // stack because the worker is joined before the test ends.
  const HWND hwnd = frame->GetHwnd();
  aur::cdf::MessageBoxRequest request;
  request.text = L"Retry the gateway?";
  request.caption = L"Worker question";
  request.type = MB_YESNO;
  std::atomic<bool> answered{false};
  std::thread worker([&] {
    ::SendMessageW(hwnd, aur::cdf::WM_CDF_SHOW_MESSAGE, 0, reinterpret_cast<LPARAM>(&request));
    answered = true;
  });
  std::thread user([] {
    if (HWND box = aur::testing::WaitForMessageBox(std::wstring(L"Worker question"), 20000))
      aur::testing::AnswerMessageBox(box, IDNO);
  });
  // The pumping must come before the joins: the worker cannot finish until this thread has handled
  // its message.
  EXPECT_TRUE(aur::testing::PumpUntil([&] { return answered.load(); }, 20000));
  user.join();
  worker.join();
  EXPECT_EQ(IDNO, request.result);
}

// Presses the button of a dialog (with that caption, when one is given) once it shows; false
// when none came.
bool PressInDialog(int id, const std::optional<std::wstring> &caption = std::nullopt)
{
  // 800 tries 25 ms apart give the dialog about 20 seconds to show.
  for (int i = 0; i < 800; ++i) {
    // Found through the window system, not the dialog object the UI thread is filling in.
    HWND dialog =
        aur::testing::FindWindowMatching(aur::testing::WindowQuery{L"#32770", caption, std::nullopt, true});
    // A dialog that lacks the wanted button counts as not found yet, so one still being filled in,
    // or a different one, is simply looked at again.
    if (HWND button = dialog ? ::GetDlgItem(dialog, id) : nullptr) {
      ::PostMessageW(button, BM_CLICK, 0, 0);
      // The click is posted, so true means that it was queued, not that the dialog has closed.
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

// The same from another thread, for the save question while the UI thread runs it.
std::thread PressInQuestion(int id)
{
  // To be started before the close message is sent, because that send does not return until the
  // question is answered. The caller must join the thread.
  return std::thread([id] { PressInDialog(id); });
}

TEST_F(Frame, TheClosePromptCancelKeepsCapturingAndDiscardEndsWithZero)
{
  StartCapture();
  Feed(2, 0);
  ASSERT_TRUE(aur::testing::PumpUntil([&] { return session->IsModified(); }, 5000));
  // The handle is kept on its own so that IsWindow can still be asked about it after the window is
  // gone.
  const HWND hwnd = frame->GetHwnd();

  std::thread cancel = PressInQuestion(IDCANCEL);
  ::SendMessageW(hwnd, WM_CLOSE, 0, 0);
  cancel.join();
  EXPECT_TRUE(::IsWindow(hwnd)) << "Cancel keeps the window";
  EXPECT_TRUE(session->IsCapturing()) << "and the capture";

  std::thread discard = PressInQuestion(IDNO);
  ::SendMessageW(hwnd, WM_CLOSE, 0, 0);
  discard.join();
  EXPECT_FALSE(::IsWindow(hwnd));
  EXPECT_EQ(nullptr, frame->GetSession());
  // The frame's session no longer exists, so the borrowed pointer is dropped before TearDown looks
  // at it.
  session = nullptr;
  MSG msg{};
  ASSERT_TRUE(aur::testing::PumpUntil(
      [&] { return ::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0; }, 5000));
  EXPECT_EQ(0, static_cast<int>(msg.wParam));
}

TEST_F(Frame, TheClosePromptsSaveWithTheFileDialogCancelledKeepsTheWindowWithTheCaptureStopped)
{
  StartCapture();
  Feed(2, 0);
  ASSERT_TRUE(aur::testing::PumpUntil([&] { return session->IsModified(); }, 5000));
  const HWND hwnd = frame->GetHwnd();
  std::atomic<bool> cancelled{false};
  std::thread user([&] {
    // The second press needs the caption: the save question also has a Cancel button and may still
    // be up, and without the caption that one could be pressed instead of the file dialog's.
    if (PressInDialog(IDYES))
      cancelled = PressInDialog(IDCANCEL, std::wstring(L"Save As"));
  });
  ::SendMessageW(hwnd, WM_CLOSE, 0, 0);
  user.join();
  EXPECT_TRUE(cancelled) << "the file dialog came and was cancelled";
  EXPECT_TRUE(::IsWindow(hwnd)) << "the window stays";
  // Unlike Cancel in the question itself, Yes stops the capture before the file dialog comes, and
  // cancelling there does not start it again.
  EXPECT_FALSE(session->IsCapturing()) << "with the capture stopped";
  EXPECT_TRUE(session->IsModified()) << "and still unsaved";
  EXPECT_EQ(L"Captured 2 messages", Pane("gw"));
}

// Saves to the path and answers the result box; returns its text.
std::wstring SaveAndAnswer(CSession &session, const std::wstring &path, bool &saved)
{
  std::wstring text;
  std::thread answerer([&text] {
    if (HWND box = aur::testing::WaitForMessageBox(std::wstring(L"Save"), 20000)) {
      text = aur::testing::MessageBoxText(box);
      aur::testing::AnswerMessageBox(box, IDOK);
    }
  });
  saved = session.SaveTo(path);
  // SaveTo shows its box on the calling thread while the other thread answers it. The text may be
  // read only after this join, and stays empty if no box came.
  answerer.join();
  return text;
}

TEST_F(Frame, SaveCopiesTheLogOrSaysItCouldNot)
{
  StartCapture();
  Feed(3, 0);
  ASSERT_TRUE(aur::testing::PumpUntil([&] { return session->HasMessages(); }, 5000));
  view->OnStopClicked(CWin32Args(nullptr));

  // Starts as true so that the false expected below can only have come from SaveTo.
  bool saved = true;
  // No ordinary file can be created under /proc, not even by root, so this save fails whoever runs
  // the test.
  const std::wstring failed = SaveAndAnswer(*session, L"/proc/no-such-folder/busprobe.asc", saved);
  // Only the first line is compared, since what follows the line break may vary. Without a line
  // break, substr gives the whole text.
  EXPECT_EQ(L"Error saving messages", failed.substr(0, failed.find(L'\n')));
  EXPECT_FALSE(saved);
  EXPECT_TRUE(session->IsModified()) << "nothing was saved";

  const auto folder = std::filesystem::temp_directory_path() / "busprobe_save_test";
  std::filesystem::create_directories(folder);
  const auto target = folder / "saved.asc";
  EXPECT_EQ(L"Messages saved successfully", SaveAndAnswer(*session, target.wstring(), saved));
  EXPECT_TRUE(saved);
  EXPECT_FALSE(session->IsModified());
  auto bytes = [](const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(bytes(std::filesystem::path(std::wstring(session->GetLogPath().c_str()))), bytes(target));
  EXPECT_NE(std::string::npos, bytes(target).find(" Rx ")) << "the frames are in the copy";
  EXPECT_EQ(std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
            std::filesystem::status(std::filesystem::path(std::wstring(session->GetLogPath().c_str())))
                    .permissions() &
                std::filesystem::perms::all)
      << "the temporary log is its user's only";
  // The umask can be read only by setting it, so it is changed and put back at once. With a mask
  // of 022 the saved file is expected to have 0666 & ~022 = 0644.
  const mode_t mask = umask(022);
  umask(mask);
  EXPECT_EQ(static_cast<std::filesystem::perms>(0666 & ~mask),
            std::filesystem::status(target).permissions() & std::filesystem::perms::all)
      << "the saved log is an ordinary file";
  std::filesystem::remove_all(folder);
}

// Runs the action while another thread answers the box with the caption; returns its text.
std::wstring AnsweringBox(const std::wstring &caption, const std::function<void()> &action)
{
  // The action runs on the calling thread and must itself bring up the box. If it does not, the
  // result is an empty text once the wait is over.
  std::wstring text;
  std::thread answerer([&] {
    if (HWND box = aur::testing::WaitForMessageBox(caption, 20000)) {
      text = aur::testing::MessageBoxText(box);
      aur::testing::AnswerMessageBox(box, IDOK);
    }
  });
  action();
  answerer.join();
  return text;
}

// The process may write no file past a size while it lives (writes beyond fail with EFBIG).
class FileSizeLimit
{
public:
  explicit FileSizeLimit(rlim_t bytes)
  {
    getrlimit(RLIMIT_FSIZE, &m_saved);
    // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write fail with EFBIG instead, so it must be ignored before the limit is set.
    m_previous = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = m_saved;
    // Only the soft limit is lowered; with the hard one untouched, the destructor can raise it
    // again without special rights.
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit()
  {
    // Undone in reverse: the limit is lifted first, so no write can meet it with the old signal
    // handling back in place.
    setrlimit(RLIMIT_FSIZE, &m_saved);
    signal(SIGXFSZ, m_previous);
  }

private:
  rlimit m_saved{};
  sighandler_t m_previous{};
};

// The frames are all in memory when the temporary log runs out of room: the warning says how
// many the log keeps, and Save writes every frame from memory, never the cut log.
TEST_F(Frame, AWriterOutOfRoomIsToldWithWhatTheLogKeepsAndSaveWritesEveryFrame)
{
  StartCapture();
  {
    // The limit holds for every file the process writes, so the block ends before anything is
    // saved in full.
    FileSizeLimit limit(16384);
    const std::wstring told = AnsweringBox(L"Aurik Busprobe", [&] {
      // Twenty packets of 100 records, numbered 0 to 1999 without a gap.
      for (uint32_t first = 0; first < 2000; first += 100)
        Feed(100, first);
      ASSERT_TRUE(aur::testing::PumpUntil([&] { return session->GetMessage(1999) != nullptr; }, 10000));
      view->OnStopClicked(CWin32Args(nullptr));
    });
    // Seven of the pieces the log splits into are not frames, so 107 pieces would mean 100 frames
    // kept. The check for more than 7 also keeps the unsigned subtraction below from wrapping.
    const auto kept =
        aur::test::SplitCrLf(aur::test::ReadFileBytes(aur::WideToUtf8String(session->GetLogPath())));
    ASSERT_GT(kept.size(), 7u);
    const std::wstring expected =
        aur::FormatResource(12090, session->GetLogPath(), std::to_wstring(kept.size() - 7));
    // Found at position 0 means that the box's text starts with the warning; more may follow it.
    EXPECT_EQ(0u, told.find(expected)) << aur::WideToUtf8String(told);
  }
  EXPECT_EQ(L"Captured 2000 messages", Pane("gw")) << "the list keeps every message";
  EXPECT_LE(std::filesystem::file_size(std::filesystem::path(std::wstring(session->GetLogPath().c_str()))),
            16384u);

  const auto target = temp / "whole.asc";
  bool saved = false;
  EXPECT_EQ(L"Messages saved successfully", SaveAndAnswer(*session, target.wstring(), saved));
  EXPECT_TRUE(saved);
  EXPECT_FALSE(session->IsModified());
  const auto read = aur::test::ReadWithPythonCan(target.string());
  ASSERT_TRUE(read.ran) << read.problem;
  ASSERT_EQ(2000u, read.frames.size()) << "every frame, from memory";
  // The last record's first byte is 1999 % 256 = 207, so a lost or shifted frame would show here.
  EXPECT_EQ((std::vector<uint8_t>{static_cast<uint8_t>(1999 % 256), 0xAB, 0x01}), read.frames[1999].data);

  // A target that cannot take the whole log keeps what it held.
  std::ofstream(temp / "old.asc") << "old";
  {
    // The whole log has already proved larger than 16384 bytes, so a save under a limit of 4096 is
    // bound to run out of room.
    FileSizeLimit limit(4096);
    const std::wstring text = SaveAndAnswer(*session, (temp / "old.asc").wstring(), saved);
    EXPECT_EQ(L"Error saving messages", text.substr(0, text.find(L'\n')));
  }
  EXPECT_FALSE(saved);
  EXPECT_EQ("old", aur::test::ReadFileBytes((temp / "old.asc").string())) << "no partial file at the target";
  for (const auto &entry : std::filesystem::directory_iterator(temp))
    EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".~save")) << "nothing left beside it";

  // The next capture starts with a clean slate: nothing is told while it writes well.
  session->Clear();
  StartCapture();
  Feed(3, 0);
  ASSERT_TRUE(aur::testing::PumpUntil([&] { return session->HasMessages(); }, 5000));
  view->OnStopClicked(CWin32Args(nullptr));
  // whole.asc is still there from the save above, so this one also covers saving over an existing
  // file.
  EXPECT_EQ(L"Messages saved successfully", SaveAndAnswer(*session, target.wstring(), saved));
  EXPECT_TRUE(saved);
}

TEST_F(Frame, ALogThatCannotBeOpenedIsToldAtStart)
{
  // A folder of the user's alone in which nothing can be made, even by root.
  setenv("TMPDIR", "/proc/self/fd", 1);
  const std::wstring told = AnsweringBox(L"Aurik Busprobe", [&] { StartCapture(); });
  // Put back as soon as the capture has started, so that only the opening of the log meets the
  // unusable folder.
  setenv("TMPDIR", temp.c_str(), 1);
  // The count in the warning is 0, as a log that never opened keeps no frames.
  EXPECT_EQ(0u, told.find(aur::FormatResource(12090, session->GetLogPath(), L"0")))
      << aur::WideToUtf8String(told);
  EXPECT_TRUE(session->IsCapturing()) << "the list still captures";
  Feed(2, 0);
  ASSERT_TRUE(aur::testing::PumpUntil([&] { return session->HasMessages(); }, 5000));
  // The same error is not told twice.
  view->OnStopClicked(CWin32Args(nullptr));
  // No thread is waiting to answer a box at this point, so a second warning would hold up Stop.
  EXPECT_EQ(L"Captured 2 messages", Pane("gw"));
  // The frames are in memory: Save writes them.
  bool saved = false;
  EXPECT_EQ(L"Messages saved successfully", SaveAndAnswer(*session, (temp / "none.asc").wstring(), saved));
  EXPECT_TRUE(saved);
  const auto read = aur::test::ReadWithPythonCan((temp / "none.asc").string());
  ASSERT_TRUE(read.ran) << read.problem;
  EXPECT_EQ(2u, read.frames.size());
}

TEST_F(Frame, AnInstanceNameWithALineBreakLeavesTheLogReadable)
{
  session->Clear();
  // Started by hand rather than through StartCapture, because the gateway's name has to carry the
  // line breaks.
  session->Start("0B:1234:Work\r\nshop\r\nDate Mon Jan 1 00:00:00 2024", 1, 2);
  view->UpdateButtons();
  Feed(5, 0);
  ASSERT_TRUE(aur::testing::PumpUntil([&] { return view->GetShownCount() == 5; }, 5000));
  view->OnStopClicked(CWin32Args(nullptr));
  const auto target = temp / "named.asc";
  bool saved = false;
  EXPECT_EQ(L"Messages saved successfully", SaveAndAnswer(*session, target.wstring(), saved));
  ASSERT_TRUE(saved);

  const std::string bytes = aur::test::ReadFileBytes(target.string());
  EXPECT_EQ(std::string::npos, bytes.find("Work\r\n")) << "no line break of the name in the file";
  size_t dates = 0;
  for (const std::string &line : aur::test::SplitCrLf(bytes))
    dates += line.rfind("date ", 0) == 0 ? 1 : 0;
  EXPECT_EQ(1u, dates) << "the name cannot add a header line";
  const auto read = aur::test::ReadWithPythonCan(target.string());
  ASSERT_TRUE(read.ran) << read.problem;
  ASSERT_EQ(5u, read.frames.size());
  EXPECT_EQ((std::vector<uint8_t>{4, 0xAB, 0x01}), read.frames[4].data);
}

// The temporary folder's files whose names start with one of the prefixes.
std::set<std::string> TempFiles()
{
  // Full paths in a set, so that two calls can be compared to find what was added; both must be
  // made with the same TMPDIR. Searching backwards from position 0 matches a prefix only at the
  // start of the name.
  std::set<std::string> names;
  for (const auto &entry :
       std::filesystem::directory_iterator(std::filesystem::path(aur::GetTempDirectory().c_str())))
    for (const char *prefix : {"AUR", "cap"})
      if (entry.path().filename().string().rfind(prefix, 0) == 0)
        names.insert(entry.path().string());
  return names;
}

TEST_F(Frame, EmailHandsOneZippedLogToTheMailHelperAndLeavesOnlyTheArchive)
{
  StartCapture();
  Feed(4, 0);
  ASSERT_TRUE(aur::testing::PumpUntil([&] { return session->HasMessages(); }, 5000));
  view->OnStopClicked(CWin32Args(nullptr));

  // The process id in the name keeps runs at the same time out of each other's folder.
  const auto folder = std::filesystem::temp_directory_path() / ("busprobe_mail_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const auto helper = folder / "xdg-email";
  // The script remembers the previous argument and, when that was --attach, copies the current one
  // to attached.zip. It ends with exit 0 because the loop's last test may well be false. The
  // stream is a temporary, so the file is closed before anything runs it.
  std::ofstream(helper) << "#!/bin/sh\n"
                           "prev=\n"
                           "for a in \"$@\"; do\n"
                           "  [ \"$prev\" = --attach ] && cp \"$a\" \"$AUR_FAKE_MAIL_DIR/attached.zip\" && "
                           "echo \"$a\" > \"$AUR_FAKE_MAIL_DIR/path\"\n"
                           "  prev=$a\n"
                           "done\n"
                           "exit 0\n";
  std::filesystem::permissions(helper, std::filesystem::perms::owner_all);
  // Copied into a string, since the pointer from getenv may not survive the setenv that follows.
  const std::string savedPath = getenv("PATH") ? getenv("PATH") : "";
  // The fake helper's folder comes first, so it is found before an installed xdg-email; the system
  // folders stay for the shell and cp.
  setenv("PATH", (folder.string() + ":/usr/bin:/bin").c_str(), 1);
  setenv("AUR_FAKE_MAIL_DIR", folder.c_str(), 1);
  // A temporary folder of its own, so that other programs' files there do not count.
  const auto mailTemp = folder / "tmp";
  std::filesystem::create_directories(mailTemp);
  std::filesystem::permissions(mailTemp, std::filesystem::perms::owner_all);
  setenv("TMPDIR", mailTemp.c_str(), 1);
  const std::set<std::string> before = TempFiles();

  session->Email();

  const std::set<std::string> after = TempFiles();
  // The environment is put back before the first ASSERT, which would otherwise leave the test, and
  // those after it, with the fake PATH.
  setenv("TMPDIR", temp.c_str(), 1);
  setenv("PATH", savedPath.c_str(), 1);
  const auto zip = folder / "attached.zip";
  ASSERT_TRUE(std::filesystem::exists(zip)) << "the helper got an attachment";
  const std::string quoted = "'" + zip.string() + "'";
  EXPECT_EQ(0, std::system(("unzip -tq " + quoted + " >/dev/null").c_str()));
  // The listing has one name per line, so being equal to this single name also rules out a second
  // entry.
  EXPECT_EQ(0, std::system(("test \"$(unzip -Z1 " + quoted + ")\" = busprobe.asc").c_str())) << "one entry";
  EXPECT_EQ(0, std::system(("unzip -p " + quoted + " busprobe.asc | cmp -s - '" +
                            std::string(aur::WideToUtf8String(session->GetLogPath())) + "'")
                               .c_str()))
      << "the entry is the log";

  std::set<std::string> added;
  for (const std::string &name : after)
    if (!before.count(name))
      added.insert(name);
  ASSERT_EQ(1u, added.size()) << "only the archive stays for the mail client";
  const std::filesystem::path archive = *added.begin();
  EXPECT_EQ(".zip", archive.extension().string());
  EXPECT_EQ(std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
            std::filesystem::status(archive).permissions() & std::filesystem::perms::all)
      << "the archive is its user's only";
  // The entry is dated by the log's time (zip times have two-second steps).
  const time_t logTime = [&] {
    // The word struct is needed because stat names both the type and the function called below.
    struct stat status
    {
    };
    stat(aur::WideToUtf8String(session->GetLogPath()).c_str(), &status);
    return status.st_mtime;
  }();
  std::string listed;
  if (FILE *pipe = popen(("unzip -Z -T " + quoted).c_str(), "r")) {
    char line[512];
    while (fgets(line, sizeof line, pipe))
      listed += line;
    pclose(pipe);
  }
  bool dated = false;
  // A zip time may be off by up to two seconds from the log's, so all five seconds around it are
  // tried: a log of 12:00:05 may be listed as 12:00:04 or 12:00:06. The stamps are in local time,
  // as zip entries are.
  for (time_t t = logTime - 2; t <= logTime + 2; ++t) {
    tm local{};
    localtime_r(&t, &local);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%Y%m%d.%H%M%S", &local);
    dated = dated || listed.find(stamp) != std::string::npos;
  }
  EXPECT_TRUE(dated) << listed;

  // The archive goes when the program ends.
  bool saved = false;
  // Saving clears the unsaved mark, so the close below asks nothing; no thread is there to answer
  // it.
  SaveAndAnswer(*session, (mailTemp / "saved.asc").wstring(), saved);
  ASSERT_TRUE(saved);
  ::SendMessageW(frame->GetHwnd(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(std::filesystem::exists(archive)) << "removed at exit";
  std::filesystem::remove_all(folder);
}

TEST_F(Frame, EmailOfALogCutShortZipsEveryFrameFromMemory)
{
  StartCapture();
  {
    FileSizeLimit limit(16384);
    // The warning's text is not needed here, but the box still has to be answered or Stop would
    // not return.
    AnsweringBox(L"Aurik Busprobe", [&] {
      for (uint32_t first = 0; first < 2000; first += 100)
        Feed(100, first);
      ASSERT_TRUE(aur::testing::PumpUntil([&] { return session->GetMessage(1999) != nullptr; }, 10000));
      view->OnStopClicked(CWin32Args(nullptr));
    });
  }
  const auto folder = temp / "mail";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "xdg-email")
      << "#!/bin/sh\n"
         "prev=\n"
         "for a in \"$@\"; do\n"
         "  [ \"$prev\" = --attach ] && cp \"$a\" \"$AUR_FAKE_MAIL_DIR/attached.zip\"\n"
         "  prev=$a\n"
         "done\n"
         "exit 0\n";
  std::filesystem::permissions(folder / "xdg-email", std::filesystem::perms::owner_all);
  // These put the old values back when the test ends, even if an ASSERT leaves it early.
  aur::testing::CScopedEnvironment path("PATH", folder.string() + ":/usr/bin:/bin");
  aur::testing::CScopedEnvironment mailDir("AUR_FAKE_MAIL_DIR", folder.string());
  session->Email();
  const std::string zip = "'" + (folder / "attached.zip").string() + "'";
  ASSERT_TRUE(std::filesystem::exists(folder / "attached.zip"));
  // Each received frame has " Rx " on its line, so the number of matching lines is the number of
  // frames.
  EXPECT_EQ(0, std::system(("test \"$(unzip -p " + zip + " busprobe.asc | grep -c ' Rx ')\" = 2000").c_str()))
      << "every frame, though the temporary log holds fewer";
}

TEST(FramePlacement, CentredInTheWorkAreaOrAtItsLeftEdge)
{
  // The frame wants 620 x 400, and each direction is worked out on its own. 1024 x 768 gives left
  // (1024 - 620) / 2 = 202 and top (768 - 400) / 2 = 184. 800 x 300 is centred across at 90 but
  // cut to the height of 300. At 621 x 401 the spare pixel halves to 0.
  struct Case
  {
    int width, height;
    RECT expected;
  } cases[] = {
      {1024, 768, {202, 184, 822, 584}}, {620, 400, {0, 0, 620, 400}},  {500, 300, {0, 0, 500, 300}},
      {621, 401, {0, 0, 620, 400}},      {800, 300, {90, 0, 710, 300}},
  };
  for (const Case &c : cases) {
    const RECT r = CMainFrame::PlaceIn(c.width, c.height);
    EXPECT_EQ(c.expected.left, r.left) << c.width << "x" << c.height;
    EXPECT_EQ(c.expected.top, r.top) << c.width << "x" << c.height;
    EXPECT_EQ(c.expected.right, r.right) << c.width << "x" << c.height;
    EXPECT_EQ(c.expected.bottom, r.bottom) << c.width << "x" << c.height;
  }
}

TEST(FrameMenuStyle, TheLunaStyleInAnyCaseGivesTwo)
{
  // The name matches with or without a folder and in either case; another theme, an empty name and
  // null all fall back to 1.
  EXPECT_EQ(2u, CMainFrame::ChooseMenuStyle(L"C:\\Themes\\Luna\\LUNA.msstyles"));
  EXPECT_EQ(2u, CMainFrame::ChooseMenuStyle(L"luna.msstyles"));
  EXPECT_EQ(1u, CMainFrame::ChooseMenuStyle(L"aero.msstyles"));
  EXPECT_EQ(1u, CMainFrame::ChooseMenuStyle(L""));
  EXPECT_EQ(1u, CMainFrame::ChooseMenuStyle(nullptr));
}

} // namespace

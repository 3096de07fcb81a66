// The communications warning of a real interactive session against the fake gateway, shown by
// a main window built on the sessions' receivers, and answered by real clicks and keys.
#include "cdf/dlg/comms_warning_dialog.h"
#include "cdf/mode_sessions.h"
#include "common/cdf/tests/cdf_fixture.h"
#include "dlg_test_support.h"
#include "framework/text.h"
#include "gw/packet.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/input_driver.h"
#include "platform/testing/window_finder.h"

#include <cstdlib>
#include <filesystem>

namespace {

using namespace cdftest;
using namespace dlgtest;
using aur::cstring;
using aur::cdf::CTarnModeSession;
namespace drive = aur::testing;

class CEmptyCommand : public aur::cdf::ITarnModeCommand
{
public:
  CEmptyCommand() : ITarnModeCommand(cstring("empty")) {}
  void Execute(IErrorMgr *, Session *, Connection *) override { ++attempts; }
  std::atomic<int> attempts{0};
};

class CommsWarning : public testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(gateway.Ok());
    ASSERT_TRUE(silent.Start());
    // Every open goes unanswered there: each attempt times out.
    silent.InjectFault({aur::test::GatewayFault::Drop, 100000, aur::gw::kCodeOpen});
    aur::cdf::dlg::InstallCommsWarning();
  }
  void TearDown() override { aur::cdf::SetCommsWarningFactory({}); }

  // The warning's window once it is up and shows its first error text, or null.
  HWND WaitForWarning()
  {
    HWND found = nullptr;
    Eventually(
        [&] {
          found = drive::FindWindowByText(L"Opening Connection");
          return found && IsWindowVisible(found) && !EditText(found).empty();
        },
        30s);
    return found && IsWindowVisible(found) ? found : nullptr;
  }
  std::wstring EditText(HWND dialog)
  {
    HWND edit = drive::FindWindowByClass(L"AurEdit", dialog);
    wchar_t text[512] = {};
    if (edit)
      GetWindowTextW(edit, text, 512);
    return text;
  }
  HWND Button(HWND dialog) { return drive::FindWindowById(dialog, IDOK); }

  // Where the session finds its gateway, changed while it runs: nowhere (searched for), the
  // silent fake, or the answering one.
  void Attach(CTarnModeSession &session)
  {
    session.Impl()->locate = [target = m_target] {
      std::lock_guard<std::mutex> guard(target->lock);
      return target->location;
    };
  }
  void PointAt(const CLocation &location)
  {
    std::lock_guard<std::mutex> guard(m_target->lock);
    m_target->location = location;
  }
  CLocation Silent() const { return MakeLocation(silent.Target()); }
  CLocation Answering() const { return MakeLocation(gateway.Target()); }

  CUiThread ui;
  GatewayUnderTest gateway;
  aur::test::CFakeGateway silent;

private:
  struct Target
  {
    std::mutex lock;
    CLocation location;
  };
  std::shared_ptr<Target> m_target = std::make_shared<Target>();
};

TEST_F(CommsWarning, ShowsWhomItTriesToReachFollowsTheErrorAndClosesWhenTheGatewayAnswers)
{
  CEmptyCommand command;
  CTarnModeSession session(cstring("G"), cstring("Bench"), 0, 1);
  Attach(session);
  session.Queue(&command);
  HWND dialog = WaitForWarning();
  ASSERT_NE(dialog, nullptr) << "the warning comes through WM_APP+41";
  EXPECT_NE(drive::FindWindowByText(L"Attempting to connect to Bench via gateway G.", dialog), nullptr);
  std::vector<std::wstring> lines;
  drive::WindowQuery statics{};
  statics.className = L"AurStatic";
  for (HWND line : drive::FindWindows(statics, dialog)) {
    wchar_t text[256] = {};
    GetWindowTextW(line, text, 256);
    lines.push_back(text);
  }
  EXPECT_EQ(lines, (std::vector<std::wstring>{
                       L"Attempting to connect to Bench via gateway G.",
                       L"The operation will resume when a connection can be made.\nPress cancel to abort."}));
  EXPECT_EQ(drive::FindWindowByText(L"Cancel", dialog), Button(dialog));
  HWND focus = nullptr;
  ui.Run([&] { focus = GetFocus(); });
  EXPECT_EQ(focus, Button(dialog)) << "Cancel holds the focus";
  ASSERT_TRUE(Eventually([&] { return EditText(dialog).rfind(L"Searching for G", 0) == 0; }));

  // The gateway known but silent: the text follows. A selection made in the box survives the
  // passes that bring the same text again: the edit is not touched.
  PointAt(Silent());
  ASSERT_TRUE(Eventually(
      [&] { return EditText(dialog) == L"Could not open connection: Timeout during connection attempt."; },
      30s))
      << aur::WideToUtf8String(EditText(dialog));
  HWND edit = drive::FindWindowByClass(L"AurEdit", dialog);
  ui.Run([&] { SendMessageW(edit, EM_SETSEL, 0, 5); });
  const auto opensBefore = silent.Requests().size();
  ASSERT_TRUE(Eventually([&] { return silent.Requests().size() >= opensBefore + 2; }, 30s));
  DWORD start = 0, end = 0;
  ui.Run([&] {
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  });
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 5u) << "the same text again left the edit alone";
  ASSERT_TRUE(drive::CaptureWindowToPng(dialog, ArtefactPath("comms_warning.png")));

  // The gateway answers again: the dialog closes and the command completes.
  PointAt(Answering());
  ASSERT_TRUE(command.WaitDoneFor(60s));
  EXPECT_FALSE(command.IsFailed());
  EXPECT_FALSE(command.IsCancelled());
  EXPECT_EQ(command.attempts.load(), 1);
  EXPECT_TRUE(Eventually([&] { return !IsWindow(dialog); }));
}

// Each way of dismissing it only records the wish: the button is disabled at once and the
// dialog stays until the session's next failed pass gives the command up.
struct Dismissal
{
  const char *name;
  std::function<void(HWND dialog, HWND button)> act;

  // Shown by name in the test list: the bytes gtest would print hold addresses.
  friend void PrintTo(const Dismissal &d, std::ostream *os) { *os << d.name; }
};

class CommsWarningDismissed : public CommsWarning, public testing::WithParamInterface<Dismissal>
{
};

TEST_P(CommsWarningDismissed, DisablesTheButtonKeepsTheDialogAndGivesUpAtTheNextFailure)
{
  CEmptyCommand command;
  CTarnModeSession session(cstring("G"), cstring("Bench"), 0, 1);
  Attach(session);
  PointAt(Silent());
  session.Queue(&command);
  HWND dialog = WaitForWarning();
  ASSERT_NE(dialog, nullptr);
  HWND button = Button(dialog);
  ASSERT_TRUE(IsWindowEnabled(button));
  // Each pass waits for the open's time-out, so the dialog is seen staying after the input.
  const auto opensBefore = silent.Requests().size();
  GetParam().act(dialog, button);
  ASSERT_TRUE(Eventually([&] { return !IsWindowEnabled(button); }, 5s)) << "disabled at once";
  EXPECT_TRUE(IsWindow(dialog)) << "the dialog stays until the next failed pass";
  EXPECT_FALSE(command.IsDone());
  if (std::string(GetParam().name) == "CancelButton") {
    ASSERT_TRUE(drive::CaptureWindowToPng(dialog, ArtefactPath("comms_warning_cancelled.png")));
  }
  ASSERT_TRUE(command.WaitDoneFor(30s));
  EXPECT_GT(silent.Requests().size(), opensBefore) << "given up only after another attempt";
  EXPECT_TRUE(command.IsFailed());
  EXPECT_TRUE(command.IsCancelled());
  EXPECT_EQ(command.attempts.load(), 0);
  EXPECT_TRUE(Eventually([&] { return !IsWindow(dialog); }));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, CommsWarningDismissed,
    testing::Values(Dismissal{"CancelButton", [](HWND, HWND button) { drive::Click(button); }},
                    Dismissal{"Enter",
                              [](HWND dialog, HWND) {
                                SetForegroundWindow(dialog);
                                drive::PressKey(VK_RETURN);
                              }},
                    Dismissal{"Escape",
                              [](HWND dialog, HWND) {
                                SetForegroundWindow(dialog);
                                drive::PressKey(VK_ESCAPE);
                              }},
                    Dismissal{"CloseBox", [](HWND dialog, HWND) { PostMessageW(dialog, WM_CLOSE, 0, 0); }}),
    [](const testing::TestParamInfo<Dismissal> &info) { return std::string(info.param.name); });

TEST_F(CommsWarning, DestroyingTheSessionOnTheMainThreadInsideTheWarningsLoopEndsIt)
{
  CEmptyCommand command;
  auto session = std::make_unique<CTarnModeSession>(cstring("G"), cstring("Bench"), 0, 1);
  Attach(*session);
  session->Queue(&command);
  HWND dialog = WaitForWarning();
  ASSERT_NE(dialog, nullptr);
  std::atomic<bool> destroyed{false};
  ui.Post([&] {
    session.reset();
    destroyed = true;
  });
  ASSERT_TRUE(Eventually([&] { return destroyed.load(); }, 10s)) << "no wait for the loop below on the stack";
  EXPECT_TRUE(command.IsDone());
  EXPECT_TRUE(command.IsCancelled());
  EXPECT_TRUE(Eventually([&] { return !IsWindow(dialog); }, 10s));
}

// The owner's thread waits while a session stops: against a gateway that never answers, the
// open attempt under way is the last one.
TEST_F(CommsWarning, DestroyingDuringOpensAtASilentGatewayMakesNoFurtherAttempt)
{
  CEmptyCommand command;
  auto session = std::make_unique<CTarnModeSession>(cstring("G"), cstring("Bench"), 0, 1);
  Attach(*session);
  PointAt(Silent());
  session->Queue(&command);
  ASSERT_NE(WaitForWarning(), nullptr);
  // The next pass begins: its first open request is out.
  silent.ClearRequests();
  ASSERT_TRUE(silent.WaitForRequests(1, 20s));
  std::atomic<bool> destroyed{false};
  ui.Post([&] {
    session.reset();
    destroyed = true;
  });
  ASSERT_TRUE(Eventually([&] { return destroyed.load(); }, 30s));
  const auto requests = silent.Requests();
  const auto opens = std::count_if(requests.begin(), requests.end(), [](const aur::test::GatewayRequest &r) {
    return r.code == aur::gw::kCodeOpen;
  });
  EXPECT_LE(opens, 3) << "the tries of the attempt under way, and no attempt at the working bases";
  EXPECT_TRUE(command.IsDone());
  EXPECT_TRUE(command.IsCancelled());
}

} // namespace

// The communications warning of a real interactive session against the fake gateway, shown by
// a main window built on the sessions' receivers, and answered by real clicks and keys.
#include "cdf/dlg/comms_warning_dialog.h"
#include "cdf/mode_sessions.h"
#include "common/cdf/tests/cdf_fixture.h"
#include "framework/text.h"
#include "gw/packet.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/input_driver.h"
#include "platform/testing/window_finder.h"

#include <cstdlib>
#include <filesystem>

namespace {

using namespace cdftest;
using aur::cstring;
using aur::cdf::CTarnModeSession;
namespace drive = aur::testing;

std::string ArtefactPath(const char *name)
{
  const char *binary = std::getenv("AUR_BINARY_DIR");
  std::filesystem::path folder = std::filesystem::path(binary ? binary : ".") / "ui-artifacts";
  std::filesystem::create_directories(folder);
  return (folder / name).string();
}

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
    aur::cdf::dlg::InstallCommsWarning();
  }
  void TearDown() override { aur::cdf::SetCommsWarningFactory({}); }

  // The warning's window once it is up, or null.
  HWND WaitForWarning()
  {
    HWND found = nullptr;
    Eventually([&] { return (found = drive::FindWindowByText(L"Opening Connection")) != nullptr; }, 30s);
    return found;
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

  void UnknownGateway(CTarnModeSession &session)
  {
    session.Impl()->locate = [] { return CLocation(); };
  }
  void KnownGateway(CTarnModeSession &session)
  {
    const CLocation location = MakeLocation(gateway.Target());
    session.Impl()->locate = [location] { return location; };
  }

  CUiThread ui;
  GatewayUnderTest gateway;
};

TEST_F(CommsWarning, ShowsWhomItTriesToReachAndFollowsTheError)
{
  CDF_REQUIRE_FAKE(gateway);
  CTarnModeSession session(cstring("G"), cstring("Bench"), 0, 1);
  UnknownGateway(session);
  CEmptyCommand command;
  session.Queue(&command);
  HWND dialog = WaitForWarning();
  ASSERT_NE(dialog, nullptr) << "the warning comes through WM_APP+41";
  EXPECT_NE(drive::FindWindowByText(L"Attempting to connect to Bench via gateway G.", dialog), nullptr);
  EXPECT_NE(drive::FindWindowByText(
                L"The operation will resume when a connection can be made.\nPress cancel to abort.", dialog),
            nullptr);
  EXPECT_EQ(drive::FindWindowByText(L"Cancel", dialog), Button(dialog));
  ASSERT_TRUE(Eventually([&] { return EditText(dialog).rfind(L"Searching for G", 0) == 0; }));

  // The gateway known but silent: the text follows. A selection made in the box survives the
  // passes that bring the same text again: the edit is not touched.
  gateway.Fake()->InjectFault({aur::test::GatewayFault::Drop, 1000, aur::gw::kCodeOpen});
  KnownGateway(session);
  ASSERT_TRUE(Eventually(
      [&] {
        return EditText(dialog) == L"Could not open connection: Timeout during connection attempt\r\n.";
      },
      30s))
      << aur::WideToUtf8String(EditText(dialog));
  HWND edit = drive::FindWindowByClass(L"AurEdit", dialog);
  ui.Run([&] { SendMessageW(edit, EM_SETSEL, 0, 5); });
  const auto requestsBefore = gateway.Fake()->Requests().size();
  ASSERT_TRUE(Eventually([&] { return gateway.Fake()->Requests().size() >= requestsBefore + 2; }, 30s));
  DWORD start = 0, end = 0;
  ui.Run([&] {
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  });
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 5u) << "the same text again left the edit alone";

  ASSERT_TRUE(drive::CaptureWindowToPng(dialog, ArtefactPath("comms_warning.png")));

  drive::Click(Button(dialog));
  ASSERT_TRUE(command.WaitDoneFor(60s));
  EXPECT_TRUE(command.IsCancelled());
  EXPECT_TRUE(Eventually([&] { return !IsWindow(dialog); }));
}

// Each way of dismissing it only records the wish: the button is disabled at once and the
// dialog stays until the session's next failed pass gives the command up.
struct Dismissal
{
  const char *name;
  std::function<void(HWND dialog, HWND button)> act;
};

class CommsWarningDismissed : public CommsWarning, public testing::WithParamInterface<Dismissal>
{
};

TEST_P(CommsWarningDismissed, DisablesTheButtonKeepsTheDialogAndGivesUpAtTheNextFailure)
{
  CDF_REQUIRE_FAKE(gateway);
  CTarnModeSession session(cstring("G"), cstring("Bench"), 0, 1);
  UnknownGateway(session);
  CEmptyCommand command;
  session.Queue(&command);
  HWND dialog = WaitForWarning();
  ASSERT_NE(dialog, nullptr);
  HWND button = Button(dialog);
  ASSERT_TRUE(IsWindowEnabled(button));
  GetParam().act(dialog, button);
  ASSERT_TRUE(Eventually([&] { return !IsWindowEnabled(button) || !IsWindow(dialog); }, 10s));
  if (IsWindow(dialog) && std::string(GetParam().name) == "CancelButton")
    ASSERT_TRUE(drive::CaptureWindowToPng(dialog, ArtefactPath("comms_warning_cancelled.png")));
  ASSERT_TRUE(command.WaitDoneFor(30s));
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
  auto session = std::make_unique<CTarnModeSession>(cstring("G"), cstring("Bench"), 0, 1);
  UnknownGateway(*session);
  CEmptyCommand command;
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

} // namespace

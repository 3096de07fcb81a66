// Message boxes: the detail dialog's buttons, default and icon per type, its results, the
// remembered answer, centring inside the virtual screen, and plain boxes on two threads.
#include "framework/msg_box.h"
#include "framework/text.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/message_box_capture.h"
#include "platform/testing/message_box_driver.h"
#include "ui/core/dialogs/msg_box.h"
#include "ui/core/dialogs/tests/dialog_test_support.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace ui_dialogs_test;

// Keeps the order of GetButtons, so comparing the result checks the buttons' order as well as
// their texts.
std::vector<std::wstring> Labels(const CSaveDiscardDialog &dialog)
{
  std::vector<std::wstring> labels;
  for (CAurButton *button : dialog.GetButtons())
    labels.emplace_back(button->GetText());
  return labels;
}

TEST(MsgBoxDetail, TypesGiveButtonsDefaultsAndIcons)
{
  // One message box type with the detail layout expected from it. The ids are checked apart from
  // the labels, because extra can change a label while the button keeps its id.
  struct Case
  {
    UINT type;
    // Passed as the second argument of GetMsgBoxDetailLayout: with 128 the Yes and No buttons read
    // Merge and Send but still answer IDYES and IDNO.
    UINT extra;
    std::vector<std::wstring> labels;
    const wchar_t *defaultLabel;
    LPCWSTR icon;
    std::vector<int> ids;
  };
  // The rows cover the less obvious choices too. MB_OK without an icon flag expects
  // IDI_APPLICATION, and MB_DEFBUTTON3 on a box with two buttons falls back to the first, so Yes
  // is the default there and not No.
  const Case cases[] = {
      {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, 0, {L"&Yes", L"&No"}, L"&No", IDI_QUESTION, {IDYES, IDNO}},
      {MB_YESNO | MB_ICONQUESTION, 128, {L"&Merge", L"Se&nd"}, L"&Merge", IDI_QUESTION, {IDYES, IDNO}},
      {MB_OK, 0, {L"&OK"}, L"&OK", IDI_APPLICATION, {IDOK}},
      {MB_OKCANCEL | MB_ICONHAND | MB_DEFBUTTON2,
       0,
       {L"&OK", L"Cancel"},
       L"Cancel",
       IDI_HAND,
       {IDOK, IDCANCEL}},
      {MB_YESNOCANCEL | MB_ICONEXCLAMATION,
       0,
       {L"&Yes", L"&No", L"Cancel"},
       L"&Yes",
       IDI_EXCLAMATION,
       {IDYES, IDNO, IDCANCEL}},
      {MB_ICONASTERISK | MB_YESNO | MB_DEFBUTTON3,
       0,
       {L"&Yes", L"&No"},
       L"&Yes",
       IDI_ASTERISK,
       {IDYES, IDNO}},
  };
  for (const Case &c : cases) {
    const aur::MsgBoxDetailLayout layout = aur::GetMsgBoxDetailLayout(c.type, c.extra);
    // The IDI_ values are resource numbers cast to pointers, so this compares the pointers;
    // reading them as strings would fault.
    EXPECT_EQ(layout.icon, c.icon);
    CSaveDiscardDialog dialog(layout.buttons, layout.defaults, layout.icon, false, nullptr);
    EXPECT_EQ(Labels(dialog), c.labels);
    // Has to be an ASSERT, since the next line dereferences the default button.
    ASSERT_NE(dialog.GetDefault(), nullptr);
    EXPECT_STREQ(dialog.GetDefault()->GetText(), c.defaultLabel);
    std::vector<int> ids;
    for (CAurButton *b : dialog.GetButtons())
      ids.push_back(b->GetControlId());
    EXPECT_EQ(ids, c.ids);
  }
  EXPECT_EQ(aur::GetMsgBoxDetailLayout(MB_RETRYCANCEL, 0).buttons, 0u) << "no detail form: the plain box";
  // busprobe's question.
  CSaveDiscardDialog save(4 | 16 | 64, 4, IDI_QUESTION, false, nullptr);
  // The mask 4 | 16 | 64 gives three buttons in this order, and the second argument, 4, picks Save
  // among them as the default.
  EXPECT_EQ(Labels(save), (std::vector<std::wstring>{L"&Save", L"&Discard", L"Cancel"}));
  EXPECT_STREQ(save.GetDefault()->GetText(), L"&Save");
}

// Presses the button with the given id of the active detail dialog from another thread.
void PressWhenShown(int id, std::atomic<bool> &pressed, const std::string &capture = {})
{
  // Polls up to 400 times, 25 ms apart, so it gives up after about ten seconds. In that case
  // pressed stays false, which tells the caller that no click was posted.
  for (int i = 0; i < 400 && !pressed; ++i) {
    IAurDialog *active = GetAppContext()->GetActiveDialog();
    HWND dialog = active ? active->GetHwnd() : nullptr;
    if (dialog && ::IsWindowVisible(dialog)) {
      // The picture is taken before the click, because the click ends the dialog.
      if (!capture.empty())
        aur::testing::CaptureWindowToPng(dialog, capture);
      HWND button = ::GetDlgItem(dialog, id);
      // A visible dialog without this button is not an error here: the loop polls again until the
      // button turns up or the tries run out.
      if (button) {
        ::PostMessageW(button, BM_CLICK, 0, 0);
        // Set once the click has been posted. Posting does not wait for the dialog to handle it,
        // so the result still has to be read from the modal call.
        pressed = true;
        return;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

TEST(MsgBoxDetail, TheClickedButtonIsTheResult)
{
  MainWindow main;
  // IDNO is not the default button of this type and IDYES is, so a box that merely returned its
  // default would fail the first round.
  for (int id : {IDNO, IDYES}) {
    std::atomic<bool> pressed{false};
    // Started before the box, because the call below blocks this thread until some other thread
    // has answered it.
    std::thread presser(PressWhenShown, id, std::ref(pressed),
                        id == IDNO ? ArtefactPath("save_discard_dialog.png") : std::string());
    const int result = aur::MsgBoxDetailStr(nullptr, L"Save the capture log before closing?",
                                            L"The log holds 1,204 frames captured on bus 0 since 10:42.",
                                            L"busprobe", MB_YESNOCANCEL | MB_ICONQUESTION);
    // The thread holds a reference to pressed, which lives in this loop's body, so it must have
    // ended before the round does.
    presser.join();
    EXPECT_TRUE(pressed);
    EXPECT_EQ(result, id);
  }
}

// A dialog with a fixed tag that notes whether it was shown, so the test can tell a stored answer
// from a clicked one.
class RememberingDialog : public CSaveDiscardDialog
{
public:
  RememberingDialog() : CSaveDiscardDialog(1 | 2, 1, IDI_QUESTION, true, nullptr)
  {
    // The tag is the last part of the registry path created in the test below; the two must match
    // for the stored answer to be found.
    SetTag(aur::cstring("ReplaceQuestion"));
  }
  // Replaces the base class's handler without calling it.
  void OnShow() override { shown = true; }
  bool shown = false;
};

TEST(SaveDiscardDialog, StoredAnswerReturnsWithoutShowing)
{
  MainWindow main;
  // The stored answer is looked up beneath this key, in a subkey named after the dialog's tag, so
  // it is set before a dialog is made.
  GetAppContext()->SetAppKey(L"Software\\Aurik\\MsgBoxTest");
  HKEY key = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Aurik\\MsgBoxTest\\ReplaceQuestion", 0, nullptr,
                              0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // 7 is the value of IDNO, one of the answers this dialog can give. The second half clicks IDYES,
  // which is 6, so the two sources cannot be mistaken for each other.
  const DWORD seven = 7;
  ::RegSetValueExW(key, L"AutoResponse", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&seven), sizeof seven);
  {
    RememberingDialog dialog;
    EXPECT_STREQ(dialog.GetCheckBox()->GetText(), L"Remember my choice and don't ask again");
    EXPECT_EQ(dialog.DoModal(main.hwnd), 7);
    // The result alone would not prove this: a dialog that was shown and answered with No also
    // returns 7.
    EXPECT_FALSE(dialog.shown);
  }
  // Another type is ignored: the dialog shows and is answered.
  ::RegSetValueExW(key, L"AutoResponse", 0, REG_SZ, reinterpret_cast<const BYTE *>(L"7"), 4);
  ::RegCloseKey(key);
  {
    // The value is now the string 7 under the same name. Had it been accepted, DoModal would
    // return 7 and not the clicked IDYES.
    RememberingDialog dialog;
    std::atomic<bool> pressed{false};
    std::thread presser(PressWhenShown, IDYES, std::ref(pressed), std::string());
    EXPECT_EQ(dialog.DoModal(main.hwnd), IDYES);
    presser.join();
    EXPECT_TRUE(dialog.shown);
  }
  // Undoes the setting made above, as the application context outlives this test.
  GetAppContext()->SetAppKey(nullptr);
}

TEST(MsgBox, CentredInsideTheVirtualScreen)
{
  const RECT screen{0, 0, 1920, 1080};
  struct Case
  {
    RECT owner, box, expected;
  };
  // In the first row the owner's centre is (400, 300), so a box of 200 by 100 starts at (300,
  // 250). The second would start at (-250, -200) and is pushed to the origin. The third would end
  // at (2150, 1200) and is pulled back to the bottom right corner.
  const Case cases[] = {
      {{100, 100, 700, 500}, {0, 0, 200, 100}, {300, 250, 500, 350}},
      {{-400, -300, 200, 100}, {0, 0, 300, 200}, {0, 0, 300, 200}},
      {{1700, 900, 2300, 1300}, {0, 0, 300, 200}, {1620, 880, 1920, 1080}},
      {{0, 0, 100, 100}, {0, 0, 2500, 1200}, {-580, -120, 1920, 1080}},
  };
  // The last row fixes the order of the corrections. A box 2500 wide is first moved from -1200 to
  // 0, which puts its right edge at 2500, then back by 580 to end at 1920. The right and bottom
  // edges therefore win when the box is larger than the screen.
  for (const Case &c : cases) {
    const RECT placed = CAurMsgBox::CentredRect(c.owner, c.box, screen);
    EXPECT_TRUE(::EqualRect(&placed, &c.expected))
        << placed.left << "," << placed.top << "," << placed.right << "," << placed.bottom;
  }
}

void ExpectCentredOnOwner(HWND box)
{
  RECT o{}, b{};
  // ASSERT leaves only this helper, not the test that called it; without the owner's rectangle the
  // comparisons below would mean nothing.
  ASSERT_TRUE(::GetWindowRect(::GetWindow(box, GW_OWNER), &o));
  ::GetWindowRect(box, &b);
  // One pixel of tolerance, since halving an odd sum of edges drops half a pixel.
  EXPECT_NEAR((b.left + b.right) / 2, (o.left + o.right) / 2, 1);
  EXPECT_NEAR((b.top + b.bottom) / 2, (o.top + o.bottom) / 2, 1);
}

TEST(MsgBox, PlainBoxIsCentredOnItsOwnerAndItsHookGoes)
{
  MainWindow main;
  // Must run on its own thread and start first: MsgBoxStr returns only when the box has been
  // answered.
  std::thread answerer([] {
    HWND box = aur::testing::WaitForMessageBox(std::wstring(L"Plain box"), 30000);
    // A box that was not found gives a null button here, so nothing is measured or clicked.
    if (HWND button = box ? ::GetDlgItem(box, IDOK) : nullptr) {
      // Measured before the click, while the box still exists.
      ExpectCentredOnOwner(box);
      ::PostMessageW(button, BM_CLICK, 0, 0);
    }
  });
  EXPECT_EQ(aur::MsgBoxStr(main.hwnd, L"Plain text", L"Plain box", MB_OKCANCEL), IDOK);
  answerer.join();
}

TEST(MsgBox, WorkerBoxWhileTheUiThreadShowsAnother)
{
  MainWindow main;
  // Starts at 0, which differs from IDOK (1), so a worker that never ran fails the last check.
  std::atomic<int> workerResult{0};
  std::thread worker;
  std::thread answerer([] {
    // The worker's box comes up over the UI thread's: answer it first, then the first one.
    for (const wchar_t *caption : {L"Worker box", L"First box"}) {
      HWND box = aur::testing::WaitForMessageBox(std::wstring(caption), 20000);
      EXPECT_NE(box, nullptr) << "no box captioned " << aur::WideToUtf8String(caption);
      // Carries on with the next caption: if the thread stopped here, the first box would stay
      // unanswered and keep the UI thread in its modal loop.
      if (!box)
        continue;
      ExpectCentredOnOwner(box);
      EXPECT_TRUE(aur::testing::AnswerMessageBox(box, IDOK));
      // The next box may lie under this one: click it only once this one is gone.
      for (int i = 0; i < 1000 && ::IsWindow(box); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      EXPECT_FALSE(::IsWindow(box)) << "the click did not end the box";
      // Closes a box that the click did not end, so that a failure is reported and the joins below
      // can still be reached.
      if (::IsWindow(box))
        ::PostMessageW(box, WM_CLOSE, 0, 0);
    }
  });
  // The worker starts once the first box is up, so both loops run at the same time.
  std::thread starter([&] {
    // If the first box is not found, no worker is started, and the thread object stays empty for
    // the check at the end of the test.
    if (aur::testing::WaitForMessageBox(std::wstring(L"First box"), 20000))
      worker = std::thread(
          [&] { workerResult = aur::MsgBoxStr(nullptr, L"From a worker", L"Worker box", MB_OK); });
  });
  EXPECT_EQ(aur::MsgBoxStr(main.hwnd, L"On the UI thread", L"First box", MB_OKCANCEL), IDOK);
  // The starter assigns worker, so it is joined before this thread looks at that object.
  starter.join();
  answerer.join();
  // Joining a thread object that was never started throws, which would hide the real failure.
  if (worker.joinable())
    worker.join();
  EXPECT_EQ(workerResult.load(), IDOK);
}

} // namespace

namespace {

// A capture answers the toolkit's detail box as it does the window system's plain box: no
// window shows and the request carries the detail apart from the text.
TEST(MessageBoxCapture, AnswersTheToolkitsDetailBoxAndThePlainBox)
{
  MainWindow main;
  // IDOK is the answer once the queue is empty. The two queued answers go to the two detail boxes
  // in order, and the plain box then gets IDOK.
  aur::testing::CMessageBoxCapture boxes(IDOK);
  boxes.QueueAnswer(IDNO);
  boxes.QueueAnswer(IDCANCEL);
  // Were a box to show, it is counted and closed, so that the test fails rather than waits.
  std::atomic<bool> windowShown{false}, done{false};
  std::thread watcher([&] {
    while (!done) {
      if (HWND box = aur::testing::WaitForMessageBox(std::wstring(L"Captured detail"), 25)) {
        windowShown = true;
        // The two detail boxes have different buttons: one has Cancel, the other only Yes and No.
        // The second try covers the box without Cancel.
        if (!aur::testing::AnswerMessageBox(box, IDCANCEL))
          aur::testing::AnswerMessageBox(box, IDNO);
      }
    }
  });
  EXPECT_EQ(aur::MsgBoxDetail(main.hwnd, L"Save the log?", L"Captured detail", L"It holds 12 messages.",
                              MB_YESNO | MB_ICONQUESTION, 0),
            IDNO);
  EXPECT_EQ(aur::MsgBoxDetailStr(main.hwnd, L"Through the framework", L"and its detail", L"Captured detail",
                                 MB_OKCANCEL),
            IDCANCEL);
  EXPECT_EQ(aur::MsgBox(main.hwnd, L"Plain", L"Captured plain", MB_OK), IDOK);
  // Ends the watcher's loop. It is joined before windowShown is read, so a box found in its last
  // wait still counts.
  done = true;
  watcher.join();
  EXPECT_FALSE(windowShown) << "a captured box never shows";
  const auto requests = boxes.Requests();
  // Has to be an ASSERT, as the lines below index three entries.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_TRUE(requests[0].hasDetail);
  EXPECT_EQ(requests[0].text, L"Save the log?");
  EXPECT_EQ(requests[0].detail, L"It holds 12 messages.");
  EXPECT_EQ(requests[0].caption, L"Captured detail");
  // The MB_ constants are signed and type is a UINT, so the cast keeps the comparison between
  // equal types.
  EXPECT_EQ(requests[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(requests[0].owner, main.hwnd);
  EXPECT_EQ(requests[0].threadId, ::GetCurrentThreadId());
  EXPECT_TRUE(requests[1].hasDetail);
  EXPECT_EQ(requests[1].detail, L"and its detail");
  EXPECT_FALSE(requests[2].hasDetail);
  EXPECT_EQ(requests[2].text, L"Plain");
}

TEST(MessageBoxCapture, WithoutOneTheToolkitShowsItsOwnBox)
{
  // -1 is no button id, so an answer written in spite of the false result would be noticed.
  int answer = -1;
  EXPECT_FALSE(aur::platform::user::CaptureMessageBox({}, &answer));
  EXPECT_EQ(answer, -1);
  MainWindow main;
  std::thread answerer([] {
    if (HWND box = aur::testing::WaitForMessageBox(std::wstring(L"Shown detail"), 20000))
      aur::testing::AnswerMessageBox(box, IDOK);
  });
  EXPECT_EQ(aur::MsgBoxDetail(main.hwnd, L"Shown", L"Shown detail", L"with its detail", MB_OK, 0), IDOK);
  answerer.join();
}

} // namespace

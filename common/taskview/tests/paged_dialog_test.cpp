// Paged dialogs through real input: page keys, validation, acceptance, cancel and reset.
#include "framework/app_context.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/input_driver.h"
#include "taskview/paged_dialog.h"
#include "ui/controls/edit.h"
#include "ui/controls/static.h"
#include "ui/controls/tab_panel.h"
#include "ui/core/dialogs/tests/dialog_test_support.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using ui_dialogs_test::ArtefactPath;

// Answers a tooltip's text request as the window the tooltip names.
struct TextSource
{
  // The request must carry an NMHDR in lParam, because its code is read straight away. Creation
  // messages go on to DefWindowProcW, without which CreateWindowExW would fail.
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
  {
    if (message == WM_APP + 10) {
      lastWParam = wParam;
      lastCode = reinterpret_cast<NMHDR *>(lParam)->code;
      return 77;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  // Static because a window procedure has no object to write to. The values stay after the windows
  // are destroyed.
  static inline WPARAM lastWParam = 0;
  static inline UINT lastCode = 0;
};

// A page with one edit that counts what the dialog asks of it.
class CountingPage : public CAurPagedDialogPage
{
public:
  // Builds one row with the label first and the edit in column 1, taking the spare width. The edit
  // starts at 42 so that a later reset to 0 shows in its text.
  explicit CountingPage(const wchar_t *title)
  {
    SetText(title);
    SetMargin(8);
    auto *label = new CAurStatic;
    label->SetText((std::wstring(title) + L" setting:").c_str());
    AddChild(label);
    edit = new CAurEdit;
    edit->SetColumn(1);
    edit->SetHorizontalStretch(1);
    edit->SetHorizontalAlignment(3);
    edit->SetEditText(L"42");
    AddChild(edit);
  }
  void OnInitPage() override
  {
    ++inits;
    CAurPagedDialogPage::OnInitPage();
  }
  // Returns a flag that a test may flip from a step while the dialog is open, and counts the call
  // whatever the answer.
  bool Validate() override
  {
    ++validations;
    return valid;
  }
  void OnAccept() override { ++accepts; }
  void OnCancel() override { ++cancels; }
  void OnReset() override
  {
    ++resets;
    edit->SetEditText(L"0");
  }
  void OnNotify(int code, void *) override { notices.push_back(code); }

  CAurEdit *edit = nullptr;
  bool valid = true;
  int inits = 0, validations = 0, accepts = 0, cancels = 0, resets = 0;
  std::vector<int> notices;
};

// Runs the test's steps one per idle turn of the dialog's own modal loop, so that the input
// they make goes through the dialog's message pre-translation as the user's would.
template <class Base> class Scripted : public Base
{
public:
  // Titles repeat after three pages, so a fourth (index 3) would be "General" again. Base is a
  // template parameter, so its members are found only through this->.
  explicit Scripted(int pages)
  {
    this->SetText(L"Options");
    const wchar_t *titles[] = {L"General", L"Network", L"Advanced"};
    for (int i = 0; i < pages; ++i) {
      owned.push_back(new CountingPage(titles[i % 3]));
      this->AddPage(owned.back());
    }
  }
  // Runs before Base is destroyed, so the dialog can still let go of each page before that page is
  // destroyed. Until then the pages outlive DoModal, which lets tests read their counters after it
  // returns.
  ~Scripted() override
  {
    for (CountingPage *page : owned) {
      this->RemovePage(page);
      page->Destroy();
    }
  }
  bool OnIdle(int) override
  {
    if (next >= steps.size())
      return false;
    // The index moves on before the step runs, so a step that makes the loop idle again goes on to
    // the next step and does not repeat itself.
    steps[next++](*this);
    return true;
  }
  // The index is not checked and must be below the number of pages given to the constructor.
  CountingPage *Page(int i) { return owned[static_cast<size_t>(i)]; }

  std::vector<CountingPage *> owned;
  std::vector<std::function<void(Scripted &)>> steps;
  size_t next = 0;
};

using PagedDialog = Scripted<CAurPagedDialog>;
using ResetDialog = Scripted<CAurPagedResetDialog>;

// Gives each test a visible owner window that is also the application's main window. The class
// stays registered between tests, so later RegisterClassW calls fail harmlessly and the window is
// made from the first registration.
class PagedDialogs : public testing::Test
{
protected:
  void SetUp() override
  {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"PagedTestOwner";
    RegisterClassW(&wc);
    owner = CreateWindowExW(0, L"PagedTestOwner", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 60, 700,
                            560, nullptr, nullptr, nullptr, nullptr);
    GetAppContext()->SetMainWindow(owner);
  }
  void TearDown() override
  {
    // Cleared before the window is destroyed, so that the context is not left with a dead handle.
    GetAppContext()->SetMainWindow(nullptr);
    DestroyWindow(owner);
  }
  HWND owner = nullptr;
};

TEST_F(PagedDialogs, CtrlTabWrapsOverThePagesButNotForTheDialogWindowItself)
{
  PagedDialog dialog(3);
  std::vector<int> seen;
  auto record = [&](PagedDialog &d) { seen.push_back(d.GetActivePageIndex()); };
  // Makes a step for one page. The page number is captured by value because the step runs long
  // after this call has returned.
  auto focusEdit = [](int page) {
    return [page](PagedDialog &d) { ::SetFocus(d.Page(page)->edit->GetHwnd()); };
  };
  // A key and the check of its effect are separate steps, since a queued message is handled once
  // the step has returned to the loop. The posted key near the end works the same way.
  dialog.steps = {
      record,
      [](PagedDialog &d) { d.SetActivePageIndex(2); },
      focusEdit(2),
      [](PagedDialog &) { aur::testing::PressKey(VK_TAB, {VK_CONTROL}); },
      record, // 2 + 1 wraps to 0
      [](PagedDialog &) {
        aur::testing::PressKey(VK_TAB, {VK_CONTROL, VK_SHIFT});
      },
      record, // 0 - 1 wraps to 2
      [](PagedDialog &) { aur::testing::PressKey(VK_TAB, {VK_CONTROL}); },
      record,
      // Addressed to the dialog window, the same keys are not the dialog's to translate.
      [](PagedDialog &d) {
        ::SetFocus(d.m_hWnd);
        ::PostMessageW(d.m_hWnd, WM_KEYDOWN, VK_TAB, 0);
      },
      record,
      [&](PagedDialog &d) {
        aur::testing::CaptureWindowToPng(d.m_hWnd, ArtefactPath("paged_dialog.png"));
        d.EndModal(IDCANCEL);
      },
  };
  EXPECT_EQ(dialog.DoModal(owner), IDCANCEL);
  // The trace is 0 at the start, 2 + 1 wrapping to 0, 0 - 1 wrapping to 2, 2 + 1 wrapping to 0
  // again, and 0 kept after the key sent to the dialog window.
  EXPECT_EQ(seen, (std::vector<int>{0, 0, 2, 0, 0}));
  // Page 1 is never made active here and still counts one initialisation, while pages 0 and 2 are
  // visited again without a second one.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(dialog.Page(i)->inits, 1) << i;
}

// The first OK asks pages 0 and 1 and stops at the refusal. The second asks pages 0, 1 and 2,
// which gives 2, 2 and 1 validations and one acceptance each.
TEST_F(PagedDialogs, APageThatRefusesKeepsTheDialogOpenAndNothingIsAccepted)
{
  PagedDialog dialog(3);
  dialog.Page(1)->valid = false;
  bool stillOpen = false;
  dialog.steps = {
      [](PagedDialog &d) { aur::testing::Click(d.GetOkButton()->GetHwnd()); },
      [&](PagedDialog &d) {
        // Taken inside the loop because this state is gone once DoModal returns. An end code of 0
        // means that nothing has asked the dialog to close.
        stillOpen = d.GetEndCode() == 0 && ::IsWindowVisible(d.m_hWnd);
        d.Page(1)->valid = true;
        aur::testing::Click(d.GetOkButton()->GetHwnd());
      },
  };
  EXPECT_EQ(dialog.DoModal(owner), IDOK);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(dialog.Page(0)->validations, 2);
  EXPECT_EQ(dialog.Page(1)->validations, 2);
  EXPECT_EQ(dialog.Page(2)->validations, 1) << "the first refusal ends the check";
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(dialog.Page(i)->accepts, 1) << "only the second OK was accepted, page " << i;
}

// No step calls EndModal, so the IDCANCEL result can come from the button alone.
TEST_F(PagedDialogs, CancelReachesEveryPageOnce)
{
  PagedDialog dialog(3);
  dialog.steps = {
      [](PagedDialog &d) { aur::testing::Click(d.GetCancelButton()->GetHwnd()); },
  };
  EXPECT_EQ(dialog.DoModal(owner), IDCANCEL);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(dialog.Page(i)->cancels, 1) << i;
    EXPECT_EQ(dialog.Page(i)->accepts, 0) << i;
  }
}

TEST_F(PagedDialogs, DefaultsResetsEveryPage)
{
  ResetDialog dialog(3);
  std::vector<std::wstring> texts;
  dialog.steps = {
      [](ResetDialog &d) {
        // Page 1 is in front when Defaults is clicked, so the counts also show that pages out of
        // view are reset.
        d.SetActivePageIndex(1);
        aur::testing::CaptureWindowToPng(d.m_hWnd, ArtefactPath("paged_reset_dialog.png"));
        aur::testing::Click(d.GetDefaultsButton()->GetHwnd());
      },
      [&](ResetDialog &d) {
        // This step runs at all because Defaults leaves the dialog open. The texts are read before
        // EndModal, while the dialog is still up.
        for (int i = 0; i < 3; ++i)
          texts.push_back(d.Page(i)->edit->GetEditText());
        d.EndModal(IDCANCEL);
      },
  };
  EXPECT_EQ(dialog.DoModal(owner), IDCANCEL);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(dialog.Page(i)->resets, 1) << i;
  EXPECT_EQ(texts, (std::vector<std::wstring>{L"0", L"0", L"0"}));
  EXPECT_EQ(dialog.GetDefaultsButton()->GetText(), std::wstring(L"Defaults"));
}

// The request enters at the page's window and has to come out at the source window as its private
// message, with the same wParam and header code. The source's 77 must travel back as the result of
// the first send.
TEST_F(PagedDialogs, ATooltipsTextRequestGoesToTheWindowTheTooltipNames)
{
  WNDCLASSW wc{};
  wc.lpfnWndProc = TextSource::Proc;
  wc.lpszClassName = L"PagedTestTextSource";
  RegisterClassW(&wc);
  HWND source = CreateWindowExW(0, L"PagedTestTextSource", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                nullptr, nullptr);
  HWND tip = CreateWindowExW(0, L"PagedTestTextSource", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                             nullptr);
  // The tooltip's user data is the one link from it to the source. The tooltip is a plain window
  // here, so the value has to be set by hand.
  SetWindowLongPtrW(tip, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(source));
  PagedDialog dialog(1);
  LRESULT answer = 0;
  dialog.steps = {[&](PagedDialog &d) {
    NMTTDISPINFOW info{};
    info.hdr.hwndFrom = tip;
    info.hdr.code = static_cast<UINT>(TTN_GETDISPINFOW);
    // A sent message returns after it has been handled, so info may live on the stack and answer
    // is filled before the dialog ends.
    answer = ::SendMessageW(d.Page(0)->GetHwnd(), WM_NOTIFY, 5, reinterpret_cast<LPARAM>(&info));
    d.EndModal(IDCANCEL);
  }};
  dialog.DoModal(owner);
  EXPECT_EQ(answer, 77);
  EXPECT_EQ(TextSource::lastWParam, 5u);
  EXPECT_EQ(TextSource::lastCode, static_cast<UINT>(TTN_GETDISPINFOW));
  DestroyWindow(tip);
  DestroyWindow(source);
}

// Needs no owner window, as neither dialog is run. The pages are created and destroyed by the test
// itself.
TEST(PagedDialogPages, APageBelongsToOneDialogOnce)
{
  CAurPagedDialog dialog;
  CAurPagedDialog other;
  auto *page = new CountingPage(L"General");
  auto *second = new CountingPage(L"Network");
  dialog.AddPage(page);
  // Three additions that must change nothing: a page already held, a page held by another dialog,
  // and null.
  dialog.AddPage(page);
  other.AddPage(page);
  dialog.AddPage(nullptr);
  EXPECT_EQ(dialog.GetPageCount(), 1);
  EXPECT_EQ(other.GetPageCount(), 0) << "a page of another dialog is not taken";
  EXPECT_EQ(page->GetDialog(), &dialog);
  // The page's own GetDialog and the one reached through IAurWindow must name the same dialog. The
  // casts convert its address to the IAurDialog part for the comparison.
  EXPECT_EQ(static_cast<IAurWindow *>(page)->GetDialog(),
            static_cast<IAurDialog *>(static_cast<IAurPagedDialog *>(&dialog)))
      << "controls on the page find the dialog";
  dialog.AddPage(second);
  // With two pages the valid indexes are 0 and 1. Either side gives null, and looking up null or a
  // page held elsewhere gives -1.
  EXPECT_EQ(dialog.GetPage(-1), nullptr);
  EXPECT_EQ(dialog.GetPage(2), nullptr);
  EXPECT_EQ(dialog.GetPage(1), second);
  EXPECT_EQ(dialog.IndexOfPage(nullptr), -1);
  EXPECT_EQ(dialog.IndexOfPage(second), 1);
  EXPECT_EQ(other.IndexOfPage(second), -1);
  EXPECT_EQ(dialog.GetTabPanel()->GetChildCount(), 2);

  int data = 0;
  dialog.NotifyPages(page, 9, &data);
  EXPECT_TRUE(page->notices.empty()) << "the sender is not told";
  EXPECT_EQ(second->notices, std::vector<int>{9});

  other.RemovePage(page);
  EXPECT_EQ(dialog.GetPageCount(), 2) << "only the page's own dialog removes it";
  dialog.RemovePage(page);
  EXPECT_EQ(dialog.GetPageCount(), 1);
  EXPECT_EQ(page->GetDialog(), nullptr);
  EXPECT_EQ(dialog.GetTabPanel()->GetChildCount(), 1);
  // Once its first dialog has released it, the page is free to join another.
  other.AddPage(page);
  EXPECT_EQ(other.GetPageCount(), 1);
  other.RemovePage(page);
  dialog.RemovePage(second);
  // Both pages are out of their dialogs before they are destroyed, so neither dialog holds a dead
  // page when it goes out of scope.
  page->Destroy();
  second->Destroy();
}

} // namespace

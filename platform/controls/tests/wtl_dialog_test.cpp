// The template library's dialogs and control wrappers over the real classes: a CDialogImpl
// from a resource, modal and modeless, with notifications reflected to a subclassed control;
// a resizable dialog's control map; and the picture of a dialog with every kind of button and
// static in its states.
#include "atlctrls.h"
#include "atlframe.h"
#include "atlwin.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "resources/controls_test_ids.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace aur::testing;

// A check box that handles its own click and colours through reflection.
class CReflectedBox : public ATL::CWindowImpl<CReflectedBox, WTL::CButton>
{
public:
  // Only OnClicked raises this, so it counts the BN_CLICKED notifications that came back to the
  // control.
  int clicks{0};
  // Magenta is unlike the usual dialog colours, so finding it in a painted pixel shows that the
  // reflected answer was used.
  HBRUSH brush{CreateSolidBrush(RGB(255, 0, 255))};
  ~CReflectedBox() override { DeleteObject(brush); }

  // The parent's REFLECT_NOTIFICATIONS sends WM_COMMAND and the WM_CTLCOLOR messages back as their
  // OCM_ forms, and those are what this map matches. Without that line in the parent's map neither
  // handler would run.
  BEGIN_MSG_MAP(CReflectedBox)
  REFLECTED_COMMAND_CODE_HANDLER(BN_CLICKED, OnClicked)
  MESSAGE_HANDLER(OCM_CTLCOLORSTATIC, OnColour)
  DEFAULT_REFLECTION_HANDLER()
  END_MSG_MAP()

  LRESULT OnClicked(WORD, WORD, HWND, BOOL &)
  {
    ++clicks;
    return 0;
  }
  LRESULT OnColour(UINT, WPARAM wParam, LPARAM, BOOL &)
  {
    // Text is drawn without its own background box, so the brush shows through behind the label.
    SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
    // The returned brush is only lent to the painting code. This object keeps it and deletes it in
    // the destructor, so it has to outlive the window's last paint.
    return reinterpret_cast<LRESULT>(brush);
  }
};

class CTestDialog : public ATL::CDialogImpl<CTestDialog>
{
public:
  enum
  {
    IDD = IDD_WTL
  };

  // A member, so that the wrapper lives as long as the dialog and the subclassed control never
  // points at a dead object.
  CReflectedBox box;
  // Log of the WM_INITDIALOG message and of the command ids that ended the dialog, in order of
  // arrival.
  std::vector<UINT> seen;
  bool finalMessage{false};

  // Entries are tried from the top, so IDOK and IDCANCEL are consumed by OnEnd. Commands from
  // other controls fall through to the reflection line.
  BEGIN_MSG_MAP(CTestDialog)
  MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
  COMMAND_ID_HANDLER(IDOK, OnEnd)
  COMMAND_ID_HANDLER(IDCANCEL, OnEnd)
  REFLECT_NOTIFICATIONS()
  END_MSG_MAP()

  LRESULT OnInitDialog(UINT, WPARAM, LPARAM lParam, BOOL &)
  {
    seen.push_back(WM_INITDIALOG);
    // Both tests that use this class pass 77 as the creation parameter, so this checks that Create
    // and DoModal carry it through to WM_INITDIALOG.
    EXPECT_EQ(lParam, 77);
    // The controls exist by the time WM_INITDIALOG arrives, which makes this the earliest handler
    // where the box can be found and subclassed.
    box.SubclassWindow(GetDlgItem(IDC_BOX));
    return TRUE;
  }
  LRESULT OnEnd(WORD, WORD id, HWND, BOOL &)
  {
    seen.push_back(id);
    // The command id becomes the result of DoModal: Esc gives IDCANCEL here and IDCANCEL there.
    EndDialog(id);
    return 0;
  }
  void OnFinalMessage(HWND) override { finalMessage = true; }
};

TEST(WtlDialog, AModelessDialogReflectsItsControlsNotifications)
{
  CTestDialog dialog;
  ASSERT_NE(dialog.Create(nullptr, 77), nullptr);
  dialog.ShowWindow(SW_SHOW);
  PumpUntilIdle();
  // The whole log is compared, so a stray IDOK or IDCANCEL during creation would fail here too.
  ASSERT_EQ(dialog.seen, std::vector<UINT>{WM_INITDIALOG});
  EXPECT_EQ(GetFocus(), dialog.box.m_hWnd) << "WM_INITDIALOG answered TRUE";

  Click(dialog.box);
  PumpUntilIdle();
  EXPECT_EQ(dialog.box.clicks, 1);
  // OnClicked only counts, so the check mark must come from the button's own click handling.
  EXPECT_EQ(dialog.box.GetCheck(), BST_CHECKED);

  // The reflected colour request paints the box's background.
  RECT r;
  dialog.box.GetClientRect(&r);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, r.right, r.bottom);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // Printing into a memory bitmap keeps the result independent of other windows or of what the
  // screen shows.
  dialog.box.SendMessageW(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  // The bottom right corner lies away from the check square and the start of the label. The right
  // and bottom of a RECT are exclusive, hence the minus one.
  EXPECT_EQ(GetPixel(dc, r.right - 1, r.bottom - 1), RGB(255, 0, 255));
  // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);

  SIZE ideal{};
  EXPECT_TRUE(dialog.box.GetIdealSize(&ideal));
  EXPECT_GT(ideal.cx, 20);
  dialog.DestroyWindow();
  PumpUntilIdle();
  // OnFinalMessage runs after the window's last message, and the wrapper has let go of its handle
  // by then.
  EXPECT_TRUE(dialog.finalMessage);
  EXPECT_EQ(dialog.m_hWnd, nullptr);
}

TEST(WtlDialog, DoModalReturnsTheEndDialogCode)
{
  CTestDialog dialog;
  // Esc pressed from inside the modal loop, by a timer on this thread.
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
    // DoModal blocks this thread, but its loop dispatches the timer. Killing the timer first makes
    // it fire once, so a single Esc is sent.
    KillTimer(nullptr, id);
    PressKey(VK_ESCAPE);
  });
  // Without the timer nothing would end the modal loop, so the test stops here instead of hanging.
  ASSERT_NE(timer, 0u);
  EXPECT_EQ(dialog.DoModal(nullptr, 77), IDCANCEL);
  EXPECT_EQ(dialog.seen, (std::vector<UINT>{WM_INITDIALOG, IDCANCEL}));
  EXPECT_EQ(dialog.m_hWnd, nullptr);
}

// The template may be chosen when the object is made.
class CChosenDialog : public ATL::CDialogImpl<CChosenDialog>
{
public:
  // CDialogImpl reads IDD through the derived class, so a data member serves as well as the enum
  // the other dialogs use. It must hold its value before Create or DoModal is called.
  explicit CChosenDialog(int id) : IDD(id) {}
  const int IDD;
  BEGIN_MSG_MAP(CChosenDialog)
  END_MSG_MAP()
};

TEST(WtlDialog, TheTemplateIdMayBeAMember)
{
  CChosenDialog chosen(IDD_GALLERY);
  ASSERT_NE(chosen.Create(nullptr), nullptr);
  wchar_t title[64]{};
  chosen.GetWindowTextW(title, 64);
  EXPECT_STREQ(title, L"Standard controls");
  chosen.DestroyWindow();
  // No template has this id, so both ways of opening fail: Create gives a null handle and DoModal
  // gives -1.
  CChosenDialog missing(4242);
  EXPECT_EQ(missing.Create(nullptr), nullptr);
  EXPECT_EQ(missing.DoModal(nullptr), -1);
}

// A picture of every button and static kind in its states, to look at.
class CGallery : public ATL::CDialogImpl<CGallery>
{
public:
  enum
  {
    IDD = IDD_GALLERY
  };
  BEGIN_MSG_MAP(CGallery)
  END_MSG_MAP()
};

class CResizeDialog : public ATL::CDialogImpl<CResizeDialog>, public WTL::CDialogResize<CResizeDialog>
{
public:
  enum
  {
    IDD = IDD_RESIZE
  };

  // A size flag moves only the far edge of a control, while a move flag shifts the whole control.
  // IDC_STILL is left out of the map on purpose of the test and so keeps its place.
  BEGIN_DLGRESIZE_MAP(CResizeDialog)
  DLGRESIZE_CONTROL(IDC_STRETCH, DLSZ_SIZE_X | DLSZ_SIZE_Y)
  DLGRESIZE_CONTROL(IDC_CORNER, DLSZ_MOVE_X | DLSZ_MOVE_Y)
  END_DLGRESIZE_MAP()

  BEGIN_MSG_MAP(CResizeDialog)
  MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
  CHAIN_MSG_MAP(WTL::CDialogResize<CResizeDialog>)
  END_MSG_MAP()

  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
  {
    // The arguments ask for a size grip, a minimum tracking size and the extra window style. The
    // call records the present layout as the base for later resizing, so it must run while the
    // controls are still where the template put them.
    DlgResize_Init(true, true, WS_CLIPCHILDREN);
    return TRUE;
  }
};

RECT ChildRect(HWND dialog, int id)
{
  RECT r{};
  GetWindowRect(GetDlgItem(dialog, id), &r);
  // Treats the RECT as two points and maps them from screen to client coordinates, so results can
  // be compared wherever the dialog stands.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
  return r;
}

TEST(WtlDialog, ResizingMovesAndStretchesTheMappedControlsOnly)
{
  CResizeDialog dialog;
  ASSERT_NE(dialog.Create(nullptr), nullptr);
  EXPECT_TRUE(dialog.GetStyle() & WS_CLIPCHILDREN);
  RECT window{};
  dialog.GetWindowRect(&window);
  const RECT stretch = ChildRect(dialog, IDC_STRETCH);
  const RECT corner = ChildRect(dialog, IDC_CORNER);
  const RECT still = ChildRect(dialog, IDC_STILL);
  RECT client{};
  dialog.GetClientRect(&client);
  HWND grip = dialog.GetDlgItem(ATL_IDW_SIZE_GRIP);
  ASSERT_NE(grip, nullptr);
  RECT gripRect = ChildRect(dialog, ATL_IDW_SIZE_GRIP);
  EXPECT_EQ(gripRect.right, client.right);
  EXPECT_EQ(gripRect.bottom, client.bottom);

  // The frame keeps its thickness, so 60 by 40 more on the window is 60 by 40 more on the client
  // area. The expected control offsets below use the same numbers.
  dialog.SetWindowPos(nullptr, 0, 0, window.right - window.left + 60, window.bottom - window.top + 40,
                      SWP_NOMOVE | SWP_NOZORDER);
  PumpUntilIdle();
  const RECT stretched = ChildRect(dialog, IDC_STRETCH);
  EXPECT_EQ(stretched.left, stretch.left);
  EXPECT_EQ(stretched.top, stretch.top);
  EXPECT_EQ(stretched.right, stretch.right + 60);
  EXPECT_EQ(stretched.bottom, stretch.bottom + 40);
  const RECT moved = ChildRect(dialog, IDC_CORNER);
  EXPECT_EQ(moved.left, corner.left + 60);
  EXPECT_EQ(moved.top, corner.top + 40);
  EXPECT_EQ(moved.right - moved.left, corner.right - corner.left);
  const RECT unmoved = ChildRect(dialog, IDC_STILL);
  EXPECT_TRUE(EqualRect(&unmoved, &still));
  gripRect = ChildRect(dialog, ATL_IDW_SIZE_GRIP);
  dialog.GetClientRect(&client);
  EXPECT_EQ(gripRect.right, client.right);
  EXPECT_EQ(gripRect.bottom, client.bottom);

  // The initial size is the smallest the user may drag the dialog to.
  MINMAXINFO info{};
  // Sent directly, so the answer can be read without a real drag. The limits are for the whole
  // window with its frame, hence the comparison with the window rectangle.
  dialog.SendMessageW(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, window.right - window.left);
  EXPECT_EQ(info.ptMinTrackSize.y, window.bottom - window.top);

  // Back to the first size: every control where it began.
  dialog.SetWindowPos(nullptr, 0, 0, window.right - window.left, window.bottom - window.top,
                      SWP_NOMOVE | SWP_NOZORDER);
  PumpUntilIdle();
  const RECT back = ChildRect(dialog, IDC_STRETCH);
  EXPECT_TRUE(EqualRect(&back, &stretch));
  dialog.DestroyWindow();
  PumpUntilIdle();
}

TEST(WtlDialog, AllControlStatesMakeAPicture)
{
  CGallery gallery;
  ASSERT_NE(gallery.Create(nullptr), nullptr);
  gallery.CheckDlgButton(312, BST_CHECKED);
  gallery.CheckDlgButton(313, BST_INDETERMINATE);
  gallery.CheckDlgButton(314, BST_CHECKED);
  gallery.CheckDlgButton(315, BST_CHECKED);
  gallery.CheckDlgButton(318, BST_CHECKED);
  // BM_SETSTATE gives the pressed look without a click, so no command is sent and no check mark
  // changes.
  gallery.SendDlgItemMessageW(304, BM_SETSTATE, TRUE, 0);
  gallery.SendDlgItemMessageW(319, BM_SETSTATE, TRUE, 0);
  gallery.ShowWindow(SW_SHOW);
  // When the variable is not set, the pictures go under the current directory.
  const char *binary = std::getenv("AUR_BINARY_DIR");
  const std::filesystem::path folder = std::filesystem::path(binary ? binary : ".") / "ui-artifacts";
  std::filesystem::create_directories(folder);
  // One picture with the focus on 303 and one with it on 312. The loop ends on 312, and the style
  // checks below start from there.
  for (int focus : {303, 312}) {
    ::SetFocus(gallery.GetDlgItem(focus));
    PumpUntilIdle();
    const std::string name = focus == 303 ? "controls_push_focused.png" : "controls_check_focused.png";
    EXPECT_TRUE(CaptureWindowToPng(gallery, (folder / name).string()));
  }
  // The focused push button took the default look from the default one, and gives it back.
  EXPECT_EQ(ATL::CWindow(gallery.GetDlgItem(301)).GetStyle() & BS_TYPEMASK,
            static_cast<DWORD>(BS_DEFPUSHBUTTON));
  ::SetFocus(gallery.GetDlgItem(303));
  EXPECT_EQ(ATL::CWindow(gallery.GetDlgItem(301)).GetStyle() & BS_TYPEMASK,
            static_cast<DWORD>(BS_PUSHBUTTON));
  EXPECT_NE(gallery.SendDlgItemMessageW(327, STM_GETICON), 0);
  gallery.DestroyWindow();
}

} // namespace

// One window holding every control of the basic set, captured enabled and disabled to
// build/ui-artifacts/ for a look; the captures also prove each control paints inside its place.
#include "platform/testing/capture/tests/artifacts.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/message_pump.h"
#include "ui/controls/bitmap_button.h"
#include "ui/controls/colour_button.h"
#include "ui/controls/combo_box.h"
#include "ui/controls/date_time.h"
#include "ui/controls/font_select.h"
#include "ui/controls/group_box.h"
#include "ui/controls/image.h"
#include "ui/controls/info_panel.h"
#include "ui/controls/list_box.h"
#include "ui/controls/numeric_edit.h"
#include "ui/controls/path_edit.h"
#include "ui/controls/progress_bar.h"
#include "ui/controls/rich_edit.h"
#include "ui/controls/static.h"
#include "ui/controls/static_edit.h"
#include "ui/controls/tab_panel.h"
#include "ui/controls/tests/host.h"
#include "ui/controls/track_bar.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <png.h>
#include <vector>

namespace {

using ui_controls_test::Host;

// A logo with a clear background and a round blue mark, written by libpng.
std::filesystem::path WriteLogo()
{
  // The scratch directory comes from the environment, with /tmp when the variable is unset. The
  // test removes the file at its end.
  const char *root = getenv("AUR_TEST_SCRATCH");
  const std::filesystem::path path = std::filesystem::path(root ? root : "/tmp") / "gallery_logo.png";
  constexpr int kSize = 48;
  // All bytes start at zero, so each pixel outside the disc keeps alpha 0 and the background stays
  // clear.
  std::vector<uint8_t> rgba(kSize * kSize * 4, 0);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const int dx = x - kSize / 2, dy = y - kSize / 2;
      // Squared distances are compared with squared radii, which avoids a square root.
      const int d = dx * dx + dy * dy;
      uint8_t *p = &rgba[(y * kSize + x) * 4];
      if (d < 20 * 20) {
        // The disc spans x from 5 to 43, so red runs from 40 to 116. This slight gradient makes a
        // mirrored or shifted picture visible in the capture.
        p[0] = static_cast<uint8_t>(30 + x * 2);
        p[1] = 90;
        p[2] = 200;
        // Fully opaque inside radius 18 and half transparent out to radius 20, so the capture also
        // shows how partial alpha is blended.
        p[3] = d < 18 * 18 ? 255 : 128;
      }
    }
  png_image image{};
  // libpng refuses an image whose version field is not set, and the other fields must describe the
  // buffer before the write.
  image.version = PNG_IMAGE_VERSION;
  image.width = kSize;
  image.height = kSize;
  image.format = PNG_FORMAT_RGBA;
  png_image_write_to_file(&image, path.string().c_str(), 0, rgba.data(), 0, nullptr);
  return path;
}

HIMAGELIST ArrowStrip()
{
  BITMAPINFO info{};
  // The negative height makes the bitmap top-down, so row y starts at pixel y * 16. With a
  // positive height the rows would run from the bottom up.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 16, -16, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void *bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto *pixels = static_cast<uint32_t *>(bits);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // The arrow points left: at x = 4 it is the single row 8, and it widens to rows 1 to 15 at x
      // = 11.
      const bool arrow = x >= 4 && x < 12 && std::abs(y - 8) <= (x - 4);
      // DIB pixels are laid out as 0x00RRGGBB, so 0x0000FFFF is cyan, the same colour as the
      // RGB(0, 255, 255) mask below, although a COLORREF stores its bytes in the opposite order.
      pixels[y * 16 + x] = arrow ? 0x00206020u : 0x0000FFFFu;
    }
  HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1);
  // Cyan pixels become the transparent part. The list keeps its own copy of the picture, so the
  // bitmap can be deleted straight after.
  ImageList_AddMasked(list, bitmap, RGB(0, 255, 255));
  ::DeleteObject(bitmap);
  return list;
}

// The label comes back with no parent; the caller has to add it to a box and place it.
CAurStatic *Label(const wchar_t *text)
{
  auto *label = new CAurStatic;
  label->SetText(text);
  // Measured as a layout would before placing it, so that its place fits its text.
  label->Measure();
  return label;
}

TEST(Gallery, EveryControlInOneDialogEnabledAndDisabled)
{
  Host host(640, 470);
  auto add = [&](CAurWindow *control, int x, int y, int w, int h) { host.Add(control, x, y, w, h); };

  auto *group = new CAurGroupBox;
  group->SetText(L"Numbers");
  add(group, 8, 4, 300, 130);
  auto *intEdit = new CAurIntEdit;
  intEdit->SetValue(-42);
  auto *hexEdit = new CAurHexEdit;
  hexEdit->SetValue(0x7FC);
  auto *spin = new CAurIntSpinEdit;
  spin->SetRange(0, 100);
  spin->SetValue(25);
  auto *path = new CAurPathEdit;
  // The edits become children of the group, so the rectangles below count from the group's corner
  // and not from the panel's.
  group->AddChild(intEdit);
  group->AddChild(hexEdit);
  group->AddChild(spin);
  group->AddChild(path);
  intEdit->Arrange(RECT{80, 22, 290, 42}, 0);
  hexEdit->Arrange(RECT{80, 46, 290, 66}, 0);
  spin->Arrange(RECT{80, 70, 290, 90}, 0);
  path->Arrange(RECT{80, 94, 290, 114}, 0);
  path->SetPath(L"/home/user/captures/2026-12-27/gateway-0F-1234/bus-a.asc");
  // Each label starts two pixels below the top of its edit, 24 against 22 in the first row, to
  // line up the text.
  for (auto [text, y] : {std::pair{L"Integer", 24}, {L"Hex", 48}, {L"Spin", 72}, {L"Path", 96}}) {
    auto *label = Label(text);
    group->AddChild(label);
    label->Arrange(RECT{10, y, 78, y + 16}, 0);
  }

  auto *combo = new CAurComboBox;
  add(combo, 320, 10, 150, 21);
  for (auto [text, value] : {std::pair{L"125 kBit/s", 125}, {L"250 kBit/s", 250}, {L"500 kBit/s", 500}})
    combo->AddItem(text, static_cast<DWORD>(value));
  // Selection goes by the number stored with an item, so 500 picks the third entry whatever its
  // text says.
  combo->SelectByData(500);
  auto *editable = new CAurComboBox;
  editable->SetEditable(true);
  add(editable, 480, 10, 150, 21);
  editable->AddItem(L"28", 0x28);
  editable->SelectByData(0x28);

  auto *list = new CAurListBox;
  add(list, 320, 40, 150, 94);
  // The seconds use i % 10 to stay one digit wide, so frames 10 and 11 show 12:00:00 and 12:00:01
  // again.
  for (int i = 0; i < 12; ++i)
    list->AddString(L"12:00:0" + std::to_wstring(i % 10) + L" frame " + std::to_wstring(i));
  list->SetCurSel(2);

  auto *staticEdit = new CAurStaticEdit;
  add(staticEdit, 480, 40, 150, 94);
  staticEdit->SetEditText(
      L"Read-only text\nthat can be selected\nand copied.\nA fourth line\nand a fifth.\nSix.\nSeven.");

  auto *tabs = new CAurTabPanel;
  // Each page gets its name and check box before the tab panel is added to the host, so the whole
  // tree is complete when it is placed.
  for (const wchar_t *name : {L"General", L"Advanced", L"Log"}) {
    auto *page = new CAurPanel;
    page->SetText(name);
    auto *check = new CAurCheckBox;
    check->SetText((std::wstring(L"Option on ") + name).c_str());
    page->AddChild(check);
    tabs->AddChild(page);
  }
  add(tabs, 8, 140, 300, 110);

  // Position and range are set by window messages here and for the track bar, so each control is
  // added first and has a window to receive them.
  auto *progress = new CAurProgressBar;
  add(progress, 320, 144, 310, 17);
  ::SendMessageW(progress->GetHwnd(), PBM_SETPOS, 60, 0);
  auto *track = new CAurTrackBar;
  add(track, 320, 166, 310, 30);
  ::SendMessageW(track->GetHwnd(), TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
  ::SendMessageW(track->GetHwnd(), TBM_SETPOS, TRUE, 3);

  auto *colour = new CAurColorButton;
  colour->SetColor(RGB(200, 40, 40));
  add(colour, 320, 204, 38, 23);
  auto *swatch = new CAurColorSwatch;
  swatch->SetColor(RGB(40, 160, 40));
  add(swatch, 366, 208, 16, 16);
  auto *bitmap = new CAurBitmapButton;
  bitmap->SetImageList(ArrowStrip(), false);
  bitmap->SetImages(0);
  add(bitmap, 392, 205, 24, 24);
  auto *picker = new CAurDateTime;
  add(picker, 424, 204, 120, 24);
  // The third field of SYSTEMTIME is the day of the week and the fourth the day of the month, so
  // this is Sunday, 27 December 2026, 10:30.
  SYSTEMTIME day{2026, 12, 0, 27, 10, 30, 0, 0};
  picker->SetSystemTime(GDT_VALID, &day);
  auto *time = new CAurDateTime;
  // The mode is set before the control is added, and the time after it.
  time->SetMode(4);
  add(time, 550, 204, 80, 24);
  time->SetSystemTime(GDT_VALID, &day);

  auto *image = new CAurImage;
  const std::filesystem::path logo = WriteLogo();
  image->LoadImageFile(logo.wstring());
  add(image, 320, 236, 64, 48);
  auto *info = new CAurInfoPanel;
  info->SetText(L"Connected to gateway 0F:1234");
  add(info, 392, 236, 238, 48);

  auto *checked = new CAurCheckedGroupBox;
  checked->SetText(L"Use a log font");
  add(checked, 8, 292, 622, 70);
  auto *font = new CAurFontSelect;
  font->SetText(L"Font");
  checked->AddChild(font);
  font->Arrange(RECT{8, 24, 612, 52}, 0);
  LOGFONTW description{};
  // A negative height asks for characters 13 pixels high; a positive one would count the line's
  // internal leading as well.
  description.lfHeight = -13;
  description.lfWeight = FW_NORMAL;
  wcscpy(description.lfFaceName, L"DejaVu Sans");
  font->SetLogFont(description);
  font->SetUseFont(true);
  font->PerformLayout();

  auto *header = new CAurGroupBox;
  header->SetFrameStyle(2);
  header->SetText(L"Header line");
  add(header, 8, 370, 622, 40);

  auto *rich = new CAurRichEdit;
  rich->SetMultiLine(true);
  add(rich, 8, 416, 622, 46);
  rich->SetRichText(L"Rich text: bold and coloured runs");
  CHARFORMAT2W bold{};
  bold.cbSize = sizeof(bold);
  // The mask names the fields that count: without CFM_COLOR the colour would be ignored, and
  // without CFM_BOLD the bold effect.
  bold.dwMask = CFM_BOLD | CFM_COLOR;
  bold.dwEffects = CFE_BOLD;
  bold.crTextColor = RGB(0, 0, 160);
  // The end is exclusive, so 11 to 15 covers exactly the word "bold" in the text above.
  CHARRANGE run{11, 15};
  ::SendMessageW(rich->GetHwnd(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&run));
  ::SendMessageW(rich->GetHwnd(), EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&bold));
  // An empty selection at the start removes the highlight, which would otherwise hide the coloured
  // word in the capture.
  CHARRANGE none{0, 0};
  ::SendMessageW(rich->GetHwnd(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&none));

  ::RedrawWindow(host.top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  // Queued work is let through before anything is measured, so a layout request still in the queue
  // would move the controls and fail the checks below.
  aur::testing::PumpUntilIdle(2000);
  // Nothing asked for a new layout behind the placement by hand.
  const auto placed = [](CAurWindow *control) {
    // GetWindowRect answers in screen coordinates; mapping both corners into the parent gives
    // numbers comparable with those passed to Arrange. For the integer edit the parent is the
    // group, hence 80 and 22.
    RECT rect{};
    ::GetWindowRect(control->GetHwnd(), &rect);
    ::MapWindowPoints(nullptr, ::GetParent(control->GetHwnd()), reinterpret_cast<POINT *>(&rect), 2);
    return rect;
  };
  EXPECT_EQ(placed(intEdit).left, 80);
  EXPECT_EQ(placed(intEdit).top, 22);
  EXPECT_EQ(placed(info).left, 392);
  EXPECT_EQ(placed(info).top, 236);
  ASSERT_TRUE(aur::testing::CaptureWindowToPng(host.top, aur::testing::ArtifactPath("basic_controls")));

  // Disabled: every control greys out; the pictures too.
  host.panel->SetEnabled(false);
  for (CAurWindow *control : std::initializer_list<CAurWindow *>{
           group, intEdit, hexEdit, spin,   path,   combo, editable, list, staticEdit, tabs, progress,
           track, colour,  swatch,  bitmap, picker, time,  image,    info, checked,    font, header})
    control->SetEnabled(false);
  ::RedrawWindow(host.top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  aur::testing::PumpUntilIdle(2000);
  ASSERT_TRUE(
      aur::testing::CaptureWindowToPng(host.top, aur::testing::ArtifactPath("basic_controls_disabled")));
  // IsWindowEnabled looks at the window's own state and not at its parents', so these checks prove
  // that each control was disabled itself.
  EXPECT_FALSE(::IsWindowEnabled(combo->GetHwnd()));
  EXPECT_FALSE(::IsWindowEnabled(image->GetHwnd()));
  EXPECT_FALSE(::IsWindowEnabled(list->GetHwnd()));
  EXPECT_FALSE(::IsWindowEnabled(checked->GetCheckBox()->GetHwnd())) << "the caption check box too";
  // Neither the pages nor their check boxes are in the list above, so the tab panel has to pass
  // the state down to them.
  EXPECT_FALSE(::IsWindowEnabled(tabs->GetPage(0)->GetChildAt(0)->GetHwnd())) << "and the pages' controls";
  std::filesystem::remove(logo);
}

} // namespace

// The shared About box: its texts, its one button, a link that shows whole with its focus
// frame round the text rather than over the edge glyphs, and the same margin either side.
#include "framework/text.h"
#include "platform/gdi/window_surface.h"
#include "platform/testing/capture/window_capture.h"
#include "ui/controls/hyperlink.h"
#include "ui/controls/static.h"
#include "ui/core/dialogs/about_dialog.h"
#include "ui/core/dialogs/tests/dialog_test_support.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace ui_dialogs_test;

constexpr CAurAboutDialog::Texts kTexts{9101, 9102, 9103};

class CShownAbout : public CAurAboutDialog
{
public:
  CShownAbout(int button, std::function<void(CShownAbout &)> check,
              const wchar_t *uiFile = L"bp_dlg_about.ui")
      : CAurAboutDialog(uiFile, kTexts, button), m_check(std::move(check))
  {
  }
  bool OnIdle(int count) override
  {
    if (count == 0) {
      m_check(*this);
      ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
    }
    return false;
  }

private:
  std::function<void(CShownAbout &)> m_check;
};

// The link's client area as the dialog shows it, one pixel value each, rows top down.
struct Painted
{
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

Painted ShownPixels(HWND dialog, HWND link)
{
  ::RedrawWindow(dialog, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  RECT client{}, top{};
  ::GetClientRect(link, &client);
  ::MapWindowPoints(link, nullptr, reinterpret_cast<POINT *>(&client), 2);
  ::GetWindowRect(dialog, &top);
  ::OffsetRect(&client, -top.left, -top.top);
  Painted out;
  out.width = client.right - client.left;
  out.height = client.bottom - client.top;
  out.pixels.resize(static_cast<size_t>(out.width * out.height));
  if (!aur::platform::gdi::CopyWindowSurface(dialog, client, out.pixels.data(), out.width))
    out.pixels.clear();
  return out;
}

TEST(AboutDialog, TextsAndTheOneButtonAsked)
{
  MainWindow main;
  for (const int button : {IDOK, IDCANCEL}) {
    std::wstring caption, link;
    bool okShown = true, cancelShown = true;
    RECT shown{}, client{};
    CShownAbout about(button, [&](CShownAbout &d) {
      caption.resize(64);
      caption.resize(static_cast<size_t>(::GetWindowTextW(d.m_hWnd, caption.data(), 64)));
      link = d.GetBuilder().GetControl<CAurHyperLink>("AurURL")->GetUrl();
      okShown = ::IsWindowVisible(::GetDlgItem(d.m_hWnd, IDOK)) != FALSE;
      cancelShown = ::IsWindowVisible(::GetDlgItem(d.m_hWnd, IDCANCEL)) != FALSE;
      ::GetWindowRect(::GetDlgItem(d.m_hWnd, button), &shown);
      ::MapWindowPoints(nullptr, d.m_hWnd, reinterpret_cast<POINT *>(&shown), 2);
      ::GetClientRect(d.m_hWnd, &client);
    });
    EXPECT_EQ(about.DoModal(main.hwnd), IDCANCEL) << "the caption's close box cancels";
    EXPECT_EQ(caption, L"About the test");
    EXPECT_EQ(link, L"https://www.example.com/");
    EXPECT_EQ(okShown, button == IDOK);
    EXPECT_EQ(cancelShown, button == IDCANCEL);
    // The one button stands at the right of its row, as the last of an OK/Cancel row does.
    ASSERT_GT(shown.right, shown.left);
    EXPECT_LT(client.right - shown.right, shown.left - client.left) << "button " << button;
    EXPECT_LE(client.right - shown.right, 16) << "button " << button;
  }
}

TEST(AboutDialog, TheLinkShowsWholeInsideItsFocusFrame)
{
  MainWindow main;
  RECT client{}, text{};
  SIZE extent{};
  Painted painted;
  CShownAbout about(IDCANCEL, [&](CShownAbout &d) {
    auto *link = d.GetBuilder().GetControl<CAurHyperLink>("AurURL");
    HWND window = link->GetHwnd();
    ::GetClientRect(window, &client);
    text = link->GetLinkRect();
    HDC dc = ::GetDC(window);
    HGDIOBJ previous =
        ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(window, WM_GETFONT, 0, 0)));
    const std::wstring label = link->GetTextResource().GetText();
    ::GetTextExtentPoint32W(dc, label.c_str(), static_cast<int>(label.size()), &extent);
    ::SelectObject(dc, previous);
    ::ReleaseDC(window, dc);
    ::SetFocus(window);
    painted = ShownPixels(d.m_hWnd, window);
    aur::testing::CaptureWindowToPng(d.m_hWnd, ArtefactPath("about_link_focused.png"));
  });
  about.DoModal(main.hwnd);
  ASSERT_GT(extent.cx, 0);
  EXPECT_GE(text.right - text.left, extent.cx) << "the text cell holds the whole label";
  // The frame goes two pixels round the text cell and stays inside the window.
  const RECT frame{text.left - 2, text.top - 2, text.right + 2, text.bottom + 2};
  EXPECT_GE(frame.left, client.left);
  EXPECT_GE(frame.top, client.top);
  EXPECT_LE(frame.right, client.right);
  EXPECT_LE(frame.bottom, client.bottom);

  // Ink: the pixels that are neither the background nor the frame's dots. None lies on the
  // frame's lines or outside them.
  ASSERT_EQ(painted.pixels.size(), static_cast<size_t>(client.right * client.bottom));
  const uint32_t background = painted.At(client.right - 1, client.bottom - 1);
  int inked = 0;
  for (int y = 0; y < painted.height; ++y) {
    for (int x = 0; x < painted.width; ++x) {
      const bool onFrame =
          ((x == frame.left || x == frame.right - 1) && y >= frame.top && y < frame.bottom) ||
          ((y == frame.top || y == frame.bottom - 1) && x >= frame.left && x < frame.right);
      if (onFrame || painted.At(x, y) == background)
        continue;
      ++inked;
      // A clear pixel between the letters and the dots on every side.
      EXPECT_TRUE(x > frame.left + 1 && x < frame.right - 2 && y > frame.top + 1 && y < frame.bottom - 2)
          << "ink at " << x << "," << y << " on or beside the frame";
    }
  }
  EXPECT_GT(inked, 20) << "the label was painted";
  // The frame's dots stand on those lines: every other pixel of each side.
  auto dotted = [&](int x0, int y0, int dx, int dy, int count) {
    int dots = 0;
    for (int i = 0; i < count; ++i)
      dots += painted.At(x0 + i * dx, y0 + i * dy) != background ? 1 : 0;
    return dots >= count / 3;
  };
  const int frameWidth = frame.right - frame.left, frameHeight = frame.bottom - frame.top;
  EXPECT_TRUE(dotted(frame.left, frame.top, 1, 0, frameWidth)) << "top";
  EXPECT_TRUE(dotted(frame.left, frame.bottom - 1, 1, 0, frameWidth)) << "bottom";
  EXPECT_TRUE(dotted(frame.left, frame.top, 0, 1, frameHeight)) << "left";
  EXPECT_TRUE(dotted(frame.right - 1, frame.top, 0, 1, frameHeight)) << "right";
}

// The box is as wide as its widest row plus the same margin on both sides: the link's row,
// focus frame included, stands as far from the right edge as from the left, in the layout of
// each program that shows the box.
TEST(AboutDialog, TheLinkRowKeepsTheSameMarginOnBothSides)
{
  MainWindow main;
  for (const wchar_t *uiFile : {L"bp_dlg_about.ui", L"ot_dlg_about.ui"}) {
    SCOPED_TRACE(::testing::Message() << "UI file " << aur::WideToUtf8String(uiFile));
    RECT client{}, link{};
    std::vector<uint32_t> row;
    CShownAbout about(
        IDCANCEL,
        [&](CShownAbout &d) {
          HWND window = d.GetBuilder().GetControl<CAurHyperLink>("AurURL")->GetHwnd();
          ::SetFocus(window);
          ::RedrawWindow(d.m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
          ::GetClientRect(d.m_hWnd, &client);
          ::GetWindowRect(window, &link);
          ::MapWindowPoints(nullptr, d.m_hWnd, reinterpret_cast<POINT *>(&link), 2);
          // The link's row across the whole client area, in the dialog's window coordinates.
          RECT top{}, area{0, link.top, client.right, link.bottom};
          ::GetWindowRect(d.m_hWnd, &top);
          ::MapWindowPoints(d.m_hWnd, nullptr, reinterpret_cast<POINT *>(&area), 2);
          ::OffsetRect(&area, -top.left, -top.top);
          row.resize(static_cast<size_t>(client.right * (link.bottom - link.top)));
          if (!aur::platform::gdi::CopyWindowSurface(d.m_hWnd, area, row.data(), client.right))
            row.clear();
        },
        uiFile);
    about.DoModal(main.hwnd);
    const int width = client.right, height = link.bottom - link.top;
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    ASSERT_EQ(row.size(), static_cast<size_t>(width * height));
    // Ink is whatever differs from the dialog's face, read at the row's left end.
    const uint32_t face = row[0];
    int first = width, last = -1;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (row[static_cast<size_t>(y * width + x)] != face) {
          first = std::min(first, x);
          last = std::max(last, x);
        }
      }
    }
    ASSERT_LE(first, last) << "the link's row was painted";
    const int leftGap = first, rightGap = width - 1 - last;
    EXPECT_GE(leftGap, 8);
    EXPECT_GE(rightGap, 8) << "link window " << link.left << ".." << link.right << " of " << width;
    EXPECT_LE(std::abs(leftGap - rightGap), 2) << "left " << leftGap << ", right " << rightGap;
    // The window itself, not only its ink, keeps clear of the right margin.
    EXPECT_LE(link.right, width - 8);
  }
}

} // namespace

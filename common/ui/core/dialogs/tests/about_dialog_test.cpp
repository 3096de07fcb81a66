// The shared About box: its texts, its one button, and a link that shows whole, its focus
// frame round the text rather than over the edge glyphs.
#include "platform/testing/capture/window_capture.h"
#include "ui/controls/hyperlink.h"
#include "ui/controls/static.h"
#include "ui/core/dialogs/about_dialog.h"
#include "ui/core/dialogs/tests/dialog_test_support.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace ui_dialogs_test;

constexpr CAurAboutDialog::Texts kTexts{9101, 9102, 9103};

class CShownAbout : public CAurAboutDialog
{
public:
  CShownAbout(int button, std::function<void(CShownAbout &)> check)
      : CAurAboutDialog(L"bp_dlg_about.ui", kTexts, button), m_check(std::move(check))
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

// The link's client area as it paints itself, one COLORREF a pixel, rows top down.
struct Painted
{
  int width = 0, height = 0;
  std::vector<COLORREF> pixels;
  COLORREF At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

Painted PaintLink(HWND link)
{
  RECT client{};
  ::GetClientRect(link, &client);
  Painted out;
  out.width = client.right;
  out.height = client.bottom;
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = out.width;
  info.bmiHeader.biHeight = -out.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void *bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap) {
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::SendMessageW(link, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT | PRF_ERASEBKGND);
    ::GdiFlush();
    const auto *row = static_cast<const uint32_t *>(bits);
    for (int i = 0; i < out.width * out.height; ++i)
      out.pixels.push_back(RGB((row[i] >> 16) & 0xFF, (row[i] >> 8) & 0xFF, row[i] & 0xFF));
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
  }
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  return out;
}

TEST(AboutDialog, TextsAndTheOneButtonAsked)
{
  MainWindow main;
  for (const int button : {IDOK, IDCANCEL}) {
    std::wstring caption, link;
    bool okShown = true, cancelShown = true;
    CShownAbout about(button, [&](CShownAbout &d) {
      caption.resize(64);
      caption.resize(static_cast<size_t>(::GetWindowTextW(d.m_hWnd, caption.data(), 64)));
      link = d.GetBuilder().GetControl<CAurHyperLink>("AurURL")->GetUrl();
      okShown = ::IsWindowVisible(::GetDlgItem(d.m_hWnd, IDOK)) != FALSE;
      cancelShown = ::IsWindowVisible(::GetDlgItem(d.m_hWnd, IDCANCEL)) != FALSE;
    });
    EXPECT_EQ(about.DoModal(main.hwnd), IDCANCEL) << "the caption's close box cancels";
    EXPECT_EQ(caption, L"About the test");
    EXPECT_EQ(link, L"https://www.example.com/");
    EXPECT_EQ(okShown, button == IDOK);
    EXPECT_EQ(cancelShown, button == IDCANCEL);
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
    painted = PaintLink(window);
    aur::testing::CaptureWindowToPng(d.m_hWnd, ArtefactPath("about_link_focused.png"));
  });
  about.DoModal(main.hwnd);
  ASSERT_GT(extent.cx, 0);
  EXPECT_GE(text.right - text.left, extent.cx) << "the text cell holds the whole label";
  // The frame goes one pixel round the text cell and stays inside the window.
  const RECT frame{text.left - 1, text.top - 1, text.right + 1, text.bottom + 1};
  EXPECT_GE(frame.left, client.left);
  EXPECT_GE(frame.top, client.top);
  EXPECT_LE(frame.right, client.right);
  EXPECT_LE(frame.bottom, client.bottom);

  // Ink: the pixels that are neither the background nor the frame's dots. None lies on the
  // frame's lines or outside them.
  ASSERT_EQ(painted.pixels.size(), static_cast<size_t>(client.right * client.bottom));
  const COLORREF background = painted.At(client.right - 1, client.bottom - 1);
  int inked = 0;
  for (int y = 0; y < painted.height; ++y) {
    for (int x = 0; x < painted.width; ++x) {
      const bool onFrame =
          ((x == frame.left || x == frame.right - 1) && y >= frame.top && y < frame.bottom) ||
          ((y == frame.top || y == frame.bottom - 1) && x >= frame.left && x < frame.right);
      if (onFrame || painted.At(x, y) == background)
        continue;
      ++inked;
      EXPECT_TRUE(x > frame.left && x < frame.right - 1 && y > frame.top && y < frame.bottom - 1)
          << "ink at " << x << "," << y << " outside the frame's inside";
    }
  }
  EXPECT_GT(inked, 20) << "the label was painted";
}

} // namespace

// A 32-bit DIB section in a memory DC to draw into and read back, and a fixture that checks
// GDI objects are not leaked: for every test that reads pixels.
#pragma once

#include "platform/gdi/dib_section.h"
#include "platform/gdi/gdi_object.h"
#include "platform/gdi/png_codec.h"
#include "windows.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace aur::test {

// Every test leaves as many GDI objects behind as it found.
class GdiTest : public ::testing::Test
{
protected:
  void SetUp() override { m_objects = aur::platform::GdiObjectCount(); }
  void TearDown() override { EXPECT_EQ(aur::platform::GdiObjectCount(), m_objects) << "GDI objects leaked"; }

private:
  size_t m_objects{0};
};

// Selects an object into a DC for one scope and deletes it afterwards.
class Selected
{
public:
  Selected(HDC dc, HGDIOBJ object) : m_dc(dc), m_object(object), m_previous(SelectObject(dc, object)) {}
  ~Selected()
  {
    SelectObject(m_dc, m_previous);
    DeleteObject(m_object);
  }
  Selected(const Selected &) = delete;
  Selected &operator=(const Selected &) = delete;

private:
  HDC m_dc;
  HGDIOBJ m_object;
  HGDIOBJ m_previous;
};

class Canvas
{
public:
  Canvas(int width, int height, COLORREF fill = RGB(255, 255, 255)) : m_width(width), m_height(height)
  {
    m_dc = CreateCompatibleDC(nullptr);
    m_bitmap =
        aur::platform::gdi::CreateTopDownDibSection(m_dc, width, height, reinterpret_cast<void **>(&m_bits));
    m_previous = SelectObject(m_dc, m_bitmap);
    Clear(fill);
  }
  ~Canvas()
  {
    SelectObject(m_dc, m_previous);
    DeleteObject(m_bitmap);
    DeleteDC(m_dc);
  }
  Canvas(const Canvas &) = delete;
  Canvas &operator=(const Canvas &) = delete;

  HDC dc() const { return m_dc; }
  HBITMAP bitmap() const { return m_bitmap; }
  int width() const { return m_width; }
  int height() const { return m_height; }

  void Clear(COLORREF c)
  {
    for (int i = 0; i < m_width * m_height; ++i)
      m_bits[i] = Pixel(c);
  }
  // The colour at (x, y), alpha ignored.
  COLORREF At(int x, int y) const
  {
    const uint32_t v = m_bits[y * m_width + x];
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  }
  uint32_t Raw(int x, int y) const { return m_bits[y * m_width + x]; }
  void SetRaw(int x, int y, uint32_t v) { m_bits[y * m_width + x] = v; }
  static uint32_t Pixel(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

  // Pixels of colour c inside the rectangle.
  int Count(COLORREF c, RECT r) const
  {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        n += At(x, y) == c;
    return n;
  }
  int Count(COLORREF c) const { return Count(c, RECT{0, 0, m_width, m_height}); }
  // The bounding box of the pixels that are not colour c.
  RECT InkBox(COLORREF background) const
  {
    RECT box{m_width, m_height, 0, 0};
    for (int y = 0; y < m_height; ++y)
      for (int x = 0; x < m_width; ++x)
        if (At(x, y) != background) {
          box.left = std::min<LONG>(box.left, x);
          box.top = std::min<LONG>(box.top, y);
          box.right = std::max<LONG>(box.right, x + 1);
          box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    return box;
  }
  // A picture of the rows as text, one character per pixel, for readable failures.
  std::string Picture(RECT r, COLORREF ink) const
  {
    std::string s;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x)
        s += At(x, y) == ink ? '#' : '.';
      s += '\n';
    }
    return s;
  }

  // Keeps a PNG of the drawing in the build folder's gdi-artifacts for a look.
  void Keep(const std::string &name) const
  {
    const char *root = getenv("AUR_BINARY_DIR");
    const std::filesystem::path dir = std::filesystem::path(root ? root : ".") / "gdi-artifacts";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    EXPECT_TRUE(aur::platform::gdi::SaveBitmapAsPng(m_bitmap, (dir / (name + ".png")).string()));
  }

private:
  int m_width;
  int m_height;
  HDC m_dc{nullptr};
  HBITMAP m_bitmap{nullptr};
  HGDIOBJ m_previous{nullptr};
  uint32_t *m_bits{nullptr};
};

} // namespace aur::test

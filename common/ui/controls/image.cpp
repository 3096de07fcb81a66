/*
 * Shows a bitmap, else an icon, else grey text, centred in its window. The load and attach methods
 * each build a fresh Holder and pass it to Replace, which swaps it in, asks for a new measure and
 * repaints. Painting goes from Paint through Compose, which lays the background and applies the
 * opacity, to DrawContent, which chooses the content and fits a bitmap to the area; a disabled
 * picture goes through DrawGreyed. DrawImagePart is a separate way in that draws a piece of the
 * bitmap unscaled into a caller's device context.
 */
#include "ui/controls/image.h"

#include "framework/string_resource.h"
#include "ui/core/back_buffer.h"
#include "ui/core/bitmap_processor.h"
#include "ui/core/theme.h"

#include <algorithm>

namespace {

constexpr int kKeyBitmap = 11;
constexpr int kKeyCheckerboard = 24;
constexpr COLORREF kGreyKey = RGB(0, 255, 255);

} // namespace

ATL::CWndClassInfo &CAurImage::GetWndClassInfo()
{
  static ATL::CWndClassInfo info =
      AurWindowClassInfo(L"AurImage", CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, COLOR_BTNFACE);
  return info;
}

CAurImage::CAurImage()
{
  SetPreferredWidth(0);
  SetPreferredHeight(0);
  SetTabStop(false);
}

CAurImage::~CAurImage() = default;

bool CAurImage::GetIntProperty(int key, int *value)
{
  // Both keys can be set but not read back; value is left untouched.
  if (key == kKeyBitmap || key == kKeyCheckerboard)
    return false;
  return BaseImpl::GetIntProperty(key, value);
}

bool CAurImage::SetIntProperty(int key, int value)
{
  switch (key) {
  case kKeyBitmap:
    // The value is a bitmap resource id in the toolkit's resource module.
    LoadImageResource(aur::GetResourceInstance(), static_cast<UINT>(value));
    return true;
  case kKeyCheckerboard:
    SetCheckerboard(value != 0);
    return true;
  default:
    return BaseImpl::SetIntProperty(key, value);
  }
}

HWND CAurImage::CreateNativeWindow(HWND parent)
{
  return BaseImpl::Create(parent, ATL::_U_RECT(static_cast<LPRECT>(nullptr)), nullptr, m_style, m_exStyle,
                          0U);
}

void CAurImage::OnIconChanged()
{
  // Measure takes the natural size from the icon when there is no picture, so a new icon can
  // change the layout.
  SetFlag(kAurWindowNeedsMeasure, true);
  Repaint();
}

void CAurImage::Repaint()
{
  if (::IsWindow(m_hWnd))
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CAurImage::SetKeyColor(COLORREF colour)
{
  if (colour == m_keyColour)
    return;
  m_keyColour = colour;
  Repaint();
}

void CAurImage::SetCheckerboard(bool on)
{
  if (on == m_checkerboard)
    return;
  m_checkerboard = on;
  Repaint();
}

void CAurImage::SetOpacity(int opacity)
{
  // Clamped before the comparison, so 300 on a fully opaque image counts as no change. Compose
  // depends on the range: exactly 255 skips the blending layer, and the cast to UINT needs a value
  // that is not negative.
  opacity = std::clamp(opacity, 0, 255);
  if (opacity == m_opacity)
    return;
  m_opacity = opacity;
  Repaint();
}

void CAurImage::SetIconSize(SIZE size)
{
  if (size.cx == m_iconSize.cx && size.cy == m_iconSize.cy)
    return;
  m_iconSize = size;
  Repaint();
}

void CAurImage::SetShrinkOnly(int on)
{
  if (on == m_shrinkOnly)
    return;
  m_shrinkOnly = on;
  Repaint();
}

// Takes ownership of the holder and destroys the previous one. The loaders pass their holder on
// even when loading failed, so a failed load removes the old picture instead of leaving it on
// show.
void CAurImage::Replace(std::unique_ptr<Holder> holder)
{
  m_image = std::move(holder);
  SetFlag(kAurWindowNeedsMeasure, true);
  Repaint();
}

void CAurImage::LoadImageResource(HINSTANCE module, UINT id)
{
  auto holder = std::make_unique<Holder>();
  // Zero sizes without LR_DEFAULTSIZE keep the resource's own size. LR_CREATEDIBSECTION gives a
  // DIB section instead of a bitmap converted to the display's format.
  if (HANDLE bitmap = ::LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION))
    holder->image.Attach(static_cast<HBITMAP>(bitmap));
  Replace(std::move(holder));
}

void CAurImage::LoadImageFile(const aur::tstring &path)
{
  auto holder = std::make_unique<Holder>();
  holder->image.Load(path.c_str());
  Replace(std::move(holder));
}

void CAurImage::LoadImageStreamResource(HINSTANCE module, LPCWSTR name, LPCWSTR type)
{
  // Decoded at once into the holder's own bitmap: nothing keeps the resource data afterwards.
  auto holder = std::make_unique<Holder>();
  if (HRSRC found = ::FindResourceW(module, name, type)) {
    HGLOBAL loaded = ::LoadResource(module, found);
    // The locked pointer refers to memory of the module, so there is nothing to unlock or free.
    const void *data = loaded ? ::LockResource(loaded) : nullptr;
    const DWORD size = ::SizeofResource(module, found);
    if (data && size)
      holder->image.LoadFromMemory(data, size);
  }
  Replace(std::move(holder));
}

void CAurImage::AttachBitmap(HBITMAP bitmap)
{
  auto holder = std::make_unique<Holder>();
  // Attach takes the handle over without copying it, so the caller must not delete the bitmap
  // afterwards.
  holder->image.Attach(bitmap);
  Replace(std::move(holder));
}

void CAurImage::AttachSharedBitmap(HBITMAP bitmap)
{
  auto holder = std::make_unique<Holder>();
  holder->image.Attach(bitmap);
  // The picture is drawn from the caller's own handle, not from a copy, so that bitmap must stay
  // valid while it is shown.
  holder->shared = true;
  Replace(std::move(holder));
}

void CAurImage::ClearImage()
{
  // With the picture gone, painting and measuring fall back to the icon, and painting then to the
  // text.
  m_image.reset();
  SetFlag(kAurWindowNeedsMeasure, true);
  Repaint();
}

HBITMAP CAurImage::GetBitmap() const
{
  // The handle is lent, not copied; the caller must not delete it or keep it past the next change
  // of picture.
  return HasPicture() ? static_cast<HBITMAP>(m_image->image) : nullptr;
}

SIZE CAurImage::IconDrawSize()
{
  // A size of 0 by 0 stands for the icon's own size. One dimension other than zero is enough for
  // the set size to be used as it is.
  if (m_iconSize.cx != 0 || m_iconSize.cy != 0)
    return m_iconSize;
  return m_icon.GetSize();
}

void CAurImage::Measure()
{
  CAurWindow::Measure();
  SIZE natural{0, 0};
  if (HasPicture())
    natural = SIZE{m_image->image.GetWidth(), m_image->image.GetHeight()};
  else if (m_icon.GetHandle())
    natural = IconDrawSize();
  // A preferred dimension of 0 means natural size, decided separately for width and height. With a
  // preferred width of 100 and height of 0, a 64 by 48 picture keeps the width from the base class
  // and gets a height of 48. Text adds nothing to the natural size.
  if (m_preferredWidth == 0)
    m_desiredWidth = natural.cx;
  if (m_preferredHeight == 0)
    m_desiredHeight = natural.cy;
}

void CAurImage::FitPicture(int width, int height, RECT &placed) const
{
  const int w = HasPicture() ? m_image->image.GetWidth() : 0;
  const int h = HasPicture() ? m_image->image.GetHeight() : 0;
  int dw = w;
  int dh = h;
  const bool same = w == width && h == height;
  // With m_shrinkOnly set, a picture that already fits keeps its size; otherwise smaller pictures
  // are enlarged too.
  const bool fits = m_shrinkOnly && w <= width && h <= height;
  if (!same && !fits && w > 0 && h > 0) {
    // The smaller of the two ratios decides, so the whole picture fits the rectangle.
    if (static_cast<int64_t>(width) * h <= static_cast<int64_t>(height) * w) {
      // A 200 by 100 picture in a 100 by 100 area compares 100 * 100 with 100 * 200, so the width
      // decides: dw = 100 and dh = 100 * 100 / 200 = 50. The products are taken in 64 bits so that
      // large sizes do not overflow.
      dw = width;
      dh = static_cast<int>(static_cast<int64_t>(h) * width / w);
    } else {
      dh = height;
      dw = static_cast<int>(static_cast<int64_t>(w) * height / h);
    }
  }
  // Centred relative to 0,0, so the area being filled has to start at the origin. The example
  // above lands at 0,25 to 100,75; without a picture the result is an empty rectangle.
  placed.left = (width - dw) / 2;
  placed.top = (height - dh) / 2;
  placed.right = placed.left + dw;
  placed.bottom = placed.top + dh;
}

void CAurImage::PaintBackground(HDC dc, const RECT &rect)
{
  const COLORREF colour = GetEffectiveBackgroundColor();
  // The checkerboard comes before a themed background, and that before the plain colour. The stock
  // DC brush takes its colour from the device context, so no brush has to be created or deleted.
  if (m_checkerboard) {
    ::SetDCBrushColor(dc, colour);
    ::FillRect(dc, &rect, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
    ::SetDCBrushColor(dc, RGB(0xC0, 0xC0, 0xC0));
    // Cells whose column and row add up to an even number turn grey: those at 0,0 and 8,8 do, the
    // one at 8,0 keeps the background colour.
    for (int y = 0; y < rect.bottom; y += 8)
      for (int x = 0; x < rect.right; x += 8)
        if (((x / 8) + (y / 8)) % 2 == 0) {
          RECT cell{x, y, x + 8, y + 8};
          ::FillRect(dc, &cell, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
        }
    return;
  }
  if (HasThemeBackground() && CAurTheme::Instance().IsAppThemed()) {
    // The parent paints its own background into the area, so the image seems to sit directly on
    // it.
    CAurTheme::Instance().DrawThemeParentBackground(m_hWnd, dc, &rect);
    return;
  }
  ::SetDCBrushColor(dc, colour);
  ::FillRect(dc, &rect, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
}

void CAurImage::DrawPicture(HDC dc, const RECT &destination, const RECT &source, bool scaled)
{
  const ATL::CImage &image = m_image->image;
  const int dx = destination.left, dy = destination.top;
  const int dw = destination.right - destination.left, dh = destination.bottom - destination.top;
  const int sx = source.left, sy = source.top;
  const int sw = source.right - source.left, sh = source.bottom - source.top;
  // m_keyColour is also a mode switch: two special values choose a drawing method, and other
  // values are a real transparent colour.
  if (m_keyColour == kOwnMeans) {
    image.Draw(dc, dx, dy, dw, dh, sx, sy, sw, sh);
  } else if (m_keyColour == kOwnSize) {
    // Copied at its own scale: the region of the drawn size, cut to the picture.
    const int w = std::min(dw, image.GetWidth() - sx);
    // Starting 10 pixels into a picture 50 high, at most 40 rows are left, even for a destination
    // of 60. AlphaBlend fails when the source rectangle reaches outside the bitmap.
    const int h = std::min(dh, image.GetHeight() - sy);
    if (w > 0 && h > 0)
      image.AlphaBlend(dc, dx, dy, w, h, sx, sy, w, h);
  } else if (image.HasAlphaChannel()) {
    // A picture with its own alpha is blended by it: a key colour would show its clear pixels
    // as black.
    image.Draw(dc, dx, dy, scaled ? dw : sw, scaled ? dh : sh, sx, sy, sw, sh);
  } else if (scaled) {
    // Pixels of exactly the key colour are left out, so the background shows through.
    image.TransparentBlt(dc, dx, dy, dw, dh, sx, sy, sw, sh, m_keyColour);
  } else {
    // Unscaled, the source size is used on both sides, and the destination gives just the corner.
    image.TransparentBlt(dc, dx, dy, sw, sh, sx, sy, sw, sh, m_keyColour);
  }
}

void CAurImage::DrawGreyed(HDC dc, const RECT &destination, const RECT &source, bool scaled)
{
  // Drawn over the grey key into a buffer of its own, turned grey and lighter, and laid over
  // the background without the key: the disabled look of the toolkit's pictures.
  const int dw = destination.right - destination.left, dh = destination.bottom - destination.top;
  CBackBuffer buffer;
  if (dw <= 0 || dh <= 0 || !buffer.Create(dc, dw, dh))
    return;
  RECT all{0, 0, dw, dh};
  ::SetDCBrushColor(buffer.GetDC(), kGreyKey);
  ::FillRect(buffer.GetDC(), &all, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
  // The buffer starts at 0,0, so the picture is drawn to its full area and not to the original
  // destination.
  DrawPicture(buffer.GetDC(), all, source, scaled);
  // Detach hands the bitmap to this method, which deletes it at the end whether or not the
  // processing worked.
  HBITMAP drawn = buffer.Detach();
  BmpUtils::CGrayScaleProcessor grey;
  BmpUtils::CLuminanceProcessor lighter(600);
  WTL::CBitmap result;
  if (BmpUtils::ProcessBitmap(result, drawn, {&grey, &lighter})) {
    // Inside this block source is a memory device context and hides the rectangle parameter of the
    // same name.
    HDC source = ::CreateCompatibleDC(dc);
    // The old bitmap is selected back before the context is deleted, so that result is free when
    // its destructor runs.
    HGDIOBJ old = ::SelectObject(source, result);
    ::TransparentBlt(dc, destination.left, destination.top, dw, dh, source, 0, 0, dw, dh, kGreyKey);
    ::SelectObject(source, old);
    ::DeleteDC(source);
  }
  ::DeleteObject(drawn);
}

void CAurImage::DrawContent(HDC dc, const RECT &rect)
{
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (HasPicture()) {
    const int w = m_image->image.GetWidth(), h = m_image->image.GetHeight();
    // An empty picture ends the drawing here; the icon and text are not tried in its place.
    if (w < 1 || h < 1)
      return;
    RECT placed{};
    FitPicture(width, height, placed);
    // HALFTONE averages source pixels when shrinking, which keeps detail that other modes drop.
    // The caller's mode is put back afterwards.
    const int mode = ::SetStretchBltMode(dc, HALFTONE);
    // For kOwnSize the source is as large as the placed area, so pixels are copied one to one. A
    // 200 by 100 picture placed at 100 by 50 then shows its top left 100 by 50 pixels instead of a
    // reduced whole.
    const RECT source{0, 0, m_keyColour == kOwnSize ? placed.right - placed.left : w,
                      m_keyColour == kOwnSize ? placed.bottom - placed.top : h};
    if (IsEnabled())
      DrawPicture(dc, placed, source, true);
    else
      DrawGreyed(dc, placed, source, true);
    ::SetStretchBltMode(dc, mode);
    return;
  }
  if (HICON icon = m_icon.GetHandle()) {
    // An icon larger than the area gets negative offsets and is cut evenly on opposite sides.
    const SIZE size = IconDrawSize();
    const int mode = ::SetBkMode(dc, TRANSPARENT);
    ::DrawIconEx(dc, (width - size.cx) / 2, (height - size.cy) / 2, icon, size.cx, size.cy, 0, nullptr,
                 DI_NORMAL);
    ::SetBkMode(dc, mode);
    return;
  }
  const aur::tstring &text = m_text.GetText();
  if (text.empty())
    return;
  // Saving the whole state lets one RestoreDC undo the font, background mode and text colour.
  const int saved = ::SaveDC(dc);
  ::SelectObject(dc, m_font.GetHandle());
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(COLOR_GRAYTEXT));
  RECT area = rect;
  ::DrawTextW(dc, text.c_str(), -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  ::RestoreDC(dc, saved);
}

void CAurImage::Compose(HDC dc, const RECT &rect)
{
  PaintBackground(dc, rect);
  if (m_opacity == 255) {
    DrawContent(dc, rect);
    return;
  }
  // The layer holds background and content together. Blended over the same background, background
  // pixels mix with themselves and stay as they are, so just the content appears to fade.
  CAlphaBackBuffer layer(static_cast<UINT>(m_opacity));
  // Without a layer the background already painted stays, with no content on it.
  if (!layer.Create(dc, rect.right - rect.left, rect.bottom - rect.top))
    return;
  PaintBackground(layer.GetDC(), rect);
  DrawContent(layer.GetDC(), rect);
  layer.DrawAlpha(dc, 0, 0);
}

void CAurImage::Paint(HDC dc)
{
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  // The image is composed off screen and copied in one step, so the cleared background does not
  // flicker.
  CBackBuffer buffer;
  if (!buffer.Create(dc, client.right, client.bottom))
    return;
  Compose(buffer.GetDC(), client);
  buffer.Draw(dc, 0, 0);
}

void CAurImage::DrawImagePart(HDC dc, const RECT &rect, const RECT &source)
{
  PaintBackground(dc, rect);
  const int sw = source.right - source.left, sh = source.bottom - source.top;
  if (!HasPicture() || sw < 1 || sh < 1)
    return;
  // A 32 by 32 part in the rectangle 10,10 to 110,60 starts at x = 10 + (100 - 32) / 2 = 44 and y
  // = 10 + (50 - 32) / 2 = 19. The part is not fitted, and the enabled state is not consulted.
  const int x = rect.left + (rect.right - rect.left - sw) / 2;
  const int y = rect.top + (rect.bottom - rect.top - sh) / 2;
  const RECT destination{x, y, x + sw, y + sh};
  if (m_opacity == 255) {
    DrawPicture(dc, destination, source, false);
    return;
  }
  CAlphaBackBuffer layer(static_cast<UINT>(m_opacity));
  if (!layer.Create(dc, rect.right - rect.left, rect.bottom - rect.top))
    return;
  PaintBackground(layer.GetDC(), rect);
  DrawPicture(layer.GetDC(), destination, source, false);
  layer.DrawAlpha(dc, 0, 0);
}

LRESULT CAurImage::OnPaint(UINT, WPARAM, LPARAM, BOOL &)
{
  PAINTSTRUCT ps{};
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  Paint(dc);
  ::EndPaint(m_hWnd, &ps);
  return 0;
}

LRESULT CAurImage::OnPrintClient(UINT, WPARAM wParam, LPARAM, BOOL &)
{
  Paint(reinterpret_cast<HDC>(wParam));
  return 0;
}

LRESULT CAurImage::OnEnable(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
  // DrawContent picks the normal or greyed picture by the enabled state, so a change needs a
  // repaint. Clearing bHandled lets the message travel on.
  Repaint();
  bHandled = FALSE;
  return 0;
}

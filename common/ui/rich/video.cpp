/*
 * Shows a media file in a window. A MediaPlayer decodes it and posts messages about new frames and
 * events; painting then fetches the latest frame, blends the overlay into a copy and stretches it
 * to fit. SetFileName replaces the whole player, while volume, balance, rate and clock are kept by
 * the window and handed to the next one. Without a playable file m_player is null: playback calls
 * do nothing to it, and duration and position read zero. An attached transport bar is told of
 * state and position changes after the player has acted.
 */
#include "ui/rich/video.h"

#include "framework/string_resource.h"
#include "framework/text.h"
#include "platform/gdi/dib_section.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <gst/gst.h>
#include <shlwapi.h>
#include <vector>

namespace {

// The shared drawing resources of every video window, made by the first one.
struct SharedLook
{
  CAurIcon warning;
  COLORREF boxFill = 0;
  COLORREF boxOutline = 0;
  // Set at the end of the first window's constructor. Later windows skip the loading and share the
  // icon and the colours as they were then.
  bool ready = false;
};

SharedLook &Look()
{
  static SharedLook look;
  return look;
}

// Brightens the button colour and keeps its hue by growing the channels in proportion to the
// largest one. (200, 100, 50) has m = 200 and an increment of 35, which gives (235, 118, 59).
// Above 220 the increment shrinks to 255 - m, so 240 ends at 255. Screens with 8 bits or fewer
// keep the plain colour.
COLORREF LightenedButtonFace()
{
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  HDC screen = ::GetWindowDC(nullptr);
  const int bits = screen ? ::GetDeviceCaps(screen, BITSPIXEL) : 32;
  if (screen)
    ::ReleaseDC(nullptr, screen);
  if (bits <= 8)
    return face;
  const int r = GetRValue(face), g = GetGValue(face), b = GetBValue(face);
  const int m = std::max({r, g, b});
  const int increment = m > 220 ? 255 - m : 35;
  // Black has no largest channel to scale by, and c / m below would divide by zero.
  if (m == 0)
    return RGB(increment, increment, increment);
  auto grow = [&](int c) { return std::min(255, c + static_cast<int>(increment * (double(c) / m) + 0.5)); };
  return RGB(grow(r), grow(g), grow(b));
}

} // namespace

ATL::CWndClassInfo &CAurVideo::GetWndClassInfo()
{
  static ATL::CWndClassInfo info =
      AurWindowClassInfo(L"AurVideo", CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, COLOR_WINDOW);
  return info;
}

CAurVideo::CAurVideo()
{
  SharedLook &look = Look();
  if (!look.ready) {
    look.warning.LoadSystemIcon(32515, 0, 0);
    look.boxFill = LightenedButtonFace();
    look.boxOutline = ::ColorAdjustLuma(look.boxFill, -300, TRUE);
    look.ready = true;
  }
}

CAurVideo::~CAurVideo()
{
  // The player goes first, while the window still holds its reference to the clock.
  m_player.reset();
  if (m_clock)
    gst_object_unref(m_clock);
  if (m_overlay)
    ::DeleteObject(m_overlay);
}

HWND CAurVideo::CreateNativeWindow(HWND parent)
{
  HWND window = BaseImpl::Create(parent, ATL::_U_RECT(static_cast<LPRECT>(nullptr)), nullptr,
                                 m_style | WS_CLIPCHILDREN, m_exStyle, 0U);
  // A player made before the window posts to it from now on.
  if (window && m_opened && m_player) {
    // The name is copied and the member cleared because SetFileName returns at once for an
    // unchanged name. The call then builds a new player with the window's handle and raises
    // FileChanged once more.
    const aur::tstring name = m_fileName;
    m_fileName.clear();
    SetFileName(name.c_str());
  }
  return window;
}

// The picture's natural size replaces the base class's size, the bar's 22 pixels are added, and
// the preferred size is the lower limit. A 320 x 240 picture with the bar and a preferred width of
// 400 asks for 400 x 262.
void CAurVideo::Measure()
{
  CAurWindow::Measure();
  SIZE size = GetDesiredSize();
  if (m_hasVideo && m_naturalSize.cx > 0 && m_naturalSize.cy > 0)
    size = m_naturalSize;
  if (m_control && m_showControls)
    size.cy += 22;
  SetDesiredSize(std::max<int>(size.cx, GetPreferredWidth()), std::max<int>(size.cy, m_preferredHeight));
}

// --- Opening

void CAurVideo::SetFileName(const wchar_t *fileName)
{
  // Null counts as the empty name, which closes the current file. An unchanged name is ignored, so
  // a file that failed is not tried again until another name has been set.
  const aur::tstring name = fileName ? fileName : L"";
  if (name == m_fileName)
    return;
  m_messageText.clear();
  m_fileName = name;
  m_opened = false;
  m_hasVideo = false;
  m_frameRate = 0.0;
  m_naturalSize = SIZE{};
  // The old player is stopped and dropped before a new one is made. With the fields cleared above,
  // a failure further down leaves no picture size or frame rate of the earlier file behind.
  if (m_player)
    m_player->Stop(kStateWaitMs);
  m_player.reset();
  if (!m_fileName.empty()) {
    std::error_code error;
    // The error_code overload returns false on trouble where the other one would throw. The
    // system's text loses its line end so that PaintMessage can centre it as a single line.
    if (!std::filesystem::is_regular_file(std::filesystem::path(aur::WideToUtf8String(m_fileName)), error)) {
      m_messageText = aur::WithoutLineEnd(aur::FormatWin32Error(ERROR_FILE_NOT_FOUND));
    } else {
      m_player = std::make_unique<aur::media::MediaPlayer>(m_hWnd, WM_AUR_VIDEO_EVENT, WM_AUR_VIDEO_FRAME);
      // The clock goes in before Open; volume, balance and rate follow once the file is open.
      if (m_clock)
        m_player->SetClock(m_clock);
      const aur::media::OpenResult result = m_player->Open(m_fileName);
      if (!result.opened) {
        // The line break makes PaintMessage choose its multi-line layout.
        m_messageText = L"This file cannot be played.\n" + aur::Utf8ToWide(result.error);
        m_player.reset();
      } else {
        m_opened = true;
        m_hasVideo = result.hasVideo;
        m_naturalSize = SIZE{result.naturalWidth, result.naturalHeight};
        m_frameRate = m_player->FrameRate();
        m_player->SetVolume(m_volume);
        m_player->SetBalance(m_balance);
        if (std::fabs(m_rate - 1.0) > 0.001)
          m_player->SetRate(m_rate);
      }
    }
  }
  if (::IsWindow(m_hWnd)) {
    UpdateVideoWindow();
    if (m_control && m_showControls)
      m_control->Reset();
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
  }
  if (m_control)
    m_control->UpdateState();
  // Raised last, so a handler can already ask CanPlay or read the message text. It is raised for a
  // failed open and for closing a file too.
  FileChanged.Raise(CWin32Args(this));
}

bool CAurVideo::CanPlay()
{
  if (m_fileName.empty())
    return false;
  // The disk is asked on each call, so the answer turns false when the file is deleted after a
  // good open.
  std::error_code error;
  return std::filesystem::is_regular_file(std::filesystem::path(aur::WideToUtf8String(m_fileName)), error) &&
         m_opened;
}

// --- Playback

void CAurVideo::Play()
{
  // GetState is false without a player, so m_player is not null where it is used below; Pause and
  // Stop rely on the same rule. The bar is updated in either case.
  long state = 0;
  if (GetState(&state) && state != kStateRunning)
    m_player->Play(kStateWaitMs);
  if (m_control)
    m_control->UpdateState();
}

void CAurVideo::Pause()
{
  long state = 0;
  if (GetState(&state) && state != kStatePaused)
    m_player->Pause(kStateWaitMs);
  if (m_control)
    m_control->UpdateState();
}

void CAurVideo::Stop()
{
  long state = 0;
  if (GetState(&state) && state != kStateStopped)
    m_player->Stop(kStateWaitMs);
  if (m_control)
    m_control->UpdateState();
}

void CAurVideo::SetSyncSource(GstClock *clock)
{
  // The new clock is referenced before the old one is released. If the same clock is passed again,
  // the other order could drop its last reference.
  if (clock)
    gst_object_ref(clock);
  if (m_clock)
    gst_object_unref(m_clock);
  m_clock = clock;
  if (!m_player)
    return;
  // Playback stops before the clock is exchanged and is not resumed, so the caller has to call
  // Play again.
  Stop();
  m_player->SetClock(clock);
}

bool CAurVideo::GetState(long *state)
{
  // Zeroed first, so a failed query still leaves a defined value. The query itself is given up to
  // kStateWaitMs.
  if (state)
    *state = 0;
  aur::media::PlayState now = aur::media::PlayState::kStopped;
  if (!m_player || !m_player->GetState(now, kStateWaitMs))
    return false;
  if (state)
    *state = static_cast<long>(now);
  return true;
}

bool CAurVideo::IsPlaying()
{
  long state = 0;
  return GetState(&state) && state == kStateRunning;
}

bool CAurVideo::IsPaused()
{
  long state = 0;
  return GetState(&state) && state == kStatePaused;
}

int64_t CAurVideo::GetDuration()
{
  return m_player ? m_player->Duration() : 0;
}

int64_t CAurVideo::GetPosition()
{
  return m_player ? m_player->Position() : 0;
}

bool CAurVideo::IsBeforeEnd()
{
  // Without a player both values are 0 and the answer is false; a negative position gives false as
  // well.
  const int64_t position = GetPosition();
  return position >= 0 && position < GetDuration();
}

double CAurVideo::GetTime()
{
  // Positions count 100 ns units, so dividing by 10 gives microseconds. With offset 0 and base
  // 1000, position 15,000,000 reads 1,501,000.
  return static_cast<double>(GetPosition() - m_positionOffset) / 10.0 + m_timeBase;
}

void CAurVideo::SetTimeBase(double timeBase, int64_t offset)
{
  m_timeBase = timeBase;
  m_positionOffset = offset;
}

int64_t CAurVideo::GetFrameCount()
{
  if (!m_player)
    return 0;
  // 30 stands in when the file gave no frame rate. The three frame methods must share this
  // fallback, or counts and seeks would disagree.
  const double rate = m_frameRate > 0.0 ? m_frameRate : 30.0;
  // 20,000,000 * 30 * 1e-7 = 60. Rounding to the nearest absorbs a duration slightly off a whole
  // number of frames.
  return static_cast<int64_t>(std::nearbyint(static_cast<double>(GetDuration()) * rate * 1e-7));
}

// Rounds the position down to a frame number: 15,000,000 at 30 frames a second gives 45. The small
// addition lifts a product that floating point leaves just under a whole number.
int64_t CAurVideo::GetCurrentFrame()
{
  if (!m_player)
    return 0;
  const double rate = m_frameRate > 0.0 ? m_frameRate : 30.0;
  // Half a frame's margin: a seek lands on a frame's start, which rounding down must not miss.
  return static_cast<int64_t>(std::floor(static_cast<double>(GetPosition()) * rate * 1e-7 + 1e-6));
}

// Rounds the target up so that it does not fall before the frame's start: frame 1 at 30 frames a
// second is 333,333.3 and seeks to 333,334, which GetCurrentFrame reads as 1.
void CAurVideo::SetCurrentFrame(int64_t frame)
{
  if (!m_player)
    return;
  const double rate = m_frameRate > 0.0 ? m_frameRate : 30.0;
  // Stepping is an accurate seek to the frame's start.
  m_player->Seek(static_cast<int64_t>(std::ceil(static_cast<double>(frame) * 10000000.0 / rate)));
  if (m_control && m_showControls)
    m_control->UpdatePosition();
}

void CAurVideo::SetPosition(int64_t position)
{
  if (m_player)
    m_player->Seek(position);
  if (m_control && m_showControls)
    m_control->UpdatePosition();
}

void CAurVideo::SetTime(double microseconds)
{
  // The inverse of GetTime: 1,501,000 with base 1000 and offset 0 becomes 15,000,000. Fractions of
  // a microsecond are cut off.
  SetPosition(static_cast<int64_t>(std::trunc(microseconds - m_timeBase)) * 10 + m_positionOffset);
}

// --- Settings

void CAurVideo::SetKeepAspectRatio(bool keep)
{
  if (keep == m_keepAspect)
    return;
  m_keepAspect = keep;
  if (::IsWindow(m_hWnd))
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CAurVideo::SetBorderColor(COLORREF colour)
{
  if (colour == m_borderColour)
    return;
  m_borderColour = colour;
  if (::IsWindow(m_hWnd))
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CAurVideo::SetColorKey(COLORREF colour)
{
  // The key is compared while painting, so a new colour also applies to an overlay already set,
  // from the next paint on.
  m_colourKey = colour;
}

void CAurVideo::SetShowControls(bool show)
{
  if (show == m_showControls)
    return;
  m_showControls = show;
  if (m_control)
    m_control->SetVisible(show);
  UpdateVideoWindow();
  // Seeks do not update the bar while it is hidden, so it has to catch up when it is shown again.
  if (m_control && m_showControls) {
    m_control->Reset();
    m_control->UpdatePosition();
  }
}

void CAurVideo::SetVolume(long decibels)
{
  m_volume = decibels;
  if (m_player)
    m_player->SetVolume(decibels);
}

void CAurVideo::SetBalance(long decibels)
{
  m_balance = decibels;
  if (m_player)
    m_player->SetBalance(decibels);
}

void CAurVideo::SetMessageText(const wchar_t *text)
{
  m_messageText = text ? text : L"";
  if (::IsWindow(m_hWnd))
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CAurVideo::SetLoop(bool loop)
{
  m_loop = loop;
}

void CAurVideo::SetRate(double rate)
{
  if (std::fabs(m_rate - rate) <= 0.001)
    return;
  m_rate = rate;
  if (!m_player)
    return;
  // The state is read before the rate changes and put back afterwards. Pause and Play act only if
  // the player has left that state.
  long state = 0;
  GetState(&state);
  m_player->SetRate(rate);
  if (state == kStatePaused)
    Pause();
  else if (state == kStateRunning)
    Play();
}

void CAurVideo::UpdateVideoWindow()
{
  // No erase is asked for, since Paint fills the whole client area itself.
  if (::IsWindow(m_hWnd))
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

// --- Overlay and painting

void CAurVideo::ShowOverlayBitmap(HDC dc, long width, long height, float alpha, bool useColourKey)
{
  // The old overlay goes first, so a call with a null DC or a size below 1 just clears it.
  HideOverlayBitmap();
  if (!dc || width < 1 || height < 1)
    return;
  void *bits = nullptr;
  // The pixels are copied from the DC's top left corner into a bitmap the window owns, so the
  // caller may free its own afterwards.
  HBITMAP copy = aur::platform::gdi::CreateTopDownDibSection(dc, static_cast<int>(width),
                                                             static_cast<int>(height), &bits);
  if (!copy)
    return;
  HDC memory = ::CreateCompatibleDC(dc);
  HGDIOBJ old = ::SelectObject(memory, copy);
  ::BitBlt(memory, 0, 0, static_cast<int>(width), static_cast<int>(height), dc, 0, 0, SRCCOPY);
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
  // By now the copy is out of the memory DC, as GetDIBits and DeleteObject later require.
  m_overlay = copy;
  m_overlaySize = SIZE{static_cast<LONG>(width), static_cast<LONG>(height)};
  m_overlayAlpha = std::clamp(alpha, 0.0f, 1.0f);
  m_overlayKeyed = useColourKey;
  if (::IsWindow(m_hWnd))
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CAurVideo::HideOverlayBitmap()
{
  if (m_overlay)
    ::DeleteObject(m_overlay);
  m_overlay = nullptr;
  m_overlaySize = SIZE{};
  if (::IsWindow(m_hWnd))
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CAurVideo::DrawFrame(HDC dc, const RECT &client)
{
  aur::media::Frame frame;
  // Without a frame nothing is drawn, and the border colour that Paint filled in stays visible.
  if (!m_player || !m_player->LatestFrame(frame))
    return;
  const int cw = client.right - client.left, ch = client.bottom - client.top;
  RECT target = client;
  if (m_keepAspect && frame.width >= 1 && frame.height >= 1) {
    // Fits the picture by height if the resulting width has room, otherwise by width. A 640 x 360
    // frame in a 400 x 300 window would be 533 wide at full height, so it becomes 400 x 225,
    // starting 37 pixels down.
    const int fittedHeight = cw * frame.height / frame.width;
    const int fittedWidth = ch * frame.width / frame.height;
    if (fittedWidth <= cw) {
      target.left = client.left + (cw - fittedWidth) / 2;
      target.right = target.left + fittedWidth;
    } else {
      target.top = client.top + (ch - fittedHeight) / 2;
      target.bottom = target.top + fittedHeight;
    }
  }
  void *bits = nullptr;
  HBITMAP bitmap = aur::platform::gdi::CreateTopDownDibSection(dc, frame.width, frame.height, &bits);
  if (!bitmap)
    return;
  auto *pixels = static_cast<uint8_t *>(bits);
  // Source rows lie stride bytes apart while the bitmap's rows are packed at width * 4, so they
  // are copied one by one. The overlay is blended into this copy and leaves the player's frame
  // unchanged.
  for (int y = 0; y < frame.height; ++y)
    std::copy_n(frame.pixels.data() + static_cast<size_t>(y) * frame.stride,
                static_cast<size_t>(frame.width) * 4, pixels + static_cast<size_t>(y) * frame.width * 4);
  // The overlay covers the part of the picture its size takes of the window, in picture pixels.
  if (m_overlay && cw > 0 && ch > 0) {
    std::vector<uint32_t> overlay(static_cast<size_t>(m_overlaySize.cx) * m_overlaySize.cy);
    BITMAPINFO info = aur::platform::gdi::TopDownDibInfo(m_overlaySize.cx, m_overlaySize.cy);
    if (::GetDIBits(dc, m_overlay, 0, static_cast<UINT>(m_overlaySize.cy), overlay.data(), &info,
                    DIB_RGB_COLORS)) {
      // A 120-pixel overlay in a 400-pixel window covers 120 * 320 / 400 = 96 columns of a
      // 320-pixel picture. The minimum keeps the loops inside the picture.
      const int ow =
          std::min<int>(frame.width, static_cast<int>(int64_t(m_overlaySize.cx) * frame.width / cw));
      const int oh =
          std::min<int>(frame.height, static_cast<int>(int64_t(m_overlaySize.cy) * frame.height / ch));
      // COLORREF has red in its low byte and the bitmap's pixels have blue there, so the channels
      // are swapped for the comparison. The mask below drops the unused top byte.
      const uint32_t key =
          (GetRValue(m_colourKey) << 16) | (GetGValue(m_colourKey) << 8) | GetBValue(m_colourKey);
      for (int y = 0; y < oh; ++y) {
        for (int x = 0; x < ow; ++x) {
          // Takes the nearest overlay pixel: with 96 columns for 120, picture column 48 reads
          // overlay column 60.
          const uint32_t source =
              overlay[static_cast<size_t>(y * m_overlaySize.cy / std::max(oh, 1)) * m_overlaySize.cx +
                      static_cast<size_t>(x * m_overlaySize.cx / std::max(ow, 1))] &
              0xFFFFFF;
          if (m_overlayKeyed && source == key)
            continue;
          uint8_t *p = pixels + (static_cast<size_t>(y) * frame.width + x) * 4;
          for (int c = 0; c < 3; ++c) {
            const double s = (source >> (8 * c)) & 0xFF;
            // Mixes by alpha, and the 0.5 rounds to the nearest: 255 over 100 at alpha 0.5 gives
            // 178. At alpha 1 the overlay replaces the picture.
            p[c] = static_cast<uint8_t>(s * m_overlayAlpha + p[c] * (1.0 - m_overlayAlpha) + 0.5);
          }
        }
      }
    }
  }
  HDC memory = ::CreateCompatibleDC(dc);
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  const int mode = ::SetStretchBltMode(dc, COLORONCOLOR);
  ::StretchBlt(dc, target.left, target.top, target.right - target.left, target.bottom - target.top, memory, 0,
               0, frame.width, frame.height, SRCCOPY);
  ::SetStretchBltMode(dc, mode);
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
  ::DeleteObject(bitmap);
}

// Draws just the picture and its overlay into the caller's DC, laid out for this window's client
// size; the border fill and the message belong to Paint.
void CAurVideo::PaintCurrentFrame(HDC dc)
{
  if (!::IsWindow(m_hWnd) || !dc)
    return;
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  DrawFrame(dc, client);
}

void CAurVideo::PaintMessage(HDC dc, const RECT &client)
{
  SharedLook &look = Look();
  RECT box{client.left + 4, client.top + 4, client.right - 4, client.bottom};
  // DT_CALCRECT changes the rectangle without drawing, so it works on a copy and the box keeps its
  // width.
  RECT measure = box;
  ::DrawTextW(dc, m_messageText.c_str(), -1, &measure, DT_CALCRECT | DT_EXPANDTABS);
  const int height = (measure.bottom - measure.top) + 4;
  // The stock DC brush and pen take their colours from the DC, so there is nothing to create or
  // delete here.
  HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(DC_BRUSH));
  HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(DC_PEN));
  ::SetDCBrushColor(dc, look.boxFill);
  ::SetDCPenColor(dc, look.boxOutline);
  if (HICON icon = look.warning.GetHandle()) {
    const SIZE size = look.warning.GetSize();
    box.bottom = box.top + std::max<int>(size.cy + 8, height);
    ::RoundRect(dc, box.left, box.top, box.right, box.bottom, 9, 9);
    ::DrawIcon(dc, box.left + 4, box.top + 4, icon);
    box.left += size.cx + 8;
  } else {
    box.bottom = box.top + height;
    ::RoundRect(dc, box.left, box.top, box.right, box.bottom, 9, 9);
    box.left += 4;
  }
  ::SelectObject(dc, oldBrush);
  ::SelectObject(dc, oldPen);
  ::InflateRect(&box, -1, -1);
  ::SetBkMode(dc, TRANSPARENT);
  // DT_VCENTER works only together with DT_SINGLELINE, so a text with line breaks is drawn from
  // the top.
  const bool lines = m_messageText.find(L'\n') != aur::tstring::npos;
  ::DrawTextW(dc, m_messageText.c_str(), -1, &box,
              lines ? DT_EXPANDTABS : (DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS));
}

void CAurVideo::Paint(HDC dc, const RECT &client)
{
  HBRUSH border = ::CreateSolidBrush(m_borderColour);
  ::FillRect(dc, &client, border);
  ::DeleteObject(border);
  // A file with sound alone has neither a picture nor a message and shows the plain border colour.
  if (m_hasVideo)
    DrawFrame(dc, client);
  else if (!m_messageText.empty())
    PaintMessage(dc, client);
}

LRESULT CAurVideo::OnPaint(UINT, WPARAM, LPARAM, BOOL &)
{
  PAINTSTRUCT paint;
  HDC dc = ::BeginPaint(m_hWnd, &paint);
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  Paint(dc, client);
  ::EndPaint(m_hWnd, &paint);
  return 0;
}

LRESULT CAurVideo::OnMouseMove(UINT, WPARAM wParam, LPARAM lParam, BOOL &)
{
  CWin32Args args(this, static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam), 0);
  MouseMove.Raise(args);
  return args.result;
}

LRESULT CAurVideo::OnVideoFrame(UINT, WPARAM, LPARAM, BOOL &)
{
  // Invalidations that arrive before a paint merge into one, and DrawFrame then takes the latest
  // frame, so slow painting skips frames and does not fall behind.
  if (m_hasVideo)
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
  return 0;
}

LRESULT CAurVideo::OnVideoEvent(UINT, WPARAM, LPARAM, BOOL &)
{
  aur::media::MediaEvent event;
  // m_player is tested on each pass because a PlaybackCompleted handler may open or close a file,
  // which replaces or drops the player.
  while (m_player && m_player->NextEvent(event)) {
    if (event == aur::media::MediaEvent::kComplete) {
      CWin32Args args(this);
      PlaybackCompleted.Raise(args);
      // A handler that sets a nonzero result takes over what happens at the end; otherwise the
      // video loops or stops.
      if (args.result == 0) {
        if (m_loop)
          SetTime(0.0);
        else
          Stop();
      }
    } else if (event == aur::media::MediaEvent::kError) {
      UpdateVideoWindow();
    }
  }
  return 0;
}

// The video player control: plays one media file and paints its latest frame letter-boxed
// into its own window; without a picture it paints its background and, when it has one, a
// message box with a warning icon. A transport bar attached through IAurVideoControl is kept
// informed of state and position.
#pragma once

#include "framework/tstring.h"
#include "ui/core/aur_icon.h"
#include "ui/core/event.h"
#include "ui/core/window_impl.h"
#include "ui/rich/media_player.h"

#include <cstdint>
#include <memory>

typedef struct _GstClock GstClock;

#define WM_AUR_VIDEO_EVENT (WM_APP + 12)
#define WM_AUR_VIDEO_FRAME (WM_APP + 14)

class CAurVideo;

// What the video tells its transport bar.
struct IAurVideoControl
{
  virtual ~IAurVideoControl() = default;
  virtual CAurVideo *GetVideo() = 0;
  virtual void SetVideo(CAurVideo *video) = 0;
  virtual bool IsVisible() = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual void Reset() = 0;
  virtual void UpdatePosition() = 0;
  virtual void UpdateState() = 0;
};

class CAurVideo : public CAurWindowImpl<CAurVideo, CAurWindow>
{
  typedef CAurWindowImpl<CAurVideo, CAurWindow> BaseImpl;

public:
  enum : long
  {
    kStateStopped = 0,
    kStatePaused = 1,
    kStateRunning = 2,
  };
  // How long Pause and Stop wait for the player at most.
  static constexpr int kStateWaitMs = 2000;

  static ATL::CWndClassInfo &GetWndClassInfo();

  CAurVideo();
  ~CAurVideo() override;

  aur::CEvent<CWin32Args> MouseMove;
  aur::CEvent<CWin32Args> FileChanged;
  aur::CEvent<CWin32Args> PlaybackCompleted;

  virtual void SetFileName(const wchar_t *fileName);
  virtual void SetCurrentFrame(int64_t frame);
  virtual void SetPosition(int64_t position);
  virtual void SetTime(double microseconds);
  virtual void SetKeepAspectRatio(bool keep);
  virtual void SetBorderColor(COLORREF colour);
  virtual void SetColorKey(COLORREF colour);
  virtual void SetShowControls(bool show);
  virtual void SetVolume(long decibels);
  virtual void SetBalance(long decibels);
  virtual void SetMessageText(const wchar_t *text);
  virtual void SetLoop(bool loop);
  virtual void SetRate(double rate);
  virtual void UpdateVideoWindow();

  HWND CreateNativeWindow(HWND parent) override;
  void Measure() override;

  void Play();
  void Pause();
  void Stop();
  bool GetState(long *state);
  bool IsPlaying();
  bool IsPaused();
  bool CanPlay();
  // Positions in 100-nanosecond units; times in microseconds on the caller's axis.
  int64_t GetDuration();
  int64_t GetPosition();
  bool IsBeforeEnd();
  double GetTime();
  void SetTimeBase(double timeBase, int64_t offset);
  int64_t GetFrameCount();
  int64_t GetCurrentFrame();
  double GetFrameRate() const { return m_frameRate; }
  // The clock playback follows (a reference is kept); null lets the player pick its own.
  // Stops a file that is open.
  void SetSyncSource(GstClock *clock);
  GstClock *GetSyncSource() const { return m_clock; }
  // A bitmap drawn over the picture (its colour-key pixels left out when asked), scaled with
  // the picture; alpha 0..1.
  void ShowOverlayBitmap(HDC dc, long width, long height, float alpha, bool useColourKey);
  void HideOverlayBitmap();
  void PaintCurrentFrame(HDC dc);
  void SetControl(IAurVideoControl *control) { m_control = control; }
  IAurVideoControl *GetControl() const { return m_control; }

  const wchar_t *GetFileName() const { return m_fileName.c_str(); }
  bool GetKeepAspectRatio() const { return m_keepAspect; }
  COLORREF GetBorderColor() const { return m_borderColour; }
  COLORREF GetColorKey() const { return m_colourKey; }
  bool GetShowControls() const { return m_showControls; }
  long GetVolume() const { return m_volume; }
  long GetBalance() const { return m_balance; }
  const wchar_t *GetMessageText() const { return m_messageText.c_str(); }
  bool GetLoop() const { return m_loop; }
  double GetRate() const { return m_rate; }
  // Whether the last open gave a picture to show.
  bool HasVideo() const { return m_hasVideo; }
  // Frames decoded since the file was opened.
  uint64_t GetFramesSeen() const { return m_player ? m_player->FramesSeen() : 0; }
  // Whether the player's pipeline holds messages that nobody reads.
  bool HasQueuedPlayerMessages() const { return m_player && m_player->HasQueuedBusMessages(); }

  BEGIN_MSG_MAP(CAurVideo)
  MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
  MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
  MESSAGE_HANDLER(WM_PAINT, OnPaint)
  MESSAGE_HANDLER(WM_AUR_VIDEO_EVENT, OnVideoEvent)
  MESSAGE_HANDLER(WM_AUR_VIDEO_FRAME, OnVideoFrame)
  MESSAGE_HANDLER(WM_SIZE, OnSize)
  CHAIN_MSG_MAP(BaseImpl)
  END_MSG_MAP()

private:
  void Paint(HDC dc, const RECT &client);
  void PaintMessage(HDC dc, const RECT &client);
  void DrawFrame(HDC dc, const RECT &target);
  void WaitForState(bool (aur::media::MediaPlayer::*change)(int));
  LRESULT OnMouseMove(UINT, WPARAM wParam, LPARAM lParam, BOOL &);
  LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL &) { return 1; }
  LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnVideoEvent(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnVideoFrame(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL &)
  {
    UpdateVideoWindow();
    return 0;
  }

  std::unique_ptr<aur::media::MediaPlayer> m_player;
  aur::tstring m_fileName;
  bool m_opened = false;
  bool m_hasVideo = false;
  bool m_keepAspect = true;
  COLORREF m_borderColour = 0;
  COLORREF m_colourKey = 0xFFFF00;
  double m_timeBase = 0.0;
  int64_t m_positionOffset = 0;
  bool m_showControls = true;
  IAurVideoControl *m_control = nullptr;
  long m_volume = 0;
  long m_balance = 0;
  bool m_loop = true;
  double m_rate = 1.0;
  aur::tstring m_messageText;
  double m_frameRate = 0.0;
  GstClock *m_clock = nullptr;
  // The picture's own size, which Measure asks for; 0 without video.
  SIZE m_naturalSize{};
  // The overlay: a copy of the caller's bitmap, drawn over each frame.
  HBITMAP m_overlay = nullptr;
  SIZE m_overlaySize{};
  float m_overlayAlpha = 1.0f;
  bool m_overlayKeyed = false;
};

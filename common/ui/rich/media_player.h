// One media file played for a window: the decoded video goes to a sink that keeps only the
// latest frame (BGRx, the layer's pixel format), the audio to the sound device or, without one,
// to a sink that only keeps time. Bus messages that matter are queued and the window is told
// with a posted message; it drains them without waiting.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include <windows.h>

typedef struct _GstClock GstClock;

namespace aur::media {

enum class PlayState : int32_t
{
  kStopped = 0,
  kPaused = 1,
  kRunning = 2,
};

enum class MediaEvent : int32_t
{
  kComplete = 1,
  kError = 2,
};

struct Frame
{
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
  std::vector<uint8_t> pixels;
};

struct OpenResult
{
  bool opened = false;
  bool hasVideo = false;
  bool hasAudio = false;
  // The picture's size as shown (the pixel aspect applied to the width); 0 without video.
  int32_t naturalWidth = 0;
  int32_t naturalHeight = 0;
  std::string error;
};

class MediaPlayer
{
public:
  // Messages are posted to the window: `eventMessage` when bus events wait, `frameMessage` when
  // a new frame arrived.
  MediaPlayer(HWND window, UINT eventMessage, UINT frameMessage);
  ~MediaPlayer();
  MediaPlayer(const MediaPlayer &) = delete;
  MediaPlayer &operator=(const MediaPlayer &) = delete;

  // Builds the pipeline for the file and waits, bounded, until it can show its first frame.
  OpenResult Open(const std::wstring &path);
  // Waits at most `timeoutMs` for the asked state; false when it was not reached.
  bool Play(int timeoutMs);
  bool Pause(int timeoutMs);
  // Paused at the start, so that the first frame stays paintable.
  bool Stop(int timeoutMs);
  // The steady state; false while a change is still under way or after an error.
  bool GetState(PlayState &state, int timeoutMs);
  // Positions in 100-nanosecond units.
  int64_t Duration();
  int64_t Position();
  bool Seek(int64_t position);
  bool SetRate(double rate);
  // Decibels, 0 full; -100 and below is silence.
  void SetVolume(double decibels);
  // Decibels of attenuation of one side: negative quietens the right, positive the left.
  void SetBalance(double decibels);
  double FrameRate() const { return m_frameRate; }
  // The clock playback follows: the given one, or null for the one the pipeline picks itself.
  // Takes effect while stopped; a clock set before Open is used from the start.
  void SetClock(GstClock *clock);
  // The next queued event; false when none waits.
  bool NextEvent(MediaEvent &event);
  // A copy of the latest frame; false before the first.
  bool LatestFrame(Frame &frame);
  uint64_t FramesSeen() const;
  // Whether messages wait in the pipeline's bus queue, which nothing reads after the open.
  bool HasQueuedBusMessages() const;

private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  double m_frameRate = 0.0;
  double m_rate = 1.0;
};

} // namespace aur::media

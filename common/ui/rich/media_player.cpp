/*
 * Plays one media file through a GStreamer playbin and hands its pictures and events to a window.
 * Open builds the pipeline and brings it to the paused state; the transport methods then change
 * its state and wait a bounded time. The framework's threads deliver samples and bus messages to
 * static callbacks in Impl, which store them under one mutex and post a window message, and the
 * receiver collects them with LatestFrame and NextEvent. Open and the destructor both begin with
 * Release, since the callbacks work on a bare pointer to Impl.
 */
#include "ui/rich/media_player.h"

#include "ui/rich/pipeline_utilities.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <mutex>

namespace aur::media {

namespace {

// Bounds Open's wait for the paused state; a file that has not got there within five seconds is
// reported as not opened.
constexpr int kOpenTimeoutMs = 5000;

void InitialiseOnce()
{
  static std::once_flag once;
  std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

// Encodes as UTF-8, the encoding GLib strings use, with the lead byte chosen by the size of the
// value. For example 0xE9 takes the second branch: 0xE9 >> 6 is 3, giving 0xC3, and its low six
// bits 0x29 give 0xA9.
std::string Narrow(const std::wstring &wide)
{
  std::string out;
  for (wchar_t ch : wide) {
    const auto c = static_cast<uint32_t>(ch);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The sound device's sink when one opens, otherwise one that only keeps the clock running.
GstElement *MakeAudioSink()
{
  // Creating the element proves nothing about a device, so it is taken to the ready state, where a
  // sink opens its device, and back to null before it is returned.
  if (GstElement *sink = gst_element_factory_make("autoaudiosink", nullptr)) {
    if (gst_element_set_state(sink, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE) {
      gst_element_set_state(sink, GST_STATE_NULL);
      return sink;
    }
    // An element has to be back in the null state before its last reference goes, even when the
    // change to ready failed.
    gst_element_set_state(sink, GST_STATE_NULL);
    gst_object_unref(sink);
  }
  GstElement *sink = gst_element_factory_make("fakesink", nullptr);
  if (sink)
    g_object_set(sink, "sync", TRUE, nullptr);
  return sink;
}

} // namespace

// State shared between the player's caller and the framework's threads. The mutex guards the
// events, the latest frame and haveFrame; the counters and flags below it are atomic because they
// are touched outside the lock. Pipeline, clock and stopped are used by the player's methods
// without the lock.
struct MediaPlayer::Impl
{
  HWND window = nullptr;
  UINT eventMessage = 0;
  UINT frameMessage = 0;
  GstElement *pipeline = nullptr;
  // Borrowed like panorama: the pipeline owns both elements, so Release clears these pointers
  // without dropping a reference.
  GstElement *videoSink = nullptr;
  GstElement *panorama = nullptr;
  GstClock *clock = nullptr;
  // Tells a stop from a pause, since both leave the pipeline in the paused state; GetState reads
  // it to choose between the two answers.
  bool stopped = true;

  std::mutex lock;
  std::deque<MediaEvent> events;
  Frame latest;
  bool haveFrame = false;
  std::atomic<uint64_t> frames{0};
  // True from the posting of a frame message until LatestFrame is called, so a slow window gets
  // one message rather than one for each frame.
  std::atomic<bool> framePosted{false};
  // Set just around the wait in Open; OnBusMessage, which may run on another thread, reads it to
  // decide whether an error stays on the bus.
  std::atomic<bool> opening{false};

  // Nobody reads the bus's own queue (the events go to the window), so what is passed on stays
  // there for good: only an error while opening is, for the open to read its text.
  static GstBusSyncReply OnBusMessage(GstBus *, GstMessage *message, gpointer data)
  {
    // Runs on whichever thread posted the message, so it does no more than queue the event and
    // post to the window.
    auto *self = static_cast<Impl *>(data);
    MediaEvent event;
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
      event = MediaEvent::kComplete;
      break;
    case GST_MESSAGE_ERROR:
      event = MediaEvent::kError;
      break;
    default:
      // Everything else (state changes, tags, stream status: hundreds per clip) is dropped here.
      return GST_BUS_DROP;
    }
    {
      std::lock_guard<std::mutex> guard(self->lock);
      self->events.push_back(event);
    }
    ::PostMessageW(self->window, self->eventMessage, 0, 0);
    return event == MediaEvent::kError && self->opening ? GST_BUS_PASS : GST_BUS_DROP;
  }

  static GstFlowReturn OnSample(GstAppSink *sink, gpointer data)
  {
    auto *self = static_cast<Impl *>(data);
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample)
      return GST_FLOW_OK;
    self->Keep(sample);
    gst_sample_unref(sample);
    return GST_FLOW_OK;
  }

  // A paused pipeline delivers its picture as a preroll sample, not through OnSample; this is how
  // the first frame arrives after Open and after the seek in Stop.
  static GstFlowReturn OnPreroll(GstAppSink *sink, gpointer data)
  {
    auto *self = static_cast<Impl *>(data);
    GstSample *sample = gst_app_sink_pull_preroll(sink);
    if (!sample)
      return GST_FLOW_OK;
    self->Keep(sample);
    gst_sample_unref(sample);
    return GST_FLOW_OK;
  }

  // Only the latest sample is kept; the window is told once until it took the frame.
  void Keep(GstSample *sample)
  {
    GstCaps *caps = gst_sample_get_caps(sample);
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    if (!caps || !buffer)
      return;
    const GstStructure *s = gst_caps_get_structure(caps, 0);
    int width = 0, height = 0;
    // Without a usable size the sample is ignored, and the previous frame stays the latest one.
    if (!gst_structure_get_int(s, "width", &width) || !gst_structure_get_int(s, "height", &height) ||
        width < 1 || height < 1)
      return;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
      return;
    const int stride = width * 4;
    // The copy takes width * 4 bytes a row, as BGRx has four bytes a pixel: 640 by 480 needs 2560
    // * 480 = 1228800 bytes. A smaller buffer is not copied, which keeps the read inside the
    // mapped memory.
    if (map.size >= static_cast<gsize>(stride) * static_cast<gsize>(height)) {
      std::lock_guard<std::mutex> guard(lock);
      latest.width = width;
      latest.height = height;
      latest.stride = stride;
      latest.pixels.assign(map.data, map.data + static_cast<size_t>(stride) * static_cast<size_t>(height));
      haveFrame = true;
    }
    gst_buffer_unmap(buffer, &map);
    ++frames;
    // The exchange returns the old value, so a message is posted only on the change from false to
    // true.
    if (!framePosted.exchange(true))
      ::PostMessageW(window, frameMessage, 0, 0);
  }

  // The order matters: the null state stops the streaming threads, so no sample callback is
  // running when the pipeline's reference is dropped and the stored frame is cleared. The clock is
  // kept, because it is to serve the next file too.
  void Release()
  {
    if (!pipeline)
      return;
    gst_element_set_state(pipeline, GST_STATE_NULL);
    if (GstBus *bus = gst_element_get_bus(pipeline)) {
      gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
      gst_object_unref(bus);
    }
    gst_object_unref(pipeline);
    pipeline = nullptr;
    videoSink = nullptr;
    panorama = nullptr;
    std::lock_guard<std::mutex> guard(lock);
    events.clear();
    haveFrame = false;
    latest = Frame{};
  }

  // Waits for a state change that was already requested. No-preroll counts as success because live
  // sources answer so when paused; a timeout or a failure gives false.
  bool WaitFor(GstState wanted, int timeoutMs)
  {
    GstState current = GST_STATE_VOID_PENDING;
    const GstStateChangeReturn result = gst_element_get_state(
        pipeline, &current, nullptr, static_cast<GstClockTime>(timeoutMs) * GST_MSECOND);
    return (result == GST_STATE_CHANGE_SUCCESS || result == GST_STATE_CHANGE_NO_PREROLL) && current == wanted;
  }
};

MediaPlayer::MediaPlayer(HWND window, UINT eventMessage, UINT frameMessage) : m_impl(std::make_unique<Impl>())
{
  InitialiseOnce();
  m_impl->window = window;
  m_impl->eventMessage = eventMessage;
  m_impl->frameMessage = frameMessage;
}

MediaPlayer::~MediaPlayer()
{
  // Must come before the rest of the destruction, while Impl still exists for callbacks that are
  // under way.
  m_impl->Release();
  if (m_impl->clock)
    gst_object_unref(m_impl->clock);
}

void MediaPlayer::SetClock(GstClock *clock)
{
  // The new clock is referenced before the old one is released, so setting the same clock again
  // cannot drop its last reference in between.
  if (clock)
    gst_object_ref(clock);
  if (m_impl->clock)
    gst_object_unref(m_impl->clock);
  m_impl->clock = clock;
  if (!m_impl->pipeline)
    return;
  if (clock)
    gst_pipeline_use_clock(GST_PIPELINE(m_impl->pipeline), clock);
  else
    gst_pipeline_auto_clock(GST_PIPELINE(m_impl->pipeline));
}

OpenResult MediaPlayer::Open(const std::wstring &path)
{
  OpenResult result;
  m_impl->Release();
  // The rate belongs to one file: a rate set earlier would otherwise go into the first seek of the
  // new one.
  m_frameRate = 0.0;
  m_rate = 1.0;
  GError *error = nullptr;
  gchar *uri = gst_filename_to_uri(Narrow(path).c_str(), &error);
  if (!uri) {
    result.error = error ? error->message : "The file name cannot be played.";
    if (error)
      g_error_free(error);
    return result;
  }
  GstElement *pipeline = gst_element_factory_make("playbin", nullptr);
  GstElement *videoSink = gst_element_factory_make("appsink", nullptr);
  GstElement *audioSink = MakeAudioSink();
  if (!pipeline || !videoSink || !audioSink) {
    // Any of the three may be missing; those that were made have no owner yet and are released
    // here.
    for (GstElement *element : {pipeline, videoSink, audioSink})
      if (element)
        gst_object_unref(element);
    g_free(uri);
    result.error = "The media framework lacks its base elements.";
    return result;
  }
  GstCaps *caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr);
  // One buffer with dropping means a late reader loses old frames and does not hold up the
  // decoder; sync delivers each frame at its time on the clock.
  g_object_set(videoSink, "caps", caps, "max-buffers", 1, "drop", TRUE, "sync", TRUE, nullptr);
  gst_caps_unref(caps);
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = &Impl::OnSample;
  callbacks.new_preroll = &Impl::OnPreroll;
  gst_app_sink_set_callbacks(GST_APP_SINK(videoSink), &callbacks, m_impl.get(), nullptr);
  g_object_set(pipeline, "uri", uri, "video-sink", videoSink, "audio-sink", audioSink, nullptr);
  g_free(uri);
  if (GstElement *panorama = gst_element_factory_make("audiopanorama", nullptr)) {
    g_object_set(pipeline, "audio-filter", panorama, nullptr);
    m_impl->panorama = panorama;
  }
  // Stored before the state change because WaitFor and Release work on the member, not on the
  // local variable.
  m_impl->pipeline = pipeline;
  m_impl->videoSink = videoSink;
  // Has to happen while the pipeline is still in the null state, before it starts choosing its
  // decoders.
  CCustomGraphBuilder(pipeline).AddPreferredFilters();
  if (m_impl->clock)
    gst_pipeline_use_clock(GST_PIPELINE(pipeline), m_impl->clock);
  GstBus *bus = gst_element_get_bus(pipeline);
  // Installed before the first state change, so messages posted during the opening already pass
  // through the handler.
  gst_bus_set_sync_handler(bus, &Impl::OnBusMessage, m_impl.get(), nullptr);
  gst_object_unref(bus);

  // Set before the state change, as an error can be posted at once from another thread and its
  // text would then be dropped.
  m_impl->opening = true;
  gst_element_set_state(pipeline, GST_STATE_PAUSED);
  const bool paused = m_impl->WaitFor(GST_STATE_PAUSED, kOpenTimeoutMs);
  m_impl->opening = false;
  if (!paused) {
    // The error's text, when the bus got one; the pipeline goes again.
    GstBus *errors = gst_element_get_bus(pipeline);
    // Does not wait: a pipeline that merely timed out has no error here and gets the general text
    // below.
    if (GstMessage *message = gst_bus_pop_filtered(errors, GST_MESSAGE_ERROR)) {
      GError *failure = nullptr;
      gst_message_parse_error(message, &failure, nullptr);
      // The framework's wording names itself; the user is told what it means for the file.
      if (failure) {
        result.error =
            failure->domain == GST_STREAM_ERROR ? "It is damaged or of an unknown format." : failure->message;
        g_error_free(failure);
      }
      gst_message_unref(message);
    }
    gst_object_unref(errors);
    if (result.error.empty())
      result.error = "The file could not be opened as media.";
    // Also clears the error event queued during the failed opening, so a window message already
    // posted for it finds NextEvent empty.
    m_impl->Release();
    return result;
  }
  gint videoStreams = 0, audioStreams = 0;
  g_object_get(pipeline, "n-video", &videoStreams, "n-audio", &audioStreams, nullptr);
  result.opened = true;
  result.hasVideo = videoStreams > 0;
  result.hasAudio = audioStreams > 0;
  if (GstPad *pad = gst_element_get_static_pad(videoSink, "sink")) {
    if (GstCaps *current = gst_pad_get_current_caps(pad)) {
      const GstStructure *format = gst_caps_get_structure(current, 0);
      gint num = 0, den = 0;
      // The rate is a fraction, so 30000/1001 gives about 29.97. A stream without a fixed rate
      // states 0/1 and leaves FrameRate at 0.
      if (gst_structure_get_fraction(format, "framerate", &num, &den) && num > 0 && den > 0)
        m_frameRate = static_cast<double>(num) / den;
      gint width = 0, height = 0;
      if (gst_structure_get_int(format, "width", &width) &&
          gst_structure_get_int(format, "height", &height) && width > 0 && height > 0) {
        gint parN = 1, parD = 1;
        if (!gst_structure_get_fraction(format, "pixel-aspect-ratio", &parN, &parD) || parN < 1 || parD < 1)
          parN = parD = 1;
        // Only the width is scaled: 720 pixels with an aspect of 16/11 become 720 * 16 / 11 =
        // 1047, rounded down.
        result.naturalWidth = static_cast<int32_t>(gst_util_uint64_scale_int(width, parN, parD));
        result.naturalHeight = height;
      }
      gst_caps_unref(current);
    }
    gst_object_unref(pad);
  }
  // The pipeline is paused on its first frame now, but GetState is to report it as stopped until
  // Play or Pause is called.
  m_impl->stopped = true;
  return result;
}

bool MediaPlayer::Play(int timeoutMs)
{
  if (!m_impl->pipeline)
    return false;
  m_impl->stopped = false;
  gst_element_set_state(m_impl->pipeline, GST_STATE_PLAYING);
  return m_impl->WaitFor(GST_STATE_PLAYING, timeoutMs);
}

bool MediaPlayer::Pause(int timeoutMs)
{
  if (!m_impl->pipeline)
    return false;
  m_impl->stopped = false;
  gst_element_set_state(m_impl->pipeline, GST_STATE_PAUSED);
  return m_impl->WaitFor(GST_STATE_PAUSED, timeoutMs);
}

// Pauses, rewinds and waits again, because the flushing seek makes the pipeline fetch its first
// frame anew. The pipeline is not taken to the null state, which would lose that frame.
bool MediaPlayer::Stop(int timeoutMs)
{
  if (!m_impl->pipeline)
    return false;
  gst_element_set_state(m_impl->pipeline, GST_STATE_PAUSED);
  const bool paused = m_impl->WaitFor(GST_STATE_PAUSED, timeoutMs);
  Seek(0);
  m_impl->stopped = true;
  return paused && m_impl->WaitFor(GST_STATE_PAUSED, timeoutMs);
}

bool MediaPlayer::GetState(PlayState &state, int timeoutMs)
{
  state = PlayState::kStopped;
  if (!m_impl->pipeline)
    return false;
  GstState current = GST_STATE_VOID_PENDING;
  const GstStateChangeReturn result = gst_element_get_state(
      m_impl->pipeline, &current, nullptr, static_cast<GstClockTime>(timeoutMs) * GST_MSECOND);
  // A change still running after the timeout and a failed one both end here, with state left at
  // kStopped.
  if (result != GST_STATE_CHANGE_SUCCESS && result != GST_STATE_CHANGE_NO_PREROLL)
    return false;
  if (current == GST_STATE_PLAYING)
    state = PlayState::kRunning;
  else if (current == GST_STATE_PAUSED && !m_impl->stopped)
    state = PlayState::kPaused;
  return true;
}

int64_t MediaPlayer::Duration()
{
  gint64 value = 0;
  if (!m_impl->pipeline || !gst_element_query_duration(m_impl->pipeline, GST_FORMAT_TIME, &value) ||
      value < 0)
    return 0;
  // The framework counts nanoseconds: one second is 1000000000 there and 10000000 in the units
  // returned.
  return value / 100;
}

int64_t MediaPlayer::Position()
{
  gint64 value = 0;
  if (!m_impl->pipeline || !gst_element_query_position(m_impl->pipeline, GST_FORMAT_TIME, &value) ||
      value < 0)
    return 0;
  return value / 100;
}

// Flushes what is queued and goes to the exact position, not the nearest key frame. Each seek
// carries m_rate, so the chosen speed survives it; a negative position counts as 0.
bool MediaPlayer::Seek(int64_t position)
{
  if (!m_impl->pipeline)
    return false;
  const gint64 at = std::max<int64_t>(position, 0) * 100;
  const bool done = gst_element_seek(m_impl->pipeline, m_rate, GST_FORMAT_TIME,
                                     static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                     GST_SEEK_TYPE_SET, at, GST_SEEK_TYPE_NONE,
                                     static_cast<gint64>(GST_CLOCK_TIME_NONE)) != FALSE;
  // The position answers once the seek has settled; the wait is bounded.
  if (done)
    gst_element_get_state(m_impl->pipeline, nullptr, nullptr, 2 * GST_SECOND);
  return done;
}

bool MediaPlayer::SetRate(double rate)
{
  // Written as a negated comparison so that NaN is refused along with zero and negative rates.
  if (!(rate > 0.0) || !std::isfinite(rate))
    return false;
  m_rate = rate;
  // A new rate takes effect only through a seek, so this one goes to the current position.
  return Seek(Position());
}

void MediaPlayer::SetVolume(double decibels)
{
  if (!m_impl->pipeline)
    return;
  // The volume property is linear: -20 decibels give 10^(-1) = 0.1, and positive values are capped
  // at 1.0.
  const double linear = decibels <= -100.0 ? 0.0 : std::pow(10.0, std::min(decibels, 0.0) / 20.0);
  g_object_set(m_impl->pipeline, "volume", linear, nullptr);
}

void MediaPlayer::SetBalance(double decibels)
{
  if (!m_impl->panorama)
    return;
  // The quieter side's share, mapped onto the panorama's -1 (left only) .. 1 (right only).
  const double quieter =
      decibels <= -100.0 || decibels >= 100.0 ? 0.0 : std::pow(10.0, -std::fabs(decibels) / 20.0);
  // At -20 decibels the quieter share is 0.1 and pan is -0.9, towards the left; at +20 it is 0.9,
  // and at 0 it is 0.
  const double pan = decibels < 0 ? -(1.0 - quieter) : (1.0 - quieter);
  g_object_set(m_impl->panorama, "panorama", static_cast<gfloat>(pan), nullptr);
}

// Takes one event per call; a caller that loops until false may find nothing for later messages,
// which is harmless.
bool MediaPlayer::NextEvent(MediaEvent &event)
{
  std::lock_guard<std::mutex> guard(m_impl->lock);
  if (m_impl->events.empty())
    return false;
  event = m_impl->events.front();
  m_impl->events.pop_front();
  return true;
}

bool MediaPlayer::LatestFrame(Frame &frame)
{
  // Cleared before the frame is copied: a frame arriving after this line posts a new message,
  // whereas clearing afterwards could swallow its notice.
  m_impl->framePosted = false;
  std::lock_guard<std::mutex> guard(m_impl->lock);
  if (!m_impl->haveFrame)
    return false;
  // The frame is copied and haveFrame stays set, so a repaint without a new frame gets the same
  // picture again.
  frame = m_impl->latest;
  return true;
}

bool MediaPlayer::HasQueuedBusMessages() const
{
  if (!m_impl->pipeline)
    return false;
  GstBus *bus = gst_element_get_bus(m_impl->pipeline);
  const bool pending = bus && gst_bus_have_pending(bus);
  if (bus)
    gst_object_unref(bus);
  return pending;
}

uint64_t MediaPlayer::FramesSeen() const
{
  // Counts on across files, since neither Open nor Release resets it.
  return m_impl->frames.load();
}

} // namespace aur::media

// Small helpers over the media framework's pipelines: chosen elements put into a pipeline before
// it plays a file, a test whether an element is linked on both sides, and the answer to callers
// that would publish a pipeline for other processes.
#pragma once

#include <windows.h>

typedef struct _GstElement GstElement;

namespace aur::media {

// Element factories by the role they play, each list tried in order. An element that is not
// installed is skipped where the lists are used.
//   preferred:    "qtdemux" (MP4 demultiplexer), "avdec_aac" and "avdec_h264" (the
//                 multi-format decoders' audio and video parts for what MP4 files carry)
//   candidates 1: "mpegpsdemux", "tsdemux" (MPEG program / transport stream demultiplexers)
//   candidates 2: "mpg123audiodec", "avdec_mp2float" (MPEG layer 1/2 audio decoders)
//   candidates 3: "mpeg2dec", "avdec_mpeg2video" (MPEG-2 video decoders)
struct FactoryList
{
  const char *first;
  const char *second;
};

inline constexpr const char *kPreferredFactories[3] = {"qtdemux", "avdec_aac", "avdec_h264"};
inline constexpr FactoryList kCandidates1{"mpegpsdemux", "tsdemux"};
inline constexpr FactoryList kCandidates2{"mpg123audiodec", "avdec_mp2float"};
inline constexpr FactoryList kCandidates3{"mpeg2dec", "avdec_mpeg2video"};

// Flags of AddFilters/CreateFilters: bit 0 an MPEG demultiplexer and audio decoder, bit 1 an
// MPEG demultiplexer and video decoder.
enum : unsigned
{
  kMpegAudioFilters = 1u,
  kMpegVideoFilters = 2u,
};

// Puts an element into the pipeline; the pipeline takes its own reference and the caller keeps
// and releases its own. A pipeline that plugs a whole file by itself (one with a "uri", such as
// playbin) does not link loose elements: there the element's factory becomes the first choice
// wherever the pipeline's decoding picks among elements for a stream, and the pipeline keeps the
// element as its record of that. Other pipelines hold it as a child for their owner to link.
// Preferences are taken before the pipeline leaves the null state. E_POINTER without a
// pipeline or an element, E_FAIL when the pipeline refuses it.
HRESULT AddFilterToGraph(GstElement *graph, GstElement *filter);

class CCustomGraphBuilder
{
public:
  // The pipeline is neither owned nor given a reference; it outlives the builder.
  explicit CCustomGraphBuilder(GstElement *graph) : m_graph(graph) {}
  virtual ~CCustomGraphBuilder() = default;

  // Adds every preferred element that is installed; S_OK, E_POINTER without a pipeline.
  HRESULT AddPreferredFilters();
  // Adds the candidates the flags select and remembers them (GetFilters); stops at the first
  // failure and returns it, leaving what was added in the pipeline.
  HRESULT AddFilters(unsigned flags);
  // The three elements AddFilters added (null where none); the pipeline holds them.
  GstElement **GetFilters() { return m_filters; }

  // Creates from candidates 1 when either flag is set, then from candidates 2 for bit 0 and 3
  // for bit 1, stopping at the first list that yields nothing. The caller owns (and unrefs)
  // what was created, also after a failure; S_OK and nothing created without a flag.
  static HRESULT CreateFilters(unsigned flags, GstElement **a, GstElement **b, GstElement **c);
  // The first of the two factories that makes an element (a full reference the caller owns);
  // otherwise REGDB_E_CLASSNOTREG, the answer for a class that is not installed.
  static HRESULT CreateFilterFromList(const FactoryList &list, GstElement **out);
  // Whether both candidate sets can be made on this machine.
  static bool CanCreateFilters();

private:
  GstElement *m_graph;
  GstElement *m_filters[3] = {nullptr, nullptr, nullptr};
};

// Whether the element is linked on both sides: false when it has sink pads and none is linked;
// otherwise true when it has no source pads or at least one linked source pad. A sink element
// with only unlinked inputs is not connected; a source counts once one output is linked.
bool IsElementFullyConnected(GstElement *element);

// There is no process-wide table of running objects here through which another process could
// attach to a pipeline (the framework's own pipeline dumps, GST_DEBUG_DUMP_DOT_DIR, serve that
// purpose). Both answer as where the table cannot be had: E_FAIL, and a zero cookie.
HRESULT RegisterGraphInROT(GstElement *graph, DWORD *cookie);
HRESULT RevokeGraphFromROT(DWORD cookie);

} // namespace aur::media

// The pipeline helpers over real elements and pipelines of the media framework: links on both
// sides, chosen elements put into plain and self-plugging pipelines, the candidate lists and
// their fall-backs, and the answer where a pipeline would be published.
#include "ui/rich/pipeline_utilities.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace aur::media;
namespace fs = std::filesystem;

// Every test drives the helpers with real GStreamer elements and judges them from outside, by
// return codes, parents and the factory names of what sits inside a bin, so the outcome depends on
// which plugins are installed. A pipeline that needs cleaning up is left in the fixture's pipeline
// member, which TearDown stops and releases. The playback test goes further: it has a small WebM
// file written, lets playbin preroll it and reads back which decoder was plugged in. That reading
// makes sense only after the preroll, because the decoders are chosen on the way there.
class Pipeline : public ::testing::Test
{
protected:
  // Runs once before the first test; GStreamer needs gst_init ahead of its other calls.
  static void SetUpTestSuite() { gst_init(nullptr, nullptr); }

  void TearDown() override
  {
    if (pipeline) {
      // GStreamer wants an element in the NULL state before its last reference goes, as its
      // threads and buffers are still live until then. Releasing the pipeline also releases the
      // children it holds.
      gst_element_set_state(pipeline, GST_STATE_NULL);
      gst_object_unref(pipeline);
    }
  }

  // The factory names of every element inside the bin, at any depth.
  static std::vector<std::string> FactoriesInside(GstElement *bin)
  {
    std::vector<std::string> names;
    GstIterator *all = gst_bin_iterate_recurse(GST_BIN(bin));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(all, &item) == GST_ITERATOR_OK) {
      if (GstElementFactory *factory = gst_element_get_factory(GST_ELEMENT(g_value_get_object(&item))))
        names.emplace_back(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)));
      // Each round puts a referenced element into item. Resetting drops that reference but keeps
      // the value's type, so the iterator can fill it again.
      g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(all);
    return names;
  }

  static bool Has(const std::vector<std::string> &names, const char *name)
  {
    return std::find(names.begin(), names.end(), name) != names.end();
  }

  // Gives an empty name for a null element, so a test can compare a failed creation with ""
  // without a branch of its own.
  static std::string FactoryOf(GstElement *element)
  {
    GstElementFactory *factory = element ? gst_element_get_factory(element) : nullptr;
    return factory ? gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)) : "";
  }

  GstElement *pipeline = nullptr;
};

TEST_F(Pipeline, FullyConnectedFollowsTheLinksOnBothSides)
{
  pipeline = gst_pipeline_new(nullptr);
  GstElement *source = gst_element_factory_make("videotestsrc", nullptr);
  GstElement *middle = gst_element_factory_make("identity", nullptr);
  GstElement *sink = gst_element_factory_make("fakesink", nullptr);
  ASSERT_TRUE(source && middle && sink);
  // Adding takes over the floating references, so the pipeline owns all three and the test
  // releases none. Elements must also share a bin before they can be linked.
  gst_bin_add_many(GST_BIN(pipeline), source, middle, sink, nullptr);

  EXPECT_FALSE(IsElementFullyConnected(nullptr));
  EXPECT_FALSE(IsElementFullyConnected(source)) << "a source with its output unlinked";
  EXPECT_FALSE(IsElementFullyConnected(middle));
  EXPECT_FALSE(IsElementFullyConnected(sink)) << "a sink with only unlinked inputs";

  // The chain is closed one link at a time: after this one the source has no open pad left, while
  // the identity element still has its output free.
  ASSERT_TRUE(gst_element_link(source, middle));
  EXPECT_TRUE(IsElementFullyConnected(source));
  EXPECT_FALSE(IsElementFullyConnected(middle)) << "linked in, not out";
  ASSERT_TRUE(gst_element_link(middle, sink));
  EXPECT_TRUE(IsElementFullyConnected(middle));
  EXPECT_TRUE(IsElementFullyConnected(sink));
}

TEST_F(Pipeline, WithoutAPipelineNothingIsAdded)
{
  CCustomGraphBuilder builder(nullptr);
  EXPECT_EQ(builder.AddPreferredFilters(), E_POINTER);
  EXPECT_EQ(builder.AddFilters(kMpegAudioFilters | kMpegVideoFilters), E_POINTER);
  // The three slots must still be null after the refused calls, so a caller can test them without
  // looking at the result first.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(builder.GetFilters()[i], nullptr);
  EXPECT_EQ(AddFilterToGraph(nullptr, nullptr), E_POINTER);
}

// A pipeline its owner links by hand holds the elements as children.
TEST_F(Pipeline, PreferredAndCandidateElementsJoinAPlainPipeline)
{
  pipeline = gst_pipeline_new(nullptr);
  CCustomGraphBuilder builder(pipeline);
  ASSERT_EQ(builder.AddPreferredFilters(), S_OK);
  // The order in which a bin lists its children is not fixed, so names are compared as sets. The
  // count of 3 is checked apart, because a set would swallow an element added twice.
  std::set<std::string> expected;
  for (const char *name : kPreferredFactories)
    expected.insert(name);
  const std::vector<std::string> added = FactoriesInside(pipeline);
  EXPECT_EQ(std::set<std::string>(added.begin(), added.end()), expected);
  EXPECT_EQ(added.size(), 3u);

  ASSERT_EQ(builder.AddFilters(kMpegAudioFilters | kMpegVideoFilters), S_OK);
  GstElement **filters = builder.GetFilters();
  // Slot i of GetFilters belongs to list i. Either name of the list will do, since which one gets
  // made depends on the installed plugins.
  const FactoryList lists[3] = {kCandidates1, kCandidates2, kCandidates3};
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(filters[i], nullptr);
    EXPECT_EQ(GST_OBJECT_PARENT(filters[i]), GST_OBJECT(pipeline)) << "the pipeline holds element " << i;
    const std::string made = FactoryOf(filters[i]);
    EXPECT_TRUE(made == lists[i].first || made == lists[i].second) << made;
  }
  // Three preferred elements plus three candidates; the second call adds to the first and replaces
  // nothing.
  EXPECT_EQ(FactoriesInside(pipeline).size(), 6u);
}

TEST_F(Pipeline, CandidateListsFollowTheFlags)
{
  GstElement *a = nullptr, *b = nullptr, *c = nullptr;
  EXPECT_EQ(CCustomGraphBuilder::CreateFilters(0, &a, &b, &c), S_OK);
  EXPECT_TRUE(!a && !b && !c) << "no flag, nothing made";

  // The first slot is made for either flag, the second only for audio and the third only for
  // video.
  ASSERT_EQ(CCustomGraphBuilder::CreateFilters(kMpegVideoFilters, &a, &b, &c), S_OK);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(b, nullptr) << "the audio decoder only for bit 0";
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(FactoryOf(a) == kCandidates1.first || FactoryOf(a) == kCandidates1.second);
  EXPECT_TRUE(FactoryOf(c) == kCandidates3.first || FactoryOf(c) == kCandidates3.second);
  EXPECT_FALSE(g_object_is_floating(a)) << "the caller owns a full reference";
  gst_object_unref(a);
  gst_object_unref(c);
  // Cleared so that the checks after the next call see only what that call left, not a pointer
  // already released.
  a = c = nullptr;

  ASSERT_EQ(CCustomGraphBuilder::CreateFilters(kMpegAudioFilters, &a, &b, &c), S_OK);
  EXPECT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(c, nullptr);
  EXPECT_TRUE(FactoryOf(b) == kCandidates2.first || FactoryOf(b) == kCandidates2.second);
  gst_object_unref(a);
  gst_object_unref(b);

  EXPECT_TRUE(CCustomGraphBuilder::CanCreateFilters());
}

TEST_F(Pipeline, AListFallsBackToItsSecondAndFailsWithoutEither)
{
  struct Case
  {
    FactoryList list;
    HRESULT result;
    const char *made;
  };
  // The first row takes "identity" although "queue" exists too, the second falls through to
  // "queue", and the third has nothing left to try.
  const Case cases[] = {
      {{"identity", "queue"}, S_OK, "identity"},
      {{"aur-not-installed", "queue"}, S_OK, "queue"},
      {{"aur-not-installed", "aur-not-installed-either"}, REGDB_E_CLASSNOTREG, ""},
  };
  for (const Case &c : cases) {
    // Starts as a non-null junk pointer, so the failing row also proves that the function writes
    // null: FactoryOf would otherwise be handed the junk.
    GstElement *out = reinterpret_cast<GstElement *>(&out);
    EXPECT_EQ(CCustomGraphBuilder::CreateFilterFromList(c.list, &out), c.result) << c.list.first;
    EXPECT_EQ(FactoryOf(out), c.made);
    if (out)
      gst_object_unref(out);
  }
  EXPECT_EQ(CCustomGraphBuilder::CreateFilterFromList(kCandidates1, nullptr), E_POINTER);
}

// Two seconds of VP8 in WebM, made once for the suite.
const fs::path &WebmFile()
{
  // The static is filled on the first call and later calls get the same path. The process id in
  // the name keeps test processes running side by side apart.
  static const fs::path file = [] {
    const fs::path path =
        fs::temp_directory_path() / ("aur_pipeline_test_" + std::to_string(::getpid()) + ".webm");
    // 20 frames at 10 per second make the two seconds.
    const std::string command = "gst-launch-1.0 -q videotestsrc num-buffers=20 ! "
                                "video/x-raw,width=160,height=120,framerate=10/1 ! vp8enc deadline=1 ! "
                                "webmmux ! filesink location=" +
                                path.string();
    EXPECT_EQ(std::system(command.c_str()), 0);
    return path;
  }();
  return file;
}

// A self-plugging pipeline for the file, its picture and sound going nowhere.
GstElement *PlayerFor(const fs::path &file)
{
  GstElement *player = gst_element_factory_make("playbin", nullptr);
  gchar *uri = gst_filename_to_uri(file.c_str(), nullptr);
  // The fake sinks need neither a screen nor a sound device. playbin takes over their references
  // and copies the address, which is why only uri is freed here.
  g_object_set(player, "uri", uri, "video-sink", gst_element_factory_make("fakesink", nullptr), "audio-sink",
               gst_element_factory_make("fakesink", nullptr), nullptr);
  g_free(uri);
  return player;
}

bool Prerolls(GstElement *player)
{
  // Going to PAUSED happens in the background, so the call after it waits up to five seconds for
  // the result. Once it succeeds, the decoders are in place and can be listed.
  gst_element_set_state(player, GST_STATE_PAUSED);
  GstState state = GST_STATE_VOID_PENDING;
  return gst_element_get_state(player, &state, nullptr, 5 * GST_SECOND) == GST_STATE_CHANGE_SUCCESS &&
         state == GST_STATE_PAUSED;
}

// A pipeline that plugs the file itself takes an added element's factory as its first choice:
// the decoder of lower rank is used once it was added, the usual one otherwise.
TEST_F(Pipeline, AnAddedElementIsTheFirstChoiceOfASelfPluggingPipeline)
{
  ASSERT_NE(gst_element_factory_find("avdec_vp8"), nullptr) << "the multi-format decoders are installed";
  pipeline = PlayerFor(WebmFile());
  ASSERT_TRUE(Prerolls(pipeline));
  std::vector<std::string> used = FactoriesInside(pipeline);
  EXPECT_TRUE(Has(used, "vp8dec"));
  EXPECT_FALSE(Has(used, "avdec_vp8"));
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);

  pipeline = PlayerFor(WebmFile());
  // Turns the floating reference into one the test owns, whatever references are taken and dropped
  // during the call.
  GstElement *decoder = GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("avdec_vp8", nullptr)));
  // Has to come before the preroll, because by then playbin has already picked its decoder.
  ASSERT_EQ(AddFilterToGraph(pipeline, decoder), S_OK);
  gst_object_unref(decoder);
  EXPECT_EQ(GST_OBJECT_PARENT(decoder), nullptr) << "not a loose child of the pipeline";
  ASSERT_TRUE(Prerolls(pipeline));
  used = FactoriesInside(pipeline);
  EXPECT_TRUE(Has(used, "avdec_vp8"));
  EXPECT_FALSE(Has(used, "vp8dec"));

  // The preferred elements do not stand in the way of a file they do not fit.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  pipeline = PlayerFor(WebmFile());
  EXPECT_EQ(CCustomGraphBuilder(pipeline).AddPreferredFilters(), S_OK);
  ASSERT_TRUE(Prerolls(pipeline));
  EXPECT_TRUE(Has(FactoriesInside(pipeline), "vp8dec"));
  // Must stay the last use of the file: WebmFile makes it once per process and would hand out the
  // same path again without writing it anew.
  fs::remove(WebmFile());
}

TEST_F(Pipeline, PublishingAPipelineAnswersThatThereIsNoTable)
{
  pipeline = gst_pipeline_new(nullptr);
  // Starts non-zero so that the 0 expected below shows the failed call cleared it.
  DWORD cookie = 1234;
  EXPECT_EQ(RegisterGraphInROT(pipeline, &cookie), E_FAIL);
  EXPECT_EQ(cookie, 0u);
  EXPECT_EQ(RevokeGraphFromROT(cookie), E_FAIL);
}

} // namespace

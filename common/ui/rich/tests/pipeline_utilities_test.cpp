// Whether an element is linked on both sides, over real elements of the media framework.
#include "ui/rich/pipeline_utilities.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

namespace {

TEST(PipelineUtilities, FullyConnectedFollowsTheLinksOnBothSides)
{
  gst_init(nullptr, nullptr);
  GstElement *pipeline = gst_pipeline_new(nullptr);
  GstElement *source = gst_element_factory_make("videotestsrc", nullptr);
  GstElement *middle = gst_element_factory_make("identity", nullptr);
  GstElement *sink = gst_element_factory_make("fakesink", nullptr);
  ASSERT_TRUE(source && middle && sink);
  gst_bin_add_many(GST_BIN(pipeline), source, middle, sink, nullptr);

  EXPECT_FALSE(aur::media::IsElementFullyConnected(nullptr));
  EXPECT_FALSE(aur::media::IsElementFullyConnected(source)) << "a source with its output unlinked";
  EXPECT_FALSE(aur::media::IsElementFullyConnected(middle));
  EXPECT_FALSE(aur::media::IsElementFullyConnected(sink)) << "a sink with only unlinked inputs";

  ASSERT_TRUE(gst_element_link(source, middle));
  EXPECT_TRUE(aur::media::IsElementFullyConnected(source));
  EXPECT_FALSE(aur::media::IsElementFullyConnected(middle)) << "linked in, not out";
  ASSERT_TRUE(gst_element_link(middle, sink));
  EXPECT_TRUE(aur::media::IsElementFullyConnected(middle));
  EXPECT_TRUE(aur::media::IsElementFullyConnected(sink));
  gst_object_unref(pipeline);
}

} // namespace

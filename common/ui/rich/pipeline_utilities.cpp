/*
 * Steers which elements a GStreamer pipeline uses and answers questions about their links. For a
 * pipeline that plugs itself, AddFilterToGraph stores the element in a record attached to the
 * pipeline object; a signal handler then hooks each decodebin that appears inside, and the sort
 * callback moves the recorded factories to the front. CCustomGraphBuilder makes elements from the
 * header's lists and passes them to AddFilterToGraph. Preferences have to be added before the
 * pipeline builds its decoders, because decodebins already present are not hooked.
 */
#include "ui/rich/pipeline_utilities.h"

#include <cstring>
#include <gst/gst.h>
#include <vector>

namespace aur::media {

namespace {

// The elements a self-plugging pipeline was given, in the order they were given; their
// factories go first wherever its decoding sorts the candidates for a stream.
struct Preferences
{
  // Holds one reference for each entry, which the destructor gives back when the pipeline object
  // drops its data.
  std::vector<GstElement *> elements;
  ~Preferences()
  {
    for (GstElement *element : elements)
      gst_object_unref(element);
  }
};

constexpr const char *kPreferencesKey = "aur-preferred-elements";

// The lists may be used before any player started the framework.
void EnsureInitialised()
{
  if (!gst_is_initialized())
    gst_init(nullptr, nullptr);
}

// The name is borrowed from the factory and must not be freed; null for an element that no factory
// made.
const char *FactoryName(GstElement *element)
{
  GstElementFactory *factory = gst_element_get_factory(element);
  return factory ? gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)) : nullptr;
}

// GValueArray is deprecated in GLib, but the autoplug-sort signal is defined with it.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
// The decoder's candidates with the preferred factories first (in preference order), the rest
// in the decoder's own order; null, the decoder's order unchanged, when none is preferred.
GValueArray *SortPreferredFirst(GstElement *, GstPad *, GstCaps *, GValueArray *factories, gpointer graph)
{
  const auto *preferences = static_cast<Preferences *>(g_object_get_data(G_OBJECT(graph), kPreferencesKey));
  if (!preferences || !factories)
    return nullptr;
  // Marks the candidates already placed, so a factory preferred twice is still listed once and the
  // second pass can append the rest.
  std::vector<bool> taken(factories->n_values, false);
  GValueArray *sorted = g_value_array_new(factories->n_values);
  // With candidates x, avdec_h264, y and the preferences qtdemux, avdec_aac, avdec_h264, the first
  // two match nothing and the third is placed first; the loop after it adds x and y.
  for (GstElement *element : preferences->elements) {
    const char *wanted = FactoryName(element);
    for (guint i = 0; wanted && i < factories->n_values; ++i) {
      auto *factory = GST_PLUGIN_FEATURE(g_value_get_object(g_value_array_get_nth(factories, i)));
      if (!taken[i] && std::strcmp(gst_plugin_feature_get_name(factory), wanted) == 0) {
        g_value_array_append(sorted, g_value_array_get_nth(factories, i));
        taken[i] = true;
      }
    }
  }
  if (sorted->n_values == 0) {
    g_value_array_free(sorted);
    return nullptr;
  }
  for (guint i = 0; i < factories->n_values; ++i)
    if (!taken[i])
      g_value_array_append(sorted, g_value_array_get_nth(factories, i));
  // Ownership of the new array passes to the signal's emitter.
  return sorted;
}
G_GNUC_END_IGNORE_DEPRECATIONS

// Every decoding bin that appears anywhere in the pipeline sorts its candidates through the
// preferences.
void OnDeepElementAdded(GstBin *, GstBin *, GstElement *element, gpointer graph)
{
  const char *name = FactoryName(element);
  // Compared by factory name because the instance name varies, such as decodebin0 and decodebin1.
  if (name && std::strcmp(name, "decodebin") == 0)
    g_signal_connect(element, "autoplug-sort", G_CALLBACK(SortPreferredFirst), graph);
}

// Judged by the property, not the type, so it holds for any bin with a uri.
bool PlugsItself(GstElement *graph)
{
  return g_object_class_find_property(G_OBJECT_GET_CLASS(graph), "uri") != nullptr;
}

} // namespace

HRESULT AddFilterToGraph(GstElement *graph, GstElement *filter)
{
  if (!graph || !filter || !GST_IS_BIN(graph))
    return E_POINTER;
  if (!PlugsItself(graph))
    return gst_bin_add(GST_BIN(graph), GST_ELEMENT(gst_object_ref(filter))) ? S_OK : E_FAIL;
  auto *preferences = static_cast<Preferences *>(g_object_get_data(G_OBJECT(graph), kPreferencesKey));
  // Created on the first preference only, so the signal is connected once however many elements
  // follow. The record is deleted together with the pipeline object's data.
  if (!preferences) {
    preferences = new Preferences;
    g_object_set_data_full(G_OBJECT(graph), kPreferencesKey, preferences,
                           [](gpointer data) { delete static_cast<Preferences *>(data); });
    g_signal_connect(graph, "deep-element-added", G_CALLBACK(OnDeepElementAdded), graph);
  }
  preferences->elements.push_back(GST_ELEMENT(gst_object_ref_sink(filter)));
  return S_OK;
}

HRESULT CCustomGraphBuilder::AddPreferredFilters()
{
  if (!m_graph)
    return E_POINTER;
  EnsureInitialised();
  for (const char *name : kPreferredFactories) {
    if (GstElement *filter = gst_element_factory_make(name, nullptr)) {
      // A new element has a floating reference. Taking it over here makes the one AddFilterToGraph
      // takes a second, separate reference, so the release below does not destroy a recorded
      // element.
      gst_object_ref_sink(filter);
      AddFilterToGraph(m_graph, filter);
      gst_object_unref(filter);
    }
  }
  return S_OK;
}

HRESULT CCustomGraphBuilder::AddFilters(unsigned flags)
{
  if (!m_graph)
    return E_POINTER;
  // Has to start as null: CreateFilters leaves the slots of unselected lists untouched, so with
  // the video flag alone slot 1 is never written.
  GstElement *created[3] = {nullptr, nullptr, nullptr};
  HRESULT result = CreateFilters(flags, &created[0], &created[1], &created[2]);
  for (int i = 0; i < 3; ++i) {
    if (SUCCEEDED(result) && created[i]) {
      result = AddFilterToGraph(m_graph, created[i]);
      // Stored without a reference of its own; the pointer stays good for as long as the pipeline
      // keeps the element.
      if (SUCCEEDED(result))
        m_filters[i] = created[i];
    }
    // Releases the local reference in every case, including elements made before a later list
    // failed.
    if (created[i])
      gst_object_unref(created[i]);
  }
  return result;
}

HRESULT CCustomGraphBuilder::CreateFilters(unsigned flags, GstElement **a, GstElement **b, GstElement **c)
{
  if (!(flags & (kMpegAudioFilters | kMpegVideoFilters)))
    return S_OK;
  HRESULT result = CreateFilterFromList(kCandidates1, a);
  if (SUCCEEDED(result) && (flags & kMpegAudioFilters))
    result = CreateFilterFromList(kCandidates2, b);
  if (SUCCEEDED(result) && (flags & kMpegVideoFilters))
    result = CreateFilterFromList(kCandidates3, c);
  return result;
}

HRESULT CCustomGraphBuilder::CreateFilterFromList(const FactoryList &list, GstElement **out)
{
  if (!out)
    return E_POINTER;
  *out = nullptr;
  EnsureInitialised();
  for (const char *name : {list.first, list.second}) {
    // A null name in the list is skipped like a factory that is not installed.
    if (GstElement *filter = name ? gst_element_factory_make(name, nullptr) : nullptr) {
      *out = GST_ELEMENT(gst_object_ref_sink(filter));
      return S_OK;
    }
  }
  return REGDB_E_CLASSNOTREG;
}

// Finds out by actually making one element from each of the three lists and releasing them again;
// nothing is added to a pipeline.
bool CCustomGraphBuilder::CanCreateFilters()
{
  GstElement *created[3] = {nullptr, nullptr, nullptr};
  const HRESULT result =
      CreateFilters(kMpegAudioFilters | kMpegVideoFilters, &created[0], &created[1], &created[2]);
  for (GstElement *filter : created)
    if (filter)
      gst_object_unref(filter);
  return SUCCEEDED(result);
}

HRESULT RegisterGraphInROT(GstElement *, DWORD *cookie)
{
  if (cookie)
    *cookie = 0;
  return E_FAIL;
}

HRESULT RevokeGraphFromROT(DWORD)
{
  return E_FAIL;
}

// Walks the pads and notes for each direction whether one exists and whether one is linked. A
// demultiplexer with its input linked and one of two outputs linked gives true, as does an element
// without pads.
bool IsElementFullyConnected(GstElement *element)
{
  if (!element)
    return false;
  bool hasInput = false, inputLinked = false, hasOutput = false, outputLinked = false;
  GstIterator *pads = gst_element_iterate_pads(element);
  if (!pads)
    return false;
  GValue item = G_VALUE_INIT;
  bool done = false;
  while (!done) {
    switch (gst_iterator_next(pads, &item)) {
    case GST_ITERATOR_OK: {
      auto *pad = GST_PAD(g_value_get_object(&item));
      const bool linked = gst_pad_is_linked(pad) != FALSE;
      if (GST_PAD_DIRECTION(pad) == GST_PAD_SINK) {
        hasInput = true;
        inputLinked = inputLinked || linked;
      } else if (GST_PAD_DIRECTION(pad) == GST_PAD_SRC) {
        hasOutput = true;
        outputLinked = outputLinked || linked;
      }
      // Drops the reference to this pad but keeps the value's type, ready for the next step of the
      // iterator.
      g_value_reset(&item);
      break;
    }
    case GST_ITERATOR_RESYNC:
      // The pads changed under the walk: count again from the start.
      hasInput = inputLinked = hasOutput = outputLinked = false;
      gst_iterator_resync(pads);
      break;
    // Both the normal end and an iterator error stop the walk, and the answer rests on the pads
    // counted so far.
    default:
      done = true;
      break;
    }
  }
  g_value_unset(&item);
  gst_iterator_free(pads);
  if (hasInput && !inputLinked)
    return false;
  return !hasOutput || outputLinked;
}

} // namespace aur::media

#include "ui/rich/pipeline_utilities.h"

#include <gst/gst.h>

namespace aur::media {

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
      g_value_reset(&item);
      break;
    }
    case GST_ITERATOR_RESYNC:
      // The pads changed under the walk: count again from the start.
      hasInput = inputLinked = hasOutput = outputLinked = false;
      gst_iterator_resync(pads);
      break;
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

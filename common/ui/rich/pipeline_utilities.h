// Small helpers over the media framework's pipelines.
#pragma once

typedef struct _GstElement GstElement;

namespace aur::media {

// Whether the element is linked on both sides: false when it has sink pads and none is linked;
// otherwise true when it has no source pads or at least one linked source pad. A sink element
// with only unlinked inputs is not connected; a source counts once one output is linked.
bool IsElementFullyConnected(GstElement *element);

} // namespace aur::media

// A control whose size needs change after it was laid out (a new text) asks its window for a
// new layout: once, posted, so that the pass under way ends first.
#pragma once

#include "ui/core/aur_window.h"

namespace aur {

class CPostedRelayout
{
public:
  // The message the control's map hands to Run.
  static constexpr UINT kMessage = WM_APP + 14;

  // Posts one request to the control's window; further calls before it runs add nothing.
  void Post(HWND control);
  // Windows here lay themselves out again when their size is set: the outermost window of
  // the toolkit that holds the control is told its own size once more. A dialog of fixed size
  // is then fitted to its content, larger or smaller; any other top-level window whose content
  // no longer fits grows to the least size it answers, as when the user drags a frame below it.
  void Run(IAurWindow *control);

private:
  bool m_posted = false;
};

} // namespace aur

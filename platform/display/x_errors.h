// Xlib's error handlers are process-wide: errors on the display's own connections (a request
// for a window that went away meanwhile) are expected and ignored, others go where they went
// before. A connection is registered before its first request and stays registered after it
// broke.
#pragma once

// Xlib's own header is left to the sources: its macros clash with the window headers.
struct _XDisplay;
typedef struct _XDisplay Display;

namespace aur::platform::display {

void InstallErrorHandlers();
void AddOurs(Display *display);
void RemoveOurs(Display *display);

} // namespace aur::platform::display

// The scroll bar and up-down classes join the window system's class registration on their own
// (scroll_classes.cpp), beside the list of control_classes.cpp.
#pragma once

namespace aur::platform::controls {

void RegisterScrollBarClass();
void RegisterUpDownClass();

} // namespace aur::platform::controls

// The registration of the control classes. Each class file defines one RegisterXxxClass()
// that registers its system class (through RegisterControlClass of control_base.h) and is
// listed once in control_classes.cpp; the window system runs that list on its first class
// registration or lookup, so the classes exist in every program that links the controls,
// without an init call.
#pragma once

namespace aur::platform::controls {

void RegisterButtonClass();
void RegisterStaticClass();
void RegisterEditClass();
void RegisterListBoxClass();
void RegisterComboBoxClass();
void RegisterProgressClass();
void RegisterTrackBarClass();
void RegisterTabControlClass();
void RegisterScrollBarClass();
void RegisterUpDownClass();
void RegisterHeaderClass();
void RegisterListViewClass();
void RegisterTreeViewClass();
void RegisterStatusBarClass();
void RegisterToolBarClass();
void RegisterRebarClass();
void RegisterMonthCalendarClass();
void RegisterDateTimePickerClass();

// Runs every RegisterXxxClass() above; safe to call again (a class that exists is kept).
void RegisterControlClasses();

} // namespace aur::platform::controls

// The whole window system in one piece: this file refers to the symbol by which each part
// joins it (the drawing layer's painting, the control classes, the X display's start-up and
// user32's export table), so a program that links it gets every part, and a program whose
// link line lacks one fails to link instead of running without it.
extern "C" {
extern const char aur_gdi_window_painting;
extern const char aur_controls_classes;
extern const char aur_builtin_exports_user32;
void AurDisplayAutostart();

extern const void *const aur_window_system[];
const void *const aur_window_system[] = {&aur_gdi_window_painting, &aur_controls_classes,
                                         &aur_builtin_exports_user32,
                                         reinterpret_cast<const void *>(&AurDisplayAutostart)};
}

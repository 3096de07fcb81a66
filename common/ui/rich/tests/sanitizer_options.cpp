// The media framework's glib keeps blocks it allocated while the loader initialised it (the
// layer's leak suppressions name them by that frame); only whole stacks show the frame, and
// glib's code hides it from the fast unwinder, so these tests unwind slowly under the sanitizer.
extern "C" const char *__asan_default_options()
{
  return "fast_unwind_on_malloc=0";
}

// What the programs' builds of the framework differ in. A program gets the compact form by
// linking aur_framework_compact (ostrel and kt6config do); every other program, and every test
// that does not ask for it, gets the full form.
#pragma once

namespace aur {

struct FrameworkVariant
{
  // The application context keeps a dialog handler; without it a handler handed to the context
  // is destroyed at once and none is ever answered.
  bool dialogHandler;
  // The preferences manager's lock may be taken again by the thread that holds it.
  bool reentrantPrefsLock;
};

const FrameworkVariant &GetFrameworkVariant();

} // namespace aur

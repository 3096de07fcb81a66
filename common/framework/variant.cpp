#include "framework/variant.h"

namespace aur {

// Weak, so that the compact form's definition, linked as an object of the program, wins.
__attribute__((weak)) const FrameworkVariant &GetFrameworkVariant()
{
  static constexpr FrameworkVariant kFull{true, false};
  return kFull;
}

} // namespace aur

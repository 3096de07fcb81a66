// The framework as ostrel and kt6config are built: no dialog handler, a re-entrant preferences
// lock.
#include "framework/variant.h"

namespace aur {

const FrameworkVariant &GetFrameworkVariant()
{
  static constexpr FrameworkVariant kCompact{false, true};
  return kCompact;
}

} // namespace aur

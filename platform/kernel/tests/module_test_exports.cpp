// An export table in a static library that nothing references.
#include "builtin_modules.h"

extern "C" int AurTestExported()
{
  return 7;
}

AUR_BUILTIN_EXPORTS(aurtest, "aurtest.dll", AUR_EXPORT(AurTestExported))

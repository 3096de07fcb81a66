/*
 * Builds the list of languages that a resource lookup tries in turn, earlier ones being preferred.
 */
#include "resource_language.h"

#include "winnls.h"

#include <algorithm>

namespace aur::platform {

std::vector<LANGID> ResourceLanguageOrder()
{
  const LANGID thread = GetThreadUILanguage();
  std::vector<LANGID> order;
  // With 0x0409 for thread and user, the list is 0x0409, 0x0009, 0x0000; later repeats are
  // dropped.
  for (LANGID language : {thread, LANGID(MAKELANGID(PRIMARYLANGID(thread), SUBLANG_NEUTRAL)),
                          LANGID(MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)), GetUserDefaultUILanguage(),
                          LANGID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US))})
    if (std::find(order.begin(), order.end(), language) == order.end())
      order.push_back(language);
  return order;
}

} // namespace aur::platform

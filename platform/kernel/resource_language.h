// The languages a resource is looked for in when the caller names none.
#pragma once

#include "minwindef.h"
#include "winnt.h"

#include <vector>

namespace aur::platform {

// The thread's UI language, its primary language without sub-language, neutral, the user's
// default UI language and English US, each once; a resource in none of them is taken in any
// language.
std::vector<LANGID> ResourceLanguageOrder();

} // namespace aur::platform

// The constants of the Windows SDK headers that resource scripts use (window, dialog and
// control styles, version-information values, languages, dialog button ids, control class
// names), predefined so that scripts need not include those headers.
#pragma once

namespace aur::rc {

class CPreprocessor;

void DefineBuiltinSymbols(CPreprocessor &preprocessor);

} // namespace aur::rc

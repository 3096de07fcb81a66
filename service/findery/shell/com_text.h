// Texts between COM and the discovery engine: BSTRs on the COM side, UTF-8 in the engine.
#pragma once

#include "platform/com/marshal.h"

#include <oleauto.h>
#include <string>

namespace findery {

// A null BSTR is the empty text; NULs inside it are kept.
std::string BstrToUtf8(BSTR text);
// Null only when memory runs out.
BSTR Utf8ToBstr(const std::string &text);
// *out receives a new BSTR; E_POINTER for a null out, E_OUTOFMEMORY when it cannot be made.
HRESULT ReturnBstr(const std::string &text, BSTR *out);

// The base of findery's dual interfaces: late-bound calls are answered from the type library's
// tables and made through the vtable; the type info is the registered library's, of at least
// version Major.Minor (0.0: the version built in).
template <class Interface, WORD Major = 0, WORD Minor = 0>
using CDualDispatch = aur::com::CTableDispatch<Interface, Major, Minor>;

} // namespace findery

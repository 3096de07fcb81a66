// The template library's base header. The parts of it live in headers of their own under atl/
// and join here.
#pragma once

#include "atl/atlcomcli.h"
#include "atl/atlcommodule.h"
#include "atl/atlregkey.h"
#include "windows.h"

#ifndef _ATL_NO_AUTOMATIC_NAMESPACE
using namespace ATL;
#endif

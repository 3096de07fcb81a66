// The Win32 API as this layer provides it. Each area lives in a header of its own under the
// usual name; an area joins here as soon as the layer has it.
#pragma once

#include "minwindef.h"
#include "winnt.h"
#include "winerror.h"
#include "guiddef.h"


#if __has_include("minwinbase.h")
#include "minwinbase.h"
#endif
#if __has_include("errhandlingapi.h")
#include "errhandlingapi.h"
#endif
#if __has_include("handleapi.h")
#include "handleapi.h"
#endif
#if __has_include("synchapi.h")
#include "synchapi.h"
#endif
#if __has_include("processthreadsapi.h")
#include "processthreadsapi.h"
#endif
#if __has_include("interlockedapi.h")
#include "interlockedapi.h"
#endif
#if __has_include("profileapi.h")
#include "profileapi.h"
#endif
#if __has_include("sysinfoapi.h")
#include "sysinfoapi.h"
#endif
#if __has_include("timezoneapi.h")
#include "timezoneapi.h"
#endif
#if __has_include("threadpoollegacyapiset.h")
#include "threadpoollegacyapiset.h"
#endif
#if __has_include("stringapiset.h")
#include "stringapiset.h"
#endif
#if __has_include("winnls.h")
#include "winnls.h"
#endif
#if __has_include("libloaderapi.h")
#include "libloaderapi.h"
#endif
#if __has_include("processenv.h")
#include "processenv.h"
#endif
#if __has_include("fileapi.h")
#include "fileapi.h"
#endif
#if __has_include("shellapi.h")
#include "shellapi.h"
#endif
#if __has_include("winbase.h")
#include "winbase.h"
#endif
#if __has_include("winreg.h")
#include "winreg.h"
#endif
#if __has_include("winver.h")
#include "winver.h"
#endif
#if __has_include("winuser.h")
#include "winuser.h"
#endif
#if __has_include("wingdi.h")
#include "wingdi.h"
#endif
#if __has_include("winuser_gdi.h")
#include "winuser_gdi.h"
#endif
#if __has_include("winuser_scroll.h")
#include "winuser_scroll.h"
#endif
#if __has_include("winuser_lists.h")
#include "winuser_lists.h"
#endif
#if __has_include("winuser_menu.h")
#include "winuser_menu.h"
#endif
#if __has_include("corecrt_wstring.h")
#include "corecrt_wstring.h"
#endif
#if __has_include("corecrt_wstdio.h")
#include "corecrt_wstdio.h"
#endif
#if __has_include("consoleapi.h")
#include "consoleapi.h"
#endif

// The C runtime's thread start and end, over CreateThread and ExitThread.
#pragma once

#include "minwinbase.h"

#ifdef __cplusplus
extern "C" {
#endif
// Returns the thread handle (close it with CloseHandle), or 0 with errno set.
uintptr_t __cdecl _beginthreadex(void *security, unsigned stack_size,
                                 unsigned(__stdcall *start_address)(void *), void *arglist, unsigned initflag,
                                 unsigned *thrdaddr);
__attribute__((noreturn)) void __cdecl _endthreadex(unsigned retval);
#ifdef __cplusplus
}
#endif

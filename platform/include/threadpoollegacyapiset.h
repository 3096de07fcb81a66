// The process's thread pool for queued work items.
#pragma once

#include "minwinbase.h"

#define WT_EXECUTEDEFAULT 0x00000000
#define WT_EXECUTEINIOTHREAD 0x00000001
#define WT_EXECUTELONGFUNCTION 0x00000010

#ifdef __cplusplus
extern "C" {
#endif
// Runs Function(Context) on a pool thread; a new thread is started whenever no pool thread is
// idle, so a long-running item never holds up the others.
BOOL WINAPI QueueUserWorkItem(LPTHREAD_START_ROUTINE Function, PVOID Context, ULONG Flags);
#ifdef __cplusplus
}
#endif

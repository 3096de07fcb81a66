// COM and Automation together, as OLE programs include them.
#pragma once

#include "objbase.h"
#include "oleauto.h"
#include "oleidl.h"

#ifdef __cplusplus
extern "C" {
#endif

// COM on a single-threaded apartment for the thread (OLE's own services have no counterpart
// here); undone by OleUninitialize.
HRESULT WINAPI OleInitialize(LPVOID pvReserved);
void WINAPI OleUninitialize(void);

#ifdef __cplusplus
}
#endif

// OLE drag and drop: a drop source steers a drag that DoDragDrop runs, a drop target
// registered on a window takes what is dropped on it.
#pragma once

#include "objidl.h"

#ifdef __cplusplus

typedef struct _POINTL
{
  LONG x;
  LONG y;
} POINTL, *PPOINTL;

// The Alt key in the key state of a drag.
#define MK_ALT 0x0020

// What a drop does with the data.
#define DROPEFFECT_NONE 0
#define DROPEFFECT_COPY 1
#define DROPEFFECT_MOVE 2
#define DROPEFFECT_LINK 4
#define DROPEFFECT_SCROLL 0x80000000

// The answers of a drag.
#define DRAGDROP_S_DROP _HRESULT_TYPEDEF_(0x00040100L)
#define DRAGDROP_S_CANCEL _HRESULT_TYPEDEF_(0x00040101L)
#define DRAGDROP_S_USEDEFAULTCURSORS _HRESULT_TYPEDEF_(0x00040102L)
#define DRAGDROP_E_NOTREGISTERED _HRESULT_TYPEDEF_(0x80040100L)
#define DRAGDROP_E_ALREADYREGISTERED _HRESULT_TYPEDEF_(0x80040101L)
#define DRAGDROP_E_INVALIDHWND _HRESULT_TYPEDEF_(0x80040102L)
#define DV_E_FORMATETC _HRESULT_TYPEDEF_(0x80040064L)
#define DV_E_TYMED _HRESULT_TYPEDEF_(0x80040069L)
#define DV_E_DVASPECT _HRESULT_TYPEDEF_(0x8004006BL)
#define OLE_E_ADVISENOTSUPPORTED _HRESULT_TYPEDEF_(0x80040003L)
#define DATA_S_SAMEFORMATETC _HRESULT_TYPEDEF_(0x00040130L)

struct IDropTarget : IUnknown
{
  STDMETHOD(DragEnter)(IDataObject *pDataObj, DWORD grfKeyState, POINTL pt, DWORD *pdwEffect) = 0;
  STDMETHOD(DragOver)(DWORD grfKeyState, POINTL pt, DWORD *pdwEffect) = 0;
  STDMETHOD(DragLeave)() = 0;
  STDMETHOD(Drop)(IDataObject *pDataObj, DWORD grfKeyState, POINTL pt, DWORD *pdwEffect) = 0;
};
AUR_DEFINE_IID(IDropTarget, "00000122-0000-0000-C000-000000000046");
inline constexpr IID IID_IDropTarget = __uuidof(IDropTarget);
typedef IDropTarget *LPDROPTARGET;

struct IDropSource : IUnknown
{
  // S_OK goes on, DRAGDROP_S_DROP drops, DRAGDROP_S_CANCEL ends the drag.
  STDMETHOD(QueryContinueDrag)(BOOL fEscapePressed, DWORD grfKeyState) = 0;
  // DRAGDROP_S_USEDEFAULTCURSORS leaves the cursor to DoDragDrop.
  STDMETHOD(GiveFeedback)(DWORD dwEffect) = 0;
};
AUR_DEFINE_IID(IDropSource, "00000121-0000-0000-C000-000000000046");
inline constexpr IID IID_IDropSource = __uuidof(IDropSource);
typedef IDropSource *LPDROPSOURCE;

extern "C" {
// The target takes drops on the window and its children that have none of their own; it
// gets a reference until RevokeDragDrop (or the window's end).
HRESULT WINAPI RegisterDragDrop(HWND hwnd, LPDROPTARGET pDropTarget);
HRESULT WINAPI RevokeDragDrop(HWND hwnd);
// Runs the drag until the button that started it goes up (DRAGDROP_S_DROP, the effect the
// target chose in *pdwEffect) or the source or Esc ends it (DRAGDROP_S_CANCEL).
HRESULT WINAPI DoDragDrop(IDataObject *pDataObj, IDropSource *pDropSource, DWORD dwOKEffects,
                          DWORD *pdwEffect);
}

#endif

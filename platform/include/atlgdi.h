// The template library's GDI wrappers: thin classes over DCs, pens, brushes, fonts, bitmaps
// and regions. Each comes in two kinds chosen by t_bManaged: a managed object deletes what it
// holds when it goes (CDC, CPen, CFont ...), a handle only wraps one that belongs to somebody
// else (CDCHandle, CPenHandle, CFontHandle ...). CPaintDC, CClientDC and CWindowDC open and
// close a window's DC for one scope; CMemoryDC paints into a bitmap and copies it to its target
// when it goes.
#pragma once

#include "windows.h"

#include <cwchar>

namespace WTL {

// --- Objects

template <class Handle, bool t_bManaged> class CGdiObjectT
{
public:
  // The handle is public and is also reached by reference from the derived classes, so a value
  // written here directly bypasses Attach and the old object is not freed.
  Handle m_hObject = nullptr;

  // Wrapping a raw handle in a managed object hands over ownership: the caller must not delete it
  // afterwards. With t_bManaged false the caller keeps that duty.
  CGdiObjectT(Handle handle = nullptr) : m_hObject(handle) {}
  ~CGdiObjectT()
  {
    // A null handle is skipped, so an object that was never filled, or was emptied by Detach, goes
    // without a GDI call.
    if (t_bManaged && m_hObject)
      ::DeleteObject(m_hObject);
  }
  // Two managed copies would delete the same handle twice, so copying is ruled out. The
  // handle-only kind is not copyable either; pass the raw handle and wrap it again.
  CGdiObjectT(const CGdiObjectT &) = delete;
  CGdiObjectT &operator=(const CGdiObjectT &) = delete;

  // Lends the handle to GDI calls without giving it up. With a managed object the result is valid
  // no longer than the wrapper holds it, so a temporary wrapper must not be used to obtain a
  // handle for later.
  operator Handle() const { return m_hObject; }
  bool IsNull() const { return m_hObject == nullptr; }

  // A managed object frees what it held before.
  void Attach(Handle handle)
  {
    // Attaching the handle already held must not delete it, or the wrapper would be left with a
    // dead handle; hence the comparison.
    if (t_bManaged && m_hObject && m_hObject != handle)
      ::DeleteObject(m_hObject);
    m_hObject = handle;
  }
  // Gives the handle up without deleting it. A managed object then has nothing left to free, and
  // the caller must delete the result.
  Handle Detach()
  {
    Handle handle = m_hObject;
    m_hObject = nullptr;
    return handle;
  }
  // Deletes at once, whatever t_bManaged says, so a handle-only wrapper can end an object this way
  // too. FALSE means that nothing was held or that GDI refused.
  BOOL DeleteObject()
  {
    if (!m_hObject)
      return FALSE;
    const BOOL deleted = ::DeleteObject(m_hObject);
    // After a refusal, for instance because a bitmap is still selected into a DC, the handle is
    // kept, so the caller or a managed destructor can try again.
    if (deleted)
      m_hObject = nullptr;
    return deleted;
  }

protected:
  // The common end of the Create and Load methods. The new object is made before this runs, so the
  // old one is freed afterwards, and a failed creation (null) still drops the old object and
  // leaves the wrapper empty. In a handle-only wrapper the created object is stored but not freed
  // on destruction; somebody must call DeleteObject.
  Handle Take(Handle handle)
  {
    Attach(handle);
    return m_hObject;
  }
};

// The pen, brush, font, bitmap and region classes share this pattern: storage and lifetime come
// from CGdiObjectT, and the derived class adds creation through Take and typed queries.
template <bool t_bManaged> class CPenT : public CGdiObjectT<HPEN, t_bManaged>
{
public:
  using CGdiObjectT<HPEN, t_bManaged>::CGdiObjectT;
  // A second name for m_hObject, not a second handle: writing either changes both. It binds to
  // this object's own base, which is already constructed by then. The "this->" is required because
  // the base depends on a template parameter.
  HPEN &m_hPen = this->m_hObject;

  HPEN CreatePen(int style, int width, COLORREF colour)
  {
    return this->Take(::CreatePen(style, width, colour));
  }
  HPEN CreatePenIndirect(const LOGPEN *logPen) { return this->Take(::CreatePenIndirect(logPen)); }
  bool GetLogPen(LOGPEN *logPen) const
  {
    // GetObjectW answers the number of bytes it stored, and 0 on failure. Anything but a whole
    // LOGPEN counts as failure, so the structure is to be read only after true.
    return ::GetObjectW(this->m_hObject, sizeof(LOGPEN), logPen) == sizeof(LOGPEN);
  }
};
using CPen = CPenT<true>;
using CPenHandle = CPenT<false>;

template <bool t_bManaged> class CBrushT : public CGdiObjectT<HBRUSH, t_bManaged>
{
public:
  using CGdiObjectT<HBRUSH, t_bManaged>::CGdiObjectT;
  HBRUSH &m_hBrush = this->m_hObject;

  HBRUSH CreateSolidBrush(COLORREF colour) { return this->Take(::CreateSolidBrush(colour)); }
  HBRUSH CreateHatchBrush(int hatch, COLORREF colour)
  {
    return this->Take(::CreateHatchBrush(hatch, colour));
  }
  // The bitmap stays the caller's: the brush neither takes it over nor deletes it.
  HBRUSH CreatePatternBrush(HBITMAP bitmap) { return this->Take(::CreatePatternBrush(bitmap)); }
  HBRUSH CreateBrushIndirect(const LOGBRUSH *logBrush) { return this->Take(::CreateBrushIndirect(logBrush)); }
  bool GetLogBrush(LOGBRUSH *logBrush) const
  {
    // The same size test as for pens: a null or foreign handle does not fill a whole LOGBRUSH and
    // gives false.
    return ::GetObjectW(this->m_hObject, sizeof(LOGBRUSH), logBrush) == sizeof(LOGBRUSH);
  }
};
using CBrush = CBrushT<true>;
using CBrushHandle = CBrushT<false>;

template <bool t_bManaged> class CFontT : public CGdiObjectT<HFONT, t_bManaged>
{
public:
  using CGdiObjectT<HFONT, t_bManaged>::CGdiObjectT;
  HFONT &m_hFont = this->m_hObject;

  // GDI picks the closest font it has when the font is selected, so a non-null result does not
  // prove that the face in logFont exists.
  HFONT CreateFontIndirect(const LOGFONTW *logFont) { return this->Take(::CreateFontIndirectW(logFont)); }
  HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                   BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                   BYTE quality, BYTE pitchAndFamily, LPCWSTR faceName)
  {
    return this->Take(::CreateFontW(height, width, escapement, orientation, weight, italic, underline,
                                    strikeOut, charSet, outPrecision, clipPrecision, quality, pitchAndFamily,
                                    faceName));
  }
  bool GetLogFont(LOGFONTW *logFont) const
  {
    return ::GetObjectW(this->m_hObject, sizeof(LOGFONTW), logFont) == sizeof(LOGFONTW);
  }
  bool GetLogFont(LOGFONTW &logFont) const { return GetLogFont(&logFont); }
};
using CFont = CFontT<true>;
using CFontHandle = CFontT<false>;

template <bool t_bManaged> class CBitmapT : public CGdiObjectT<HBITMAP, t_bManaged>
{
public:
  using CGdiObjectT<HBITMAP, t_bManaged>::CGdiObjectT;
  HBITMAP &m_hBitmap = this->m_hObject;

  HBITMAP LoadBitmap(UINT id)
  {
    // A null module name means the executable of the process. A bitmap in a DLL's resources needs
    // the overload that takes the module.
    return this->Take(::LoadBitmapW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id)));
  }
  HBITMAP LoadBitmap(HINSTANCE module, UINT id)
  {
    return this->Take(::LoadBitmapW(module, MAKEINTRESOURCEW(id)));
  }
  HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void *bits)
  {
    return this->Take(::CreateBitmap(width, height, planes, bitsPerPixel, bits));
  }
  // The bitmap takes the colour format of what dc has selected. A fresh memory DC holds a
  // monochrome bitmap, so pass the screen or window DC to get a colour one.
  HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height)
  {
    return this->Take(::CreateCompatibleBitmap(dc, width, height));
  }
  // With no section given, the memory returned through bits belongs to the bitmap. It goes when
  // the bitmap is deleted, which includes a managed wrapper's end or its next Create, so the
  // pointer must not be kept longer.
  HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO *info, UINT usage, void **bits, HANDLE section = nullptr,
                           DWORD offset = 0)
  {
    return this->Take(::CreateDIBSection(dc, info, usage, bits, section, offset));
  }
  bool GetBitmap(BITMAP *bitmap) const
  {
    return ::GetObjectW(this->m_hObject, sizeof(BITMAP), bitmap) == sizeof(BITMAP);
  }
  bool GetBitmap(BITMAP &bitmap) const { return GetBitmap(&bitmap); }
  // Reads the size in pixels from the bitmap's header. On failure size is left as it was, so test
  // the result before using it.
  bool GetSize(SIZE &size) const
  {
    BITMAP bitmap{};
    if (!GetBitmap(&bitmap))
      return false;
    size.cx = bitmap.bmWidth;
    size.cy = bitmap.bmHeight;
    return true;
  }
};
using CBitmap = CBitmapT<true>;
using CBitmapHandle = CBitmapT<false>;

template <bool t_bManaged> class CRgnT : public CGdiObjectT<HRGN, t_bManaged>
{
public:
  using CGdiObjectT<HRGN, t_bManaged>::CGdiObjectT;
  HRGN &m_hRgn = this->m_hObject;

  HRGN CreateRectRgn(int left, int top, int right, int bottom)
  {
    // The right and bottom edges are not part of the region: (0, 0, 10, 10) contains the point (9,
    // 9) but not (10, 10).
    return this->Take(::CreateRectRgn(left, top, right, bottom));
  }
  HRGN CreateRectRgnIndirect(const RECT *rect) { return this->Take(::CreateRectRgnIndirect(rect)); }
  HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height)
  {
    return this->Take(::CreateRoundRectRgn(left, top, right, bottom, width, height));
  }
  HRGN CreateEllipticRgnIndirect(const RECT *rect) { return this->Take(::CreateEllipticRgnIndirect(rect)); }
  // Writes the result into the region already held, so one must have been created first, even if
  // empty; no new handle is made. The return value tells the kind of the result, with ERROR for
  // failure.
  int CombineRgn(HRGN first, HRGN second, int mode)
  {
    return ::CombineRgn(this->m_hObject, first, second, mode);
  }
  // Uses the held region as both source and destination, which GDI permits: with RGN_OR the other
  // region is added to this one.
  int CombineRgn(HRGN other, int mode) { return ::CombineRgn(this->m_hObject, this->m_hObject, other, mode); }
  int OffsetRgn(int x, int y) { return ::OffsetRgn(this->m_hObject, x, y); }
  BOOL SetRectRgn(int left, int top, int right, int bottom)
  {
    // Changes the held region in place and keeps its handle, whereas CreateRectRgn replaces the
    // handle and frees the old region.
    return ::SetRectRgn(this->m_hObject, left, top, right, bottom);
  }
  BOOL PtInRegion(int x, int y) const { return ::PtInRegion(this->m_hObject, x, y); }
  BOOL RectInRegion(const RECT *rect) const { return ::RectInRegion(this->m_hObject, rect); }
  int GetRgnBox(RECT *rect) const { return ::GetRgnBox(this->m_hObject, rect); }
  BOOL EqualRgn(HRGN other) const { return ::EqualRgn(this->m_hObject, other); }
};
using CRgn = CRgnT<true>;
using CRgnHandle = CRgnT<false>;

// --- Device contexts

template <bool t_bManaged> class CDCT
{
public:
  HDC m_hDC = nullptr;

  // A managed DC ends in DeleteDC, so give it one from CreateCompatibleDC or CreateDC. A DC from
  // GetDC or BeginPaint needs a different closing call and belongs in a CDCHandle or one of the
  // scoped classes below.
  CDCT(HDC dc = nullptr) : m_hDC(dc) {}
  ~CDCT()
  {
    if (t_bManaged && m_hDC)
      ::DeleteDC(Detach());
  }
  // As with the objects above, copying would let two owners delete one DC. Functions that take a
  // DC should take an HDC, to which the wrapper converts.
  CDCT(const CDCT &) = delete;
  CDCT &operator=(const CDCT &) = delete;
  CDCT &operator=(HDC dc)
  {
    // Assigning a raw DC follows the ownership rules of Attach: a managed object deletes a
    // different DC it held and takes over the new one.
    Attach(dc);
    return *this;
  }

  operator HDC() const { return m_hDC; }
  bool IsNull() const { return m_hDC == nullptr; }

  void Attach(HDC dc)
  {
    // Attaching the same DC again keeps it alive instead of deleting it.
    if (t_bManaged && m_hDC && m_hDC != dc)
      ::DeleteDC(m_hDC);
    m_hDC = dc;
  }
  HDC Detach()
  {
    HDC dc = m_hDC;
    m_hDC = nullptr;
    return dc;
  }

  HDC CreateCompatibleDC(HDC dc = nullptr)
  {
    // A null dc means one compatible with the screen. The new DC starts with a one by one
    // monochrome bitmap, so a bitmap must be selected before it is of use for painting. If
    // creation fails, the old DC of a managed object is gone and null is returned.
    Attach(::CreateCompatibleDC(dc));
    return m_hDC;
  }
  BOOL DeleteDC()
  {
    if (!m_hDC)
      return FALSE;
    // Detach empties the wrapper before the result is known, so unlike the DeleteObject of the GDI
    // classes a failed call does not leave the handle here. It works for both kinds of wrapper.
    return ::DeleteDC(Detach());
  }

  int SaveDC() { return ::SaveDC(m_hDC); }
  // Takes the number SaveDC returned, or a negative one counted from the latest: -1 restores the
  // most recent save. Saves made after the restored one are dropped too.
  BOOL RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }
  int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }

  // Selection
  HGDIOBJ SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }
  // The typed select methods return the object selected before, or null on failure. Keep that
  // result and select it back before the new object is deleted, because the DC uses the object
  // without owning it.
  HPEN SelectPen(HPEN pen) { return static_cast<HPEN>(::SelectObject(m_hDC, pen)); }
  HBRUSH SelectBrush(HBRUSH brush) { return static_cast<HBRUSH>(::SelectObject(m_hDC, brush)); }
  HFONT SelectFont(HFONT font) { return static_cast<HFONT>(::SelectObject(m_hDC, font)); }
  HBITMAP SelectBitmap(HBITMAP bitmap) { return static_cast<HBITMAP>(::SelectObject(m_hDC, bitmap)); }
  // Regions do not go through SelectObject here: the result is the kind of clip region, not a
  // previous handle. GDI copies the region, so the caller may delete it straight away; null
  // removes the clipping.
  int SelectRgn(HRGN region) { return ::SelectClipRgn(m_hDC, region); }
  // Stock objects belong to the system, so no wrapper needs to own or delete them.
  HPEN SelectStockPen(int index) { return SelectPen(static_cast<HPEN>(::GetStockObject(index))); }
  HBRUSH SelectStockBrush(int index) { return SelectBrush(static_cast<HBRUSH>(::GetStockObject(index))); }
  HFONT SelectStockFont(int index) { return SelectFont(static_cast<HFONT>(::GetStockObject(index))); }
  HPEN GetCurrentPen() const { return static_cast<HPEN>(::GetCurrentObject(m_hDC, OBJ_PEN)); }
  HBRUSH GetCurrentBrush() const { return static_cast<HBRUSH>(::GetCurrentObject(m_hDC, OBJ_BRUSH)); }
  HFONT GetCurrentFont() const { return static_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT)); }
  HBITMAP GetCurrentBitmap() const { return static_cast<HBITMAP>(::GetCurrentObject(m_hDC, OBJ_BITMAP)); }

  // Attributes
  COLORREF SetBkColor(COLORREF colour) { return ::SetBkColor(m_hDC, colour); }
  COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
  int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
  int GetBkMode() const { return ::GetBkMode(m_hDC); }
  COLORREF SetTextColor(COLORREF colour) { return ::SetTextColor(m_hDC, colour); }
  COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
  UINT SetTextAlign(UINT align) { return ::SetTextAlign(m_hDC, align); }
  int SetROP2(int mode) { return ::SetROP2(m_hDC, mode); }
  int SetStretchBltMode(int mode) { return ::SetStretchBltMode(m_hDC, mode); }
  // Sets the colour of the stock DC_BRUSH, so it shows only while that brush is selected, for
  // instance through SelectStockBrush(DC_BRUSH). SetDCPenColor does the same for DC_PEN.
  COLORREF SetDCBrushColor(COLORREF colour) { return ::SetDCBrushColor(m_hDC, colour); }
  COLORREF SetDCPenColor(COLORREF colour) { return ::SetDCPenColor(m_hDC, colour); }

  // Coordinates
  BOOL SetViewportOrg(int x, int y, POINT *previous = nullptr)
  {
    return ::SetViewportOrgEx(m_hDC, x, y, previous);
  }
  BOOL GetViewportOrg(POINT *origin) const { return ::GetViewportOrgEx(m_hDC, origin); }
  BOOL OffsetViewportOrg(int x, int y, POINT *previous = nullptr)
  {
    // Moves the origin relative to the present one: from (-10, -20), an offset of (4, 0) gives
    // (-6, -20).
    return ::OffsetViewportOrgEx(m_hDC, x, y, previous);
  }
  BOOL SetWindowOrg(int x, int y, POINT *previous = nullptr)
  {
    return ::SetWindowOrgEx(m_hDC, x, y, previous);
  }
  BOOL SetBrushOrg(int x, int y, POINT *previous = nullptr) { return ::SetBrushOrgEx(m_hDC, x, y, previous); }
  BOOL DPtoLP(POINT *points, int count = 1) const { return ::DPtoLP(m_hDC, points, count); }
  BOOL LPtoDP(POINT *points, int count = 1) const { return ::LPtoDP(m_hDC, points, count); }

  // Clipping
  int GetClipBox(RECT *rect) const { return ::GetClipBox(m_hDC, rect); }
  int IntersectClipRect(int left, int top, int right, int bottom)
  {
    // The clip can only shrink here. The edges are in logical units, so they follow the viewport
    // origin.
    return ::IntersectClipRect(m_hDC, left, top, right, bottom);
  }
  int IntersectClipRect(const RECT *rect)
  {
    return IntersectClipRect(rect->left, rect->top, rect->right, rect->bottom);
  }
  int ExcludeClipRect(int left, int top, int right, int bottom)
  {
    return ::ExcludeClipRect(m_hDC, left, top, right, bottom);
  }
  int ExcludeClipRect(const RECT *rect)
  {
    return ExcludeClipRect(rect->left, rect->top, rect->right, rect->bottom);
  }
  // The region is in device units and ignores the viewport origin, unlike the rectangle methods
  // above. In a CMemoryDC for a rectangle starting at (100, 40), a region meant for that corner
  // must start at (0, 0).
  int SelectClipRgn(HRGN region) { return ::SelectClipRgn(m_hDC, region); }
  int SelectClipRgn(HRGN region, int mode) { return ::ExtSelectClipRgn(m_hDC, region, mode); }
  BOOL PtVisible(int x, int y) const { return ::PtVisible(m_hDC, x, y); }
  BOOL RectVisible(const RECT *rect) const { return ::RectVisible(m_hDC, rect); }

  // Lines and shapes
  BOOL MoveTo(int x, int y, POINT *previous = nullptr) { return ::MoveToEx(m_hDC, x, y, previous); }
  // Draws from the current position up to, but not including, the end point, and then makes the
  // end point the current position.
  BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
  BOOL Polyline(const POINT *points, int count) { return ::Polyline(m_hDC, points, count); }
  BOOL Polygon(const POINT *points, int count) { return ::Polygon(m_hDC, points, count); }
  BOOL Rectangle(int left, int top, int right, int bottom)
  {
    // Outlines with the current pen and fills with the current brush; select a null brush to get
    // the outline alone.
    return ::Rectangle(m_hDC, left, top, right, bottom);
  }
  BOOL Rectangle(const RECT *rect) { return Rectangle(rect->left, rect->top, rect->right, rect->bottom); }
  BOOL RoundRect(int left, int top, int right, int bottom, int width, int height)
  {
    return ::RoundRect(m_hDC, left, top, right, bottom, width, height);
  }
  BOOL Ellipse(int left, int top, int right, int bottom)
  {
    return ::Ellipse(m_hDC, left, top, right, bottom);
  }
  BOOL Ellipse(const RECT *rect) { return Ellipse(rect->left, rect->top, rect->right, rect->bottom); }
  COLORREF SetPixel(int x, int y, COLORREF colour) { return ::SetPixel(m_hDC, x, y, colour); }
  COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }

  // Fills and frames
  int FillRect(const RECT *rect, HBRUSH brush) { return ::FillRect(m_hDC, rect, brush); }
  int FillRect(const RECT *rect, int sysColourIndex)
  {
    // Takes the plain COLOR_ index, without the 1 that is added when an index is cast to a brush.
    // The brush belongs to the system and must not be deleted.
    return ::FillRect(m_hDC, rect, ::GetSysColorBrush(sysColourIndex));
  }
  // Fills with a colour without making a brush; the background colour is kept.
  void FillSolidRect(const RECT *rect, COLORREF colour)
  {
    // ETO_OPAQUE fills the rectangle with the background colour even when there are no characters,
    // so the colour is set for the one call and then put back.
    const COLORREF previous = ::SetBkColor(m_hDC, colour);
    ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, rect, nullptr, 0, nullptr);
    ::SetBkColor(m_hDC, previous);
  }
  void FillSolidRect(int x, int y, int width, int height, COLORREF colour)
  {
    // Turns a size into edges: x 10, y 20, width 30 and height 5 give the rectangle (10, 20, 40,
    // 25).
    const RECT rect{x, y, x + width, y + height};
    FillSolidRect(&rect, colour);
  }
  int FrameRect(const RECT *rect, HBRUSH brush) { return ::FrameRect(m_hDC, rect, brush); }
  // Inverting the same rectangle a second time brings the old pixels back.
  BOOL InvertRect(const RECT *rect) { return ::InvertRect(m_hDC, rect); }
  BOOL FillRgn(HRGN region, HBRUSH brush) { return ::FillRgn(m_hDC, region, brush); }
  BOOL FrameRgn(HRGN region, HBRUSH brush, int width, int height)
  {
    return ::FrameRgn(m_hDC, region, brush, width, height);
  }
  // The rectangle is not const because BF_ADJUST in flags shrinks it to the area inside the edge.
  BOOL DrawEdge(RECT *rect, UINT edge, UINT flags) { return ::DrawEdge(m_hDC, rect, edge, flags); }
  // Drawn by XOR, so a second call with the same rectangle removes it; painting it an unbalanced
  // number of times leaves the wrong state.
  BOOL DrawFocusRect(const RECT *rect) { return ::DrawFocusRect(m_hDC, rect); }
  BOOL DrawFrameControl(RECT *rect, UINT type, UINT state)
  {
    return ::DrawFrameControl(m_hDC, rect, type, state);
  }
  // The type of mesh follows mode: GRADIENT_RECT elements for the rectangle modes,
  // GRADIENT_TRIANGLE for the triangle mode. Their indexes refer to entries of vertices.
  BOOL GradientFill(TRIVERTEX *vertices, ULONG vertexCount, void *mesh, ULONG meshCount, ULONG mode)
  {
    return ::GradientFill(m_hDC, vertices, vertexCount, mesh, meshCount, mode);
  }
  BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
  BOOL DrawIconEx(int x, int y, HICON icon, int width, int height, UINT step = 0, HBRUSH background = nullptr,
                  UINT flags = DI_NORMAL)
  {
    return ::DrawIconEx(m_hDC, x, y, icon, width, height, step, background, flags);
  }

  // Blits
  BOOL BitBlt(int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop)
  {
    return ::BitBlt(m_hDC, x, y, width, height, source, sourceX, sourceY, rop);
  }
  BOOL StretchBlt(int x, int y, int width, int height, HDC source, int sourceX, int sourceY, int sourceWidth,
                  int sourceHeight, DWORD rop)
  {
    return ::StretchBlt(m_hDC, x, y, width, height, source, sourceX, sourceY, sourceWidth, sourceHeight, rop);
  }
  BOOL PatBlt(int x, int y, int width, int height, DWORD rop)
  {
    return ::PatBlt(m_hDC, x, y, width, height, rop);
  }
  BOOL TransparentBlt(int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                      int sourceWidth, int sourceHeight, UINT transparent)
  {
    // Source pixels of the colour transparent are left out, so the target shows through there.
    return ::TransparentBlt(m_hDC, x, y, width, height, source, sourceX, sourceY, sourceWidth, sourceHeight,
                            transparent);
  }
  BOOL AlphaBlend(int x, int y, int width, int height, HDC source, int sourceX, int sourceY, int sourceWidth,
                  int sourceHeight, BLENDFUNCTION blend)
  {
    // If blend asks for AC_SRC_ALPHA, the source must be a 32-bit bitmap whose colours are already
    // multiplied by their alpha.
    return ::AlphaBlend(m_hDC, x, y, width, height, source, sourceX, sourceY, sourceWidth, sourceHeight,
                        blend);
  }

  // Text
  BOOL TextOut(int x, int y, LPCWSTR text, int count = -1)
  {
    // A negative count means text ends in a null character, and is measured here because TextOutW
    // needs a real length. The text must then not be null.
    if (count < 0)
      count = static_cast<int>(::wcslen(text));
    return ::TextOutW(m_hDC, x, y, text, count);
  }
  BOOL ExtTextOut(int x, int y, UINT options, const RECT *rect, LPCWSTR text,
                  UINT count = static_cast<UINT>(-1), const INT *dx = nullptr)
  {
    // The count is unsigned, so the largest value stands for "measure it". Null text counts as
    // length 0, which allows a call that only fills rect with ETO_OPAQUE.
    if (count == static_cast<UINT>(-1))
      count = text ? static_cast<UINT>(::wcslen(text)) : 0;
    return ::ExtTextOutW(m_hDC, x, y, options, rect, text, count, dx);
  }
  int DrawText(LPCWSTR text, int count, RECT *rect, UINT format)
  {
    // A count of -1 goes through unchanged, as DrawTextW measures null-terminated text itself.
    // With DT_CALCRECT it draws nothing and resizes rect to fit.
    return ::DrawTextW(m_hDC, text, count, rect, format);
  }
  BOOL GetTextExtent(LPCWSTR text, int count, SIZE *size) const
  {
    // As in TextOut, a negative count requires text that is not null. The size depends on the font
    // selected at this moment, so select the font first.
    if (count < 0)
      count = static_cast<int>(::wcslen(text));
    return ::GetTextExtentPoint32W(m_hDC, text, count, size);
  }
  BOOL GetTextMetrics(TEXTMETRICW *metrics) const { return ::GetTextMetricsW(m_hDC, metrics); }
  int GetTextFace(LPWSTR face, int count) const { return ::GetTextFaceW(m_hDC, count, face); }
};
using CDC = CDCT<true>;
using CDCHandle = CDCT<false>;

// BeginPaint and EndPaint for one WM_PAINT.
class CPaintDC : public CDCHandle
{
public:
  HWND m_hWnd = nullptr;
  PAINTSTRUCT m_ps{};

  // BeginPaint runs in the body, after m_ps has been zeroed by its initialiser; called any
  // earlier, what it stores there would be wiped out. EndPaint later needs the same structure.
  explicit CPaintDC(HWND hWnd) : m_hWnd(hWnd) { m_hDC = ::BeginPaint(hWnd, &m_ps); }
  ~CPaintDC()
  {
    ::EndPaint(m_hWnd, &m_ps);
    // EndPaint has already closed the DC, so the handle is just forgotten.
    Detach();
  }
};

// Derives from the handle-only kind because a DC from GetDC must be released, not deleted. A null
// window gives the DC of the whole screen, and the same null is passed on release.
class CClientDC : public CDCHandle
{
public:
  HWND m_hWnd = nullptr;

  explicit CClientDC(HWND hWnd) : m_hWnd(hWnd) { m_hDC = ::GetDC(hWnd); }
  ~CClientDC()
  {
    // Nothing is released if GetDC failed. The release must happen on the thread that got the DC,
    // so the object should stay within one scope.
    if (m_hDC)
      ::ReleaseDC(m_hWnd, Detach());
  }
};

// Covers the whole window with its frame and caption: (0, 0) is the window's corner, not that of
// the client area.
class CWindowDC : public CDCHandle
{
public:
  HWND m_hWnd = nullptr;

  explicit CWindowDC(HWND hWnd) : m_hWnd(hWnd) { m_hDC = ::GetWindowDC(hWnd); }
  ~CWindowDC()
  {
    if (m_hDC)
      ::ReleaseDC(m_hWnd, Detach());
  }
};

// Paints the rectangle of a target DC into a bitmap of the rectangle's size, in the target's
// own coordinates, and copies the bitmap to the target when it goes: no flicker while
// painting.
class CMemoryDC : public CDC
{
public:
  // Borrowed, and used again in the destructor, so it must outlive this object. Declared after a
  // CPaintDC in the same scope, this object goes first and copies before EndPaint.
  HDC m_hDCOriginal = nullptr;
  RECT m_rcPaint{};
  // Destroyed after the destructor's body but before the CDC base deletes the memory DC, which is
  // why the body has to deselect it.
  CBitmap m_bmp;
  HBITMAP m_hBmpOld = nullptr;

  CMemoryDC(HDC target, const RECT &paint) : m_hDCOriginal(target), m_rcPaint(paint)
  {
    CreateCompatibleDC(target);
    // Made compatible with the target rather than with the new memory DC, whose initial bitmap is
    // monochrome. Nothing is copied from the target, so the painter must cover the whole
    // rectangle.
    m_bmp.CreateCompatibleBitmap(target, m_rcPaint.right - m_rcPaint.left, m_rcPaint.bottom - m_rcPaint.top);
    m_hBmpOld = SelectBitmap(m_bmp);
    // Shifts drawing so that the target's coordinates still work. For the rectangle (100, 40, 300,
    // 90) the bitmap is 200 by 50, the origin (-100, -40), and a point drawn at (100, 40) lands on
    // bitmap pixel (0, 0). The final copy reads through the same origin, so code that changes it
    // must restore it.
    SetViewportOrg(-m_rcPaint.left, -m_rcPaint.top);
  }
  ~CMemoryDC()
  {
    ::BitBlt(m_hDCOriginal, m_rcPaint.left, m_rcPaint.top, m_rcPaint.right - m_rcPaint.left,
             m_rcPaint.bottom - m_rcPaint.top, m_hDC, m_rcPaint.left, m_rcPaint.top, SRCCOPY);
    // GDI does not delete a bitmap that is selected into a DC, so the first one goes back in
    // before m_bmp is destroyed.
    SelectBitmap(m_hBmpOld);
  }
};

} // namespace WTL

using namespace WTL;

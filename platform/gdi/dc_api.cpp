/*
 * Creates and deletes DCs by handle, reports device capabilities, and reads or changes the state a
 * DC carries: selected objects, origins, colours and modes. The calls look the DC up by its
 * handle, check their arguments and then work directly on the DcState held by the DeviceContext,
 * so a change lasts until it is replaced or an earlier state is restored. Setters hand back the
 * previous value so that a program can put it back later. Settings of the same type share helpers
 * that take a pointer to member, which keeps their checks and failure values alike.
 */
#include "platform/gdi/printers.h"
#include "wingdi_devmode.h"
#include "device_context.h"
#include "platform/kernel/utf.h"
#include "region_object.h"
#include "stock_objects.h"

namespace aur::platform::gdi {

namespace {

// The returned shared pointer keeps the DC alive for the rest of the call, even if its handle is
// deleted meanwhile.
std::shared_ptr<DeviceContext> DcOrFail(HDC hdc)
{
  std::shared_ptr<DeviceContext> dc = FindDC(hdc);
  if (!dc)
    SetLastError(ERROR_INVALID_HANDLE);
  return dc;
}

// A null name simply doesn't match, so callers can test driver and device in turn without checking
// them first.
bool IsDisplayName(LPCWSTR name)
{
  if (!name)
    return false;
  const std::wstring_view n(name);
  return CompareNoCase(n, L"DISPLAY") == 0 || CompareNoCase(n, L"\\\\.\\DISPLAY1") == 0;
}

// One display name among the two is enough: driver "DISPLAY" with a null device works, and so does
// the reverse.
HDC CreateDisplayDC(LPCWSTR driver, LPCWSTR device, DeviceContext::Kind kind)
{
  if (!IsDisplayName(driver) && !IsDisplayName(device)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return InsertDC(std::make_shared<DeviceContext>(kind));
}

} // namespace

} // namespace aur::platform::gdi

using namespace aur::platform::gdi;
using aur::platform::CompareNoCase;

extern "C" {

HDC WINAPI CreateCompatibleDC(HDC hdc)
{
  // A null handle is accepted. A given DC is merely checked to exist; nothing is taken from it,
  // and the new memory DC starts with the default objects.
  if (hdc && !FindDC(hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return InsertDC(std::make_shared<DeviceContext>(DeviceContext::Kind::Memory));
}

// Port and mode data are ignored, and a printer's name gets no DC here: unless driver or device
// names the display, the call fails with ERROR_INVALID_PARAMETER.
HDC WINAPI CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const void *pdm)
{
  (void)pszPort;
  (void)pdm;
  return CreateDisplayDC(pwszDriver, pwszDevice, DeviceContext::Kind::Display);
}

HDC WINAPI CreateICW(LPCWSTR pszDriver, LPCWSTR pszDevice, LPCWSTR pszPort, const void *pdm)
{
  (void)pszPort;
  // A printer is looked up when there is a device name and neither name means the display. A null
  // device goes on to the display path, where the driver name decides.
  if (pszDevice && !IsDisplayName(pszDevice) && !IsDisplayName(pszDriver)) {
    std::optional<PrinterDevice> printer = FindPrinter(pszDevice);
    if (!printer) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    auto dc = std::make_shared<DeviceContext>(DeviceContext::Kind::Information);
    const auto *mode = static_cast<const DEVMODEW *>(pdm);
    // dmOrientation counts only when its bit is set in dmFields; otherwise the printer's own
    // orientation is used, as it is when no mode is passed.
    const short orientation = mode && (mode->dmFields & DM_ORIENTATION) ? mode->dmOrientation : printer->orientation;
    dc->SetPrinter(*printer, orientation);
    return InsertDC(dc);
  }
  return CreateDisplayDC(pszDriver, pszDevice, DeviceContext::Kind::Information);
}

BOOL WINAPI DeleteDC(HDC hdc)
{
  // Memory DCs are registered under a type of their own, so both types are tried. The DC's
  // destructor, which gives up its selections, runs when the last shared pointer goes, so a call
  // still using the DC can finish.
  std::shared_ptr<GdiObject> dc = TakeObject(hdc, OBJ_MEMDC);
  if (!dc)
    dc = TakeObject(hdc, OBJ_DC);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

// Returns the new depth of the stack of saved states, which starts at 1, leaving 0 free to mean
// failure.
int WINAPI SaveDC(HDC hdc)
{
  std::shared_ptr<DeviceContext> dc = DcOrFail(hdc);
  return dc ? dc->Save() : 0;
}

// Takes a level returned by SaveDC, or a negative number counted back from the latest save.
BOOL WINAPI RestoreDC(HDC hdc, int nSavedDC)
{
  std::shared_ptr<DeviceContext> dc = DcOrFail(hdc);
  if (!dc)
    return FALSE;
  if (!dc->Restore(nSavedDC)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

int WINAPI GetDeviceCaps(HDC hdc, int index)
{
  std::shared_ptr<DeviceContext> dc = DcOrFail(hdc);
  if (!dc)
    return 0;
  // A printer DC is asked first. An index that PrinterCaps leaves unanswered falls through to the
  // screen values below.
  if (const PrinterDevice *printer = dc->Printer())
    if (std::optional<int> answer = PrinterCaps(*printer, dc->PrinterOrientation(), index))
      return *answer;
  const RECT screen = ScreenRect();
  const int width = screen.right - screen.left, height = screen.bottom - screen.top;
  switch (index) {
  case DRIVERVERSION:
    return 0x4000;
  case TECHNOLOGY:
    return DT_RASDISPLAY;
  case HORZSIZE:
    // Millimetres at 96 pixels to the inch, with 25.4 / 96 written as 254 / 960 to stay in
    // integers: a width of 1920 gives 508.
    return MulDiv(width, 254, 960);
  case VERTSIZE:
    return MulDiv(height, 254, 960);
  case HORZRES:
  case DESKTOPHORZRES:
    return width;
  case VERTRES:
  case DESKTOPVERTRES:
    return height;
  case BITSPIXEL:
    return 32;
  case PLANES:
    return 1;
  case NUMBRUSHES:
  case NUMPENS:
  case NUMCOLORS:
    return -1;
  case NUMMARKERS:
  case NUMFONTS:
  case SIZEPALETTE:
  case BLTALIGNMENT:
    return 0;
  case PDEVICESIZE:
    return 0;
  case CURVECAPS:
    return CC_CIRCLES | CC_PIE | CC_CHORD | CC_ELLIPSES | CC_WIDE | CC_STYLED | CC_WIDESTYLED | CC_INTERIORS |
           CC_ROUNDRECT;
  case LINECAPS:
    return LC_POLYLINE | LC_WIDE | LC_STYLED | LC_INTERIORS;
  case POLYGONALCAPS:
    return PC_POLYGON | PC_RECTANGLE | PC_WINDPOLYGON | PC_SCANLINE | PC_WIDE | PC_STYLED | PC_INTERIORS;
  case TEXTCAPS:
    return 0x7807;
  case CLIPCAPS:
    return CP_RECTANGLE;
  case RASTERCAPS:
    return RC_BITBLT | RC_BITMAP64 | RC_GDI20_OUTPUT | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT |
           RC_STRETCHDIB;
  case ASPECTX:
  case ASPECTY:
    return 36;
  // The diagonal belonging to the two aspects of 36: 36 times the square root of 2 is 50.9,
  // rounded to 51.
  case ASPECTXY:
    return 51;
  case LOGPIXELSX:
  case LOGPIXELSY:
    // The same 96 that the millimetre sizes above are worked out from, so the two have to change
    // together.
    return 96;
  case NUMRESERVED:
    return 20;
  case COLORRES:
    return 24;
  case VREFRESH:
    return 60;
  case SHADEBLENDCAPS:
    return SB_CONST_ALPHA | SB_PIXEL_ALPHA | SB_PREMULT_ALPHA | SB_GRAD_RECT | SB_GRAD_TRI;
  default:
    return 0;
  }
}

HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type)
{
  std::shared_ptr<DeviceContext> dc = DcOrFail(hdc);
  if (!dc)
    return nullptr;
  const DcState &s = dc->State();
  switch (type) {
  // Both kinds of pen live in one slot, so either type asks for the same object, whichever kind it
  // is.
  case OBJ_PEN:
  case OBJ_EXTPEN:
    return s.pen ? s.pen->Handle() : nullptr;
  case OBJ_BRUSH:
    return s.brush ? s.brush->Handle() : nullptr;
  case OBJ_FONT:
    return s.font ? s.font->Handle() : nullptr;
  case OBJ_BITMAP:
    // A display DC starts with no bitmap and SelectBitmap refuses to give it one, so null here is
    // an ordinary answer and sets no error.
    return s.bitmap ? s.bitmap->Handle() : nullptr;
  case OBJ_PAL:
    return s.palette ? s.palette->Handle() : nullptr;
  default:
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
}

DWORD WINAPI GetObjectType(HGDIOBJ h)
{
  std::shared_ptr<GdiObject> o = FindObject(h);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return o->Type();
}

BOOL WINAPI GetDCOrgEx(HDC hdc, LPPOINT lppt)
{
  std::shared_ptr<DeviceContext> dc = DcOrFail(hdc);
  if (!dc || !lppt)
    return FALSE;
  *lppt = dc->DeviceOrigin();
  return TRUE;
}

// What comes back depends on the object's type: the previous handle for pens, brushes, fonts,
// palettes and bitmaps, but the kind of the resulting clip for a region. A region is copied into
// the clip rather than held, so there is no previous one to return.
HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h)
{
  std::shared_ptr<DeviceContext> dc = DcOrFail(hdc);
  std::shared_ptr<GdiObject> object = FindObject(h);
  if (!dc || !object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  switch (object->Type()) {
  case OBJ_REGION: {
    const int kind = SelectClipRgn(hdc, static_cast<HRGN>(h));
    // ERROR from the clip call is turned into HGDI_ERROR, the failure value for regions; other
    // kinds are small integers carried in the handle type.
    return kind == ERROR ? HGDI_ERROR : reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(kind));
  }
  case OBJ_BITMAP: {
    HGDIOBJ previous = nullptr;
    // SelectBitmap fills previous even when it refuses, so its result, not the handle, tells
    // whether the bitmap went in. It refuses a DC that isn't a memory DC and a bitmap owned by
    // another DC.
    if (!dc->SelectBitmap(std::static_pointer_cast<Bitmap>(object), previous))
      return nullptr;
    return previous;
  }
  case OBJ_PEN:
  case OBJ_EXTPEN:
  case OBJ_BRUSH:
  case OBJ_FONT:
  case OBJ_PAL:
    return dc->Select(object);
  default:
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
}

BOOL WINAPI DeleteObject(HGDIOBJ ho)
{
  return DeleteGdiObject(ho) ? TRUE : FALSE;
}

int WINAPI GetObjectW(HANDLE h, int c, LPVOID pv)
{
  std::shared_ptr<GdiObject> o = FindObject(h);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return o->Describe(c, pv);
}

int WINAPI SetMapMode(HDC hdc, int iMode)
{
  std::shared_ptr<DeviceContext> dc = DcOrFail(hdc);
  if (!dc)
    return 0;
  // Only the pixel mapping is drawn; no caller asks for another.
  if (iMode != MM_TEXT) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  const int previous = dc->State().mapMode;
  dc->State().mapMode = iMode;
  return previous;
}

int WINAPI GetMapMode(HDC hdc)
{
  std::shared_ptr<DeviceContext> dc = DcOrFail(hdc);
  return dc ? dc->State().mapMode : 0;
}

// Moves or replaces one origin of the DC, chosen by the pointer to member. With the origin at (10,
// 20), a relative (5, -5) leaves (15, 15) and reports (10, 20).
static BOOL MovePoint(HDC hdc, POINT DcState::*member, int x, int y, bool relative, LPPOINT previous)
{
  std::shared_ptr<DeviceContext> dc = DcOrFail(hdc);
  if (!dc)
    return FALSE;
  POINT &p = dc->State().*member;
  // The old value must be written out before the change, because p refers to the state itself. A
  // null pointer means the caller doesn't want it.
  if (previous)
    *previous = p;
  if (relative) {
    p.x += x;
    p.y += y;
  } else {
    p = POINT{x, y};
  }
  return TRUE;
}

BOOL WINAPI SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt)
{
  return MovePoint(hdc, &DcState::windowOrg, x, y, false, lppt);
}

BOOL WINAPI OffsetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt)
{
  return MovePoint(hdc, &DcState::windowOrg, x, y, true, lppt);
}

BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt)
{
  return MovePoint(hdc, &DcState::viewportOrg, x, y, false, lppt);
}

BOOL WINAPI OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt)
{
  return MovePoint(hdc, &DcState::viewportOrg, x, y, true, lppt);
}

BOOL WINAPI GetWindowOrgEx(HDC hdc, LPPOINT lppoint)
{
  std::shared_ptr<DeviceContext> dc = DcOrFail(hdc);
  if (!dc || !lppoint)
    return FALSE;
  *lppoint = dc->State().windowOrg;
  return TRUE;
}

BOOL WINAPI GetViewportOrgEx(HDC hdc, LPPOINT lppoint)
{
  std::shared_ptr<DeviceContext> dc = DcOrFail(hdc);
  if (!dc || !lppoint)
    return FALSE;
  *lppoint = dc->State().viewportOrg;
  return TRUE;
}

// Converts the points in place. A null array passes when c is zero or less, since the loop then
// doesn't touch it.
BOOL WINAPI DPtoLP(HDC hdc, LPPOINT lppt, int c)
{
  std::shared_ptr<DeviceContext> dc = DcOrFail(hdc);
  if (!dc || (!lppt && c > 0))
    return FALSE;
  for (int i = 0; i < c; ++i)
    lppt[i] = dc->ToLogical(lppt[i].x, lppt[i].y);
  return TRUE;
}

// The opposite conversion, also in place and with the same rule for a null array.
BOOL WINAPI LPtoDP(HDC hdc, LPPOINT lppt, int c)
{
  std::shared_ptr<DeviceContext> dc = DcOrFail(hdc);
  if (!dc || (!lppt && c > 0))
    return FALSE;
  for (int i = 0; i < c; ++i)
    lppt[i] = dc->ToDevice(lppt[i].x, lppt[i].y);
  return TRUE;
}

// 0 is a genuine layout, left to right, so a bad handle is reported as GDI_ERROR instead.
DWORD WINAPI GetLayout(HDC hdc)
{
  return DcOrFail(hdc) ? 0 : GDI_ERROR;
}

int WINAPI SetBkMode(HDC hdc, int mode)
{
  std::shared_ptr<DeviceContext> dc = DcOrFail(hdc);
  if (!dc)
    return 0;
  // The two modes are 1 and 2, so a return of 0 can't be mistaken for a previous mode.
  if (mode != TRANSPARENT && mode != OPAQUE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int previous = dc->State().colours.backgroundMode;
  dc->State().colours.backgroundMode = mode;
  return previous;
}

int WINAPI GetBkMode(HDC hdc)
{
  std::shared_ptr<DeviceContext> dc = DcOrFail(hdc);
  return dc ? dc->State().colours.backgroundMode : 0;
}

// Exchanges one of the DC's colours. The value is stored unchecked, and failure is CLR_INVALID
// because 0 is black, a valid previous colour.
static COLORREF SwapColour(HDC hdc, COLORREF DrawColours::*member, COLORREF colour)
{
  std::shared_ptr<DeviceContext> dc = DcOrFail(hdc);
  if (!dc)
    return CLR_INVALID;
  COLORREF &slot = dc->State().colours.*member;
  const COLORREF previous = slot;
  slot = colour;
  return previous;
}

// The reading side of SwapColour, with the same failure value for a bad handle.
static COLORREF ReadColour(HDC hdc, COLORREF DrawColours::*member)
{
  std::shared_ptr<DeviceContext> dc = DcOrFail(hdc);
  return dc ? dc->State().colours.*member : CLR_INVALID;
}

COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color)
{
  return SwapColour(hdc, &DrawColours::background, color);
}

COLORREF WINAPI GetBkColor(HDC hdc)
{
  return ReadColour(hdc, &DrawColours::background);
}

COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color)
{
  return SwapColour(hdc, &DrawColours::text, color);
}

COLORREF WINAPI GetTextColor(HDC hdc)
{
  return ReadColour(hdc, &DrawColours::text);
}

// The colour is stored whether or not a brush that uses it is selected at the time.
COLORREF WINAPI SetDCBrushColor(HDC hdc, COLORREF color)
{
  return SwapColour(hdc, &DrawColours::dcBrush, color);
}

COLORREF WINAPI GetDCBrushColor(HDC hdc)
{
  return ReadColour(hdc, &DrawColours::dcBrush);
}

COLORREF WINAPI SetDCPenColor(HDC hdc, COLORREF color)
{
  return SwapColour(hdc, &DrawColours::dcPen, color);
}

COLORREF WINAPI GetDCPenColor(HDC hdc)
{
  return ReadColour(hdc, &DrawColours::dcPen);
}

// Exchanges one integer mode after checking it against low and high, both included. A value
// outside leaves the old mode in place. The ranges passed in start at 1, so 0 is free to mean
// failure.
static int SwapMode(HDC hdc, int DcState::*member, int value, int low, int high)
{
  std::shared_ptr<DeviceContext> dc = DcOrFail(hdc);
  if (!dc)
    return 0;
  if (value < low || value > high) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int &slot = dc->State().*member;
  const int previous = slot;
  slot = value;
  return previous;
}

static int ReadMode(HDC hdc, int DcState::*member)
{
  std::shared_ptr<DeviceContext> dc = DcOrFail(hdc);
  return dc ? dc->State().*member : 0;
}

int WINAPI SetROP2(HDC hdc, int rop2)
{
  // The drawing modes are numbered without gaps from R2_BLACK, 1, to R2_WHITE, 16, so a range
  // check is enough.
  return SwapMode(hdc, &DcState::rop2, rop2, R2_BLACK, R2_WHITE);
}

int WINAPI GetROP2(HDC hdc)
{
  return ReadMode(hdc, &DcState::rop2);
}

int WINAPI SetStretchBltMode(HDC hdc, int mode)
{
  return SwapMode(hdc, &DcState::stretchMode, mode, BLACKONWHITE, HALFTONE);
}

int WINAPI GetStretchBltMode(HDC hdc)
{
  return ReadMode(hdc, &DcState::stretchMode);
}

int WINAPI SetPolyFillMode(HDC hdc, int mode)
{
  return SwapMode(hdc, &DcState::polyFillMode, mode, ALTERNATE, WINDING);
}

int WINAPI GetPolyFillMode(HDC hdc)
{
  return ReadMode(hdc, &DcState::polyFillMode);
}

// The new origin shows in paints made afterwards: DeviceContext::BrushPaint adds it to the device
// origin each time it builds one.
BOOL WINAPI SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT lppt)
{
  return MovePoint(hdc, &DcState::brushOrg, x, y, false, lppt);
}

BOOL WINAPI GetBrushOrgEx(HDC hdc, LPPOINT lppt)
{
  std::shared_ptr<DeviceContext> dc = DcOrFail(hdc);
  if (!dc || !lppt)
    return FALSE;
  *lppt = dc->State().brushOrg;
  return TRUE;
}

UINT WINAPI SetTextAlign(HDC hdc, UINT align)
{
  std::shared_ptr<DeviceContext> dc = DcOrFail(hdc);
  if (!dc)
    return GDI_ERROR;
  const UINT previous = dc->State().textAlign;
  // Bits outside TA_MASK are dropped without an error, so a later read may differ from what was
  // passed.
  dc->State().textAlign = align & TA_MASK;
  return previous;
}

UINT WINAPI GetTextAlign(HDC hdc)
{
  std::shared_ptr<DeviceContext> dc = DcOrFail(hdc);
  // An alignment of 0 is valid, left and top, so failure needs a value of its own.
  return dc ? dc->State().textAlign : GDI_ERROR;
}

// Extra spacing may be zero or negative, so a bad handle is reported with the lowest int rather
// than 0 or -1.
int WINAPI SetTextCharacterExtra(HDC hdc, int extra)
{
  std::shared_ptr<DeviceContext> dc = DcOrFail(hdc);
  if (!dc)
    return static_cast<int>(0x80000000);
  const int previous = dc->State().charExtra;
  dc->State().charExtra = extra;
  return previous;
}

int WINAPI GetTextCharacterExtra(HDC hdc)
{
  std::shared_ptr<DeviceContext> dc = DcOrFail(hdc);
  return dc ? dc->State().charExtra : static_cast<int>(0x80000000);
}

BOOL WINAPI GdiFlush(void)
{
  return TRUE;
}

} // extern "C"

// The "Static" class: text (aligned, wrapped or cut with an ellipsis, '&' underlined unless
// SS_NOPREFIX), icons and bitmaps, filled rectangles, frames and etched lines. A static is
// transparent to the mouse unless it has SS_NOTIFY, and then reports clicks to its parent.
#include "commctrl.h"
#include "control_base.h"
#include "control_classes.h"

#include <algorithm>
#include <cwchar>

namespace aur::platform::controls {

namespace {

// The image on show and its kind, which decides how Paint draws it. A null image leaves just the
// background.
struct StaticData : ControlCommon
{
  HANDLE image{nullptr};
  UINT imageType{IMAGE_BITMAP};
};

StaticData *DataOf(HWND hwnd)
{
  return GetControlData<StaticData>(hwnd);
}

bool IsTextType(UINT type)
{
  // The style types are numbers in a shared field, not separate bits, so they are compared for
  // equality after masking with SS_TYPEMASK.
  return type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT || type == SS_SIMPLE ||
         type == SS_LEFTNOWORDWRAP;
}

bool IsImageType(UINT type)
{
  return type == SS_ICON || type == SS_BITMAP;
}

UINT TextFormat(DWORD style)
{
  UINT format = DT_EXPANDTABS;
  switch (style & SS_TYPEMASK) {
  case SS_CENTER:
    format |= DT_CENTER | DT_WORDBREAK;
    break;
  case SS_RIGHT:
    format |= DT_RIGHT | DT_WORDBREAK;
    break;
  case SS_SIMPLE:
    // Assigns instead of adding, which drops DT_EXPANDTABS: simple text is one line with its tabs
    // unexpanded.
    format = DT_LEFT | DT_SINGLELINE;
    break;
  case SS_LEFTNOWORDWRAP:
    format |= DT_LEFT;
    break;
  default:
    format |= DT_LEFT | DT_WORDBREAK;
    break;
  }
  if (style & SS_NOPREFIX)
    format |= DT_NOPREFIX;
  if (style & SS_EDITCONTROL)
    format |= DT_EDITCONTROL;
  // The ellipsis styles are also values of one field. SS_WORDELLIPSIS has the bits of both others,
  // so testing single bits would mistake it for them.
  switch (style & SS_ELLIPSISMASK) {
  case SS_ENDELLIPSIS:
    format |= DT_END_ELLIPSIS;
    break;
  case SS_PATHELLIPSIS:
    format |= DT_PATH_ELLIPSIS;
    break;
  case SS_WORDELLIPSIS:
    format |= DT_WORD_ELLIPSIS;
    break;
  default:
    break;
  }
  // A text cut with an ellipsis stays on one line.
  if (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS))
    format = (format & ~static_cast<UINT>(DT_WORDBREAK)) | DT_SINGLELINE;
  // DT_VCENTER works only together with DT_SINGLELINE, so centring gives up word wrap. SS_CENTER
  // with SS_CENTERIMAGE thus ends as one line centred both ways.
  if (style & SS_CENTERIMAGE)
    format = (format & ~static_cast<UINT>(DT_WORDBREAK)) | DT_SINGLELINE | DT_VCENTER;
  return format;
}

// An image static takes the image's size unless it centres the image or scales it to itself.
void FitToImage(HWND hwnd, const StaticData &data)
{
  const DWORD style = StyleOf(hwnd);
  if (style & (SS_CENTERIMAGE | SS_REALSIZECONTROL))
    return;
  const SIZE size = ImageSizeOf(data.image, data.imageType);
  // A size of zero leaves the window as it is instead of collapsing it.
  if (size.cx > 0 && size.cy > 0)
    SetWindowPos(hwnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Stores the image if its type suits the control's style and returns the one it replaces, which is
// not deleted here. A refused image returns 0, the same answer as when there was no earlier image.
LRESULT SetImage(HWND hwnd, StaticData &data, UINT type, HANDLE image)
{
  const UINT kind = StyleOf(hwnd) & SS_TYPEMASK;
  const bool fits = (kind == SS_ICON && (type == IMAGE_ICON || type == IMAGE_CURSOR)) ||
                    (kind == SS_BITMAP && type == IMAGE_BITMAP);
  if (!fits)
    return 0;
  HANDLE old = data.image;
  data.image = image;
  data.imageType = type;
  FitToImage(hwnd, data);
  InvalidateRect(hwnd, nullptr, TRUE);
  return reinterpret_cast<LRESULT>(old);
}

// SS_ICON and SS_BITMAP statics name their image in the window text: "#123" for a resource
// id, otherwise a resource name of the module that made the window.
void LoadNamedImage(HWND hwnd, StaticData &data, HINSTANCE instance, const wchar_t *name)
{
  // An empty name keeps the present image.
  if (!name || !*name)
    return;
  LPCWSTR resource = name;
  if (name[0] == L'#') {
    wchar_t *end = nullptr;
    // The number must fill the rest of the name and fit the 16 bits of a resource id. "#123"
    // becomes id 123, while "#0", "#12a" and "#70000" are looked up as plain names.
    const unsigned long id = std::wcstoul(name + 1, &end, 10);
    if (end && !*end && id > 0 && id <= 0xFFFF)
      resource = MAKEINTRESOURCEW(id);
  }
  const UINT kind = StyleOf(hwnd) & SS_TYPEMASK;
  HANDLE image = nullptr;
  if (kind == SS_ICON) {
    // The module's icon or cursor, else the system's icon of that id (IDI_*).
    image = LoadImageW(instance, resource, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED);
    if (!image)
      image = LoadImageW(instance, resource, IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE | LR_SHARED);
    // With a null instance the first call has already asked the system, so the search isn't
    // repeated.
    if (!image && instance)
      image = LoadImageW(nullptr, resource, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED);
    // A cursor found above is stored as an icon too, which works because DrawIconEx draws both. If
    // nothing was found, null replaces the earlier image.
    SetImage(hwnd, data, IMAGE_ICON, image);
  } else if (kind == SS_BITMAP) {
    image = LoadImageW(instance, resource, IMAGE_BITMAP, 0, 0, 0);
    SetImage(hwnd, data, IMAGE_BITMAP, image);
  }
}

void PaintImage(HWND hwnd, HDC hdc, const StaticData &data, const RECT &client, HBRUSH background)
{
  // The whole area is filled first, as a centred image or an icon's transparent parts leave some
  // of it showing.
  FillBackground(hdc, client, background);
  if (!data.image)
    return;
  const DWORD style = StyleOf(hwnd);
  const SIZE size = ImageSizeOf(data.image, data.imageType);
  RECT place{0, 0, size.cx, size.cy};
  if (style & SS_REALSIZECONTROL) {
    place = client;
  } else if (style & SS_CENTERIMAGE) {
    // The client area starts at 0, so its right and bottom are its width and height. An image 32
    // wide sits at 34 to 66 in a width of 100; in a width of 20 it starts at -6 and loses 6 on
    // each side.
    place.left = (client.right - size.cx) / 2;
    place.top = (client.bottom - size.cy) / 2;
    place.right = place.left + size.cx;
    place.bottom = place.top + size.cy;
  }
  const int w = place.right - place.left, h = place.bottom - place.top;
  if (data.imageType == IMAGE_BITMAP) {
    HDC source = CreateCompatibleDC(hdc);
    HGDIOBJ old = SelectObject(source, data.image);
    // At its natural size the bitmap is copied pixel for pixel; only a different size needs
    // stretching.
    if (w == size.cx && h == size.cy)
      BitBlt(hdc, place.left, place.top, w, h, source, 0, 0, SRCCOPY);
    else
      StretchBlt(hdc, place.left, place.top, w, h, source, 0, 0, size.cx, size.cy, SRCCOPY);
    // Frees the bitmap from this DC, so that its owner can select or delete it afterwards.
    SelectObject(source, old);
    DeleteDC(source);
  } else {
    DrawIconEx(hdc, place.left, place.top, static_cast<HICON>(data.image), w, h, 0, nullptr, DI_NORMAL);
  }
}

void Paint(HWND hwnd, HDC hdc)
{
  StaticData *data = DataOf(hwnd);
  if (!data)
    return;
  const DWORD style = StyleOf(hwnd);
  const UINT type = style & SS_TYPEMASK;
  RECT client;
  GetClientRect(hwnd, &client);
  // The parent draws everything for this type, and the return below skips the sunken edge as well.
  if (type == SS_OWNERDRAW) {
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_STATIC;
    item.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED;
    item.hwndItem = hwnd;
    item.hDC = hdc;
    item.rcItem = client;
    if (HWND parent = NotifyTarget(hwnd))
      SendMessageW(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
    return;
  }
  switch (type) {
  case SS_BLACKRECT:
  case SS_GRAYRECT:
  case SS_WHITERECT: {
    // Grey is the shadow colour, as the classic look draws it (not the desktop's).
    static constexpr int kColour[] = {COLOR_WINDOWFRAME, COLOR_3DSHADOW, COLOR_WINDOW};
    // The three rectangle types have consecutive values, so the difference is an index from 0 to 2
    // in the order of the table.
    FillRect(hdc, &client, GetSysColorBrush(kColour[type - SS_BLACKRECT]));
    break;
  }
  case SS_BLACKFRAME:
  case SS_GRAYFRAME:
  case SS_WHITEFRAME: {
    static constexpr int kColour[] = {COLOR_WINDOWFRAME, COLOR_3DSHADOW, COLOR_WINDOW};
    // The frame types are consecutive as well and use the same order of colours.
    FrameRect(hdc, &client, GetSysColorBrush(kColour[type - SS_BLACKFRAME]));
    break;
  }
  case SS_ETCHEDHORZ:
  case SS_ETCHEDVERT:
  case SS_ETCHEDFRAME: {
    RECT edge = client;
    UINT sides = BF_RECT;
    if (type == SS_ETCHEDHORZ) {
      // An etched line is two pixels thick and lies along the top edge, however tall the window
      // is. The minimum keeps it inside a window only one pixel high.
      edge.bottom = std::min<LONG>(edge.top + 2, edge.bottom);
      sides = BF_TOP | BF_BOTTOM;
    } else if (type == SS_ETCHEDVERT) {
      edge.right = std::min<LONG>(edge.left + 2, edge.right);
      sides = BF_LEFT | BF_RIGHT;
    }
    DrawEdge(hdc, &edge, EDGE_ETCHED, sides);
    break;
  }
  case SS_ICON:
  case SS_BITMAP:
    PaintImage(hwnd, hdc, *data, client, AskParentColour(hwnd, hdc, WM_CTLCOLORSTATIC));
    break;
  default:
    if (IsTextType(type)) {
      FontScope font(hdc, data->font);
      HBRUSH background = AskParentColour(hwnd, hdc, WM_CTLCOLORSTATIC);
      // Simple text is the one kind that skips the fill when there is no brush.
      if (type != SS_SIMPLE || background)
        FillBackground(hdc, client, background);
      RECT text = client;
      DrawControlText(hdc, WindowText(hwnd), text, TextFormat(style), IsWindowEnabled(hwnd) != FALSE,
                      AcceleratorCuesHidden(hwnd));
    }
    break;
  }
  // Drawn last, so that the edge lies on top of the content.
  if (style & SS_SUNKEN)
    DrawEdge(hdc, &client, BDR_SUNKENOUTER, BF_RECT);
}

LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  const DWORD style = StyleOf(hwnd);
  // Comes before BeginControlMessage, which may answer the message itself and end the procedure
  // there.
  if (message == WM_ENABLE && (style & SS_NOTIFY))
    NotifyCommand(hwnd, wParam ? STN_ENABLE : STN_DISABLE);
  StaticData *data = nullptr;
  // Fills in data for the cases below, which use it without a check of their own.
  if (LRESULT result; BeginControlMessage(hwnd, message, wParam, lParam, data, result))
    return result;
  const UINT type = style & SS_TYPEMASK;
  switch (message) {
  case WM_CREATE: {
    // The window's initial text is the image's name here, so the image is loaded while the window
    // is being created.
    const auto *cs = reinterpret_cast<const CREATESTRUCTW *>(lParam);
    if (IsImageType(type) && cs)
      LoadNamedImage(hwnd, *data, cs->hInstance, cs->lpszName);
    return 0;
  }
  case WM_PAINT:
  case WM_PRINTCLIENT:
    PaintControl(hwnd, wParam, [&](HDC hdc) { Paint(hwnd, hdc); });
    return 0;
  case WM_ERASEBKGND:
    return 1;
  case WM_NCHITTEST:
    // HTTRANSPARENT sends the mouse on to the window underneath, so without SS_NOTIFY the clicks
    // below normally never reach the control.
    return (style & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
  case WM_GETDLGCODE:
    return DLGC_STATIC;
  case WM_LBUTTONDOWN:
    if (style & SS_NOTIFY)
      NotifyCommand(hwnd, STN_CLICKED);
    return 0;
  case WM_LBUTTONDBLCLK:
    if (style & SS_NOTIFY)
      NotifyCommand(hwnd, STN_DBLCLK);
    return 0;
  case WM_SETTEXT: {
    // The text is stored for image types as well, and then read as the name of the new image. A
    // null text changes no image.
    const LRESULT result = DefWindowProcW(hwnd, message, wParam, lParam);
    if (IsImageType(type))
      LoadNamedImage(hwnd, *data, reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(hwnd, GWLP_HINSTANCE)),
                     reinterpret_cast<const wchar_t *>(lParam));
    InvalidateRect(hwnd, nullptr, TRUE);
    return result;
  }
  case STM_SETICON:
    // SetImage refuses the icon unless the style is SS_ICON.
    return SetImage(hwnd, *data, IMAGE_ICON, reinterpret_cast<HANDLE>(wParam));
  case STM_GETICON:
    return type == SS_ICON ? reinterpret_cast<LRESULT>(data->image) : 0;
  case STM_SETIMAGE:
    return SetImage(hwnd, *data, static_cast<UINT>(wParam), reinterpret_cast<HANDLE>(lParam));
  case STM_GETIMAGE: {
    // Only bitmap or not is compared, so icons and cursors answer for each other: a stored
    // IMAGE_ICON is returned for IMAGE_CURSOR, but not for IMAGE_BITMAP.
    const bool asked = (wParam == IMAGE_BITMAP) == (data->imageType == IMAGE_BITMAP);
    return asked ? reinterpret_cast<LRESULT>(data->image) : 0;
  }
  default:
    break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

void RegisterStaticClass()
{
  ControlClass cls;
  cls.name = L"Static";
  cls.proc = StaticProc;
  RegisterControlClass(cls);
}

} // namespace aur::platform::controls

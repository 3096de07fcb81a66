// The "Button" class: push and default push buttons, check boxes (two and three states,
// automatic or not), radio buttons, group boxes, owner-drawn buttons, split buttons and
// command links, in the classic look. A press follows the mouse while it is captured and
// clicks only when released over the button; space presses it from the keyboard.
#include "commctrl.h"
#include "control_base.h"
#include "control_classes.h"
#include "platform/user/dialog_manager.h"

#include <algorithm>

namespace aur::platform::controls {

namespace {

// Implements the button window class on one procedure, which keeps a ButtonData for each window
// and reads the kind from the low style bits on every message. Mouse and keyboard handlers start a
// press, SetPushed shows it, and Release ends it and passes a completed one to Click, which
// updates the check and then tells the parent. Painting changes none of this state: it asks the
// parent for colours and draws from the style, the text and the stored flags. Handlers may run the
// parent's code, so a notification comes last or the window is looked up again after it.
constexpr int kCheckSize = 13;  // the check box and radio glyph
constexpr int kCheckGap = 4;    // between the glyph and the text
// SplitPartOf uses this width for both painting and hit testing, and IdealSize adds it to the
// width.
constexpr int kSplitWidth = 16; // the drop-down part of a split button
// Taken from the left of the face before the text is laid out, and from the width in which
// IdealSize wraps the text.
constexpr int kLinkGlyph = 28;  // the arrow area of a command link
constexpr int kPushPadX = 7;    // text to face edge, beyond the margins
constexpr int kPushPadY = 4;

// Tracking and spaceDown say what holds the button, while pushed says whether it looks pressed.
// They differ when a captured mouse is dragged outside: tracking stays true and pushed turns
// false.
struct ButtonData : ControlCommon
{
  // One of BST_UNCHECKED, BST_CHECKED and BST_INDETERMINATE. BM_SETSTYLE can change the kind
  // without touching it.
  UINT check{BST_UNCHECKED};
  bool pushed{false};
  bool focused{false};
  // The pointer is over the button. Set on the first move inside and cleared by WM_MOUSELEAVE.
  bool hot{false};
  bool tracking{false};  // the mouse holds the button (captured)
  bool spaceDown{false}; // space holds the button
  // The drop-down part looks pressed, independently of the main part's pushed.
  bool dropDownPushed{false};
  // Set by BM_SETIMAGE and not deleted by the code here; a replaced image of the same kind is
  // handed back to the caller.
  HANDLE image{nullptr};
  UINT imageType{IMAGE_BITMAP};
  // Space around the content, set by BCM_SETTEXTMARGIN and used for painting push faces and for
  // the ideal size.
  RECT margin{1, 1, 1, 1};
};

ButtonData *DataOf(HWND hwnd)
{
  return GetControlData<ButtonData>(hwnd);
}

UINT TypeOf(DWORD style)
{
  // The kind is a number in these bits and not a set of flags, so it has to be compared as a
  // whole.
  return style & BS_TYPEMASK;
}

bool IsCheckType(UINT type)
{
  switch (type) {
  case BS_CHECKBOX:
  case BS_AUTOCHECKBOX:
  case BS_RADIOBUTTON:
  case BS_AUTORADIOBUTTON:
  case BS_3STATE:
  case BS_AUTO3STATE:
    return true;
  default:
    return false;
  }
}

bool IsRadioType(UINT type)
{
  return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

bool IsDefaultType(UINT type)
{
  return type == BS_DEFPUSHBUTTON || type == BS_DEFSPLITBUTTON || type == BS_DEFCOMMANDLINK;
}

bool IsSplitType(UINT type)
{
  return type == BS_SPLITBUTTON || type == BS_DEFSPLITBUTTON;
}

bool IsLinkType(UINT type)
{
  return type == BS_COMMANDLINK || type == BS_DEFCOMMANDLINK;
}

// Check boxes, radios and group boxes ask for static colours; push buttons for button ones.
UINT ColourMessageOf(UINT type, DWORD style)
{
  if ((IsCheckType(type) && !(style & BS_PUSHLIKE)) || type == BS_GROUPBOX)
    return WM_CTLCOLORSTATIC;
  return WM_CTLCOLORBTN;
}

RECT ClientOf(HWND hwnd)
{
  RECT r;
  GetClientRect(hwnd, &r);
  return r;
}

RECT SplitPartOf(const RECT &client)
{
  // A client from 0 to 100 gives a part from 84 to 100. In one narrower than 16 the part takes the
  // whole width instead of starting left of the client.
  return RECT{std::max(client.left, client.right - kSplitWidth), client.top, client.right, client.bottom};
}

void Repaint(HWND hwnd)
{
  // No erase is asked for, since Paint fills the background itself.
  InvalidateRect(hwnd, nullptr, FALSE);
}

void SetPushed(HWND hwnd, ButtonData &data, bool pushed)
{
  // Mouse moves call this over and over during a press; without this test each of them would
  // repaint.
  if (data.pushed == pushed)
    return;
  data.pushed = pushed;
  Repaint(hwnd);
}

// --- Clicking

// The radio buttons of the group, the given one excepted, lose their check.
void UncheckGroupSiblings(HWND hwnd)
{
  // The group comes from the dialog manager, and the DLGC_RADIOBUTTON answer picks out the radios.
  // Unchecking one does not start another round, as SetCheck leaves the siblings alone.
  for (HWND other : user::DialogGroupOf(hwnd))
    if (other != hwnd && (SendMessageW(other, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON))
      SendMessageW(other, BM_SETCHECK, BST_UNCHECKED, 0);
}

void Click(HWND hwnd)
{
  ButtonData *data = DataOf(hwnd);
  if (!data)
    return;
  switch (TypeOf(StyleOf(hwnd))) {
  case BS_AUTOCHECKBOX:
    // Sent as a message rather than set directly, so a procedure subclassing the button sees the
    // change too. Any state but unchecked turns to unchecked.
    SendMessageW(hwnd, BM_SETCHECK, data->check == BST_UNCHECKED ? BST_CHECKED : BST_UNCHECKED, 0);
    break;
  case BS_AUTO3STATE: {
    // Indexed by the current state: unchecked goes to checked, checked to indeterminate and that
    // back to unchecked. The min keeps the index inside the table.
    static constexpr UINT kNext[] = {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED};
    SendMessageW(hwnd, BM_SETCHECK, kNext[std::min<UINT>(data->check, 2)], 0);
    break;
  }
  case BS_AUTORADIOBUTTON:
    SendMessageW(hwnd, BM_SETCHECK, BST_CHECKED, 0);
    // Only a click clears the other radios; BM_SETCHECK from a program changes the one button it
    // is sent to.
    UncheckGroupSiblings(hwnd);
    break;
  default:
    break;
  }
  // Sent after the check has changed, so the parent reads the new state with BM_GETCHECK. The
  // handler may destroy the button, so data is not used from here on.
  NotifyCommand(hwnd, BN_CLICKED);
}

// Ends a press by mouse or space: a click when it ended over the button.
void Release(HWND hwnd, ButtonData &data, bool click)
{
  // Kept before SetPushed clears it: a press dragged off the button is no longer pushed and must
  // not click.
  const bool wasPushed = data.pushed;
  data.tracking = false;
  data.spaceDown = false;
  SetPushed(hwnd, data, false);
  // Tracking is already false here, so the WM_CAPTURECHANGED that this sets off finds no press to
  // cancel.
  if (GetCapture() == hwnd)
    ReleaseCapture();
  if (click && wasPushed)
    Click(hwnd);
}

void DropDown(HWND hwnd, ButtonData &data)
{
  // The part looks pressed for as long as the parent handles BCN_DROPDOWN, for instance while it
  // shows a menu.
  data.dropDownPushed = true;
  Repaint(hwnd);
  NMBCDROPDOWN info{};
  info.rcButton = ClientOf(hwnd);
  NotifyParent(hwnd, info.hdr, BCN_DROPDOWN);
  // The parent may have destroyed the button during the notification, so the window and its data
  // are looked up again instead of using the reference.
  if (IsWindow(hwnd) && DataOf(hwnd)) {
    DataOf(hwnd)->dropDownPushed = false;
    Repaint(hwnd);
  }
}

// --- Measuring and painting

UINT TextFormat(DWORD style, UINT type, bool pushLook)
{
  UINT format = (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
  switch (style & BS_CENTER) {
  case BS_LEFT:
    format |= DT_LEFT;
    break;
  case BS_RIGHT:
    format |= DT_RIGHT;
    break;
  case BS_CENTER:
    format |= DT_CENTER;
    break;
  default:
    // With no alignment style, push faces centre their text, while command links, check boxes and
    // radios start at the left.
    format |= (pushLook && !IsLinkType(type)) ? DT_CENTER : DT_LEFT;
    break;
  }
  // DrawText honours the vertical flags for a single line only, so multi-line text gets none.
  if (!(style & BS_MULTILINE)) {
    switch (style & BS_VCENTER) {
    case BS_TOP:
      format |= DT_TOP;
      break;
    case BS_BOTTOM:
      format |= DT_BOTTOM;
      break;
    default:
      format |= DT_VCENTER;
      break;
    }
  }
  return format;
}

SIZE TextExtent(HWND hwnd, ButtonData &data, const std::wstring &text, UINT format, int width)
{
  HDC hdc = GetDC(hwnd);
  SIZE size{0, 0};
  if (!hdc)
    return size;
  {
    // The inner block ends the font scope before the DC is released.
    FontScope font(hdc, data.font);
    // A width of 0 or less means no limit, so the text wraps only at its own line breaks.
    RECT r{0, 0, width > 0 ? width : 0x7FFF, 0};
    // An empty text is measured as a space to get the height of a line, and its width is then
    // reported as 0. Alignment is stripped because only the extent is wanted.
    DrawTextW(hdc, text.empty() ? L" " : text.c_str(), text.empty() ? 1 : static_cast<int>(text.size()), &r,
              (format & ~(DT_VCENTER | DT_BOTTOM | DT_CENTER | DT_RIGHT)) | DT_CALCRECT);
    size = SIZE{text.empty() ? 0 : r.right - r.left, r.bottom - r.top};
  }
  ReleaseDC(hwnd, hdc);
  return size;
}

SIZE ImageSize(const ButtonData &data)
{
  return ImageSizeOf(data.image, data.imageType);
}

void DrawImage(HDC hdc, const ButtonData &data, const RECT &area, bool enabled)
{
  const SIZE size = ImageSize(data);
  // Centred in the area: an image 32 wide in an area from 0 to 100 starts at 34.
  const int x = area.left + (area.right - area.left - size.cx) / 2;
  const int y = area.top + (area.bottom - area.top - size.cy) / 2;
  const UINT state = enabled ? DSS_NORMAL : DSS_DISABLED;
  if (data.imageType == IMAGE_ICON)
    DrawStateW(hdc, nullptr, nullptr, reinterpret_cast<LPARAM>(data.image), 0, x, y, size.cx, size.cy,
               DST_ICON | state);
  else
    DrawStateW(hdc, nullptr, nullptr, reinterpret_cast<LPARAM>(data.image), 0, x, y, size.cx, size.cy,
               DST_BITMAP | state);
}

// Adds up the same parts Paint lays out: text, image, glyph, margins and padding. A change to the
// layout there has to be followed here.
BOOL IdealSize(HWND hwnd, ButtonData &data, SIZE *size)
{
  if (!size)
    return FALSE;
  const DWORD style = StyleOf(hwnd);
  const UINT type = TypeOf(style);
  const std::wstring text = WindowText(hwnd);
  const bool pushLook = !IsCheckType(type) || (style & BS_PUSHLIKE);
  const int marginX = data.margin.left + data.margin.right;
  const int marginY = data.margin.top + data.margin.bottom;
  const UINT format = TextFormat(style, type, pushLook);
  if (IsLinkType(type)) {
    // The width is the caller's to give; the answer is the height at that width.
    const int width = size->cx > 0 ? size->cx - kLinkGlyph - marginX - 2 * kPushPadX : 0;
    const SIZE t = TextExtent(hwnd, data, text, format | DT_WORDBREAK, width);
    // The width is left as given. With a width of 200 and margins of 1 the text wraps at 200 - 28
    // - 2 - 14 = 156; a text 16 high then needs 16 + 2 + 16 = 34, which the minimum raises to 41.
    size->cy = std::max<LONG>(t.cy + marginY + 2 * 2 * kPushPadY, 41);
    return TRUE;
  }
  // The content of these two is not measured, so the answer is their present size.
  if (type == BS_GROUPBOX || type == BS_OWNERDRAW) {
    RECT client = ClientOf(hwnd);
    *size = SIZE{client.right, client.bottom};
    return TRUE;
  }
  const SIZE t = TextExtent(hwnd, data, text, format, 0);
  const SIZE image = ImageSize(data);
  // The gap counts only when there are both image and text: 40 of text with an image 16 wide make
  // 40 + 16 + 4 = 60.
  const int contentX = t.cx + (image.cx && t.cx ? image.cx + kCheckGap : image.cx);
  const int contentY = std::max(t.cy, image.cy);
  if (pushLook) {
    // A text of 40 by 16 with margins of 1 gives 40 + 2 + 14 = 56 by 16 + 2 + 8 = 26; a split
    // button is 16 wider.
    size->cx = contentX + marginX + 2 * kPushPadX + (IsSplitType(type) ? kSplitWidth : 0);
    size->cy = contentY + marginY + 2 * kPushPadY;
  } else {
    // The same text beside a check box gives 13 + 4 + 40 + 2 = 59 in width, and a height of at
    // least the glyph plus margins.
    size->cx = kCheckSize + kCheckGap + contentX + marginX;
    size->cy = std::max(kCheckSize, contentY) + marginY;
  }
  return TRUE;
}

UINT CheckGlyphState(UINT type, const ButtonData &data, bool enabled)
{
  UINT state = IsRadioType(type) ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK;
  // An indeterminate state on a kind without a third state, possible after BM_SETSTYLE, is drawn
  // as unchecked.
  if (data.check == BST_CHECKED)
    state |= DFCS_CHECKED;
  else if (data.check == BST_INDETERMINATE && (type == BS_3STATE || type == BS_AUTO3STATE))
    state |= DFCS_BUTTON3STATE | DFCS_CHECKED;
  if (data.pushed)
    state |= DFCS_PUSHED;
  if (!enabled)
    state |= DFCS_INACTIVE;
  return state;
}

void PaintOwnerDraw(HWND hwnd, HDC hdc, const ButtonData &data, bool enabled)
{
  // Asked for its effect on the DC, so the parent's colours are in place when it draws; the brush
  // itself is not used.
  AskParentColour(hwnd, hdc, WM_CTLCOLORBTN);
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_BUTTON;
  item.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
  // The whole item is redrawn whatever changed, so the parent has to draw from itemState and not
  // from the action.
  item.itemAction = ODA_DRAWENTIRE;
  item.itemState = (data.pushed ? ODS_SELECTED : 0) | (data.focused ? ODS_FOCUS : 0) |
                   (enabled ? 0 : ODS_DISABLED) | (FocusCuesHidden(hwnd) ? ODS_NOFOCUSRECT : 0) |
                   (AcceleratorCuesHidden(hwnd) ? ODS_NOACCEL : 0);
  item.hwndItem = hwnd;
  item.hDC = hdc;
  item.rcItem = ClientOf(hwnd);
  // Without a parent to ask, nothing is drawn.
  if (HWND parent = NotifyTarget(hwnd))
    SendMessageW(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
}

void PaintGroupBox(HWND hwnd, HDC hdc, HBRUSH background, bool enabled, bool hidePrefix)
{
  RECT client = ClientOf(hwnd);
  const std::wstring text = WindowText(hwnd);
  TEXTMETRICW tm{};
  GetTextMetricsW(hdc, &tm);
  FillBackground(hdc, client, background);
  RECT frame = client;
  // The top edge runs through the middle of the caption: with a text height of 16 the frame starts
  // 8 lower.
  frame.top += tm.tmHeight / 2;
  DrawEdge(hdc, &frame, EDGE_ETCHED, BF_RECT);
  if (text.empty())
    return;
  const int indent = std::max<int>(tm.tmAveCharWidth, 4) + 2;
  RECT label{client.left + indent, client.top, client.right - indent, client.top + tm.tmHeight};
  RECT measured = label;
  // Measured in a copy, since DT_CALCRECT writes to the rectangle; the label then shrinks to the
  // text but never grows past its indent on the right.
  DrawControlText(hdc, text, measured, DT_SINGLELINE | DT_LEFT | DT_CALCRECT, true, hidePrefix);
  label.right = std::min(label.right, measured.right + 2);
  RECT under{label.left - 2, label.top, label.right, label.bottom};
  // Has to come after the edge and before the text: it cuts the gap in the frame line in which the
  // caption stands.
  FillBackground(hdc, under, background);
  DrawControlText(hdc, text, label, DT_SINGLELINE | DT_LEFT | DT_TOP, enabled, hidePrefix);
}

// The small black triangle of a drop-down part, four rows high.
void DrawDropArrow(HDC hdc, const RECT &area, bool enabled)
{
  const int cx = (area.left + area.right) / 2, top = (area.top + area.bottom) / 2 - 2;
  // System colour brushes belong to the system and must not be deleted.
  HBRUSH brush = GetSysColorBrush(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  for (int row = 0; row < 4; ++row) {
    // The rows are 7, 5, 3 and 1 pixels wide, narrowing by one on either side, so the triangle
    // points down.
    RECT line{cx - 3 + row, top + row, cx + 4 - row, top + row + 1};
    FillRect(hdc, &line, brush);
  }
}

void DrawLinkGlyph(HDC hdc, const RECT &area, bool enabled)
{
  // A right-pointing arrow: a shaft and a head, in the text colour of the face.
  const int cy = (area.top + area.bottom) / 2;
  const int left = area.left + 8;
  HPEN pen = CreatePen(PS_SOLID, 2, GetSysColor(enabled ? COLOR_HOTLIGHT : COLOR_GRAYTEXT));
  HGDIOBJ old = SelectObject(hdc, pen);
  MoveToEx(hdc, left, cy, nullptr);
  LineTo(hdc, left + 12, cy);
  MoveToEx(hdc, left + 7, cy - 5, nullptr);
  LineTo(hdc, left + 12, cy);
  // Continues from the tip where the last line ended, which makes the lower half of the head.
  LineTo(hdc, left + 7, cy + 5);
  // The pen has to leave the DC before it can be deleted.
  SelectObject(hdc, old);
  DeleteObject(pen);
}

void Paint(HWND hwnd, HDC hdc)
{
  ButtonData *data = DataOf(hwnd);
  if (!data)
    return;
  const DWORD style = StyleOf(hwnd);
  const UINT type = TypeOf(style);
  const bool enabled = IsWindowEnabled(hwnd) != FALSE;
  if (type == BS_OWNERDRAW) {
    PaintOwnerDraw(hwnd, hdc, *data, enabled);
    return;
  }
  // In place before any measuring or drawing below, including the caption height of a group box.
  // Owner-drawn buttons return above, so the parent picks its own font.
  FontScope font(hdc, data->font);
  const bool hidePrefix = AcceleratorCuesHidden(hwnd);
  const bool showFocus = data->focused && !FocusCuesHidden(hwnd);
  HBRUSH background = AskParentColour(hwnd, hdc, ColourMessageOf(type, style));
  if (type == BS_GROUPBOX) {
    PaintGroupBox(hwnd, hdc, background, enabled, hidePrefix);
    return;
  }
  const RECT client = ClientOf(hwnd);
  const std::wstring text = WindowText(hwnd);
  // A check box or radio with BS_PUSHLIKE takes the push button path and shows its check as a face
  // that stays down.
  const bool pushLook = !IsCheckType(type) || (style & BS_PUSHLIKE);
  const UINT format = TextFormat(style, type, pushLook);
  if (pushLook) {
    // Push buttons keep the button text colour whatever the parent set, as classic ones do.
    SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
    FillBackground(hdc, client, background);
    RECT face = client;
    UINT flags = 0;
    if (IsDefaultType(type))
      flags |= kFaceDefault;
    // Pressed wins over checked, so a push-like check box still shows a new press.
    if (data->pushed)
      flags |= kFacePressed;
    else if (IsCheckType(type) && data->check != BST_UNCHECKED)
      flags |= kFaceChecked;
    if (style & BS_FLAT)
      flags |= kFaceFlat;
    DrawPushFace(hdc, face, flags);
    RECT content = face;
    if (IsSplitType(type)) {
      RECT split = SplitPartOf(face);
      // Text and image stay clear of the drop-down part.
      content.right = split.left;
      // The separator and the drop-down arrow.
      RECT line{split.left, split.top + 2, split.left + 2, split.bottom - 2};
      DrawEdge(hdc, &line, EDGE_ETCHED, BF_LEFT);
      RECT arrow{split.left + 2, split.top, split.right, split.bottom};
      if (data->dropDownPushed)
        OffsetRect(&arrow, 1, 1);
      DrawDropArrow(hdc, arrow, enabled);
    }
    if (IsLinkType(type)) {
      RECT glyph{content.left, content.top, content.left + kLinkGlyph, content.bottom};
      DrawLinkGlyph(hdc, glyph, enabled);
      content.left += kLinkGlyph;
    }
    RECT inner{content.left + data->margin.left, content.top + data->margin.top,
               content.right - data->margin.right, content.bottom - data->margin.bottom};
    // BS_ICON or BS_BITMAP suppresses the text, but only when an image is set; without one the
    // text is drawn after all.
    const bool imageOnly = (style & (BS_ICON | BS_BITMAP)) || text.empty();
    if (data->image && imageOnly) {
      DrawImage(hdc, *data, inner, enabled);
    } else {
      if (data->image) {
        const SIZE image = ImageSize(*data);
        RECT imageArea{inner.left, inner.top, inner.left + image.cx, inner.bottom};
        DrawImage(hdc, *data, imageArea, enabled);
        // The text starts after the image and the gap, so an image 16 wide moves it by 20.
        inner.left += image.cx + kCheckGap;
      }
      DrawControlText(hdc, text, inner, format | (IsLinkType(type) ? DT_WORDBREAK : 0), enabled, hidePrefix);
    }
    if (showFocus) {
      RECT focus = face;
      InflateRect(&focus, -1, -1);
      if (data->pushed)
        OffsetRect(&focus, -1, -1);
      DrawFocusFrame(hdc, focus);
    }
    return;
  }
  // Check boxes and radio buttons: the glyph beside the text, the background from the parent.
  FillBackground(hdc, client, background);
  // BS_LEFTTEXT puts the text on the left, and so the glyph at the right edge.
  const bool glyphRight = (style & BS_LEFTTEXT) != 0;
  // Centred unless the style says top or bottom: in a client 20 high the glyph starts at (20 - 13)
  // / 2 = 3.
  const int glyphTop = (style & BS_VCENTER) == BS_TOP      ? client.top
                       : (style & BS_VCENTER) == BS_BOTTOM ? client.bottom - kCheckSize
                                                           : (client.bottom - kCheckSize) / 2;
  RECT glyph = glyphRight ? RECT{client.right - kCheckSize, glyphTop, client.right, glyphTop + kCheckSize}
                          : RECT{client.left, glyphTop, client.left + kCheckSize, glyphTop + kCheckSize};
  DrawFrameControl(hdc, &glyph, DFC_BUTTON, CheckGlyphState(type, *data, enabled));
  RECT area = glyphRight
                  ? RECT{client.left, client.top, client.right - kCheckSize - kCheckGap, client.bottom}
                  : RECT{client.left + kCheckSize + kCheckGap, client.top, client.right, client.bottom};
  if (data->image && ((style & (BS_ICON | BS_BITMAP)) || text.empty())) {
    DrawImage(hdc, *data, area, enabled);
    return;
  }
  if (text.empty())
    return;
  // A copy again, because the measuring overwrites it and the text is still to be drawn in the
  // full area.
  RECT measured = area;
  DrawControlText(hdc, text, measured, format | DT_CALCRECT, enabled, hidePrefix);
  // Where the text lands, for the focus rectangle around it.
  const int w = measured.right - measured.left, h = measured.bottom - measured.top;
  RECT placed = area;
  // DT_LEFT and DT_TOP are zero and cannot be tested, so left and top are what remains when no
  // other flag is set.
  if (format & DT_CENTER)
    placed.left = area.left + (area.right - area.left - w) / 2;
  else if (format & DT_RIGHT)
    placed.left = area.right - w;
  if (format & DT_VCENTER)
    placed.top = area.top + (area.bottom - area.top - h) / 2;
  else if (format & DT_BOTTOM)
    placed.top = area.bottom - h;
  // Text longer than the area is cut off, and the focus rectangle has to end with it.
  placed.right = std::min<LONG>(placed.left + w, area.right);
  placed.bottom = std::min<LONG>(placed.top + h, area.bottom);
  DrawControlText(hdc, text, area, format, enabled, hidePrefix);
  if (showFocus) {
    RECT focus{placed.left - 1, placed.top, placed.right + 1, placed.bottom};
    // The frame is one pixel wider than the text on both sides, which could reach outside the
    // client.
    IntersectRect(&focus, &focus, &client);
    DrawFocusFrame(hdc, focus);
  }
}

// Tells the dialog manager what kind of button this is, which decides how it treats Enter, arrow
// keys and the default look. UncheckGroupSiblings relies on the radio answer as well.
LRESULT DialogCode(DWORD style)
{
  const UINT type = TypeOf(style);
  // Split buttons ask for the arrow keys, as otherwise the dialog manager would use VK_DOWN to
  // move the focus and the key would not open the drop-down part.
  if (IsDefaultType(type))
    return DLGC_BUTTON | DLGC_DEFPUSHBUTTON | (IsSplitType(type) ? DLGC_WANTARROWS : 0);
  if (IsRadioType(type))
    return DLGC_BUTTON | DLGC_RADIOBUTTON;
  if (type == BS_GROUPBOX)
    return DLGC_STATIC;
  if (IsCheckType(type))
    return DLGC_BUTTON;
  // An owner-drawn button is no push button to the dialog manager: it never takes the default look.
  if (type == BS_OWNERDRAW)
    return DLGC_BUTTON;
  return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON | (IsSplitType(type) ? DLGC_WANTARROWS : 0);
}

LRESULT SetCheck(HWND hwnd, ButtonData &data, WPARAM value)
{
  const DWORD style = StyleOf(hwnd);
  const UINT type = TypeOf(style);
  if (!IsCheckType(type))
    return 0;
  UINT check = static_cast<UINT>(value) & 3;
  // Kinds with two states take the third one as checked.
  if (check == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE)
    check = BST_CHECKED;
  if (check == 3)
    check = BST_INDETERMINATE;
  if (IsRadioType(type)) {
    // The checked radio of a group is its tab stop.
    const DWORD next = check ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP);
    // Clearing the tab stop of the others as they lose their check leaves the Tab key one way into
    // the group, at the checked radio.
    if (next != style)
      SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(next));
  }
  if (data.check != check) {
    data.check = check;
    Repaint(hwnd);
  }
  return 0;
}

LRESULT SetImage(HWND hwnd, ButtonData &data, WPARAM type, LPARAM image)
{
  if (type != IMAGE_BITMAP && type != IMAGE_ICON)
    return 0;
  // The old handle is returned only if it is of the kind being set, since the caller would take it
  // for that kind.
  HANDLE old = data.imageType == type ? data.image : nullptr;
  data.image = reinterpret_cast<HANDLE>(image);
  data.imageType = static_cast<UINT>(type);
  InvalidateRect(hwnd, nullptr, TRUE);
  return reinterpret_cast<LRESULT>(old);
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  ButtonData *data = nullptr;
  // A true return means the message is finished and result is the answer. Past this point data is
  // used without a null test.
  if (LRESULT result; BeginControlMessage(hwnd, message, wParam, lParam, data, result))
    return result;
  const DWORD style = StyleOf(hwnd);
  const UINT type = TypeOf(style);
  switch (message) {
  case WM_PAINT:
  case WM_PRINTCLIENT:
    PaintControl(hwnd, wParam, [&](HDC hdc) { Paint(hwnd, hdc); });
    return 0;
  case WM_ERASEBKGND:
    // Claims the erasing as done: Paint covers the client itself, and a separate erase would
    // flicker.
    return 1;
  case WM_GETDLGCODE:
    return DialogCode(style);
  case WM_NCHITTEST:
    // A group box lies over the controls it frames: the mouse goes through it to them.
    if (type == BS_GROUPBOX)
      return HTTRANSPARENT;
    break;
  case WM_SETTEXT: {
    // The default procedure stores the text, so it has to run before the repaint.
    const LRESULT result = DefWindowProcW(hwnd, message, wParam, lParam);
    InvalidateRect(hwnd, nullptr, TRUE);
    return result;
  }
  case WM_SETFOCUS:
    data->focused = true;
    Repaint(hwnd);
    if (style & BS_NOTIFY)
      NotifyCommand(hwnd, BN_SETFOCUS);
    return 0;
  case WM_KILLFOCUS:
    data->focused = false;
    // Losing the focus cancels a press without a click, since the key or mouse release may go
    // elsewhere.
    if (data->spaceDown || data->tracking)
      Release(hwnd, *data, false);
    Repaint(hwnd);
    if (style & BS_NOTIFY)
      NotifyCommand(hwnd, BN_KILLFOCUS);
    return 0;
  case WM_LBUTTONDBLCLK:
    // With BS_NOTIFY these kinds report a double click instead of starting a second press.
    if ((style & BS_NOTIFY) &&
        (IsRadioType(type) || type == BS_OWNERDRAW || type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON)) {
      NotifyCommand(hwnd, BN_DOUBLECLICKED);
      return 0;
    }
    // For the rest the second click of a pair counts as a press of its own, so two fast clicks on
    // an automatic check box toggle it twice.
    [[fallthrough]];
  case WM_LBUTTONDOWN: {
    if (type == BS_GROUPBOX)
      return 0;
    const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const RECT split = SplitPartOf(ClientOf(hwnd));
    // The drop-down part acts on the press itself: there is no capture, no tracking and no click
    // on release.
    if (IsSplitType(type) && PtInRect(&split, pt)) {
      SetFocus(hwnd);
      DropDown(hwnd, *data);
      return 0;
    }
    SetFocus(hwnd);
    // The capture keeps moves and the release coming while the pointer is outside, which lets the
    // press follow the mouse.
    SetCapture(hwnd);
    data->tracking = true;
    SetPushed(hwnd, *data, true);
    return 0;
  }
  case WM_MOUSEMOVE: {
    const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    RECT client = ClientOf(hwnd);
    const bool inside = PtInRect(&client, pt) != FALSE;
    // Dragging out lifts the button and dragging back in presses it again.
    if (data->tracking)
      SetPushed(hwnd, *data, inside);
    // The inside test is needed because captured moves also arrive from outside. TrackMouseEvent
    // reports one leave per request, so it is asked for again on each new entry.
    if (!data->hot && inside) {
      data->hot = true;
      TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, hwnd, 0};
      TrackMouseEvent(&track);
      if (style & BS_FLAT)
        Repaint(hwnd);
    }
    return 0;
  }
  case WM_MOUSELEAVE:
    if (data->hot) {
      data->hot = false;
      if (style & BS_FLAT)
        Repaint(hwnd);
    }
    return 0;
  case WM_LBUTTONUP:
    if (data->tracking) {
      const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      RECT client = ClientOf(hwnd);
      const bool inside = PtInRect(&client, pt) != FALSE;
      // The point of release decides, and Release takes it from pushed.
      data->pushed = inside;
      Release(hwnd, *data, inside);
    }
    return 0;
  case WM_CAPTURECHANGED:
    // Another window has taken the capture, so the press ends without a click.
    if (data->tracking && reinterpret_cast<HWND>(lParam) != hwnd) {
      data->tracking = false;
      SetPushed(hwnd, *data, false);
    }
    return 0;
  case WM_KEYDOWN:
    if (wParam == VK_SPACE && type != BS_GROUPBOX) {
      // A held key repeats, and the repeats must not start the press anew; nor may space join a
      // press by mouse.
      if (!data->spaceDown && !data->tracking) {
        data->spaceDown = true;
        SetPushed(hwnd, *data, true);
      }
      return 0;
    }
    if (IsSplitType(type) && wParam == VK_DOWN) {
      DropDown(hwnd, *data);
      return 0;
    }
    break;
  case WM_KEYUP:
    // The click comes on release, and only if the key went down on this button and nothing has
    // cancelled the press.
    if (wParam == VK_SPACE && data->spaceDown) {
      Release(hwnd, *data, true);
      return 0;
    }
    break;
  case WM_SYSKEYUP:
    // A system key coming up while space is held cancels the press.
    if (data->spaceDown)
      Release(hwnd, *data, false);
    break;
  case BM_GETCHECK:
    return IsCheckType(type) ? data->check : 0;
  case BM_SETCHECK:
    return SetCheck(hwnd, *data, wParam);
  case BM_GETSTATE:
    // The check takes the low two bits and the flags lie above them, so a checked button with the
    // focus and nothing else answers 1 | 8 = 9.
    return (IsCheckType(type) ? data->check : 0) | (data->pushed ? BST_PUSHED : 0) |
           (data->focused ? BST_FOCUS : 0) | (data->hot ? BST_HOT : 0) |
           (data->dropDownPushed ? BST_DROPDOWNPUSHED : 0);
  case BM_SETSTATE:
    // Changes the look alone: no capture is taken and no click follows.
    SetPushed(hwnd, *data, wParam != 0);
    return 0;
  case BM_SETSTYLE: {
    // Only the kind changes: the dialog manager moves the default look with this, naming the
    // plain push kinds, which split buttons and command links read as their own.
    // An owner-drawn button stays one: its parent draws whatever look it has.
    UINT kind = static_cast<UINT>(wParam) & BS_TYPEMASK;
    // The default kind of each pair is one above the plain one, so adding 1 carries the default
    // look over: BS_DEFPUSHBUTTON sent to a split button gives BS_DEFSPLITBUTTON.
    if ((IsSplitType(type) || IsLinkType(type)) && (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON))
      kind = (IsSplitType(type) ? BS_SPLITBUTTON : BS_COMMANDLINK) + (kind == BS_DEFPUSHBUTTON ? 1 : 0);
    if (type == BS_OWNERDRAW && (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON))
      kind = BS_OWNERDRAW;
    const DWORD next = (style & ~static_cast<DWORD>(BS_TYPEMASK)) | kind;
    if (next != style)
      SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(next));
    // The low word is the caller's redraw flag; without it the new look waits for the next paint.
    if (LOWORD(lParam))
      InvalidateRect(hwnd, nullptr, TRUE);
    return 0;
  }
  case BM_CLICK:
    if (IsWindowEnabled(hwnd) && type != BS_GROUPBOX) {
      // Goes through the mouse handlers, so focus, capture and notification behave as in a real
      // click. The point 0,0 lies in the main part of a split button wider than its drop-down
      // part.
      SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
      SendMessageW(hwnd, WM_LBUTTONUP, 0, 0);
    }
    return 0;
  case BM_GETIMAGE:
    // An image of the other kind is not reported, because the caller would misread the handle.
    return wParam == data->imageType ? reinterpret_cast<LRESULT>(data->image) : 0;
  case BM_SETIMAGE:
    return SetImage(hwnd, *data, wParam, lParam);
  case BCM_GETIDEALSIZE:
    return IdealSize(hwnd, *data, reinterpret_cast<SIZE *>(lParam));
  case BCM_GETTEXTMARGIN:
    if (!lParam)
      return FALSE;
    *reinterpret_cast<RECT *>(lParam) = data->margin;
    return TRUE;
  case BCM_SETTEXTMARGIN:
    if (!lParam)
      return FALSE;
    data->margin = *reinterpret_cast<const RECT *>(lParam);
    Repaint(hwnd);
    return TRUE;
  case BCM_SETDROPDOWNSTATE:
    // Lets the parent keep the part pressed or lift it by itself; DropDown clears the flag when
    // its notification returns.
    data->dropDownPushed = wParam != 0;
    Repaint(hwnd);
    return TRUE;
  default:
    break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

// Has to run before the first button is created, since windows find their class by its name.
void RegisterButtonClass()
{
  ControlClass cls;
  cls.name = L"Button";
  cls.proc = ButtonProc;
  RegisterControlClass(cls);
}

} // namespace aur::platform::controls

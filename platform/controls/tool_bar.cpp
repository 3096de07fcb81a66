// The tool bar class ("ToolbarWindow32"): a row of buttons with images from the bar's image
// lists (normal, hot, disabled) and optional texts, separators, check buttons and check
// groups, drop-down buttons (TBN_DROPDOWN), hot tracking of flat bars and the custom-draw
// stages (NM_CUSTOMDRAW). Clicks reach the parent as WM_COMMAND with the button's id.
#include "commctrl.h"
#include "control_base.h"
#include "control_classes.h"
#include "standard_images.h"

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

namespace aur::platform::controls {

namespace {

constexpr int kSeparatorWidth = 8;
constexpr int kDropArrowWidth = 14;

struct Button
{
  // Index into the bar's image lists, where a negative value means no image. For a separator it is
  // the width in pixels instead.
  int image{0};
  int id{0};
  BYTE state{TBSTATE_ENABLED};
  BYTE style{0};
  DWORD_PTR data{0};
  std::wstring text;
  // Set by Layout in client coordinates; hit testing, painting and the rectangle queries all read
  // it, so a change that affects size or place needs a new Layout.
  RECT rect{};
};

struct ToolBarData : ControlCommon
{
  std::vector<Button> buttons;
  HIMAGELIST images{nullptr}, hotImages{nullptr}, disabledImages{nullptr};
  SIZE bitmapSize{16, 15};
  // Layout writes its result back here, and the stored size is then the least size for the next
  // Layout. Code that changes the bitmap size resets it to zero so that buttons may shrink again.
  SIZE buttonSize{0, 0}; // 0: from the bitmap and texts
  DWORD extendedStyle{0};
  // The hot and pressed members are positions in the buttons vector, not command ids, with -1 for
  // none.
  int hot{-1};
  int pressed{-1};
  // Set when the press began on the drop-down part, so that PaintButton sinks the arrow and not
  // the face.
  bool pressedOnDrop{false};
  bool ownsImages{false}; // the list TB_LOADIMAGES made, destroyed with the bar
  HWND tooltip{nullptr};  // TBSTYLE_TOOLTIPS: the buttons' tips, asked of the parent
  // Handed to SyncControlTools on each Layout together with the wanted tips, and emptied when
  // another tooltip window is set.
  std::vector<UINT_PTR> tools;
  bool ownsTooltip{false};

  ~ToolBarData() override
  {
    // Only the normal list can belong to the bar. The hot and disabled lists stay with the caller
    // that set them.
    if (ownsImages && images)
      ImageList_Destroy(images);
  }
};

bool IsSeparator(const Button &b)
{
  return (b.style & BTNS_SEP) != 0;
}

bool HasDropArrow(const ToolBarData &data, const Button &b)
{
  // A whole-drop-down button has its arrow in any case, while a plain drop-down one has it only
  // when the bar's extended style asks for arrows.
  return (b.style & BTNS_WHOLEDROPDOWN) ||
         ((b.style & BTNS_DROPDOWN) && (data.extendedStyle & TBSTYLE_EX_DRAWDDARROWS));
}

SIZE TextSize(HWND hwnd, const ToolBarData &data, const std::wstring &text)
{
  if (text.empty())
    return SIZE{0, 0};
  HDC hdc = GetDC(hwnd);
  SIZE size{};
  {
    // The inner block ends the font scope before the DC is released, since the scope still needs
    // the DC.
    FontScope font(hdc, data.font);
    RECT r{0, 0, 0, 0};
    DrawTextW(hdc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_SINGLELINE);
    size = SIZE{r.right, r.bottom};
  }
  ReleaseDC(hwnd, hdc);
  return size;
}

bool AnyImage(const ToolBarData &data)
{
  // A separator's image field is a width, so it must not count as an image here.
  for (const Button &b : data.buttons)
    if (!IsSeparator(b) && b.image >= 0)
      return true;
  return false;
}

// Places the buttons from the left in one row (or wrapped where TBSTATE_WRAP says).
void Layout(HWND hwnd, ToolBarData &data)
{
  const bool list = (StyleOf(hwnd) & TBSTYLE_LIST) != 0;
  int textW = 0, textH = 0;
  // The first pass finds the widest and tallest text, because buttons share one size unless they
  // are autosized or carry an arrow. Hidden buttons count as well, so showing one later does not
  // change the common size.
  for (const Button &b : data.buttons)
    if (!IsSeparator(b)) {
      const SIZE t = TextSize(hwnd, data, b.text);
      textW = std::max<int>(textW, t.cx);
      textH = std::max<int>(textH, t.cy);
    }
  const bool images = AnyImage(data);
  const int imageW = images ? data.bitmapSize.cx : 0, imageH = images ? data.bitmapSize.cy : 0;
  // In list style the text stands beside the image, otherwise under it. With a 16 by 15 image and
  // no text both give 23 by 22. A 30 by 13 text makes it 59 by 22 in list style and 37 by 37
  // otherwise.
  int w = list ? imageW + (textW ? textW + 6 : 0) + 7 : std::max(imageW, textW) + 7;
  int h = list ? std::max(imageH, textH) + 7 : imageH + (textH ? textH + 2 : 0) + 7;
  if (data.buttonSize.cx > 0)
    w = std::max<int>(w, data.buttonSize.cx);
  if (data.buttonSize.cy > 0)
    h = std::max<int>(h, data.buttonSize.cy);
  data.buttonSize = SIZE{w, h};
  // The two pixels at the top leave room for the etched divider that Paint draws unless
  // CCS_NODIVIDER is set.
  int x = 0, y = (StyleOf(hwnd) & CCS_NODIVIDER) ? 0 : 2;
  for (Button &b : data.buttons) {
    if (b.state & TBSTATE_HIDDEN) {
      // A hidden button gets an empty rectangle at the current position and takes no width, so the
      // next button closes the gap.
      b.rect = RECT{x, y, x, y};
      continue;
    }
    // A separator with image 12 is 12 pixels wide, and one with image 0 gets the default 8.
    int bw = IsSeparator(b) ? (b.image > 0 ? b.image : kSeparatorWidth) : w;
    // An autosized button in a list bar is measured by its own text, not by the widest one.
    if (!IsSeparator(b) && list && (b.style & BTNS_AUTOSIZE))
      bw = imageW + TextSize(hwnd, data, b.text).cx + (b.text.empty() ? 0 : 6) + 7;
    // The arrow's width comes on top of the face, so a 23 pixel button becomes 37 wide.
    if (!IsSeparator(b) && HasDropArrow(data, b))
      bw += kDropArrowWidth;
    b.rect = RECT{x, y, x + bw, y + h};
    x += bw;
    // The wrap bit belongs to the last button of a row: that button is placed first, then the
    // position returns to the left edge one button height lower.
    if (b.state & TBSTATE_WRAP) {
      x = 0;
      y += h;
    }
  }
  // One tip per visible button, under its command id.
  std::vector<std::pair<UINT_PTR, RECT>> tips;
  for (const Button &b : data.buttons)
    if (!IsSeparator(b) && !(b.state & TBSTATE_HIDDEN))
      tips.emplace_back(static_cast<UINT_PTR>(b.id), b.rect);
  // The tips follow the new rectangles, so this comes after the placing loop.
  SyncControlTools(data.tooltip, hwnd, data.tools, tips);
}

// TB_AUTOSIZE: along the parent's top edge, as high as a row of buttons.
void AutoSize(HWND hwnd, ToolBarData &data)
{
  // The rectangles must be fresh before their bottoms are read. With a divider and one row of 22
  // pixel buttons the lowest bottom is 24 and the height asked for is 26; wrapped rows add their
  // own height.
  Layout(hwnd, data);
  int bottom = 0;
  for (const Button &b : data.buttons)
    bottom = std::max<int>(bottom, b.rect.bottom);
  AlignToParent(hwnd, bottom + 2, false);
}

int IndexOfCommand(const ToolBarData &data, int id)
{
  // The first match wins when two buttons share an id. Separators are searched too.
  for (size_t i = 0; i < data.buttons.size(); ++i)
    if (data.buttons[i].id == id)
      return static_cast<int>(i);
  return -1;
}

int HitButton(const ToolBarData &data, POINT pt)
{
  // Separators can be hit as well, so callers test for them where it matters.
  for (size_t i = 0; i < data.buttons.size(); ++i)
    if (!(data.buttons[i].state & TBSTATE_HIDDEN) && PtInRect(&data.buttons[i].rect, pt))
      return static_cast<int>(i);
  return -1;
}

UINT ItemState(const ToolBarData &data, const Button &b, int index)
{
  UINT state = 0;
  // A disabled button is reported with both flags, so a parent that tests either one sees it.
  if (!(b.state & TBSTATE_ENABLED))
    state |= CDIS_DISABLED | CDIS_GRAYED;
  if (b.state & TBSTATE_CHECKED)
    state |= CDIS_CHECKED;
  // Selected means held down, either by the program through the state bit or by the mouse.
  if ((b.state & TBSTATE_PRESSED) || data.pressed == index)
    state |= CDIS_SELECTED;
  if (data.hot == index)
    state |= CDIS_HOT;
  return state;
}

LRESULT CustomDraw(HWND hwnd, NMTBCUSTOMDRAW &draw, DWORD stage)
{
  // The caller fills in the rest of the structure, and the same one is used for the whole paint.
  // The parent's answer tells Paint what to skip and which further stages to announce.
  draw.nmcd.dwDrawStage = stage;
  return NotifyParent(hwnd, draw.nmcd.hdr, NM_CUSTOMDRAW);
}

// The classic checked face: the highlight and face colours in a one-pixel checkerboard.
void FillCheckedFace(HDC hdc, const RECT &r)
{
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), face = GetSysColor(COLOR_BTNFACE);
  auto pixel = [](COLORREF c) {
    // A COLORREF keeps red in the low byte, while a 32-bit bitmap pixel keeps blue there, so the
    // two are swapped: pure red goes from 0x0000FF to 0xFF0000.
    return DWORD{GetBValue(c)} | DWORD{GetGValue(c)} << 8 | DWORD{GetRValue(c)} << 16;
  };
  DWORD bits[64];
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      bits[y * 8 + x] = ((x + y) & 1) ? pixel(face) : pixel(light);
  HBITMAP bitmap = CreateBitmap(8, 8, 1, 32, bits);
  HBRUSH brush = bitmap ? CreatePatternBrush(bitmap) : nullptr;
  // If the bitmap or the brush could not be made, the face is filled with the plain highlight
  // colour.
  FillRect(hdc, &r, brush ? brush : GetSysColorBrush(COLOR_BTNHIGHLIGHT));
  if (brush)
    DeleteObject(brush);
  if (bitmap)
    DeleteObject(bitmap);
}

// A button's image: from the disabled list when the bar has one, else embossed grey from the
// image's own shape, as the classic bar draws a disabled button.
void DrawButtonImage(HIMAGELIST list, int image, HDC hdc, int x, int y, bool embossed)
{
  if (!embossed) {
    ImageList_Draw(list, image, hdc, x, y, ILD_TRANSPARENT);
    return;
  }
  HICON icon = ImageList_GetIcon(list, image, ILD_TRANSPARENT);
  // Without an icon there is no shape to emboss, so the image is drawn as it is.
  if (!icon) {
    ImageList_Draw(list, image, hdc, x, y, ILD_TRANSPARENT);
    return;
  }
  int cx = 0, cy = 0;
  ImageList_GetIconSize(list, &cx, &cy);
  DrawStateW(hdc, nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, x, y, cx, cy, DST_ICON | DSS_DISABLED);
  // The icon was made for this call and is this function's to destroy.
  DestroyIcon(icon);
}

void PaintButton(HWND hwnd, HDC hdc, ToolBarData &data, const Button &b, int index)
{
  const bool flat = (StyleOf(hwnd) & TBSTYLE_FLAT) != 0;
  const bool enabled = (b.state & TBSTATE_ENABLED) != 0;
  // A press on the arrow leaves the face up, so both parts can show their own state.
  const bool down = ((b.state & TBSTATE_PRESSED) || data.pressed == index) && !data.pressedOnDrop;
  const bool checked = (b.state & TBSTATE_CHECKED) != 0;
  RECT face = b.rect;
  RECT arrow{};
  // Only a split button divides its rectangle. With a width of 37 the face takes the first 23
  // pixels and the arrow the last 14. A whole-drop-down button keeps one undivided face.
  if (HasDropArrow(data, b) && !(b.style & BTNS_WHOLEDROPDOWN)) {
    arrow = RECT{face.right - kDropArrowWidth, face.top, face.right, face.bottom};
    face.right = arrow.left;
  }
  // The checkerboard marks a checked button at rest. Under the mouse or while held down the plain
  // face shows, and the sunken edge still tells that it is checked.
  if (checked && !down && !(data.hot == index && enabled))
    FillCheckedFace(hdc, face);
  if (down || checked)
    DrawEdge(hdc, &face, BDR_SUNKENOUTER, BF_RECT);
  else if (!flat)
    DrawEdge(hdc, &face, EDGE_RAISED, BF_RECT);
  else if (data.hot == index && enabled)
    DrawEdge(hdc, &face, BDR_RAISEDINNER, BF_RECT);
  if (arrow.right > arrow.left) {
    // On a flat bar the arrow has an edge only while its button is hot or the arrow itself is
    // pressed.
    if (!flat || data.hot == index || (data.pressed == index && data.pressedOnDrop))
      DrawEdge(hdc, &arrow, data.pressedOnDrop && data.pressed == index ? BDR_SUNKENOUTER : BDR_RAISEDINNER,
               BF_RECT);
  }
  // The image and text move one pixel right and down, which makes the button look pushed in.
  const int shift = down || checked ? 1 : 0;
  const bool list = (StyleOf(hwnd) & TBSTYLE_LIST) != 0;
  const bool images = AnyImage(data);
  // The disabled list comes before the hot one, so a disabled button under the mouse keeps its
  // grey look. Without a list for the state the normal images are used.
  HIMAGELIST list_ = !enabled && data.disabledImages       ? data.disabledImages
                     : data.hot == index && data.hotImages ? data.hotImages
                                                           : data.images;
  int textLeft = face.left + 3;
  // An index past the end of the chosen list draws nothing. This matters because the hot and
  // disabled lists may hold fewer images than the normal one.
  if (images && b.image >= 0 && list_ && b.image < ImageList_GetImageCount(list_)) {
    // A 16 pixel image on a 23 pixel face starts 3 pixels in. In list style it stands at the left
    // and is centred vertically instead.
    const int x = list ? face.left + 4 : face.left + (face.right - face.left - data.bitmapSize.cx) / 2;
    const int y = list ? face.top + (face.bottom - face.top - data.bitmapSize.cy) / 2 : face.top + 3;
    // Images from the disabled list already look disabled, so only those borrowed from another
    // list are embossed.
    DrawButtonImage(list_, b.image, hdc, x + shift, y + shift, !enabled && list_ != data.disabledImages);
  }
  // The text starts after the image column even when this button has no image, which keeps texts
  // aligned in a list bar.
  if (images && list)
    textLeft = face.left + 4 + data.bitmapSize.cx + 3;
  if (!b.text.empty()) {
    RECT text = list ? RECT{textLeft, face.top, face.right - 3, face.bottom}
                     : RECT{face.left + 2, face.top + 3 + (images ? data.bitmapSize.cy + 1 : 0),
                            face.right - 2, face.bottom - 3};
    OffsetRect(&text, shift, shift);
    FontScope font(hdc, data.font);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
    DrawControlText(hdc, b.text, text,
                    DT_SINGLELINE | DT_END_ELLIPSIS | (list ? DT_VCENTER | DT_LEFT : DT_CENTER | DT_TOP),
                    enabled, (b.style & BTNS_NOPREFIX) != 0);
  }
  if (HasDropArrow(data, b)) {
    // A whole-drop-down button has no arrow rectangle of its own, so its arrow is placed in the
    // last 14 pixels of the whole button.
    RECT a = arrow.right > arrow.left
                 ? arrow
                 : RECT{b.rect.right - kDropArrowWidth, b.rect.top, b.rect.right, b.rect.bottom};
    const int cx = (a.left + a.right) / 2, cy = (a.top + a.bottom) / 2;
    HBRUSH brush = GetSysColorBrush(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    // Three rows of 5, 3 and 1 pixels around the centre form a triangle that points down.
    for (int row = 0; row < 3; ++row) {
      RECT line{cx - 2 + row, cy - 1 + row, cx + 3 - row, cy + row};
      FillRect(hdc, &line, brush);
    }
  }
}

void Paint(HWND hwnd, ToolBarData &data)
{
  PAINTSTRUCT ps{};
  HDC hdc = BeginPaint(hwnd, &ps);
  if (!hdc)
    return;
  RECT client{};
  GetClientRect(hwnd, &client);
  NMTBCUSTOMDRAW draw{};
  draw.nmcd.hdc = hdc;
  draw.nmcd.rc = client;
  // Asked before anything is drawn, so the parent can use the DC ahead of the bar. The answer
  // governs the loop below, but the background and the divider are drawn whatever it says.
  const LRESULT wants = CustomDraw(hwnd, draw, CDDS_PREPAINT);
  if (!(StyleOf(hwnd) & TBSTYLE_TRANSPARENT))
    FillRect(hdc, &client, GetSysColorBrush(COLOR_BTNFACE));
  else if (HWND parent = GetParent(hwnd)) {
    // A transparent bar shows its parent's background.
    SendMessageW(parent, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
  }
  if (!(StyleOf(hwnd) & CCS_NODIVIDER)) {
    RECT line{client.left, client.top, client.right, client.top + 2};
    DrawEdge(hdc, &line, EDGE_ETCHED, BF_TOP);
  }
  if (!(wants & CDRF_SKIPDEFAULT)) {
    for (size_t i = 0; i < data.buttons.size(); ++i) {
      const Button &b = data.buttons[i];
      if (b.state & TBSTATE_HIDDEN)
        continue;
      if (IsSeparator(b)) {
        // Only flat bars show a line for a separator, as the raised buttons of other bars already
        // stand apart.
        if (StyleOf(hwnd) & TBSTYLE_FLAT) {
          RECT line{(b.rect.left + b.rect.right) / 2 - 1, b.rect.top + 2,
                    (b.rect.left + b.rect.right) / 2 + 1, b.rect.bottom - 2};
          DrawEdge(hdc, &line, EDGE_ETCHED, BF_LEFT);
        }
        continue;
      }
      LRESULT item = CDRF_DODEFAULT;
      // Items are announced only when the parent asked for it at the first stage. Otherwise the
      // default answer stands, the button is painted and no item stage follows.
      if (wants & CDRF_NOTIFYITEMDRAW) {
        draw.nmcd.rc = b.rect;
        draw.nmcd.dwItemSpec = static_cast<DWORD_PTR>(b.id);
        draw.nmcd.uItemState = ItemState(data, b, static_cast<int>(i));
        draw.nmcd.lItemlParam = static_cast<LPARAM>(b.data);
        item = CustomDraw(hwnd, draw, CDDS_ITEMPREPAINT);
      }
      if (!(item & CDRF_SKIPDEFAULT))
        PaintButton(hwnd, hdc, data, b, static_cast<int>(i));
      // The structure still describes this button, so the stage after painting carries the same
      // id, state and rectangle.
      if (item & CDRF_NOTIFYPOSTPAINT)
        CustomDraw(hwnd, draw, CDDS_ITEMPOSTPAINT);
    }
  }
  if (wants & CDRF_NOTIFYPOSTPAINT) {
    // The item notifications may have left the last button's data in the structure, so it is set
    // back to the whole bar.
    draw.nmcd.rc = client;
    draw.nmcd.dwItemSpec = 0;
    CustomDraw(hwnd, draw, CDDS_POSTPAINT);
  }
  EndPaint(hwnd, &ps);
}

void SetHot(HWND hwnd, ToolBarData &data, int index)
{
  // Mouse moves arrive in quick succession, and leaving early avoids a repaint for each one within
  // the same button.
  if (data.hot == index)
    return;
  data.hot = index;
  InvalidateRect(hwnd, nullptr, TRUE);
}

// The end of a click on the button: check buttons toggle (a group's checked one stays), and
// the parent gets WM_COMMAND.
void Clicked(HWND hwnd, ToolBarData &data, int index)
{
  Button &b = data.buttons[static_cast<size_t>(index)];
  if (b.style & BTNS_CHECK) {
    if ((b.style & BTNS_GROUP) == BTNS_GROUP && (b.style & BTNS_CHECK)) {
      // Uncheck the others of the group: the run of check-group buttons around this one.
      size_t first = static_cast<size_t>(index), last = static_cast<size_t>(index);
      while (first > 0 && (data.buttons[first - 1].style & BTNS_CHECKGROUP) == BTNS_CHECKGROUP)
        --first;
      while (last + 1 < data.buttons.size() &&
             (data.buttons[last + 1].style & BTNS_CHECKGROUP) == BTNS_CHECKGROUP)
        ++last;
      // All are cleared and then the clicked one is set, so a click on the button that is already
      // checked leaves it checked.
      for (size_t i = first; i <= last; ++i)
        data.buttons[i].state &= ~TBSTATE_CHECKED;
      b.state |= TBSTATE_CHECKED;
    } else {
      b.state ^= TBSTATE_CHECKED;
    }
  }
  InvalidateRect(hwnd, nullptr, TRUE);
  // Sent last, so a parent that queries the button in its WM_COMMAND handler sees the new check
  // state.
  SendMessageW(NotifyTarget(hwnd), WM_COMMAND, MAKEWPARAM(b.id, BN_CLICKED), reinterpret_cast<LPARAM>(hwnd));
}

bool DropDown(HWND hwnd, ToolBarData &data, int index)
{
  const Button &b = data.buttons[static_cast<size_t>(index)];
  NMTOOLBARW note{};
  // The parent knows buttons by command id, not by position. The rectangle below is in the bar's
  // client coordinates, so a parent that places a menu with it has to convert it to the screen.
  note.iItem = b.id;
  note.tbButton = TBBUTTON{b.image, b.id, b.state, b.style, {}, b.data, 0};
  note.rcButton = b.rect;
  // False means that the parent answered TBDDRET_NODEFAULT.
  return NotifyParent(hwnd, note.hdr, TBN_DROPDOWN) != TBDDRET_NODEFAULT;
}

void ButtonDown(HWND hwnd, ToolBarData &data, POINT pt)
{
  const int index = HitButton(data, pt);
  if (index < 0)
    return;
  Button &b = data.buttons[static_cast<size_t>(index)];
  // Separators and disabled buttons swallow the press, so neither can become the pressed button.
  if (IsSeparator(b) || !(b.state & TBSTATE_ENABLED))
    return;
  // Without drawn arrows a drop-down button opens wherever it is pressed. With them only the last
  // 14 pixels do: on a button from 0 to 37 that is x from 23 on.
  const bool onArrow = (b.style & BTNS_WHOLEDROPDOWN) ||
                       ((b.style & BTNS_DROPDOWN) && (!(data.extendedStyle & TBSTYLE_EX_DRAWDDARROWS) ||
                                                      pt.x >= b.rect.right - kDropArrowWidth));
  data.pressed = index;
  data.pressedOnDrop = onArrow;
  InvalidateRect(hwnd, nullptr, TRUE);
  // Paints the pressed look at once, because the parent may keep control for long inside the
  // notification.
  UpdateWindow(hwnd);
  if (onArrow) {
    // The drop-down is the parent's to show (a menu, usually, which runs its own loop).
    DropDown(hwnd, data, index);
    // The press ends as soon as the parent returns. The later button release then finds nothing
    // pressed, so a drop-down sends no WM_COMMAND.
    data.pressed = -1;
    data.pressedOnDrop = false;
    InvalidateRect(hwnd, nullptr, TRUE);
    return;
  }
  // With the capture the release reaches the bar even when the mouse has left it, so ButtonUp can
  // tell a click from a press that was dragged away.
  SetCapture(hwnd);
}

void ButtonUp(HWND hwnd, ToolBarData &data, POINT pt)
{
  // Saved before the capture is released, since ReleaseCapture sends WM_CAPTURECHANGED and that
  // handler sets the pressed index to -1.
  const int pressed = data.pressed;
  if (GetCapture() == hwnd)
    ReleaseCapture();
  data.pressed = -1;
  InvalidateRect(hwnd, nullptr, TRUE);
  // A click counts only when the release falls on the button that was pressed; dragging off it
  // cancels the click.
  if (pressed >= 0 && HitButton(data, pt) == pressed)
    Clicked(hwnd, data, pressed);
}

// TBBUTTON as the caller sized it (TB_BUTTONSTRUCTSIZE): only the known size is read.
Button FromTbButton(const TBBUTTON &tb)
{
  Button b;
  b.image = tb.iBitmap;
  b.id = tb.idCommand;
  b.state = tb.fsState;
  b.style = tb.fsStyle;
  b.data = tb.dwData;
  // Zero, -1 and small integers are not string pointers and leave the button without text. A real
  // pointer is copied into the button, so the caller may free its string afterwards.
  if (tb.iString != 0 && tb.iString != -1 && !IS_INTRESOURCE(reinterpret_cast<LPCWSTR>(tb.iString)))
    b.text = reinterpret_cast<LPCWSTR>(tb.iString);
  return b;
}

bool Insert(HWND hwnd, ToolBarData &data, size_t at, const TBBUTTON *buttons, size_t count)
{
  if (!buttons)
    return false;
  // A position past the end appends: inserting at 10 into a bar of 3 buttons places the new one at
  // 3.
  at = std::min(at, data.buttons.size());
  // Each button goes one place after the one before it, which keeps the caller's order.
  for (size_t i = 0; i < count; ++i)
    data.buttons.insert(data.buttons.begin() + static_cast<std::ptrdiff_t>(at + i), FromTbButton(buttons[i]));
  Layout(hwnd, data);
  InvalidateRect(hwnd, nullptr, TRUE);
  return true;
}

LRESULT ButtonInfo(HWND hwnd, ToolBarData &data, WPARAM wParam, TBBUTTONINFOW *info, bool set)
{
  // The size field must be filled in before the call, for reading as well as for setting.
  if (!info || info->cbSize != sizeof(TBBUTTONINFOW))
    return -1;
  // With TBIF_BYINDEX the parameter is a position, otherwise a command id.
  const int index = (info->dwMask & TBIF_BYINDEX) ? static_cast<int>(wParam)
                                                  : IndexOfCommand(data, static_cast<int>(wParam));
  if (index < 0 || static_cast<size_t>(index) >= data.buttons.size())
    return set ? FALSE : -1;
  Button &b = data.buttons[static_cast<size_t>(index)];
  if (set) {
    if (info->dwMask & TBIF_COMMAND)
      b.id = info->idCommand;
    if (info->dwMask & TBIF_IMAGE)
      b.image = info->iImage;
    if (info->dwMask & TBIF_STATE)
      b.state = info->fsState;
    if (info->dwMask & TBIF_STYLE)
      b.style = info->fsStyle;
    if (info->dwMask & TBIF_LPARAM)
      b.data = info->lParam;
    // A null text pointer clears the text.
    if (info->dwMask & TBIF_TEXT)
      b.text = info->pszText ? info->pszText : L"";
    // Image, text, style and state can all change the size or place of buttons, so the row is laid
    // out again once after all fields are stored.
    Layout(hwnd, data);
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
  }
  if (info->dwMask & TBIF_COMMAND)
    info->idCommand = b.id;
  if (info->dwMask & TBIF_IMAGE)
    info->iImage = b.image;
  if (info->dwMask & TBIF_STATE)
    info->fsState = b.state;
  if (info->dwMask & TBIF_STYLE)
    info->fsStyle = b.style;
  if (info->dwMask & TBIF_LPARAM)
    info->lParam = b.data;
  if (info->dwMask & TBIF_SIZE)
    info->cx = static_cast<WORD>(b.rect.right - b.rect.left);
  if ((info->dwMask & TBIF_TEXT) && info->pszText && info->cchText > 0) {
    // One character is kept for the terminator. A buffer of 4 receives "Ope" from "Open", and a
    // buffer of 1 receives an empty string.
    const size_t count = std::min<size_t>(b.text.size(), static_cast<size_t>(info->cchText) - 1);
    wmemcpy(info->pszText, b.text.data(), count);
    info->pszText[count] = 0;
  }
  // Reading answers with the button's position, so 0 means the first button and not a failure.
  return index;
}

// Changes a state bit of the button with the id; FALSE when there is none.
LRESULT ChangeState(HWND hwnd, ToolBarData &data, WPARAM id, BYTE bit, bool on)
{
  const int index = IndexOfCommand(data, static_cast<int>(id));
  if (index < 0)
    return FALSE;
  Button &b = data.buttons[static_cast<size_t>(index)];
  b.state = static_cast<BYTE>(on ? (b.state | bit) : (b.state & ~bit));
  // Hiding is the one bit among those passed here that moves other buttons; the rest need only a
  // repaint.
  if (bit == TBSTATE_HIDDEN)
    Layout(hwnd, data);
  InvalidateRect(hwnd, nullptr, TRUE);
  return TRUE;
}

// Adds a standard image set to the bar's image list (made, at the set's size, when the bar has
// none); the number of images in the list, 0 for a set or module that has none.
LRESULT LoadImages(HWND hwnd, ToolBarData &data, WPARAM set, HINSTANCE module)
{
  // Standard sets are the only ones drawn here, so another module adds nothing and gives 0.
  if (module != HINST_COMMCTRL)
    return 0;
  int count = 0, size = 0;
  HBITMAP strip = DrawStandardImages(set, count, size);
  if (!strip)
    return 0;
  // An existing list is added to as it is, and only a list made here belongs to the bar. The old
  // button size is dropped, as it would otherwise keep the new buttons from being smaller.
  if (!data.images) {
    data.images = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, count, 4);
    data.ownsImages = data.images != nullptr;
    data.bitmapSize = SIZE{size, size};
    data.buttonSize = SIZE{0, 0};
  }
  // Pixels in the key colour become transparent when the strip is split into images.
  if (data.images)
    ImageList_AddMasked(data.images, strip, kStandardImageKey);
  // The strip was drawn for this call, and the image list has its own copy of the pixels by now.
  DeleteObject(strip);
  Layout(hwnd, data);
  InvalidateRect(hwnd, nullptr, TRUE);
  return data.images ? ImageList_GetImageCount(data.images) : 0;
}

LRESULT CALLBACK ToolBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  ToolBarData *data = nullptr;
  LRESULT result = 0;
  // Runs first for each message and supplies the bar's data. When it returns true, its result is
  // the final answer; otherwise the code below uses the data pointer without testing it.
  if (BeginControlMessage(hwnd, message, wParam, lParam, data, result))
    return result;
  switch (message) {
  case WM_PAINT:
    Paint(hwnd, *data);
    return 0;
  case WM_ERASEBKGND:
    // Says the background is done although nothing was erased. Paint fills it itself, which avoids
    // a flash between erasing and drawing.
    return 1;
  case WM_SIZE:
    Layout(hwnd, *data);
    return 0;
  case WM_MOUSEMOVE: {
    const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // Only flat bars follow the mouse. Gaps and separators clear the hot button, while a disabled
    // one may become hot but PaintButton gives it no raised edge.
    if (StyleOf(hwnd) & TBSTYLE_FLAT) {
      const int index = HitButton(*data, pt);
      SetHot(hwnd, *data, index >= 0 && !IsSeparator(data->buttons[static_cast<size_t>(index)]) ? index : -1);
    }
    return 0;
  }
  case WM_LBUTTONDOWN:
  // The second press of a quick pair arrives as a double click. Treating it as an ordinary press
  // makes fast clicking count each time.
  case WM_LBUTTONDBLCLK:
    ButtonDown(hwnd, *data, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    return 0;
  case WM_LBUTTONUP:
    ButtonUp(hwnd, *data, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    return 0;
  case WM_CAPTURECHANGED:
    // Another window has taken the mouse, so the press is dropped and the later release clicks
    // nothing.
    if (data->pressed >= 0 && reinterpret_cast<HWND>(lParam) != hwnd) {
      data->pressed = -1;
      InvalidateRect(hwnd, nullptr, TRUE);
    }
    return 0;
  case TB_BUTTONSTRUCTSIZE:
    return 0; // one structure size on this platform
  case TB_ADDBUTTONSW:
    return Insert(hwnd, *data, data->buttons.size(), reinterpret_cast<const TBBUTTON *>(lParam), wParam);
  case TB_INSERTBUTTONW:
    return Insert(hwnd, *data, wParam, reinterpret_cast<const TBBUTTON *>(lParam), 1);
  case TB_DELETEBUTTON:
    if (wParam >= data->buttons.size())
      return FALSE;
    data->buttons.erase(data->buttons.begin() + static_cast<std::ptrdiff_t>(wParam));
    // Positions after the removed button have shifted, so the old indices could name a different
    // button.
    data->hot = data->pressed = -1;
    Layout(hwnd, *data);
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
  case TB_GETBUTTON: {
    auto *out = reinterpret_cast<TBBUTTON *>(lParam);
    if (!out || wParam >= data->buttons.size())
      return FALSE;
    const Button &b = data->buttons[wParam];
    *out = TBBUTTON{b.image, b.id, b.state, b.style, {}, b.data, 0};
    return TRUE;
  }
  case TB_BUTTONCOUNT:
    return static_cast<LRESULT>(data->buttons.size());
  case TB_COMMANDTOINDEX:
    return IndexOfCommand(*data, static_cast<int>(wParam));
  case TB_GETITEMRECT:
  case TB_GETRECT: {
    auto *rect = reinterpret_cast<RECT *>(lParam);
    const int index =
        message == TB_GETRECT ? IndexOfCommand(*data, static_cast<int>(wParam)) : static_cast<int>(wParam);
    // An unknown id gives -1 and fails here together with positions out of range.
    if (!rect || index < 0 || static_cast<size_t>(index) >= data->buttons.size())
      return FALSE;
    *rect = data->buttons[static_cast<size_t>(index)].rect;
    return TRUE;
  }
  case TB_SETBUTTONSIZE:
    // The given size is a minimum: Layout still enlarges it to fit the images and texts, and
    // TB_GETBUTTONSIZE then reports the enlarged size.
    data->buttonSize = SIZE{LOWORD(lParam), HIWORD(lParam)};
    Layout(hwnd, *data);
    return TRUE;
  case TB_GETBUTTONSIZE:
    return MAKELONG(data->buttonSize.cx, data->buttonSize.cy);
  case TB_SETBITMAPSIZE:
    data->bitmapSize = SIZE{LOWORD(lParam), HIWORD(lParam)};
    data->buttonSize = SIZE{0, 0};
    Layout(hwnd, *data);
    return TRUE;
  case TB_AUTOSIZE:
    AutoSize(hwnd, *data);
    return 0;
  case TB_GETMAXSIZE: {
    auto *size = reinterpret_cast<SIZE *>(lParam);
    if (!size)
      return FALSE;
    *size = SIZE{0, 0};
    // Uses the rectangles of the last Layout. They are measured from the client origin, so the
    // offset above the first row is included.
    for (const Button &b : data->buttons)
      if (!(b.state & TBSTATE_HIDDEN)) {
        size->cx = std::max<LONG>(size->cx, b.rect.right);
        size->cy = std::max<LONG>(size->cy, b.rect.bottom);
      }
    return TRUE;
  }
  case TB_SETIMAGELIST:
  case TB_SETHOTIMAGELIST:
  case TB_SETDISABLEDIMAGELIST: {
    HIMAGELIST &slot = message == TB_SETIMAGELIST      ? data->images
                       : message == TB_SETHOTIMAGELIST ? data->hotImages
                                                       : data->disabledImages;
    HIMAGELIST old = slot;
    slot = reinterpret_cast<HIMAGELIST>(lParam);
    // The bar gives up its claim to the list it made, so its destructor will not destroy a list
    // that the caller now holds.
    if (message == TB_SETIMAGELIST && old != slot)
      data->ownsImages = false; // the list handed back is the caller's now
    int cx = 0, cy = 0;
    // Only the normal list decides the image size. The hot and disabled lists are drawn in the
    // same space and do not change it.
    if (message == TB_SETIMAGELIST && slot && ImageList_GetIconSize(slot, &cx, &cy)) {
      data->bitmapSize = SIZE{cx, cy};
      data->buttonSize = SIZE{0, 0};
    }
    Layout(hwnd, *data);
    InvalidateRect(hwnd, nullptr, TRUE);
    return reinterpret_cast<LRESULT>(old);
  }
  case TB_GETIMAGELIST:
    return reinterpret_cast<LRESULT>(data->images);
  case TB_GETHOTIMAGELIST:
    return reinterpret_cast<LRESULT>(data->hotImages);
  case TB_GETDISABLEDIMAGELIST:
    return reinterpret_cast<LRESULT>(data->disabledImages);
  case TB_CHANGEBITMAP: {
    const int index = IndexOfCommand(*data, static_cast<int>(wParam));
    if (index < 0)
      return FALSE;
    data->buttons[static_cast<size_t>(index)].image = static_cast<int>(lParam);
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
  }
  case TB_GETBITMAP: {
    const int index = IndexOfCommand(*data, static_cast<int>(wParam));
    return index < 0 ? -1 : data->buttons[static_cast<size_t>(index)].image;
  }
  case TB_ENABLEBUTTON:
    return ChangeState(hwnd, *data, wParam, TBSTATE_ENABLED, LOWORD(lParam) != 0);
  case TB_CHECKBUTTON:
    return ChangeState(hwnd, *data, wParam, TBSTATE_CHECKED, LOWORD(lParam) != 0);
  case TB_PRESSBUTTON:
    return ChangeState(hwnd, *data, wParam, TBSTATE_PRESSED, LOWORD(lParam) != 0);
  case TB_HIDEBUTTON:
    return ChangeState(hwnd, *data, wParam, TBSTATE_HIDDEN, LOWORD(lParam) != 0);
  case TB_ISBUTTONENABLED:
  case TB_ISBUTTONCHECKED: {
    const int index = IndexOfCommand(*data, static_cast<int>(wParam));
    if (index < 0)
      return FALSE;
    return (data->buttons[static_cast<size_t>(index)].state &
            (message == TB_ISBUTTONENABLED ? TBSTATE_ENABLED : TBSTATE_CHECKED)) != 0;
  }
  case TB_GETSTATE: {
    const int index = IndexOfCommand(*data, static_cast<int>(wParam));
    return index < 0 ? -1 : data->buttons[static_cast<size_t>(index)].state;
  }
  case TB_SETSTATE: {
    const int index = IndexOfCommand(*data, static_cast<int>(wParam));
    if (index < 0)
      return FALSE;
    // Replaces the whole state byte, unlike the messages that change one bit. The hidden and wrap
    // bits may differ afterwards, hence the new layout.
    data->buttons[static_cast<size_t>(index)].state = static_cast<BYTE>(LOWORD(lParam));
    Layout(hwnd, *data);
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
  }
  case TB_GETBUTTONINFOW:
  case TB_SETBUTTONINFOW:
    return ButtonInfo(hwnd, *data, wParam, reinterpret_cast<TBBUTTONINFOW *>(lParam),
                      message == TB_SETBUTTONINFOW);
  case TB_GETBUTTONTEXTW: {
    // The length without a buffer, so that callers can size theirs first.
    const int index = IndexOfCommand(*data, static_cast<int>(wParam));
    if (index < 0)
      return -1;
    const std::wstring &text = data->buttons[static_cast<size_t>(index)].text;
    // The buffer has no length parameter, so the caller must provide room for the text and its
    // terminator, for example 5 characters for "Open".
    if (auto *buffer = reinterpret_cast<LPWSTR>(lParam)) {
      wmemcpy(buffer, text.data(), text.size());
      buffer[text.size()] = 0;
    }
    return static_cast<LRESULT>(text.size());
  }
  case TB_SETSTYLE:
    SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(lParam));
    Layout(hwnd, *data);
    InvalidateRect(hwnd, nullptr, TRUE);
    return 0;
  case TB_GETSTYLE:
    return StyleOf(hwnd);
  case TB_SETEXTENDEDSTYLE: {
    const DWORD old = data->extendedStyle;
    // A non-zero mask limits which bits change: with old 5, mask 4 and value 0 the result is 1. A
    // zero mask replaces the whole style.
    data->extendedStyle = wParam ? (old & ~static_cast<DWORD>(wParam)) | (static_cast<DWORD>(lParam) & wParam)
                                 : static_cast<DWORD>(lParam);
    Layout(hwnd, *data);
    return old;
  }
  case TB_GETEXTENDEDSTYLE:
    return data->extendedStyle;
  case TB_GETHOTITEM:
    return data->hot;
  case TB_SETHOTITEM: {
    const int old = data->hot;
    const int index = static_cast<int>(wParam);
    // A position outside the row, such as -1, clears the hot button.
    SetHot(hwnd, *data, index >= 0 && static_cast<size_t>(index) < data->buttons.size() ? index : -1);
    return old;
  }
  case TB_GETROWS: {
    // An empty bar has no rows. Otherwise there is one row plus one for each wrap bit, so two wrap
    // bits give 3.
    int rows = data->buttons.empty() ? 0 : 1;
    for (const Button &b : data->buttons)
      rows += (b.state & TBSTATE_WRAP) ? 1 : 0;
    return rows;
  }
  case TB_GETTOOLTIPS:
    return reinterpret_cast<LRESULT>(data->tooltip);
  case TB_SETTOOLTIPS:
    data->tooltip = reinterpret_cast<HWND>(wParam);
    // The new tooltip window belongs to the caller, so WM_DESTROY leaves it alone. The list of
    // tools is emptied so that Layout registers the buttons with the new window.
    data->ownsTooltip = false;
    data->tools.clear();
    Layout(hwnd, *data);
    return 0;
  case TB_LOADIMAGES:
    return LoadImages(hwnd, *data, wParam, reinterpret_cast<HINSTANCE>(lParam));
  case WM_CREATE:
    // Tips are made only if the style is present at creation. Buttons added later get theirs
    // through Layout.
    if (StyleOf(hwnd) & TBSTYLE_TOOLTIPS) {
      data->tooltip = CreateControlTooltip(hwnd);
      data->ownsTooltip = data->tooltip != nullptr;
    }
    break;
  case WM_NOTIFY: {
    // The tips' texts are the parent's to give, as for every tool bar.
    const auto *header = reinterpret_cast<const NMHDR *>(lParam);
    // Only notifications from the bar's own tooltip are passed on, and the parent's answer is
    // returned to it.
    if (header && data->tooltip && header->hwndFrom == data->tooltip)
      return SendMessageW(NotifyTarget(hwnd), WM_NOTIFY, wParam, lParam);
    return 0;
  }
  case WM_DESTROY:
    // A tooltip set by the caller is not destroyed here. The handle is cleared in either case, so
    // that nothing uses it for the rest of the teardown.
    if (data->tooltip && data->ownsTooltip)
      DestroyWindow(data->tooltip);
    data->tooltip = nullptr;
    break;
  case WM_NCDESTROY:
    break;
  default:
    break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

// Has to run before a window of this class can be created.
void RegisterToolBarClass()
{
  ControlClass cls;
  cls.name = TOOLBARCLASSNAMEW;
  cls.proc = ToolBarProc;
  RegisterControlClass(cls);
}

} // namespace aur::platform::controls

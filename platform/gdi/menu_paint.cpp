/*
 * Paints popup menus and the menu bar from a MenuView, whose items already carry their rectangles
 * and selection, so no layout happens here. InstallMenuDrawing registers MeasureText and
 * PaintPopup with the user module; PaintPopup draws the background and edge, then each item
 * through PaintItem. PaintMenuBar draws into a DC its caller supplies and reads the view itself.
 * Both paths share Text for the colours and MenuFont for the font.
 */
#include "menu_paint.h"

#include "platform/user/menu.h"

#include <string>

namespace aur::platform::gdi {

namespace {

using user::MenuItemView;
using user::MenuView;

constexpr int kCheckColumn = 18;
constexpr int kArrowColumn = 16;

// Creates a new font on each call. The caller owns it and must select the old font back before
// deleting it.
HFONT MenuFont(bool bold)
{
  NONCLIENTMETRICSW metrics{};
  // SystemParametersInfoW needs the structure's size set beforehand.
  metrics.cbSize = sizeof(metrics);
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
  if (bold)
    metrics.lfMenuFont.lfWeight = FW_BOLD;
  return CreateFontIndirectW(&metrics.lfMenuFont);
}

SIZE MeasureText(const std::wstring &text, bool bold)
{
  // An estimate that stands if there is no DC to measure with: 7 by 13 pixels a character, so
  // "Open" gives 28x13.
  SIZE size{static_cast<LONG>(text.size() * 7), 13};
  HDC hdc = CreateCompatibleDC(nullptr);
  if (!hdc)
    return size;
  HFONT font = MenuFont(bold);
  HGDIOBJ old = SelectObject(hdc, font);
  TEXTMETRICW tm{};
  if (GetTextExtentPoint32W(hdc, text.c_str(), static_cast<int>(text.size()), &size) &&
      GetTextMetricsW(hdc, &tm))
    size.cy = tm.tmHeight;
  SelectObject(hdc, old);
  DeleteObject(font);
  DeleteDC(hdc);
  return size;
}

// A menu glyph (check, bullet, arrow) in the text colour: white on a highlight, black else.
void Glyph(HDC hdc, const RECT &r, UINT glyph, bool light)
{
  const int w = r.right - r.left, h = r.bottom - r.top;
  HDC mem = CreateCompatibleDC(hdc);
  HBITMAP bitmap = CreateCompatibleBitmap(hdc, w, h);
  HGDIOBJ old = SelectObject(mem, bitmap);
  RECT box{0, 0, w, h};
  DrawFrameControl(mem, &box, DFC_MENU, glyph);
  // The glyph is black on white in the memory bitmap. SRCAND leaves the target where the source is
  // white and blackens it elsewhere; MERGEPAINT ORs in the inverted source, so the glyph turns
  // white and the rest again stays.
  BitBlt(hdc, r.left, r.top, w, h, mem, 0, 0, light ? MERGEPAINT : SRCAND);
  SelectObject(mem, old);
  DeleteObject(bitmap);
  DeleteDC(mem);
}

void Text(HDC hdc, const std::wstring &text, RECT r, UINT format, bool grayed, bool selected)
{
  if (grayed && !selected) {
    // Embossed, as classic disabled text is.
    RECT shadow = r;
    // The light copy, one pixel down and right, must be drawn first so that the dark text lies
    // over it.
    OffsetRect(&shadow, 1, 1);
    SetTextColor(hdc, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawTextW(hdc, text.c_str(), static_cast<int>(text.size()), &shadow, format);
    SetTextColor(hdc, GetSysColor(COLOR_BTNSHADOW));
  } else if (grayed) {
    SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
  } else {
    SetTextColor(hdc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
  }
  DrawTextW(hdc, text.c_str(), static_cast<int>(text.size()), &r, format);
}

// Translates menu item state into the ODS_ flags that an owner expects in WM_DRAWITEM. A grayed
// item counts as disabled too.
UINT OwnerDrawState(const user::MenuItem &item, bool selected)
{
  UINT state = selected ? ODS_SELECTED : 0;
  if (item.state & MFS_GRAYED)
    state |= ODS_GRAYED | ODS_DISABLED;
  if (item.state & MFS_CHECKED)
    state |= ODS_CHECKED;
  if (item.state & MFS_DEFAULT)
    state |= ODS_DEFAULT;
  return state;
}

void PaintItem(HDC hdc, const MenuView &view, const MenuItemView &entry)
{
  const user::MenuItem &item = entry.item;
  RECT r = entry.rect;
  if (item.type & MFT_SEPARATOR) {
    RECT line{r.left + 1, (r.top + r.bottom) / 2 - 1, r.right - 1, (r.top + r.bottom) / 2 + 1};
    DrawEdge(hdc, &line, EDGE_ETCHED, BF_TOP);
    return;
  }
  if (item.type & MFT_OWNERDRAW) {
    // The owner paints the whole item, background included, as nothing is filled before this. For
    // menus hwndItem carries the menu handle, hence the cast.
    DRAWITEMSTRUCT draw{ODT_MENU,
                        0,
                        item.id,
                        ODA_DRAWENTIRE,
                        OwnerDrawState(item, entry.selected),
                        reinterpret_cast<HWND>(view.menu),
                        hdc,
                        r,
                        item.data};
    if (IsWindow(view.owner))
      SendMessageW(view.owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw));
    return;
  }
  FillRect(hdc, &r, GetSysColorBrush(entry.selected ? COLOR_HIGHLIGHT : COLOR_MENU));
  const bool grayed = (item.state & MFS_GRAYED) != 0;
  if (item.state & MFS_CHECKED) {
    const int s = 13;
    // Centres the mark in the check column: the left margin is (18 - 13) / 2 = 2, and in a row 19
    // high the top margin is 3.
    RECT box{r.left + (kCheckColumn - s) / 2, r.top + (r.bottom - r.top - s) / 2, 0, 0};
    box.right = box.left + s;
    box.bottom = box.top + s;
    Glyph(hdc, box, (item.type & MFT_RADIOCHECK) ? DFCS_MENUBULLET : DFCS_MENUCHECK, entry.selected);
  }
  HFONT font = MenuFont((item.state & MFS_DEFAULT) != 0);
  HGDIOBJ oldFont = SelectObject(hdc, font);
  SetBkMode(hdc, TRANSPARENT);
  // A tab separates the label from its shortcut. Without one, tab is npos and substr(0, tab)
  // yields the whole text.
  const size_t tab = item.text.find(L'\t');
  RECT textRect{r.left + kCheckColumn, r.top, r.right - kArrowColumn, r.bottom};
  const UINT format = DT_SINGLELINE | DT_VCENTER;
  Text(hdc, item.text.substr(0, tab), textRect, format | DT_LEFT, grayed, entry.selected);
  if (tab != std::wstring::npos)
  {
    // All shortcuts start at the view's common column. DT_NOPREFIX draws an ampersand as it is
    // instead of underlining the next character.
    RECT shortcutRect{r.left + view.shortcutLeft, r.top, r.right - kArrowColumn, r.bottom};
    Text(hdc, item.text.substr(tab + 1), shortcutRect, format | DT_LEFT | DT_NOPREFIX, grayed, entry.selected);
  }
  SelectObject(hdc, oldFont);
  DeleteObject(font);
  if (item.subMenu) {
    const int s = 9;
    // The 9-pixel arrow sits (16 - 9) / 2 = 3 pixels into the arrow column, which the text
    // rectangles leave free.
    RECT box{r.right - kArrowColumn + (kArrowColumn - s) / 2, r.top + (r.bottom - r.top - s) / 2, 0, 0};
    box.right = box.left + s;
    box.bottom = box.top + s;
    Glyph(hdc, box, DFCS_MENUARROW, entry.selected);
  }
}

void PaintPopup(HWND popup, const MenuView &view)
{
  PAINTSTRUCT ps{};
  HDC hdc = BeginPaint(popup, &ps);
  if (!hdc)
    return;
  RECT client{};
  GetClientRect(popup, &client);
  FillRect(hdc, &client, GetSysColorBrush(COLOR_MENU));
  RECT edge = client;
  DrawEdge(hdc, &edge, EDGE_RAISED, BF_RECT);
  for (const MenuItemView &entry : view.items)
    PaintItem(hdc, view, entry);
  EndPaint(popup, &ps);
}

} // namespace

void InstallMenuDrawing()
{
  user::SetMenuDrawing(user::MenuDrawing{MeasureText, PaintPopup});
}

void PaintMenuBar(HWND hwnd, HDC hdc, const RECT &area)
{
  // Filled before the menu is read, so that the area is painted even if there is no bar to show.
  FillRect(hdc, &area, GetSysColorBrush(COLOR_MENU));
  MenuView view;
  RECT barRect{};
  if (!user::ReadMenuBar(hwnd, view, barRect))
    return;
  HFONT font = MenuFont(false);
  HGDIOBJ oldFont = SelectObject(hdc, font);
  SetBkMode(hdc, TRANSPARENT);
  for (const MenuItemView &entry : view.items) {
    RECT r = entry.rect;
    const bool grayed = (entry.item.state & MFS_GRAYED) != 0;
    RECT text = r;
    if (entry.selected && view.barOpen) {
      // The open item looks pushed in, its text moved by a pixel.
      DrawEdge(hdc, &r, BDR_SUNKENOUTER, BF_RECT);
      OffsetRect(&text, 1, 1);
    } else if (entry.selected) {
      DrawEdge(hdc, &r, BDR_RAISEDINNER, BF_RECT);
    }
    // Selection is shown by the edge and not by a highlight, so the text is drawn as unselected to
    // keep the normal menu colour.
    Text(hdc, entry.item.text, text, DT_SINGLELINE | DT_VCENTER | DT_CENTER, grayed, false);
  }
  SelectObject(hdc, oldFont);
  DeleteObject(font);
}

} // namespace aur::platform::gdi

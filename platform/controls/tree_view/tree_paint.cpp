// Painting the rows in the classic look: dotted lines, boxed plus and minus buttons, state
// images, images with overlays, labels with the selection and the focus rectangle; the parent
// takes part through NM_CUSTOMDRAW. WM_PAINT and WM_PRINTCLIENT both come here.
#include "tree_view.h"

#include <algorithm>

namespace aur::platform::controls::tree_view {

namespace {

// Both markers mean that no colour was set, and the system colour takes over.
COLORREF Resolve(COLORREF colour, int sysColour)
{
  return colour == CLR_NONE || colour == CLR_DEFAULT ? GetSysColor(sysColour) : colour;
}

// The classic dotted line: every other pixel, in step with the client origin.
void DottedVertical(HDC hdc, int x, int y0, int y1, COLORREF colour)
{
  // Starts on a pixel where x + y is even: for x = 4 and y0 = 3 the first dot is at y = 4.
  // DottedHorizontal keeps the same rule, so lines meet in step across rows and corners.
  for (int y = y0 + ((y0 + x) & 1); y < y1; y += 2)
    SetPixel(hdc, x, y, colour);
}

void DottedHorizontal(HDC hdc, int x0, int x1, int y, COLORREF colour)
{
  for (int x = x0 + ((x0 + y) & 1); x < x1; x += 2)
    SetPixel(hdc, x, y, colour);
}

// An opaque ExtTextOutW without text fills the rectangle with the background colour, so no brush
// has to be created and freed.
void FillSolid(HDC hdc, const RECT &r, COLORREF colour)
{
  const COLORREF old = SetBkColor(hdc, colour);
  ExtTextOutW(hdc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
  SetBkColor(hdc, old);
}

void DrawButton(HDC hdc, int cx, int cy, bool expanded, COLORREF frame, COLORREF face, COLORREF sign)
{
  // Right and bottom edges are exclusive, so the box is 9 by 9 with its centre pixel at cx, cy.
  // The bars of the sign are 5 long; the upright one turns the minus into a plus.
  const RECT box{cx - 4, cy - 4, cx + 5, cy + 5};
  FillSolid(hdc, box, frame);
  const RECT inner{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
  FillSolid(hdc, inner, face);
  FillSolid(hdc, RECT{cx - 2, cy, cx + 3, cy + 1}, sign);
  if (!expanded)
    FillSolid(hdc, RECT{cx, cy - 2, cx + 1, cy + 3}, sign);
}

struct PaintState
{
  HDC hdc;
  COLORREF window;
  COLORREF text;
  COLORREF lines;
  bool itemDraw;
  // One record serves every NM_CUSTOMDRAW of a paint; each stage rewrites the fields that differ.
  NMTVCUSTOMDRAW cd;
};

} // namespace

// Fills the whole client area itself, which is why the window procedure answers WM_ERASEBKGND
// without drawing.
void TreeView::Paint(HDC hdc)
{
  RECT client;
  GetClientRect(hwnd, &client);
  const bool enabled = IsWindowEnabled(hwnd) != FALSE;
  PaintState ps{};
  ps.hdc = hdc;
  // A disabled tree takes system colours even when the parent has set its own.
  ps.window = enabled ? Resolve(background, COLOR_WINDOW) : GetSysColor(COLOR_BTNFACE);
  ps.text = enabled ? Resolve(textColour, COLOR_WINDOWTEXT) : GetSysColor(COLOR_GRAYTEXT);
  ps.lines = Resolve(lineColour, COLOR_GRAYTEXT);
  FillSolid(hdc, client, ps.window);

  FontScope fontScope(hdc, font);
  const int oldMode = SetBkMode(hdc, TRANSPARENT);
  NMTVCUSTOMDRAW &cd = ps.cd;
  cd.nmcd.dwDrawStage = CDDS_PREPAINT;
  cd.nmcd.hdc = hdc;
  cd.nmcd.rc = client;
  cd.clrText = ps.text;
  cd.clrTextBk = ps.window;
  const LRESULT pre = NotifyParent(hwnd, cd.nmcd.hdr, NM_CUSTOMDRAW);
  // The parent has drawn everything, so only the background mode is left to restore.
  if (pre & CDRF_SKIPDEFAULT) {
    SetBkMode(hdc, oldMode);
    return;
  }
  ps.itemDraw = (pre & CDRF_NOTIFYITEMDRAW) != 0;
  const bool focusCues = !FocusCuesHidden(hwnd);
  const DWORD style = Style();

  // By handle: the parent's answers to the notifications may change the tree under the loop.
  std::vector<HTREEITEM> shown;
  {
    const std::vector<TreeItem *> &rows = model.Rows();
    // One row more than fits whole, for the cut one at the bottom: top 10, 105 pixels and rows of
    // 20 give 10 + 5 + 1 = 16, so rows 10 to 15 are drawn.
    const int last =
        std::min(static_cast<int>(rows.size()), top + client.bottom / std::max(1, itemHeight) + 1);
    for (int row = top; row < last; ++row)
      shown.push_back(rows[static_cast<size_t>(row)]->handle);
  }
  for (size_t index = 0; index < shown.size(); ++index) {
    const HTREEITEM handle = shown[index];
    TreeItem *item = model.Find(handle);
    if (!item)
      continue;
    // The place follows from the position in the collected list, so the rows after a removed item
    // keep their places during this paint.
    const int row = top + static_cast<int>(index);
    const RowGeometry g = Geometry(item, row);

    const bool selected = item == caret;
    // While a drop target is set it takes the highlight away from the selection.
    const bool highlighted =
        dropHilite ? item == dropHilite : selected && (focused || (style & TVS_SHOWSELALWAYS));
    COLORREF fore = ps.text;
    COLORREF back = ps.window;
    if (highlighted) {
      // A selection kept visible without focus uses the button colours; a drop target keeps the
      // strong ones either way.
      const bool active = focused || item == dropHilite;
      fore = GetSysColor(active ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT);
      back = GetSysColor(active ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
    } else if (item == hot && (style & TVS_TRACKSELECT)) {
      fore = GetSysColor(COLOR_HOTLIGHT);
    }
    UINT itemState = 0;
    if (highlighted)
      itemState |= CDIS_SELECTED;
    if (selected && focused)
      itemState |= CDIS_FOCUS;
    if (item == hot)
      itemState |= CDIS_HOT;
    if (focusCues)
      itemState |= CDIS_SHOWKEYBOARDCUES;

    LRESULT itemResult = CDRF_DODEFAULT;
    HFONT itemFont = (item->state & TVIS_BOLD) && boldFont ? boldFont : font;
    if (ps.itemDraw) {
      cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
      cd.nmcd.rc = g.row;
      cd.nmcd.dwItemSpec = reinterpret_cast<DWORD_PTR>(handle);
      cd.nmcd.uItemState = itemState;
      cd.nmcd.lItemlParam = item->lParam;
      cd.clrText = fore;
      cd.clrTextBk = back;
      cd.iLevel = item->depth;
      itemResult = NotifyParent(hwnd, cd.nmcd.hdr, NM_CUSTOMDRAW);
      // The parent may have changed the tree from its handler.
      item = model.Find(handle);
      if (!item)
        continue;
      if (itemResult & CDRF_SKIPDEFAULT)
        continue;
      // The parent may have edited the record. Its colours and state replace ours, with
      // CLR_DEFAULT meaning the plain colours of the tree rather than the highlight.
      itemState = cd.nmcd.uItemState;
      fore = cd.clrText == CLR_DEFAULT ? ps.text : cd.clrText;
      back = cd.clrTextBk == CLR_DEFAULT ? ps.window : cd.clrTextBk;
      // The parent signals that it selected a font into the DC; it is picked up from there for
      // drawing the label.
      if (itemResult & CDRF_NEWFONT)
        itemFont = static_cast<HFONT>(GetCurrentObject(hdc, OBJ_FONT));
    }
    const int midY = g.row.top + itemHeight / 2;

    // Lines: the item's own elbow, then the columns of the ancestors that have later siblings.
    if ((style & TVS_HASLINES) && g.hasCell) {
      const int x = g.buttonCentre;
      // Nothing lies above the very first root, so its line starts at the middle of the row. A
      // last sibling's line ends there, which makes the elbow.
      const bool firstRoot = !item->parent && !item->prev;
      DottedVertical(hdc, x, firstRoot ? midY : g.row.top, item->next ? g.row.bottom : midY + 1, ps.lines);
      DottedHorizontal(hdc, x, g.stateIcon.left, midY, ps.lines);
      int column = x;
      // Each ancestor's column lies one indent further left: from a button centre of 29 with
      // indent 19, the parent's is at 10. A root has a column only when RootLines holds.
      for (TreeItem *a = item->parent; a; a = a->parent) {
        column -= indent;
        if (a->next && (a->parent || RootLines()))
          DottedVertical(hdc, column, g.row.top, g.row.bottom, ps.lines);
      }
    }
    // An item marked expanded but without children still shows a plus.
    if ((style & TVS_HASBUTTONS) && g.hasCell && HasButton(item))
      DrawButton(hdc, g.buttonCentre, midY, (item->state & TVIS_EXPANDED) && item->firstChild,
                 GetSysColor(COLOR_GRAYTEXT), ps.window, GetSysColor(COLOR_WINDOWTEXT));

    // The state image index sits in bits 12 to 15: 0x2000 >> 12 = 2. Index 0 means no state image,
    // so the first picture of the list is not drawn.
    if (stateImages && (item->state & TVIS_STATEIMAGEMASK))
      ImageList_Draw(stateImages, static_cast<int>((item->state & TVIS_STATEIMAGEMASK) >> 12), hdc,
                     g.stateIcon.left, g.stateIcon.top, ILD_TRANSPARENT);
    if (images) {
      // This may ask the parent, whose handler can delete the item; hence the new lookup before
      // its state is read.
      const int image = DisplayImage(item, selected);
      item = model.Find(handle);
      if (!item)
        continue;
      if (image >= 0) {
        // The overlay bits of the item state have the same positions as those of the draw flags,
        // so they can be passed on unshifted.
        UINT flags = ILD_TRANSPARENT | (item->state & TVIS_OVERLAYMASK);
        if (item->state & TVIS_CUT)
          flags |= ILD_BLEND50;
        ImageList_Draw(images, image, hdc, g.icon.left, g.icon.top, flags);
      }
    }

    RECT label = g.label;
    // Full row selection has no effect together with lines.
    if ((style & TVS_FULLROWSELECT) && !(style & TVS_HASLINES))
      label.right = std::max(label.right, g.row.right);
    if (back != ps.window)
      FillSolid(hdc, label, back);
    const std::wstring text = DisplayText(item);
    item = model.Find(handle);
    if (!item)
      continue;
    {
      FontScope labelFont(hdc, itemFont);
      SetTextColor(hdc, fore);
      RECT textRect{g.label.left + 2, g.label.top, g.label.right, g.label.bottom};
      UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
      if (item == hot && (style & TVS_TRACKSELECT) && !highlighted) {
        // The hot item is drawn with an underlined copy of its font. The old font goes back into
        // the DC before the copy is deleted, as GDI does not delete a selected font.
        LOGFONTW lf{};
        GetObjectW(itemFont, sizeof(lf), &lf);
        lf.lfUnderline = TRUE;
        HFONT underlined = CreateFontIndirectW(&lf);
        HGDIOBJ old = SelectObject(hdc, underlined);
        DrawTextW(hdc, text.c_str(), static_cast<int>(text.size()), &textRect, format);
        SelectObject(hdc, old);
        DeleteObject(underlined);
      } else {
        DrawTextW(hdc, text.c_str(), static_cast<int>(text.size()), &textRect, format);
      }
    }
    // Reads itemState, so a parent that cleared CDIS_FOCUS in its answer gets no focus rectangle.
    // Fixed black and white keep the pattern independent of the label colours.
    if ((itemState & CDIS_FOCUS) && focusCues && !edit) {
      SetTextColor(hdc, RGB(0, 0, 0));
      SetBkColor(hdc, RGB(255, 255, 255));
      DrawFocusRect(hdc, &label);
    }
    // Sent only for items whose own prepaint answer asked for it.
    if (ps.itemDraw && (itemResult & CDRF_NOTIFYPOSTPAINT)) {
      cd.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
      cd.nmcd.rc = g.row;
      cd.nmcd.dwItemSpec = reinterpret_cast<DWORD_PTR>(handle);
      cd.nmcd.uItemState = itemState;
      cd.nmcd.lItemlParam = item->lParam;
      NotifyParent(hwnd, cd.nmcd.hdr, NM_CUSTOMDRAW);
    }
  }
  if (pre & CDRF_NOTIFYPOSTPAINT) {
    cd.nmcd.dwDrawStage = CDDS_POSTPAINT;
    cd.nmcd.rc = client;
    cd.nmcd.dwItemSpec = 0;
    cd.nmcd.uItemState = 0;
    cd.nmcd.lItemlParam = 0;
    NotifyParent(hwnd, cd.nmcd.hdr, NM_CUSTOMDRAW);
  }
  SetBkMode(hdc, oldMode);
}

} // namespace aur::platform::controls::tree_view

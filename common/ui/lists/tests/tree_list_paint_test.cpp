// The tree-list view's own row painting, read back by pixels at chosen points.
#include "list_fixture.h"
#include "platform/testing/capture/window_capture.h"
#include "ui/lists/tree_list_view.h"

namespace {

using namespace lists_test;
using Item = CAurTreeListViewEx::CItem;

// The view's client area painted through WM_PRINTCLIENT into a bitmap of its own.
struct Picture
{
  // The window paints itself during the SendMessageW call, so a Picture holds the state at
  // construction; a later change to the view needs a new Picture.
  explicit Picture(HWND window)
  {
    RECT client{};
    ::GetClientRect(window, &client);
    HDC screen = ::GetDC(nullptr);
    // A new memory DC starts with a monochrome one-pixel bitmap, which is why the bitmap below is
    // made compatible with the screen DC and not with this one.
    dc = ::CreateCompatibleDC(screen);
    bitmap = ::CreateCompatibleBitmap(screen, client.right, client.bottom);
    ::ReleaseDC(nullptr, screen);
    old = ::SelectObject(dc, bitmap);
    ::SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
  }
  // The old bitmap goes back first: GDI does not delete a bitmap while it is selected into a DC.
  ~Picture()
  {
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
  }
  // The bitmap's origin is the client area's, so rectangles from the view can be used here
  // unchanged. A point outside the bitmap yields CLR_INVALID.
  COLORREF At(int x, int y) const { return ::GetPixel(dc, x, y); }
  // Right and bottom are exclusive, as in any RECT: a rectangle from x to x + 1 counts a single
  // pixel column, and an empty one gives 0.
  int CountIn(const RECT &r, const std::function<bool(COLORREF)> &match) const
  {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        n += match(At(x, y)) ? 1 : 0;
    return n;
  }

  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
};

// Set up in two steps: the constructor prepares the view and its three columns, the test adds its
// rows and options, and Create then puts the view into the host window.
struct PaintHost
{
  PaintHost() : host(420, 240)
  {
    view = new CAurTreeListViewEx;
    view->SetShowHeader(true);
    view->SetSingleSelection(false);
    view->GetColumns().Add(new CAurTreeListViewEx::CColumn(L"Name", 160, 0, 0));
    view->GetColumns().Add(new CAurTreeListViewEx::CColumn(L"Value", 120, 0, 0));
    swatch = new CAurTreeListViewEx::CColorSwatchColumn(L"", 0);
    view->GetColumns().Add(swatch);
  }
  // Settle runs the posted updates, so the layout is done before a test asks for cell rectangles
  // or paints.
  void Create()
  {
    host.Add(view, 0, 0, 410, 230);
    Settle();
  }
  RECT Cell(int row, int column)
  {
    RECT r{};
    view->GetSubItemRect(row, column, r, LVIR_BOUNDS);
    return r;
  }

  Host host;
  CAurTreeListViewEx *view = nullptr;
  CAurTreeListViewEx::CColorSwatchColumn *swatch = nullptr;
};

// The channels are returned as int so that a failed expectation prints a number; gtest would print
// a BYTE as a character.
int Red(COLORREF c)
{
  return GetRValue(c);
}
int Green(COLORREF c)
{
  return GetGValue(c);
}
int Blue(COLORREF c)
{
  return GetBValue(c);
}

TEST(TreeListPaint, CellsBordersSwatchesAndAlternateRows)
{
  PaintHost h;
  Item *root = h.view->GetRoot();
  Item *plain = root->AddChildItem(L"plain");
  // The last two arguments are the text colour, blue, and the background, red; both are looked for
  // in the picture below.
  plain->AddCell(L"red cell", -1, RGB(0, 0, 255), RGB(255, 0, 0));
  plain->AddCell(L"", -1, RGB(0, 160, 0));
  Item *bordered = root->AddChildItem(L"bordered");
  bordered->AddCell(L"");
  // Index 0 is the item's own text, so the first added cell is index 1 and stands in column 1.
  bordered->Cells()[1].SetBorderColour(RGB(0, 200, 0));
  bordered->Cells()[1].borderWidth = 2;
  bordered->AddCell(L"", -1, RGB(200, 0, 200));
  // The shape belongs to the column, so it holds for row 0 too; there the test reads just the
  // centre, which an ellipse fills as well.
  h.swatch->SetShape(2);
  root->AddChildItem(L"third")->AddCell(L"");
  // Rows count from 0, so row 1 takes this colour while rows 0 and 2 keep the window colour.
  h.view->SetAlternateRowColor(RGB(230, 230, 250));
  h.Create();
  Picture picture(h.view->GetHwnd());

  const RECT red = h.Cell(0, 1);
  // Three pixels from the right end the short text is out of the way and the background shows.
  EXPECT_EQ(picture.At(red.right - 3, (red.top + red.bottom) / 2), RGB(255, 0, 0));
  // The limits leave room for smoothed glyph edges: a blend such as (100, 0, 155) counts, the
  // plain red background does not.
  EXPECT_GT(picture.CountIn(red, [](COLORREF c) { return Blue(c) > 150 && Red(c) < 120; }), 5)
      << "the cell's own text colour";
  const RECT swatch0 = h.Cell(0, 2);
  EXPECT_EQ(picture.At((swatch0.left + swatch0.right) / 2, (swatch0.top + swatch0.bottom) / 2),
            RGB(0, 160, 0));

  const RECT border = h.Cell(1, 1);
  EXPECT_EQ(picture.At((border.left + border.right) / 2, border.top + 1), RGB(0, 200, 0)) << "outer ring";
  EXPECT_EQ(picture.At((border.left + border.right) / 2, border.top + 2), RGB(0, 200, 0)) << "second ring";
  // The two rings cover top + 1 and top + 2, so top + 4 is past the border, and the empty text
  // leaves no ink there.
  EXPECT_EQ(picture.At((border.left + border.right) / 2, border.top + 4), RGB(230, 230, 250))
      << "inside: the odd row's colour";
  const RECT swatch1 = h.Cell(1, 2);
  const int cx = (swatch1.left + swatch1.right) / 2;
  const int cy = (swatch1.top + swatch1.bottom) / 2;
  EXPECT_EQ(picture.At(cx, cy), RGB(200, 0, 200));
  EXPECT_NE(picture.At(cx - 6, cy - 6), RGB(200, 0, 200)) << "an ellipse leaves the corners";
  const RECT even = h.Cell(2, 1);
  EXPECT_EQ(picture.At(even.right - 3, (even.top + even.bottom) / 2), ::GetSysColor(COLOR_WINDOW));
}

TEST(TreeListPaint, SelectionBandsByActivity)
{
  PaintHost h;
  Item *root = h.view->GetRoot();
  for (const wchar_t *text : {L"one", L"two", L"three"})
    root->AddChildItem(text)->AddCell(L"");
  h.Create();
  h.view->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  h.view->SetItemState(2, LVIS_DROPHILITED, LVIS_DROPHILITED);
  ::SetFocus(h.host.top);
  // The focus now lies on the host's top window, so the view cannot take its activity from the
  // focus and raises QueryActive. This first handler counts and leaves the answer as it came.
  int queried = 0;
  Recorder<CTreeListActiveArgs> query;
  query.onRaise = [&](const CTreeListActiveArgs &) { ++queried; };
  query.Attach(h.view->QueryActive);
  const RECT r0 = h.Cell(0, 1);
  const RECT r2 = h.Cell(2, 1);
  // The points lie in the empty cells of column 1, so no text disturbs the colour of the band.
  const POINT p0{r0.right - 20, (r0.top + r0.bottom) / 2};
  const POINT p2{r2.right - 20, (r2.top + r2.bottom) / 2};
  {
    Picture picture(h.view->GetHwnd());
    const COLORREF grey = picture.At(p0.x, p0.y);
    EXPECT_EQ(Red(grey), Green(grey));
    EXPECT_EQ(Green(grey), Blue(grey));
    // The inactive colour is 0xE1E1E1, 225 per channel. At 132/255 over white that gives 225 * 132
    // / 255 + 255 * 123 / 255, about 239, between the two limits.
    EXPECT_GT(Red(grey), 225) << "light grey at 132/255 over white";
    EXPECT_LT(Red(grey), 252);
    const COLORREF green = picture.At(p2.x, p2.y);
    EXPECT_GT(Green(green), Red(green) + 5) << "a drop target is green";
    // Two rows carry a band in this paint, yet the event is raised once.
    EXPECT_EQ(queried, 1) << "an unfocused view asks once per paint";
  }
  h.view->SetAlwaysActive(true);
  {
    Picture picture(h.view->GetHwnd());
    const COLORREF blue = picture.At(p0.x, p0.y);
    EXPECT_GT(Blue(blue), Red(blue) + 5) << "always active paints the active colour";
    // The count still stands at 1 from the first picture, so this paint added no query.
    EXPECT_EQ(queried, 1) << "and asks nothing";
  }
  h.view->SetAlwaysActive(false);
  // The recorder looks up onRaise at each raise, so the new handler works without attaching again.
  query.onRaise = [&](const CTreeListActiveArgs &args) { args.answer = true; };
  {
    Picture picture(h.view->GetHwnd());
    const COLORREF faint = picture.At(p0.x, p0.y);
    // Equality is allowed because at a faint alpha the tint may be very small.
    EXPECT_GE(Blue(faint), Red(faint));
    EXPECT_GT(Red(faint), 240) << "the queried answer gives the active colour at a faint alpha";
  }
  EXPECT_EQ(CAurTreeListViewEx::CItem::GetSelectionAlpha(CTreeListColors{}, true, true), 52);
  EXPECT_EQ(CAurTreeListViewEx::CItem::GetSelectionColor(CTreeListColors{}, false, false), 0xE1E1E1u);
}

TEST(TreeListPaint, TreeLinesAndGlyphs)
{
  PaintHost h;
  Item *root = h.view->GetRoot();
  Item *a = root->AddChildItem(L"a");
  a->AddChildItem(L"a1");
  Item *last = a->AddChildItem(L"a2");
  Item *collapsed = root->AddChildItem(L"b");
  collapsed->AddChildItem(L"b1");
  // The collapsed item hides b1, so the rows are a, a1, a2 and b, numbered 0 to 3.
  collapsed->Collapse(false);
  h.Create();
  Picture picture(h.view->GetHwnd());
  // Accepts any dark enough neutral pixel, so the exact shade of the dots is left open.
  auto grey = [](COLORREF c) {
    return c != ::GetSysColor(COLOR_WINDOW) && Red(c) == Green(c) && Red(c) < 200;
  };
  const RECT row0 = h.Cell(0, 0);
  // The expanded glyph of a: a grey frame at x 3..11 of the row's glyph column.
  const int glyphTop = row0.top + std::max(0, static_cast<int>(row0.bottom - row0.top - 15) / 2);
  // glyphTop centres a box 15 pixels high: a row of 19 starts it at (19 - 15) / 2 = 2, and a row
  // lower than 15 starts it at 0. In x, 7 is the middle of the frame's 3..11.
  EXPECT_EQ(picture.At(row0.left + 3, glyphTop + 6), RGB(0x80, 0x80, 0x80));
  EXPECT_EQ(picture.At(row0.left + 7, glyphTop + 7), RGB(0, 0, 0)) << "the minus";
  EXPECT_NE(picture.At(row0.left + 7, glyphTop + 5), RGB(0, 0, 0)) << "no plus stroke when expanded";
  const RECT row3 = h.Cell(collapsed->GetRow(), 0);
  const int top3 = row3.top + std::max(0, static_cast<int>(row3.bottom - row3.top - 15) / 2);
  EXPECT_EQ(picture.At(row3.left + 7, top3 + 5), RGB(0, 0, 0)) << "the plus of a collapsed item";
  // a1's dotted vertical line at x + 8 runs the whole row; the last child's ends in the middle.
  const RECT row1 = h.Cell(1, 0);
  // One level of indentation is 16 pixels and the line runs 8 further in; the rectangle is one
  // pixel wide.
  const RECT upper{row1.left + 16 + 8, row1.top, row1.left + 16 + 9, row1.bottom};
  // A dotted line inks every second pixel. Half the height less one allows for where the dots
  // begin: a row of 19 needs at least 8.
  EXPECT_GE(picture.CountIn(upper, grey), (row1.bottom - row1.top) / 2 - 1);
  const RECT row2 = h.Cell(last->GetRow(), 0);
  const int middle = row2.top + (row2.bottom - row2.top) / 2;
  // Starting two pixels below the middle keeps the horizontal stub out of the count.
  const RECT below{row2.left + 16 + 8, middle + 2, row2.left + 16 + 9, row2.bottom};
  EXPECT_EQ(picture.CountIn(below, grey), 0) << "a last child's line ends at its middle";
  const RECT across{row2.left + 16 + 8, middle, row2.left + 16 + 16, middle + 1};
  // Eight pixels of dotted line hold about four dots, so three are enough.
  EXPECT_GE(picture.CountIn(across, grey), 3) << "the horizontal stub";

  h.view->SetUserExpand(false);
  Picture blended(h.view->GetHwnd());
  EXPECT_NE(blended.At(row0.left + 3, glyphTop + 6), RGB(0x80, 0x80, 0x80))
      << "blended glyphs without user expand";
}

TEST(TreeListPaint, InsertionMarkAfterTheLastRow)
{
  PaintHost h;
  for (const wchar_t *text : {L"one", L"two", L"three"})
    h.view->GetRoot()->AddChildItem(text)->AddCell(L"");
  h.view->SetDropBetweenRows(true);
  h.Create();
  Recorder<CListViewDropArgs> over;
  over.onRaise = [](const CListViewDropArgs &args) { args.accept = true; };
  over.Attach(h.view->DragOver);
  RECT last{};
  h.view->GetItemRect(2, &last, LVIR_BOUNDS);
  CAurDragDrop drag(h.view->GetHwnd());
  // One pixel above the row's bottom lies in its lower part, so the drop position is 1, after the
  // row, and not before it.
  drag.Start(aur::testing::ScreenPointOf(h.view->GetHwnd(), POINT{last.left + 60, last.bottom - 1}));
  h.view->OnDragEnter(&drag);
  // These two stop the test on failure, since the pixels below mean nothing without this drop
  // target.
  ASSERT_EQ(h.view->GetDropTargetItem(), 2);
  ASSERT_EQ(h.view->GetDropPosition(), 1);
  Picture picture(h.view->GetHwnd());
  const COLORREF ink = ::GetSysColor(COLOR_WINDOWTEXT);
  // Well to the right of the arrow head at the row's left end, so the band is measured alone.
  const int x = last.left + 100;
  EXPECT_EQ(picture.At(x, last.bottom - 1), ink);
  EXPECT_EQ(picture.At(x, last.bottom - 2), ink);
  EXPECT_NE(picture.At(x, last.bottom - 3), ink) << "a band of two pixels inside the row";
  EXPECT_EQ(picture.At(last.left, last.bottom - 3), ink) << "an arrow head above the band";
  EXPECT_NE(picture.At(last.left, last.bottom + 1), ink) << "none below the last row";
  h.view->OnDragLeave(&drag);
  Picture cleared(h.view->GetHwnd());
  EXPECT_NE(cleared.At(x, last.bottom - 1), ink);
}

TEST(TreeListPaint, WidthsFromEstimatesAndSamples)
{
  PaintHost h;
  Item *root = h.view->GetRoot();
  Item *item = root->AddChildItem(L"x");
  std::wstring text(600, L'w');
  // The line break replaces characters 20 and 21, leaving 20 characters before it.
  text.replace(20, 2, L"\r\n");
  item->AddCell(text);
  h.Create();
  CTreeListMeasureContext estimate{h.view, nullptr, 0, 1, true};
  // Ten pixels per character: 2 + 4 + 200 + 4 = 210. The characters after the break add nothing.
  EXPECT_EQ(h.view->MeasureCellWidth(item, estimate), 2 + 4 + 20 * 10 + 4) << "cut at the first line break";
  CTreeListMeasureContext first{h.view, nullptr, 0, 0, true};
  // The one-character text counts 10 here, and the first column adds 16 + 16 + 2 = 34 pixels
  // before it: 54 in all.
  EXPECT_EQ(h.view->MeasureCellWidth(item, first), 2 + 16 + 16 + 2 + 4 + 10 + 4);
  auto *column = h.view->GetColumn(1);
  ASSERT_NE(column, nullptr);
  column->SetSampleText(L"0000");
  // Small enough that the sample text decides the width. The limits below are wide because the
  // result depends on the font.
  column->SetMinimumWidth(5);
  const int sample = h.view->ComputeColumnWidth(column, true);
  EXPECT_GT(sample, 12);
  EXPECT_LT(sample, 80);
  column->SetSampleText(L"");
  column->SetAutoSize(true);
  // Automatic sizing is kept in flags of its own; the size mode does not turn into kFitContents.
  EXPECT_EQ(column->GetSizeMode(), CAurListViewColumn::kFixed);
  h.view->EndUpdate(8);
  EXPECT_EQ(column->GetAutoSizeFlags(), 1u) << "measured, no longer due";
  // The column began at 120, so more than 200 must come from measuring the row. No messages are
  // pumped in between: EndUpdate measures before it returns.
  EXPECT_GT(column->GetWidth(), 200) << "the widest row, measured with the font";
}

// Every glyph style, group headers and alternate row colours side by side.
TEST(TreeListPaint, GlyphStylesPicture)
{
  Host host(840, 300);
  // Five views stand side by side, 166 pixels apart: the last starts at 5 + 4 * 166 = 669 and ends
  // at 829, inside the host's 840.
  for (int style = 0; style <= 4; ++style) {
    auto *view = new CAurTreeListViewEx;
    view->SetShowHeader(true);
    view->GetColumns().Add(new CAurTreeListViewEx::CColumn(
        (L"Style " + std::to_wstring(style) + (style == 2 ? L" groups" : L"")).c_str(), 150, 1, 0));
    view->SetGlyphStyle(style);
    view->SetGroupHeaders(style == 2);
    if (style % 2 == 0)
      view->SetAlternateRowColor(RGB(0xEE, 0xF2, 0xFA));
    Item *root = view->GetRoot();
    Item *bus = root->AddChildItem(L"CAN bus 1");
    Item *gateway = bus->AddChildItem(L"Gateway");
    gateway->AddChildItem(L"Channel A");
    gateway->AddChildItem(L"Channel B");
    bus->AddChildItem(L"Adapter");
    Item *closed = root->AddChildItem(L"CAN bus 2");
    closed->AddChildItem(L"Hidden");
    closed->Collapse(false);
    root->AddChildItem(L"Loose item");
    host.Add(view, 5 + style * 166, 5, 160, 290);
  }
  Settle();
  const auto path = ArtefactFolder() / "tree_list_glyph_styles.png";
  EXPECT_TRUE(aur::testing::CaptureWindowToPng(host.top, path.string()));
  // The styles are left for the eye to compare; the test itself checks that a capture was written
  // and is more than a stub.
  EXPECT_GT(std::filesystem::file_size(path), 1000u);
}

// Right-aligned values keep clear of the column line on their right, so that neighbouring
// values read apart.
TEST(TreeListPaint, RightAlignedValuesKeepTheCellPadding)
{
  Host host(420, 120);
  auto *view = new CAurTreeListViewEx;
  view->SetShowHeader(true);
  view->SetGridLines(true);
  view->GetColumns().Add(new CAurTreeListViewEx::CColumn(L"Signal", 140, 0, 0));
  view->GetColumns().Add(new CAurTreeListViewEx::CColumn(L"Speed", 90, 0, DT_RIGHT));
  view->GetColumns().Add(new CAurTreeListViewEx::CColumn(L"Temperature", 90, 0, DT_RIGHT));
  Item *engine = view->GetRoot()->AddChildItem(L"Engine");
  engine->AddCell(L"3120rpm");
  engine->AddCell(L"92.5\u00B0C");
  host.Add(view, 5, 5, 400, 100);
  Settle();
  EXPECT_TRUE(aur::testing::CaptureWindowToPng(host.top,
                                               (ArtefactFolder() / "tree_list_right_aligned.png").string()));
  Picture picture(view->m_hWnd);
  RECT cell{};
  ASSERT_TRUE(view->GetSubItemRect(0, 1, cell, LVIR_BOUNDS));
  // The ink of "3120rpm" ends at least three pixels before the cell's right end.
  const auto dark = [](COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c) < 300; };
  const RECT inside{cell.left + 4, cell.top + 1, cell.right - 3, cell.bottom - 1};
  // Covers the pixel columns right - 3 and right - 2. The last one, right - 1, stays out, as grid
  // lines are switched on.
  const RECT margin{cell.right - 3, cell.top + 1, cell.right - 1, cell.bottom - 1};
  // Proves that the text was drawn at all; a blank cell would also meet the zero below.
  EXPECT_GT(picture.CountIn(inside, dark), 10);
  EXPECT_EQ(picture.CountIn(margin, dark), 0);
  // Past the last column the row shows the list's background.
  RECT last{};
  ASSERT_TRUE(view->GetSubItemRect(0, 2, last, LVIR_BOUNDS));
  // The columns take 140 + 90 + 90 = 320 of the view's 400 pixels, so ten pixels further is still
  // inside the view.
  EXPECT_EQ(picture.At(last.right + 10, (last.top + last.bottom) / 2), GetSysColor(COLOR_WINDOW));
}

} // namespace

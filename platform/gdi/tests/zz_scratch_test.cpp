/*
 * Draws a sheet of frame controls and standard icons, enlarges it, draws a second sheet of
 * standard cursors, and hands both results to Keep under a name. It makes no assertion, so what it
 * yields is the pictures.
 */
#include "gdi_test_support.h"
using namespace aur::platform::gdi::testing;
TEST(Scratch, Look)
{
  Canvas c(260, 60, GetSysColor(COLOR_BTNFACE));
  struct { UINT type; UINT state; } controls[] = {
      {DFC_BUTTON, DFCS_BUTTONPUSH}, {DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED}, {DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED},
      {DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_INACTIVE}, {DFC_BUTTON, DFCS_BUTTONRADIO | DFCS_CHECKED}, {DFC_BUTTON, DFCS_BUTTONRADIO},
      {DFC_SCROLL, DFCS_SCROLLUP}, {DFC_SCROLL, DFCS_SCROLLDOWN | DFCS_PUSHED}, {DFC_SCROLL, DFCS_SCROLLRIGHT | DFCS_INACTIVE},
      {DFC_SCROLL, DFCS_SCROLLLEFT}, {DFC_CAPTION, DFCS_CAPTIONCLOSE}, {DFC_CAPTION, DFCS_CAPTIONMAX}, {DFC_CAPTION, DFCS_CAPTIONMIN},
      {DFC_CAPTION, DFCS_CAPTIONRESTORE}, {DFC_MENU, DFCS_MENUCHECK}, {DFC_SCROLL, DFCS_SCROLLSIZEGRIP}};
  // Sixteen controls, each 16 pixels wide, run from x = 2 to 258 and so fit the 260 of the canvas.
  int x = 2;
  for (auto &fc : controls) { RECT r{x, 2, x + 16, 18}; DrawFrameControl(c.dc(), &r, fc.type, fc.state); x += 16; }
  x = 2;
  for (LPCWSTR id : {IDI_APPLICATION, IDI_ERROR, IDI_WARNING, IDI_INFORMATION, IDI_QUESTION, IDI_WINLOGO, IDI_SHIELD}) {
    DrawIconEx(c.dc(), x, 22, LoadIconW(nullptr, id), 32, 32, 0, nullptr, DI_NORMAL); x += 34;
  }
  // Four times the sheet's 260 by 60, so each of its pixels becomes a 4 by 4 block.
  Canvas big(1040, 240, 0);
  StretchBlt(big.dc(), 0, 0, 1040, 240, c.dc(), 0, 0, 260, 60, SRCCOPY);
  big.Keep("zz_look");
  Canvas cur(360, 40, RGB(0, 128, 128));
  x = 2;
  for (LPCWSTR id : {IDC_ARROW, IDC_IBEAM, IDC_WAIT, IDC_CROSS, IDC_UPARROW, IDC_SIZENWSE, IDC_SIZENESW, IDC_SIZEWE, IDC_SIZENS, IDC_SIZEALL, IDC_NO}) {
    DrawIcon(cur.dc(), x, 4, LoadCursorW(nullptr, id)); x += 32;
  }
  cur.Keep("zz_cursors");
}

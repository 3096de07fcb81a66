/*
 * Draws the box, the icon and the wrapped text in one pass while the background is erased. Text
 * and icon changes therefore just invalidate the window with the erase flag, and the next erase
 * lays everything out again from the current margin, inset, colours and font. The inset can also
 * be read and set by key; other keys go on to the base panel.
 */
#include "ui/controls/info_panel.h"

#include "ui/core/shading.h"

#include <cmath>
#include <shlwapi.h>

namespace {

constexpr int kKeyBoxInset = 14;

} // namespace

CAurInfoPanel::CAurInfoPanel()
{
  SetBackgroundColor(0xB0E4F0);
}

CAurInfoPanel::~CAurInfoPanel() = default;

bool CAurInfoPanel::GetIntProperty(int key, int *value)
{
  // With a null pointer even this key goes to the base, so nothing is written through it.
  if (key == kKeyBoxInset && value) {
    *value = m_boxInset;
    return true;
  }
  return CAurPanel::GetIntProperty(key, value);
}

bool CAurInfoPanel::SetIntProperty(int key, int value)
{
  if (key == kKeyBoxInset) {
    SetBoxInset(value);
    return true;
  }
  return CAurPanel::SetIntProperty(key, value);
}

void CAurInfoPanel::GetPropertySchema(std::vector<std::pair<int, char>> &list)
{
  CAurPanel::GetPropertySchema(list);
  list.emplace_back(kKeyBoxInset, 'i');
}

void CAurInfoPanel::OnTextChanged()
{
  CAurPanel::OnTextChanged();
  // The erase flag matters: EraseBackground draws the text, so without an erase the old text would
  // stay.
  if (::IsWindow(m_hWnd))
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CAurInfoPanel::OnIconChanged()
{
  CAurPanel::OnIconChanged();
  if (::IsWindow(m_hWnd))
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

COLORREF CAurInfoPanel::GetAutoTextColor()
{
  const COLORREF bg = GetEffectiveBackgroundColor();
  // The weights add up to 1, so the result runs from 0 to 255. The constructor's colour is red
  // 240, green 228, blue 176, which gives 226 and so black text.
  const long luminance = std::lround(0.299 * GetRValue(bg) + 0.587 * GetGValue(bg) + 0.114 * GetBValue(bg));
  return luminance <= 140 ? RGB(255, 255, 255) : RGB(0, 0, 0);
}

BOOL CAurInfoPanel::EraseBackground(HDC dc)
{
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  const COLORREF bg = GetEffectiveBackgroundColor();
  // The strip around the box and its cut corners take the parent's colour; without a parent they
  // match the box.
  const COLORREF outside = m_parent ? m_parent->GetEffectiveBackgroundColor() : bg;
  ::SetDCBrushColor(dc, outside);
  ::FillRect(dc, &client, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
  const int mode = ::SetBkMode(dc, TRANSPARENT);
  RECT box = client;
  const int inset = GetMargin() + m_boxInset;
  ::InflateRect(&box, -inset, -inset);
  HGDIOBJ pen = ::SelectObject(dc, ::GetStockObject(DC_PEN));
  HGDIOBJ brush = ::SelectObject(dc, ::GetStockObject(DC_BRUSH));
  if (GetShadeLevel() == 0) {
    ::SetDCPenColor(dc, m_borderColour == kAutoBorder ? ::ColorAdjustLuma(bg, -300, TRUE) : m_borderColour);
    ::SetDCBrushColor(dc, bg);
    ::RoundRect(dc, box.left, box.top, box.right, box.bottom, 5, 5);
  } else if (GetShadeDirection() == 1) {
    aur::gdi::FillShadedRectH(dc, box, bg, GetShadeLevel(), GetShadeStyle());
  } else {
    aur::gdi::FillShadedRectV(dc, box, bg, GetShadeLevel(), GetShadeStyle());
  }
  ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
  HICON icon = m_icon.GetHandle();
  const SIZE iconSize = icon ? m_icon.GetSize() : SIZE{0, 0};
  const int w = icon ? iconSize.cx + 4 : 0;
  const int boxWidth = box.right - box.left;
  const int boxHeight = box.bottom - box.top;
  // Room for the icon and a 4 pixel gap is kept free. In a 200 wide box with a 16 wide icon and 80
  // wide text, w is 20, the icon starts at 50 and the text at 70, so the pair is centred.
  RECT text{box.left, box.top, box.left + boxWidth - 2 * (w / 2), box.top + boxHeight};
  HGDIOBJ font = ::SelectObject(dc, m_font.GetHandle());
  const COLORREF colour =
      ::SetTextColor(dc, m_textColour == kDefaultColour ? GetAutoTextColor() : m_textColour);
  const aur::tstring &caption = m_text.GetText();
  ::DrawTextW(dc, caption.c_str(), -1, &text, DT_CALCRECT | DT_WORDBREAK | DT_WORD_ELLIPSIS);
  // The measure grows to the text's height; a taller text than the box is cut to it.
  if (text.bottom - text.top > boxHeight)
    text.bottom = text.top + boxHeight;
  const int textWidth = text.right - text.left;
  const int textHeight = text.bottom - text.top;
  ::OffsetRect(&text, (boxWidth - textWidth) / 2 + w / 2, (boxHeight - textHeight) / 2);
  ::DrawTextW(dc, caption.c_str(), -1, &text, DT_CENTER | DT_WORDBREAK | DT_WORD_ELLIPSIS);
  if (icon) {
    // An icon taller than the text is centred in the box; a shorter one lines up with the text's
    // top.
    const int y = std::min<int>(box.top + (boxHeight - iconSize.cy) / 2, text.top);
    const int x = box.left + (boxWidth - (textWidth + w)) / 2;
    ::DrawIconEx(dc, x, y, icon, iconSize.cx, iconSize.cy, 0, nullptr, DI_NORMAL);
  }
  ::SetTextColor(dc, colour);
  ::SelectObject(dc, font);
  ::SelectObject(dc, brush);
  ::SelectObject(dc, pen);
  ::SetBkMode(dc, mode);
  return TRUE;
}

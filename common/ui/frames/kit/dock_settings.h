// The docking kit's sides and its process-wide settings: colours, caption fonts, cursors and
// the drag style, read from the system and the visual theme.
#pragma once

#include <windows.h>

namespace aur::frames {

enum DockSide : int
{
  kDockBottom = 0,
  kDockRight = 1,
  kDockTop = 2,
  kDockLeft = 3,
};

// Style flags of the docking settings.
enum DockStyleFlag : DWORD
{
  kDockKeepDragStyle = 0x1,
  kDockGhostDrag = 0x2,
  kDockFullWindowDrag = 0x4,
};

class CDockingSettings
{
public:
  static CDockingSettings &Instance();

  // The derived colour of a base colour moved by the deltas in hue, luminance and saturation.
  static COLORREF DeriveColour(COLORREF base, int hue, int luminance, int saturation);

  // Reads fonts, cursors, the caption text colour and (unless kept) the drag style.
  void Update();
  // The base colour from the theme (or the fixed default) and its derived colours.
  void UpdateColours();
  COLORREF GetBaseColor() const { return m_base; }
  void SetBaseColor(COLORREF colour);
  COLORREF GetDerivedColor(int index) const { return m_derived[index & 3]; }
  COLORREF GetCaptionTextColor() const { return m_captionText; }
  void SetCaptionTextColor(COLORREF colour) { m_captionText = colour; }
  // Shades of the base colour: 0 darkest (-500), 1 (-200), 2 (-100).
  COLORREF GetShade(int index) const;
  DWORD GetStyleFlags() const { return m_flags; }
  void SetStyleFlags(DWORD flags);
  HFONT GetHorizontalFont() const { return m_horizontalFont; }
  HFONT GetVerticalFont() const { return m_verticalFont; }
  HCURSOR GetSizeNSCursor() const { return m_sizeNS; }
  HCURSOR GetSizeWECursor() const { return m_sizeWE; }

private:
  CDockingSettings();
  ~CDockingSettings();

  COLORREF m_base = 0xE4E4E4;
  COLORREF m_derived[4]{};
  COLORREF m_captionText = 0;
  DWORD m_flags = 0;
  HFONT m_horizontalFont = nullptr;
  HFONT m_verticalFont = nullptr;
  HCURSOR m_sizeNS = nullptr;
  HCURSOR m_sizeWE = nullptr;
};

} // namespace aur::frames

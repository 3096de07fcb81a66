// A vertical stack of sections, each a header strip (title, optional image, expand/collapse
// glyph) over a content window; clicking a header rolls the content up or down with a short
// eased animation. Like the tab strip, the sections handle the messages of a window another
// object owns, which forwards what it leaves unhandled.
//
// The parent hears of changes by WM_COMMAND with the window's id: code 1 when a section
// starts to change, code 2 when it has reached its final state.
#pragma once

#include <commctrl.h>
#include <string>
#include <vector>
#include <windows.h>

namespace aur::frames {

enum CollapseFlag : DWORD
{
  kCollapseNoAnimation = 0x0001,
  kCollapseFlatHeaders = 0x0002,
  kCollapseSharedImages = 0x0008,
  kCollapseOwnerDraw = 0x0010,
  kCollapseNoGlyph = 0x0020,
  kCollapseGlyphToggles = 0x0040,
  kCollapseNoScrollBar = 0x0080,
  kCollapseHotTrack = 0x0100,
};

struct CCollapseSection
{
  HWND window = nullptr;
  int image = -1;
  bool enabled = true;
  bool expanded = true;
  std::wstring title;
  COLORREF textColour = CLR_INVALID;
  COLORREF fillColour = CLR_INVALID;
  COLORREF borderColour = CLR_INVALID;
  HBITMAP headerImage = nullptr;
  int width = 0;
  int fullHeight = 0;
  DWORD animationEnd = 0;
  int currentHeight = 0;
};

class CCollapseSections
{
public:
  static constexpr UINT_PTR kAnimationTimer = 22;

  CCollapseSections() = default;
  virtual ~CCollapseSections();
  CCollapseSections(const CCollapseSections &) = delete;
  CCollapseSections &operator=(const CCollapseSections &) = delete;

  // The window whose messages the sections handle; its creation defaults apply at once.
  void AttachWindow(HWND hwnd);
  HWND GetWindow() const { return m_hwnd; }
  bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT &result);

  int AddSection(HWND content, const wchar_t *title, int image, COLORREF textColour);
  bool RemoveSection(HWND content);
  void DeleteAllSections();
  int GetSectionCount() const { return static_cast<int>(m_sections.size()); }
  const CCollapseSection *GetSection(int index) const;
  bool IsSectionEnabled(int index) const;
  bool IsSectionExpanded(int index) const;
  void EnableSection(int index, bool enable);
  bool ExpandSection(int index, bool expand, bool animate);
  RECT GetSectionRect(int index, bool withHeader) const;
  // The header band that a click toggles (the glyph strip with kCollapseGlyphToggles).
  RECT GetHeaderHitRect(int index) const;
  void LoadGlyphs(UINT collapsedId, UINT expandedId);
  void RecalcMetrics();
  void LayoutSections();
  void UpdateScrollBar();

  DWORD GetFlags() const { return m_flags; }
  void SetFlags(DWORD flags) { m_flags = flags; }
  void SetBackgroundColour(COLORREF colour);
  COLORREF GetBackgroundColour() const { return m_background; }
  int GetHotSection() const { return m_hot; }
  int GetHeaderHeight() const { return m_headerHeight; }
  int GetHeaderHeightWithImage() const { return m_headerHeightImage; }
  int GetMarginX() const { return m_marginX; }
  int GetMarginY() const { return m_marginY; }
  unsigned GetAnimationDuration() const { return m_duration; }
  void SetAnimationDuration(unsigned milliseconds) { m_duration = milliseconds; }
  void SetImageLists(HIMAGELIST images, HIMAGELIST disabled);

  // The eased height of an animating section: a half cosine from 0 to the full height.
  static int EasedHeight(int fullHeight, DWORD remaining, unsigned duration, bool expanding);

private:
  void SetDefaults();
  void Notify(int code);
  void OnAnimationTimer();
  void OnHeaderClick(POINT point);
  void OnActivateContent();
  void OnVScroll(int request);
  void Paint(HDC dc, const RECT &area);
  void RenderHeader(HDC target, CCollapseSection &section, int index, const RECT &band);
  void ClearHeaderImages();

  HWND m_hwnd = nullptr;
  std::vector<CCollapseSection> m_sections;
  int m_hot = -1;
  DWORD m_flags = 0;
  COLORREF m_background = 0xD3C7C3;
  COLORREF m_text = 0x800000;
  COLORREF m_disabledText = 0x787878;
  COLORREF m_hotText = 0xFFFFFF;
  COLORREF m_headerFill = 0xFFFFFF;
  COLORREF m_headerBorder = 0xE0D7D6;
  COLORREF m_disabledFill = 0xF5F5F5;
  COLORREF m_disabledBorder = 0xB8B8B8;
  COLORREF m_hotFill = 0xF5782D;
  COLORREF m_hotBorder = 0x808080;
  COLORREF m_contentFrame = 0x000000;
  int m_cornerRadius = 10;
  HICON m_expandedGlyph = nullptr;
  HICON m_collapsedGlyph = nullptr;
  bool m_ownsGlyphs = false;
  HIMAGELIST m_images = nullptr;
  HIMAGELIST m_disabledImages = nullptr;
  int m_marginX = 10;
  int m_marginY = 12;
  int m_spacing = 8;
  int m_headerHeightImage = 12;
  int m_headerHeight = 12;
  int m_lastWidth = 0;
  int m_lastHeight = 0;
  unsigned m_duration = 250;
  UINT m_wheelMessage = 0;
};

} // namespace aur::frames

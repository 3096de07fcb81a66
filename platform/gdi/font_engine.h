// Realised fonts: a LOGFONT matched to a font file through fontconfig and rendered with
// FreeType. The Windows faces the programs ask for map to Liberation Sans (the dialog and GUI
// faces, with DejaVu Sans for the characters it lacks) or DejaVu; text metrics follow the
// rules GDI applies to TrueType fonts, and advances are whole pixels, so measuring and
// drawing always agree.
#pragma once

#include "windows.h"

struct FT_FaceRec_;

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace aur::platform::gdi {

struct FontMetrics
{
  int height{0};
  int ascent{0};
  int descent{0};
  int internalLeading{0};
  int externalLeading{0};
  int aveCharWidth{0};
  int maxCharWidth{0};
  int weight{FW_NORMAL};
  int emHeight{0};
  // Below the baseline (positive down): the top of the underline.
  int underlineOffset{1};
  int underlineThickness{1};
  // Above the baseline: the top of the strike-out line.
  int strikeoutOffset{0};
  int strikeoutThickness{1};
  bool italic{false};
  bool underline{false};
  bool strikeOut{false};
  bool fixedPitch{false};
  BYTE charSet{ANSI_CHARSET};
  BYTE family{FF_SWISS};
  std::wstring faceName;
};

struct Glyph
{
  int advance{0};
  // The bitmap's offset from the pen position: left to the right, top above the baseline.
  int left{0};
  int top{0};
  int width{0};
  int height{0};
  // One coverage byte per pixel, row by row (0 to 255).
  std::vector<uint8_t> coverage;
};

class FontInstance
{
public:
  // Null only when no font file can be found at all.
  static std::shared_ptr<FontInstance> Realise(const LOGFONTW &lf);

  ~FontInstance();
  FontInstance(const FontInstance &) = delete;
  FontInstance &operator=(const FontInstance &) = delete;

  const FontMetrics &Metrics() const { return m_metrics; }

  // The glyph of each UTF-16 unit: a surrogate pair's glyph goes with its second unit and its
  // first unit gets null. The glyphs live as long as the instance.
  void Glyphs(std::wstring_view text, std::vector<const Glyph *> &out);
  // The advance of each unit (0 for the first unit of a pair).
  void Advances(std::wstring_view text, std::vector<int> &out);

private:
  struct Impl;
  explicit FontInstance(std::unique_ptr<Impl> impl);
  const Glyph *GlyphLocked(char32_t codePoint);
  // The face of the characters this one lacks; null when there is none.
  ::FT_FaceRec_ *FallbackFaceLocked();

  std::unique_ptr<Impl> m_impl;
  FontMetrics m_metrics;
};

// A font family installed here and the styles it has (what fontconfig lists of its scalable
// fonts, by their first family name).
struct FontFamilyStyle
{
  std::wstring name; // "Bold Italic"
  int weight{FW_NORMAL};
  bool italic{false};
};
struct FontFamilyInfo
{
  std::wstring name;
  bool fixedPitch{false};
  std::vector<FontFamilyStyle> styles; // regular first, then by weight and slant
};
// Sorted by name; read once and kept.
const std::vector<FontFamilyInfo> &InstalledFontFamilies();

// The family a Windows face name stands for here ("Tahoma" -> "DejaVu Sans"); empty names go
// by pitch and family.
std::string MapFaceName(std::wstring_view face, BYTE pitchAndFamily);

} // namespace aur::platform::gdi

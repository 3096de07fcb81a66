/*
 * Turns a LOGFONT into a sized FreeType face with GDI-style metrics, and characters into cached
 * coverage bitmaps. Realise maps the face name to a family, lets fontconfig pick a file, derives
 * the pixel sizes from that file's design metrics and returns a shared instance from a cache.
 * Glyphs renders a character on first request, borrowing from a second face where the first lacks
 * it, and Advances takes its widths from those same glyphs. The lock is not recursive: the public
 * functions that reach the two libraries take it, while ChooseFace and the methods named Locked
 * expect it to be held already.
 */
#include "font_engine.h"

#include "platform/kernel/utf.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>

namespace aur::platform::gdi {

namespace {

// FreeType and fontconfig are used under this one lock: faces are not safe to share between
// threads, and drawing holds it only for the glyph look-up of one string.
std::mutex &EngineLock()
{
  // Allocated and never freed, so the mutex outlives static destructors and an instance released
  // during exit can still lock it.
  static std::mutex *lock = new std::mutex;
  return *lock;
}

FT_Library Library()
{
  // A failed start is remembered as null and not tried again; Realise and FallbackFaceLocked both
  // test for it.
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0)
      lib = nullptr;
    return lib;
  }();
  return library;
}

// The file that answers a request, and which traits the file lacks and GlyphLocked must imitate.
struct FaceChoice
{
  std::string file;
  int index{0};
  bool syntheticBold{false};
  bool syntheticItalic{false};
};

// The request as asked for, not the outcome, so a repeated request skips the fontconfig match.
struct FaceKey
{
  std::string family;
  bool bold;
  bool italic;
  bool operator<(const FaceKey &o) const
  {
    return std::tie(family, bold, italic) < std::tie(o.family, o.bold, o.italic);
  }
};

// With the engine lock held.
bool ChooseFace(const std::string &family, bool bold, bool italic, FaceChoice &out)
{
  // Successful matches alone are stored; a failed one leaves out untouched and is tried again on
  // the next call.
  static std::map<FaceKey, FaceChoice> *cache = new std::map<FaceKey, FaceChoice>;
  const FaceKey key{family, bold, italic};
  if (auto it = cache->find(key); it != cache->end()) {
    out = it->second;
    return true;
  }
  static bool initialised = FcInit() == FcTrue;
  if (!initialised)
    return false;
  FcPattern *pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_OBLIQUE : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Both substitutions must run before FcFontMatch: the first applies the configured aliases and
  // rules, the second fills in the properties still unset.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // The match is the nearest font, not necessarily the family asked for, which is why weight and
  // slant are read back below.
  FcPattern *match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match)
    return false;
  FcChar8 *file = nullptr;
  int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
  bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
  if (ok) {
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    // The string belongs to the match pattern, so it is copied before FcPatternDestroy releases
    // it.
    out.file = reinterpret_cast<const char *>(file);
    out.index = index;
    // Emboldening is imitated only when bold was wanted and the file is lighter than demibold. A
    // request for bold answered by a regular file sets the flag; one answered by a demibold file
    // does not, as it would come out too heavy.
    out.syntheticBold = bold && weight < FC_WEIGHT_DEMIBOLD;
    out.syntheticItalic = italic && slant == FC_SLANT_ROMAN;
    (*cache)[key] = out;
  }
  FcPatternDestroy(match);
  return ok;
}

// What tells one realised font from another. The order of the fields in the comparison has no
// meaning, but both tie lists must name them in the same order.
struct InstanceKey
{
  std::string file;
  int index;
  int emX;
  int emY;
  bool boldSynth;
  bool italicSynth;
  bool mono;
  bool underline;
  bool strikeOut;
  int weight;
  bool italic;
  std::wstring faceName;
  bool operator<(const InstanceKey &o) const
  {
    return std::tie(file, index, emX, emY, boldSynth, italicSynth, mono, underline, strikeOut, weight, italic,
                    faceName) < std::tie(o.file, o.index, o.emX, o.emY, o.boldSynth, o.italicSynth, o.mono,
                                         o.underline, o.strikeOut, o.weight, o.italic, o.faceName);
  }
};

// Converts font units to whole pixels, where scale is em pixels over units per em. With 1000 units
// at 11/2048 the product is 5.37, giving 5; halves round away from zero.
int RoundScaled(double units, double scale)
{
  return static_cast<int>(std::lround(units * scale));
}

} // namespace

const std::vector<FontFamilyInfo> &InstalledFontFamilies()
{
  // Built once, on the first call. The builder takes the engine lock itself, so calling this
  // function with that lock held would deadlock.
  static const std::vector<FontFamilyInfo> *families = [] {
    auto *out = new std::vector<FontFamilyInfo>;
    std::lock_guard<std::mutex> guard(EngineLock());
    if (FcInit() != FcTrue)
      return out;
    FcPattern *pattern = FcPatternCreate();
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcObjectSet *objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_WEIGHT, FC_SLANT, FC_SPACING, nullptr);
    FcFontSet *set = FcFontList(nullptr, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    // Fontconfig lists fonts one by one; the map gathers them by family and hands them back in
    // name order.
    std::map<std::wstring, FontFamilyInfo> byName;
    for (int i = 0; set && i < set->nfont; ++i) {
      FcChar8 *family = nullptr;
      if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch || !family)
        continue;
      const std::wstring name = Utf8ToUtf16(reinterpret_cast<const char *>(family));
      // A name must fit lfFaceName with its terminator, or a program could not ask for the family
      // by the name it was given. Longer names are left out rather than cut.
      if (name.empty() || name.size() >= LF_FACESIZE)
        continue;
      int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, spacing = FC_PROPORTIONAL;
      FcPatternGetInteger(set->fonts[i], FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(set->fonts[i], FC_SLANT, 0, &slant);
      FcPatternGetInteger(set->fonts[i], FC_SPACING, 0, &spacing);
      FontFamilyInfo &info = byName[name];
      info.name = name;
      info.fixedPitch = spacing == FC_MONO;
      FontFamilyStyle style;
      // Fontconfig has its own weight scale, so its regular 80 becomes 400 and its bold 200
      // becomes 700, the values LOGFONT uses.
      style.weight = static_cast<int>(std::lround(FcWeightToOpenTypeDouble(weight)));
      style.italic = slant != FC_SLANT_ROMAN;
      FcChar8 *styleName = nullptr;
      if (FcPatternGetString(set->fonts[i], FC_STYLE, 0, &styleName) == FcResultMatch && styleName)
        style.name = Utf8ToUtf16(reinterpret_cast<const char *>(styleName));
      // Styles are told apart by weight and slant alone. A condensed face with the same weight and
      // slant as one already listed is therefore dropped, and the first one listed keeps its style
      // name.
      const bool known = std::any_of(info.styles.begin(), info.styles.end(), [&](const FontFamilyStyle &s) {
        return s.weight == style.weight && s.italic == style.italic;
      });
      if (!known)
        info.styles.push_back(style);
    }
    if (set)
      FcFontSetDestroy(set);
    for (auto &[name, info] : byName) {
      std::sort(info.styles.begin(), info.styles.end(),
                [](const FontFamilyStyle &a, const FontFamilyStyle &b) {
                  const auto rank = [](const FontFamilyStyle &s) {
                    // The leading false puts the regular style first: upright 400 ranks (false,
                    // 400, false), ahead of upright 300 at (true, 300, false). EnumFontFamiliesExW
                    // relies on this when it reports just the first style of a family.
                    return std::make_tuple(s.weight != FW_NORMAL || s.italic, s.weight, s.italic);
                  };
                  return rank(a) < rank(b);
                });
      out->push_back(std::move(info));
    }
    return out;
  }();
  return *families;
}

std::string MapFaceName(std::wstring_view face, BYTE pitchAndFamily)
{
  static const struct
  {
    const wchar_t *name;
    const char *family;
  } kMap[] = {
      // The dialog and GUI faces: Liberation Sans keeps the classic dialog base units (6 pixels
      // a character at 8 points, where DejaVu Sans gives 7); DejaVu fills in what it lacks.
      {L"MS Shell Dlg", "Liberation Sans"},
      {L"MS Shell Dlg 2", "Liberation Sans"},
      {L"Tahoma", "Liberation Sans"},
      {L"Segoe UI", "Liberation Sans"},
      {L"MS Sans Serif", "Liberation Sans"},
      {L"Microsoft Sans Serif", "Liberation Sans"},
      {L"Arial", "Liberation Sans"},
      {L"Verdana", "DejaVu Sans"},
      {L"System", "DejaVu Sans"},
      {L"Courier New", "DejaVu Sans Mono"},
      {L"Courier", "DejaVu Sans Mono"},
      {L"Consolas", "DejaVu Sans Mono"},
      {L"Lucida Console", "DejaVu Sans Mono"},
      {L"Fixedsys", "DejaVu Sans Mono"},
      {L"Terminal", "DejaVu Sans Mono"},
      {L"Times New Roman", "DejaVu Serif"},
  };
  if (!face.empty()) {
    for (const auto &m : kMap)
      if (CompareNoCase(face, m.name) == 0)
        return m.family;
    return Utf16ToUtf8(face);
  }
  if ((pitchAndFamily & 0x03) == FIXED_PITCH || (pitchAndFamily & 0xF0) == FF_MODERN)
    return "DejaVu Sans Mono";
  if ((pitchAndFamily & 0xF0) == FF_ROMAN)
    return "DejaVu Serif";
  return "DejaVu Sans";
}

namespace {

// A stand-in takes the vertical metrics of the face it stands for, so that text cells (and the
// dialog base units that follow them) come out as tall as with the original: Tahoma's and MS
// Sans Serif's 8-point cell is 13 pixels, where Liberation Sans's own would be 12. The values are
// Tahoma's usWinAscent and usWinDescent over its 2048 units per em.
bool StandInCell(std::wstring_view face, const std::string &family, double &ascent, double &descent)
{
  // Arial and Segoe UI also map to Liberation Sans but are not in this list, so they keep the
  // metrics of the file.
  static const wchar_t *const kTahomaCell[] = {L"MS Shell Dlg", L"MS Shell Dlg 2", L"Tahoma",
                                               L"MS Sans Serif", L"Microsoft Sans Serif"};
  if (family != "Liberation Sans")
    return false;
  for (const wchar_t *name : kTahomaCell)
    if (CompareNoCase(face, name) == 0) {
      ascent = 2049.0 / 2048.0;
      descent = 423.0 / 2048.0;
      return true;
    }
  return false;
}

} // namespace

struct FontInstance::Impl
{
  // Owned by this instance alone, because the pixel size is part of the face's state.
  FT_Face face{nullptr};
  // DejaVu Sans at the same size, for the characters the face lacks (opened on first need).
  FT_Face fallback{nullptr};
  // Set before the first attempt, so a fallback that failed to open is not looked for again at
  // each absent character.
  bool fallbackTried{false};
  bool isDejaVu{false};
  // The style the program asked for, kept to choose a fallback in the same style.
  bool bold{false};
  bool italic{false};
  FT_UInt emX{0}, emY{0};
  bool boldSynth{false};
  bool italicSynth{false};
  bool mono{false};
  // Holding glyphs by pointer keeps their addresses fixed when the table rehashes, which callers
  // of Glyphs depend on.
  std::unordered_map<char32_t, std::unique_ptr<Glyph>> glyphs;
};

FontInstance::FontInstance(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

FontInstance::~FontInstance()
{
  // The last reference must not be dropped while the lock is held. The cache in Realise keeps a
  // reference to each instance it has stored and removes none, so callers letting go do not
  // normally lead here.
  std::lock_guard<std::mutex> guard(EngineLock());
  if (m_impl->face)
    FT_Done_Face(m_impl->face);
  if (m_impl->fallback)
    FT_Done_Face(m_impl->fallback);
}

std::shared_ptr<FontInstance> FontInstance::Realise(const LOGFONTW &lf)
{
  // A name that fills the whole array has no terminator, so the search stops at LF_FACESIZE.
  std::wstring faceName(lf.lfFaceName, std::find(lf.lfFaceName, lf.lfFaceName + LF_FACESIZE, L'\0'));
  const std::string family = MapFaceName(faceName, lf.lfPitchAndFamily);
  // A weight of 600 asks for the bold file and 500 for the regular one; 0, meaning no preference,
  // counts as regular.
  const bool bold = lf.lfWeight > 550;
  const bool italic = lf.lfItalic != 0;

  std::lock_guard<std::mutex> guard(EngineLock());
  FT_Library library = Library();
  if (!library)
    return nullptr;
  FaceChoice choice;
  if (!ChooseFace(family, bold, italic, choice) && !ChooseFace("DejaVu Sans", bold, italic, choice))
    return nullptr;

  // The design metrics decide the pixel sizes; a face per file keeps them at hand.
  static std::map<std::pair<std::string, int>, FT_Face> *designFaces =
      new std::map<std::pair<std::string, int>, FT_Face>;
  // A reference into the map, so FT_New_Face stores the opened face straight into the cache. On
  // failure the entry goes back to null and a later call tries again.
  FT_Face &face = (*designFaces)[{choice.file, choice.index}];
  if (!face && FT_New_Face(library, choice.file.c_str(), choice.index, &face) != 0) {
    face = nullptr;
    return nullptr;
  }
  // The table is absent in some font formats, and FreeType marks an unusable one with version
  // 0xFFFF; the face's general metrics then stand. The descender is negative below the baseline,
  // while winDescent counts downwards as positive.
  const TT_OS2 *os2 = static_cast<const TT_OS2 *>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const double upem = face->units_per_EM ? face->units_per_EM : 2048;
  double winAscent = face->ascender, winDescent = -face->descender;
  double avgWidth = upem / 2;
  double strikePos = upem * 0.26, strikeSize = upem * 0.05;
  if (os2 && os2->version != 0xFFFF) {
    winAscent = os2->usWinAscent;
    winDescent = os2->usWinDescent;
    avgWidth = os2->xAvgCharWidth;
    strikePos = os2->yStrikeoutPosition;
    strikeSize = os2->yStrikeoutSize;
  }
  // The sum is a divisor when a cell height is given, so it must be positive.
  if (winAscent + winDescent <= 0) {
    winAscent = upem * 0.8;
    winDescent = upem * 0.2;
  }
  // The file is checked as well as the family, because fontconfig may have answered with another
  // font, whose glyphs would not suit this cell.
  if (double a, d;
      StandInCell(faceName, family, a, d) && choice.file.find("Liberation") != std::string::npos) {
    winAscent = a * upem;
    winDescent = d * upem;
  }

  FontMetrics m;
  int emY = 0;
  // A negative height is the em size. With the Tahoma cell, -11 gives an ascent of 11.005 and a
  // descent of 2.27, rounded to 11 and 2: a cell of 13 pixels.
  if (lf.lfHeight < 0) {
    emY = -lf.lfHeight;
    const double scale = emY / upem;
    m.ascent = RoundScaled(winAscent, scale);
    m.descent = RoundScaled(winDescent, scale);
  } else {
    // A positive height is the cell; zero asks for the default size.
    const int cell = lf.lfHeight > 0 ? lf.lfHeight : 16;
    // Works back from cell to em. A Tahoma cell of 13 gives 13 * 2048 / 2472 = 10.77, so an em of
    // 11, and an ascent of 10.78, so 11. The descent takes the remaining 2, which makes the two
    // add up to exactly the height asked for.
    emY = std::max(1, static_cast<int>(std::lround(cell * upem / (winAscent + winDescent))));
    m.ascent = static_cast<int>(std::lround(cell * winAscent / (winAscent + winDescent)));
    m.descent = cell - m.ascent;
  }
  emY = std::clamp(emY, 1, 2000);
  m.height = m.ascent + m.descent;
  m.emHeight = emY;
  m.internalLeading = m.height - emY;
  const double scaleY = emY / upem;
  const int naturalAverage = std::max(1, RoundScaled(avgWidth, scaleY));
  int emX = emY;
  // A width asks for an average character width, so the horizontal em is stretched by the ratio to
  // the natural one. At an em of 16 with a natural average of 8, a width of 10 gives 20. Zero
  // leaves both ems equal.
  if (lf.lfWidth > 0)
    emX = std::clamp(
        static_cast<int>(std::lround(static_cast<double>(emY) * std::abs(lf.lfWidth) / naturalAverage)), 1,
        4000);
  const double scaleX = emX / upem;
  const double lineGap = face->height - (face->ascender - face->descender);
  // The part of the line gap that the Windows cell has not already used up. A gap of 100 units
  // with a cell 60 units taller than ascender to descender leaves 40; a negative remainder becomes
  // 0.
  m.externalLeading = std::max(
      0, RoundScaled(lineGap - ((winAscent + winDescent) - (face->ascender - face->descender)), scaleY));
  m.aveCharWidth = std::max(1, RoundScaled(avgWidth, scaleX));
  m.maxCharWidth = std::max(1, RoundScaled(face->bbox.xMax - face->bbox.xMin, scaleX));
  m.weight = lf.lfWeight ? static_cast<int>(lf.lfWeight) : FW_NORMAL;
  m.italic = italic;
  m.underline = lf.lfUnderline != 0;
  m.strikeOut = lf.lfStrikeOut != 0;
  m.fixedPitch = FT_IS_FIXED_WIDTH(face);
  m.charSet = lf.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : lf.lfCharSet;
  // Judged by the name of the mapped family, not by the matched file.
  m.family = family.find("Mono") != std::string::npos    ? FF_MODERN
             : family.find("Serif") != std::string::npos ? FF_ROMAN
                                                         : FF_SWISS;
  // FreeType gives positions below the baseline as negative, while the metrics count them
  // downwards as positive.
  m.underlineOffset = std::max(1, RoundScaled(-face->underline_position, scaleY));
  m.underlineThickness = std::max(1, RoundScaled(face->underline_thickness, scaleY));
  m.strikeoutThickness = std::max(1, RoundScaled(strikeSize, scaleY));
  m.strikeoutOffset = std::max(1, RoundScaled(strikePos, scaleY));
  m.faceName =
      faceName.empty() ? Utf8ToUtf16(face->family_name ? face->family_name : "DejaVu Sans") : faceName;

  const bool mono = lf.lfQuality == NONANTIALIASED_QUALITY;
  static std::map<InstanceKey, std::shared_ptr<FontInstance>> *instances =
      new std::map<InstanceKey, std::shared_ptr<FontInstance>>;
  // Underline, strike-out, weight and name leave the face's size alone but are held in the
  // instance's metrics, so fonts differing in them cannot share an instance. The weight is already
  // normalised, so 0 and 400 meet in one entry.
  const InstanceKey key{choice.file,
                        choice.index,
                        emX,
                        emY,
                        choice.syntheticBold,
                        choice.syntheticItalic,
                        mono,
                        m.underline,
                        m.strikeOut,
                        m.weight,
                        m.italic,
                        m.faceName};
  if (auto it = instances->find(key); it != instances->end())
    return it->second;
  // A new face is opened because the one in designFaces is shared by all sizes of the file.
  FT_Face sized = nullptr;
  if (FT_New_Face(library, choice.file.c_str(), choice.index, &sized) != 0)
    return nullptr;
  if (FT_Set_Pixel_Sizes(sized, static_cast<FT_UInt>(emX), static_cast<FT_UInt>(emY)) != 0) {
    FT_Done_Face(sized);
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->face = sized;
  impl->boldSynth = choice.syntheticBold;
  impl->italicSynth = choice.syntheticItalic;
  impl->mono = mono;
  // Such a face is not given DejaVu Sans as a fallback.
  impl->isDejaVu = family.rfind("DejaVu", 0) == 0 || choice.file.find("DejaVu") != std::string::npos;
  impl->bold = bold;
  impl->italic = italic;
  impl->emX = static_cast<FT_UInt>(emX);
  impl->emY = static_cast<FT_UInt>(emY);
  std::shared_ptr<FontInstance> instance(new FontInstance(std::move(impl)));
  instance->m_metrics = m;
  (*instances)[key] = instance;
  return instance;
}

// Opens the fallback at the same pixel sizes as the main face, so borrowed characters match the
// rest of the text. A null result is lasting for this instance.
FT_Face FontInstance::FallbackFaceLocked()
{
  if (m_impl->fallbackTried)
    return m_impl->fallback;
  m_impl->fallbackTried = true;
  FaceChoice choice;
  FT_Library library = Library();
  if (!library || !ChooseFace("DejaVu Sans", m_impl->bold, m_impl->italic, choice))
    return nullptr;
  FT_Face face = nullptr;
  if (FT_New_Face(library, choice.file.c_str(), choice.index, &face) != 0)
    return nullptr;
  if (FT_Set_Pixel_Sizes(face, m_impl->emX, m_impl->emY) != 0) {
    FT_Done_Face(face);
    return nullptr;
  }
  m_impl->fallback = face;
  return face;
}

// Looks a character up in the cache or renders it. What comes of the attempt is stored even when
// loading fails, as an empty glyph with no advance, so the result is never null.
const Glyph *FontInstance::GlyphLocked(char32_t codePoint)
{
  auto it = m_impl->glyphs.find(codePoint);
  if (it != m_impl->glyphs.end())
    return it->second.get();
  auto glyph = std::make_unique<Glyph>();
  FT_Face face = m_impl->face;
  // Control characters take no room, as in GDI's TrueType fonts.
  if (codePoint >= 0x20 && codePoint != 0x7F) {
    FT_UInt index = FT_Get_Char_Index(face, codePoint);
    // Index 0 means the face has no such character. If the fallback lacks it too, index 0 stays
    // and the main face's own missing-character glyph is drawn.
    if (index == 0 && !m_impl->isDejaVu) {
      if (FT_Face fallback = FallbackFaceLocked()) {
        if (FT_UInt other = FT_Get_Char_Index(fallback, codePoint)) {
          face = fallback;
          index = other;
        }
      }
    }
    const FT_Int32 flags = m_impl->mono ? (FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) : FT_LOAD_DEFAULT;
    if (FT_Load_Glyph(face, index, flags) == 0) {
      FT_GlyphSlot slot = face->glyph;
      // Both effects reshape the outline, so they come before rendering, and before the advance is
      // read because emboldening may widen it.
      if (m_impl->boldSynth)
        FT_GlyphSlot_Embolden(slot);
      if (m_impl->italicSynth)
        FT_GlyphSlot_Oblique(slot);
      // The advance is in 64ths of a pixel and is rounded to the nearest: 480, or 7.5 pixels,
      // becomes 512 >> 6 = 8. It is set before rendering, so a glyph that fails to render still
      // takes its room.
      glyph->advance = static_cast<int>((slot->advance.x + 32) >> 6);
      if (FT_Render_Glyph(slot, m_impl->mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) == 0) {
        const FT_Bitmap &bm = slot->bitmap;
        glyph->left = slot->bitmap_left;
        glyph->top = slot->bitmap_top;
        glyph->width = static_cast<int>(bm.width);
        glyph->height = static_cast<int>(bm.rows);
        glyph->coverage.resize(static_cast<size_t>(glyph->width) * glyph->height);
        for (int y = 0; y < glyph->height; ++y) {
          // Source rows are pitch bytes apart, which can be more than the width, while the
          // coverage rows are packed without padding.
          const unsigned char *src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
          uint8_t *dst = glyph->coverage.data() + static_cast<size_t>(y) * glyph->width;
          for (int x = 0; x < glyph->width; ++x) {
            if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
              dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            else
              dst[x] = src[x];
          }
        }
      }
    }
  }
  // Taken before the move below empties the owning pointer.
  const Glyph *out = glyph.get();
  m_impl->glyphs.emplace(codePoint, std::move(glyph));
  return out;
}

// Takes the lock once for the whole string, so the lookup of one text is not interleaved with
// others.
void FontInstance::Glyphs(std::wstring_view text, std::vector<const Glyph *> &out)
{
  out.assign(text.size(), nullptr);
  std::lock_guard<std::mutex> guard(EngineLock());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = static_cast<char32_t>(text[i]) & 0xFFFF;
    // A high unit pairs up only when a low one follows it; otherwise it is looked up by its own
    // value, so broken text still gives one entry per unit.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
      const char32_t low = static_cast<char32_t>(text[i + 1]) & 0xFFFF;
      if (low >= 0xDC00 && low < 0xE000) {
        // For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = U+1F600. Slot i keeps its null
        // from the assign above.
        out[i + 1] = GlyphLocked(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    out[i] = GlyphLocked(c);
  }
}

void FontInstance::Advances(std::wstring_view text, std::vector<int> &out)
{
  // The lock is already released when the advances are read, which works because a glyph no longer
  // changes once it is in the cache.
  std::vector<const Glyph *> glyphs;
  Glyphs(text, glyphs);
  out.resize(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    out[i] = glyphs[i] ? glyphs[i]->advance : 0;
}

} // namespace aur::platform::gdi

#if defined(__SANITIZE_ADDRESS__)
// GCC defines this macro and Clang answers through __has_feature. That test is nested, since a
// preprocessor without __has_feature could not parse the call in the #elif itself.
#define AUR_GDI_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define AUR_GDI_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef AUR_GDI_ADDRESS_SANITIZER
// Fontconfig loses a few bytes of its own while it parses its configuration, and a shared
// library may keep what it allocates while the loader initialises it (glib, under the media
// framework, does); they are not ours to free, so sanitizer builds do not report them.
extern "C" const char *__lsan_default_suppressions()
{
  // LeakSanitizer calls this function by name and ignores leaks whose stack matches one of the
  // patterns, one to a line.
  return "leak:libfontconfig.so\n"
         "leak:_dl_init\n";
}
#endif

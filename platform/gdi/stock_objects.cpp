/*
 * Creates the stock objects and the system colour brushes and hands them out by index. Each set is
 * a table built on the first call that needs it, registered through InsertStockObject and never
 * freed, so its handles stay good until the process ends. StockObject gives the shared object and
 * SystemColourBrush a bare handle; the two exported functions are thin wrappers round them.
 */
#include "stock_objects.h"

#include "font.h"
#include "pen_brush.h"
#include "pixel_surface.h"

#include <array>
#include <cstring>
#include <mutex>

namespace aur::platform::gdi {

namespace {

class Palette : public GdiObject
{
public:
  Palette() : GdiObject(OBJ_PAL) {}
  std::vector<RGBQUAD> entries;
  // A null buffer asks for the size needed, and a buffer shorter than a WORD gets 0 and is left
  // alone. Otherwise the number of entries is written, not the colours: 20 for the default
  // palette. The copy through memcpy needs no alignment from the caller's buffer.
  int Describe(int size, void *buffer) const override
  {
    if (!buffer)
      return sizeof(WORD);
    if (size < static_cast<int>(sizeof(WORD)))
      return 0;
    const WORD count = static_cast<WORD>(entries.size());
    std::memcpy(buffer, &count, sizeof(count));
    return sizeof(WORD);
  }
};

std::shared_ptr<GdiObject> SolidStockBrush(COLORREF colour)
{
  auto b = std::make_shared<Brush>();
  b->log = LOGBRUSH{BS_SOLID, colour, 0};
  return b;
}

std::shared_ptr<GdiObject> StockPen(int style, COLORREF colour)
{
  auto p = std::make_shared<Pen>(false);
  p->style = static_cast<DWORD>(style);
  p->colour = colour;
  return p;
}

std::shared_ptr<GdiObject> StockFont(LONG height, LONG weight, const wchar_t *face, BYTE pitch)
{
  // Zeroed first, so that the face name stays terminated when wcsncpy stops at LF_FACESIZE - 1
  // characters. A positive height means the cell height and a negative one the character height.
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfCharSet = ANSI_CHARSET;
  lf.lfPitchAndFamily = pitch;
  wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return std::make_shared<Font>(lf);
}

// Slots are addressed by the stock constants themselves. Index 9 belongs to no stock object and
// stays null, hence the test before InsertStockObject.
struct StockTable
{
  std::array<std::shared_ptr<GdiObject>, STOCK_LAST + 1> objects;

  StockTable()
  {
    objects[WHITE_BRUSH] = SolidStockBrush(RGB(255, 255, 255));
    objects[LTGRAY_BRUSH] = SolidStockBrush(RGB(192, 192, 192));
    objects[GRAY_BRUSH] = SolidStockBrush(RGB(128, 128, 128));
    objects[DKGRAY_BRUSH] = SolidStockBrush(RGB(64, 64, 64));
    objects[BLACK_BRUSH] = SolidStockBrush(RGB(0, 0, 0));
    auto hollow = std::make_shared<Brush>();
    hollow->log = LOGBRUSH{BS_NULL, 0, 0};
    objects[NULL_BRUSH] = hollow;
    objects[WHITE_PEN] = StockPen(PS_SOLID, RGB(255, 255, 255));
    objects[BLACK_PEN] = StockPen(PS_SOLID, RGB(0, 0, 0));
    objects[NULL_PEN] = StockPen(PS_NULL, 0);
    objects[OEM_FIXED_FONT] = StockFont(12, FW_NORMAL, L"Terminal", FIXED_PITCH | FF_MODERN);
    objects[ANSI_FIXED_FONT] = StockFont(12, FW_NORMAL, L"Courier", FIXED_PITCH | FF_MODERN);
    objects[ANSI_VAR_FONT] = StockFont(-11, FW_NORMAL, L"MS Sans Serif", VARIABLE_PITCH | FF_SWISS);
    objects[SYSTEM_FONT] = StockFont(16, FW_BOLD, L"System", VARIABLE_PITCH | FF_SWISS);
    objects[DEVICE_DEFAULT_FONT] = StockFont(16, FW_BOLD, L"System", VARIABLE_PITCH | FF_SWISS);
    auto palette = std::make_shared<Palette>();
    palette->entries.resize(20);
    objects[DEFAULT_PALETTE] = palette;
    objects[SYSTEM_FIXED_FONT] = StockFont(15, FW_NORMAL, L"Fixedsys", FIXED_PITCH | FF_MODERN);
    objects[DEFAULT_GUI_FONT] = StockFont(-11, FW_NORMAL, L"MS Shell Dlg", VARIABLE_PITCH | FF_SWISS);
    auto dcBrush = std::make_shared<Brush>();
    dcBrush->log = LOGBRUSH{BS_SOLID, RGB(255, 255, 255), 0};
    // This flag is what sets the object apart from WHITE_BRUSH, whose LOGBRUSH is the same solid
    // white.
    dcBrush->dcBrush = true;
    objects[DC_BRUSH] = dcBrush;
    auto dcPen = std::make_shared<Pen>(false);
    dcPen->dcPen = true;
    objects[DC_PEN] = dcPen;
    for (auto &o : objects)
      if (o)
        InsertStockObject(o);
  }
};

} // namespace

std::shared_ptr<GdiObject> StockObject(int index)
{
  // Initialised once even when several threads arrive together, as the language guarantees for
  // local statics. Being a heap object that is never deleted, the table is not torn down with the
  // other statics at exit.
  static StockTable *table = new StockTable;
  if (index < 0 || index > STOCK_LAST)
    return nullptr;
  return table->objects[static_cast<size_t>(index)];
}

HBRUSH SystemColourBrush(int index)
{
  constexpr int kColours = COLOR_MENUBAR + 1;
  if (index < 0 || index >= kColours)
    return nullptr;
  // Colours are read from GetSysColor while the table is built, on the first call with a valid
  // index. Only handles are stored, so the brushes rely on InsertStockObject to keep them alive
  // once b goes out of scope.
  static std::array<HBRUSH, kColours> *brushes = [] {
    auto *out = new std::array<HBRUSH, kColours>;
    for (int i = 0; i < kColours; ++i) {
      auto b = std::make_shared<Brush>();
      b->log = LOGBRUSH{BS_SOLID, GetSysColor(i), 0};
      (*out)[static_cast<size_t>(i)] = static_cast<HBRUSH>(InsertStockObject(b));
    }
    return out;
  }();
  return (*brushes)[static_cast<size_t>(index)];
}

} // namespace aur::platform::gdi

extern "C" HGDIOBJ WINAPI GetStockObject(int i)
{
  // Covers both ways of getting no object: an index out of range and the unused slot 9.
  std::shared_ptr<aur::platform::gdi::GdiObject> o = aur::platform::gdi::StockObject(i);
  return o ? o->Handle() : nullptr;
}

extern "C" HBRUSH WINAPI GetSysColorBrush(int nIndex)
{
  return aur::platform::gdi::SystemColourBrush(nIndex);
}

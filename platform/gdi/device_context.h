// Device contexts. A memory DC draws into the bitmap selected into it; a window DC draws into
// the surface of its top-level window, offset by the window's origin in that surface and
// clipped to the part of the window that is visible; display and information DCs have no
// pixels. Programs see the device coordinates of the DC; its origin and visible region are in
// the coordinates of the surface.
#pragma once

#include "platform/gdi/printers.h"
#include "bitmap.h"
#include "font.h"
#include "gdi_object.h"
#include "pen_brush.h"
#include "raster.h"
#include "region.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace aur::platform::gdi {

// What SaveDC keeps and RestoreDC brings back.
struct DcState
{
  std::shared_ptr<Pen> pen;
  std::shared_ptr<Brush> brush;
  std::shared_ptr<Font> font;
  std::shared_ptr<Bitmap> bitmap;
  std::shared_ptr<GdiObject> palette;
  // The program's clip region in device coordinates; none clips to the device alone.
  std::optional<Region> clip;
  DrawColours colours;
  int rop2{R2_COPYPEN};
  int stretchMode{BLACKONWHITE};
  int polyFillMode{ALTERNATE};
  UINT textAlign{TA_LEFT | TA_TOP | TA_NOUPDATECP};
  int charExtra{0};
  int mapMode{MM_TEXT};
  POINT windowOrg{0, 0};
  POINT viewportOrg{0, 0};
  POINT brushOrg{0, 0};
  POINT position{0, 0};
};

class DeviceContext : public GdiObject
{
public:
  enum class Kind
  {
    Memory,
    Display,
    Information,
    Window
  };

  explicit DeviceContext(Kind kind);
  ~DeviceContext() override;

  Kind GetKind() const { return m_kind; }
  DcState &State() { return m_state; }
  const DcState &State() const { return m_state; }

  // The surface drawing goes to, or null (a display DC, or a failed window).
  Surface *Target();
  std::shared_ptr<Surface> TargetShared();
  // Where drawing may go, in surface coordinates; empty when nothing may be drawn.
  const Region &EffectiveClip();
  // The device's own extent in device coordinates (the bitmap, the window, the screen).
  RECT DeviceRect();

  // Logical to device and device to surface coordinates.
  POINT ToDevice(int x, int y) const
  {
    return POINT{x - m_state.windowOrg.x + m_state.viewportOrg.x,
                 y - m_state.windowOrg.y + m_state.viewportOrg.y};
  }
  POINT ToLogical(int x, int y) const
  {
    return POINT{x - m_state.viewportOrg.x + m_state.windowOrg.x,
                 y - m_state.viewportOrg.y + m_state.windowOrg.y};
  }
  RECT ToDevice(const RECT &r) const
  {
    const POINT a = ToDevice(r.left, r.top), b = ToDevice(r.right, r.bottom);
    return RECT{a.x, a.y, b.x, b.y};
  }
  POINT SurfaceOffset() const
  {
    return POINT{m_origin.x + m_state.viewportOrg.x - m_state.windowOrg.x,
                 m_origin.y + m_state.viewportOrg.y - m_state.windowOrg.y};
  }
  // Logical to surface.
  RECT ToSurface(const RECT &r) const
  {
    const POINT o = SurfaceOffset();
    return RECT{r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y};
  }
  POINT ToSurface(int x, int y) const
  {
    const POINT o = SurfaceOffset();
    return POINT{x + o.x, y + o.y};
  }
  POINT DeviceOrigin() const { return m_origin; }

  // The brush origin and the current objects as paints for this DC's target.
  Paint BrushPaint(const Brush &brush);
  Paint BrushPaint() { return m_state.brush ? BrushPaint(*m_state.brush) : Paint{}; }
  Paint PenPaint();
  std::shared_ptr<FontInstance> FontFor();

  // Object selection; each returns the previous object's handle or null.
  HGDIOBJ Select(const std::shared_ptr<GdiObject> &object);
  // The bitmap must not be selected into another DC.
  bool SelectBitmap(const std::shared_ptr<Bitmap> &bitmap, HGDIOBJ &previous);

  int Save();
  bool Restore(int level);

  // The clip region changed (or the surface, origin or visible region did).
  void ClipChanged() { m_clipValid = false; }

  // A window DC's device: its surface, the device origin in it and the visible part, or a
  // display DC's extent.
  void SetDevice(std::shared_ptr<Surface> surface, POINT origin, std::optional<Region> visible);
  void SetDisplayRect(const RECT &rect) { m_displayRect = rect; }
  // An information context of a printer answers with the printer's geometry.
  void SetPrinter(const PrinterDevice &printer, short orientation)
  {
    m_printer = std::make_shared<const PrinterDevice>(printer);
    m_printerOrientation = orientation;
  }
  const PrinterDevice *Printer() const { return m_printer.get(); }
  short PrinterOrientation() const { return m_printerOrientation; }

  // What drawing has changed, in surface coordinates: a window DC publishes this much when it
  // is closed. The DC may be released on another thread than the one drawing, hence the lock.
  void AddTouched(const RECT &surfaceArea);
  RECT TakeTouched();

  // A window DC remembers what it was opened for, so that it can find its place again when
  // windows have moved since (LayoutGeneration() differs from placedAt).
  struct WindowSource
  {
    HWND hwnd{nullptr};
    bool windowArea{false};
    std::optional<RECT> clip;
    std::optional<std::vector<RECT>> clipRects;
    uint64_t placedAt{0};
  };
  void SetWindowSource(WindowSource source) { m_windowSource = std::move(source); }
  std::optional<WindowSource> &GetWindowSource() { return m_windowSource; }

private:
  void AddStateSelections(const DcState &state);
  void RemoveStateSelections(const DcState &state);

  Kind m_kind;
  DcState m_state;
  std::vector<DcState> m_saved;
  std::shared_ptr<Surface> m_device;
  POINT m_origin{0, 0};
  std::optional<Region> m_visible;
  RECT m_displayRect{0, 0, 0, 0};
  Region m_clip;
  bool m_clipValid{false};
  std::shared_ptr<const PrinterDevice> m_printer;
  short m_printerOrientation{1};
  std::optional<WindowSource> m_windowSource;
  std::mutex m_touchedLock;
  RECT m_touched{0, 0, 0, 0};
};

std::shared_ptr<DeviceContext> FindDC(HDC hdc);
// A new DC of the kind in the table, with the stock objects selected.
HDC InsertDC(std::shared_ptr<DeviceContext> dc);
// The virtual screen's rectangle.
RECT ScreenRect();

} // namespace aur::platform::gdi

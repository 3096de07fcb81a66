/*
 * Holds a DC's state and derives from it what drawing needs: the target surface, the effective
 * clip, paints and the font. Objects are counted as selected once for the current state and once
 * for each saved state holding them, so a state that is added or dropped must have its counts
 * added or removed with it. The effective clip is cached until the surface, its origin, the
 * visible region or the program's clip changes. Callers reach a DC through FindDC, which first
 * brings a window DC up to date with its window.
 */
#include "device_context.h"

#include "stock_objects.h"
#include "window_dc.h"

#include <algorithm>

namespace aur::platform::gdi {

namespace {

template <class T> std::shared_ptr<T> Stock(int index)
{
  return std::static_pointer_cast<T>(StockObject(index));
}

} // namespace

// Covers the whole virtual screen, whose left and top are negative when a monitor lies left of or
// above the primary one. If the metrics give no size, a fixed 1920 by 1080 stands in.
RECT ScreenRect()
{
  const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int w = GetSystemMetrics(SM_CXVIRTUALSCREEN), h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  if (w <= 0 || h <= 0)
    return RECT{0, 0, 1920, 1080};
  return RECT{x, y, x + w, y + h};
}

DeviceContext::DeviceContext(Kind kind) : GdiObject(kind == Kind::Memory ? OBJ_MEMDC : OBJ_DC), m_kind(kind)
{
  m_state.pen = Stock<Pen>(BLACK_PEN);
  m_state.brush = Stock<Brush>(WHITE_BRUSH);
  m_state.font = Stock<Font>(SYSTEM_FONT);
  m_state.palette = StockObject(DEFAULT_PALETTE);
  // Memory DCs draw on their selected bitmap; the other kinds draw on the surface handed to
  // SetDevice and have no bitmap.
  if (kind == Kind::Memory)
    m_state.bitmap = DefaultBitmap();
  AddStateSelections(m_state);
  if (kind == Kind::Display || kind == Kind::Information)
    m_displayRect = ScreenRect();
}

DeviceContext::~DeviceContext()
{
  for (const DcState &s : m_saved)
    RemoveStateSelections(s);
  RemoveStateSelections(m_state);
}

void DeviceContext::AddStateSelections(const DcState &state)
{
  for (GdiObject *o : {static_cast<GdiObject *>(state.pen.get()), static_cast<GdiObject *>(state.brush.get()),
                       static_cast<GdiObject *>(state.font.get()),
                       static_cast<GdiObject *>(state.bitmap.get()), state.palette.get()})
    if (o)
      AddSelection(*o);
  if (state.bitmap && !state.bitmap->IsStock())
    state.bitmap->owner = static_cast<HDC>(Handle());
}

void DeviceContext::RemoveStateSelections(const DcState &state)
{
  // The count still includes the state being dropped, so 1 means no other state holds the bitmap
  // and it becomes free for another DC. At 2, say current and one saved, the owner stays.
  if (state.bitmap && SelectionCount(*state.bitmap) <= 1)
    state.bitmap->owner = nullptr;
  for (GdiObject *o : {static_cast<GdiObject *>(state.pen.get()), static_cast<GdiObject *>(state.brush.get()),
                       static_cast<GdiObject *>(state.font.get()),
                       static_cast<GdiObject *>(state.bitmap.get()), state.palette.get()})
    if (o)
      RemoveSelection(*o);
}

// May be null, for instance before SetDevice has supplied a surface, so callers have to check.
Surface *DeviceContext::Target()
{
  if (m_kind == Kind::Memory)
    return m_state.bitmap ? m_state.bitmap->surface.get() : nullptr;
  return m_device.get();
}

std::shared_ptr<Surface> DeviceContext::TargetShared()
{
  if (m_kind == Kind::Memory)
    return m_state.bitmap ? m_state.bitmap->surface : nullptr;
  return m_device;
}

// The DC's area with its own origin at (0, 0): visible bounds of {100, 50, 300, 250} with origin
// (100, 50) give {0, 0, 200, 200}. Display DCs start at (0, 0) too, wherever the virtual screen
// begins.
RECT DeviceContext::DeviceRect()
{
  if (m_kind == Kind::Display || m_kind == Kind::Information)
    return RECT{0, 0, m_displayRect.right - m_displayRect.left, m_displayRect.bottom - m_displayRect.top};
  Surface *s = Target();
  if (!s)
    return RECT{0, 0, 0, 0};
  RECT r = s->Bounds();
  if (m_visible)
    r = m_visible->Bounds();
  return RECT{r.left - m_origin.x, r.top - m_origin.y, r.right - m_origin.x, r.bottom - m_origin.y};
}

void DeviceContext::AddTouched(const RECT &surfaceArea)
{
  if (surfaceArea.left >= surfaceArea.right || surfaceArea.top >= surfaceArea.bottom)
    return;
  std::lock_guard<std::mutex> guard(m_touchedLock);
  GrowBounds(m_touched, surfaceArea);
}

// Reads and clears under one lock, so an area added by another thread lands either in this result
// or in the next, and isn't lost between.
RECT DeviceContext::TakeTouched()
{
  std::lock_guard<std::mutex> guard(m_touchedLock);
  const RECT touched = m_touched;
  m_touched = RECT{0, 0, 0, 0};
  return touched;
}

// Intersects the surface bounds, the visible region and the program's clip, in surface
// coordinates. The reference is to the cache itself, so a caller that wants to alter or keep the
// region must copy it.
const Region &DeviceContext::EffectiveClip()
{
  if (m_clipValid)
    return m_clip;
  Surface *s = Target();
  if (!s) {
    m_clip = Region();
  } else {
    Region clip(s->Bounds());
    if (m_visible)
      clip = Region::Combine(clip, *m_visible, RGN_AND);
    if (m_state.clip) {
      // The program's clip is kept in device coordinates, so a copy is shifted and the stored one
      // stays as set.
      Region own = *m_state.clip;
      own.Offset(m_origin.x, m_origin.y);
      clip = Region::Combine(clip, own, RGN_AND);
    }
    m_clip = std::move(clip);
  }
  m_clipValid = true;
  return m_clip;
}

void DeviceContext::SetDevice(std::shared_ptr<Surface> surface, POINT origin, std::optional<Region> visible)
{
  m_device = std::move(surface);
  m_origin = origin;
  m_visible = std::move(visible);
  m_clipValid = false;
}

// The pattern is anchored to the DC rather than the surface: origin (100, 50) with brush origin
// (3, 4) starts it at (103, 54).
Paint DeviceContext::BrushPaint(const Brush &brush)
{
  Surface *s = Target();
  if (!s)
    return Paint{};
  const POINT origin{m_origin.x + m_state.brushOrg.x, m_origin.y + m_state.brushOrg.y};
  return brush.MakePaint(*s, m_state.colours, origin);
}

// Without a surface, or with a missing or invisible pen, the result is a default Paint.
Paint DeviceContext::PenPaint()
{
  Surface *s = Target();
  if (!s || !m_state.pen || !m_state.pen->Visible())
    return Paint{};
  return Paint::Solid(s->FromColour(PlainColour(m_state.pen->Colour(m_state.colours))));
}

// Falls back to the stock system font when the selected one is missing or yields no instance.
std::shared_ptr<FontInstance> DeviceContext::FontFor()
{
  if (m_state.font)
    if (std::shared_ptr<FontInstance> f = m_state.font->Instance())
      return f;
  return std::static_pointer_cast<Font>(StockObject(SYSTEM_FONT))->Instance();
}

HGDIOBJ DeviceContext::Select(const std::shared_ptr<GdiObject> &object)
{
  auto swap = [&](auto &slot, auto typed) -> HGDIOBJ {
    HGDIOBJ previous = slot ? slot->Handle() : nullptr;
    // Selecting the object already in the slot changes no counts.
    if (slot == typed)
      return previous;
    AddSelection(*typed);
    // A second reference keeps the old object alive once the slot is overwritten, until its count
    // has been taken down.
    auto old = slot;
    slot = typed;
    if (old)
      RemoveSelection(*old);
    return previous;
  };
  switch (object->Type()) {
  case OBJ_PEN:
  case OBJ_EXTPEN:
    return swap(m_state.pen, std::static_pointer_cast<Pen>(object));
  case OBJ_BRUSH:
    return swap(m_state.brush, std::static_pointer_cast<Brush>(object));
  case OBJ_FONT:
    return swap(m_state.font, std::static_pointer_cast<Font>(object));
  case OBJ_PAL:
    return swap(m_state.palette, object);
  default:
    return nullptr;
  }
}

bool DeviceContext::SelectBitmap(const std::shared_ptr<Bitmap> &bitmap, HGDIOBJ &previous)
{
  previous = m_state.bitmap ? m_state.bitmap->Handle() : nullptr;
  if (m_kind != Kind::Memory)
    return false;
  if (bitmap == m_state.bitmap)
    return true;
  // Outside the stock ones, a bitmap belongs to one DC at a time, and the handle kept in owner
  // enforces that.
  if (!bitmap->IsStock() && bitmap->owner && bitmap->owner != static_cast<HDC>(Handle()))
    return false;
  AddSelection(*bitmap);
  if (!bitmap->IsStock())
    bitmap->owner = static_cast<HDC>(Handle());
  std::shared_ptr<Bitmap> old = m_state.bitmap;
  m_state.bitmap = bitmap;
  if (old) {
    // A saved state may still hold the old bitmap, to come back with Restore, so ownership is
    // given up only when none does.
    bool stillHeld = false;
    for (const DcState &s : m_saved)
      stillHeld = stillHeld || s.bitmap == old;
    if (!stillHeld)
      old->owner = nullptr;
    RemoveSelection(*old);
  }
  // The new bitmap brings its own surface and bounds, which the cached clip doesn't know.
  m_clipValid = false;
  return true;
}

int DeviceContext::Save()
{
  m_saved.push_back(m_state);
  AddStateSelections(m_saved.back());
  return static_cast<int>(m_saved.size());
}

bool DeviceContext::Restore(int level)
{
  const int count = static_cast<int>(m_saved.size());
  // Negative levels count back from the newest: with three saved, -1 means 3 and -2 means 2. Zero
  // and anything beyond the stack are refused before a state is touched.
  const int target = level < 0 ? count + level + 1 : level;
  if (target < 1 || target > count)
    return false;
  while (static_cast<int>(m_saved.size()) > target) {
    RemoveStateSelections(m_saved.back());
    m_saved.pop_back();
  }
  // The restored level leaves the stack too: going back to 2 of 3 leaves one saved state. Its
  // counts move along with it, so they are neither added nor removed here.
  DcState restored = std::move(m_saved.back());
  m_saved.pop_back();
  // The saved state's selections become the current state's; the old current ones go.
  RemoveStateSelections(m_state);
  m_state = std::move(restored);
  if (m_state.bitmap && !m_state.bitmap->IsStock())
    m_state.bitmap->owner = static_cast<HDC>(Handle());
  m_clipValid = false;
  return true;
}

std::shared_ptr<DeviceContext> FindDC(HDC hdc)
{
  std::shared_ptr<DeviceContext> dc = Find<DeviceContext>(hdc, OBJ_DC);
  // Every drawing call starts here: a window DC whose window moved, was resized, covered or
  // destroyed since it was placed draws where the window is now, or nowhere.
  if (dc && dc->GetWindowSource())
    RePlaceWindowDC(*dc);
  return dc;
}

HDC InsertDC(std::shared_ptr<DeviceContext> dc)
{
  // The shared pointer is moved away in the next call, so a plain one is kept to reach the DC
  // afterwards; it is used only when the insertion gave a handle.
  DeviceContext *raw = dc.get();
  HDC h = static_cast<HDC>(InsertObject(std::move(dc)));
  // The handle is known only now; the bitmap's owner refers to it.
  if (h && raw->State().bitmap && !raw->State().bitmap->IsStock())
    raw->State().bitmap->owner = h;
  return h;
}

} // namespace aur::platform::gdi

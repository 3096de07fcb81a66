// What each drawing call starts with: the DC, its target surface and its clip.
#pragma once

#include "device_context.h"
#include "stock_objects.h"

namespace aur::platform::gdi {

struct DrawScope
{
  std::shared_ptr<DeviceContext> dc;
  // Null for a DC without pixels: drawing there succeeds and changes nothing.
  Surface *target{nullptr};
  const Region *clip{nullptr};
  // Keeps the target alive should the DC find a new place meanwhile (a blit's second DC).
  std::shared_ptr<Surface> held;

  // False, with ERROR_INVALID_HANDLE, when hdc is not a DC.
  bool Begin(HDC hdc)
  {
    dc = FindDC(hdc);
    if (!dc) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    held = dc->TargetShared();
    target = held.get();
    if (target) {
      clip = &dc->EffectiveClip();
      if (clip->Empty())
        target = nullptr;
    }
    return true;
  }
  Raster Rasteriser() { return Raster(*target, *clip, dc.get()); }
  // Notes that a drawing call wrote into area (surface coordinates) past the rasteriser.
  void Touch(const RECT &area)
  {
    RECT touched;
    if (target && IntersectRect(&touched, &area, &clip->Bounds()))
      dc->AddTouched(touched);
  }
};

// A brush handle, or a system colour index plus one as FillRect and class brushes take it.
inline std::shared_ptr<Brush> ResolveBrush(HBRUSH hbr)
{
  const uintptr_t value = reinterpret_cast<uintptr_t>(hbr);
  if (value > 0 && value <= COLOR_MENUBAR + 1)
    hbr = SystemColourBrush(static_cast<int>(value - 1));
  return Find<Brush>(hbr, OBJ_BRUSH);
}

} // namespace aur::platform::gdi

// An icon holder: an icon loaded from the resource module (owned), a shared system icon, or a
// handle given to it with or without ownership. Its size is read from the icon when first asked
// after a change. UI thread only.
#pragma once

#include <windows.h>

class CAurIcon
{
public:
  // A negative id leaves the holder empty.
  explicit CAurIcon(int id = -1, int cx = 0, int cy = 0);
  CAurIcon(const CAurIcon &) = delete;
  CAurIcon &operator=(const CAurIcon &) = delete;
  virtual ~CAurIcon();

  // Each returns whether an icon is now held.
  bool Load(int id, int cx, int cy);
  bool LoadSystemIcon(int id, int cx, int cy);

  // Owned afterwards.
  void Attach(HICON icon);
  // Not owned.
  void AttachShared(HICON icon);
  // The holder keeps the handle but no longer destroys it.
  HICON ReleaseOwnership();
  void Release();

  HICON GetHandle() const { return m_icon; }
  bool IsOwned() const { return m_owned; }
  // The colour bitmap's size; 0 by 0 without an icon or a colour bitmap.
  SIZE GetSize();

private:
  HICON m_icon = nullptr;
  bool m_owned = false;
  bool m_sizeStale = true;
  int32_t m_cx = 0;
  int32_t m_cy = 0;
};

namespace aur {
// The program's one shared holder, empty until somebody loads an icon into it.
CAurIcon &ProcessIcon();
} // namespace aur

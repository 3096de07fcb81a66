/*
 * Holds one icon handle and a flag that tells whether to destroy it. Loading and attaching go
 * through Release first, which frees an owned icon and marks the cached size stale.
 */
#include "ui/core/aur_icon.h"

#include "framework/string_resource.h"

CAurIcon::CAurIcon(int id, int cx, int cy)
{
  Load(id, cx, cy);
}

CAurIcon::~CAurIcon()
{
  Release();
}

bool CAurIcon::Load(int id, int cx, int cy)
{
  // The old icon goes first, so a failed load leaves the holder empty.
  Release();
  if (id >= 0) {
    m_icon = static_cast<HICON>(
        LoadImageW(aur::GetResourceInstance(), MAKEINTRESOURCEW(id), IMAGE_ICON, cx, cy, 0));
    m_owned = m_icon != nullptr;
  }
  return m_icon != nullptr;
}

bool CAurIcon::LoadSystemIcon(int id, int cx, int cy)
{
  Release();
  // LR_SHARED icons belong to the system, so the owned flag stays false.
  if (id >= 0)
    m_icon = static_cast<HICON>(LoadImageW(nullptr, MAKEINTRESOURCEW(id), IMAGE_ICON, cx, cy, LR_SHARED));
  return m_icon != nullptr;
}

void CAurIcon::Attach(HICON icon)
{
  Release();
  m_icon = icon;
  m_owned = icon != nullptr;
}

void CAurIcon::AttachShared(HICON icon)
{
  Release();
  m_icon = icon;
}

HICON CAurIcon::ReleaseOwnership()
{
  m_owned = false;
  return m_icon;
}

void CAurIcon::Release()
{
  if (m_owned && m_icon)
    DestroyIcon(m_icon);
  m_icon = nullptr;
  m_owned = false;
  m_sizeStale = true;
}

SIZE CAurIcon::GetSize()
{
  if (m_sizeStale) {
    m_cx = m_cy = 0;
    ICONINFO info{};
    if (m_icon && GetIconInfo(m_icon, &info)) {
      // GetIconInfo hands out new bitmaps, which are deleted below whether or not the size could
      // be read.
      BITMAP bitmap{};
      if (info.hbmColor && GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap)) {
        m_cx = bitmap.bmWidth;
        m_cy = bitmap.bmHeight;
      }
      if (info.hbmColor)
        DeleteObject(info.hbmColor);
      if (info.hbmMask)
        DeleteObject(info.hbmMask);
    }
    m_sizeStale = false;
  }
  return SIZE{m_cx, m_cy};
}

namespace aur {

CAurIcon &ProcessIcon()
{
  static CAurIcon icon;
  return icon;
}

} // namespace aur

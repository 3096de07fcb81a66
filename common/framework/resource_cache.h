// The process-wide caches of bitmaps, icons and fonts. Each distinct resource is loaded or
// created once and kept until the process ends, so any number of controls share one handle;
// a handle handed out belongs to its cache and is never deleted by the caller. Bitmaps and
// icons come from the resource module (aur::GetResourceInstance).
//
// The caches live in the framework, beside the resource wrappers that call them, so that the
// framework does not depend on the UI core; the UI core uses them from here.
#pragma once

#include <windows.h>

class CBitmapCache
{
public:
  // Keyed by id alone: the first request decides the bitmap's size (0 by 0 is its own size).
  // A failed load is not remembered, so it is tried again on the next request.
  static HBITMAP Get(int id, int cx = 0, int cy = 0);
};

class CIconCache
{
public:
  // Keyed by id and the requested size; a failed load is tried again on the next request.
  static HICON Get(int id, int cx, int cy);
};

class CFontCache
{
public:
  // One handle per distinct description: every field, the face name up to its terminator.
  // A failed creation stays the cached answer for that description.
  static HFONT Get(const LOGFONTW &logFont);
};

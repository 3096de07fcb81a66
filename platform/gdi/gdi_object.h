// GDI objects behind HGDIOBJ handles: pens, brushes, fonts, bitmaps, regions, palettes and
// device contexts share one table.
//
// A handle stays valid while the object is in the table. DeleteObject on an object that a DC
// (or a DC's saved state) still holds only marks it: it leaves the table when the last
// selection goes, as on Windows. Stock objects are never deleted and are not counted.
#pragma once

#include "windows.h"

#include <cstddef>
#include <memory>

namespace aur::platform {

// Live GDI objects that the process created and has not deleted (stock objects excluded).
size_t GdiObjectCount();

} // namespace aur::platform

namespace aur::platform::gdi {

class GdiObject;
std::shared_ptr<GdiObject> FindObject(HGDIOBJ handle, DWORD type);
void AddSelection(GdiObject &object);
void RemoveSelection(GdiObject &object);
int SelectionCount(const GdiObject &object);
bool DeleteGdiObject(HGDIOBJ handle);
std::shared_ptr<GdiObject> TakeObject(HGDIOBJ handle, DWORD type);

class GdiObject : public std::enable_shared_from_this<GdiObject>
{
public:
  explicit GdiObject(DWORD type) : m_type(type) {}
  GdiObject(const GdiObject &) = delete;
  GdiObject &operator=(const GdiObject &) = delete;
  virtual ~GdiObject() = default;

  DWORD Type() const { return m_type; }
  HGDIOBJ Handle() const { return m_handle; }
  bool IsStock() const { return m_stock; }

  // GetObjectW: the bytes the object describes itself with, or 0 when it has no description
  // of that size. A null buffer asks for the size.
  virtual int Describe(int size, void *buffer) const
  {
    (void)size;
    (void)buffer;
    return 0;
  }

private:
  friend struct ObjectTable;
  friend std::shared_ptr<GdiObject> FindObject(HGDIOBJ handle, DWORD type);
  friend void AddSelection(GdiObject &object);
  friend void RemoveSelection(GdiObject &object);
  friend int SelectionCount(const GdiObject &object);
  friend bool DeleteGdiObject(HGDIOBJ handle);
  friend std::shared_ptr<GdiObject> TakeObject(HGDIOBJ handle, DWORD type);
  DWORD m_type;
  HGDIOBJ m_handle{nullptr};
  bool m_stock{false};
  bool m_deletePending{false};
  int m_selections{0};
};

// Enters the object in the table and returns its new handle (null when the object is null).
HGDIOBJ InsertObject(std::shared_ptr<GdiObject> object);
// Enters an object that can never be deleted.
HGDIOBJ InsertStockObject(std::shared_ptr<GdiObject> object);

// The object behind a handle, of the given type (0 for any), or null.
std::shared_ptr<GdiObject> FindObject(HGDIOBJ handle, DWORD type = 0);
template <class T> std::shared_ptr<T> Find(HGDIOBJ handle, DWORD type)
{
  return std::static_pointer_cast<T>(FindObject(handle, type));
}

// Selection counts kept by DCs and their saved states.
void AddSelection(GdiObject &object);
void RemoveSelection(GdiObject &object);
int SelectionCount(const GdiObject &object);

// DeleteObject for every kind but DCs.
bool DeleteGdiObject(HGDIOBJ handle);
// Takes an object of the type out of the table whatever holds it (DeleteDC); null when the
// handle is not one.
std::shared_ptr<GdiObject> TakeObject(HGDIOBJ handle, DWORD type);

} // namespace aur::platform::gdi

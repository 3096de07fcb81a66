/*
 * Maps handle values to shared GDI objects in one process-wide table, with a single mutex guarding
 * the table, the selection counts and the pending-delete marks. Insertion gives an object its
 * handle, and lookups hand out shared pointers, so an object that a caller holds outlives its
 * removal. Deleting a selected pen, brush or the like only marks it; the RemoveSelection that
 * brings its count to zero then erases it. The mutex is not recursive, so code that holds it must
 * not call a function that locks it.
 */
#include "gdi_object.h"

#include <mutex>
#include <unordered_map>

namespace aur::platform::gdi {

struct ObjectTable
{
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<GdiObject>> objects;
  // Serial numbers only grow, so a deleted object's handle is not reused soon; the low bits
  // keep handles clear of the small values (system colour indices) that some calls accept.
  uintptr_t nextSerial{0x100};
  size_t created{0};

  // The table is never freed, so objects released during static destruction can still reach it.
  static ObjectTable &Instance()
  {
    static ObjectTable *table = new ObjectTable;
    return *table;
  }

  HGDIOBJ Insert(std::shared_ptr<GdiObject> object, bool stock)
  {
    if (!object)
      return nullptr;
    std::lock_guard<std::mutex> guard(lock);
    // The type fills the low four bits and the serial the rest: serial 0x100 with a brush, type 2,
    // gives 0x1002.
    const uintptr_t value = (nextSerial++ << 4) | (object->Type() & 0xF);
    object->m_handle = reinterpret_cast<HGDIOBJ>(value);
    object->m_stock = stock;
    if (!stock)
      ++created;
    objects.emplace(value, std::move(object));
    return reinterpret_cast<HGDIOBJ>(value);
  }

  // With the lock held.
  void EraseLocked(GdiObject &object)
  {
    // Insert did not count stock objects, so removing one must not lower the count.
    if (!object.m_stock)
      --created;
    // This may drop the last reference, so a caller that still needs the object takes its own
    // reference first.
    objects.erase(reinterpret_cast<uintptr_t>(object.m_handle));
  }
};

HGDIOBJ InsertObject(std::shared_ptr<GdiObject> object)
{
  return ObjectTable::Instance().Insert(std::move(object), false);
}

HGDIOBJ InsertStockObject(std::shared_ptr<GdiObject> object)
{
  return ObjectTable::Instance().Insert(std::move(object), true);
}

std::shared_ptr<GdiObject> FindObject(HGDIOBJ handle, DWORD type)
{
  if (!handle)
    return nullptr;
  ObjectTable &table = ObjectTable::Instance();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
  // An object waiting for deletion can no longer be looked up, though its entry is still there.
  if (it == table.objects.end() || it->second->m_deletePending)
    return nullptr;
  if (type && it->second->Type() != type) {
    // A memory DC is a DC too, and an extended pen a pen.
    const DWORD actual = it->second->Type();
    const bool dc = type == OBJ_DC && actual == OBJ_MEMDC;
    const bool pen = type == OBJ_PEN && actual == OBJ_EXTPEN;
    if (!dc && !pen)
      return nullptr;
  }
  return it->second;
}

void AddSelection(GdiObject &object)
{
  ObjectTable &table = ObjectTable::Instance();
  std::lock_guard<std::mutex> guard(table.lock);
  ++object.m_selections;
}

void RemoveSelection(GdiObject &object)
{
  ObjectTable &table = ObjectTable::Instance();
  std::shared_ptr<GdiObject> keep; // released after the lock
  std::lock_guard<std::mutex> guard(table.lock);
  if (object.m_selections > 0)
    --object.m_selections;
  if (object.m_selections == 0 && object.m_deletePending) {
    // Locals are destroyed in reverse order, so the guard unlocks before this reference goes and
    // the destructor runs without the lock.
    keep = object.shared_from_this();
    table.EraseLocked(object);
  }
}

int SelectionCount(const GdiObject &object)
{
  ObjectTable &table = ObjectTable::Instance();
  std::lock_guard<std::mutex> guard(table.lock);
  return object.m_selections;
}

bool DeleteGdiObject(HGDIOBJ handle)
{
  ObjectTable &table = ObjectTable::Instance();
  std::shared_ptr<GdiObject> keep; // destroyed after the lock
  {
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (!handle || it == table.objects.end() || it->second->m_deletePending) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    GdiObject &object = *it->second;
    // Deleting a stock object reports success and changes nothing.
    if (object.m_stock)
      return true;
    if (object.Type() == OBJ_DC || object.Type() == OBJ_MEMDC) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    if (object.m_selections > 0) {
      // A bitmap stays while a DC holds it; other objects go once deselected.
      if (object.Type() == OBJ_BITMAP)
        return false;
      object.m_deletePending = true;
      return true;
    }
    keep = it->second;
    table.EraseLocked(object);
  }
  return true;
}

// Selections are ignored, and the type must match exactly: unlike FindObject, OBJ_DC does not
// accept a memory DC here.
std::shared_ptr<GdiObject> TakeObject(HGDIOBJ handle, DWORD type)
{
  ObjectTable &table = ObjectTable::Instance();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (!handle || it == table.objects.end() || it->second->Type() != type || it->second->m_stock)
    return nullptr;
  std::shared_ptr<GdiObject> object = it->second;
  table.EraseLocked(*object);
  return object;
}

} // namespace aur::platform::gdi

namespace aur::platform {

size_t GdiObjectCount()
{
  gdi::ObjectTable &table = gdi::ObjectTable::Instance();
  std::lock_guard<std::mutex> guard(table.lock);
  // Objects marked for deletion still count until their last selection goes.
  return table.created;
}

} // namespace aur::platform

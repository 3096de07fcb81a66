// Thread-local storage slots. Each slot carries a generation that TlsFree advances, so a slot
// allocated again reads as null in every thread, as Windows clears it in all threads.
#include "errhandlingapi.h"
#include "processthreadsapi.h"

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

namespace {

// As many as Windows offers: 64 plus the 1024 expansion slots.
constexpr DWORD kSlots = 1088;

struct Slots
{
  std::mutex lock;
  std::array<std::atomic<bool>, kSlots> used{};
  std::array<std::atomic<uint64_t>, kSlots> generation{};
};

Slots &TheSlots()
{
  static Slots *slots = new Slots;
  return *slots;
}

struct Cell
{
  uint64_t generation{0};
  LPVOID value{nullptr};
};
thread_local std::vector<Cell> t_cells;

bool IsAllocated(DWORD index)
{
  return index < kSlots && TheSlots().used[index].load();
}

} // namespace

extern "C" {

DWORD WINAPI TlsAlloc(void)
{
  Slots &slots = TheSlots();
  std::lock_guard<std::mutex> guard(slots.lock);
  for (DWORD index = 0; index < kSlots; ++index) {
    if (!slots.used[index]) {
      slots.used[index] = true;
      slots.generation[index].fetch_add(1);
      return index;
    }
  }
  SetLastError(ERROR_NO_MORE_ITEMS);
  return TLS_OUT_OF_INDEXES;
}

LPVOID WINAPI TlsGetValue(DWORD dwTlsIndex)
{
  if (dwTlsIndex >= kSlots) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Callers tell a stored null from a failure by the last error.
  SetLastError(ERROR_SUCCESS);
  if (dwTlsIndex >= t_cells.size())
    return nullptr;
  const Cell &cell = t_cells[dwTlsIndex];
  return cell.generation == TheSlots().generation[dwTlsIndex].load() ? cell.value : nullptr;
}

BOOL WINAPI TlsSetValue(DWORD dwTlsIndex, LPVOID lpTlsValue)
{
  if (!IsAllocated(dwTlsIndex)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (dwTlsIndex >= t_cells.size())
    t_cells.resize(dwTlsIndex + 1);
  t_cells[dwTlsIndex] = Cell{TheSlots().generation[dwTlsIndex].load(), lpTlsValue};
  return TRUE;
}

BOOL WINAPI TlsFree(DWORD dwTlsIndex)
{
  if (dwTlsIndex >= kSlots) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Slots &slots = TheSlots();
  std::lock_guard<std::mutex> guard(slots.lock);
  if (!slots.used[dwTlsIndex]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  slots.used[dwTlsIndex] = false;
  slots.generation[dwTlsIndex].fetch_add(1);
  return TRUE;
}

} // extern "C"

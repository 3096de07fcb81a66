// The local and global heaps (one and the same here) and the process heap. Every live block is
// registered, so that a stray or doubled free is refused with ERROR_INVALID_HANDLE instead of
// corrupting the C library's heap. Moveable blocks have a handle of their own that locks to the
// data; fixed blocks are their own handle.
#include "errhandlingapi.h"
#include "winbase.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

// Keeps a table of live blocks that the Local, Global and Heap functions share, so a block made
// through one family is known to the others. The exported functions are thin wrappers: the helpers
// take the table's lock, look the handle up and fail with ERROR_INVALID_HANDLE when it is missing.
// A fixed block is keyed by its data address, a moveable one by a separate MoveableHandle, with
// handleOfData leading from data back to handle. Both maps must change together whenever moveable
// data appears, moves or goes.
struct Block
{
  void *data = nullptr; // null for a discarded moveable block
  size_t size = 0;
  bool moveable = false;
  // Counted for moveable blocks only; locking a fixed block leaves it at 0.
  unsigned locks = 0;
  UINT flags = 0;
};

// The handle of a moveable block: a unique address that is not the data's.
struct MoveableHandle
{
  char unused;
};

class CBlockTable
{
public:
  // Guards both maps and the Block entries inside them.
  std::mutex lock;
  std::unordered_map<const void *, Block> blocks;              // by handle
  std::unordered_map<const void *, const void *> handleOfData; // moveable data -> handle
};

CBlockTable &Table()
{
  static auto *table = new CBlockTable; // lives to the very end: blocks may be freed by late destructors
  return *table;
}

void *AllocateData(size_t bytes, bool zero)
{
  // A request for zero bytes still gets one, because malloc(0) may return null and a fixed block
  // needs a unique address as its handle.
  const size_t n = bytes ? bytes : 1;
  return zero ? std::calloc(1, n) : std::malloc(n);
}

HLOCAL Allocate(UINT flags, SIZE_T bytes, UINT validFlags)
{
  if (flags & ~validFlags) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const bool moveable = (flags & LMEM_MOVEABLE) != 0;
  const bool zero = (flags & LMEM_ZEROINIT) != 0;
  Block block;
  block.size = bytes;
  block.moveable = moveable;
  block.flags = flags;
  // A moveable block of zero bytes starts out discarded: it has a handle but no data.
  if (!moveable || bytes > 0) {
    block.data = AllocateData(bytes, zero);
    if (!block.data) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
  }
  auto &table = Table();
  std::lock_guard guard(table.lock);
  const void *handle = block.data;
  if (moveable) {
    handle = new MoveableHandle;
    if (block.data)
      table.handleOfData[block.data] = handle;
  }
  table.blocks[handle] = block;
  return const_cast<void *>(handle);
}

// Call with the lock held; the result is valid only until the entry is erased or the lock
// released.
Block *Find(CBlockTable &table, const void *handle)
{
  const auto it = table.blocks.find(handle);
  return it == table.blocks.end() ? nullptr : &it->second;
}

// Returns null on success and the handle itself on failure. Freeing null succeeds and does
// nothing.
HLOCAL Free(HLOCAL handle)
{
  if (!handle)
    return nullptr;
  auto &table = Table();
  std::unique_lock guard(table.lock);
  const auto it = table.blocks.find(handle);
  if (it == table.blocks.end()) {
    guard.unlock();
    SetLastError(ERROR_INVALID_HANDLE);
    return handle;
  }
  // Copied because erasing the entry destroys the original.
  const Block block = it->second;
  // The entry goes before the memory does: once freed, the address may be handed out again, and
  // the new block's entry must not meet the old one.
  table.blocks.erase(it);
  if (block.moveable) {
    if (block.data)
      table.handleOfData.erase(block.data);
    delete static_cast<MoveableHandle *>(handle);
  }
  guard.unlock();
  std::free(block.data);
  return nullptr;
}

LPVOID Lock(HLOCAL handle)
{
  auto &table = Table();
  std::lock_guard guard(table.lock);
  Block *block = Find(table, handle);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!block->moveable)
    return block->data;
  if (!block->data) {
    SetLastError(ERROR_DISCARDED);
    return nullptr;
  }
  // Stops at LMEM_LOCKCOUNT so that the count fits the bits in which FlagsOf reports it.
  if (block->locks < LMEM_LOCKCOUNT)
    ++block->locks;
  return block->data;
}

BOOL Unlock(HLOCAL handle)
{
  auto &table = Table();
  std::lock_guard guard(table.lock);
  Block *block = Find(table, handle);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!block->moveable)
    return TRUE;
  if (block->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  // FALSE has two meanings, told apart by the last error. After two locks, the first unlock
  // returns TRUE, the second FALSE with NO_ERROR, and a third FALSE with ERROR_NOT_LOCKED.
  if (--block->locks > 0)
    return TRUE;
  SetLastError(NO_ERROR);
  return FALSE;
}

SIZE_T SizeOf(HLOCAL handle)
{
  auto &table = Table();
  std::lock_guard guard(table.lock);
  const Block *block = Find(table, handle);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // Reports the size asked for, not the one byte that backs an empty block.
  return block->data ? block->size : 0;
}

UINT FlagsOf(HLOCAL handle)
{
  auto &table = Table();
  std::lock_guard guard(table.lock);
  const Block *block = Find(table, handle);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return LMEM_INVALID_HANDLE;
  }
  UINT flags = block->locks & LMEM_LOCKCOUNT;
  if (block->moveable && !block->data)
    flags |= LMEM_DISCARDED;
  return flags;
}

HLOCAL HandleOf(LPCVOID data)
{
  auto &table = Table();
  std::lock_guard guard(table.lock);
  // Moveable data maps to its separate handle; otherwise the address may itself be a handle. Only
  // the start of a block is recognised, not an address inside it.
  const auto it = table.handleOfData.find(data);
  if (it != table.handleOfData.end())
    return const_cast<void *>(it->second);
  if (Find(table, data))
    return const_cast<void *>(data);
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

HLOCAL ReAllocate(HLOCAL handle, SIZE_T bytes, UINT flags)
{
  auto &table = Table();
  std::unique_lock guard(table.lock);
  Block *block = Find(table, handle);
  if (!block) {
    guard.unlock();
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (flags & LMEM_MODIFY)
    return handle;
  if (block->moveable && bytes == 0) {
    // Discards the block; the handle stays valid.
    if (block->data)
      table.handleOfData.erase(block->data);
    std::free(block->data);
    block->data = nullptr;
    block->size = 0;
    return handle;
  }
  // A fixed block may move only when the caller allows it; it is its own handle.
  if (!block->moveable && !(flags & LMEM_MOVEABLE)) {
    // Shrinking only lowers the recorded size. Growing is refused, since realloc might move the
    // data.
    if (bytes <= block->size) {
      block->size = bytes;
      return handle;
    }
    guard.unlock();
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // On failure the old data and its entry stay valid. A discarded block has null data, for which
  // realloc acts as malloc and gives the handle memory again. The lock stays held so that no other
  // thread can register the old address before its entry is updated.
  void *data = std::realloc(block->data, bytes ? bytes : 1);
  if (!data) {
    guard.unlock();
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Clears only the added part: growing from 16 to 24 bytes zeroes bytes 16 to 23.
  if ((flags & LMEM_ZEROINIT) && bytes > block->size)
    std::memset(static_cast<char *>(data) + block->size, 0, bytes - block->size);
  Block updated = *block;
  if (updated.moveable && updated.data)
    table.handleOfData.erase(updated.data);
  updated.data = data;
  updated.size = bytes;
  if (updated.moveable) {
    table.handleOfData[data] = handle;
    *block = updated;
    return handle;
  }
  // The data address is the key of a fixed block, so the entry moves with it. Erase comes first:
  // if realloc kept the address, erasing last would remove the new entry.
  table.blocks.erase(handle);
  table.blocks[data] = updated;
  return data;
}

// A handle of its own for the process heap, so that it can be told from others.
char g_processHeap;

// The heap's handle is the address of g_processHeap; any other value is refused.
bool IsProcessHeap(HANDLE heap)
{
  if (heap == &g_processHeap)
    return true;
  SetLastError(ERROR_INVALID_HANDLE);
  return false;
}

} // namespace

extern "C" {

HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes)
{
  return Allocate(uFlags, uBytes, LMEM_VALID_FLAGS);
}
HLOCAL WINAPI LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags)
{
  return ReAllocate(hMem, uBytes, uFlags);
}
HLOCAL WINAPI LocalFree(HLOCAL hMem)
{
  return Free(hMem);
}
LPVOID WINAPI LocalLock(HLOCAL hMem)
{
  return Lock(hMem);
}
BOOL WINAPI LocalUnlock(HLOCAL hMem)
{
  return Unlock(hMem);
}
SIZE_T WINAPI LocalSize(HLOCAL hMem)
{
  return SizeOf(hMem);
}
UINT WINAPI LocalFlags(HLOCAL hMem)
{
  return FlagsOf(hMem);
}
HLOCAL WINAPI LocalHandle(LPCVOID pMem)
{
  return HandleOf(pMem);
}

// Differs from LocalAlloc only in the set of flags it accepts.
HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes)
{
  return Allocate(uFlags, dwBytes, GMEM_VALID_FLAGS);
}
HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags)
{
  return ReAllocate(hMem, dwBytes, uFlags);
}
HGLOBAL WINAPI GlobalFree(HGLOBAL hMem)
{
  return Free(hMem);
}
LPVOID WINAPI GlobalLock(HGLOBAL hMem)
{
  return Lock(hMem);
}
BOOL WINAPI GlobalUnlock(HGLOBAL hMem)
{
  return Unlock(hMem);
}
SIZE_T WINAPI GlobalSize(HGLOBAL hMem)
{
  return SizeOf(hMem);
}
UINT WINAPI GlobalFlags(HGLOBAL hMem)
{
  return FlagsOf(hMem);
}
HGLOBAL WINAPI GlobalHandle(LPCVOID pMem)
{
  return HandleOf(pMem);
}

HANDLE WINAPI GetProcessHeap(void)
{
  return &g_processHeap;
}

LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes)
{
  if (!IsProcessHeap(hHeap))
    return nullptr;
  // The block is always fixed, so the returned handle is directly the usable pointer. Flags other
  // than HEAP_ZERO_MEMORY have no effect.
  return Allocate((dwFlags & HEAP_ZERO_MEMORY) ? LMEM_ZEROINIT : 0, dwBytes, LMEM_VALID_FLAGS);
}

LPVOID WINAPI HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes)
{
  if (!IsProcessHeap(hHeap))
    return nullptr;
  UINT flags = (dwFlags & HEAP_ZERO_MEMORY) ? LMEM_ZEROINIT : 0;
  // The heap lets a block move unless told otherwise, while ReAllocate moves a fixed block only
  // when LMEM_MOVEABLE is given, so the sense is turned round.
  if (!(dwFlags & HEAP_REALLOC_IN_PLACE_ONLY))
    flags |= LMEM_MOVEABLE;
  return ReAllocate(lpMem, dwBytes, flags);
}

BOOL WINAPI HeapFree(HANDLE hHeap, DWORD, LPVOID lpMem)
{
  if (!IsProcessHeap(hHeap))
    return FALSE;
  // Free returns null on success, and a null lpMem therefore counts as freed.
  return Free(lpMem) == nullptr;
}

SIZE_T WINAPI HeapSize(HANDLE hHeap, DWORD, LPCVOID lpMem)
{
  if (!IsProcessHeap(hHeap))
    return static_cast<SIZE_T>(-1);
  auto &table = Table();
  std::lock_guard guard(table.lock);
  const Block *block = Find(table, lpMem);
  // A moveable handle is not a heap pointer. Failure is -1 because 0 is a valid size.
  if (!block || block->moveable) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<SIZE_T>(-1);
  }
  return block->size;
}

} // extern "C"

/*
 * Exercises the fixed and moveable blocks of the Local and Global calls and the blocks of the
 * process heap, from allocation through resizing and locking to release. The error tests seed
 * SetLastError first, so that a code read afterwards must come from the call under test. The last
 * test runs the Global calls from six threads at once.
 */
#include "errhandlingapi.h"
#include "winbase.h"

#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

TEST(LocalMemory, FixedBlocks)
{
  auto *p = static_cast<unsigned char *>(LocalAlloc(LPTR, 64));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 64; ++i)
    ASSERT_EQ(p[i], 0) << "LMEM_ZEROINIT";
  EXPECT_EQ(LocalSize(p), 64u);
  EXPECT_EQ(LocalLock(p), p) << "a fixed block is its own pointer";
  std::memset(p, 0xAB, 64);

  // Grows only when allowed to move; the new part is zeroed on request.
  SetLastError(0);
  // The refused call leaves p valid with its 64 bytes, which the next calls rely on.
  EXPECT_EQ(LocalReAlloc(p, 128, LMEM_ZEROINIT), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(LocalReAlloc(p, 32, 0), p) << "shrinking stays in place";
  auto *q = static_cast<unsigned char *>(LocalReAlloc(p, 128, LMEM_MOVEABLE | LMEM_ZEROINIT));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(LocalSize(q), 128u);
  // Only the 32 bytes that survived the shrink are kept. Byte 32 held 0xAB in the first 64-byte
  // block, so a zero there shows that clearing starts at the current size, not at the largest one.
  EXPECT_EQ(q[31], 0xAB);
  EXPECT_EQ(q[32], 0);
  EXPECT_EQ(q[127], 0);

  EXPECT_EQ(LocalFree(q), nullptr);
  SetLastError(0);
  EXPECT_EQ(LocalFree(q), q) << "a second free is refused, not passed on to the C heap";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(LocalFree(nullptr), nullptr);
  // An address that no allocator handed out is refused the same way: the free functions return
  // their argument on failure and null on success.
  int onStack = 0;
  EXPECT_EQ(GlobalFree(&onStack), &onStack);
}

TEST(LocalMemory, MoveableBlocksLockToTheirData)
{
  HGLOBAL h = GlobalAlloc(GHND, 16);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalSize(h), 16u);
  auto *p = static_cast<char *>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_NE(static_cast<void *>(p), h);
  EXPECT_EQ(p[15], 0);
  std::strcpy(p, "clipboard");
  EXPECT_EQ(GlobalHandle(p), h);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 1u);
  EXPECT_EQ(GlobalLock(h), p);
  EXPECT_TRUE(GlobalUnlock(h)) << "still locked once";
  // A non-zero code is planted because FALSE alone is ambiguous: NO_ERROR means the count just
  // reached zero, ERROR_NOT_LOCKED that it was zero already.
  SetLastError(ERROR_INVALID_FUNCTION);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR)) << "unlocked now";
  SetLastError(0);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));

  HGLOBAL same = GlobalReAlloc(h, 4096, GMEM_MOVEABLE);
  EXPECT_EQ(same, h) << "a moveable block keeps its handle";
  EXPECT_EQ(GlobalSize(h), 4096u);
  EXPECT_STREQ(static_cast<char *>(GlobalLock(h)), "clipboard");
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), nullptr);
  EXPECT_EQ(GlobalSize(h), 0u);

  HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(GlobalLock(empty), nullptr) << "a block of no bytes is discarded";
  EXPECT_TRUE(GlobalFlags(empty) & GMEM_DISCARDED);
  EXPECT_EQ(GlobalFree(empty), nullptr);
}

TEST(LocalMemory, ProcessHeap)
{
  HANDLE heap = GetProcessHeap();
  ASSERT_NE(heap, nullptr);
  auto *p = static_cast<unsigned char *>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 10));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[9], 0);
  EXPECT_EQ(HeapSize(heap, 0, p), 10u);
  p[0] = 7;
  auto *q = static_cast<unsigned char *>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, 1000));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q[0], 7);
  EXPECT_EQ(q[999], 0);
  // The failed resize leaves q allocated, so the HeapFree below still succeeds once.
  EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, q, 100000), nullptr);
  EXPECT_TRUE(HeapFree(heap, 0, q));
  EXPECT_FALSE(HeapFree(heap, 0, q));
  EXPECT_TRUE(HeapFree(heap, 0, nullptr));
  EXPECT_EQ(HeapAlloc(reinterpret_cast<HANDLE>(0x1234), 0, 8), nullptr);
}

TEST(LocalMemory, ManyThreads)
{
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 2000; ++i) {
        // Sizes run from 1 to 97. The + 1 matters, since a moveable block of no bytes would lock
        // to null.
        HGLOBAL h = GlobalAlloc(i % 2 ? GMEM_MOVEABLE : GMEM_FIXED, static_cast<SIZE_T>(i % 97 + 1));
        ASSERT_NE(h, nullptr);
        auto *p = static_cast<char *>(GlobalLock(h));
        ASSERT_NE(p, nullptr);
        p[0] = 'x';
        GlobalUnlock(h);
        ASSERT_EQ(GlobalFree(h), nullptr);
      }
    });
  }
  for (auto &t : threads)
    t.join();
}

} // namespace

/*
 * Fills the store with messages whose fields all follow from their number, so that row n can be
 * checked against a newly built message n with no list of expected values. The tests cover appends
 * across block ends, addresses that stay put, reuse after Clear, and reading while another thread
 * appends.
 */
#include "apps/busprobe/core/msg_store.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

using aur::CAN::CMsg;
using aur::CAN::CMsgBatch;
using aur::CAN::CMsgStore;

// For n = 300 the length is 3, the data bytes are 44, 45 and 46 (300 wraps at 256) and the time is
// 3000.
CMsg Numbered(uint32_t n)
{
  CMsg msg;
  msg.id = n;
  msg.length = static_cast<uint8_t>(n % 9);
  for (uint8_t i = 0; i < msg.length; ++i)
    msg.data[i] = static_cast<uint8_t>(n + i);
  msg.time = int64_t{n} * 10;
  return msg;
}

CMsgBatch Batch(uint32_t first, uint32_t count)
{
  CMsgBatch batch;
  for (uint32_t n = first; n < first + count; ++n)
    batch.push_back(Numbered(n));
  return batch;
}

// Holds only for a store filled from number 0 on without gaps, where row and number agree.
void ExpectNumbered(const CMsgStore &store)
{
  for (uint32_t n = 0; n < store.Size(); ++n) {
    const CMsg *msg = store.At(n);
    ASSERT_NE(nullptr, msg) << n;
    const CMsg want = Numbered(n);
    ASSERT_EQ(want.id, msg->id) << n;
    ASSERT_EQ(want.length, msg->length) << n;
    ASSERT_EQ(want.time, msg->time) << n;
    ASSERT_TRUE(std::equal(want.data, want.data + 8, msg->data)) << n;
  }
}

TEST(MsgStore, BatchesAcrossBlockEndsKeepEveryMessageInOrder)
{
  // Batch sizes that end exactly on a block's end, straddle one and span several.
  constexpr uint32_t kBlock = CMsgStore::kBlockSize;
  for (const uint32_t size : {1u, 50u, kBlock - 1, kBlock, kBlock + 1, 3 * kBlock + 7}) {
    CMsgStore store;
    uint32_t next = 0;
    // Every size gets into the fourth block. With 3 * kBlock + 7 it takes two appends, the second
    // starting at row 7 of that block.
    while (next < 3 * kBlock + 100) {
      store.Append(Batch(next, size));
      next += size;
    }
    ASSERT_EQ(next, store.Size()) << size;
    ExpectNumbered(store);
    EXPECT_EQ(nullptr, store.At(next)) << size;
  }
}

TEST(MsgStore, GrowingMovesNoMessage)
{
  CMsgStore store;
  store.Append(Batch(0, 10));
  const CMsg *first = store.At(0);
  const CMsg *tenth = store.At(9);
  // Fills up the first block and goes on into four more.
  store.Append(Batch(10, 4 * CMsgStore::kBlockSize));
  EXPECT_EQ(first, store.At(0)) << "a row the list holds stays where it is";
  EXPECT_EQ(tenth, store.At(9));
  ExpectNumbered(store);
}

TEST(MsgStore, ClearEmptiesAndTheNextCaptureStartsAtRowZero)
{
  CMsgStore store;
  // Numbers from 500 on, so that a row left over from before Clear could not pass for one of the
  // new messages.
  store.Append(Batch(500, CMsgStore::kBlockSize + 3));
  store.Clear();
  EXPECT_EQ(0u, store.Size());
  EXPECT_EQ(nullptr, store.At(0));
  store.Append(Batch(0, 20));
  EXPECT_EQ(20u, store.Size());
  ExpectNumbered(store);
  store.Append(nullptr, 0);
  EXPECT_EQ(20u, store.Size());
}

TEST(MsgStore, ARowBelowTheSizeReadOnAnotherThreadIsWholeWhileMoreArrive)
{
  // The capture's thread appends while the list reads: every row below a size just read must be
  // the message that was appended there, also across the blocks being added.
  CMsgStore store;
  constexpr uint32_t kTotal = 5 * CMsgStore::kBlockSize + 11;
  std::thread writer([&] {
    // Block ends are not multiples of 97, so batches straddle them; the min cuts the last batch to
    // the 25 messages left.
    for (uint32_t next = 0; next < kTotal; next += 97)
      store.Append(Batch(next, std::min<uint32_t>(97, kTotal - next)));
  });
  size_t seen = 0;
  while (seen < kTotal) {
    const size_t size = store.Size();
    // Steps 1 to 13 rows at a time to keep up with the writer. The rows skipped here are checked
    // after the join.
    for (size_t n = seen; n < size; n += 1 + n % 13) {
      const CMsg *msg = store.At(n);
      ASSERT_NE(nullptr, msg) << n;
      ASSERT_EQ(static_cast<uint32_t>(n), msg->id) << n;
      ASSERT_EQ(int64_t{static_cast<int64_t>(n)} * 10, msg->time) << n;
    }
    seen = size;
  }
  writer.join();
  ExpectNumbered(store);
}

} // namespace

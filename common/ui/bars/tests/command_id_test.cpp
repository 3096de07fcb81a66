// The process-wide pool of generated command ids, in a program of its own so that it starts
// untouched.
#include "ui/bars/menu.h"

#include <gtest/gtest.h>
#include <memory>

TEST(CommandIdPool, StartsAt25000AndReusesReleasedIds)
{
  auto first = std::make_unique<CAurMenuItem>(nullptr, 0);
  auto second = std::make_unique<CAurMenuItem>(nullptr, 0);
  EXPECT_EQ(first->GetCommandId(), 25000u);
  EXPECT_EQ(second->GetCommandId(), 25001u);

  // The last id issued goes back to the counter.
  second.reset();
  second = std::make_unique<CAurMenuItem>(nullptr, -5);
  EXPECT_EQ(second->GetCommandId(), 25001u);

  // An id given back out of order is reused first, and the counter stays.
  first.reset();
  auto third = std::make_unique<CAurMenuItem>(nullptr, 0);
  EXPECT_EQ(third->GetCommandId(), 25000u);
  auto fourth = std::make_unique<CAurMenuItem>(nullptr, 0);
  EXPECT_EQ(fourth->GetCommandId(), 25002u);

  // An explicit id is the item's own and never returns to the pool.
  auto fixed = std::make_unique<CAurMenuItem>(nullptr, 1);
  EXPECT_EQ(fixed->GetCommandId(), 1u);
  fixed.reset();
  auto fifth = std::make_unique<CAurMenuItem>(nullptr, 0);
  EXPECT_EQ(fifth->GetCommandId(), 25003u);
}

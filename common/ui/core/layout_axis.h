// One row or one column of a grid layout. Rows and columns are the same type: which one an
// axis is depends only on the list of the layout that holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CAurLayout;
class IAurLayoutableItem;

struct CLayoutAxisMetrics
{
  // Content size plus both gaps, plus whatever spans and stretching added.
  int32_t total = 10;
  // Largest required size of the single-span items; below 1 the axis is collapsed.
  int32_t size = 0;
  float weight = 0.0f;
  int32_t offset = 0;
  int32_t lead = 0;
  int32_t trail = 0;
};

class CLayoutAxis : public CLayoutAxisMetrics
{
public:
  explicit CLayoutAxis(CAurLayout *owner) : owner(owner) {}
  virtual ~CLayoutAxis() = default;

  bool IsUsed() const { return size >= 1; }
  // Grows the cells with empty ones; never shrinks.
  void EnsureCells(std::size_t count);
  // True unless a cell holds an item that counts for the owner's layout.
  bool IsEmpty() const;

  // One entry per cell across the other direction; the items are not owned.
  std::vector<IAurLayoutableItem *> cells;
  CAurLayout *owner = nullptr;
};

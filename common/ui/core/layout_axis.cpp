/*
 * Grows an axis's cell list on demand and tells whether a counted item occupies it.
 */
#include "ui/core/layout_axis.h"

#include "ui/core/layout.h"

void CLayoutAxis::EnsureCells(size_t count)
{
  if (cells.size() < count)
    cells.resize(count, nullptr);
}

bool CLayoutAxis::IsEmpty() const
{
  for (IAurLayoutableItem *item : cells) {
    if (item && owner->Counts(item))
      return false;
  }
  return true;
}

// The face through which containers share column widths or row heights: a master layout
// measures its dependents and merges their metrics with its own.
#pragma once

class CAurLayout;

class IAurLayoutManager
{
public:
  virtual CAurLayout *GetLayout() = 0;
  virtual void InvalidateLayout() = 0;
  virtual void SetColumnMaster(IAurLayoutManager *master) = 0;
  virtual IAurLayoutManager *GetColumnMaster() = 0;
  virtual void SetRowMaster(IAurLayoutManager *master) = 0;
  virtual IAurLayoutManager *GetRowMaster() = 0;
  virtual void Measure() = 0;

protected:
  ~IAurLayoutManager() = default;
};

// The main dialog's big result word: connection and update state on a coloured ground.
#pragma once

#include "ui/controls/static.h"

namespace VRD {

class CTestResult : public CAurStatic
{
public:
  CTestResult();

  virtual void SetResult(int state);
  int GetResult() const { return m_state; }

private:
  int m_state = -1;
  bool m_applied = false;
};

} // namespace VRD

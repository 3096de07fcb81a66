#include "common/framework/app_context.h"
#include "common/framework/log_mgr.h"
#include "common/framework/tests/line_logger.h"
#include "service/findery/units/quantity_mgr.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace aur::units;

// An unknown unit name asked of the unnamed quantity is collected once, with one warning in the
// program's log.
TEST(UnitsUnrecognised, CollectingAnUnknownUnitWarnsOnce)
{
  ILogMgr *log = nullptr;
  ASSERT_TRUE(CLogMgr::Create(&log));
  CComObject<CLineLogger> *sink = nullptr;
  ASSERT_EQ(CComObject<CLineLogger>::CreateInstance(&sink), S_OK);
  sink->AddRef();
  log->AddLogger(sink);
  ::GetAppContext()->SetLogMgr(log);

  CQuantityMgr mgr;
  ASSERT_NE(mgr.CreateQuantity("", L"Unrecognised", ""), nullptr);
  IUnit *furlong = mgr.GetUnit("furlong");
  ASSERT_NE(furlong, nullptr);
  EXPECT_EQ(mgr.GetUnit("furlong"), furlong);

  // One line, at warning level (1).
  const std::vector<std::string> lines = sink->Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "1 Unrecognised unit \"furlong\" added to quantity \"Unrecognised\".");

  ::ReleaseAppContext();
  log->RemoveLogger(sink);
  log->Release();
  sink->Release();
}

#include "common/framework/app_context.h"
#include "common/framework/log_mgr.h"
#include "service/findery/units/quantity_mgr.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace aur::units;

namespace {

class CRecordingSink : public CComObjectRootEx<CComSingleThreadModel>, public ILogger
{
public:
  BEGIN_COM_MAP(CRecordingSink)
  COM_INTERFACE_ENTRY(ILogger)
  END_COM_MAP()

  const wchar_t *GetName() override { return L"recording"; }
  bool IsEnabled() override { return true; }
  void SetEnabled(bool) override {}
  void Log(const LogRecord &record) override { records.push_back({record.level, record.message}); }

  std::vector<std::pair<int32_t, std::wstring>> records;
};

} // namespace

// An unknown unit name asked of the unnamed quantity is collected once, with one warning in the
// program's log.
TEST(UnitsUnrecognised, CollectingAnUnknownUnitWarnsOnce)
{
  ILogMgr *log = nullptr;
  ASSERT_TRUE(CLogMgr::Create(&log));
  CComObject<CRecordingSink> *sink = nullptr;
  ASSERT_EQ(CComObject<CRecordingSink>::CreateInstance(&sink), S_OK);
  sink->AddRef();
  log->AddLogger(sink);
  ::GetAppContext()->SetLogMgr(log);

  CQuantityMgr mgr;
  ASSERT_NE(mgr.CreateQuantity("", L"Unrecognised", ""), nullptr);
  IUnit *furlong = mgr.GetUnit("furlong");
  ASSERT_NE(furlong, nullptr);
  EXPECT_EQ(mgr.GetUnit("furlong"), furlong);

  ASSERT_EQ(sink->records.size(), 1u);
  EXPECT_EQ(sink->records[0].first, 1);
  EXPECT_EQ(sink->records[0].second, L"Unrecognised unit \"furlong\" added to quantity \"Unrecognised\".");

  ::ReleaseAppContext();
  log->RemoveLogger(sink);
  log->Release();
  sink->Release();
}

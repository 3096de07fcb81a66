// The framework as the compact programs link it: no dialog handler, a re-entrant preferences
// lock.
#include "framework/app_context.h"
#include "framework/dialog_handler.h"
#include "framework/prefs_mgr.h"
#include "framework/variant.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

class CHandler final : public IDialogHandler
{
public:
  explicit CHandler(bool &destroyed) : m_destroyed(destroyed) {}
  void Destroy() override
  {
    m_destroyed = true;
    delete this;
  }
  int RunDialog(HWND, CAurBaseDialog *) override { return 0; }
  int ShowMessageBox(CAurMsgBox *, const wchar_t *, const wchar_t *, UINT) override { return 0; }
  void ShowError(HWND, const tstring &) override {}
  bool GetValue(const char *, Value &) override { return false; }

private:
  bool &m_destroyed;
};

TEST(CompactVariant, IsTheOneLinked)
{
  EXPECT_FALSE(aur::GetFrameworkVariant().dialogHandler);
  EXPECT_TRUE(aur::GetFrameworkVariant().reentrantPrefsLock);
}

TEST(CompactVariant, TheContextKeepsNoDialogHandler)
{
  bool destroyed = false;
  GetAppContext()->SetDialogHandler(new CHandler(destroyed));
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(GetAppContext()->GetDialogHandler(), nullptr);
  ReleaseAppContext();
}

// A value whose visit reads another value: the manager's lock is taken again on its thread.
class CNestedPref : public CIntegerPref
{
public:
  explicit CNestedPref(IPrefsMgr *&prefs) : CIntegerPref("Nested", L"Nested", 7), m_prefs(prefs) {}
  void Accept(CPrefAction &action) override
  {
    nestedLocale = m_prefs->GetIntValue("Aurik.Locale", -1);
    CIntegerPref::Accept(action);
  }
  int32_t nestedLocale = -2;

private:
  IPrefsMgr *&m_prefs;
};

class CNestedPrefsMgr : public CPrefsMgr
{
public:
  IPrefsMgr *self = nullptr;
  CNestedPref *nested = nullptr;

protected:
  void InitialisePrefs() override
  {
    nested = new CNestedPref(self);
    GetRoot()->AddChild(nested);
    CPrefsMgr::InitialisePrefs();
  }
};

TEST(CompactVariant, ThePreferencesLockMayBeTakenAgainByItsHolder)
{
  auto *prefs = new CComObjectNoLock<CNestedPrefsMgr>();
  prefs->AddRef();
  prefs->self = prefs;
  prefs->Initialise();
  prefs->Load();
  EXPECT_EQ(prefs->GetIntValue("Nested", 0), 7);
  // "en" reads as the number 0.
  EXPECT_EQ(prefs->nested->nestedLocale, 0);
  // The lock was given back whole: another thread can take it.
  int32_t fromThere = 0;
  std::thread([&] { fromThere = prefs->GetIntValue("Nested", 0); }).join();
  EXPECT_EQ(fromThere, 7);
  prefs->Release();
}

} // namespace

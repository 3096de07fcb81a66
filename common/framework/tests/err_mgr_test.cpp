#include "framework/err_mgr.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Writes every call it receives into a journal shared with the test.
class CJournalHandler final : public IErrorHandler
{
public:
  CJournalHandler(std::vector<std::wstring> &journal, bool answer, const wchar_t *name = L"handler")
      : m_journal(journal), m_answer(answer), m_name(name)
  {
  }
  ~CJournalHandler() override { m_journal.push_back(m_name + L" destroyed"); }

  void Reset() override { m_journal.push_back(L"Reset"); }
  void OnError(IError *error) override
  {
    m_journal.push_back(L"OnError " + std::to_wstring(error->GetSeverity()) + L" " +
                        std::to_wstring(error->GetCode()) + L" " + error->GetText());
  }
  bool Decide() override
  {
    m_journal.push_back(L"Decide");
    return m_answer;
  }
  void SetSuppressed(bool) override { m_journal.push_back(L"SetSuppressed"); }

private:
  std::vector<std::wstring> &m_journal;
  bool m_answer;
  std::wstring m_name;
};

using Journal = std::vector<std::wstring>;

TEST(ErrMgr, ErrorsAreAStackHandedOverNewestFirst)
{
  Journal journal;
  CErrMgr errors;
  errors.SetErrorHandler(std::make_unique<CJournalHandler>(journal, true));
  errors.AddError(0, 1, L"A");
  errors.AddError(1, 2, L"B");
  errors.AddError(2, 3, L"C");
  EXPECT_TRUE(errors.HasErrors());
  EXPECT_EQ(errors.GetErrorCount(), 3u);
  ASSERT_NE(errors.GetLatestError(), nullptr);
  EXPECT_EQ(errors.GetLatestError()->GetText(), L"C");
  EXPECT_TRUE(errors.HandleErrors());
  EXPECT_EQ(journal, (Journal{L"Reset", L"OnError 2 3 C", L"OnError 1 2 B", L"OnError 0 1 A", L"Decide"}));
  EXPECT_FALSE(errors.HasErrors());
  EXPECT_EQ(errors.GetLatestError(), nullptr);
}

TEST(ErrMgr, PopAndClearRemoveFromTheTop)
{
  CErrMgr errors;
  errors.PopError();
  EXPECT_TRUE(errors.ClearErrors());
  errors.AddError(0, 1, L"A");
  errors.AddError(0, 2, L"B");
  errors.AddError(0, 3, L"C");
  errors.PopError();
  ASSERT_NE(errors.GetLatestError(), nullptr);
  EXPECT_EQ(errors.GetLatestError()->GetCode(), 2);
  EXPECT_EQ(errors.GetErrorCount(), 2u);
  EXPECT_TRUE(errors.ClearErrors());
  EXPECT_EQ(errors.GetErrorCount(), 0u);
  EXPECT_FALSE(errors.HasErrors());
}

TEST(ErrMgr, WithoutAHandlerNothingIsHandedOverAndTheErrorsStay)
{
  CErrMgr errors;
  errors.AddError(2, 7, L"kept");
  EXPECT_FALSE(errors.HandleErrors());
  EXPECT_EQ(errors.GetErrorCount(), 1u);
  EXPECT_EQ(errors.GetLatestError()->GetText(), L"kept");
}

TEST(ErrMgr, AnEmptyPassStillAsksTheHandler)
{
  for (bool answer : {true, false}) {
    Journal journal;
    CErrMgr errors;
    errors.SetErrorHandler(std::make_unique<CJournalHandler>(journal, answer));
    EXPECT_EQ(errors.HandleErrors(), answer);
    EXPECT_EQ(journal, (Journal{L"Reset", L"Decide"}));
  }
}

TEST(ErrMgr, TheManagerOwnsItsHandler)
{
  Journal journal;
  auto *errors = new CErrMgr();
  auto first = std::make_unique<CJournalHandler>(journal, true, L"first");
  errors->SetErrorHandler(std::move(first));
  EXPECT_EQ(first, nullptr);
  errors->SetErrorHandler(std::make_unique<CJournalHandler>(journal, true, L"second"));
  EXPECT_EQ(journal, (Journal{L"first destroyed"}));
  errors->SetErrorHandler(nullptr);
  EXPECT_EQ(journal, (Journal{L"first destroyed", L"second destroyed"}));
  errors->AddError(0, 0, L"x");
  EXPECT_FALSE(errors->HandleErrors());
  EXPECT_EQ(errors->GetErrorCount(), 1u);

  errors->SetErrorHandler(std::make_unique<CJournalHandler>(journal, true, L"third"));
  errors->AddError(0, 0, L"y");
  static_cast<IErrorMgr *>(errors)->Destroy();
  EXPECT_EQ(journal.back(), L"third destroyed");
}

TEST(ErrMgr, AnErrorByIdTakesItsTextFromTheStringTable)
{
  CErrMgr errors;
  errors.AddErrorById(1, 10732);
  errors.AddErrorById(2, 31999);
  ASSERT_EQ(errors.GetErrorCount(), 2u);
  const IError *missing = errors.GetLatestError();
  EXPECT_EQ(missing->GetCode(), 31999);
  EXPECT_EQ(missing->GetText(), L"");
  errors.PopError();
  const IError *found = errors.GetLatestError();
  EXPECT_EQ(found->GetSeverity(), 1);
  EXPECT_EQ(found->GetCode(), 10732);
  EXPECT_EQ(found->GetText(), L"The firmware image cannot be read.");
}

} // namespace

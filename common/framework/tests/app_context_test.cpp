/*
 * Checks the application context: which services it holds by a COM reference, which it owns and
 * destroys, which it only borrows, and how it tells listeners about the active dialog. The doubles
 * write their end into a journal shared through the fixture, so a test can compare what ended and
 * in which order. The fixture gets the context before each test and releases it afterwards; a test
 * that releases it midway must get a new one and store it in the fixture. Owned doubles delete
 * themselves and have to come from new, while counted and borrowed ones may live on the stack.
 */
#include "busprobe_prefs.h"
#include "framework/app_context.h"
#include "framework/aur_printer.h"
#include "framework/console.h"
#include "framework/dialog_handler.h"
#include "framework/err_mgr.h"
#include "framework/font_mgr.h"
#include "framework/log_mgr.h"
#include "framework/prefs_mgr.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

class IAurDialog
{
};

namespace {

using Journal = std::vector<std::string>;

// A log manager that counts its references and writes its end into the journal.
class CCountingLogMgr final : public ILogMgr
{
public:
  CCountingLogMgr(Journal &journal, std::string name) : m_journal(journal), m_name(std::move(name)) {}

  STDMETHOD(QueryInterface)(REFIID, void **ppv) override
  {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHOD_(ULONG, AddRef)() override { return ULONG(++refs); }
  STDMETHOD_(ULONG, Release)() override
  {
    // Reaching zero is only recorded, not followed by delete, because the tests keep these objects
    // on the stack. The same object can be taken up again and write a second end.
    if (--refs == 0)
      m_journal.push_back(m_name + " released");
    return ULONG(refs);
  }
  void AddLogger(ILogger *) override {}
  void RemoveLogger(ILogger *) override {}
  void BeginGroup(const wchar_t *, int32_t, int64_t) override {}
  void BeginGroup(const tstring &, int32_t, int64_t) override {}
  void EndGroup(const wchar_t *, int32_t, int64_t) override {}
  void EndGroup(const tstring &, int32_t, int64_t) override {}
  void Log(int32_t, const tstring &, int64_t, uint32_t) override {}
  void LogA(int32_t, const cstring &, int64_t) override {}
  void GetCounts(int32_t *, int32_t *, int32_t *) override {}
  void ResetCounts() override {}

  int refs = 0;

private:
  Journal &m_journal;
  std::string m_name;
};

// An owned service of any of the kinds the context destroys: it writes its end into the journal.
template <class Interface> class CDestroyed final : public Interface
{
public:
  CDestroyed(Journal &journal, std::string name) : m_journal(journal), m_name(std::move(name)) {}
  void Destroy() override
  {
    m_journal.push_back(m_name + " destroyed");
    delete this;
  }

private:
  Journal &m_journal;
  std::string m_name;
};

// The printer service with nothing behind it but its end.
class CDestroyedPrinter final : public IAurPrinter
{
public:
  // The inner object does the recording and deletes itself in its own Destroy, so the printer must
  // not delete it again.
  CDestroyedPrinter(Journal &journal, std::string name) : m_end(new CDestroyed<IAppObject>(journal, std::move(name))) {}
  bool PrintDialog(HWND, HDC *, DWORD) override { return false; }
  HGLOBAL GetDevNames() override { return nullptr; }
  HGLOBAL GetDevMode() override { return nullptr; }
  void SetOrientation(int) override {}
  int GetOrientation() override { return 0; }
  void SetOption(bool) override {}
  bool GetOption() override { return false; }
  void GetPageRect(RECT *) override {}
  void GetPrintableRect(RECT *) override {}
  void GetMarginRect(RECT *) override {}
  void GetResolution(SIZE *) override {}
  void Destroy() override
  {
    m_end->Destroy();
    delete this;
  }

private:
  IAppObject *m_end;
};

class CDialogHandler final : public IDialogHandler
{
public:
  CDialogHandler(Journal &journal, std::string name) : m_journal(journal), m_name(std::move(name)) {}
  void Destroy() override
  {
    m_journal.push_back(m_name + " destroyed");
    delete this;
  }
  int RunDialog(HWND, CAurBaseDialog *) override { return 0; }
  int ShowMessageBox(CAurMsgBox *, const wchar_t *, const wchar_t *, UINT) override { return 0; }
  void ShowError(HWND, const tstring &) override {}
  bool GetValue(const char *, Value &) override { return false; }

private:
  Journal &m_journal;
  std::string m_name;
};

// Records its end in the destructor, not in a Destroy method, because the error manager is given
// it through a unique_ptr.
class CErrorHandler final : public IErrorHandler
{
public:
  CErrorHandler(Journal &journal, std::string name) : m_journal(journal), m_name(std::move(name)) {}
  ~CErrorHandler() override { m_journal.push_back(m_name + " destroyed"); }
  void Reset() override {}
  void OnError(IError *) override {}
  bool Decide() override { return false; }
  void SetSuppressed(bool) override {}

private:
  Journal &m_journal;
  std::string m_name;
};

// An error manager whose handler tells when the manager goes.
CErrMgr *ErrorMgr(Journal &journal, const std::string &name)
{
  // A real manager, whose end shows through the handler it owns. The raw pointer returned passes
  // to the context with SetErrorMgr.
  auto *errors = new CErrMgr();
  errors->SetErrorHandler(std::make_unique<CErrorHandler>(journal, name));
  return errors;
}

class CListener final : public IAppContext::IEvents
{
public:
  void OnActiveDialogChanged(IAurDialog *dialog) override
  {
    // The entry is made before onChange runs, so a change nested inside the callback is listed
    // after the one that caused it.
    told.push_back(dialog);
    if (onChange)
      onChange(dialog);
  }
  std::vector<IAurDialog *> told;
  std::function<void(IAurDialog *)> onChange;
};

// Counts how often it is asked, so a test can tell that the context did not consult it at all. It
// starts inactive.
class CConsole final : public IConsole
{
public:
  bool IsActive() override
  {
    ++asked;
    return active;
  }
  void ShowHelp(int topic) override { helpTopics.push_back(topic); }
  bool active = false;
  int asked = 0;
  std::vector<int> helpTopics;
};

class AppContextTest : public testing::Test
{
protected:
  void SetUp() override { context = GetAppContext(); }
  void TearDown() override { ReleaseAppContext(); }

  IAppContext *context = nullptr;
  Journal journal;
};

TEST_F(AppContextTest, OneContextPerProcessUntilItIsReleased)
{
  EXPECT_EQ(GetAppContext(), context);
  EXPECT_EQ(context->GetLocale(), GetUserDefaultLCID());
  context->SetValue(3, L"three");
  context->SetMainWindow(reinterpret_cast<HWND>(0x1234));
  context->SetAppKey(L"Software\\Aurik\\Busprobe");
  // Two gets are answered by one release and the state is gone, so getting the context takes no
  // reference.
  ReleaseAppContext();
  IAppContext *fresh = GetAppContext();
  EXPECT_EQ(fresh->GetValue(3), L"");
  EXPECT_EQ(fresh->GetMainWindow(), nullptr);
  EXPECT_STREQ(fresh->GetAppKey(), L"");
  EXPECT_EQ(fresh->GetLogMgr(), nullptr);
  EXPECT_EQ(fresh->GetPrefsMgr(), nullptr);
  EXPECT_EQ(fresh->GetErrorMgr(), nullptr);
  EXPECT_EQ(fresh->GetActiveDialog(), nullptr);
  EXPECT_EQ(fresh->GetDialogHandler(), nullptr);
  EXPECT_FALSE(fresh->IsAppActive());
  EXPECT_FALSE(fresh->GetFlag());
  EXPECT_EQ(fresh->GetString(), L"");
  context = fresh;
}

TEST_F(AppContextTest, ComServicesAreHeldByAReferenceOfTheirOwn)
{
  CCountingLogMgr first(journal, "first");
  CCountingLogMgr second(journal, "second");
  first.AddRef();
  context->SetLogMgr(&first);
  // One reference is the test's and one the context's; after the Release below only the context's
  // keeps the manager.
  EXPECT_EQ(first.refs, 2);
  first.Release();
  EXPECT_EQ(context->GetLogMgr(), &first);
  EXPECT_EQ(first.refs, 1);

  second.AddRef();
  context->SetLogMgr(&second);
  EXPECT_EQ(first.refs, 0);
  EXPECT_EQ(second.refs, 2);
  EXPECT_EQ(journal, (Journal{"first released"}));
  // Handed the manager it holds: nothing changes.
  context->SetLogMgr(&second);
  EXPECT_EQ(second.refs, 2);
  second.Release();
  context->SetLogMgr(nullptr);
  EXPECT_EQ(second.refs, 0);
  EXPECT_EQ(context->GetLogMgr(), nullptr);

  first.AddRef();
  context->SetLogMgr(&first);
  first.Release();
  ReleaseAppContext();
  EXPECT_EQ(first.refs, 0);
  EXPECT_EQ(journal, (Journal{"first released", "second released", "first released"}));
  context = GetAppContext();
}

TEST_F(AppContextTest, TheRealManagersLiveAsLongAsTheContextHoldsThem)
{
  const LONG locks = _pAtlModule->GetLockCount();
  ILogMgr *log = nullptr;
  ASSERT_TRUE(CLogMgr::Create(&log));
  context->SetLogMgr(log);
  log->Release();
  auto *prefs = new CComObjectNoLock<CPrefsMgr>();
  prefs->AddRef();
  prefs->Initialise();
  prefs->Load();
  context->SetPrefsMgr(prefs);
  prefs->Release();
  EXPECT_EQ(prefs->m_dwRef, 1);
  EXPECT_EQ(context->GetPrefsMgr(), prefs);
  context->GetLogMgr()->Log(2, L"still alive");
  // Only the log manager counts as a module lock; the preferences manager is a CComObjectNoLock,
  // which leaves the count alone. With both alive the count is therefore one above the start, and
  // it falls back once the context goes.
  EXPECT_EQ(_pAtlModule->GetLockCount(), locks + 1);
  ReleaseAppContext();
  EXPECT_EQ(_pAtlModule->GetLockCount(), locks);
  context = GetAppContext();
}

TEST_F(AppContextTest, OwnedServicesAreDestroyedWhenReplaced)
{
  context->SetErrorMgr(ErrorMgr(journal, "errors 1"));
  context->SetErrorMgr(ErrorMgr(journal, "errors 2"));
  context->SetFontMgr(new CDestroyed<IFontMgr>(journal, "fonts 1"));
  context->SetFontMgr(new CDestroyed<IFontMgr>(journal, "fonts 2"));
  context->SetPrinter(new CDestroyedPrinter(journal, "printer 1"));
  context->SetPrinter(nullptr);
  context->SetAppObject(new CDestroyed<IAppObject>(journal, "app 1"));
  context->SetAppObject(new CDestroyed<IAppObject>(journal, "app 2"));
  // The second error manager, font manager and application object are still held here, so they are
  // missing from the list; TearDown destroys them later.
  EXPECT_EQ(journal,
            (Journal{"errors 1 destroyed", "fonts 1 destroyed", "printer 1 destroyed", "app 1 destroyed"}));
  EXPECT_EQ(context->GetPrinter(), nullptr);

  auto *handler = new CDialogHandler(journal, "handler 1");
  context->SetDialogHandler(handler);
  // Handing over the handler already held must not destroy it, or the context would keep a
  // dangling pointer. The journal therefore stays at four entries.
  context->SetDialogHandler(handler);
  EXPECT_EQ(context->GetDialogHandler(), handler);
  EXPECT_EQ(journal.size(), 4u);
  context->SetDialogHandler(new CDialogHandler(journal, "handler 2"));
  EXPECT_EQ(journal.back(), "handler 1 destroyed");
}

TEST_F(AppContextTest, TheEndDestroysAndReleasesInItsOrderAndLeavesBorrowedObjectsAlone)
{
  CCountingLogMgr log(journal, "log");
  log.AddRef();
  context->SetLogMgr(&log);
  log.Release();
  auto *prefs = new CComObjectNoLock<CPrefsMgr>();
  prefs->AddRef();
  context->SetPrefsMgr(prefs);
  EXPECT_EQ(prefs->Release(), 1u);
  context->SetErrorMgr(ErrorMgr(journal, "errors"));
  context->SetFontMgr(new CDestroyed<IFontMgr>(journal, "fonts"));
  context->SetAppObject(new CDestroyed<IAppObject>(journal, "app"));
  context->SetPrinter(new CDestroyedPrinter(journal, "printer"));
  context->SetDialogHandler(new CDialogHandler(journal, "handler"));
  CConsole console;
  context->SetConsole(&console);
  IAurDialog dialog;
  context->SetActiveDialog(&dialog);
  EXPECT_EQ(console.asked, 1);
  context->SetMenuBar(reinterpret_cast<CAurCommandBar *>(&dialog));
  ReleaseAppContext();
  // The preferences manager is released between the log manager and the font manager.
  EXPECT_EQ(journal, (Journal{"errors destroyed", "log released", "fonts destroyed", "app destroyed",
                              "printer destroyed", "handler destroyed"}));
  // Still 1: the dialog is active when the context ends, but the release does not ask the console
  // about it.
  EXPECT_EQ(console.asked, 1);
  context = GetAppContext();
}

TEST_F(AppContextTest, ValuesNeverHoldAnEmptyText)
{
  EXPECT_EQ(context->GetValue(7), L"");
  context->SetValue(7, L"seven");
  context->SetValue(-1, L"minus one");
  EXPECT_EQ(context->GetValue(7), L"seven");
  context->SetValue(7, L"SEVEN");
  EXPECT_EQ(context->GetValue(7), L"SEVEN");
  context->SetValue(7, L"");
  EXPECT_EQ(context->GetValue(7), L"");
  EXPECT_EQ(context->GetValue(-1), L"minus one");

  context->SetString(L"text");
  EXPECT_EQ(context->GetString(), L"text");
  context->SetFlag(true);
  EXPECT_TRUE(context->GetFlag());
  context->SetAppActive(true);
  EXPECT_TRUE(context->IsAppActive());
  context->SetAppKey(L"Key");
  const wchar_t *key = context->GetAppKey();
  EXPECT_STREQ(key, L"Key");
  // Null clears the key. With no preferences manager set, there is no program group to fall back
  // on and the text is empty, not null.
  context->SetAppKey(nullptr);
  EXPECT_STREQ(context->GetAppKey(), L"");
}

TEST_F(AppContextTest, ListenersHearEachChangeOfTheActiveDialog)
{
  IAurDialog first, second;
  CListener a, b;
  context->AddEventHandler(&a);
  context->AddEventHandler(&b);
  // Registering twice is kept as two entries: a hears the first change twice, b once.
  context->AddEventHandler(&a);
  context->SetActiveDialog(&first);
  EXPECT_EQ(context->GetActiveDialog(), &first);
  EXPECT_EQ(a.told, (std::vector<IAurDialog *>{&first, &first}));
  EXPECT_EQ(b.told, (std::vector<IAurDialog *>{&first}));
  context->SetActiveDialog(&first);
  EXPECT_EQ(b.told.size(), 1u);
  // One removal takes out both entries of a, whose list stays at two through the next two changes.
  context->RemoveEventHandler(&a);
  context->SetActiveDialog(&second);
  context->SetActiveDialog(nullptr);
  EXPECT_EQ(a.told.size(), 2u);
  EXPECT_EQ(b.told, (std::vector<IAurDialog *>{&first, &second, nullptr}));
  // The context outlives this test body, so a listener on the stack has to be removed before it
  // goes out of scope.
  context->RemoveEventHandler(&b);
}

TEST_F(AppContextTest, AListenerMayCallBackAndRemoveItself)
{
  IAurDialog outer, inner;
  CListener a, b;
  // Setting outer tells a, which sets inner; that nested call tells a and then b, and only then
  // does the outer call reach b. The nested call comes on the thread that already holds the
  // context's lock, so the lock has to allow re-entry.
  a.onChange = [&](IAurDialog *dialog) {
    EXPECT_EQ(context->GetActiveDialog(), dialog);
    if (dialog == &outer)
      context->SetActiveDialog(&inner);
    // Runs twice, first in the nested call and again in the outer one, so removing a listener that
    // is already gone must be harmless.
    context->RemoveEventHandler(&a);
  };
  context->AddEventHandler(&a);
  context->AddEventHandler(&b);
  context->SetActiveDialog(&outer);
  EXPECT_EQ(context->GetActiveDialog(), &inner);
  // The nested change reaches every listener, a included, before the outer one goes on to b.
  EXPECT_EQ(a.told, (std::vector<IAurDialog *>{&outer, &inner}));
  // b hears outer last although inner is active by then, so the dialog passed to a listener can be
  // older than GetActiveDialog's answer.
  EXPECT_EQ(b.told, (std::vector<IAurDialog *>{&inner, &outer}));
  context->RemoveEventHandler(&b);
}

TEST_F(AppContextTest, AReaderOnAnotherThreadWaitsWhileTheActiveDialogChanges)
{
  // The listener runs while the change holds the lock; a reader that asks meanwhile gets the
  // answer only once the change is complete.
  IAurDialog dialog;
  CListener listener;
  std::atomic<bool> asking{false};
  std::atomic<bool> answered{false};
  // Starts as true so that the test fails unless the listener really stored a false.
  bool answeredDuringTheChange = true;
  IAurDialog *seen = nullptr;
  std::thread reader;
  listener.onChange = [&](IAurDialog *) {
    reader = std::thread([&] {
      asking = true;
      seen = context->GetActiveDialog();
      answered = true;
    });
    // Waits until the reader is running, so the pause that follows gives it time to ask for the
    // dialog and not merely to start.
    while (!asking)
      std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    answeredDuringTheChange = answered;
  };
  context->AddEventHandler(&listener);
  context->SetActiveDialog(&dialog);
  // Joined only after the change is over: a join inside the listener would wait for a reader that
  // itself waits for the lock.
  reader.join();
  EXPECT_FALSE(answeredDuringTheChange);
  EXPECT_EQ(seen, &dialog);
  context->RemoveEventHandler(&listener);
}

TEST_F(AppContextTest, TheMainFrameIsTheConsole)
{
  CConsole frame;
  EXPECT_EQ(context->GetMainFrame(), nullptr);
  // Main frame and console are one slot: what is set through one shows through the other, and
  // clearing the console clears the frame.
  context->SetMainFrame(&frame);
  EXPECT_EQ(context->GetConsole(), &frame);
  context->GetMainFrame()->ShowHelp(5);
  EXPECT_EQ(frame.helpTopics, std::vector<int>{5});
  context->SetConsole(nullptr);
  EXPECT_EQ(context->GetMainFrame(), nullptr);
}

TEST_F(AppContextTest, TheAppKeyIsTheProgramsGroupUnlessOneIsSet)
{
  EXPECT_STREQ(context->GetAppKey(), L"");
  CComObjectNoLock<CTestBusprobePrefsMgr> *prefs = StartBusprobePrefs();
  context->SetPrefsMgr(prefs);
  prefs->Release();
  // The key ends in the sub-key of the program's group, Busprobe\1.0, which that manager adds
  // under the shared group.
  EXPECT_STREQ(context->GetAppKey(), L"SOFTWARE\\Aurik\\Busprobe\\1.0");
  context->SetAppKey(L"SOFTWARE\\Other");
  EXPECT_STREQ(context->GetAppKey(), L"SOFTWARE\\Other");
  context->SetAppKey(nullptr);
  EXPECT_STREQ(context->GetAppKey(), L"SOFTWARE\\Aurik\\Busprobe\\1.0");
  context->SetPrefsMgr(nullptr);
  EXPECT_STREQ(context->GetAppKey(), L"");
}

TEST_F(AppContextTest, WithoutAnActiveConsoleTheMainWindowIsLeftAlone)
{
  IAurDialog dialog;
  CConsole console;
  context->SetMainWindow(nullptr);
  context->SetActiveDialog(&dialog);
  context->SetActiveDialog(nullptr);
  context->SetConsole(&console);
  EXPECT_EQ(context->GetConsole(), &console);
  context->SetActiveDialog(&dialog);
  // Asked once, for the dialog set while the console was there; its answer is no, so nothing is
  // done with the window.
  EXPECT_EQ(console.asked, 1);
  // Clearing the dialog does not ask.
  context->SetActiveDialog(nullptr);
  EXPECT_EQ(console.asked, 1);
}

} // namespace

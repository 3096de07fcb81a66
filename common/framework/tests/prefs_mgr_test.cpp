/*
 * Checks a preference manager that keeps a tree of named values in memory and copies them to and
 * from a user store and a machine store. Most cases follow one path: set a value by its dotted
 * name, save it to a scope, change it in memory, load again and compare what the getters return.
 * Setting does not store and deleting from the store does not alter memory, so the order of save,
 * delete and load decides each expected value. The later cases build managers of their own, to
 * test start-up, threads and locking, or start child processes that share the stores.
 */
#include "busprobe_prefs.h"
#include "framework/text.h"
#include "tests/support/child_process.h"
#include "tests/support/prefs_fixture.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Takes over the caller's reference: the characters are copied out before the release, so a getter
// that returns a text object can be passed in directly. A null pointer becomes a visible marker
// and the comparison fails instead of crashing.
std::wstring Text(IAurString *text)
{
  std::wstring value = text ? text->GetText() : L"<null>";
  if (text)
    text->Release();
  return value;
}

// A variable that is not set gives a marker instead of an empty text, so a test can tell the two
// apart.
std::wstring Environment(const char *name)
{
  const char *value = std::getenv(name);
  return value ? aur::Utf8ToWide(value) : L"<unset>";
}

// Every case starts from an empty store, whichever cases ran before it in this process.
class PrefsMgrTest : public aur::test::CPrefsTest<CTestBusprobePrefsMgr>
{
protected:
  // The first argument is the application key that MakeAppName puts in front of a name; the second
  // is the registry path under which the program's own values are kept.
  PrefsMgrTest() : CPrefsTest("Aurik.BP", L"SOFTWARE\\Aurik\\Busprobe\\1.0") {}
};

TEST_F(PrefsMgrTest, AnEmptyRegistryGivesTheDefaults)
{
  EXPECT_EQ(String("Aurik.Locale"), L"en");
  EXPECT_EQ(String("Aurik.BP.Gateway"), L"");
  EXPECT_EQ(prefs->GetIntValue("Aurik.BP.RxBufferSize", -1), 1024);
  EXPECT_EQ(prefs->GetIntValue("Aurik.BP.Dialogs.ShowTips", -1), 1);
  // The default names APPDATA, which is the user's configuration folder here, and joins it with
  // the separator of this system's paths.
  EXPECT_EQ(String("Aurik.Directories.MiniDumpFolder"), Environment("XDG_CONFIG_HOME") + L"/Aurik");
  EXPECT_EQ(Text(prefs->GetDirectory("Aurik.Directories.MiniDumpFolder", true)),
            Environment("XDG_CONFIG_HOME") + L"/Aurik");
  EXPECT_EQ(String("Aurik.BP.LogFolder"), L"/var/lib/aurik/logs");
  EXPECT_EQ(prefs->GetAppKey(), "Aurik.BP");
  // The name is joined from the key, a dot and the argument.
  EXPECT_EQ(prefs->MakeAppName("GWTransportLoggingEnabled"), "Aurik.BP.GWTransportLoggingEnabled");
  EXPECT_EQ(prefs->MakeName("Aurik", "Locale"), "Aurik.Locale");
}

TEST_F(PrefsMgrTest, StartUpSetsTheFolderVariables)
{
  EXPECT_EQ(Environment("CommonAppData"), L"/var/lib");
  EXPECT_EQ(Environment("LocalAppData"), Environment("XDG_DATA_HOME"));
  EXPECT_EQ(Environment("AurikData"), L"/var/lib/aurik");
  EXPECT_EQ(Environment("Aurik"), L"/opt/aurik");
  const std::wstring documents = Environment("MyDocuments");
  // The folder differs from user to user, so the test asks for an absolute path. Searching
  // backwards from position 0 can match at the very start and nowhere else.
  EXPECT_EQ(documents.rfind(L"/", 0), 0u) << documents;
  // The layer's view of the environment is the same one.
  wchar_t value[64] = {};
  // The call returns the length copied, or 0 when the variable is missing.
  EXPECT_GT(GetEnvironmentVariableW(L"AurikData", value, 64), 0u);
  EXPECT_STREQ(value, L"/var/lib/aurik");
}

TEST_F(PrefsMgrTest, TheUsersValueWinsOverTheMachinesWhichWinsOverTheDefault)
{
  // Leaves three different values behind: "machine-gw" in the machine store, "user-gw" in the user
  // store and "unsaved" in memory. The load then has to drop the one in memory and choose between
  // the other two.
  prefs->SetString("Aurik.BP.Gateway", L"machine-gw");
  ASSERT_TRUE(prefs->SaveValue("Aurik.BP.Gateway", kMachine));
  prefs->SetString("Aurik.BP.Gateway", L"user-gw");
  ASSERT_TRUE(prefs->SaveValue("Aurik.BP.Gateway", kUser));
  prefs->SetString("Aurik.BP.Gateway", L"unsaved");
  prefs->Load();
  EXPECT_EQ(String("Aurik.BP.Gateway"), L"user-gw");
  // Deleting touches the store alone. The manager goes on answering "user-gw" until the next load,
  // which then finds the machine's value.
  ASSERT_TRUE(prefs->DeleteValue("Aurik.BP.Gateway", kUser));
  EXPECT_EQ(String("Aurik.BP.Gateway"), L"user-gw");
  prefs->Load();
  EXPECT_EQ(String("Aurik.BP.Gateway"), L"machine-gw");
  ASSERT_TRUE(prefs->DeleteValue("Aurik.BP.Gateway", kMachine));
  prefs->Load();
  EXPECT_EQ(String("Aurik.BP.Gateway"), L"");
  // The value was deleted above, so a second delete has nothing to remove and reports false.
  EXPECT_FALSE(prefs->DeleteValue("Aurik.BP.Gateway", kMachine));
}

TEST_F(PrefsMgrTest, SingleValuesLoadFromAScopeWithoutGoingBackToTheDefault)
{
  prefs->SetInt("Aurik.BP.CANBus", 3);
  // Nothing is stored yet, so the load leaves the 3 in memory as it is. A full Load would have put
  // the default back. Once 3 has been saved, the same call does replace the 5.
  prefs->LoadValue("Aurik.BP.CANBus", kUser);
  EXPECT_EQ(prefs->GetIntValue("Aurik.BP.CANBus", -1), 3);
  ASSERT_TRUE(prefs->SaveValue("Aurik.BP.CANBus", kUser));
  prefs->SetInt("Aurik.BP.CANBus", 5);
  prefs->LoadValue("Aurik.BP.CANBus", kUser);
  EXPECT_EQ(prefs->GetIntValue("Aurik.BP.CANBus", -1), 3);
}

TEST_F(PrefsMgrTest, ScopesSelectTheHive)
{
  prefs->SetInt("Aurik.BP.BitRate", 2);
  // Scope 3 writes to the machine's hive and not to the user's: the machine load below brings back
  // 2, while the user load finds nothing and leaves the 0 just set.
  EXPECT_TRUE(prefs->SaveValue("Aurik.BP.BitRate", 3));
  prefs->SetInt("Aurik.BP.BitRate", 0);
  prefs->LoadValue("Aurik.BP.BitRate", kMachine);
  EXPECT_EQ(prefs->GetIntValue("Aurik.BP.BitRate", -1), 2);
  prefs->SetInt("Aurik.BP.BitRate", 0);
  prefs->LoadValue("Aurik.BP.BitRate", kUser);
  EXPECT_EQ(prefs->GetIntValue("Aurik.BP.BitRate", -1), 0);
  // None of these numbers has either of its two lowest bits set, so no hive is selected and the
  // save is refused.
  for (int32_t scope : {0, 4, 8})
    EXPECT_FALSE(prefs->SaveValue("Aurik.BP.BitRate", scope)) << scope;
  // "Aurik.BP" is a group without a value of its own, and a group cannot be saved, even though
  // values exist below it.
  EXPECT_FALSE(prefs->SaveValue("Aurik.BP", kUser));
  EXPECT_FALSE(prefs->SaveValue("Aurik.BP.NoSuchValue", kUser));
}

TEST_F(PrefsMgrTest, NamesAreExactPathsThroughTheTree)
{
  // Lookup is case-sensitive and a leading dot makes the name unknown, but a trailing dot is
  // ignored, so the last two names below reach the same node.
  EXPECT_EQ(String("aurik.bp.gateway"), L"<unknown>");
  EXPECT_EQ(String(".Aurik.BP.Gateway"), L"<unknown>");
  prefs->SetString("Aurik.BP.Gateway.", L"trailing dot");
  EXPECT_EQ(String("Aurik.BP.Gateway"), L"trailing dot");
  EXPECT_EQ(prefs->FindPref("Aurik.BP.Dialogs.ShowTips"), prefs->FindPref("Aurik.BP.Dialogs.ShowTips."));
  EXPECT_EQ(prefs->FindPref(nullptr), nullptr);

  // A group: a setter sets every value below it, a getter keeps the last reading in name order.
  prefs->SetInt("Aurik.BP.Dialogs", 9);
  EXPECT_EQ(prefs->GetIntValue("Aurik.BP.Dialogs.ShowTips", -1), 9);
  // LastFile holds text, so the number set on the group arrives here as its decimal digits.
  EXPECT_EQ(String("Aurik.BP.Dialogs.LastFile"), L"9");
  prefs->SetString("Aurik.BP.Dialogs.LastFile", L"x.asc");
  // Both values are read, LastFile first and ShowTips after it by name. The later 9 therefore
  // replaces "x.asc" as the group's reading.
  EXPECT_EQ(String("Aurik.BP.Dialogs"), L"9");
}

TEST_F(PrefsMgrTest, UnknownNamesGiveDefaultsAndChangeNothing)
{
  EXPECT_EQ(prefs->GetIntValue("Aurik.Nope", 77), 77);
  EXPECT_EQ(Text(prefs->GetStringObject("Aurik.Nope", L"fallback")), L"fallback");
  EXPECT_EQ(Text(prefs->GetDirectory("Aurik.Nope", true)), L"");
  EXPECT_EQ(Text(prefs->GetDefaultStringObject("Aurik.Nope")), L"");
  // A failing getter must leave its output alone: number keeps its 5 and text stays null, so
  // callers can preset a fallback.
  int32_t number = 5;
  EXPECT_FALSE(prefs->GetInt("Aurik.Nope", &number));
  EXPECT_FALSE(prefs->GetDefaultInt("Aurik.Nope", &number));
  EXPECT_EQ(number, 5);
  IAurString *text = nullptr;
  EXPECT_FALSE(prefs->GetString("Aurik.Nope", &text));
  EXPECT_FALSE(prefs->GetDefaultString("Aurik.Nope", &text));
  EXPECT_EQ(text, nullptr);
  uint8_t buffer[4] = {};
  EXPECT_EQ(prefs->GetBinary("Aurik.Nope", buffer, 4), 0u);
  // The path buffer behaves differently from the outputs above: for an unknown name it is
  // overwritten with an empty string, so the "x" must disappear.
  wchar_t path[8] = L"x";
  prefs->GetRegistryPath("Aurik.Nope", path, 8);
  EXPECT_STREQ(path, L"");
  // Neither of these two calls reports an unknown name; they simply have no effect. DeleteValue
  // does report it, by returning false.
  prefs->SetInt("Aurik.Nope", 1);
  prefs->LoadValue("Aurik.Nope", kUser);
  EXPECT_FALSE(prefs->DeleteValue("Aurik.Nope", kUser));
}

TEST_F(PrefsMgrTest, DefaultsOfEachKind)
{
  int32_t number = 0;
  EXPECT_TRUE(prefs->GetDefaultInt("Aurik.BP.RxBufferSize", &number));
  EXPECT_EQ(number, 1024);
  // A text preference also answers a request for its default number. "en" has no leading digits,
  // so the call succeeds with 0.
  EXPECT_TRUE(prefs->GetDefaultInt("Aurik.Locale", &number));
  EXPECT_EQ(number, 0);
  IAurString *text = nullptr;
  EXPECT_TRUE(prefs->GetDefaultString("Aurik.BP.LogFolder", &text));
  EXPECT_EQ(Text(text), L"/var/lib/aurik/logs");
  // The reverse does not convert: the default of a number, asked for as text, is empty and not
  // "1024".
  EXPECT_EQ(Text(prefs->GetDefaultStringObject("Aurik.BP.RxBufferSize")), L"");
}

TEST_F(PrefsMgrTest, NumbersAndTextsConvert)
{
  // A value keeps its own kind whichever setter is used. The number is turned into text for
  // Gateway, and the text into a number for CANBus, where "letters" becomes 0.
  prefs->SetInt("Aurik.BP.Gateway", -17);
  EXPECT_EQ(String("Aurik.BP.Gateway"), L"-17");
  EXPECT_EQ(prefs->GetIntValue("Aurik.BP.Gateway", 0), -17);
  prefs->SetString("Aurik.BP.CANBus", L"42");
  EXPECT_EQ(prefs->GetIntValue("Aurik.BP.CANBus", -1), 42);
  EXPECT_EQ(String("Aurik.BP.CANBus"), L"42");
  prefs->SetString("Aurik.BP.CANBus", L"letters");
  EXPECT_EQ(prefs->GetIntValue("Aurik.BP.CANBus", -1), 0);
  // A text without a leading number reads as 0, not as the getter's default.
  prefs->SetString("Aurik.BP.Gateway", L"gateway-7");
  EXPECT_EQ(prefs->GetIntValue("Aurik.BP.Gateway", 55), 0);
}

TEST_F(PrefsMgrTest, RectanglesAndPointsAsTexts)
{
  const RECT window{-4, 0, 800, 600};
  prefs->SetRect("Aurik.BP.WindowRect", &window);
  EXPECT_EQ(String("Aurik.BP.WindowRect"), L"-4,0,800,600");
  RECT read{1, 1, 1, 1};
  prefs->GetRect("Aurik.BP.WindowRect", &read);
  EXPECT_EQ(read.left, -4);
  EXPECT_EQ(read.top, 0);
  EXPECT_EQ(read.right, 800);
  EXPECT_EQ(read.bottom, 600);

  // Each part may be hexadecimal or octal, so 0x10 gives 16 and 010 gives 8. A space before a
  // number and any text after the fourth one are accepted.
  prefs->SetString("Aurik.BP.WindowRect", L"0x10,010,-5, 7 and more");
  prefs->GetRect("Aurik.BP.WindowRect", &read);
  EXPECT_EQ(read.left, 16);
  EXPECT_EQ(read.top, 8);
  EXPECT_EQ(read.right, -5);
  EXPECT_EQ(read.bottom, 7);

  // The first text has too few parts, and the second has a space in front of a comma, which ends
  // the parsing. The rectangle is written after all four parts have been read: left stays 1
  // although a 10 was parsed.
  for (const wchar_t *bad : {L"10,20,30", L"10, 20,30 ,40", L"", L"a,b,c,d"}) {
    prefs->SetString("Aurik.BP.WindowRect", bad);
    RECT unchanged{1, 2, 3, 4};
    prefs->GetRect("Aurik.BP.WindowRect", &unchanged);
    EXPECT_EQ(unchanged.left, 1) << bad;
    EXPECT_EQ(unchanged.bottom, 4) << bad;
  }
  RECT missing{1, 2, 3, 4};
  prefs->GetRect("Aurik.Nope", &missing);
  EXPECT_EQ(missing.right, 3);

  const POINT at{-3, 12};
  prefs->SetPoint("Aurik.BP.WindowRect", &at);
  EXPECT_EQ(String("Aurik.BP.WindowRect"), L"-3,12");
  POINT point{0, 0};
  prefs->GetPoint("Aurik.BP.WindowRect", &point);
  EXPECT_EQ(point.x, -3);
  EXPECT_EQ(point.y, 12);
  // One number is not enough for a point, so x keeps the -3 from the reading before.
  prefs->SetString("Aurik.BP.WindowRect", L"5");
  prefs->GetPoint("Aurik.BP.WindowRect", &point);
  EXPECT_EQ(point.x, -3);
}

TEST_F(PrefsMgrTest, BytesAreCopiedInAndOut)
{
  const uint8_t columns[] = {10, 20, 30, 40};
  prefs->SetBinary("Aurik.BP.Columns", columns, sizeof columns);
  uint8_t buffer[8] = {};
  // The copy stops at the size given and returns what was copied, not what is held: 2 of the 4
  // bytes arrive and buffer[2] is left at 0.
  EXPECT_EQ(prefs->GetBinary("Aurik.BP.Columns", buffer, 2), 2u);
  EXPECT_EQ(buffer[1], 20);
  EXPECT_EQ(buffer[2], 0);
  EXPECT_EQ(prefs->GetBinary("Aurik.BP.Columns", buffer, sizeof buffer), 4u);
  ASSERT_TRUE(prefs->SaveValue("Aurik.BP.Columns", kUser));
  // A null pointer with length 0 empties the value in memory. The four bytes saved just before are
  // still in the store, and the next load brings them back.
  prefs->SetBinary("Aurik.BP.Columns", nullptr, 0);
  EXPECT_EQ(prefs->GetBinary("Aurik.BP.Columns", buffer, sizeof buffer), 0u);
  prefs->Load();
  EXPECT_EQ(prefs->GetBinary("Aurik.BP.Columns", buffer, sizeof buffer), 4u);
  EXPECT_EQ(buffer[3], 40);
}

TEST_F(PrefsMgrTest, FoldersFallBackToTheirDefault)
{
  const std::wstring expandedDefault = Environment("XDG_CONFIG_HOME") + L"/Aurik";
  struct Case
  {
    const wchar_t *stored;
    // When true, a folder inside the program's own tree is not accepted and the default is used in
    // its place.
    bool reject;
    std::wstring expected;
  };
  const Case cases[] = {
      {L"/opt/aurik/dumps", true, expandedDefault},
      {L"/opt", true, expandedDefault},
      {L"/opt/aurik/dumps", false, L"/opt/aurik/dumps"},
      {L"/optical/dumps", true, L"/optical/dumps"},
      {L"/OPT/aurik", true, L"/OPT/aurik"},
      {L"", false, expandedDefault},
      {L"/home/user/dumps", true, L"/home/user/dumps"},
  };
  // The rejected root is /opt, compared by whole path parts and with case: "/opt" and
  // "/opt/aurik/dumps" are refused, but "/optical/dumps" and "/OPT/aurik" pass. An empty text
  // gives the default even when reject is false.
  for (const Case &c : cases) {
    prefs->SetString("Aurik.Directories.MiniDumpFolder", c.stored);
    EXPECT_EQ(Text(prefs->GetDirectory("Aurik.Directories.MiniDumpFolder", c.reject)), c.expected)
        << c.stored << " " << c.reject;
  }
  // A stored text is used as it stands, unexpanded.
  prefs->SetString("Aurik.Directories.MiniDumpFolder", L"%APPDATA%/x");
  EXPECT_EQ(Text(prefs->GetDirectory("Aurik.Directories.MiniDumpFolder", true)), L"%APPDATA%/x");
}

TEST_F(PrefsMgrTest, RegistryPathsAreCutToTheBuffer)
{
  wchar_t path[128];
  prefs->GetRegistryPath("Aurik.BP.Gateway", path, 128);
  // The returned path has two separators after SOFTWARE, and callers that compare it must expect
  // both.
  EXPECT_STREQ(path, L"SOFTWARE\\\\Aurik\\Busprobe\\1.0\\Gateway");
  prefs->GetRegistryPath("Aurik.BP.WindowRect", path, 128);
  // The registry location need not mirror the dotted name: WindowRect is a single name in the
  // tree, but is stored as the value Rect in a subkey Window.
  EXPECT_STREQ(path, L"SOFTWARE\\\\Aurik\\Busprobe\\1.0\\Window\\Rect");
  wchar_t small[10];
  // Ten characters hold nine of the path and the terminator, which is exactly "SOFTWARE" and one
  // separator. A short buffer is cut without an error, but remains terminated.
  prefs->GetRegistryPath("Aurik.BP.Gateway", small, 10);
  EXPECT_STREQ(small, L"SOFTWARE\\");
  wchar_t one[1] = {L'x'};
  // With room for one character, the terminator takes it and the path is empty.
  prefs->GetRegistryPath("Aurik.BP.Gateway", one, 1);
  EXPECT_EQ(one[0], L'\0');
  prefs->GetRegistryPath("Aurik.BP.Gateway", one, 0);
}

TEST_F(PrefsMgrTest, OnlyTheCreatingThreadLoadsAndSetsTheKey)
{
  prefs->SetInt("Aurik.BP.CANBus", 4);
  // Had the load run, CANBus would be back at its default, so the 4 read below shows that the call
  // was ignored. Joining first ensures that the other thread's work is finished before the checks.
  std::thread([this] {
    prefs->Load();
    prefs->SetAppKey("Aurik.Other");
    // Values may be read and set from any thread.
    prefs->SetInt("Aurik.BP.BitRate", 3);
  }).join();
  EXPECT_EQ(prefs->GetIntValue("Aurik.BP.CANBus", -1), 4);
  EXPECT_EQ(prefs->GetIntValue("Aurik.BP.BitRate", -1), 3);
  EXPECT_EQ(prefs->GetAppKey(), "Aurik.BP");

  // A manager built on another thread than the one that made it: the tree is built, the
  // folder variables are not set.
  ASSERT_EQ(_wputenv(L"AurikData="), 0);
  // The object is made on this thread but initialised on another. AurikData was removed just
  // above, so finding it still unset shows that start-up skipped the folder variables.
  auto *other = new CComObjectNoLock<CTestBusprobePrefsMgr>();
  other->AddRef();
  std::thread([other] { other->Initialise(); }).join();
  EXPECT_NE(other->FindPref("Aurik.BP.Gateway"), nullptr);
  EXPECT_EQ(Environment("AurikData"), L"<unset>");
  other->Release();

  // Without Initialise or SetAppKey the key is empty, but the dot is still added.
  auto *fresh = new CComObjectNoLock<CPrefsMgr>();
  fresh->AddRef();
  EXPECT_EQ(fresh->MakeAppName("Value"), ".Value");
  fresh->Release();
}

TEST_F(PrefsMgrTest, ABuilderThatAddsNothingKnowsOnlyTheSharedValues)
{
  auto *bare = new CComObjectNoLock<CPrefsMgr>();
  bare->AddRef();
  bare->Initialise();
  bare->Load();
  // CANBus belongs to the test program's tree and not to the shared values, so its name is unknown
  // here and the getter returns the 12 passed in.
  EXPECT_EQ(bare->GetIntValue("Aurik.BP.CANBus", 12), 12);
  EXPECT_FALSE(bare->SaveValue("Aurik.BP.CANBus", kUser));
  IAurString *locale = nullptr;
  ASSERT_TRUE(bare->GetString("Aurik.Locale", &locale));
  EXPECT_EQ(Text(locale), L"en");
  EXPECT_EQ(Text(bare->GetDirectory("Aurik.Directories.MiniDumpFolder", false)),
            Environment("XDG_CONFIG_HOME") + L"/Aurik");
  wchar_t path[128];
  bare->GetRegistryPath("Aurik.Directories.MiniDumpFolder", path, 128);
  EXPECT_STREQ(path, L"SOFTWARE\\\\Aurik\\Directories\\MiniDumpFolder");
  bare->Release();
}

// A program that builds the shared values itself, as every builder once did: the base adds
// nothing twice and keeps the program's defaults.
class COwnSharedPrefsMgr : public CPrefsMgr
{
protected:
  void InitialisePrefs() override
  {
    CPref *aurik = new CPref("Aurik", L"Aurik");
    GetRoot()->AddChild(aurik);
    aurik->AddChild(new CStringPref("Locale", L"Locale", L"de"));
    CPrefsMgr::InitialisePrefs();
  }
};

TEST_F(PrefsMgrTest, SharedValuesABuilderAddedItselfAreKept)
{
  auto *own = new CComObjectNoLock<COwnSharedPrefsMgr>();
  own->AddRef();
  own->Initialise();
  own->Load();
  IAurString *locale = nullptr;
  ASSERT_TRUE(own->GetString("Aurik.Locale", &locale));
  EXPECT_EQ(Text(locale), L"de");
  // The program did not add this folder; the base placed it under the Aurik group that was already
  // there.
  EXPECT_EQ(Text(own->GetDefaultStringObject("Aurik.Directories.MiniDumpFolder")),
            Environment("XDG_CONFIG_HOME") + L"/Aurik");
  own->Release();
}

TEST_F(PrefsMgrTest, TheManagerAnswersOnlyItsOwnInterfaces)
{
  IUnknown *unknown = nullptr;
  ASSERT_EQ(prefs->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown)), S_OK);
  IPrefsMgr *face = nullptr;
  ASSERT_EQ(unknown->QueryInterface(__uuidof(IPrefsMgr), reinterpret_cast<void **>(&face)), S_OK);
  EXPECT_EQ(face, static_cast<IPrefsMgr *>(prefs));
  static const IID kNotThere = {0x6b1f3d2a, 0x90c4, 0x4e57, {0xa1, 0x3e, 0x52, 0x77, 0x0c, 0x1d, 0x9e, 0x44}};
  // Starts as a non-null pointer so that the check below can tell that a failed query clears the
  // output.
  void *other = reinterpret_cast<void *>(1);
  EXPECT_EQ(unknown->QueryInterface(kNotThere, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  // One reference is held by the fixture and one was added by each of the two successful queries;
  // the failed one added none.
  EXPECT_EQ(prefs->m_dwRef, 3);
  face->Release();
  unknown->Release();
}

// A node whose visit calls back into the manager, which holds its lock at that moment.
class CReentrantPref : public CIntegerPref
{
public:
  // Keeps a reference to the manager's pointer variable and not a copy of its value, so the
  // pointer is looked up at each visit. It has to be set by then, and the variable must outlive
  // the node.
  CReentrantPref(IPrefsMgr *&prefs) : CIntegerPref("Reentrant", L"Reentrant", 0), m_prefs(prefs) {}
  void Accept(CPrefAction &action) override
  {
    // Expected to throw because the lock is already held, in which case the base's Accept is not
    // reached.
    m_prefs->GetIntValue("Aurik.Locale", 0);
    CIntegerPref::Accept(action);
  }

private:
  IPrefsMgr *&m_prefs;
};

class CReentrantPrefsMgr : public CPrefsMgr
{
public:
  // A plain pointer that adds no reference, so the manager does not keep itself alive through it.
  IPrefsMgr *self = nullptr;

protected:
  void InitialisePrefs() override
  {
    GetRoot()->AddChild(new CReentrantPref(self));
    CPrefsMgr::InitialisePrefs();
  }
};

TEST(PrefsMgrLock, TakingTheLockTwiceOnOneThreadThrows)
{
  auto *prefs = new CComObjectNoLock<CReentrantPrefsMgr>();
  prefs->AddRef();
  // Must be set before the first visit to the node, which calls through this pointer.
  prefs->self = prefs;
  prefs->Initialise();
  // The outer call takes the lock and visits the node, whose Accept calls the manager again on the
  // same thread. The second attempt to lock throws, and the exception passes out through both
  // calls.
  EXPECT_THROW(prefs->GetIntValue("Reentrant", 0), std::system_error);
  // The lock was given back on the way out.
  prefs->SetAppKey("Aurik.Test");
  EXPECT_EQ(prefs->MakeAppName("x"), "Aurik.Test.x");
  prefs->Release();
}

TEST_F(PrefsMgrTest, ValuesMayBeUsedFromManyThreadsAtOnce)
{
  // Every thread writes and reads the same number and the same text: a reading is always one
  // value some thread wrote whole.
  constexpr int kThreads = 4;
  constexpr int kRounds = 2000;
  // Each thread has its own letter, repeated 200 times: thread 2 writes 200 times "c". A text
  // mixed from two writers would contain two letters, or have the wrong length.
  const auto text = [](int t) { return std::wstring(200, static_cast<wchar_t>(L'a' + t)); };
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        // The ranges do not overlap: thread 1 writes 2000 to 3999, and all four together cover 0
        // to 7999. The getter's default of -1 lies outside and would be counted as wrong.
        prefs->SetInt("Aurik.BP.CANBus", t * kRounds + i);
        const int32_t number = prefs->GetIntValue("Aurik.BP.CANBus", -1);
        if (number < 0 || number >= kThreads * kRounds)
          ++wrong;
        prefs->SetString("Aurik.BP.Dialogs.LastFile", text(t));
        const std::wstring read = Text(prefs->GetStringObject("Aurik.BP.Dialogs.LastFile", L""));
        // Another thread may have written last, so the expected text is rebuilt from the first
        // letter read and not from t. The length is tested first, so that an empty reading never
        // reaches that step.
        if (read.size() != 200 || read != text(read[0] - L'a'))
          ++wrong;
      }
    });
  for (auto &thread : threads)
    thread.join();
  EXPECT_EQ(wrong, 0);
}

// Runs the child program and turns its "name=value" lines into a map. Lines without "=", such as
// those for unknown names, are skipped, and the split is at the first "=", so a value may contain
// more of them. A wrong exit code is recorded as a failure, but the output is still read.
std::map<std::string, std::string> RunChild(const char *command)
{
  const aur::test::ChildResult result = aur::test::RunChild({PREFS_CHILD, command});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  std::map<std::string, std::string> values;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);)
    if (const size_t eq = line.find('='); eq != std::string::npos)
      values[line.substr(0, eq)] = line.substr(eq + 1);
  return values;
}

TEST_F(PrefsMgrTest, ValuesSavedInOneProcessAreLoadedInAnother)
{
  prefs->SetString("Aurik.BP.Gateway", L"gw-17 \u4e2d");
  prefs->SetInt("Aurik.BP.CANBus", 2);
  const RECT window{10, 20, 330, 260};
  prefs->SetRect("Aurik.BP.WindowRect", &window);
  const uint8_t columns[] = {0xde, 0xad, 0x01};
  prefs->SetBinary("Aurik.BP.Columns", columns, sizeof columns);
  // RxBufferSize is left out of the saves below, so the child must still print the default 1024
  // and not this 4096.
  prefs->SetInt("Aurik.BP.RxBufferSize", 4096);
  for (const char *name : {"Aurik.BP.Gateway", "Aurik.BP.CANBus", "Aurik.BP.WindowRect", "Aurik.BP.Columns"})
    ASSERT_TRUE(prefs->SaveValue(name, kUser)) << name;
  // Set, but never saved.
  prefs->SetString("Aurik.Locale", L"de");

  auto values = RunChild("print");
  // The bytes E4 B8 AD are the UTF-8 form of U+4E2D, so the check covers both the stored text and
  // its conversion on output.
  EXPECT_EQ(values["Aurik.BP.Gateway"], "gw-17 \xE4\xB8\xAD");
  EXPECT_EQ(values["Aurik.BP.CANBus"], "2");
  EXPECT_EQ(values["Aurik.BP.WindowRect"], "10,20,330,260");
  EXPECT_EQ(values["Aurik.BP.Columns"], "dead01");
  EXPECT_EQ(values["Aurik.BP.RxBufferSize"], "1024");
  EXPECT_EQ(values["Aurik.Locale"], "en");

  // And back: what the other process stores, this one sees after its next load.
  RunChild("save");
  // The child has changed the store, but this manager answers from memory until it loads.
  EXPECT_EQ(String("Aurik.BP.Gateway"), L"gw-17 \u4e2d");
  prefs->Load();
  EXPECT_EQ(String("Aurik.BP.Gateway"), L"gw-from-child \u00e9");
  EXPECT_EQ(prefs->GetIntValue("Aurik.BP.Dialogs.ShowTips", -1), 0);
  // The "de" set earlier was never saved, so the load has replaced it with the default.
  EXPECT_EQ(String("Aurik.Locale"), L"en");
}

TEST_F(PrefsMgrTest, TheStoreHoldsTheExpectedKeysAndTypes)
{
  prefs->SetString("Aurik.BP.Gateway", L"gw");
  prefs->SetInt("Aurik.BP.CANBus", 1);
  const uint8_t columns[] = {1, 2};
  prefs->SetBinary("Aurik.BP.Columns", columns, 2);
  prefs->SetString("Aurik.Locale", L"fr");
  prefs->SetString("Aurik.BP.WindowRect", L"1,2,3,4");
  for (const char *name :
       {"Aurik.BP.Gateway", "Aurik.BP.CANBus", "Aurik.BP.Columns", "Aurik.Locale", "Aurik.BP.WindowRect"})
    ASSERT_TRUE(prefs->SaveValue(name, kUser)) << name;
  // ShowTips was not set in this test, so the save writes its default of 1: a value need not
  // differ from its default to be stored.
  ASSERT_TRUE(prefs->SaveValue("Aurik.BP.Dialogs.ShowTips", kMachine));

  const std::string folder = std::getenv("AUR_REGISTRY_DIR");
  // quote() shows the storage class of the data: text appears in quotes, a number bare and bytes
  // as X'0102'. Sorting by path and name gives the output a fixed order to compare with.
  const std::string query =
      "SELECT k.path || '|' || v.name || '|' || v.type || '|' || quote(v.data) FROM vals v "
      "JOIN keys k ON v.key = k.id ORDER BY k.path, v.name;";
  const auto user = aur::test::RunChild({"/usr/bin/sqlite3", folder + "/user.db", query});
  ASSERT_EQ(user.exitCode, 0) << user.err;
  // The numbers are the registry's own types: 1 for a string, 3 for binary and 4 for a 32-bit
  // number. Key paths are stored with a single separator after SOFTWARE, unlike the text from
  // GetRegistryPath.
  EXPECT_EQ(user.out, "SOFTWARE\\Aurik|Locale|1|'fr'\n"
                      "SOFTWARE\\Aurik\\Busprobe\\1.0|CANBus|4|1\n"
                      "SOFTWARE\\Aurik\\Busprobe\\1.0|Columns|3|X'0102'\n"
                      "SOFTWARE\\Aurik\\Busprobe\\1.0|Gateway|1|'gw'\n"
                      "SOFTWARE\\Aurik\\Busprobe\\1.0\\Window|Rect|1|'1,2,3,4'\n");
  const auto machine = aur::test::RunChild({"/usr/bin/sqlite3", folder + "/machine.db", query});
  ASSERT_EQ(machine.exitCode, 0) << machine.err;
  // The user's values must not show up here, just as ShowTips is absent from the user's list
  // above.
  EXPECT_EQ(machine.out, "SOFTWARE\\Aurik\\Busprobe\\1.0\\Dialogs|ShowTips|4|1\n");
}

} // namespace

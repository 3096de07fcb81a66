// The property collection, its enumerator and the TXT texts that become properties, and the
// service's preferences with their defaults and registry places.
#include "service/findery/shell/prefs_mgr.h"
#include "service/findery/shell/properties.h"

#include <atlbase.h>
#include <atlcom.h>
#include <gtest/gtest.h>
#include <thread>
#include <winreg.h>

namespace {

using findery::CComProperties;
using findery::CEnumVariant;

// Counts the live objects as the service's module does.
class CTestModule final : public ATL::CAtlModule
{
};
// ATL counts its objects on the process's one module, so this instance has to exist before the
// first ATL object is made. PropertiesTest reads its lock count to find objects that were not
// released.
CTestModule g_module;

// The caller owns the text inside the returned value and frees it with VariantClear.
VARIANT Text(const wchar_t *text)
{
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(text);
  return v;
}

std::wstring NameAt(IAurProperties *properties, LONG index)
{
  IAurProperty *property = nullptr;
  if (FAILED(properties->get_Index(index, &property)))
    return L"<none>";
  BSTR name = nullptr;
  property->get_Name(&name);
  std::wstring result(name ? name : L"");
  SysFreeString(name);
  property->Release();
  return result;
}

std::wstring ValueOf(IAurProperties *properties, const wchar_t *name)
{
  IAurProperty *property = nullptr;
  if (FAILED(properties->get_Item(ATL::CComBSTR(name), &property)))
    return L"<none>";
  VARIANT value;
  VariantInit(&value);
  property->get_Value(&value);
  // The text is copied here because VariantClear frees the BSTR it comes from.
  std::wstring result = value.vt == VT_BSTR && value.bstrVal ? value.bstrVal : L"";
  VariantClear(&value);
  property->Release();
  return result;
}

class PropertiesTest : public testing::Test
{
protected:
  // The lock count is read before the collection is made, so that TearDown compares against a
  // state without any of the test's objects.
  void SetUp() override
  {
    base = g_module.GetLockCount();
    props = CComProperties::Create();
    ASSERT_NE(props, nullptr);
  }
  // The collection is released first and the lock count compared afterwards. A test that forgets
  // to release a property or an enumerator therefore fails here, even if its own checks passed.
  void TearDown() override
  {
    props->Release();
    EXPECT_EQ(g_module.GetLockCount(), base) << "every object went";
  }
  // The returned reference is dropped at once, since the collection keeps the property alive by
  // itself. Tests that need the object fetch it again with get_Item.
  void Add(const wchar_t *name, const wchar_t *value)
  {
    VARIANT v = Text(value);
    IAurProperty *added = nullptr;
    ASSERT_EQ(props->Add(ATL::CComBSTR(name), v, &added), S_OK);
    added->Release();
    VariantClear(&v);
  }
  LONG Count()
  {
    // Starting at -1 keeps a get_Count that writes nothing from passing for an empty collection.
    LONG n = -1;
    props->get_Count(&n);
    return n;
  }

  LONG base = 0;
  // Holds the fixture's one reference. A test may release it and put another collection here, but
  // must leave a live one for TearDown to release.
  CComProperties *props = nullptr;
};

// A second Add whose name differs only in case must fail and change nothing: the count stays 1 and
// the value stays "1", not "2".
TEST_F(PropertiesTest, NamesAreFoundAndRefusedRegardlessOfCase)
{
  Add(L"Serial", L"1");
  VARIANT v = Text(L"2");
  // Starts as a non-null pointer, so the null check below proves that a refused Add clears its out
  // parameter.
  IAurProperty *again = reinterpret_cast<IAurProperty *>(1);
  EXPECT_EQ(props->Add(ATL::CComBSTR(L"SERIAL"), v, &again), E_FAIL);
  EXPECT_EQ(again, nullptr);
  VariantClear(&v);
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(ValueOf(props, L"serial"), L"1");
  EXPECT_EQ(ValueOf(props, L"SeRiAl"), L"1");
  // Removing a name that is not there is reported as an error, not passed over silently.
  EXPECT_EQ(props->Remove(ATL::CComBSTR(L"missing")), E_FAIL);
  IAurProperty *property = nullptr;
  ASSERT_EQ(props->get_Item(ATL::CComBSTR(L"serial"), &property), S_OK);
  EXPECT_EQ(property->put_Name(ATL::CComBSTR(L"other")), E_FAIL) << "names are fixed";
  property->Release();
}

// The type description is looked up in the registry. The same call fails before the library is
// registered and succeeds afterwards, so an early failure must not be remembered. The library is
// unregistered at the end so that another run again starts with nothing registered.
TEST_F(PropertiesTest, TheTypeInfoIsFinderysRegisteredLibraryWithItemAsTheDefaultMember)
{
  Add(L"Serial", L"1");
  ITypeInfo *info = nullptr;
  EXPECT_EQ(props->GetTypeInfo(0, 0, &info), TYPE_E_LIBNOTREGISTERED) << "nothing registered yet";
  ITypeLib *lib = nullptr;
  const std::string file = FINDERY_TLB;
  // REGKIND_REGISTER writes the library to the registry as well as loading it. The path is widened
  // one char at a time, which holds for ASCII paths.
  ASSERT_EQ(LoadTypeLibEx(std::wstring(file.begin(), file.end()).c_str(), REGKIND_REGISTER, &lib), S_OK);
  lib->Release();
  ASSERT_EQ(props->GetTypeInfo(0, 0, &info), S_OK);
  CComBSTR libraryName;
  ITypeLib *owner = nullptr;
  ASSERT_EQ(info->GetContainingTypeLib(&owner, nullptr), S_OK);
  // Index -1 asks for the name of the library itself instead of one of its types.
  owner->GetDocumentation(-1, &libraryName, nullptr, nullptr, nullptr);
  owner->Release();
  EXPECT_EQ(std::wstring(libraryName), L"AurDiscoveryServiceLib");
  // Late bound through the type info: Item at DISPID_VALUE, _NewEnum at DISPID_NEWENUM.
  LPOLESTR names[] = {const_cast<LPOLESTR>(L"Item"), const_cast<LPOLESTR>(L"_NewEnum")};
  MEMBERID ids[2] = {};
  ASSERT_EQ(info->GetIDsOfNames(&names[0], 1, &ids[0]), S_OK);
  ASSERT_EQ(info->GetIDsOfNames(&names[1], 1, &ids[1]), S_OK);
  EXPECT_EQ(ids[0], DISPID_VALUE);
  EXPECT_EQ(ids[1], DISPID_NEWENUM);
  VARIANT name = Text(L"SERIAL");
  // One positional argument and no named ones: the property's name, in other case than it was
  // added with.
  DISPPARAMS params{&name, nullptr, 1, 0};
  VARIANT result;
  VariantInit(&result);
  // Invoke on a type info calls through the vtable of the interface it describes, so the pointer
  // passed has to be exactly that interface.
  ASSERT_EQ(info->Invoke(static_cast<IAurProperties *>(props), DISPID_VALUE, DISPATCH_PROPERTYGET, &params,
                         &result, nullptr, nullptr),
            S_OK);
  ASSERT_EQ(result.vt, VT_DISPATCH);
  IAurProperty *property = nullptr;
  ASSERT_EQ(result.pdispVal->QueryInterface(__uuidof(IAurProperty), reinterpret_cast<void **>(&property)),
            S_OK);
  CComBSTR found;
  property->get_Name(&found);
  EXPECT_EQ(std::wstring(found), L"Serial");
  property->Release();
  // The result holds a reference to the property, which this gives back. Without it the lock count
  // in TearDown would be too high.
  VariantClear(&result);
  VariantClear(&name);
  info->Release();
  EXPECT_EQ(UnRegisterTypeLib(LIBID_AurDiscoveryServiceLib, 1, 5, 0, SYS_WIN64), S_OK);
}

// Removing "B" takes out "b" and closes the gap, so "c" moves from index 2 to index 1. With two
// entries left the valid indexes are 0 and 1, which makes -1 and 2 the nearest bad ones on either
// side.
TEST_F(PropertiesTest, RemovingTheMiddleKeepsTheOrderAndIndexChecksItsRange)
{
  Add(L"a", L"1");
  Add(L"b", L"2");
  Add(L"c", L"3");
  ASSERT_EQ(props->Remove(ATL::CComBSTR(L"B")), S_OK);
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(NameAt(props, 0), L"a");
  EXPECT_EQ(NameAt(props, 1), L"c");
  for (LONG bad : {-1L, 2L}) {
    IAurProperty *out = reinterpret_cast<IAurProperty *>(1);
    EXPECT_EQ(props->get_Index(bad, &out), E_FAIL) << bad;
    EXPECT_EQ(out, nullptr);
  }
}

// A property reports its changes only while its collection lives. The callback captures a local of
// this test, so a report from the orphaned property would show as a second count.
TEST_F(PropertiesTest, APropertyOutlivingItsCollectionKeepsItsValueAndTellsNobody)
{
  int told = 0;
  props->SetChangeNotification([&](findery::CComProperty *) { ++told; });
  Add(L"a", L"1");
  IAurProperty *kept = nullptr;
  ASSERT_EQ(props->get_Item(ATL::CComBSTR(L"a"), &kept), S_OK);
  VARIANT v = Text(L"2");
  ASSERT_EQ(kept->put_Value(v), S_OK);
  // One call in all: put_Value told the collection, while the Add before it did not.
  EXPECT_EQ(told, 1);
  // The collection goes while the test still holds one of its properties. The new one takes its
  // place so that TearDown has something to release.
  props->Release();
  props = CComProperties::Create();
  VariantClear(&v);
  v = Text(L"3");
  ASSERT_EQ(kept->put_Value(v), S_OK);
  EXPECT_EQ(told, 1);
  VARIANT read;
  VariantInit(&read);
  ASSERT_EQ(kept->get_Value(&read), S_OK);
  EXPECT_STREQ(read.bstrVal, L"3");
  VariantClear(&read);
  VariantClear(&v);
  kept->Release();
}

// The enumerator lists what was there when _NewEnum was called. After a, b and c, the later d is
// not seen: the original yields a, then b and c, and its clone, reset to the start, yields all
// three.
TEST_F(PropertiesTest, TheEnumeratorIsASnapshotWithItsOwnPosition)
{
  Add(L"a", L"1");
  Add(L"b", L"2");
  Add(L"c", L"3");
  IUnknown *unknown = nullptr;
  ASSERT_EQ(props->_NewEnum(&unknown), S_OK);
  IEnumVARIANT *items = nullptr;
  ASSERT_EQ(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void **>(&items)), S_OK);
  unknown->Release();
  Add(L"d", L"4");

  VARIANT got[5];
  // The odd starting value shows whether Next writes the count.
  ULONG fetched = 99;
  ASSERT_EQ(items->Next(1, got, &fetched), S_OK);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(got[0].vt, VT_DISPATCH);
  VariantClear(&got[0]);
  IEnumVARIANT *clone = nullptr;
  ASSERT_EQ(items->Clone(&clone), S_OK);
  ASSERT_EQ(clone->Reset(), S_OK);
  // Five are asked for and two are left, so Next answers S_FALSE and still hands out the two. Only
  // the first fetched entries of the array hold references to clear.
  ASSERT_EQ(items->Next(5, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 2u) << "the clone's reset did not move the original; the fourth is not in the snapshot";
  for (ULONG i = 0; i < fetched; ++i)
    VariantClear(&got[i]);
  ASSERT_EQ(items->Next(1, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  ASSERT_EQ(clone->Next(5, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 3u);
  for (ULONG i = 0; i < fetched; ++i)
    VariantClear(&got[i]);
  // The clone already stands at its end, yet skipping further is answered with S_OK. The next Next
  // then reports that nothing is left.
  EXPECT_EQ(clone->Skip(100), S_OK);
  EXPECT_EQ(clone->Next(1, got, &fetched), S_FALSE);
  clone->Release();
  items->Release();
}

// The name ends at the first equals sign and the value at the next one, so "a=b=c" gives a with
// the value b. A text without a sign gives no property, but an empty name or an empty value is
// kept. UTF-8 bytes become single UTF-16 characters.
TEST_F(PropertiesTest, TxtTextsBecomePropertiesAtTheirFirstSign)
{
  struct Case
  {
    const char *text;
    // Null means that the text must not produce any property.
    const wchar_t *name;
    const wchar_t *value;
  };
  const Case cases[] = {{"serial=12", L"serial", L"12"},
                        {"noSign", nullptr, nullptr},
                        {"a=b=c", L"a", L"b"},
                        {"empty=", L"empty", L""},
                        {"=nameless", L"", L"nameless"},
                        {"", nullptr, nullptr},
                        {"n\xC3\xA4me=v\xC3\xA4l", L"n\u00e4me", L"v\u00e4l"}};
  for (const Case &c : cases) {
    // Every case gets a collection of its own, so the count can only be 0 or 1 and names of
    // earlier cases cannot collide.
    CComProperties *one = CComProperties::Create();
    one->AddTxt(c.text);
    LONG n = -1;
    one->get_Count(&n);
    if (!c.name) {
      EXPECT_EQ(n, 0) << c.text;
    } else {
      ASSERT_EQ(n, 1) << c.text;
      EXPECT_EQ(NameAt(one, 0), c.name);
      EXPECT_EQ(ValueOf(one, c.name), c.value) << c.text;
    }
    one->Release();
  }
}

// Four threads add 200 names each, 800 in all, and no name occurs twice, so none is refused as a
// duplicate. Each thread removes its 100 odd-numbered ones again, which leaves 4 * 100 = 400.
TEST_F(PropertiesTest, ConcurrentAddsAndRemovesKeepTheCollectionWhole)
{
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([this, t] {
      for (int i = 0; i < 200; ++i) {
        const std::wstring name = L"p" + std::to_wstring(t) + L"_" + std::to_wstring(i);
        VARIANT v = Text(name.c_str());
        IAurProperty *added = nullptr;
        if (SUCCEEDED(props->Add(ATL::CComBSTR(name.c_str()), v, &added)))
          added->Release();
        VariantClear(&v);
        if (i % 2)
          props->Remove(ATL::CComBSTR(name.c_str()));
      }
    });
  // All threads have to end before the count is read, since it is only settled then.
  for (std::thread &t : threads)
    t.join();
  EXPECT_EQ(Count(), 400);
}

// The preferences as the service sees them, loaded once in the constructor. Registry values a test
// wants to see must be written before an object of this class is made.
class CFinderyPrefs
{
public:
  CFinderyPrefs()
  {
    m_prefs = new ATL::CComObjectNoLock<CDiscoveryPrefsMgr>();
    // ATL objects start with a count of zero. This takes the one reference that the destructor
    // gives back.
    m_prefs->AddRef();
    m_prefs->Initialise();
    // The key has to be set before Load. The tests then ask for the preferences by names that
    // begin with it, such as findery.HeskLoggingEnabled.
    m_prefs->SetAppKey("findery");
    m_prefs->Load();
  }
  ~CFinderyPrefs() { m_prefs->Release(); }
  IPrefsMgr *operator->() const { return m_prefs; }

private:
  ATL::CComObjectNoLock<CDiscoveryPrefsMgr> *m_prefs;
};

// Creates the key with its missing parents if need be. A failed assertion leaves only this helper,
// not the test that called it.
void SetDword(HKEY hive, const wchar_t *key, const wchar_t *name, DWORD value)
{
  HKEY opened = nullptr;
  ASSERT_EQ(RegCreateKeyExW(hive, key, 0, nullptr, 0, KEY_WRITE, nullptr, &opened, nullptr), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(opened, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value),
            ERROR_SUCCESS);
  RegCloseKey(opened);
}

class FinderyPrefsTest : public testing::Test
{
protected:
  // Both hives are emptied because values in either would replace the defaults. A key that does
  // not exist is as good as a deleted one. The tests must run on a registry store whose Aurik
  // settings may be lost.
  void SetUp() override
  {
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      const LSTATUS rc = RegDeleteTreeW(hive, L"SOFTWARE\\Aurik");
      ASSERT_TRUE(rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) << rc;
    }
  }
};

// GetInt returns true although the registry is empty, because the preference is declared with a
// default. Since value starts at -1, which is none of the expected numbers, an unwritten result is
// noticed.
TEST_F(FinderyPrefsTest, AnEmptyRegistryGivesTheDefaults)
{
  CFinderyPrefs prefs;
  struct Case
  {
    const char *name;
    int32_t value;
  };
  const Case cases[] = {{"findery.UDPReceiveBufferSize", 1024}, {"findery.UDPReceiveBufferResetEnabled", 1},
                        {"findery.QorvLoggingEnabled", 0},      {"findery.HeskLoggingEnabled", 0},
                        {"findery.HeskFirmwareUpgrade", 1},     {"findery.HeskAcceptAnyClient", 0},
                        {"findery.Qorv.GWSetMax", 3072},        {"findery.Qorv.GWExamineMax", 3072},
                        {"findery.Qorv.GWOverlap", 4},          {"findery.Qorv.GWPacketSize", 65536}};
  for (const Case &c : cases) {
    int32_t value = -1;
    EXPECT_TRUE(prefs->GetInt(c.name, &value)) << c.name << " is declared";
    EXPECT_EQ(value, c.value) << c.name;
  }
  // GetString hands out a reference that the caller releases.
  IAurString *locale = nullptr;
  ASSERT_TRUE(prefs->GetString("Aurik.Locale", &locale));
  EXPECT_EQ(locale->GetText(), std::wstring(L"en"));
  locale->Release();
}

// A value set only for the machine counts: 1 instead of the default 0. Where both hives have one,
// the user's 1 beats the machine's 0. The Qorv part of a preference name is a subkey of the
// service key, and 8 there replaces the default 4.
TEST_F(FinderyPrefsTest, AUserValueWinsOverAMachineValueInTheServiceKey)
{
  SetDword(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Aurik\\Discovery\\1.0", L"HeskLoggingEnabled", 1);
  SetDword(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Aurik\\Discovery\\1.0", L"HeskFirmwareUpgrade", 0);
  SetDword(HKEY_CURRENT_USER, L"SOFTWARE\\Aurik\\Discovery\\1.0", L"HeskFirmwareUpgrade", 1);
  SetDword(HKEY_CURRENT_USER, L"SOFTWARE\\Aurik\\Discovery\\1.0\\Qorv", L"GWOverlap", 8);
  CFinderyPrefs prefs;
  EXPECT_EQ(prefs->GetIntValue("findery.HeskLoggingEnabled", -1), 1);
  EXPECT_EQ(prefs->GetIntValue("findery.HeskFirmwareUpgrade", -1), 1);
  EXPECT_EQ(prefs->GetIntValue("findery.Qorv.GWOverlap", -1), 8);
}

} // namespace

// The adapter switch against a stand-in for the discovery service, registered as the class
// object of the service's class in this process. The stand-in keeps the service's rules: a
// count of adapter-discovery users, the bit rate fixed while the count is above 0, refusals on
// demand; it records every call.
#include "discovery/discovery_service.h"
#include "discovery/hesk_support.h"
#include "discovery/tests/discovery_service_stub.h"
#include "framework/app_context.h"
#include "framework/text.h"
#include "platform/testing/message_box_capture.h"

#include <atomic>
#include <combaseapi.h>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

// What the service would remember, kept outside the service object: the object deletes itself on
// its last release, and the tests still read the calls and counts afterwards.
struct ServiceState
{
  std::vector<std::string> calls;
  int users{0};
  BYTE bitRate{0};
  // AddServiceType fails for the names in here; a test fills it before it switches on.
  std::set<std::string> refusedTypes;
  std::set<std::string> types;
};

// A null BSTR counts as an empty string in COM, so it is turned into one before the conversion.
std::string Narrow(BSTR text)
{
  return aur::WideToUtf8String(text ? text : L"");
}

class CFakeService final : public aur::test::CDiscoveryServiceStub
{
public:
  explicit CFakeService(ServiceState &state) : m_state(state) {}

  STDMETHODIMP_(ULONG) AddRef() override { return ++m_references; }
  // The call is recorded before the count falls, so a "release" entry appears for each reference
  // given back, not just the last. AddRef leaves no entry.
  STDMETHODIMP_(ULONG) Release() override
  {
    m_state.calls.push_back("release");
    const ULONG left = --m_references;
    if (left == 0)
      delete this;
    return left;
  }
  // The call is recorded before the refusal is decided, so a refused type still shows up in the
  // list as an "add".
  STDMETHODIMP AddServiceType(BSTR type) override
  {
    m_state.calls.push_back("add " + Narrow(type));
    if (m_state.refusedTypes.count(Narrow(type)))
      return E_FAIL;
    m_state.types.insert(Narrow(type));
    return S_OK;
  }
  STDMETHODIMP RemoveServiceType(BSTR type) override
  {
    m_state.calls.push_back("remove " + Narrow(type));
    m_state.types.erase(Narrow(type));
    return S_OK;
  }
  // Only 1 switches on; another value takes one user away, and the count stays at 0 once there.
  // Two programs on and one off leave 1 user.
  STDMETHODIMP EnableHeskDiscovery(LONG enabled) override
  {
    m_state.calls.push_back("enable " + std::to_string(enabled));
    if (enabled == 1)
      ++m_state.users;
    else if (m_state.users > 0)
      --m_state.users;
    return S_OK;
  }
  STDMETHODIMP get_HeskBitrate(BYTE *rate) override
  {
    *rate = m_state.bitRate;
    return S_OK;
  }
  // While there are users the current rate may be set again, but another is refused. With 1 user
  // at rate 0, setting 0 succeeds and setting 3 fails, with the call recorded either way.
  STDMETHODIMP put_HeskBitrate(BYTE rate) override
  {
    m_state.calls.push_back("bitrate " + std::to_string(rate));
    if (m_state.users > 0 && rate != m_state.bitRate)
      return E_FAIL;
    m_state.bitRate = rate;
    return S_OK;
  }

private:
  ServiceState &m_state;
  // A new object has no references; the QueryInterface in CreateInstance takes the first one for
  // the caller.
  std::atomic<ULONG> m_references{0};
};

class CFakeFactory final : public IClassFactory
{
public:
  explicit CFakeFactory(ServiceState &state) : m_state(state) {}
  // The COM rules apply: a returned pointer carries a reference of its own, and a refused
  // interface sets the result to null.
  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
  {
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IClassFactory)) {
      *ppv = static_cast<IClassFactory *>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_references; }
  // The factory is a member of the fixture, so it only counts and must not delete itself at 0.
  STDMETHODIMP_(ULONG) Release() override { return --m_references; }
  STDMETHODIMP CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override
  {
    if (outer)
      return CLASS_E_NOAGGREGATION;
    auto *service = new CFakeService(m_state);
    const HRESULT result = service->QueryInterface(riid, ppv);
    // A failed QueryInterface hands out no reference, so no Release would ever come to delete the
    // object.
    if (FAILED(result))
      delete service;
    return result;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
  ServiceState &m_state;
  std::atomic<ULONG> m_references{0};
};

using Calls = std::vector<std::string>;

class HeskSupportTest : public testing::Test
{
protected:
  void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  void TearDown() override
  {
    // The cookie stays 0 in a test that never installed the service. Revoking has to come before
    // CoUninitialize, and while m_factory still exists.
    if (m_cookie)
      CoRevokeClassObject(m_cookie);
    ReleaseAppContext();
    CoUninitialize();
  }

  void InstallService()
  {
    // Multiple use lets the one registration serve several creations, which the tests with two
    // CHeskSupport objects, or with one switched on again, depend on.
    ASSERT_EQ(S_OK, CoRegisterClassObject(__uuidof(AurDiscoveryService), &m_factory, CLSCTX_LOCAL_SERVER,
                                          REGCLS_MULTIPLEUSE, &m_cookie));
  }

  // Hands over the calls recorded so far and leaves the record empty, so the next expectation sees
  // only what came after.
  Calls TakeCalls()
  {
    Calls calls;
    calls.swap(m_state.calls);
    return calls;
  }

  // Declared ahead of the factory, which holds a reference to it, so it is built first and
  // destroyed later.
  ServiceState m_state;
  CFakeFactory m_factory{m_state};
  DWORD m_cookie{0};
  aur::testing::CMessageBoxCapture m_boxes;
};

const std::vector<std::string> kTypes{"_aurik-gw-can._udp", "_aurik-0F._udp"};

TEST_F(HeskSupportTest, OnAndOffPairEveryCall)
{
  InstallService();
  {
    // With true as the third argument the constructor itself switches on, here at bit rate 2.
    aur::CHeskSupport hesk(L"Busprobe", kTypes, true, 2);
    EXPECT_TRUE(hesk.IsEnabled());
    // The order matters: had "enable 1" come before "bitrate 2", the count would be 1 with the
    // rate still 0, and the service would refuse the change.
    EXPECT_EQ((Calls{"add _aurik-gw-can._udp", "add _aurik-0F._udp", "bitrate 2", "enable 1"}), TakeCalls());
    EXPECT_EQ(1, m_state.users);

    // Already on: nothing is called, not even for another bit rate.
    EXPECT_TRUE(hesk.Enable(true, 4, false));
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(2, m_state.bitRate);

    EXPECT_TRUE(hesk.Enable(false, 0, false));
    EXPECT_EQ((Calls{"enable 0", "remove _aurik-gw-can._udp", "remove _aurik-0F._udp", "release"}),
              TakeCalls());
    EXPECT_FALSE(hesk.IsEnabled());
    // Off already: nothing is called.
    EXPECT_TRUE(hesk.Enable(false, 0, false));
    EXPECT_TRUE(TakeCalls().empty());

    EXPECT_TRUE(hesk.Enable(true, 1, true));
    // Drops the calls of this switch-on, so that the list checked after the block holds only what
    // the destructor did.
    TakeCalls();
  }
  // Dropping a switched-on object switches it off first.
  EXPECT_EQ((Calls{"enable 0", "remove _aurik-gw-can._udp", "remove _aurik-0F._udp", "release"}),
            TakeCalls());
  EXPECT_EQ(0, m_state.users);
  EXPECT_TRUE(m_state.types.empty());
  EXPECT_EQ(0u, m_boxes.Count());
}

TEST_F(HeskSupportTest, MissingServiceIsToldEachTimeUnlessQuiet)
{
  {
    aur::CHeskSupport hesk(L"Busprobe", kTypes, false, 0);
    EXPECT_FALSE(hesk.Enable(true, 0, true));
    EXPECT_FALSE(hesk.IsEnabled());
    EXPECT_EQ(0u, m_boxes.Count());
  }
  aur::CHeskSupport hesk(L"Busprobe", kTypes, true, 0);
  EXPECT_FALSE(hesk.IsEnabled());
  // The box comes from the constructor's own attempt, which is not quiet.
  ASSERT_EQ(1u, m_boxes.Count());
  const auto box = m_boxes.Requests()[0];
  EXPECT_EQ(L"Busprobe", box.caption);
  EXPECT_EQ(
      L"The Findery service does not appear to be installed.\n\nBusprobe will function, but cannot use any "
      L"Aurik Hesk that is directly connected to this computer.",
      box.text);
  EXPECT_EQ(static_cast<UINT>(MB_ICONINFORMATION), box.type);
  EXPECT_EQ(GetDesktopWindow(), box.owner);
  // Every failed switch-on is told, unless the caller asks for quiet.
  EXPECT_FALSE(hesk.Enable(true, 0, false));
  EXPECT_FALSE(hesk.Enable(true, 0, true));
  // One box from the constructor and one from the Enable that is not quiet; the quiet one adds
  // none.
  EXPECT_EQ(2u, m_boxes.Count());
}

TEST_F(HeskSupportTest, RefusedTypeTakesBackWhatWasAddedAndEnablesNothing)
{
  InstallService();
  // Refusing the middle one of three types shows both sides: what is undone before it and what is
  // never tried after it.
  m_state.refusedTypes = {"_aurik-0F._udp"};
  std::vector<std::string> types{"_aurik-gw-can._udp", "_aurik-0F._udp", "_aurik-2F._udp"};
  aur::CHeskSupport hesk(L"VRD", types, true, 1);
  EXPECT_FALSE(hesk.IsEnabled());
  // The third type is never added and the bit rate never set; the first is taken back.
  EXPECT_EQ((Calls{"add _aurik-gw-can._udp", "add _aurik-0F._udp", "remove _aurik-gw-can._udp", "release"}),
            TakeCalls());
  EXPECT_EQ(0, m_state.users);
  ASSERT_EQ(1u, m_boxes.Count());
  EXPECT_EQ(L"Error enabling Aurik Hesk support.\n\nAnother Aurik application may be using the Hesk.",
            m_boxes.Requests()[0].text);
  EXPECT_EQ(L"VRD", m_boxes.Requests()[0].caption);
}

TEST_F(HeskSupportTest, SecondProgramAtAnotherBitRateLeavesTheFirstOneAlone)
{
  InstallService();
  aur::CHeskSupport first(L"Busprobe", {"_aurik-gw-can._udp"}, true, 0);
  ASSERT_TRUE(first.IsEnabled());
  TakeCalls();
  aur::CHeskSupport second(L"VRD", {"_aurik-0F._udp"}, true, 3);
  EXPECT_FALSE(second.IsEnabled());
  // The rate 3 differs from the 0 in use, so the service refuses it and the second program takes
  // back just its own type. There must be no "enable 0" here: it would lower the count from 1 to 0
  // and switch off the first program's use.
  EXPECT_EQ((Calls{"add _aurik-0F._udp", "bitrate 3", "remove _aurik-0F._udp", "release"}), TakeCalls());
  EXPECT_EQ(1, m_state.users);
  EXPECT_EQ(0, m_state.bitRate);
  EXPECT_EQ(1u, m_boxes.Count());
  // Refused again: told again, and not when quiet.
  EXPECT_FALSE(second.Enable(true, 3, false));
  EXPECT_EQ(2u, m_boxes.Count());
  EXPECT_FALSE(second.Enable(true, 3, true));
  EXPECT_EQ(2u, m_boxes.Count());
  // The same rate is accepted while the first one runs.
  EXPECT_TRUE(second.Enable(true, 0, false));
  EXPECT_EQ(2, m_state.users);
}

// Runs without the fixture, so no class object is registered. A registry entry alone must not make
// the class creatable: callers have to get "class not registered", the answer for a missing
// service.
TEST(ClassObjects, RegisteredOnlyInTheRegistryIsNotThere)
{
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  HKEY key = nullptr;
  ASSERT_EQ(
      ERROR_SUCCESS,
      RegCreateKeyExW(HKEY_CURRENT_USER,
                      L"Software\\Classes\\CLSID\\{66847AA4-78E1-47DC-9D57-125036358C21}\\LocalServer32", 0,
                      nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  RegCloseKey(key);
  // Starts as a non-null value, so the null check below proves that the failed call cleared it.
  void *object = reinterpret_cast<void *>(1);
  EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(__uuidof(AurDiscoveryService), nullptr, CLSCTX_ALL,
                                                  __uuidof(IAurDiscoveryService2), &object));
  EXPECT_EQ(nullptr, object);
  EXPECT_EQ(E_POINTER, CoCreateInstance(__uuidof(AurDiscoveryService), nullptr, CLSCTX_ALL,
                                        __uuidof(IUnknown), nullptr));
  // A cookie that this test never got from a registration must be reported, not accepted.
  EXPECT_EQ(CO_E_OBJNOTREG, CoRevokeClassObject(12345));
  CoUninitialize();
}

} // namespace

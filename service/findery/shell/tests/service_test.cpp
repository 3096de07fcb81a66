// The discovery service reached as its clients reach it, through the class object and
// CoCreateInstance, over the engine running in a test namespace; its events from devices the
// engine publishes itself, and the programs' adapter switch against it.
#include "discovery/hesk_support.h"
#include "platform/com/channel.h"
#include "platform/com/class_socket.h"
#include "platform/com/unknown_impl.h"
#include "service/findery/engine/tests/engine_fixture.h"
#include "service/findery/shell/service_objects.h"

#include <atlcom.h>
#include <combaseapi.h>
#include <cstdlib>
#include <functional>
#include <future>
#include <oleauto.h>
#include <sys/stat.h>
#include <thread>
#include <utility>

namespace findery_test {
namespace {

class CTestModule final : public ATL::CAtlModule
{
};
// ATL needs one module object in the process before any of its COM objects is created.
CTestModule g_module;

// Both texts follow from the numbers PublishDevice passes to AddDevice: 15 is 0F in hexadecimal,
// and 777 comes after the colon in the name. Change them together.
constexpr const char *kType = "_aurik-0F._udp";
constexpr const char *kName = "0F:777";

// A BSTR argument for one call. As a temporary it lives until the end of the full expression, so
// the text is valid during the call and freed right after it.
class CBstr
{
public:
  explicit CBstr(const std::string &text) : m_text(findery::Utf8ToBstr(text)) {}
  ~CBstr() { SysFreeString(m_text); }
  operator BSTR() const { return m_text; }

private:
  BSTR m_text;
};

// Takes over the text: it is copied and freed here, so callers can use the same variable for the
// next getter.
std::string Take(BSTR text)
{
  std::string result = findery::BstrToUtf8(text);
  SysFreeString(text);
  return result;
}

// An event sink: each event as "<point> <dispid> <args…>"; it can be made to fail.
// It lives on the test's stack: the count only tells whether the service let go of it.
class CSink final : public aur::com::CQueryInterface<IDispatch>
{
public:
  explicit CSink(std::string tag) : m_tag(std::move(tag)) {}
  // Counts without ever deleting, since the sink is on the stack. A count of 1 means that only the
  // test itself is left.
  STDMETHOD_(ULONG, AddRef)() override { return ++m_refs; }
  STDMETHOD_(ULONG, Release)() override { return --m_refs; }
  STDMETHOD(GetTypeInfoCount)(UINT *) override { return E_NOTIMPL; }
  STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
  // Writes the event down, wakes the waiters, runs the test's hook and only then answers. An added
  // device arrives on a sink tagged e2 as "e2 1 _aurik-0F._udp 0F:777".
  STDMETHOD(Invoke)
  (DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *, EXCEPINFO *, UINT *) override
  {
    std::string line = m_tag + " " + std::to_string(id);
    // Arguments arrive last first.
    for (UINT i = params->cArgs; i-- > 0;)
      line += " " + (params->rgvarg[i].vt == VT_BSTR ? findery::BstrToUtf8(params->rgvarg[i].bstrVal) : "?");
    // Events have to come as plain method calls. With other flags the line gets an extra ending
    // and no longer equals the one a test waits for.
    if (flags != DISPATCH_METHOD)
      line += " (flags " + std::to_string(flags) + ")";
    {
      // Held only while recording. The hook below may block or call back into the service, and the
      // test must be able to read the lines meanwhile.
      std::lock_guard hold(m_lock);
      m_lines.push_back(line);
      ++m_calls;
    }
    m_changed.notify_all();
    // The hook is taken out before it runs, so it runs once even if it leads to another event on
    // this sink.
    if (std::function<void()> once = std::exchange(onEvent, nullptr))
      once();
    // The event has been recorded by now, so a failing sink still counts the call it refused.
    return failing ? E_FAIL : S_OK;
  }

  // Also true when the line came before the wait began. The predicate uses Index because IndexOf
  // would lock the mutex a second time, which a std::mutex does not allow.
  bool WaitFor(const std::string &line)
  {
    std::unique_lock hold(m_lock);
    return m_changed.wait_for(hold, kBound, [&] { return Index(line) >= 0; });
  }
  // Positions follow the order of arrival, so comparing two of them shows which event came first.
  // A line that has not arrived gives -1.
  int IndexOf(const std::string &line)
  {
    std::lock_guard hold(m_lock);
    return Index(line);
  }
  size_t Calls()
  {
    std::lock_guard hold(m_lock);
    return m_calls;
  }
  ULONG Refs() const { return m_refs; }
  // Events are delivered on a thread of their own: a sink may still be in a call for a
  // moment after its service went.
  bool LetGo() const
  {
    return Eventually([&] { return m_refs == 1; });
  }

  // Atomic because the test sets it while calls may come in on the event thread.
  std::atomic<bool> failing{false};
  // Run inside the next event's call, as a client's handler would.
  std::function<void()> onEvent;

private:
  // The caller must hold m_lock.
  int Index(const std::string &line)
  {
    const auto at = std::find(m_lines.begin(), m_lines.end(), line);
    return at == m_lines.end() ? -1 : static_cast<int>(at - m_lines.begin());
  }

  const std::string m_tag;
  // Starts at 1 for the test, the value to which LetGo waits for the count to return.
  std::atomic<ULONG> m_refs{1};
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::string> m_lines;
  size_t m_calls = 0;
};

class ServiceTest : public EngineTest
{
protected:
  void SetUp() override
  {
    EngineTest::SetUp();
    // The base may have skipped or failed the test. Stopping here leaves the members below at
    // their empty values, so TearDown takes back nothing that was not done.
    if (IsSkipped() || HasFatalFailure())
      return;
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    // Set only after success, since CoUninitialize must be matched by a successful initialisation.
    initialised = true;
    // The class socket goes into a runtime folder of the test's own.
    const std::string run = std::string(std::getenv("AUR_TEST_SCRATCH")) + "/run";
    // The result is not looked at: the folder may be there from an earlier test. The variable has
    // to point to it before the class is registered, as that is when the socket's place matters.
    mkdir(run.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    // The factory is used as it is in the running service, so CoCreateInstance in the tests goes
    // through the real class object.
    factory = findery::CreateDiscoveryServiceFactory();
    ASSERT_EQ(CoRegisterClassObject(__uuidof(AurDiscoveryService), factory, CLSCTX_LOCAL_SERVER,
                                    REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    StartCore();
  }
  void TearDown() override
  {
    // Undoes only what SetUp got done, as told by the three members, and in reverse order: the
    // class is revoked before its factory is released and COM ends. The engine goes last.
    if (cookie)
      CoRevokeClassObject(cookie);
    if (factory)
      factory->Release();
    if (initialised)
      CoUninitialize();
    EngineTest::TearDown();
  }

  // The reference belongs to the caller. After a failure the result is null, and the failed
  // expectation has already been noted.
  IAurDiscoveryService4 *Create()
  {
    void *made = nullptr;
    EXPECT_EQ(CoCreateInstance(__uuidof(AurDiscoveryService), nullptr, CLSCTX_ALL,
                               __uuidof(IAurDiscoveryService4), &made),
              S_OK);
    return static_cast<IAurDiscoveryService4 *>(made);
  }

  // Connects the sink in the usual COM way, from the container to the point for the given
  // interface. The point and the container can be released right away, because the service itself
  // keeps the sink. Tests may ignore the cookie, since the end of the service lets its sinks go.
  DWORD Advise(IUnknown *service, const IID &iid, IDispatch *sink)
  {
    IConnectionPointContainer *container = nullptr;
    EXPECT_EQ(
        service->QueryInterface(__uuidof(IConnectionPointContainer), reinterpret_cast<void **>(&container)),
        S_OK);
    IConnectionPoint *point = nullptr;
    EXPECT_EQ(container->FindConnectionPoint(iid, &point), S_OK);
    DWORD adviseCookie = 0;
    EXPECT_EQ(point->Advise(sink, &adviseCookie), S_OK);
    point->Release();
    container->Release();
    return adviseCookie;
  }

  // The engine publishes an adapter's device itself and browses for its type.
  void PublishDevice(IAurDiscoveryService4 *service)
  {
    // The type is added first, so that the engine browses for it by the time the device appears.
    ASSERT_EQ(service->AddServiceType(CBstr(kType)), S_OK);
    ASSERT_EQ(service->EnableHeskDiscovery(1), S_OK);
    // Enabling adapter discovery is what creates the fake manager; without one the call below
    // would go through a null pointer.
    ASSERT_NE(CFakeManager::current.load(), nullptr);
    // Of these numbers, 4101 comes back as the port of the device's address, and 15 and 777 make
    // up its type and name.
    CFakeManager::current.load()->Call(
        [](Hesk::Manager::IDiscovery &sink) { sink.AddDevice(1, 4101, 15, 777, 1, 0x100, 0x108, 1); });
  }

  // Publishes the device and waits until the sink of the second interface has heard of it
  // and of its resolved location; the location's key, empty when that did not come.
  std::string PublishAndAwaitResolved(IAurDiscoveryService4 *service, CSink &second)
  {
    // Waits in three steps: the service's event for the added device, the engine's own event with
    // the resolved location, and the service's event 4 for that same location. The middle step is
    // needed because the key is not known beforehand.
    PublishDevice(service);
    if (!second.WaitFor(std::string("e2 1 ") + kType + " " + kName))
      return {};
    const std::string resolvedPart = std::string("loc= ") + kName + " ";
    const std::string resolved = events.WaitForPart(resolvedPart);
    if (resolved.empty())
      return {};
    // What follows the prefix is the key. For "0F:777" the prefix "loc= 0F:777 " is 12 characters
    // long.
    const std::string location = resolved.substr(resolvedPart.size());
    return second.WaitFor(std::string("e2 4 ") + kType + " " + kName + " " + location) ? location
                                                                                       : std::string();
  }

  IClassFactory *factory = nullptr;
  // Zero as long as the class is not registered, which is what TearDown goes by.
  DWORD cookie = 0;
  bool initialised = false;
};

// COM's identity rule: asking any interface of an object for IUnknown must give the same pointer.
// All service versions and IDispatch are checked against the pointer obtained first.
TEST_F(ServiceTest, EveryInterfaceOfTheClassIsOneObject)
{
  IAurDiscoveryService4 *service = Create();
  ASSERT_NE(service, nullptr);
  IUnknown *identity = nullptr;
  ASSERT_EQ(service->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void **>(&identity)), S_OK);
  for (const IID *iid :
       {&__uuidof(IAurDiscoveryService), &__uuidof(IAurDiscoveryService2), &__uuidof(IAurDiscoveryService3),
        &__uuidof(IAurDiscoveryService4), &IID_IDispatch}) {
    IUnknown *face = nullptr;
    ASSERT_EQ(service->QueryInterface(*iid, reinterpret_cast<void **>(&face)), S_OK);
    IUnknown *same = nullptr;
    face->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void **>(&same));
    EXPECT_EQ(same, identity);
    same->Release();
    face->Release();
  }
  identity->Release();
  // The getter exists in the interface but has no implementation behind it.
  VARIANT_BOOL qorv = 0;
  EXPECT_EQ(service->get_QorvDiscovery(&qorv), E_NOTIMPL);
  // Zero shows that the loop above gave back all it took and that the object is gone.
  EXPECT_EQ(service->Release(), 0u);
}

namespace {

// An object that takes the discovery service in as a part of itself.
class COuter final : public IUnknown
{
public:
  // Starts at 1 for the test that holds the object on its stack; reaching zero releases the part
  // but deletes nothing here.
  std::atomic<ULONG> refs{1};
  IUnknown *inner = nullptr;
  STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
  STDMETHOD_(ULONG, Release)() override
  {
    const ULONG left = --refs;
    if (left == 0 && inner) {
      // The member is emptied before the part is released. While it is being destroyed, the part
      // may add and release references on this object, which would bring the count to zero a
      // second time.
      IUnknown *part = inner;
      inner = nullptr;
      part->Release();
    }
    return left;
  }
  STDMETHOD(QueryInterface)(REFIID iid, void **ppv) override
  {
    // The outer object answers for IUnknown itself and passes everything else to the part. That
    // keeps one identity for the whole.
    if (iid == IID_IUnknown) {
      AddRef();
      *ppv = static_cast<IUnknown *>(this);
      return S_OK;
    }
    return inner ? inner->QueryInterface(iid, ppv) : E_NOINTERFACE;
  }
};

} // namespace

// An aggregated service hands out interfaces that count on the outer object and answer with its
// identity. Only the inner IUnknown belongs to the service itself, and the outer object holds it
// as its part.
TEST_F(ServiceTest, TheServiceMayBeCreatedAggregated)
{
  COuter outer;
  void *none = reinterpret_cast<void *>(1);
  EXPECT_EQ(CoCreateInstance(__uuidof(AurDiscoveryService), &outer, CLSCTX_ALL,
                             __uuidof(IAurDiscoveryService4), &none),
            CLASS_E_NOAGGREGATION)
      << "an outer object asks for the inner IUnknown only";
  // A refused creation has to clear the out parameter, which was set to a non-null value for this
  // check.
  EXPECT_EQ(none, nullptr);
  ASSERT_EQ(CoCreateInstance(__uuidof(AurDiscoveryService), &outer, CLSCTX_ALL, IID_IUnknown,
                             reinterpret_cast<void **>(&outer.inner)),
            S_OK);
  ASSERT_NE(outer.inner, nullptr);
  EXPECT_NE(outer.inner, static_cast<IUnknown *>(&outer));
  EXPECT_EQ(outer.refs.load(), 1u) << "the inner object holds no reference to its outer one";

  // The outer object's interfaces are the service's, and all of them answer for the outer one.
  IAurDiscoveryService4 *service = nullptr;
  ASSERT_EQ(outer.QueryInterface(__uuidof(IAurDiscoveryService4), reinterpret_cast<void **>(&service)), S_OK);
  // The new interface added its reference to the outer object, not to the service: 1 for the test
  // and 1 for this pointer.
  EXPECT_EQ(outer.refs.load(), 2u);
  IUnknown *identity = nullptr;
  ASSERT_EQ(service->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&identity)), S_OK);
  EXPECT_EQ(identity, static_cast<IUnknown *>(&outer));
  identity->Release();
  IConnectionPointContainer *container = nullptr;
  ASSERT_EQ(
      service->QueryInterface(__uuidof(IConnectionPointContainer), reinterpret_cast<void **>(&container)),
      S_OK);
  container->Release();
  // Setting and reading back a value shows that the interface reaches a working service and not
  // just an identity.
  ASSERT_EQ(service->put_HeskBitrate(3), S_OK);
  BYTE rate = 0;
  ASSERT_EQ(service->get_HeskBitrate(&rate), S_OK);
  EXPECT_EQ(rate, 3);
  service->Release();
  // With the interface released, only the test's own reference is left, so the Release below is
  // the last one.
  EXPECT_EQ(outer.refs.load(), 1u);
  // The outer object's end takes its part with it.
  EXPECT_EQ(outer.Release(), 0u);
  EXPECT_EQ(outer.inner, nullptr);
}

// The enable count runs 1, 2, then 1, 0 and stays at 0 for the extra disable, so the next enable
// gives 1 again. The fake manager exists exactly while the count is above zero.
TEST_F(ServiceTest, AdapterDiscoveryIsCountedAndTheBitRateFixedWhileCounted)
{
  IAurDiscoveryService4 *service = Create();
  // The number of managers created keeps growing across tests, so only the difference is compared.
  const int created = CFakeManager::created;
  EXPECT_EQ(service->put_HeskBitrate(2), S_OK);
  service->EnableHeskDiscovery(1);
  service->EnableHeskDiscovery(1);
  EXPECT_EQ(CFakeManager::created, created + 1);
  EXPECT_EQ(CFakeManager::lastBitRate, 2);
  // While discovery is enabled another rate is refused, but setting the current one again is
  // accepted. The refused 3 leaves the 2 in place.
  EXPECT_EQ(service->put_HeskBitrate(3), E_FAIL);
  EXPECT_EQ(service->put_HeskBitrate(2), S_OK);
  BYTE rate = 0;
  ASSERT_EQ(service->get_HeskBitrate(&rate), S_OK);
  EXPECT_EQ(rate, 2);
  service->EnableHeskDiscovery(0);
  EXPECT_NE(CFakeManager::current.load(), nullptr) << "one of two enables left";
  service->EnableHeskDiscovery(-1);
  EXPECT_EQ(CFakeManager::current.load(), nullptr) << "-1 counts as a disable";
  service->EnableHeskDiscovery(0);
  service->EnableHeskDiscovery(1);
  EXPECT_NE(CFakeManager::current.load(), nullptr) << "a disable at 0 left the count at 0";
  service->EnableHeskDiscovery(0);
  EXPECT_EQ(CFakeManager::current.load(), nullptr);
  service->Release();
}

// Reading works for a type nobody added and gives the default, while writing needs the type to
// exist. The variable starts as false, so the true must have been written.
TEST_F(ServiceTest, AutoResolveOfATypeNeverAddedReadsTrueAndCannotBeSet)
{
  IAurDiscoveryService4 *service = Create();
  VARIANT_BOOL on = VARIANT_FALSE;
  ASSERT_EQ(service->get_AutoResolveDevices(CBstr("_never._udp"), &on), S_OK);
  EXPECT_EQ(on, VARIANT_TRUE);
  EXPECT_EQ(service->put_AutoResolveDevices(CBstr("_never._udp"), VARIANT_FALSE), E_FAIL);
  // The non-null start shows that a device that is not found leaves null behind.
  IAurDiscoveryServiceDevice *device = reinterpret_cast<IAurDiscoveryServiceDevice *>(1);
  EXPECT_EQ(service->get_Device(CBstr("_never._udp"), CBstr("x"), &device), E_FAIL);
  EXPECT_EQ(device, nullptr);
  service->Release();
}

// Goes from the events to the collection, one device, its addresses and one interface, and checks
// each against what was published. At the end the service is released while the device and its
// collection are still held.
TEST_F(ServiceTest, EventsComeInOrderAndDevicesMatchTheEngine)
{
  IAurDiscoveryService4 *service = Create();
  CSink first("e1"), second("e2");
  const DWORD c1 = Advise(service, __uuidof(_IAurDiscoveryServiceEvents), &first);
  const DWORD c2 = Advise(service, __uuidof(_IAurDiscoveryServiceEvents2), &second);
  EXPECT_NE(c1, 0u);
  EXPECT_NE(c2, 0u);
  const std::string location = PublishAndAwaitResolved(service, second);
  ASSERT_FALSE(location.empty());
  // No waiting is needed: one thread delivers the events in the order they were queued, and the
  // resolved event, queued later, has already arrived. The first interface reports a changed list
  // without arguments and a changed device with its type and name.
  EXPECT_GE(first.IndexOf("e1 1"), 0);
  EXPECT_GE(second.IndexOf(std::string("e2 3 ") + kType + " " + kName + " " + location), 0);
  EXPECT_GE(first.IndexOf(std::string("e1 2 ") + kType + " " + kName), 0);

  IAurDiscoveryServiceDevices *devices = nullptr;
  ASSERT_EQ(service->get_Devices(&devices), S_OK);
  LONG count = 0;
  ASSERT_EQ(devices->get_Count(&count), S_OK);
  ASSERT_EQ(count, 1);
  // The device collection offers no enumerator, so callers go by count and index. The address
  // collection further down does have one.
  IUnknown *noEnum = reinterpret_cast<IUnknown *>(1);
  EXPECT_EQ(devices->_NewEnum(&noEnum), E_NOTIMPL);
  IAurDiscoveryServiceDevice *device = reinterpret_cast<IAurDiscoveryServiceDevice *>(1);
  // With one device the only valid index is 0.
  EXPECT_EQ(devices->get_Index(1, &device), E_FAIL);
  EXPECT_EQ(device, nullptr);
  ASSERT_EQ(devices->get_Index(0, &device), S_OK);
  BSTR text = nullptr;
  ASSERT_EQ(device->get_Name(&text), S_OK);
  EXPECT_EQ(Take(text), kName);
  ASSERT_EQ(device->get_ServiceType(&text), S_OK);
  EXPECT_EQ(Take(text), kType);
  ASSERT_EQ(device->get_Properties(&text), S_OK);
  EXPECT_NE(Take(text).find("txtvers=1"), std::string::npos);

  IAurDiscoveryServiceDevice2 *device2 = nullptr;
  ASSERT_EQ(
      device->QueryInterface(__uuidof(IAurDiscoveryServiceDevice2), reinterpret_cast<void **>(&device2)),
      S_OK);
  IAurDiscoveryServiceDeviceAddresses *addresses = nullptr;
  ASSERT_EQ(device2->get_Addresses(&addresses), S_OK);
  ASSERT_EQ(addresses->get_Count(&count), S_OK);
  EXPECT_GE(count, 1);
  IAurDiscoveryServiceDeviceAddress *address = nullptr;
  // Addresses are found by the same location key that the events carry.
  ASSERT_EQ(addresses->get_Item(CBstr(location), &address), S_OK);
  VARIANT_BOOL valid = VARIANT_FALSE;
  ASSERT_EQ(address->get_Valid(&valid), S_OK);
  EXPECT_EQ(valid, VARIANT_TRUE);
  CAurDiscoveryDeviceAddressRecord record{};
  ASSERT_EQ(address->get_Address(&record), S_OK);
  EXPECT_EQ(record.m_family, 23);
  // The number given to AddDevice has come all the way through the engine.
  EXPECT_EQ(record.m_port, 4101);
  IAurDiscoveryServiceDeviceInterface *face = nullptr;
  ASSERT_EQ(address->get_Interface(&face), S_OK);
  ASSERT_EQ(face->get_Location(&text), S_OK);
  EXPECT_EQ(Take(text), location);
  face->Release();
  address->Release();
  IAurDiscoveryServiceDeviceAddress *none = reinterpret_cast<IAurDiscoveryServiceDeviceAddress *>(1);
  // A key that is not in the collection fails and clears the out parameter.
  EXPECT_EQ(addresses->get_Item(CBstr("99:99"), &none), E_FAIL);
  EXPECT_EQ(none, nullptr);
  IUnknown *unknown = nullptr;
  ASSERT_EQ(addresses->_NewEnum(&unknown), S_OK);
  IEnumVARIANT *each = nullptr;
  ASSERT_EQ(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void **>(&each)), S_OK);
  VARIANT item;
  ULONG fetched = 0;
  ASSERT_EQ(each->Next(1, &item, &fetched), S_OK);
  EXPECT_EQ(item.vt, VT_DISPATCH);
  // The item holds a reference to an address object, which is given back here.
  VariantClear(&item);
  each->Release();
  unknown->Release();
  addresses->Release();
  device2->Release();

  // Devices of a collection fail once the service that made it has gone.
  service->EnableHeskDiscovery(0);
  // The service ends although a device and a collection are still alive, so neither of them holds
  // a reference to it.
  EXPECT_EQ(service->Release(), 0u);
  EXPECT_TRUE(first.LetGo()) << "the service let go of its sinks";
  EXPECT_TRUE(second.LetGo());
  // The properties are asked of the engine, which can no longer be reached. The name below was
  // copied when the device object was made.
  EXPECT_EQ(device->get_Properties(&text), E_FAIL);
  ASSERT_EQ(device->get_Name(&text), S_OK) << "the copied texts stay";
  EXPECT_EQ(Take(text), kName);
  device->Release();
  devices->Release();
}

// A record property called late-bound: one Invoke through IDispatch or the type info, the
// record coming back as a VT_RECORD value whose description comes from findery's registered
// library. Expects the adapter's address record; bad calls fail cleanly and leave nothing.
void ExpectLateBoundAddress(IUnknown *object, DISPID address, bool throughTypeInfo)
{
  IDispatch *dispatch = nullptr;
  ASSERT_EQ(object->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch)), S_OK);
  ITypeInfo *info = nullptr;
  // With the type info the call goes through the library's description of the interface, otherwise
  // through the object's own Invoke. Both ways have to give the same results.
  if (throughTypeInfo) {
    ASSERT_EQ(dispatch->GetTypeInfo(0, 0, &info), S_OK);
  }
  // Calls the property on the chosen way, so that the good and the bad calls below are made alike.
  // The result may be null.
  const auto invoke = [&](DISPPARAMS *params, VARIANT *result) {
    return info ? info->Invoke(dispatch, address, DISPATCH_PROPERTYGET, params, result, nullptr, nullptr)
                : dispatch->Invoke(address, IID_NULL, 0, DISPATCH_PROPERTYGET, params, result, nullptr,
                                   nullptr);
  };
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(invoke(&none, &result), S_OK);
  ASSERT_EQ(result.vt, VT_RECORD);
  ASSERT_NE(result.pRecInfo, nullptr);
  ASSERT_NE(result.pvRecord, nullptr);
  // Points into the record owned by result, so it is valid only until result is cleared.
  const auto *record = static_cast<const CAurDiscoveryDeviceAddressRecord *>(result.pvRecord);
  EXPECT_EQ(record->m_family, 23);
  EXPECT_EQ(record->m_port, 4101);

  // The description answers as callers read a record they know only by its library.
  IRecordInfo *described = result.pRecInfo;
  ULONG size = 0;
  EXPECT_EQ(described->GetSize(&size), S_OK);
  // The record described in the library must have the same layout size as the C++ structure, since
  // the bytes are read through it above.
  EXPECT_EQ(size, sizeof(CAurDiscoveryDeviceAddressRecord));
  GUID guid{};
  EXPECT_EQ(described->GetGuid(&guid), S_OK);
  EXPECT_EQ(guid, __uuidof(CAurDiscoveryDeviceAddressRecord));
  BSTR name = nullptr;
  EXPECT_EQ(described->GetName(&name), S_OK);
  EXPECT_EQ(Take(name), "CAurDiscoveryDeviceAddress");
  VARIANT field;
  VariantInit(&field);
  ASSERT_EQ(described->GetField(result.pvRecord, L"m_port", &field), S_OK);
  EXPECT_EQ(field.vt, VT_UI2);
  EXPECT_EQ(field.uiVal, 4101);
  // Field names are matched without regard to case.
  ASSERT_EQ(described->GetField(result.pvRecord, L"M_FAMILY", &field), S_OK);
  EXPECT_EQ(field.vt, VT_I2);
  EXPECT_EQ(field.iVal, 23);
  ASSERT_EQ(described->GetField(result.pvRecord, L"m_addr", &field), S_OK);
  // An array field comes out as a safe array of bytes, which the caller has to clear. The upper
  // bound 15 with a lower bound of 0 means 16 bytes.
  ASSERT_EQ(field.vt, VT_ARRAY | VT_UI1);
  EXPECT_EQ(SafeArrayGetElemsize(field.parray), 1u);
  LONG upper = 0;
  SafeArrayGetUBound(field.parray, 1, &upper);
  EXPECT_EQ(upper, 15);
  VariantClear(&field);
  EXPECT_EQ(described->GetField(result.pvRecord, L"m_none", &field), DISP_E_UNKNOWNNAME);
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(L"not a number");
  // A number field tries to convert the text and fails because it is not a number. The array field
  // does not take a text at all, hence the different error.
  EXPECT_EQ(described->PutField(0, result.pvRecord, L"m_port", &text), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(described->PutField(0, result.pvRecord, L"m_addr", &text), DISP_E_BADVARTYPE);
  VariantClear(&text);
  EXPECT_EQ(record->m_port, 4101) << "a refused field is left as it was";

  // A copy owns its own data; clearing either frees only its own.
  VARIANT copy;
  VariantInit(&copy);
  ASSERT_EQ(VariantCopy(&copy, &result), S_OK);
  EXPECT_EQ(copy.vt, VT_RECORD);
  // The copy must have a record of its own. Only then may result be cleared first and the port
  // still be read from the copy.
  EXPECT_NE(copy.pvRecord, result.pvRecord);
  EXPECT_TRUE(described->IsMatchingType(copy.pRecInfo));
  EXPECT_EQ(VariantClear(&result), S_OK);
  EXPECT_EQ(static_cast<const CAurDiscoveryDeviceAddressRecord *>(copy.pvRecord)->m_port, 4101);
  EXPECT_EQ(VariantClear(&copy), S_OK);

  // A property get takes no argument; a caller that keeps no result loses nothing.
  VARIANT extra;
  VariantInit(&extra);
  extra.vt = VT_I4;
  extra.lVal = 1;
  DISPPARAMS one{&extra, nullptr, 1, 0};
  // The argument count is checked before a result is made, so the variant stays empty.
  EXPECT_EQ(invoke(&one, &result), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(result.vt, VT_EMPTY);
  EXPECT_EQ(invoke(&none, nullptr), S_OK);
  if (info) {
    // The description of an interface is not one of a record, so it is refused and the out
    // parameter is cleared.
    IRecordInfo *notARecord = reinterpret_cast<IRecordInfo *>(1);
    EXPECT_EQ(GetRecordInfoFromTypeInfo(info, &notARecord), E_INVALIDARG);
    EXPECT_EQ(notARecord, nullptr);
    info->Release();
  }
  dispatch->Release();
}

// Keeps the type library registered while the object lives. The destructor also runs when a fatal
// assertion ends the test early, so no registration is left for tests that expect none.
class CRegisteredLibrary
{
public:
  CRegisteredLibrary()
  {
    const std::string file = FINDERY_TLB;
    ITypeLib *lib = nullptr;
    // Loading registers the library too. The loaded pointer is not needed further and is released;
    // the registry entry stays.
    EXPECT_EQ(LoadTypeLibEx(std::wstring(file.begin(), file.end()).c_str(), REGKIND_REGISTER, &lib), S_OK);
    if (lib)
      lib->Release();
  }
  ~CRegisteredLibrary() { UnRegisterTypeLib(LIBID_AurDiscoveryServiceLib, 1, 5, 0, SYS_WIN64); }
};

// The same checks are made on an object in this process, by both ways of calling, and on proxies
// over the class socket. Both the device and its address object have a property that returns the
// record, under different dispatch numbers.
TEST_F(ServiceTest, RecordPropertiesAreCalledLateBoundInAndAcrossProcesses)
{
  IAurDiscoveryService4 *service = Create();
  CSink second("e2");
  Advise(service, __uuidof(_IAurDiscoveryServiceEvents2), &second);
  const std::string location = PublishAndAwaitResolved(service, second);
  ASSERT_FALSE(location.empty());
  IAurDiscoveryServiceDevice *device = nullptr;
  ASSERT_EQ(service->get_Device(CBstr(kType), CBstr(kName), &device), S_OK);

  // Without the library registered there is no description to give the record.
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VARIANT result;
  VariantInit(&result);
  // This call has to come before the library is registered. The property itself works, but there
  // is no description to go with the record, so the call fails and the result stays empty.
  EXPECT_EQ(device->Invoke(0x60020004, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
            TYPE_E_LIBNOTREGISTERED);
  EXPECT_EQ(result.vt, VT_EMPTY);

  // Declared only here and kept until the end of the test, because the calls over the socket need
  // the library as well.
  CRegisteredLibrary registered;
  ExpectLateBoundAddress(device, 0x60020004, false);
  ExpectLateBoundAddress(device, 0x60020004, true);
  device->Release();

  // Over the class socket the record travels with its library's identity.
  const int fd = aur::com::ConnectClassSocket(__uuidof(AurDiscoveryService));
  ASSERT_GE(fd, 0);
  // The client end of the connection. Objects created through it are proxies, although the service
  // runs in this same process.
  auto client = aur::com::CChannel::Open(fd, false);
  IAurDiscoveryService4 *remote = nullptr;
  ASSERT_EQ(client->Create(__uuidof(AurDiscoveryService), __uuidof(IAurDiscoveryService4),
                           reinterpret_cast<void **>(&remote)),
            S_OK);
  ASSERT_EQ(remote->get_Device(CBstr(kType), CBstr(kName), &device), S_OK);
  ExpectLateBoundAddress(device, 0x60020004, false);
  IAurDiscoveryServiceDevice2 *device2 = nullptr;
  ASSERT_EQ(
      device->QueryInterface(__uuidof(IAurDiscoveryServiceDevice2), reinterpret_cast<void **>(&device2)),
      S_OK);
  IAurDiscoveryServiceDeviceAddresses *addresses = nullptr;
  ASSERT_EQ(device2->get_Addresses(&addresses), S_OK);
  IAurDiscoveryServiceDeviceAddress *address = nullptr;
  ASSERT_EQ(addresses->get_Item(CBstr(location), &address), S_OK);
  // On the address object the record is the property with this number, and the location found
  // earlier picks the address that was published.
  ExpectLateBoundAddress(address, 0x60020001, false);
  // The remote objects are released before the channel they came through is closed.
  for (IUnknown *itf :
       {static_cast<IUnknown *>(address), static_cast<IUnknown *>(addresses),
        static_cast<IUnknown *>(device2), static_cast<IUnknown *>(device), static_cast<IUnknown *>(remote)})
    itf->Release();
  client->Close();
  service->EnableHeskDiscovery(0);
  service->Release();
}

// The same service reached over its class socket, as another process reaches it: calls
// through proxies, events to sinks of the client's, and the end of the connection taking back
// the client's adapter discovery.
TEST_F(ServiceTest, ClientsOverTheClassSocketGetEventsAndLoseTheirEnablesWithTheConnection)
{
  // Connects to the socket of the class registered in SetUp, so calls and events take the path
  // they would take between two processes.
  const int fd = aur::com::ConnectClassSocket(__uuidof(AurDiscoveryService));
  ASSERT_GE(fd, 0);
  auto client = aur::com::CChannel::Open(fd, false);
  IAurDiscoveryService4 *service = nullptr;
  ASSERT_EQ(client->Create(__uuidof(AurDiscoveryService), __uuidof(IAurDiscoveryService4),
                           reinterpret_cast<void **>(&service)),
            S_OK);
  CSink first("e1"), second("e2");
  EXPECT_NE(Advise(service, __uuidof(_IAurDiscoveryServiceEvents), &first), 0u);
  EXPECT_NE(Advise(service, __uuidof(_IAurDiscoveryServiceEvents2), &second), 0u);
  const std::string location = PublishAndAwaitResolved(service, second);
  ASSERT_FALSE(location.empty());
  // The three positions prove the order added, location added, location resolved, which WaitFor
  // alone would not show.
  const int added = second.IndexOf(std::string("e2 1 ") + kType + " " + kName);
  const int located = second.IndexOf(std::string("e2 3 ") + kType + " " + kName + " " + location);
  const int resolvedAt = second.IndexOf(std::string("e2 4 ") + kType + " " + kName + " " + location);
  EXPECT_TRUE(added >= 0 && added < located && located < resolvedAt)
      << added << " " << located << " " << resolvedAt;
  EXPECT_GE(first.IndexOf("e1 1"), 0);

  IAurDiscoveryServiceDevice *device = nullptr;
  ASSERT_EQ(service->get_Device(CBstr(kType), CBstr(kName), &device), S_OK);
  IAurDiscoveryServiceDevice2 *device2 = nullptr;
  ASSERT_EQ(
      device->QueryInterface(__uuidof(IAurDiscoveryServiceDevice2), reinterpret_cast<void **>(&device2)),
      S_OK);
  IAurDiscoveryServiceDeviceAddresses *addresses = nullptr;
  ASSERT_EQ(device2->get_Addresses(&addresses), S_OK);
  IAurDiscoveryServiceDeviceAddress *address = nullptr;
  ASSERT_EQ(addresses->get_Item(CBstr(location), &address), S_OK);
  CAurDiscoveryDeviceAddressRecord record{};
  ASSERT_EQ(address->get_Address(&record), S_OK);
  EXPECT_EQ(record.m_family, 23);
  EXPECT_EQ(record.m_port, 4101);
  // The children are released here, but the service and both connections are deliberately kept for
  // the disconnect below.
  for (IUnknown *itf : {static_cast<IUnknown *>(address), static_cast<IUnknown *>(addresses),
                        static_cast<IUnknown *>(device2), static_cast<IUnknown *>(device)})
    itf->Release();

  // The client goes without undoing anything: its sinks are let go and adapter discovery,
  // which only it had enabled, ends.
  ASSERT_NE(CFakeManager::current.load(), nullptr);
  client->Close();
  // The service cleans up on threads of its own after the close, so the test polls for all three
  // conditions up to a limit.
  const auto limit = std::chrono::steady_clock::now() + kBound;
  while ((CFakeManager::current.load() || first.Refs() != 1 || second.Refs() != 1) &&
         std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Checked one by one after the loop, so that a failure tells which of them was not undone.
  EXPECT_EQ(CFakeManager::current.load(), nullptr);
  EXPECT_EQ(first.Refs(), 1u);
  EXPECT_EQ(second.Refs(), 1u);
  // The proxy is still the client's to release after its channel has been closed.
  service->Release();
}

TEST_F(ServiceTest, ConnectionPointsAndConnectionsAreEnumeratedOverTheClassSocket)
{
  const int fd = aur::com::ConnectClassSocket(__uuidof(AurDiscoveryService));
  ASSERT_GE(fd, 0);
  auto client = aur::com::CChannel::Open(fd, false);
  IAurDiscoveryService4 *service = nullptr;
  ASSERT_EQ(client->Create(__uuidof(AurDiscoveryService), __uuidof(IAurDiscoveryService4),
                           reinterpret_cast<void **>(&service)),
            S_OK);
  IConnectionPointContainer *container = nullptr;
  ASSERT_EQ(
      service->QueryInterface(__uuidof(IConnectionPointContainer), reinterpret_cast<void **>(&container)),
      S_OK);
  IEnumConnectionPoints *points = nullptr;
  ASSERT_EQ(container->EnumConnectionPoints(&points), S_OK);
  // One slot more than there are points. Next therefore answers S_FALSE with two fetched, and the
  // last slot stays null, which the release loop below checks for.
  IConnectionPoint *got[3] = {};
  ULONG fetched = 0;
  EXPECT_EQ(points->Next(3, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  IID iids[2] = {};
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(got[i]->GetConnectionInterface(&iids[i]), S_OK);
  // The order is part of what is tested: the first events interface, then the second.
  EXPECT_EQ(iids[0], __uuidof(_IAurDiscoveryServiceEvents));
  EXPECT_EQ(iids[1], __uuidof(_IAurDiscoveryServiceEvents2));
  // A clone starts where its original stands; Reset and Skip move it.
  IEnumConnectionPoints *clone = nullptr;
  ASSERT_EQ(points->Clone(&clone), S_OK);
  IConnectionPoint *none = nullptr;
  // The clone was taken at the end, so it has nothing to give until it is reset. Asking for one
  // item allows a null count pointer.
  EXPECT_EQ(clone->Next(1, &none, nullptr), S_FALSE);
  EXPECT_EQ(clone->Reset(), S_OK);
  EXPECT_EQ(clone->Skip(1), S_OK);
  IConnectionPoint *second = nullptr;
  ASSERT_EQ(clone->Next(1, &second, nullptr), S_OK);
  IID secondIid{};
  EXPECT_EQ(second->GetConnectionInterface(&secondIid), S_OK);
  EXPECT_EQ(secondIid, __uuidof(_IAurDiscoveryServiceEvents2));
  // After the reset, one skipped and one fetched, the clone is at its end again. Skipping past it
  // gives S_FALSE.
  EXPECT_EQ(clone->Skip(5), S_FALSE);
  second->Release();
  clone->Release();
  points->Release();

  // The connections of a point: each advised sink with its cookie, the sink coming home as
  // the client's own object.
  CSink first("e1"), other("o1");
  DWORD cookies[2] = {};
  EXPECT_EQ(got[0]->Advise(&first, &cookies[0]), S_OK);
  EXPECT_EQ(got[0]->Advise(&other, &cookies[1]), S_OK);
  IEnumConnections *connections = nullptr;
  // The enumerator lists the sinks advised at this moment, in the order they were advised.
  ASSERT_EQ(got[0]->EnumConnections(&connections), S_OK);
  CONNECTDATA data[3] = {};
  fetched = 0;
  EXPECT_EQ(connections->Next(3, data, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(data[0].dwCookie, cookies[0]);
  EXPECT_EQ(data[1].dwCookie, cookies[1]);
  // Sinks are compared by their IUnknown, COM's measure of identity. Equality shows that the
  // client gets back its own object and not a proxy for it.
  IUnknown *firstIdentity = nullptr;
  first.QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&firstIdentity));
  EXPECT_EQ(data[0].pUnk, firstIdentity);
  firstIdentity->Release();
  // Each entry carries a reference that belongs to the caller.
  for (ULONG i = 0; i < fetched; ++i)
    data[i].pUnk->Release();
  connections->Release();
  // A point without sinks still gives an enumerator, only an empty one.
  IEnumConnections *empty = nullptr;
  ASSERT_EQ(got[1]->EnumConnections(&empty), S_OK);
  EXPECT_EQ(empty->Next(1, data, nullptr), S_FALSE);
  empty->Release();
  EXPECT_EQ(got[0]->Unadvise(cookies[0]), S_OK);
  EXPECT_EQ(got[0]->Unadvise(cookies[1]), S_OK);
  for (IConnectionPoint *point : got)
    if (point)
      point->Release();
  container->Release();
  service->Release();
  client->Close();
  // Even after Unadvise the remote side may give back its references a little later, so the counts
  // are polled up to a limit.
  const auto limit = std::chrono::steady_clock::now() + kBound;
  while ((first.Refs() != 1 || other.Refs() != 1) && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(first.Refs(), 1u);
  EXPECT_EQ(other.Refs(), 1u);
}

// The failing sink is advised first and the good one second, on the same point. That one sink
// fails must not keep the other from getting this event or later ones.
TEST_F(ServiceTest, ASinkThatFailsIsDroppedAfterItsFirstFailedEvent)
{
  IAurDiscoveryService4 *service = Create();
  CSink gone("gone"), kept("kept");
  gone.failing = true;
  Advise(service, __uuidof(_IAurDiscoveryServiceEvents), &gone);
  Advise(service, __uuidof(_IAurDiscoveryServiceEvents), &kept);
  PublishDevice(service);
  ASSERT_TRUE(kept.WaitFor("kept 1"));
  // A later event has now been delivered, so the round that dropped the failing sink is over. That
  // is why the counts below can be checked without waiting.
  ASSERT_TRUE(kept.WaitFor(std::string("kept 2 ") + kType + " " + kName));
  EXPECT_EQ(gone.Calls(), 1u) << "only the first event reached the failing sink";
  EXPECT_EQ(gone.Refs(), 1u) << "and it was unadvised";
  service->EnableHeskDiscovery(0);
  service->Release();
  EXPECT_TRUE(kept.LetGo());
}

// A client's handler that releases or creates a service object while the event waits for its
// answer: the engine must not be holding the lock those need meanwhile, or the client and
// the engine wait for each other until the client's connection times out and is dropped.
TEST_F(ServiceTest, AClientMayReleaseAndCreateServicesInsideItsEventHandler)
{
  // The client makes two services: one delivers the events, and the spare one is there to be
  // released inside the handler.
  const int fd = aur::com::ConnectClassSocket(__uuidof(AurDiscoveryService));
  ASSERT_GE(fd, 0);
  auto client = aur::com::CChannel::Open(fd, false);
  IAurDiscoveryService4 *service = nullptr, *spare = nullptr;
  for (IAurDiscoveryService4 **made : {&service, &spare})
    ASSERT_EQ(client->Create(__uuidof(AurDiscoveryService), __uuidof(IAurDiscoveryService4),
                             reinterpret_cast<void **>(made)),
              S_OK);
  CSink first("e1"), second("e2");
  Advise(service, __uuidof(_IAurDiscoveryServiceEvents), &first);
  Advise(service, __uuidof(_IAurDiscoveryServiceEvents2), &second);
  // Stays at E_PENDING until the handler has run, so a hook that was never called cannot pass for
  // success.
  std::atomic<HRESULT> created{E_PENDING};
  IAurDiscoveryService4 *another = nullptr;
  // Has to be set before the device is published, because it runs inside the first event that
  // reaches this sink.
  first.onEvent = [&] {
    // This is the only release of the spare service; it must not be released again at the end.
    spare->Release();
    created = client->Create(__uuidof(AurDiscoveryService), __uuidof(IAurDiscoveryService4),
                             reinterpret_cast<void **>(&another));
  };
  // Later events still reach the client: its connection was not dropped.
  ASSERT_FALSE(PublishAndAwaitResolved(service, second).empty());
  // The handler ran during an event queued before the one just awaited, so its result is already
  // there.
  EXPECT_EQ(created.load(), S_OK);
  BYTE rate = 0;
  // A call on the old service shows that the connection was not given up while the handler was
  // busy.
  EXPECT_EQ(service->get_HeskBitrate(&rate), S_OK) << "the client kept its connection";
  if (another)
    another->Release();
  service->EnableHeskDiscovery(0);
  service->Release();
  client->Close();
  EXPECT_TRUE(first.LetGo());
  EXPECT_TRUE(second.LetGo());
}

// The queue of events is bounded: when it is full the engine's call waits instead of losing
// events. The sink blocks in its first event, so nothing behind it is delivered and the queue
// fills.
TEST_F(ServiceTest, AClientSlowerThanTheEngineHoldsItBackOnceTheQueueIsFull)
{
  IAurDiscoveryService4 *service = Create();
  CSink sink("e2");
  Advise(service, __uuidof(_IAurDiscoveryServiceEvents2), &sink);
  std::promise<void> answer;
  std::shared_future<void> answered = answer.get_future().share();
  // The future is captured by value, so the hook does not depend on a local of the test. It blocks
  // the event thread until the answer is given.
  sink.onEvent = [answered] { answered.wait(); };
  // Must be larger than the number of events the queue can hold, or the engine would never be held
  // back.
  constexpr int kEvents = 20000;
  std::atomic<int> raised{0};
  // The events are raised on a separate thread because that thread is expected to block; the test
  // itself has to stay free to let the sink go on.
  std::thread engine([&] {
    for (int i = 0; i < kEvents; ++i) {
      core->GetEvents().OnDeviceAdded(kType, ("n" + std::to_string(i)).c_str());
      ++raised;
    }
  });
  // Gives the thread time to fill the queue.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LT(raised.load(), kEvents) << "the events waiting for the client have a bound";
  // Has to come before the join: the raising thread can finish only once the sink answers and the
  // queue drains.
  answer.set_value();
  engine.join();
  // The last event is n19999. As delivery keeps the order, its arrival means that all the others
  // have been handled, and the count below then shows that none was dropped or repeated.
  EXPECT_TRUE(sink.WaitFor(std::string("e2 1 ") + kType + " n" + std::to_string(kEvents - 1)));
  EXPECT_EQ(sink.Calls(), static_cast<size_t>(kEvents)) << "none was lost";
  service->Release();
  EXPECT_TRUE(sink.LetGo());
}

// Covers both generations of the announcer: the older one gives a number to revoke by, the newer
// one an object. Calls are made through the vtable and late bound, and results are compared with
// the engine's announcer where it can be asked.
TEST_F(ServiceTest, AnnouncementsAreMadeUpdatedAndRevoked)
{
  IAurDiscoveryService4 *service = Create();
  IAurDiscoveryServiceAnnouncer *announcer = nullptr;
  ASSERT_EQ(service->get_Announcer(&announcer), S_OK);
  ULONG id = 0;
  ASSERT_EQ(announcer->Announce(CBstr("_aurik-test._udp"), CBstr("first"), 5000, -1, &id), S_OK);
  // Looked up in the engine itself, so a number made up by the COM object would not pass.
  EXPECT_NE(core->GetAnnouncer()->Find(id), nullptr);
  ASSERT_EQ(announcer->Revoke(id), S_OK);
  EXPECT_EQ(core->GetAnnouncer()->Find(id), nullptr);
  IAurProperties *notThere = nullptr;
  EXPECT_EQ(announcer->get_Properties(&notThere), E_NOTIMPL);

  IAurDiscoveryServiceAnnouncer2 *second = nullptr;
  ASSERT_EQ(
      announcer->QueryInterface(__uuidof(IAurDiscoveryServiceAnnouncer2), reinterpret_cast<void **>(&second)),
      S_OK);
  IAurDiscoveryServiceAnnounce *announce = nullptr;
  ASSERT_EQ(second->Announce(CBstr("_aurik-test._udp"), CBstr("sec\xC3\xB6nd"), 5001, -1, 1, &announce),
            S_OK);
  IAurProperties *txt = findery::CComProperties::Create();
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  // The value goes in as an integer. Announced properties are texts, so it is expected back as the
  // string "42".
  v.lVal = 42;
  IAurProperty *added = nullptr;
  ASSERT_EQ(txt->Add(CBstr("port"), v, &added), S_OK);
  added->Release();
  ASSERT_EQ(announce->Update(txt), S_OK);
  // The collection can be released at once; the announcement keeps what it needs and hands out its
  // properties through get_Properties.
  txt->Release();
  IAurProperties *read = nullptr;
  ASSERT_EQ(announce->get_Properties(&read), S_OK);
  IAurProperty *port = nullptr;
  ASSERT_EQ(read->get_Item(CBstr("PORT"), &port), S_OK);
  VARIANT value;
  VariantInit(&value);
  ASSERT_EQ(port->get_Value(&value), S_OK);
  EXPECT_EQ(value.vt, VT_BSTR);
  EXPECT_EQ(findery::BstrToUtf8(value.bstrVal), "42");
  VariantClear(&value);
  port->Release();
  // Late-bound callers reach Item as the default member and the enumerator at DISPID_NEWENUM.
  VARIANT key, result;
  VariantInit(&result);
  key.vt = VT_BSTR;
  key.bstrVal = findery::Utf8ToBstr("port");
  DISPPARAMS byName{&key, nullptr, 1, 0};
  // Invoke with DISPID_VALUE and one argument is how a script's read("port") arrives.
  ASSERT_EQ(read->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_PROPERTYGET, &byName, &result, nullptr, nullptr),
            S_OK);
  ASSERT_EQ(result.vt, VT_DISPATCH);
  VariantClear(&result);
  VariantClear(&key);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // Scripting callers ask for the enumerator with both flags set, so the pair has to be accepted.
  ASSERT_EQ(read->Invoke(DISPID_NEWENUM, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &result,
                         nullptr, nullptr),
            S_OK);
  IEnumVARIANT *items = nullptr;
  ASSERT_TRUE(result.vt == VT_UNKNOWN || result.vt == VT_DISPATCH);
  // The enumerator may come as either type. IDispatch derives from IUnknown and both share the
  // same place in the variant, so punkVal serves for both.
  ASSERT_EQ(result.punkVal->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void **>(&items)), S_OK);
  items->Release();
  VariantClear(&result);
  read->Release();

  // Announce late-bound without its options: as AllowAlternateNames.
  VARIANT args[4];
  // Late-bound arguments are stored last first, so args[3] is the service type and args[0] the
  // last one given.
  args[3].vt = VT_BSTR;
  args[3].bstrVal = findery::Utf8ToBstr("_aurik-test._udp");
  args[2].vt = VT_BSTR;
  args[2].bstrVal = findery::Utf8ToBstr("late");
  args[1].vt = VT_I4;
  args[1].lVal = 5002;
  args[0].vt = VT_I4;
  args[0].lVal = -1;
  // Four arguments for a method that takes five: the options are the one left out.
  DISPPARAMS four{args, nullptr, 4, 0};
  ASSERT_EQ(second->Invoke(0x60030000, IID_NULL, 0, DISPATCH_METHOD, &four, &result, nullptr, nullptr), S_OK);
  ASSERT_EQ(result.vt, VT_DISPATCH);
  IAurDiscoveryServiceAnnounce *late = nullptr;
  ASSERT_EQ(result.pdispVal->QueryInterface(__uuidof(IAurDiscoveryServiceAnnounce),
                                            reinterpret_cast<void **>(&late)),
            S_OK);
  BSTR lateName = nullptr;
  ASSERT_EQ(late->get_Name(&lateName), S_OK);
  EXPECT_EQ(Take(lateName), "late");
  // The newer interface revokes by the object, so no number has to be kept.
  EXPECT_EQ(second->Revoke(late), S_OK);
  late->Release();
  VariantClear(&result);
  // The callee does not take over its arguments, so the texts made above are freed here.
  for (VARIANT &arg : args)
    VariantClear(&arg);
  BSTR name = nullptr;
  ASSERT_EQ(announce->get_Name(&name), S_OK);
  EXPECT_EQ(Take(name), "sec\xC3\xB6nd") << "texts cross as UTF-8";

  ASSERT_EQ(second->Revoke(announce), S_OK);
  // Starts as true, so the false after the revocation must have been written by the getter.
  VARIANT_BOOL made = VARIANT_TRUE;
  ASSERT_EQ(announce->get_Established(&made), S_OK);
  EXPECT_EQ(made, VARIANT_FALSE);
  // Revoking null is accepted and does nothing.
  EXPECT_EQ(second->Revoke(nullptr), S_OK);
  announce->Release();
  second->Release();
  announcer->Release();
  service->Release();
}

TEST_F(ServiceTest, TheProgramsAdapterSwitchDrivesTheService)
{
  {
    // Creating the object already enables discovery at the given rate 3, which is checked both in
    // the service's engine and in the fake manager.
    aur::CHeskSupport support(L"busprobe", {"_aurik-gw-can._udp"}, true, 3);
    EXPECT_TRUE(support.IsEnabled());
    EXPECT_NE(CFakeManager::current.load(), nullptr);
    EXPECT_EQ(core->GetHeskBitrate(), 3);
    EXPECT_EQ(CFakeManager::lastBitRate, 3);
    // Adding a service type is only queued for the engine, so the browser may appear a moment
    // later. The test polls for it up to a limit.
    const auto end = std::chrono::steady_clock::now() + kBound;
    while (!core->FindBrowser("_aurik-gw-can._udp") && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(core->FindBrowser("_aurik-gw-can._udp"));
    // Ends the only enable. With the count back at 0 the rate is free again, so the next call can
    // go from 3 to 1.
    EXPECT_TRUE(support.Enable(false, 3, true));
    EXPECT_EQ(CFakeManager::current.load(), nullptr);
    EXPECT_TRUE(support.Enable(true, 1, true));
    EXPECT_EQ(CFakeManager::lastBitRate, 1);
  }
  // Discovery was on when the block ended, so it was the destructor that switched it off.
  EXPECT_EQ(CFakeManager::current.load(), nullptr) << "the switch's end took its enable back";
}

} // namespace
} // namespace findery_test

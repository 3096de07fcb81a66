// Calls between two connected channels (as between two processes) and the local server's
// activation of a helper program.
#include "platform/com/channel.h"
#include "platform/com/unknown_impl.h"
#include "remote_sample_object.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <oleauto.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <windows.h>

namespace {

using aur::com::CChannel;

template <class Condition> bool WaitFor(Condition condition, int milliseconds = 5000)
{
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A sink answering member 1 with twice its argument, or stalling for as long as asked.
class CSink final : public aur::com::CQueryInterface<IDispatch>
{
public:
  std::atomic<ULONG> refs{1};
  std::atomic<int> calls{0};
  std::atomic<DWORD> thread{0};
  int stallMs = 0;
  STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
  STDMETHOD_(ULONG, Release)() override { return --refs; }
  STDMETHOD(GetTypeInfoCount)(UINT *p) override
  {
    *p = 0;
    return S_OK;
  }
  STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return DISP_E_UNKNOWNNAME; }
  STDMETHOD(Invoke)
  (DISPID id, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *result, EXCEPINFO *, UINT *) override
  {
    ++calls;
    thread = GetCurrentThreadId();
    if (stallMs)
      std::this_thread::sleep_for(std::chrono::milliseconds(stallMs));
    if (id != 1 || params->cArgs != 1 || params->rgvarg[0].vt != VT_I4)
      return DISP_E_MEMBERNOTFOUND;
    result->vt = VT_I4;
    result->lVal = params->rgvarg[0].lVal * 2;
    return S_OK;
  }
};

// Two channels over a socket pair, the server's side serving the sample class.
class RemoteTest : public testing::Test
{
protected:
  void SetUp() override
  {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    factory = sample::MakeSampleFactory();
    // Suspended: the class is served over the pair only, no listener is opened.
    ASSERT_EQ(CoRegisterClassObject(__uuidof(sample::SampleClass), factory, CLSCTX_LOCAL_SERVER,
                                    REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED, &cookie),
              S_OK);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    server = CChannel::Open(pair[0], true);
    client = CChannel::Open(pair[1], false);
    ASSERT_EQ(client->Create(__uuidof(sample::SampleClass), __uuidof(IRemoteSample2),
                             reinterpret_cast<void **>(&object)),
              S_OK);
  }
  void TearDown() override
  {
    if (object)
      object->Release();
    client->Close();
    server->Close();
    CoRevokeClassObject(cookie);
    factory->Release();
    EXPECT_TRUE(WaitFor([] { return sample::g_live == 0; })) << sample::g_live;
    CoUninitialize();
  }

  IClassFactory *factory = nullptr;
  DWORD cookie = 0;
  std::shared_ptr<CChannel> server, client;
  IRemoteSample2 *object = nullptr;
};

TEST_F(RemoteTest, ScalarsTextsVariantsAndRecordsCrossUnchanged)
{
  LONG total = 0;
  ASSERT_EQ(object->Sum(-1, 2, 3, -4, 65535, 255, VARIANT_TRUE, &total), S_OK);
  EXPECT_EQ(total, -1 + 2 + 3 - 4 + 65535 + 255 + 1000);

  const wchar_t first[] = {L'\u00e9', 0, L'x'};
  BSTR a = SysAllocStringLen(first, 3);
  BSTR b = SysAllocString(L"\U0001F600");
  BSTR joined = nullptr;
  ASSERT_EQ(object->Join(a, b, &joined), S_OK);
  EXPECT_EQ(std::wstring(joined, SysStringLen(joined)), std::wstring(first, 3) + L"\U0001F600");
  SysFreeString(joined);
  // The server's failure comes back as it is, with nothing out.
  joined = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(object->Join(nullptr, nullptr, &joined), E_INVALIDARG);
  EXPECT_EQ(joined, nullptr);

  VARIANT in, out;
  VariantInit(&in);
  in.vt = VT_ARRAY | VT_I4;
  in.parray = SafeArrayCreateVector(VT_I4, 5, 2);
  LONG index = 6, value = 77;
  SafeArrayPutElement(in.parray, &index, &value);
  ASSERT_EQ(object->Mirror(in, &out), S_OK);
  ASSERT_EQ(out.vt, VT_ARRAY | VT_I4);
  value = 0;
  EXPECT_EQ(SafeArrayGetElement(out.parray, &index, &value), S_OK);
  EXPECT_EQ(value, 77);
  VariantClear(&in);
  VariantClear(&out);

  SampleRecord record{};
  ASSERT_EQ(object->get_Record(&record), S_OK);
  EXPECT_EQ(record.m_small, -2);
  EXPECT_EQ(record.m_bytes[5], 0xA5);
  EXPECT_EQ(record.m_large, 0x12345678);

  // An in/out value goes in and comes back changed.
  VARIANT both;
  VariantInit(&both);
  both.vt = VT_I4;
  both.lVal = 21;
  ASSERT_EQ(object->Double(&both), S_OK);
  EXPECT_EQ(both.lVal, 42);
  both.vt = VT_BSTR;
  both.bstrVal = SysAllocString(L"kept");
  EXPECT_EQ(object->Double(&both), S_FALSE);
  EXPECT_EQ(both.vt, VT_BSTR);
  EXPECT_STREQ(both.bstrVal, L"kept");
  VariantClear(&both);

  ASSERT_EQ(object->put_Name(a), S_OK);
  BSTR name = nullptr;
  ASSERT_EQ(object->get_Name(&name), S_OK);
  EXPECT_EQ(SysStringLen(name), 3u);
  SysFreeString(name);
  SysFreeString(a);
  SysFreeString(b);
}

TEST_F(RemoteTest, ObjectsKeepTheirIdentityAndComeHomeAsThemselves)
{
  IRemoteSample *child1 = nullptr, *child2 = nullptr;
  ASSERT_EQ(object->get_Child(&child1), S_OK);
  ASSERT_EQ(object->get_Child(&child2), S_OK);
  EXPECT_EQ(child1, child2);
  IUnknown *unknown1 = nullptr, *unknown2 = nullptr;
  child1->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown1));
  object->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown2));
  EXPECT_NE(unknown1, unknown2);
  IRemoteSample2 *again = nullptr;
  ASSERT_EQ(child1->QueryInterface(__uuidof(IRemoteSample2), reinterpret_cast<void **>(&again)), S_OK);
  IUnknown *unknown3 = nullptr;
  again->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown3));
  EXPECT_EQ(unknown3, unknown1);
  IClassFactory *notThere = nullptr;
  EXPECT_EQ(child1->QueryInterface(IID_IClassFactory, reinterpret_cast<void **>(&notThere)), E_NOINTERFACE);

  VARIANT_BOOL mine = VARIANT_FALSE;
  ASSERT_EQ(object->IsMine(child1, &mine), S_OK);
  EXPECT_EQ(mine, VARIANT_TRUE);
  for (IUnknown *itf : {static_cast<IUnknown *>(child1), static_cast<IUnknown *>(child2), unknown1, unknown2,
                        static_cast<IUnknown *>(again), unknown3})
    itf->Release();
  // The child stays alive in the server while its parent holds it.
  EXPECT_EQ(sample::g_live, 2);
}

TEST_F(RemoteTest, EnumeratorsHandItemsOut)
{
  IUnknown *items = nullptr;
  ASSERT_EQ(object->Items(&items), S_OK);
  IEnumVARIANT *walk = nullptr;
  ASSERT_EQ(items->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void **>(&walk)), S_OK);
  VARIANT got[4];
  ULONG fetched = 0;
  EXPECT_EQ(walk->Next(4, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 3u);
  EXPECT_EQ(got[0].lVal, 1);
  EXPECT_STREQ(got[1].bstrVal, L"two");
  EXPECT_EQ(got[2].dblVal, 3.5);
  for (ULONG i = 0; i < fetched; ++i)
    VariantClear(&got[i]);
  EXPECT_EQ(walk->Reset(), S_OK);
  EXPECT_EQ(walk->Skip(2), S_OK);
  IEnumVARIANT *clone = nullptr;
  ASSERT_EQ(walk->Clone(&clone), S_OK);
  EXPECT_EQ(clone->Next(1, got, &fetched), S_OK);
  EXPECT_EQ(got[0].vt, VT_R8);
  clone->Release();
  walk->Release();
  items->Release();
}

TEST_F(RemoteTest, LateBoundCallsTakeTheTablesBothInAndAcrossProcesses)
{
  IDispatch *local = sample::MakeSample();
  for (IDispatch *dispatch : {local, static_cast<IDispatch *>(object)}) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"join"), const_cast<LPOLESTR>(L"second")};
    DISPID ids[2] = {};
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 2, 0, ids), S_OK);
    EXPECT_EQ(ids[0], 0x60020001);
    EXPECT_EQ(ids[1], 1);
    LPOLESTR unknown[] = {const_cast<LPOLESTR>(L"Nothing")};
    DISPID unknownId = 0;
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, unknown, 1, 0, &unknownId), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(unknownId, DISPID_UNKNOWN);

    VARIANT args[2], result;
    VariantInit(&result);
    args[1].vt = VT_BSTR; // the first argument comes last
    args[1].bstrVal = SysAllocString(L"ab");
    args[0].vt = VT_I4;
    args[0].lVal = 12;
    DISPPARAMS params{args, nullptr, 2, 0};
    ASSERT_EQ(dispatch->Invoke(ids[0], IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(result.vt, VT_BSTR);
    EXPECT_STREQ(result.bstrVal, L"ab12");
    VariantClear(&result);
    SysFreeString(args[1].bstrVal);

    // The optional count takes its default; a required argument left out is refused.
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    ASSERT_EQ(dispatch->Invoke(0x60020008, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(result.lVal, 7);
    EXPECT_EQ(dispatch->Invoke(0x60020001, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
              DISP_E_PARAMNOTOPTIONAL);
    EXPECT_EQ(dispatch->Invoke(0x123, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);

    // A property put with its named value, then the get.
    VARIANT value;
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(L"named");
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS put{&value, &putId, 1, 1};
    ASSERT_EQ(
        dispatch->Invoke(0x60030000, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr),
        S_OK);
    SysFreeString(value.bstrVal);
    ASSERT_EQ(
        dispatch->Invoke(0x60030000, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
        S_OK);
    EXPECT_STREQ(result.bstrVal, L"named");
    VariantClear(&result);
  }
  local->Release();
}

TEST_F(RemoteTest, EventsReachTheSinkAndAnUnansweredOneEndsTheConnection)
{
  CSink sink;
  ASSERT_EQ(object->Advise(&sink), S_OK);
  EXPECT_GT(sink.refs.load(), 1u);
  LONG answered = 0;
  ASSERT_EQ(object->Fire(21, &answered), S_OK);
  EXPECT_EQ(answered, 42);

  // A client that stops answering is dropped: the server's call fails and the connection ends,
  // taking the server's reference to the sink with it.
  CChannel::SetEventTimeLimit(200);
  sink.stallMs = 1500;
  EXPECT_NE(object->Fire(1, &answered), S_OK);
  CChannel::SetEventTimeLimit(5000);
  // Ended by its reader, not by the thread that made the call from inside the object.
  EXPECT_TRUE(WaitFor([&] { return !server->IsOpen(); }, 3000));
  EXPECT_TRUE(WaitFor([&] { return sink.refs == 1; }, 3000)) << sink.refs;
  LONG total = 0;
  EXPECT_EQ(object->Sum(1, 1, 1, 1, 1, 1, 0, &total), RPC_E_DISCONNECTED);
}

// A sink handed out from a single-threaded apartment is called on its thread: in its message
// loop, and while the thread itself waits for a call that leads to the event.
TEST_F(RemoteTest, AnApartmentsSinkRunsOnItsThreadInItsLoopAndWhileItWaits)
{
  CSink sink;
  std::atomic<DWORD> apartment{0};
  std::atomic<bool> ready{false};
  std::thread sta([&] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    apartment = GetCurrentThreadId();
    EXPECT_EQ(object->Advise(&sink), S_OK);
    LONG answered = 0;
    EXPECT_EQ(object->Fire(4, &answered), S_OK);
    EXPECT_EQ(answered, 8);
    EXPECT_EQ(sink.thread.load(), apartment.load());
    ready = true;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
      DispatchMessageW(&msg);
    CoUninitialize();
  });
  ASSERT_TRUE(WaitFor([&] { return ready.load(); }));
  LONG answered = 0;
  EXPECT_EQ(object->Fire(5, &answered), S_OK);
  EXPECT_EQ(answered, 10);
  EXPECT_EQ(sink.thread.load(), apartment.load()) << "the event ran in the apartment's loop";
  EXPECT_EQ(sink.calls.load(), 2);
  object->Advise(nullptr);
  EXPECT_TRUE(WaitFor([&] { return sink.refs == 1; }));
  PostThreadMessageW(apartment, WM_QUIT, 0, 0);
  sta.join();
}

TEST_F(RemoteTest, AConnectionsEndReleasesEverythingItsPeerHeld)
{
  IRemoteSample *child = nullptr;
  ASSERT_EQ(object->get_Child(&child), S_OK);
  EXPECT_EQ(sample::g_live, 2);
  std::atomic<bool> told{false};
  // Watchers of the caller hear of the end.
  aur::com::WhenCallerGone(server->Id(), [&] { told = true; });
  client->Close();
  EXPECT_TRUE(WaitFor([] { return sample::g_live == 0; })) << sample::g_live;
  EXPECT_TRUE(told);
  // Proxies left behind fail cleanly.
  LONG total = 0;
  EXPECT_EQ(object->Sum(1, 1, 1, 1, 1, 1, 0, &total), RPC_E_DISCONNECTED);
  child->Release();
}

// Frames as a broken or hostile peer might send them, straight into a server's channel.
TEST(ComChannelFrames, MalformedCallsGetErrorsAndNothingElse)
{
  std::vector<std::vector<uint8_t>> sent;
  auto server = CChannel::ForTesting(
      [&](const std::vector<uint8_t> &frame) {
        sent.push_back(frame);
        return true;
      },
      true);
  IRemoteSample2 *object = sample::MakeSample();
  uint8_t tag = 0;
  uint64_t id = 0;
  ASSERT_EQ(server->Export(object, __uuidof(IRemoteSample2), tag, id), S_OK);
  object->Release();

  auto call = [&](uint64_t target, const IID &iid, uint16_t slot, const std::vector<uint8_t> &args) {
    aur::com::CWireWriter frame;
    frame.PutU8(aur::com::kFrameCall);
    frame.PutU32(9);
    frame.PutU64(target);
    frame.PutGuid(iid);
    frame.PutU16(slot);
    frame.PutBytes(args.data(), args.size());
    sent.clear();
    server->Receive(frame.Data().data(), frame.Data().size());
    if (sent.size() != 1 || sent[0].size() < 13)
      return E_UNEXPECTED;
    aur::com::CWireReader reply(sent[0].data() + 4, sent[0].size() - 4);
    uint8_t kind = 0;
    uint32_t number = 0, hr = 0;
    reply.GetU8(kind);
    reply.GetU32(number);
    reply.GetU32(hr);
    EXPECT_EQ(kind, aur::com::kFrameReply);
    EXPECT_EQ(number, 9u);
    return static_cast<HRESULT>(hr);
  };
  const std::vector<uint8_t> sumArgs = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 5, 0, 6, 0xFF, 0xFF};
  EXPECT_EQ(call(id, __uuidof(IRemoteSample2), 7, sumArgs), S_OK);
  EXPECT_EQ(call(id + 1, __uuidof(IRemoteSample2), 7, sumArgs), RPC_E_INVALID_OBJECT);
  EXPECT_EQ(call(id, IID_IClassFactory, 7, sumArgs), E_NOINTERFACE);
  EXPECT_EQ(call(id, __uuidof(IRemoteSample2), 99, {}), RPC_E_INVALIDMETHOD);
  EXPECT_EQ(call(id, __uuidof(IRemoteSample2), 1, {}), RPC_E_INVALIDMETHOD);
  EXPECT_EQ(call(id, __uuidof(IRemoteSample2), 7, {1, 0, 0}), RPC_E_INVALID_DATAPACKET);
  std::vector<uint8_t> extra = sumArgs;
  extra.push_back(0);
  EXPECT_EQ(call(id, __uuidof(IRemoteSample2), 7, extra), RPC_E_INVALID_DATAPACKET);
  // Join with a text that claims far more than the frame holds.
  EXPECT_EQ(call(id, __uuidof(IRemoteSample2), 8, {0xFF, 0xFF, 0xFF, 0x0F, 'a', 0, 0, 0}),
            RPC_E_INVALID_DATAPACKET);
  // An object reference of the server's own that it never handed out.
  EXPECT_EQ(call(id, __uuidof(IRemoteSample2), 11, {2, 0x55, 0, 0, 0, 0, 0, 0, 0}), RPC_E_INVALID_OBJECT);
  EXPECT_EQ(call(id, __uuidof(IRemoteSample2), 11, {3, 0x55, 0, 0, 0, 0, 0, 0, 0}), RPC_E_INVALID_DATAPACKET);
  EXPECT_EQ(sample::g_live, 1);

  // Giving back more references than were given ends the connection and drops the object.
  aur::com::CWireWriter release;
  release.PutU8(aur::com::kFrameRelease);
  release.PutU32(0);
  release.PutU64(id);
  release.PutU32(2);
  server->Receive(release.Data().data(), release.Data().size());
  EXPECT_FALSE(server->IsOpen());
  EXPECT_EQ(sample::g_live, 0);
}

// The class registered with the helper program as its local server, in a registry and a
// runtime folder of the test's own.
class ActivationTest : public testing::Test
{
protected:
  void SetUp() override
  {
    char pattern[] = "/tmp/com-activation-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    mkdir((root + "/run").c_str(), 0700);
    setenv("AUR_REGISTRY_DIR", (root + "/registry").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  }
  void TearDown() override
  {
    CoUninitialize();
    std::system(("rm -rf " + root).c_str());
  }
  void Register(const std::wstring &command)
  {
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER,
                        L"Software\\Classes\\CLSID\\{E3B1C7A4-2D5F-4A86-9C30-7F1D8B6E2A95}\\LocalServer32", 0,
                        nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(command.c_str()),
                   static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  std::string root;
};

TEST_F(ActivationTest, TheRegisteredServerIsStartedAndServesUntilReleased)
{
  void *none = nullptr;
  EXPECT_EQ(CoCreateInstance(__uuidof(sample::SampleClass), nullptr, CLSCTX_LOCAL_SERVER,
                             __uuidof(IRemoteSample), &none),
            REGDB_E_CLASSNOTREG);
  const std::string path = SAMPLE_SERVER_PATH;
  Register(L"\"" + std::wstring(path.begin(), path.end()) + L"\"");
  IRemoteSample *first = nullptr, *second = nullptr;
  ASSERT_EQ(CoCreateInstance(__uuidof(sample::SampleClass), nullptr, CLSCTX_ALL, __uuidof(IRemoteSample),
                             reinterpret_cast<void **>(&first)),
            S_OK);
  // A second activation reaches the same server.
  ASSERT_EQ(CoCreateInstance(__uuidof(sample::SampleClass), nullptr, CLSCTX_ALL, __uuidof(IRemoteSample),
                             reinterpret_cast<void **>(&second)),
            S_OK);
  LONG total = 0;
  EXPECT_EQ(first->Sum(1, 2, 3, 4, 5, 6, 0, &total), S_OK);
  EXPECT_EQ(total, 21);
  EXPECT_EQ(sample::g_live, 0); // nothing of it lives in this process
  struct stat info
  {
  };
  ASSERT_EQ(stat((root + "/run/aurik/com-{E3B1C7A4-2D5F-4A86-9C30-7F1D8B6E2A95}").c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  first->Release();
  second->Release();
  // With its objects gone the server ends and takes its socket with it.
  EXPECT_TRUE(WaitFor([&] {
    return stat((root + "/run/aurik/com-{E3B1C7A4-2D5F-4A86-9C30-7F1D8B6E2A95}").c_str(), &info) != 0;
  }));
}

TEST_F(ActivationTest, AProxysTypeInfoComesFromTheRegisteredLibraryAndCallsAcross)
{
  const std::string path = SAMPLE_SERVER_PATH;
  const std::wstring program(path.begin(), path.end());
  Register(L"\"" + program + L"\"");
  ITypeLib *lib = nullptr;
  ASSERT_EQ(LoadTypeLibEx(program.c_str(), REGKIND_NONE, &lib), S_OK);
  ASSERT_EQ(RegisterTypeLibForUser(lib, const_cast<OLECHAR *>(program.c_str()), nullptr), S_OK);
  lib->Release();
  IRemoteSample *remote = nullptr;
  ASSERT_EQ(CoCreateInstance(__uuidof(sample::SampleClass), nullptr, CLSCTX_ALL, __uuidof(IRemoteSample),
                             reinterpret_cast<void **>(&remote)),
            S_OK);
  UINT count = 0;
  EXPECT_EQ(remote->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  ITypeInfo *info = nullptr;
  ASSERT_EQ(remote->GetTypeInfo(0, 0, &info), S_OK);
  TYPEATTR *attr = nullptr;
  info->GetTypeAttr(&attr);
  EXPECT_EQ(attr->guid, __uuidof(IRemoteSample));
  info->ReleaseTypeAttr(attr);
  // Late bound through the type info: the call goes through the proxy to the server.
  VARIANT args[7];
  for (int i = 1; i < 7; ++i) {
    VariantInit(&args[i]);
    args[i].vt = VT_I4;
    args[i].lVal = 7 - i;
  }
  args[0].vt = VT_BOOL;
  args[0].boolVal = VARIANT_TRUE;
  DISPPARAMS params{args, nullptr, 7, 0};
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(info->Invoke(remote, 0x60020000, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 1 + 2 + 3 + 4 + 5 + 6 + 1000);
  info->Release();
  remote->Release();
  ASSERT_EQ(UnRegisterTypeLibForUser(LIBID_AurRemoteSampleLib, 1, 0, 0, SYS_WIN64), S_OK);
  // The server ends with its last object, before the next test.
  struct stat status
  {
  };
  EXPECT_TRUE(WaitFor([&] {
    return stat((root + "/run/aurik/com-{E3B1C7A4-2D5F-4A86-9C30-7F1D8B6E2A95}").c_str(), &status) != 0;
  }));
}

TEST_F(ActivationTest, AServerThatNeverListensFailsWithinTheLimit)
{
  Register(L"/bin/true");
  void *made = nullptr;
  EXPECT_EQ(CoCreateInstance(__uuidof(sample::SampleClass), nullptr, CLSCTX_LOCAL_SERVER,
                             __uuidof(IRemoteSample), &made),
            CO_E_SERVER_EXEC_FAILURE);
  Register(L"/bin/sh -c \"sleep 30\"");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(CoCreateInstance(__uuidof(sample::SampleClass), nullptr, CLSCTX_LOCAL_SERVER,
                             __uuidof(IRemoteSample), &made),
            CO_E_SERVER_EXEC_FAILURE);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::seconds(9));
  EXPECT_LT(took, std::chrono::seconds(20));
}

// A runtime folder that others may look into is not used, by servers or clients.
// The user's folder left readable by others (nobody else could have put anything in it) is
// closed before a socket goes into it.
TEST_F(ActivationTest, AFolderOthersMayReadIsClosedBeforeUse)
{
  const std::string path = SAMPLE_SERVER_PATH;
  Register(L"\"" + std::wstring(path.begin(), path.end()) + L"\"");
  mkdir((root + "/run/aurik").c_str(), 0700);
  chmod((root + "/run/aurik").c_str(), 0755);
  IRemoteSample *made = nullptr;
  ASSERT_EQ(CoCreateInstance(__uuidof(sample::SampleClass), nullptr, CLSCTX_LOCAL_SERVER,
                             __uuidof(IRemoteSample), reinterpret_cast<void **>(&made)),
            S_OK);
  struct stat info
  {
  };
  ASSERT_EQ(stat((root + "/run/aurik").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  made->Release();
}

// Another user reaches neither the folder nor the socket, and the server would not serve it.
TEST_F(ActivationTest, AnotherUserIsRefused)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to act as another user";
  const std::string path = SAMPLE_SERVER_PATH;
  Register(L"\"" + std::wstring(path.begin(), path.end()) + L"\"");
  IRemoteSample *mine = nullptr;
  ASSERT_EQ(CoCreateInstance(__uuidof(sample::SampleClass), nullptr, CLSCTX_ALL, __uuidof(IRemoteSample),
                             reinterpret_cast<void **>(&mine)),
            S_OK);
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0)
      _exit(3);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = root + "/run/aurik/com-{E3B1C7A4-2D5F-4A86-9C30-7F1D8B6E2A95}";
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    _exit(connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 && errno == EACCES ? 0
                                                                                                      : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  mine->Release();
}

} // namespace

namespace {

int ThreadCount()
{
  FILE *status = fopen("/proc/self/status", "r");
  if (!status)
    return -1;
  char line[256];
  int threads = -1;
  while (fgets(line, sizeof line, status))
    if (sscanf(line, "Threads: %d", &threads) == 1)
      break;
  fclose(status);
  return threads;
}

} // namespace

// Every connection is read by one shared thread and its calls run on a shared, bounded pool:
// many connections and many calls at once wait for a free worker instead of adding threads,
// and the workers go again when the connections do.
TEST_F(RemoteTest, ManyConnectionsAndCallsShareBoundedThreads)
{
  const int before = ThreadCount();
  constexpr int kConnections = 300;
  std::vector<std::shared_ptr<CChannel>> ends;
  std::vector<IRemoteSample2 *> objects;
  for (int i = 0; i < kConnections; ++i) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    ends.push_back(CChannel::Open(pair[0], true));
    ends.push_back(CChannel::Open(pair[1], false));
    IRemoteSample2 *made = nullptr;
    ASSERT_EQ(ends.back()->Create(__uuidof(sample::SampleClass), __uuidof(IRemoteSample2),
                                  reinterpret_cast<void **>(&made)),
              S_OK);
    objects.push_back(made);
  }
  // Calls on every connection at once, and more on one connection than it may run together:
  // each event stalls in the sink, so calls pile up behind the bounds.
  CSink sink;
  sink.stallMs = 20;
  ASSERT_EQ(object->Advise(&sink), S_OK);
  std::atomic<int> good{0};
  std::atomic<int> most{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < 8; ++t)
    callers.emplace_back([&, t] {
      for (int i = t; i < kConnections; i += 8) {
        LONG total = 0;
        if (objects[i]->Sum(1, 2, 3, 4, 5, 6, 0, &total) == S_OK && total == 21)
          ++good;
        most = std::max(most.load(), ThreadCount());
      }
    });
  for (int t = 0; t < 40; ++t)
    callers.emplace_back([&] {
      LONG answered = 0;
      if (object->Fire(3, &answered) == S_OK && answered == 6)
        ++good;
      most = std::max(most.load(), ThreadCount());
    });
  for (std::thread &caller : callers)
    caller.join();
  EXPECT_EQ(good.load(), kConnections + 40);
  EXPECT_EQ(sink.calls.load(), 40);
  // The test's own 48 callers, one reader and at most kMostThreads workers (in this process
  // both the servers' and the clients' calls run on the one pool).
  EXPECT_LE(most.load(), before + 48 + 1 + static_cast<int>(aur::com::kMostThreads)) << "before " << before;
  EXPECT_LE(ThreadCount(), before + 1 + static_cast<int>(aur::com::kMostThreads));

  object->Advise(nullptr);
  for (IRemoteSample2 *made : objects)
    made->Release();
  for (auto &end : ends)
    end->Close();
  ends.clear();
  EXPECT_TRUE(WaitFor([&] { return ThreadCount() <= before + 1; }, 10000))
      << ThreadCount() << " threads, " << before << " before";
}

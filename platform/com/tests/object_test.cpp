/*
 * Tests the identifiers bound to interfaces and two ways of giving an object its IUnknown: the
 * interface map of CFooT wrapped in CComObject, and the CUnknownImpl base of CPlain. The object
 * tests follow one reference count through QueryInterface and Release down to zero and check that
 * destruction happens there and not earlier. The module tests watch the lock count behind
 * _pAtlModule, which live CComObject instances hold up.
 */
#include "platform/com/unknown_impl.h"

#include <atlcom.h>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <type_traits>
#include <vector>

namespace test {

struct IFoo : IUnknown
{
  STDMETHOD_(int, Foo)() = 0;
};
// Written without braces, while the identifier of IBar has them, so both spellings go through the
// parser.
AUR_DEFINE_IID(IFoo, "0B1A2C3D-409A-4664-A797-5F5E9815302E");

struct IBar : IUnknown
{
  STDMETHOD_(int, Bar)() = 0;
};
AUR_DEFINE_IID(IBar, "{A94AA02D-CE34-4464-A1E4-BAD0E9D76075}");

struct IBaz : IUnknown
{
};
AUR_DEFINE_IID(IBaz, "00000000-0000-0000-0000-0000000000BA");

struct IDerivedFoo : IFoo
{
};

// Kept outside the object so that a test can still read the numbers after the object has deleted
// itself.
struct Counters
{
  int finalReleases = 0;
  int destroyed = 0;
};

template <class ThreadModel> class CFooT : public CComObjectRootEx<ThreadModel>, public IFoo, public IBar
{
public:
  BEGIN_COM_MAP(CFooT)
  COM_INTERFACE_ENTRY(IFoo)
  COM_INTERFACE_ENTRY(IBar)
  END_COM_MAP()

  virtual ~CFooT() { ++counters->destroyed; }
  // Counted apart from destruction, so a test can tell that the hook ran, and ran once, when the
  // last reference went.
  void FinalRelease() { ++counters->finalReleases; }

  STDMETHOD_(int, Foo)() override { return 1; }
  STDMETHOD_(int, Bar)() override { return 2; }

  // Starts at the shared defaults, so an object whose test sets no counters of its own still has a
  // valid place to count in its destructor.
  Counters *counters = &defaultCounters;
  static inline Counters defaultCounters;
};
using CFoo = CFooT<CComSingleThreadModel>;
using CSharedFoo = CFooT<CComMultiThreadModel>;

class CFailingFoo : public CFoo
{
public:
  // Fails every time, to send CreateInstance down its cleanup path.
  HRESULT FinalConstruct() { return E_OUTOFMEMORY; }
};

// The identifier of an interface is not inherited by what derives from it.
template <class T>
concept HasUuid = requires
{
  AurUuidOf(aur::com::UuidTag<T>{});
};
// The lookup goes by UuidTag<T> and not by T, so deriving from IFoo does not bring its identifier
// along.
static_assert(HasUuid<IFoo>);
static_assert(!HasUuid<IDerivedFoo>);
static_assert(!HasUuid<CFoo>);

// An interface that extends IFoo, answered for as itself and as IFoo by the plain IUnknown.
struct IDerivedFooWithId : IFoo
{
  STDMETHOD_(int, Derived)() = 0;
};
AUR_DEFINE_IID(IDerivedFooWithId, "6D1E0C55-2B7A-4D0C-9B36-3A1C2D4E5F60");

// Both interfaces lie on one inheritance chain, so a single pointer can answer for IUnknown, IFoo
// and IDerivedFooWithId alike.
class CPlain final : public aur::com::CUnknownImpl<CPlain, IDerivedFooWithId, IDerivedFooWithId, IFoo>
{
public:
  explicit CPlain(int &destroyed) : m_destroyed(destroyed) {}
  ~CPlain() { ++m_destroyed; }
  STDMETHOD_(int, Foo)() override { return 1; }
  STDMETHOD_(int, Derived)() override { return 3; }

private:
  // Refers to a variable of the test, which has to outlive the object because the destructor
  // writes to it.
  int &m_destroyed;
};

} // namespace test

namespace {

using test::CFoo;
using test::IBar;
using test::IBaz;
using test::IFoo;

TEST(Uuid, ParsedFromItsTextWithOrWithoutBraces)
{
  constexpr GUID foo = __uuidof(IFoo);
  // The first three groups are read as numbers, while the last eight bytes keep the order of the
  // text: A797-5F5E9815302E becomes A7, 97, 5F and so on. The static_assert also requires parsing
  // at compile time.
  static_assert(foo.Data1 == 0x0B1A2C3D && foo.Data2 == 0x409A && foo.Data3 == 0x4664);
  const uint8_t tail[8] = {0xA7, 0x97, 0x5F, 0x5E, 0x98, 0x15, 0x30, 0x2E};
  EXPECT_EQ(std::memcmp(foo.Data4, tail, 8), 0);
  constexpr GUID bar = __uuidof(IBar);
  static_assert(bar.Data1 == 0xA94AA02D && bar.Data4[0] == 0xA1 && bar.Data4[7] == 0x75);
  EXPECT_EQ(__uuidof(IUnknown), IID_IUnknown);
  EXPECT_EQ(IID_IUnknown.Data4[0], 0xC0);
  EXPECT_EQ(IID_IUnknown.Data4[7], 0x46);
  // One object, wherever it is named.
  EXPECT_EQ(&__uuidof(IFoo), &__uuidof(const IFoo));
  EXPECT_NE(__uuidof(IFoo), __uuidof(IBar));
}

TEST(ComObject, ReferenceCountsAndDestruction)
{
  test::Counters counters;
  CComObject<CFoo> *object = nullptr;
  ASSERT_EQ(CComObject<CFoo>::CreateInstance(&object), S_OK);
  ASSERT_NE(object, nullptr);
  object->counters = &counters;
  // CreateInstance hands the object out with a count of zero, so the caller has to add the first
  // reference before anything releases it.
  EXPECT_EQ(object->m_dwRef, 0);
  EXPECT_EQ(object->AddRef(), 1u);

  IBar *bar = nullptr;
  ASSERT_EQ(object->QueryInterface(__uuidof(IBar), reinterpret_cast<void **>(&bar)), S_OK);
  // IBar is the second interface base, so its pointer differs from the IFoo one; the query has to
  // return the adjusted address.
  EXPECT_EQ(static_cast<IBar *>(object), bar);
  EXPECT_EQ(bar->Bar(), 2);
  EXPECT_EQ(object->m_dwRef, 2);

  // IUnknown is one pointer whichever interface it is asked through.
  IUnknown *fromFoo = nullptr;
  IUnknown *fromBar = nullptr;
  ASSERT_EQ(static_cast<IFoo *>(object)->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&fromFoo)),
            S_OK);
  ASSERT_EQ(bar->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&fromBar)), S_OK);
  EXPECT_EQ(fromFoo, fromBar);
  // Two interface bases mean two IUnknown subobjects. The one reached through IFoo, the first
  // entry in the map, stands for the object's identity.
  EXPECT_EQ(fromFoo, static_cast<IUnknown *>(static_cast<IFoo *>(object)));
  EXPECT_EQ(object->m_dwRef, 4);

  // The odd starting value shows that a failed query clears the out pointer. Neither failed query
  // may change the count of 4.
  IBaz *baz = reinterpret_cast<IBaz *>(0x1);
  EXPECT_EQ(object->QueryInterface(__uuidof(IBaz), reinterpret_cast<void **>(&baz)), E_NOINTERFACE);
  EXPECT_EQ(baz, nullptr);
  EXPECT_EQ(object->QueryInterface(__uuidof(IFoo), nullptr), E_POINTER);
  EXPECT_EQ(object->m_dwRef, 4);

  // References taken through different interfaces come off one common count, so the order of these
  // releases does not matter.
  EXPECT_EQ(fromBar->Release(), 3u);
  EXPECT_EQ(fromFoo->Release(), 2u);
  EXPECT_EQ(bar->Release(), 1u);
  EXPECT_EQ(counters.destroyed, 0);
  EXPECT_EQ(object->Release(), 0u);
  EXPECT_EQ(counters.destroyed, 1);
  EXPECT_EQ(counters.finalReleases, 1);
}

TEST(ComObject, HoldsTheModuleLockForItsLife)
{
  // The count belongs to the whole program, so the test compares with the value it found instead
  // of zero.
  const LONG before = _pAtlModule->GetLockCount();
  CComObject<CFoo> *object = nullptr;
  ASSERT_EQ(CComObject<CFoo>::CreateInstance(&object), S_OK);
  object->AddRef();
  EXPECT_EQ(_pAtlModule->GetLockCount(), before + 1);
  auto *noLock = new CComObjectNoLock<CFoo>();
  noLock->AddRef();
  EXPECT_EQ(_pAtlModule->GetLockCount(), before + 1);
  noLock->Release();
  object->Release();
  EXPECT_EQ(_pAtlModule->GetLockCount(), before);

  // A failed FinalConstruct deletes the object again, and its lock with it.
  CComObject<test::CFailingFoo> *failing = reinterpret_cast<CComObject<test::CFailingFoo> *>(0x1);
  EXPECT_EQ(CComObject<test::CFailingFoo>::CreateInstance(&failing), E_OUTOFMEMORY);
  EXPECT_EQ(failing, nullptr);
  EXPECT_EQ(_pAtlModule->GetLockCount(), before);
  EXPECT_EQ(CComObject<CFoo>::CreateInstance(nullptr), E_POINTER);
}

TEST(ComObject, AProgramModuleTakesOverTheLocks)
{
  // Constructing a module makes it the current one and destroying it brings the earlier one back,
  // so the earlier pointer is kept for the check after the block.
  CAtlModule *const fallback = _pAtlModule;
  {
    class CServerModule : public CAtlModule
    {
    } server;
    EXPECT_EQ(_pAtlModule, &server);
    CComObject<CFoo> *object = nullptr;
    ASSERT_EQ(CComObject<CFoo>::CreateInstance(&object), S_OK);
    // The object's lock is held on server, so the object has to be released before the block ends.
    EXPECT_EQ(server.GetLockCount(), 1);
    object->AddRef();
    object->Release();
    EXPECT_EQ(server.GetLockCount(), 0);
  }
  EXPECT_EQ(_pAtlModule, fallback);
}

TEST(ComObject, MultiThreadedCountsAreExactUnderContention)
{
  CComObject<test::CSharedFoo> *object = nullptr;
  ASSERT_EQ(CComObject<test::CSharedFoo>::CreateInstance(&object), S_OK);
  // This reference keeps the count from touching zero while the threads run 160000 pairs of AddRef
  // and Release; afterwards it must be the only one left.
  object->AddRef();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([object] {
      for (int i = 0; i < 20000; ++i) {
        object->AddRef();
        object->Release();
      }
    });
  for (auto &thread : threads)
    thread.join();
  EXPECT_EQ(object->m_dwRef, 1);
  object->Lock();
  object->Unlock();
  EXPECT_EQ(object->Release(), 0u);
}

TEST(ComObject, ThePlainUnknownAnswersForItsInterfacesAndDeletesAtZero)
{
  int destroyed = 0;
  auto *object = new test::CPlain(destroyed);
  IUnknown *unknown = nullptr;
  ASSERT_EQ(object->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown)), S_OK);
  IFoo *foo = nullptr;
  ASSERT_EQ(object->QueryInterface(__uuidof(IFoo), reinterpret_cast<void **>(&foo)), S_OK);
  test::IDerivedFooWithId *derived = nullptr;
  ASSERT_EQ(object->QueryInterface(__uuidof(test::IDerivedFooWithId), reinterpret_cast<void **>(&derived)),
            S_OK);
  // One pointer for every interface: the main one.
  EXPECT_EQ(static_cast<void *>(unknown), static_cast<void *>(derived));
  EXPECT_EQ(static_cast<void *>(foo), static_cast<void *>(derived));
  EXPECT_EQ(derived->Derived(), 3);

  IBar *bar = reinterpret_cast<IBar *>(&destroyed);
  EXPECT_EQ(object->QueryInterface(__uuidof(IBar), reinterpret_cast<void **>(&bar)), E_NOINTERFACE);
  EXPECT_EQ(bar, nullptr);
  EXPECT_EQ(object->QueryInterface(__uuidof(IFoo), nullptr), E_POINTER);

  // Unlike CComObject, this object starts with one reference from new. The three queries made it
  // 4, so the first Release returns 3.
  EXPECT_EQ(unknown->Release(), 3u);
  EXPECT_EQ(foo->Release(), 2u);
  EXPECT_EQ(derived->Release(), 1u);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(object->Release(), 0u);
  EXPECT_EQ(destroyed, 1);
}

} // namespace

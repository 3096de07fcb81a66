// The units library through its automation objects: quantities and units found by name and
// position, enumerated in order, values converted in place, and the wrappers' lifetimes.
#include "service/findery/units/com/unit_wrappers.h"
#include "service/findery/units/quantity_mgr.h"

#include <atlbase.h>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using namespace aur::units;

// ATL needs one module object per program. Each CComObject takes a lock on it when constructed and
// drops the lock when destroyed, which lets the fixture count the objects still alive.
class CTestModule final : public ATL::CAtlModule
{
};
CTestModule g_module;

// Takes ownership of the BSTR and frees it, so a caller must not use the text again. A null BSTR
// counts as empty, since SysStringLen gives 0 for it, and the stored length keeps embedded nulls.
std::wstring Take(BSTR text)
{
  std::wstring result(text ? text : L"", SysStringLen(text));
  SysFreeString(text);
  return result;
}

class UnitWrappers : public testing::Test
{
protected:
  // Builds three quantities with 3, 2 and 1 units. The key "same" is in two of them on purpose,
  // and the names and keys with non-ASCII letters are spelled out as UTF-8 bytes.
  void SetUp() override
  {
    IQuantity *length = mgr.CreateQuantity("Length", L"Distance", "m");
    IQuantity *other = mgr.CreateQuantity("L\xC3\xA4ngd", L"Swedish length", "m");
    IQuantity *time = mgr.CreateQuantity("Time", L"Duration", "s");
    ASSERT_TRUE(length && other && time);
    length->AddUnit(L"metre", "Length", L"", false);
    // With a scale of 2 and no offset, 100 in this unit is 50 in SI, the pair of numbers the
    // conversion test uses.
    length->AddUnit(L"double", "dbl", L"twice the metre", false)->SetScaleOffset(2.0, 0.0);
    length->AddUnit(L"shared", "same", L"", false);
    other->AddUnit(L"micrometre", "\xC2\xB5m", L"", false);
    other->AddUnit(L"also shared", "same", L"", false);
    time->AddUnit(L"second", "Time", L"", false);
    ATL::CComObject<CComQtys> *made = nullptr;
    ASSERT_EQ(ATL::CComObject<CComQtys>::CreateInstance(&made), S_OK);
    qtys = made;
    // CreateInstance returns an object with a reference count of zero, so this is the fixture's
    // own reference, given back in TearDown.
    qtys->AddRef();
    ASSERT_TRUE(qtys->Initialise(&mgr));
  }
  void TearDown() override
  {
    // Null when a test has already released the collection itself.
    if (qtys)
      qtys->Release();
    EXPECT_EQ(g_module.GetLockCount(), 0) << "a wrapper was left alive";
  }

  // The caller owns the returned reference and must release it. A name that isn't found fails the
  // expectation and gives null, so tests that use the pointer straight away check it first.
  IAurQty *Quantity(const wchar_t *name)
  {
    IAurQty *qty = nullptr;
    EXPECT_EQ(qtys->get_Item(ATL::CComBSTR(name), &qty), S_OK);
    return qty;
  }

  // The wrappers keep plain pointers into this manager. As a member it outlives TearDown, where
  // the last of them must be gone.
  CQuantityMgr mgr;
  CComQtys *qtys = nullptr;
};

TEST_F(UnitWrappers, QuantitiesComeInNameOrderAndAreFoundByNameAndPosition)
{
  LONG count = 0;
  ASSERT_EQ(qtys->get_Count(&count), S_OK);
  ASSERT_EQ(count, 3);
  // Starts as a non-null dummy, so the null check below proves that the call cleared the pointer.
  IAurQty *qty = reinterpret_cast<IAurQty *>(1);
  EXPECT_EQ(qtys->get_Index(-1, &qty), S_FALSE);
  EXPECT_EQ(qty, nullptr);
  EXPECT_EQ(qtys->get_Index(count, &qty), S_FALSE);
  EXPECT_EQ(qty, nullptr);
  // Positions count from zero, so the last of three is 2. "Time" sorts after both names beginning
  // with L.
  ASSERT_EQ(qtys->get_Index(count - 1, &qty), S_OK);
  BSTR name = nullptr;
  ASSERT_EQ(qty->get_Description(&name), S_OK);
  EXPECT_EQ(Take(name), L"Duration");
  qty->Release();

  // Names cross as UTF-8, so a non-ASCII one is found.
  qty = Quantity(L"L\u00e4ngd");
  ASSERT_NE(qty, nullptr);
  ASSERT_EQ(qty->get_Description(&name), S_OK);
  EXPECT_EQ(Take(name), L"Swedish length");
  qty->Release();
  // An unknown name is S_FALSE with a null pointer. That is a success code, so SUCCEEDED alone
  // wouldn't tell a caller that nothing was found.
  EXPECT_EQ(qtys->get_Item(ATL::CComBSTR(L"Mass"), &qty), S_FALSE);
  EXPECT_EQ(qty, nullptr);
}

TEST_F(UnitWrappers, EnumerationYieldsEachItemOnceInOrderAsDispatch)
{
  IUnknown *walk = nullptr;
  ASSERT_EQ(qtys->_NewEnum(&walk), S_OK);
  IEnumVARIANT *items = nullptr;
  ASSERT_EQ(walk->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void **>(&items)), S_OK);
  VARIANT got[4];
  ULONG fetched = 0;
  // Asking for four when three exist returns S_FALSE with the three delivered, which also shows
  // that no item comes twice.
  EXPECT_EQ(items->Next(4, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 3u);
  // "Length" comes before the second name because its byte 0x65 is less than 0xC3 in the second
  // position.
  const wchar_t *descriptions[] = {L"Distance", L"Swedish length", L"Duration"};
  for (ULONG i = 0; i < fetched; ++i) {
    ASSERT_EQ(got[i].vt, VT_DISPATCH);
    IAurQty *qty = nullptr;
    ASSERT_EQ(got[i].pdispVal->QueryInterface(__uuidof(IAurQty), reinterpret_cast<void **>(&qty)), S_OK);
    BSTR text = nullptr;
    qty->get_Description(&text);
    EXPECT_EQ(Take(text), descriptions[i]);
    qty->Release();
    // Drops the reference the enumerator put in the variant; without it the lock count in TearDown
    // would not reach zero.
    VariantClear(&got[i]);
  }
  items->Release();
  walk->Release();
}

TEST_F(UnitWrappers, UnitsConvertFloatsInPlaceAndLeaveOtherValues)
{
  IAurQty *length = Quantity(L"Length");
  ASSERT_NE(length, nullptr);
  IAurUnits *units = nullptr;
  ASSERT_EQ(length->get_Units(&units), S_OK);
  IAurUnits *again = nullptr;
  ASSERT_EQ(length->get_Units(&again), S_OK);
  EXPECT_EQ(units, again) << "the collection is kept while in use";
  // The first reference still holds the collection, so it stays usable below.
  again->Release();
  LONG count = 0;
  units->get_Count(&count);
  EXPECT_EQ(count, 3);
  IAurUnit *twice = nullptr;
  ASSERT_EQ(units->get_Item(ATL::CComBSTR(L"dbl"), &twice), S_OK);
  BSTR key = nullptr;
  ASSERT_EQ(twice->get_Key(&key), S_OK);
  EXPECT_EQ(Take(key), L"dbl");

  VARIANT value;
  VariantInit(&value);
  value.vt = VT_R4;
  value.fltVal = 100.0f;
  ASSERT_EQ(twice->ToSI(&value), S_OK);
  EXPECT_EQ(value.vt, VT_R4);
  EXPECT_FLOAT_EQ(value.fltVal, 50.0f);
  value.vt = VT_R8;
  value.dblVal = 50.0;
  ASSERT_EQ(twice->FromSI(&value), S_OK);
  EXPECT_DOUBLE_EQ(value.dblVal, 100.0);
  // An integer is refused with S_FALSE, and both its type and its value must come back as they
  // were.
  value.vt = VT_I4;
  value.lVal = 100;
  EXPECT_EQ(twice->ToSI(&value), S_FALSE);
  EXPECT_EQ(value.vt, VT_I4);
  EXPECT_EQ(value.lVal, 100);

  // Late bound through the library's tables: the default member of the collection.
  VARIANT arg, result;
  VariantInit(&result);
  arg.vt = VT_BSTR;
  arg.bstrVal = SysAllocString(L"dbl");
  // One positional argument and no named ones. The argument stays the caller's, so it is cleared
  // below along with the result, which holds a reference to the unit.
  DISPPARAMS params{&arg, nullptr, 1, 0};
  ASSERT_EQ(
      units->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_PROPERTYGET, &params, &result, nullptr, nullptr),
      S_OK);
  EXPECT_EQ(result.vt, VT_DISPATCH);
  VariantClear(&result);
  VariantClear(&arg);
  twice->Release();
  units->Release();
  length->Release();
}

TEST_F(UnitWrappers, AKeyInTwoQuantitiesFindsTheFirstsUnit)
{
  IAurQty *length = Quantity(L"Length");
  IAurQty *other = Quantity(L"L\u00e4ngd");
  ATL::CComObject<CComUnits> *both = nullptr;
  ASSERT_EQ(ATL::CComObject<CComUnits>::CreateInstance(&both), S_OK);
  both->AddRef();
  // The downcasts hold because these interface pointers came from CComQty wrappers. A collection
  // filled this way is given no owner, so no quantity remembers it and its release takes no lock.
  ASSERT_TRUE(both->FromQuantities({static_cast<CComQty *>(length), static_cast<CComQty *>(other)}));
  IAurUnit *unit = nullptr;
  ASSERT_EQ(both->get_Item(ATL::CComBSTR(L"same"), &unit), S_OK);
  BSTR name = nullptr;
  ASSERT_EQ(unit->get_Name(&name), S_OK);
  EXPECT_EQ(Take(name), L"shared");
  unit->Release();
  // This key exists only in the second quantity, so finding it shows that the search goes on past
  // the first one's units.
  ASSERT_EQ(both->get_Item(ATL::CComBSTR(L"\u00b5m"), &unit), S_OK);
  unit->Release();
  both->Release();
  length->Release();
  other->Release();
}

// Releases everything above the unit, outermost last, and then goes back up from the unit. The
// unit's counted reference is all that keeps the quantity wrapper alive by then.
TEST_F(UnitWrappers, AUnitKeepsItsQuantityWrapperAlive)
{
  IAurQty *length = Quantity(L"Length");
  IAurUnits *units = nullptr;
  ASSERT_EQ(length->get_Units(&units), S_OK);
  IAurUnit *unit = nullptr;
  ASSERT_EQ(units->get_Index(0, &unit), S_OK);
  units->Release();
  length->Release();
  qtys->Release();
  // Keeps TearDown from releasing the collection a second time.
  qtys = nullptr;
  IAurQty *back = nullptr;
  ASSERT_EQ(unit->get_Quantity(&back), S_OK);
  BSTR text = nullptr;
  ASSERT_EQ(back->get_Description(&text), S_OK);
  EXPECT_EQ(Take(text), L"Distance");
  back->Release();
  unit->Release();
}

// Several clients ask a quantity for its units and let them go at once: none may be handed a
// collection whose last reference is just being released.
TEST_F(UnitWrappers, UnitsAskedForAndReleasedOnSeveralThreadsAtOnce)
{
  IAurQty *length = Quantity(L"Length");
  ASSERT_NE(length, nullptr);
  // Shared by all the clients, hence atomic; it is compared with zero once they have finished.
  std::atomic<int> wrong{0};
  auto client = [&] {
    // Each round may drop the last reference, so the collection is built and destroyed over and
    // over while other threads ask for it: 80000 rounds over the four threads.
    for (int i = 0; i < 20000; ++i) {
      IAurUnits *units = nullptr;
      LONG count = 0;
      // A count other than 3 would mean a collection already emptied by its final release. The
      // tests short-circuit, so a null pointer is never called through.
      if (length->get_Units(&units) != S_OK || !units || units->get_Count(&count) != S_OK || count != 3)
        ++wrong;
      if (units)
        units->Release();
    }
  };
  std::vector<std::thread> clients;
  for (int i = 0; i < 4; ++i)
    clients.emplace_back(client);
  // The threads use locals of this test by reference, so they must end before the quantity is
  // released and the test returns.
  for (std::thread &c : clients)
    c.join();
  EXPECT_EQ(wrong.load(), 0);
  length->Release();
}

} // namespace

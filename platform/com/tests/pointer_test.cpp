/*
 * Tests who owns a reference when CComPtr and CComQIPtr are copied, moved, assigned, attached or
 * queried. The objects live on the stack with plain integer counts, so a count can still be read
 * once it has reached zero. CCounted also counts queries, which shows when CComQIPtr manages
 * without one, and CHolder makes one object's life depend on another's.
 */
#include <atlbase.h>
#include <gtest/gtest.h>
#include <utility>

namespace test {

struct IFoo : IUnknown
{
};
AUR_DEFINE_IID(IFoo, "11111111-2222-3333-4444-555555555555");

struct IBar : IUnknown
{
};
AUR_DEFINE_IID(IBar, "66666666-7777-8888-9999-AAAAAAAAAAAA");

struct IBaz : IUnknown
{
};
AUR_DEFINE_IID(IBaz, "BBBBBBBB-CCCC-DDDD-EEEE-FFFFFFFFFFFF");

// Counts every call, and is never deleted by its count: the test looks at it afterwards.
class CCounted : public IFoo, public IBar
{
public:
  STDMETHOD(QueryInterface)(REFIID iid, void **ppv) override
  {
    ++queries;
    // With two interface bases a direct conversion to IUnknown would be ambiguous; going through
    // IFoo each time also gives the object a single identity.
    if (iid == __uuidof(IFoo) || iid == __uuidof(IUnknown))
      *ppv = static_cast<IFoo *>(this);
    else if (iid == __uuidof(IBar))
      *ppv = static_cast<IBar *>(this);
    else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    ++refs;
    return S_OK;
  }
  STDMETHOD_(ULONG, AddRef)() override { return ULONG(++refs); }
  STDMETHOD_(ULONG, Release)() override { return ULONG(--refs); }

  int refs = 0;
  int queries = 0;
};

// Releasing it releases the object it holds, as a parent holding its child does.
class CHolder : public IFoo
{
public:
  STDMETHOD(QueryInterface)(REFIID, void **ppv) override
  {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHOD_(ULONG, AddRef)() override { return ULONG(++refs); }
  STDMETHOD_(ULONG, Release)() override
  {
    // Reaching zero lets the child go but does not delete the holder, which is a local variable of
    // the test.
    if (--refs == 0)
      held.Release();
    return ULONG(refs);
  }
  int refs = 0;
  CComPtr<IFoo> held;
};

} // namespace test

namespace {

using test::CCounted;
using test::IBar;
using test::IBaz;
using test::IFoo;

TEST(ComPtr, HoldsExactlyOneReference)
{
  CCounted object;
  IFoo *foo = &object;
  {
    CComPtr<IFoo> a(foo);
    EXPECT_EQ(object.refs, 1);
    CComPtr<IFoo> b(a);
    EXPECT_EQ(object.refs, 2);
    // A move carries the reference over without touching the count, and the emptied source has
    // nothing left to release.
    CComPtr<IFoo> c(std::move(b));
    EXPECT_EQ(object.refs, 2);
    EXPECT_EQ(b.p, nullptr);
    c = c; // self-assignment changes nothing
    EXPECT_EQ(object.refs, 2);
    c = foo;
    EXPECT_EQ(object.refs, 2);
    b = std::move(c);
    EXPECT_EQ(object.refs, 2);
    b = nullptr;
    EXPECT_EQ(object.refs, 1);
    EXPECT_TRUE(!b);
    EXPECT_TRUE(a == foo);
  }
  EXPECT_EQ(object.refs, 0);
}

TEST(ComPtr, AttachDetachCopyToAndOutArguments)
{
  CCounted object;
  IFoo *foo = &object;
  CComPtr<IFoo> a;
  foo->AddRef();
  // Attach takes over the reference added by hand on the line before and adds none, so the count
  // stays at 1.
  a.Attach(foo);
  EXPECT_EQ(object.refs, 1);
  IFoo *copy = nullptr;
  ASSERT_EQ(a.CopyTo(&copy), S_OK);
  EXPECT_EQ(copy, foo);
  EXPECT_EQ(object.refs, 2);
  copy->Release();
  EXPECT_EQ(a.CopyTo(nullptr), E_POINTER);
  // Detach leaves the count alone and makes the caller responsible for the reference, hence the
  // Release by hand below.
  IFoo *detached = a.Detach();
  EXPECT_EQ(detached, foo);
  EXPECT_EQ(a.p, nullptr);
  EXPECT_EQ(object.refs, 1);
  detached->Release();

  CComPtr<IFoo> out;
  // The query writes straight into the pointer's slot, so the reference it adds becomes the one
  // that out holds.
  foo->QueryInterface(__uuidof(IFoo), reinterpret_cast<void **>(&out));
  EXPECT_EQ(out.p, foo);
  EXPECT_EQ(object.refs, 1);
  CComPtr<IBar> bar;
  ASSERT_EQ(out.QueryInterface(&bar), S_OK);
  EXPECT_EQ(bar.p, static_cast<IBar *>(&object));
  EXPECT_EQ(object.refs, 2);
  CComPtr<IBaz> baz;
  EXPECT_EQ(out.QueryInterface(&baz), E_NOINTERFACE);
  EXPECT_EQ(baz.p, nullptr);
  out.Release();
  // The first Release emptied the pointer, so this one must do nothing; otherwise the count would
  // fall below zero after bar lets go.
  out.Release();
  bar.Release();
  EXPECT_EQ(object.refs, 0);
}

// Assigning the object that the held one keeps alive: the new reference is taken before the
// old one goes, or the new object would die in between.
TEST(ComPtr, AssignmentAddsBeforeItReleases)
{
  test::CHolder parent;
  CCounted child;
  parent.held = static_cast<IFoo *>(&child);
  CComPtr<IFoo> p(&parent);
  EXPECT_EQ(child.refs, 1);
  // The child's count goes from 1 to 2 for p, then back to 1 when the parent reaches zero and
  // gives up its own reference.
  p = parent.held.p;
  EXPECT_EQ(parent.refs, 0);
  EXPECT_EQ(child.refs, 1);
  EXPECT_EQ(p.p, static_cast<IFoo *>(&child));
  p.Release();
  EXPECT_EQ(child.refs, 0);
}

TEST(ComQIPtr, QueriesForItsInterface)
{
  CCounted object;
  {
    CComQIPtr<IBar> bar(static_cast<IFoo *>(&object));
    EXPECT_EQ(bar.p, static_cast<IBar *>(&object));
    EXPECT_EQ(object.refs, 1);
    EXPECT_EQ(object.queries, 1);

    CComQIPtr<IBar> same(static_cast<IBar *>(&object));
    EXPECT_EQ(object.queries, 1); // its own interface needs no query
    EXPECT_EQ(object.refs, 2);

    // A refused query leaves the pointer null and adds no reference, but it still counts, making
    // two queries so far.
    CComQIPtr<IBaz> none(static_cast<IFoo *>(&object));
    EXPECT_EQ(none.p, nullptr);
    EXPECT_EQ(object.refs, 2);

    CComQIPtr<IBar> fromNull(static_cast<IUnknown *>(nullptr));
    EXPECT_EQ(fromNull.p, nullptr);

    // Seen only as IUnknown, the object has to be queried again. The new reference replaces the
    // one already held, so the total stays at 2.
    same = static_cast<IUnknown *>(static_cast<IFoo *>(&object));
    EXPECT_EQ(object.refs, 2);
    same = static_cast<IUnknown *>(nullptr);
    EXPECT_EQ(object.refs, 1);

    // IFoo converts to IUnknown without a query. The three counted are for bar, for the refused
    // IBaz and for the assignment to same.
    CComQIPtr<IUnknown> unknown(static_cast<IFoo *>(&object));
    EXPECT_EQ(object.refs, 2);
    EXPECT_EQ(object.queries, 3);
  }
  EXPECT_EQ(object.refs, 0);
}

} // namespace

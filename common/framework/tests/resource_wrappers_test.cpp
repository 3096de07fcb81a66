/*
 * Exercises the string, bitmap, icon and font wrappers, the handler slot they notify through and
 * the caches they share. Watched pairs a resource with a handler that counts into the test's own
 * integers, which tells a real change from a repeated value. Ownership is checked from outside, by
 * counting GDI objects or by asking whether a handle is still alive after a wrapper has let go of
 * it. Cached objects outlive the wrappers that asked for them, so a count is compared with one
 * taken earlier in the same test, not with a fixed number.
 */
#include "framework/resource_cache.h"
#include "framework/resource_wrappers.h"
#include "framework/screen_dc.h"
#include "platform/gdi/gdi_object.h"
#include "platform/testing/icon_alive.h"
#include "resources/resource_wrapper_ids.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using aur::platform::GdiObjectCount;

namespace {

// Counts its calls, and its own destruction, in counters owned by the test.
class CCountingHandler : public CNotifyEvent
{
public:
  // The counters are held by reference so that they can still be read after the slot has deleted
  // the handler.
  CCountingHandler(int &calls, int &destroyed) : m_calls(calls), m_destroyed(destroyed) {}
  ~CCountingHandler() override { ++m_destroyed; }
  void Invoke() override { ++m_calls; }

private:
  int &m_calls;
  int &m_destroyed;
};

// A resource under test with a counting handler installed.
template <class Resource> struct Watched
{
  template <class... Args> explicit Watched(Args... args) : resource(args...)
  {
    // Installed after the resource is constructed, so nothing the constructor does is counted. The
    // slot owns the handler from here on.
    resource.ChangeHandler().Reset(new CCountingHandler(calls, destroyed));
  }
  // Both counters stand before the resource, so they are destroyed after it: its destructor
  // deletes the handler, which still increments destroyed.
  int calls = 0;
  int destroyed = 0;
  Resource resource;
};

using aur::testing::IconAlive;

bool GdiAlive(HGDIOBJ object)
{
  // GetObjectType returns 0 for a handle that names no GDI object, which is how a deleted one
  // shows.
  return GetObjectType(object) != 0;
}

std::wstring SourceFile(const char *relative)
{
  // AUR_SOURCE_DIR must hold the source root, because a std::string cannot be built from the null
  // getenv returns for an unset variable.
  const std::string path = std::string(std::getenv("AUR_SOURCE_DIR")) + "/common/framework/tests/" + relative;
  // Each byte becomes one wide character, so the path has to be ASCII.
  return std::wstring(path.begin(), path.end());
}

} // namespace

TEST(ResourcePtr, OwnsOneHandlerAndCallsItOnlyWhileEnabled)
{
  int calls = 0, destroyed = 0;
  {
    CResourcePtr slot;
    // An empty slot accepts a notification and does nothing.
    slot.Notify();
    slot.Reset(new CCountingHandler(calls, destroyed));
    slot.Notify();
    // A notification during the disabled time is dropped, not kept for later: of the two sent
    // since the handler was installed, one is counted.
    slot.SetEnabled(false);
    slot.Notify();
    slot.SetEnabled(true);
    EXPECT_EQ(calls, 1);
    // Reset deletes the handler it replaces at once. The new one counts into the same integers, so
    // calls goes on from 1.
    slot.Reset(new CCountingHandler(calls, destroyed));
    EXPECT_EQ(destroyed, 1);
    slot.Notify();
    EXPECT_EQ(calls, 2);
  }
  EXPECT_EQ(destroyed, 2);
}

TEST(StringResource, LoadsByIdAndNotifiesOnlyOnRealChanges)
{
  // An id of -1 stands for content that did not come from a resource id.
  Watched<CStringResource> text;
  EXPECT_EQ(text.resource.GetId(), -1);
  EXPECT_TRUE(text.resource.GetText().empty());

  text.resource.SetId(IDS_WRAPPER_FIRST);
  EXPECT_EQ(text.resource.GetText(), L"First text");
  EXPECT_EQ(text.calls, 1);
  text.resource.SetId(IDS_WRAPPER_FIRST);
  EXPECT_EQ(text.calls, 1);

  // Setting the text already shown is no change at all, so even the link to the id is kept.
  text.resource.SetText(L"First text");
  EXPECT_EQ(text.calls, 1);
  EXPECT_EQ(text.resource.GetId(), IDS_WRAPPER_FIRST);

  // A different text cuts the link to the id, which goes back to -1.
  text.resource.SetText(L"Typed");
  EXPECT_EQ(text.calls, 2);
  EXPECT_EQ(text.resource.GetId(), -1);

  // An id without a string gives an empty text, and that still counts as a change from "Typed".
  text.resource.SetId(999);
  EXPECT_TRUE(text.resource.GetText().empty());
  EXPECT_EQ(text.calls, 3);
}

TEST(BitmapResource, CachedBitmapsStayAdoptedOnesAreDeleted)
{
  Watched<CBitmapResource> first;
  first.resource.SetId(IDB_SIX_BY_THREE);
  HBITMAP cached = first.resource.GetHandle();
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(first.resource.GetWidth(), 6);
  EXPECT_EQ(first.resource.GetHeight(), 3);
  EXPECT_EQ(first.calls, 1);

  // Taken with the cached bitmap already loaded, so a second wrapper for the same id must add
  // nothing.
  const size_t objects = GdiObjectCount();
  {
    CBitmapResource second;
    second.SetId(IDB_SIX_BY_THREE);
    EXPECT_EQ(second.GetHandle(), cached);
    EXPECT_EQ(GdiObjectCount(), objects);
  }
  EXPECT_TRUE(GdiAlive(cached));

  HBITMAP adopted = CreateBitmap(4, 5, 1, 32, nullptr);
  // SetHandle hands the bitmap over to the wrapper. The cached one before it is only let go, since
  // other wrappers may share it.
  first.resource.SetHandle(adopted);
  EXPECT_EQ(first.resource.GetId(), -1);
  EXPECT_TRUE(GdiAlive(cached));
  EXPECT_EQ(first.resource.GetSize().cx, 4);
  EXPECT_EQ(first.calls, 2);
  first.resource.SetHandle(adopted);
  EXPECT_EQ(first.calls, 2);

  // Replacing the adopted bitmap deletes it, which brings the count from one above the baseline
  // back to it.
  first.resource.SetId(IDB_SIX_BY_THREE);
  EXPECT_FALSE(GdiAlive(adopted));
  EXPECT_EQ(GdiObjectCount(), objects);
  EXPECT_EQ(first.resource.GetHandle(), cached);

  {
    // The destructor deletes an adopted bitmap just as a replacement does.
    CBitmapResource owner;
    owner.SetHandle(CreateBitmap(2, 2, 1, 32, nullptr));
    EXPECT_EQ(GdiObjectCount(), objects + 1);
  }
  EXPECT_EQ(GdiObjectCount(), objects);
}

TEST(BitmapResource, LoadsFilesAndReportsFailureAsAnEmptyHandle)
{
  Watched<CBitmapResource> picture;
  const size_t objects = GdiObjectCount();
  // A bitmap loaded from a file belongs to the wrapper, so it adds one object now and is gone
  // again after the next load.
  picture.resource.LoadFile(SourceFile("resources/six_by_three.bmp").c_str());
  ASSERT_NE(picture.resource.GetHandle(), nullptr);
  EXPECT_EQ(picture.resource.GetSize().cx, 6);
  EXPECT_EQ(picture.resource.GetSize().cy, 3);
  EXPECT_EQ(GdiObjectCount(), objects + 1);

  // A failed load does not keep the old picture: the handle becomes null, the old bitmap is
  // deleted and the handler is called.
  picture.resource.LoadFile(SourceFile("resources/no_such_file.bmp").c_str());
  EXPECT_EQ(picture.resource.GetHandle(), nullptr);
  EXPECT_EQ(picture.calls, 2);
  EXPECT_EQ(GdiObjectCount(), objects);
  EXPECT_EQ(picture.resource.GetWidth(), 0);

  // The handle stays null here, yet the new id is reported as a change.
  picture.resource.SetId(12345);
  EXPECT_EQ(picture.resource.GetHandle(), nullptr);
  EXPECT_EQ(picture.calls, 3);
}

TEST(IconResource, CacheSharesOneIconPerIdAndSize)
{
  // The size is part of the cache key: a and b share one icon, while c gets another for the same
  // id.
  CIconResource a(16, 16), b(16, 16), c(32, 32);
  a.SetId(IDI_TWO_SIZES_BLUE);
  b.SetId(IDI_TWO_SIZES_BLUE);
  c.SetId(IDI_TWO_SIZES_BLUE);
  ASSERT_NE(a.GetHandle(), nullptr);
  EXPECT_EQ(a.GetHandle(), b.GetHandle());
  EXPECT_NE(c.GetHandle(), a.GetHandle());
  EXPECT_EQ(a.GetSize().cx, 16);
  EXPECT_EQ(c.GetSize().cy, 32);
  EXPECT_EQ(CIconCache::Get(IDI_TWO_SIZES_BLUE, 32, 32), c.GetHandle());
}

TEST(IconResource, OwnershipFollowsHowTheIconWasGiven)
{
  // Declared outside the scope so that each handle can be checked after the wrapper is destroyed.
  HICON cached = nullptr, attached = nullptr, adopted = nullptr, system = nullptr;
  {
    Watched<CIconResource> icon(16, 16);
    icon.resource.SetId(IDI_TWO_SIZES_BLUE);
    cached = icon.resource.GetHandle();

    attached = CopyIcon(cached);
    // AttachHandle only borrows the icon: it must survive both its replacement and the wrapper's
    // end.
    icon.resource.AttachHandle(attached);
    EXPECT_TRUE(IconAlive(cached));
    EXPECT_EQ(icon.resource.GetId(), -1);

    adopted = CopyIcon(cached);
    // SetHandle takes ownership, so this copy is destroyed when the system icon replaces it.
    icon.resource.SetHandle(adopted);
    EXPECT_TRUE(IconAlive(attached));

    icon.resource.SetSystemIcon(32515 /* IDI_WARNING */);
    system = icon.resource.GetHandle();
    EXPECT_NE(system, nullptr);
    EXPECT_FALSE(IconAlive(adopted));
    EXPECT_EQ(icon.calls, 4);

    // A second adopted copy shows that the destructor destroys an owned icon too, not just a
    // replacement.
    icon.resource.SetHandle(adopted = CopyIcon(cached));
  }
  EXPECT_TRUE(IconAlive(cached));
  EXPECT_TRUE(IconAlive(attached));
  EXPECT_TRUE(IconAlive(system));
  EXPECT_FALSE(IconAlive(adopted));
  // The wrapper never owned the attached icon, so the test has to destroy it.
  DestroyIcon(attached);
}

TEST(IconResource, RequestedSizeOnlyAffectsTheNextLoad)
{
  Watched<CIconResource> icon(16, 16);
  icon.resource.SetId(IDI_TWO_SIZES_BLUE);
  HICON small = icon.resource.GetHandle();
  // The new size is only stored; the icon in hand stays and no handler is called.
  icon.resource.SetRequestedSize(32, 32);
  EXPECT_EQ(icon.resource.GetHandle(), small);
  EXPECT_EQ(icon.calls, 1);
  EXPECT_EQ(icon.resource.GetRequestedSize().cx, 32);

  icon.resource.SetId(IDI_TWO_SIZES_BLUE); // same id: nothing happens
  EXPECT_EQ(icon.resource.GetHandle(), small);
  // Clearing the id first makes the next SetId a real change, so the icon is loaded again at 32 by
  // 32. The two steps raise the calls from 1 to 3.
  icon.resource.SetId(-1);
  icon.resource.SetId(IDI_TWO_SIZES_BLUE);
  EXPECT_EQ(icon.resource.GetSize().cx, 32);
  EXPECT_EQ(icon.calls, 3);
}

TEST(FontResource, BoldAndPitchSwitchesChangeOnlyTheirBits)
{
  struct Case
  {
    LONG weight;
    bool bold;
    LONG expected;
    int calls;
  };
  // A weight of 700 or more counts as bold. Switching to the state already in force keeps the
  // exact weight, so 600 stays 600 and 800 stays 800; a real switch writes 700 or 400.
  for (const Case &c : {Case{600, true, 700, 1}, Case{600, false, 600, 0}, Case{700, false, 400, 1},
                        Case{800, true, 800, 0}, Case{0, true, 700, 1}}) {
    Watched<CFontResource> font;
    LOGFONTW lf{};
    lf.lfWeight = c.weight;
    font.resource.SetLogFont(lf);
    // Forgets the call SetLogFont may have made, so that SetBold alone is counted.
    font.calls = 0;
    font.resource.SetBold(c.bold);
    EXPECT_EQ(font.resource.GetLogFont().lfWeight, c.expected) << c.weight << " " << c.bold;
    EXPECT_EQ(font.calls, c.calls) << c.weight << " " << c.bold;
  }

  CFontResource font;
  LOGFONTW lf{};
  // The pitch sits in the low bits and the family in the high four. The value goes from 0x21 to
  // 0x22 with the new pitch, then to 0x12, because SetFamily ignores the low bits of 0x1F.
  lf.lfPitchAndFamily = FF_SWISS | 1;
  font.SetLogFont(lf);
  font.SetPitch(2);
  EXPECT_EQ(font.GetLogFont().lfPitchAndFamily, FF_SWISS | 2);
  font.SetFamily(FF_ROMAN | 0x0F);
  EXPECT_EQ(font.GetLogFont().lfPitchAndFamily, FF_ROMAN | 2);
  EXPECT_EQ(font.GetFamily(), FF_ROMAN);
  EXPECT_EQ(font.GetPitch(), 2);

  // The orientation follows the escapement; both are in tenths of a degree, so 900 is a quarter
  // turn.
  font.SetEscapement(900);
  EXPECT_EQ(font.GetLogFont().lfEscapement, 900);
  EXPECT_EQ(font.GetLogFont().lfOrientation, 900);
}

TEST(FontResource, EqualDescriptionsShareOneCachedHandle)
{
  CFontResource a, b;
  EXPECT_EQ(a.GetStockFont(), -1);
  a.SetFaceName(L"DejaVu Sans");
  a.SetHeight(-13);
  // Set in the opposite order to a: only the finished description decides which cached font is
  // used.
  b.SetHeight(-13);
  b.SetFaceName(L"DejaVu Sans");
  HFONT handle = a.GetHandle();
  ASSERT_NE(handle, nullptr);
  const size_t objects = GdiObjectCount();
  EXPECT_EQ(b.GetHandle(), handle);
  EXPECT_EQ(GdiObjectCount(), objects);

  // The italic font is one new object. Switching back finds the first handle again, while the
  // italic one stays in the cache, hence the extra object at the end.
  b.SetItalic(true);
  HFONT italic = b.GetHandle();
  EXPECT_NE(italic, handle);
  EXPECT_EQ(GdiObjectCount(), objects + 1);
  b.SetItalic(false);
  EXPECT_EQ(b.GetHandle(), handle);

  {
    CFontResource copy(a);
    EXPECT_EQ(copy.GetHandle(), handle);
    EXPECT_EQ(copy.GetFaceName(), L"DejaVu Sans");
  }
  EXPECT_TRUE(GdiAlive(handle));
  EXPECT_EQ(GdiObjectCount(), objects + 1);
}

TEST(FontResource, StockFontsAndAttachedHandlesAreNeverDeleted)
{
  Watched<CFontResource> font;
  font.resource.SetStockFont(DEFAULT_GUI_FONT);
  EXPECT_EQ(font.resource.GetHandle(), GetStockObject(DEFAULT_GUI_FONT));
  EXPECT_EQ(font.resource.GetStockFont(), DEFAULT_GUI_FONT);
  EXPECT_FALSE(font.resource.GetFaceName().empty());
  EXPECT_NE(font.resource.GetHeight(), 0);
  font.resource.SetStockFont(DEFAULT_GUI_FONT);
  EXPECT_EQ(font.calls, 1);

  CFontResource copy;
  // Assignment carries the stock choice over and leaves the source's handler uncalled.
  copy = font.resource;
  EXPECT_EQ(copy.GetHandle(), GetStockObject(DEFAULT_GUI_FONT));
  EXPECT_EQ(font.calls, 1);

  // Changing a property leaves the stock font behind: the id becomes -1 and the handle comes from
  // the changed description.
  font.resource.SetBold(!font.resource.IsBold());
  EXPECT_EQ(font.resource.GetStockFont(), -1);
  EXPECT_NE(font.resource.GetHandle(), GetStockObject(DEFAULT_GUI_FONT));

  LOGFONTW lf{};
  lf.lfHeight = -20;
  HFONT own = CreateFontIndirectW(&lf);
  {
    CFontResource attached;
    // AttachHandle uses the caller's font itself without owning it, while SetFromHandle only
    // copies its description and so ends up with another handle.
    attached.AttachHandle(own);
    EXPECT_EQ(attached.GetHandle(), own);
    EXPECT_EQ(attached.GetHeight(), -20);
    CFontResource described;
    described.SetFromHandle(own);
    EXPECT_EQ(described.GetHeight(), -20);
    EXPECT_NE(described.GetHandle(), own);
  }
  EXPECT_TRUE(GdiAlive(own));
  DeleteObject(own);
}

TEST(FontResource, LongFaceNamesAreCutToTheField)
{
  Watched<CFontResource> font;
  const std::wstring longName(40, L'x');
  font.resource.SetFaceName(longName.c_str());
  EXPECT_EQ(font.resource.GetFaceName(), std::wstring(LF_FACESIZE - 1, L'x'));
  EXPECT_EQ(font.resource.GetLogFont().lfFaceName[LF_FACESIZE - 1], L'\0');
  // The long name is compared after cutting, so setting it again is no change.
  font.resource.SetFaceName(longName.c_str());
  EXPECT_EQ(font.calls, 1);

  font.resource.SetFont(-11, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, longName.c_str());
  EXPECT_EQ(font.resource.GetFaceName().size(), size_t{LF_FACESIZE - 1});
  EXPECT_EQ(font.calls, 2);
}

TEST(FontResource, PointSizesUseTheScreenResolution)
{
  CFontResource font;
  const int dpi = GetDeviceCaps(aur::CScreenDC(), LOGPIXELSY);
  ASSERT_GT(dpi, 0);
  font.SetPointSize(9);
  // At 96 dpi, 9 points give 9 * 96 / 72 = 12, stored as -12 because a negative height means
  // character height, not cell height.
  EXPECT_EQ(font.GetHeight(), -MulDiv(9, dpi, 72));
  EXPECT_EQ(font.GetPointSize(), 9);

  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, font.GetHandle());
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  EXPECT_EQ(CFontResource::GetTextHeight(dc), metrics.tmHeight);
  EXPECT_GT(metrics.tmHeight, 0);
  // The cached font must not be left selected in a DC that is about to be deleted.
  SelectObject(dc, previous);
  DeleteDC(dc);
}

TEST(FontCache, CharactersAfterTheFaceNameDoNotSplitAFont)
{
  LOGFONTW a{};
  a.lfHeight = -15;
  wcscpy(a.lfFaceName, L"DejaVu Serif");
  LOGFONTW b = a;
  // Index 20 lies behind the terminator at index 12, so the names are equal although the
  // structures differ in memory.
  b.lfFaceName[20] = L'z';
  EXPECT_EQ(CFontCache::Get(a), CFontCache::Get(b));
  b.lfQuality = 1;
  EXPECT_NE(CFontCache::Get(a), CFontCache::Get(b));
}

TEST(FontCache, ThreadsAskingForTheSameFontsShareTheirHandles)
{
  constexpr int kThreads = 4, kFonts = 8;
  // Sized before the threads start, and each thread writes only its own row, so the results need
  // no lock.
  std::vector<std::vector<HFONT>> seen(kThreads, std::vector<HFONT>(kFonts));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &seen] {
      for (int round = 0; round < 50; ++round)
        for (int f = 0; f < kFonts; ++f) {
          LOGFONTW lf{};
          // Heights -40 to -47 make eight distinct fonts that the other tests here do not set, so
          // the threads compete for the first creation too.
          lf.lfHeight = -(40 + f);
          wcscpy(lf.lfFaceName, L"DejaVu Sans");
          seen[t][f] = CFontCache::Get(lf);
        }
    });
  for (std::thread &thread : threads)
    thread.join();
  for (int f = 0; f < kFonts; ++f) {
    EXPECT_NE(seen[0][f], nullptr);
    for (int t = 1; t < kThreads; ++t)
      EXPECT_EQ(seen[t][f], seen[0][f]) << f;
  }
}

/*
 * Checks that the font manager maps names to handles owned by the shared font cache, and that
 * changes reach its subscribers. Identical LOGFONTW values give the same cached handle, so the
 * tests compare handles directly with what CFontCache returns. The first test follows the names
 * through setting, lookup and removal, then destroys the manager and looks at the handles that
 * remain. The second counts notifications, first one by one and then between BeginUpdate and
 * EndUpdate.
 */
#include "framework/resource_cache.h"
#include "framework/screen_dc.h"
#include "ui/core/font_manager.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Both vectors grow together, so entry i of each describes the same notification.
class CCountingObserver : public IObserver
{
public:
  void OnNotify(ISubject *subject, uint32_t events) override
  {
    subjects.push_back(subject);
    masks.push_back(events);
  }
  std::vector<ISubject *> subjects;
  std::vector<uint32_t> masks;
};

LOGFONTW Font(LONG height, const wchar_t *face)
{
  // The zeroed structure supplies the terminator, since wcsncpy writes at most LF_FACESIZE - 1
  // characters.
  LOGFONTW lf{};
  lf.lfHeight = height;
  wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return lf;
}

} // namespace

TEST(FontManager, NamesGetCachedHandlesAndUnknownNamesTheDefaultFont)
{
  auto *fonts = new CAurFontMgr();
  IFontMgr *face = fonts;
  EXPECT_EQ(fonts->GetSubjectType(), 11);

  HFONT fallback = face->GetFont("never set");
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(fallback, CFontCache::Get(LOGFONTW{}));
  // The first removal succeeds because GetFont itself stored an entry for the unknown name; the
  // second finds nothing.
  EXPECT_TRUE(face->RemoveFont("never set"));
  EXPECT_FALSE(face->RemoveFont("never set"));

  const LOGFONTW title = Font(-20, L"DejaVu Serif");
  face->SetLogFont("Title", &title);
  EXPECT_EQ(face->GetFont("Title"), CFontCache::Get(title));
  EXPECT_NE(face->GetFont("title"), face->GetFont("Title")) << "names keep their case";

  face->SetFontFace("Body", 12, L"DejaVu Sans");
  LOGFONTW body{};
  // Points become pixels, and the minus sign asks for character height: 12 points at 96 dpi give
  // -16.
  body.lfHeight = -MulDiv(12, aur::ScreenLogPixelsY(), 72);
  wcscpy(body.lfFaceName, L"DejaVu Sans");
  EXPECT_EQ(face->GetFont("Body"), CFontCache::Get(body));

  const LOGFONTW own = Font(-31, L"DejaVu Sans Mono");
  HFONT given = CreateFontIndirectW(&own);
  face->SetFontFromHandle("Code", given);
  EXPECT_EQ(face->GetFont("Code"), CFontCache::Get(own));
  // A null LOGFONTW removes the name, so the RemoveFont that follows has nothing left to remove.
  face->SetLogFont("Code", nullptr);
  EXPECT_FALSE(face->RemoveFont("Code"));
  // Controls keep drawing with handles they were given: the cache owns them, not the manager.
  HFONT titleFont = face->GetFont("Title");
  face->RemoveFont("Title");
  face->Destroy();
  LOGFONTW kept{};
  // GetObjectW returns the structure's size only for a live font, which shows that the handle
  // survived both RemoveFont and Destroy.
  ASSERT_EQ(GetObjectW(titleFont, sizeof(kept), &kept), static_cast<int>(sizeof(kept)));
  EXPECT_EQ(kept.lfHeight, -20);
  EXPECT_EQ(CFontCache::Get(title), titleFont);
  LOGFONTW check{};
  EXPECT_EQ(GetObjectW(given, sizeof(check), &check), static_cast<int>(sizeof(check))) << "the caller's font";
  DeleteObject(given);
}

TEST(FontManager, ChangesNotifySubscribersOnceInsideAnUpdate)
{
  CAurFontMgr fonts;
  const LOGFONTW lf = Font(-12, L"DejaVu Sans");
  fonts.SetLogFont("Before", &lf); // nobody listens yet, and no notifier is made for it

  CCountingObserver observer;
  fonts.GetSubject()->Subscribe(&observer, CAurFontMgr::kFontsChanged, 3);
  fonts.SetLogFont("A", &lf);
  fonts.SetFontFace("B", 9, L"DejaVu Serif");
  fonts.GetFont("C");
  fonts.RemoveFont("C");
  // Two entries for four calls: the two setters notify, while looking up and removing "C" do not.
  EXPECT_EQ(observer.masks, (std::vector<uint32_t>{0x100, 0x100}));
  EXPECT_EQ(observer.subjects.front(), fonts.GetSubject());

  observer.masks.clear();
  fonts.BeginUpdate();
  fonts.SetLogFont("A", &lf);
  fonts.SetLogFont("B", &lf);
  fonts.SetLogFont("C", nullptr);
  EXPECT_TRUE(observer.masks.empty());
  fonts.EndUpdate();
  EXPECT_EQ(observer.masks, (std::vector<uint32_t>{0x100}));
  // The observer is declared after the manager and so is destroyed first; unsubscribing keeps the
  // manager's subject from holding a dead pointer.
  fonts.GetSubject()->Unsubscribe(&observer, 0);
}

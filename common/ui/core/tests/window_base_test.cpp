// The window base: its state before a native window exists, the property table, the style
// caches kept in step with the live window, parents, colours and the change notifications.
#include "framework/text.h"
#include "window_test_classes.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowBaseTest, FreshWindowHoldsTheDocumentedDefaults)
{
  CTestWindow window;
  // The value is WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, so a new object already counts as a
  // visible, enabled child before it has a handle.
  EXPECT_EQ(window.GetStyle(), 0x54000000u);
  EXPECT_EQ(window.GetExStyle(), 0u);
  EXPECT_EQ(window.m_flags, 0x0Eu);
  EXPECT_EQ(window.GetDesiredSize().cx, 10);
  EXPECT_EQ(window.GetDesiredSize().cy, 10);
  EXPECT_EQ(window.GetColumnSpan(), 1);
  EXPECT_EQ(window.GetRowSpan(), 1);
  EXPECT_EQ(window.GetHorizontalMarginUnit(), 8);
  EXPECT_EQ(window.GetVerticalMarginUnit(), 8);
  EXPECT_EQ(window.GetBackgroundColor(), 0xFF000000u);
  EXPECT_TRUE(window.IsVisible());
  EXPECT_TRUE(window.IsEnabled());
  EXPECT_EQ(window.GetHwnd(), nullptr);
  // The layout interface and the window interface are separate bases of one object and may lie at
  // different addresses, so GetWindow must return the adjusted pointer.
  EXPECT_EQ(static_cast<IAurLayoutableItem *>(&window)->GetWindow(), static_cast<IAurWindow *>(&window));
  // The font is the stock GUI font's description.
  LOGFONTW stock{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(stock), &stock);
  int height = 0;
  // Key 37 is the font height. It is compared with the stock font read at run time because that
  // height depends on the system.
  ASSERT_TRUE(window.GetIntProperty(37, &height));
  EXPECT_EQ(height, stock.lfHeight);
}

TEST(WindowBaseTest, IntegerPropertiesFollowTheTable)
{
  struct Row
  {
    int key;
    char letter; // 0: not listed by the schema
    int defaultValue;
    int setTo;
    int readBack;
  };
  // Apart from key 52, each row writes a value unlike the default, so a lost write shows. Keys of
  // letter 'b' store only zero or non-zero: 7 written to key 25 reads back as 1.
  const Row rows[] = {
      {2, 'e', 0, 3, 3},     {3, 'e', 0, 2, 2},     {25, 'b', 0, 7, 1},  {28, 'i', 0, 42, 42},
      {30, 'i', 10, 75, 75}, {31, 'i', 10, 23, 23}, {34, 'b', 1, 0, 0},  {35, 'b', 0, 5, 1},
      {52, 0, -1, -1, -1},   {53, 'i', 0, 2, 2},    {54, 'i', 0, 3, 3},  {86, 'i', 1, 2, 2},
      {87, 'i', 1, 4, 4},    {88, 'i', 0, 1, 1},    {89, 'i', 0, 2, 2},  {93, 0, 8, 4, 4},
      {94, 0, 8, 6, 6},      {95, 'b', 0, 1, 1},    {104, 'b', 0, 9, 1}, {106, 'b', 1, 0, 0},
      {109, 'i', 0, 5, 5},   {110, 'i', 0, 6, 6},
  };
  for (const Row &row : rows) {
    // A new window for each row keeps one key's write from disturbing the default of another.
    CTestWindow window;
    std::pair<int, char> info{};
    // Keys 52, 93 and 94 must be missing from the schema and still be readable and writable below.
    EXPECT_EQ(window.FindPropertyInfo(row.key, &info), row.letter != 0) << row.key;
    if (row.letter) {
      EXPECT_EQ(info.second, row.letter) << row.key;
    }
    // No row uses this value, so a getter that returns true without writing its result is caught.
    int value = -12345;
    ASSERT_TRUE(window.GetIntProperty(row.key, &value)) << row.key;
    EXPECT_EQ(value, row.defaultValue) << row.key;
    ASSERT_TRUE(window.SetIntProperty(row.key, row.setTo)) << row.key;
    ASSERT_TRUE(window.GetIntProperty(row.key, &value)) << row.key;
    EXPECT_EQ(value, row.readBack) << row.key;
  }
  CTestWindow window;
  int value = 0;
  // Besides keys the schema does not list, the integer setter refuses 27 and 36, which hold
  // strings. Key 59 is a string too but takes integers, as the text tests show.
  for (int key : {1, 5, 111, 0, -3, 27, 36})
    EXPECT_FALSE(window.SetIntProperty(key, 1)) << key;
  EXPECT_FALSE(window.GetIntProperty(5, &value));
  EXPECT_FALSE(window.GetIntProperty(36, &value));
}

TEST(WindowBaseTest, PropertyKeysReachTheirFieldsAndBits)
{
  CTestWindow window;
  window.SetIntProperty(25, 1);
  window.SetIntProperty(104, 1);
  window.SetIntProperty(95, 1);
  window.SetIntProperty(34, 0);
  window.SetIntProperty(106, 0);
  // Keys 25, 104 and 95 only set bits, spread over the two style words. Keys 34 and 106 are
  // written as 0, which removes WS_VISIBLE and adds WS_DISABLED, the bit with the inverse meaning.
  EXPECT_EQ(window.GetExStyle(), static_cast<DWORD>(WS_EX_CLIENTEDGE | WS_EX_TRANSPARENT));
  EXPECT_EQ(window.GetStyle(), static_cast<DWORD>(WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP | WS_DISABLED));
  window.SetIntProperty(35, 1);
  EXPECT_TRUE(window.GetFontResource().IsBold());
  window.SetIntProperty(37, -20);
  EXPECT_EQ(window.GetFontResource().GetHeight(), -20);
  // A margin is a count times a unit: 2 * 8 = 16 with the default unit. Changing the unit alone is
  // enough to change the margin, to 2 * 0 = 0 here and to 3 * 5 = 15 below.
  window.SetIntProperty(53, 2);
  EXPECT_EQ(window.GetHorizontalMargin(), 16);
  window.SetIntProperty(93, 0);
  EXPECT_EQ(window.GetHorizontalMargin(), 0);
  window.SetIntProperty(54, 3);
  window.SetIntProperty(94, 5);
  EXPECT_EQ(window.GetVerticalMargin(), 15);
}

TEST(WindowBaseTest, SchemaListsTheBaseKeysInOrderAndAppends)
{
  CTestWindow window;
  // The entry put in beforehand must survive in front, which proves that the schema is appended
  // and the list not cleared.
  std::vector<std::pair<int, char>> list{{1000, 'x'}};
  window.GetPropertySchema(list);
  const std::vector<std::pair<int, char>> expected{
      {1000, 'x'}, {59, 's'},  {109, 'i'}, {110, 'i'}, {2, 'e'},  {3, 'e'},  {88, 'i'}, {89, 'i'},
      {86, 'i'},   {87, 'i'},  {35, 'b'},  {36, 's'},  {37, 'i'}, {53, 'i'}, {54, 'i'}, {30, 'i'},
      {31, 'i'},   {106, 'b'}, {34, 'b'},  {104, 'b'}, {25, 'b'}, {95, 'b'}, {27, 's'}, {28, 'i'},
  };
  EXPECT_EQ(list, expected);
  // A null info pointer is allowed when only the presence of a key matters.
  EXPECT_FALSE(window.FindPropertyInfo(52, nullptr));
  EXPECT_TRUE(window.FindPropertyInfo(28, nullptr));
}

TEST(WindowBaseTest, StringPropertiesAreUtf8OutsideAndWideInside)
{
  CTestWindow window;
  aur::cstring value;
  // The bytes are the UTF-8 forms of the characters expected below. The literal is split because
  // the letter e would otherwise be read as another digit of the hex escape before it.
  ASSERT_TRUE(window.SetStringProperty(59, "Gr\xC3\xB6\xC3\x9F"
                                           "e \xE2\x82\xAC"));
  EXPECT_STREQ(window.GetText(), L"Gr\u00F6\u00DFe \u20AC");
  ASSERT_TRUE(window.GetStringProperty(59, value));
  EXPECT_EQ(std::string(value), "Gr\xC3\xB6\xC3\x9F"
                                "e \xE2\x82\xAC");
  int id = 0;
  // Key 59 can be read as an integer as well, and gives -1 while the text was set as a string.
  ASSERT_TRUE(window.GetIntProperty(59, &id));
  EXPECT_EQ(id, -1);

  ASSERT_TRUE(window.SetStringProperty(36, "DejaVu Sans"));
  ASSERT_TRUE(window.GetStringProperty(36, value));
  EXPECT_EQ(std::string(value), "DejaVu Sans");

  // The tag is stored as it comes, bytes and all.
  ASSERT_TRUE(window.SetStringProperty(27, "Dialog\xFF"
                                           "Tag"));
  // The byte 0xFF occurs in no valid UTF-8 text, so a detour through wide characters would not
  // bring it back.
  ASSERT_TRUE(window.GetStringProperty(27, value));
  EXPECT_EQ(std::string(value), "Dialog\xFF"
                                "Tag");

  // String access to integer keys is refused in both directions.
  EXPECT_FALSE(window.SetStringProperty(2, "x"));
  EXPECT_FALSE(window.GetStringProperty(30, value));
  // A null text clears.
  ASSERT_TRUE(window.SetStringProperty(59, nullptr));
  EXPECT_STREQ(window.GetText(), L"");
}

TEST(WindowBaseTest, TextChangesFireOnlyForRealChanges)
{
  CTestWindow window;
  window.SetText(L"Hello");
  window.SetText(L"Hello");
  EXPECT_EQ(window.textChanges, 1);
  // An integer written to key 59 counts as a text change too, once for the same number: the
  // counter goes from 1 to 2, not to 3.
  window.SetIntProperty(59, 4711);
  window.SetIntProperty(59, 4711);
  EXPECT_EQ(window.textChanges, 2);
  // Cleared by hand, so that the flag seen next can only come from SetText.
  window.m_flags &= ~kAurWindowNeedsMeasure;
  window.SetText(L"Other");
  EXPECT_TRUE(window.m_flags & kAurWindowNeedsMeasure);
  window.Measure();
  EXPECT_FALSE(window.m_flags & kAurWindowNeedsMeasure);
}

TEST(WindowBaseTest, BackgroundColourSwitchesInheritanceAndTheme)
{
  CTestWindow window;
  // Transparency is switched on first to show that a colour of the window's own turns it off.
  window.SetTransparent(true);
  window.SetBackgroundColor(RGB(255, 0, 0));
  EXPECT_EQ(window.m_flags & 0x06u, 0u);
  EXPECT_FALSE(window.IsTransparent());
  // This is the default colour value and means no colour of its own. It brings back both flag bits
  // that the red cleared.
  window.SetBackgroundColor(0xFF000000);
  EXPECT_EQ(window.m_flags & 0x06u, 0x06u);

  CTestWindow root;
  CTestWindow middle;
  CTestWindow leaf;
  middle.SetParent(&root);
  leaf.SetParent(&middle);
  // None of the three has a colour of its own, so the search up the parents ends at the system's
  // button face. No native window is needed for it.
  EXPECT_EQ(leaf.GetEffectiveBackgroundColor(), GetSysColor(COLOR_BTNFACE));
  root.SetBackgroundColor(RGB(1, 2, 3));
  EXPECT_EQ(leaf.GetEffectiveBackgroundColor(), RGB(1, 2, 3));
  EXPECT_EQ(middle.GetEffectiveBackgroundColor(), RGB(1, 2, 3));
  // A window with a colour of its own stops the inheritance below it.
  middle.SetBackgroundColor(RGB(9, 9, 9));
  EXPECT_EQ(leaf.GetEffectiveBackgroundColor(), RGB(9, 9, 9));

  // Without a native window nothing is drawn, but the brush follows the colour.
  HDC dc = CreateCompatibleDC(nullptr);
  // A non-null start value shows that the call really writes the brush.
  HBRUSH brush = reinterpret_cast<HBRUSH>(1);
  EXPECT_TRUE(middle.GetBackgroundBrush(dc, &brush));
  EXPECT_EQ(brush, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  EXPECT_EQ(GetDCBrushColor(dc), RGB(9, 9, 9));
  // The leaf could inherit the middle window's colour, but it has none of its own and no native
  // window, so it reports failure and clears the brush.
  EXPECT_FALSE(leaf.GetBackgroundBrush(dc, &brush));
  EXPECT_EQ(brush, nullptr);
  DeleteDC(dc);
}

TEST(WindowBaseTest, CreatePushesTheStateAndKeepsTheCachesInStep)
{
  CTestWindow parent;
  parent.SetPreferredWidth(300);
  parent.SetPreferredHeight(200);
  ASSERT_NE(parent.Create(nullptr), nullptr);
  EXPECT_EQ(parent.created, 1);
  EXPECT_EQ(parent.childrenCreated, 1);

  // Declared after its parent, so it is destroyed first, while the parent still exists.
  CTestWindow child;
  child.SetText(L"Child");
  child.SetTabStop(true);
  child.SetParent(&parent);
  HWND hWnd = child.Create(parent.GetHwnd());
  ASSERT_NE(hWnd, nullptr);
  wchar_t text[16] = {};
  // Text, font and style were set or chosen before there was a handle, so Create has to hand them
  // to the new window.
  GetWindowTextW(hWnd, text, 16);
  EXPECT_STREQ(text, L"Child");
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(hWnd, WM_GETFONT, 0, 0)),
            child.GetFontResource().GetHandle());
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(hWnd, GWL_STYLE)), child.GetStyle());

  // Setters reach the live window; outside style changes reach the caches.
  child.SetTabStop(false);
  EXPECT_FALSE(GetWindowLongW(hWnd, GWL_STYLE) & WS_TABSTOP);
  child.SetClientEdge(true);
  EXPECT_TRUE(GetWindowLongW(hWnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  // This call goes past the object, whose cached style had just lost WS_TABSTOP, so IsTabStop is
  // right only if the cache follows the live window.
  SetWindowLongW(hWnd, GWL_STYLE, GetWindowLongW(hWnd, GWL_STYLE) | WS_TABSTOP);
  EXPECT_TRUE(child.IsTabStop());
  SetWindowLongW(hWnd, GWL_EXSTYLE, 0);
  EXPECT_FALSE(child.HasClientEdge());
  child.SetVisible(false);
  EXPECT_FALSE(IsWindowVisible(hWnd));
  child.SetEnabled(false);
  EXPECT_FALSE(IsWindowEnabled(hWnd));
  // A disabled window cannot take the focus, so the window is enabled again before the test goes
  // on.
  EXPECT_EQ(child.SetFocus(), nullptr);
  child.SetEnabled(true);
  child.SetText(L"Live");
  GetWindowTextW(hWnd, text, 16);
  EXPECT_STREQ(text, L"Live");

  // A second Create on a live window keeps the handle and makes nothing new.
  EXPECT_EQ(child.Create(parent.GetHwnd()), hWnd);
  EXPECT_EQ(child.created, 1);
  // The children step runs on every Create, even when the window itself already exists.
  EXPECT_EQ(child.childrenCreated, 2);

  // Destroyed, the object keeps its state and can be created again.
  child.DestroyWindow();
  EXPECT_EQ(child.GetHwnd(), nullptr);
  // The handle saved earlier is needed here because the object has already forgotten its own.
  EXPECT_FALSE(IsWindow(hWnd));
  EXPECT_STREQ(child.GetText(), L"Live");
  ASSERT_NE(child.Create(parent.GetHwnd()), nullptr);
  EXPECT_EQ(child.created, 2);
}

TEST(WindowBaseTest, AttachedWindowIsNotCreatedAgain)
{
  CTestWindow owner;
  ASSERT_NE(owner.Create(nullptr), nullptr);
  CTestWindow attached;
  attached.Attach(owner.GetHwnd());
  EXPECT_EQ(attached.Create(nullptr), owner.GetHwnd());
  EXPECT_EQ(attached.created, 0);
  // Create skips making the window but still runs the children step on the borrowed handle.
  EXPECT_EQ(attached.childrenCreated, 1);
  // The handle is the owner's to destroy.
  attached.Detach();
}

TEST(WindowBaseTest, ParentChangesSwitchBetweenChildAndPopup)
{
  CTestWindow parent;
  ASSERT_NE(parent.Create(nullptr), nullptr);
  CTestWindow child;
  child.SetParent(&parent);
  ASSERT_NE(child.Create(parent.GetHwnd()), nullptr);
  child.SetParent(nullptr);
  // For a popup, GetParent returns the owner, so null shows that no owner was left behind either.
  EXPECT_EQ(GetParent(child.GetHwnd()), nullptr);
  EXPECT_TRUE(GetWindowLongW(child.GetHwnd(), GWL_STYLE) & WS_POPUP);
  EXPECT_FALSE(child.GetStyle() & WS_CHILD);
  child.SetParent(&parent);
  EXPECT_EQ(GetParent(child.GetHwnd()), parent.GetHwnd());
  EXPECT_TRUE(child.GetStyle() & WS_CHILD);
  EXPECT_FALSE(child.GetStyle() & WS_POPUP);

  // Adopting moves a child from its old parent's care.
  CTestWindow other;
  other.AdoptChild(&child);
  EXPECT_EQ(child.GetParent(), &other);
  // The object other is destroyed before child, so the release leaves child without a pointer to
  // it.
  other.ReleaseChild(&child);
  EXPECT_EQ(child.GetParent(), nullptr);
}

TEST(WindowBaseTest, LayoutFaceMeasuresAndArranges)
{
  CTestWindow parent;
  parent.SetPreferredWidth(400);
  parent.SetPreferredHeight(300);
  ASSERT_NE(parent.Create(nullptr), nullptr);
  CTestWindow child;
  child.SetPreferredWidth(75);
  child.SetPreferredHeight(23);
  IAurLayoutableItem *item = child.GetLayoutItem();
  RECT area{};
  // There is no client area to report before the native window exists, while measuring already
  // works from the preferred size.
  EXPECT_FALSE(item->GetClientArea(&area));
  item->Measure();
  EXPECT_EQ(item->GetDesiredSize().cx, 75);
  EXPECT_EQ(item->GetDesiredSize().cy, 23);
  ASSERT_NE(child.Create(parent.GetHwnd()), nullptr);
  // The rectangle holds edges in the parent's client coordinates, so the child becomes 100 x 40
  // and is not held to its preferred 75 x 23.
  item->Arrange(RECT{10, 20, 110, 60}, 0);
  RECT rc{};
  GetWindowRect(child.GetHwnd(), &rc);
  MapWindowPoints(nullptr, parent.GetHwnd(), reinterpret_cast<POINT *>(&rc), 2);
  EXPECT_EQ(rc.left, 10);
  EXPECT_EQ(rc.top, 20);
  EXPECT_EQ(rc.right, 110);
  EXPECT_EQ(rc.bottom, 60);
  // Flag bit 0: computed only, nothing moves.
  item->Arrange(RECT{0, 0, 5, 5}, 1);
  GetWindowRect(child.GetHwnd(), &rc);
  // The width is still 110 - 10 = 100 and not the 5 just passed.
  EXPECT_EQ(rc.right - rc.left, 100);
}

TEST(WindowBaseTest, TypeNameIsTheClassName)
{
  CTestWindow window;
  aur::cstring name;
  window.GetTypeName(name);
  EXPECT_EQ(std::string(name), "CTestWindow");
}

TEST(WindowBaseTest, DestroyDeletesThroughTheInterface)
{
  // Allocated with new because Destroy deletes the object. The handle is copied out first, since
  // the object cannot be asked afterwards.
  auto *window = new CTestWindow;
  ASSERT_NE(window->Create(nullptr), nullptr);
  HWND hWnd = window->GetHwnd();
  static_cast<IAurWindow *>(window)->Destroy();
  // The template's destructor took the native window with it.
  EXPECT_FALSE(IsWindow(hWnd));
}

} // namespace

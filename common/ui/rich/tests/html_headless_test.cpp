// The HTML control without a display: no engine, and every browser operation answers as
// without a browser. And the parts that need no engine: image tags, the location property,
// the navigation arguments and the command names.
#include "framework/path.h"
#include "framework/text.h"
#include "platform/testing/message_pump.h"
#include "ui/core/control_factory.h"
#include "ui/rich/html_control.h"
#include "ui/rich/html_editor.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Gives each test an empty working folder whose name carries the process id, so test processes
// running side by side don't touch each other's files. Tests within one process reuse the same
// path in turn, which works because TearDown removes it.
class HtmlHeadless : public ::testing::Test
{
protected:
  void SetUp() override
  {
    m_folder = fs::temp_directory_path() / ("aur_html_headless_" + std::to_string(::getpid()));
    fs::create_directories(m_folder);
  }
  void TearDown() override
  {
    // With an error_code, remove_all reports a failed clean-up there instead of throwing out of
    // TearDown.
    std::error_code error;
    fs::remove_all(m_folder, error);
  }
  // Fills a file with bytes counting up from 0 and wrapping after 255, so the content is no real
  // image whatever the name says. A size of 0 still creates the file. The stream closes on return,
  // so the caller finds the data complete.
  std::wstring Write(const std::string &name, size_t size)
  {
    std::ofstream out(m_folder / name, std::ios::binary);
    for (size_t i = 0; i < size; ++i)
      out.put(static_cast<char>(i));
    return aur::Utf8ToWide((m_folder / name).string());
  }
  // A top-level window for a control to live in.
  static HWND MakeTop()
  {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"HtmlHeadlessTop";
    // The result is not checked: a later test in the same process finds the class already
    // registered, and CreateWindowExW then uses that registration.
    RegisterClassExW(&wc);
    return CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                           nullptr);
  }
  fs::path m_folder;
};

TEST_F(HtmlHeadless, WithoutTheEngineTheControlAnswersAsWithoutABrowser)
{
  EXPECT_FALSE(aur::html::CHtmlEngineView::EngineAvailable()) << "AUR_HEADLESS=1 in tests";
  HWND top = MakeTop();
  CAurHTML html;
  // Create gives a window even with no engine, so the calls below meet a live control that merely
  // lacks a browser.
  ASSERT_NE(html.Create(top), nullptr);
  EXPECT_FALSE(html.HasBrowser());
  EXPECT_FALSE(html.IsReady());
  EXPECT_FALSE(html.IsSilent());
  // Text waits as pending while no document is ready, and comes back quoted.
  html.SetHtml(L"<p class=note>kept</p>");
  aur::tstring text;
  html.GetHtml(text);
  EXPECT_EQ(text, L"<p class=\"note\">kept</p>");
  EXPECT_EQ(html.ExecCommand(52, 0, nullptr, nullptr), E_FAIL);
  EXPECT_EQ(html.SelectAll(), E_FAIL);
  EXPECT_FALSE(html.IsBold());
  EXPECT_FALSE(html.CanPaste());
  EXPECT_EQ(html.GetBlockFormat(), L"");
  std::vector<aur::tstring> formats{L"stale"};
  EXPECT_FALSE(html.GetBlockFormats(formats));
  EXPECT_TRUE(formats.empty()) << "emptied also when the command fails";
  html.SetDesignMode(true);
  EXPECT_FALSE(html.IsDesignMode()) << "no document: the flag stays";
  html.FindNext(L"x");
  EXPECT_EQ(html.CountHighlights(), 0);
  // The location changes without a browser to navigate.
  EXPECT_TRUE(html.GetUrl().Set(L"about:other"));
  // Set answers whether the value changed, so the same address a second time gives false.
  EXPECT_FALSE(html.GetUrl().Set(L"about:other"));
  html.GetUrl().SetResource(101);
  EXPECT_EQ(html.GetUrl().Value(), L"res://" + aur::tstring(aur::GetModulePath().c_str()) + L"/101");
  html.DestroyWindow();
  DestroyWindow(top);
}

TEST_F(HtmlHeadless, ReadBackQuotesUnquotedClassValuesAlsoInLongTags)
{
  HWND top = MakeTop();
  CAurHTML html;
  ASSERT_NE(html.Create(top), nullptr);
  // An image inlined at the largest size taken makes a tag of some 44,000 characters.
  const std::wstring data(43692, L'A');
  // 43,692 is the base64 length of 32,767 bytes: 10,923 groups of up to three bytes, four
  // characters each.
  const std::wstring image = L"<img src=\"data:image/png;base64," + data + L"\"></img>";
  struct Case
  {
    std::wstring given;
    std::wstring read;
  };
  // At most one value is quoted per tag, the last unquoted one: with class=a and class=c only c
  // gets quotes, while a does when the later value already has them. The value runs up to a space
  // or the closing bracket, so a newline directly behind it ends up inside the quotes; a newline
  // further on leaves the tag as it was. So does a missing element name or closing bracket.
  const Case cases[] = {
      {L"<P class=note>x</P><DIV class=\"kept\">y</DIV>",
       L"<P class=\"note\">x</P><DIV class=\"kept\">y</DIV>"},
      {L"<p class=a title=b class=c>", L"<p class=a title=b class=\"c\">"},
      {L"<p class=a class=\"b\">", L"<p class=\"a\" class=\"b\">"},
      {L"<p class=a\n>", L"<p class=\"a\n\">"},
      {L"<p class=a b\n>", L"<p class=a b\n>"},
      {L"<p class=a>x<i class=b>y</i>", L"<p class=\"a\">x<i class=\"b\">y</i>"},
      {L"<class=a>", L"<class=a>"},
      {L"<p class=a", L"<p class=a"},
      {image, image},
      {L"<p class=note>" + image + L"<img class=pic src=\"" + data + L"\">",
       L"<p class=\"note\">" + image + L"<img class=\"pic\" src=\"" + data + L"\">"},
      {L"<img src=\"" + data + L"\" class=pic>", L"<img src=\"" + data + L"\" class=\"pic\">"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(aur::WideToUtf8String(c.given.substr(0, 60)));
    html.SetHtml(c.given);
    aur::tstring text;
    html.GetHtml(text);
    // Compared with == because EXPECT_EQ would print both strings whole on a failure, tens of
    // thousands of characters in the image cases.
    EXPECT_TRUE(text == c.read) << aur::WideToUtf8String(text.substr(0, 200));
  }
  html.DestroyWindow();
  DestroyWindow(top);
}

TEST_F(HtmlHeadless, TheEditorIsMadeByTheFactoryAndKeepsItsText)
{
  CAurWindow *made = GetCtrlFactory()->CreateControl("CAurHTMLEditor");
  auto *editor = dynamic_cast<CAurHTMLEditor *>(made);
  ASSERT_NE(editor, nullptr);
  editor->SetHtml(L"<p>text</p>");
  EXPECT_EQ(editor->GetHtml(), L"<p>text</p>") << "no window: the member keeps the text";
  editor->Destroy();
  CAurWindow *html = GetCtrlFactory()->CreateControl("CAurHTML");
  EXPECT_NE(dynamic_cast<CAurHTML *>(html), nullptr);
  // EXPECT lets the test go on after a null, hence the check before Destroy.
  if (html)
    html->Destroy();
}

TEST_F(HtmlHeadless, ImageTagsOnlyForSmallFilesOfTheFourTypes)
{
  struct Case
  {
    std::string name;
    size_t size;
    const wchar_t *mime; // null: refused
  };
  // The type comes from what follows the last dot, in lower case only: h.old.png passes, e.JPG and
  // "k.png." don't. 32,767 bytes is the largest size taken, and one more is refused.
  const Case cases[] = {
      {"a.png", 2000, L"image/png"}, {"b.gif", 0, L"image/gif"},      {"c.jpeg", 10, L"image/jpeg"},
      {"d.jpg", 10, L"image/jpeg"},  {"e.JPG", 10, nullptr},          {"f.PNG", 10, nullptr},
      {"g.bmp", 10, nullptr},        {"h.old.png", 10, L"image/png"}, {"i.png", 32767, L"image/png"},
      {"j.png", 32768, nullptr},     {"k.png.", 10, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring path = Write(c.name, c.size);
    aur::tstring html = L"<p>";
    const bool made = CAurHTML::MakeImageTag(path, html);
    EXPECT_EQ(made, c.mime != nullptr);
    if (c.mime) {
      // rfind from position 0 can match only at the start, so this also shows that the tag goes
      // behind the text already in the string.
      EXPECT_EQ(html.rfind(L"<p><img src=\"data:" + std::wstring(c.mime) + L";base64,", 0), 0u)
          << aur::WideToUtf8String(html);
      EXPECT_EQ(html.substr(html.size() - 8), L"\"></img>");
    } else {
      EXPECT_EQ(html, L"<p>") << "left as it was";
    }
  }
  aur::tstring mime = L"untouched";
  // The extension is a good one, so it is the absent file that makes this fail.
  EXPECT_FALSE(CAurHTML::GetImageMimeType(aur::Utf8ToWide((m_folder / "missing.png").string()), mime));
  EXPECT_EQ(mime, L"untouched");
  aur::tstring html;
  // Three bytes fill one base64 group exactly, so R0lG needs no padding.
  ASSERT_TRUE(CAurHTML::AppendImageTag({'G', 'I', 'F'}, L"image/gif", html));
  EXPECT_EQ(html, L"<img src=\"data:image/gif;base64,R0lG\"></img>");
  // The string is emptied within the call because the function appends; otherwise the first tag
  // would still stand in front.
  ASSERT_TRUE(CAurHTML::AppendImageTag({}, L"image/gif", html = L""));
  EXPECT_EQ(html, L"<img src=\"data:image/gif;base64,\"></img>") << "an empty file gives an empty data part";
}

TEST_F(HtmlHeadless, NavigationArgumentsAndCommandNames)
{
  CAurHTML html;
  struct Case
  {
    const wchar_t *url;
    bool resource;
    bool external;
  };
  // The scheme is matched regardless of case, and about: counts as neither resource nor external.
  const Case cases[] = {
      {L"RES://prog/1", true, false},
      {L"https://example.invalid/", false, true},
      {L"about:blank", false, false},
      {L"file:///tmp/x.html", false, true},
  };
  for (const Case &c : cases) {
    CAurHTML::CNavigateEventArgs args(&html, c.url);
    EXPECT_EQ(args.IsResource(), c.resource) << aur::WideToUtf8String(c.url);
    EXPECT_EQ(args.IsExternal(), c.external) << aur::WideToUtf8String(c.url);
    EXPECT_TRUE(args.cancel) << "refused unless a handler allows it";
  }
  // A new window only for a user's click, and only from the control.
  CAurHTML::CNavigateEventArgs scripted(&html, L"https://example.invalid/");
  // Here the control is present but userGesture stays as constructed; the next object has the
  // gesture and no control, so each lacks just one condition.
  EXPECT_FALSE(scripted.OpenInNewWindow());
  CAurHTML::CNavigateEventArgs noControl(nullptr, L"https://example.invalid/");
  noControl.userGesture = true;
  EXPECT_FALSE(noControl.OpenInNewWindow());

  EXPECT_EQ(CAurHTML::GetCommandName(2187), L"Outdent");
  EXPECT_EQ(CAurHTML::GetCommandName(2184), L"InsertOrderedList");
  // An unknown number gives an empty name.
  EXPECT_EQ(CAurHTML::GetCommandName(12345), L"");
}

} // namespace

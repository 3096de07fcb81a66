// Editing in the HTML control under an X server of the test's own: design mode across loads,
// every editing command on a table of documents, undo and redo, Ctrl+B and typing through
// real keys, search with wrap and highlight marks, file drops and the shared clipboard.
#include "framework/text.h"
#include "platform/display/x_clipboard.h"
#include "platform/user/clipboard_share.h"
#include "tests/support/child_process.h"
#include "ui/rich/tests/html_test_support.h"

#include <atomic>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using aur::test::CHtmlDesktopTest;

// Fixture that starts each test with a created control. Tests change the document through the
// control's commands or real keys, then compare what GetHtml returns with what page scripts see in
// the live document.
class HtmlEditing : public CHtmlDesktopTest
{
protected:
  void SetUp() override
  {
    CHtmlDesktopTest::SetUp();
    // A fatal failure or skip in the base SetUp only returns from that function, so it has to be
    // checked here before a control is created on a desktop that may not exist.
    if (IsSkipped() || HasFatalFailure())
      return;
    CreateHtml();
  }

  std::wstring Html()
  {
    aur::tstring html;
    m_html.GetHtml(html);
    return html;
  }

  // Selects the text of the element with the id.
  void Select(const std::string &id)
  {
    // Replaces whatever was selected and answers true only when the new selection holds text. A
    // failure here ends this helper alone, and the calling test goes on.
    ASSERT_EQ(
        Script("(function(){var e=document.getElementById('" + id +
               "');var r=document.createRange();r.selectNodeContents(e);"
               "var s=getSelection();s.removeAllRanges();s.addRange(r);return s.toString().length>0;})()"),
        "true");
  }

  std::string Selected() { return Script("getSelection().toString()"); }

  // Which mark holds the selection (-1 when none does).
  int MarkOfSelection()
  {
    // The selection usually starts in a text node, so its parent element is compared with the
    // marks. All marks share one id, which is why they are fetched as a list; indexOf gives -1 for
    // an element that is no mark.
    return std::atoi(
        Script(
            "(function(){var s=getSelection();if(!s.rangeCount)return -1;"
            "var e=s.getRangeAt(0).startContainer;e=e.nodeType==3?e.parentElement:e;"
            "return Array.prototype.indexOf.call(document.querySelectorAll('span#aur_html_hilite'),e);})()")
            .c_str());
  }

  // Offset of the selection's start in the body's text.
  int SelectionOffset()
  {
    // Measures the text from the start of the body to the selection. Neighbouring paragraphs count
    // without a separator: after a first paragraph of 28 characters the second one starts at 28.
    return std::atoi(
        Script("(function(){var s=getSelection();if(!s.rangeCount)return -1;var r=document.createRange();"
               "r.setStart(document.body,0);r.setEnd(s.getRangeAt(0).startContainer,"
               "s.getRangeAt(0).startOffset);return r.toString().length;})()")
            .c_str());
  }

  bool Contains(const std::wstring &needle) { return Html().find(needle) != std::wstring::npos; }

  fs::path Folder()
  {
    // Made on demand under a name with the process id. TearDown asks for it as well, so a test
    // that wrote no file creates the folder just to remove it.
    const fs::path folder = fs::temp_directory_path() / ("aur_html_edit_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    return folder;
  }

  void TearDown() override
  {
    CHtmlDesktopTest::TearDown();
    std::error_code error;
    fs::remove_all(Folder(), error);
  }
};

TEST_F(HtmlEditing, DesignModeHoldsAcrossLoadsAndBoldGoesOnAndOff)
{
  m_html.SetDesignMode(true);
  EXPECT_TRUE(m_html.IsDesignMode());
  // Design mode was set on the previous document. The page's own property is read after each of
  // two loads to show that the control applies it again every time.
  LoadHtml(L"<p>plain <span id=w>words</span> here</p>");
  EXPECT_EQ(Script("document.designMode"), "on") << "design mode again after the load";
  LoadHtml(L"<p>other <span id=w>words</span></p>");
  EXPECT_EQ(Script("document.designMode"), "on");

  Select("w");
  EXPECT_FALSE(m_html.IsBold());
  m_html.Bold();
  EXPECT_TRUE(m_html.IsBold());
  EXPECT_TRUE(Contains(L"<b>words</b>")) << aur::WideToUtf8String(Html());
  // The undo state follows the edit with some delay, so it is polled here and before Redo, while
  // the effect of Bold is checked at once.
  EXPECT_TRUE(RunUntil([&] { return m_html.CanUndo(); }));
  m_html.Undo();
  EXPECT_TRUE(RunUntil([&] { return !Contains(L"<b>"); })) << aur::WideToUtf8String(Html());
  EXPECT_TRUE(RunUntil([&] { return m_html.CanRedo(); }));
  m_html.Redo();
  EXPECT_TRUE(RunUntil([&] { return Contains(L"<b>words</b>"); }));

  m_html.SetDesignMode(false);
  EXPECT_EQ(Script("document.designMode"), "off");
}

TEST_F(HtmlEditing, EveryCommandOnATableOfDocuments)
{
  m_html.SetDesignMode(true);
  // One row of the table. Each document needs an element with the id t that holds text, because
  // the loop selects it before it runs the command.
  struct Case
  {
    const char *name;
    const wchar_t *html;
    std::function<void(CAurHTML &)> run;
    const wchar_t *expected; // in the HTML afterwards
    // Null skips this check. The string is looked for anywhere in the HTML, so it must not occur
    // for another reason.
    const wchar_t *vanished; // no longer in it
    // Left empty for commands that have no state to ask about afterwards.
    std::function<bool(CAurHTML &)> state;
  };
  // Some rows start from the opposite state: "left" begins right-aligned and "outdent" inside a
  // blockquote, so that there is something to remove. Justify takes 0 for left, 1 for right and 2
  // for centre, and 3 must leave the paragraph untouched. "formatted" has no vanished text,
  // because "<p" would also match the "<pre" it expects.
  const Case cases[] = {
      {"italic", L"<p id=t>text</p>", [](CAurHTML &h) { h.Italic(); }, L"<i>text</i>", nullptr,
       [](CAurHTML &h) { return h.IsItalic(); }},
      {"superscript", L"<p id=t>text</p>", [](CAurHTML &h) { h.Superscript(); }, L"<sup>text</sup>", nullptr,
       nullptr},
      {"subscript", L"<p id=t>text</p>", [](CAurHTML &h) { h.Subscript(); }, L"<sub>text</sub>", nullptr,
       nullptr},
      {"ordered list", L"<p id=t>text</p>", [](CAurHTML &h) { h.InsertOrderedList(); }, L"<ol><li>", nullptr,
       [](CAurHTML &h) { return h.IsOrderedList(); }},
      {"unordered list", L"<p id=t>text</p>", [](CAurHTML &h) { h.InsertUnorderedList(); }, L"<ul><li>",
       nullptr, [](CAurHTML &h) { return h.IsUnorderedList(); }},
      {"indent", L"<p id=t>text</p>", [](CAurHTML &h) { h.Indent(); }, L"<blockquote", nullptr, nullptr},
      {"outdent", L"<blockquote style=\"margin: 0 0 0 40px;\"><p id=t>text</p></blockquote>",
       [](CAurHTML &h) { h.Outdent(); }, L"text", L"<blockquote", nullptr},
      {"centre", L"<p id=t>text</p>", [](CAurHTML &h) { h.Justify(2); }, L"text-align: center", nullptr,
       [](CAurHTML &h) { return h.IsJustifyCenter(); }},
      {"right", L"<p id=t>text</p>", [](CAurHTML &h) { h.Justify(1); }, L"text-align: right", nullptr,
       [](CAurHTML &h) { return h.IsJustifyRight(); }},
      {"left", L"<p id=t style=\"text-align: right;\">text</p>", [](CAurHTML &h) { h.Justify(0); }, L"text",
       L"right", [](CAurHTML &h) { return h.IsJustifyLeft(); }},
      {"no such justification", L"<p id=t>text</p>", [](CAurHTML &h) { h.Justify(3); },
       L"<p id=\"t\">text</p>", L"text-align", nullptr},
      {"remove format", L"<p><b id=t>text</b></p>", [](CAurHTML &h) { EXPECT_EQ(h.RemoveFormat(), S_OK); },
       L"text", L"<b id", nullptr},
      {"rule", L"<p id=t>text</p>", [](CAurHTML &h) { EXPECT_EQ(h.InsertHorizontalRule(), S_OK); }, L"<hr",
       nullptr, nullptr},
      {"delete", L"<p>keep <span id=t>gone</span></p>", [](CAurHTML &h) { EXPECT_EQ(h.Delete(), S_OK); },
       L"keep", L"gone", nullptr},
      {"font size", L"<p id=t>text</p>", [](CAurHTML &h) { EXPECT_EQ(h.SetFontSize(5), S_OK); },
       L"<font size=\"5\">text</font>", nullptr, nullptr},
      {"font size as text", L"<p id=t>text</p>", [](CAurHTML &h) { EXPECT_EQ(h.SetFontSize(L"2"), S_OK); },
       L"<font size=\"2\">text</font>", nullptr, nullptr},
      {"fore colour", L"<p id=t>text</p>",
       [](CAurHTML &h) { EXPECT_EQ(h.SetForeColor(RGB(255, 0, 0)), S_OK); }, L"color=\"#ff0000\"", nullptr,
       nullptr},
      {"back colour", L"<p id=t>text</p>",
       [](CAurHTML &h) { EXPECT_EQ(h.SetBackColor(RGB(0, 0, 255)), S_OK); },
       L"background-color: rgb(0, 0, 255)", nullptr, nullptr},
      {"heading", L"<p id=t>text</p>", [](CAurHTML &h) { EXPECT_EQ(h.SetBlockFormat(L"Heading 2"), S_OK); },
       L"<h2", L"<p", [](CAurHTML &h) { return h.GetBlockFormat() == L"Heading 2"; }},
      {"formatted", L"<p id=t>text</p>", [](CAurHTML &h) { EXPECT_EQ(h.SetBlockFormat(L"Formatted"), S_OK); },
       L"<pre", nullptr, [](CAurHTML &h) { return h.GetBlockFormat() == L"Formatted"; }},
  };
  for (const Case &c : cases) {
    // Adds the row's name to the failures below, which otherwise would all point at the same
    // lines.
    SCOPED_TRACE(c.name);
    // A fresh document for each row keeps one command's result away from the next. Design mode,
    // set once above, lasts through these loads.
    LoadHtml(c.html);
    Select("t");
    c.run(m_html);
    const std::wstring html = Html();
    EXPECT_NE(html.find(c.expected), std::wstring::npos) << aur::WideToUtf8String(html);
    if (c.vanished) {
      EXPECT_EQ(html.find(c.vanished), std::wstring::npos) << aur::WideToUtf8String(html);
    }
    if (c.state) {
      EXPECT_TRUE(c.state(m_html));
    }
  }
}

TEST_F(HtmlEditing, QueriesAndTypedResults)
{
  m_html.SetDesignMode(true);
  LoadHtml(L"<p id=t>text</p>");
  Select("t");
  // The stale entry must be gone afterwards: the first element is "Normal", so the call replaces
  // the list and does not append to it.
  std::vector<aur::tstring> formats{L"stale"};
  ASSERT_TRUE(m_html.GetBlockFormats(formats));
  EXPECT_EQ(formats.front(), L"Normal");
  EXPECT_NE(std::find(formats.begin(), formats.end(), L"Heading 1"), formats.end());
  EXPECT_EQ(m_html.GetBlockFormat(), L"Normal");
  EXPECT_EQ(m_html.SetBlockFormat(L"No such format"), E_INVALIDARG);
  // A command whose answer is a number read as text.
  aur::tstring text = L"stale";
  // Reading the number as text fails and also clears the output, so a caller cannot take an old
  // value for the answer. The same command read as an integer succeeds below.
  EXPECT_EQ(m_html.ExecGetString(19, text), E_UNEXPECTED);
  EXPECT_EQ(text, L"");
  int size = 0;
  EXPECT_EQ(m_html.ExecGetInt(19, size), S_OK);
  EXPECT_EQ(size, 3) << "the document's default font size";
  // Ids outside the name table answer false or empty.
  EXPECT_FALSE(m_html.QueryCommandState(2230));
  EXPECT_EQ(m_html.QueryCommandValue(2230), L"");
  EXPECT_EQ(CAurHTML::GetCommandName(2230), L"");
  EXPECT_EQ(CAurHTML::GetCommandName(52), L"Bold");
  EXPECT_EQ(m_html.SelectAll(), S_OK);
  // Both states depend on the selection just made and reach the control later, so they are polled.
  EXPECT_TRUE(RunUntil([&] { return m_html.CanCopy() && m_html.CanCut(); }));
}

TEST_F(HtmlEditing, CtrlBAndTypingThroughRealKeys)
{
  m_html.SetDesignMode(true);
  LoadHtml(L"<body style='margin:0'><p id=t style='font-size:30px'>abc</p></body>");
  ASSERT_NE(Shown(m_top), 0u);
  // A click into the text gives the control the focus; the keys then reach the document.
  ASSERT_TRUE(Xdotool({"mousemove", "--sync", "60", "70", "click", "1"}));
  // The keys sent below go to the focused window, so the click must have taken effect before the
  // first of them.
  ASSERT_TRUE(RunUntil([&] { return GetFocus() == m_html.GetHwnd(); }));
  // The click's caret first, so that it does not land on the selection made next.
  ASSERT_TRUE(RunUntil([&] { return Script("getSelection().rangeCount") == "1"; }));
  Select("t");
  EXPECT_FALSE(m_html.IsBold());
  ASSERT_TRUE(Xdotool({"key", "ctrl+b"}));
  EXPECT_TRUE(RunUntil([&] { return m_html.IsBold(); })) << aur::WideToUtf8String(Html());
  EXPECT_TRUE(Contains(L"<b>abc</b>"));
  // Collapses the selection to the end of the line. Without it the typed letters would replace the
  // selected "abc" instead of following it.
  ASSERT_TRUE(Xdotool({"key", "End"}));
  ASSERT_TRUE(Xdotool({"type", "xyz"}));
  EXPECT_TRUE(RunUntil([&] { return Script("document.getElementById('t').textContent") == "abcxyz"; }))
      << Script("document.body.innerHTML");
  ASSERT_TRUE(Xdotool({"key", "BackSpace"}));
  EXPECT_TRUE(RunUntil([&] { return Script("document.getElementById('t').textContent") == "abcxy"; }));
  UpdateWindow(m_html.GetHwnd());
}

// Typed text replaces the character after the caret while overwrite is on, but not a
// paragraph's end; the Insert key and the command toggle it, and the command state tells.
TEST_F(HtmlEditing, OverwriteModeThroughTheInsertKeyAndTheCommand)
{
  m_html.SetDesignMode(true);
  LoadHtml(L"<body style='margin:0'><p id=t style='font-size:30px'>abcd</p><p id=u>next</p></body>");
  ASSERT_NE(Shown(m_top), 0u);
  ASSERT_TRUE(Xdotool({"mousemove", "--sync", "60", "70", "click", "1"}));
  ASSERT_TRUE(RunUntil([&] { return GetFocus() == m_html.GetHwnd(); }));
  ASSERT_TRUE(RunUntil([&] { return Script("getSelection().rangeCount") == "1"; }));
  auto text = [&] { return Script("document.getElementById('t').textContent"); };
  // Puts the caret between "a" and "b". The test places it by script because the exact spot of a
  // click depends on the font.
  Script("getSelection().collapse(document.getElementById('t').firstChild,1)");
  EXPECT_FALSE(m_html.QueryCommandState(2314));
  // Still inserting: the X pushes "bcd" along. The caret then stands after the X, where
  // overwriting starts.
  ASSERT_TRUE(Xdotool({"type", "X"}));
  EXPECT_TRUE(RunUntil([&] { return text() == "aXbcd"; })) << text();

  ASSERT_TRUE(Xdotool({"key", "Insert"}));
  EXPECT_TRUE(RunUntil([&] { return m_html.QueryCommandState(2314); }));
  ASSERT_TRUE(Xdotool({"type", "YZWV"}));
  // Y, Z and W replace b, c and d. Nothing is left for V to replace, so it is added at the end and
  // does not join the next paragraph.
  EXPECT_TRUE(RunUntil([&] { return text() == "aXYZWV"; })) << text();
  EXPECT_EQ(Script("document.getElementById('u').textContent"), "next") << "the paragraph end is kept";
  m_html.Undo();
  // Asks just for a change, since how much of the typing one undo takes back is left open. The
  // single Redo must then bring all of it back.
  EXPECT_TRUE(RunUntil([&] { return text() != "aXYZWV"; }));
  m_html.Redo();
  EXPECT_TRUE(RunUntil([&] { return text() == "aXYZWV"; })) << text();

  EXPECT_EQ(m_html.ToggleOverwrite(), S_OK);
  EXPECT_FALSE(m_html.QueryCommandState(2314));
  // Moves the caret to the start of the paragraph. Inserting there keeps every character, while
  // overwriting would have lost the "a".
  Script("getSelection().collapse(document.getElementById('t'),0)");
  ASSERT_TRUE(Xdotool({"type", "Q"}));
  EXPECT_TRUE(RunUntil([&] { return text() == "QaXYZWV"; })) << text();
  // Switched on again so that the load below has something to reset.
  EXPECT_EQ(m_html.ToggleOverwrite(), S_OK);
  EXPECT_TRUE(m_html.QueryCommandState(2314));
  // A new document starts inserting.
  LoadHtml(L"<p>fresh</p>");
  EXPECT_FALSE(m_html.QueryCommandState(2314));
}

// Each step starts from the selection the previous one left, so the steps cannot be reordered
// without working out new offsets. The matches for "alpha" lie at 0, 11, 23 and 34.
TEST_F(HtmlEditing, SearchStepsWrapsAndMarksEveryMatch)
{
  LoadHtml(L"<p>alpha beta alpha gamma ALPHA</p><p>delta alpha</p>");
  // The first search marks every match from the start and selects the first one.
  m_html.FindNext(L"alpha");
  // The capitals count too, so the search ignores case: three matches in the first paragraph and
  // one in the second.
  EXPECT_EQ(m_html.CountHighlights(), 4);
  EXPECT_EQ(SelectionOffset(), 0);
  EXPECT_EQ(MarkOfSelection(), 0);
  // The first search already selected offset 0, so the steps begin with the second match, and the
  // fourth one wraps round.
  const int offsets[] = {11, 23, 34, 0};
  for (int expected : offsets) {
    m_html.FindNext(L"alpha");
    EXPECT_EQ(SelectionOffset(), expected) << "steps on and wraps to the first";
  }
  m_html.FindPrevious(L"alpha");
  EXPECT_EQ(SelectionOffset(), 34) << "backward from the first wraps to the last";
  m_html.FindPrevious(L"alpha");
  EXPECT_EQ(SelectionOffset(), 23);
  EXPECT_EQ(m_html.CountHighlights(), 4) << "the same text marks nothing again";

  // A text that does not occur: the old marks go, the selection stays.
  m_html.FindNext(L"zzz");
  EXPECT_EQ(m_html.CountHighlights(), 0);
  EXPECT_EQ(SelectionOffset(), 23);
  // The selection is checked by its text as well as its offset, because removing the old marks
  // rebuilds the nodes it lies in.
  EXPECT_EQ(Selected(), "ALPHA");

  // The empty text removes every mark and forgets the text.
  m_html.FindNext(L"beta");
  // Marks cover the matches from the selection onward. The selection is at 23 and "beta" at 6, so
  // nothing is marked, but the search wraps and selects it.
  EXPECT_EQ(m_html.CountHighlights(), 0) << "the only match lies before the selection";
  EXPECT_EQ(SelectionOffset(), 6) << "yet the search finds it";
  m_html.FindNext(L"delta");
  // The selection now stands at 6 and "delta" begins at 28, so this match lies ahead and gets its
  // mark.
  EXPECT_EQ(m_html.CountHighlights(), 1);
  EXPECT_EQ(SelectionOffset(), 28);
  m_html.FindNext(L"");
  EXPECT_EQ(m_html.CountHighlights(), 0);
  // The marks are wrapped around document text, so taking them away has to leave that text in
  // place. The two paragraphs join without a space in textContent.
  EXPECT_EQ(Script("document.body.textContent"), "alpha beta alpha gamma ALPHAdelta alpha")
      << "the marks took nothing with them";
}

TEST_F(HtmlEditing, MarksStartAtTheSelectionAndNeverReachTheSavedText)
{
  m_html.SetDesignMode(true);
  LoadHtml(L"<p>one <span id=s>two</span> one two one</p>");
  Select("s");
  m_html.FindNext(L"one");
  // The matches start at 0, 8 and 16 and the selection at 4, so the last two are marked.
  EXPECT_EQ(m_html.CountHighlights(), 2) << "matches before the selection are not marked";
  const std::wstring html = Html();
  EXPECT_EQ(html.find(L"aur_html_hilite"), std::wstring::npos) << aur::WideToUtf8String(html);
  // Counted again after the read, to show that GetHtml leaves the marks out of its result without
  // removing them from the document.
  EXPECT_EQ(m_html.CountHighlights(), 2) << "the document itself keeps them";
  // A new document: the current text is found again from the start, not marked.
  LoadHtml(L"<p>x one y</p>");
  // The new search follows the load's events, so the selection may appear after LoadHtml has
  // returned.
  EXPECT_TRUE(RunUntil([&] { return Selected() == "one"; }));
  EXPECT_EQ(m_html.CountHighlights(), 0);
}

TEST_F(HtmlEditing, ANewDocumentSearchesAgainFromItsStart)
{
  LoadHtml(L"<p>one two one</p>");
  m_html.FindNext(L"one");
  m_html.FindNext(L"one");
  ASSERT_EQ(SelectionOffset(), 8);
  m_html.FindPrevious(L"one");
  // Ends on a backward search at offset 0. If the new document carried on from there, it would not
  // begin with its own first match.
  ASSERT_EQ(SelectionOffset(), 0) << "the last match lies at the start";
  struct Reports
  {
    int count = 0;
    void OnReport(const CAurHTML::CNavigateEventArgs &) { ++count; }
  } reports;
  // Subscribed after the first document, so that the count belongs to the second. Both events feed
  // one counter because each of them moves the search on.
  m_html.NavigateComplete.Add(aur::MakeEventHandler(&reports, &Reports::OnReport));
  m_html.DocumentComplete.Add(aur::MakeEventHandler(&reports, &Reports::OnReport));
  LoadHtml(L"<p>one one one one</p>");
  // Lets late reports arrive, so that the count and the selection are read when neither changes
  // any more.
  Settle(300);
  ASSERT_GE(reports.count, 1);
  // The first report of the new document selects its first occurrence, each further one the
  // next.
  EXPECT_EQ(SelectionOffset(), 4 * (reports.count - 1)) << reports.count << " reports";
}

TEST_F(HtmlEditing, FileDropsInlineSmallImagesInDesignModeOnly)
{
  const fs::path folder = Folder();
  // Fills the file with a byte pattern that is no real PNG. The image is inserted all the same, so
  // its name and size decide and not its content.
  auto write = [&](const std::string &name, size_t size) {
    std::ofstream out(folder / name, std::ios::binary);
    for (size_t i = 0; i < size; ++i)
      out.put(static_cast<char>(i * 7));
    return aur::Utf8ToWide((folder / name).string());
  };
  const std::wstring small = write("small.png", 2000);
  const std::wstring big = write("big.png", 40000);
  const std::wstring text = write("notes.txt", 10);
  LoadHtml(L"<p id=t>drop here</p>");

  CAurHTML::CFileDrag drag;
  drag.files = {small, big};
  // A preset that the control would overwrite if it took the drag, so an unchanged value means it
  // was ignored.
  drag.effect = 7;
  // The message carries a pointer to the local structure. That works because SendMessageW returns
  // only after the window has handled it, and the answer can be read from the structure at once.
  SendMessageW(m_html.GetHwnd(), WM_AUR_HTML_FILE_DRAG, 0, reinterpret_cast<LPARAM>(&drag));
  EXPECT_EQ(drag.effect, 7u) << "outside design mode the drag is not taken";
  drag.stage = CAurHTML::CFileDrag::kDrop;
  SendMessageW(m_html.GetHwnd(), WM_AUR_HTML_FILE_DRAG, 0, reinterpret_cast<LPARAM>(&drag));
  EXPECT_EQ(Html().find(L"<img"), std::wstring::npos);

  m_html.SetDesignMode(true);
  Select("t");
  drag.stage = CAurHTML::CFileDrag::kEnter;
  drag.files = {text};
  SendMessageW(m_html.GetHwnd(), WM_AUR_HTML_FILE_DRAG, 0, reinterpret_cast<LPARAM>(&drag));
  EXPECT_EQ(drag.effect, 1u) << "any file shows the copy effect";
  drag.stage = CAurHTML::CFileDrag::kDrop;
  // Of the three files just one may be inserted: the text file is no image, and the big one has
  // 40000 bytes against 2000 for the small one.
  drag.files = {text, small, big};
  SendMessageW(m_html.GetHwnd(), WM_AUR_HTML_FILE_DRAG, 0, reinterpret_cast<LPARAM>(&drag));
  const std::wstring html = Html();
  const size_t image = html.find(L"<img src=\"data:image/png;base64,");
  ASSERT_NE(image, std::wstring::npos) << aur::WideToUtf8String(html);
  // Searches on from just past the first image, so any further image tag would be found.
  EXPECT_EQ(html.find(L"<img", image + 1), std::wstring::npos) << "only the small image";
  EXPECT_EQ(html.find(L"drop here"), std::wstring::npos) << "the image replaced the selection";
}

// Another X client drops an image file and a text file on the control's window: only in design
// mode is the image inserted, as an inline PNG.
TEST_F(HtmlEditing, AnImageFileDroppedByAnotherProgramIsInsertedInDesignMode)
{
  // The space in the name must be written as %20 in the list of URIs, so the drop succeeds only if
  // the control decodes it.
  const fs::path image = Folder() / "dropped image.png";
  {
    std::ofstream out(image, std::ios::binary);
    for (size_t i = 0; i < 500; ++i)
      out.put(static_cast<char>(i * 3));
  }
  // The list has one URI per line, each ended by carriage return and line feed. The second names a
  // text file that does not exist and must not get in the image's way.
  const std::string uris =
      "file://" + Folder().string() + "/dropped%20image.png\r\nfile:///nowhere/notes.txt\r\n";
  LoadHtml(L"<p id=t>drop here</p>");
  const Window xid = Shown(m_top);
  ASSERT_NE(0u, xid);
  auto drop = [&] {
    std::atomic<bool> done{false};
    aur::test::ChildResult result;
    // RunChild blocks until the peer has ended, while the peer waits for the control's answers.
    // The child therefore runs on another thread, and this one keeps handling messages in
    // RunUntil.
    std::thread peer([&] {
      result = aur::test::RunChild({AUR_XDND_PEER, "source", std::to_string(xid), "150", "150", uris, "text"},
                                   {}, std::chrono::seconds(20));
      done = true;
    });
    // Longer than the 20 seconds given to the child, so a peer that hangs is ended by its own
    // limit first.
    EXPECT_TRUE(RunUntil([&] { return done.load(); }, std::chrono::seconds(30)));
    // The result may be read only after the join. It also has to run when the wait above fails,
    // since destroying a running thread object would end the process.
    peer.join();
    return result.out;
  };
  std::string out = drop();
  // Outside design mode the control leaves the effect as offered and inserts nothing.
  EXPECT_NE(out.find("finished"), std::string::npos) << out;
  EXPECT_EQ(Html().find(L"<img"), std::wstring::npos);

  m_html.SetDesignMode(true);
  Select("t");
  out = drop();
  // This line comes from the peer's output: the control accepted the drag and named the copy
  // action.
  EXPECT_NE(out.find("status 1 XdndActionCopy"), std::string::npos) << out;
  EXPECT_TRUE(RunUntil([&] { return Contains(L"<img src=\"data:image/png;base64,"); }))
      << aur::WideToUtf8String(Html());
  EXPECT_EQ(Html().find(L"drop here"), std::wstring::npos) << "the image replaced the selection";
}

TEST_F(HtmlEditing, TheLargestImageTakenReadsBack)
{
  const fs::path path = Folder() / "largest.png";
  {
    std::ofstream out(path, std::ios::binary);
    // 32767 bytes make 10922 full groups of three and one byte over. That gives 10923 groups of
    // four characters, or 43692 in base64.
    for (size_t i = 0; i < 32767; ++i)
      out.put(static_cast<char>(i * 13));
  }
  m_html.SetDesignMode(true);
  LoadHtml(L"<p id=t class=note>replace me</p>");
  Select("t");
  m_html.InsertImageFile(aur::Utf8ToWide(path.string()));
  const std::wstring html = Html();
  const size_t image = html.find(L"<img src=\"data:image/png;base64,");
  ASSERT_NE(image, std::wstring::npos) << aur::WideToUtf8String(html.substr(0, 200));
  // The tag up to and including the opening quote has 10 characters, so the search starts inside
  // the value and finds its closing quote.
  const size_t end = html.find(L'"', image + 10);
  ASSERT_NE(end, std::wstring::npos);
  // The searched prefix, from the tag through "base64,", is 32 characters long. What remains up to
  // the quote is the encoded file alone.
  EXPECT_EQ(end - (image + 32), 43692u) << "the whole file as base64";
  EXPECT_NE(html.find(L"class=\"note\""), std::wstring::npos);
}

TEST_F(HtmlEditing, CopiedTextReachesTheWindowSystemClipboardAndBack)
{
  m_html.SetDesignMode(true);
  LoadHtml(L"<p id=t>shared words</p><p id=u>target</p>");
  Select("t");
  m_html.Copy();
  auto clipboard = [&] {
    std::wstring text;
    // Opening fails while another window holds the clipboard. The text is then empty, and the wait
    // below simply asks again.
    if (OpenClipboard(m_html.GetHwnd())) {
      if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (auto *chars = static_cast<const wchar_t *>(GlobalLock(data))) {
          // Copied while the block is locked. The handle still belongs to the clipboard, so it is
          // unlocked but not freed.
          text = chars;
          GlobalUnlock(data);
        }
      }
      CloseClipboard();
    }
    return text;
  };
  EXPECT_TRUE(RunUntil([&] { return clipboard() == L"shared words"; })) << aur::WideToUtf8String(clipboard());

  // Text another window put on the clipboard pastes into the document.
  const std::wstring other = L"from an edit";
  // The clipboard needs movable memory, and the extra character holds the terminating zero that
  // readers of this format rely on.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (other.size() + 1) * sizeof(wchar_t));
  auto *chars = static_cast<wchar_t *>(GlobalLock(block));
  std::copy(other.c_str(), other.c_str() + other.size() + 1, chars);
  GlobalUnlock(block);
  ASSERT_TRUE(OpenClipboard(m_top));
  // Clears the old formats and makes m_top the owner, so it has to come between opening the
  // clipboard and setting the data.
  EmptyClipboard();
  // From here on the block belongs to the system, so the test does not free it.
  SetClipboardData(CF_UNICODETEXT, block);
  CloseClipboard();
  Select("u");
  m_html.Paste();
  EXPECT_TRUE(RunUntil([&] { return Script("document.getElementById('u').textContent") == "from an edit"; }))
      << Script("document.body.innerHTML");
}

// With the desktop's clipboard shared, copy, cut and paste in the control go through the
// program's one owner of the X selection: other clients read what was copied, and what they
// offer pastes.
class HtmlSharedClipboard : public HtmlEditing
{
protected:
  void SetUp() override
  {
    HtmlEditing::SetUp();
    // The base SetUp may have failed or skipped, and then there is no control or server to share a
    // clipboard with.
    if (IsSkipped() || HasFatalFailure())
      return;
    if (aur::test::FindProgram("xclip").empty())
      FAIL() << "xclip is not installed (scripts/setup installs it)";
    std::string error;
    m_share = aur::platform::display::CXClipboard::Open(m_server.DisplayName(), &error);
    ASSERT_TRUE(m_share) << error;
    // Installed for the whole process and not just for this control, which is why TearDown has to
    // take it out again.
    aur::platform::user::SetClipboardShare(m_share);
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Emptying the clipboard through the window API makes the share claim the X selection, so
    // every test starts with the program as its owner.
    EmptyClipboard();
    CloseClipboard();
    ASSERT_TRUE(RunUntil([&] { return m_share->OwnsSelection(); }));
    m_html.SetDesignMode(true);
  }

  void TearDown() override
  {
    // Withdrawn before the fixture drops its own pointer and the base tears down the rest, so the
    // next test does not find this share installed. It also runs after a SetUp that stopped early,
    // when m_share is still empty.
    aur::platform::user::SetClipboardShare(nullptr);
    m_share.reset();
    HtmlEditing::TearDown();
  }

  // What another client reads from the clipboard as the target; nullopt when it cannot.
  std::optional<std::string> XclipOut(const std::string &target = "UTF8_STRING")
  {
    const aur::test::ChildResult result =
        aur::test::RunChild({aur::test::FindProgram("xclip"), "-selection", "clipboard", "-o", "-t", target},
                            {}, std::chrono::seconds(10));
    // A nonzero exit means that nothing was offered for this target. Keeping it apart from an
    // empty text lets the checks print "(no answer)".
    if (result.exitCode != 0)
      return std::nullopt;
    return result.out;
  }

  // Another client takes the clipboard with the text; the program has heard of it once the
  // clipboard's sequence number moved.
  void XclipIn(const std::string &text)
  {
    // Taken before xclip starts. Read any later, it might already include the change, and the wait
    // below would never end in success.
    const DWORD before = GetClipboardSequenceNumber();
    const std::string file = ::testing::TempDir() + "html-xclip-" + std::to_string(getpid());
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << text;
    }
    // After reading the file, xclip stays in the background to serve the selection. Its output
    // goes to /dev/null so that this process does not hold the captured streams open, and exec
    // replaces the shell.
    const aur::test::ChildResult result = aur::test::RunChild(
        {"/bin/sh", "-c", "exec xclip -selection clipboard -i '" + file + "' >/dev/null 2>&1"}, {},
        std::chrono::seconds(10));
    unlink(file.c_str());
    ASSERT_EQ(0, result.exitCode) << result.err;
    ASSERT_TRUE(RunUntil([&] { return GetClipboardSequenceNumber() != before; }));
    // The program must have lost the selection, or a later paste could be served from its own data
    // and prove nothing about the other client.
    ASSERT_FALSE(m_share->OwnsSelection());
  }

  std::string Text(const std::string &id)
  {
    // The id goes in as a script literal with its quotes, where Select pastes it between quotes of
    // its own.
    return Script("document.getElementById(" + aur::html::JsStringLiteral(id) + ").textContent");
  }

  std::shared_ptr<aur::platform::display::CXClipboard> m_share;
};

TEST_F(HtmlSharedClipboard, CopyAndCutReachOtherClientsAndTheirTextPastes)
{
  LoadHtml(L"<p id=t>shared <b>bold</b> words</p><p id=c>cut me</p><p id=u>target</p>");
  Select("t");
  m_html.Copy();
  // Checked without waiting: the clipboard must belong to the program by the time Copy returns.
  EXPECT_TRUE(m_share->OwnsSelection());
  EXPECT_EQ("shared bold words", XclipOut().value_or("(no answer)"));
  // The same copy is offered in a second format, which keeps the markup that the plain text above
  // has lost.
  const std::string html = XclipOut("text/html").value_or("(no answer)");
  EXPECT_NE(html.find("<b>bold</b>"), std::string::npos) << html;

  Select("c");
  m_html.Cut();
  EXPECT_EQ("cut me", XclipOut().value_or("(no answer)"));
  // The clipboard was filled when Cut returned, but the removal from the document may come later
  // and is polled.
  EXPECT_TRUE(RunUntil([&] { return Text("c").empty(); })) << Script("document.body.innerHTML");
  EXPECT_TRUE(m_share->OwnsSelection());

  // The two last bytes are one accented letter in UTF-8, so the text passes both directions with a
  // character outside ASCII.
  XclipIn("from xclip \xC3\xA9");
  Select("u");
  m_html.Paste();
  EXPECT_TRUE(RunUntil([&] { return Text("u") == "from xclip \xC3\xA9"; }))
      << Script("document.body.innerHTML");
  // Pasting read the other client's text and took nothing from it.
  EXPECT_FALSE(m_share->OwnsSelection());
  EXPECT_EQ("from xclip \xC3\xA9", XclipOut().value_or("(no answer)"));
}

TEST_F(HtmlSharedClipboard, TheClipboardKeysUseTheSameClipboard)
{
  LoadHtml(L"<body style='margin:0'><p id=t style='font-size:30px'>keyed</p><p id=u>target</p></body>");
  ASSERT_NE(Shown(m_top), 0u);
  ASSERT_TRUE(Xdotool({"mousemove", "--sync", "60", "70", "click", "1"}));
  ASSERT_TRUE(RunUntil([&] { return GetFocus() == m_html.GetHwnd(); }));
  ASSERT_TRUE(RunUntil([&] { return Script("getSelection().rangeCount") == "1"; }));
  Select("t");
  ASSERT_TRUE(Xdotool({"key", "ctrl+c"}));
  // The key travels through the X server and the engine before the copy happens, so another
  // client's view is polled. An answer that is missing never equals the expected text.
  EXPECT_TRUE(RunUntil([&] { return XclipOut() == std::optional<std::string>("keyed"); }))
      << XclipOut().value_or("(no answer)");

  XclipIn("typed elsewhere");
  Select("u");
  ASSERT_TRUE(Xdotool({"key", "shift+Insert"}));
  EXPECT_TRUE(RunUntil([&] { return Text("u") == "typed elsewhere"; })) << Script("document.body.innerHTML");
}

TEST_F(HtmlSharedClipboard, CutOutsideEditingTakesNothing)
{
  // SetUp switched design mode on, so it has to go off again for a page that can only be read.
  m_html.SetDesignMode(false);
  LoadHtml(L"<p id=t>read only</p>");
  // Gives the clipboard to another client first. A cut that copied anyway would replace "kept",
  // and a paste that worked would bring it into the page.
  XclipIn("kept");
  Select("t");
  m_html.Cut();
  m_html.Paste();
  EXPECT_EQ("read only", Text("t"));
  EXPECT_EQ("kept", XclipOut().value_or("(no answer)"));
  // A copy of the same selection still works.
  m_html.Copy();
  // Shows that the selection itself was valid, so the cut above changed nothing because the page
  // was not editable.
  EXPECT_EQ("read only", XclipOut().value_or("(no answer)"));
}

} // namespace

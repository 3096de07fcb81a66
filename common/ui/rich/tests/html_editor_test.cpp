// The HTML editor under an X server of the test's own: made by the control factory, its text
// handed over at creation, the tool bar's buttons (one clicked with the real mouse), the
// states the timer keeps, the block-format box both ways, hiding the tool row, and files
// pasted from the clipboard.
#include "framework/text.h"
#include "ui/bars/tool_bar.h"
#include "ui/controls/combo_box.h"
#include "ui/core/control_factory.h"
#include "ui/rich/html_editor.h"
#include "ui/rich/tests/html_test_support.h"

#include <commctrl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <shellapi.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using aur::test::CHtmlDesktopTest;

class HtmlEditor : public CHtmlDesktopTest
{
protected:
  void SetUp() override
  {
    CHtmlDesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    m_editor = dynamic_cast<CAurHTMLEditor *>(GetCtrlFactory()->CreateControl("CAurHTMLEditor"));
    ASSERT_NE(m_editor, nullptr);
  }

  void DestroyControls() override
  {
    if (m_editor)
      m_editor->Destroy();
    m_editor = nullptr;
  }

  void CreateEditor()
  {
    ASSERT_NE(m_editor->Create(m_top), nullptr);
    ::MoveWindow(m_editor->GetHwnd(), 0, 0, kWidth, kHeight, TRUE);
    m_editor->PerformLayout();
    CAurHTML *html = m_editor->GetHtmlControl();
    ASSERT_TRUE(html->HasBrowser());
    ASSERT_TRUE(RunUntil([&] { return html->IsReady() && html->IsEnabled(); }));
    // Design mode reaches the document after the load.
    ASSERT_TRUE(RunUntil([&] { return Run("document.body && document.body.isContentEditable") == "true"; }));
  }

  CAurHTML &Html() { return *m_editor->GetHtmlControl(); }

  std::string Run(const std::string &script)
  {
    const auto answer = Html().GetEngineView()->RunScript(script);
    return answer ? *answer : std::string("<no answer>");
  }

  void Select(const std::string &id, bool caretOnly = false) { SelectFirst("#" + id, caretOnly); }
  void SelectFirst(const std::string &selector, bool caretOnly = false)
  {
    Run("(function(){var e=document.querySelector('" + selector +
        "');var r=document.createRange();r.selectNodeContents(e);" + (caretOnly ? "r.collapse(true);" : "") +
        "var s=getSelection();s.removeAllRanges();s.addRange(r);})()");
  }

  IAurAction *Action(int id) { return m_editor->FindAction(id); }

  std::wstring Selection()
  {
    aur::tstring text;
    m_editor->GetBlockFormatBox()->GetSelectedText(text);
    return text;
  }

  CAurHTMLEditor *m_editor = nullptr;
};

TEST_F(HtmlEditor, TextHandedOverAtCreationAndToolBarReadsAsSpecified)
{
  m_editor->SetHtml(L"<h1 id=h>Title</h1><p id=p>Some <b id=b>bold</b> text</p>");
  CreateEditor();
  EXPECT_TRUE(Html().IsDesignMode());
  EXPECT_TRUE(
      RunUntil([&] { return m_editor->GetHtml().find(L"<h1 id=\"h\">Title</h1>") != std::wstring::npos; }));

  // The bar in its order, with separators where the list puts them.
  CAurToolBar *bar = m_editor->GetToolBar();
  const int expected[] = {111, 112, 113, 114, 115, 116, 117, 118, 119, 125, 126, 121, 120, 122, 123, 124};
  ASSERT_EQ(bar->GetButtonCount(), 16);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(bar->GetButton(i)->GetAction()->GetId(), expected[i]) << i;
  EXPECT_EQ(Action(116)->GetText(), L"Bold");
  EXPECT_TRUE(Action(116)->IsCheckable());
  EXPECT_FALSE(Action(118)->IsCheckable());
  HBITMAP image = Action(123)->GetImage();
  EXPECT_NE(image, nullptr) << "the images come from the resources";
  if (image)
    DeleteObject(image);

  // The block formats are offered once the window is there; the first is selected.
  CAurComboBox *box = m_editor->GetBlockFormatBox();
  ASSERT_TRUE(RunUntil([&] { return box->GetCount() == 9; }));
  EXPECT_EQ(Selection(), L"Normal");
}

TEST_F(HtmlEditor, ButtonsRunTheirCommandsAndTheTimerFollowsTheSelection)
{
  m_editor->SetHtml(L"<h1 id=h>Title</h1><p id=p>Some <b id=b>bold</b> and <span id=n>plain</span> text</p>");
  CreateEditor();
  ASSERT_NE(Shown(m_top), 0u);
  m_editor->SetFocus();
  ASSERT_TRUE(RunUntil([&] { return GetFocus() == Html().GetHwnd(); }));

  Select("b");
  EXPECT_TRUE(RunUntil([&] { return Action(116)->IsChecked(); }, std::chrono::seconds(3)))
      << "within the timer's period";
  EXPECT_TRUE(RunUntil([&] { return Selection() == L"Normal"; }, std::chrono::seconds(3)));
  Select("n", true);
  EXPECT_TRUE(RunUntil([&] { return !Action(116)->IsChecked(); }, std::chrono::seconds(3)));
  Select("h", true);
  EXPECT_TRUE(RunUntil([&] { return Selection() == L"Heading 1"; }, std::chrono::seconds(3)));

  // Italic by the real mouse on its button.
  Select("n");
  RECT button{};
  ASSERT_TRUE(
      SendMessageW(m_editor->GetToolBar()->GetHwnd(), TB_GETRECT, 117, reinterpret_cast<LPARAM>(&button)));
  POINT centre{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
  MapWindowPoints(m_editor->GetToolBar()->GetHwnd(), nullptr, &centre, 1);
  ASSERT_TRUE(
      Xdotool({"mousemove", "--sync", std::to_string(centre.x), std::to_string(centre.y), "click", "1"}));
  EXPECT_TRUE(RunUntil([&] { return m_editor->GetHtml().find(L"<i>plain</i>") != std::wstring::npos; }))
      << aur::WideToUtf8String(m_editor->GetHtml());
  EXPECT_TRUE(RunUntil([&] { return Action(114)->IsEnabled(); })) << "Undo after the edit";

  // The other buttons, run as the bar runs them: each changes the document.
  const std::pair<int, const wchar_t *> runs[] = {
      {118, L"<sub>"}, {119, L"<sup>"}, {121, L"<ul>"}, {120, L"<ol>"}, {123, L"text-align: center"},
      {125, nullptr},  {126, nullptr},
  };
  for (const auto &[id, mark] : runs) {
    SCOPED_TRACE(id);
    Select("n");
    const std::wstring before = m_editor->GetHtml();
    EXPECT_TRUE(Action(id)->Execute());
    const std::wstring after = m_editor->GetHtml();
    EXPECT_NE(after, before);
    if (mark) {
      EXPECT_NE(after.find(mark), std::wstring::npos) << aur::WideToUtf8String(after);
    }
  }
  UpdateWindow(m_top);

  // Focus elsewhere stops the timer: states no longer follow.
  Select("n", true);
  ASSERT_TRUE(RunUntil([&] { return !Action(116)->IsChecked(); }, std::chrono::seconds(3)));
  HWND other = CreateWindowExW(0, L"Edit", L"", WS_CHILD | WS_VISIBLE, 0, 400, 100, 24, m_top, nullptr,
                               nullptr, nullptr);
  ::SetFocus(other);
  ASSERT_EQ(GetFocus(), other);
  Select("b");
  Settle(1200);
  EXPECT_FALSE(Action(116)->IsChecked()) << "no tick while the editor is not focused";
  DestroyWindow(other);
}

TEST_F(HtmlEditor, BlockFormatBoxFormatsTheParagraphAndWaitsWhileDroppedDown)
{
  m_editor->SetHtml(L"<p id=p>paragraph</p><p id=q>other</p>");
  CreateEditor();
  CAurComboBox *box = m_editor->GetBlockFormatBox();
  ASSERT_TRUE(RunUntil([&] { return box->GetCount() == 9; }));
  // On a loaded machine the engine may still be busy with a script that outlasted its wait (the
  // editor's own ticks run several), and it turns new ones away until then: each step is done
  // again until what it does can be seen, and nothing is taken on time alone.
  auto until = [&](const std::function<void()> &step, const std::function<bool()> &done) {
    return RunUntil([&] {
      if (!done())
        step();
      return done();
    });
  };
  auto caretIn = [&](const std::string &selector) {
    return Run("document.querySelector('" + selector + "').contains(getSelection().anchorNode)") == "true";
  };
  auto tick = [&] { SendMessageW(m_editor->GetHwnd(), WM_TIMER, CAurHTMLEditor::kTimerId, 0); };
  m_editor->SetFocus();
  // The document takes the focus when the engine gets round to it, and sets its own caret then.
  ASSERT_TRUE(
      RunUntil([&] { return GetFocus() == Html().GetHwnd() && Run("document.hasFocus()") == "true"; }));
  ASSERT_TRUE(until([&] { Select("p"); }, [&] { return Run("getSelection().toString()") == "paragraph"; }));
  // A selection by the user in the box formats the paragraph at the caret.
  const int heading = box->FindStringExact(-1, L"Heading 2");
  ASSERT_GE(heading, 0);
  box->SetCurSel(heading);
  // The box's parent hears of the change as of a user's and reflects it to the box.
  EXPECT_TRUE(until(
      [&] {
        SendMessageW(GetParent(box->GetHwnd()), WM_COMMAND,
                     MAKEWPARAM(GetDlgCtrlID(box->GetHwnd()), CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(box->GetHwnd()));
      },
      [&] { return m_editor->GetHtml().find(L"<h2>paragraph</h2>") != std::wstring::npos; }))
      << aur::WideToUtf8String(m_editor->GetHtml());

  // While the list is down, a tick leaves the box alone.
  m_editor->SetFocus();
  ASSERT_TRUE(until([&] { Select("q", true); }, [&] { return caretIn("#q"); }));
  // The box follows the caret at the next tick, which the test gives itself.
  ASSERT_TRUE(until(tick, [&] { return Selection() == L"Normal"; }));
  box->ShowDropDown(TRUE);
  ASSERT_TRUE(until([&] { SelectFirst("h2", true); }, [&] { return caretIn("h2"); }));
  tick();
  EXPECT_EQ(Selection(), L"Normal");
  box->ShowDropDown(FALSE);
  EXPECT_TRUE(until(tick, [&] { return Selection() == L"Heading 2"; }));
}

TEST_F(HtmlEditor, HidingTheToolRowGivesTheViewTheWholeEditor)
{
  CreateEditor();
  RECT before{};
  GetWindowRect(Html().GetHwnd(), &before);
  EXPECT_TRUE(m_editor->IsToolbarVisible());
  m_editor->ShowToolbar(false);
  EXPECT_FALSE(m_editor->IsToolbarVisible());
  RECT after{}, editor{};
  GetWindowRect(Html().GetHwnd(), &after);
  GetWindowRect(m_editor->GetHwnd(), &editor);
  EXPECT_GT(before.top, editor.top);
  EXPECT_EQ(after.top, editor.top);
  EXPECT_EQ(after.bottom, editor.bottom);
}

TEST_F(HtmlEditor, FilesOnTheClipboardArePastedAsImages)
{
  m_editor->SetHtml(L"<p id=p>before</p>");
  CreateEditor();
  const fs::path folder = fs::temp_directory_path() / ("aur_html_editor_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path small = folder / "picture.gif";
  std::ofstream(small, std::ios::binary) << "GIF89a";
  // A CF_HDROP block naming the picture.
  const std::wstring name = aur::Utf8ToWide(small.string());
  const size_t bytes = sizeof(DROPFILES) + (name.size() + 2) * sizeof(wchar_t);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  auto *data = static_cast<unsigned char *>(GlobalLock(block));
  DROPFILES header{};
  header.pFiles = sizeof(DROPFILES);
  header.fWide = TRUE;
  std::memcpy(data, &header, sizeof header);
  std::memcpy(data + sizeof header, name.c_str(), name.size() * sizeof(WCHAR));
  GlobalUnlock(block);
  ASSERT_TRUE(OpenClipboard(m_top));
  EmptyClipboard();
  SetClipboardData(CF_HDROP, block);
  CloseClipboard();
  ASSERT_TRUE(RunUntil([&] { return m_editor->GetClipboardFileFormat() == CF_HDROP; }));
  m_editor->SetFocus();
  Select("p");
  EXPECT_TRUE(RunUntil([&] { return Action(113)->IsEnabled(); }, std::chrono::seconds(3)));
  EXPECT_TRUE(Action(113)->Execute());
  EXPECT_TRUE(RunUntil([&] {
    return m_editor->GetHtml().find(L"<img src=\"data:image/gif;base64,R0lGODlh\">") != std::wstring::npos;
  })) << aur::WideToUtf8String(m_editor->GetHtml());

  // Text copied afterwards: no files any more.
  const std::wstring text = L"words";
  HGLOBAL textBlock = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  std::memcpy(GlobalLock(textBlock), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(textBlock);
  ASSERT_TRUE(OpenClipboard(m_top));
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, textBlock);
  CloseClipboard();
  EXPECT_TRUE(RunUntil([&] { return m_editor->GetClipboardFileFormat() == 0xFFFFFFFF; }));
  std::error_code error;
  fs::remove_all(folder, error);
}

TEST_F(HtmlEditor, PictureOfTheEditorWithFormattedText)
{
  m_editor->SetHtml(L"<h2>Release notes</h2><p>The <b>gateway</b> now reports <i>every</i> bus.</p>"
                    L"<ul><li>Faster discovery</li><li>Fewer <u>lost</u> frames</li></ul>"
                    L"<p style='text-align:center'>Centred line</p>");
  CreateEditor();
  CAurComboBox *box = m_editor->GetBlockFormatBox();
  ASSERT_TRUE(RunUntil([&] { return box->GetCount() == 9; }));
  ASSERT_TRUE(RunUntil([&] {
    UpdateWindow(m_top);
    HDC dc = GetDC(Html().GetHwnd());
    int ink = 0;
    for (int y = 0; y < 200; y += 3)
      for (int x = 0; x < 300; x += 3)
        ink += (GetPixel(dc, x, y) & 0xFFFFFF) != 0xFFFFFF;
    ReleaseDC(Html().GetHwnd(), dc);
    return ink > 100;
  })) << "the document is painted";
  EXPECT_TRUE(aur::testing::CaptureWindowToPng(m_top, (Artifacts() / "html_editor.png").string()));
}

} // namespace

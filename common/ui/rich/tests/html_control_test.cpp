// The HTML control on the web engine under an X server of the test's own: HTML text loaded and
// read back, pages from files, navigation events and a refused navigation, ready state, title,
// the painted page, and real mouse and key input.
#include "framework/text.h"
#include "ui/rich/tests/html_test_support.h"

#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using aur::test::CHtmlDesktopTest;

// Fixture that turns the control's events into plain data. The handlers are member functions bound
// to the fixture and write into record or errors, and the test bodies wait on those with RunUntil.
// Nothing is subscribed until a test calls Listen or ListenForErrors, so events of the initial
// blank page or an earlier load stay out of the record.
class HtmlControl : public CHtmlDesktopTest
{
protected:
  // The three navigation handlers push to order and urls together, so the same index in both
  // describes one event. Only OnBefore pushes to gestures, so its index counts the "before"
  // entries alone.
  struct Record
  {
    std::vector<std::string> order;
    std::vector<std::wstring> urls;
    std::vector<bool> gestures;
    // With false, OnBefore leaves the cancel flag as it arrived, and the navigation stays refused.
    bool allow = false;
    // -1 means that no report has come yet, which differs from a reported 0 (disabled) or 1
    // (enabled).
    int backEnabled = -1;
  };

  void Listen()
  {
    m_html.BeforeNavigate.Add(aur::MakeEventHandler(this, &HtmlControl::OnBefore));
    m_html.NavigateComplete.Add(aur::MakeEventHandler(this, &HtmlControl::OnNavigated));
    m_html.DocumentComplete.Add(aur::MakeEventHandler(this, &HtmlControl::OnDocument));
    m_html.CommandStateChange.Add(aur::MakeEventHandler(this, &HtmlControl::OnCommandState));
  }
  // The answer goes back through args itself: cancel can be written although the arguments arrive
  // as a const reference.
  void OnBefore(const CAurHTML::CNavigateEventArgs &args)
  {
    record.order.push_back("before");
    record.urls.push_back(args.url);
    record.gestures.push_back(args.userGesture);
    if (record.allow)
      args.cancel = false;
  }
  void OnNavigated(const CAurHTML::CNavigateEventArgs &args)
  {
    record.order.push_back("navigated");
    record.urls.push_back(args.url);
  }
  void OnDocument(const CAurHTML::CNavigateEventArgs &args)
  {
    record.order.push_back("document");
    record.urls.push_back(args.url);
  }
  // One event serves both history commands. Reports with a nonzero forward are dropped, so
  // backEnabled holds the last word on Back alone.
  void OnCommandState(const CAurHTML::CCommandStateEventArgs &args)
  {
    if (args.forward == 0)
      record.backEnabled = args.enabled;
  }
  // Kept apart from Listen so that a test can subscribe late and collect just the errors raised
  // from that point on.
  void ListenForErrors() { m_html.NavigateError.Add(aur::MakeEventHandler(this, &HtmlControl::OnError)); }
  void OnError(const CAurHTML::CNavigateEventArgs &args) { errors.push_back(args.url); }

  fs::path WritePage(const std::string &name, const std::string &html)
  {
    // The process id in the folder name keeps test processes that run at the same time out of each
    // other's files.
    const fs::path folder = fs::temp_directory_path() / ("aur_html_test_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed to the engine.
    std::ofstream(file) << html;
    // A test that writes two pages lists the same folder twice. The second removal in TearDown
    // then finds nothing, which remove_all does not treat as an error.
    m_files.push_back(folder);
    return file;
  }

  // The files go after the base fixture has been torn down. The error_code overload keeps a failed
  // removal from throwing out of the teardown.
  void TearDown() override
  {
    CHtmlDesktopTest::TearDown();
    for (const fs::path &folder : m_files) {
      std::error_code error;
      fs::remove_all(folder, error);
    }
  }

  // Whether the control's window shows ink of the colour (0x00RRGGBB) somewhere in the area.
  int CountPixels(const RECT &area, COLORREF colour)
  {
    HDC dc = GetDC(m_html.GetHwnd());
    int count = 0;
    // Samples every second pixel in both directions, so a fully covered area yields a quarter of
    // its pixels: 180 by 80 gives 90 * 40 = 3600. GetPixel answers with red in the low byte, and
    // the colour passed in must have the same layout.
    for (int y = area.top; y < area.bottom; y += 2)
      for (int x = area.left; x < area.right; x += 2)
        count += (GetPixel(dc, x, y) & 0xFFFFFF) == colour;
    ReleaseDC(m_html.GetHwnd(), dc);
    return count;
  }

  Record record;
  std::vector<std::wstring> errors;
  std::vector<fs::path> m_files;
};

TEST_F(HtmlControl, HtmlTextIsShownPaintedAndReadBack)
{
  CreateHtml();
  EXPECT_EQ(m_html.GetUrl().Value(), L"about:blank");
  LoadHtml(L"<html><head><title>Greeting</title></head><body style='margin:0;background:#ffffff'>"
           L"<div style='width:200px;height:100px;background:#ff0000'></div>"
           L"<p class=note>Hello <b>world</b> \u00e9t\u00e9</p><div class=\"kept\">x</div></body></html>");
  EXPECT_TRUE(m_html.IsReady());
  EXPECT_EQ(m_html.GetTitle(), L"Greeting");
  aur::tstring html;
  m_html.GetHtml(html);
  // The text read back is the engine's serialisation and not the source as loaded: the unquoted
  // class=note returns with quotes.
  EXPECT_NE(html.find(L"<p class=\"note\">Hello <b>world</b> \u00e9t\u00e9</p>"), std::wstring::npos)
      << aur::WideToUtf8String(html);
  EXPECT_NE(html.find(L"<div class=\"kept\">x</div>"), std::wstring::npos) << aur::WideToUtf8String(html);
  // Searching backward from position 0 can only match at the start, so this is a "begins with"
  // test.
  EXPECT_EQ(html.rfind(L"<body", 0), 0u)
      << "the body and its content, no head: " << aur::WideToUtf8String(html);

  // The red block is painted at the top left of the control (red is 0x0000FF as a COLORREF),
  // white around it, once the engine has drawn the document.
  EXPECT_TRUE(RunUntil([&] {
    // Has pending painting done now, so that the pixels counted next are current. The condition is
    // repeated because the engine draws in its own time.
    UpdateWindow(m_html.GetHwnd());
    return CountPixels(RECT{10, 10, 190, 90}, 0x0000FF) == 90 * 40;
  }));
  // The block is 200 pixels wide, so an area starting at x = 300 must hold no red.
  EXPECT_EQ(CountPixels(RECT{300, 10, 400, 90}, 0x0000FF), 0);
  EXPECT_TRUE(aur::testing::CaptureWindowToPng(m_top, (Artifacts() / "html_page.png").string()));
}

// Follows text through three states of the control: no window, a window whose first page is still
// loading, and a ready page.
TEST_F(HtmlControl, TextBeforeTheWindowIsIgnoredAndTextBeforeReadyWaits)
{
  m_html.SetHtml(L"<p>never</p>");
  // A preset value shows that GetHtml leaves its argument alone when there is no document, instead
  // of clearing it.
  aur::tstring html = L"unchanged";
  m_html.GetHtml(html);
  EXPECT_EQ(html, L"unchanged") << "no window, no document";
  ASSERT_NE(m_html.Create(m_top), nullptr);
  ASSERT_TRUE(m_html.HasBrowser());
  // Right after creation the first page is still loading: the text waits, and a second text
  // replaces it.
  ASSERT_FALSE(m_html.IsReady());
  m_html.SetHtml(L"<p class=first>one</p>");
  m_html.SetHtml(L"<p class=second>two</p>");
  m_html.GetHtml(html);
  EXPECT_EQ(html, L"<p class=\"second\">two</p>") << "the pending text, quoted";
  ASSERT_TRUE(RunUntil([&] {
    aur::tstring now;
    m_html.GetHtml(now);
    // The pending text came back bare. Once it is loaded, the same paragraph is wrapped in a body,
    // and that tells the document from the waiting text.
    return m_html.IsReady() && now.find(L"<body><p class=\"second\">two</p></body>") != std::wstring::npos;
  }));
}

TEST_F(HtmlControl, NavigationIsRefusedWithoutAHandlerAndFollowsWithOne)
{
  const fs::path page = WritePage("page.html", "<html><head><title>File page</title></head>"
                                               "<body><p>From a file</p></body></html>");
  // The path is absolute and brings its own leading slash, so the result has the three slashes of
  // a local file URL.
  const std::wstring url = L"file://" + aur::Utf8ToWide(page.string());
  CreateHtml();
  Listen();
  // The location changes and BeforeNavigate is raised; nobody clears cancel: the page stays.
  m_html.GetUrl() = url;
  // The location already names the requested page although the document never leaves about:blank,
  // as the script below confirms.
  EXPECT_EQ(m_html.GetUrl().Value(), url);
  ASSERT_TRUE(RunUntil([&] { return !record.order.empty(); }));
  // An event that must not come cannot be waited for, so the test allows time for a stray
  // "navigated" or "document" before it compares the whole list.
  Settle(500);
  EXPECT_EQ(record.order, std::vector<std::string>{"before"});
  EXPECT_EQ(record.urls.at(0), url);
  EXPECT_FALSE(record.gestures.at(0)) << "asked by the program, not by a click";
  EXPECT_EQ(Script("location.href"), "about:blank");

  // Starts from an empty record, which also puts allow back to false. It therefore has to be set
  // again before the next navigation.
  record = Record();
  record.allow = true;
  m_html.Navigate(url);
  ASSERT_TRUE(RunUntil([&] { return record.order.size() >= 3; }));
  EXPECT_EQ(record.order, (std::vector<std::string>{"before", "navigated", "document"}));
  for (const std::wstring &seen : record.urls)
    EXPECT_EQ(seen, url);
  EXPECT_TRUE(m_html.IsReady());
  EXPECT_EQ(m_html.GetTitle(), L"File page");
  EXPECT_EQ(Script("document.body.textContent"), "From a file");
  // Waited for separately, because the command state is reported by an event of its own that may
  // follow the document's completion.
  EXPECT_TRUE(RunUntil([&] { return record.backEnabled == 1; })) << "Back became possible";
}

TEST_F(HtmlControl, BackAndForwardWalkTheHistoryAndReportTheLocation)
{
  const fs::path first = WritePage("first.html", "<title>First</title><p>one</p>");
  const fs::path second = WritePage("second.html", "<title>Second</title><p>two</p>");
  const std::wstring firstUrl = L"file://" + aur::Utf8ToWide(first.string());
  const std::wstring secondUrl = L"file://" + aur::Utf8ToWide(second.string());
  CreateHtml();
  Listen();
  record.allow = true;
  m_html.GetUrl() = firstUrl;
  // The title is part of the condition because readiness alone could still be that of the page
  // being left.
  ASSERT_TRUE(RunUntil([&] { return m_html.IsReady() && m_html.GetTitle() == L"First"; }));
  m_html.GetUrl() = secondUrl;
  ASSERT_TRUE(RunUntil([&] { return m_html.IsReady() && m_html.GetTitle() == L"Second"; }));
  // GoBack needs a history entry to return to, so the test first waits until Back is reported as
  // enabled.
  ASSERT_TRUE(RunUntil([&] { return record.backEnabled == 1; }));

  m_html.GetUrl().GoBack();
  ASSERT_TRUE(RunUntil([&] { return m_html.IsReady() && m_html.GetTitle() == L"First"; }));
  EXPECT_EQ(Script("location.href"), aur::WideToUtf8String(firstUrl));
  aur::tstring where;
  m_html.GoForward(&where);
  ASSERT_TRUE(RunUntil([&] { return m_html.IsReady() && m_html.GetTitle() == L"Second"; }));
  EXPECT_FALSE(where.empty());
  // Refresh loads the page again without asking BeforeNavigate.
  const auto count = [&](const std::string &what) {
    return std::count(record.order.begin(), record.order.end(), what);
  };
  // Both numbers are taken just before the refresh, so the checks compare growth and do not depend
  // on how many events the earlier steps raised.
  const auto documents = count("document");
  const auto asked = count("before");
  m_html.Refresh();
  ASSERT_TRUE(RunUntil([&] { return count("document") > documents; }));
  EXPECT_EQ(count("before"), asked);
  EXPECT_EQ(Script("document.title"), "Second");
}

TEST_F(HtmlControl, MissingFileRaisesNavigateError)
{
  CreateHtml();
  Listen();
  // Without this the navigation would be refused at BeforeNavigate and never get as far as the
  // missing file.
  record.allow = true;
  ListenForErrors();
  const std::wstring url = L"file:///nonexistent/aur/page.html";
  m_html.Navigate(url);
  ASSERT_TRUE(RunUntil([&] { return !errors.empty(); }));
  EXPECT_EQ(errors.at(0), url);
}

TEST_F(HtmlControl, ClickOnALinkNavigatesThroughRealInput)
{
  CreateHtml();
  // The block is 300 by 80 pixels. With the window at (50, 50) it spans x 50 to 350 and y 50 to
  // 130, so a click at (200, 90) meets its centre.
  LoadHtml(L"<body style='margin:0'><a id=go href='about:blank#next' "
           L"style='display:block;width:300px;height:80px;background:#00ff00'>Go</a></body>");
  // Subscribed after the load, so the first entry in the record belongs to the click. The
  // navigation stays refused, since only the question is tested.
  Listen();
  const Window xid = Shown(m_top);
  ASSERT_NE(xid, 0u);
  // The link's middle on the screen: the window is at (50, 50).
  ASSERT_TRUE(Xdotool({"mousemove", "--sync", "200", "90", "click", "1"}));
  ASSERT_TRUE(RunUntil([&] { return !record.gestures.empty(); }));
  EXPECT_EQ(record.order.at(0), "before");
  EXPECT_EQ(record.urls.at(0), L"about:blank#next");
  EXPECT_TRUE(record.gestures.at(0)) << "a user's click";
}

TEST_F(HtmlControl, RightClickAsksTheControlForItsMenu)
{
  CreateHtml();
  LoadHtml(L"<body><p>Some text</p></body>");
  int menus = 0;
  POINT where{};
  // A local class cannot use the variables of the enclosing function, so it gets pointers to them.
  // The sinks stand in the test body and so last through every wait below.
  struct Sink
  {
    int *menus;
    POINT *where;
    void OnMenu(const CWin32PosArgs &args)
    {
      ++*menus;
      *where = args.point;
    }
  } sink{&menus, &where};
  m_html.ContextMenuEvent.Add(aur::MakeEventHandler(&sink, &Sink::OnMenu));
  int leftDowns = 0;
  struct Left
  {
    int *count;
    void OnDown(const CWin32PosArgs &args)
    {
      ++*count;
      // Marks the message as not handled, so that counting it does not claim the button press.
      args.handled = false;
    }
  } left{&leftDowns};
  m_html.LButtonDownEvent.Add(aur::MakeEventHandler(&left, &Left::OnDown));
  ASSERT_NE(Shown(m_top), 0u);
  ASSERT_TRUE(Xdotool({"mousemove", "--sync", "150", "200", "click", "3"}));
  ASSERT_TRUE(RunUntil([&] { return menus > 0; }));
  EXPECT_EQ(leftDowns, 0) << "a right click is no left button";
  // The event carries screen coordinates. A point relative to the control, whose window is at (50,
  // 50), would be about (100, 150) and fail here.
  EXPECT_NEAR(where.x, 150, 2) << "the screen point of the click";
  EXPECT_NEAR(where.y, 200, 2);
}

TEST_F(HtmlControl, ScriptThatLoopsDoesNotHoldTheUiThread)
{
  CreateHtml();
  LoadHtml(L"<body><p>busy</p></body>");
  // The timer lets the posted script itself return at once. The endless loop starts afterwards and
  // keeps the page from answering any question.
  m_html.GetEngineView()->PostScript("setTimeout(function(){for(;;){}},0)");
  Settle(200);
  const auto start = std::chrono::steady_clock::now();
  aur::tstring html = L"kept";
  m_html.GetHtml(html);
  m_html.IsBold();
  m_html.FindNext(L"busy");
  const auto spent = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(html, L"kept") << "no answer leaves the text as it was";
  // Leaves room for one full wait and 1.5 seconds of slack. All three calls above are measured
  // together, so a wait in each of them would add up.
  EXPECT_LT(spent, std::chrono::milliseconds(aur::html::kAnswerWaitMs + 1500))
      << "one bound for the first question, the others give up at once";
}

TEST_F(HtmlControl, MalformedAndHugeDocumentsLoad)
{
  CreateHtml();
  // Unclosed elements, a stray end tag and a cut-off table. Only the cell's text is checked, so
  // the test does not depend on how the parser repairs the rest.
  LoadHtml(L"<p><b>open <i>tags</p></div><table><tr><td>cell");
  aur::tstring html;
  m_html.GetHtml(html);
  EXPECT_NE(html.find(L"cell"), std::wstring::npos) << aur::WideToUtf8String(html);
  // Ten megabytes of paragraphs.
  std::wstring huge;
  // The 64 spare characters cover the worst case: the loop passes the limit by at most 42
  // characters, since a paragraph has 43, and the closing paragraph adds 22. The sizes count wide
  // characters, not bytes.
  huge.reserve(10 * 1024 * 1024 + 64);
  while (huge.size() < 10 * 1024 * 1024)
    huge += L"<p>line of text in a very long document</p>";
  huge += L"<p id=last>the end</p>";
  m_html.SetHtml(huge);
  ASSERT_TRUE(RunUntil([&] { return m_html.IsReady() && m_html.IsEnabled(); }, std::chrono::seconds(60)));
  // Finding the last paragraph proves that the text arrived to its end. The condition in the
  // script gives an empty answer instead of an exception when it is absent.
  EXPECT_EQ(Script("document.getElementById('last') ? document.getElementById('last').textContent : ''"),
            "the end");
}

} // namespace

namespace {

// Records the calls page scripts make on window.external.
class CExternalRecorder : public IDispatch
{
public:
  std::vector<std::wstring> calls;
  // Starts at one for the test that owns the object. Back at one at the end of a test means that
  // every reference taken has been given back.
  ULONG refs = 1;

  STDMETHODIMP QueryInterface(REFIID riid, void **out) override
  {
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
      *out = static_cast<IDispatch *>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  // Never deletes, because the tests keep the object on the stack. The count is there to be
  // checked, not to manage its lifetime.
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP GetTypeInfoCount(UINT *count) override
  {
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids) override
  {
    // One name at a time is resolved. A request that adds argument names has a count above one and
    // is answered as unknown.
    if (count != 1 || std::wstring(names[0]) != L"Notify")
      return DISP_E_UNKNOWNNAME;
    ids[0] = 7;
    return S_OK;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *, EXCEPINFO *,
                      UINT *) override
  {
    // Takes just the id given out by GetIDsOfNames, and the flags must be exactly a method call
    // with nothing combined into them.
    if (id != 7 || flags != DISPATCH_METHOD)
      return DISP_E_MEMBERNOTFOUND;
    // Rebuilds the call in the order the page wrote it. For Notify('loaded', 'twice') the array
    // holds "twice" at 0 and "loaded" at 1, and counting down gives "Notify loaded twice".
    std::wstring call = L"Notify";
    // Dispatch arguments come last first.
    for (UINT i = params->cArgs; i-- > 0;)
      call += L" " + std::wstring(params->rgvarg[i].bstrVal);
    calls.push_back(call);
    return S_OK;
  }
};

TEST_F(HtmlControl, ResourcePageLoadsAndItsScriptReachesTheExternalObject)
{
  CExternalRecorder external;
  // Set before the window exists, so the object must be kept and offered to the pages that load
  // later.
  m_html.SetExternal(&external);
  EXPECT_EQ(m_html.GetExternal(), &external);
  CreateHtml();
  Listen();
  record.allow = true;
  m_html.GetUrl().SetResource(101);
  ASSERT_TRUE(RunUntil([&] { return m_html.IsReady() && m_html.GetTitle() == L"From the program"; }));
  EXPECT_EQ(Script("document.getElementById('text').textContent"), "A page stored in the program.");
  EXPECT_TRUE(RunUntil([&] { return !external.calls.empty(); }));
  EXPECT_EQ(external.calls, std::vector<std::wstring>{L"Notify loaded twice"});

  // A page from elsewhere does not reach it.
  const fs::path page =
      WritePage("other.html", "<body><script>window.external.Notify('file');</script></body>");
  m_html.Navigate(L"file://" + aur::Utf8ToWide(page.string()));
  // Scripts may still reach the old page right after Navigate, so the wait asks for a body with
  // content and for the file protocol together.
  ASSERT_TRUE(RunUntil([&] {
    return Script("document.body ? document.body.innerHTML.length : 0") != "0" &&
           Script("location.protocol") == "file:";
  }));
  // Gives the page's call time to arrive if it could get through; the count must stay at the one
  // call made by the resource page.
  Settle(500);
  EXPECT_EQ(external.calls.size(), 1u);
  // A resource the program does not have is a navigation error.
  ListenForErrors();
  m_html.GetUrl().SetResource(L"NOSUCHPAGE");
  ASSERT_TRUE(RunUntil([&] { return !errors.empty(); }));
  // Compared with the control's own location, so the test need not know how a resource name is
  // spelled as a URL.
  EXPECT_EQ(errors.at(0), m_html.GetUrl().Value());
  // Has to come before the end of the test, because the object is a local variable and the control
  // still holds a reference to it.
  m_html.SetExternal(nullptr);
  EXPECT_EQ(external.refs, 1u) << "the control let go of its reference";
}

// An object with members of each kind of argument and result, one that fails with an
// exception, and no others.
class CCalculator : public CExternalRecorder
{
public:
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids) override
  {
    static const wchar_t *const kMembers[] = {L"Add", L"Echo", L"Not", L"Nothing", L"Fail"};
    for (DISPID i = 0; i < static_cast<DISPID>(std::size(kMembers)); ++i)
      if (count == 1 && std::wstring(names[0]) == kMembers[i]) {
        // The id is the position in the table plus one: Add is 1 and Fail is 5. The cases in
        // Invoke rely on this order, so a new name belongs at the end.
        ids[0] = i + 1;
        return S_OK;
      }
    return DISP_E_UNKNOWNNAME;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *result,
                      EXCEPINFO *exception, UINT *) override
  {
    // Arguments come last first.
    auto arg = [&](UINT i) -> VARIANT & { return params->rgvarg[params->cArgs - 1 - i]; };
    switch (id) {
    case 1: {
      double sum = 0;
      // Accepts integers and doubles, which a page can mix as in Add(0.25, 1) = 1.25. An argument
      // that arrives as another type adds 1000, so a wrong conversion shows in the sum.
      for (UINT i = 0; i < params->cArgs; ++i)
        sum += arg(i).vt == VT_I4 ? arg(i).lVal : arg(i).vt == VT_R8 ? arg(i).dblVal : 1000;
      result->vt = VT_R8;
      result->dblVal = sum;
      return S_OK;
    }
    case 2:
      result->vt = VT_BSTR;
      result->bstrVal = ::SysAllocString(
          (L"<" + std::wstring(arg(0).vt == VT_BSTR ? arg(0).bstrVal : L"?") + L">").c_str());
      return S_OK;
    case 3:
      result->vt = VT_BOOL;
      // True comes back only for a genuine boolean false. An argument converted to another type
      // gives false, and the test's Not(false) would then fail.
      result->boolVal =
          arg(0).vt == VT_BOOL && arg(0).boolVal == VARIANT_FALSE ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    // Succeeds without touching the result, to show what a page receives from a member that
    // returns nothing.
    case 4:
      return S_OK;
    case 5:
      // The text belongs to the caller after the return, by the usual rule for exception
      // information. It must turn up in the message the page catches.
      exception->bstrDescription = ::SysAllocString(L"the device is busy");
      return DISP_E_EXCEPTION;
    default:
      return DISP_E_MEMBERNOTFOUND;
    }
  }
};

TEST_F(HtmlControl, PageScriptsCallTheExternalObjectAndGetItsAnswers)
{
  CCalculator external;
  CreateHtml();
  LoadHtml(L"<body>no object</body>");
  EXPECT_EQ(Script("typeof window.external"), "undefined") << "no external object set";
  m_html.SetExternal(&external);
  EXPECT_TRUE(RunUntil([&] { return Script("typeof window.external") == "object"; }))
      << "the page it is set on";
  LoadHtml(L"<body>calculator</body>");
  // Each member is awaited, so the answers are pushed in the order of the calls. The two try
  // blocks turn a rejected call into text, and 'done' marks the end of the list.
  Script(
      "window.r=[];(async function(){var e=window.external;"
      "r.push(await e.Add(2,40));r.push(await e.Add(0.25,1));r.push(await e.Echo('gr\u00fc\u00dfe \"q\"'));"
      "r.push(await e.Not(false));r.push(await e.Not(true));r.push(await e.Nothing());"
      "try{await e.Missing(1);r.push('no throw');}catch(x){r.push('threw: '+x.message);}"
      "try{await e.Fail();r.push('no throw');}catch(x){r.push('threw: '+x.message);}"
      "r.push('done');})()");
  // Script returns before the asynchronous function has finished, so its last entry is polled for.
  // The length test guards the index while the list is empty.
  ASSERT_TRUE(RunUntil([&] { return Script("window.r.length>0&&r[r.length-1]==='done'") == "true"; }))
      << Script("JSON.stringify(window.r)");
  // The entry for Nothing reads null, which is also how JSON writes an undefined array element.
  // The number in the Fail message is DISP_E_EXCEPTION.
  EXPECT_EQ(Script("JSON.stringify(r)"),
            "[42,1.25,\"<gr\u00fc\u00dfe \\\"q\\\">\",true,false,null,"
            "\"threw: window.external has no member \\\"Missing\\\"\","
            "\"threw: window.external.Fail failed (0x80020009): the device is busy\",\"done\"]");
  m_html.SetExternal(nullptr);
  EXPECT_TRUE(RunUntil([&] { return Script("typeof window.external") == "undefined"; }));
  LoadHtml(L"<body>again without</body>");
  EXPECT_EQ(Script("typeof window.external"), "undefined");
  EXPECT_EQ(external.refs, 1u);
}

} // namespace

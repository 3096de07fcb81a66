// Drag and drop under an Xvfb of the test's own: another client (a small Xlib program of the
// tests') drops files and text on a window of ours and takes what our DoDragDrop offers; a
// drag between two of our windows follows the keys; a peer that sends nonsense, keeps silent
// or vanishes leaves the drag cancelled and the pointer free.
#include "ole2.h"
#include "platform/display/selection_formats.h"
#include "platform/testing/x11/x11_desktop_test.h"
#include "platform/user/drop_targets.h"
#include "shellapi.h"
#include "tests/support/child_process.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

// Xlib's macros (None, Bool ...) would clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using namespace aur::platform;

// What a drop target of ours was told, in order.
class CRecordingTarget final : public IDropTarget
{
public:
  STDMETHODIMP QueryInterface(REFIID riid, void **object) override
  {
    if (riid == IID_IUnknown || riid == IID_IDropTarget) {
      *object = static_cast<IDropTarget *>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
  // Release only counts and never deletes, since the tests create the target on their stack. A
  // test can therefore read the count after RevokeDragDrop, and back at 1 means no reference is
  // left over.
  STDMETHODIMP_(ULONG) Release() override { return --references; }
  STDMETHODIMP DragEnter(IDataObject *data, DWORD keys, POINTL, DWORD *effect) override
  {
    events.push_back("enter");
    // Cleared on each enter, so formats describes the latest drag only, in the order the data
    // object lists them; events and files keep growing for the life of the target.
    formats.clear();
    IEnumFORMATETC *list = nullptr;
    if (data->EnumFormatEtc(DATADIR_GET, &list) == S_OK) {
      FORMATETC format{};
      while (list->Next(1, &format, nullptr) == S_OK)
        formats.push_back(format.cfFormat);
      list->Release();
    }
    enterKeys = keys;
    *effect &= answer;
    return S_OK;
  }
  STDMETHODIMP DragOver(DWORD, POINTL, DWORD *effect) override
  {
    // Consecutive overs are folded into one entry, because how many arrive depends on timing.
    // Enter, over, over, over, drop is recorded as enter, over, drop, which a test can compare
    // exactly.
    if (events.empty() || events.back() != "over")
      events.push_back("over");
    *effect &= answer;
    return S_OK;
  }
  STDMETHODIMP DragLeave() override
  {
    events.push_back("leave");
    return S_OK;
  }
  STDMETHODIMP Drop(IDataObject *data, DWORD, POINTL, DWORD *effect) override
  {
    events.push_back("drop");
    FORMATETC hdrop{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (data->GetData(&hdrop, &medium) == S_OK) {
      auto drop = static_cast<HDROP>(medium.hGlobal);
      // The index 0xFFFFFFFF asks for the number of files instead of a name.
      const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < count; ++i) {
        // The length query leaves out the terminating null, so one more character is reserved for
        // it; the second call returns the characters copied, again without the null, and resize
        // trims to that. For /tmp/b.txt the buffer holds 11 characters and the name ends up with
        // 10.
        std::wstring name(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
        name.resize(DragQueryFileW(drop, i, name.data(), static_cast<UINT>(name.size())));
        files.push_back(name);
      }
      GlobalUnlock(medium.hGlobal);
      ReleaseStgMedium(&medium);
    }
    FORMATETC unicode{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    if (data->GetData(&unicode, &medium) == S_OK) {
      // The assignment copies the characters up to the null while the block is locked; the block
      // is released just below, so no pointer into it may be kept.
      text = static_cast<const wchar_t *>(GlobalLock(medium.hGlobal));
      GlobalUnlock(medium.hGlobal);
      ReleaseStgMedium(&medium);
    }
    *effect &= answer;
    return S_OK;
  }

  std::atomic<ULONG> references{1};
  // The effects this target agrees to. Each callback masks the offered effect with it, so the
  // default lets copy, move and link through unchanged.
  DWORD answer{DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK};
  std::vector<std::string> events;
  std::vector<UINT> formats;
  DWORD enterKeys{0};
  std::vector<std::wstring> files;
  std::wstring text;
};

// Drops when the button goes up, ends at Esc; tells when the drag runs.
class CSimpleSource final : public IDropSource
{
public:
  STDMETHODIMP QueryInterface(REFIID riid, void **object) override
  {
    if (riid == IID_IUnknown || riid == IID_IDropSource) {
      *object = static_cast<IDropSource *>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are fixed because the source is a local of Drag, which outlives the DoDragDrop call
  // that uses it; nothing is ever freed through Release.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP QueryContinueDrag(BOOL escape, DWORD keys) override
  {
    // Escape is tested before the button, so it cancels even if the button is already up.
    // Otherwise the drag goes on while MK_LBUTTON is set and drops once it is clear.
    if (escape)
      return DRAGDROP_S_CANCEL;
    return (keys & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
  }
  STDMETHODIMP GiveFeedback(DWORD effect) override
  {
    lastFeedback = effect;
    // The first feedback shows that the drag loop is running. Drag's driver thread waits for this
    // flag before it moves the pointer, hence the atomic.
    running = true;
    return DRAGDROP_S_USEDEFAULTCURSORS;
  }
  std::atomic<bool> running{false};
  std::atomic<DWORD> lastFeedback{0};
};

// Set when a window of the test class receives the left button press; Drag clears it and waits for
// it before calling DoDragDrop.
std::atomic<bool> g_pressed{false};

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_LBUTTONDOWN)
    g_pressed = true;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

const wchar_t kClass[] = L"AurXdndTestWindow";

std::string PeerPath()
{
  return AUR_XDND_PEER;
}

class XdndTest : public aur::testing::CX11DesktopTest
{
protected:
  void SetUp() override
  {
    CX11DesktopTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // checked here before going on.
    if (IsSkipped() || HasFatalFailure())
      return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kClass;
    RegisterClassExW(&wc);
    g_pressed = false;
  }

  void TearDown() override
  {
    // A test may have destroyed a window or revoked its target already, so dead handles are passed
    // over and the result of RevokeDragDrop is ignored. The windows go before the base class tears
    // down the desktop.
    for (HWND hwnd : m_windows)
      if (IsWindow(hwnd)) {
        RevokeDragDrop(hwnd);
        DestroyWindow(hwnd);
      }
    CX11DesktopTest::TearDown();
  }

  // The rect gives screen edges, not a size: 100, 100, 400, 300 makes a window 300 wide and 200
  // high. The handle is remembered so that TearDown can destroy it.
  HWND MakeWindow(RECT rect, const wchar_t *caption)
  {
    HWND hwnd = CreateWindowExW(0, kClass, caption, WS_OVERLAPPEDWINDOW | WS_VISIBLE, rect.left, rect.top,
                                rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    m_windows.push_back(hwnd);
    SetForegroundWindow(hwnd);
    EXPECT_NE(0u, Shown(hwnd));
    return hwnd;
  }

  // The XdndAware version X shows on the window, 0 for none.
  long AwareVersion(HWND hwnd)
  {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    long version = 0;
    // Reads at most one item of type ATOM over the viewer's own connection, so it sees what
    // another client would. A missing property or another type also returns Success, which is why
    // count is checked. Xlib hands out 32-bit items as longs, whatever the size of long.
    if (XGetWindowProperty(m_viewer, Shown(hwnd), XInternAtom(m_viewer, "XdndAware", False), 0, 1, False,
                           XA_ATOM, &type, &format, &count, &after, &data) == Success &&
        data && count == 1)
      version = *reinterpret_cast<long *>(data);
    // Xlib may allocate a buffer even when no item matched, so it is freed whenever it is set.
    if (data)
      XFree(data);
    return version;
  }

  // Runs the peer on a thread while this thread runs its messages; what it wrote.
  std::string RunPeer(const std::vector<std::string> &arguments)
  {
    // The peer's drag is answered by windows of this thread, so waiting here without running
    // messages would stall it. The child's limit of 20 seconds is shorter than the 30 seconds
    // waited for, and result is read only after the join.
    std::atomic<bool> done{false};
    aur::test::ChildResult result;
    std::vector<std::string> argv{PeerPath()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::thread peer([&] {
      result = aur::test::RunChild(argv, {}, std::chrono::seconds(20));
      done = true;
    });
    EXPECT_TRUE(RunUntil([&] { return done.load(); }, std::chrono::seconds(30)));
    peer.join();
    return result.out;
  }

  // Whether another client can take the pointer: no grab of ours is left.
  bool PointerFree()
  {
    // X refuses the grab with AlreadyGrabbed while another client holds the pointer, so success on
    // the viewer's connection shows that no other grab is active. The probe's own grab is undone
    // at once, and XSync makes sure the server has handled that before returning.
    const int grabbed = XGrabPointer(m_viewer, DefaultRootWindow(m_viewer), False, ButtonPressMask,
                                     GrabModeAsync, GrabModeAsync, 0, 0, CurrentTime);
    XUngrabPointer(m_viewer, CurrentTime);
    XSync(m_viewer, False);
    return grabbed == GrabSuccess;
  }

  // Presses the left button at from, runs DoDragDrop once the window has it, while a driver
  // thread moves the pointer to each point in turn (keys held: xdotool key names) and lets go
  // (or presses Escape first).
  HRESULT Drag(POINT from, const std::vector<POINT> &path, IDataObject *data, DWORD allowed, DWORD &effect,
               const std::vector<std::string> &keys = {}, bool escape = false)
  {
    // Cleared first, so that a press left over from an earlier drag cannot satisfy the wait below.
    g_pressed = false;
    EXPECT_TRUE(Xdotool({"mousemove", std::to_string(from.x), std::to_string(from.y), "mousedown", "1"}));
    EXPECT_TRUE(RunUntil([] { return g_pressed.load(); }));
    CSimpleSource source;
    std::thread driver([&] {
      // DoDragDrop blocks the calling thread, so input has to come from this one. Moving only
      // after the first feedback keeps the whole path inside the drag.
      WaitUntil([&] { return source.running.load(); });
      // The keys go down before the first move and come up after the button, so they are held at
      // every point of the path and at the drop.
      for (const std::string &key : keys)
        Xdotool({"keydown", key});
      for (POINT at : path)
        Xdotool({"mousemove", std::to_string(at.x), std::to_string(at.y)});
      if (escape)
        Xdotool({"key", "Escape"});
      // The button is released after Escape too; otherwise it would still be down when the next
      // drag begins.
      Xdotool({"mouseup", "1"});
      for (const std::string &key : keys)
        Xdotool({"keyup", key});
    });
    // A value no test expects, so a DoDragDrop that left effect unwritten would show up in the
    // caller's comparison.
    effect = 0xFF;
    const HRESULT hr = DoDragDrop(data, &source, allowed, &effect);
    // The driver uses source and the arguments by reference, so it must end before they go out of
    // scope.
    driver.join();
    return hr;
  }

  std::vector<HWND> m_windows;
};

// Offers two files, the first with an escaped space in its URI, and a text with non-ASCII letters,
// so that conversions both ways are exercised. The caller owns the returned reference and releases
// it.
IDataObject *FilesAndText()
{
  const std::optional<std::string> files =
      display::UriListToDropFiles("file:///tmp/dnd%20a.png\r\nfile:///tmp/b.txt\r\n");
  const std::string text = display::Utf8ToUnicodeBlock("Grüße from us");
  return user::CreateDataObject({{CF_HDROP, *files}, {CF_UNICODETEXT, text}});
}

TEST_F(XdndTest, AnotherClientsDropBringsItsFilesAndTextToTheTargetUnderThePointer)
{
  HWND window = MakeWindow(RECT{100, 100, 400, 300}, L"Target");
  EXPECT_EQ(0, AwareVersion(window)) << "a window without a drop target takes no drags";
  CRecordingTarget target;
  ASSERT_EQ(S_OK, RegisterDragDrop(window, &target));
  EXPECT_EQ(DRAGDROP_E_ALREADYREGISTERED, RegisterDragDrop(window, &target));
  // The viewer reads the property over another connection, so the registration may take a moment
  // to show; the peer starts only once it does.
  ASSERT_TRUE(RunUntil([&] { return AwareVersion(window) == 5; }));

  const std::string out =
      RunPeer({"source", std::to_string(Shown(window)), "250", "200",
               "file:///tmp/dropped%20one.png\r\nfile:///tmp/two.txt\r\n", "Grüße, text"});
  EXPECT_NE(std::string::npos, out.find("status 1 XdndActionCopy")) << out;
  EXPECT_NE(std::string::npos, out.find("finished 1 XdndActionCopy")) << out;
  EXPECT_EQ((std::vector<std::string>{"enter", "drop"}), target.events);
  const UINT html = RegisterClipboardFormatW(L"HTML Format");
  EXPECT_EQ((std::vector<UINT>{CF_HDROP, CF_UNICODETEXT}), target.formats) << "html format is " << html;
  EXPECT_EQ(DWORD(MK_LBUTTON | MK_CONTROL), target.enterKeys) << "a copy is asked for as Ctrl asks for it";
  // The escaped %20 arrives as a space, and the line break that ends the list adds no third, empty
  // name.
  EXPECT_EQ((std::vector<std::wstring>{L"/tmp/dropped one.png", L"/tmp/two.txt"}), target.files);
  EXPECT_EQ(L"Grüße, text", target.text);

  ASSERT_EQ(S_OK, RevokeDragDrop(window));
  EXPECT_EQ(DRAGDROP_E_NOTREGISTERED, RevokeDragDrop(window));
  EXPECT_TRUE(RunUntil([&] { return AwareVersion(window) == 0; }));
  EXPECT_EQ(1u, target.references.load()) << "the registration's reference is given back";
}

TEST_F(XdndTest, APeerThatSendsNonsenseOrVanishesLeavesTheTargetClean)
{
  struct Case
  {
    const char *mode;
    std::vector<std::string> events;
    // Pieces of the peer's output that must appear. The leading line break in "\nfinished" ties
    // the match to the start of a line, since "early-finished" contains the same word.
    std::vector<const char *> said;
  } cases[] = {
      // The out-of-order drop is refused at once; the real drag after it goes through.
      {"garbage", {"enter", "drop"}, {"early-finished 0 None", "\nfinished 1 XdndActionCopy"}},
      // The source goes away after its first position: the target hears the drag left.
      {"vanish", {"enter", "leave"}, {"status 1 XdndActionCopy"}},
  };
  HWND window = MakeWindow(RECT{100, 100, 400, 300}, L"Target");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    // Each case gets a new target, so its events start empty, while the window is kept: it must
    // take a new registration after the previous peer's behaviour.
    CRecordingTarget target;
    ASSERT_EQ(S_OK, RegisterDragDrop(window, &target));
    ASSERT_TRUE(RunUntil([&] { return AwareVersion(window) == 5; }));
    const std::string out = RunPeer(
        {"source", std::to_string(Shown(window)), "250", "200", "file:///tmp/x.png\r\n", "t", c.mode});
    for (const char *said : c.said)
      EXPECT_NE(std::string::npos, out.find(said)) << out;
    // After a peer vanishes, the leave may reach the target only after the process has ended, so
    // messages are run until enough events are in; the exact comparison follows.
    EXPECT_TRUE(RunUntil([&] { return target.events.size() >= c.events.size(); }, std::chrono::seconds(5)));
    EXPECT_EQ(c.events, target.events) << out;
    ASSERT_EQ(S_OK, RevokeDragDrop(window));
  }
}

TEST_F(XdndTest, OurDragIsTakenByAnotherClientsWindow)
{
  HWND window = MakeWindow(RECT{100, 100, 400, 300}, L"Source");
  IDataObject *data = FilesAndText();
  std::string out;
  std::thread peer([&] {
    out = aur::test::RunChild({PeerPath(), "target", "600", "100", "200", "200"}).out;
  });
  // The drag must not start before the peer's window exists. That window covers 600 to 800 across
  // and 100 to 300 down, so the path crosses empty desktop at 450 and ends inside it at 700, 200.
  ASSERT_FALSE(WaitForXWindow("^xdnd-peer$").empty());
  DWORD effect = 0;
  const HRESULT hr = Drag(POINT{250, 200}, {POINT{450, 200}, POINT{650, 180}, POINT{700, 200}}, data,
                          DROPEFFECT_COPY | DROPEFFECT_MOVE, effect);
  peer.join();
  EXPECT_EQ(DRAGDROP_S_DROP, hr) << out;
  // The offer allows copy and move, and without a key a move is proposed; the result has to be
  // what the peer accepted, not what was proposed.
  EXPECT_EQ(DWORD(DROPEFFECT_COPY), effect) << "the peer takes a copy: " << out;
  EXPECT_NE(std::string::npos, out.find("enter v5 list text/uri-list")) << out;
  EXPECT_NE(std::string::npos, out.find("UTF8_STRING")) << out;
  EXPECT_NE(std::string::npos, out.find("position 700 200 XdndActionMove"))
      << "no key asks for a move: " << out;
  EXPECT_NE(std::string::npos, out.find("data text/uri-list file:///tmp/dnd%20a.png\r\nfile:///tmp/b.txt"))
      << out;
  EXPECT_TRUE(PointerFree());
  data->Release();
  (void)window;
}

TEST_F(XdndTest, ASilentOrVanishingTargetLeavesTheDragCancelledAndThePointerFree)
{
  struct Case
  {
    const char *mode;
    const char *said;
  } cases[] = {
      {"silent", "leave"}, // never answered a position: no drop is sent
      {"vanish", "drop"},  // went away when dropped on
  };
  HWND window = MakeWindow(RECT{100, 100, 400, 300}, L"Source");
  IDataObject *data = FilesAndText();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    std::string out;
    std::thread peer([&] {
      out = aur::test::RunChild({PeerPath(), "target", "600", "100", "200", "200", c.mode}).out;
    });
    ASSERT_FALSE(WaitForXWindow("^xdnd-peer$").empty());
    DWORD effect = 0;
    const HRESULT hr =
        Drag(POINT{250, 200}, {POINT{650, 180}, POINT{700, 200}}, data, DROPEFFECT_COPY, effect);
    peer.join();
    // Both cases end the same way although one peer was sent the drop: without a completed
    // transfer the caller gets a cancel and no effect, so a source would not delete data as after
    // a move.
    EXPECT_EQ(DRAGDROP_S_CANCEL, hr) << out;
    EXPECT_EQ(DWORD(DROPEFFECT_NONE), effect) << out;
    EXPECT_NE(std::string::npos, out.find(c.said)) << out;
    EXPECT_TRUE(PointerFree());
    // Waits for the old peer's window to disappear, or the next case's WaitForXWindow could find
    // it and start the drag too early.
    EXPECT_TRUE(
        RunUntil([&] { return XWindowsNamed("^xdnd-peer$", false).empty(); }, std::chrono::seconds(5)));
  }
  data->Release();
  (void)window;
}

TEST_F(XdndTest, ADragBetweenTwoOfOurWindowsFollowsTheKeysAndEscape)
{
  // With copy and move both allowed, no key gives a move and Ctrl a copy; Escape over the target
  // turns the expected drop into a leave with no effect.
  struct Case
  {
    std::vector<std::string> keys;
    bool escape;
    HRESULT result;
    DWORD effect;
    std::vector<std::string> events;
  } cases[] = {
      {{}, false, DRAGDROP_S_DROP, DROPEFFECT_MOVE, {"enter", "over", "drop"}},
      {{"ctrl"}, false, DRAGDROP_S_DROP, DROPEFFECT_COPY, {"enter", "over", "drop"}},
      {{}, true, DRAGDROP_S_CANCEL, DROPEFFECT_NONE, {"enter", "over", "leave"}},
  };
  HWND from = MakeWindow(RECT{100, 100, 400, 300}, L"From");
  HWND to = MakeWindow(RECT{500, 100, 800, 300}, L"To");
  // The target is the top-level window's; the point lands on its child.
  HWND child = CreateWindowExW(0, kClass, L"", WS_CHILD | WS_VISIBLE, 20, 20, 200, 100, to, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(nullptr, child);
  IDataObject *data = FilesAndText();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.keys.empty() ? (c.escape ? "escape" : "no key") : c.keys[0]);
    CRecordingTarget target;
    ASSERT_EQ(S_OK, RegisterDragDrop(to, &target));
    SetForegroundWindow(from);
    DWORD effect = 0;
    // The point at 450 lies in the gap between the windows, which end at 400 and start at 500, so
    // the target hears nothing there. 600, 180 brings the enter, and the move to 620, 190 stays on
    // the same target.
    const HRESULT hr = Drag(POINT{250, 200}, {POINT{450, 200}, POINT{600, 180}, POINT{620, 190}}, data,
                            DROPEFFECT_COPY | DROPEFFECT_MOVE, effect, c.keys, c.escape);
    EXPECT_EQ(c.result, hr);
    EXPECT_EQ(c.effect, effect);
    EXPECT_EQ(c.events, target.events);
    if (c.result == DRAGDROP_S_DROP) {
      EXPECT_EQ((std::vector<std::wstring>{L"/tmp/dnd a.png", L"/tmp/b.txt"}), target.files);
      EXPECT_EQ(L"Grüße from us", target.text);
    }
    // GetCapture checks the capture on our side and PointerFree the grab on the X server; both
    // must be gone after a drop as well as after Escape.
    EXPECT_EQ(nullptr, GetCapture());
    EXPECT_TRUE(PointerFree());
    // Revoked in each round, because target goes out of scope at the end of it and the next round
    // registers another on the same window.
    ASSERT_EQ(S_OK, RevokeDragDrop(to));
  }
  data->Release();
}

} // namespace

/*
 * Tests the clipboard calls: who may open and own the clipboard, who frees its data, how one text
 * format is made from another, the viewer chain, delayed rendering and the exchange with another
 * program through a share. Helpers build global memory blocks, which pass to the clipboard once
 * SetClipboardData accepts them, and IsFreed later shows whether the clipboard let go of them.
 * Recorder windows write what they receive into CMessageLog, and RecorderHook lets a test answer a
 * message itself. Where a worker thread changes or reads the clipboard while this thread has a
 * window involved, this thread must keep pumping, or the worker waits for an answer that never
 * comes.
 */
#include "platform/testing/message_pump.h"
#include "platform/user/clipboard_share.h"
#include "window_test_support.h"

#include <chrono>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

using namespace aur::test;

namespace {

// With terminate false the block is requested at just bytes.size(), so a reader has only the
// block's size to stop at. The caller owns the block until the clipboard accepts it.
HGLOBAL NarrowBlock(const std::string &bytes, bool terminate = true)
{
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size() + (terminate ? 1 : 0));
  auto *p = static_cast<char *>(GlobalLock(block));
  std::memcpy(p, bytes.data(), bytes.size());
  if (terminate)
    p[bytes.size()] = '\0';
  GlobalUnlock(block);
  return block;
}

// Copying size() + 1 characters from c_str() takes the terminator along. The allocation is in
// bytes, hence the factor sizeof(WCHAR).
HGLOBAL WideBlock(const std::wstring &text)
{
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(WCHAR));
  auto *p = static_cast<WCHAR *>(GlobalLock(block));
  std::wmemcpy(p, text.c_str(), text.size() + 1);
  GlobalUnlock(block);
  return block;
}

// Reads up to the first null or the end of the block, whichever comes first, so an unterminated
// block is not overrun. A handle that cannot be locked gives a marker text, which makes the
// comparison fail readably instead of reading through null.
std::string NarrowOf(HANDLE block)
{
  const auto *p = static_cast<const char *>(GlobalLock(block));
  if (!p)
    return "<unlockable>";
  std::string s(p, strnlen(p, GlobalSize(block)));
  GlobalUnlock(block);
  return s;
}

// As NarrowOf, but GlobalSize counts bytes while wcsnlen counts characters, so the bound is
// divided by sizeof(WCHAR); without that the scan could run past the block.
std::wstring WideOf(HANDLE block)
{
  const auto *p = static_cast<const WCHAR *>(GlobalLock(block));
  if (!p)
    return L"<unlockable>";
  std::wstring s(p, wcsnlen(p, GlobalSize(block) / sizeof(WCHAR)));
  GlobalUnlock(block);
  return s;
}

// Data the clipboard refuses stays the caller's.
void ExpectRefused(UINT format)
{
  HGLOBAL block = NarrowBlock("refused");
  EXPECT_EQ(SetClipboardData(format, block), nullptr) << format;
  // GlobalFree returns null on success, so this line both proves that the block is still the
  // caller's and releases it.
  EXPECT_EQ(GlobalFree(block), nullptr);
}

bool IsFreed(HANDLE block)
{
  // GlobalFlags answers GMEM_INVALID_HANDLE for a handle that no longer names a block, so a freed
  // handle can be tested without locking it.
  return GlobalFlags(block) == GMEM_INVALID_HANDLE;
}

// Pumps this thread's messages until the future is ready (generous bound).
template <typename T> bool PumpUntil(std::future<T> &done)
{
  // The limit is checked only after the queue has been drained, so it bounds the wait for the
  // worker but not a handler that itself blocks. After a false return, a future from std::async
  // still waits in its destructor for its task to end.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    MSG msg;
    // PeekMessageW also delivers messages sent from other threads, even when it finds nothing
    // posted. That is what releases a worker waiting inside a clipboard call for a window of this
    // thread.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
      DispatchMessageW(&msg);
    if (std::chrono::steady_clock::now() > limit)
      return false;
  }
  return true;
}

// Gives each test a closed, empty clipboard. Opening it with a null window before emptying leaves
// no window as the owner, so a recorder from an earlier test gets no messages as owner.
class ClipboardTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    CleanWindows();
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(CloseClipboard());
  }
  void TearDown() override
  {
    // CloseClipboard fails once this thread no longer has the clipboard open, which ends the loop.
    // It matters when a failed ASSERT left a test between open and close: the next test would
    // otherwise start with the clipboard open.
    while (CloseClipboard()) {
    }
    CleanWindows();
  }
};

TEST_F(ClipboardTest, OpenIsExclusiveToOneThreadAndEmptyingMakesTheOpenerTheOwner)
{
  HWND mine = CreateRecorder(WS_OVERLAPPEDWINDOW);
  // The two promises fix the order: this thread makes its attempts only after the other has opened
  // the clipboard, and the other keeps it open until release is set.
  std::promise<void> opened, release;
  std::future<void> releaseSignal = release.get_future();
  std::thread other([&] {
    EXPECT_TRUE(OpenClipboard(nullptr));
    opened.set_value();
    releaseSignal.wait();
    EXPECT_TRUE(CloseClipboard());
  });
  opened.get_future().wait();

  // Clearing the last error first makes sure that the code read below comes from the refused call
  // and not from an earlier one.
  SetLastError(0);
  EXPECT_FALSE(OpenClipboard(mine));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(GetOpenClipboardWindow(), nullptr); // opened without a window
  // Only the thread that opened it may use or close it.
  SetLastError(0);
  EXPECT_FALSE(EmptyClipboard());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));
  ExpectRefused(CF_TEXT);
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
  EXPECT_FALSE(CloseClipboard());
  release.set_value();
  // The join guarantees that the other thread's close is done before this thread opens.
  other.join();

  ASSERT_TRUE(OpenClipboard(mine));
  EXPECT_TRUE(OpenClipboard(mine)); // again on the same thread
  EXPECT_EQ(GetOpenClipboardWindow(), mine);
  std::async(std::launch::async, [] { EXPECT_FALSE(OpenClipboard(nullptr)); }).get();
  // Opening with a window does not make it the owner; only the emptying that follows does.
  EXPECT_NE(GetClipboardOwner(), mine);
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_EQ(GetClipboardOwner(), mine);
  // Opens on one thread do not nest: after two opens a single close releases the clipboard, and
  // the second close fails.
  EXPECT_TRUE(CloseClipboard());
  EXPECT_FALSE(CloseClipboard());
  EXPECT_EQ(GetOpenClipboardWindow(), nullptr);
  // Ownership outlasts the close and ends when the window is destroyed.
  EXPECT_EQ(GetClipboardOwner(), mine);
  DestroyWindow(mine);
  EXPECT_EQ(GetClipboardOwner(), nullptr);
  EXPECT_FALSE(OpenClipboard(mine)); // a destroyed window cannot open it
}

TEST_F(ClipboardTest, EmptyingFromAnotherThreadTellsThePreviousOwnerOnItsOwnThread)
{
  HWND owner = CreateRecorder(WS_OVERLAPPEDWINDOW);
  ASSERT_TRUE(OpenClipboard(owner));
  ASSERT_TRUE(EmptyClipboard());
  HGLOBAL text = NarrowBlock("owned");
  ASSERT_EQ(SetClipboardData(CF_TEXT, text), text);
  ASSERT_TRUE(CloseClipboard());
  // Drops what was logged during the set-up, so that a WM_DESTROYCLIPBOARD found below can only
  // come from the worker's emptying.
  CMessageLog::Instance().Clear();

  std::future<bool> emptied = std::async(std::launch::async, [] {
    if (!OpenClipboard(nullptr))
      return false;
    const bool ok = EmptyClipboard() != FALSE;
    // CloseClipboard stands first in the expression so that it runs even when the emptying failed;
    // the other way round, && would skip it.
    return CloseClipboard() && ok;
  });
  // The worker's EmptyClipboard notifies a window of this thread, so this thread has to pump
  // rather than block on the future.
  ASSERT_TRUE(PumpUntil(emptied));
  EXPECT_TRUE(emptied.get());
  const auto entries = CMessageLog::Instance().Entries();
  const auto it = std::find_if(entries.begin(), entries.end(),
                               [](const Recorded &r) { return r.message == WM_DESTROYCLIPBOARD; });
  ASSERT_NE(it, entries.end());
  EXPECT_EQ(it->hwnd, owner);
  EXPECT_EQ(it->thread, GetCurrentThreadId());
  EXPECT_TRUE(IsFreed(text));
  // The worker opened with a null window, so its emptying leaves no owner.
  EXPECT_EQ(GetClipboardOwner(), nullptr);
  EXPECT_EQ(CountClipboardFormats(), 0);
}

TEST_F(ClipboardTest, DataHandlesBelongToTheClipboard)
{
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  HGLOBAL first = NarrowBlock("first");
  HGLOBAL second = NarrowBlock("second");
  ASSERT_EQ(SetClipboardData(CF_TEXT, first), first);
  ASSERT_EQ(SetClipboardData(CF_TEXT, second), second);
  EXPECT_TRUE(IsFreed(first)); // replaced data goes at once
  EXPECT_EQ(GetClipboardData(CF_TEXT), second);
  EXPECT_EQ(GetClipboardData(CF_TEXT), second); // a handle given out stays the clipboard's
  EXPECT_EQ(NarrowOf(second), "second");

  // Private formats are the owner's to free; GDI objects are refused rather than leaked.
  HGLOBAL privateData = NarrowBlock("private");
  ASSERT_EQ(SetClipboardData(CF_PRIVATEFIRST, privateData), privateData);
  SetLastError(0);
  EXPECT_EQ(SetClipboardData(CF_BITMAP, reinterpret_cast<HANDLE>(0x1234)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Zero cannot name a format: EnumClipboardFormats takes it as the start and returns it as the
  // end.
  ExpectRefused(0);

  ASSERT_TRUE(EmptyClipboard());
  EXPECT_TRUE(IsFreed(second));
  // Emptying drops the private block from the clipboard without freeing it, so the test frees it
  // at the end.
  EXPECT_FALSE(IsFreed(privateData));
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
  EXPECT_TRUE(CloseClipboard());
  GlobalFree(privateData);
}

TEST_F(ClipboardTest, SequenceNumberCountsChangesOnly)
{
  const DWORD before = GetClipboardSequenceNumber();
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(GetClipboardSequenceNumber(), before);
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  ASSERT_TRUE(SetClipboardData(CF_TEXT, NarrowBlock("a")));
  ASSERT_TRUE(CloseClipboard());
  // The open and close without a change added nothing. Emptying and setting count at least one
  // each, hence before + 2; the comparison leaves room for further steps.
  EXPECT_GE(GetClipboardSequenceNumber(), before + 2);
}

// One text in both encodings. The test puts it on the clipboard in one format and expects to read
// it back in the narrow, OEM and wide ones.
struct TextCase
{
  const char *name;
  // The format really set; the other two text formats have to be made from it.
  UINT setFormat;
  std::string narrow; // what CF_TEXT and CF_OEMTEXT hold (UTF-8 is the narrow page here)
  std::wstring wide;
};

TEST_F(ClipboardTest, TextFormatsAreMadeFromOneAnotherOnRequest)
{
  // The first narrow literal is split because a \x escape takes in every hex digit that follows:
  // \x9F and the letter e would otherwise be read as one escape. The second case needs a surrogate
  // pair: the four bytes F0 9F 98 80 match the two wide units D83D DE00.
  const TextCase cases[] = {
      {"wide set", CF_UNICODETEXT,
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC 1",
       L"Gr\u00FC\u00DFe \u20AC 1"},
      {"narrow set", CF_TEXT, "na\xC3\xAFve \xF0\x9F\x98\x80", L"na\u00EFve \xD83D\xDE00"},
      {"oem set", CF_OEMTEXT, "\xC3\x85ngstr\xC3\xB6m", L"\u00C5ngstr\u00F6m"},
      {"empty", CF_UNICODETEXT, "", L""},
  };
  for (const TextCase &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Clears the previous case's formats, so that the one set now is again first in the
    // enumeration.
    ASSERT_TRUE(EmptyClipboard());
    HANDLE set = c.setFormat == CF_UNICODETEXT ? WideBlock(c.wide) : NarrowBlock(c.narrow);
    ASSERT_EQ(SetClipboardData(c.setFormat, set), set);
    // One format was set, yet the count is 3, because the two that can be made from it are counted
    // before anyone asks for them.
    EXPECT_EQ(CountClipboardFormats(), 3);
    for (UINT f : {CF_TEXT, CF_OEMTEXT, CF_UNICODETEXT})
      EXPECT_TRUE(IsClipboardFormatAvailable(f)) << f;
    // The format set comes first, the made ones after it.
    EXPECT_EQ(EnumClipboardFormats(0), c.setFormat);

    HANDLE wide = GetClipboardData(CF_UNICODETEXT);
    HANDLE text = GetClipboardData(CF_TEXT);
    HANDLE oem = GetClipboardData(CF_OEMTEXT);
    ASSERT_TRUE(wide && text && oem);
    EXPECT_EQ(WideOf(wide), c.wide);
    EXPECT_EQ(NarrowOf(text), c.narrow);
    EXPECT_EQ(NarrowOf(oem), c.narrow);
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), wide); // made once, then kept
    EXPECT_TRUE(CloseClipboard());
  }
}

TEST_F(ClipboardTest, MadeTextFollowsANewSourceAndNeverReadsPastTheBlock)
{
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  ASSERT_TRUE(SetClipboardData(CF_UNICODETEXT, WideBlock(L"old")));
  // Asking for CF_TEXT makes a narrow block from the wide one, and the clipboard keeps it.
  HANDLE oldText = GetClipboardData(CF_TEXT);
  ASSERT_EQ(NarrowOf(oldText), "old");
  ASSERT_TRUE(SetClipboardData(CF_UNICODETEXT, WideBlock(L"new")));
  // Replacing the source has to discard what was made from it; a kept block would still answer
  // "old" below.
  EXPECT_TRUE(IsFreed(oldText));
  EXPECT_EQ(NarrowOf(GetClipboardData(CF_TEXT)), "new");

  // A block without a terminator ends where the block ends.
  ASSERT_TRUE(EmptyClipboard());
  // The block holds five bytes with no null: a, b, c and the two bytes of one accented letter. The
  // wide text made from it has four characters.
  ASSERT_TRUE(SetClipboardData(CF_TEXT, NarrowBlock("abc\xC3\xA9", false)));
  EXPECT_EQ(WideOf(GetClipboardData(CF_UNICODETEXT)), L"abc\u00E9");

  // The order of enumeration: each format once, then 0 with no error.
  std::vector<UINT> seen;
  for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f))
    seen.push_back(f);
  // Zero both ends the enumeration and reports failure, as in the call after the close below, so
  // only the last error tells the two apart.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], static_cast<UINT>(CF_TEXT));
  EXPECT_TRUE(CloseClipboard());
  SetLastError(0);
  EXPECT_EQ(EnumClipboardFormats(0), 0u); // not open
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));
}

TEST_F(ClipboardTest, RegisteredFormatsShareTheMessageAtomsAndTakePriority)
{
  const UINT format = RegisterClipboardFormatW(L"Aur Clipboard Test Format");
  // Registered names get numbers from 0xC000 up, which keeps them clear of the predefined and
  // private formats.
  EXPECT_GE(format, 0xC000u);
  // Names are matched without regard to case, and clipboard formats and window messages draw on
  // the same table, so the same name gives the same number three times.
  EXPECT_EQ(RegisterClipboardFormatW(L"AUR CLIPBOARD TEST FORMAT"), format);
  EXPECT_EQ(RegisterWindowMessageW(L"aur clipboard test format"), format);
  EXPECT_NE(RegisterClipboardFormatW(L"Aur Clipboard Other Format"), format);
  EXPECT_EQ(RegisterClipboardFormatW(L""), 0u);

  UINT wanted[] = {CF_HDROP, format};
  EXPECT_EQ(GetPriorityClipboardFormat(wanted, 2), 0); // empty clipboard

  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  ASSERT_TRUE(SetClipboardData(CF_UNICODETEXT, WideBlock(L"text")));
  // Zero means that the clipboard is empty, -1 that it holds something but none of the wanted
  // formats.
  EXPECT_EQ(GetPriorityClipboardFormat(wanted, 2), -1);
  HGLOBAL data = NarrowBlock("payload");
  ASSERT_EQ(SetClipboardData(format, data), data);
  ASSERT_TRUE(CloseClipboard());

  EXPECT_TRUE(IsClipboardFormatAvailable(format));
  // CF_HDROP comes first in the list but is not on the clipboard, so the search moves on to the
  // second entry. With a count of 1 that entry is not looked at and the result is -1.
  EXPECT_EQ(GetPriorityClipboardFormat(wanted, 2), static_cast<int>(format));
  EXPECT_EQ(GetPriorityClipboardFormat(wanted, 1), -1);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(NarrowOf(GetClipboardData(format)), "payload");
  ASSERT_TRUE(EmptyClipboard());
  // Data in a registered format is freed on emptying, unlike data in the private range.
  EXPECT_TRUE(IsFreed(data));
  EXPECT_TRUE(CloseClipboard());
}

// Two viewers that keep the chain as programs do.
class ViewerChain
{
public:
  // The hook captures this object's address, so the two chain messages must reach the recorders
  // only while the object is alive.
  ViewerChain()
  {
    RecorderHook() = [this](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT &result) {
      if (message == WM_DRAWCLIPBOARD) {
        // The lookup gives null for a window with no entry yet, so both the end of the chain and a
        // viewer still joining pass nothing on.
        if (HWND next = m_next[hwnd])
          SendMessageW(next, message, wParam, lParam);
        result = 0;
        return true;
      }
      if (message == WM_CHANGECBCHAIN) {
        // wParam is the window leaving and lParam the one after it. A viewer whose next is leaving
        // takes over lParam and stops there; otherwise it passes the message along. With second
        // before first, first leaving gives second the pair (first, null), and its next becomes
        // null.
        if (reinterpret_cast<HWND>(wParam) == m_next[hwnd])
          m_next[hwnd] = reinterpret_cast<HWND>(lParam);
        else if (HWND next = m_next[hwnd])
          SendMessageW(next, message, wParam, lParam);
        result = 0;
        return true;
      }
      return false;
    };
  }
  // SetClipboardViewer puts the window at the head and returns the former head. The new viewer
  // gets its first WM_DRAWCLIPBOARD during that call, before the result is stored, so the hook
  // does not forward it.
  void Join(HWND hwnd) { m_next[hwnd] = SetClipboardViewer(hwnd); }
  // Hands over the leaver's own next window, which the viewer before it needs to close the gap.
  void Leave(HWND hwnd) { ChangeClipboardChain(hwnd, m_next[hwnd]); }
  HWND Next(HWND hwnd) { return m_next[hwnd]; }

private:
  // The viewer after each window; null marks the end of the chain.
  std::map<HWND, HWND> m_next;
};

// Makes one change in one open and close. A failed ASSERT leaves only this function, so the caller
// carries on.
void ChangeClipboard(const char *text)
{
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  ASSERT_TRUE(SetClipboardData(CF_TEXT, NarrowBlock(text)));
  ASSERT_TRUE(CloseClipboard());
}

TEST_F(ClipboardTest, ViewerChainHearsOfEveryChangeAndMendsItselfOnRemoval)
{
  HWND first = CreateRecorder(WS_OVERLAPPEDWINDOW);
  HWND second = CreateRecorder(WS_OVERLAPPEDWINDOW);
  ViewerChain chain;
  chain.Join(first);
  chain.Join(second);
  EXPECT_EQ(chain.Next(first), nullptr);
  EXPECT_EQ(chain.Next(second), first);
  EXPECT_EQ(GetClipboardViewer(), second);
  // Each viewer heard of the clipboard as it joined, before it knew the next one.
  EXPECT_EQ(CMessageLog::Instance().Sequence({WM_DRAWCLIPBOARD}),
            (std::vector<std::pair<HWND, UINT>>{{first, WM_DRAWCLIPBOARD}, {second, WM_DRAWCLIPBOARD}}));

  // Nothing while the clipboard is open; one message down the chain when it closes.
  CMessageLog::Instance().Clear();
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  ASSERT_TRUE(SetClipboardData(CF_TEXT, NarrowBlock("one")));
  EXPECT_TRUE(CMessageLog::Instance().Sequence({WM_DRAWCLIPBOARD}).empty());
  ASSERT_TRUE(CloseClipboard());
  // Only the head, second, is told by the clipboard; first hears because second's hook forwards
  // the message.
  EXPECT_EQ(CMessageLog::Instance().Sequence({WM_DRAWCLIPBOARD}),
            (std::vector<std::pair<HWND, UINT>>{{second, WM_DRAWCLIPBOARD}, {first, WM_DRAWCLIPBOARD}}));

  // Opening and closing without a change tells nobody.
  CMessageLog::Instance().Clear();
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(CloseClipboard());
  EXPECT_TRUE(CMessageLog::Instance().Sequence({WM_DRAWCLIPBOARD}).empty());

  // A change made on another thread reaches the viewers on theirs.
  CMessageLog::Instance().Clear();
  std::future<void> changed = std::async(std::launch::async, [] { ChangeClipboard("two"); });
  ASSERT_TRUE(PumpUntil(changed));
  MSG msg;
  // The worker may finish before its announcement has been handled here, so the queue is drained
  // once more before the log is read.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageW(&msg);
  EXPECT_EQ(CMessageLog::Instance().Sequence({WM_DRAWCLIPBOARD}),
            (std::vector<std::pair<HWND, UINT>>{{second, WM_DRAWCLIPBOARD}, {first, WM_DRAWCLIPBOARD}}));

  // The first viewer to join leaves: the one before it in the chain hears and skips it.
  CMessageLog::Instance().Clear();
  chain.Leave(first);
  const auto entries = CMessageLog::Instance().Entries();
  const auto it = std::find_if(entries.begin(), entries.end(),
                               [](const Recorded &r) { return r.message == WM_CHANGECBCHAIN; });
  ASSERT_NE(it, entries.end());
  EXPECT_EQ(it->hwnd, second);
  EXPECT_EQ(reinterpret_cast<HWND>(it->wParam), first);
  EXPECT_EQ(reinterpret_cast<HWND>(it->lParam), nullptr);
  EXPECT_EQ(chain.Next(second), nullptr);
  CMessageLog::Instance().Clear();
  ChangeClipboard("three");
  EXPECT_EQ(CMessageLog::Instance().Sequence({WM_DRAWCLIPBOARD}),
            (std::vector<std::pair<HWND, UINT>>{{second, WM_DRAWCLIPBOARD}}));

  // The last viewer leaves: the chain is empty and nobody is told.
  CMessageLog::Instance().Clear();
  // The head has no viewer before it to mend the chain, so the clipboard itself takes the null
  // passed here as its new head.
  chain.Leave(second);
  EXPECT_EQ(GetClipboardViewer(), nullptr);
  ChangeClipboard("four");
  EXPECT_TRUE(CMessageLog::Instance().Sequence({WM_DRAWCLIPBOARD, WM_CHANGECBCHAIN}).empty());
}

TEST_F(ClipboardTest, DelayedFormatIsRenderedByTheOwnerWhenAskedFor)
{
  HWND owner = CreateRecorder(WS_OVERLAPPEDWINDOW);
  int renders = 0;
  RecorderHook() = [&](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT &result) {
    if (message != WM_RENDERFORMAT)
      return false;
    ++renders;
    // The worker below asks for CF_UNICODETEXT, but the owner promised only CF_TEXT. The owner is
    // therefore asked for CF_TEXT, and the wide text is made from its answer.
    EXPECT_EQ(wParam, static_cast<WPARAM>(CF_TEXT));
    // The owner sets the data without opening the clipboard, which the requester holds open at
    // this moment. This is allowed only while the owner answers the render request.
    EXPECT_TRUE(SetClipboardData(CF_TEXT, NarrowBlock("rendered")));
    result = 0;
    return true;
  };
  ASSERT_TRUE(OpenClipboard(owner));
  ASSERT_TRUE(EmptyClipboard());
  // A null handle promises the format without data. The call returns null here even though it
  // succeeds, so the last error is what shows success.
  EXPECT_EQ(SetClipboardData(CF_TEXT, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_TRUE(CloseClipboard());
  // A promised format counts as available, and asking about it does not make the owner render.
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_EQ(renders, 0);

  // Asked for from another thread: the owner renders on its own.
  std::future<std::wstring> got = std::async(std::launch::async, [] {
    std::wstring text;
    if (OpenClipboard(nullptr)) {
      text = WideOf(GetClipboardData(CF_UNICODETEXT));
      CloseClipboard();
    }
    return text;
  });
  ASSERT_TRUE(PumpUntil(got));
  EXPECT_EQ(got.get(), L"rendered");
  EXPECT_EQ(renders, 1);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(NarrowOf(GetClipboardData(CF_TEXT)), "rendered");
  EXPECT_TRUE(CloseClipboard());
  // The rendered block stays on the clipboard, so the second read does not ask the owner again.
  EXPECT_EQ(renders, 1);
  // Outside a rendering the owner may not set data without opening.
  ExpectRefused(CF_TEXT);
}

// A desktop of a test's own: another program's clipboard with one text, and a record of what
// the clipboard asked of it.
class CFakeShare final : public aur::platform::user::IClipboardShare
{
public:
  void Claim() override { ++claims; }
  std::vector<UINT> OtherFormats() override
  {
    return otherText ? std::vector<UINT>{CF_UNICODETEXT} : std::vector<UINT>{};
  }
  std::optional<std::string> OtherData(UINT format) override
  {
    // Counts every request, including those refused below, so a repeated fetch cannot go
    // unnoticed.
    ++reads;
    if (format != CF_UNICODETEXT || !otherText)
      return std::nullopt;
    // The bytes include the terminator: "theirs" gives (6 + 1) * sizeof(WCHAR).
    std::string block((otherText->size() + 1) * sizeof(WCHAR), '\0');
    std::memcpy(block.data(), otherText->c_str(), block.size());
    return block;
  }

  int claims{0};
  int reads{0};
  // No value means that no other program has copied anything, and then no format is offered.
  std::optional<std::wstring> otherText;
};

class SharedClipboardTest : public ClipboardTest
{
protected:
  void SetUp() override
  {
    // The base set-up empties and closes the clipboard, which is a change. It runs before the fake
    // share is installed, so it does not add to the claims.
    ClipboardTest::SetUp();
    m_previous = aur::platform::user::GetClipboardShare();
    aur::platform::user::SetClipboardShare(m_share);
  }
  void TearDown() override
  {
    // The earlier share goes back first, so the base clean-up no longer works against the fake.
    aur::platform::user::SetClipboardShare(m_previous);
    ClipboardTest::TearDown();
  }

  // Another program copies text.
  void OtherCopies(const std::wstring &text)
  {
    // The text is in place before the clipboard is told, so whatever it asks of the share
    // afterwards finds the new text.
    m_share->otherText = text;
    aur::platform::user::ClipboardTakenByOther();
  }

  std::shared_ptr<CFakeShare> m_share = std::make_shared<CFakeShare>();
  std::shared_ptr<aur::platform::user::IClipboardShare> m_previous;
};

TEST_F(SharedClipboardTest, OnlyAChangedCloseClaimsTheDesktopsClipboard)
{
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(0, m_share->claims);
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  SetClipboardData(CF_UNICODETEXT, WideBlock(L"ours"));
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(1, m_share->claims);
  // The format really set comes first, followed by the two made from it.
  EXPECT_EQ(std::vector<UINT>({CF_UNICODETEXT, CF_TEXT, CF_OEMTEXT}),
            aur::platform::user::ClipboardFormatsForOther());
  const std::optional<std::string> ansi = aur::platform::user::ClipboardBytesForOther(CF_TEXT);
  ASSERT_TRUE(ansi.has_value());
  // The length 5 takes in the literal's null: the bytes handed to another program include the
  // terminator.
  EXPECT_EQ(std::string("ours", 5), *ansi);

  OtherCopies(L"theirs");
  // After the takeover the contents belong to the other program, so nothing is offered back to it
  // as this side's own data.
  EXPECT_TRUE(aur::platform::user::ClipboardFormatsForOther().empty());
  EXPECT_FALSE(aur::platform::user::ClipboardBytesForOther(CF_UNICODETEXT).has_value());
  // Reading what another program copied changes nothing of the desktop's.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(L"theirs", WideOf(GetClipboardData(CF_UNICODETEXT)));
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(1, m_share->claims);
}

TEST_F(SharedClipboardTest, AnotherProgramsTextIsReadOnceAndTheOwnerAndViewerHear)
{
  HWND owner = CreateRecorder(WS_OVERLAPPEDWINDOW);
  HWND viewer = CreateRecorder(WS_OVERLAPPEDWINDOW);
  SetClipboardViewer(viewer);
  ASSERT_TRUE(OpenClipboard(owner));
  ASSERT_TRUE(EmptyClipboard());
  HGLOBAL ours = WideBlock(L"ours");
  SetClipboardData(CF_UNICODETEXT, ours);
  ASSERT_TRUE(CloseClipboard());
  // Handles what the set-up caused before the log is cleared, so the sequence below holds only the
  // messages of the takeover.
  aur::testing::PumpUntilIdle();
  CMessageLog::Instance().Clear();

  const DWORD before = GetClipboardSequenceNumber();
  OtherCopies(L"line\r\ntheirs");
  aur::testing::PumpUntilIdle();
  EXPECT_EQ(CMessageLog::Instance().Sequence({WM_DESTROYCLIPBOARD, WM_DRAWCLIPBOARD}),
            (std::vector<std::pair<HWND, UINT>>{{owner, WM_DESTROYCLIPBOARD}, {viewer, WM_DRAWCLIPBOARD}}));
  EXPECT_TRUE(IsFreed(ours));
  EXPECT_NE(before, GetClipboardSequenceNumber());
  EXPECT_EQ(nullptr, GetClipboardOwner());
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_EQ(3, CountClipboardFormats());

  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE first = GetClipboardData(CF_UNICODETEXT);
  EXPECT_EQ(L"line\r\ntheirs", WideOf(first));
  EXPECT_EQ("line\r\ntheirs", NarrowOf(GetClipboardData(CF_TEXT)));
  EXPECT_EQ(first, GetClipboardData(CF_UNICODETEXT));
  ASSERT_TRUE(CloseClipboard());
  // Two wide reads and a narrow one cost a single fetch: the first block is kept, and the narrow
  // text is made from it.
  EXPECT_EQ(1, m_share->reads);
  // Takes the only viewer out of the chain, with nothing after it.
  ChangeClipboardChain(viewer, nullptr);
}

TEST_F(SharedClipboardTest, ATakeoverWhileOpenWaitsForTheClose)
{
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  SetClipboardData(CF_UNICODETEXT, WideBlock(L"ours"));
  ASSERT_TRUE(CloseClipboard());

  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE held = GetClipboardData(CF_UNICODETEXT);
  // Another program copies from the share's thread while this one reads.
  std::thread([&] { OtherCopies(L"theirs"); }).join();
  EXPECT_FALSE(IsFreed(held)) << "a handle stays valid while the clipboard is open";
  EXPECT_EQ(L"ours", WideOf(GetClipboardData(CF_UNICODETEXT)));
  // The close carries out the waiting takeover: the held block is freed, and the next open reads
  // the other program's text from the share.
  ASSERT_TRUE(CloseClipboard());
  EXPECT_TRUE(IsFreed(held));
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(L"theirs", WideOf(GetClipboardData(CF_UNICODETEXT)));
  ASSERT_TRUE(CloseClipboard());
}

} // namespace

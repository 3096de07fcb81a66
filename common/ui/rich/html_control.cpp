/*
 * Shows HTML in a Win32 window by driving an engine view, which reports back through a window
 * message. Commands such as Navigate, SetHtml and scripts go down to m_view; OnEngine then takes
 * the queued events, updates m_readyState, raises the control's events and copies the newest
 * picture into m_frame for PaintFrame. Window input goes the other way, through
 * ProcessWindowMessage and ForwardInput. The view exists only from CreateHandle until OnDestroy,
 * so the methods check it before use. HTML set while a load is running waits in m_pendingHtml
 * until OnDocumentReady hands it on.
 */
#include "ui/rich/html_control.h"

#include "framework/path.h"
#include "framework/text.h"
#include "platform/gdi/dib_section.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fmt/xchar.h>
#include <ole2.h>
#include <shellapi.h>
#include <string_view>

namespace {

// GetKeyState gives the key state that belongs to the message being handled, not the state of the
// keyboard right now; a negative value means the key is down.
unsigned KeyModifiers()
{
  unsigned modifiers = 0;
  if (::GetKeyState(VK_SHIFT) < 0)
    modifiers |= aur::html::InputEvent::kShift;
  if (::GetKeyState(VK_CONTROL) < 0)
    modifiers |= aur::html::InputEvent::kControl;
  if (::GetKeyState(VK_MENU) < 0)
    modifiers |= aur::html::InputEvent::kAlt;
  return modifiers;
}

unsigned MouseModifiers(WPARAM keys)
{
  unsigned modifiers = 0;
  if (keys & MK_SHIFT)
    modifiers |= aur::html::InputEvent::kShift;
  if (keys & MK_CONTROL)
    modifiers |= aur::html::InputEvent::kControl;
  if (keys & MK_LBUTTON)
    modifiers |= aur::html::InputEvent::kButton1;
  // The MK_ flags of a mouse message have no bit for Alt, so its state has to be asked for
  // separately.
  if (::GetKeyState(VK_MENU) < 0)
    modifiers |= aur::html::InputEvent::kAlt;
  return modifiers;
}

// Keys whose WM_KEYDOWN the engine hears as such; the others arrive as WM_CHAR text.
bool GivesText(unsigned vk)
{
  // When this is true, ForwardInput drops the key's down and up messages unless Ctrl or Alt is
  // held, and the character reaches the engine through WM_CHAR instead.
  return (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9') || vk == VK_SPACE ||
         (vk >= 0xBA && vk <= 0xE2) || (vk >= VK_NUMPAD0 && vk <= VK_DIVIDE);
}

// Puts double quotes around the unquoted class value of each tag, exactly as the replacement of
// (<[^>]+class=)([^ >"]+)(.*?>) by $1"$2"$3 (ECMAScript) does: in a tag, the last "class="
// that is followed by an unquoted value and by no line end between that value and the tag's
// end. A scan rather than std::regex, whose matcher recurses once per character and overflows
// the stack on a long tag, such as an image inlined as a data URL.
aur::tstring QuoteClassValues(const aur::tstring &html)
{
  // For example, a tag with the text p class=a id=b comes out as p class="a" id=b; a value that is
  // quoted already stays as it is.
  static constexpr std::wstring_view kClass = L"class=";
  const auto npos = aur::tstring::npos;
  auto isValue = [](wchar_t c) { return c != L' ' && c != L'>' && c != L'"'; };
  auto isLineEnd = [](wchar_t c) { return c == L'\n' || c == L'\r' || c == 0x2028 || c == 0x2029; };
  aur::tstring out;
  // Everything before this index is already in the output. It moves only when a value is quoted,
  // so 0 at the end means that the input can be returned unchanged.
  size_t copied = 0;
  size_t open = html.find(L'<');
  while (open != npos) {
    const size_t close = html.find(L'>', open + 1);
    if (close == npos)
      break;
    size_t lastLineEnd = npos;
    for (size_t i = close; i-- > open;) {
      if (isLineEnd(html[i])) {
        lastLineEnd = i;
        break;
      }
    }
    // "class=" starts two characters after '<' at the earliest and leaves room for a value.
    size_t at = close >= open + 2 + kClass.size() + 1 ? close - kClass.size() - 1 : npos;
    // With '<' at 0, then p class=a, and '>' at 10, the search starts at 10 - 6 - 1 = 3 and finds
    // "class=" right there; the value is the one character at 9.
    while (at != npos && at >= open + 2) {
      at = html.rfind(kClass, at);
      if (at == npos || at < open + 2)
        break;
      const size_t value = at + kClass.size();
      size_t end = value;
      while (end < close && isValue(html[end]))
        ++end;
      // A line end inside the value is allowed, because isValue accepts it; only one at or after
      // the end of the value rules this place out.
      if (end > value && (lastLineEnd == npos || lastLineEnd < end)) {
        out.append(html, copied, value - copied);
        out += L'"';
        out.append(html, value, end - value);
        out += L'"';
        copied = end;
        break;
      }
      if (at == 0)
        break;
      // An empty or quoted value does not end the search: one step back lets rfind reach an
      // earlier "class=" in the same tag, so in p class=a class="b" it is the a that gets quotes.
      --at;
    }
    // No other '<' inside this tag can start a match: its choices are a subset of these.
    open = html.find(L'<', close + 1);
  }
  if (copied == 0)
    return html;
  out.append(html, copied, npos);
  return out;
}

} // namespace

// --- CUrl

bool CAurHTML::CUrl::Set(const aur::tstring &text)
{
  // An unchanged address does not navigate again; loading the same page once more takes Refresh.
  // Without an owner the address is only stored.
  if (text == m_value)
    return false;
  m_value = text;
  if (m_owner)
    m_owner->Navigate(m_value);
  return true;
}

void CAurHTML::CUrl::SetResource(UINT id)
{
  Set(fmt::format(L"res://{0}/{1}", aur::GetModulePath().c_str(), id));
}

void CAurHTML::CUrl::SetResource(const aur::tstring &name)
{
  Set(fmt::format(L"res://{0}/{1}", aur::GetModulePath().c_str(), name));
}

void CAurHTML::CUrl::GoBack()
{
  // The control writes the new address straight into m_value. Going through Set would start a
  // second navigation to the page just reached.
  if (m_owner)
    m_owner->GoBack(&m_value);
}

void CAurHTML::CUrl::GoForward()
{
  if (m_owner)
    m_owner->GoForward(&m_value);
}

// --- CNavigateEventArgs

bool CAurHTML::CNavigateEventArgs::IsResource() const
{
  // Lower-casing a copy makes the test ignore case and leaves the address itself as the page gave
  // it.
  aur::tstring lower = url;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](wchar_t c) { return ::towlower(c); });
  return lower.find(L"res://") != aur::tstring::npos;
}

bool CAurHTML::CNavigateEventArgs::IsExternal() const
{
  return url.find(L"://") != aur::tstring::npos && !IsResource();
}

BOOL CAurHTML::CNavigateEventArgs::OpenInNewWindow() const
{
  auto *control = dynamic_cast<CAurHTML *>(sender);
  // A page's script alone never opens a window of the desktop.
  if (!control || !userGesture)
    return FALSE;
  // The record travels in the message's LPARAM and belongs to OnNewWindow once the post succeeds;
  // if it fails, nobody else will free it, so it is deleted here. Posting also lets the current
  // event handler return before the browser is opened.
  auto *record = new CNavigateEventArgs(nullptr, url);
  if (!::PostMessageW(control->m_hWnd, WM_AUR_HTML_NEW_WINDOW, 0, reinterpret_cast<LPARAM>(record))) {
    delete record;
    return FALSE;
  }
  return TRUE;
}

// --- The control

ATL::CWndClassInfo &CAurHTML::GetWndClassInfo()
{
  // The static is built on the first call and shared by every instance. CS_DBLCLKS is needed for
  // Windows to send WM_LBUTTONDBLCLK, which ForwardInput turns into a double press.
  static ATL::CWndClassInfo info =
      AurWindowClassInfo(L"AurHTML", CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS, COLOR_WINDOW);
  return info;
}

CAurHTML::CAurHTML() : m_url(this)
{
  m_style = 0x56000000;
  SetHorizontalAlignment(3);
  SetVerticalAlignment(3);
  SetHorizontalStretch(1);
  SetVerticalStretch(1);
  SetActionAccelerators(true);
  SetBlockRefreshKey(false);
  m_dropFace = CreateDropFace();
}

CAurHTML::~CAurHTML()
{
  // The window goes first, so that OnDestroy can revoke its drag and drop registration while the
  // drop face still exists; the face is released last.
  if (::IsWindow(m_hWnd))
    ::DestroyWindow(m_hWnd);
  m_view.reset();
  m_pendingHtml.reset();
  if (m_external)
    m_external->Release();
  m_external = nullptr;
  if (m_bitmap)
    ::DeleteObject(m_bitmap);
  ReleaseDropFace(m_dropFace);
}

HWND CAurHTML::CreateNativeWindow(HWND parent)
{
  const DWORD style = m_style ? m_style : 0x56000000;
  return BaseImpl::Create(parent, ATL::_U_RECT(static_cast<LPRECT>(nullptr)), m_url.Value().c_str(), style,
                          m_exStyle, 0U);
}

HWND CAurHTML::CreateHandle(HWND parent)
{
  HWND window = CAurWindow::CreateHandle(parent);
  // The view needs the window's handle and client size, so it can only be made from here on. If
  // its creation fails, the window is still returned and paints as an empty area.
  if (!window)
    return nullptr;
  RegisterDropFace(window);
  RECT client{};
  ::GetClientRect(window, &client);
  m_view = aur::html::CHtmlEngineView::Create(window, WM_AUR_HTML_ENGINE, client.right - client.left,
                                              client.bottom - client.top);
  if (m_view) {
    // SetExternal may have been called before there was a view, so the new view is told the
    // current state here.
    m_view->SetExternalEnabled(m_external != nullptr);
    // The first location is shown without asking BeforeNavigate.
    m_readyState = 1;
    m_view->LoadUri(aur::WideToUtf8String(m_url.Value()), true);
  }
  return window;
}

LRESULT CAurHTML::OnDestroy(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
  ::RevokeDragDrop(m_hWnd);
  m_view.reset();
  // Dropping the picture and the ready state along with the view makes a window created later
  // start out blank, and makes SetHtml hold its text until that window's first load reports.
  m_frame = aur::html::Frame();
  m_readyState = 0;
  bHandled = FALSE;
  return 0;
}

HWND CAurHTML::SetFocus()
{
  if (!::IsWindow(m_hWnd))
    return nullptr;
  ::SetFocus(m_hWnd);
  // An edited document without a selection gets the caret at its start, as a click there
  // would give it.
  if (m_designMode && m_view)
    m_view->PostScript(
        "(function(){window.focus();var s=getSelection();if(!s.rangeCount&&document.body){"
        "var r=document.createRange();r.setStart(document.body,0);r.collapse(true);s.addRange(r);}})()");
  return m_hWnd;
}

// --- Navigation

void CAurHTML::Navigate(const aur::tstring &url)
{
  // Without a view nothing is lost when the call comes from CUrl::Set: the address is already
  // stored there, and CreateHandle loads it.
  if (m_view)
    m_view->LoadUri(aur::WideToUtf8String(url), false);
}

void CAurHTML::NavigateNewWindow(const aur::tstring &url)
{
  // A new window is the desktop's browser, for web and mail addresses only (never a file or a
  // program a page names).
  const std::string address = aur::WideToUtf8String(url);
  std::string lower = address;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return static_cast<char>(::tolower(c)); });
  // Searching backwards from position 0 can match only at the very start, so a scheme further
  // along in the address does not count. The lower-case copy serves this test alone; the shell
  // gets the address as it was passed.
  if (!(lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0 || lower.rfind("mailto:", 0) == 0))
    return;
  ::ShellExecuteW(m_hWnd, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void CAurHTML::Refresh()
{
  if (m_view)
    m_view->Reload();
}

void CAurHTML::Stop()
{
  if (m_view)
    m_view->StopLoading();
}

void CAurHTML::GoBack(aur::tstring *url)
{
  // Without a view or an earlier page the caller's address is left untouched.
  if (!m_view || !m_view->CanGoBack())
    return;
  m_view->GoBack();
  if (url)
    *url = aur::Utf8ToWide(m_view->Uri());
}

void CAurHTML::GoForward(aur::tstring *url)
{
  if (!m_view || !m_view->CanGoForward())
    return;
  m_view->GoForward();
  if (url)
    *url = aur::Utf8ToWide(m_view->Uri());
}

bool CAurHTML::IsReady()
{
  // The state as far as this thread has heard of it, so that a load's events still on their
  // way are never taken for those of a later load.
  return m_view && m_readyState == 4;
}

void CAurHTML::SetSilent(bool silent)
{
  // The engine shows no dialogs of its own either way; the flag is kept for callers.
  if (m_view)
    m_silent = silent;
}

bool CAurHTML::IsSilent()
{
  return m_view && m_silent;
}

aur::tstring CAurHTML::GetTitle()
{
  return m_view ? aur::Utf8ToWide(m_view->Title()) : aur::tstring();
}

std::optional<std::string> CAurHTML::Script(const std::string &script)
{
  if (!m_view)
    return std::nullopt;
  return m_view->RunScript(script);
}

// --- HTML text

void CAurHTML::SetHtml(const aur::tstring &html)
{
  if (!::IsWindow(m_hWnd))
    return;
  // The latest text wins: one still waiting from an earlier call is dropped, whether the new one
  // is loaded now or has to wait itself.
  m_pendingHtml.reset();
  if (!IsReady()) {
    m_pendingHtml = std::make_unique<aur::tstring>(html);
    return;
  }
  LoadHtmlNow(html);
}

void CAurHTML::LoadHtmlNow(const aur::tstring &html)
{
  // The control is disabled for the load, and the flag records that this was done here, so a
  // control the caller had disabled stays disabled afterwards. A second load started meanwhile
  // finds it disabled and leaves the flag set.
  if (IsEnabled()) {
    SetEnabled(false);
    m_reenableAfterLoad = true;
  }
  // Without a view no load will ever report completion, so the control has to be enabled again at
  // once.
  if (!m_view) {
    if (m_reenableAfterLoad) {
      SetEnabled(true);
      m_reenableAfterLoad = false;
    }
    return;
  }
  // Set here rather than on the engine's later kLoadStarted, so that a SetHtml called right after
  // this one already waits instead of interrupting the load.
  m_readyState = 1;
  m_view->LoadHtml(aur::WideToUtf8String(html), "about:blank");
}

void CAurHTML::GetHtml(aur::tstring &html)
{
  // Waiting text is newer than anything in the document, so a caller that sets HTML and reads it
  // straight back gets its own text.
  if (m_pendingHtml) {
    html = *m_pendingHtml;
  } else {
    // The body as the document holds it, without the search marks: those are no part of the
    // user's text.
    const std::optional<std::string> body = Script(
        "(function(){if(!document.body){document.open();document.write('<BODY></BODY>');document.close();}"
        "if(!document.body)return null;var b=document.body.cloneNode(true);"
        "b.querySelectorAll('span#aur_html_hilite').forEach(function(m){"
        "while(m.firstChild)m.parentNode.insertBefore(m.firstChild,m);m.remove();});"
        "return b.outerHTML;})()");
    // If the script gives nothing, the caller's string keeps its former content and is not
    // cleared.
    if (!body || body->empty())
      return;
    html = aur::Utf8ToWide(*body);
  }
  html = QuoteClassValues(html);
}

void CAurHTML::SetDesignMode(bool on)
{
  // Without a view the request is ignored and not remembered, so it has to be made after the
  // window exists.
  if (on == m_designMode || !m_view)
    return;
  m_designMode = on;
  ApplyDesignMode();
}

void CAurHTML::ApplyDesignMode()
{
  if (m_view)
    m_view->PostScript(m_designMode ? "document.designMode='on'" : "document.designMode='off'");
}

void CAurHTML::OnDocumentReady(bool reenable)
{
  if (m_pendingHtml) {
    // Moving the text out first empties m_pendingHtml, so the ready report of the load started
    // here does not load the same text again.
    const std::unique_ptr<aur::tstring> pending = std::move(m_pendingHtml);
    LoadHtmlNow(*pending);
  }
  // This runs only at state 4: at 3 the document has been committed but is still loading.
  if (reenable && m_reenableAfterLoad) {
    SetEnabled(true);
    m_reenableAfterLoad = false;
  }
  if (!m_findText.empty()) {
    // Find gets a copy, so its argument stays intact even if m_findText changes while it runs.
    const aur::tstring text = m_findText;
    Find(text, +1, true);
  }
}

void CAurHTML::CallScript(const wchar_t *name)
{
  if (!m_view || !name)
    return;
  const std::string function = aur::WideToUtf8String(name);
  // The name goes in as an escaped string literal and is looked up on window when the script runs,
  // so quotes in it cannot break the script and a missing function is passed over silently.
  m_view->PostScript("(function(){var f=window[" + aur::html::JsStringLiteral(function) +
                     "];if(typeof f==='function')f();})()");
}

void CAurHTML::SetExternal(IDispatch *external)
{
  // The new object is referenced before the old one is released. If both are the same object, the
  // other order could drop its last reference.
  if (external)
    external->AddRef();
  if (m_external)
    m_external->Release();
  m_external = external;
  if (m_view)
    m_view->SetExternalEnabled(m_external != nullptr);
}

void CAurHTML::SetDropTarget(IAurHtmlDropTarget *target)
{
  m_dropTarget = target;
}

// --- Engine events

LRESULT CAurHTML::OnEngine(UINT, WPARAM, LPARAM, BOOL &)
{
  if (!m_view)
    return 0;
  for (const aur::html::EngineEvent &event : m_view->TakeEvents()) {
    HandleEngineEvent(event);
    if (!m_view)
      return 0; // a handler destroyed the window
  }
  // The serial of the picture already held tells the view what is new; a repaint is asked for only
  // when a newer one was copied.
  if (m_view->CopyFrame(m_frame.serial, m_frame))
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
  return 0;
}

void CAurHTML::HandleEngineEvent(const aur::html::EngineEvent &event)
{
  using aur::html::EngineEvent;
  const aur::tstring url = aur::Utf8ToWide(event.url);
  switch (event.kind) {
  case EngineEvent::kBeforeNavigate: {
    if (event.newWindow)
      return; // refused by the engine already, as a navigation into a new window
    CNavigateEventArgs args(this, url);
    // Copied before the event is raised, because a handler may call OpenInNewWindow, which refuses
    // unless this is set.
    args.userGesture = event.userGesture;
    BeforeNavigate.Raise(args);
    m_view->Decide(event.decision, !args.cancel);
    return;
  }
  case EngineEvent::kLoadStarted:
    m_readyState = 1;
    // The last match's place means nothing in the new document: its search starts over.
    m_findBookmark = -1;
    return;
  case EngineEvent::kNavigateComplete:
    OnLoadReported(3, NavigateComplete, url);
    return;
  case EngineEvent::kDocumentComplete:
    OnLoadReported(4, DocumentComplete, url);
    return;
  case EngineEvent::kNavigateError: {
    CNavigateEventArgs args(this, url);
    NavigateError.Raise(args);
    return;
  }
  case EngineEvent::kCommandStateChange: {
    CCommandStateEventArgs args(this, event.forward, event.enabled ? 1 : 0);
    CommandStateChange.Raise(args);
    return;
  }
  case EngineEvent::kTitleChanged:
    return;
  case EngineEvent::kContextMenu: {
    // A negative x means the event carries no usable point, and the cursor's place is taken, which
    // is in screen coordinates already. Otherwise the point is converted, since WM_CONTEXTMENU
    // expects screen coordinates.
    POINT point{event.x, event.y};
    if (point.x < 0)
      ::GetCursorPos(&point);
    else
      ::ClientToScreen(m_hWnd, &point);
    ::PostMessageW(m_hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_hWnd), MAKELPARAM(point.x, point.y));
    return;
  }
  case EngineEvent::kExternalCall:
    DispatchExternal(event.decision, event.text);
    return;
  case EngineEvent::kPrinted:
    // The text is the error message; when it is empty, nothing is shown.
    if (!event.text.empty()) {
      std::fprintf(stderr, "Printing: %s\n", event.text.c_str());
      const aur::tstring text = L"The page could not be printed.\n\n" + aur::Utf8ToWide(event.text);
      ::MessageBoxW(::GetAncestor(m_hWnd, GA_ROOT), text.c_str(), L"Print", MB_OK | MB_ICONERROR);
    }
    return;
  }
}

// The document committed (ready state 3) or complete (4): design mode belongs to the
// document, so the new one gets it again; then the ready work and the event.
void CAurHTML::OnLoadReported(int readyState, aur::CEvent<CNavigateEventArgs> &event, const aur::tstring &url)
{
  // Set before the event is raised, so a DocumentComplete handler that calls SetHtml loads its
  // text at once. If OnDocumentReady has just started a waiting load, the state is back at 1 by
  // then and the text waits.
  m_readyState = readyState;
  if (m_designMode)
    ApplyDesignMode();
  OnDocumentReady(readyState == 4);
  if (event.HasHandlers()) {
    CNavigateEventArgs args(this, url);
    event.Raise(args);
  }
}

// --- Painting

void CAurHTML::PaintFrame(HDC dc, const RECT &client)
{
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  // Until the engine has delivered its first picture there is only the window colour to show.
  if (m_frame.pixels.empty() || m_frame.width <= 0 || m_frame.height <= 0) {
    ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_WINDOW));
    return;
  }
  // The bitmap is kept between paints and replaced only when the picture's size changes. m_bits
  // points into its memory, so the two are always renewed together, and the cleared serial marks
  // the new bitmap as not filled yet.
  if (!m_bitmap || m_bitmapSize.cx != m_frame.width || m_bitmapSize.cy != m_frame.height) {
    if (m_bitmap)
      ::DeleteObject(m_bitmap);
    m_bitmap = aur::platform::gdi::CreateTopDownDibSection(dc, m_frame.width, m_frame.height, &m_bits);
    m_bitmapSize = {m_frame.width, m_frame.height};
    m_bitmapSerial = 0;
  }
  if (!m_bitmap || !m_bits) {
    ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_WINDOW));
    return;
  }
  // Repaints of the same picture skip the copy. The length comes from the pixel vector, so the
  // frame must hold exactly width times height pixels to fit the bitmap.
  if (m_bitmapSerial != m_frame.serial) {
    std::memcpy(m_bits, m_frame.pixels.data(), m_frame.pixels.size() * sizeof(uint32_t));
    m_bitmapSerial = m_frame.serial;
  }
  HDC memory = ::CreateCompatibleDC(dc);
  // The previous bitmap is put back before the memory DC is deleted, because GDI cannot delete a
  // bitmap that is still selected into a DC.
  HGDIOBJ old = ::SelectObject(memory, m_bitmap);
  ::BitBlt(dc, 0, 0, std::min(width, m_frame.width), std::min(height, m_frame.height), memory, 0, 0, SRCCOPY);
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
  // What the picture does not cover yet (a resize in flight) gets the window colour.
  if (width > m_frame.width) {
    // With a client area of 500 by 400 and a picture of 480 by 380, this strip spans x 480 to 500
    // over the full height, and the lower one x 0 to 480 from y 380 to 400, so the corner is
    // filled once.
    RECT right{m_frame.width, 0, width, height};
    ::FillRect(dc, &right, ::GetSysColorBrush(COLOR_WINDOW));
  }
  if (height > m_frame.height) {
    RECT bottom{0, m_frame.height, std::min(width, m_frame.width), height};
    ::FillRect(dc, &bottom, ::GetSysColorBrush(COLOR_WINDOW));
  }
}

LRESULT CAurHTML::OnPaint(UINT, WPARAM, LPARAM, BOOL &)
{
  PAINTSTRUCT ps{};
  // BeginPaint also validates the update region; without it Windows would keep sending WM_PAINT.
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  PaintFrame(dc, client);
  ::EndPaint(m_hWnd, &ps);
  return 0;
}

LRESULT CAurHTML::OnPrintClient(UINT, WPARAM wParam, LPARAM, BOOL &)
{
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  PaintFrame(reinterpret_cast<HDC>(wParam), client);
  return 0;
}

LRESULT CAurHTML::OnSize(UINT, WPARAM, LPARAM lParam, BOOL &bHandled)
{
  if (m_view)
    m_view->Resize(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
  bHandled = FALSE;
  return 0;
}

// --- Messages of the control's own map

LRESULT CAurHTML::OnParentNotify(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled)
{
  if (LOWORD(wParam) == WM_LBUTTONDOWN && LButtonDownEvent.HasHandlers()) {
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    LButtonDownEvent.Raise(CWin32PosArgs(this, point, 0));
  }
  bHandled = FALSE;
  return 0;
}

LRESULT CAurHTML::OnPrint(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled)
{
  // Unless a Print handler sets handled, the message goes on to the base class.
  bHandled = FALSE;
  if (Print.HasHandlers()) {
    CPrintEventArgs args(m_hWnd, reinterpret_cast<HDC>(wParam), lParam);
    Print.Raise(args);
    bHandled = args.handled ? TRUE : FALSE;
  }
  return 0;
}

LRESULT CAurHTML::OnNewWindow(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled)
{
  // OpenInNewWindow posts 0 here, so a message with any other value is not its own and LPARAM must
  // not be taken for a record.
  if (wParam != 0) {
    bHandled = FALSE;
    return 0;
  }
  if (lParam) {
    // The unique_ptr takes over the posted record and frees it even when NavigateNewWindow turns
    // the address down.
    std::unique_ptr<CNavigateEventArgs> record(reinterpret_cast<CNavigateEventArgs *>(lParam));
    NavigateNewWindow(record->url);
  }
  return 0;
}

// --- Keyboard and input

bool CAurHTML::TranslateAccelerator(MSG *msg, bool bubble)
{
  if (!msg)
    return false;
  bool handled = false;
  if (m_view && !(m_blockRefreshKey && msg->message == WM_KEYDOWN && msg->wParam == VK_F5) && m_designMode) {
    // The editing shortcuts belong to the document before any action accelerator.
    const unsigned vk = static_cast<unsigned>(msg->wParam);
    // Alt has to be up because many keyboard layouts report AltGr as Ctrl and Alt together, and
    // that combination types characters.
    const bool control = ::GetKeyState(VK_CONTROL) < 0 && ::GetKeyState(VK_MENU) >= 0;
    // The final test of vk is needed because strchr also finds the string's terminating zero and
    // would accept a key code of 0.
    if (msg->message == WM_KEYDOWN && control && std::strchr("BIUCXVZYA", static_cast<int>(vk)) && vk) {
      ForwardInput(WM_KEYDOWN, msg->wParam, msg->lParam);
      handled = true;
    }
  }
  if (!handled) {
    // Other messages are offered to KeyDownEvent first, and the action accelerators get only what
    // no handler took, never anything in design mode.
    CWin32Args args(this, LOWORD(msg->wParam), LOWORD(msg->lParam), HIWORD(msg->lParam));
    args.handled = false;
    KeyDownEvent.Raise(args);
    handled = args.handled;
  }
  if (!handled && !m_designMode && m_actionAccelerators)
    handled = BaseImpl::TranslateAccelerator(msg, bubble);
  return handled;
}

bool CAurHTML::IsInputMessage(UINT message)
{
  // This list has to match the cases of ForwardInput: a message added only there would not reach
  // it from ProcessWindowMessage.
  switch (message) {
  case WM_MOUSEMOVE:
  case WM_LBUTTONDOWN:
  case WM_LBUTTONUP:
  case WM_LBUTTONDBLCLK:
  case WM_RBUTTONDOWN:
  case WM_RBUTTONUP:
  case WM_MBUTTONDOWN:
  case WM_MBUTTONUP:
  case WM_MOUSEWHEEL:
  case WM_KEYDOWN:
  case WM_KEYUP:
  case WM_CHAR:
  case WM_SETFOCUS:
  case WM_KILLFOCUS:
    return true;
  default:
    return false;
  }
}

LRESULT CAurHTML::ForwardInput(UINT message, WPARAM wParam, LPARAM lParam)
{
  using aur::html::InputEvent;
  if (!m_view)
    return 0;
  InputEvent input;
  input.x = GET_X_LPARAM(lParam);
  input.y = GET_Y_LPARAM(lParam);
  switch (message) {
  case WM_SETFOCUS:
  case WM_KILLFOCUS:
    m_view->SetFocused(message == WM_SETFOCUS);
    return 0;
  case WM_MOUSEMOVE:
    input.kind = InputEvent::kMotion;
    input.modifiers = MouseModifiers(wParam);
    break;
  case WM_LBUTTONDOWN:
  case WM_RBUTTONDOWN:
  case WM_MBUTTONDOWN:
  case WM_LBUTTONDBLCLK:
    // The focus makes typing follow the click, and the capture below brings in the release even
    // when the mouse has left the window by then.
    if (::GetFocus() != m_hWnd)
      ::SetFocus(m_hWnd);
    ::SetCapture(m_hWnd);
    input.kind = message == WM_LBUTTONDBLCLK ? InputEvent::kButtonDoublePress : InputEvent::kButtonPress;
    input.button = message == WM_RBUTTONDOWN ? 3 : message == WM_MBUTTONDOWN ? 2 : 1;
    // Windows already counts the left button as down in its own press message and as up in its
    // release. Removing it here and adding it for the release gives the engine the state just
    // before each event.
    input.modifiers = MouseModifiers(wParam) & ~InputEvent::kButton1;
    break;
  case WM_LBUTTONUP:
  case WM_RBUTTONUP:
  case WM_MBUTTONUP:
    if (::GetCapture() == m_hWnd)
      ::ReleaseCapture();
    input.kind = InputEvent::kButtonRelease;
    input.button = message == WM_RBUTTONUP ? 3 : message == WM_MBUTTONUP ? 2 : 1;
    input.modifiers = MouseModifiers(wParam) | (message == WM_LBUTTONUP ? unsigned{InputEvent::kButton1} : 0u);
    break;
  case WM_MOUSEWHEEL: {
    // Unlike the other mouse messages, WM_MOUSEWHEEL carries screen coordinates.
    POINT point{input.x, input.y};
    ::ScreenToClient(m_hWnd, &point);
    input.kind = InputEvent::kScroll;
    input.x = point.x;
    input.y = point.y;
    // Only the direction counts: a delta of 240 is still one step.
    input.scrollSteps = GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? 1 : -1;
    input.modifiers = MouseModifiers(GET_KEYSTATE_WPARAM(wParam));
    break;
  }
  case WM_KEYDOWN:
  case WM_KEYUP: {
    const unsigned vk = static_cast<unsigned>(wParam);
    if (vk == VK_F5 && m_blockRefreshKey)
      return 0;
    const unsigned modifiers = KeyModifiers();
    const bool shortcut = (modifiers & (InputEvent::kControl | InputEvent::kAlt)) != 0;
    // Text keys come as WM_CHAR unless they make a shortcut.
    if (GivesText(vk) && !shortcut)
      return 0;
    input.keyval = aur::html::KeyvalFromVirtualKey(vk, (modifiers & InputEvent::kShift) != 0);
    // A key without a counterpart in the engine is dropped.
    if (!input.keyval)
      return 0;
    input.kind = message == WM_KEYDOWN ? InputEvent::kKeyPress : InputEvent::kKeyRelease;
    input.modifiers = modifiers;
    // The clipboard keys never reach the engine, whose toolkit would take the desktop's
    // clipboard for itself.
    const bool control = modifiers == InputEvent::kControl;
    const bool shift = modifiers == InputEvent::kShift;
    // The modifiers are compared for equality, so Ctrl+Shift+C is no copy and goes to the engine
    // as an ordinary shortcut.
    const bool copy = control && (vk == 'C' || vk == VK_INSERT);
    const bool cut = (control && vk == 'X') || (shift && vk == VK_DELETE);
    const bool paste = (control && vk == 'V') || (shift && vk == VK_INSERT);
    // The release is swallowed together with the press, or the engine would hear of a key going up
    // that it never saw go down. The work is done on the press.
    if (copy || cut || paste) {
      if (message == WM_KEYDOWN && paste)
        PasteClipboard();
      else if (message == WM_KEYDOWN)
        CopySelection(cut);
      return 0;
    }
    if (message == WM_KEYDOWN && shortcut) {
      m_view->SendInput(input);
      return 0;
    }
    break;
  }
  case WM_CHAR: {
    const auto character = static_cast<uint32_t>(wParam);
    // Enter (0x0D), Backspace (0x08) and Tab (0x09) also produce WM_CHAR, but GivesText is false
    // for them, so their WM_KEYDOWN has been handled as a key already and would count twice.
    if (character < 0x20 || character == 0x7F || (KeyModifiers() & InputEvent::kControl))
      return 0;
    input.kind = InputEvent::kKeyPress;
    // Characters below 0x80 are their own key value and others get the high bit added: 0x41 stays
    // 0x41, while 0x20AC becomes 0x010020AC.
    input.keyval = character < 0x80 ? character : 0x01000000 | character;
    input.character = character;
    input.modifiers = KeyModifiers() & InputEvent::kShift;
    // One WM_CHAR has to stand for both press and release, since the WM_KEYUP of a text key is
    // dropped above.
    m_view->SendInput(input);
    input.kind = InputEvent::kKeyRelease;
    break;
  }
  default:
    return 0;
  }
  m_view->SendInput(input);
  return 0;
}

BOOL CAurHTML::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT &lResult,
                                    DWORD dwMsgMapID)
{
  BOOL bHandled = TRUE;
  // The handler runs before this body, as its call is the argument, so bHandled holds its answer
  // here. It starts as TRUE, and a handler clears it to let the message go on to the base class.
  auto own = [&](LRESULT result) {
    lResult = result;
    return bHandled;
  };
  switch (uMsg) {
  case WM_PARENTNOTIFY:
    if (own(OnParentNotify(uMsg, wParam, lParam, bHandled)))
      return TRUE;
    break;
  case WM_PRINT:
    if (own(OnPrint(uMsg, wParam, lParam, bHandled)))
      return TRUE;
    break;
  case WM_AUR_HTML_NEW_WINDOW:
    if (own(OnNewWindow(uMsg, wParam, lParam, bHandled)))
      return TRUE;
    break;
  case WM_CREATE:
    lResult = 0;
    return TRUE;
  case WM_DESTROY:
    if (own(OnDestroy(uMsg, wParam, lParam, bHandled)))
      return TRUE;
    break;
  case WM_AUR_HTML_ENGINE:
    lResult = OnEngine(uMsg, wParam, lParam, bHandled);
    return TRUE;
  case WM_PAINT:
    lResult = OnPaint(uMsg, wParam, lParam, bHandled);
    return TRUE;
  case WM_PRINTCLIENT:
    lResult = OnPrintClient(uMsg, wParam, lParam, bHandled);
    return TRUE;
  case WM_ERASEBKGND:
    // Reporting the background as erased avoids flicker; PaintFrame covers the whole client area
    // itself.
    lResult = 1;
    return TRUE;
  case WM_SIZE:
    OnSize(uMsg, wParam, lParam, bHandled);
    break;
  case WM_AUR_HTML_FILE_DRAG:
    lResult = OnFileDragMessage(uMsg, wParam, lParam, bHandled);
    return TRUE;
  default:
    break;
  }
  // The template's events see the input first; the engine gets it whatever they decide.
  const BOOL templateHandled =
      BaseImpl::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
  // The template's result is kept if it handled the message, but the engine still gets the input.
  // An event handler may have destroyed the window by now, which is why ForwardInput checks the
  // view first.
  if (IsInputMessage(uMsg)) {
    const LRESULT result = ForwardInput(uMsg, wParam, lParam);
    if (!templateHandled)
      lResult = result;
    return TRUE;
  }
  return templateHandled;
}

/*
 * Turns Win32 message box calls into requests and passes them to whichever callback is installed.
 * MessageBoxIndirectW resolves its strings and forwards to MessageBoxW, which tries the capture
 * first and the handler second. Both callbacks sit in one process-wide slot under one mutex, which
 * is held only to swap or copy a pointer, not while a callback runs.
 */
#include "message_box.h"

#include "missing_piece.h"
#include "platform/kernel/thread_object.h"

#include <memory>
#include <mutex>

namespace aur::platform::user {

namespace {

struct HandlerSlot
{
  std::mutex lock;
  std::shared_ptr<MessageBoxHandler> handler;
  std::shared_ptr<MessageBoxHandler> capture;
};

HandlerSlot &Slot()
{
  // Allocated once and never deleted, so a box raised during static destruction at exit still
  // finds a live mutex.
  static HandlerSlot *slot = new HandlerSlot;
  return *slot;
}

} // namespace

namespace {

MessageBoxHandler Replace(std::shared_ptr<MessageBoxHandler> &held, MessageBoxHandler handler)
{
  std::lock_guard<std::mutex> guard(Slot().lock);
  MessageBoxHandler previous = held ? *held : MessageBoxHandler{};
  held = handler ? std::make_shared<MessageBoxHandler>(std::move(handler)) : nullptr;
  return previous;
}

// Takes a reference so that the pointer is read under the lock, not at the call. The returned copy
// keeps the callback alive if Replace swaps it out while it runs.
std::shared_ptr<MessageBoxHandler> Held(const std::shared_ptr<MessageBoxHandler> &held)
{
  std::lock_guard<std::mutex> guard(Slot().lock);
  return held;
}

} // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
  return Replace(Slot().handler, std::move(handler));
}

MessageBoxHandler SetMessageBoxCapture(MessageBoxHandler capture)
{
  return Replace(Slot().capture, std::move(capture));
}

bool CaptureMessageBox(MessageBoxRequest request, int *answer)
{
  // Called outside the lock: the capture may take its time to answer.
  const std::shared_ptr<MessageBoxHandler> capture = Held(Slot().capture);
  if (!capture)
    return false;
  request.threadId = CurrentThreadId();
  const int result = (*capture)(request);
  if (answer)
    *answer = result;
  return true;
}

} // namespace aur::platform::user

using namespace aur::platform;
using namespace aur::platform::user;

extern "C" {

int WINAPI MessageBoxIndirectW(const MSGBOXPARAMSW *lpmbp)
{
  if (!lpmbp || lpmbp->cbSize != sizeof(MSGBOXPARAMSW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A text or caption given as a resource id is loaded from the module, as LoadStringW would.
  auto text = [&](LPCWSTR value) -> std::wstring {
    // Null also passes IS_INTRESOURCE, so it is tested separately. An id such as 101 arrives as
    // the pointer value 101 and must not be dereferenced.
    if (!value || !IS_INTRESOURCE(value))
      return value ? value : L"";
    std::wstring loaded(4096, L'\0');
    const int length = LoadStringW(lpmbp->hInstance, static_cast<UINT>(reinterpret_cast<UINT_PTR>(value)),
                                   loaded.data(), static_cast<int>(loaded.size()));
    // LoadStringW's count excludes the terminator: 5 characters leave a string of length 5, and a
    // failed load leaves it empty.
    loaded.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return loaded;
  };
  const std::wstring body = text(lpmbp->lpszText);
  const std::wstring caption = text(lpmbp->lpszCaption);
  // A null caption stays null so that MessageBoxW applies its default title.
  return MessageBoxW(lpmbp->hwndOwner, body.c_str(), lpmbp->lpszCaption ? caption.c_str() : nullptr,
                     static_cast<UINT>(lpmbp->dwStyle));
}

int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType)
{
  MessageBoxRequest request;
  request.owner = hWnd;
  request.text = lpText ? lpText : L"";
  // As on Windows, a box without a caption is titled "Error".
  request.caption = lpCaption ? lpCaption : L"Error";
  request.type = uType;
  int answer = 0;
  if (CaptureMessageBox(request, &answer))
    return answer;
  const std::shared_ptr<MessageBoxHandler> handler = Held(Slot().handler);
  if (!handler) {
    ReportMissingPiece(WindowSystemPiece::Painting);
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  // CaptureMessageBox filled in only its own copy of the request.
  request.threadId = CurrentThreadId();
  return (*handler)(request);
}

} // extern "C"

#include "missing_piece.h"
#include "message_box.h"

#include "platform/kernel/thread_object.h"

#include <memory>
#include <mutex>

namespace aur::platform::user {

namespace {

struct HandlerSlot
{
  std::mutex lock;
  std::shared_ptr<MessageBoxHandler> handler;
};

HandlerSlot &Slot()
{
  static HandlerSlot *slot = new HandlerSlot;
  return *slot;
}

} // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
  HandlerSlot &slot = Slot();
  std::lock_guard<std::mutex> guard(slot.lock);
  MessageBoxHandler previous = slot.handler ? *slot.handler : MessageBoxHandler{};
  slot.handler = handler ? std::make_shared<MessageBoxHandler>(std::move(handler)) : nullptr;
  return previous;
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
    if (!value || !IS_INTRESOURCE(value))
      return value ? value : L"";
    std::wstring loaded(4096, L'\0');
    const int length = LoadStringW(lpmbp->hInstance, static_cast<UINT>(reinterpret_cast<UINT_PTR>(value)),
                                   loaded.data(), static_cast<int>(loaded.size()));
    loaded.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return loaded;
  };
  const std::wstring body = text(lpmbp->lpszText);
  const std::wstring caption = text(lpmbp->lpszCaption);
  return MessageBoxW(lpmbp->hwndOwner, body.c_str(), lpmbp->lpszCaption ? caption.c_str() : nullptr,
                     static_cast<UINT>(lpmbp->dwStyle));
}

int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType)
{
  std::shared_ptr<MessageBoxHandler> handler;
  {
    HandlerSlot &slot = Slot();
    std::lock_guard<std::mutex> guard(slot.lock);
    handler = slot.handler;
  }
  if (!handler) {
    ReportMissingPiece(WindowSystemPiece::Painting);
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  MessageBoxRequest request;
  request.owner = hWnd;
  request.text = lpText ? lpText : L"";
  // As on Windows, a box without a caption is titled "Error".
  request.caption = lpCaption ? lpCaption : L"Error";
  request.type = uType;
  request.threadId = CurrentThreadId();
  return (*handler)(request);
}

} // extern "C"

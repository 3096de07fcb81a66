/*
 * Passes heap text and warning dialogs to a window's thread through posted messages, which carry
 * only a raw pointer. One process-wide registry owns each payload while its message is in flight,
 * under a mutex that is released before a message is posted or a dialog runs. The post functions
 * register first and post second, and take the entry back if the post fails. The receiver claims
 * its entry by pointer and window, and ReleasePostedPayloads drops what a window leaves unclaimed.
 */
#include "cdf/posted_payloads.h"

#include "cdf/messages_impl.h"
#include "ui/core/aur_dialog.h"

#include <cwchar>
#include <list>
#include <mutex>

namespace aur::cdf {
namespace {

struct PostedText
{
  HWND window;
  std::unique_ptr<wchar_t[]> text;
};

// An entry starts with both flags false and at most one gets set: running by the receiver,
// abandoned by the worker. Both are changed under the registry lock, so whichever side comes first
// decides whether the dialog runs.
struct PostedWarning
{
  HWND window;
  std::shared_ptr<ICommsWarning> warning;
  bool running = false;
  bool abandoned = false;
};

struct Registry
{
  std::mutex lock;
  std::list<PostedText> texts;
  std::list<PostedWarning> warnings;
};

Registry &Payloads()
{
  // Never destroyed: receivers may run during static destruction of other objects.
  static Registry *registry = new Registry;
  return *registry;
}

} // namespace

namespace detail {

bool PostTextCopy(HWND window, UINT message, const wchar_t *text)
{
  // Without a window the post would land in this thread's own queue, where nobody reads it.
  if (!window)
    return false;
  if (!text)
    return PostMessageW(window, message, 1, 0) != FALSE;
  const size_t length = std::wcslen(text);
  std::unique_ptr<wchar_t[]> copy(new wchar_t[length + 1]);
  std::wmemcpy(copy.get(), text, length + 1);
  wchar_t *raw = copy.get();
  Registry &registry = Payloads();
  {
    // The entry must exist before the message does: the receiver may handle it before PostMessageW
    // returns here, and would otherwise find no owner to take the text from.
    std::lock_guard<std::mutex> guard(registry.lock);
    registry.texts.push_front(PostedText{window, std::move(copy)});
  }
  if (PostMessageW(window, message, 1, reinterpret_cast<LPARAM>(raw)))
    return true;
  // The receiver never sees it; unless the window's end took it already, it is freed here.
  std::lock_guard<std::mutex> guard(registry.lock);
  for (auto it = registry.texts.begin(); it != registry.texts.end(); ++it) {
    if (it->text.get() == raw) {
      registry.texts.erase(it);
      break;
    }
  }
  return false;
}

bool PostWarning(HWND window, const std::shared_ptr<ICommsWarning> &warning)
{
  if (!window)
    return false;
  Registry &registry = Payloads();
  {
    std::lock_guard<std::mutex> guard(registry.lock);
    registry.warnings.push_back(PostedWarning{window, warning});
  }
  if (PostMessageW(window, WM_CDF_RUN_WARNING, 0, reinterpret_cast<LPARAM>(warning->GetDialog())))
    return true;
  // Declared before the guard, so it is destroyed after the unlock: if this is the last reference,
  // the warning's destructor runs without the registry lock.
  std::shared_ptr<ICommsWarning> released;
  std::lock_guard<std::mutex> guard(registry.lock);
  for (auto it = registry.warnings.begin(); it != registry.warnings.end(); ++it) {
    if (it->warning == warning) {
      released = std::move(it->warning);
      registry.warnings.erase(it);
      break;
    }
  }
  return false;
}

bool AbandonWarning(const ICommsWarning *warning)
{
  Registry &registry = Payloads();
  std::lock_guard<std::mutex> guard(registry.lock);
  for (auto &posted : registry.warnings) {
    if (posted.warning.get() == warning) {
      if (posted.running)
        return false;
      // The entry stays in the list, because its message is still queued and its dialog pointer
      // must remain valid until RunPostedDialog or ReleasePostedPayloads removes it.
      posted.abandoned = true;
      return true;
    }
  }
  // No entry also counts as given up: the dialog has already returned, or the window's release
  // removed it.
  return true;
}

size_t PendingPayloads(HWND window)
{
  Registry &registry = Payloads();
  std::lock_guard<std::mutex> guard(registry.lock);
  size_t n = 0;
  for (const auto &posted : registry.texts)
    n += posted.window == window;
  for (const auto &posted : registry.warnings)
    n += posted.window == window;
  return n;
}

} // namespace detail

std::unique_ptr<wchar_t[]> TakePostedText(HWND window, const wchar_t *text)
{
  if (!text)
    return nullptr;
  Registry &registry = Payloads();
  {
    std::lock_guard<std::mutex> guard(registry.lock);
    for (auto it = registry.texts.begin(); it != registry.texts.end(); ++it) {
      if (it->text.get() == text && it->window == window) {
        std::unique_ptr<wchar_t[]> owned = std::move(it->text);
        registry.texts.erase(it);
        return owned;
      }
    }
  }
  // Another sender's copy, which WM_APP+42 with wParam 1 hands over as well.
  return std::unique_ptr<wchar_t[]>(const_cast<wchar_t *>(text));
}

void RunPostedDialog(HWND window, IAurDialog *dialog)
{
  if (!dialog)
    return;
  Registry &registry = Payloads();
  std::shared_ptr<ICommsWarning> keep;
  {
    std::lock_guard<std::mutex> guard(registry.lock);
    for (auto it = registry.warnings.begin(); it != registry.warnings.end(); ++it) {
      if (it->window == window && it->warning->GetDialog() == dialog) {
        if (it->abandoned) {
          // Its worker gave up before it ran: nobody would ever end it.
          keep = std::move(it->warning);
          registry.warnings.erase(it);
          return;
        }
        it->running = true;
        // A second reference keeps the dialog alive through RunModal, which runs without the lock
        // so that other threads can still post or call AbandonWarning.
        keep = it->warning;
        break;
      }
    }
  }
  dialog->RunModal();
  if (keep) {
    std::lock_guard<std::mutex> guard(registry.lock);
    registry.warnings.remove_if([&](const PostedWarning &posted) { return posted.warning == keep; });
  }
  // A worker that let go already leaves the last reference here, on the main thread.
}

void ReleasePostedPayloads(HWND window)
{
  Registry &registry = Payloads();
  // Payloads are moved to these lists under the lock and destroyed after it is released, when the
  // function returns.
  std::list<PostedText> texts;
  std::list<PostedWarning> warnings;
  {
    std::lock_guard<std::mutex> guard(registry.lock);
    for (auto it = registry.texts.begin(); it != registry.texts.end();) {
      auto next = std::next(it);
      if (it->window == window)
        texts.splice(texts.end(), registry.texts, it);
      it = next;
    }
    for (auto it = registry.warnings.begin(); it != registry.warnings.end();) {
      auto next = std::next(it);
      // A running warning is left for RunPostedDialog, which removes it once RunModal returns.
      if (it->window == window && !it->running)
        warnings.splice(warnings.end(), registry.warnings, it);
      it = next;
    }
  }
}

} // namespace aur::cdf

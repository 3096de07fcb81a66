// Programs that link the display get it without asking: a presenter is in place from start-up
// and decides at the window system's first notification or first look at the screen, when the
// environment is settled, whether there is a display to show the windows on; the system tray
// likewise at the first notification-area icon, and the clipboard shared with the display's
// other clients at the clipboard's first use.
#include "x_clipboard.h"
#include "x_presenter.h"
#include "x_tray.h"

#include <atomic>
#include <mutex>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace aur::platform::display {

namespace {

// Installs three proxies during static initialisation and leaves opening the X display to their
// first real use. Each proxy's Real() reads the environment once, tries to open its X counterpart
// and keeps the outcome for good; calls are then forwarded, or answered with a neutral result when
// there is nothing behind the proxy. The presenter, tray and clipboard decide separately, so one
// can fail while another works. AUR_HEADLESS turns all three off when it is set to anything but an
// empty string or "0", so even "false" counts as headless.
bool RunsHeadless()
{
  const char *headless = getenv("AUR_HEADLESS");
  return headless && *headless && strcmp(headless, "0") != 0;
}

// Uses a mutex and an atomic flag where the other two proxies use std::call_once, because
// SettleScreen must be able to give up without waiting, which call_once does not offer.
class CDeferredPresenter final : public user::IPresenter
{
public:
  void WindowCreated(HWND hwnd) override
  {
    if (user::IPresenter *real = Real())
      real->WindowCreated(hwnd);
  }
  void WindowDestroyed(HWND hwnd) override
  {
    if (user::IPresenter *real = Real())
      real->WindowDestroyed(hwnd);
  }
  void WindowShown(HWND hwnd, bool visible) override
  {
    if (user::IPresenter *real = Real())
      real->WindowShown(hwnd, visible);
  }
  void WindowMoved(HWND hwnd, const RECT &screenRect) override
  {
    if (user::IPresenter *real = Real())
      real->WindowMoved(hwnd, screenRect);
  }
  void WindowTextChanged(HWND hwnd) override
  {
    if (user::IPresenter *real = Real())
      real->WindowTextChanged(hwnd);
  }
  void WindowZOrderChanged(HWND hwnd) override
  {
    if (user::IPresenter *real = Real())
      real->WindowZOrderChanged(hwnd);
  }
  void WindowActivated(HWND hwnd) override
  {
    if (user::IPresenter *real = Real())
      real->WindowActivated(hwnd);
  }
  void WindowInvalidated(HWND hwnd) override
  {
    if (user::IPresenter *real = Real())
      real->WindowInvalidated(hwnd);
  }
  void WindowPainted(HWND topLevel, const RECT &windowArea) override
  {
    if (user::IPresenter *real = Real())
      real->WindowPainted(topLevel, windowArea);
  }
  void WindowLayered(HWND hwnd, BYTE alpha) override
  {
    if (user::IPresenter *real = Real())
      real->WindowLayered(hwnd, alpha);
  }
  void CursorMoved(POINT screenPoint) override
  {
    if (user::IPresenter *real = Real())
      real->CursorMoved(screenPoint);
  }
  void CaptureChanged(HWND hwnd) override
  {
    if (user::IPresenter *real = Real())
      real->CaptureChanged(hwnd);
  }
  void DropTargetsChanged(HWND topLevel) override
  {
    if (user::IPresenter *real = Real())
      real->DropTargetsChanged(topLevel);
  }
  bool BeginOutgoingDrag(const user::OutgoingDrag &drag) override
  {
    user::IPresenter *real = Real();
    // Without a display the drag is reported as not begun.
    return real && real->BeginOutgoingDrag(drag);
  }
  DWORD OutgoingDragOver(POINT screenPoint, DWORD effect) override
  {
    user::IPresenter *real = Real();
    // Zero is DROPEFFECT_NONE: nothing outside the program takes the data.
    return real ? real->OutgoingDragOver(screenPoint, effect) : 0;
  }
  void OutgoingDragLeave() override
  {
    if (user::IPresenter *real = Real())
      real->OutgoingDragLeave();
  }
  DWORD OutgoingDrop() override
  {
    user::IPresenter *real = Real();
    return real ? real->OutgoingDrop() : 0;
  }
  void EndOutgoingDrag() override
  {
    if (user::IPresenter *real = Real())
      real->EndOutgoingDrag();
  }

  // A program may ask for the screen (to centre its first dialog) before it has any window.
  bool SettleScreen() override
  {
    // True means that the decision has been made, not that a display was found.
    if (m_decided.load(std::memory_order_acquire))
      return true;
    // If the decision is already under way on another thread, the caller gets false at once and
    // does not wait for the connection to open.
    std::unique_lock<std::mutex> guard(m_deciding, std::try_to_lock);
    if (!guard.owns_lock())
      return false;
    Decide();
    return true;
  }

private:
  user::IPresenter *Real()
  {
    // The acquire load pairs with the release store in Decide: whoever sees true also sees the
    // finished m_real, and so later calls need no lock.
    if (!m_decided.load(std::memory_order_acquire)) {
      std::lock_guard<std::mutex> guard(m_deciding);
      Decide();
    }
    return m_real.get();
  }

  // m_deciding held.
  void Decide()
  {
    // Checked again under the lock, since another thread may have decided while this one waited.
    // The lock already gives the ordering, so a relaxed load is enough.
    if (m_decided.load(std::memory_order_relaxed))
      return;
    const char *display = getenv("DISPLAY");
    if (!RunsHeadless() && display && *display) {
      std::string error;
      m_real = CXPresenter::Open(display, &error);
      if (!m_real)
        fprintf(stderr, "No display (%s): running without one.\n", error.c_str());
    }
    // Must come after m_real is written, as readers skip the lock once this is true. It is set
    // after a failure or a headless start as well, so the display is not tried again.
    m_decided.store(true, std::memory_order_release);
  }

  std::mutex m_deciding;
  std::atomic<bool> m_decided{false};
  // Written once at most, before m_decided becomes true, so the raw pointer from Real() stays good
  // for as long as the proxy lives.
  std::shared_ptr<CXPresenter> m_real;
};

class CDeferredTray final : public user::INotifyIconHost
{
public:
  bool ShowIcon(const user::NotifyIcon &icon) override
  {
    if (user::INotifyIconHost *real = Real())
      return real->ShowIcon(icon);
    // The icon handle belongs to the host once it is passed in; with no tray to hand it to, it has
    // to be destroyed here or it would leak.
    if (icon.icon)
      DestroyIcon(icon.icon);
    return false;
  }
  void RemoveIcon(HWND owner, UINT id) override
  {
    if (user::INotifyIconHost *real = Real())
      real->RemoveIcon(owner, id);
  }

private:
  user::INotifyIconHost *Real()
  {
    // Leaving the lambda early still counts as the one call, so a missing display or a failed
    // opening stays decided and m_real stays empty.
    std::call_once(m_decided, [this] {
      const char *display = getenv("DISPLAY");
      if (RunsHeadless() || !display || !*display)
        return;
      std::string error;
      m_real = CXTray::Open(display, &error);
      if (!m_real)
        fprintf(stderr, "No system tray (%s).\n", error.c_str());
    });
    return m_real.get();
  }

  std::once_flag m_decided;
  std::shared_ptr<CXTray> m_real;
};

class CDeferredClipboard final : public user::IClipboardShare
{
public:
  void Claim() override
  {
    if (user::IClipboardShare *real = Real())
      real->Claim();
  }
  // Nothing is forwarded: bringing the real share into being is all that this call does.
  void Watch() override { Real(); }
  std::vector<UINT> OtherFormats() override
  {
    if (user::IClipboardShare *real = Real())
      return real->OtherFormats();
    // No display means no other clients, hence no formats beyond the program's own.
    return {};
  }
  std::optional<std::string> OtherData(UINT format) override
  {
    if (user::IClipboardShare *real = Real())
      return real->OtherData(format);
    return std::nullopt;
  }

private:
  user::IClipboardShare *Real()
  {
    // Threads that arrive during the opening wait for it here, then all see the same result.
    std::call_once(m_decided, [this] {
      const char *display = getenv("DISPLAY");
      if (RunsHeadless() || !display || !*display)
        return;
      std::string error;
      m_real = CXClipboard::Open(display, &error);
      if (!m_real)
        fprintf(stderr, "The clipboard is the program's own (%s).\n", error.c_str());
    });
    return m_real.get();
  }

  std::once_flag m_decided;
  std::shared_ptr<CXClipboard> m_real;
};

// Leaves alone whatever has been set before it runs, so a program's own presenter, tray host or
// clipboard share is kept. Creating the proxies reads no environment and opens no connection.
struct Installer
{
  Installer()
  {
    if (!user::GetPresenter())
      user::SetPresenter(std::make_shared<CDeferredPresenter>());
    if (!user::GetNotifyIconHost())
      user::SetNotifyIconHost(std::make_shared<CDeferredTray>());
    if (!user::GetClipboardShare())
      user::SetClipboardShare(std::make_shared<CDeferredClipboard>());
  }
};

// Its constructor runs with the static initialisers, which is what puts the proxies in place
// without a call from the program.
const Installer g_installer;

} // namespace

} // namespace aur::platform::display

// Named by the library's link options so that the linker keeps this file in every program.
extern "C" void AurDisplayAutostart() {}

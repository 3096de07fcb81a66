/*
 * Runs the panes beside a docking frame, each built from two objects that share one native window.
 * The kit pane creates that window and does the docking, floating and pinning; the dock window
 * subclasses it, hosts the content and holds the stored layout. Commands go down to the pane,
 * which calls back through its owner's OnPane methods, and these tell observers and raise events.
 * Stored layout and live window are separate: ApplyState puts the fields on screen, and
 * CaptureState reads them back once ApplyState has cleared the lock bit.
 */
#include "ui/frames/dock_window.h"

#include "framework/app_context.h"
#include "framework/geometry.h"
#include "framework/notifier.h"
#include "ui/core/action.h"
#include "ui/core/aur_dialog.h"
#include "ui/frames/dock_frame.h"

#include <algorithm>

namespace {

// The bits ApplyTransparency takes off together for a colour-keyed pane and puts back for the
// other modes.
constexpr DWORD kCaptionAndFrame = WS_CAPTION | WS_THICKFRAME;

} // namespace

// --- The kit pane

ATL::CWndClassInfo &CAurDockWindowImpl::GetWndClassInfo()
{
  // A local static, built on the first call and shared by the panes. CS_DBLCLKS is what makes
  // Windows send double-click messages to them.
  static ATL::CWndClassInfo info =
      AurWindowClassInfo(L"AurDockWindow", CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS, COLOR_WINDOW);
  return info;
}

// The kit hides the window first, so the owner moves the focus and raises HiddenEvent with the
// pane already gone. The result is true whatever the kit returns.
bool CAurDockWindowImpl::Hide()
{
  KitBase::Hide();
  if (m_owner && !m_quiet)
    m_owner->OnPaneHidden();
  return true;
}

// Docked and pinned panes skip the position check, as only a floating one uses the stored
// rectangle. The owner is told last, unless ShowQuietly is running.
bool CAurDockWindowImpl::Show()
{
  if (!IsDocked() && !IsPinned()) {
    // A floating rectangle left off screen (a monitor gone) comes back into view.
    RECT rect = GetLastFloatingRect();
    const RECT before = rect;
    aur::FitRectToVirtualScreen(rect, 0);
    if (!::EqualRect(&rect, &before)) {
      // Stored as well as applied, so a later Float does not go back to the off-screen place. The
      // window is moved while hidden and appears only in its final position.
      SetLastFloatingRect(rect);
      ::SetWindowPos(m_hWnd, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                     SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER);
    }
  }
  KitBase::Show();
  if (m_owner && !m_quiet)
    m_owner->OnPaneShown();
  return true;
}

// Turns the pane into an auto-hide tab. It returns false when there is no owner, when auto-hide is
// disabled or when the kit refuses.
bool CAurDockWindowImpl::PinUp(int side, int width)
{
  if (!m_owner || !m_autoHide)
    return false;
  if (!KitBase::PinUp(side, width))
    return false;
  // A tab is never see-through, as a docked pane is not.
  ::SetWindowLongW(m_hWnd, GWL_EXSTYLE,
                   ::GetWindowLongW(m_hWnd, GWL_EXSTYLE) & ~static_cast<LONG>(WS_EX_LAYERED));
  // Sent without looking at m_quiet, so a pin made by ApplyState is reported although the show
  // after it is silent.
  m_owner->OnPaneDockChanged();
  return true;
}

// Disabling stops later PinUp calls and removes the button, but nothing here releases a pane that
// is already pinned.
void CAurDockWindowImpl::SetAutoHideEnabled(bool enabled)
{
  m_autoHide = enabled;
  ShowPinButton(enabled);
}

void CAurDockWindowImpl::OnFloatingWindowMoved()
{
  if (m_owner)
    m_owner->OnPaneMoved();
}

// Not held back by m_quiet: the owner has to drop or restore the layered style at each change
// between docked and floating, even during ApplyState.
void CAurDockWindowImpl::OnDockingStateChanged(bool docked)
{
  if (m_owner)
    m_owner->OnPaneDockingChanged(docked);
}

void CAurDockWindowImpl::OnDockChanged()
{
  if (m_owner && !m_quiet)
    m_owner->OnPaneDockChanged();
}

// Show runs in full, but the owner is not told that the pane was shown. ApplyState relies on this
// to raise one event of its own.
void CAurDockWindowImpl::ShowQuietly()
{
  m_quiet = true;
  Show();
  m_quiet = false;
}

void CAurDockWindowImpl::HideQuietly()
{
  m_quiet = true;
  Hide();
  m_quiet = false;
}

// --- The dock window

CAurDockWindow::CAurDockWindow() : m_pane(new CAurDockWindowImpl(this))
{
  SetBackgroundColor(::GetSysColor(COLOR_BTNFACE));
  SetActionHandler(this);
  struct Entry
  {
    int id;
    UINT key;
    UINT modifiers;
    void (CAurDockWindow::*handler)(const CWin32Args &);
  };
  // Both Tab entries share one handler, which reads the Shift key itself to choose the direction.
  static constexpr Entry kActions[] = {{kCloseAction, VK_ESCAPE, 1, &CAurDockWindow::OnEscape},
                                       {kNextAction, VK_TAB, 1, &CAurDockWindow::OnTab},
                                       {kPreviousAction, VK_TAB, 5, &CAurDockWindow::OnTab}};
  for (const Entry &entry : kActions) {
    CAurAction *action = GetActionMap().Add(entry.id, -1, false);
    if (!action)
      continue;
    // The action id doubles as the text id, so the two numberings must stay in step.
    action->AssignTextId(static_cast<uint32_t>(entry.id));
    action->SetShortcutKey(entry.key);
    action->SetShortcutModifiers(entry.modifiers);
    auto handler = entry.handler;
    // The member pointer is copied because entry ends with the loop. The window is captured as a
    // raw pointer, so the action must not run after this object is gone.
    action->ExecuteHandler = [this, handler](CAurAction *self) {
      CWin32Args args(this, static_cast<uint32_t>(self->GetId()));
      (this->*handler)(args);
      // Carries the handler's answer back to the action; OnTab clears it when the focused control
      // wants the key.
      self->GetExecuteArgs().handled = args.handled;
    };
  }
}

CAurDockWindow::~CAurDockWindow()
{
  // The window goes first, while the pane and this object can still answer the messages that
  // destruction sends. Deleting the pane earlier would leave a live window calling into freed
  // memory.
  if (::IsWindow(m_hWnd))
    ::DestroyWindow(m_hWnd);
  m_hWnd = nullptr;
  delete m_pane;
  m_pane = nullptr;
  if (m_notifier)
    m_notifier->DeleteThis();
  m_notifier = nullptr;
  SetActionHandler(nullptr);
}

// Only records the name and frame. The native window comes later, from SetContent or ApplyState,
// once the frame has a window.
void CAurDockWindow::Initialise(const aur::tstring &name, CAurDockFrame *frame)
{
  m_name = name;
  m_frame = frame;
  SetParent(frame);
}

// Created on the first request, so a dock window that nobody observes has none; the senders
// therefore test for null.
INotifier *CAurDockWindow::GetNotifier()
{
  if (!m_notifier)
    m_notifier = CNotifier::Create();
  return m_notifier;
}

// Observers hear of a change before the event's subscribers do. Callers pair an event with its
// bit, such as ShownEvent with kDockWindowShown.
void CAurDockWindow::Raise(aur::CEvent<CEventArgs> &event, uint32_t change)
{
  if (m_notifier)
    m_notifier->Notify(this, change);
  event.Raise(CEventArgs(this));
}

void CAurDockWindow::FocusFrame()
{
  if (m_frame && ::IsWindow(m_frame->GetHwnd()))
    ::SetFocus(m_frame->GetHwnd());
}

// The content gets the first chance; the base class is used only when there is no content or it
// returns null.
HWND CAurDockWindow::SetFocus()
{
  if (m_content) {
    if (HWND focused = m_content->SetFocus())
      return focused;
  }
  return CAurWindow::SetFocus();
}

// Setting the same content again does nothing. The old content is hidden and loses its native
// window and parent, but is not deleted, so its lifetime is the caller's concern.
void CAurDockWindow::SetContent(IAurWindow *content)
{
  if (content == m_content)
    return;
  if (m_content) {
    m_content->SetVisible(false);
    m_content->DestroyWindow();
    m_content->SetParent(nullptr);
  }
  m_content = content;
  if (content) {
    // Controls inside find their dock window through their parents.
    content->SetParent(this);
    content->PropagateNesting(4, 0);
    // Without a pane window the content cannot be created yet; CreateNativeWindow takes the same
    // steps when the window appears.
    if (::IsWindow(m_hWnd)) {
      content->Create(m_hWnd);
      aur::frames::FillClientWith(m_hWnd, m_content);
      content->SetVisible(true);
    }
  }
  // Set before the Create call below, because CreateNativeWindow passes GetText() to the new
  // window. Null content clears both caption and icon.
  SetText(content ? content->GetText() : L"");
  m_icon.AttachHandle(content ? content->GetIcon() : nullptr);
  OnIconChanged();
  if (!::IsWindow(m_hWnd) && m_frame && ::IsWindow(m_frame->GetHwnd()))
    Create(m_frame->GetHwnd());
}

HWND CAurDockWindow::CreateNativeWindow(HWND parent)
{
  HWND hwnd =
      m_pane->CreatePane(parent, m_floating, GetText(), CAurDockWindowImpl::kFloatingStyle, WS_EX_TOOLWINDOW);
  if (!hwnd)
    return nullptr;
  // The kit made the window with its own procedure; subclassing puts this class's message map in
  // front of it and sets m_hWnd. If that fails the window is destroyed, so no half-connected pane
  // remains.
  if (!SubclassWindow(hwnd)) {
    ::DestroyWindow(hwnd);
    return nullptr;
  }
  if (m_content) {
    m_content->Create(m_hWnd);
    aur::frames::FillClientWith(m_hWnd, m_content);
    m_content->SetVisible(true);
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_content->GetIcon()));
  }
  return m_hWnd;
}

void CAurDockWindow::OnTextChanged()
{
  CAurWindow::OnTextChanged();
  if (::IsWindow(m_hWnd))
    ::SetWindowTextW(m_hWnd, GetText());
}

void CAurDockWindow::OnIconChanged()
{
  CAurWindow::OnIconChanged();
  if (::IsWindow(m_hWnd))
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL,
                   reinterpret_cast<LPARAM>(m_content ? m_content->GetIcon() : nullptr));
}

// The pane's own shortcuts win; the program's command handler sees only what they did not take.
bool CAurDockWindow::TranslateAccelerator(MSG *msg)
{
  if (CActionHandler::TranslateAccelerator(msg))
    return true;
  return m_commandHandler && m_commandHandler->TranslateAccelerator(msg);
}

bool CAurDockWindow::ExecuteCommand(int command)
{
  if (CActionHandler::ExecuteCommand(command))
    return true;
  return m_commandHandler && m_commandHandler->ExecuteCommand(command);
}

// --- Visibility and docking

bool CAurDockWindow::IsVisible()
{
  // A pinned pane counts as visible even while its window is slid away; otherwise CaptureState
  // would store it as hidden.
  return ::IsWindow(m_hWnd) && (IsAutoHidden() || ::IsWindowVisible(m_hWnd));
}

void CAurDockWindow::SetVisible(bool visible)
{
  if (::IsWindow(m_hWnd)) {
    if (visible)
      m_pane->Show();
    else
      m_pane->Hide();
  }
  // Stored even without a window, so a value set early is used by the next ApplyState.
  m_visible = visible;
}

void CAurDockWindow::SetFloatingRect(const RECT *rect)
{
  // While docked or before the window exists the call is ignored. SetFloatingState can store a
  // rectangle at those times, but also marks the pane as floating.
  if (!rect || !::IsWindow(m_hWnd) || IsDocked())
    return;
  m_floating = *rect;
  m_pane->SetLastFloatingRect(*rect);
  ::SetWindowPos(m_hWnd, nullptr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void CAurDockWindow::Dock(int side, float offset)
{
  if (!m_pane || !::IsWindow(m_hWnd))
    return;
  if (IsDocked()) {
    const aur::frames::DockPosition position = m_pane->GetDockingPosition();
    // Already on that side, so the call ends here and a different offset is not applied.
    if (position.side == side)
      return;
    Float();
  }
  if (!m_frame || !m_frame->GetDockFrameImpl())
    return;
  m_side = side;
  m_offset = offset;
  // Index and sizes come from the stored fields, so SetWidth and SetHeight must be called before
  // docking to count here.
  m_pane->DockTo(side, m_index, offset, m_width, m_height);
}

bool CAurDockWindow::Undock()
{
  if (!m_pane || !m_frame || !m_frame->GetDockFrameImpl() || !IsDocked())
    return false;
  return m_pane->Undock();
}

bool CAurDockWindow::Float()
{
  if (!m_pane || !IsDocked())
    return false;
  const RECT last = m_pane->GetLastFloatingRect();
  // An empty rectangle would give a window of no size, so a pane without a last floating place
  // stays docked.
  if (::IsRectEmpty(&last))
    return false;
  return m_pane->FloatAtLastRect();
}

bool CAurDockWindow::AutoHide()
{
  if (!m_pane || !::IsWindow(m_hWnd))
    return false;
  // It slides out as far as it is wide across its side: the width on the left and right, the
  // height at the top and bottom.
  const bool across = m_side == aur::frames::kDockLeft || m_side == aur::frames::kDockRight;
  // With the default 220 by 160, a pane on the left slides out 220 pixels and one at the top 160.
  // The side is the stored one, which follows a drag by the user only after CaptureState.
  return m_pane->PinUp(m_side, across ? m_width : m_height);
}

bool CAurDockWindow::IsAutoHidden()
{
  return m_pane && ::IsWindow(m_hWnd) && m_pane->IsDocked() && m_pane->IsPinned();
}

void CAurDockWindow::EnableAutoHide(bool enable)
{
  if (m_pane)
    m_pane->SetAutoHideEnabled(enable);
}

void CAurDockWindow::SetDockSides(int mask)
{
  if (m_pane)
    m_pane->SetAllowedDockingMask(mask);
}

void CAurDockWindow::SetDockedState(int side, bool pinned, bool visible)
{
  SetDockedPosition(side, pinned);
  m_visible = visible;
}

// Changes only the stored layout. The index goes back to 0, while offset and sizes stay as they
// were.
void CAurDockWindow::SetDockedPosition(int side, bool pinned)
{
  m_docked = 1;
  m_pinned = pinned;
  m_side = side;
  m_index = 0;
}

void CAurDockWindow::SetFloatingState(int x, int y, int width, int height)
{
  m_docked = 0;
  m_pinned = 0;
  // Sizes become far edges: 10, 20, 300, 200 is stored as 10, 20, 310, 220.
  m_floating = RECT{x, y, x + width, y + height};
}

// Packs the inverted side into the top two bits, the index into the next 14 and the offset into
// the low 16. Side 0, index 1 and offset 0.5 give 0xC0000000 + 0x10000 + 0x7FFF = 0xC0017FFF.
uint32_t CAurDockWindow::GetPackedPosition()
{
  // The index is shifted into bits 16 to 29, where the mask expects it.
  const uint32_t side = (static_cast<uint32_t>(~m_side) & 3u) << 30;
  const uint32_t index = (static_cast<uint32_t>(m_index) << 16) & 0x3FFF0000u;
  // Offsets from 0 to 1 span the 16 bits: 1 gives 0xFFFF, and 0.5 gives 32767 because the cast
  // drops the fraction.
  const uint32_t offset = static_cast<uint32_t>(m_offset * 65535.0f) & 0xFFFFu;
  return side + index + offset;
}

// Freezes the stored layout: CaptureState does nothing until ApplyState clears the bit. Hiding
// here leaves m_visible alone, so ApplyState can bring the pane back.
void CAurDockWindow::LockState()
{
  m_flags |= 1;
  if (::IsWindow(m_hWnd))
    m_pane->HideQuietly();
}

void CAurDockWindow::CaptureState()
{
  if (IsStateLocked() || !::IsWindow(m_hWnd))
    return;
  const aur::frames::DockPosition position = m_pane->GetDockingPosition();
  m_visible = IsVisible();
  // A hidden pane updates only m_visible; its last side, sizes and floating rectangle are kept for
  // the next showing.
  if (!m_visible)
    return;
  m_docked = IsDocked();
  m_pinned = IsAutoHidden();
  if (m_docked) {
    m_side = position.side;
    m_index = position.index;
    m_offset = position.offset;
    // A pane squeezed to 80 with a minimum of 110 is stored as 110.
    m_width = std::max<int>(position.width, m_minSize.cx);
    m_height = std::max<int>(position.height, m_minSize.cy);
    // Kept from before: the floating rectangle the pane goes back to when it floats again.
    m_floating = m_pane->GetLastFloatingRect();
  } else {
    ::GetWindowRect(m_hWnd, &m_floating);
    m_width = m_floating.right - m_floating.left;
    m_height = m_floating.bottom - m_floating.top;
  }
}

// Works in a fixed order: create, place, show or hide, report, unlock. Without content or a native
// window it returns early, and a locked state stays locked.
void CAurDockWindow::ApplyState()
{
  if (!m_content)
    return;
  if (!::IsWindow(m_hWnd) && m_frame && ::IsWindow(m_frame->GetHwnd()))
    Create(m_frame->GetHwnd());
  if (!::IsWindow(m_hWnd))
    return;
  if (!m_docked) {
    // Must come before Float, which goes to the last floating rectangle and refuses an empty one.
    m_pane->SetLastFloatingRect(m_floating);
    if (IsDocked())
      Float();
    // Follows Float because ApplyTransparency does not restyle a docked window.
    ApplyTransparency();
    SetWindowRect(m_floating);
  } else if (!m_pinned) {
    // Recorded before docking, so that a later Float has the saved place to return to.
    m_pane->SetLastFloatingRect(m_floating);
    m_pane->DockTo(m_side, m_index, m_offset, m_width, m_height);
  } else {
    AutoHide();
  }
  // Done quietly, because the event for the result is raised below from what IsVisible finds.
  if (m_visible)
    m_pane->ShowQuietly();
  else
    m_pane->HideQuietly();
  if (IsVisible()) {
    Raise(ShownEvent, kDockWindowShown);
  } else {
    FocusFrame();
    Raise(HiddenEvent, kDockWindowHidden);
  }
  // Cleared last, so a handler that calls CaptureState during the events above cannot overwrite a
  // locked layout.
  m_flags &= ~1u;
}

void CAurDockWindow::SetTransparency(AurTransparency transparency)
{
  m_transparency = transparency;
  ApplyTransparency();
}

// Restyles only a floating window. For a docked one the setting waits until
// OnPaneDockingChanged(false) calls this again, yet observers are told in either case.
void CAurDockWindow::ApplyTransparency()
{
  if (::IsWindow(m_hWnd) && !IsDocked()) {
    DWORD style = static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE));
    DWORD exStyle = static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_EXSTYLE));
    switch (m_transparency.mode) {
    case 1:
      style |= kCaptionAndFrame;
      exStyle |= WS_EX_LAYERED;
      break;
    case 2:
      style &= ~kCaptionAndFrame;
      exStyle |= WS_EX_LAYERED;
      break;
    default:
      style |= kCaptionAndFrame;
      exStyle &= ~WS_EX_LAYERED;
      break;
    }
    ::SetWindowLongW(m_hWnd, GWL_STYLE, static_cast<LONG>(style));
    ::SetWindowLongW(m_hWnd, GWL_EXSTYLE, static_cast<LONG>(exStyle));
    // These calls need the layered style, so the style words are written first. Alpha runs from 0,
    // invisible, to 255, opaque. SWP_FRAMECHANGED below makes Windows take up the changed caption
    // and frame.
    if (m_transparency.mode == 1)
      ::SetLayeredWindowAttributes(m_hWnd, 0, static_cast<BYTE>(m_transparency.value), LWA_ALPHA);
    else if (m_transparency.mode == 2)
      ::SetLayeredWindowAttributes(m_hWnd, static_cast<COLORREF>(m_transparency.value), 0, LWA_COLORKEY);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                   SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  }
  if (m_notifier)
    m_notifier->Notify(this, kDockWindowTransparency);
}

void CAurDockWindow::GetMinSize(int *width, int *height)
{
  if (width)
    *width = m_minSize.cx;
  if (height)
    *height = m_minSize.cy;
}

// --- Dock state

bool CAurDockWindow::LoadDockState(IAurStateReader *reader)
{
  if (!reader)
    return true;
  // Each value starts from the current field and is replaced only if found, so a partial store
  // keeps the rest. The window itself follows at ApplyState.
  int value = m_visible;
  if (reader->GetInt("Visible", &value, 10))
    m_visible = value != 0;
  value = m_docked;
  if (reader->GetInt("IsDocked", &value, 10))
    m_docked = value != 0;
  // Decides which keys are read next: a floating state looks for no side or sizes, a docked one
  // for no Position.
  if (!m_docked) {
    reader->GetRect("Position", &m_floating);
    int mode = 0;
    if (reader->GetInt("Transparency", &mode, 10)) {
      m_transparency.mode = mode;
      if (mode == 2) {
        COLORREF key = m_transparency.value;
        if (reader->GetColour("TransparencyColorKey", &key))
          m_transparency.value = key;
      } else if (mode == 1) {
        int alpha = static_cast<int>(m_transparency.value);
        if (reader->GetInt("TransparencyAlpha", &alpha, 10))
          m_transparency.value = static_cast<uint32_t>(alpha);
      }
    }
  } else {
    reader->GetInt("DockSide", &m_side, 10);
    reader->GetInt("DockIndex", &m_index, 10);
    reader->GetInt("Height", &m_height, 10);
    reader->GetInt("Width", &m_width, 10);
    if (IsAutoHideEnabled()) {
      value = m_pinned;
      if (reader->GetInt("IsPinned", &value, 10))
        m_pinned = value != 0;
    } else {
      // PinUp would refuse such a pane, and ApplyState would then leave it where it was instead of
      // docking it.
      m_pinned = 0;
    }
    reader->GetFloat("DockOffset", &m_offset);
  }
  return true;
}

void CAurDockWindow::SaveDockState(IAurStateWriter *writer)
{
  if (!writer)
    return;
  writer->SetInt("Visible", m_visible);
  writer->SetInt("IsDocked", m_docked);
  // Writes the same split of keys that LoadDockState reads. Mode 0 adds no transparency keys, and
  // a docked pane's floating rectangle is not saved.
  if (!m_docked) {
    writer->SetRect("Position", &m_floating);
    if (m_transparency.mode != 0) {
      writer->SetInt("Transparency", m_transparency.mode);
      if (m_transparency.mode == 2)
        writer->SetColour("TransparencyColorKey", static_cast<COLORREF>(m_transparency.value));
      else if (m_transparency.mode == 1)
        writer->SetInt("TransparencyAlpha", static_cast<int>(m_transparency.value));
    }
    return;
  }
  writer->SetInt("IsPinned", m_pinned);
  writer->SetFloat("DockOffset", m_offset, 0);
  writer->SetInt("DockSide", m_side);
  writer->SetInt("DockIndex", m_index);
  writer->SetInt("Height", m_height);
  writer->SetInt("Width", m_width);
}

// --- Notifications of the kit pane

void CAurDockWindow::OnPaneShown()
{
  Raise(ShownEvent, kDockWindowShown);
}

void CAurDockWindow::OnPaneHidden()
{
  // The focus moves before the event, so a handler can move it elsewhere and have the last word.
  FocusFrame();
  Raise(HiddenEvent, kDockWindowHidden);
}

void CAurDockWindow::OnPaneDockingChanged(bool docked)
{
  if (docked) {
    // Docked panes are never see-through; the stored transparency comes back when it floats.
    if (::IsWindow(m_hWnd))
      ::SetWindowLongW(m_hWnd, GWL_EXSTYLE,
                       ::GetWindowLongW(m_hWnd, GWL_EXSTYLE) & ~static_cast<LONG>(WS_EX_LAYERED));
    if (m_notifier)
      m_notifier->Notify(this, kDockWindowTransparency);
  } else {
    ApplyTransparency();
  }
  Raise(DockChangedEvent, kDockWindowDockChanged);
}

void CAurDockWindow::OnPaneDockChanged()
{
  Raise(DockChangedEvent, kDockWindowDockChanged);
}

void CAurDockWindow::OnPaneMoved()
{
  Raise(MovedEvent, kDockWindowMoved);
}

// --- Actions

void CAurDockWindow::OnEscape(const CWin32Args &)
{
  if (m_closeHandler && m_closeHandler->OnEscape())
    return;
  if (!IsVisible())
    return;
  // Read before hiding, which may change the answer. Escape hides a floating or auto-hidden pane;
  // one docked in place stays and only hands the focus to the frame.
  const bool autoHidden = IsAutoHidden();
  if (!IsDocked() || autoHidden)
    SetVisible(false);
  if (!autoHidden)
    FocusFrame();
}

void CAurDockWindow::OnTab(const CWin32Args &args)
{
  HWND focus = ::GetFocus();
  if (focus) {
    // A control may decide by the message passed in lParam, so it is given a Tab key press to
    // judge.
    MSG msg{focus, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
    const LRESULT code = ::SendMessageW(focus, WM_GETDLGCODE, VK_TAB, reinterpret_cast<LPARAM>(&msg));
    if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) {
      args.handled = false;
      return;
    }
  }
  const bool back = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
  if (HWND next = ::GetNextDlgTabItem(m_hWnd, focus, back ? TRUE : FALSE))
    ::SetFocus(next);
}

// --- Messages

LRESULT CAurDockWindow::OnEraseBackground(UINT, WPARAM wParam, LPARAM, BOOL &)
{
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  HBRUSH brush = ::CreateSolidBrush(GetEffectiveBackgroundColor());
  ::FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
  ::DeleteObject(brush);
  // Nonzero tells Windows that the background is done.
  return 1;
}

LRESULT CAurDockWindow::OnSize(UINT, WPARAM, LPARAM, BOOL &)
{
  aur::frames::FillClientWith(m_hWnd, m_content);
  return 0;
}

LRESULT CAurDockWindow::OnClose(UINT, WPARAM, LPARAM, BOOL &)
{
  if (m_closeHandler && !m_closeHandler->CanClose())
    return 0;
  // Closing only hides the pane, so window and content survive for a later SetVisible(true).
  // Default handling of WM_CLOSE would destroy the window.
  m_pane->Hide();
  m_visible = IsVisible();
  return 0;
}

LRESULT CAurDockWindow::OnSetFocusMessage(UINT, WPARAM, LPARAM, BOOL &)
{
  IAppContext *context = FindAppContext();
  IAurDialog *dialog = context ? context->GetActiveDialog() : nullptr;
  if (dialog && ::IsWindow(dialog->GetHwnd())) {
    HWND window = dialog->GetHwnd();
    // The open dialog comes to the top instead of the pane taking the focus.
    ::BringWindowToTop(window);
    ::SetActiveWindow(window);
    return 0;
  }
  if (m_content)
    m_content->SetFocus();
  return 0;
}

LRESULT CAurDockWindow::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, BOOL &)
{
  auto *info = reinterpret_cast<MINMAXINFO *>(lParam);
  if (!info)
    return 0;
  SIZE minimum = m_minSize;
  // Both zero, as ResetMinSize leaves them, means that the content decides.
  if (minimum.cx == 0 && minimum.cy == 0 && m_content && m_content->GetLayoutItem()) {
    const SIZE desired = m_content->GetLayoutItem()->GetDesiredSize();
    // The desired size is that of the client area, so the frame is added: with borders of 8 pixels
    // a width of 200 runs from -8 to 208, which is 216.
    RECT frame{0, 0, desired.cx, desired.cy};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_EXSTYLE)));
    minimum = SIZE{frame.right - frame.left, frame.bottom - frame.top};
  }
  info->ptMinTrackSize.x = minimum.cx;
  info->ptMinTrackSize.y = minimum.cy;
  return 0;
}

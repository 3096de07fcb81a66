/*
 * Shows a menu as a flat tool bar with one button per top-level entry, and drops, switches and
 * draws the popups itself. Refresh builds the native menu, makes the buttons and collects the
 * command images. A click, a letter or the keyboard mode leads to TrackButton, which runs the menu
 * loop while a message hook watches for moves to a neighbouring popup. As a popup opens its
 * entries are made owner-drawn, each tied to a record, and they are restored when it closes. A
 * second hook per thread turns Alt and F10 into messages for the bar.
 */
#include "ui/bars/command_bar.h"

#include "framework/app_context.h"
#include "ui/core/colour_convert.h"
#include "ui/core/shading.h"

#include <algorithm>
#include <cwctype>

namespace {

// The CCS flags stop the control from placing and sizing itself in its parent, which leaves its
// position to the layout that uses Measure.
constexpr DWORD kBarStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | TBSTYLE_LIST |
                            TBSTYLE_FLAT | CCS_NODIVIDER | CCS_NOPARENTALIGN | CCS_NORESIZE;
// Pixels of this colour in a command's bitmap become transparent when the image list takes it.
constexpr COLORREF kMaskColour = 0xFFFF00; // RGB(0, 255, 255)
constexpr int kImageSize = 16;
constexpr int kShortcutGap = 24; // between the longest label and the shortcut column
constexpr ULONG_PTR kRecordMagic = 0x1313;
constexpr size_t kCaptionLimit = 128;

// What the bar keeps of a popup item it draws itself.
struct ItemRecord
{
  // Checked before a record is used for measuring or drawing. The record's address is stored as
  // the menu item's data, so a record must stay at one address for as long as its popup is taken
  // over.
  ULONG_PTR magic = kRecordMagic;
  std::wstring text;
  // The type from before the take-over, without the owner-draw flag. ReleasePopup writes it back.
  UINT type = 0;
  UINT state = 0;
  // The position in the image list, or -1 for an entry without an image.
  int image = -1;
  bool popup = false;
  int labelColumn = 0; // the width of the popup's longest label: its shortcuts start after it
};

// The parts of an entry's text: the label, and the shortcut after the tab.
void SplitEntry(const std::wstring &text, std::wstring &label, std::wstring &shortcut)
{
  // Without a tab the position is npos, so the label is the whole text and the shortcut is empty.
  // "Open\tCtrl+O" gives "Open" and "Ctrl+O".
  const size_t tab = text.find(L'\t');
  label = text.substr(0, tab);
  shortcut = tab == std::wstring::npos ? std::wstring() : text.substr(tab + 1);
}

std::wstring EntryText(HMENU menu, UINT position)
{
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  // The first call has no buffer and returns the length alone. The second needs room for the
  // closing null: a text of 4 characters is read with cch = 5. An entry without text, such as a
  // separator, gives an empty string.
  info.fMask = MIIM_STRING;
  if (!::GetMenuItemInfoW(menu, position, TRUE, &info) || info.cch == 0)
    return std::wstring();
  std::wstring text(info.cch + 1, L'\0');
  info.dwTypeData = text.data();
  info.cch = static_cast<UINT>(text.size());
  if (!::GetMenuItemInfoW(menu, position, TRUE, &info))
    return std::wstring();
  text.resize(wcsnlen(text.c_str(), text.size()));
  return text;
}

std::wstring ClassOf(HWND hwnd)
{
  wchar_t name[kCaptionLimit + 1] = {};
  const int length = ::GetClassNameW(hwnd, name, static_cast<int>(kCaptionLimit));
  return std::wstring(name, static_cast<size_t>(std::max(length, 0)));
}

// The caption of a tool-bar button, asked for its length first (never cut in the middle of a
// buffer the control does not know the size of).
std::wstring ButtonText(HWND bar, UINT command)
{
  // An unknown command gives -1 and an empty caption gives 0, and both end here. The reported
  // length leaves out the closing null, which is why the buffer is one character longer.
  const LRESULT length = ::SendMessageW(bar, TB_GETBUTTONTEXTW, command, 0);
  if (length <= 0)
    return std::wstring();
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  ::SendMessageW(bar, TB_GETBUTTONTEXTW, command, reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

// Each call makes a new font, which the caller has to delete after selecting it out of its DC. If
// the system's menu font cannot be read, the stock GUI font serves as the pattern.
HFONT MenuFont(bool bold)
{
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  LOGFONTW font{};
  if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
    font = metrics.lfMenuFont;
  else
    ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font);
  if (bold)
    font.lfWeight = FW_BOLD;
  return ::CreateFontIndirectW(&font);
}

void FillSolid(HDC dc, const RECT &rect, COLORREF colour)
{
  HBRUSH brush = ::CreateSolidBrush(colour);
  ::FillRect(dc, &rect, brush);
  ::DeleteObject(brush);
}

void FramedRect(HDC dc, const RECT &rect, COLORREF pen, COLORREF fill)
{
  HPEN framePen = ::CreatePen(PS_SOLID, 1, pen);
  HBRUSH brush = ::CreateSolidBrush(fill);
  // The old pen and brush are kept so that the new ones can be taken out of the DC before they are
  // deleted.
  HGDIOBJ oldPen = ::SelectObject(dc, framePen);
  HGDIOBJ oldBrush = ::SelectObject(dc, brush);
  ::Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
  ::SelectObject(dc, oldBrush);
  ::SelectObject(dc, oldPen);
  ::DeleteObject(brush);
  ::DeleteObject(framePen);
}

COLORREF Sys(int index)
{
  return ::GetSysColor(index);
}

} // namespace

class CAurCommandBar::CAurCommandBarImpl
{
public:
  explicit CAurCommandBarImpl(CAurCommandBar &outer) : m_outer(outer) {}
  ~CAurCommandBarImpl()
  {
    // The bar leaves the thread's list first, so the hook cannot reach a half-destroyed object.
    // The records go next, giving the menu items back their own type and data.
    Watch(false);
    ForgetAllRecords();
    if (m_images)
      ::ImageList_Destroy(m_images);
  }

  HWND Hwnd() const { return m_outer.m_hWnd; }

  void EnsureImages()
  {
    // The list is made on first need and outlives the window, so a bar whose window is created
    // again still has its images.
    if (!m_images)
      m_images = ::ImageList_Create(kImageSize, kImageSize, ILC_COLOR32 | ILC_MASK, 0, 10);
  }

  // One flat button per top-level popup of the menu, with its caption.
  void AttachMenu(HMENU menu)
  {
    HWND bar = Hwnd();
    // Deleting the first button until none is left clears the bar, so this can be called again
    // whenever the menu changes.
    while (::SendMessageW(bar, TB_BUTTONCOUNT, 0, 0) > 0)
      ::SendMessageW(bar, TB_DELETEBUTTON, 0, 0);
    m_menu = menu;
    const int count = menu ? ::GetMenuItemCount(menu) : 0;
    for (int i = 0; i < count; ++i) {
      std::wstring text = EntryText(menu, static_cast<UINT>(i));
      const UINT state = ::GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
      TBBUTTON button{};
      button.iBitmap = I_IMAGENONE;
      // A button's command is its menu position plus one, so position 0 becomes command 1. The
      // code converts between the two wherever it talks to the tool bar, and both have to change
      // together.
      button.idCommand = i + 1;
      button.fsState = (state & (MF_GRAYED | MF_DISABLED)) ? 0 : TBSTATE_ENABLED;
      button.fsStyle = BTNS_DROPDOWN | BTNS_AUTOSIZE;
      button.iString = reinterpret_cast<INT_PTR>(text.c_str());
      ::SendMessageW(bar, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&button));
    }
    ::InvalidateRect(bar, nullptr, TRUE);
  }

  int FindCommand(UINT command) const
  {
    // The ids are stored as 16-bit values. Without this test 0x10005 would be cut to 5 and would
    // find the image of another command.
    if (command > 0xFFFF)
      return -1;
    auto found = std::find(m_commands.begin(), m_commands.end(), static_cast<WORD>(command));
    // The position in m_commands is also the position of the image in m_images.
    return found == m_commands.end() ? -1 : static_cast<int>(found - m_commands.begin());
  }

  void UpdateImage(IAurAction *action)
  {
    const UINT command = static_cast<UINT>(action->GetId());
    const int listed = FindCommand(command);
    HBITMAP bitmap = action->GetImage();
    if (listed >= 0) {
      // A new image replaces the old one at the end of the list, keeping ids and images in
      // the same order.
      ::ImageList_Remove(m_images, listed);
      // Removing an image moves the later ones down by one, and erasing the id does the same here.
      // With ids 10, 20, 30, a new image for 20 leaves 10, 30, 20 in both lists.
      m_commands.erase(m_commands.begin() + listed);
    }
    if (!bitmap)
      return;
    BITMAP info{};
    const bool fits = ::GetObjectW(bitmap, sizeof(info), &info) && info.bmWidth == kImageSize &&
                      std::abs(info.bmHeight) == kImageSize;
    // The id is added only when the image list has accepted the bitmap, so the two lists stay
    // equally long. The image list keeps its own copy, and the bitmap from the action is deleted
    // below whether it was used or not.
    if (fits && command <= 0xFFFF && ::ImageList_AddMasked(m_images, bitmap, kMaskColour) >= 0)
      m_commands.push_back(static_cast<WORD>(command));
    ::DeleteObject(bitmap);
  }

  int ButtonCount() const { return static_cast<int>(::SendMessageW(Hwnd(), TB_BUTTONCOUNT, 0, 0)); }

  bool ButtonEnabled(int index) const
  {
    return ::SendMessageW(Hwnd(), TB_ISBUTTONENABLED, static_cast<WPARAM>(index + 1), 0) != 0;
  }

  // The next enabled button from index in the direction (+1 or -1), wrapping; -1 for none.
  int Step(int index, int direction) const
  {
    const int count = ButtonCount();
    for (int i = 1; i <= count; ++i) {
      // The inner remainder can be negative, so count is added before the second one. With 4
      // buttons, going left from 0 gives (-1 % 4 + 4) % 4 = 3. Starting from -1 to the right tries
      // button 0 first, and the last round comes back to index itself, so a sole enabled button is
      // its own neighbour.
      const int next = ((index + direction * i) % count + count) % count;
      if (ButtonEnabled(next))
        return next;
    }
    return -1;
  }

  // Disabled buttons are found as well, so callers test for that themselves. Points beside the
  // buttons give -1.
  int ButtonAt(POINT client) const
  {
    const int count = ButtonCount();
    for (int i = 0; i < count; ++i) {
      RECT rect{};
      if (::SendMessageW(Hwnd(), TB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&rect)) &&
          ::PtInRect(&rect, client))
        return i;
    }
    return -1;
  }

  // Shows the popup of top-level button index below it; the bar stays pressed meanwhile.
  // Left and Right (and the mouse moving onto another button) go on to the neighbouring popup.
  // Opened from the keyboard, each popup starts with its first item selected, as Enter then
  // chooses it: the menu loop takes a Down key as its first message.
  void TrackButton(int index, bool byKey)
  {
    HWND bar = Hwnd();
    // Each round shows one popup and returns here when it closes. Filter leaves the next index in
    // m_switchTo; if it stays -1, the user chose or cancelled and the loop ends.
    while (index >= 0 && ::IsWindow(bar)) {
      HMENU popup = m_menu ? ::GetSubMenu(m_menu, index) : nullptr;
      RECT rect{};
      if (!popup ||
          !::SendMessageW(bar, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rect)))
        return;
      ::MapWindowPoints(bar, nullptr, reinterpret_cast<POINT *>(&rect), 2);
      TPMPARAMS params{};
      params.cbSize = sizeof(params);
      // Together with TPM_VERTICAL this keeps the popup from covering its own button when there is
      // too little room below: it is moved above or below the rectangle instead.
      params.rcExclude = rect;
      ::SendMessageW(bar, TB_PRESSBUTTON, static_cast<WPARAM>(index + 1), TRUE);
      ::SendMessageW(bar, TB_SETHOTITEM, static_cast<WPARAM>(index), 0);
      m_tracking = true;
      m_trackIndex = index;
      // The state is reset before the menu loop starts, because Filter and the popup messages
      // write to it while TrackPopupMenuEx is still running.
      m_switchTo = -1;
      m_levels.clear();
      m_selectedPopup = false;
      // A hook procedure gets no object pointer, so the tracking bar is kept in a thread-local
      // variable. The former value is put back afterwards, which lets one tracking run inside
      // another.
      CAurCommandBarImpl *outer = t_tracking;
      t_tracking = this;
      HHOOK filter = ::SetWindowsHookExW(WH_MSGFILTER, &FilterProc, nullptr, ::GetCurrentThreadId());
      if (byKey)
        ::PostMessageW(bar, WM_KEYDOWN, VK_DOWN, 1);
      ::TrackPopupMenuEx(popup, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_VERTICAL, rect.left, rect.bottom, bar,
                         &params);
      if (filter)
        ::UnhookWindowsHookEx(filter);
      t_tracking = outer;
      m_tracking = false;
      // The window can be destroyed while the menu loop runs, so it is tested again before the
      // button is released.
      if (!::IsWindow(bar))
        return;
      ::SendMessageW(bar, TB_PRESSBUTTON, static_cast<WPARAM>(index + 1), FALSE);
      ::SendMessageW(bar, TB_SETHOTITEM, static_cast<WPARAM>(-1), 0);
      index = m_switchTo;
      byKey = m_switchByKey;
    }
  }

  // Messages of the menu loop of a dropped popup: the keys and moves that switch popups.
  bool Filter(const MSG &msg)
  {
    int target = -1;
    // In a submenu Left has to close that level, so it switches popups only while no more than the
    // outermost one is open. Right likewise stays with the menu when the selected entry opens a
    // submenu.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_LEFT && m_levels.size() <= 1) {
      target = Step(m_trackIndex, -1);
    } else if (msg.message == WM_KEYDOWN && msg.wParam == VK_RIGHT && !m_selectedPopup) {
      target = Step(m_trackIndex, 1);
    } else if (msg.message == WM_MOUSEMOVE && ::IsWindow(msg.hwnd)) {
      POINT point{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
      ::MapWindowPoints(msg.hwnd, Hwnd(), &point, 1);
      // The move is reported to the window under the menu loop, so its point is first mapped to
      // the bar's coordinates.
      const int over = ButtonAt(point);
      if (over >= 0 && ButtonEnabled(over))
        target = over;
    }
    // Staying on the same button is no switch. Without this test, a mouse resting on the button of
    // the open popup would close and reopen it with each move.
    if (target < 0 || target == m_trackIndex)
      return false;
    // The target is stored before EndMenu, as TrackButton reads it once TrackPopupMenuEx has
    // returned. Returning true swallows the message, so the closing menu does not act on it too.
    m_switchTo = target;
    m_switchByKey = msg.message == WM_KEYDOWN;
    ::EndMenu();
    return true;
  }

  static LRESULT CALLBACK FilterProc(int code, WPARAM wParam, LPARAM lParam)
  {
    // A non-zero result keeps the message from the menu. Everything else goes on to the next hook.
    if (code == MSGF_MENU && t_tracking && lParam &&
        t_tracking->Filter(*reinterpret_cast<const MSG *>(lParam)))
      return 1;
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
  }

  // Alt, F10 and Alt with a letter in the bar's top-level window, which has no menu of its own.
  static LRESULT CALLBACK SystemCommandProc(int code, WPARAM wParam, LPARAM lParam)
  {
    if (code == HCBT_ACTIVATE) {
      // Another window of the thread becomes active: the bars redraw their captions.
      for (CAurCommandBarImpl *bar : Bars())
        if (::IsWindow(bar->Hwnd()))
          ::InvalidateRect(bar->Hwnd(), nullptr, TRUE);
    }
    // The system uses the four low bits of the command for itself, so they are masked off before
    // the comparison.
    if (code == HCBT_SYSCOMMAND && (wParam & 0xFFF0) == SC_KEYMENU) {
      // The loop runs over a copy, so it stays valid if the list of bars changes meanwhile.
      for (CAurCommandBarImpl *bar : std::vector<CAurCommandBarImpl *>(Bars())) {
        HWND hwnd = bar->Hwnd();
        if (!::IsWindow(hwnd) || !::IsWindowVisible(hwnd))
          continue;
        HWND top = ::GetAncestor(hwnd, GA_ROOT);
        // A window with a menu of its own keeps the standard behaviour, and bars in windows that
        // are not active do not answer.
        if (::GetMenu(top) || ::GetActiveWindow() != top)
          continue;
        const wchar_t key = static_cast<wchar_t>(lParam);
        // Alt or F10 alone arrives without a character. The work is posted and not done here, so
        // no menu loop or change of focus starts inside the hook, and the 1 returned cancels the
        // system's own menu command.
        if (key == 0) {
          ::PostMessageW(hwnd, kAurCommandBarKeyboard, 0, 0);
          return 1;
        }
        const int index = bar->m_outer.FindMnemonic(key);
        if (index >= 0) {
          ::PostMessageW(hwnd, kAurCommandBarOpenPopup, static_cast<WPARAM>(index), 0);
          return 1;
        }
      }
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
  }

  static std::vector<CAurCommandBarImpl *> &Bars()
  {
    // The hooks belong to one thread, so each thread has its own list. Watch must run on the
    // thread that owns the bar's window.
    thread_local std::vector<CAurCommandBarImpl *> bars;
    return bars;
  }

  // Bars with a window watch their thread's system commands through one hook.
  void Watch(bool on)
  {
    std::vector<CAurCommandBarImpl *> &bars = Bars();
    // The bar is removed before it may be added, so repeated calls cannot list it twice, and
    // switching off a bar that is not listed does no harm.
    bars.erase(std::remove(bars.begin(), bars.end(), this), bars.end());
    if (on)
      bars.push_back(this);
    // One hook serves all the bars of the thread. It is set with the first bar and removed with
    // the last.
    thread_local HHOOK hook = nullptr;
    if (!bars.empty() && !hook) {
      hook = ::SetWindowsHookExW(WH_CBT, &SystemCommandProc, nullptr, ::GetCurrentThreadId());
    } else if (bars.empty() && hook) {
      ::UnhookWindowsHookEx(hook);
      hook = nullptr;
    }
  }

  void EnterKeyboardMode()
  {
    HWND bar = Hwnd();
    // A second Alt or F10 ends the mode and gives the focus back.
    if (m_keyboard) {
      LeaveKeyboardMode(true);
      return;
    }
    // Starting from -1 finds the first enabled button. With none, the mode is not entered and the
    // focus stays where it is.
    const int first = Step(-1, 1);
    if (first < 0)
      return;
    m_keyboard = true;
    // The window is remembered before the bar takes the focus, since afterwards GetFocus would
    // return the bar.
    m_previousFocus = ::GetFocus();
    ::SetFocus(bar);
    ::SendMessageW(bar, TB_SETHOTITEM, static_cast<WPARAM>(first), 0);
  }

  void LeaveKeyboardMode(bool restoreFocus)
  {
    if (!m_keyboard)
      return;
    // The flag is cleared before the focus moves. SetFocus makes the bar receive WM_KILLFOCUS,
    // whose handler calls this method again and must find the mode already ended.
    m_keyboard = false;
    ::SendMessageW(Hwnd(), TB_SETHOTITEM, static_cast<WPARAM>(-1), 0);
    HWND previous = m_previousFocus;
    m_previousFocus = nullptr;
    // The focus goes back only while the bar still has it. If another window has taken it, that
    // choice stands.
    if (restoreFocus && ::IsWindow(previous) && ::GetFocus() == Hwnd())
      ::SetFocus(previous);
  }

  // Shows a free-standing popup with the bar as its owner, so its entries get the bar's drawing.
  // No filter hook is set here, so Left, Right and mouse moves do not switch to the bar's other
  // popups.
  UINT Track(HMENU menu, UINT flags, int x, int y, LPTPMPARAMS params)
  {
    HWND owner = ::IsWindow(Hwnd()) ? Hwnd() : nullptr;
    if (!owner || !::IsMenu(menu))
      return 0;
    m_tracking = true;
    const BOOL result = ::TrackPopupMenuEx(menu, flags, x, y, owner, params);
    m_tracking = false;
    // With TPM_RETURNCMD the result is the chosen command, or 0 for none. Otherwise it is just 1
    // for success and 0 for failure.
    return (flags & TPM_RETURNCMD) ? static_cast<UINT>(result) : (result ? 1U : 0U);
  }

  // Makes the popup's entries owner-drawn, each carrying its record, until it closes.
  void TakeOverPopup(HMENU menu)
  {
    // A popup that is already taken over is left alone, as its items point to the existing
    // records.
    if (m_records.count(menu))
      return;
    auto &records = m_records[menu];
    const int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
      MENUITEMINFOW info{};
      info.cbSize = sizeof(info);
      info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_DATA | MIIM_SUBMENU;
      if (!::GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info) || (info.fType & MFT_OWNERDRAW))
        continue; // another owner draws it
      auto record = std::make_unique<ItemRecord>();
      record->text = EntryText(menu, static_cast<UINT>(i));
      record->type = info.fType;
      record->state = info.fState;
      // Entries that open a submenu get no image, because they stand for no command of their own.
      record->image = info.hSubMenu ? -1 : FindCommand(info.wID);
      record->popup = info.hSubMenu != nullptr;
      MENUITEMINFOW change{};
      change.cbSize = sizeof(change);
      change.fMask = MIIM_FTYPE | MIIM_DATA;
      change.fType = info.fType | MFT_OWNERDRAW;
      // The item keeps the raw address of the record. The record lives on the heap, so it does not
      // move when the vector grows or the pointer is moved into it.
      change.dwItemData = reinterpret_cast<ULONG_PTR>(record.get());
      // If the menu refuses the change, the record is dropped at the end of this round and no item
      // refers to it.
      if (::SetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &change))
        records.push_back(std::move(record));
    }
    // The shortcuts line up in one column after the longest label of the popup.
    int column = 0;
    HDC dc = ::GetDC(Hwnd());
    for (const auto &record : records) {
      if (record->type & MFT_SEPARATOR)
        continue;
      std::wstring text = record->text;
      // A leading @ marks an entry shown in bold. The sign itself is neither drawn nor measured.
      const bool marked = !text.empty() && text[0] == L'@';
      if (marked)
        text.erase(0, 1);
      std::wstring label, shortcut;
      SplitEntry(text, label, shortcut);
      // The width is measured in the font DrawItem will use, since a bold label needs more room
      // than a plain one.
      HFONT font = MenuFont(marked || (record->state & MFS_DEFAULT));
      HGDIOBJ old = ::SelectObject(dc, font);
      RECT labelRect{0, 0, 0, 0};
      ::DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &labelRect, DT_CALCRECT | DT_SINGLELINE);
      ::SelectObject(dc, old);
      ::DeleteObject(font);
      column = std::max<int>(column, labelRect.right - labelRect.left);
    }
    ::ReleaseDC(Hwnd(), dc);
    // The widest label is known only after the first pass. Labels of 40, 90 and 60 pixels give a
    // column of 90, so the shortcuts start at 16 + 14 + 90 + 24 = 144 pixels from the left edge.
    for (const auto &record : records)
      record->labelColumn = column;
  }

  // Gives the popup its own entries back.
  void ReleasePopup(HMENU menu)
  {
    auto found = m_records.find(menu);
    if (found == m_records.end())
      return;
    // The menu may have been destroyed in the meantime. Its items are then beyond reach and the
    // records are simply dropped.
    if (::IsMenu(menu)) {
      const int count = ::GetMenuItemCount(menu);
      for (int i = 0; i < count; ++i) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_DATA;
        if (!::GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info))
          continue;
        auto *record = reinterpret_cast<ItemRecord *>(info.dwItemData);
        // The address is compared with the popup's records before it is read through. Items
        // changed or added by others hold data of their own, which is no ItemRecord.
        const bool ours =
            std::any_of(found->second.begin(), found->second.end(),
                        [&](const std::unique_ptr<ItemRecord> &r) { return r.get() == record; });
        if (!ours)
          continue;
        MENUITEMINFOW back{};
        back.cbSize = sizeof(back);
        back.fMask = MIIM_FTYPE | MIIM_DATA;
        back.fType = record->type;
        back.dwItemData = 0;
        ::SetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &back);
      }
    }
    // The records are freed last, when no item of a living menu points to them any longer.
    m_records.erase(found);
  }

  void ForgetAllRecords()
  {
    // ReleasePopup erases the entry it is given, so each round shortens the map and the loop comes
    // to an end.
    while (!m_records.empty())
      ReleasePopup(m_records.begin()->first);
  }

  // Looks the address up instead of casting it, so item data that belongs to someone else gives
  // null and is never read as a record.
  const ItemRecord *RecordOf(ULONG_PTR data) const
  {
    for (const auto &entry : m_records)
      for (const auto &record : entry.second)
        if (reinterpret_cast<ULONG_PTR>(record.get()) == data)
          return record.get();
    return nullptr;
  }

  void MeasureItem(MEASUREITEMSTRUCT &measure, const ItemRecord &record)
  {
    if (record.type & MFT_SEPARATOR) {
      // A separator asks for no width, so the other entries decide how wide the popup becomes.
      measure.itemWidth = 0;
      measure.itemHeight = static_cast<UINT>(::GetSystemMetrics(SM_CYMENU) / 2);
      return;
    }
    std::wstring text = record.text;
    const bool marked = !text.empty() && text[0] == L'@';
    if (marked)
      text.erase(0, 1);
    std::wstring label, shortcut;
    SplitEntry(text, label, shortcut);
    HDC dc = ::GetDC(Hwnd());
    HFONT font = MenuFont(marked || (record.state & MFS_DEFAULT));
    HGDIOBJ old = ::SelectObject(dc, font);
    RECT labelRect{0, 0, 0, 0}, shortcutRect{0, 0, 0, 0};
    ::DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &labelRect, DT_CALCRECT | DT_SINGLELINE);
    if (!shortcut.empty())
      ::DrawTextW(dc, shortcut.c_str(), static_cast<int>(shortcut.size()), &shortcutRect,
                  DT_CALCRECT | DT_SINGLELINE);
    ::SelectObject(dc, old);
    ::DeleteObject(font);
    ::ReleaseDC(Hwnd(), dc);
    const int labelWidth = std::max<int>(labelRect.right - labelRect.left, record.labelColumn);
    // The sum follows the layout in DrawItem: the image, 14 pixels, the label column, the gap and
    // shortcut if there is one, and 12 pixels at the right. A column of 90 and a shortcut of 50
    // give 16 + 14 + 90 + 24 + 50 + 12 = 206. Change both places together.
    const int width = kImageSize + 14 + labelWidth +
                      (shortcut.empty() ? 0 : kShortcutGap + (shortcutRect.right - shortcutRect.left)) + 12;
    measure.itemWidth = static_cast<UINT>(width);
    measure.itemHeight = static_cast<UINT>(std::max(::GetSystemMetrics(SM_CYMENU), kImageSize + 6));
  }

  void DrawItem(const DRAWITEMSTRUCT &draw, const ItemRecord &record);
  LRESULT CustomDraw(NMTBCUSTOMDRAW &draw);

  CAurCommandBar &m_outer;
  HMENU m_menu = nullptr;
  HIMAGELIST m_images = nullptr;
  // The command ids in the order of the images in m_images.
  std::vector<WORD> m_commands;
  // Holds the look flags and also the bit that suspends refreshing, so code changing one must keep
  // the other in mind.
  uint32_t m_drawStyle = 0;
  bool m_tracking = false;
  int m_trackIndex = -1;
  // Written by Filter during the menu loop and read by TrackButton after it; -1 means no further
  // popup.
  int m_switchTo = -1;
  bool m_switchByKey = false; // the next popup is opened by Left or Right
  std::vector<HMENU> m_levels;  // the popups open while tracking, outermost first
  bool m_selectedPopup = false; // the selected entry opens a submenu
  bool m_keyboard = false;
  HWND m_previousFocus = nullptr;
  static thread_local CAurCommandBarImpl *t_tracking;
  // The owned records for each popup now taken over. Each popup's records are freed when it closes
  // or the window goes.
  std::map<HMENU, std::vector<std::unique_ptr<ItemRecord>>> m_records;
};

thread_local CAurCommandBar::CAurCommandBarImpl *CAurCommandBar::CAurCommandBarImpl::t_tracking = nullptr;

void CAurCommandBar::CAurCommandBarImpl::DrawItem(const DRAWITEMSTRUCT &draw, const ItemRecord &record)
{
  HDC dc = draw.hDC;
  const RECT item = draw.rcItem;
  const int W = kImageSize;
  const bool separator = (record.type & MFT_SEPARATOR) != 0;
  std::wstring text = record.text;
  const bool marked = !separator && !text.empty() && text[0] == L'@';
  if (marked)
    text.erase(0, 1);
  // Entries marked with @ are never shown as selected, so they look like headings even under the
  // mouse.
  const bool selected = (draw.itemState & ODS_SELECTED) && !marked;
  const bool grayed = (draw.itemState & ODS_GRAYED) != 0;
  const bool checked = (draw.itemState & ODS_CHECKED) != 0;
  const bool systemLook = (m_drawStyle & kAurCommandBarSystemHighlight) != 0;
  COLORREF textColour = Sys(COLOR_MENUTEXT);

  if (selected && systemLook) {
    FillSolid(dc, item, Sys(COLOR_HIGHLIGHT));
    textColour = Sys(COLOR_HIGHLIGHTTEXT);
  } else if (selected) {
    FramedRect(dc, item, Sys(COLOR_HIGHLIGHT),
               grayed ? AdjustColorHLS(Sys(COLOR_BTNFACE), 73, 0)
                      : AdjustColorHLS(Sys(COLOR_HIGHLIGHT), 72, 0));
  } else if (m_drawStyle & kAurCommandBarGradient) {
    const RECT strip{item.left, item.top, item.left + W + 6, item.bottom};
    aur::gdi::GradientFillRect(dc, strip, Sys(COLOR_MENU), Sys(COLOR_BTNFACE), GRADIENT_FILL_RECT_H);
    FillSolid(dc, RECT{item.left + W + 6, item.top, item.right, item.bottom}, Sys(COLOR_MENU));
  } else {
    // Each of the branches fills the whole item. Nothing else erases an owner-drawn entry, so a
    // gap would leave the previous highlight visible.
    FillSolid(dc, item, Sys(COLOR_MENU));
  }

  // The line starts at the label's left edge, 30 pixels in, and leaves the image column free. A
  // separator has no text, so drawing ends here.
  if (separator) {
    HPEN pen = ::CreatePen(PS_SOLID, 1, AdjustColorHLS(Sys(COLOR_BTNFACE), -18, 0));
    HGDIOBJ old = ::SelectObject(dc, pen);
    const int y = (item.top + item.bottom) / 2;
    ::MoveToEx(dc, item.left + W + 14, y, nullptr);
    ::LineTo(dc, item.right - 1, y);
    ::SelectObject(dc, old);
    ::DeleteObject(pen);
    return;
  }

  std::wstring label, shortcut;
  SplitEntry(text, label, shortcut);
  // Set after the background, so a grayed entry keeps its gray text even when it is selected.
  if (grayed)
    textColour = systemLook ? Sys(COLOR_BTNSHADOW) : AdjustColorHLS(Sys(COLOR_BTNSHADOW), 28, 0);
  HFONT font = MenuFont(marked || (draw.itemState & ODS_DEFAULT));
  HGDIOBJ oldFont = ::SelectObject(dc, font);
  const int oldMode = ::SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColour = ::SetTextColor(dc, textColour);
  RECT labelRect{item.left + W + 14, item.top, item.right, item.bottom};
  ::DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &labelRect, DT_VCENTER | DT_SINGLELINE);
  if (!shortcut.empty()) {
    // The shortcut starts after the popup's longest label, not after its own. DT_NOPREFIX shows an
    // & in it as it stands, while in the label an & underlines the next letter.
    RECT shortcutRect{item.left + W + 14 + record.labelColumn + kShortcutGap, item.top, item.right - 12,
                      item.bottom};
    ::DrawTextW(dc, shortcut.c_str(), static_cast<int>(shortcut.size()), &shortcutRect,
                DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  if (record.popup) {
    // The submenu's arrow, in the text colour, at the right end.
    HBRUSH arrow = ::CreateSolidBrush(textColour);
    const int cx = item.right - 9, cy = (item.top + item.bottom) / 2;
    for (int row = -3; row <= 3; ++row) {
      // The rows are 1, 2, 3, 4, 3, 2 and 1 pixels wide, which makes a triangle pointing right.
      const RECT line{cx, cy + row, cx + 4 - (row < 0 ? -row : row), cy + row + 1};
      ::FillRect(dc, &line, arrow);
    }
    ::DeleteObject(arrow);
  }
  ::SetTextColor(dc, oldColour);
  ::SetBkMode(dc, oldMode);
  ::SelectObject(dc, oldFont);
  ::DeleteObject(font);

  COLORREF checkColour = 0;
  if (checked) {
    // The colour is kept beyond the frame, because the check mark below needs it as its
    // background.
    checkColour = grayed     ? AdjustColorHLS(Sys(COLOR_BTNFACE), 73, 0)
                  : selected ? AdjustColorHLS(Sys(COLOR_HIGHLIGHT), 50, -50)
                             : AdjustColorHLS(Sys(COLOR_HIGHLIGHT), 70, -57);
    FramedRect(dc, RECT{item.left + 1, item.top + 1, item.left + W + 6 - 2, item.bottom - 1},
               Sys(COLOR_HIGHLIGHT), checkColour);
  }

  if (m_images && record.image >= 0) {
    const bool hot = selected && !grayed;
    // A grayed entry shows a one-colour silhouette instead of its image. A selected one without a
    // check gets the silhouette as a shadow at (4, 5) and then the image at (2, 3), so it seems
    // raised by two pixels.
    if (grayed || (selected && !checked)) {
      // The icon is a copy made for this drawing and has to be destroyed afterwards.
      HICON icon = ::ImageList_GetIcon(m_images, record.image, ILD_NORMAL);
      if (icon) {
        HBRUSH brush = ::CreateSolidBrush(hot ? AdjustColorHLS(Sys(COLOR_HIGHLIGHT), 50, -66)
                                              : AdjustColorHLS(Sys(COLOR_BTNSHADOW), 28, 0));
        const int x = hot ? item.left + 4 : item.left + 3;
        const int y = hot ? item.top + 5 : item.top + 4;
        ::DrawStateW(dc, brush, nullptr, reinterpret_cast<LPARAM>(icon), 0, x, y, W, W, DST_ICON | DSS_MONO);
        ::DeleteObject(brush);
        ::DestroyIcon(icon);
      }
    }
    if (!grayed) {
      const bool raised = selected && !checked;
      ::ImageList_Draw(m_images, record.image, dc, raised ? item.left + 2 : item.left + 3,
                       raised ? item.top + 3 : item.top + 4, ILD_TRANSPARENT);
    }
  } else if (checked) {
    HBITMAP mark = ::LoadBitmapW(nullptr, MAKEINTRESOURCEW(OBM_CHECK));
    if (mark) {
      // The mark is drawn with the DC's background colour behind it, so this is set to the fill of
      // the frame to keep a box of another colour from showing.
      const COLORREF oldBack = ::SetBkColor(dc, checkColour);
      ::DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(mark), 0, item.left + 5, item.top + 3,
                   W - 2, item.bottom - item.top, DST_BITMAP);
      ::SetBkColor(dc, oldBack);
      ::DeleteObject(mark);
    }
  }
}

LRESULT CAurCommandBar::CAurCommandBarImpl::CustomDraw(NMTBCUSTOMDRAW &draw)
{
  // In the system look the tool bar draws its own buttons. The same answer goes to any control of
  // another window class.
  if (ClassOf(draw.nmcd.hdr.hwndFrom) != L"AurCommandBar" || (m_drawStyle & kAurCommandBarSystemHighlight))
    return CDRF_DODEFAULT;
  // Without this reply the control would not send the stage for the single buttons, and nothing
  // below would run.
  if (draw.nmcd.dwDrawStage == CDDS_PREPAINT)
    return CDRF_NOTIFYITEMDRAW;
  if (draw.nmcd.dwDrawStage != CDDS_ITEMPREPAINT)
    return CDRF_DODEFAULT;
  HDC dc = draw.nmcd.hdc;
  const RECT rect = draw.nmcd.rc;
  const UINT state = draw.nmcd.uItemState;
  // For a tool bar the item of the notification is the button's command, which is also what
  // ButtonText asks with.
  const std::wstring text = ButtonText(draw.nmcd.hdr.hwndFrom, static_cast<UINT>(draw.nmcd.dwItemSpec));
  const bool hot = (state & CDIS_HOT) != 0;
  const bool pressed = (state & CDIS_SELECTED) != 0;
  // Tested before the hot state, since TrackButton makes the button of the open popup both pressed
  // and hot.
  if (pressed) {
    // The open popup's button: a frame left open at the bottom towards the dropped menu.
    FillSolid(dc, rect, Sys(COLOR_MENU));
    HPEN pen = ::CreatePen(PS_SOLID, 1, Sys(COLOR_BTNSHADOW));
    HGDIOBJ old = ::SelectObject(dc, pen);
    ::MoveToEx(dc, rect.left, rect.bottom, nullptr);
    ::LineTo(dc, rect.left, rect.top);
    ::LineTo(dc, rect.right - 1, rect.top);
    ::LineTo(dc, rect.right - 1, rect.bottom);
    ::SelectObject(dc, old);
    ::DeleteObject(pen);
  } else if (hot) {
    FramedRect(dc, rect, Sys(COLOR_HIGHLIGHT), AdjustColorHLS(Sys(COLOR_HIGHLIGHT), 72, 0));
  }
  // Captions grey out while the bar's top-level window is not the active one.
  const bool active = ::GetActiveWindow() == ::GetAncestor(draw.nmcd.hdr.hwndFrom, GA_ROOT);
  const COLORREF colour =
      hot || pressed ? Sys(COLOR_MENUTEXT) : Sys(active ? COLOR_BTNTEXT : COLOR_BTNSHADOW);
  const int oldMode = ::SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColour = ::SetTextColor(dc, colour);
  HGDIOBJ oldFont = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
  RECT textRect = rect;
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &textRect,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  ::SelectObject(dc, oldFont);
  ::SetTextColor(dc, oldColour);
  ::SetBkMode(dc, oldMode);
  // The button is now complete, so the control must not draw its own version over it.
  return CDRF_SKIPDEFAULT;
}

// ---- CAurCommandBar ----

CAurCommandBar::CAurCommandBar() : m_impl(std::make_unique<CAurCommandBarImpl>(*this))
{
  // A square as high as a menu line is the least size the layout gets, even before there are
  // buttons.
  const int height = ::GetSystemMetrics(SM_CYMENU);
  SetPreferredWidth(height);
  SetPreferredHeight(height);
  m_style = kBarStyle;
}

CAurCommandBar::~CAurCommandBar()
{
  // The context is cleared only if it still refers to this bar, so the bar of another window stays
  // registered.
  if (IAppContext *context = FindAppContext())
    if (context->GetMenuBar() == this)
      context->SetMenuBar(nullptr);
  // Destroying the window runs OnDestroyMessage, which works on m_impl, so the window has to go
  // first.
  if (::IsWindow(m_hWnd))
    ::DestroyWindow(m_hWnd);
  m_hWnd = nullptr;
  m_impl.reset();
  // The menu bar is owned here and deleted after m_impl, whose destructor may still restore items
  // of its menus.
  delete m_menuBar;
  m_menuBar = nullptr;
}

void CAurCommandBar::AddMenu(CAurMenu *menu)
{
  if (!menu)
    return;
  if (m_menuBar)
    m_menuBar->Add(menu, true);
  // Only the images are brought up to date. This method does not call Refresh, which is what makes
  // the buttons.
  UpdateMenuImages(menu);
}

// Walks down through the popups to the commands. Without a window it does nothing, and Refresh
// repeats the walk once there is one.
void CAurCommandBar::UpdateMenuImages(CAurMenu *menu)
{
  if (!menu || !::IsWindow(m_hWnd))
    return;
  if (CAurPopupMenu *popup = menu->AsPopupMenu()) {
    for (int i = 0; i < popup->GetChildCount(); ++i)
      UpdateMenuImages(popup->GetChild(i));
  } else if (CAurMenuItem *item = menu->AsMenuItem()) {
    UpdateCommandImage(item->GetAction());
  }
}

void CAurCommandBar::UpdateCommandImage(IAurAction *action)
{
  if (!action || !::IsWindow(m_hWnd))
    return;
  m_impl->EnsureImages();
  m_impl->UpdateImage(action);
}

void CAurCommandBar::MergeMenu(CAurMenu *menu)
{
  if (!m_menuBar)
    return;
  m_menuBar->Merge(menu);
  // While updates are suspended the merged menu is kept but not shown. EndUpdate then makes one
  // Refresh for all the changes.
  if (::IsWindow(m_hWnd) && !(m_impl->m_drawStyle & kAurCommandBarSuspended))
    Refresh();
}

void CAurCommandBar::UnmergeMenu(CAurMenu *menu)
{
  if (!m_menuBar)
    return;
  m_menuBar->Unmerge(menu);
  if (::IsWindow(m_hWnd) && !(m_impl->m_drawStyle & kAurCommandBarSuspended))
    Refresh();
}

// The bar takes ownership and deletes the menu bar it had, unless it is given the same one again.
// Null is ignored and does not clear the bar. Refresh runs here even while updates are suspended.
void CAurCommandBar::SetMenuBar(CAurMenuBar *menuBar)
{
  if (!menuBar)
    return;
  if (menuBar != m_menuBar) {
    delete m_menuBar;
    m_menuBar = menuBar;
  }
  Refresh();
}

UINT CAurCommandBar::TrackPopupMenu(HMENU menu, UINT flags, int x, int y, LPTPMPARAMS params)
{
  return m_impl->Track(menu, flags, x, y, params);
}

void CAurCommandBar::SetDrawStyle(uint32_t style)
{
  // The whole value is replaced, the suspended bit included. A look set between BeginUpdate and
  // EndUpdate ends the suspension unless the caller passes that bit along.
  m_impl->m_drawStyle = style;
  if (::IsWindow(m_hWnd)) {
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    ::UpdateWindow(m_hWnd);
  }
}

uint32_t CAurCommandBar::GetDrawStyle() const
{
  return m_impl->m_drawStyle;
}

void CAurCommandBar::BeginUpdate()
{
  // This is one bit and not a counter, so after nested calls the first EndUpdate already resumes.
  m_impl->m_drawStyle |= kAurCommandBarSuspended;
}

void CAurCommandBar::EndUpdate()
{
  m_impl->m_drawStyle &= ~static_cast<uint32_t>(kAurCommandBarSuspended);
  if (::IsWindow(m_hWnd))
    Refresh();
}

bool CAurCommandBar::IsMenuActive() const
{
  return m_impl->m_tracking;
}

void CAurCommandBar::Refresh()
{
  // Menus may be set before the window exists. OnCreated calls this again, and the buttons are
  // made then.
  if (!m_menuBar || !::IsWindow(m_hWnd))
    return;
  // The order matters: Create has to build the native menu before its handle can be turned into
  // buttons.
  m_menuBar->Create();
  m_impl->AttachMenu(m_menuBar->GetHandle());
  UpdateMenuImages(m_menuBar);
}

HIMAGELIST CAurCommandBar::GetImageList() const
{
  // The bar keeps ownership of the list. The result is null until the first image list has been
  // made.
  return m_impl->m_images;
}

int CAurCommandBar::FindCommandImage(UINT command) const
{
  return m_impl->FindCommand(command);
}

HWND CAurCommandBar::CreateNativeWindow(HWND parent)
{
  m_impl->EnsureImages();
  const DWORD style = IsVisible() ? kBarStyle : (kBarStyle & ~static_cast<DWORD>(WS_VISIBLE));
  HWND hwnd = CAurWindowImpl::Create(parent, ATL::_U_RECT(static_cast<LPRECT>(nullptr)), nullptr, style, 0,
                                     kAurCommandBarId);
  // The control must know the size of the button structure before it is given buttons, and the
  // first ones come from the Refresh in OnCreated.
  if (hwnd)
    ::SendMessageW(hwnd, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  return hwnd;
}

void CAurCommandBar::OnCreated()
{
  CAurWindowImpl::OnCreated();
  m_impl->Watch(true);
  Refresh();
}

// Each button adds its width plus 2 pixels, so buttons of 40 and 50 give 94. The height is that of
// the tallest button, but not below m_desiredHeight, and both are raised to the preferred size if
// smaller.
void CAurCommandBar::Measure()
{
  int width = 0;
  int height = m_desiredHeight;
  if (::IsWindow(m_hWnd)) {
    const int count = static_cast<int>(::SendMessageW(m_hWnd, TB_BUTTONCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      RECT rect{};
      if (::SendMessageW(m_hWnd, TB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&rect))) {
        width += rect.right - rect.left + 2;
        height = std::max<int>(height, rect.bottom - rect.top);
      }
    }
  }
  SetDesiredSize(std::max(width, m_preferredWidth), std::max(height, m_preferredHeight));
}

bool CAurCommandBar::OnCommand(UINT command, int *result, const POINT *point)
{
  if (!m_menuBar) {
    if (result)
      *result = -1;
    return false;
  }
  return m_menuBar->OnCommand(command, result, point);
}

bool CAurCommandBar::OnInitMenuPopup(HMENU menu)
{
  return m_menuBar && m_menuBar->OnInitMenuPopup(menu);
}

LRESULT CAurCommandBar::OnReflectedCommand(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled)
{
  // This accepts more than OnMenuCommand does: a click of a child control has a zero notification
  // code but a window in lParam, and an accelerator has no window but a code of 1.
  if (HIWORD(wParam) == 0 || lParam == 0)
    bHandled = ExecuteCommand(LOWORD(wParam)) ? TRUE : FALSE;
  else
    bHandled = FALSE;
  return 0;
}

LRESULT CAurCommandBar::OnMenuCommand(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled)
{
  // Commands chosen in a dropped-down popup arrive here as the popup's owner.
  if (lParam == 0 && HIWORD(wParam) == 0)
    bHandled = ExecuteCommand(LOWORD(wParam)) ? TRUE : FALSE;
  else
    bHandled = FALSE;
  return 0;
}

LRESULT CAurCommandBar::OnReflectedNotify(UINT, WPARAM, LPARAM lParam, BOOL &bHandled)
{
  auto *header = reinterpret_cast<NMHDR *>(lParam);
  if (!header || header->hwndFrom != m_hWnd) {
    bHandled = FALSE;
    return 0;
  }
  if (header->code == static_cast<UINT>(NM_CUSTOMDRAW))
    return m_impl->CustomDraw(*reinterpret_cast<NMTBCUSTOMDRAW *>(lParam));
  if (header->code == static_cast<UINT>(TBN_DROPDOWN)) {
    // The notification names the button's command, which is one more than the position of its
    // popup.
    const int index = reinterpret_cast<NMTOOLBARW *>(lParam)->iItem - 1;
    m_impl->TrackButton(index, false);
    // Tells the tool bar that the drop-down has been dealt with, so it does not treat the click as
    // a button press as well.
    return TBDDRET_NODEFAULT;
  }
  bHandled = FALSE;
  return 0;
}

LRESULT CAurCommandBar::OnButtonDown(UINT, WPARAM, LPARAM lParam, BOOL &bHandled)
{
  // The bar drops its popups itself, wherever it is placed.
  const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  const int count = static_cast<int>(::SendMessageW(m_hWnd, TB_BUTTONCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    RECT rect{};
    if (::SendMessageW(m_hWnd, TB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&rect)) &&
        ::PtInRect(&rect, point)) {
      if (::SendMessageW(m_hWnd, TB_ISBUTTONENABLED, static_cast<WPARAM>(i + 1), 0))
        m_impl->TrackButton(i, false);
      // A click on a disabled button ends here too. It counts as handled but opens nothing, while
      // a click beside the buttons goes on to the control.
      return 0;
    }
  }
  bHandled = FALSE;
  return 0;
}

LRESULT CAurCommandBar::OnInitMenuPopupMessage(UINT, WPARAM wParam, LPARAM, BOOL &)
{
  HMENU menu = reinterpret_cast<HMENU>(wParam);
  // Filter needs to know how deep the open popups are nested, so the level is noted before
  // anything else happens.
  m_impl->m_levels.push_back(menu);
  OnInitMenuPopup(menu);
  // Handlers may have changed the entries; the bar draws them as they are now.
  m_impl->TakeOverPopup(menu);
  return 0;
}

LRESULT CAurCommandBar::OnUninitMenuPopupMessage(UINT, WPARAM wParam, LPARAM, BOOL &)
{
  // The level is taken out by its handle and not just popped, so the list stays right whatever the
  // order of closing.
  auto &levels = m_impl->m_levels;
  levels.erase(std::remove(levels.begin(), levels.end(), reinterpret_cast<HMENU>(wParam)), levels.end());
  m_impl->ReleasePopup(reinterpret_cast<HMENU>(wParam));
  return 0;
}

LRESULT CAurCommandBar::OnMeasureItem(UINT, WPARAM, LPARAM lParam, BOOL &bHandled)
{
  auto *measure = reinterpret_cast<MEASUREITEMSTRUCT *>(lParam);
  const ItemRecord *record =
      measure && measure->CtlType == ODT_MENU ? m_impl->RecordOf(measure->itemData) : nullptr;
  // Entries that are not the bar's own are passed on, so another owner can measure them.
  if (!record || record->magic != kRecordMagic) {
    bHandled = FALSE;
    return 0;
  }
  m_impl->MeasureItem(*measure, *record);
  return TRUE;
}

LRESULT CAurCommandBar::OnDrawItem(UINT, WPARAM, LPARAM lParam, BOOL &bHandled)
{
  auto *draw = reinterpret_cast<DRAWITEMSTRUCT *>(lParam);
  const ItemRecord *record = draw && draw->CtlType == ODT_MENU ? m_impl->RecordOf(draw->itemData) : nullptr;
  // The same test as for measuring, so an entry is drawn here only if its size was decided here
  // too.
  if (!record || record->magic != kRecordMagic) {
    bHandled = FALSE;
    return 0;
  }
  m_impl->DrawItem(*draw, *record);
  return TRUE;
}

LRESULT CAurCommandBar::OnDestroyMessage(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
  // The hooks and the keyboard mode are given up while the window handle is still valid. The focus
  // is not handed back, as the window is going anyway.
  m_impl->Watch(false);
  m_impl->LeaveKeyboardMode(false);
  m_impl->ForgetAllRecords();
  // The handle belongs to the menu bar, which may build another before a new window attaches it.
  m_impl->m_menu = nullptr;
  bHandled = FALSE;
  return 0;
}

LRESULT CAurCommandBar::OnMenuSelect(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
{
  // When a menu closes, the upper word is 0xFFFF, which has the popup bit set as well. It is ruled
  // out first, or Right would stop switching popups.
  m_impl->m_selectedPopup = HIWORD(wParam) != 0xFFFF && (HIWORD(wParam) & MF_POPUP) != 0;
  bHandled = FALSE;
  return 0;
}

int CAurCommandBar::FindMnemonic(wchar_t key) const
{
  if (!::IsWindow(m_hWnd) || key == 0)
    return -1;
  const wint_t wanted = ::towupper(key);
  const int count = m_impl->ButtonCount();
  for (int i = 0; i < count; ++i) {
    const std::wstring text = ButtonText(m_hWnd, static_cast<UINT>(i + 1));
    size_t at = text.find(L'&');
    // A double && stands for a plain ampersand and is skipped. In "R&&D &Tools" the search goes
    // from position 1 to position 5, and the letter is T.
    while (at != std::wstring::npos && at + 1 < text.size() && text[at + 1] == L'&')
      at = text.find(L'&', at + 2);
    // Case does not matter. A disabled button is passed over, so a later enabled one with the same
    // letter can still be found.
    if (at != std::wstring::npos && at + 1 < text.size() && ::towupper(text[at + 1]) == wanted &&
        m_impl->ButtonEnabled(i))
      return i;
  }
  return -1;
}

bool CAurCommandBar::IsKeyboardMode() const
{
  return m_impl->m_keyboard;
}

LRESULT CAurCommandBar::OnOpenPopup(UINT, WPARAM wParam, LPARAM, BOOL &)
{
  const bool keyboard = m_impl->m_keyboard;
  // Taken before LeaveKeyboardMode, which clears the remembered window.
  HWND previous = keyboard ? m_impl->m_previousFocus : nullptr;
  m_impl->LeaveKeyboardMode(false);
  m_impl->TrackButton(static_cast<int>(wParam), true);
  // TrackButton returns only after the last popup has closed. The focus then goes back to where
  // the keyboard mode began, unless something else has taken it from the bar.
  if (keyboard && ::IsWindow(previous) && ::GetFocus() == m_hWnd)
    ::SetFocus(previous);
  return 0;
}

LRESULT CAurCommandBar::OnKeyboardMode(UINT, WPARAM, LPARAM, BOOL &)
{
  m_impl->EnterKeyboardMode();
  return 0;
}

LRESULT CAurCommandBar::OnKeyDown(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
{
  // Outside the keyboard mode keys are left to the tool bar. Inside it they all end here,
  // including those that have no effect.
  if (!m_impl->m_keyboard) {
    bHandled = FALSE;
    return 0;
  }
  const int hot = static_cast<int>(::SendMessageW(m_hWnd, TB_GETHOTITEM, 0, 0));
  switch (wParam) {
  case VK_LEFT:
  case VK_RIGHT: {
    const int next = m_impl->Step(hot, wParam == VK_LEFT ? -1 : 1);
    if (next >= 0)
      ::SendMessageW(m_hWnd, TB_SETHOTITEM, static_cast<WPARAM>(next), 0);
    break;
  }
  case VK_DOWN:
  case VK_UP:
  case VK_RETURN:
    // The popup is opened through a posted message, so this handler returns before the menu loop
    // begins. With no hot button there is nothing to open.
    if (hot >= 0)
      ::PostMessageW(m_hWnd, kAurCommandBarOpenPopup, static_cast<WPARAM>(hot), 0);
    break;
  case VK_ESCAPE:
    m_impl->LeaveKeyboardMode(true);
    break;
  default:
    break;
  }
  return 0;
}

LRESULT CAurCommandBar::OnChar(UINT, WPARAM wParam, LPARAM, BOOL &bHandled)
{
  if (!m_impl->m_keyboard) {
    bHandled = FALSE;
    return 0;
  }
  // In the keyboard mode a letter works without Alt, through the same search as Alt with a letter.
  const int index = FindMnemonic(static_cast<wchar_t>(wParam));
  if (index >= 0)
    ::PostMessageW(m_hWnd, kAurCommandBarOpenPopup, static_cast<WPARAM>(index), 0);
  return 0;
}

LRESULT CAurCommandBar::OnKillFocus(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
  // Focus taken elsewhere ends the keyboard mode; a popup dropped from it keeps it meanwhile.
  if (!m_impl->m_tracking)
    m_impl->LeaveKeyboardMode(false);
  bHandled = FALSE;
  return 0;
}

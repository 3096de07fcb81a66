/*
 * Presents a list of action-backed buttons through the Windows toolbar control. The bar keeps its
 * buttons sorted in m_buttons, while the control holds a matching entry for each inserted button
 * plus separators, linked by command id. A change in an action reaches its button through
 * OnNotify, which asks the bar to refresh the affected part of that entry. Images come from a
 * store that can serve several bars. Buttons may be added before the window exists, and OnCreated
 * inserts them later.
 */
#include "ui/bars/tool_bar.h"

#include "framework/string_resource.h"
#include "ui/core/back_buffer.h"
#include "ui/core/bitmap_processor.h"

#include <algorithm>

namespace {

constexpr COLORREF kKeyColour = 0xFFFF00; // RGB(0, 255, 255)
constexpr int kImageSize = 16;
constexpr uint32_t kObservedChanges = kAurActionDestroyed | kAurActionTextChanged | kAurActionImageChanged |
                                      kAurActionEnabledChanged | kAurActionCheckedChanged;

} // namespace

// ---- CToolBarImageLists ----

CToolBarImageLists::CToolBarImageLists()
    : m_normal(::ImageList_Create(kImageSize, kImageSize, ILC_COLOR32 | ILC_MASK, 0, 10)),
      m_disabled(::ImageList_Create(kImageSize, kImageSize, ILC_COLOR32 | ILC_MASK, 0, 10))
{
}

CToolBarImageLists::~CToolBarImageLists()
{
  if (m_normal && !m_normalShared)
    ::ImageList_Destroy(m_normal);
  if (m_disabled && !m_disabledShared)
    ::ImageList_Destroy(m_disabled);
}

CToolBarImageLists &CToolBarImageLists::Shared()
{
  static CToolBarImageLists store;
  return store;
}

// The position of an id in m_ids is also its image index in both lists. Ids 301 and 303 added in
// that order give 0 and 1; an unknown or negative id gives -2.
int CToolBarImageLists::FindImage(int resourceId) const
{
  if (resourceId < 0)
    return -2;
  auto found = std::find(m_ids.begin(), m_ids.end(), resourceId);
  return found == m_ids.end() ? -2 : static_cast<int>(found - m_ids.begin());
}

// Returns the index of a stored id without loading it again. A negative id means no image and
// gives -2; a failure gives -1 and records nothing, so a later call tries again.
int CToolBarImageLists::AddBitmap(int resourceId)
{
  if (resourceId < 0)
    return -2;
  const int known = FindImage(resourceId);
  if (known >= 0)
    return known;
  HBITMAP bitmap = ::LoadBitmapW(aur::GetResourceInstance(), MAKEINTRESOURCEW(resourceId));
  if (!bitmap || !m_normal || !m_disabled) {
    if (bitmap)
      ::DeleteObject(bitmap);
    return -1;
  }
  // ImageList_AddMasked cuts a wide bitmap into several images. With 3 images stored, a
  // 48-pixel-wide bitmap raises the count to 6; the loop below trims it to 4 and the new image
  // keeps index 3.
  const int before = ::ImageList_GetImageCount(m_normal);
  const int index = ::ImageList_AddMasked(m_normal, bitmap, kKeyColour);
  ::DeleteObject(bitmap);
  if (index < 0)
    return -1;
  // One image per id: a wider bitmap's further images are not kept.
  while (::ImageList_GetImageCount(m_normal) > before + 1)
    ::ImageList_Remove(m_normal, ::ImageList_GetImageCount(m_normal) - 1);
  AddDisabledImage(index);
  m_ids.push_back(resourceId);
  return index;
}

// Draws the normal image onto a key-coloured canvas, filters it and appends the result to the
// disabled list. It must run once per image added to m_normal, because the control uses one index
// for both lists.
void CToolBarImageLists::AddDisabledImage(int index)
{
  HDC screen = ::GetDC(nullptr);
  CBackBuffer buffer;
  const bool made = buffer.Create(screen, kImageSize, kImageSize);
  ::ReleaseDC(nullptr, screen);
  HBITMAP grey = nullptr;
  if (made) {
    RECT all{0, 0, kImageSize, kImageSize};
    HBRUSH key = ::CreateSolidBrush(kKeyColour);
    ::FillRect(buffer.GetDC(), &all, key);
    ::DeleteObject(key);
    ::ImageList_Draw(m_normal, index, buffer.GetDC(), 0, 0, ILD_TRANSPARENT);
    // This method now owns the drawn bitmap. Either the processed bitmap replaces it and it is
    // deleted, or it becomes grey itself when processing fails.
    HBITMAP drawn = buffer.Detach();
    BmpUtils::CGrayScaleProcessor greyScale;
    greyScale.SetKeyColour(kKeyColour);
    BmpUtils::CLuminanceProcessor lighter(600);
    lighter.SetKeyColour(kKeyColour);
    WTL::CBitmap processed;
    if (BmpUtils::ProcessBitmap(processed, drawn, {&greyScale, &lighter})) {
      grey = processed.Detach();
      ::DeleteObject(drawn);
    } else {
      grey = drawn;
    }
  }
  // The disabled list keeps one image per id whatever happens, so that the lists stay aligned.
  if (!grey || ::ImageList_AddMasked(m_disabled, grey, kKeyColour) < 0) {
    HICON icon = ::ImageList_GetIcon(m_normal, index, ILD_NORMAL);
    ::ImageList_ReplaceIcon(m_disabled, -1, icon);
    if (icon)
      ::DestroyIcon(icon);
  }
  if (grey)
    ::DeleteObject(grey);
}

// ---- CAurToolBarButton ----

CAurToolBarButton::CAurToolBarButton(IAurAction *action, bool separatorBefore, bool separatorAfter)
    : m_separatorBefore(separatorBefore), m_separatorAfter(separatorAfter), m_action(action)
{
  m_button.iBitmap = -2;
  m_button.idCommand = action ? action->GetId() : 0;
  if (m_action)
    m_action->GetSubject()->Subscribe(this, kObservedChanges, 0);
}

CAurToolBarButton::~CAurToolBarButton()
{
  if (m_action)
    m_action->GetSubject()->Unsubscribe(this, kObservedChanges);
}

// Turns changes in the action into refresh requests to the bar. Cached texts are cleared even
// without a bar, since the getters refill them only when empty; this also drops a text given
// through SetText.
void CAurToolBarButton::OnNotify(ISubject *subject, uint32_t events)
{
  if (!subject || subject->GetSubjectType() != kAurActionSubjectType)
    return;
  if (events & kAurActionDestroyed) {
    // Cleared before the request, because GetButtonInfo must find no action to report the button
    // as disabled.
    m_action = nullptr;
    // The control's button can no longer run anything: it shows so at once.
    Ask(kAurToolBarUpdateState);
    return;
  }
  if (!m_action)
    return;
  if (m_toolBar && (events & (kAurActionEnabledChanged | kAurActionCheckedChanged)))
    Ask(kAurToolBarUpdateState);
  if (m_toolBar && (events & kAurActionImageChanged))
    Ask(kAurToolBarUpdateImage);
  if (events & kAurActionTextChanged) {
    m_text.clear();
    m_tooltip.clear();
    if (m_toolBar)
      Ask(kAurToolBarUpdateText);
  }
}

int CAurToolBarButton::GetIndex()
{
  return m_toolBar ? m_toolBar->GetButtonIndex(this) : -1;
}

void CAurToolBarButton::Ask(uint32_t flags)
{
  if (m_toolBar)
    m_toolBar->UpdateButton(this, flags);
}

void CAurToolBarButton::SetVisible(bool visible)
{
  if (visible == m_visible)
    return;
  m_visible = visible;
  Ask(kAurToolBarUpdateState);
}

const std::wstring &CAurToolBarButton::GetText()
{
  if (m_text.empty() && m_action) {
    const aur::tstring &text = m_action->GetText();
    m_text = text.substr(0, text.find(L'\n'));
  }
  return m_text;
}

void CAurToolBarButton::SetText(const std::wstring &text)
{
  if (text == m_text)
    return;
  m_text = text;
  Ask(kAurToolBarUpdateText);
}

// Uses the text after the line feed, or all of it when there is none, and appends the shortcut:
// "Open\nOpens a file" with Ctrl+O gives "Opens a file (Ctrl+O)".
const std::wstring &CAurToolBarButton::GetTooltip()
{
  if (m_tooltip.empty() && m_action) {
    const aur::tstring &text = m_action->GetText();
    const size_t feed = text.find(L'\n');
    m_tooltip = feed == aur::tstring::npos ? std::wstring(text) : std::wstring(text.substr(feed + 1));
    const aur::tstring &shortcut = m_action->GetShortcutText();
    if (!shortcut.empty())
      m_tooltip += L" (" + shortcut + L")";
  }
  return m_tooltip;
}

void CAurToolBarButton::SetSeparatorBefore(bool separator)
{
  if (separator == m_separatorBefore)
    return;
  m_separatorBefore = separator;
  Ask(kAurToolBarUpdateSeparators);
}

void CAurToolBarButton::SetSeparatorAfter(bool separator)
{
  if (separator == m_separatorAfter)
    return;
  m_separatorAfter = separator;
  Ask(kAurToolBarUpdateSeparators);
}

// Works out style, state and text afresh on each call, while the id and image index carry over.
// iString may point into m_text, so use the record before that text changes.
const TBBUTTON &CAurToolBarButton::GetButtonInfo()
{
  BYTE style = 0;
  BYTE state = 0;
  if (m_action && m_action->IsCheckable())
    style |= BTNS_CHECK;
  if (m_dropDownMode != 0)
    style |= BTNS_DROPDOWN;
  if (m_dropDownMode == 2)
    style |= BTNS_WHOLEDROPDOWN;
  // Without an action the button is disabled and unchecked; a disabled one shows no check.
  if (m_action && m_action->IsEnabled()) {
    state |= TBSTATE_ENABLED;
    if ((style & BTNS_CHECK) && m_action->IsChecked())
      state |= TBSTATE_CHECKED;
  }
  if (!m_visible)
    state |= TBSTATE_HIDDEN;
  m_button.fsStyle = style;
  m_button.fsState = state;
  // Without an image the button must show its text or it would be blank. With one, the text
  // appears only in list style; -1 stands for no text.
  if (m_button.iBitmap < 0) {
    m_button.iBitmap = -2;
    m_button.iString = reinterpret_cast<INT_PTR>(GetText().c_str());
  } else if (m_toolBar && m_toolBar->IsListStyle()) {
    m_button.iString = reinterpret_cast<INT_PTR>(GetText().c_str());
  } else {
    m_button.iString = -1;
  }
  return m_button;
}

// ---- CAurToolBar ----

CAurToolBar::CAurToolBar() : m_store(&CToolBarImageLists::Shared())
{
  SetPreferredWidth(16);
  SetPreferredHeight(16);
  m_style |= WS_CLIPSIBLINGS | WS_CLIPCHILDREN | TBSTYLE_TRANSPARENT | TBSTYLE_TOOLTIPS | CCS_NODIVIDER |
             CCS_NOPARENTALIGN | CCS_NORESIZE;
  SetActionHandler(this);
}

// The order matters. The window goes first, because OnDestroyMessage still walks m_buttons. The
// list is emptied before the buttons are destroyed, so that a call back into the bar cannot
// disturb the loop. The bar's own image store goes last, after the control that used it.
CAurToolBar::~CAurToolBar()
{
  if (::IsWindow(m_hWnd))
    ::DestroyWindow(m_hWnd);
  m_hWnd = nullptr;
  std::vector<IAurToolBarButton *> buttons;
  buttons.swap(m_buttons);
  for (IAurToolBarButton *button : buttons)
    button->Destroy();
  if (!m_storeShared)
    delete m_store;
  m_store = nullptr;
}

// Keeps the list and flat bits exclusive in m_style. An existing window is not restyled;
// CreateNativeWindow passes m_style to the next one.
void CAurToolBar::SetListStyle(bool list)
{
  if (list == m_listStyle)
    return;
  m_listStyle = list;
  if (list)
    m_style = (m_style | TBSTYLE_LIST) & ~static_cast<DWORD>(TBSTYLE_FLAT);
  else
    m_style = (m_style | TBSTYLE_FLAT) & ~static_cast<DWORD>(TBSTYLE_LIST);
}

void CAurToolBar::SetLeadingSeparator(bool separator)
{
  if (separator == m_leadingSeparator)
    return;
  m_leadingSeparator = separator;
  UpdateSeparators();
}

void CAurToolBar::SetTrailingSeparator(bool separator)
{
  if (separator == m_trailingSeparator)
    return;
  m_trailingSeparator = separator;
  UpdateSeparators();
}

// A store passed in stays the caller's and must outlive its use here; null gives the bar a new
// store that it deletes itself.
void CAurToolBar::SetImageStore(CToolBarImageLists *store)
{
  if (!m_storeShared)
    delete m_store;
  m_storeShared = store != nullptr;
  m_store = store ? store : new CToolBarImageLists;
}

// Takes ownership: the destructor destroys the buttons still listed. A null or already listed
// button is ignored. Equal orders keep the sequence of adding, so order 100 added to 50, 100, 200
// lands at index 2.
void CAurToolBar::AddButton(IAurToolBarButton *button)
{
  if (!button || GetButtonIndex(button) >= 0)
    return;
  auto place =
      std::upper_bound(m_buttons.begin(), m_buttons.end(), button->GetOrder(),
                       [](int order, IAurToolBarButton *other) { return order < other->GetOrder(); });
  place = m_buttons.insert(place, button);
  button->SetToolBar(this);
  if (!::IsWindow(m_hWnd))
    return;
  // The control counts separators too, so the list index will not do. With A, separator, C in the
  // control, a B that belongs before C gets position 2. If the next button has no entry, the
  // lookup gives -1, which appends.
  int position = -1;
  if (place + 1 != m_buttons.end())
    position = static_cast<int>(::SendMessageW(m_hWnd, TB_COMMANDTOINDEX, (*(place + 1))->GetId(), 0));
  if (InsertButton(button, position))
    UpdateSeparators();
}

// Hands the button back without destroying it. It must leave the list before UpdateSeparators,
// which matches buttons to entries by counting.
void CAurToolBar::RemoveButton(IAurToolBarButton *button)
{
  auto found = std::find(m_buttons.begin(), m_buttons.end(), button);
  if (found == m_buttons.end())
    return;
  m_buttons.erase(found);
  if (::IsWindow(m_hWnd))
    DeleteButton(button);
  button->SetToolBar(nullptr);
  UpdateSeparators();
}

IAurToolBarButton *CAurToolBar::GetButton(int index)
{
  if (index < 0 || index >= GetButtonCount())
    return nullptr;
  return m_buttons[static_cast<size_t>(index)];
}

int CAurToolBar::GetButtonIndex(IAurToolBarButton *button)
{
  auto found = std::find(m_buttons.begin(), m_buttons.end(), button);
  return found == m_buttons.end() ? -1 : static_cast<int>(found - m_buttons.begin());
}

IAurToolBarButton *CAurToolBar::FindButton(int command)
{
  for (IAurToolBarButton *button : m_buttons)
    if (button->GetId() == command)
      return button;
  return nullptr;
}

IAurAction *CAurToolBar::FindAction(int command)
{
  IAurToolBarButton *button = FindButton(command);
  return button ? button->GetAction() : nullptr;
}

bool CAurToolBar::ExecuteCommand(int command)
{
  IAurToolBarButton *button = FindButton(command);
  IAurAction *action = button ? button->GetAction() : nullptr;
  return action && action->Execute();
}

// A resolved image index alone is not enough, because the button may have no entry in the control.
bool CAurToolBar::AnyButtonHasImage() const
{
  for (IAurToolBarButton *button : m_buttons)
    if (button->GetImageIndex() >= 0 && ::SendMessageW(m_hWnd, TB_COMMANDTOINDEX, button->GetId(), 0) >= 0)
      return true;
  return false;
}

// Fails when the id already has an entry, since later messages find entries by id alone. The image
// is resolved first, because GetButtonInfo chooses between text and image by its index. A negative
// position appends.
bool CAurToolBar::InsertButton(IAurToolBarButton *button, int position)
{
  if (!button || !::IsWindow(m_hWnd) || ::SendMessageW(m_hWnd, TB_COMMANDTOINDEX, button->GetId(), 0) != -1)
    return false;
  if (button->GetImageIndex() < 0) {
    IAurAction *action = button->GetAction();
    const int imageId = action ? action->GetImageId() : -1;
    button->SetImageIndex(imageId >= 0 ? m_store->AddBitmap(imageId) : -2);
  }
  if (button->GetImageIndex() < 0) {
    // Text-only sizes only while no button shows an image: one missing bitmap must not take
    // every other button's image away.
    if (!AnyButtonHasImage()) {
      ::SendMessageW(m_hWnd, TB_SETBITMAPSIZE, 0, MAKELONG(0, 0));
      ::SendMessageW(m_hWnd, TB_SETBUTTONSIZE, 0, MAKELONG(m_buttonWidth, m_buttonHeight));
    }
  } else {
    auto replace = [&](UINT message, HIMAGELIST list) {
      auto previous =
          reinterpret_cast<HIMAGELIST>(::SendMessageW(m_hWnd, message, 0, reinterpret_cast<LPARAM>(list)));
      // Each image button sets the lists again, so the control often hands back the store's own
      // list, which must survive.
      if (previous && previous != m_store->m_normal && previous != m_store->m_disabled)
        ::ImageList_Destroy(previous);
    };
    replace(TB_SETIMAGELIST, m_store->m_normal);
    replace(TB_SETDISABLEDIMAGELIST, m_store->m_disabled);
  }
  // A copy keeps the wrap bit out of the button's own record. In a vertical bar that bit starts a
  // new row after each entry.
  TBBUTTON record = button->GetButtonInfo();
  if (m_style & CCS_VERT)
    record.fsState |= TBSTATE_WRAP;
  if (position < 0)
    return ::SendMessageW(m_hWnd, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&record)) != FALSE;
  return ::SendMessageW(m_hWnd, TB_INSERTBUTTONW, static_cast<WPARAM>(position),
                        reinterpret_cast<LPARAM>(&record)) != FALSE;
}

void CAurToolBar::DeleteButton(IAurToolBarButton *button)
{
  const LRESULT index = ::SendMessageW(m_hWnd, TB_COMMANDTOINDEX, button->GetId(), 0);
  if (index >= 0)
    ::SendMessageW(m_hWnd, TB_DELETEBUTTON, static_cast<WPARAM>(index), 0);
  button->SetImageIndex(-2);
}

// Flags can be combined, and each part sets dwMask again so that only its own fields are written.
// Without a window nothing is sent; InsertButton reads the current values later.
void CAurToolBar::UpdateButton(IAurToolBarButton *button, uint32_t flags)
{
  if (!button || !::IsWindow(m_hWnd))
    return;
  TBBUTTONINFOW info{};
  info.cbSize = sizeof(info);
  if (flags & kAurToolBarUpdateState) {
    const TBBUTTON &record = button->GetButtonInfo();
    info.dwMask = TBIF_STATE | TBIF_STYLE;
    info.fsState = static_cast<BYTE>(record.fsState | ((m_style & CCS_VERT) ? TBSTATE_WRAP : 0));
    info.fsStyle = record.fsStyle;
    ::SendMessageW(m_hWnd, TB_SETBUTTONINFOW, button->GetId(), reinterpret_cast<LPARAM>(&info));
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
  }
  if (flags & kAurToolBarUpdateText) {
    std::wstring text = button->GetText();
    info.dwMask = TBIF_TEXT;
    info.pszText = text.data();
    ::SendMessageW(m_hWnd, TB_SETBUTTONINFOW, button->GetId(), reinterpret_cast<LPARAM>(&info));
    if (m_listStyle)
      ::SendMessageW(m_hWnd, TB_AUTOSIZE, 0, 0);
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
  }
  if (flags & kAurToolBarUpdateImage) {
    IAurAction *action = button->GetAction();
    info.dwMask = TBIF_IMAGE;
    info.iImage = action ? m_store->AddBitmap(action->GetImageId()) : -2;
    ::SendMessageW(m_hWnd, TB_SETBUTTONINFOW, button->GetId(), reinterpret_cast<LPARAM>(&info));
  }
  if (flags & kAurToolBarUpdateSeparators)
    UpdateSeparators();
}

// Deletes the separators no longer wanted, then inserts the missing ones. Positions and counts are
// read from the control again as it goes, because each insertion or deletion shifts the entries
// behind it.
void CAurToolBar::UpdateSeparators()
{
  if (!::IsWindow(m_hWnd))
    return;
  auto isSeparator = [&](int index) {
    TBBUTTON item{};
    return ::SendMessageW(m_hWnd, TB_GETBUTTON, static_cast<WPARAM>(index),
                          reinterpret_cast<LPARAM>(&item)) &&
           (item.fsStyle & BTNS_SEP);
  };
  auto count = [&] { return static_cast<int>(::SendMessageW(m_hWnd, TB_BUTTONCOUNT, 0, 0)); };
  // Removal: a separator stays only between two entries whose flags ask for it.
  int passed = 0;
  // passed counts the button entries before i and so indexes m_buttons, provided the control holds
  // the buttons in list order. In A, separator, B the separator is met with passed at 1, between
  // buttons 0 and 1. After a deletion i stays, as the next entry has moved there.
  for (int i = 0; i < count();) {
    if (!isSeparator(i)) {
      ++passed;
      ++i;
      continue;
    }
    IAurToolBarButton *previous = GetButton(passed - 1);
    IAurToolBarButton *next = GetButton(passed);
    // A separator at the very end goes even when m_trailingSeparator is set; the insertion pass
    // then puts it back.
    const bool stays = (i > 0 || m_leadingSeparator) && !(i > 0 && isSeparator(i - 1)) && i != count() - 1 &&
                       ((previous && previous->HasSeparatorAfter()) || (next && next->HasSeparatorBefore()));
    if (stays)
      ++i;
    else
      ::SendMessageW(m_hWnd, TB_DELETEBUTTON, static_cast<WPARAM>(i), 0);
  }
  // Insertion: one separator where a button asks for one and none stands.
  for (size_t n = 0; n < m_buttons.size(); ++n) {
    IAurToolBarButton *button = m_buttons[n];
    if (!button->GetAction())
      continue;
    const bool before = button->HasSeparatorBefore() && (n > 0 || m_leadingSeparator);
    const bool after = button->HasSeparatorAfter() && (n + 1 < m_buttons.size() || m_trailingSeparator);
    if (!before && !after)
      continue;
    int index = static_cast<int>(::SendMessageW(m_hWnd, TB_COMMANDTOINDEX, button->GetId(), 0));
    if (index < 0)
      continue;
    if (after)
      ++index;
    // index is the slot the new separator would take. One standing there or just before it already
    // fills the gap, so two neighbours asking for it share one.
    if ((index < count() && isSeparator(index)) || (index > 0 && isSeparator(index - 1)))
      continue;
    TBBUTTON separator{};
    separator.iBitmap = -1;
    separator.fsStyle = BTNS_SEP;
    separator.fsState = (m_style & CCS_VERT) ? TBSTATE_WRAP : 0;
    ::SendMessageW(m_hWnd, TB_INSERTBUTTONW, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(&separator));
  }
}

HWND CAurToolBar::CreateNativeWindow(HWND parent)
{
  HWND hwnd = BaseImpl::Create(parent, ATL::_U_RECT(static_cast<LPRECT>(nullptr)), nullptr, m_style,
                               m_exStyle | WS_EX_TOOLWINDOW, 0U);
  // The control must know the record size before any button is added.
  if (hwnd)
    ::SendMessageW(hwnd, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  return hwnd;
}

HWND CAurToolBar::CreateHandle(HWND parent)
{
  HWND hwnd = CAurWindow::CreateHandle(parent);
  if (!hwnd)
    return hwnd;
  ::SendMessageW(hwnd, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
  const DWORD style = static_cast<DWORD>(::SendMessageW(hwnd, TB_GETSTYLE, 0, 0));
  if ((m_style & TBSTYLE_FLAT) && !(style & TBSTYLE_FLAT))
    ::SendMessageW(hwnd, TB_SETSTYLE, 0, style | TBSTYLE_FLAT);
  return hwnd;
}

// Fills the new control in list order and sets the separators once at the end. The loop runs over
// a copy, so a change to m_buttons during an insertion cannot break it.
void CAurToolBar::OnCreated()
{
  BaseImpl::OnCreated();
  for (IAurToolBarButton *button : std::vector<IAurToolBarButton *>(m_buttons))
    InsertButton(button, -1);
  UpdateSeparators();
  // The tips' text requests come back to the bar through the window named here.
  if (HWND tooltip = reinterpret_cast<HWND>(::SendMessageW(m_hWnd, TB_GETTOOLTIPS, 0, 0)))
    ::SetWindowLongPtrW(tooltip, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(m_hWnd));
}

// In a horizontal bar, entries 24, 8 and 24 wide and 22 high give 56 by 24 when m_extraHeight is
// 2. Without a window or entries, the result of the base class stands.
void CAurToolBar::Measure()
{
  BaseImpl::Measure();
  if (!::IsWindow(m_hWnd))
    return;
  const int count = static_cast<int>(::SendMessageW(m_hWnd, TB_BUTTONCOUNT, 0, 0));
  if (count < 1)
    return;
  int width = 0, height = 0;
  for (int i = 0; i < count; ++i) {
    RECT rect{};
    if (::SendMessageW(m_hWnd, TB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&rect))) {
      width += rect.right - rect.left;
      height = std::max<int>(height, rect.bottom - rect.top + m_extraHeight);
    }
  }
  if (m_style & CCS_VERT)
    std::swap(width, height);
  SetDesiredSize(width, height);
}

// The tip receives a pointer, not a copy, so the text must live in the button, where GetTooltip
// caches it.
LRESULT CAurToolBar::OnTooltipText(UINT, WPARAM, LPARAM lParam, BOOL &bHandled)
{
  auto *info = reinterpret_cast<NMTTDISPINFOW *>(lParam);
  IAurToolBarButton *button = info ? FindButton(static_cast<int>(info->hdr.idFrom)) : nullptr;
  if (!button) {
    bHandled = FALSE;
    return 0;
  }
  info->lpszText = const_cast<LPWSTR>(button->GetTooltip().c_str());
  return 0;
}

LRESULT CAurToolBar::OnReflectedNotify(UINT, WPARAM, LPARAM lParam, BOOL &bHandled)
{
  auto *note = reinterpret_cast<NMTOOLBARW *>(lParam);
  if (!note || note->hdr.code != static_cast<UINT>(TBN_DROPDOWN)) {
    bHandled = FALSE;
    return 0;
  }
  for (IAurToolBarButton *button : m_buttons) {
    auto *own = dynamic_cast<CAurToolBarButton *>(button);
    if (!own || own->GetId() != note->iItem)
      continue;
    CAurDropDownArgs args;
    args.rect = note->rcButton;
    // rcButton is in the bar's client coordinates; the DropDown handlers receive screen
    // coordinates.
    POINT corners[2] = {{args.rect.left, args.rect.top}, {args.rect.right, args.rect.bottom}};
    if (::ClientToScreen(m_hWnd, &corners[0]))
      ::ClientToScreen(m_hWnd, &corners[1]);
    args.rect = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    own->DropDown.Raise(args);
    // Leaving at once also keeps the loop valid if a handler changed m_buttons.
    break;
  }
  return TBDDRET_NODEFAULT;
}

// Notification code 0 is a click, and a zero lParam means that no control sent the command. Other
// codes are left unhandled.
LRESULT CAurToolBar::OnReflectedCommand(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled)
{
  if (HIWORD(wParam) == 0 || lParam == 0)
    bHandled = BaseImpl::ExecuteCommand(static_cast<UINT>(LOWORD(wParam))) ? TRUE : FALSE;
  else
    bHandled = FALSE;
  return 0;
}

// The buttons must still exist here, as their image indexes are reset. bHandled is false so that
// the destroy message is processed further.
LRESULT CAurToolBar::OnDestroyMessage(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
  HWND tooltip = reinterpret_cast<HWND>(::SendMessageW(m_hWnd, TB_GETTOOLTIPS, 0, 0));
  if (tooltip && ::IsWindow(tooltip))
    ::DestroyWindow(tooltip);
  ::SendMessageW(m_hWnd, TB_SETTOOLTIPS, 0, 0);
  // A new window resolves the images again.
  for (IAurToolBarButton *button : m_buttons)
    button->SetImageIndex(-2);
  bHandled = FALSE;
  return 0;
}

/*
 * Builds the editing panel from a table of actions and ties it to the document in the HTML
 * control. The constructor makes the actions before the children, because the tool bar looks its
 * buttons' actions up by id. Once the window exists, design mode is switched on, the stored text
 * is loaded and a posted message fills the format box. A click or focus in the control starts the
 * timer, whose ticks read the document's state back into the actions and the box. The clipboard
 * chain keeps m_clipboardFileFormat up to date, and that value decides how Paste works.
 */
#include "ui/rich/html_editor.h"

#include "framework/app_context.h"
#include "framework/path.h"
#include "ui/bars/tool_bar.h"
#include "ui/controls/combo_box.h"
#include "ui/controls/static.h"
#include "ui/core/action_map.h"

#include <shellapi.h>

namespace {

// One editing action: CreateActions registers it, and its handler calls run on the control.
struct ActionRow
{
  int32_t id;
  int32_t image;
  bool checkable;
  // Gets the control alone. An action that needs the editor's own state leaves it null and is sent
  // to PasteFromClipboard.
  void (*run)(CAurHTML &);
};

// The actions in the order they are made.
const ActionRow kActions[] = {
    {111, 1020, false, [](CAurHTML &h) { h.Cut(); }},
    {112, 1021, false, [](CAurHTML &h) { h.Copy(); }},
    {113, 1022, false, nullptr}, // Paste: files or the clipboard's content
    {114, 1023, false, [](CAurHTML &h) { h.Undo(); }},
    {115, 1024, false, [](CAurHTML &h) { h.Redo(); }},
    {116, 1050, true, [](CAurHTML &h) { h.Bold(); }},
    {117, 1051, true, [](CAurHTML &h) { h.Italic(); }},
    {118, 1052, false, [](CAurHTML &h) { h.Subscript(); }},
    {119, 1053, false, [](CAurHTML &h) { h.Superscript(); }},
    {120, 1054, true, [](CAurHTML &h) { h.InsertOrderedList(); }},
    {121, 1055, true, [](CAurHTML &h) { h.InsertUnorderedList(); }},
    {122, 1056, true, [](CAurHTML &h) { h.Justify(0); }},
    {123, 1058, true, [](CAurHTML &h) { h.Justify(2); }},
    {124, 1057, true, [](CAurHTML &h) { h.Justify(1); }},
    {126, 1060, false, [](CAurHTML &h) { h.Outdent(); }},
    {125, 1059, false, [](CAurHTML &h) { h.Indent(); }},
};

// The tool bar's buttons: action and whether a separator comes before it.
const std::pair<int32_t, bool> kButtons[] = {
    {111, false}, {112, false}, {113, false}, {114, true},  {115, false}, {116, true},
    {117, false}, {118, false}, {119, false}, {125, true},  {126, false}, {121, true},
    {120, false}, {122, true},  {123, false}, {124, false},
};

} // namespace

CAurHTMLEditor::CAurHTMLEditor()
{
  SetHorizontalAlignment(3);
  SetVerticalAlignment(3);
  SetLayoutHidden(false);
  SetHorizontalStretch(1);
  SetVerticalStretch(1);
  CreateActions();
  CreateChildren();
}

CAurHTMLEditor::~CAurHTMLEditor()
{
  // The handlers come off before the windows go, so that destroying the control cannot call back
  // into a half-destroyed editor.
  if (m_html) {
    m_html->LButtonDownEvent.Remove(m_clickHandler, true);
    m_html->SetFocusEvent.Remove(m_focusHandler, true);
    m_html->KillFocusEvent.Remove(m_focusLostHandler, true);
  }
  m_html = nullptr;
  // The children go with the panel; their windows first, while the editor's still exists.
  if (::IsWindow(m_hWnd))
    ::DestroyWindow(m_hWnd);
}

void CAurHTMLEditor::CreateActions()
{
  CActionMap &map = GetActionMap();
  for (const ActionRow &row : kActions) {
    CAurAction *action = map.Add(row.id, row.image, row.checkable);
    if (!action)
      continue;
    // A copy of the pointer, so that the handler stored in the action does not depend on the
    // loop's variable.
    const auto run = row.run;
    action->ExecuteHandler = [this, run](CAurAction *) {
      if (!m_html)
        return;
      if (run)
        run(*m_html);
      else
        PasteFromClipboard();
      // Brings the enabled states up to date at once instead of at the next tick, up to 500 ms
      // later; after a Cut, for example, Undo may have become possible.
      RefreshEditActions();
    };
  }
  SetActionHandler(this);
}

void CAurHTMLEditor::CreateChildren()
{
  m_toolRow = new CAurPanel;
  m_toolRow->SetHorizontalAlignment(3);
  m_toolRow->SetPaddingSize(0);
  m_toolRow->SetThemeBackground(false);

  m_blockFormatBox = new CAurComboBox;
  m_blockFormatBox->SetVerticalAlignment(2);
  m_blockFormatBox->SetHorizontalAlignment(3);
  m_blockFormatBox->SetHorizontalStretch(1);
  m_blockFormatBox->SelectionChanged.Add(aur::MakeEventHandler(this, &CAurHTMLEditor::OnBlockFormatSelected));
  m_blockFormatBox->SetColumn(0);
  m_blockFormatBox->SetRow(0);
  m_toolRow->AddChild(m_blockFormatBox);

  m_toolBar = new CAurToolBar;
  m_toolBar->SetHorizontalAlignment(3);
  m_toolBar->SetHorizontalStretch(2);
  // An id without an action gets no button, so CreateActions must have run before this.
  for (const auto &[id, separatorBefore] : kButtons) {
    if (IAurAction *action = FindAction(id))
      m_toolBar->AddButton(new CAurToolBarButton(action, separatorBefore, false));
  }
  m_toolBar->SetColumn(1);
  m_toolBar->SetRow(0);
  m_toolRow->AddChild(m_toolBar);

  // The rule lies in the second row of the tool row and spans both columns, the box's and the tool
  // bar's.
  auto *rule = new CAurHorizontalRule;
  rule->SetColumnSpan(2);
  rule->SetRow(1);
  m_toolRow->AddChild(rule);

  m_toolRow->SetRow(0);
  AddChild(m_toolRow);

  m_html = new CAurHTML;
  // The handlers are kept in members because the destructor must name the same objects to remove
  // them.
  m_clickHandler = aur::MakeEventHandler(this, &CAurHTMLEditor::OnHtmlClick);
  m_focusHandler = aur::MakeEventHandler(this, &CAurHTMLEditor::OnHtmlFocus);
  m_focusLostHandler = aur::MakeEventHandler(this, &CAurHTMLEditor::OnHtmlFocusLost);
  m_html->LButtonDownEvent.Add(m_clickHandler);
  m_html->SetFocusEvent.Add(m_focusHandler);
  m_html->KillFocusEvent.Add(m_focusLostHandler);
  m_html->SetRow(1);
  AddChild(m_html);
}

// Gives the focus to the document first and to the panel itself only when the control did not take
// it. The timer is started here too, not just from the control's focus event.
HWND CAurHTMLEditor::SetFocus()
{
  HWND focused = m_html ? m_html->SetFocus() : nullptr;
  if (!focused)
    focused = CAurPanelBase::SetFocus();
  if (::IsWindow(m_hWnd))
    StartTimer();
  return focused;
}

// Text given to SetHtml before the window existed waits in m_htmlText and is loaded here, after
// design mode has been requested.
void CAurHTMLEditor::OnCreated()
{
  CAurContainer::OnCreated();
  if (m_html) {
    m_html->SetDesignMode(true);
    m_html->SetHtml(m_htmlText);
  }
  ::PostMessageW(m_hWnd, WM_AUR_HTML_NEW_WINDOW, 0, 0);
}

void CAurHTMLEditor::SetHtml(const aur::tstring &html)
{
  // Compares with the text last set or last read through GetHtml, not with the live document.
  if (html == m_htmlText)
    return;
  m_htmlText = html;
  if (m_html)
    m_html->SetHtml(m_htmlText);
}

// Refreshes m_htmlText from the control and returns a reference to it, so the next GetHtml or
// SetHtml changes what the caller sees. Copy it to keep it.
aur::tstring &CAurHTMLEditor::GetHtml()
{
  if (m_html)
    m_html->GetHtml(m_htmlText);
  return m_htmlText;
}

bool CAurHTMLEditor::GetBlockFormats(std::vector<aur::tstring> &names)
{
  return m_html && m_html->GetBlockFormats(names);
}

// An empty name means that no format is known; the result is then false and the timer leaves the
// box as it is.
bool CAurHTMLEditor::GetCurrentBlockFormat(aur::tstring &name)
{
  name = m_html ? m_html->GetBlockFormat() : aur::tstring();
  return !name.empty();
}

void CAurHTMLEditor::SetBlockFormat(const aur::tstring &name)
{
  if (m_html)
    m_html->SetBlockFormat(name);
}

bool CAurHTMLEditor::IsToolbarVisible()
{
  return m_toolRow && m_toolRow->IsVisible();
}

void CAurHTMLEditor::ShowToolbar(bool show)
{
  if (!m_toolRow || m_toolRow->IsVisible() == show)
    return;
  m_toolRow->SetVisible(show);
  if (::IsWindow(m_hWnd))
    PerformLayout();
}

// --- Timer and states

void CAurHTMLEditor::StartTimer()
{
  if (::IsWindow(m_hWnd))
    ::SetTimer(m_hWnd, kTimerId, kTimerMs, nullptr);
}

void CAurHTMLEditor::StopTimer()
{
  if (::IsWindow(m_hWnd))
    ::KillTimer(m_hWnd, kTimerId);
}

// Paste is enabled for copied files as well as for what the control can paste, because
// PasteFromClipboard inserts files by itself.
void CAurHTMLEditor::RefreshEditActions()
{
  if (!m_html)
    return;
  auto set = [&](int id, bool enabled) {
    if (IAurAction *action = FindAction(id))
      action->SetEnabled(enabled);
  };
  set(111, m_html->CanCut());
  set(112, m_html->CanCopy());
  set(113, m_html->CanPaste() || FilesOnClipboard());
  set(114, m_html->CanUndo());
  set(115, m_html->CanRedo());
}

void CAurHTMLEditor::OnTimer()
{
  RefreshEditActions();
  if (!m_html)
    return;
  // The ids are those marked checkable in kActions. Actions 122, 123 and 124 run Justify with 0, 2
  // and 1, and are matched here to left, centre and right.
  const std::pair<int, bool (CAurHTML::*)()> checks[] = {
      {116, &CAurHTML::IsBold},          {117, &CAurHTML::IsItalic},      {120, &CAurHTML::IsOrderedList},
      {121, &CAurHTML::IsUnorderedList}, {122, &CAurHTML::IsJustifyLeft}, {123, &CAurHTML::IsJustifyCenter},
      {124, &CAurHTML::IsJustifyRight},
  };
  for (const auto &[id, query] : checks) {
    if (IAurAction *action = FindAction(id))
      action->SetChecked((m_html->*query)());
  }
  // While the list is dropped down the user is choosing, so the box is not touched; selecting the
  // current format would move the choice under the pointer.
  if (m_blockFormatBox && ::IsWindow(m_blockFormatBox->GetHwnd()) &&
      ::SendMessageW(m_blockFormatBox->GetHwnd(), CB_GETDROPPEDSTATE, 0, 0) == 0) {
    aur::tstring name;
    if (GetCurrentBlockFormat(name)) {
      m_blockFormatBox->SelectByText(name);
      OnBlockFormat(name);
    }
  }
  // Tested last, so the states are refreshed once more before the timer stops.
  if (!ContainsFocus())
    StopTimer();
}

void CAurHTMLEditor::OnHtmlClick(const CWin32PosArgs &args)
{
  // The editor merely listens, so the event is left unhandled.
  args.handled = false;
  StartTimer();
}

void CAurHTMLEditor::OnHtmlFocus(const CWin32HWNDArgs &args)
{
  args.handled = false;
  StartTimer();
}

void CAurHTMLEditor::OnHtmlFocusLost(const CWin32HWNDArgs &args)
{
  args.handled = false;
  StopTimer();
}

// --- Block formats

void CAurHTMLEditor::FillBlockFormats()
{
  if (!GetBlockFormats(m_blockFormats) || !m_blockFormatBox)
    return;
  // The item's data is its index, which is why selecting data 0 afterwards picks the first format.
  for (size_t i = 0; i < m_blockFormats.size(); ++i)
    m_blockFormatBox->AddItem(m_blockFormats[i], static_cast<DWORD>(i));
  m_blockFormatBox->SelectByData(0);
}

void CAurHTMLEditor::OnBlockFormatSelected(const CWin32Args &)
{
  aur::tstring name;
  if (m_blockFormatBox && m_blockFormatBox->GetSelectedText(name) && !name.empty())
    SetBlockFormat(name);
}

// --- The clipboard

void CAurHTMLEditor::PasteFromClipboard()
{
  // The action handler has checked m_html before it calls this. Without files the control pastes
  // the clipboard's content itself.
  if (!FilesOnClipboard()) {
    m_html->Paste();
    return;
  }
  if (m_clipboardFileFormat != CF_HDROP)
    return;
  IAppContext *context = GetAppContext();
  HWND owner = context ? context->GetMainWindow() : nullptr;
  if (!::OpenClipboard(owner ? owner : m_hWnd))
    return;
  // The paths are copied out while the clipboard is open, since the drop handle belongs to it and
  // is not freed here. The images are inserted after it has been closed.
  std::vector<aur::tstring> files;
  if (auto drop = static_cast<HDROP>(::GetClipboardData(CF_HDROP))) {
    const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      // With no buffer the call gives the length without the terminator: for a name of 8
      // characters the buffer gets 9, and resize cuts it back to 8.
      const UINT length = ::DragQueryFileW(drop, i, nullptr, 0);
      std::wstring name(length + 1, L'\0');
      ::DragQueryFileW(drop, i, name.data(), length + 1);
      name.resize(length);
      aur::CPath path(name);
      path.Canonicalize();
      files.push_back(path.GetText());
    }
  }
  ::CloseClipboard();
  for (const aur::tstring &file : files)
    m_html->InsertImageFile(file);
}

BOOL CAurHTMLEditor::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                          LRESULT &lResult, DWORD dwMsgMapID)
{
  switch (uMsg) {
  case WM_TIMER:
    OnTimer();
    lResult = 0;
    return TRUE;
  case WM_CHANGECBCHAIN:
    // When the window leaving the chain is the next one, its successor takes its place; otherwise
    // the message is passed on to whoever has it as neighbour.
    if (reinterpret_cast<HWND>(wParam) == m_nextClipboardViewer)
      m_nextClipboardViewer = reinterpret_cast<HWND>(lParam);
    else if (m_nextClipboardViewer)
      ::SendMessageW(m_nextClipboardViewer, WM_CHANGECBCHAIN, wParam, lParam);
    lResult = 0;
    return TRUE;
  case WM_DRAWCLIPBOARD: {
    UINT formats[] = {CF_HDROP};
    // The call answers -1 when the clipboard holds only other formats, which the cast turns into
    // 0xFFFFFFFF. The notification is then passed on, or viewers further down the chain would miss
    // the change.
    m_clipboardFileFormat = static_cast<UINT>(::GetPriorityClipboardFormat(formats, 1));
    if (m_nextClipboardViewer)
      ::SendMessageW(m_nextClipboardViewer, WM_DRAWCLIPBOARD, 0, 0);
    lResult = 0;
    return TRUE;
  }
  case WM_CREATE:
    m_nextClipboardViewer = ::SetClipboardViewer(hWnd);
    lResult = 0;
    return TRUE;
  case WM_DESTROY:
    ::ChangeClipboardChain(hWnd, m_nextClipboardViewer);
    m_nextClipboardViewer = nullptr;
    // Unlike the cases above, this one goes on to the panel, which must see the destruction too.
    break;
  case WM_AUR_HTML_NEW_WINDOW:
    // Zero marks the message that OnCreated posted to this window; other values go on to the
    // panel.
    if (wParam == 0) {
      FillBlockFormats();
      lResult = 0;
      return TRUE;
    }
    break;
  default:
    break;
  }
  return CAurPanel::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
}

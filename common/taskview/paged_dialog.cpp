/*
 * Keeps a list of pages, passes the dialog's initialisation, validation, acceptance and cancel to
 * each in turn, and puts a tab strip over the list. A page's pointer to its dialog marks
 * membership: it is set on adding and checked on removal. A tab index is used directly as a list
 * index, so both must change together, which the tabbed AddPage and RemovePage see to. Tab clicks
 * and Ctrl+Tab both end in FrontActivePage.
 */
#include "taskview/paged_dialog.h"

#include "ui/controls/edit.h"
#include "ui/controls/tab_panel.h"
#include "ui/core/theme.h"

#include <algorithm>

// --- the page list ---

void CAurPagedDialogBase::AddPage(IAurPage *page)
{
  // The dialog pointer doubles as the membership mark, so a page can't be listed twice or belong
  // to two dialogs.
  if (!page || page->GetDialog())
    return;
  m_pages.push_back(page);
  page->SetDialog(this);
}

void CAurPagedDialogBase::RemovePage(IAurPage *page)
{
  if (!page || page->GetDialog() != this)
    return;
  page->SetDialog(nullptr);
  m_pages.erase(std::remove(m_pages.begin(), m_pages.end(), page), m_pages.end());
}

IAurPage *CAurPagedDialogBase::GetPage(int index)
{
  if (index < 0 || index >= GetPageCount())
    return nullptr;
  return m_pages[static_cast<size_t>(index)];
}

int CAurPagedDialogBase::IndexOfPage(IAurPage *page)
{
  if (!page)
    return -1;
  auto it = std::find(m_pages.begin(), m_pages.end(), page);
  return it == m_pages.end() ? -1 : static_cast<int>(it - m_pages.begin());
}

void CAurPagedDialogBase::NotifyPages(IAurPage *sender, int code, void *data)
{
  // The loop runs over a copy, so a handler may add or remove pages without invalidating it; a
  // page added meanwhile first hears the next notice.
  for (IAurPage *page : std::vector<IAurPage *>(m_pages)) {
    if (page != sender)
      page->OnNotify(code, data);
  }
}

bool CAurPagedDialogBase::OnInitDialog()
{
  CAurOkCancelDialog::OnInitDialog();
  for (IAurPage *page : m_pages)
    page->OnInitPage();
  return false;
}

bool CAurPagedDialogBase::Validate()
{
  // The first page that refuses ends the check; later pages and the base class are not asked.
  for (IAurPage *page : m_pages) {
    if (!page->Validate())
      return false;
  }
  return CAurOkCancelDialog::Validate();
}

void CAurPagedDialogBase::OnAccept()
{
  // The base class runs before the pages here, whereas OnCancel tells the pages first.
  CAurOkCancelDialog::OnAccept();
  for (IAurPage *page : m_pages)
    page->OnAccept();
}

void CAurPagedDialogBase::OnCancel()
{
  for (IAurPage *page : m_pages)
    page->OnCancel();
  CAurOkCancelDialog::OnCancel();
}

// --- the tabbed dialog ---

CAurPagedDialog::CAurPagedDialog()
{
  SetResizable(false);
  SetPreferredWidth(400);
  SetPreferredHeight(380);
  m_tabPanel = new CAurTabPanel;
  m_tabPanel->SetRow(1);
  m_tabPanel->SetHorizontalAlignment(3);
  m_tabPanel->SetVerticalAlignment(3);
  m_tabPanel->SetHorizontalStretch(1);
  m_tabPanel->SetVerticalStretch(1);
  m_content->AddChild(m_tabPanel);
  m_content->SetFocusChild(m_tabPanel);
  m_tabPanel->SelectionChanged.Add(aur::MakeEventHandler(this, &CAurPagedDialog::OnTabChanged));
}

void CAurPagedDialog::AddPage(IAurPage *page)
{
  // The base ignores a null or attached page without saying so. Comparing the counts shows whether
  // it was taken, and only then is the page dereferenced and given a tab.
  const int before = GetPageCount();
  CAurPagedDialogBase::AddPage(page);
  if (GetPageCount() > before)
    m_tabPanel->InsertTabForChild(page->GetWindow());
}

void CAurPagedDialog::RemovePage(IAurPage *page)
{
  // The base makes the same check, but too late for the tab, which must not be touched for another
  // dialog's page.
  if (!page || page->GetDialog() != this)
    return;
  m_tabPanel->RemoveTabForChild(page->GetWindow());
  CAurPagedDialogBase::RemovePage(page);
}

IAurPage *CAurPagedDialog::GetActivePage()
{
  // An index outside the list, such as -1, comes back from GetPage as null.
  return GetPage(m_tabPanel->GetActivePage());
}

void CAurPagedDialog::SelectPage(IAurPage *page)
{
  m_tabPanel->ActivatePageOf(page ? page->GetWindow() : nullptr);
}

int CAurPagedDialog::GetActivePageIndex()
{
  return m_tabPanel->GetActivePage();
}

void CAurPagedDialog::SetActivePageIndex(int index)
{
  m_tabPanel->SetActivePage(index);
}

bool CAurPagedDialog::OnInitDialog()
{
  // The base runs first, so each page has had OnInitPage before the active one is brought forward.
  CAurPagedDialogBase::OnInitDialog();
  FrontActivePage();
  return false;
}

void CAurPagedDialog::FrontActivePage()
{
  if (IAurPage *page = GetActivePage()) {
    // The flags leave size, position and activation alone; only the stacking order changes.
    if (HWND window = page->GetWindow()->GetHwnd())
      ::SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  if (HWND tabs = m_tabPanel->GetHwnd())
    ::SetFocus(tabs);
}

void CAurPagedDialog::SelectNextPage(bool forward)
{
  HWND tabs = m_tabPanel->GetHwnd();
  const int count = static_cast<int>(::SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
  if (count <= 0)
    return;
  int index = static_cast<int>(::SendMessageW(tabs, TCM_GETCURSEL, 0, 0));
  // Wraps at both ends: with three tabs, forward from 2 gives 0 and back from 0 gives 2. With no
  // selection (-1), forward gives 0 and back gives 2.
  index = forward ? (index + 1 >= count ? 0 : index + 1) : (index - 1 < 0 ? count - 1 : index - 1);
  m_tabPanel->SetActivePage(index);
  // Called directly, so the result doesn't depend on whether SetActivePage raises
  // SelectionChanged.
  FrontActivePage();
}

void CAurPagedDialog::OnTabChanged(const CWin32Args &)
{
  FrontActivePage();
}

bool CAurPagedDialog::PreTranslateDialogMessage(MSG *msg)
{
  // Only what goes to a window inside the dialog; the dialog window itself is left alone.
  if (!m_hWnd || !::IsChild(m_hWnd, msg->hwnd))
    return false;
  // Tested before the page and the base class see the message, so neither can use up Ctrl+Tab.
  // GetKeyState is negative while a key is down, hence Shift not held means forward.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB && ::GetKeyState(VK_CONTROL) < 0) {
    SelectNextPage(::GetKeyState(VK_SHIFT) >= 0);
    return true;
  }
  if (IAurPage *page = GetActivePage(); page && page->PreTranslateMessage(msg))
    return true;
  return CAurPagedDialogBase::PreTranslateDialogMessage(msg);
}

// --- with a reset button ---

CAurPagedResetDialog::CAurPagedResetDialog()
{
  m_defaultsButton = new CAurButton;
  m_defaultsButton->SetId(kDefaultsId);
  m_defaultsButton->GetTextResource().SetText(aur::UiString(kDefaultsId, L"Defaults"));
  m_defaultsButton->ClickEvent.Add(aur::MakeEventHandler(this, &CAurPagedResetDialog::OnDefaultsClicked));
  m_leftPanel->AddChild(m_defaultsButton);
}

void CAurPagedResetDialog::ResetPages()
{
  // Copied as in NotifyPages, since a page may change the list while it resets.
  for (IAurPage *page : std::vector<IAurPage *>(m_pages))
    page->OnReset();
}

// --- pages ---

CAurPagedDialogPage::CAurPagedDialogPage()
{
  SetStyle(GetStyle() | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
  // Lets the dialog's Tab key navigation enter the page and reach the controls on it.
  SetExStyle(GetExStyle() | WS_EX_CONTROLPARENT);
}

void CAurPagedDialogPage::OnInitPage()
{
  CAurTheme &theme = CAurTheme::Instance();
  if (theme.IsAppThemed() && m_hWnd)
    theme.EnableThemeDialogTexture(m_hWnd, ETDT_ENABLETAB);
}

void CAurPagedDialogPage::Activate()
{
  if (m_dialog)
    m_dialog->SelectPage(this);
}

// The builder receives a pointer into m_uiFile, so m_uiFile must stay declared before m_builder.
CAurPagedDialogLayoutPage::CAurPagedDialogLayoutPage(const wchar_t *uiFile, IAurUserCtrlFactory *factory)
    : m_uiFile(uiFile ? uiFile : L""),
      m_builder(std::make_unique<CDefaultUIBuilder>(m_uiFile.c_str(), this, factory))
{
}

CAurPagedDialogLayoutPage::~CAurPagedDialogLayoutPage()
{
  m_builder.reset();
}

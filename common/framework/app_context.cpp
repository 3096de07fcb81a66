/*
 * Keeps the program's shared services and window state behind one process-wide object, made at the
 * first GetAppContext and ended by ReleaseAppContext. Setters follow three ownership rules: the
 * log and preferences managers are reference-counted; the error manager, font manager, application
 * object, printer and dialog handler are taken over and destroyed; the main window, bars, console
 * and active dialog are merely pointed to. Of the accessors, only the active-dialog pair takes
 * m_lock.
 */
#include "framework/app_context.h"

#include "framework/aur_printer.h"
#include "framework/console.h"
#include "framework/critical_section_lock.h"
#include "framework/dialog_handler.h"
#include "framework/err_mgr.h"
#include "framework/font_mgr.h"
#include "framework/log_mgr.h"
#include "framework/prefs_mgr.h"
#include "framework/variant.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Made on first use during start-up on the main thread, hence without a lock.
std::unique_ptr<CAppContext> g_appContext;

// Release the old reference first, then take one on the new object. Handed the object it
// holds already, it keeps it: releasing first could end the object before the new reference.
template <class T> void ReplaceReference(T *&slot, T *object)
{
  if (object && object == slot)
    return;
  if (slot)
    slot->Release();
  slot = object;
  if (slot)
    slot->AddRef();
}

// Destroy the old object first, then hold the new one; the object held already is kept.
template <class T> void ReplaceOwned(T *&slot, T *object)
{
  if (object && object == slot)
    return;
  if (slot)
    slot->Destroy();
  slot = object;
}

// The registry key of the group the manager's application key names, with the tree's runs of
// separators made single and no separator at the end; empty without such a group.
tstring ProgramKey(IPrefsMgr *prefsMgr)
{
  if (!prefsMgr || prefsMgr->GetAppKey().empty())
    return {};
  wchar_t path[1024];
  prefsMgr->GetRegistryPath(prefsMgr->GetAppKey().c_str(), path, 1024);
  tstring key;
  for (const wchar_t *c = path; *c; ++c)
    if (*c != L'\\' || (!key.empty() && key.back() != L'\\'))
      key += *c;
  while (!key.empty() && key.back() == L'\\')
    key.pop_back();
  return key;
}

} // namespace

IAppContext *GetAppContext()
{
  if (!g_appContext)
    g_appContext = std::make_unique<CAppContext>();
  return g_appContext.get();
}

void ReleaseAppContext()
{
  // The pointer is null before the context's destructor runs, so a service being destroyed gets
  // null from FindAppContext, while GetAppContext would make a new context.
  g_appContext.reset();
}

IAppContext *FindAppContext()
{
  return g_appContext.get();
}

void CAppContext::CEventList::Add(IEvents *events)
{
  m_listeners.push_back(events);
}

void CAppContext::CEventList::Remove(IEvents *events)
{
  // Removes every entry for this listener, so one call undoes repeated Adds.
  m_listeners.remove(events);
}

void CAppContext::CEventList::OnActiveDialogChanged(IAurDialog *dialog)
{
  // From a copy: a listener may remove itself, or others, while it is told.
  const std::vector<IEvents *> listeners(m_listeners.begin(), m_listeners.end());
  // A listener removed during the round is still told in it and must therefore stay alive until
  // the round ends.
  for (IEvents *listener : listeners)
    listener->OnActiveDialogChanged(dialog);
}

CAppContext::CAppContext() : m_locale(GetUserDefaultLCID())
{
  // When this throws, the destructor does not run, so a lock that was never initialised is not
  // deleted.
  if (!InitializeCriticalSectionAndSpinCount(&m_lock, 0))
    ATL::AtlThrowLastWin32();
}

CAppContext::~CAppContext()
{
  ReplaceOwned(m_errorMgr, static_cast<IErrorMgr *>(nullptr));
  ReplaceReference(m_logMgr, static_cast<ILogMgr *>(nullptr));
  ReplaceReference(m_prefsMgr, static_cast<IPrefsMgr *>(nullptr));
  ReplaceOwned(m_fontMgr, static_cast<IFontMgr *>(nullptr));
  ReplaceOwned(m_appObject, static_cast<IAppObject *>(nullptr));
  ReplaceOwned(m_printer, static_cast<IAurPrinter *>(nullptr));
  ReplaceOwned(m_dialogHandler, static_cast<IDialogHandler *>(nullptr));
  DeleteCriticalSection(&m_lock);
}

void CAppContext::AddEventHandler(IEvents *events)
{
  m_events.Add(events);
}

void CAppContext::RemoveEventHandler(IEvents *events)
{
  m_events.Remove(events);
}

LCID CAppContext::GetLocale()
{
  return m_locale;
}

IErrorMgr *CAppContext::GetErrorMgr()
{
  return m_errorMgr;
}

void CAppContext::SetErrorMgr(IErrorMgr *errorMgr)
{
  ReplaceOwned(m_errorMgr, errorMgr);
}

// Returned without an added reference; a caller that keeps it beyond the next SetLogMgr must take
// its own.
ILogMgr *CAppContext::GetLogMgr()
{
  return m_logMgr;
}

void CAppContext::SetLogMgr(ILogMgr *logMgr)
{
  ReplaceReference(m_logMgr, logMgr);
}

IPrefsMgr *CAppContext::GetPrefsMgr()
{
  return m_prefsMgr;
}

void CAppContext::SetPrefsMgr(IPrefsMgr *prefsMgr)
{
  ReplaceReference(m_prefsMgr, prefsMgr);
  // A snapshot: a key the manager changes later is seen after the next SetPrefsMgr, even one with
  // the same manager.
  m_prefsAppKey = ProgramKey(prefsMgr);
}

IFontMgr *CAppContext::GetFontMgr()
{
  return m_fontMgr;
}

void CAppContext::SetFontMgr(IFontMgr *fontMgr)
{
  ReplaceOwned(m_fontMgr, fontMgr);
}

IAppObject *CAppContext::GetAppObject()
{
  return m_appObject;
}

void CAppContext::SetAppObject(IAppObject *appObject)
{
  ReplaceOwned(m_appObject, appObject);
}

HWND CAppContext::GetMainWindow()
{
  return m_mainWindow;
}

void CAppContext::SetMainWindow(HWND window)
{
  m_mainWindow = window;
}

IConsole *CAppContext::GetConsole()
{
  return m_console;
}

// Not owned. SetActiveDialog calls into the console, so null must be set here before the console
// goes.
void CAppContext::SetConsole(IConsole *console)
{
  m_console = console;
}

CAurCommandBar *CAppContext::GetMenuBar()
{
  return m_menuBar;
}

void CAppContext::SetMenuBar(CAurCommandBar *menuBar)
{
  m_menuBar = menuBar;
}

IAurReBar *CAppContext::GetReBar()
{
  return m_reBar;
}

void CAppContext::SetReBar(IAurReBar *reBar)
{
  m_reBar = reBar;
}

IAurStatusBar *CAppContext::GetStatusBar()
{
  return m_statusBar;
}

void CAppContext::SetStatusBar(IAurStatusBar *statusBar)
{
  m_statusBar = statusBar;
}

IAurPrinter *CAppContext::GetPrinter()
{
  return m_printer;
}

void CAppContext::SetPrinter(IAurPrinter *printer)
{
  ReplaceOwned(m_printer, printer);
}

const wchar_t *CAppContext::GetAppKey()
{
  // Never null. The pointer lasts until SetAppKey or SetPrefsMgr changes the string behind it.
  return m_appKey.empty() ? m_prefsAppKey.c_str() : m_appKey.c_str();
}

void CAppContext::SetAppKey(const wchar_t *key)
{
  m_appKey = key ? key : L"";
}

IAurDialog *CAppContext::GetActiveDialog()
{
  CCriticalSectionLock enter(m_lock);
  return m_activeDialog;
}

void CAppContext::SetActiveDialog(IAurDialog *dialog)
{
  // Held while the listeners run. A critical section lets its own thread in again, so a listener
  // may call GetActiveDialog; other threads wait until the round is over.
  CCriticalSectionLock enter(m_lock);
  if (dialog == m_activeDialog)
    return;
  m_activeDialog = dialog;
  // A hidden main window is shown when a dialog becomes active while the console is active.
  // IsWindow turns away a null or destroyed handle.
  if (dialog && m_console && m_console->IsActive() && IsWindow(m_mainWindow) &&
      !IsWindowVisible(m_mainWindow))
    ShowWindow(m_mainWindow, SW_SHOWNORMAL);
  m_events.OnActiveDialogChanged(m_activeDialog);
}

void CAppContext::SetValue(int32_t key, const tstring &value)
{
  // Empty values are not stored, so GetValue answers an empty string for unset and cleared keys
  // alike.
  if (value.empty())
    m_values.erase(key);
  else
    m_values[key] = value;
}

tstring CAppContext::GetValue(int32_t key)
{
  const auto found = m_values.find(key);
  return found == m_values.end() ? tstring() : found->second;
}

bool CAppContext::IsAppActive()
{
  return m_appActive;
}

void CAppContext::SetAppActive(bool active)
{
  m_appActive = active;
}

const tstring &CAppContext::GetString()
{
  return m_text;
}

void CAppContext::SetString(const tstring &text)
{
  m_text = text;
}

bool CAppContext::GetFlag()
{
  return m_flag;
}

void CAppContext::SetFlag(bool flag)
{
  m_flag = flag;
}

IDialogHandler *CAppContext::GetDialogHandler()
{
  return m_dialogHandler;
}

void CAppContext::SetDialogHandler(IDialogHandler *handler)
{
  // Ownership passes in either case: a variant without a dialog handler destroys the one given at
  // once and leaves the slot alone, so the caller must not count on its pointer after this call.
  if (!aur::GetFrameworkVariant().dialogHandler) {
    if (handler)
      handler->Destroy();
    return;
  }
  ReplaceOwned(m_dialogHandler, handler);
}

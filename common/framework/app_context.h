// The application context: the process-wide service locator. Created by the first
// GetAppContext on the main thread during start-up, filled by the program's start-up code,
// read everywhere, destroyed by ReleaseAppContext at the end of the run.
//
// Ownership of what it holds: the error manager, font manager, application object, printer
// and dialog handler are destroyed by the context when replaced and at its end; the log and
// preferences managers are COM references (AddRef when set, Release when replaced and at the
// end); the main window, console, bars and active dialog are only borrowed.
#pragma once

#include "framework/tstring.h"

#include <cstdint>
#include <list>
#include <map>
#include <windows.h>

class CAurCommandBar;
class IAurDialog;
class IAurPrinter;
class IAurReBar;
class IAurStatusBar;
class IConsole;
class IDialogHandler;
class IErrorMgr;
class IFontMgr;
struct ILogMgr;
struct IPrefsMgr;

// The application object: its first operation destroys it.
class IAppObject
{
public:
  virtual void Destroy() = 0;

protected:
  ~IAppObject() = default;
};

class IAppContext
{
public:
  class IEvents
  {
  public:
    // The new active dialog, or null.
    virtual void OnActiveDialogChanged(IAurDialog *dialog) = 0;

  protected:
    ~IEvents() = default;
  };

  // Listeners are borrowed; one added twice is told twice.
  virtual void AddEventHandler(IEvents *events) = 0;
  // Removes every registration of the listener.
  virtual void RemoveEventHandler(IEvents *events) = 0;
  virtual LCID GetLocale() = 0;
  virtual IErrorMgr *GetErrorMgr() = 0;
  // Takes ownership; the manager held before is destroyed first.
  virtual void SetErrorMgr(IErrorMgr *errorMgr) = 0;
  // No reference is added for the caller.
  virtual ILogMgr *GetLogMgr() = 0;
  // The context takes a reference of its own and releases the manager held before.
  virtual void SetLogMgr(ILogMgr *logMgr) = 0;
  virtual IPrefsMgr *GetPrefsMgr() = 0;
  virtual void SetPrefsMgr(IPrefsMgr *prefsMgr) = 0;
  virtual IFontMgr *GetFontMgr() = 0;
  virtual void SetFontMgr(IFontMgr *fontMgr) = 0;
  virtual IAppObject *GetAppObject() = 0;
  virtual void SetAppObject(IAppObject *appObject) = 0;
  virtual HWND GetMainWindow() = 0;
  virtual void SetMainWindow(HWND window) = 0;
  virtual IConsole *GetConsole() = 0;
  virtual void SetConsole(IConsole *console) = 0;
  // The main frame object is the console: one borrowed object under both names.
  IConsole *GetMainFrame() { return GetConsole(); }
  void SetMainFrame(IConsole *frame) { SetConsole(frame); }
  virtual CAurCommandBar *GetMenuBar() = 0;
  virtual void SetMenuBar(CAurCommandBar *menuBar) = 0;
  virtual IAurReBar *GetReBar() = 0;
  virtual void SetReBar(IAurReBar *reBar) = 0;
  virtual IAurStatusBar *GetStatusBar() = 0;
  virtual void SetStatusBar(IAurStatusBar *statusBar) = 0;
  virtual IAurPrinter *GetPrinter() = 0;
  virtual void SetPrinter(IAurPrinter *printer) = 0;
  // The program's registry key below HKEY_CURRENT_USER, where dialogs keep their placement and
  // remembered answers: the key set, else the key of the preferences manager's own group as it
  // was when the manager was handed over ("SOFTWARE\Aurik\Busprobe\1.0"), else empty. Valid
  // until the key or the manager changes.
  virtual const wchar_t *GetAppKey() = 0;
  virtual void SetAppKey(const wchar_t *key) = 0;
  // Under the context's lock, which guards the active dialog only.
  virtual IAurDialog *GetActiveDialog() = 0;
  // A change tells every listener, under the lock; with a main frame (console) that is active,
  // a dialog that becomes active shows a hidden main window again.
  virtual void SetActiveDialog(IAurDialog *dialog) = 0;
  // An empty value erases the key.
  virtual void SetValue(int32_t key, const tstring &value) = 0;
  // Empty for a missing key.
  virtual tstring GetValue(int32_t key) = 0;
  virtual bool IsAppActive() = 0;
  virtual void SetAppActive(bool active) = 0;
  virtual const tstring &GetString() = 0;
  virtual void SetString(const tstring &text) = 0;
  virtual bool GetFlag() = 0;
  virtual void SetFlag(bool flag) = 0;
  // Always null in the compact build (variant.h).
  virtual IDialogHandler *GetDialogHandler() = 0;
  // The handler held already changes nothing; any other replaces (and destroys) it. The compact
  // build keeps none: the handler is destroyed at once.
  virtual void SetDialogHandler(IDialogHandler *handler) = 0;

protected:
  ~IAppContext() = default;
};

class CAppContext final : public IAppContext
{
public:
  // The broadcaster: tells each listener in order of registration.
  class CEventList final : public IAppContext::IEvents
  {
  public:
    void Add(IEvents *events);
    void Remove(IEvents *events);
    void OnActiveDialogChanged(IAurDialog *dialog) override;

  private:
    std::list<IEvents *> m_listeners;
  };

  // Throws ATL::CAtlException when the lock cannot be made.
  CAppContext();
  CAppContext(const CAppContext &) = delete;
  CAppContext &operator=(const CAppContext &) = delete;

  void AddEventHandler(IEvents *events) override;
  void RemoveEventHandler(IEvents *events) override;
  LCID GetLocale() override;
  IErrorMgr *GetErrorMgr() override;
  void SetErrorMgr(IErrorMgr *errorMgr) override;
  ILogMgr *GetLogMgr() override;
  void SetLogMgr(ILogMgr *logMgr) override;
  IPrefsMgr *GetPrefsMgr() override;
  void SetPrefsMgr(IPrefsMgr *prefsMgr) override;
  IFontMgr *GetFontMgr() override;
  void SetFontMgr(IFontMgr *fontMgr) override;
  IAppObject *GetAppObject() override;
  void SetAppObject(IAppObject *appObject) override;
  HWND GetMainWindow() override;
  void SetMainWindow(HWND window) override;
  IConsole *GetConsole() override;
  void SetConsole(IConsole *console) override;
  CAurCommandBar *GetMenuBar() override;
  void SetMenuBar(CAurCommandBar *menuBar) override;
  IAurReBar *GetReBar() override;
  void SetReBar(IAurReBar *reBar) override;
  IAurStatusBar *GetStatusBar() override;
  void SetStatusBar(IAurStatusBar *statusBar) override;
  IAurPrinter *GetPrinter() override;
  void SetPrinter(IAurPrinter *printer) override;
  const wchar_t *GetAppKey() override;
  void SetAppKey(const wchar_t *key) override;
  IAurDialog *GetActiveDialog() override;
  void SetActiveDialog(IAurDialog *dialog) override;
  void SetValue(int32_t key, const tstring &value) override;
  tstring GetValue(int32_t key) override;
  bool IsAppActive() override;
  void SetAppActive(bool active) override;
  const tstring &GetString() override;
  void SetString(const tstring &text) override;
  bool GetFlag() override;
  void SetFlag(bool flag) override;
  IDialogHandler *GetDialogHandler() override;
  void SetDialogHandler(IDialogHandler *handler) override;

  // Destroys, then releases, what the context owns (see above), borrowed objects untouched.
  virtual ~CAppContext();

private:
  CEventList m_events;
  LCID m_locale = 0;
  IErrorMgr *m_errorMgr = nullptr;
  ILogMgr *m_logMgr = nullptr;
  IPrefsMgr *m_prefsMgr = nullptr;
  IFontMgr *m_fontMgr = nullptr;
  IAppObject *m_appObject = nullptr;
  HWND m_mainWindow = nullptr;
  IConsole *m_console = nullptr;
  CAurCommandBar *m_menuBar = nullptr;
  IAurReBar *m_reBar = nullptr;
  IAurStatusBar *m_statusBar = nullptr;
  IAurPrinter *m_printer = nullptr;
  tstring m_appKey;
  tstring m_prefsAppKey;
  IAurDialog *m_activeDialog = nullptr;
  std::map<int32_t, tstring> m_values;
  bool m_appActive = false;
  tstring m_text;
  bool m_flag = false;
  IDialogHandler *m_dialogHandler = nullptr;
  CRITICAL_SECTION m_lock{};
};

// The process's context, made on the first call (on the main thread, without a lock).
IAppContext *GetAppContext();
// Destroys the context; a later GetAppContext makes a new one.
void ReleaseAppContext();
// The process's context when there is one, else null; never makes one (for code on other
// threads that may run before start-up or after the end).
IAppContext *FindAppContext();

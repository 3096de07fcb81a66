// The discovery service's own window: a resizable dialog with a "Devices" page (one row per
// location of every device the engine's browsers hold) and a "Messages" page (the engine's log
// lines with their level's image), a title with the product and its version, a logo, a warning
// icon shown when nothing was found and an error was logged, and the buttons Hide and Exit.
//
// The engine reports on its own threads while it holds its sink locks. The handlers never touch
// a window there: they copy what they were told into a queue and post one message, and the UI
// thread works the queue and re-reads the engine, so nothing on the UI thread ever waits for a
// thread that holds an engine lock.
#pragma once

#include "service/findery/engine/discovery_events.h"

#include <atlctrls.h>
#include <atlframe.h>
#include <atlwin.h>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class CAurDiscovery;
class CAurDiscoveryDevice;
class CAurDiscoveryDeviceAddress;

namespace findery::ui {

// Resource and control ids of the dialog.
enum : int
{
  IDD_DISCOVERY = 990,
  IDC_TABS = 201,
  IDC_TITLE = 202,
  IDC_WARNING = 203,
  IDC_LOGO = 204,
  IDC_RULE = 205,
  IDC_DEVICES = 206,
  IDC_MESSAGES = 207,
  IDB_LOGO = 990,
  IDI_NOTHING_FOUND = 1001,
  IDI_LEVEL_INFORMATION = 1002,
  IDI_LEVEL_WARNING = 1003,
  IDI_LEVEL_ERROR = 1004,
  IDI_DEVICE_OTHER = 1005,
  IDS_EXIT_QUESTION = 993,
  IDS_EXIT_CAPTION = 994,
};

// The image of a device's rows: the index of the first entry of the device-type table whose id
// is the hexadecimal number before the instance name's first ":", else that of the default.
int DeviceImageIndex(const std::wstring &instanceName);

class CDiscoveryDialog : public ATL::CDialogImpl<CDiscoveryDialog, ATL::CWindow>,
                         public WTL::CDialogResize<CDiscoveryDialog>,
                         public IDiscoveryLogEvent,
                         public IDiscoveryEvents
{
public:
  enum
  {
    IDD = IDD_DISCOVERY
  };
  // Posted to the dialog when the queue of engine reports was empty.
  static constexpr UINT kReportsWaiting = WM_APP + 60;
  // Reports waiting at most: past it, location reports give way to one refresh of the devices
  // list and log lines are dropped (their number is shown).
  static constexpr size_t kMaxReports = 20000;

  class CLogo
      : public ATL::CWindowImpl<CLogo, ATL::CWindow,
                                ATL::CWinTraits<WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0>>
  {
  public:
    DECLARE_WND_CLASS(L"AurFinderyLogo")
    CLogo();
    ~CLogo() override;
    CLogo(const CLogo &) = delete;
    CLogo &operator=(const CLogo &) = delete;

    BEGIN_MSG_MAP(CLogo)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
    END_MSG_MAP()

    int Width() const { return m_width; }
    int Height() const { return m_height; }

  private:
    LRESULT OnEraseBkgnd(UINT, WPARAM wParam, LPARAM, BOOL &);

    HBITMAP m_bitmap{nullptr};
    int m_width{0};
    int m_height{0};
  };

  // Wraps the dialog's tab control by its handle only: it never creates or subclasses a window.
  class CView : public WTL::CTabCtrlT<ATL::CWindow>
  {
  public:
    // A row's record: which location of which device it shows (UTF-8, byte for byte).
    struct CItem
    {
      std::string serviceType;
      std::string name;
      std::string location;
      bool operator==(const CItem &) const = default;
    };

    explicit CView(CDiscoveryDialog *dialog) : m_dialog(dialog) {}
    ~CView();
    CView(const CView &) = delete;
    CView &operator=(const CView &) = delete;

    // Takes the tab control's handle and gives it the view's clipping, so that painting the
    // tabs never covers the page lying over them.
    void Attach(HWND tabs);
    void Forget();
    void Initialise();
    void Refresh();
    void Clear();
    void AddLocation(const char *serviceType, const char *name, const char *location);
    void UpdateLocation(const char *serviceType, const char *name, const char *location);
    void RemoveLocation(const char *serviceType, const char *name, const char *location);
    void AddMessage(int32_t level, const char *text);
    void UpdateWarningIcon();
    void ShowSelectedPage();

    HWND Devices() const { return m_devices; }
    HWND Messages() const { return m_messages; }
    int32_t DeviceCount() const { return m_deviceCount; }
    int32_t WorstLevel() const { return m_worstLevel; }

  private:
    void AddPage(HWND page, const wchar_t *text, int image);
    void InsertRow(CAurDiscoveryDevice *device, const CAurDiscoveryDeviceAddress &address);
    void SetRowDetails(int row, const CAurDiscoveryDeviceAddress &address);
    int FindRow(const CItem &item) const;
    CItem *RowItem(int row) const;
    static CAurDiscoveryDevice *FindDevice(const char *serviceType, const char *name);
    // Looks the location up in the engine and hands it to use; false when there is none.
    static bool
    ReadLocation(const char *serviceType, const char *name, const char *location,
                 const std::function<void(CAurDiscoveryDevice *, const CAurDiscoveryDeviceAddress &)> &use);

    CDiscoveryDialog *m_dialog;
    HWND m_devices{nullptr};
    HWND m_messages{nullptr};
    int32_t m_deviceCount{0};
    int32_t m_worstLevel{5};
    std::vector<HWND> m_pages;
    HIMAGELIST m_tabImages{nullptr};
    HIMAGELIST m_deviceImages{nullptr};
    HIMAGELIST m_messageImages{nullptr};
  };

  CDiscoveryDialog();
  ~CDiscoveryDialog() override;
  CDiscoveryDialog(const CDiscoveryDialog &) = delete;
  CDiscoveryDialog &operator=(const CDiscoveryDialog &) = delete;

  // Listens to the engine's log from now until the dialog is destroyed.
  void AttachLogSink();
  void DetachLogSink();
  void Show();
  void Hide();

  CView &GetView() { return *m_view; }
  CLogo &GetLogo() { return m_logo; }

  // IDiscoveryLogEvent and IDiscoveryEvents, on the engine's threads.
  void OnLogLine(int32_t kind, const char *line) override;
  void OnDiscoveryClosing() override {}
  void OnDeviceAdded(const char *, const char *) override {}
  void OnDeviceRemoved(const char *, const char *) override {}
  void OnDeviceLocationAdded(const char *serviceType, const char *name, const char *location) override;
  void OnDeviceLocationResolved(const char *serviceType, const char *name, const char *location) override;
  void OnDeviceLocationRemoved(const char *serviceType, const char *name, const char *location) override;

  BEGIN_DLGRESIZE_MAP(CDiscoveryDialog)
  DLGRESIZE_CONTROL(IDC_LOGO, DLSZ_MOVE_X)
  DLGRESIZE_CONTROL(IDC_WARNING, DLSZ_MOVE_Y)
  DLGRESIZE_CONTROL(IDC_RULE, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(IDC_TABS, DLSZ_SIZE_X | DLSZ_SIZE_Y)
  DLGRESIZE_CONTROL(IDC_DEVICES, DLSZ_SIZE_X | DLSZ_SIZE_Y)
  DLGRESIZE_CONTROL(IDC_MESSAGES, DLSZ_SIZE_X | DLSZ_SIZE_Y)
  DLGRESIZE_CONTROL(IDOK, DLSZ_MOVE_Y)
  DLGRESIZE_CONTROL(IDCANCEL, DLSZ_MOVE_X | DLSZ_MOVE_Y)
  END_DLGRESIZE_MAP()

  BEGIN_MSG_MAP(CDiscoveryDialog)
  MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
  MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
  MESSAGE_HANDLER(kReportsWaiting, OnReportsWaiting)
  COMMAND_ID_HANDLER(IDOK, OnExit)
  COMMAND_ID_HANDLER(IDCANCEL, OnHide)
  NOTIFY_HANDLER(IDC_TABS, TCN_SELCHANGE, OnTabSelChange)
  CHAIN_MSG_MAP(WTL::CDialogResize<CDiscoveryDialog>)
  END_MSG_MAP()

protected:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &bHandled);
  LRESULT OnReportsWaiting(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnExit(WORD, WORD, HWND, BOOL &);
  LRESULT OnHide(WORD, WORD, HWND, BOOL &);
  LRESULT OnTabSelChange(int, LPNMHDR, BOOL &);

private:
  // What an engine thread reported, copied.
  struct CReport
  {
    enum class Kind
    {
      Log,
      Added,
      Resolved,
      Removed
    } kind;
    int32_t level;
    std::string serviceType;
    std::string name;
    std::string location; // or the log line
    // The subscription the location event came through; stale ones are dropped.
    uint64_t subscription;
  };

  void Queue(CReport report);
  void LocationEvent(CReport::Kind kind, const char *format, const char *serviceType, const char *name,
                     const char *location);
  void SetTitle();
  void Unsubscribe();

  HWND m_title{nullptr};
  HWND m_warning{nullptr};
  CLogo m_logo;
  CView *m_view;
  bool m_logAttached{false};
  bool m_subscribed{false};
  CAurDiscovery *m_subscribedCore{nullptr};
  // Bumped by every Show and Hide; a location report carries the value it was made under.
  std::atomic<uint64_t> m_subscription{0};
  // Where reports are posted: the window from its initialisation to its destruction.
  std::atomic<HWND> m_target{nullptr};
  // A leaf: held only to move reports in and out, never while calling the engine or a window.
  std::mutex m_reportsLock;
  std::deque<CReport> m_reports;
  bool m_reportPosted{false};
  bool m_refreshWanted{false};
  size_t m_droppedLines{0};
};

} // namespace findery::ui

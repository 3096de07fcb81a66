/*
 * Keeps one selected VRD device and runs its identity reads and updates as tasks on a task thread.
 * Discovery events, progress and task results arrive on other threads and are posted to the
 * session, where the selection changes and the notifications go out. An announced device is
 * selected when there is none yet, which queues a read; an update queues its own task and ends
 * with a fresh read or a disconnect. Each task owns a device session and runs command sequences on
 * it, working on the one device record held by the session's implementation.
 */
#include "apps/vrd/core/vrd_session.h"

#include "cdf/bit_rate_names.h"
#include "discovery/hesk_support.h"
#include "framework/app_context.h"
#include "framework/log_mgr.h"
#include "framework/path.h"
#include "framework/prefs_mgr.h"
#include "framework/string_resource.h"
#include "tasks/sequence.h"
#include "tasks/task_thread.h"
#include "ui/core/async_lambda.h"
#include "ui/core/event.h"
#include "ui/core/session_posts.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace VRD {

namespace {

using namespace std::chrono_literals;
using Sequence = aur::cdf::CSequence<aur::cdf::ITarnModeCommand>;
using Delay = aur::cdf::CDelayT<aur::cdf::ITarnModeCommand>;

constexpr UINT kStartingId = 13018;
constexpr UINT kReadyId = 13019;
constexpr UINT kHeskRateId = 13029;
constexpr UINT kFoundId = 13031;
constexpr UINT kRemovedId = 13032;
constexpr char kHeskRatePref[] = "Aurik.VRD.HeskCANBusRate";
constexpr int32_t kUserScope = 1;
constexpr unsigned kStayMs = 250;

// Only the first identity read after the program starts goes without the extra delay.
std::atomic<bool> g_firstRead{true};

void LogInfo(const tstring &text)
{
  if (ILogMgr *log = GetAppContext()->GetLogMgr())
    log->Log(2, text, 0);
}

// A device task: it owns its device session and runs its steps as sequences on it.
class CTask : public aur::cdf::ITask
{
public:
  using Done = std::function<void(bool success, bool cancelled)>;

  // The task's id is copied from the record now, so the serial number must be in the record before
  // the task is made; a later read that rewrites the record does not change the id.
  CTask(std::unique_ptr<comms::CTarnModeSession> session, CDeviceInfo *device, Done done)
      : m_session(std::move(session)), m_device(device), m_id(static_cast<int>(device->SerialNumber)),
        m_done(std::move(done))
  {
  }
  int GetId() const override { return m_id; }
  void Execute() override
  {
    const bool success = RunSteps();
    // Called on the thread that runs the task, after failure and cancellation as well as success,
    // so the callbacks given here post their work to the session.
    if (m_done)
      m_done(success, m_sequence.IsCancelled());
  }
  // From the stopping thread: the device session gives up at once instead of waiting for the
  // user, so that the task ends and its thread can be joined.
  void Cancel() override
  {
    // Errors are suppressed before the stop is requested, so that an error caused by stopping does
    // not wait for an answer.
    m_session->SuppressErrors();
    m_session->Impl()->RequestStop();
  }

protected:
  virtual bool RunSteps() = 0;

  // The step's commands, run as one sequence.
  bool RunSequence(std::vector<std::unique_ptr<aur::cdf::ITarnModeCommand>> commands)
  {
    // Tested before Clear, so that a task cancelled between two steps does not start the next one.
    if (m_sequence.IsCancelled() || m_sequence.IsFailed())
      return false;
    m_sequence.Clear();
    for (auto &command : commands)
      m_sequence.Add(std::move(command));
    // The device session gets only the address. The sequence must stay alive and unchanged until
    // WaitDone returns.
    m_session->Queue(&m_sequence);
    m_sequence.WaitDone();
    return !m_sequence.IsCancelled() && !m_sequence.IsFailed();
  }

  // Takes ownership of the raw pointers; the fold adds them from left to right, which is the order
  // in which the commands run.
  template <class... Commands>
  static std::vector<std::unique_ptr<aur::cdf::ITarnModeCommand>> Steps(Commands... c)
  {
    std::vector<std::unique_ptr<aur::cdf::ITarnModeCommand>> commands;
    (commands.emplace_back(c), ...);
    return commands;
  }

  std::unique_ptr<comms::CTarnModeSession> m_session;
  CDeviceInfo *m_device;
  Sequence m_sequence{"sequence"};

private:
  const int m_id;
  Done m_done;
};

class CGetInfoTask final : public CTask
{
public:
  using CTask::CTask;

private:
  // A failed preparation skips the read, so the record's fields stay as they were.
  bool RunSteps() override { return PrepareStep() && ReadStep(); }
  // The stay request is cleared before the reset, so that the device restarts into its program and
  // not its loader; the delay gives it time to do so.
  bool PrepareStep() { return RunSequence(Steps(new cmd::CClearStay, new cmd::CReset, new Delay(250ms))); }
  bool ReadStep()
  {
    // The commands write straight into the shared record, one after another, so a sequence that
    // fails midway leaves the fields read before the failure filled in.
    auto commands = Steps(
        new cmd::CGetCopyright(&m_device->NoticeText), new cmd::CGetHWNum(&m_device->HardwareNumber),
        new cmd::CGetVersion(&m_device->FirmwareVersion), new cmd::CGetSerialNum(&m_device->SerialNumber),
        new cmd::CGetConfig(&m_device->Config, &m_device->ConfigValid));
    // exchange returns the former value: true for the first read, false for later ones. Those wait
    // 250 ms more, which with the end of the preparation makes 500 ms after the reset.
    if (!g_firstRead.exchange(false))
      commands.insert(commands.begin(), std::make_unique<Delay>(250ms));
    return RunSequence(std::move(commands));
  }
};

class CUpdateTask final : public CTask
{
public:
  CUpdateTask(std::unique_ptr<comms::CTarnModeSession> session, CDeviceInfo *device, Done done,
              bool updateConfig, bool updateFirmware, tstring firmware,
              std::function<void(unsigned)> progress)
      : CTask(std::move(session), device, std::move(done)), m_updateConfig(updateConfig),
        m_updateFirmware(updateFirmware), m_firmware(std::move(firmware)), m_progress(std::move(progress))
  {
  }

private:
  bool RunSteps() override
  {
    bool success = true;
    // Firmware goes first, and its step ends with a restart, so the configuration is written to
    // the restarted device. If the firmware fails, the configuration is left alone. With neither
    // part chosen, nothing is sent and the result is success.
    if (m_updateFirmware)
      success = EnterLoaderStep() && FirmwareStep();
    if (success && m_updateConfig)
      success = ConfigStep();
    return success;
  }
  // No delay command is needed here: kStayMs is waited inside the reset itself.
  bool EnterLoaderStep() { return RunSequence(Steps(new cmd::CResetAndStay(kStayMs))); }
  bool FirmwareStep()
  {
    // The stay request is withdrawn before the reset; otherwise the device would come back in its
    // loader instead of the program just written. m_progress belongs to the task and so outlives
    // the sequence that points to it.
    return RunSequence(Steps(new cmd::CSendFirmware(m_firmware, &m_progress), new cmd::CClearStay,
                             new cmd::CReset, new Delay(500ms)));
  }
  bool ConfigStep()
  {
    // CSendConfig copies the block when the step is built, including the CAN id that UpdateVRD put
    // into the record. The reset then restarts the device with the new block.
    return RunSequence(Steps(new cmd::CSendConfig(m_device->Config), new cmd::CReset, new Delay(500ms)));
  }

  bool m_updateConfig;
  bool m_updateFirmware;
  tstring m_firmware;
  aur::cdf::CProgress m_progress;
};

} // namespace

class CSession::impl : public aur::CSessionPosts<CSession::impl>
{
public:
  impl(CSession *owner, const tstring &appName)
      : CSessionPosts(owner), m_appName(appName),
        m_hesk(std::make_unique<aur::CHeskSupport>(appName, std::vector<std::string>{comms::kServiceType},
                                                   false, 0)),
        m_firmware(aur::CPath(aur::GetModuleDirectory()).Combine(aur::CPath(tstring(L"vrd.hex"))).GetText())
  {
  }

  ~impl()
  {
    // The handlers go first, so that discovery stops calling this object. Posting ends before the
    // tasks are stopped, because a task that is cancelled still calls its done function, which
    // posts.
    RemoveHandlers();
    EndPosts();
    m_hesk.reset();
    m_tasks.Stop();
  }

  void StartDiscovery()
  {
    comms::CDiscovery &discovery = comms::CDiscovery::Instance();
    // Removing first makes a repeated start harmless: a handler registered twice would treat each
    // announcement twice. The new handlers are in place before discovery starts, so early
    // announcements are not missed.
    RemoveHandlers();
    discovery.Added.Add(new aur::CEventHandlerImplT<impl, const unsigned>(this, &impl::OnAdd));
    discovery.Removed.Add(new aur::CEventHandlerImplT<impl, const unsigned>(this, &impl::OnRemove));
    m_hesk->Enable(true, m_heskRate, false);
    discovery.Start([this, alive = Alive()] {
      // On the discovery thread: only the posting reads the session.
      if (!*alive)
        return;
      Post([](impl &self) {
        LogInfo(aur::LoadString(kReadyId));
        self.Notify(DiscoveryReady);
      });
    });
  }

  void StopDiscovery()
  {
    // Stop raises no Removed, so the selected device stays selected.
    comms::CDiscovery::Instance().Stop();
    m_hesk->Enable(false, 0, false);
  }

  void RemoveHandlers()
  {
    comms::CDiscovery &discovery = comms::CDiscovery::Instance();
    // Built from the same object and method as the handlers added in StartDiscovery, whose
    // pointers are not kept; they serve to find those for removal.
    aur::CEventHandlerImplT<impl, const unsigned> add(this, &impl::OnAdd), remove(this, &impl::OnRemove);
    discovery.Added.Remove(&add, false);
    discovery.Removed.Remove(&remove, false);
  }

  void OnAdd(const unsigned &serial)
  {
    Post([serial](impl &self) {
      LogInfo(aur::FormatResource(kFoundId, serial));
      // With 1124 selected, an announcement of 1130 is only logged.
      if (self.m_serial == 0)
        self.Connect(serial);
    });
  }

  void OnRemove(const unsigned &serial)
  {
    // Removed is raised while discovery holds its lock, so the work is posted and not done here.
    Post([serial](impl &self) {
      LogInfo(aur::FormatResource(kRemovedId, serial));
      if (self.m_serial == serial)
        self.Disconnect();
    });
  }

  void Connect(unsigned serial)
  {
    // Written before the task is created, which takes its id from the record.
    m_device.SerialNumber = serial;
    m_serial = serial;
    Notify(Connecting);
    auto session = std::make_unique<comms::CTarnModeSession>(serial, false);
    // The task keeps a pointer to m_device, so the record must outlive it. The cancelled flag is
    // not used: failed and cancelled reads both end in Disconnected.
    m_tasks.Queue(std::make_unique<CGetInfoTask>(std::move(session), &m_device, [this](bool success, bool) {
      Post([success](impl &self) { self.Notify(success ? Connected : Disconnected); });
    }));
  }

  void Disconnect()
  {
    // Only the serial number is cleared; the record's other fields keep the values last read.
    m_device.SerialNumber = 0;
    m_serial = 0;
    Notify(Disconnected);
  }

  void UpdateVRD(bool updateConfig, bool updateFirmware, unsigned short canId)
  {
    aur::cdf::CPauseTask *pause = m_tasks.Pause();
    aur::cdf::CPauseResumer resume(pause);
    // Without a pause there is no update, and no notification is sent.
    if (!pause)
      return;
    Notify(Updating);
    // Changed while the tasks are paused, because a running read writes to the same configuration.
    m_device.Config.CANId = canId;
    auto session = std::make_unique<comms::CTarnModeSession>(m_serial, true);
    auto progress = [this](unsigned value) {
      Post([value](impl &self) {
        self.m_progress = value;
        self.Notify(ProgressChanged);
      });
    };
    auto done = [this](bool success, bool cancelled) {
      Post([success, cancelled](impl &self) {
        // Success is tested first, so a cancelled flag counts only for an update that did not
        // succeed. The result is set before UpdateFinished, whose handlers may ask for it.
        self.m_updateResult = success ? kUpdateSucceeded : cancelled ? kUpdateCancelled : kUpdateFailed;
        self.Notify(UpdateFinished);
        // The device may have gone meanwhile (its removal deselects it): it is not looked for
        // as serial number 0, and the dialog gets its controls back through Disconnected.
        if (self.m_serial != 0)
          self.Connect(self.m_serial);
        else
          self.Disconnect();
      });
    };
    m_tasks.Queue(std::make_unique<CUpdateTask>(std::move(session), &m_device, std::move(done), updateConfig,
                                                updateFirmware, m_firmware, std::move(progress)));
  }

  void SetHeskCANBusRate(unsigned char code)
  {
    // The new rate takes effect only when StartDiscovery enables the adapters again, so it is set
    // between the stop and the start.
    StopDiscovery();
    m_tasks.RemoveGrouped();
    m_heskRate = code;
    LogInfo(aur::FormatResource(kHeskRateId, aur::cdf::BitRateName(code)));
    StartDiscovery();
  }

  tstring m_appName;
  uint8_t m_heskRate = 0;
  CDeviceInfo m_device;
  // The selected device, set on the UI thread only (the record's serial number is also written
  // by a running read), so that OnAdd and OnRemove decide on it.
  unsigned m_serial = 0;
  int32_t m_updateResult = kNoUpdate;
  unsigned m_progress = 0;
  std::unique_ptr<aur::CHeskSupport> m_hesk;
  tstring m_firmware;
  // Last: stopped first, while everything its tasks use is still there.
  aur::cdf::CTaskThread m_tasks{"CDF Task Thread"};
};

CSession::CSession(const tstring &appName) : m_impl(std::make_unique<impl>(this, appName))
{
  // The notifier must exist before Created is sent.
  m_notifier = CNotifier::Create();
  m_impl->Notify(Created);
}

CSession::~CSession()
{
  // Sent while the session is still complete, so that handlers can query it. The notifier is
  // detached before it is deleted, and the implementation goes last, stopping its tasks.
  m_impl->Notify(Destroyed);
  INotifier *notifier = m_notifier;
  m_notifier = nullptr;
  if (notifier)
    notifier->DeleteThis();
  m_impl.reset();
}

void CSession::StartDiscovery()
{
  LogInfo(aur::LoadString(kStartingId));
  m_impl->m_tasks.RemoveGrouped();
  m_impl->StartDiscovery();
}

void CSession::StopDiscovery()
{
  m_impl->StopDiscovery();
}

void CSession::Connect(unsigned serial)
{
  m_impl->Connect(serial);
}

void CSession::Disconnect()
{
  m_impl->Disconnect();
}

void CSession::UpdateVRD(bool updateConfig, bool updateFirmware, unsigned short canId)
{
  m_impl->UpdateVRD(updateConfig, updateFirmware, canId);
}

unsigned CSession::GetSerialNumber() const
{
  return m_impl->m_serial;
}

CDeviceInfo CSession::GetDeviceInfo() const
{
  // Returns a copy, so the caller's record does not change with later reads.
  return m_impl->m_device;
}

int CSession::GetUpdateResult() const
{
  return m_impl->m_updateResult;
}

unsigned CSession::GetProgress() const
{
  return m_impl->m_progress;
}

unsigned char CSession::GetHeskCANBusRate() const
{
  return m_impl->m_heskRate;
}

void CSession::SetHeskCANBusRate(unsigned char code)
{
  if (IPrefsMgr *prefs = GetAppContext()->GetPrefsMgr()) {
    // Code 0 is not stored: the saved value is deleted instead, which leaves the preference at its
    // default.
    if (code != 0) {
      prefs->SetInt(kHeskRatePref, code);
      prefs->SaveValue(kHeskRatePref, kUserScope);
    } else {
      prefs->DeleteValue(kHeskRatePref, kUserScope);
    }
  }
  m_impl->SetHeskCANBusRate(code);
  // Sent after discovery has restarted, so handlers that ask for the rate get the new one.
  m_impl->Notify(HeskRateChanged);
}

void CSession::SetFirmwarePath(const tstring &path)
{
  // Applies from the next UpdateVRD; a task already queued has its own copy of the path.
  m_impl->m_firmware = path;
}

} // namespace VRD

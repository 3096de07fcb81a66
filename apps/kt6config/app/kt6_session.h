// The back end of kt6config's main dialog: the chosen gateway, CAN bus and bit rate (mirrored
// in the preferences), gateway discovery and USB adapters, and the device behind the gateway,
// looked for at up to four base CAN addresses and read into a CDeviceConfig. Reads run as tasks
// on the session's "Task Thread"; their ends reach the UI thread as notifications of this
// subject. All operations are called on the UI thread.
#pragma once

#include "apps/kt6config/core/config_record.h"
#include "apps/kt6config/core/device_config.h"
#include "cdf/mode_sessions.h"
#include "discovery/location.h"
#include "framework/notifier.h"
#include "framework/subject.h"
#include "framework/tstring.h"
#include "tasks/task.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <windows.h>

namespace KT6 {

inline constexpr char kServiceType[] = "_aurik-gw-can._udp";
inline constexpr std::array<uint16_t, 4> kBaseAddresses = {0x0E4, 0x1E4, 0x4E4, 0x5E4};
inline constexpr uint32_t kConnectionParameter = 3000;
// Gateways older than this cannot serve the program.
inline constexpr uint8_t kLowestGatewayVersion = 5;

// Resolves a gateway's location by instance name; the discovery adapter's unless replaced.
using Locator = std::function<aur::discovery::comms::CLocation(const std::string &name)>;

namespace comms {

// How one address's read ended, as the session's error handling saw it.
enum class AttemptEnd
{
  Answered,  // the read ran to its end, with or without a failed command
  GaveUp,    // nothing usable came back after kAttemptsPerAddress tries, or an error was shown
  Cancelled, // the user cancelled in the communications warning
};

// The interactive handling (communications warning, message boxes), but an address where
// nothing answers is given up after a few tries, so that the next address is tried, and the
// user's cancel is told apart from that give-up. The warning stays up across a give-up only
// while another address is to follow.
class CAttemptHandler final : public IErrorHandler
{
public:
  static constexpr int kAttemptsPerAddress = 3;

  explicit CAttemptHandler(const aur::tstring &description);
  ~CAttemptHandler() override;

  void Reset() override;
  void OnError(IError *error) override;
  bool Decide() override;
  void SetSuppressed(bool suppressed) override;

  // Before each address's read; last when no other address follows it.
  void BeginAttempt(bool last);
  AttemptEnd GetAttemptEnd() const { return m_end.load(); }

private:
  std::unique_ptr<IErrorHandler> m_inner;
  bool m_passHadError = false;
  int32_t m_worstSeverity = 0;
  int m_failedPasses = 0;
  // A command of its own (a send) is always the last attempt.
  bool m_lastAttempt = true;
  std::atomic<AttemptEnd> m_end{AttemptEnd::Answered};
};

class CSmallDeviceModeSession final : public aur::cdf::CSmallDeviceModeSession
{
public:
  // Always interactive: the communications warning and message boxes on the main window.
  CSmallDeviceModeSession(const aur::cstring &gateway, uint8_t canBus, uint32_t connectionParameter,
                          uint8_t bitRate, Locator locator = {});
  ~CSmallDeviceModeSession() override;

  // The gateway's location; a gateway older than kLowestGatewayVersion is reported once per
  // session (the worker waits for the box) and treated as not found.
  aur::discovery::comms::CLocation GetLocation();
  CAttemptHandler &Attempts() { return *m_attempts; }

private:
  CSmallDeviceModeSession(CAttemptHandler *handler, const aur::cstring &gateway, uint8_t canBus,
                          uint32_t connectionParameter, uint8_t bitRate, Locator locator);

  CAttemptHandler *m_attempts;
  aur::cstring m_gateway;
  Locator m_locator;
  bool m_versionWarned = false;
};

} // namespace comms

// Reads the device: the read sequence at each base address in turn until one read succeeds,
// the user cancels, the task is destroyed, or two full passes found nothing.
class CConnectTask final : public aur::cdf::ITask
{
public:
  using Completion = std::function<void(bool ok, comms::CSmallDeviceModeSession &session,
                                        const std::vector<uint16_t> &tried)>;
  static constexpr int kPasses = 2;

  CConnectTask(std::unique_ptr<comms::CSmallDeviceModeSession> session,
               const std::vector<uint16_t> *addresses, aur::cdf::ISmallDeviceModeCommand *command,
               Completion completion);
  // Cancels a running read (errors suppressed, the command cancelled) and waits for it.
  ~CConnectTask() override;

  int GetId() const override { return 0; }
  void Execute() override;
  void Cancel() override;

private:
  std::unique_ptr<comms::CSmallDeviceModeSession> m_session;
  const std::vector<uint16_t> *m_addresses;
  aur::cdf::ISmallDeviceModeCommand *m_command;
  Completion m_completion;
  std::atomic<bool> m_cancelled{false};
  std::atomic<bool> m_queued{false};
  std::vector<uint16_t> m_tried;
};

class CSession final : public CSubject
{
public:
  enum Event : uint32_t
  {
    Destroyed = 0x4,
    EventGatewaySelected = 0x40000,
    EventGateway = 0x80000,
    EventConfigRead = 0x100000,
  };

  // baseIndex −1: every base address in turn; 0 to 3: that one only.
  explicit CSession(int baseIndex);
  // A running read is cancelled and waited for while messages are served; queued ones are
  // dropped.
  ~CSession();
  CSession(const CSession &) = delete;
  CSession &operator=(const CSession &) = delete;

  int32_t GetSubjectType() override { return 0; }
  INotifier *GetNotifier() override { return m_notifier; }

  void Start();
  void Stop();
  void GetGatewayName(std::string &name) const;
  uint8_t GetCANBus() const;
  uint8_t GetCANBusRate() const;
  CDeviceConfig *GetDeviceConfig();
  void SelectGateway(const std::string &name, uint8_t canBus, uint8_t bitRate);
  void ReadConfig();
  // Rewrites the record's header and check; true when the device took it.
  bool SendConfig(HWND parent, CConfigRecord &record);

  // Replaces the discovery adapter's look-up for the sessions made from now on.
  void SetLocator(Locator locator);
  const std::vector<uint16_t> &GetBaseAddresses() const;
  // The addresses the last finished read set on its session, in order.
  std::vector<uint16_t> GetLastTried() const;

  class impl;

private:
  std::unique_ptr<impl> m_impl;
  INotifier *m_notifier = nullptr;
};

// The name shown in texts for a bit-rate index ("1 Mbps" …).
aur::tstring BitRateText(uint8_t index);

} // namespace KT6

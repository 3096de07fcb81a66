// vrd's way to its devices: the process-wide list of VRD devices by serial number, the Tarn
// session of one device (read mode: errors to the status bar, no retry; update mode: the
// communications warning), its connection and its comms with the device's reset and
// stay-in-loader requests.
#pragma once

#include "apps/vrd/core/reset_code.h"
#include "cdf/comms.h"
#include "cdf/connections.h"
#include "cdf/mode_sessions.h"
#include "discovery/location.h"
#include "framework/tstring.h"
#include "ui/core/event.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

class IErrorMgr;
class IError;

namespace VRD::comms {

using aur::discovery::comms::CLocation;

inline constexpr char kServiceType[] = "_aurik-0F._udp";
// The device's transfer limits, in place of what the gateway announces.
inline constexpr uint16_t kSetSize = 64;
inline constexpr uint16_t kExamineSize = 32;
// The eight bytes of the stay-in-loader request, without a terminator.
inline constexpr char kStayTag[] = "VRD_STAY";

class CDiscovery
{
public:
  static CDiscovery &Instance();

  // Raised on the discovery thread: Added after the serial map's lock is let go, Removed
  // while it is held, so that handlers must not call back into this object.
  aur::CEvent<const unsigned> Added;
  aur::CEvent<const unsigned> Removed;

  // ready runs once, when the first complete answer has come.
  void Start(std::function<void()> ready);
  // Forgets every serial number without raising Removed.
  void Stop();
  std::set<unsigned> GetSerials();
  // The first valid location of the names announced for the serial number, in byte order of
  // the names; invalid when there is none.
  CLocation FindLocation(unsigned serial);
  CLocation GetLocation(const std::string &instanceName);
  void DiscardLocation(const CLocation &location);

  // The discovery adapter's callbacks, public for tests that stand in for the adapter.
  void OnInstanceAdded(const std::string &name);
  void OnInstanceRemoved(const std::string &name);
  // Tests that stand in for the adapter answer GetLocation with this; empty restores it.
  void SetLocator(std::function<CLocation(const std::string &name)> locator);

private:
  CDiscovery() = default;
  void OnAllForNow();

  std::string m_serviceType;
  std::mutex m_lock;
  std::unordered_map<unsigned, std::set<std::string>> m_serials;
  std::function<void()> m_ready;
  bool m_readyCalled = false;
  std::function<CLocation(const std::string &name)> m_locator;
};

class CTarnComms : public aur::cdf::CTarnComms
{
public:
  ~CTarnComms() override;

  // Opened comms, or null after queuing 13043 with the protocol's error text.
  static std::unique_ptr<CTarnComms> Create(IErrorMgr *errors, const CLocation &location);

  // With the device's transfer limits; the device is moved to the working bases and moved
  // back on close.
  int32_t Open(const CLocation &location);
  // After a reset only the conversation is closed: the device left the working bases when it
  // restarted.
  bool Close() override;
  bool Reset(unsigned milliseconds);
  // The stay request, then the reset; a refused stay writes no reset.
  bool ResetAndStay(unsigned milliseconds);
  bool ClearStay();

  bool ResetSent() const { return m_resetSent; }

private:
  using aur::cdf::CTarnComms::Open;
  bool m_resetSent = false;
};

class CTarnModeConnection : public aur::cdf::CTarnModeConnection
{
public:
  ~CTarnModeConnection() override;

  void Open(IErrorMgr *errors, const CLocation &location);
  void Reset(IErrorMgr *errors, unsigned milliseconds);
  void ResetAndStay(IErrorMgr *errors, unsigned milliseconds);
  void ClearStay(IErrorMgr *errors);

  CTarnComms *GetComms();
};

class CTarnModeSession : public aur::cdf::CTarnModeSessionBase
{
public:
  CTarnModeSession(unsigned serial, bool updating);
  ~CTarnModeSession() override;

  tstring GetDescription() override;
  unsigned GetSerial() const { return m_serial; }

  CLocation GetDeviceLocation();
  tstring DescribeDevice();
  void OnLocationChanged(const CLocation &location);

private:
  unsigned m_serial;
};

// "VRD {0}" with the serial number.
tstring DescribeSerial(unsigned serial);

// The read-mode policy: a text differing from the last one shown goes to the main window's
// status bar; a success forgets the last text, so that the same failure shows again.
class CStatusTextPolicy
{
public:
  bool operator()(IError *error);
  // After a command that succeeded.
  static void Forget();
};

} // namespace VRD::comms

// Tarn devices behind the fake gateway: the bus takes the gateway's memory-access requests
// (set, examine, erase, set-with-response, rebase) and hands each to the device that answers
// on the bases of the request's session, as a CAN bus would. A session's bases are those of
// its mode request; a rebase moves the device with the given type and serial number, and the
// session with it. Device kinds are classes of their own, made by name (MakeSimDevice).
#pragma once

#include "tests/support/fake_gateway.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace aur::test {

inline constexpr uint16_t kSimDefaultRequestBase = 0x3F0;
inline constexpr uint16_t kSimDefaultResponseBase = 0x3E0;

// What a device answers to one request: nothing (silent), or a status byte with data.
struct SimAnswer
{
  bool silent = false;
  uint8_t status = 0;
  std::vector<uint8_t> data;

  static SimAnswer Silent()
  {
    SimAnswer a;
    a.silent = true;
    return a;
  }
  static SimAnswer Error(uint8_t status)
  {
    SimAnswer a;
    a.status = status;
    return a;
  }
};

// Status byte of a request the device refuses.
inline constexpr uint8_t kSimRefused = 0x20;

class CSimTarnDevice
{
public:
  CSimTarnDevice(std::string kind, uint8_t deviceType, uint16_t serial);
  virtual ~CSimTarnDevice();
  CSimTarnDevice(const CSimTarnDevice &) = delete;
  CSimTarnDevice &operator=(const CSimTarnDevice &) = delete;

  const std::string &Kind() const { return m_kind; }
  uint8_t DeviceType() const { return m_type; }
  uint16_t Serial() const { return m_serial; }
  // "0F:1234", as the device is announced.
  std::string InstanceName() const;

  // The bases the device listens on now.
  uint16_t RequestBase() const;
  uint16_t ResponseBase() const;
  void MoveTo(uint16_t request, uint16_t response);

  // Each request, one line per request, as "set 7 0x0 6", in order.
  std::vector<std::string> RequestLog() const;
  void ClearRequestLog();

  virtual SimAnswer Set(uint8_t space, uint32_t address, const std::vector<uint8_t> &data) = 0;
  virtual SimAnswer Examine(uint8_t space, uint32_t address, uint32_t length) = 0;
  virtual SimAnswer Erase(uint8_t space, uint32_t address, uint32_t length) = 0;
  virtual SimAnswer SetResp(const std::vector<uint8_t> &data) = 0;
  // Whether it answers a rebase now.
  virtual bool Answers() = 0;
  // A line command of the device's own ("refuse-stay on" ...); false when it has none by that
  // name. The reply goes to answer.
  virtual bool Command(const std::vector<std::string> &words, std::string &answer);
  // The text the device is announced with besides its name (TXT items).
  virtual std::vector<std::string> TxtItems(uint16_t gatewayPort) const;

protected:
  void Log(const std::string &line);
  mutable std::mutex m_lock;

private:
  const std::string m_kind;
  const uint8_t m_type;
  const uint16_t m_serial;
  uint16_t m_request = kSimDefaultRequestBase;
  uint16_t m_response = kSimDefaultResponseBase;
  std::vector<std::string> m_log;
};

// Device kinds by name: "vrd" and whatever RegisterSimDeviceKind adds.
using SimDeviceFactory = std::function<std::unique_ptr<CSimTarnDevice>(uint16_t serial)>;
void RegisterSimDeviceKind(const std::string &kind, SimDeviceFactory factory);
std::unique_ptr<CSimTarnDevice> MakeSimDevice(const std::string &kind, uint16_t serial);
std::vector<std::string> SimDeviceKinds();

class CSimTarnBus
{
public:
  // Installs its handlers on the fake; the bus must outlive the fake's use of them.
  explicit CSimTarnBus(CFakeGateway &fake);
  ~CSimTarnBus();
  CSimTarnBus(const CSimTarnBus &) = delete;
  CSimTarnBus &operator=(const CSimTarnBus &) = delete;

  // Replaces a device of the same type and serial number.
  CSimTarnDevice *Place(std::unique_ptr<CSimTarnDevice> device);
  bool Remove(uint8_t deviceType, uint16_t serial);
  // Null when there is none.
  CSimTarnDevice *Find(uint8_t deviceType, uint16_t serial) const;
  std::vector<CSimTarnDevice *> Devices() const;

private:
  struct Bases
  {
    uint16_t request = kSimDefaultRequestBase;
    uint16_t response = kSimDefaultResponseBase;
  };
  std::shared_ptr<CSimTarnDevice> At(uint8_t session);
  GatewayReply Answer(const GatewayRequest &r, const std::function<SimAnswer(CSimTarnDevice &)> &ask);
  GatewayReply Mode(const GatewayRequest &r);
  GatewayReply Rebase(const GatewayRequest &r);

  mutable std::mutex m_lock;
  std::vector<std::shared_ptr<CSimTarnDevice>> m_devices;
  std::map<uint8_t, Bases> m_sessions;
};

} // namespace aur::test

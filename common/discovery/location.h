// Everything a session needs to reach one gateway, built from one resolved service.
#pragma once

#include "gw/ip_address.h"

#include <cstdint>
#include <string>

namespace aur::discovery {
class IDetails;
}

namespace aur::discovery::comms {

uint8_t BitrateIndexFromKbaud(uint16_t kbaud);

class CLocation
{
public:
  CLocation() = default;
  // Without details every field keeps its default and the location is not valid. The details
  // are not kept.
  CLocation(const std::string &serviceType, const std::string &instanceName, uint32_t interfaceIndex,
            IDetails *details);

  virtual CLocation &SetCANInterface(uint8_t value);
  virtual CLocation &SetRequestBase(uint16_t value);
  virtual CLocation &SetResponseBase(uint16_t value);
  virtual CLocation &SetSetSize(uint16_t value);
  virtual CLocation &SetExamineSize(uint16_t value);
  virtual CLocation &SetOverlap(uint8_t value);
  virtual CLocation &SetBitrateIndex(uint8_t value);

  const std::string &GetServiceType() const { return m_serviceType; }
  const std::string &GetInstanceName() const { return m_instanceName; }
  uint32_t GetInterfaceIndex() const { return m_interfaceIndex; }
  const std::string &GetHostName() const { return m_hostName; }
  const std::string &GetTxt() const { return m_txt; }
  uint8_t GetDeviceType() const { return m_deviceType; }
  uint16_t GetSerialNumber() const { return m_serialNumber; }
  uint8_t GetComVersion() const { return m_comVersion; }
  uint16_t GetCANBaud() const { return m_canKbaud; }
  CIPAddress GetAddress() const { return m_address; }
  uint32_t GetHardware() const { return m_hardware; }
  uint8_t GetCANInterface() const { return m_canInterface; }
  uint16_t GetRequestBase() const { return m_requestBase; }
  uint16_t GetResponseBase() const { return m_responseBase; }
  uint16_t GetSetSize() const { return m_setSize; }
  uint16_t GetExamineSize() const { return m_examineSize; }
  uint8_t GetOverlap() const { return m_overlap; }
  uint8_t GetGatewayVersion() const { return m_gatewayVersion; }
  std::string GetGatewayName() const { return m_gatewayName; }
  uint8_t GetBitrateIndex() const { return m_bitrateIndex; }
  uint8_t CalcBitrateIndex() const { return BitrateIndexFromKbaud(m_canKbaud); }
  std::string GetDisplayName() const { return m_displayName; }
  // Came from discovery: resolved with a port, on an interface. The transfer sizes are not
  // looked at: a transfer whose size cannot carry one unit is refused when it starts.
  bool IsValid() const;

private:
  std::string m_serviceType;
  std::string m_instanceName;
  uint32_t m_interfaceIndex = 0;
  std::string m_hostName;
  std::string m_txt;
  uint8_t m_deviceType = 0;
  uint16_t m_serialNumber = 0;
  uint8_t m_comVersion = 0;
  uint16_t m_canKbaud = 0;
  CIPAddress m_address;
  uint32_t m_hardware = 0;
  uint8_t m_canInterface = 0;
  uint16_t m_requestBase = 0;
  uint16_t m_responseBase = 0;
  uint16_t m_setSize = 0;
  uint16_t m_examineSize = 0;
  uint8_t m_overlap = 0;
  uint8_t m_gatewayVersion = 0;
  std::string m_gatewayName;
  uint8_t m_bitrateIndex = 0;
  std::string m_displayName;
  bool m_valid = false;
};

} // namespace aur::discovery::comms

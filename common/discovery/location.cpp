/*
 * Builds the location of one gateway in a single constructor: the instance name yields the device
 * type, serial number and display name, the details yield host, address and port, and the parsed
 * TXT items yield the CAN parameters and transfer sizes. The setters overwrite one parameter each
 * and return the object, so calls can be chained. Validity is settled during construction and no
 * setter changes it.
 */
#include "discovery/location.h"

#include "discovery/device_identity.h"
#include "discovery/discovery.h"
#include "discovery/txt_record.h"

#include <cstdlib>
#include <cstring>

namespace aur::discovery::comms {

uint8_t BitrateIndexFromKbaud(uint16_t kbaud)
{
  // The 16 bits are read as signed, so a negated rate matches too: 65036 becomes -500 and gives 1.
  // A rate not listed, such as 1000, gives 0.
  switch (std::abs(static_cast<int>(static_cast<int16_t>(kbaud)))) {
  case 500:
    return 1;
  case 250:
    return 2;
  case 125:
    return 3;
  case 66:
    return 4;
  case 33:
    return 5;
  default:
    return 0;
  }
}

CLocation::CLocation(const std::string &serviceType, const std::string &instanceName, uint32_t interfaceIndex,
                     IDetails *details)
{
  if (details == nullptr)
    return;
  m_serviceType = serviceType;
  m_instanceName = instanceName;
  m_interfaceIndex = interfaceIndex;
  m_hostName = details->GetHostName();
  m_txt = details->GetTxt();
  m_deviceType = ParseDeviceType(instanceName);
  m_serialNumber = ParseDeviceSerial(instanceName);
  m_address.family = details->GetFamily();
  m_address.port = details->GetPort();
  // The whole field is copied whatever the family, so the details must supply that many bytes.
  std::memcpy(m_address.address, details->GetAddress(), sizeof m_address.address);
  m_address.scopeId = interfaceIndex;
  const TxtKeys keys = ParseTxtKeys(details->GetTxtItems());
  m_comVersion = keys.comVersion;
  m_canKbaud = static_cast<uint16_t>(keys.canKbaud);
  m_hardware = keys.hardware;
  m_canInterface = keys.canInterface;
  m_requestBase = keys.requestBase;
  m_responseBase = keys.responseBase;
  m_setSize = keys.setSize;
  m_examineSize = keys.examineSize;
  m_overlap = keys.overlap;
  m_gatewayVersion = keys.gatewayVersion;
  m_gatewayName = keys.gatewayName;
  // Reads m_canKbaud, so it has to follow the TXT values.
  m_bitrateIndex = CalcBitrateIndex();
  m_displayName = FormatDeviceName(instanceName);
  m_valid = m_address.port != 0 && interfaceIndex != 0;
}

bool CLocation::IsValid() const
{
  return m_valid;
}

CLocation &CLocation::SetCANInterface(uint8_t value)
{
  m_canInterface = value;
  return *this;
}

CLocation &CLocation::SetRequestBase(uint16_t value)
{
  m_requestBase = value;
  return *this;
}

CLocation &CLocation::SetResponseBase(uint16_t value)
{
  m_responseBase = value;
  return *this;
}

CLocation &CLocation::SetSetSize(uint16_t value)
{
  m_setSize = value;
  return *this;
}

CLocation &CLocation::SetExamineSize(uint16_t value)
{
  m_examineSize = value;
  return *this;
}

CLocation &CLocation::SetOverlap(uint8_t value)
{
  m_overlap = value;
  return *this;
}

CLocation &CLocation::SetBitrateIndex(uint8_t value)
{
  m_bitrateIndex = value;
  return *this;
}

} // namespace aur::discovery::comms

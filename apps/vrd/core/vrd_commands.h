// The VRD's device commands, run by a VRD Tarn session on its worker, and the two records they
// fill: the device's identity and its six-byte configuration block. All values are big-endian
// on the device.
//
// Memory spaces (address 0 unless told): 0 program memory from 0xD000, 2 firmware version (2
// bytes), 3 notice text (256, UTF-8, NUL-terminated when shorter), 4 hardware number (4),
// 5 encoded serial number 2048 + 2 x serial (4), 6 reset register, 7 configuration block (6).
#pragma once

#include "apps/vrd/core/vrd_comms.h"
#include "cdf/command.h"
#include "framework/tstring.h"
#include "gw/progress.h"

#include <cstdint>

namespace VRD {

// Words in host order in memory; CANId, Flags (1 after every write) and Check, the
// CRC-16/IBM-3740 of the first four bytes as the device stores them.
struct CConfig
{
  uint16_t CANId = 0;
  uint16_t Flags = 0;
  uint16_t Check = 0;
};

struct CDeviceInfo
{
  bool ConfigValid = false;
  tstring NoticeText;
  uint32_t HardwareNumber = 0;
  uint32_t SerialNumber = 0;
  uint16_t FirmwareVersion = 0;
  CConfig Config;
};

// The quotient with width digits, then the locale's decimal point and the remainder with
// decimals digits: FormatVersion(12, 1, 0) is "1.2".
tstring FormatVersion(unsigned value, int decimals, int width);

namespace cmd {

class ITarnModeCommand : public aur::cdf::ICmdImpl<aur::cdf::ITarnModeCommand, comms::CTarnModeSession,
                                                   comms::CTarnModeConnection>
{
protected:
  using ICmdImpl::ICmdImpl;
};

class CGetCopyright : public ITarnModeCommand
{
public:
  explicit CGetCopyright(tstring *text) : ITarnModeCommand("getcopyright"), m_text(text) {}
  void Execute(IErrorMgr *errors, comms::CTarnModeSession *session,
               comms::CTarnModeConnection *connection) override;

private:
  tstring *m_text;
};

class CGetHWNum : public ITarnModeCommand
{
public:
  explicit CGetHWNum(uint32_t *number) : ITarnModeCommand("gethwnum"), m_number(number) {}
  void Execute(IErrorMgr *errors, comms::CTarnModeSession *session,
               comms::CTarnModeConnection *connection) override;

private:
  uint32_t *m_number;
};

class CGetVersion : public ITarnModeCommand
{
public:
  explicit CGetVersion(uint16_t *version) : ITarnModeCommand("getversion"), m_version(version) {}
  void Execute(IErrorMgr *errors, comms::CTarnModeSession *session,
               comms::CTarnModeConnection *connection) override;

private:
  uint16_t *m_version;
};

class CGetSerialNum : public ITarnModeCommand
{
public:
  explicit CGetSerialNum(uint32_t *serial) : ITarnModeCommand("getserial"), m_serial(serial) {}
  void Execute(IErrorMgr *errors, comms::CTarnModeSession *session,
               comms::CTarnModeConnection *connection) override;

private:
  uint32_t *m_serial;
};

class CGetConfig : public ITarnModeCommand
{
public:
  CGetConfig(CConfig *config, bool *valid) : ITarnModeCommand("getconfig"), m_config(config), m_valid(valid)
  {
  }
  void Execute(IErrorMgr *errors, comms::CTarnModeSession *session,
               comms::CTarnModeConnection *connection) override;

private:
  CConfig *m_config;
  bool *m_valid;
};

class CSendConfig : public ITarnModeCommand
{
public:
  explicit CSendConfig(const CConfig &config) : ITarnModeCommand("sendconfig"), m_config(config) {}
  void Execute(IErrorMgr *errors, comms::CTarnModeSession *session,
               comms::CTarnModeConnection *connection) override;

private:
  CConfig m_config;
};

class CReset : public ITarnModeCommand
{
public:
  CReset() : ITarnModeCommand("reset") {}
  void Execute(IErrorMgr *errors, comms::CTarnModeSession *session,
               comms::CTarnModeConnection *connection) override;
};

class CResetAndStay : public ITarnModeCommand
{
public:
  explicit CResetAndStay(unsigned milliseconds)
      : ITarnModeCommand("resetandstay"), m_milliseconds(milliseconds)
  {
  }
  void Execute(IErrorMgr *errors, comms::CTarnModeSession *session,
               comms::CTarnModeConnection *connection) override;

private:
  unsigned m_milliseconds;
};

class CClearStay : public ITarnModeCommand
{
public:
  CClearStay() : ITarnModeCommand("clearstay") {}
  void Execute(IErrorMgr *errors, comms::CTarnModeSession *session,
               comms::CTarnModeConnection *connection) override;
};

// Erases, writes and verifies each region of the image that holds data; an image that cannot
// be read, or holds no data, queues 13045 and nothing is erased.
class CSendFirmware : public ITarnModeCommand
{
public:
  CSendFirmware(const tstring &path, aur::gw::IGWProgress *progress)
      : ITarnModeCommand("sendfirmware"), m_path(path), m_progress(progress)
  {
  }
  void Execute(IErrorMgr *errors, comms::CTarnModeSession *session,
               comms::CTarnModeConnection *connection) override;

private:
  tstring m_path;
  aur::gw::IGWProgress *m_progress;
};

// Succeeds for a major version (version / 10) of 10; else queues 13044.
class CVerifyFirmwareVersion : public ITarnModeCommand
{
public:
  explicit CVerifyFirmwareVersion(uint16_t *version)
      : ITarnModeCommand("verifyfirmwareversion"), m_version(version)
  {
  }
  void Execute(IErrorMgr *errors, comms::CTarnModeSession *session,
               comms::CTarnModeConnection *connection) override;

private:
  uint16_t *m_version;
};

} // namespace cmd
} // namespace VRD

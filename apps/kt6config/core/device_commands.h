// kt6config's device commands: each a small-device command that writes its results into
// storage its caller owns and keeps alive while the command is queued or running.
#pragma once

#include "apps/kt6config/core/config_record.h"
#include "cdf/command.h"
#include "cdf/small_device_memory.h"
#include "framework/tstring.h"

#include <cstdint>

namespace KT6::cmd {

using aur::cdf::ISmallDeviceModeCommand;

class CGetVersion : public aur::cdf::CGetSmallDeviceVersion
{
public:
  using CGetSmallDeviceVersion::CGetSmallDeviceVersion;
};

// UTF-8 in the device; line breaks become spaces. The text is left as it was after an error.
class CGetCopyright : public aur::cdf::CGetSmallDeviceCopyright
{
public:
  explicit CGetCopyright(aur::tstring *copyright) : CGetSmallDeviceCopyright(copyright, LineBreaks::ToSpaces)
  {
  }
};

// The device's record, unchecked; left as it was after an error.
class CGetConfig : public ISmallDeviceModeCommand
{
public:
  explicit CGetConfig(CConfigRecord *record);
  ~CGetConfig() override;
  void Execute(IErrorMgr *errors, Session *session, Connection *connection) override;

private:
  CConfigRecord *m_record;
};

// Replaces an invalid record by the default record and tells the user through the main
// window, waiting until the message is closed; never fails.
class CValidateConfig : public ISmallDeviceModeCommand
{
public:
  explicit CValidateConfig(CConfigRecord *record);
  ~CValidateConfig() override;
  void Execute(IErrorMgr *errors, Session *session, Connection *connection) override;

private:
  CConfigRecord *m_record;
};

// Prepares the record (header 106 and its check, in host order in the caller's record), writes
// and verifies the device's form of it, then asks the device to take it and waits, at most 100
// polls, for its answer; a device that does not accept it gives error 13042.
class CSendConfig : public ISmallDeviceModeCommand
{
public:
  static constexpr int kPolls = 100;

  explicit CSendConfig(CConfigRecord *record);
  ~CSendConfig() override;
  void Execute(IErrorMgr *errors, Session *session, Connection *connection) override;

private:
  CConfigRecord *m_record;
};

} // namespace KT6::cmd

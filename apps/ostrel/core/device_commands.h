// ostrel's device commands: everything the program asks of an Ostrel device, each a
// small-device command that writes its results into storage its caller owns and keeps alive.
// Values are big-endian in the device and host order in the results.
#pragma once

#include "cdf/command.h"
#include "cdf/small_device_memory.h"
#include "framework/tstring.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace OT {

// The size of the device's reference-sync flash (memory code 100): mode i fills the 2048 bytes
// from i * 2048.
inline constexpr uint32_t kRefSyncSize = 0x80000;

// The device's 33-byte status record (memory code 12).
struct CStatusRecord
{
  static constexpr size_t kSize = 33;
  std::array<uint8_t, 4> Head{};
  std::array<uint16_t, 8> Debug{};
  // 2: a requested erase has finished.
  uint8_t FlashState = 0;
  uint8_t ModeIndex = 0;
  uint8_t SpeedMode = 0;
  uint16_t Rpm = 0;
  std::array<uint16_t, 4> SpeedKnobPos{};

  static CStatusRecord FromBytes(const uint8_t *bytes);
};

// The 16-byte parameter block of a mode slot.
struct CParameterBlock
{
  static constexpr size_t kSize = 16;
  uint16_t Word0 = 0;
  uint16_t NumStates = 0;
  uint8_t NumCycles = 0;
  uint8_t NumCams = 0;
  uint8_t SyncSource = 0;
  std::array<uint8_t, 4> CamRange{};
  uint8_t SyncRange = 0;
  uint16_t Word12 = 0;
  uint16_t Word14 = 0;

  static CParameterBlock FromBytes(const uint8_t *bytes);
  bool operator==(const CParameterBlock &) const = default;
};

namespace cmd {

using aur::cdf::ISmallDeviceModeCommand;

class CGetVersion : public aur::cdf::CGetSmallDeviceVersion
{
public:
  using CGetSmallDeviceVersion::CGetSmallDeviceVersion;
};

// UTF-8 in the device; the text is left as it was after an error.
class CGetCopyright : public aur::cdf::CGetSmallDeviceCopyright
{
public:
  explicit CGetCopyright(aur::tstring *copyright) : CGetSmallDeviceCopyright(copyright, LineBreaks::Keep) {}
};

class CGetStatus : public ISmallDeviceModeCommand
{
public:
  explicit CGetStatus(CStatusRecord *status);
  ~CGetStatus() override;
  void Execute(IErrorMgr *errors, Session *session, Connection *connection) override;

private:
  CStatusRecord *m_status;
};

// Reads the wanted mode's name and parameters unless the last index read is that mode already
// (-1: none read yet); the last index changes only when the read and the flash-access-complete
// flag succeeded.
class CGetRefSync : public ISmallDeviceModeCommand
{
public:
  CGetRefSync(int32_t *lastIndex, const uint8_t *wantedIndex, aur::tstring *name,
              CParameterBlock *parameters);
  ~CGetRefSync() override;
  void Execute(IErrorMgr *errors, Session *session, Connection *connection) override;

private:
  int32_t *m_lastIndex;
  const uint8_t *m_wantedIndex;
  aur::tstring *m_name;
  CParameterBlock *m_parameters;
};

class CFlashAccessComplete : public ISmallDeviceModeCommand
{
public:
  explicit CFlashAccessComplete(uint8_t value);
  ~CFlashAccessComplete() override;
  void Execute(IErrorMgr *errors, Session *session, Connection *connection) override;

private:
  uint8_t m_value;
};

// Loads the whole file; a file that cannot be read (or is no regular file: it is opened
// without blocking), or that is no reference-sync image, gives error 12036 and leaves the image
// as it was. See IsRefSyncImage.
// True for whole 2048-byte mode slots filling at most the flash, with at least one mode, where
// every slot whose name area is not erased holds a name (its first byte is not NUL).
bool IsRefSyncImage(const std::vector<uint8_t> &image);

class CLoadRefSync : public ISmallDeviceModeCommand
{
public:
  CLoadRefSync(const aur::tstring *path, std::vector<uint8_t> *image);
  ~CLoadRefSync() override;
  void Execute(IErrorMgr *errors, Session *session, Connection *connection) override;

private:
  const aur::tstring *m_path;
  std::vector<uint8_t> *m_image;
};

// Asks the device to erase its reference-sync flash and waits until it reports the erase
// finished, the command is cancelled, or the limit has passed (error 10722).
class CEraseFlash : public ISmallDeviceModeCommand
{
public:
  static constexpr std::chrono::milliseconds kLimit{30000};

  explicit CEraseFlash(std::chrono::milliseconds limit = kLimit);
  ~CEraseFlash() override;
  void Execute(IErrorMgr *errors, Session *session, Connection *connection) override;

private:
  std::chrono::milliseconds m_limit;
};

// Writes the image's runs of bytes other than 0xFF (erased flash holds 0xFF already) and
// verifies each; progress gets the offset of each run's end, then the image size.
class CSendRefSync : public ISmallDeviceModeCommand
{
public:
  using Progress = std::function<void(uint32_t)>;

  CSendRefSync(const std::vector<uint8_t> *image, Progress progress);
  ~CSendRefSync() override;
  void Execute(IErrorMgr *errors, Session *session, Connection *connection) override;

private:
  const std::vector<uint8_t> *m_image;
  Progress m_progress;
};

} // namespace cmd
} // namespace OT

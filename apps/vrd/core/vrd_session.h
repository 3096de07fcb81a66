// The back end of vrd's main dialog: VRD discovery and USB adapters, the selected device's
// identity, the update of its firmware and configuration. Device work runs as tasks on the
// session's own task thread, each task driving a VRD Tarn session with command sequences;
// results reach the UI thread as notifications of this subject (one bit each) from closures
// posted to the main window. All operations are called on the UI thread.
#pragma once

#include "apps/vrd/core/vrd_commands.h"
#include "framework/notifier.h"
#include "framework/subject.h"
#include "framework/tstring.h"
#include "gw/progress.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace VRD {

// The result of the last update: none yet, the device session gave up (or the update was
// cancelled), it failed otherwise, it succeeded.
enum UpdateResult : int32_t
{
  kNoUpdate = -1,
  kUpdateCancelled = 5,
  kUpdateFailed = 6,
  kUpdateSucceeded = 7,
};

class CSession final : public CSubject
{
public:
  enum Event : uint32_t
  {
    Created = 0x2,
    Destroyed = 0x4,
    HeskRateChanged = 0x40000,
    Connected = 0x80000,
    Disconnected = 0x100000,
    DiscoveryReady = 0x200000,
    Connecting = 0x400000,
    Updating = 0x800000,
    UpdateFinished = 0x1000000,
    ProgressChanged = 0x2000000,
  };

  explicit CSession(const tstring &appName);
  // A running task is told to give up (its device session stops waiting for the user and
  // retries nothing) and is waited for; queued tasks are dropped.
  ~CSession();
  CSession(const CSession &) = delete;
  CSession &operator=(const CSession &) = delete;

  int32_t GetSubjectType() override { return 0; }
  INotifier *GetNotifier() override { return m_notifier; }

  void StartDiscovery();
  void StopDiscovery();
  void Connect(unsigned serial);
  void Disconnect();
  // Waits until the tasks queued before have run.
  void UpdateVRD(bool updateConfig, bool updateFirmware, unsigned short canId);

  unsigned GetSerialNumber() const;
  CDeviceInfo GetDeviceInfo() const;
  int GetUpdateResult() const;
  unsigned GetProgress() const;
  unsigned char GetHeskCANBusRate() const;
  void SetHeskCANBusRate(unsigned char code);

  // The image the update sends; "vrd.hex" beside the program unless set.
  void SetFirmwarePath(const tstring &path);

  class impl;

private:
  std::unique_ptr<impl> m_impl;
  INotifier *m_notifier = nullptr;
};

} // namespace VRD

namespace aur::cdf {

// A transfer's progress as a function of the bytes written so far.
class CProgress : public gw::IGWProgress
{
public:
  explicit CProgress(std::function<void(unsigned)> function) : m_function(std::move(function)) {}
  void GetPosition(uint32_t *) override {}
  void SetPosition(uint32_t position) override { OnProgress(position); }
  void OnProgress(unsigned value)
  {
    if (m_function)
      m_function(value);
  }

private:
  std::function<void(unsigned)> m_function;
};

} // namespace aur::cdf

// One capture at a time: the capture engine, every message of the current capture for the
// list, the temporary log the engine writes, and the user's Start, Stop, Clear, Save and Email.
// Everything but the engine's batch callback runs on the user-interface thread.
#pragma once

#include "apps/busprobe/core/can_message.h"
#include "apps/busprobe/core/capture.h"
#include "apps/busprobe/exe/frame_session.h"
#include "framework/tstring.h"
#include "ui/core/event.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace BP::exe {

class CSession : public IFrameSession
{
public:
  struct CReadEventArgs : CEventArgs
  {
    CReadEventArgs(uint32_t from, uint32_t to) : CEventArgs(nullptr), From(from), To(to) {}
    uint32_t From;
    uint32_t To;
  };

  aur::CEvent<CReadEventArgs> Read;

  CSession();
  // Another capture engine (tests give it another device side).
  explicit CSession(std::unique_ptr<aur::CAN::CCapture> capture);
  ~CSession() override;
  CSession(const CSession &) = delete;
  CSession &operator=(const CSession &) = delete;

  void Clear() override;
  void Start(const aur::cstring &gateway, uint8_t bus, uint8_t rate);
  void Stop() override;
  bool Save() override;
  // Saves to the path without asking; what Save does once the user has chosen.
  bool SaveTo(const aur::tstring &path);
  void Email();
  bool HasMessages() const;
  bool IsCapturing() const;
  bool IsModified() override;
  const aur::CAN::CMsg *GetMessage(uint32_t index) const;
  // The temporary log of the last Start (empty before the first).
  const aur::tstring &GetLogPath() const;

  class impl;

private:
  std::unique_ptr<impl> m_impl;
};

} // namespace BP::exe

// Progress of chunked memory transfers, handed to the caller's sink on a thread of its own so
// that a slow sink never holds up the transfer. Updates faster than the sink coalesce.
#pragma once

#include <cstdint>
#include <memory>

namespace aur::gw {

class IGWProgress
{
public:
  virtual ~IGWProgress() = default;
  virtual void Begin() {}
  virtual void End() {}
  // Asked once when the sink is attached; may leave the value untouched.
  virtual void GetPosition(uint32_t *position) = 0;
  virtual void SetRange(uint32_t) {}
  // Bytes transferred so far in the current operation.
  virtual void SetPosition(uint32_t position) = 0;
};

class CProgress
{
public:
  // Throws std::system_error carrying the Win32 error when an event cannot be made.
  CProgress();
  ~CProgress();
  CProgress(const CProgress &) = delete;
  CProgress &operator=(const CProgress &) = delete;

  void SetSink(IGWProgress *sink);
  void Update(uint32_t position);

private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

} // namespace aur::gw

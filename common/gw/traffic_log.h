// The gateway traffic log: one text file per process in the temporary folder,
// "<name>_<YYYYmmddHHMMSS>_<n>.log", one line per datagram sent or received, written by a
// thread of its own so that logging never holds up the protocol.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace aur::gw {

class CTrafficLog
{
public:
  explicit CTrafficLog(const std::string &name);
  ~CTrafficLog();
  CTrafficLog(const CTrafficLog &) = delete;
  CTrafficLog &operator=(const CTrafficLog &) = delete;

  // Queues one datagram; tag is "r" or "w". Copies the bytes and returns at once.
  void Write(const char *tag, const uint8_t *data, size_t length);
  // The file's full name (empty when it could not be created).
  std::string GetPath() const;

  // The process's log, or null while none was made.
  static CTrafficLog *Get();
  // Makes the process's log named name unless one exists; exactly one per process, also when
  // several threads ask at once.
  static CTrafficLog *MakeOnce(const std::string &name);

private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

// One line of the log without its line end: "000005.250000 (w): 80 81 06 " (time in seconds
// of the monotonic clock, each byte followed by a space). Empty for no bytes.
std::string FormatTrafficLine(const char *tag, int64_t nanoseconds, const uint8_t *data, size_t length);

} // namespace aur::gw

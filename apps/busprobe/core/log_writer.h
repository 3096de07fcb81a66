// The capture log: a Vector ASCII (".asc") file that one capture writes while it runs. The
// constructor creates the file beside the stem, named <stem's file name>_<YYYYmmddHHMMSS>.asc
// after the start time, and writes the seven header lines; a thread of its own ("CAN Capture
// log writer") then appends one line per frame of each queued batch. Lines end in CR LF;
// times always use a full stop and the header's date texts are English, whatever the locale,
// so that other tools read the file.
//
// The file on disk holds whole lines only, and every frame handed over once the writer has
// written the batches it took: they are written together, one write per set of batches taken.
// The first failure (folder or file not created, a write that failed or was cut short) is
// kept: nothing more is written, a line cut short is removed again, and GetError tells it.
#pragma once

#include "apps/busprobe/core/can_message.h"
#include "framework/tstring.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <windows.h>

namespace aur::CAN {

class CLogWriter
{
public:
  // gateway is the DNS-SD instance name (UTF-8), bus the 0-based CAN bus index, rate an index
  // of the bit-rate names. UI thread.
  CLogWriter(const tstring &stem, const cstring &gateway, uint8_t bus, uint8_t rate);
  // Close, unless that was done.
  ~CLogWriter();
  CLogWriter(const CLogWriter &) = delete;
  CLogWriter &operator=(const CLogWriter &) = delete;

  const tstring &GetPath() const;
  // Takes the batch over; never waits longer than the queue's lock is held.
  void Write(CMsgBatch batch);
  // ERROR_SUCCESS, or the Win32 code of the first failure. Any thread.
  DWORD GetError() const;
  // The frame lines in the file so far: every frame handed over, unless GetError tells a
  // failure, when the frames after these are not in it. Any thread.
  uint64_t GetFramesWritten() const;
  // Writes everything queued, ends the thread and closes the file; then GetError. No Write
  // may come during or after it.
  DWORD Close();

  class impl;

private:
  std::unique_ptr<impl> m_impl;
};

class CMsgStore;

// The seven header lines of a log started at start (local time), with their line ends.
std::string FormatLogHeader(const SYSTEMTIME &start, const cstring &gateway, uint8_t bus, uint8_t rate);

// A whole log of the store's first count messages, as the writer would have made it, handed to
// put in pieces; false as soon as put says so.
bool PutLog(const SYSTEMTIME &start, const cstring &gateway, uint8_t bus, uint8_t rate,
            const CMsgStore &store, size_t count, const std::function<bool(const char *, size_t)> &put);

// A whole log of the store's first count messages at path, as the writer would have made it.
// It is written beside path and takes its place only once complete, so that a failure (a full
// disk, a folder that cannot be written) leaves whatever was at path untouched. ERROR_SUCCESS
// or the Win32 code of the failure.
DWORD WriteLogFile(const tstring &path, const SYSTEMTIME &start, const cstring &gateway, uint8_t bus,
                   uint8_t rate, const CMsgStore &store, size_t count);

// The frame's log line without its line end, for channel index bus.
std::string FormatLogLine(const CMsg &msg, uint8_t bus);

} // namespace aur::CAN

/*
 * Turns queued batches of frames into text lines and appends them to the capture's log file. The
 * constructor creates the file and writes the header before it starts the thread; from then until
 * Close has joined that thread, only the thread touches the file, so the handle and m_written need
 * no lock. Write queues under m_mutex, and Run takes the whole queue at once and formats it
 * outside the lock, so a slow disk does not hold up the callers. The first failure stays in
 * m_error and turns later writes into no-ops.
 */
#include "apps/busprobe/core/log_writer.h"

#include "apps/busprobe/core/can_text_put.h"
#include "apps/busprobe/core/program_version.h"
#include "cdf/bit_rate_names.h"
#include "framework/path.h"
#include "framework/system.h"
#include "framework/text.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fmt/format.h>
#include <mutex>
#include <thread>

namespace aur::CAN {

namespace {

// Longest frame line: every field at its widest, eight data bytes, CR LF.
constexpr size_t kMaxLine =
    13 + text::kMaxFixed + 1 + 3 + 1 + text::kMaxId + 1 + 5 + 1 + 2 + 6 + 1 + text::kMaxData + 2;
// Batches taken together are written in pieces of at most this size.
constexpr size_t kChunk = (1 << 20) + kMaxLine;

// Right-aligns the text: length 8 in width 13 gets five blanks in front. A text longer than the
// width is written whole, so a column may widen but loses no digit.
char *PutPadded(char *out, const char *text, size_t length, size_t width)
{
  for (size_t i = length; i < width; ++i)
    *out++ = ' ';
  std::memcpy(out, text, length);
  return out + length;
}

// Writes the line without CR LF. The caller provides kMaxLine characters, which include room for
// those two.
char *PutLine(char *out, const CMsg &msg, uint8_t bus)
{
  char field[text::kMaxFixed + 8];
  out = PutPadded(out, field, text::PutFixed(field, msg.time, 6, 0, '.') - field, 13);
  *out++ = ' ';
  out = PutPadded(out, field, text::PutUnsigned(field, unsigned{bus} + 1, 1) - field, 3);
  *out++ = ' ';
  out = PutPadded(out, field, text::PutId(field, msg.id) - field, 9);
  // A remote request as a data frame would give readers a frame the bus never carried: its
  // bytes are whatever the gateway left in the record.
  const bool remote = IsRemoteRequest(msg.id);
  // Both texts are exactly 9 characters long, as the copy and the step after it require.
  std::memcpy(out, remote ? "    Rx r " : "    Rx d ", 9);
  out += 9;
  out = PutPadded(out, field, text::PutUnsigned(field, msg.length, 1) - field, 6);
  if (remote)
    return out;
  *out++ = ' ';
  return text::PutData(out, msg.length, msg.data, ' ');
}

// Control characters would start lines of their own in the file.
cstring PrintableName(const cstring &name)
{
  cstring out = name;
  // Without the cast, bytes from 0x80 up would be negative where char is signed and be replaced
  // too; with it, UTF-8 names stay whole.
  for (char &c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      c = '?';
  return out;
}

const char *const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// "%Y%m%d %H:%M:%S" and "%a %b %d %I:%M:%S %p %Y" as the C locale writes them.
std::string FormatHeaderDate(const SYSTEMTIME &t)
{
  return fmt::format("{:04}{:02}{:02} {:02}:{:02}:{:02}", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                     t.wSecond);
}

std::string FormatTriggerDate(const SYSTEMTIME &t)
{
  // Hours 0 and 12 both show as 12, and 13 shows as 1.
  const int hour12 = t.wHour % 12 == 0 ? 12 : t.wHour % 12;
  // Months count from 1: 1 + 11 gives index 0 and 12 + 11 gives index 11. The remainders keep both
  // indexes inside their tables.
  return fmt::format("{} {} {:02} {:02}:{:02}:{:02} {} {}", kDays[t.wDayOfWeek % 7],
                     kMonths[(t.wMonth + 11) % 12], t.wDay, hour12, t.wMinute, t.wSecond,
                     t.wHour < 12 ? "AM" : "PM", t.wYear);
}

} // namespace

std::string FormatLogLine(const CMsg &msg, uint8_t bus)
{
  char line[kMaxLine];
  return std::string(line, PutLine(line, msg, bus));
}

class CLogWriter::impl
{
public:
  impl(const tstring &stem, const cstring &gateway, uint8_t bus, uint8_t rate);
  ~impl();

  void Write(CMsgBatch batch);
  DWORD GetError() const { return m_error.load(); }
  DWORD Close();
  const tstring &GetPath() const { return m_path; }

private:
  void Run();
  void WriteBatches(std::vector<CMsgBatch> &batches);
  // Whole lines only; after a failure the file is cut back to its last whole line and nothing
  // more is written.
  void WriteOut(const char *data, size_t length);
  void Fail(DWORD error);

  uint8_t m_channel;
  SYSTEMTIME m_start{};
  tstring m_path;
  // Atomic because Run's loop also tests it outside the lock.
  std::atomic<bool> m_stop{false};
  HANDLE m_file = INVALID_HANDLE_VALUE;
  std::atomic<DWORD> m_error{ERROR_SUCCESS};
  // Bytes in the file, all of them whole lines.
  int64_t m_written = 0;
  // One buffer for the writer's lifetime, filled anew by each WriteBatches.
  std::unique_ptr<char[]> m_chunk = std::make_unique<char[]>(kChunk);
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::vector<CMsgBatch> m_pending;
  std::thread m_thread;
};

CLogWriter::impl::impl(const tstring &stem, const cstring &gateway, uint8_t bus, uint8_t rate)
    : m_channel(bus)
{
  // One reading of the clock serves the file name and both header dates, so that they agree.
  GetLocalTime(&m_start);
  m_start.wMilliseconds = 0;
  const CPath stemPath(stem);
  const CPath folder = stemPath.GetDirectory();
  const tstring stamp =
      Utf8ToWide(fmt::format("{:04}{:02}{:02}{:02}{:02}{:02}", m_start.wYear, m_start.wMonth, m_start.wDay,
                             m_start.wHour, m_start.wMinute, m_start.wSecond));
  m_path = CPath(folder, (stemPath.GetFileName(false) + L"_" + stamp + L".asc").c_str()).GetText();

  // After a failure here the object still works: m_error is set, so the header and all batches are
  // dropped in WriteOut while the thread keeps emptying the queue.
  if (!folder.IsEmpty() && !folder.IsDirectory() && !folder.CreateDirectories()) {
    Fail(GetLastError());
  } else {
    // Others may open the log while it grows. An existing file of the same name is emptied.
    m_file = CreateFileW(m_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_file == INVALID_HANDLE_VALUE)
      Fail(GetLastError());
  }

  const CVersionInfo &version = ProgramVersion();
  // The widths 13 and 9 match the time and identifier columns of PutLine.
  const std::string header =
      fmt::format("date {}\r\n"
                  "base hex  timestamps absolute\r\n"
                  "Begin Triggerblock {}\r\n"
                  "{:>13.6f} Start of measurement\r\n"
                  "// Generated by {} version {}\r\n"
                  "// Gateway:\"{}\" CAN Bus:{} Bitrate:\"{}\"\r\n"
                  "// Timestamp  Bus {:>9} Rx/Tx d Length Data\r\n",
                  FormatHeaderDate(m_start), FormatTriggerDate(m_start), 0.0,
                  WideToUtf8(version.GetFileDescription()), WideToUtf8(version.GetFileVersion()),
                  PrintableName(gateway), unsigned{bus} + 1, WideToUtf8(cdf::BitRateName(rate)), "CANId");
  WriteOut(header.data(), header.size());
  // Started last, so that the members Run uses are ready and the header precedes every frame line.
  m_thread = std::thread([this] { Run(); });
}

CLogWriter::impl::~impl()
{
  // Needed even after a failure: destroying a std::thread that is still joinable terminates the
  // program.
  Close();
}

DWORD CLogWriter::impl::Close()
{
  // After the first call the thread is no longer joinable and the handle is invalid, so a repeated
  // Close only returns the error.
  if (m_thread.joinable()) {
    {
      // Under the lock, so that the thread cannot miss it between its test and its wait.
      std::lock_guard lock(m_mutex);
      m_stop = true;
      m_wake.notify_one();
    }
    // The lock must be free by now: Run takes it once more for the last batches, and joining while
    // holding it would deadlock.
    m_thread.join();
  }
  if (m_file != INVALID_HANDLE_VALUE) {
    if (!CloseHandle(m_file))
      Fail(GetLastError());
    m_file = INVALID_HANDLE_VALUE;
  }
  return GetError();
}

void CLogWriter::impl::Write(CMsgBatch batch)
{
  std::lock_guard lock(m_mutex);
  m_pending.push_back(std::move(batch));
  m_wake.notify_one();
}

void CLogWriter::impl::Run()
{
  SetThreadName("CAN Capture log writer");
  std::vector<CMsgBatch> batches;
  while (!m_stop) {
    {
      std::unique_lock lock(m_mutex);
      // The condition is tested before waiting, so a batch queued while the thread was writing is
      // not missed.
      m_wake.wait(lock, [this] { return m_stop || !m_pending.empty(); });
      batches.swap(m_pending);
    }
    WriteBatches(batches);
  }
  {
    // A stop that came during WriteBatches ends the loop with batches perhaps still queued; this
    // last pass writes them.
    std::lock_guard lock(m_mutex);
    batches.swap(m_pending);
  }
  WriteBatches(batches);
}

void CLogWriter::impl::WriteBatches(std::vector<CMsgBatch> &batches)
{
  char *const begin = m_chunk.get();
  char *end = begin;
  for (const CMsgBatch &batch : batches) {
    for (const CMsg &msg : batch) {
      // Tested before each line, so a line always fits. The buffer goes out once more than 1 << 20
      // bytes are used, and always at a line end, which keeps m_written a count of whole lines.
      if (static_cast<size_t>(end - begin) + kMaxLine > kChunk) {
        WriteOut(begin, end - begin);
        end = begin;
      }
      end = PutLine(end, msg, m_channel);
      *end++ = '\r';
      *end++ = '\n';
    }
  }
  WriteOut(begin, end - begin);
  // Run swaps this vector back into m_pending, so batches left in it would be written twice.
  batches.clear();
}

void CLogWriter::impl::WriteOut(const char *data, size_t length)
{
  if (length == 0 || m_error != ERROR_SUCCESS)
    return;
  DWORD done = 0;
  if (WriteFile(m_file, data, static_cast<DWORD>(length), &done, nullptr)) {
    m_written += done;
    return;
  }
  // Comes first, because the calls below could replace the thread's last error.
  Fail(GetLastError());
  LARGE_INTEGER whole;
  whole.QuadPart = m_written;
  // SetEndOfFile cuts at the file pointer, so that moves first. With 1000 bytes of whole lines and
  // 300 more from the failed write, the file goes back to 1000.
  if (done > 0 && SetFilePointerEx(m_file, whole, nullptr, FILE_BEGIN))
    SetEndOfFile(m_file);
}

void CLogWriter::impl::Fail(DWORD error)
{
  // The exchange succeeds only while no error is stored, so later failures do not hide the first.
  // A code of ERROR_SUCCESS is replaced, since storing it would make the failure look like
  // success.
  DWORD none = ERROR_SUCCESS;
  m_error.compare_exchange_strong(none, error == ERROR_SUCCESS ? ERROR_GEN_FAILURE : error);
}

CLogWriter::CLogWriter(const tstring &stem, const cstring &gateway, uint8_t bus, uint8_t rate)
    : m_impl(std::make_unique<impl>(stem, gateway, bus, rate))
{
}

CLogWriter::~CLogWriter() = default;

const tstring &CLogWriter::GetPath() const
{
  return m_impl->GetPath();
}

void CLogWriter::Write(CMsgBatch batch)
{
  m_impl->Write(std::move(batch));
}

DWORD CLogWriter::GetError() const
{
  return m_impl->GetError();
}

DWORD CLogWriter::Close()
{
  return m_impl->Close();
}

} // namespace aur::CAN

#include "gw/traffic_log.h"

#include "framework/path.h"
#include "framework/system.h"
#include "framework/text.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <fmt/format.h>
#include <list>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace aur::gw {
namespace {

std::atomic<uint32_t> g_logCounter{0};
std::unique_ptr<CTrafficLog> g_log;
// Published once made: transports on any thread read it for every datagram.
std::atomic<CTrafficLog *> g_current{nullptr};
std::once_flag g_logOnce;

struct Record
{
  std::vector<uint8_t> bytes;
  const char *tag;
  int64_t time;
};

// The file's name is predictable and the temporary folder may be shared with other users: a
// link planted under that name must not make us truncate or fill a file of its choosing, and
// the log, which shows the devices' memory, is for its user's eyes only.
FILE *OpenOwnLog(const std::string &path)
{
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0)
    return nullptr;
  struct stat status
  {
  };
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid() ||
      status.st_nlink != 1 || ftruncate(fd, 0) != 0 || fchmod(fd, 0600) != 0) {
    close(fd);
    return nullptr;
  }
  FILE *stream = fdopen(fd, "wb");
  if (!stream)
    close(fd);
  return stream;
}

std::string LocalTimeText()
{
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char text[32] = {};
  strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
  return text;
}

} // namespace

std::string FormatTrafficLine(const char *tag, int64_t nanoseconds, const uint8_t *data, size_t length)
{
  if (length == 0)
    return {};
  std::string line = fmt::format("{:013.6f} ({}): ", static_cast<double>(nanoseconds) / 1e9, tag);
  static const char hex[] = "0123456789ABCDEF";
  line.reserve(line.size() + 3 * length);
  for (size_t i = 0; i < length; ++i) {
    line += hex[data[i] >> 4];
    line += hex[data[i] & 15];
    line += ' ';
  }
  return line;
}

struct CTrafficLog::Impl
{
  std::atomic<bool> stop{false};
  FILE *stream{nullptr};
  std::string path;
  std::thread writer;
  std::mutex lock;
  std::condition_variable wake;
  std::list<Record> pending;

  // The original wrote in text mode on Windows: lines end in CR LF for the tools that read it.
  void WriteBatch(const std::list<Record> &batch)
  {
    if (!stream)
      return;
    std::string text;
    for (const Record &record : batch) {
      const std::string line =
          FormatTrafficLine(record.tag, record.time, record.bytes.data(), record.bytes.size());
      if (line.empty())
        continue;
      text += line;
      text += "\r\n";
    }
    // One write and flush per batch: the file is whole up to the last batch written.
    if (!text.empty()) {
      fwrite(text.data(), 1, text.size(), stream);
      fflush(stream);
    }
  }

  void Run()
  {
    aur::SetThreadName("GW Logging");
    std::unique_lock guard(lock);
    while (!stop) {
      wake.wait(guard, [this] { return stop || !pending.empty(); });
      std::list<Record> batch;
      batch.swap(pending);
      guard.unlock();
      WriteBatch(batch);
      guard.lock();
    }
    std::list<Record> rest;
    rest.swap(pending);
    guard.unlock();
    WriteBatch(rest);
  }
};

CTrafficLog::CTrafficLog(const std::string &name) : impl(std::make_unique<Impl>())
{
  const std::string fileName = fmt::format("{}_{}_{}.log", name, LocalTimeText(), g_logCounter.fetch_add(1));
  CPath path = GetTempDirectory();
  path.Combine(CPath(Utf8ToWideString(fileName.c_str())));
  impl->path = WideToUtf8String(path.GetText());
  // A file that cannot be made is not reported: the records are formatted and dropped.
  impl->stream = OpenOwnLog(impl->path);
  if (!impl->stream)
    impl->path.clear();
  impl->writer = std::thread([this] { impl->Run(); });
}

CTrafficLog::~CTrafficLog()
{
  {
    std::lock_guard guard(impl->lock);
    impl->stop = true;
  }
  impl->wake.notify_all();
  impl->writer.join();
  if (impl->stream)
    fclose(impl->stream);
}

void CTrafficLog::Write(const char *tag, const uint8_t *data, size_t length)
{
  if (impl->stop)
    return;
  Record record{std::vector<uint8_t>(data, data + length), tag, 0};
  bool wasEmpty = false;
  {
    std::lock_guard guard(impl->lock);
    record.time = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
    wasEmpty = impl->pending.empty();
    impl->pending.push_back(std::move(record));
  }
  // A list that was not empty has its wake-up on the way already.
  if (wasEmpty)
    impl->wake.notify_one();
}

std::string CTrafficLog::GetPath() const
{
  return impl->path;
}

CTrafficLog *CTrafficLog::Get()
{
  return g_current.load(std::memory_order_acquire);
}

CTrafficLog *CTrafficLog::MakeOnce(const std::string &name)
{
  std::call_once(g_logOnce, [&name] {
    g_log = std::make_unique<CTrafficLog>(name);
    g_current.store(g_log.get(), std::memory_order_release);
  });
  return Get();
}

} // namespace aur::gw

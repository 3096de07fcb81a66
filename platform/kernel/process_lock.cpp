#include "process_lock.h"

#include "private_folder.h"
#include "sync_objects.h"
#include "utf.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace aur::platform {

namespace {

constexpr char kHeld = '1';
constexpr char kFree = '0';
constexpr size_t kLongestStem = 200;

int Flock(int fd, int operation)
{
  int result;
  do
    result = flock(fd, operation);
  while (result < 0 && errno == EINTR);
  return result;
}

uint64_t Fnv1a(std::string_view text, uint64_t hash)
{
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

int OpenLockFile(int folder, const std::string &name)
{
  return openat(folder, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

void WriteMarker(int fd, char marker)
{
  [[maybe_unused]] ssize_t written = pwrite(fd, &marker, 1, 0);
}

} // namespace

// Opened afresh each time, so that a folder cleaned away meanwhile is made again.
int RuntimeFolder()
{
  const int folder = OpenPrivateFolder();
  if (folder < 0)
    SetLastError(ERROR_ACCESS_DENIED);
  return folder;
}

std::string LockFileStem(const ObjectName &name)
{
  static const char kHex[] = "0123456789ABCDEF";
  const std::string utf8 = Utf16ToUtf8(name.name);
  std::string stem = name.global ? "g-" : "l-";
  for (unsigned char c : utf8) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
      stem += static_cast<char>(c);
    } else {
      stem += '%';
      stem += kHex[c >> 4];
      stem += kHex[c & 0xF];
    }
  }
  if (stem.size() > kLongestStem) {
    // Too long for a file name: keep a readable start and tell names apart by two hashes.
    size_t keep = kLongestStem / 2;
    while (keep && stem[keep - 1] == '%')
      --keep;
    if (keep >= 2 && stem[keep - 2] == '%')
      keep -= 2;
    char hash[40];
    snprintf(hash, sizeof(hash), "~%016llx%016llx",
             static_cast<unsigned long long>(Fnv1a(utf8, 0xcbf29ce484222325ULL)),
             static_cast<unsigned long long>(Fnv1a(utf8, 0x84222325cbf29ce4ULL)));
    stem = stem.substr(0, keep) + hash;
  }
  return stem;
}

std::shared_ptr<ProcessLock> ProcessLock::Open(const ObjectName &name, bool create, bool &existed)
{
  existed = false;
  int folder = RuntimeFolder();
  if (folder < 0)
    return nullptr;
  const std::string stem = LockFileStem(name);

  // Creating and opening are serialised over the folder, so that two processes cannot both
  // find that nobody has the mutex open.
  if (Flock(folder, LOCK_EX) < 0) {
    close(folder);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  int lockFd = OpenLockFile(folder, stem + ".lock");
  int openFd = lockFd >= 0 ? OpenLockFile(folder, stem + ".open") : -1;
  if (openFd < 0) {
    if (lockFd >= 0)
      close(lockFd);
    close(folder);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (Flock(openFd, LOCK_EX | LOCK_NB) == 0) {
    if (!create) {
      close(openFd);
      close(lockFd);
      close(folder);
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    // Nobody has it open: a new mutex, whatever an earlier one left behind.
    WriteMarker(lockFd, kFree);
  } else {
    existed = true;
  }
  Flock(openFd, LOCK_SH);
  // Closing the folder ends the guard.
  close(folder);
  return std::make_shared<ProcessLock>(lockFd, openFd);
}

ProcessLock::~ProcessLock()
{
  close(m_lockFd);
  if (m_openFd >= 0)
    close(m_openFd);
}

void ProcessLock::Detach(bool abandoned)
{
  Release(abandoned);
  // The ownership goes before the open mark, so nobody sees the mutex gone while it is held.
  if (m_openFd >= 0)
    close(m_openFd);
  m_openFd = -1;
  m_mutex = nullptr;
}

void ProcessLock::TakeHeld()
{
  m_held = true;
  char marker = kFree;
  if (pread(m_lockFd, &marker, 1, 0) == 1 && marker == kHeld)
    m_mutex->m_abandoned = true;
  WriteMarker(m_lockFd, kHeld);
}

bool ProcessLock::TryHold()
{
  if (m_held)
    return true;
  if (Flock(m_lockFd, LOCK_EX | LOCK_NB) == 0) {
    TakeHeld();
    return true;
  }
  if (!m_acquiring) {
    m_acquiring = true;
    try {
      std::thread(WaitForLock, shared_from_this()).detach();
    } catch (...) {
      m_acquiring = false;
    }
  }
  return false;
}

void ProcessLock::Release(bool abandoned)
{
  if (!m_held)
    return;
  WriteMarker(m_lockFd, abandoned ? kHeld : kFree);
  Flock(m_lockFd, LOCK_UN);
  m_held = false;
}

// The helper keeps the lock file open, not the mutex: the mutex lives only as long as its
// handles and waiters.
void ProcessLock::WaitForLock(std::shared_ptr<ProcessLock> self)
{
  for (;;) {
    const int result = Flock(self->m_lockFd, LOCK_EX);
    std::unique_lock<std::mutex> lock = WaitableObject::LockWaits();
    if (result < 0 || !self->m_mutex) {
      // Nobody here wants it any more.
      if (result == 0 && !self->m_held)
        Flock(self->m_lockFd, LOCK_UN);
      self->m_acquiring = false;
      return;
    }
    if (!self->m_held) {
      // A release on another thread may have dropped the lock since flock returned, and the
      // lock belongs to every thread here; make sure it is still ours.
      if (Flock(self->m_lockFd, LOCK_EX | LOCK_NB) < 0)
        continue;
      self->TakeHeld();
    }
    self->m_acquiring = false;
    MutexObject &mutex = *self->m_mutex;
    mutex.Changed();
    mutex.ReleaseProcessLockWhenFree();
    return;
  }
}

} // namespace aur::platform

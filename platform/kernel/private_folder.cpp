#include "private_folder.h"

#include "user_folders.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace aur::platform {

namespace {

// Stand-ins for /tmp/aurik-<uid> tried when it and the cache folder are out of reach.
constexpr int kNumberedFolders = 16;

int OpenFolder(const std::string &path)
{
  return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// A chain of folders below the user's own base folder, each made private when missing.
int OpenChain(const std::string &base, std::initializer_list<std::string> names)
{
  if (base.empty() || base[0] != '/')
    return -1;
  if (mkdir(base.c_str(), 0700) < 0 && errno != EEXIST)
    return -1;
  // The base itself may be a link the user set up (a cache folder elsewhere).
  int fd = OpenFolder(base);
  for (const std::string &name : names) {
    if (fd < 0)
      return -1;
    const int next = OpenPrivateSubfolder(fd, name);
    close(fd);
    fd = next;
  }
  return fd;
}

std::string HostName()
{
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
    return "localhost";
  std::string text;
  for (const char *c = name; *c; ++c)
    text += *c == '/' ? '_' : *c;
  return text;
}

} // namespace

bool IsPrivateFolder(int fd)
{
  struct stat info
  {
  };
  return fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
         (info.st_mode & 077) == 0;
}

int OpenPrivateSubfolder(int parent, const std::string &name)
{
  if (mkdirat(parent, name.c_str(), 0700) < 0 && errno != EEXIST)
    return -1;
  const int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return -1;
  struct stat info
  {
  };
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
      (info.st_mode & 077) != 0 && (info.st_mode & 022) == 0) {
    // Ours, only readable by others (a wide umask when it was made): nothing can have been
    // put in it by anyone else, so it is closed and kept.
    fchmod(fd, 0700);
  }
  if (!IsPrivateFolder(fd)) {
    close(fd);
    errno = EACCES;
    return -1;
  }
  return fd;
}

int OpenPrivateFolder(std::string *path)
{
  const std::string aurik = "aurik";
  const std::string uid = std::to_string(geteuid());
  auto found = [&](int fd, std::string where) {
    if (path)
      *path = std::move(where);
    return fd;
  };

  const char *runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    const int parent = OpenFolder(runtime);
    if (parent >= 0) {
      const int fd = IsPrivateFolder(parent) ? OpenPrivateSubfolder(parent, aurik) : -1;
      close(parent);
      if (fd >= 0)
        return found(fd, std::string(runtime) + "/" + aurik);
    }
  }

  // /tmp is sticky: once made here, nobody else can move the folder away.
  const int tmp = OpenFolder("/tmp");
  if (tmp >= 0) {
    const int fd = OpenPrivateSubfolder(tmp, "aurik-" + uid);
    if (fd >= 0) {
      close(tmp);
      return found(fd, "/tmp/aurik-" + uid);
    }
  }

  // Someone else holds that name. The cache folder may be shared by several computers, so
  // each has a folder of its own there.
  const std::string cache = CacheHomeFolder();
  const std::string host = "runtime-" + HostName();
  if (const int fd = OpenChain(cache, {aurik, host}); fd >= 0) {
    if (tmp >= 0)
      close(tmp);
    return found(fd, cache + "/" + aurik + "/" + host);
  }

  int fd = -1;
  std::string where;
  for (int n = 1; tmp >= 0 && fd < 0 && n <= kNumberedFolders; ++n) {
    where = "aurik-" + uid + "." + std::to_string(n);
    fd = OpenPrivateSubfolder(tmp, where);
  }
  const int error = errno;
  if (tmp >= 0)
    close(tmp);
  if (fd < 0) {
    errno = error ? error : EACCES;
    return -1;
  }
  return found(fd, "/tmp/" + where);
}

} // namespace aur::platform

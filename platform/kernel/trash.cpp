#include "trash.h"

#include "errhandlingapi.h"
#include "file_errors.h"
#include "posix_path.h"
#include "user_folders.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace aur::platform {

namespace {

constexpr size_t kNameMax = 255;
constexpr std::string_view kInfoSuffix = ".trashinfo";

std::string ParentOf(const std::string &path)
{
  const size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// mkdir -p with the mode the trash wants for folders it makes.
bool MakeFolders(const std::string &path)
{
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode))
      return true;
    errno = ENOTDIR;
    return false;
  }
  if (path != "/" && !MakeFolders(ParentOf(path)))
    return false;
  return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// The highest folder above path on path's own file system.
std::string MountTop(const std::string &path, dev_t device)
{
  std::string top = ParentOf(path);
  while (top != "/") {
    const std::string parent = ParentOf(top);
    struct stat st;
    if (::stat(parent.c_str(), &st) != 0 || st.st_dev != device)
      break;
    top = parent;
  }
  return top;
}

// Keeps a name short enough for its ".trashinfo" record, cutting at a UTF-8 character boundary.
std::string FitName(std::string name, size_t room)
{
  if (name.size() <= room)
    return name;
  size_t cut = room;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
    --cut;
  return name.substr(0, cut);
}

std::string CandidateName(const std::string &base, unsigned number)
{
  const size_t room = kNameMax - kInfoSuffix.size() - 12;
  if (number == 1)
    return FitName(base, room);
  // The number goes before the extension, so that "log.asc" becomes "log.2.asc".
  size_t dot = base.rfind('.');
  if (dot == 0 || dot == std::string::npos)
    dot = base.size();
  const std::string extension = base.substr(dot);
  const std::string stem =
      FitName(base.substr(0, dot), room > extension.size() ? room - extension.size() : 1);
  return stem + "." + std::to_string(number) + FitName(extension, room);
}

std::string DeletionDate()
{
  const std::time_t now = std::time(nullptr);
  struct tm local;
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

bool WriteAll(int fd, const std::string &text)
{
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

} // namespace

DWORD MoveToTrash(const std::string &path)
{
  if (path.empty() || path[0] != '/')
    return ERROR_INVALID_PARAMETER;
  std::string item = path;
  while (item.size() > 1 && item.back() == '/')
    item.pop_back();
  if (item == "/")
    return ERROR_ACCESS_DENIED;
  struct stat st;
  if (::lstat(item.c_str(), &st) != 0)
    return Win32ErrorFromFileErrno(errno);

  std::string trash = DataHomeFolder() + "/Trash";
  std::string recorded = item;
  struct stat home;
  if (!MakeFolders(trash) || ::stat(trash.c_str(), &home) != 0)
    return Win32ErrorFromFileErrno(errno);
  if (home.st_dev != st.st_dev) {
    // A move cannot cross file systems: such an item goes to the trash of its own, where its
    // record names it relative to the top of that file system.
    const std::string top = MountTop(item, st.st_dev);
    trash = (top == "/" ? std::string() : top) + "/.Trash-" + std::to_string(::getuid());
    recorded = item.substr(top == "/" ? 1 : top.size() + 1);
  }
  const std::string files = trash + "/files";
  const std::string info = trash + "/info";
  if (!MakeFolders(files) || !MakeFolders(info))
    return Win32ErrorFromFileErrno(errno);

  const std::string base = item.substr(item.rfind('/') + 1);
  const std::string record =
      "[Trash Info]\nPath=" + PercentEncodePath(recorded) + "\nDeletionDate=" + DeletionDate() + "\n";
  for (unsigned number = 1; number < 100000; ++number) {
    const std::string name = CandidateName(base, number);
    const std::string infoPath = info + "/" + name + std::string(kInfoSuffix);
    const std::string target = files + "/" + name;
    // The record is made first and exclusively: it reserves the name against other trashers.
    const int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST)
        continue;
      return Win32ErrorFromFileErrno(errno);
    }
    struct stat existing;
    if (::lstat(target.c_str(), &existing) == 0) {
      ::close(fd);
      ::unlink(infoPath.c_str());
      continue;
    }
    bool ok = WriteAll(fd, record);
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
      ok = false;
      error = errno;
    }
    if (ok && ::rename(item.c_str(), target.c_str()) == 0)
      return ERROR_SUCCESS;
    if (ok)
      error = errno;
    ::unlink(infoPath.c_str());
    return Win32ErrorFromFileErrno(error != 0 ? error : EIO);
  }
  return ERROR_FILE_EXISTS;
}

} // namespace aur::platform

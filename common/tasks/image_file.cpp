#include "tasks/image_file.h"

#include "framework/text.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace aur::tasks {

ImageRead ReadImageFile(const wchar_t *path, size_t maxBytes, std::vector<uint8_t> &bytes)
{
  bytes.clear();
  if (path == nullptr || *path == L'\0')
    return ImageRead::CannotOpen;
  const std::string name = aur::WideToUtf8String(path);
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return ImageRead::CannotOpen;
  struct stat st
  {
  };
  ImageRead result = ImageRead::Read;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    result = ImageRead::CannotOpen;
  else if (static_cast<uint64_t>(st.st_size) > maxBytes)
    result = ImageRead::TooLarge;
  if (result == ImageRead::Read) {
    // One byte more than the size tells a file that grew while it was read.
    bytes.resize(static_cast<size_t>(st.st_size) + 1);
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (got < 0 && errno == EINTR)
        continue;
      if (got < 0) {
        result = ImageRead::CannotReadAll;
        break;
      }
      if (got == 0)
        break;
      done += static_cast<size_t>(got);
    }
    if (result == ImageRead::Read && done != static_cast<size_t>(st.st_size))
      result = ImageRead::CannotReadAll;
    bytes.resize(done);
  }
  ::close(fd);
  if (result != ImageRead::Read)
    bytes.clear();
  return result;
}

} // namespace aur::tasks

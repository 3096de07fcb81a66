// ostrel-refsync-image <three-modes|start-only|dense|oversize|empty> <file>: writes one of the test
// images, for trying the program against the simulator by hand.
#include "apps/ostrel/exe/tests/refsync_images.h"

#include <cstdio>
#include <fstream>
#include <string>

// Builds the chosen image in memory, writes it to a ".part" file beside the target and renames
// that onto the requested path, so the target name gets the new content only after the whole image
// was written. It exits with 2 for a bad command line and 1 for a failed write or rename.
int main(int argc, char **argv)
{
  if (argc != 3) {
    std::fprintf(stderr,
                 "usage: ostrel-refsync-image <three-modes|start-only|dense|oversize|empty> <file>\n");
    return 2;
  }
  const std::string kind = argv[1];
  // Stays empty for "empty": no branch fills it, the last one only turns away unknown names, and a
  // file of zero bytes is written.
  std::vector<uint8_t> image;
  if (kind == "three-modes")
    image = ostreltest::ThreeModes();
  else if (kind == "start-only")
    image = ostreltest::StartOnly();
  else if (kind == "dense")
    image = ostreltest::Dense();
  else if (kind == "oversize")
    image.assign(aur::test::CSimOstrel::kFlashSize + 1, 0x11);
  else if (kind != "empty") {
    std::fprintf(stderr, "ostrel-refsync-image: unknown image %s\n", argv[1]);
    return 2;
  }
  const std::string path = argv[2];
  const std::string partial = path + ".part";
  {
    // The inner scope ends before the rename, so the stream is closed by then.
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!out.flush()) {
      std::fprintf(stderr, "ostrel-refsync-image: cannot write %s\n", partial.c_str());
      std::remove(partial.c_str());
      return 1;
    }
  }
  if (std::rename(partial.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "ostrel-refsync-image: cannot write %s\n", path.c_str());
    std::remove(partial.c_str());
    return 1;
  }
  return 0;
}

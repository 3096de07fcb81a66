#include <gtest/gtest.h>

#include <filesystem>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>

namespace {

// Tests must never touch the user's real registry, settings or trash: each test process gets
// fresh folders of its own, which the child processes it starts inherit (AUR_TEST_SCRATCH is
// set then). Returns the folder made, or an empty text in a child.
std::string UseScratchFolders()
{
  if (getenv("AUR_TEST_SCRATCH"))
    return {};
  const char *tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/aur-test-XXXXXX";
  char *dir = mkdtemp(pattern.data());
  if (!dir) {
    perror("mkdtemp");
    return {};
  }
  const std::string root = dir;
  setenv("AUR_TEST_SCRATCH", root.c_str(), 1);
  setenv("AUR_REGISTRY_DIR", root.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  // Named mutexes and the class sockets of local servers live in the runtime folder: a test
  // process's own, so that tests running side by side never reach each other's.
  const std::string runtime = root + "/runtime";
  if (mkdir(runtime.c_str(), 0700) == 0)
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  return root;
}

} // namespace

int main(int argc, char **argv)
{
  setenv("AUR_HEADLESS", "1", 0);
  setenv("AUR_SOURCE_DIR", AUR_SOURCE_DIR, 0);
  setenv("AUR_BINARY_DIR", AUR_BINARY_DIR, 0);
  const std::string scratch = UseScratchFolders();
  testing::InitGoogleTest(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  if (!scratch.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
  }
  return rc;
}

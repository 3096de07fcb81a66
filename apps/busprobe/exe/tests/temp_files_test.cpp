// The temporary files noted for removal go when the process is told to end by a signal, and
// the process still ends by that signal; a file no longer noted stays.
#include "apps/busprobe/exe/temp_files.h"
#include "framework/text.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(TempFiles, ATerminatingSignalRemovesTheNotedFilesAndStillEndsTheProcess)
{
  const fs::path folder = fs::temp_directory_path() / ("busprobe_signal_" + std::to_string(getpid()));
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path log = folder / "busprobe_1.asc", archive = folder / "capAAAAAA.zip",
                   kept = folder / "kept.asc";
    for (const fs::path &path : {log, archive, kept})
      std::ofstream(path) << "x";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const bool noted = BP::exe::RemoveAtSignal(aur::Utf8ToWide(log.string())) &&
                         BP::exe::RemoveAtSignal(aur::Utf8ToWide(archive.string())) &&
                         BP::exe::RemoveAtSignal(aur::Utf8ToWide(kept.string()));
      BP::exe::Forget(aur::Utf8ToWide(kept.string()));
      if (noted)
        raise(signal);
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(signal, WTERMSIG(status));
    EXPECT_FALSE(fs::exists(log));
    EXPECT_FALSE(fs::exists(archive));
    EXPECT_TRUE(fs::exists(kept)) << "a file forgotten again is left";
  }
  fs::remove_all(folder);
}

} // namespace

// Reads an ".asc" file back with other programs' readers: python-can's ASCReader (Debian's
// python3-can) and can-utils' asc2log, each giving the frames it found.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace aur::test {

struct ReadFrame
{
  uint32_t id = 0;
  bool extended = false;
  bool remote = false;
  uint32_t length = 0;
  std::vector<uint8_t> data;
  // Microseconds as the reader gives them (python-can: the file's time; asc2log: its own base).
  int64_t time = 0;
  uint32_t channel = 0;
};

struct ReaderResult
{
  bool ran = false;
  std::string problem;
  std::vector<ReadFrame> frames;
};

// The times as written (python-can's relative time stamps).
ReaderResult ReadWithPythonCan(const std::string &path);
ReaderResult ReadWithAsc2Log(const std::string &path);

// An empty folder of the running test case under the test's scratch folder.
std::filesystem::path FreshTestFolder(const char *area);

// The file's bytes, and its lines split at CR LF.
std::string ReadFileBytes(const std::string &path);
std::vector<std::string> SplitCrLf(const std::string &text);

} // namespace aur::test

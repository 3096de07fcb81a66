/*
 * Runs each outside reader as a child process and parses its printed lines into ReadFrame records,
 * so that a test can check a log without the program's own code. The result's ran is false unless
 * the child exits with 0, and problem holds its error output either way. The other functions
 * prepare a test's folder and take a file apart.
 */
#include "asc_readers.h"

#include "tests/support/child_process.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace aur::test {

namespace {

// Prints seven fields per frame. Empty data becomes '-', because extraction with >> skips white
// space and would otherwise take the next line's time as this frame's data.
constexpr const char *kPythonReader = R"(
import sys, can
with can.ASCReader(sys.argv[1]) as reader:
    for m in reader:
        print(round(m.timestamp * 1000000), int(m.is_extended_id), int(m.is_remote_frame),
              m.arbitration_id, m.dlc, m.channel, m.data.hex() or '-')
)";

// Two digits make a byte, so "0A1F" gives 10 and 31; an odd last digit is dropped.
std::vector<uint8_t> Bytes(const std::string &hex)
{
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

} // namespace

ReaderResult ReadWithPythonCan(const std::string &path)
{
  ReaderResult result;
  const ChildResult child = RunChild({PythonPath(), "-c", kPythonReader, path});
  result.ran = child.exitCode == 0;
  result.problem = child.err;
  std::istringstream lines(child.out);
  std::string hex;
  ReadFrame f;
  int extended = 0;
  int remote = 0;
  while (lines >> f.time >> extended >> remote >> f.id >> f.length >> f.channel >> hex) {
    f.extended = extended != 0;
    f.remote = remote != 0;
    f.data = hex == "-" ? std::vector<uint8_t>{} : Bytes(hex);
    result.frames.push_back(f);
  }
  return result;
}

// asc2log writes candump's log form: "(seconds.micros) canN ID#DATA", an extended id having
// eight digits; a remote request is "ID#R" with the length asked for after the R unless 0.
ReaderResult ReadWithAsc2Log(const std::string &path)
{
  ReaderResult result;
  const ChildResult child = RunChild({"/usr/bin/asc2log", "-I", path});
  result.ran = child.exitCode == 0;
  result.problem = child.err;
  std::istringstream lines(child.out);
  std::string line;
  while (std::getline(lines, line)) {
    ReadFrame f;
    unsigned long long seconds = 0, micros = 0;
    char device[32] = {};
    char frame[64] = {};
    // The widths 31 and 63 leave room for the closing null in the two buffers. A line without all
    // four fields is skipped.
    if (std::sscanf(line.c_str(), "(%llu.%llu) %31s %63s", &seconds, &micros, device, frame) != 4)
      continue;
    const std::string text(frame);
    const size_t hash = text.find('#');
    if (hash == std::string::npos)
      continue;
    // Relies on six digits after the point: "(12.000345)" gives 12000345.
    f.time = static_cast<int64_t>(seconds * 1000000 + micros);
    f.extended = hash == 8;
    f.id = static_cast<uint32_t>(std::stoul(text.substr(0, hash), nullptr, 16));
    const std::string payload = text.substr(hash + 1);
    f.remote = !payload.empty() && payload[0] == 'R';
    if (f.remote) {
      f.length = payload.size() > 1 ? static_cast<uint32_t>(std::stoul(payload.substr(1))) : 0;
    } else {
      f.data = Bytes(payload);
      f.length = static_cast<uint32_t>(f.data.size());
    }
    const std::string dev(device);
    // The number follows the three letters of "can", so "can1" gives 1.
    f.channel = dev.size() > 3 ? static_cast<uint32_t>(std::stoul(dev.substr(3))) : 0;
    result.frames.push_back(f);
  }
  return result;
}

// Removes what an earlier run left but does not create the folder. It needs a running test, whose
// name it uses.
std::filesystem::path FreshTestFolder(const char *area)
{
  const char *scratch = std::getenv("AUR_TEST_SCRATCH");
  const std::filesystem::path folder = std::filesystem::path(scratch ? scratch : "/tmp") / area /
                                       testing::UnitTest::GetInstance()->current_test_info()->name();
  std::filesystem::remove_all(folder);
  return folder;
}

// A file that cannot be opened gives an empty string.
std::string ReadFileBytes(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A closing CR LF adds no empty line: "a\r\nb\r\n" gives "a" and "b". Text after the last CR LF
// still counts as a line.
std::vector<std::string> SplitCrLf(const std::string &text)
{
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

} // namespace aur::test

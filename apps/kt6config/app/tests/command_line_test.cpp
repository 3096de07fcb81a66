// kt6config's command line through TCLAP, and the calibration password against a stored hash.
#include "apps/kt6config/app/command_line.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using KT6::CommandLine;
using Outcome = CommandLine::Outcome;

// Written as hex this is 1032547698badcfe, the salt that appears in the hand-made stored values
// further down.
const std::vector<unsigned char> kSalt{0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};

struct Case
{
  std::vector<std::string> arguments;
  Outcome outcome;
  // Not compared for Exit rows. Error rows expect 0, not the −1 that a fresh CommandLine holds.
  int baseIndex;
  // A null here demands an empty error text, and a null outputPart demands that nothing was
  // printed.
  const char *errorPart;  // in the error text, when there is one
  const char *outputPart; // in what went to the output stream
};

TEST(KT6CommandLine, OptionsGiveTheirOutcomeAndBaseIndex)
{
  const Case cases[] = {
      {{}, Outcome::Run, -1, nullptr, nullptr},
      {{"-b", "2"}, Outcome::Run, 2, nullptr, nullptr},
      {{"--base", "2"}, Outcome::Run, 2, nullptr, nullptr},
      {{"-b", "0"}, Outcome::Run, 0, nullptr, nullptr},
      {{"-b", "4"}, Outcome::Error, 0, "constraint", nullptr},
      {{"-b", "x"}, Outcome::Error, 0, "-b", nullptr},
      {{"-p"}, Outcome::Error, 0, "-p", nullptr},
      {{"--colour"}, Outcome::Error, 0, "colour", nullptr},
      {{"--help"}, Outcome::Exit, -1, nullptr, "Base CAN Address"},
      {{"--version"}, Outcome::Exit, -1, nullptr, "1.2.3.4"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> arguments{"/opt/aurik/kt6config"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    std::ostringstream out;
    // The stored hash is empty, so calibration has to stay false in each row.
    const CommandLine line = KT6::ParseCommandLine(arguments, "KT6 Configuration", "1.2.3.4", "", out);
    const std::string shown = testing::PrintToString(c.arguments);
    EXPECT_EQ(line.outcome, c.outcome) << shown;
    if (c.outcome != Outcome::Exit) {
      EXPECT_EQ(line.baseIndex, c.baseIndex) << shown;
    }
    EXPECT_FALSE(line.calibration) << shown;
    if (c.errorPart)
      EXPECT_NE(line.error.find(c.errorPart), std::string::npos) << shown << ": " << line.error;
    else
      EXPECT_TRUE(line.error.empty()) << shown << ": " << line.error;
    if (c.outputPart)
      EXPECT_NE(out.str().find(c.outputPart), std::string::npos) << shown << ": " << out.str();
    else
      EXPECT_TRUE(out.str().empty()) << shown << ": " << out.str();
  }
}

// The near misses differ in case, by one character more and by one less, and the last is empty. A
// wrong password is not an argument error: the outcome stays Run and only the flag tells.
TEST(KT6CommandLine, OnlyTheExactPasswordSetsTheCalibrationFlag)
{
  // 1000 iterations instead of the default 100000 make each of the five checks cheaper; the count
  // travels in the stored form, so the check uses the same one.
  const std::string stored = KT6::HashPassword("Secret-1", kSalt, 1000);
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(stored.find("Secret"), std::string::npos);
  const std::pair<const char *, bool> cases[] = {
      {"Secret-1", true}, {"secret-1", false}, {"Secret-12", false}, {"Secret-", false}, {"", false}};
  for (const auto &[password, expected] : cases) {
    std::ostringstream out;
    const CommandLine line =
        KT6::ParseCommandLine({"kt6config", "-p", password}, "KT6 Configuration", "1", stored, out);
    EXPECT_EQ(line.outcome, Outcome::Run) << password;
    EXPECT_EQ(line.calibration, expected) << password;
  }
}

// The rows cover an empty value, one without fields, an empty salt, another algorithm name, a
// count that is no number, a hash that is not hex and a hash one byte short. The undamaged value
// is checked last, which shows that the refusals come from the damage and not from the password.
TEST(KT6CommandLine, NoOrAMalformedStoredHashNeverMatches)
{
  const std::string good = KT6::HashPassword("pw", kSalt, 10);
  const std::string stored[] = {"",
                                "pw",
                                "pbkdf2-sha256$10$$" + good.substr(good.rfind('$') + 1),
                                "pbkdf2-sha1$10$1032547698badcfe$" + good.substr(good.rfind('$') + 1),
                                "pbkdf2-sha256$x$1032547698badcfe$00",
                                "pbkdf2-sha256$10$1032547698badcfe$zz",
                                good.substr(0, good.size() - 2)};
  for (const std::string &s : stored)
    EXPECT_FALSE(KT6::VerifyPassword("pw", s)) << s;
  EXPECT_TRUE(KT6::VerifyPassword("pw", good));
}

// The store file as an administrator may leave it, and as another user could make it.
TEST(KT6CommandLine, TheStoredHashIsReadOnlyFromAPrivateFile)
{
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time apart; whatever an earlier run left
  // under the same name is removed first.
  const fs::path dir = fs::temp_directory_path() / ("kt6-store-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string good = KT6::HashPassword("pw", kSalt, 10);
  struct StoreCase
  {
    const char *name;
    mode_t mode; // 0: see kind
    const char *kind;
    bool read;
    bool problem;
  };
  // Group access is split: 0640 is accepted because a group may read, 0620 refused because it may
  // write. An absent file gives an empty result but no problem, since a machine without a
  // calibration password is a normal case.
  const StoreCase cases[] = {
      {"owner only", 0600, "file", true, false},
      {"owner and group read", 0640, "file", true, false},
      {"read by everyone", 0644, "file", false, true},
      {"written by the group", 0620, "file", false, true},
      {"written by everyone", 0602, "file", false, true},
      {"absent", 0, "none", false, false},
      {"a FIFO", 0600, "fifo", false, true},
      {"a link to a private file", 0600, "link", false, true},
  };
  for (const StoreCase &c : cases) {
    const fs::path path = dir / c.name;
    const std::string kind = c.kind;
    if (kind == "file" || kind == "link") {
      const fs::path file = kind == "link" ? dir / (std::string(c.name) + ".target") : path;
      // The line break is written on purpose: the result is compared with the hash alone, so
      // trailing white space must have been dropped.
      std::ofstream(file) << good << "\n";
      // The mode is set explicitly because the one given at creation depends on the umask. For the
      // link the target is a private 0600 file, leaving the link itself as the only ground for
      // refusal.
      ASSERT_EQ(0, chmod(file.c_str(), c.mode));
      if (kind == "link")
        fs::create_symlink(file, path);
    } else if (kind == "fifo") {
      // Nothing ever writes to this FIFO, so a reader that waited for a writer would hang the test
      // here.
      ASSERT_EQ(0, mkfifo(path.c_str(), c.mode));
    }
    std::string problem;
    const std::string stored = KT6::ReadStoredPasswordHash(path.string(), &problem);
    EXPECT_EQ(stored, c.read ? good : "") << c.name;
    EXPECT_EQ(!problem.empty(), c.problem) << c.name << ": " << problem;
  }
  fs::remove_all(dir);
}

// The block is split before "2" because \0 followed by that digit would be read as one octal
// escape. The value is given in three ways: after -p, after --password, and joined to -p by a
// space in one argument.
TEST(KT6CommandLine, ThePasswordIsWipedFromTheArgumentMemory)
{
  // One block, as the kernel lays the arguments out.
  char block[] = "kt6config\0-b\0"
                 "2\0-p\0Secret-1\0--password\0Other\0-p Joined\0-px\0";
  std::vector<char *> argv;
  // Steps from one terminator to the next, which yields nine arguments. The −1 leaves out the
  // extra null that ends the literal.
  for (char *p = block; p < block + sizeof block - 1; p += std::strlen(p) + 1)
    argv.push_back(p);
  KT6::ConcealPasswordArguments(static_cast<int>(argv.size()), argv.data());
  // Built with an explicit length, so the search covers the whole block and does not stop at the
  // first null.
  const std::string after(block, sizeof block - 1);
  for (const char *secret : {"Secret-1", "Other", "Joined"})
    EXPECT_EQ(after.find(secret), std::string::npos) << secret;
  // Everything else stays as it was, in its place.
  EXPECT_STREQ(argv[0], "kt6config");
  EXPECT_STREQ(argv[1], "-b");
  EXPECT_STREQ(argv[2], "2");
  EXPECT_STREQ(argv[3], "-p");
  EXPECT_STREQ(argv[5], "--password");
  // The joined value is overwritten with null from its first character, so the string now ends
  // after the space.
  EXPECT_STREQ(argv[7], "-p ");
  // An option that merely begins with -p but has no space after it is left alone.
  EXPECT_STREQ(argv[8], "-px");
  EXPECT_EQ(after.size(), sizeof block - 1);
}

} // namespace

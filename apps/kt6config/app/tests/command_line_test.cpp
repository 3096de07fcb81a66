// kt6config's command line through TCLAP, and the calibration password against a stored hash.
#include "apps/kt6config/app/command_line.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

using KT6::CommandLine;
using Outcome = CommandLine::Outcome;

const std::vector<unsigned char> kSalt{0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};

struct Case
{
  std::vector<std::string> arguments;
  Outcome outcome;
  int baseIndex;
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
    const CommandLine line = KT6::ParseCommandLine(arguments, "KT6 Configuration", "1.2.3.4", "", out);
    const std::string shown = testing::PrintToString(c.arguments);
    EXPECT_EQ(line.outcome, c.outcome) << shown;
    if (c.outcome != Outcome::Exit)
      EXPECT_EQ(line.baseIndex, c.baseIndex) << shown;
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

TEST(KT6CommandLine, OnlyTheExactPasswordSetsTheCalibrationFlag)
{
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

} // namespace

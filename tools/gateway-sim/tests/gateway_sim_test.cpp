// The simulator program as a user runs it: line commands on its input, one answer a line.
#include "tests/support/child_process.h"
#include "tests/support/sim_process.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A final newline adds no empty entry, so "a\nb\n" gives two lines and empty text gives none. That
// lets the tests compare the vector's size with the number of answers they expect.
std::vector<std::string> Lines(const std::string &text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The whole session is handed over as the child's input, and exit code 0 shows that the program
// ends by itself once that input runs out. The nine commands give nine answers after one "ready"
// line.
TEST(GatewaySim, AnswersEachCommandAndStopsWhenItsInputCloses)
{
  const auto run = aur::test::RunChild({aur::test::GatewaySimPath(), "::1", "0"},
                                       "place vrd 1234\n"
                                       "dump 1234 7 0 6\n"
                                       "fault 1234 refuse-stay on\n"
                                       "fault 1234 no-such-fault on\n"
                                       "log 1234\n"
                                       "place toaster 1\n"
                                       "remove 1234\n"
                                       "remove 1234\n"
                                       "frobnicate\n",
                                       std::chrono::seconds(20));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  // A fatal check, because the lines below index lines[0] and start a range at begin() + 1.
  ASSERT_EQ(lines.size(), 10u) << run.out;
  // rfind with start position 0 can match only at the beginning, so this is a prefix test. "ready
  // " is six characters long, which is why the number is read from offset 6. The program was
  // started with port 0, yet must report a port that is not 0.
  EXPECT_EQ(lines[0].rfind("ready ", 0), 0u);
  EXPECT_NE(std::atoi(lines[0].c_str() + 6), 0) << "the port it was given";
  // Answers stand in command order. Six bytes are dumped as twelve hex digits with no separators,
  // and the second "remove 1234" fails because the first one has already taken the device away.
  const std::vector<std::string> expected{"ok",
                                          "01000001E255",
                                          "ok",
                                          "error: unknown fault",
                                          "-",
                                          "error: unknown device kind toaster",
                                          "ok",
                                          "error: no such device",
                                          "error: unknown command"};
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), expected);
}

// Words that are no numbers, or too large for what they name, are refused rather than read as
// another number; a dump answers a line even where the device has no memory.
TEST(GatewaySim, RefusesBadNumbersAndAnswersEveryDump)
{
  // The numbers are chosen to catch silent conversions. 66770 is 65536 + 1234, so cutting it to 16
  // bits would remove the device placed as 0x04D2, which is 1234. Likewise 256 would become space
  // 0 in a byte, 0x7FFFFFFF plus 4 passes the signed 32-bit range, and "1234abc" would pass as
  // 1234 if reading stopped at the first letter.
  const auto run = aur::test::RunChild({aur::test::GatewaySimPath(), "::1", "0"},
                                       "place vrd 70000\n"
                                       "place vrd 12x\n"
                                       "place vrd -1\n"
                                       "place vrd 0x04D2\n"
                                       "dump 1234 7 0 0\n"
                                       "dump 1234 9 0 4\n"
                                       "dump 1234 7 0x7FFFFFFF 4\n"
                                       "dump 1234 256 0 4\n"
                                       "dump 1234 7 0 many\n"
                                       "remove 66770\n"
                                       "log 1234abc\n"
                                       "produce 010x\n"
                                       "remove 1234\n",
                                       std::chrono::seconds(20));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  // Thirteen commands and the "ready" line. A dump of length 0 counts too: it answers "-", so a
  // client that reads one line for each command stays in step.
  ASSERT_EQ(lines.size(), 14u) << run.out;
  const std::string badSerial = "error: a serial number is a number from 0 to 65535, not ";
  const std::string badDump = "error: dump takes a space (0 to 255), an address and a length";
  // The closing "ok" belongs to the last "remove 1234". It shows that the device outlived the
  // refused "remove 66770".
  const std::vector<std::string> expected{badSerial + "70000",
                                          badSerial + "12x",
                                          badSerial + "-1",
                                          "ok",
                                          "-",
                                          "error: no memory there",
                                          "error: no memory there",
                                          badDump,
                                          badDump,
                                          badSerial + "66770",
                                          badSerial + "1234abc",
                                          "error: produce takes a count of 1 to 100000000 and a rate up to "
                                          "10000000 a second",
                                          "ok"};
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), expected);
}

// Two runs are compared: without "--small ostrel" the ostrel commands are refused, and with it
// they act on the device. The flash image is a temporary file which the child process opens by its
// path.
TEST(GatewaySim, TheOstrelCommandsSetTheDeviceAndReadItsFlashBack)
{
  const std::string image = ::testing::TempDir() + "gateway-sim-flash.bin";
  {
    // The enclosing block closes the stream, and so flushes the three bytes to disk, before a
    // child process reads the file. Binary mode keeps the bytes as they are on any platform.
    std::ofstream out(image, std::ios::binary);
    out << std::string("\x12\xFF\x34", 3);
  }
  // Nothing here creates this file; it serves the failing "ostrel flash" command below.
  const std::string missing = ::testing::TempDir() + "gateway-sim-no-such-file.bin";
  const auto run = aur::test::RunChild({aur::test::GatewaySimPath(), "::1", "0"}, "ostrel version 10\n",
                                       std::chrono::seconds(20));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Lines(run.out).at(1), "error: no ostrel device (--small ostrel)");

  const auto ostrel = aur::test::RunChild({aur::test::GatewaySimPath(), "--small", "ostrel", "::1", "0"},
                                          "ostrel flash " + image +
                                              "\n"
                                              "ostrel dump 0 4\n"
                                              "ostrel dump 0x7FFFF 2\n"
                                              "ostrel flash " +
                                              missing +
                                              "\n"
                                              "ostrel dump 0 4\n"
                                              "ostrel status 1 2 3 4 5 6\n"
                                              "ostrel status 256 2 3 4 5 6 7\n"
                                              "ostrel status 1 2 0x1234 4 5 6 7\n"
                                              "ostrel copyright " +
                                              std::string(256, 'c') +
                                              "\n"
                                              "ostrel copyright  Copyright (C) Aurik  2026\n"
                                              "ostrel silent maybe\n"
                                              "ostrel refuse-erase on\n"
                                              "ostrel erases\n"
                                              "ostrel version 0x10000\n"
                                              "ostrel version 12x\n",
                                          std::chrono::seconds(20));
  ASSERT_EQ(ostrel.exitCode, 0) << ostrel.err;
  const std::vector<std::string> lines = Lines(ostrel.out);
  // The image holds only 12 FF 34, so the fourth byte of the dump, FF, comes from beyond the
  // file's contents. The same dump after the failed load shows that an unreadable file leaves the
  // earlier flash contents in place.
  const std::vector<std::string> expected{"ok",
                                          "12FF34FF",
                                          "error: unknown ostrel command",
                                          "error: cannot read " + missing,
                                          "12FF34FF",
                                          "error: unknown ostrel command",
                                          "error: unknown ostrel command",
                                          "ok",
                                          "error: the copyright text takes at most 255 bytes",
                                          "ok",
                                          "error: unknown ostrel command",
                                          "ok",
                                          "0",
                                          "error: unknown ostrel command",
                                          "error: unknown ostrel command"};
  // Guards begin() + 1, which is undefined for an empty vector. The number of answers needs no
  // check of its own, since comparing the vectors also compares their sizes.
  ASSERT_GE(lines.size(), 1u);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), expected);
  std::remove(image.c_str());
}

// A bad address has to end the program with exit code 2 and a message on its error output, even
// though its input is empty and no port is given.
TEST(GatewaySim, RefusesAnAddressItCannotUse)
{
  const auto run =
      aur::test::RunChild({aur::test::GatewaySimPath(), "not-an-address"}, "", std::chrono::seconds(10));
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("not an IPv6 address"), std::string::npos);
}

TEST(GatewaySim, ProducesNumberedFramesAndRefusesBadCounts)
{
  // The second number is an optional rate, so "produce 10" and "produce 5 1000" are both valid.
  // The refused three are a count of zero, a count that is a word, and a rate that is above the
  // limit and also too large for 32 bits.
  const auto run =
      aur::test::RunChild({aur::test::GatewaySimPath(), "::1", "0"},
                          "produce 10\nproduce 5 1000\nproduce 0\nproduce lots\nproduce 1 99999999999\n",
                          std::chrono::seconds(20));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 6u) << run.out;
  EXPECT_EQ(lines[1], "ok");
  EXPECT_EQ(lines[2], "ok");
  // Only the "error: " prefix is compared here, so rewording these messages does not break this
  // test.
  for (int i = 3; i < 6; ++i)
    EXPECT_EQ(lines[i].rfind("error: ", 0), 0u) << lines[i];
}

} // namespace

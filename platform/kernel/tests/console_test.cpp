/*
 * Starts a helper program in several modes and judges it by its exit code and, for one mode, by
 * its output. Those modes close or replace standard streams, which would disturb the test program
 * itself.
 */
#include "tests/support/child_process.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

TEST(Console, WritesUtf8ToRedirectedStandardStreams)
{
  const aur::test::ChildResult r = aur::test::RunChild({KERNEL_CONSOLE_CHILD, "write"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "abc\xc3\xa9\xf0\x9f\x98\x80\nafter\nagain\n");
  EXPECT_EQ(r.err, "to stderr");
}

TEST(Console, BrokenPipeIsAnErrorNotASignal)
{
  EXPECT_EQ(aur::test::RunChild({KERNEL_CONSOLE_CHILD, "broken-pipe"}).exitCode, 0);
}

TEST(Console, ProcessWithoutStandardOutput)
{
  EXPECT_EQ(aur::test::RunChild({KERNEL_CONSOLE_CHILD, "no-console"}).exitCode, 0);
}

TEST(Console, BadHandles)
{
  // The 7 shows that a failing call sets the count to zero.
  DWORD written = 7;
  EXPECT_FALSE(WriteConsoleW(nullptr, L"x", 1, &written, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(written, 0u);
  const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  // An event is a valid handle, but not one that can be written to as a console.
  EXPECT_FALSE(WriteConsoleW(event, L"x", 1, &written, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(event);
}

} // namespace

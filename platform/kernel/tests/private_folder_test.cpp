// The user's private folder against another local user who took its name in /tmp first: the
// named mutexes (findery's lock, the programs' single-instance check) and the temporary folder
// still work, in a folder only the user may enter, and nothing of the other user's is used.
#include "windows.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A uid that no account has, searched from a start that differs between test processes.
uid_t UnusedUid(uid_t from)
{
  // A null result means that no account has this uid. When 5000 numbers in a row are taken the
  // answer is 0, which is root's own uid and so can never be a real result. SetUp checks for it.
  for (uid_t uid = from; uid < from + 5000; ++uid)
    if (getpwuid(uid) == nullptr)
      return uid;
  return 0;
}

std::string ToUtf8(const std::wstring &text)
{
  // Each wide character becomes one byte, which is right for ASCII only. The paths made by this
  // test are ASCII.
  return std::string(text.begin(), text.end());
}

// Runs body as the user in a child process; its exit status (0 when every check held).
template <typename Body> int AsUser(uid_t uid, const std::string &home, Body body)
{
  const pid_t child = fork();
  if (child == 0) {
    // The order matters: groups and gid can only be changed while the process is still root, so
    // setuid comes last. Leftover groups of root could open folders that the plain user may not
    // enter.
    if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)
      _exit(90);
    // Inherited settings could name folders of the account that runs the tests. Without them the
    // child has only HOME and the fixed places to go by.
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("XDG_CACHE_HOME");
    unsetenv("TMPDIR");
    setenv("HOME", home.c_str(), 1);
    // With _exit the child never returns into the test framework and does not write out buffered
    // output that it copied from its parent.
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  // 99 stands for a child ended by a signal, and 90 for one that could not change its user. The
  // bodies below use small numbers, so the causes stay apart.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

// Two unused uids play the user and the stranger. Below one temporary root lie the user's home and
// whatever else a test puts there, while m_expected names the folder in /tmp that the user would
// normally get.
class PrivateFolder : public testing::Test
{
protected:
  void SetUp() override
  {
    if (geteuid() != 0)
      GTEST_SKIP() << "needs root to act as two other local users";
    // The start lies between 61000 and 62999 depending on the process id, so that parallel runs
    // seldom share a folder in /tmp. The second search begins one higher, so the two uids differ.
    m_user = UnusedUid(61000 + static_cast<uid_t>(getpid() % 2000));
    m_other = UnusedUid(m_user + 1);
    ASSERT_NE(m_user, 0u);
    ASSERT_NE(m_other, 0u);
    std::string pattern = "/tmp/aur-private-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_root = pattern;
    // mkdtemp makes a folder that only root may enter. Both users have to pass through it to reach
    // what lies inside.
    chmod(m_root.c_str(), 0755);
    m_home = m_root + "/home";
    ASSERT_EQ(mkdir(m_home.c_str(), 0700), 0);
    ASSERT_EQ(chown(m_home.c_str(), m_user, m_user), 0);
    m_expected = "/tmp/aurik-" + std::to_string(m_user);
  }
  void TearDown() override
  {
    std::error_code ignored;
    // TearDown also runs after a skipped SetUp. The names are still empty then, and nothing is
    // removed.
    if (!m_expected.empty())
      fs::remove_all(m_expected, ignored);
    if (!m_root.empty())
      fs::remove_all(m_root, ignored);
  }

  uid_t m_user = 0, m_other = 0;
  std::string m_root, m_home, m_expected;
};

} // namespace

TEST_F(PrivateFolder, AnotherUsersFileAtTheExpectedNameIsNeverUsed)
{
  const std::string bait = m_root + "/bait";
  ASSERT_EQ(mkdir(bait.c_str(), 0777), 0);
  // The mode given to mkdir is reduced by the umask, and chmod sets it exactly. The stranger's
  // folder has to be open to everyone, so that only its ownership speaks against using it.
  chmod(bait.c_str(), 0777);
  ASSERT_EQ(chown(bait.c_str(), m_other, m_other), 0);
  struct Case
  {
    const char *what;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"an open folder of the other user's",
       [&] {
         mkdir(m_expected.c_str(), 0777);
         chmod(m_expected.c_str(), 0777);
         [[maybe_unused]] int r = chown(m_expected.c_str(), m_other, m_other);
       }},
      {"a closed folder of the other user's",
       [&] {
         mkdir(m_expected.c_str(), 0700);
         [[maybe_unused]] int r = chown(m_expected.c_str(), m_other, m_other);
       }},
      {"a link to the other user's folder",
       [&] {
         [[maybe_unused]] int r = symlink(bait.c_str(), m_expected.c_str());
         // lchown changes the owner of the link itself, where chown would follow it to the bait
         // folder.
         r = lchown(m_expected.c_str(), m_other, m_other);
       }},
      {"a file of the other user's",
       [&] {
         const int fd = open(m_expected.c_str(), O_CREAT | O_WRONLY, 0666);
         if (fd >= 0) {
           [[maybe_unused]] int r = fchown(fd, m_other, m_other);
           close(fd);
         }
       }},
  };
  for (const Case &planted : cases) {
    SCOPED_TRACE(planted.what);
    std::error_code ignored;
    fs::remove_all(m_expected, ignored);
    // The fallback folder of the round before has to go too, so that each planted case makes its
    // own.
    fs::remove_all(m_home + "/.cache", ignored);
    planted.plant();

    // One process holds a named mutex; a second one of the same user finds it taken, as the
    // single-instance checks do, and the temporary folder is the user's alone.
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t holder = fork();
    if (holder == 0) {
      // Each side closes the pipe ends it does not use. If the holder dies early, the last writing
      // end of ready closes with it, and the read in the parent returns 0 instead of blocking.
      close(ready[0]);
      close(done[1]);
      _exit(AsUser(m_user, m_home, [&] {
        HANDLE mutex = CreateMutexW(nullptr, TRUE, L"Local\\PrivateFolderTest");
        if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS)
          return 1;
        char c = 1;
        // The byte is sent only once the mutex is owned. The read then keeps the process alive,
        // and the mutex with it, until the parent has finished its checks.
        if (write(ready[1], &c, 1) != 1 || read(done[0], &c, 1) != 1)
          return 2;
        return 0;
      }));
    }
    close(ready[1]);
    close(done[0]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the first process could not take the mutex";
    EXPECT_EQ(0, AsUser(m_user, m_home,
                        [] {
                          HANDLE mutex = CreateMutexW(nullptr, TRUE, L"Local\\PrivateFolderTest");
                          return mutex && GetLastError() == ERROR_ALREADY_EXISTS ? 0 : 1;
                        }))
        << "a second process of the user must find the mutex taken";
    // An exit status carries only a small number, so the child leaves the path in a file in its
    // home, the one place here that it is sure to be able to write.
    const std::string report = m_home + "/temp-path";
    EXPECT_EQ(0, AsUser(m_user, m_home, [&] {
                WCHAR folder[MAX_PATH];
                const DWORD length = GetTempPathW(MAX_PATH, folder);
                // A length of MAX_PATH or more means that the buffer was too small and holds no
                // usable path.
                if (length == 0 || length >= MAX_PATH)
                  return 1;
                FILE *out = fopen(report.c_str(), "w");
                if (!out)
                  return 2;
                fputs(ToUtf8(std::wstring(folder, length)).c_str(), out);
                fclose(out);
                return 0;
              }));
    // This byte lets the holder leave its read and end with status 0. Sent any earlier, it would
    // free the mutex before the second process had looked.
    byte = 1;
    ASSERT_EQ(write(done[1], &byte, 1), 1);
    int status = 0;
    waitpid(holder, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(ready[0]);
    close(done[1]);

    std::string temp;
    if (FILE *in = fopen(report.c_str(), "r")) {
      char line[512] = {};
      if (fgets(line, sizeof line, in))
        temp = line;
      fclose(in);
    }
    remove(report.c_str());
    // rfind with position 0 tests for a prefix. With the expected name taken, the folder has to
    // lie below the cache in the user's home.
    EXPECT_EQ(temp.rfind(m_home + "/.cache/aurik/runtime-", 0), 0u) << temp;
    struct stat info
    {
    };
    // lstat does not follow links, so a link to a proper folder would fail the check that comes
    // next.
    ASSERT_EQ(lstat(temp.c_str(), &info), 0) << temp;
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, m_user);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::is_empty(bait)) << "nothing was put into the other user's folder";
  }
}

TEST_F(PrivateFolder, TheExpectedFolderIsMadeClosedAndOwned)
{
  // Nothing is planted this time, so the folder in /tmp can be made under its usual name. Both
  // calls run in one child, because the mutex and the temporary folder each need it.
  EXPECT_EQ(0, AsUser(m_user, m_home, [] {
              HANDLE mutex = CreateMutexW(nullptr, TRUE, L"Local\\PrivateFolderTest");
              WCHAR folder[MAX_PATH];
              return mutex && GetTempPathW(MAX_PATH, folder) ? 0 : 1;
            }));
  for (const std::string &path : {m_expected, m_expected + "/tmp"}) {
    struct stat info
    {
    };
    ASSERT_EQ(lstat(path.c_str(), &info), 0) << path;
    EXPECT_TRUE(S_ISDIR(info.st_mode)) << path;
    EXPECT_EQ(info.st_uid, m_user) << path;
    EXPECT_EQ(info.st_mode & 0777, 0700u) << path;
  }
  EXPECT_FALSE(fs::exists(m_home + "/.cache")) << "the cache folder is only the fallback";
}

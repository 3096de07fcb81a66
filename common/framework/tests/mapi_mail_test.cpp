// Mail hand-over through the layer's MAPI32.dll to a stand-in for the desktop's mail helper: a
// script named xdg-email on PATH that records its arguments and exits as told.
#include "framework/app_context.h"
#include "framework/log_mgr.h"
#include "framework/mapi_mail.h"
#include "framework/tests/line_logger.h"
#include "framework/text.h"
#include "platform/testing/message_box_capture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Lets a test decide when the mail helper exists: PATH starts without the script's folder and
// InstallHelper adds it. The script reads its log path and its exit status from environment
// variables, which it inherits from the test process.
class MailHelperFixture : public testing::Test
{
protected:
  void SetUp() override
  {
    m_folder = fs::temp_directory_path() / ("aur-mail-" + std::to_string(getpid()));
    fs::create_directories(m_folder);
    m_log = m_folder / "argv";
    setenv("AUR_FAKE_MAIL_LOG", m_log.c_str(), 1);
    // Copied into a string, since setenv may invalidate the text that getenv returned. An unset
    // PATH gives null, which a string cannot be built from.
    m_savedPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", "/usr/bin:/bin", 1);
  }

  void TearDown() override
  {
    setenv("PATH", m_savedPath.c_str(), 1);
    fs::remove_all(m_folder);
  }

  void InstallHelper()
  {
    const fs::path helper = m_folder / "xdg-email";
    // The first command empties the log, so it holds the latest run only. Each argument is then
    // written on a line of its own. The status kill makes the script end itself by a signal, which
    // leaves no exit status, and an unset status counts as 0.
    std::ofstream(helper) << "#!/bin/sh\n"
                             ": > \"$AUR_FAKE_MAIL_LOG\"\n"
                             "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$AUR_FAKE_MAIL_LOG\"; done\n"
                             "if [ \"$AUR_FAKE_MAIL_STATUS\" = kill ]; then kill -9 $$; fi\n"
                             "exit \"${AUR_FAKE_MAIL_STATUS:-0}\"\n";
    fs::permissions(helper, fs::perms::owner_all);
    // The folder comes first, so the script wins over a helper of the same name in the system
    // folders.
    setenv("PATH", (m_folder.string() + ":/usr/bin:/bin").c_str(), 1);
  }

  std::vector<std::string> HelperArguments() const
  {
    // If the helper never ran there is no file, and the result is an empty list.
    std::ifstream in(m_log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }

  // The helper gets --utf8 in front when the ANSI code page is UTF-8, so the expected list has to
  // depend on the code page as well.
  static std::vector<std::string> Expected(std::vector<std::string> rest)
  {
    std::vector<std::string> all;
    if (GetACP() == CP_UTF8)
      all.push_back("--utf8");
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
  }

  fs::path m_folder;
  fs::path m_log;
  std::string m_savedPath;
};

using MapiLayerTest = MailHelperFixture;

TEST_F(MapiLayerTest, TheModuleExistsOnlyWhileTheHelperIsOnPath)
{
  EXPECT_EQ(nullptr, LoadLibraryW(L"MAPI32.dll"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), GetLastError());
  // The failed load above must not be remembered: the same name has to load as soon as the helper
  // is on PATH.
  InstallHelper();
  HMODULE mapi = LoadLibraryW(L"MAPI32.dll");
  ASSERT_NE(nullptr, mapi);
  for (const char *name : {"MAPILogon", "MAPILogoff", "MAPISendMail", "MAPIResolveName", "MAPIFreeBuffer"})
    EXPECT_NE(nullptr, GetProcAddress(mapi, name)) << name;
  FreeLibrary(mapi);
}

TEST_F(MapiLayerTest, MessageTextsReachTheHelperAsArgumentsUnchanged)
{
  InstallHelper();
  // Quotes, a command substitution, backticks and a semicolon would each change or vanish if a
  // shell read the text. Arriving unchanged shows that it is passed as a plain argument.
  std::string subject = "Capture \"1\" $(touch pwned) `id` ; exit 3";
  // The log has one line per argument, so the line break makes this one body appear as two entries
  // in the expected list.
  std::string body = "line one\nline two";
  std::string path = (m_folder / "a folder with spaces/it's \"q\" $(x).zip").string();
  // In a mailto address a question mark starts the header fields. It must therefore arrive as %3F,
  // with = as %3D and / as %2F, so that the whole name stays part of the address.
  std::string name = "ann@example.com?attach=/etc/passwd";
  // The recipient has no separate address, only a name, and the name is what ends up in the
  // mailto. The structures hold plain pointers, so the strings must live until the send is over.
  MapiRecipDesc to{0, MAPI_TO, name.data(), nullptr, 0, nullptr};
  MapiFileDesc file{0, 0, 0xFFFFFFFF, path.data(), nullptr, nullptr};
  MapiMessage message{};
  message.lpszSubject = subject.data();
  message.lpszNoteText = body.data();
  message.nRecipCount = 1;
  message.lpRecips = &to;
  message.nFileCount = 1;
  message.lpFiles = &file;
  EXPECT_EQ(static_cast<ULONG>(SUCCESS_SUCCESS),
            MAPISendMail(0, 0, &message, MAPI_LOGON_UI | MAPI_DIALOG, 0));
  EXPECT_EQ(Expected({"--subject", subject, "--body", "line one", "line two", "--attach", path,
                      "mailto:ann@example.com%3Fattach%3D%2Fetc%2Fpasswd"}),
            HelperArguments());
  // The touch in the subject would have made this file in the current folder.
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(MapiLayerTest, HelperExitStatusesBecomeMapiResults)
{
  InstallHelper();
  // Statuses 1 and 4 and an end by signal all become the general failure, while 2, 3 and 5 have
  // results of their own.
  const std::pair<const char *, ULONG> table[] = {
      {"0", SUCCESS_SUCCESS},      {"1", MAPI_E_FAILURE}, {"2", MAPI_E_ATTACHMENT_NOT_FOUND},
      {"3", MAPI_E_LOGON_FAILURE}, {"4", MAPI_E_FAILURE}, {"5", MAPI_E_ATTACHMENT_OPEN_FAILURE},
      {"kill", MAPI_E_FAILURE},
  };
  std::string subject = "s";
  MapiMessage message{};
  message.lpszSubject = subject.data();
  for (const auto &[status, result] : table) {
    setenv("AUR_FAKE_MAIL_STATUS", status, 1);
    EXPECT_EQ(result, MAPISendMail(0, 0, &message, MAPI_DIALOG, 0)) << status;
  }
  // From here on the script would exit with 0, so the two errors below come from the checks in
  // MAPISendMail and not from the helper.
  unsetenv("AUR_FAKE_MAIL_STATUS");
  EXPECT_EQ(static_cast<ULONG>(MAPI_E_INVALID_MESSAGE), MAPISendMail(0, 0, nullptr, 0, 0));
  // An attachment without a path is reported as not found. The message keeps its valid subject, so
  // the attachment is the only thing wrong with it.
  MapiFileDesc nameless{};
  message.nFileCount = 1;
  message.lpFiles = &nameless;
  EXPECT_EQ(static_cast<ULONG>(MAPI_E_ATTACHMENT_NOT_FOUND), MAPISendMail(0, 0, &message, 0, 0));
}

// Adds what CMapiMail reports to: a log manager in the app context with a sink that keeps its
// lines, and a capture for message boxes.
class MapiMailTest : public MailHelperFixture
{
protected:
  void SetUp() override
  {
    MailHelperFixture::SetUp();
    ASSERT_TRUE(CLogMgr::Create(&m_logMgr));
    m_sink = new CComObject<CLineLogger>();
    // A new CComObject starts with a count of 0. This reference keeps the sink alive for reading
    // after the manager has dropped its own.
    m_sink->AddRef();
    m_logMgr->AddLogger(m_sink);
    GetAppContext()->SetLogMgr(m_logMgr);
  }
  void TearDown() override
  {
    m_logMgr->RemoveLogger(m_sink);
    m_sink->Release();
    // The context lets go of the manager before the test gives up its reference, so it is not left
    // pointing at one that has ended.
    GetAppContext()->SetLogMgr(nullptr);
    m_logMgr->Release();
    ReleaseAppContext();
    MailHelperFixture::TearDown();
  }

  ILogMgr *m_logMgr{nullptr};
  CComObject<CLineLogger> *m_sink{nullptr};
  aur::testing::CMessageBoxCapture m_boxes;
};

// Each case runs in a process of its own, so the one wrapper per process loads afresh.
TEST_F(MapiMailTest, WithoutAHelperThereIsNoMail)
{
  EXPECT_FALSE(CMapiMail::Instance()->IsAvailable());
  // A missing helper is not an error to show: the send fails without a box.
  EXPECT_FALSE(CMapiMail::Instance()->SendMail(nullptr, nullptr, "s", "", "/tmp/x.zip"));
  EXPECT_EQ(0u, m_boxes.Count());
}

TEST_F(MapiMailTest, AcceptedMessageIsTrueAndQuiet)
{
  // Must come before the wrapper is first used, because it loads the module only once per process.
  InstallHelper();
  ASSERT_TRUE(CMapiMail::Instance()->IsAvailable());
  EXPECT_TRUE(CMapiMail::Instance()->SendMail(nullptr, nullptr, "Busprobe", "", "/tmp/capture log.zip"));
  // An empty body and a missing recipient leave out --body and the mailto altogether. The space in
  // the path does not split the argument.
  EXPECT_EQ(Expected({"--subject", "Busprobe", "--attach", "/tmp/capture log.zip"}), HelperArguments());
  EXPECT_TRUE(m_sink->Lines().empty());
  EXPECT_EQ(0u, m_boxes.Count());
}

TEST_F(MapiMailTest, FailuresAreLoggedAndShown)
{
  InstallHelper();
  const struct
  {
    const char *status;
    // The leading 0 is the level, put there by Lines(). Helper status 4 becomes MAPI code 2, which
    // has a name, and status 2 becomes code 11, written as 0x0000000B without one.
    const char *line;
  } table[] = {{"4", "0 MAPISendMail 0x00000002 - General Failure"}, {"2", "0 MAPISendMail 0x0000000B"}};
  size_t boxes = 0;
  for (const auto &row : table) {
    setenv("AUR_FAKE_MAIL_STATUS", row.status, 1);
    EXPECT_FALSE(CMapiMail::Instance()->SendMail(nullptr, nullptr, "Busprobe", "", "/tmp/x.zip"));
    ASSERT_FALSE(m_sink->Lines().empty());
    EXPECT_EQ(row.line, m_sink->Lines().back());
    // The capture keeps the boxes of earlier rows, so the count must grow by exactly one per
    // failure.
    ASSERT_EQ(++boxes, m_boxes.Count());
    const auto box = m_boxes.Requests().back();
    EXPECT_EQ(L"Compose Email Failed", box.caption);
    EXPECT_EQ(L"Failed to compose your email.\n\nPlease ensure your email program is running and try again.",
              box.text);
    EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), box.type);
  }
  unsetenv("AUR_FAKE_MAIL_STATUS");
}

TEST_F(MapiMailTest, ReportErrorNamesTheKnownCodes)
{
  // Codes are written as eight hex digits, so 26 reads 0x0000001A. Code 4 has no name here, and
  // its line ends after the number.
  const std::pair<ULONG, const char *> table[] = {{1, "0 MAPISendMail 0x00000001 - User Abort"},
                                                  {3, "0 MAPISendMail 0x00000003 - Login Failure"},
                                                  {6, "0 MAPISendMail 0x00000006 - Access Denied"},
                                                  {26, "0 MAPISendMail 0x0000001A - Not Supported"},
                                                  {4, "0 MAPISendMail 0x00000004"}};
  for (const auto &[code, line] : table) {
    CMapiMail::Instance()->ReportError("MAPISendMail", code);
    ASSERT_FALSE(m_sink->Lines().empty());
    EXPECT_EQ(line, m_sink->Lines().back());
  }
  // Code 0 means success, so reporting it must add no line.
  const size_t before = m_sink->Lines().size();
  CMapiMail::Instance()->ReportError("MAPISendMail", 0);
  EXPECT_EQ(before, m_sink->Lines().size());
}

} // namespace

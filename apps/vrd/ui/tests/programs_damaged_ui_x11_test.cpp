// The built programs with a damaged UI file inside them, started as a user starts them on an X
// desktop of the test's own: each says in a box which file cannot be built and ends with exit
// code 1 once the box is answered, never with a crash or a hang. A UI file can be damaged in its
// form (a class no program knows) or be well-formed and lack a control the program needs.
#include "platform/testing/x11/x11_desktop_test.h"
#include "tests/support/child_process.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string ReadBytes(const fs::path &path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class DamagedProgram : public aur::testing::CX11DesktopTest
{
protected:
  void SetUp() override
  {
    CX11DesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    unsetenv("AUR_HEADLESS");
    m_folder = fs::temp_directory_path() / ("aur-damaged-ui-" + std::to_string(getpid()));
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
  }
  void TearDown() override
  {
    std::error_code ec;
    fs::remove_all(m_folder, ec);
    CX11DesktopTest::TearDown();
  }
  fs::path m_folder;
};

TEST_F(DamagedProgram, EachProgramSaysSoInABoxAndEndsCleanly)
{
  const struct
  {
    const char *program;
    const char *uiFile; // the compiled file as the program holds it
    const char *resource;
    const char *control; // renamed so the program lacks it; null: the first control's class
    const char *problem;
  } cases[] = {
      {PROGRAM_KT6CONFIG, UI_KT6CONFIG, "kt6_dlg_main.ui", nullptr, "is unknown"},
      {PROGRAM_OSTREL, UI_OSTREL, "ot_exe_mainview.ui", nullptr, "is unknown"},
      {PROGRAM_VRD, UI_VRD, "vrd_dlg_main.ui", nullptr, "is unknown"},
      {PROGRAM_BUSPROBE, UI_BUSPROBE, "bp_exe_mainview.ui", nullptr, "is unknown"},
      {PROGRAM_BUSPROBE, UI_BUSPROBE, "bp_exe_mainview.ui", "TLVEx", "has no control \"TLVEx\""},
      {PROGRAM_BUSPROBE, UI_BUSPROBE, "bp_exe_mainview.ui", "ButtonEmail", "has no control \"ButtonEmail\""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + (c.control ? c.control : "class"));
    const std::string name = fs::path(c.program).filename().string();
    // The program's copy with the first control's class, or the named control's name, renamed
    // inside its UI file; the file stays the same length.
    std::string image = ReadBytes(c.program);
    const std::string ui = ReadBytes(c.uiFile);
    ASSERT_GT(ui.size(), 8u);
    ASSERT_EQ(ui[0], '[');
    const size_t at = image.find(ui);
    ASSERT_NE(at, std::string::npos) << "the UI file is not in the program";
    if (c.control) {
      const std::string wanted = std::string(c.control) + '\0';
      const size_t control = ui.find(wanted);
      ASSERT_NE(control, std::string::npos) << "no such control in the UI file";
      ASSERT_EQ(ui.find(wanted, control + 1), std::string::npos);
      image[at + control] = 'Z';
    } else {
      image[at + ui.find('\0') + 1] = 'Z';
    }
    const fs::path copy = m_folder / name;
    std::ofstream(copy, std::ios::binary) << image;
    fs::permissions(copy, fs::perms::owner_all);

    auto run =
        std::async(std::launch::async, [copy] { return aur::test::RunChild({copy.string()}, {}, 60s); });
    // Other boxes with the same caption (the missing discovery service) may come first: each
    // is answered until the program ends; the last one is the box about the UI file.
    int boxes = 0;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (run.wait_for(0s) != std::future_status::ready && std::chrono::steady_clock::now() < deadline) {
      const std::string box = WaitForXWindow("^" + name + "$", 500ms);
      if (box.empty())
        continue;
      ++boxes;
      EXPECT_TRUE(SaveScreenPng(RECT{0, 0, 1024, 768}, "damaged_ui_" + name + "_" + std::to_string(boxes)));
      EXPECT_TRUE(PressIn(box, "Return"));
      // The box goes before the next look.
      for (int i = 0; i < 50 && !XWindowsNamed("^" + name + "$").empty() &&
                      run.wait_for(0s) != std::future_status::ready;
           ++i)
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_GE(boxes, 1) << "no box";
    ASSERT_EQ(run.wait_for(30s), std::future_status::ready) << "the program did not end";
    const aur::test::ChildResult result = run.get();
    EXPECT_EQ(result.signal, 0) << result.err;
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find(std::string("cannot be built from its UI file \"") + c.resource),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find(c.problem), std::string::npos) << result.err;
  }
}

} // namespace

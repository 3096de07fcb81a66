// busprobe's main frame with its capture view and session over the capture side a test or a
// benchmark chooses (fake sessions, or real ones pointed at a simulator), with the session and
// the view at hand. The frame's window is made by Create.
#pragma once

#include "apps/busprobe/core/capture.h"
#include "apps/busprobe/core/capture_sessions.h"
#include "apps/busprobe/exe/main_frame.h"
#include "apps/busprobe/exe/main_view.h"
#include "apps/busprobe/exe/session.h"
#include "platform/testing/scoped_environment.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace bptest {

// The temporary logs are named by their start second: each test process gets a temporary
// folder of its own (TMPDIR), given back and removed at the end.
class CScratchTempDir
{
public:
  explicit CScratchTempDir(const std::string &area)
      : m_path(std::filesystem::temp_directory_path() / (area + "_" + std::to_string(getpid()))),
        m_temp("TMPDIR", m_path.string())
  {
    std::filesystem::create_directories(m_path);
    // A temporary folder is its user's own.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all);
  }
  ~CScratchTempDir()
  {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  const std::filesystem::path &Path() const { return m_path; }

private:
  std::filesystem::path m_path;
  aur::testing::CScopedEnvironment m_temp;
};

struct CFrameUnderTest
{
  explicit CFrameUnderTest(std::unique_ptr<aur::CAN::ICaptureSessions> sessions)
  {
    BP::exe::CMainFrameParts parts;
    auto owned =
        std::make_unique<BP::exe::CSession>(std::make_unique<aur::CAN::CCapture>(std::move(sessions)));
    session = owned.get();
    parts.session = std::move(owned);
    parts.makeView = [this](BP::exe::IFrameSession *s) -> CAurWindow * {
      view = new BP::exe::CMainView(static_cast<BP::exe::CSession *>(s));
      return view;
    };
    frame = std::make_unique<BP::exe::CMainFrame>(std::move(parts));
  }

  BP::exe::CSession *session = nullptr;
  BP::exe::CMainView *view = nullptr;
  std::unique_ptr<BP::exe::CMainFrame> frame;
};

} // namespace bptest

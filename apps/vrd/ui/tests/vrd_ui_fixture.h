// What the tests of vrd's windows share: the program's services for the test's life, where
// pictures go, the folder the firmware file is looked for in, and memory as the simulator
// dumps it.
#pragma once

#include "apps/vrd/ui/startup.h"
#include "framework/app_context.h"
#include "framework/path.h"
#include "framework/text.h"
#include "ui/bars/command_bar.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace vrdtest {

inline std::string ArtefactPath(const char *name)
{
  const char *binary = std::getenv("AUR_BINARY_DIR");
  std::filesystem::path folder = std::filesystem::path(binary ? binary : ".") / "ui-artifacts";
  std::filesystem::create_directories(folder);
  return (folder / name).string();
}

// The folder of the running program, where vrd looks for "vrd.hex".
inline std::filesystem::path ProgramFolder()
{
  return aur::WideToUtf8(aur::GetModuleDirectory().c_str());
}

inline std::string Hex(const std::vector<uint8_t> &bytes)
{
  std::string text;
  char byte[4];
  for (uint8_t b : bytes) {
    std::snprintf(byte, sizeof byte, "%02X", b);
    text += byte;
  }
  return text;
}

// vrd's application services, as its start-up installs them, until the object goes.
class Services
{
public:
  Services() : m_bar(VRD::InitialiseServices()) {}
  ~Services()
  {
    delete m_bar;
    ReleaseAppContext();
  }
  Services(const Services &) = delete;
  Services &operator=(const Services &) = delete;

private:
  CAurCommandBar *m_bar;
};

} // namespace vrdtest

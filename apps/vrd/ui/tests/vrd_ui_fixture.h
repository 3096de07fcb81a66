// What the tests of vrd's windows share: the program's services for the test's life and the
// folder the firmware file is looked for in.
#pragma once

#include "apps/vrd/ui/startup.h"
#include "framework/app_context.h"
#include "framework/path.h"
#include "framework/text.h"
#include "ui/bars/command_bar.h"

#include <filesystem>

namespace vrdtest {

// The folder of the running program, where vrd looks for "vrd.hex".
inline std::filesystem::path ProgramFolder()
{
  return aur::WideToUtf8(aur::GetModuleDirectory().c_str());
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

// kt6config: reads, edits and sends the configuration of a KT6.
#include "apps/kt6config/app/command_line.h"
#include "apps/kt6config/ui/startup.h"
#include "ui/app/program_startup.h"

int main(int argc, char **argv)
{
  // The arguments are read once, then the password is taken out of what other users can see.
  const std::vector<std::string> arguments = KT6::ProcessArguments();
  KT6::ConcealPasswordArguments(argc, argv);
  return aur::app::RunPrepared(L"SOFTWARE\\Aurik\\KT6", [&arguments] { return KT6::Run(arguments); });
}

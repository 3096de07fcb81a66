// kt6config: reads, edits and sends the configuration of a KT6.
#include "apps/kt6config/ui/startup.h"
#include "ui/app/program_startup.h"

int main()
{
  return aur::app::RunPrepared(L"SOFTWARE\\Aurik\\KT6", [] { return KT6::Run(); });
}

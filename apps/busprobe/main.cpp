// The command line and the show command are not read.
#include "apps/busprobe/exe/startup.h"

int main()
{
  return BP::exe::RunProcess();
}

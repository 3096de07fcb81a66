// The command line and the show command are not read.
#include "apps/ostrel/exe/startup.h"

int main()
{
  return OT::exe::RunProcess();
}

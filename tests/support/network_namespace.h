// Runs test code in a network namespace of its own: a child process unshares its network,
// runs the setup commands there (addresses, dummy links) and then the body. The namespace
// exists only as long as the child, so nothing is left behind when a test fails.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace aur::test {

struct NamespaceRun
{
  // False when no namespace could be made (not root); why then says so.
  bool made = false;
  // The body's result, 0 for success; setup failures give -1.
  int result = -1;
  std::string why;
};

// The index of a network interface, 0 when there is none of that name.
unsigned InterfaceIndex(const std::string &name);

// The path of the ip tool, wherever the system keeps it.
const char *IpTool();

// Each setup entry is an argument vector of the ip tool without the program, e.g.
// {"link", "set", "lo", "up"}. The body runs in the child and reports by its result and on
// stderr; assertions of the test framework do not reach the parent from there.
NamespaceRun RunInNetworkNamespace(const std::vector<std::vector<std::string>> &setup,
                                   const std::function<int()> &body);

} // namespace aur::test

// Two named network namespaces joined by a veth pair with fixed IPv6 link-local addresses
// (fe80::1 on the near side, fe80::2 on the far side), for tests of link-local protocols that
// do not run on loopback. Both namespaces, and with them the pair, go when the object does.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace aur::test {

class CVethNamespaces
{
public:
  CVethNamespaces();
  ~CVethNamespaces();
  CVethNamespaces(const CVethNamespaces &) = delete;
  CVethNamespaces &operator=(const CVethNamespaces &) = delete;

  // False (with why) when the namespaces could not be made, for one when not root.
  bool Made() const { return m_made; }
  const std::string &Why() const { return m_why; }

  const std::string &Near() const { return m_near; }
  const std::string &Far() const { return m_far; }
  static constexpr const char *kNearLink = "aurveth0";
  static constexpr const char *kFarLink = "aurveth1";

  // Moves the calling thread into a namespace (threads it starts later are born there) and
  // back to where it was when the scope ends.
  class Scope
  {
  public:
    explicit Scope(const std::string &ns);
    ~Scope();
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;
    bool Entered() const { return m_entered; }

  private:
    int m_home = -1;
    bool m_entered = false;
  };

private:
  bool Ip(const std::vector<std::string> &args);

  std::string m_near;
  std::string m_far;
  bool m_made = false;
  std::string m_why;
};

// A peer program in a namespace, with a pipe to its standard input and from its output.
class CPeerProcess
{
public:
  // In the namespace, or in the caller's own network for an empty name.
  CPeerProcess(const std::string &ns, const std::vector<std::string> &argv);
  ~CPeerProcess();
  CPeerProcess(const CPeerProcess &) = delete;
  CPeerProcess &operator=(const CPeerProcess &) = delete;

  bool Started() const { return m_pid > 0; }
  // The program's process (a namespace is entered by the program taking the place of the tool).
  pid_t Pid() const { return m_pid; }
  // Reads lines until one equals line or seconds pass.
  bool WaitForLine(const std::string &line, int seconds);
  // The next line, or false when none comes within seconds.
  bool ReadLine(std::string &line, int seconds);
  // Writes the line and its line end to its input; false when it cannot be written.
  bool WriteLine(const std::string &line);
  // Closes its input and waits for it to end (killed after seconds); its exit status or -1.
  int Finish(int seconds);

private:
  bool ReadLineWhere(const std::function<bool(const std::string &)> &wanted, std::string &line, int seconds);

  pid_t m_pid = -1;
  int m_in = -1;
  int m_out = -1;
  std::string m_buffer;
};

} // namespace aur::test

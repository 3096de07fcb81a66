// An environment variable set for one scope, then put back as it was (unset when it was unset).
// Header-only and plain POSIX, so tests of the layer's own lowest parts can use it too.
#pragma once

#include <cstdlib>
#include <string>

namespace aur::testing {

class CScopedEnvironment
{
public:
  CScopedEnvironment(const char *name, const std::string &value) : m_name(name)
  {
    if (const char *old = std::getenv(name)) {
      m_old = old;
      m_had = true;
    }
    ::setenv(name, value.c_str(), 1);
  }
  ~CScopedEnvironment()
  {
    if (m_had)
      ::setenv(m_name.c_str(), m_old.c_str(), 1);
    else
      ::unsetenv(m_name.c_str());
  }
  CScopedEnvironment(const CScopedEnvironment &) = delete;
  CScopedEnvironment &operator=(const CScopedEnvironment &) = delete;

private:
  const std::string m_name;
  std::string m_old;
  bool m_had = false;
};

} // namespace aur::testing

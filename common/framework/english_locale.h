// Switches the C run-time locale and the standard library's global locale to English for the
// lifetime of the object, for text that must not depend on the user's settings.
#pragma once

#include <string>

namespace aur {

class CEnglishLocale
{
public:
  CEnglishLocale();
  ~CEnglishLocale();
  CEnglishLocale(const CEnglishLocale &) = delete;
  CEnglishLocale &operator=(const CEnglishLocale &) = delete;

private:
  std::string m_previous;
  bool m_stored = false;
};

} // namespace aur

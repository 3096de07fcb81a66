#include "framework/english_locale.h"

#include <clocale>
#include <locale>
#include <stdexcept>

namespace aur {
namespace {

// Sets both locales to the name; false, with nothing changed, when the system lacks it.
bool SetBoth(const char *name)
{
  std::locale locale;
  try {
    locale = std::locale(name);
  } catch (const std::runtime_error &) {
    return false;
  }
  if (!std::setlocale(LC_ALL, name))
    return false;
  std::locale::global(locale);
  return true;
}

} // namespace

CEnglishLocale::CEnglishLocale()
{
  if (const char *current = std::setlocale(LC_ALL, nullptr)) {
    m_previous = current;
    m_stored = true;
  }
  // Here English goes by its POSIX names; the classic locale is English as well.
  for (const char *name : {"en_US.UTF-8", "en_GB.UTF-8", "C.UTF-8", "C"})
    if (SetBoth(name))
      break;
}

CEnglishLocale::~CEnglishLocale()
{
  if (!m_stored)
    return;
  if (!SetBoth(""))
    SetBoth("C");
  const char *current = std::setlocale(LC_ALL, nullptr);
  if (!current || m_previous != current)
    SetBoth(m_previous.c_str());
}

} // namespace aur

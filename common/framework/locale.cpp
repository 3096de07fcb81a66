#include "framework/system.h"

#include <clocale>
#include <ctime>
#include <locale>
#include <stdexcept>

namespace aur {
namespace {

constexpr int kSeparatorChars = 5;

wchar_t g_decimalSeparator[kSeparatorChars] = {};
int g_decimalSeparatorLength = 0;
bool g_decimalSeparatorRead = false;

} // namespace

void InitLocale()
{
  std::setlocale(LC_ALL, "");
  tzset();
  // An environment naming a locale this system lacks must not stop the program: it keeps the
  // classic locale then, as the C run-time already did.
  try {
    std::locale::global(std::locale(""));
  } catch (const std::runtime_error &) {
    std::locale::global(std::locale::classic());
  }
  g_decimalSeparatorRead = false;
}

const wchar_t *GetDecimalSeparator(int &length)
{
  if (!g_decimalSeparatorRead) {
    const int count =
        GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, g_decimalSeparator, kSeparatorChars);
    if (count > 0) {
      g_decimalSeparatorLength = count - 1;
      g_decimalSeparatorRead = true;
    } else {
      // Read again next time rather than keep a failure.
      g_decimalSeparator[0] = L'\0';
      g_decimalSeparatorLength = 0;
    }
  }
  length = g_decimalSeparatorLength;
  return g_decimalSeparator;
}

} // namespace aur

// Locales: a table of the locales the suite meets, the user's one taken from LC_ALL,
// LC_MESSAGES or LANG (C, POSIX or none give English (United States)).
#include "environment.h"
#include "errhandlingapi.h"
#include "utf.h"
#include "winnls.h"

#include <cstring>
#include <string>

namespace {

// Answers the Win32 locale queries from fixed records, one per locale. A query first picks a
// record, by LCID, by name or from the environment, and then LocaleInfo writes one of its values
// into the caller's buffer, or returns the size needed when the caller passes a size of 0. The
// user's locale is worked out from the environment again at each use and is not cached. The state
// kept between calls is a pair of per-thread overrides. Lookups return null for an unknown locale,
// and the exported functions turn that into a failure result.
struct LocaleData
{
  LCID lcid;
  const wchar_t *name; // LOCALE_SNAME
  const wchar_t *englishLanguage;
  const wchar_t *englishCountry;
  const wchar_t *nativeLanguage;
  const wchar_t *nativeCountry;
  const wchar_t *abbrevLanguage; // LOCALE_SABBREVLANGNAME
  const wchar_t *iso639;
  const wchar_t *iso639_2;
  const wchar_t *iso3166;
  const wchar_t *iso3166_3; // also LOCALE_SABBREVCTRYNAME
  DWORD countryCode;
  DWORD oemCodePage;
  DWORD ansiCodePage;
  DWORD measure; // 0 metric, 1 US
  const wchar_t *decimal;
  const wchar_t *thousand;
  const wchar_t *list;
  const wchar_t *shortDate;
  const wchar_t *longDate;
  const wchar_t *timeFormat;
  const wchar_t *shortTime;
  const wchar_t *am;
  const wchar_t *pm;
  DWORD firstDayOfWeek; // 0 Monday ... 6 Sunday
};

// Rows are filled by position, so each must follow the field order of LocaleData exactly. Row
// order matters too: kEnglishUs is bound to the first row, and a search by language alone takes
// the first match, which is why en-US stands before en-GB.
const LocaleData kLocales[] = {
    {0x0409,
     L"en-US",
     L"English",
     L"United States",
     L"English",
     L"United States",
     L"ENU",
     L"en",
     L"eng",
     L"US",
     L"USA",
     1,
     437,
     1252,
     1,
     L".",
     L",",
     L",",
     L"M/d/yyyy",
     L"dddd, MMMM d, yyyy",
     L"h:mm:ss tt",
     L"h:mm tt",
     L"AM",
     L"PM",
     6},
    {0x0809,
     L"en-GB",
     L"English",
     L"United Kingdom",
     L"English",
     L"United Kingdom",
     L"ENG",
     L"en",
     L"eng",
     L"GB",
     L"GBR",
     44,
     850,
     1252,
     0,
     L".",
     L",",
     L",",
     L"dd/MM/yyyy",
     L"dd MMMM yyyy",
     L"HH:mm:ss",
     L"HH:mm",
     L"AM",
     L"PM",
     0},
    {0x0407,         L"de-DE", L"German", L"Germany",    L"Deutsch",
     L"Deutschland", L"DEU",   L"de",     L"deu",        L"DE",
     L"DEU",         49,       850,       1252,          0,
     L",",           L".",     L";",      L"dd.MM.yyyy", L"dddd, d. MMMM yyyy",
     L"HH:mm:ss",    L"HH:mm", L"",       L"",           0},
    {0x040C,      L"fr-FR",  L"French", L"France",     L"fran\u00E7ais",
     L"France",   L"FRA",    L"fr",     L"fra",        L"FR",
     L"FRA",      33,        850,       1252,          0,
     L",",        L"\u00A0", L";",      L"dd/MM/yyyy", L"dddd d MMMM yyyy",
     L"HH:mm:ss", L"HH:mm",  L"",       L"",           0},
    {0x041D,      L"sv-SE",  L"Swedish", L"Sweden",     L"svenska",
     L"Sverige",  L"SVE",    L"sv",      L"swe",        L"SE",
     L"SWE",      46,        850,        1252,          0,
     L",",        L"\u00A0", L";",       L"yyyy-MM-dd", L"'den 'd MMMM yyyy",
     L"HH:mm:ss", L"HH:mm",  L"",        L"",           0},
    {0x0C0A,         L"es-ES", L"Spanish", L"Spain",      L"espa\u00F1ol",
     L"Espa\u00F1a", L"ESN",   L"es",      L"spa",        L"ES",
     L"ESP",         34,       850,        1252,          0,
     L",",           L".",     L";",       L"dd/MM/yyyy", L"dddd, d' de 'MMMM' de 'yyyy",
     L"H:mm:ss",     L"H:mm",  L"",        L"",           0},
    {0x0410,      L"it-IT", L"Italian", L"Italy",      L"italiano",
     L"Italia",   L"ITA",   L"it",      L"ita",        L"IT",
     L"ITA",      39,       850,        1252,          0,
     L",",        L".",     L";",       L"dd/MM/yyyy", L"dddd d MMMM yyyy",
     L"HH:mm:ss", L"HH:mm", L"",        L"",           0},
    {0x0413,
     L"nl-NL",
     L"Dutch",
     L"Netherlands",
     L"Nederlands",
     L"Nederland",
     L"NLD",
     L"nl",
     L"nld",
     L"NL",
     L"NLD",
     31,
     850,
     1252,
     0,
     L",",
     L".",
     L";",
     L"d-M-yyyy",
     L"dddd d MMMM yyyy",
     L"HH:mm:ss",
     L"HH:mm",
     L"",
     L"",
     0},
    {0x0411,
     L"ja-JP",
     L"Japanese",
     L"Japan",
     L"\u65E5\u672C\u8A9E",
     L"\u65E5\u672C",
     L"JPN",
     L"ja",
     L"jpn",
     L"JP",
     L"JPN",
     81,
     932,
     932,
     0,
     L".",
     L",",
     L",",
     L"yyyy/MM/dd",
     L"yyyy'\u5E74'M'\u6708'd'\u65E5'",
     L"H:mm:ss",
     L"H:mm",
     L"\u5348\u524D",
     L"\u5348\u5F8C",
     6},
    {0x0804,
     L"zh-CN",
     L"Chinese",
     L"China",
     L"\u4E2D\u6587",
     L"\u4E2D\u56FD",
     L"CHS",
     L"zh",
     L"zho",
     L"CN",
     L"CHN",
     86,
     936,
     936,
     0,
     L".",
     L",",
     L",",
     L"yyyy/M/d",
     L"yyyy'\u5E74'M'\u6708'd'\u65E5'",
     L"H:mm:ss",
     L"H:mm",
     L"\u4E0A\u5348",
     L"\u4E0B\u5348",
     0},
};

// Held apart from kLocales so that the searches by language code and from the environment cannot
// land on it; ByLcid and ByName reach it through tests of their own.
const LocaleData kInvariant = {0x007F,
                               L"",
                               L"Invariant Language",
                               L"Invariant Country",
                               L"Invariant Language",
                               L"Invariant Country",
                               L"IVL",
                               L"iv",
                               L"ivl",
                               L"IV",
                               L"IVC",
                               1,
                               437,
                               1252,
                               0,
                               L".",
                               L",",
                               L",",
                               L"MM/dd/yyyy",
                               L"dddd, dd MMMM yyyy",
                               L"HH:mm:ss",
                               L"HH:mm",
                               L"AM",
                               L"PM",
                               0};

// Bound by position, so a row put in front of en-US would change the fallback of every environment
// lookup.
const LocaleData &kEnglishUs = kLocales[0];

// Returns a record with static lifetime, which callers may keep but do not own, or null if the
// table has no match.
const LocaleData *ByLcid(LCID lcid)
{
  // LANGIDFROMLCID keeps the low 16 bits, so a sort order in the upper bits is ignored: 0x00010407
  // still finds de-DE.
  if (LANGIDFROMLCID(lcid) == LANG_INVARIANT)
    return &kInvariant;
  for (const auto &l : kLocales)
    if (l.lcid == LANGIDFROMLCID(lcid))
      return &l;
  // A language without a country takes its first locale, as Windows' neutral locales do.
  if (SUBLANGID(LANGIDFROMLCID(lcid)) == SUBLANG_NEUTRAL && PRIMARYLANGID(lcid) != LANG_NEUTRAL)
    for (const auto &l : kLocales)
      if (PRIMARYLANGID(l.lcid) == PRIMARYLANGID(lcid))
        return &l;
  // Reached by a language the table lacks, or a known language with an unlisted country. 0x0007
  // has sublanguage 0 and so becomes 0x0407, but 0x0C07 has sublanguage 3 and ends here.
  return nullptr;
}

const LocaleData *ByName(std::wstring_view name)
{
  if (name.empty())
    return &kInvariant;
  // Full names are tried over the whole table before bare language codes, without regard to case.
  for (const auto &l : kLocales)
    if (aur::platform::CompareNoCase(name, l.name) == 0)
      return &l;
  for (const auto &l : kLocales)
    if (aur::platform::CompareNoCase(name, l.iso639) == 0)
      return &l;
  // A name with an unlisted country is not reduced to its language here: "de" finds de-DE, but
  // "de-AT" gives null. FromPosixName is the more lenient of the two.
  return nullptr;
}

// "en_GB.UTF-8", "de_DE@euro", "fr" ...: the table entry of the language and territory, else
// the first of the language, else English (United States).
const LocaleData &FromPosixName(const std::wstring &value)
{
  // Drops the character set and modifier, so "de_DE@euro" becomes "de_DE". With neither mark,
  // find_first_of gives npos and the whole value is kept.
  std::wstring name = value.substr(0, value.find_first_of(L".@"));
  // The suffix is already gone, so "C.UTF-8" is caught here as well.
  if (name.empty() || name == L"C" || name == L"POSIX")
    return kEnglishUs;
  // The table spells its names with a hyphen, so "de_DE" has to become "de-DE" before it can
  // match.
  for (auto &c : name)
    if (c == L'_')
      c = L'-';
  for (const auto &l : kLocales)
    if (aur::platform::CompareNoCase(name, l.name) == 0)
      return l;
  // An unlisted territory falls back to its language: "de-AT" gives "de" and so de-DE, and "en-AU"
  // gives en-US, the first English row. Without a hyphen the whole name is taken as the language.
  const std::wstring language = name.substr(0, name.find(L'-'));
  for (const auto &l : kLocales)
    if (aur::platform::CompareNoCase(language, l.iso639) == 0)
      return l;
  return kEnglishUs;
}

const LocaleData &UserLocale()
{
  // The order is the precedence, and a variable that is set but empty counts as unset. The first
  // non-empty one decides even if its locale is unknown: LC_ALL=pt_BR with LANG=de_DE gives
  // English (United States), not German.
  for (const wchar_t *variable : {L"LC_ALL", L"LC_MESSAGES", L"LANG"}) {
    const auto value = aur::platform::ReadEnvironmentVariable(variable);
    if (value && !value->empty())
      return FromPosixName(*value);
  }
  return kEnglishUs;
}

// Zero means that the thread has no override, and the getters then fall back to UserLocale. No
// record has the identifier 0, so the two cases cannot be confused.
thread_local LCID t_threadLocale = 0;
thread_local LANGID t_threadUiLanguage = 0;

const LocaleData *Resolve(LCID lcid)
{
  // These identifiers are placeholders with primary language 0, for which ByLcid finds nothing, so
  // they must be caught before the table search. Other values may still give null, which the
  // caller has to handle.
  switch (lcid) {
  case LOCALE_USER_DEFAULT:
  case LOCALE_NEUTRAL:
  case LOCALE_CUSTOM_DEFAULT:
  case LOCALE_CUSTOM_UNSPECIFIED:
  case LOCALE_CUSTOM_UI_DEFAULT:
    return &UserLocale();
  case LOCALE_SYSTEM_DEFAULT:
    return &UserLocale();
  default:
    return ByLcid(lcid);
  }
}

bool IsNumberType(LCTYPE type)
{
  // Must list the same types as NumberValue, since callers require both to agree. A type added to
  // just one of them would be refused as a number and would fall through to the text switch in
  // TextValue.
  switch (type) {
  case LOCALE_ILANGUAGE:
  case LOCALE_ICOUNTRY:
  case LOCALE_IDEFAULTLANGUAGE:
  case LOCALE_IDEFAULTCOUNTRY:
  case LOCALE_IDEFAULTCODEPAGE:
  case LOCALE_IDEFAULTANSICODEPAGE:
  case LOCALE_IMEASURE:
  case LOCALE_IDIGITS:
  case LOCALE_ILZERO:
  case LOCALE_INEGNUMBER:
  case LOCALE_IFIRSTDAYOFWEEK:
    return true;
  default:
    return false;
  }
}

// Takes the low 16 bits four at a time, highest first, with shifts of 12, 8, 4 and 0, so 0x0409
// gives "0409" with its leading zero. Higher bits are dropped.
std::wstring Hex4(DWORD v)
{
  wchar_t text[8];
  static const wchar_t digits[] = L"0123456789abcdef";
  for (int i = 0; i < 4; ++i)
    text[i] = digits[(v >> (12 - 4 * i)) & 0xF];
  // The buffer has no terminator, so the length must be passed.
  return std::wstring(text, 4);
}

// Numbers as the locale database holds them; false for a type this table does not know.
bool NumberValue(const LocaleData &l, LCTYPE type, DWORD &value)
{
  switch (type) {
  case LOCALE_ILANGUAGE:
  case LOCALE_IDEFAULTLANGUAGE:
    value = LANGIDFROMLCID(l.lcid);
    return true;
  case LOCALE_ICOUNTRY:
  case LOCALE_IDEFAULTCOUNTRY:
    value = l.countryCode;
    return true;
  case LOCALE_IDEFAULTCODEPAGE:
    value = l.oemCodePage;
    return true;
  case LOCALE_IDEFAULTANSICODEPAGE:
    value = l.ansiCodePage;
    return true;
  case LOCALE_IMEASURE:
    value = l.measure;
    return true;
  case LOCALE_IDIGITS:
    // The same for every locale: two digits after the decimal separator.
    value = 2;
    return true;
  case LOCALE_ILZERO:
  case LOCALE_INEGNUMBER:
    // Also common to all locales: a zero is written before the decimal separator, and a negative
    // number has its sign directly in front, as in -1.1.
    value = 1;
    return true;
  case LOCALE_IFIRSTDAYOFWEEK:
    value = l.firstDayOfWeek;
    return true;
  default:
    return false;
  }
}

// Gives any known type as text, number types included: for de-DE the country code is "49" and the
// language "0407". On false, text is left as it was.
bool TextValue(const LocaleData &l, LCTYPE type, std::wstring &text)
{
  DWORD number = 0;
  if (IsNumberType(type) && NumberValue(l, type, number)) {
    // The language and default language are hexadecimal LANGIDs, the rest decimal.
    text = (type == LOCALE_ILANGUAGE || type == LOCALE_IDEFAULTLANGUAGE) ? Hex4(number)
                                                                         : std::to_wstring(number);
    return true;
  }
  const wchar_t *value = nullptr;
  // Owns the strings put together below. It is declared outside the switch because value may point
  // into it until the copy into text at the end.
  std::wstring built;
  switch (type) {
  case LOCALE_SNAME:
    value = l.name;
    break;
  case LOCALE_SENGLANGUAGE:
    value = l.englishLanguage;
    break;
  case LOCALE_SENGCOUNTRY:
  case LOCALE_SCOUNTRY:
    value = l.englishCountry;
    break;
  case LOCALE_SLANGUAGE:
    // Gives, for example, "German (Germany)".
    built = std::wstring(l.englishLanguage) + L" (" + l.englishCountry + L")";
    value = built.c_str();
    break;
  case LOCALE_SNATIVELANGNAME:
    value = l.nativeLanguage;
    break;
  case LOCALE_SNATIVECTRYNAME:
    value = l.nativeCountry;
    break;
  case LOCALE_SABBREVLANGNAME:
    value = l.abbrevLanguage;
    break;
  case LOCALE_SABBREVCTRYNAME:
  case LOCALE_SISO3166CTRYNAME2:
    value = l.iso3166_3;
    break;
  case LOCALE_SISO639LANGNAME:
    value = l.iso639;
    break;
  case LOCALE_SISO639LANGNAME2:
    value = l.iso639_2;
    break;
  case LOCALE_SISO3166CTRYNAME:
    value = l.iso3166;
    break;
  case LOCALE_SDECIMAL:
    value = l.decimal;
    break;
  case LOCALE_STHOUSAND:
    value = l.thousand;
    break;
  case LOCALE_SGROUPING:
    // Groups of three digits, with the 0 repeating the last group size: 1,234,567.
    value = L"3;0";
    break;
  case LOCALE_SLIST:
    value = l.list;
    break;
  case LOCALE_SPOSITIVESIGN:
    value = L"";
    break;
  case LOCALE_SNEGATIVESIGN:
    value = L"-";
    break;
  case LOCALE_SSHORTDATE:
    value = l.shortDate;
    break;
  case LOCALE_SLONGDATE:
    value = l.longDate;
    break;
  case LOCALE_STIMEFORMAT:
    value = l.timeFormat;
    break;
  case LOCALE_SSHORTTIME:
    value = l.shortTime;
    break;
  case LOCALE_S1159:
    value = l.am;
    break;
  case LOCALE_S2359:
    value = l.pm;
    break;
  case LOCALE_SDATE: {
    // The separator of the short date: its first character that is not a pattern letter.
    const std::wstring_view format(l.shortDate);
    // In "dd.MM.yyyy" this stops at index 2 and gives "."; in "d-M-yyyy" it stops at index 1 and
    // gives "-". A pattern of letters alone would give "/".
    const size_t at = format.find_first_not_of(L"dMyg");
    built = at == std::wstring_view::npos ? L"/" : std::wstring(1, format[at]);
    value = built.c_str();
    break;
  }
  // A constant is enough because every time pattern in the table separates its parts with colons.
  // A row with another separator would need a field for it.
  case LOCALE_STIME:
    value = L":";
    break;
  default:
    return false;
  }
  text = value;
  return true;
}

// The shared core of GetLocaleInfoW and GetLocaleInfoEx.
int LocaleInfo(const LocaleData *l, LCTYPE type, LPWSTR data, int size)
{
  // Callers pass their lookup result on unchecked, so a null record here means an unknown locale.
  // A null buffer is allowed only with size 0, which asks for the length.
  if (!l || size < 0 || (size > 0 && !data)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Has to be read before the next statement clears the flag.
  const bool asNumber = (type & LOCALE_RETURN_NUMBER) != 0;
  // The modifier bits must go, as the switches compare the whole value and would not recognise a
  // type that still carried one.
  type &= ~(LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP | LOCALE_RETURN_NUMBER | LOCALE_ALLOW_NEUTRAL_NAMES);
  if (asNumber) {
    DWORD number = 0;
    // A text type asked for as a number is refused rather than parsed.
    if (!IsNumberType(type) || !NumberValue(*l, type, number)) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    // The number fills sizeof(DWORD) bytes of the caller's buffer, counted in WCHARs.
    constexpr int units = static_cast<int>((sizeof(DWORD) + sizeof(WCHAR) - 1) / sizeof(WCHAR));
    // The length is rounded up to whole units: (4 + 2 - 1) / 2 = 2 where WCHAR has two bytes, (4 +
    // 4 - 1) / 4 = 1 where it has four.
    if (size == 0)
      return units;
    if (size < units) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    // Copied as bytes because the buffer is typed as WCHAR and need not be aligned for a DWORD.
    std::memcpy(data, &number, sizeof number);
    return units;
  }
  std::wstring text;
  if (!TextValue(*l, type, text)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  // Sizes include the terminator, both here and in the return value: "49" needs 3.
  const int needed = static_cast<int>(text.size() + 1);
  if (size == 0)
    return needed;
  // A buffer that is too small is left untouched; there is no partial copy.
  if (size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(text.begin(), text.end(), data);
  data[text.size()] = 0;
  return needed;
}

} // namespace

extern "C" {

LCID WINAPI GetUserDefaultLCID(void)
{
  return UserLocale().lcid;
}
LCID WINAPI GetSystemDefaultLCID(void)
{
  // System and user locale are one and the same here, as both come from the environment.
  return UserLocale().lcid;
}
LANGID WINAPI GetUserDefaultLangID(void)
{
  return LANGIDFROMLCID(UserLocale().lcid);
}
LANGID WINAPI GetSystemDefaultLangID(void)
{
  return LANGIDFROMLCID(UserLocale().lcid);
}
LANGID WINAPI GetUserDefaultUILanguage(void)
{
  return LANGIDFROMLCID(UserLocale().lcid);
}
LANGID WINAPI GetSystemDefaultUILanguage(void)
{
  return LANGIDFROMLCID(UserLocale().lcid);
}

LCID WINAPI GetThreadLocale(void)
{
  // Without an override the answer follows the environment as it is at the time of the call.
  return t_threadLocale ? t_threadLocale : UserLocale().lcid;
}

BOOL WINAPI SetThreadLocale(LCID Locale)
{
  const LocaleData *l = Resolve(Locale);
  if (!l) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Stores the identifier of the record found, not the argument. A neutral 0x0007 is kept as
  // 0x0407, and LOCALE_USER_DEFAULT is fixed to the locale the environment names at this moment.
  t_threadLocale = l->lcid;
  return TRUE;
}

LANGID WINAPI GetThreadUILanguage(void)
{
  return t_threadUiLanguage ? t_threadUiLanguage : LANGIDFROMLCID(UserLocale().lcid);
}

// 0 goes back to the user's language; a language the table does not know is refused (0).
LANGID WINAPI SetThreadUILanguage(LANGID LangId)
{
  if (LangId == 0) {
    t_threadUiLanguage = 0;
    return GetThreadUILanguage();
  }
  // Looks in the table directly instead of through Resolve, so placeholders such as
  // LOCALE_USER_DEFAULT are refused.
  const LocaleData *l = ByLcid(LangId);
  if (!l) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A language without a country is stored and returned with one: 0x0007 comes back as 0x0407.
  t_threadUiLanguage = LANGIDFROMLCID(l->lcid);
  return t_threadUiLanguage;
}

BOOL WINAPI IsValidLocale(LCID Locale, DWORD)
{
  // True for whatever ByLcid can map, which includes the invariant locale and neutral languages
  // such as 0x0007. The flags are ignored and the last error is not set.
  return ByLcid(Locale) != nullptr;
}

int WINAPI GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData)
{
  return LocaleInfo(Resolve(Locale), LCType, lpLCData, cchData);
}

int WINAPI GetLocaleInfoA(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData)
{
  // Checked here because LocaleInfo is given local buffers below and never sees the caller's.
  if (cchData < 0 || (cchData > 0 && !lpLCData)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (LCType & LOCALE_RETURN_NUMBER) {
    // The same DWORD, now counted in the bytes of the narrow buffer.
    DWORD number = 0;
    // Two units hold a DWORD whether WCHAR has two bytes or four.
    WCHAR units[2] = {};
    // On 0 LocaleInfo has already set the last error.
    if (!LocaleInfo(Resolve(Locale), LCType, units, 2))
      return 0;
    std::memcpy(&number, units, sizeof number);
    if (cchData == 0)
      return sizeof(DWORD);
    if (cchData < static_cast<int>(sizeof(DWORD))) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::memcpy(lpLCData, &number, sizeof number);
    return sizeof(DWORD);
  }
  // The first call only measures, terminator included; the second fills a string of that size.
  const int wideSize = LocaleInfo(Resolve(Locale), LCType, nullptr, 0);
  if (wideSize == 0)
    return 0;
  std::wstring wide(static_cast<size_t>(wideSize), L'\0');
  LocaleInfo(Resolve(Locale), LCType, wide.data(), wideSize);
  // Removes the terminator so that it is not converted as part of the text; it is counted again in
  // needed.
  wide.resize(static_cast<size_t>(wideSize - 1));
  const std::string text = aur::platform::Utf16ToUtf8(wide);
  // Counted in UTF-8 bytes, not characters: "français" has 8 characters but 9 bytes, so 10 are
  // needed.
  const int needed = static_cast<int>(text.size() + 1);
  if (cchData == 0)
    return needed;
  if (cchData < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(lpLCData, text.c_str(), text.size() + 1);
  return needed;
}

int WINAPI GetLocaleInfoEx(LPCWSTR lpLocaleName, LCTYPE LCType, LPWSTR lpLCData, int cchData)
{
  const LocaleData *l = nullptr;
  // A null name stands for the user's locale, and the system default name gives the same record.
  // An unknown name leaves l null, which LocaleInfo reports as an invalid parameter.
  if (!lpLocaleName || std::wstring_view(lpLocaleName) == LOCALE_NAME_SYSTEM_DEFAULT)
    l = &UserLocale();
  else
    l = ByName(lpLocaleName);
  return LocaleInfo(l, LCType, lpLCData, cchData);
}

int WINAPI GetUserDefaultLocaleName(LPWSTR lpLocaleName, int cchLocaleName)
{
  return LocaleInfo(&UserLocale(), LOCALE_SNAME, lpLocaleName, cchLocaleName);
}

int WINAPI LCIDToLocaleName(LCID Locale, LPWSTR lpName, int cchName, DWORD)
{
  return LocaleInfo(Resolve(Locale), LOCALE_SNAME, lpName, cchName);
}

LCID WINAPI LocaleNameToLCID(LPCWSTR lpName, DWORD)
{
  // The 0 returned below is distinct from success, as no record has that identifier.
  const LocaleData *l = !lpName ? &UserLocale() : ByName(lpName);
  if (!l) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return l->lcid;
}

} // extern "C"

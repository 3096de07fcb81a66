// Preference texts as another program or a user may have stored them: numbers, rectangles and
// points read from them must never fail, and what is read must read back the same once it is
// written in the manager's own form.
#include "framework/prefs_mgr.h"
#include "framework/text.h"

#include <cstdint>
#include <cstdlib>
#include <fmt/xchar.h>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const tstring text = aur::Utf8ToWideString(std::string(reinterpret_cast<const char *>(data), size));

  CIntegerPref number("N", L"N", 0);
  CSetValueAction set(text);
  number.Accept(set);
  CStringPref stored("S", L"S", nullptr);
  stored.SetValue(text);
  CGetValueAction get;
  stored.Accept(get);
  int32_t read = -1;
  get.GetInt(read);
  if (read != number.GetValue())
    std::abort();
  CSetValueAction again{tstring(fmt::format(L"{}", read))};
  number.Accept(again);
  if (number.GetValue() != read)
    std::abort();

  RECT rect{1, 2, 3, 4};
  if (CPrefsMgr::ParseRectText(text.c_str(), rect)) {
    RECT twice{};
    const tstring written = fmt::format(L"{},{},{},{}", rect.left, rect.top, rect.right, rect.bottom);
    if (!CPrefsMgr::ParseRectText(written.c_str(), twice) || twice.left != rect.left ||
        twice.top != rect.top || twice.right != rect.right || twice.bottom != rect.bottom)
      std::abort();
  } else if (rect.left != 1 || rect.top != 2 || rect.right != 3 || rect.bottom != 4) {
    std::abort();
  }

  POINT point{5, 6};
  if (CPrefsMgr::ParsePointText(text.c_str(), point)) {
    POINT twice{};
    const tstring written = fmt::format(L"{},{}", point.x, point.y);
    if (!CPrefsMgr::ParsePointText(written.c_str(), twice) || twice.x != point.x || twice.y != point.y)
      std::abort();
  } else if (point.x != 5 || point.y != 6) {
    std::abort();
  }
  return 0;
}

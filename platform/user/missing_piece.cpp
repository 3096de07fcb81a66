/*
 * Tells the user on stderr, once for each part, that a part of the window system is not linked,
 * and recognises the class names whose absence is worth such a report.
 */
#include "missing_piece.h"

#include "atom_table.h"
#include "platform/kernel/utf.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace aur::platform::user {

void ReportMissingPiece(WindowSystemPiece piece)
{
  static std::atomic<unsigned> reported{0};
  // One bit for each piece: Controls has the value 1 and so the bit 2.
  const unsigned bit = 1u << static_cast<unsigned>(piece);
  const char *headless = std::getenv("AUR_HEADLESS");
  // The environment is tested first, so a quiet run does not use up the report. fetch_or returns
  // the earlier bits, so of two threads reporting the same piece one prints.
  if ((headless && *headless && *headless != '0') || (reported.fetch_or(bit) & bit))
    return;
  // Indexed by the enum's value: the order must follow WindowSystemPiece.
  static const char *const kWhat[] = {
      "the drawing layer (aur_gdi) is not linked: windows are not painted and message boxes fail",
      "the controls (aur_controls) are not linked: standard control classes such as \"Button\" do not exist",
      "the X display (aur_display) is not linked: no window is shown",
  };
  std::fprintf(stderr, "aur: %s; link the aur_window_system target (or pkg-config aur-window-system)\n",
               kWhat[static_cast<unsigned>(piece)]);
}

bool IsStandardControlClass(const wchar_t *name)
{
  // A class may be named by an atom instead of a string, and such a value must not be read as
  // text.
  if (!name || IsIntAtom(name))
    return false;
  static const wchar_t *const kNames[] = {L"Button",        L"Static",          L"Edit",
                                          L"ScrollBar",     L"ListBox",         L"ComboBox",
                                          L"msctls_updown32", L"tooltips_class32"};
  for (const wchar_t *known : kNames)
    if (CompareNoCase(std::wstring(name), known) == 0)
      return true;
  return false;
}

} // namespace aur::platform::user

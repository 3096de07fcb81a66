// Reading a dialog template (RT_DIALOG, or one a program builds in memory) in the Windows layout:
// little-endian, text in UTF-16 units, widened to WCHAR here.
//
// The extended template (DLGTEMPLATEEX): WORD dlgVer (1), WORD signature (0xFFFF), DWORD helpID,
// DWORD exStyle, DWORD style, WORD cDlgItems, short x, y, cx, cy, then at once menu and
// windowClass (each a name-or-ordinal) and title (text); when style has DS_SETFONT: WORD
// pointsize, WORD weight, BYTE italic, BYTE charset, typeface (text). Each item on a 4-byte
// boundary from the template's start: DWORD helpID, DWORD exStyle, DWORD style, short x, y, cx,
// cy, DWORD id, windowClass and title (each a name-or-ordinal), WORD extraCount, extraCount bytes.
//
// The classic template (DLGTEMPLATE): DWORD style, DWORD exStyle, WORD cdit, short x, y, cx, cy,
// menu, windowClass, title, with DS_SETFONT WORD pointsize and typeface; each item on a 4-byte
// boundary: DWORD style, DWORD exStyle, short x, y, cx, cy, WORD id, windowClass, title, WORD
// size of the creation data including that word (0: none), the data. It is read with version 0.
//
// A text is UTF-16 units ending with a 0 unit; a name-or-ordinal is a single 0 unit (none), the
// units 0xFFFF and the ordinal, or a text. The predefined control classes are ordinals:
// 0x80 Button, 0x81 Edit, 0x82 Static, 0x83 ListBox, 0x84 ScrollBar, 0x85 ComboBox.
#pragma once

#include "minwindef.h"

#include <cstddef>
#include <string>
#include <vector>

namespace aur::platform {

struct DialogNameOrId
{
  std::wstring name;
  WORD id = 0;
  bool isId = false;

  bool Empty() const { return !isId && name.empty(); }
};

struct DialogItemTemplate
{
  DWORD helpId = 0;
  DWORD exStyle = 0;
  DWORD style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  DWORD id = 0;
  DialogNameOrId windowClass;
  DialogNameOrId title;
  std::vector<BYTE> extra;
};

struct DialogTemplate
{
  WORD version = 1;
  DWORD helpId = 0;
  DWORD exStyle = 0;
  DWORD style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  DialogNameOrId menu;
  DialogNameOrId windowClass;
  std::wstring title;
  bool hasFont = false;
  WORD pointSize = 0;
  WORD weight = 0;
  BYTE italic = 0;
  BYTE charset = 0;
  std::wstring typeface;
  std::vector<DialogItemTemplate> items;
};

// False when the size bytes at data are not a well-formed template of this layout.
bool ParseDialogTemplate(const void *data, size_t size, DialogTemplate &out);

} // namespace aur::platform

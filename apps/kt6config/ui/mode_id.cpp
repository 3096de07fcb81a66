/*
 * Holds the rules for a mode and its ID in one place. LargestId sets the limit, CheckModeAndId
 * tests typed text against it and returns a string-table id, and ShowModeIdFailure turns that id
 * into a warning and a focus move.
 */
#include "apps/kt6config/ui/mode_id.h"

#include "framework/msg_box.h"
#include "framework/string_resource.h"
#include "ui/controls/combo_box.h"
#include "ui/controls/numeric_edit.h"

#include <fmt/xchar.h>

namespace KT6::dlg {

namespace {

constexpr UINT kCaptionId = 13013;
constexpr UINT kNoModeId = 13056;
constexpr UINT kNoIdId = 13057;
constexpr UINT kIdRangeId = 13058;

} // namespace

aur::tstring ModeText(int mode)
{
  if (mode == 14 || mode == 15)
    return aur::FormatResource(mode == 14 ? 13022 : 13023, mode);
  return fmt::format(L"{}", mode);
}

int LargestId(int mode)
{
  return mode == 14 || mode == 15 ? 31 : 99;
}

void AddModes(CAurComboBox &combo)
{
  for (int mode = 0; mode < kModeCount; ++mode)
    combo.AddItem(ModeText(mode), static_cast<DWORD>(mode));
}

UINT CheckModeAndId(int mode, CAurIntEdit &edit, int &id)
{
  // The mode comes first because the ID's limit depends on it; LargestId would give 99 for a
  // negative mode.
  if (mode < 0)
    return kNoModeId;
  const aur::tstring text = edit.GetEditText();
  if (text.empty())
    return kNoIdId;
  // A text that is no whole number is as far out of range as one too large.
  if (edit.Parse(text, id) != aur::kParseOk || id < 0 || id > LargestId(mode))
    return kIdRangeId;
  return 0;
}

void ShowModeIdFailure(HWND owner, UINT failure, int mode, CAurWindow &combo, CAurWindow &edit)
{
  // Only the range text takes a number: mode 15 with ID 32 fails and the box names 31.
  const aur::tstring text =
      failure == kIdRangeId ? aur::FormatResource(kIdRangeId, LargestId(mode)) : aur::LoadString(failure);
  CAurWindow &target = failure == kNoModeId ? combo : edit;
  aur::MsgBoxStr(owner, text, aur::LoadString(kCaptionId), MB_ICONWARNING);
  target.SetFocus();
}

} // namespace KT6::dlg

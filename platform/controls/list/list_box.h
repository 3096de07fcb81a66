// What the list box and the combo box that owns one say to each other. A list box made with
// LBS_COMBOBOX (the combo's list, a "ComboLBox" popup or the child list of CBS_SIMPLE) is given
// its combo in lpCreateParams; it sends its notifications, owner-draw requests and colour
// requests to the combo, which passes them on to its own parent with its own id.
#pragma once

#include "windows.h"

namespace aur::platform::controls::list {

// The list of a combo box tells the combo that the user ended the drop-down: wParam TRUE when
// an item was chosen (a click on a row), FALSE when cancelled (a click outside the list).
constexpr UINT kListEnded = WM_USER + 0x7F0;

// The class of the drop-down list of a combo box.
inline constexpr const wchar_t *kComboListClass = L"ComboLBox";

} // namespace aur::platform::controls::list

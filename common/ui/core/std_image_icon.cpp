#include "ui/core/std_image_icon.h"

#include "framework/app_context.h"

#include <commctrl.h>
#include <map>

namespace {

// WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN and the flat, tool-tip, borderless
// tool bar styles.
constexpr DWORD kToolBarStyle = 0x5600094C;

HWND ToolBarOf(int set)
{
  static std::map<int, HWND> toolBars;
  HWND &toolBar = toolBars[set];
  // A tool bar goes with the main window; a new main window gets new ones.
  if (toolBar && IsWindow(toolBar))
    return toolBar;
  toolBar = nullptr;
  HWND main = GetAppContext()->GetMainWindow();
  if (!main)
    return nullptr;
  // The window wrapper's default rectangle: its width and height (0 - CW_USEDEFAULT) wrap back
  // to CW_USEDEFAULT.
  toolBar = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr, kToolBarStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, main, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (toolBar)
    SendMessageW(toolBar, TB_LOADIMAGES, static_cast<WPARAM>(set), reinterpret_cast<LPARAM>(HINST_COMMCTRL));
  return toolBar;
}

} // namespace

HICON GetStdImageIcon(DWORD id)
{
  HWND toolBar = ToolBarOf(HIWORD(id));
  if (!toolBar)
    return nullptr;
  auto images = reinterpret_cast<HIMAGELIST>(SendMessageW(toolBar, TB_GETIMAGELIST, 0, 0));
  return images ? ImageList_GetIcon(images, LOWORD(id), ILD_NORMAL) : nullptr;
}

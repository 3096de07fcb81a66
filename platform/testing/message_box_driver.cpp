#include "message_box_driver.h"

#include "input_driver.h"
#include "message_pump.h"
#include "window_finder.h"

namespace aur::testing {

namespace {

// The box keeps its message in a text child with the id of a dialog's unnamed static.
constexpr int kTextId = 0xFFFF;

std::wstring TextOf(HWND hwnd)
{
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

} // namespace

HWND WaitForMessageBox(const std::optional<std::wstring> &caption, DWORD timeoutMs)
{
  HWND box = nullptr;
  const DWORD start = GetTickCount();
  if (!PumpUntil(
          [&] {
            box = FindWindowMatching(WindowQuery{L"#32770", caption, std::nullopt, true});
            return box != nullptr;
          },
          timeoutMs))
    return nullptr;
  const DWORD spent = GetTickCount() - start;
  if (!WaitForThreadIdle(GetWindowThreadProcessId(box, nullptr), spent < timeoutMs ? timeoutMs - spent : 1))
    return nullptr;
  return box;
}

std::wstring MessageBoxText(HWND box)
{
  if (HWND text = FindWindowById(box, kTextId))
    return TextOf(text);
  // A box with a detail text is made of the toolkit's own controls: their texts in z-order,
  // one a line, the buttons left out.
  std::wstring all;
  for (HWND child : FindWindows(WindowQuery{}, box)) {
    wchar_t className[32] = {};
    ::GetClassNameW(child, className, 32);
    const std::wstring text = TextOf(child);
    if (text.empty() || _wcsicmp(className, L"Button") == 0)
      continue;
    all += (all.empty() ? L"" : L"\n") + text;
  }
  return all;
}

bool AnswerMessageBox(HWND box, int id)
{
  HWND button = FindWindowById(box, id);
  if (!button || !IsWindowVisible(button))
    return false;
  Click(button);
  return true;
}

} // namespace aur::testing

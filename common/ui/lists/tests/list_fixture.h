// A shown window with a panel filling it, and a list view in the panel: the panel reflects
// the list's notifications back to it as a real container does.
#pragma once

#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "ui/controls/tests/host.h"
#include "ui/lists/list_view.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace lists_test {

using ui_controls_test::Host;

inline std::filesystem::path ArtefactFolder()
{
  const char *binary = std::getenv("AUR_BINARY_DIR");
  std::filesystem::path folder = std::filesystem::path(binary ? binary : ".") / "ui-artifacts";
  std::filesystem::create_directories(folder);
  return folder;
}

// Collects the records of one event as handlers see them.
template <class Args> struct Recorder
{
  std::function<void(const Args &)> onRaise;
  int count = 0;
  std::vector<WPARAM> wParams;
  std::vector<LPARAM> lParams;
  void On(const Args &args)
  {
    ++count;
    if constexpr (std::is_base_of_v<CAurListView::CArgs, Args>) {
      wParams.push_back(args.wParam);
      lParams.push_back(args.lParam);
    }
    if (onRaise)
      onRaise(args);
  }
  void Attach(aur::CEvent<Args> &event) { event.Add(aur::MakeEventHandler(this, &Recorder::On)); }
};

using ArgsRecorder = Recorder<CAurListView::CArgs>;

// Pumps until no more messages and posted updates are waiting.
inline void Settle()
{
  aur::testing::PumpUntilIdle(3000);
}

inline void AddRows(CAurListView &view, int count, int columns = 1, const wchar_t *prefix = L"Row")
{
  for (int i = 0; i < count; ++i) {
    const std::wstring text = std::wstring(prefix) + L" " + std::to_wstring(i);
    view.InsertItem(i, text.c_str());
    for (int c = 1; c < columns; ++c)
      view.SetItemText(i, c, (text + L"." + std::to_wstring(c)).c_str());
  }
}

} // namespace lists_test

// Answering the print dialog from a test: the dialog is modal on the test's own thread, so a
// timer of that thread finds it inside its loop, reads the printers it lists, and makes the
// choice given (a printer, a file name, copies, pages), then presses Print, or Cancel when no
// printer is given.
#pragma once

#include "windows.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace aur::testing {

struct PrintDialogChoice
{
  std::wstring printer; // the start of the list item to choose; empty: cancel
  std::wstring file;    // for "Print to file"
  std::optional<int> copies;
  std::optional<std::pair<int, int>> pages;
  // Called with the dialog as it first shows, before anything is chosen.
  std::function<void(HWND)> shown;
};

struct PrintDialogSeen
{
  bool shown{false};
  std::vector<std::wstring> printers; // the list's items
  std::wstring selected;              // the item chosen when it opened
  std::wstring status;                // the line under the list
  bool chosen{false};                 // the printer asked for was there and was chosen
};

class CPrintDialogDriver
{
public:
  explicit CPrintDialogDriver(PrintDialogChoice choice);
  ~CPrintDialogDriver();
  CPrintDialogDriver(const CPrintDialogDriver &) = delete;
  CPrintDialogDriver &operator=(const CPrintDialogDriver &) = delete;

  const PrintDialogSeen &Seen() const { return m_seen; }

private:
  static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD);
  void Answer(HWND dialog);

  PrintDialogChoice m_choice;
  PrintDialogSeen m_seen;
  UINT_PTR m_timer{0};
};

} // namespace aur::testing

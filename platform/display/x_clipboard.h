// The clipboard shared with the other clients of an X display through the CLIPBOARD selection.
// When the program copies, its own X window owns the selection and a thread of ours answers
// other clients' requests from the program's clipboard (large answers in INCR steps); when
// another client takes the selection, the program's clipboard gives up its contents, and what
// the other client offers is read on request, each read bounded in time. XFIXES, where the
// server has it, tells of every change of owner.
#pragma once

#include "platform/user/clipboard_share.h"

#include <memory>
#include <string>

namespace aur::platform::display {

class CXClipboard final : public user::IClipboardShare
{
public:
  // Connects to the display (empty: $DISPLAY) and starts the clipboard's thread; null, with
  // the reason in error, when that fails.
  static std::shared_ptr<CXClipboard> Open(const std::string &displayName, std::string *error = nullptr);
  ~CXClipboard() override;
  CXClipboard(const CXClipboard &) = delete;
  CXClipboard &operator=(const CXClipboard &) = delete;

  void Claim() override;
  std::vector<UINT> OtherFormats() override;
  std::optional<std::string> OtherData(UINT format) override;

  // The X window that owns the selection while the program's clipboard is the desktop's.
  unsigned long OwnerWindow() const;
  // True while the selection is ours, as the thread last saw.
  bool OwnsSelection() const;
  // How long a read waits for another client's answer.
  static constexpr unsigned kAnswerTimeoutMs = 2000;
  // How long the program waits for the selection to be taken after it copied.
  static constexpr unsigned kClaimWaitMs = 1000;

private:
  struct Impl;
  explicit CXClipboard(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl;
};

} // namespace aur::platform::display

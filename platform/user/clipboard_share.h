// The clipboard shared with other programs of the desktop (the X display's CLIPBOARD
// selection). Without a share the clipboard is the process's own. The clipboard calls the share
// without holding its lock; the share calls back from its own thread.
#pragma once

#include "windows.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace aur::platform::user {

class IClipboardShare
{
public:
  virtual ~IClipboardShare() = default;
  // The program put new contents on the clipboard: other programs now get them from us.
  virtual void Claim() = 0;
  // The clipboard is used (opened, asked what it holds, watched by a viewer): a share that
  // starts on demand starts now.
  virtual void Watch() {}
  // The formats another program's clipboard offers, as clipboard formats; empty when nobody
  // offers anything or the owner does not answer in time.
  virtual std::vector<UINT> OtherFormats() = 0;
  // One format of another program's clipboard as a clipboard block holds it; nullopt when it
  // is not there or the owner did not give it in time (the last error then says which).
  virtual std::optional<std::string> OtherData(UINT format) = 0;
};

void SetClipboardShare(std::shared_ptr<IClipboardShare> share);
std::shared_ptr<IClipboardShare> GetClipboardShare();

// For the share. Another program took the clipboard (or gave it new contents): what the
// program had put there goes, its owner hears WM_DESTROYCLIPBOARD and the viewers
// WM_DRAWCLIPBOARD. While a thread has the clipboard open this waits for its close.
void ClipboardTakenByOther();
// What the program's clipboard offers, while it is the program's.
std::vector<UINT> ClipboardFormatsForOther();
// The bytes of one format (text formats made from one another as GetClipboardData makes them),
// nullopt when the program's clipboard does not hold it. Delayed formats are not rendered for
// other programs.
std::optional<std::string> ClipboardBytesForOther(UINT format);

} // namespace aur::platform::user

// What the main frame needs of the document its program works on: status texts for the "gw"
// pane and the close prompt's questions. A program without one gives the frame none.
#pragma once

#include "framework/tstring.h"
#include "ui/core/event.h"

namespace BP::exe {

struct CStatusTextArgs : CEventArgs
{
  explicit CStatusTextArgs(aur::tstring text) : CEventArgs(nullptr), Text(std::move(text)) {}
  aur::tstring Text;
};

class IFrameSession
{
public:
  aur::CEvent<CStatusTextArgs> Started;
  aur::CEvent<CStatusTextArgs> Stopped;

  virtual ~IFrameSession() = default;
  virtual bool IsModified() = 0;
  virtual void Stop() = 0;
  // True when the work was saved; false when the user cancelled or it failed.
  virtual bool Save() = 0;
  virtual void Clear() = 0;
};

} // namespace BP::exe

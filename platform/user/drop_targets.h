// The drop targets registered on windows (RegisterDragDrop), as the display reaches them for
// drags that another program of the desktop runs over our windows, and the simple data object
// that carries such a drag's data.
#pragma once

#include "ole2.h"
#include "windows.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace aur::platform::user {

// Whether the top-level window or one of its children holds a registered drop target.
bool TakesDrops(HWND topLevel);

// A drag of another program. The display fills in the formats it offers, how to read one
// (blocking, bounded in time) and the effects the other program allows; the rest is the
// window thread's.
struct IncomingDrag
{
  std::vector<UINT> formats;
  std::function<std::optional<std::string>(UINT format)> read;

  // --- the window thread's
  DWORD allowedEffects{DROPEFFECT_COPY};
  HWND targetWindow{nullptr};
  IDropTarget *target{nullptr};
  IDataObject *data{nullptr};
  DWORD lastEffect{0};
  ~IncomingDrag();
};

// Called from the display's thread; the targets run on the top-level window's own thread,
// which calls done with the effect (DROPEFFECT_NONE: not taken) when it has answered. allowed:
// what the other program allows at this position.
void IncomingDragOver(HWND topLevel, std::shared_ptr<IncomingDrag> drag, POINT screenPoint, DWORD allowed,
                      std::function<void(DWORD effect)> done);
void IncomingDragLeave(HWND topLevel, std::shared_ptr<IncomingDrag> drag);
void IncomingDrop(HWND topLevel, std::shared_ptr<IncomingDrag> drag, POINT screenPoint,
                  std::function<void(DWORD effect)> done);

// A data object over formats read on demand (each read once); GetData gives global memory.
// One reference, the caller's.
IDataObject *CreateDataObject(std::vector<UINT> formats,
                              std::function<std::optional<std::string>(UINT format)> read);
// The same over blocks at hand.
IDataObject *CreateDataObject(std::vector<std::pair<UINT, std::string>> blocks);

// The cursor DoDragDrop shows for a source that leaves it the cursors: where a drop is taken
// or not. The drawing layer, which loads cursors, sets it when the program starts.
using DragCursorLoader = HCURSOR (*)(bool taken);
void SetDragCursorLoader(DragCursorLoader loader);

// The effect a drag has with the keys held, among those allowed: Ctrl copies, Shift moves,
// both link; without either the first allowed of move, copy and link.
DWORD EffectForKeys(DWORD keys, DWORD allowed);

} // namespace aur::platform::user

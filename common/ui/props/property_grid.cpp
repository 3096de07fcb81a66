/*
 * Presents a property tree as a toolkit window. The tree creates the native window and the grid
 * subclasses it, so a message passes the grid's map first and reaches the tree's own procedure
 * when left unhandled. Keys, drags and drops go out as events with the grid as sender.
 */
#include "ui/props/property_grid.h"

CAurPropertyGrid::CAurPropertyGrid() : m_tree(std::make_unique<CPropTree>(this))
{
  SetPreferredWidth(120);
  SetPreferredHeight(200);
  SetTabStop(true);
  m_tree->ShowInfoText(false);
}

CAurPropertyGrid::~CAurPropertyGrid()
{
  // The window and the panes in it belong to the tree: they go before the tree does.
  if (::IsWindow(m_hWnd))
    ::DestroyWindow(m_hWnd);
  m_hWnd = nullptr;
  m_tree.reset();
}

HWND CAurPropertyGrid::CreateNativeWindow(HWND parent)
{
  const RECT empty{};
  if (!m_tree->Create(m_style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, empty, parent, 0))
    return nullptr;
  if (!SubclassWindow(m_tree->m_hWnd)) {
    // Without the subclass the grid would not see this window's messages, so it is destroyed
    // rather than left under the parent.
    m_tree->DestroyWindow();
    return nullptr;
  }
  return m_hWnd;
}

bool CAurPropertyGrid::TranslateAccelerator(MSG *msg, bool bubble)
{
  if (msg && msg->message == WM_KEYDOWN) {
    switch (msg->wParam) {
    case VK_TAB:
      if (!m_translateTab)
        return false;
      break;
    case VK_RETURN:
    case VK_SPACE:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
      // These keys are reported as untranslated, so the accelerator step does not consume them and
      // they can still work on the rows.
      return false;
    default:
      break;
    }
  }
  return BaseImpl::TranslateAccelerator(msg, bubble);
}

void CAurPropertyGrid::OnDragOver(CAurDragDrop *drag)
{
  DragOver.Raise(CPropDragArgs(this, drag));
}

void CAurPropertyGrid::OnDrop(CAurDragDrop *drag)
{
  Drop.Raise(CPropDragArgs(this, drag));
}

CPropTreeItem *CAurPropertyGrid::FindItemByData(LPARAM data)
{
  struct Search
  {
    LPARAM data;
    CPropTreeItem *found;
  } search{data, nullptr};
  m_tree->EnumItems(
      m_tree->GetRootItem(),
      [](CPropTree *, CPropTreeItem *item, LPARAM parameter) {
        // The callback captures nothing, so the wanted data and the result travel through the
        // LPARAM; found stays null when no row matches.
        auto *state = reinterpret_cast<Search *>(parameter);
        if (item->GetData() != state->data)
          return 1;
        state->found = item;
        return 0;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

LRESULT CAurPropertyGrid::OnKey(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL &bHandled)
{
  const bool down = uMsg == WM_KEYDOWN;
  CPropKeyArgs args(this, static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam), down ? 1 : 0);
  (down ? KeyDown : KeyUp).Raise(args);
  bHandled = args.passOn == 0 ? TRUE : FALSE;
  return 0;
}

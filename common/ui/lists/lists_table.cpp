// The lists' part of the one factory table. Nothing refers to this file: the link keeps it
// through the undefined symbol the module's link options name.
#include "ui/core/control_factory.h"
#include "ui/lists/explorer_tree.h"
#include "ui/lists/header_tree_list.h"
#include "ui/lists/list_view.h"
#include "ui/lists/tree.h"
#include "ui/lists/tree_list_view.h"
#include "ui/lists/virtual_tree_list_view.h"

namespace {

void RegisterLists(IAurCtrlFactory &factory)
{
  aur::RegisterCreator<CAurListView>(factory, "CAurListView");
  aur::RegisterCreator<CAurTreeListViewEx>(factory, "CAurTreeListViewEx");
  aur::RegisterCreator<CAurVirtualTreeListViewEx>(factory, "CAurVirtualTreeListViewEx");
  aur::RegisterCreator<CAurTree>(factory, "CAurTree");
  aur::RegisterCreator<CAurTreeListView>(factory, "CAurTreeListView");
  aur::RegisterCreator<CAurExplorerTree>(factory, "CAurExplorerTree");
}

const bool registered = (aur::AddCtrlFactoryTable(&RegisterLists), true);

} // namespace

extern "C" {
extern const int aur_ui_lists_table;
const int aur_ui_lists_table = registered ? 1 : 0;
}

// The list view's info tips, and its label editor: an "Edit" child over the label, begun by LVM_EDITLABELW,
// F2 or a second click, ended by Enter (saved), Esc (cancelled) or the loss of the focus (saved).
#include "list_view.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace aur::platform::controls {

namespace {

// Hangs two optional windows off one ListViewData: a tooltip whose single tool follows the hot
// row, and an edit box that replaces a label while it is changed. Beginning an edit records the
// box, its row and its former window procedure in the list's data, and a window property leads
// EditProc from the box back to that data. Ending it clears those fields before the parent is
// told, then unhooks and destroys the box. The tip's rectangle and text both come from the hot
// index, so MoveInfoTip has to follow a change of it.
constexpr wchar_t kOwnerProp[] = L"AurListViewEditOwner";

// Once EndLabelEdit has removed the property, late messages fall through to the default procedure
// and cannot reach the list's data.
LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  auto *d = static_cast<ListViewData *>(GetPropW(hwnd, kOwnerProp));
  if (!d)
    return DefWindowProcW(hwnd, message, wParam, lParam);
  return LabelEditorMessage(hwnd, d->editProc, message, wParam, lParam,
                            [d](bool save) { EndLabelEdit(*d, save); });
}

} // namespace

void UpdateInfoTip(ListViewData &d)
{
  const bool wanted = (d.exStyle & LVS_EX_INFOTIP) != 0;
  // Nothing to do when the tooltip's existence already matches the style, so repeated calls do not
  // add a second one.
  if (wanted == (d.tooltip != nullptr))
    return;
  if (!wanted) {
    DestroyWindow(std::exchange(d.tooltip, nullptr));
    return;
  }
  d.tooltip = CreateWindowExW(0, TOOLTIPS_CLASSW, L"", WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, 0, 0, 0, 0,
                              d.hwnd, nullptr, nullptr, nullptr);
  if (!d.tooltip)
    return;
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.uFlags = TTF_SUBCLASS;
  tool.hwnd = d.hwnd;
  tool.uId = 1;
  tool.lpszText = LPSTR_TEXTCALLBACKW;
  SendMessageW(d.tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  MoveInfoTip(d);
}

void MoveInfoTip(ListViewData &d)
{
  if (!d.tooltip)
    return;
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.hwnd = d.hwnd;
  tool.uId = 1;
  // With no valid hot row the rectangle stays empty and the tool covers nothing.
  if (d.Valid(d.hot))
    tool.rect = d.RowRect(d.hot);
  SendMessageW(d.tooltip, TTM_POP, 0, 0);
  SendMessageW(d.tooltip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
}

// The pointer returned leads into tipText and holds until the next call rewrites it.
const wchar_t *InfoTipText(ListViewData &d)
{
  d.tipText.clear();
  if (!d.Valid(d.hot))
    return d.tipText.c_str();
  // The parent gets the item's text and may replace it or add to it.
  std::vector<wchar_t> buffer(1024, 0);
  const std::wstring text = d.Cell(d.hot, 0, LVIF_TEXT).text;
  std::copy_n(text.c_str(), std::min<size_t>(text.size(), buffer.size() - 1), buffer.data());
  NMLVGETINFOTIPW tip{};
  tip.pszText = buffer.data();
  tip.cchTextMax = static_cast<int>(buffer.size());
  tip.iItem = d.hot;
  tip.lParam = d.Cell(d.hot, 0, 0).param;
  NotifyListView(d, tip.hdr, LVN_GETINFOTIPW);
  // A parent may fill the whole buffer without a terminator, so the last of the 1024 characters is
  // forced to zero.
  buffer.back() = 0;
  d.tipText = buffer.data();
  return d.tipText.c_str();
}

HWND BeginLabelEdit(ListViewData &d, int item)
{
  if (d.edit)
    EndLabelEdit(d, true);
  if (!d.Valid(item))
    return nullptr;
  if (GetFocus() != d.hwnd)
    SetFocus(d.hwnd);
  // Scrolling comes before Parts, whose rectangles depend on the first row shown.
  d.EnsureVisible(item, false);
  ListCell cell = d.Cell(item, 0, LVIF_TEXT | LVIF_INDENT);
  NMLVDISPINFOW info{};
  info.item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
  info.item.iItem = item;
  info.item.pszText = cell.text.data();
  info.item.lParam = cell.param;
  info.item.state = cell.state;
  if (NotifyListView(d, info.hdr, LVN_BEGINLABELEDITW))
    return nullptr;
  RECT state, icon, label;
  d.Parts(item, cell, state, icon, label);
  d.editItem = item;
  // The box is a pixel taller than the label on both sides and at least 40 wide: a label 12 by 17
  // gets a box 40 by 19.
  d.edit = CreateWindowExW(0, L"Edit", cell.text.c_str(), WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, label.left,
                           label.top - 1, std::max<int>(label.right - label.left, 40),
                           label.bottom - label.top + 2, d.hwnd, nullptr, nullptr, nullptr);
  if (!d.edit) {
    d.editItem = -1;
    return nullptr;
  }
  SendMessageW(d.edit, WM_SETFONT, reinterpret_cast<WPARAM>(d.font), FALSE);
  // The property goes on before the procedure is swapped, so EditProc finds its list from the
  // first message on.
  SetPropW(d.edit, kOwnerProp, &d);
  d.editProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(d.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditProc)));
  SendMessageW(d.edit, EM_SETSEL, 0, -1);
  ShowWindow(d.edit, SW_SHOW);
  SetFocus(d.edit);
  d.InvalidateItem(item);
  return d.edit;
}

void EndLabelEdit(ListViewData &d, bool save)
{
  // Hiding the box or moving the focus below can bring a focus loss that asks to end the edit
  // again; the ending flag stops that second pass.
  if (!d.edit || d.ending)
    return;
  d.ending = true;
  HWND edit = d.edit;
  const int item = d.editItem;
  std::wstring text = WindowText(edit);
  NMLVDISPINFOW info{};
  info.item.mask = LVIF_TEXT | LVIF_PARAM;
  info.item.iItem = item;
  // A null text tells the parent that the edit was cancelled.
  info.item.pszText = save ? text.data() : nullptr;
  info.item.cchTextMax = static_cast<int>(text.size() + 1);
  info.item.lParam = d.Cell(item, 0, 0).param;
  const bool hadFocus = GetFocus() == edit;
  d.edit = nullptr;
  d.editItem = -1;
  ShowWindow(edit, SW_HIDE);
  if (hadFocus)
    SetFocus(d.hwnd);
  const LRESULT keep = NotifyListView(d, info.hdr, LVN_ENDLABELEDITW);
  // The row is checked again because the parent may have deleted items while answering; owner data
  // has no stored text to change.
  if (save && keep && !d.OwnerData() && d.Valid(item)) {
    d.items[static_cast<size_t>(item)].text = text;
    d.items[static_cast<size_t>(item)].textCallback = false;
  }
  RemovePropW(edit, kOwnerProp);
  SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(d.editProc));
  DestroyWindow(edit);
  d.InvalidateItem(item);
  d.ending = false;
}

} // namespace aur::platform::controls

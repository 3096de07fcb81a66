// The classic look of the tree view, as a picture in <build>/ui-artifacts and as the pixels
// that matter: dotted lines, boxed buttons, images, check boxes and the selection.
#include "platform/testing/capture/tests/artifacts.h"
#include "platform/testing/capture/window_capture.h"
#include "platform/testing/message_pump.h"
#include "test_windows.h"

#include <atlctrls.h>
#include <commctrl.h>
#include <gtest/gtest.h>

namespace {

HTREEITEM Add(WTL::CTreeViewCtrl &tv, const wchar_t *text, int image, HTREEITEM parent)
{
  return tv.InsertItem(text, image, image, parent, TVI_LAST);
}

TEST(TreeViewLook, LinesButtonsImagesCheckBoxesAndSelection)
{
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_TREEVIEW_CLASSES};
  ASSERT_TRUE(InitCommonControlsEx(&icc));
  HWND parent = aur::test::MakeParentWindow(L"TreeLookParent", DefWindowProcW, L"Tree view",
                                            WS_OVERLAPPED | WS_CAPTION, {20, 20, 320, 310});
  ASSERT_NE(parent, nullptr);
  HWND tree = CreateWindowExW(WS_EX_CLIENTEDGE, WC_TREEVIEWW, L"",
                              WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                                  TVS_SHOWSELALWAYS | TVS_CHECKBOXES,
                              8, 8, 270, 240, parent, nullptr, nullptr, nullptr);
  ASSERT_NE(tree, nullptr);
  SendMessageW(tree, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  WTL::CTreeViewCtrl tv(tree);
  HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 3, 1);
  for (LPCWSTR id : {IDI_APPLICATION, IDI_INFORMATION, IDI_WARNING})
    ImageList_ReplaceIcon(images, -1, LoadIconW(nullptr, id));
  tv.SetImageList(images);

  HTREEITEM bus = Add(tv, L"CAN bus 1", 0, TVI_ROOT);
  HTREEITEM gateway = Add(tv, L"Gateway 192.0.2.7", 1, bus);
  Add(tv, L"Node 0x12", 2, gateway);
  HTREEITEM node = Add(tv, L"Node 0x13", 2, gateway);
  Add(tv, L"Adapter USB-1", 1, bus);
  HTREEITEM second = Add(tv, L"CAN bus 2", 0, TVI_ROOT);
  Add(tv, L"Gateway 192.0.2.9", 1, second);
  Add(tv, L"CAN bus 3", 0, TVI_ROOT);
  tv.Expand(bus);
  tv.Expand(gateway);
  tv.SetCheckState(gateway, TRUE);
  tv.SetCheckState(node, TRUE);
  tv.SelectItem(node);
  SetFocus(tree);
  aur::testing::PumpUntilIdle();
  EXPECT_TRUE(aur::testing::CaptureWindowToPng(parent, aur::testing::ArtifactPath("tree_view_classic")));

  HDC hdc = GetDC(tree);
  RECT label{};
  tv.GetItemRect(node, &label, TRUE);
  EXPECT_EQ(GetPixel(hdc, label.left + 1, label.top + 2), GetSysColor(COLOR_HIGHLIGHT));
  // The collapsed second bus shows a plus: the middle column of its box is the sign's colour.
  RECT row{};
  tv.GetItemRect(second, &row, TRUE);
  const int indent = static_cast<int>(tv.GetIndent());
  const int buttonX = row.left - 16 - 17 - indent / 2; // image, check box, then half an indent
  const int midY = row.top + (row.bottom - row.top) / 2;
  EXPECT_EQ(GetPixel(hdc, buttonX, midY - 2), GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(GetPixel(hdc, buttonX - 4, midY), GetSysColor(COLOR_GRAYTEXT)); // the box's frame
  // The expanded first bus shows a minus: no vertical stroke.
  tv.GetItemRect(bus, &row, TRUE);
  const int busMid = row.top + (row.bottom - row.top) / 2;
  EXPECT_EQ(GetPixel(hdc, buttonX, busMid - 2), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(GetPixel(hdc, buttonX, busMid), GetSysColor(COLOR_WINDOWTEXT));
  ReleaseDC(tree, hdc);

  DestroyWindow(parent);
  ImageList_Destroy(images);
}

} // namespace

// The tool bar: a common-controls tool bar whose buttons are objects bound to actions. A button
// shows its action's image, text, tooltip, enabled and checked state and follows the action's
// changes; pressing it executes the action. Images come from an image store that loads bitmap
// resources into a 16 by 16 list and keeps a grey copy of each for the disabled state.
#pragma once

#include "framework/subject.h"
#include "framework/tstring.h"
#include "ui/core/action.h"
#include "ui/core/action_handler.h"
#include "ui/core/event.h"
#include "ui/core/window_impl.h"

#include <atlctrls.h>
#include <cstdint>
#include <string>
#include <vector>

class IAurToolBarButton;

// What a button asks of its tool bar to update.
enum AurToolBarUpdate : uint32_t
{
  kAurToolBarUpdateState = 0x1,
  kAurToolBarUpdateImage = 0x2,
  kAurToolBarUpdateSeparators = 0x4,
  kAurToolBarUpdateText = 0x8,
};

class IAurToolBar
{
public:
  // Inserted after every button of equal or lower order; the tool bar owns it from now on.
  virtual void AddButton(IAurToolBarButton *button) = 0;
  // The caller owns the button again; one that is not on the bar is ignored.
  virtual void RemoveButton(IAurToolBarButton *button) = 0;
  virtual int GetButtonCount() = 0;
  virtual IAurToolBarButton *GetButton(int index) = 0;
  virtual int GetButtonIndex(IAurToolBarButton *button) = 0;
  virtual IAurToolBarButton *FindButton(int command) = 0;
  virtual void UpdateButton(IAurToolBarButton *button, uint32_t flags) = 0;
  virtual bool IsListStyle() = 0;

protected:
  ~IAurToolBar() = default;
};

class IAurToolBarButton
{
public:
  virtual int GetId() = 0;
  virtual int GetIndex() = 0;
  virtual IAurAction *GetAction() = 0;
  virtual IAurToolBar *GetToolBar() = 0;
  virtual void SetToolBar(IAurToolBar *toolBar) = 0;
  virtual bool IsVisible() = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual const std::wstring &GetText() = 0;
  virtual void SetText(const std::wstring &text) = 0;
  virtual const std::wstring &GetTooltip() = 0;
  virtual int GetImageIndex() = 0;
  virtual void SetImageIndex(int index) = 0;
  virtual int GetOrder() = 0;
  virtual void SetOrder(int order) = 0;
  virtual bool HasSeparatorBefore() = 0;
  virtual void SetSeparatorBefore(bool separator) = 0;
  virtual bool HasSeparatorAfter() = 0;
  virtual void SetSeparatorAfter(bool separator) = 0;
  // The record handed to the control, computed anew.
  virtual const TBBUTTON &GetButtonInfo() = 0;
  virtual void Destroy() = 0;

protected:
  ~IAurToolBarButton() = default;
};

// The image store: bitmap resources by id in a normal list and a grey disabled list, both 16
// by 16; the position of an id is its image's index in both lists.
class CToolBarImageLists
{
public:
  CToolBarImageLists();
  CToolBarImageLists(const CToolBarImageLists &) = delete;
  CToolBarImageLists &operator=(const CToolBarImageLists &) = delete;
  ~CToolBarImageLists();

  // The image index of the bitmap resource, loaded on first use; -2 for a negative id, -1 when
  // it cannot be loaded or added (the store is then unchanged).
  int AddBitmap(int resourceId);
  // The position of the id, -2 when absent or negative.
  int FindImage(int resourceId) const;
  int GetCount() const { return static_cast<int>(m_ids.size()); }

  // The process-wide store that every tool bar shares.
  static CToolBarImageLists &Shared();

  HIMAGELIST m_normal = nullptr;
  bool m_normalShared = false;
  HIMAGELIST m_disabled = nullptr;
  bool m_disabledShared = false;

private:
  void AddDisabledImage(int index);

  std::vector<int32_t> m_ids;
};

struct CAurDropDownArgs
{
  int32_t reserved = 0;
  // The button in screen coordinates.
  RECT rect{};
};

class CAurToolBarButton : public IObserver, public IAurToolBarButton
{
public:
  aur::CEvent<CAurDropDownArgs> DropDown;

  CAurToolBarButton(IAurAction *action, bool separatorBefore, bool separatorAfter);
  CAurToolBarButton(const CAurToolBarButton &) = delete;
  CAurToolBarButton &operator=(const CAurToolBarButton &) = delete;
  virtual ~CAurToolBarButton();

  // IObserver
  void OnNotify(ISubject *subject, uint32_t events) override;

  virtual void SetTooltip(const std::wstring &tooltip) { m_tooltip = tooltip; }
  virtual void SetData(uint32_t data) { m_data = data; }
  // 0 none, 1 an arrow beside the button, 2 the whole button drops down.
  virtual void SetDropDownMode(int mode) { m_dropDownMode = mode; }
  uint32_t GetData() const { return m_data; }
  int GetDropDownMode() const { return m_dropDownMode; }

  // IAurToolBarButton
  int GetId() override { return m_button.idCommand; }
  int GetIndex() override;
  IAurAction *GetAction() override { return m_action; }
  IAurToolBar *GetToolBar() override { return m_toolBar; }
  void SetToolBar(IAurToolBar *toolBar) override { m_toolBar = toolBar; }
  bool IsVisible() override { return m_visible; }
  void SetVisible(bool visible) override;
  const std::wstring &GetText() override;
  void SetText(const std::wstring &text) override;
  const std::wstring &GetTooltip() override;
  int GetImageIndex() override { return m_button.iBitmap; }
  void SetImageIndex(int index) override { m_button.iBitmap = index; }
  int GetOrder() override { return m_order; }
  void SetOrder(int order) override { m_order = order; }
  bool HasSeparatorBefore() override { return m_separatorBefore; }
  void SetSeparatorBefore(bool separator) override;
  bool HasSeparatorAfter() override { return m_separatorAfter; }
  void SetSeparatorAfter(bool separator) override;
  const TBBUTTON &GetButtonInfo() override;
  void Destroy() override { delete this; }

private:
  void Ask(uint32_t flags);

  int32_t m_order = 100;
  bool m_separatorBefore = false;
  bool m_separatorAfter = false;
  uint32_t m_data = 0;
  int32_t m_dropDownMode = 0;
  IAurToolBar *m_toolBar = nullptr;
  IAurAction *m_action = nullptr;
  TBBUTTON m_button{};
  std::wstring m_tooltip;
  std::wstring m_text;
  bool m_visible = true;
};

class CAurToolBar : public CAurWindowImpl<CAurToolBar, WTL::CToolBarCtrlT<CAurWindow>>,
                    public IAurToolBar,
                    public IActionHandler
{
  typedef CAurWindowImpl<CAurToolBar, WTL::CToolBarCtrlT<CAurWindow>> BaseImpl;

public:
  DECLARE_WND_SUPERCLASS(L"AurToolbar", TOOLBARCLASSNAMEW)

  CAurToolBar();
  ~CAurToolBar() override;

  virtual void SetButtonWidth(int width) { m_buttonWidth = width; }
  virtual void SetButtonHeight(int height) { m_buttonHeight = height; }
  virtual void SetExtraHeight(int height) { m_extraHeight = height; }
  // Text beside the images (TBSTYLE_LIST) or flat buttons; takes effect with the next window.
  virtual void SetListStyle(bool list);
  virtual void SetLeadingSeparator(bool separator);
  virtual void SetTrailingSeparator(bool separator);
  int GetButtonWidth() const { return m_buttonWidth; }
  int GetButtonHeight() const { return m_buttonHeight; }
  int GetExtraHeight() const { return m_extraHeight; }
  bool GetLeadingSeparator() const { return m_leadingSeparator; }
  bool GetTrailingSeparator() const { return m_trailingSeparator; }

  // Shares the store; null gives the bar a store of its own.
  void SetImageStore(CToolBarImageLists *store);
  CToolBarImageLists *GetImageStore() const { return m_store; }

  // IAurToolBar
  void AddButton(IAurToolBarButton *button) override;
  void RemoveButton(IAurToolBarButton *button) override;
  int GetButtonCount() override { return static_cast<int>(m_buttons.size()); }
  IAurToolBarButton *GetButton(int index) override;
  int GetButtonIndex(IAurToolBarButton *button) override;
  IAurToolBarButton *FindButton(int command) override;
  void UpdateButton(IAurToolBarButton *button, uint32_t flags) override;
  bool IsListStyle() override { return m_listStyle; }

  // IActionHandler
  IAurAction *FindAction(int command) override;
  bool TranslateAccelerator(MSG *) override { return false; }
  bool ExecuteCommand(int command) override;
  // The window template's routing (menu handler, this bar's actions, the command target).
  using BaseImpl::ExecuteCommand;

  // IAurWindow
  void GetTypeName(aur::cstring &name) override { name = "CAurToolBar"; }
  HWND CreateNativeWindow(HWND parent) override;
  HWND CreateHandle(HWND parent) override;
  void OnCreated() override;
  void Measure() override;

  bool InsertButton(IAurToolBarButton *button, int position);
  void DeleteButton(IAurToolBarButton *button);
  void UpdateSeparators();

  BEGIN_MSG_MAP(CAurToolBar)
  MESSAGE_HANDLER(WM_AUR_TOOLTIP_TEXT_MESSAGE, OnTooltipText)
  MESSAGE_HANDLER(OCM_NOTIFY, OnReflectedNotify)
  MESSAGE_HANDLER(OCM_COMMAND, OnReflectedCommand)
  MESSAGE_HANDLER(WM_DESTROY, OnDestroyMessage)
  CHAIN_MSG_MAP(BaseImpl)
  END_MSG_MAP()

  static constexpr UINT WM_AUR_TOOLTIP_TEXT_MESSAGE = WM_APP + 10;

private:
  LRESULT OnTooltipText(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled);
  LRESULT OnReflectedNotify(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled);
  LRESULT OnReflectedCommand(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled);
  LRESULT OnDestroyMessage(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled);
  bool AnyButtonHasImage() const;

  std::vector<IAurToolBarButton *> m_buttons;
  int32_t m_buttonWidth = 16;
  int32_t m_buttonHeight = 16;
  int32_t m_extraHeight = 2;
  bool m_listStyle = false;
  bool m_leadingSeparator = false;
  bool m_trailingSeparator = false;
  CToolBarImageLists *m_store = nullptr;
  bool m_storeShared = true;
};

// The base of every dialog of the toolkit: a Win32 dialog made from an empty template whose
// whole content is one windowless panel laid out over the client area; its own modal loop
// over a disabled owner with idle processing; placement kept in the registry for resizable
// dialogs; Escape control and a see-through mode while Ctrl+Shift is held.
#pragma once

#include "ui/core/aur_dialog.h"
#include "ui/core/aur_window.h"
#include "ui/core/push_button.h"
#include "ui/core/windowless_panel.h"

#include <atlwin.h>
#include <atomic>
#include <functional>
#include <vector>

class CRegKey;

class CAurBaseDialog : public ATL::CDialogImplBaseT<CAurWindow>, public IAurDialog
{
public:
  // The two empty templates: fixed size and resizable (with a size grip).
  static constexpr int kFixedTemplate = 7001;
  static constexpr int kResizableTemplate = 7002;
  static constexpr int kSizeGripId = 2055;

  CAurBaseDialog();
  ~CAurBaseDialog() override;

  // CAurWindow
  HWND GetHwnd() override { return m_hWnd; }
  bool IsContainer() override { return true; }
  IAurDialog *GetDialog() override { return this; }
  HWND CreateNativeWindow(HWND) override { return nullptr; }
  void OnIconChanged() override;
  void InvalidateLayout() override { m_content->InvalidateLayout(); }
  void Destroy() override { delete this; }

  // IAurDialog
  IAurWindow *GetWindow() override { return this; }
  void SetDefaultButton(IAurPushButton *button) override;
  void RunModal() override;
  void FitToContent() override;

  virtual bool IsDialogMessage(MSG *msg);
  virtual void SetResizable(bool on);
  virtual void SetEscapeEnabled(bool on) { m_escapeEnabled = on; }
  virtual void SetRestoreFocus(bool on) { m_restoreFocus = on; }
  virtual void SetSeeThroughEnabled(bool on) { m_seeThrough = on; }
  virtual void SetMnemonicCheck(bool on) { m_mnemonicCheck = on; }
  virtual void SetCentreOnOwner(bool on) { m_centreOnOwner = on; }
  virtual bool OnInitDialog();
  virtual void OnEndDialog();
  virtual void OnShow() {}
  virtual bool OnOK();
  virtual void OnCancel();
  virtual bool Validate() { return true; }
  virtual void OnAccept() {}
  virtual void OnIgnore();
  virtual void ShowHelp(int id);
  virtual void CreateContent();
  virtual void DestroyContent();
  virtual bool OnIdle(int count);
  virtual bool PreTranslateDialogMessage(MSG *msg);
  virtual void LoadPlacement(HKEY key);
  virtual void SavePlacement(HKEY key);
  virtual void OnHelp() {}
  virtual HWND ResolveOwner(HWND owner, IAurDialog *active);
  // Where windows opened from this dialog belong: the dialog itself, unless a derived dialog
  // hands them to a window of its own.
  virtual HWND GetOwnerForOpenedWindows() { return m_hWnd; }
  virtual bool IsShowUIEnabled();

  bool IsResizable() const { return m_resizable; }
  bool IsEscapeEnabled() const { return m_escapeEnabled; }
  bool IsRestoreFocus() const { return m_restoreFocus; }
  bool IsSeeThroughEnabled() const { return m_seeThrough; }
  bool IsMnemonicCheck() const { return m_mnemonicCheck; }
  bool IsCentreOnOwner() const { return m_centreOnOwner; }
  int GetTemplateId() const { return m_templateId; }
  int GetEndCode() const { return m_endCode.load(); }
  void SetEndCode(int code) { m_endCode.store(code); }
  int GetAlpha() const { return m_alpha; }
  bool IsInModalLoop() const { return m_inModalLoop; }
  CAurWindowlessPanel *GetContent() { return m_content; }
  const WINDOWPLACEMENT &GetPlacement() const { return m_placement; }
  void SetInitialShowCommand(int command) { m_initialShow = command; }

  // The end code (0 while running) of the modal run: −1 when the window could not be made.
  int DoModal(HWND owner);
  int DoModalOver(IAurWindow *owner) { return DoModal(owner ? owner->GetHwnd() : nullptr); }
  int RunModalLoop(HWND owner);
  // Callable from any thread.
  void EndModal(int code);
  // From another thread: waits until the content exists (0) or the modal run ended (1).
  void WaitForEvent(int which);
  // The same with a bound: true when the event was set within the time.
  bool WaitForEvent(int which, DWORD timeoutMs);
  bool PostAsync(std::function<void()> closure);
  static void CentreRectOnWindow(HWND window, RECT &rect);
  // The owner a window gets when it is opened over owner while active is the active dialog:
  // a window opened over the active dialog goes where that dialog says.
  static HWND OwnerOpenedOver(HWND owner, IAurDialog *active);
  BOOL ShowModeless(bool overParent);
  void ClearDefaultButton();
  // The dialog item id through which the dialog manager knows the button as its default: a
  // button made without an id of its own (0, shared with the labels) gets a free one first.
  int DefaultIdOf(IAurPushButton *button);
  void SetOpacity(int alpha);
  // Called for every message the modal loop takes; tests count idle turns through OnIdle.
  static bool IsIdleMessage(const MSG &msg);

  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT &lResult,
                            DWORD dwMsgMapID = 0) override;

protected:
  void PlaceWindow(HWND reference, bool centre);
  // Places and lays out the window of a modal run that is shown before its run places it (a
  // message box from its start-up shows its owner).
  void PlaceBeforeShown();
  RECT GetDefaultRect(HWND reference);
  SIZE GetDesiredWindowSize();
  SIZE ClientToWindowSize(SIZE size);
  void RestorePlacement();
  void StorePlacement();
  bool OpenDialogKey(bool create, HKEY &appKey, HKEY &dialogKey);
  void OnSizeMessage();
  virtual HWND CreateDialogWindow(HWND owner);

  IAurPushButton *m_defaultButton = nullptr;
  CAurWindowlessPanel *m_content = nullptr;

private:
  int32_t m_templateId = kFixedTemplate;
  bool m_resizable = false;
  bool m_escapeEnabled = true;
  bool m_restoreFocus = true;
  bool m_seeThrough = true;
  bool m_mnemonicCheck = false;
  bool m_centreOnOwner = true;
  // Written by EndModal from any thread.
  std::atomic<int> m_endCode{0};
  WINDOWPLACEMENT m_placement{};
  int32_t m_initialShow = SW_SHOWNORMAL;
  bool m_inModalLoop = false;
  // While a modal run creates the window: where it is to be placed, and whether it was.
  bool m_placePending = false;
  HWND m_placeReference = nullptr;
  HANDLE m_contentCreated = nullptr;
  HANDLE m_modalRunFinished = nullptr;
  int32_t m_alpha = 255;
};

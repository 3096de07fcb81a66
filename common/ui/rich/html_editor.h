// The HTML editor: a tool row (block-format box, formatting tool bar, rule) over an HTML
// control in design mode. The tool bar's buttons run the editor's actions; while the editor
// holds the focus a 500 ms timer keeps the actions' states and the box in step with the
// document. The editor watches the clipboard so that Paste can insert copied image files.
#pragma once

#include "framework/tstring.h"
#include "ui/core/action_handler.h"
#include "ui/core/panel.h"
#include "ui/rich/html_control.h"

#include <vector>

class CAurComboBox;
class CAurToolBar;

class CAurHTMLEditor : public CAurPanel, public CActionHandler
{
public:
  static constexpr UINT kTimerId = 1501;
  static constexpr UINT kTimerMs = 500;

  CAurHTMLEditor();
  ~CAurHTMLEditor() override;

  HWND SetFocus() override;
  void OnCreated() override;
  HWND GetActionWindow() override { return m_hWnd; }

  virtual void SetHtml(const aur::tstring &html);
  virtual bool GetBlockFormats(std::vector<aur::tstring> &names);
  virtual bool GetCurrentBlockFormat(aur::tstring &name);
  virtual void SetBlockFormat(const aur::tstring &name);
  // Called by the timer with the current block format after the box was updated.
  virtual void OnBlockFormat(const aur::tstring &) {}

  aur::tstring &GetHtml();
  bool IsToolbarVisible();
  void ShowToolbar(bool show);

  CAurHTML *GetHtmlControl() const { return m_html; }
  CAurComboBox *GetBlockFormatBox() const { return m_blockFormatBox; }
  CAurToolBar *GetToolBar() const { return m_toolBar; }
  // 15 when the clipboard holds files, 0 when it is empty, 0xFFFFFFFF otherwise.
  UINT GetClipboardFileFormat() const { return m_clipboardFileFormat; }

  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT &lResult,
                            DWORD dwMsgMapID = 0) override;

private:
  void CreateActions();
  void CreateChildren();
  void StartTimer();
  void StopTimer();
  void RefreshEditActions();
  void OnTimer();
  void PasteFromClipboard();
  bool FilesOnClipboard() const { return m_clipboardFileFormat != 0 && m_clipboardFileFormat != 0xFFFFFFFF; }
  void FillBlockFormats();
  void OnBlockFormatSelected(const CWin32Args &args);
  void OnHtmlClick(const CWin32PosArgs &args);
  void OnHtmlFocus(const CWin32HWNDArgs &args);
  void OnHtmlFocusLost(const CWin32HWNDArgs &args);

  aur::tstring m_htmlText;
  CAurHTML *m_html = nullptr;
  CAurPanel *m_toolRow = nullptr;
  CAurComboBox *m_blockFormatBox = nullptr;
  CAurToolBar *m_toolBar = nullptr;
  std::vector<aur::tstring> m_blockFormats;
  HWND m_nextClipboardViewer = nullptr;
  UINT m_clipboardFileFormat = 0xFFFFFFFF;
  aur::CEventHandlerT<CWin32PosArgs> *m_clickHandler = nullptr;
  aur::CEventHandlerT<CWin32HWNDArgs> *m_focusHandler = nullptr;
  aur::CEventHandlerT<CWin32HWNDArgs> *m_focusLostHandler = nullptr;
};

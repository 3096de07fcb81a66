// The HTML control: a browser view in a window of the toolkit. It shows a page by URL, pages
// stored as resources of the program ("res://") and HTML text loaded straight into the
// document; it switches the document into design (editing) mode, runs the editing, clipboard
// and undo commands and reports navigation events.
//
// The view is the web engine of html_engine.h: its pictures are painted by WM_PAINT, the
// control's mouse, wheel, key and focus messages are forwarded to it after the control's own
// message map has seen them. Without the engine (no display) the control stays an empty window
// and every browser operation answers as without a browser.
#pragma once

#include "framework/tstring.h"
#include "ui/core/event.h"
#include "ui/core/window_impl.h"
#include "ui/rich/html_engine.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <oaidl.h>
#include <optional>
#include <string>
#include <vector>

#define WM_AUR_HTML_NEW_WINDOW (WM_APP + 25)
#define WM_AUR_HTML_ENGINE (WM_APP + 26)
#define WM_AUR_HTML_FILE_DRAG (WM_APP + 27)

// CGID_MSHTML, the command group of the document's editing commands.
inline constexpr GUID CGID_MSHTML = {
    0xDE4BA900, 0x59CA, 0x11CF, {0x95, 0x92, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

class CAurHTML;
struct IDataObject;

namespace aur::html {
class CHtmlHostHandler;
class CHtmlReadySink;
} // namespace aur::html

// What the control hands file drops to when it does not take them itself.
class IAurHtmlDropTarget
{
public:
  virtual ~IAurHtmlDropTarget() = default;
  // effect: DROPEFFECT_* asked and answered; the files the drag carries.
  virtual HRESULT DragEnter(const std::vector<aur::tstring> &files, DWORD keys, POINT point,
                            DWORD *effect) = 0;
  virtual HRESULT DragOver(DWORD keys, POINT point, DWORD *effect) = 0;
  virtual HRESULT DragLeave() = 0;
  virtual HRESULT Drop(const std::vector<aur::tstring> &files, DWORD keys, POINT point, DWORD *effect) = 0;
};

class CAurHTML : public CAurWindowImpl<CAurHTML, CAurWindow>
{
  typedef CAurWindowImpl<CAurHTML, CAurWindow> BaseImpl;

public:
  // The location: assigning a different text navigates to it.
  class CUrl
  {
  public:
    explicit CUrl(CAurHTML *owner) : m_owner(owner), m_value(L"about:blank") {}
    CUrl &operator=(const aur::tstring &text)
    {
      Set(text);
      return *this;
    }
    bool Set(const aur::tstring &text);
    void SetResource(UINT id);
    void SetResource(const aur::tstring &name);
    void GoBack();
    void GoForward();
    const aur::tstring &Value() const { return m_value; }
    operator const aur::tstring &() const { return m_value; }

  private:
    CAurHTML *m_owner;
    aur::tstring m_value;
  };

  struct CNavigateEventArgs : CEventArgs
  {
    CNavigateEventArgs(IAurWindow *senderWindow, aur::tstring address)
        : CEventArgs(senderWindow), url(std::move(address))
    {
    }
    bool IsResource() const;
    bool IsExternal() const;
    // Opens the URL in the desktop's browser, later, from the control's window; only for a
    // navigation that a user's click started. 0 when nothing was posted.
    BOOL OpenInNewWindow() const;

    aur::tstring url;
    mutable bool cancel = true;
    // Whether a user's click or key started the navigation.
    bool userGesture = false;
  };

  struct CCommandStateEventArgs : CEventArgs
  {
    CCommandStateEventArgs(IAurWindow *senderWindow, int isForward, int isEnabled)
        : CEventArgs(senderWindow), forward(isForward), enabled(isEnabled)
    {
    }
    int forward = 0;
    int enabled = 0;
    int reserved = 0;
  };

  struct CPrintEventArgs : CEventArgs
  {
    CPrintEventArgs(HWND printWindow, HDC printDc, LPARAM printFlags)
        : CEventArgs(nullptr), window(printWindow), dc(printDc), flags(printFlags)
    {
      handled = false;
    }
    HWND window = nullptr;
    HDC dc = nullptr;
    LPARAM flags = 0;
  };

  static ATL::CWndClassInfo &GetWndClassInfo();

  CAurHTML();
  ~CAurHTML() override;

  aur::CEvent<CNavigateEventArgs> BeforeNavigate;
  aur::CEvent<CNavigateEventArgs> NavigateComplete;
  aur::CEvent<CNavigateEventArgs> NavigateError;
  aur::CEvent<CNavigateEventArgs> DocumentComplete;
  aur::CEvent<CCommandStateEventArgs> CommandStateChange;
  aur::CEvent<CPrintEventArgs> Print;

  HWND SetFocus() override;
  HWND CreateNativeWindow(HWND parent) override;
  HWND CreateHandle(HWND parent) override;
  bool TranslateAccelerator(MSG *msg, bool bubble) override;
  virtual void SetActionAccelerators(bool on) { m_actionAccelerators = on; }
  virtual void SetBlockRefreshKey(bool on) { m_blockRefreshKey = on; }

  CUrl &GetUrl() { return m_url; }
  void Navigate(const aur::tstring &url);
  void NavigateNewWindow(const aur::tstring &url);
  void Refresh();
  void Stop();
  void GoBack(aur::tstring *url);
  void GoForward(aur::tstring *url);
  bool IsReady();
  void SetSilent(bool silent);
  bool IsSilent();
  void SetHtml(const aur::tstring &html);
  void GetHtml(aur::tstring &html);
  bool IsDesignMode() const { return m_designMode; }
  void SetDesignMode(bool on);
  // The document's title; empty without one.
  aur::tstring GetTitle();
  IDispatch *GetExternal() const { return m_external; }
  void SetExternal(IDispatch *external);
  void SetDropTarget(IAurHtmlDropTarget *target);
  void CallScript(const wchar_t *name);
  bool HasActionAccelerators() const { return m_actionAccelerators; }
  bool IsRefreshKeyBlocked() const { return m_blockRefreshKey; }
  // Whether a browser stands behind the control (its window exists and the engine runs).
  bool HasBrowser() const { return m_view != nullptr; }

  // Image files and HTML pasted into the document.
  void InsertImageFile(const aur::tstring &path);
  void PasteHtml(const aur::tstring &html, bool clearSelection);
  static bool MakeImageTag(const aur::tstring &path, aur::tstring &html);
  static bool AppendImageTag(const std::vector<uint8_t> &bytes, const aur::tstring &mime, aur::tstring &html);
  static bool GetImageMimeType(const aur::tstring &path, aur::tstring &mime);
  static uint64_t GetFileSize(const aur::tstring &path);
  // The files a drag carries (each CF_HDROP it offers), canonicalised; false for none.
  static bool GetDroppedFiles(IDataObject *data, std::vector<aur::tstring> &files);
  // The drop target face: a drag of files over the control.
  HRESULT DragEnter(const std::vector<aur::tstring> &files, DWORD keys, POINT point, DWORD *effect);
  HRESULT DragOver(DWORD keys, POINT point, DWORD *effect);
  HRESULT DragLeave();
  HRESULT Drop(const std::vector<aur::tstring> &files, DWORD keys, POINT point, DWORD *effect);

  // Search and highlight.
  void FindNext(const aur::tstring &text);
  void FindPrevious(const aur::tstring &text);
  // How many search marks the document holds.
  int CountHighlights();

  // Editing commands (command ids of CGID_MSHTML).
  HRESULT Exec(const GUID *group, UINT id, DWORD option, VARIANT *in, VARIANT *out);
  HRESULT ExecCommand(UINT id, DWORD option, VARIANT *in, VARIANT *out);
  HRESULT ExecSetString(UINT id, const aur::tstring &value, DWORD option = 0);
  HRESULT ExecSetBool(UINT id, bool value, DWORD option = 0);
  HRESULT ExecSetShort(UINT id, short value, DWORD option = 0);
  HRESULT ExecSetInt(UINT id, int value, DWORD option = 0);
  HRESULT ExecGetString(UINT id, aur::tstring &out, DWORD option = 0);
  HRESULT ExecGetBool(UINT id, bool &out, DWORD option = 0);
  HRESULT ExecGetShort(UINT id, short &out, DWORD option = 0);
  HRESULT ExecGetInt(UINT id, int &out, DWORD option = 0);
  HRESULT SelectAll();
  void Cut();
  void Copy();
  void Paste();
  void Undo();
  void Redo();
  HRESULT Delete();
  void Bold();
  void Italic();
  void Superscript();
  void Subscript();
  void Indent();
  void Outdent();
  void InsertOrderedList();
  void InsertUnorderedList();
  HRESULT RemoveFormat();
  HRESULT InsertHorizontalRule();
  HRESULT ToggleOverwrite();
  void Justify(int how);
  HRESULT SetFontSize(int size);
  HRESULT SetFontSize(const aur::tstring &size);
  HRESULT SetBackColor(COLORREF colour);
  HRESULT SetForeColor(COLORREF colour);
  HRESULT SetBlockFormat(const aur::tstring &name);
  aur::tstring GetBlockFormat();
  bool GetBlockFormats(std::vector<aur::tstring> &names);
  HRESULT PrintDocument();
  HRESULT PrintPreview();
  bool QueryCommandState(UINT id);
  bool QueryCommandEnabled(UINT id);
  aur::tstring QueryCommandValue(UINT id);
  bool CanCut() { return QueryCommandEnabled(16); }
  bool CanCopy() { return QueryCommandEnabled(15); }
  bool CanPaste() { return QueryCommandEnabled(26); }
  bool CanUndo() { return QueryCommandEnabled(43); }
  bool CanRedo() { return QueryCommandEnabled(29); }
  bool IsBold() { return QueryCommandState(52); }
  bool IsItalic() { return QueryCommandState(56); }
  bool IsOrderedList() { return QueryCommandState(2184); }
  bool IsUnorderedList() { return QueryCommandState(2185); }
  bool IsJustifyLeft() { return QueryCommandState(59); }
  bool IsJustifyCenter() { return QueryCommandState(57); }
  bool IsJustifyRight() { return QueryCommandState(60); }
  static aur::tstring GetCommandName(UINT id);

  // The engine behind the control, for tests and benchmarks; null without one.
  aur::html::CHtmlEngineView *GetEngineView() const { return m_view.get(); }
  // Serial of the picture painted last (0 before the first).
  uint64_t GetPaintedFrame() const { return m_frame.serial; }

  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT &lResult,
                            DWORD dwMsgMapID = 0) override;

  // What a file drag tells the control through WM_AUR_HTML_FILE_DRAG (lParam: the record).
  struct CFileDrag
  {
    enum Stage
    {
      kEnter,
      kOver,
      kLeave,
      kDrop,
    } stage = kEnter;
    std::vector<aur::tstring> files;
    DWORD keys = 0;
    POINT point{};
    DWORD effect = 0;
    HRESULT result = S_OK;
  };

private:
  friend class CUrl;
  void OnDocumentReady(bool reenable);
  void LoadHtmlNow(const aur::tstring &html);
  void Find(const aur::tstring &text, int direction, bool wrap);
  void HighlightAll(const aur::tstring &text);
  void RemoveHighlights();
  std::optional<std::string> Script(const std::string &script);
  void ApplyDesignMode();
  // Copy and paste through the window system's clipboard only.
  void CopySelection(bool cut);
  void PasteClipboard();
  void DispatchExternal(uint64_t call, const std::string &json);
  HRESULT PrintWithDialog();
  void HandleEngineEvent(const aur::html::EngineEvent &event);
  void OnLoadReported(int readyState, aur::CEvent<CNavigateEventArgs> &event, const aur::tstring &url);
  static bool IsInputMessage(UINT message);
  LRESULT ForwardInput(UINT message, WPARAM wParam, LPARAM lParam);

  LRESULT OnParentNotify(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled);
  LRESULT OnPrint(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled);
  LRESULT OnNewWindow(UINT, WPARAM wParam, LPARAM lParam, BOOL &bHandled);
  LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL &) { return 0; }
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &bHandled);
  LRESULT OnEngine(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnPrintClient(UINT, WPARAM wParam, LPARAM, BOOL &);
  LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL &) { return 1; }
  LRESULT OnSize(UINT, WPARAM, LPARAM lParam, BOOL &bHandled);
  LRESULT OnFileDragMessage(UINT, WPARAM, LPARAM lParam, BOOL &);
  void PaintFrame(HDC dc, const RECT &client);

  CUrl m_url;
  bool m_actionAccelerators = true;
  bool m_blockRefreshKey = false;
  IDispatch *m_external = nullptr;
  IAurHtmlDropTarget *m_dropTarget = nullptr;
  // What the window system's drag and drop (ours and other programs') reaches the control by.
  class CDropFace;
  CDropFace *m_dropFace = nullptr;
  CDropFace *CreateDropFace();
  static void ReleaseDropFace(CDropFace *face);
  void RegisterDropFace(HWND window);
  bool m_reenableAfterLoad = false;
  bool m_designMode = false;
  std::unique_ptr<aur::tstring> m_pendingHtml;
  // The search: the last text and where its last match was (-1: none).
  long m_findBookmark = -1;
  aur::tstring m_findText;
  bool m_silent = false;
  // Ready state of the document as the engine's events told this thread (4: complete).
  int m_readyState = 0;

  std::unique_ptr<aur::html::CHtmlEngineView> m_view;
  aur::html::Frame m_frame;
  HBITMAP m_bitmap = nullptr;
  void *m_bits = nullptr;
  SIZE m_bitmapSize{};
  uint64_t m_bitmapSerial = 0;
};

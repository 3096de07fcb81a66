// A log window that is also a log sink: one line per record in an owner-drawn list with a
// level icon, alternating row colours and a shaded selection; a context menu copies the shown
// lines or clears them; a filter can hide lines. Records arrive from any thread and are kept
// under a lock; the list follows on the thread that made the window logger.
#pragma once

#include "tasks/logger.h"
#include "ui/controls/list_box.h"
#include "ui/core/event.h"
#include "ui/core/panel.h"

#include <atlcom.h>
#include <atomic>
#include <commctrl.h>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class CAurAction;
class CAurPopupMenu;

class CWindowLogger : public CAurPanel, public CLogger, public CComObjectRootEx<CComSingleThreadModel>
{
public:
  static constexpr size_t kMaxItems = 205000;
  static constexpr size_t kTrimCount = 5000;
  static constexpr UINT kRefreshMessage = WM_APP + 25;

  struct CItem
  {
    aur::tstring text;
    int32_t level = 2;
    uint32_t reserved = 0;
  };

  class CItemFilter
  {
  public:
    virtual ~CItemFilter() = default;
    virtual bool Accept(const CItem &item) const = 0;
  };

  class CItemFilterByType : public CItemFilter
  {
  public:
    CItemFilterByType(bool errors, bool warnings, bool information);
    bool Accept(const CItem &item) const override;

  private:
    uint8_t m_switches = 0;
  };

  BEGIN_COM_MAP(CWindowLogger)
  COM_INTERFACE_ENTRY(ILogger)
  END_COM_MAP()

  ~CWindowLogger() override;

  HWND CreateNativeWindow(HWND parent) override;
  HWND Create(HWND parent) override;
  void Destroy() override;

  void Write(const LogRecord &record) override;

  void AddItem(const CItem &item);
  void AddText(const aur::tstring &text, int level);
  void Clear();
  size_t GetItems(std::deque<CItem> &items);
  void SetItems(const std::deque<CItem> &items);
  bool GetItem(int index, CItem &item);
  bool GetSelectedItem(CItem &item);
  bool FindLastItem(int level, CItem &item);
  void SetFilter(CItemFilter *filter);
  CItemFilter *GetFilter() const { return m_filter.get(); }
  size_t GetDisplayedCount();
  void CopyToClipboard();

  COLORREF GetBackgroundColour() const { return m_background; }
  COLORREF GetTextColour() const { return m_textColour; }
  COLORREF GetSelectionColour() const { return m_selection; }
  COLORREF GetFocusSelectionColour() const { return m_focusSelection; }
  COLORREF GetAlternateColour() const { return m_alternate; }
  virtual void SetBackgroundColour(COLORREF colour);
  virtual void SetTextColour(COLORREF colour) { m_textColour = colour; }
  virtual void SetSelectionColour(COLORREF colour) { m_selection = colour; }
  virtual void SetFocusSelectionColour(COLORREF colour) { m_focusSelection = colour; }

  uint32_t GetErrorCount();
  uint32_t GetWarningCount();
  uint32_t GetInformationCount();

  void SetListBorder(bool on);
  void AddIcon(UINT id);
  void AddBitmap(UINT id);
  // A fixed-pitch face of the modern family for the lines.
  void SetFixedFont(const wchar_t *face);

  CAurListBox *GetListBox() { return m_list; }
  CAurPopupMenu *GetContextMenu();

  aur::CEvent<CItem> ItemActivated;
  aur::CEvent<int32_t> SelectionChanged;

  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT &lResult,
                            DWORD dwMsgMapID = 0) override;

protected:
  CWindowLogger();

private:
  void CreateListBox();
  void UpdateAlternateColour();
  // Under the lock.
  void MakeRoom(size_t n);
  void Count(const CItem &item);
  const CItem &DisplayedItem(size_t index) const;
  size_t DisplayedCountLocked() const;
  void Refresh();
  void RefreshNow();
  bool IsTracking();
  bool OnCreatingThread() const { return ::GetCurrentThreadId() == m_thread; }
  void OnDrawItem(const DRAWITEMSTRUCT &item);
  void OnMeasureItem(MEASUREITEMSTRUCT &item);
  void OnContextMenu(const CWin32PosArgs &args);
  void OnDoubleClick(const CWin32Args &args);
  void OnSelectionChanged(const CWin32Args &args);
  void OnCopyClicked(const CWin32Args &) { CopyToClipboard(); }
  void OnClearClicked(const CWin32Args &) { Clear(); }
  HFONT CurrentFont();

  COLORREF m_background;
  COLORREF m_textColour;
  COLORREF m_selection = RGB(225, 225, 225);
  COLORREF m_focusSelection = RGB(206, 237, 244);
  uint32_t m_errors = 0;
  uint32_t m_warnings = 0;
  uint32_t m_information = 0;
  CAurListBox *m_list = nullptr;
  std::unique_ptr<CAurPopupMenu> m_menu;
  std::vector<CAurAction *> m_actions;
  std::deque<CItem> m_items;
  mutable std::recursive_mutex m_lock;
  HIMAGELIST m_images = nullptr;
  std::unique_ptr<CItemFilter> m_filter;
  std::deque<uint32_t> m_filterIndex;
  COLORREF m_alternate = 0;
  DWORD m_thread = 0;
  // One refresh request at a time is enough: it brings the list up to the store's state.
  std::atomic<bool> m_refreshPosted{false};
};

// Creates a window logger holding one reference for the caller.
bool CreateWindowLogger(CWindowLogger **logger);

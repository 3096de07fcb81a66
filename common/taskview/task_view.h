// The panel that shows a task tree as a two-column list: one row per visible task below the
// root, indented by depth, with a state icon and the task's text, and a drawn progress bar;
// an optional label below shows the latest description. The view owns the root, so every
// change in the tree reaches it. Tasks change on any thread; the view touches its windows only
// on the thread that made it and posts everything else to itself (WM_APP+25).
#pragma once

#include "framework/tstring.h"
#include "taskview/task.h"
#include "ui/core/event.h"
#include "ui/core/panel.h"

#include <atomic>
#include <commctrl.h>
#include <mutex>
#include <unordered_set>
#include <vector>

class CAurListView;
class CAurStatic;

#define WM_AUR_TASK_VIEW (WM_APP + 25)

class ITaskView
{
public:
  virtual ITask *GetRootTask() = 0;
  virtual void Stop(bool stop) = 0;
  virtual bool IsStopped() = 0;
  // Measuring suspends the view; the last end of it rebuilds the rows.
  virtual void SetMeasuring(bool measuring) = 0;
  virtual bool IsMeasuring() = 0;
  virtual void Refresh() = 0;

protected:
  ~ITaskView() = default;
};

struct CTaskReportArgs
{
  tstring text;
  int32_t code = 0;
};

class CTaskView : public CAurPanel, public ITaskView
{
public:
  // What WM_AUR_TASK_VIEW carries in wParam.
  enum PostedWork : WPARAM
  {
    kPostRebuild = 0,
    kPostUpdateRow = 1,
    kPostDescription = 2,
    kPostAnimating = 3,
    kPostReport = 4,
  };
  static constexpr UINT_PTR kAnimationTimer = 1401;
  static constexpr UINT kAnimationPeriodMs = 50;

  class CRootTaskBridge : public CRootTask
  {
  public:
    explicit CRootTaskBridge(CTaskView *view) : m_view(view) {}
    void Report(const wchar_t *text, int code) override;
    // Turns the tree's notices into the view's work; the root itself follows no child.
    void OnChanged(ITask *source, int what) override;

  private:
    CTaskView *m_view;
  };

  explicit CTaskView(bool withDescription);
  ~CTaskView() override;

  // ITaskView
  ITask *GetRootTask() override { return &m_root; }
  void Stop(bool stop) override;
  bool IsStopped() override { return m_root.IsStopped(); }
  void SetMeasuring(bool measuring) override;
  bool IsMeasuring() override { return m_root.IsMeasuring(); }
  void Refresh() override;

  void OnCreated() override;

  virtual void SetShowStateImages(bool show);
  virtual void SetListBackgroundColour(COLORREF colour);
  virtual void SetBackgroundColour(COLORREF colour);

  // Any thread.
  void Rebuild();
  void UpdateRow(ITask *task);
  void SetDescription(const wchar_t *text);
  void SetAnimating(bool animating);
  void Report(const wchar_t *text, int code);
  void RedrawList();

  CAurListView *GetList() { return m_list; }
  CAurStatic *GetDescriptionLabel() { return m_description; }
  bool GetShowStateImages() const { return m_showStateImages; }
  COLORREF GetEffectiveBackgroundColour() const;
  COLORREF GetListBackgroundColour();
  bool IsSizedForBold() const { return m_sizeForBold; }
  int GetSuspendCount() const { return m_suspend.load(); }
  // The progress bar's filled rectangle for a task's range and position in a list cell.
  static RECT BarFillRect(const RECT &cell, int low, int high, int position);
  // Whether the task is in the tree now; compares addresses only, so a task that left the
  // tree (and may be gone) is never touched.
  bool ContainsTask(ITask *task);
  // Heap payloads posted and not yet taken by the window.
  size_t GetPostedPayloadCount();

  aur::CEvent<CTaskReportArgs> ReportEvent;

  BEGIN_MSG_MAP(CTaskView)
  MESSAGE_HANDLER(WM_TIMER, OnTimer)
  MESSAGE_HANDLER(WM_AUR_TASK_VIEW, OnPostedWork)
  MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
  MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
  CHAIN_MSG_MAP(CAurPanel)
  END_MSG_MAP()

protected:
  void CreateContent(bool withDescription);
  void AddRows(ITask *task);
  bool OnUiThread() const { return ::GetCurrentThreadId() == m_uiThread; }
  // Posts work carrying a heap payload that this view frees: on arrival, when the post fails,
  // or with the view when its window went before the message arrived.
  void PostOwned(WPARAM work, void *payload, void (*release)(void *));
  // Takes a posted payload back; false for one this view does not hold.
  bool TakeOwned(void *payload);
  LRESULT OnTimer(UINT, WPARAM wParam, LPARAM, BOOL &);
  LRESULT OnPostedWork(UINT, WPARAM wParam, LPARAM lParam, BOOL &);
  LRESULT OnNotify(UINT, WPARAM, LPARAM lParam, BOOL &bHandled);
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &bHandled);
  // Frees what is still on the way to a window that is going.
  void ReleasePosted();
  LRESULT OnCustomDraw(NMLVCUSTOMDRAW *draw);
  void DrawProgress(NMLVCUSTOMDRAW *draw, ITask *task);

private:
  struct Owned
  {
    void *payload;
    void (*release)(void *);
  };

  bool m_showStateImages = true;
  CRootTaskBridge m_root{this};
  HFONT m_normalFont = nullptr;
  HFONT m_boldFont = nullptr;
  HBRUSH m_patterns[2] = {nullptr, nullptr};
  std::atomic<int32_t> m_suspend{0};
  bool m_sizeForBold = false;
  COLORREF m_background = static_cast<COLORREF>(-1);
  CAurListView *m_list = nullptr;
  CAurStatic *m_description = nullptr;
  const DWORD m_uiThread;
  // The handles other threads post to and invalidate: set once the windows exist, cleared as
  // they go (the window objects' own handle members belong to the UI thread).
  std::atomic<HWND> m_window{nullptr};
  std::atomic<HWND> m_listWindow{nullptr};
  // What is on the way to the window: heap payloads, and the tasks with a row update posted
  // (one is enough: the row is drawn from the task's values when it arrives).
  std::mutex m_postedLock;
  std::vector<Owned> m_owned;
  std::unordered_set<ITask *> m_pendingRows;
};

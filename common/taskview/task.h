// The display tree of a communications dialog: a root, one node per step of the work and any
// sub-steps below. Every change to a node raises a numbered notice that runs up the tree;
// parents add up their children's ranges, follow the running child's progress and take over a
// failure, and the root hands each notice to whoever shows the tree.
//
// The work moves the nodes on its own thread while a viewer reads them on another: every
// number is atomic, and the texts and the child list sit under the node's lock and are copied
// out, so a reader never sees a value half written. A node stays alive until its parent goes.
//
// These nodes have nothing to do with the task runner's queued tasks (aur::cdf::ITask).
#pragma once

#include "framework/tstring.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>
#include <windows.h>

class ITask;

class IActivity
{
public:
  virtual ITask *GetTask() = 0;
  virtual bool IsActive() = 0;
  virtual void SetActive(bool active) = 0;
  // 0 animates the filled part of the bar, 1 the whole bar.
  virtual int GetStyle() = 0;
  virtual void SetStyle(int style) = 0;
  // The animation phase before it moves on by one.
  virtual int NextTick() = 0;
  virtual int GetCount() = 0;
  virtual void SetCount(int count) = 0;
  virtual void Step() = 0;

protected:
  ~IActivity() = default;
};

class ITask
{
public:
  virtual void Destroy() = 0;
  virtual const char *GetName() = 0;
  virtual ITask *GetParent() = 0;
  virtual ITask *AddChild(const char *name) = 0;
  virtual void RemoveChild(ITask *child) = 0;
  virtual ITask *GetChild(int index) = 0;
  virtual int GetChildCount() = 0;
  virtual ITask *StartTask(const char *name) = 0;
  virtual void FinishTask(ITask *child) = 0;
  virtual tstring GetText() = 0;
  virtual void SetText(const wchar_t *text) = 0;
  virtual tstring GetDescription() = 0;
  virtual void SetDescription(const wchar_t *text) = 0;
  virtual int GetDepth() = 0;
  virtual COLORREF GetColour() = 0;
  virtual void SetColour(COLORREF colour) = 0;
  virtual void GetRange(int *low, int *high) = 0;
  virtual void SetRange(int low, int high) = 0;
  virtual int GetPosition() = 0;
  virtual void SetPosition(int position) = 0;
  virtual void Advance(int delta) = 0;
  virtual int GetTag() = 0;
  virtual void SetTag(int tag) = 0;
  virtual int GetRow() = 0;
  virtual void SetRow(int row) = 0;
  virtual int IsFailed() = 0;
  virtual void SetFailed(int failed) = 0;
  virtual int GetState() = 0;
  virtual void SetState(int state) = 0;
  virtual bool IsVisible() = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual bool GetRangeFromChildren() = 0;
  virtual void SetRangeFromChildren(bool fromChildren) = 0;
  virtual int GetFlags() = 0;
  virtual bool IsStopped() = 0;
  virtual bool IsMeasuring() = 0;
  virtual IActivity *GetActivity() = 0;
  virtual void Report(const wchar_t *text, int code) = 0;
  virtual void MarkBaseline() = 0;

protected:
  // Nodes go through Destroy.
  ~ITask() = default;
};

// The change notices; the view switches on them.
enum TaskNotice : int
{
  kTaskActivityDetail = 0,
  kTaskActivity = 1,
  kTaskChildren = 2,
  kTaskText = 3,
  kTaskDescription = 4,
  kTaskColour = 5,
  kTaskFailed = 6,
  kTaskState = 7,
  kTaskRange = 8,
  kTaskPosition = 9,
  kTaskVisible = 10,
};

enum TaskState : int
{
  kTaskPending = 0,
  kTaskRunning = 1,
  kTaskFinished = 2,
};

// The colour value that means the default bar colour.
inline constexpr COLORREF kTaskDefaultColour = static_cast<COLORREF>(-1);

class CTask : public ITask
{
public:
  class CActivity : public IActivity
  {
  public:
    explicit CActivity(CTask *owner) : m_owner(owner) {}
    virtual ~CActivity() = default;

    ITask *GetTask() override { return m_owner; }
    bool IsActive() override { return m_active.load(); }
    void SetActive(bool active) override;
    int GetStyle() override { return m_style.load(); }
    void SetStyle(int style) override;
    int NextTick() override { return m_tick.fetch_add(1); }
    int GetCount() override { return m_count.load(); }
    void SetCount(int count) override;
    void Step() override;

  private:
    CTask *m_owner;
    std::atomic<bool> m_active{false};
    std::atomic<int32_t> m_style{0};
    std::atomic<int32_t> m_count{0};
    std::atomic<int32_t> m_tick{0};
  };

  CTask(const char *name, CTask *parent);
  CTask(const CTask &) = delete;
  CTask &operator=(const CTask &) = delete;

  void Destroy() override { delete this; }
  const char *GetName() override { return m_name.c_str(); }
  ITask *GetParent() override { return m_parent; }
  ITask *AddChild(const char *name) override;
  void RemoveChild(ITask *child) override;
  ITask *GetChild(int index) override;
  int GetChildCount() override;
  ITask *StartTask(const char *name) override;
  void FinishTask(ITask *child) override;
  tstring GetText() override;
  void SetText(const wchar_t *text) override;
  tstring GetDescription() override;
  void SetDescription(const wchar_t *text) override;
  int GetDepth() override { return m_parent ? m_parent->GetDepth() + 1 : 0; }
  COLORREF GetColour() override { return m_colour.load(); }
  void SetColour(COLORREF colour) override;
  void GetRange(int *low, int *high) override;
  void SetRange(int low, int high) override;
  int GetPosition() override { return m_position.load(); }
  void SetPosition(int position) override;
  void Advance(int delta) override;
  int GetTag() override { return m_tag.load(); }
  void SetTag(int tag) override { m_tag.store(tag); }
  int GetRow() override { return m_row.load(); }
  void SetRow(int row) override { m_row.store(row); }
  int IsFailed() override { return m_failed.load(); }
  void SetFailed(int failed) override;
  int GetState() override { return m_state.load(); }
  void SetState(int state) override;
  bool IsVisible() override { return m_visible.load() && (!m_parent || m_parent->IsVisible()); }
  void SetVisible(bool visible) override;
  bool GetRangeFromChildren() override { return m_rangeFromChildren.load(); }
  void SetRangeFromChildren(bool fromChildren) override { m_rangeFromChildren.store(fromChildren); }
  int GetFlags() override { return m_parent ? m_parent->GetFlags() : 0; }
  bool IsStopped() override { return (GetFlags() & 1) != 0; }
  bool IsMeasuring() override { return (GetFlags() & 2) != 0; }
  IActivity *GetActivity() override { return &m_activity; }
  void Report(const wchar_t *text, int code) override;
  void MarkBaseline() override { m_baseline.store(m_position.load()); }

  virtual ~CTask();
  // Runs on this node for every notice of itself or of a descendant.
  virtual void OnChanged(ITask *source, int what);

  int GetBaseline() const { return m_baseline.load(); }

protected:
  // Appends a node made for this parent, raises the children notice and returns it.
  ITask *AppendChild(CTask *child);
  void Notify(int what) { OnChanged(this, what); }
  // Whether any child's activity is active.
  bool AnyChildActive();
  CTask *Parent() { return m_parent; }

private:
  const std::string m_name;
  CTask *const m_parent;
  std::mutex m_lock; // the children and the two texts
  std::vector<ITask *> m_children;
  tstring m_text;
  tstring m_description;
  std::atomic<int32_t> m_failed{0};
  std::atomic<int32_t> m_state{kTaskPending};
  // Low bound in the low half, high bound in the high half: one read gets both.
  std::atomic<uint64_t> m_range{0};
  std::atomic<int32_t> m_position{0};
  std::atomic<int32_t> m_tag{0};
  std::atomic<int32_t> m_row{0};
  std::atomic<bool> m_visible{true};
  std::atomic<COLORREF> m_colour{kTaskDefaultColour};
  CActivity m_activity{this};
  std::atomic<int32_t> m_baseline{0};
  std::atomic<bool> m_rangeFromChildren{true};
};

// The top of a tree; bit 0 of its flags is stopped, bit 1 measuring.
class CRootTask : public CTask
{
public:
  static constexpr int kStopped = 1;
  static constexpr int kMeasuring = 2;

  CRootTask() : CTask("root", nullptr) {}

  int GetFlags() override { return m_flags.load(); }
  // Raises no notice: whoever shows the tree is the only caller.
  void SetFlags(int flags) { m_flags.store(flags); }

private:
  std::atomic<int32_t> m_flags{0};
};

/*
 * Implements the nodes of the display tree and the way a change travels through it. Setters store
 * a value and then call Notify, which runs OnChanged on the node and on each ancestor with the
 * original source. In OnChanged a parent derives its own activity, range, position and failure
 * from its direct children, and those setters raise further notices. Locks are released before a
 * notice goes out, because its receivers may read the same node again.
 */
#include "taskview/task.h"

#include <algorithm>
#include <strings.h>

namespace {

uint64_t PackRange(int low, int high)
{
  // Going through uint32_t stops a negative low bound from spreading its sign into the high half:
  // -1 and 5 pack to 0x00000005FFFFFFFF.
  return static_cast<uint32_t>(low) | (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32);
}

} // namespace

void CTask::CActivity::SetActive(bool active)
{
  // The exchange returns the old value, so of two threads setting the same value only one raises
  // the notice.
  if (m_active.exchange(active) == active)
    return;
  m_tick.store(0);
  m_owner->Notify(kTaskActivity);
}

void CTask::CActivity::SetStyle(int style)
{
  if (m_style.exchange(style) != style)
    m_owner->Notify(kTaskActivityDetail);
}

void CTask::CActivity::SetCount(int count)
{
  if (m_count.exchange(count) != count)
    m_owner->Notify(kTaskActivityDetail);
}

void CTask::CActivity::Step()
{
  m_count.fetch_add(1);
  m_owner->Notify(kTaskActivityDetail);
}

CTask::CTask(const char *name, CTask *parent) : m_name(name ? name : ""), m_parent(parent), m_text(m_name) {}

CTask::~CTask()
{
  // The children are moved out under the lock and destroyed after it is released; each takes its
  // own subtree with it.
  std::vector<ITask *> children;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    children.swap(m_children);
  }
  for (ITask *child : children)
    child->Destroy();
}

ITask *CTask::AddChild(const char *name)
{
  return AppendChild(new CTask(name, this));
}

ITask *CTask::AppendChild(CTask *child)
{
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_children.push_back(child);
  }
  // Raised outside the lock: a rebuild on this thread reads the children through GetChild, which
  // takes the same non-recursive mutex.
  Notify(kTaskChildren);
  return child;
}

void CTask::RemoveChild(ITask *child)
{
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end())
      return;
    // The child is only unlinked. It is not destroyed here, and this node's destructor no longer
    // reaches it.
    m_children.erase(it);
  }
  Notify(kTaskChildren);
}

ITask *CTask::GetChild(int index)
{
  std::lock_guard<std::mutex> guard(m_lock);
  if (index < 0 || static_cast<size_t>(index) >= m_children.size())
    return nullptr;
  return m_children[static_cast<size_t>(index)];
}

int CTask::GetChildCount()
{
  std::lock_guard<std::mutex> guard(m_lock);
  return static_cast<int>(m_children.size());
}

ITask *CTask::StartTask(const char *name)
{
  const char *wanted = name ? name : "";
  ITask *found = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    for (ITask *child : m_children) {
      // Names match without regard to case, and the first of several equal names wins.
      if (strcasecmp(child->GetName(), wanted) == 0) {
        found = child;
        break;
      }
    }
  }
  if (!found)
    found = AddChild(wanted);
  // A measuring pass creates the nodes but leaves them pending, so that the real run can start
  // them. A finished child is returned as it is, not restarted.
  if (!IsMeasuring() && found->GetState() == kTaskPending)
    found->SetState(kTaskRunning);
  return found;
}

void CTask::FinishTask(ITask *child)
{
  if (child && !IsMeasuring() && child->GetState() == kTaskRunning)
    child->SetState(kTaskFinished);
}

tstring CTask::GetText()
{
  std::lock_guard<std::mutex> guard(m_lock);
  return m_text;
}

void CTask::SetText(const wchar_t *text)
{
  const wchar_t *given = text ? text : L"";
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_text == given)
      return;
    m_text = given;
  }
  Notify(kTaskText);
}

tstring CTask::GetDescription()
{
  std::lock_guard<std::mutex> guard(m_lock);
  return m_description;
}

void CTask::SetDescription(const wchar_t *text)
{
  const wchar_t *given = text ? text : L"";
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_description != given)
      m_description = given;
  }
  // Raised also for the same text: the view reports every description it is given.
  Notify(kTaskDescription);
}

void CTask::SetColour(COLORREF colour)
{
  if (m_colour.exchange(colour) != colour)
    Notify(kTaskColour);
}

void CTask::GetRange(int *low, int *high)
{
  const uint64_t range = m_range.load();
  if (low)
    *low = static_cast<int32_t>(static_cast<uint32_t>(range));
  if (high)
    *high = static_cast<int32_t>(static_cast<uint32_t>(range >> 32));
}

void CTask::SetRange(int low, int high)
{
  const uint64_t range = PackRange(low, high);
  if (m_range.exchange(range) != range)
    Notify(kTaskRange);
}

void CTask::SetPosition(int position)
{
  if (IsMeasuring()) {
    // While measuring, a position is taken as the size of the work: SetPosition(40) gives the
    // range 0 to 40 and leaves the position alone.
    SetRange(0, position);
    return;
  }
  if (m_position.exchange(position) != position)
    Notify(kTaskPosition);
}

void CTask::Advance(int delta)
{
  if (IsMeasuring()) {
    int high = 0;
    GetRange(nullptr, &high);
    // Each measured step extends the range: from an empty one, two calls with 10 give 0 to 20.
    SetRange(0, high + delta);
    return;
  }
  SetPosition(m_position.load() + delta);
}

void CTask::SetFailed(int failed)
{
  if (m_failed.exchange(failed) != failed)
    Notify(kTaskFailed);
}

void CTask::SetState(int state)
{
  if (m_state.load() == state)
    return;
  // The position moves first, so that whoever hears of the running state sees the bar reset.
  if (state == kTaskRunning) {
    int low = 0;
    GetRange(&low, nullptr);
    m_position.store(low);
  }
  m_state.store(state);
  Notify(kTaskState);
}

void CTask::SetVisible(bool visible)
{
  if (m_visible.exchange(visible) != visible)
    Notify(kTaskVisible);
}

void CTask::Report(const wchar_t *text, int code)
{
  // Climbs to the root; a root that doesn't override this drops the text.
  if (m_parent)
    m_parent->Report(text, code);
}

bool CTask::AnyChildActive()
{
  std::lock_guard<std::mutex> guard(m_lock);
  return std::any_of(m_children.begin(), m_children.end(),
                     [](ITask *child) { return child->GetActivity()->IsActive(); });
}

void CTask::OnChanged(ITask *source, int what)
{
  // Only the direct parent derives values. Higher ancestors pass the notice on and learn of the
  // effect from the parent's own changes.
  if (source != this && source->GetParent() == this) {
    switch (what) {
    case kTaskActivity:
      // The parent stays active until its last active child ends.
      m_activity.SetActive(source->GetActivity()->IsActive() || AnyChildActive());
      break;
    case kTaskChildren:
    case kTaskRange:
      if (m_rangeFromChildren.load()) {
        int64_t sum = 0;
        {
          std::lock_guard<std::mutex> guard(m_lock);
          for (ITask *child : m_children) {
            int low = 0, high = 0;
            child->GetRange(&low, &high);
            // Adds widths, not high bounds: children of 0 to 10 and 5 to 20 give the parent 0 to
            // 25. The 64-bit sum is clamped before it is narrowed.
            sum += static_cast<int64_t>(high) - low;
          }
        }
        SetRange(0, static_cast<int>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX)));
      }
      break;
    case kTaskColour:
      // A hidden child has no row to show its colour in, so the parent takes it over.
      if (!source->IsVisible())
        SetColour(source->GetColour());
      break;
    case kTaskFailed:
      // A failure moves up, but clearing it on the child doesn't clear the parent.
      if (source->IsFailed() == 1)
        SetFailed(1);
      break;
    case kTaskState:
      if (source->GetState() == kTaskFinished)
        MarkBaseline();
      break;
    case kTaskPosition: {
      int low = 0;
      source->GetRange(&low, nullptr);
      // With a baseline of 10, a child ranging from 5 to 20 that stands at 8 puts the parent at
      // 13.
      SetPosition(m_baseline.load() + source->GetPosition() - low);
      break;
    }
    default:
      break;
    }
  }
  // Runs after the derived values are set, so ancestors hear of those first and of the original
  // change last.
  if (m_parent)
    m_parent->OnChanged(source, what);
}

// The display tree: notices, what each ancestor makes of them, measuring and the run states.
#include "taskview/task.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Seen = std::vector<std::pair<ITask *, int>>;

// A node that writes down every (source, what) its OnChanged is given, and whose children
// are of its own kind.
template <class Base> class Recording : public Base
{
public:
  using Base::Base;
  // Makes a recording CTask whatever Base is, so nodes at any depth below a recording root can be
  // cast to RecordingTask.
  ITask *AddChild(const char *name) override { return this->AppendChild(new Recording<CTask>(name, this)); }
  void OnChanged(ITask *source, int what) override
  {
    // Written down before Base reacts, so any notice raised by that reaction comes later in the
    // list.
    seen.emplace_back(source, what);
    Base::OnChanged(source, what);
  }
  Seen seen;
};

using RecordingTask = Recording<CTask>;
using RecordingRoot = Recording<CRootTask>;

// Root R with children A (0, 100 through its grandchild G) and B (0, 20).
struct Tree
{
  // The ranges are set once the nodes are linked, so they add up on the way: a gets 0 to 100 and
  // the root 0 to 120. Forget then drops the notices that building raised.
  Tree()
  {
    a = Node(root.AddChild("a"));
    b = Node(root.AddChild("b"));
    g = Node(a->AddChild("g"));
    g->SetRange(0, 100);
    b->SetRange(0, 20);
    Forget();
  }
  // An unchecked cast, valid for nodes made by Recording::AddChild. The root is a Recording of
  // CRootTask and must not be passed here.
  static RecordingTask *Node(ITask *task) { return static_cast<RecordingTask *>(task); }
  void Forget()
  {
    root.seen.clear();
    a->seen.clear();
    b->seen.clear();
    g->seen.clear();
  }
  // The root is told apart by address first, because it is not a RecordingTask and Node would cast
  // it wrongly.
  Seen &SeenBy(ITask *node) { return node == &root ? root.seen : Node(node)->seen; }

  RecordingRoot root;
  RecordingTask *a = nullptr;
  RecordingTask *b = nullptr;
  RecordingTask *g = nullptr;
};

// GetRange hands back both ends at once; this and High each keep one, so that a check fits on a
// line.
int Low(ITask *task)
{
  int low = 0, high = 0;
  task->GetRange(&low, &high);
  return low;
}
int High(ITask *task)
{
  int low = 0, high = 0;
  task->GetRange(&low, &high);
  return high;
}

// One case of the table. The setter text serves the failure trace, what is the notice code to look
// for, and prepare may be left empty.
struct NoticeRow
{
  int what;
  const char *setter;
  std::function<void(Tree &)> prepare;
  std::function<ITask *(Tree &)> raise; // returns the source of the notice
  std::function<void(Tree &)> check;    // how the ancestors reacted
};

// Each row sets up a fresh tree, raises one notice and looks for it on the path from the source to
// the root. The row's own check then covers what the ancestors did about it.
TEST(TaskModel, EveryNoticeRunsUpTheTreeAndEachAncestorReactsToItsOwnChildren)
{
  const COLORREF red = RGB(200, 0, 0);
  const std::vector<NoticeRow> rows = {
      {0,
       "activity SetStyle",
       {},
       [](Tree &t) {
         t.g->GetActivity()->SetStyle(1);
         return t.g;
       },
       [](Tree &t) {
         // The style stays with the child: the parent keeps 0 and does not become active.
         EXPECT_EQ(t.g->GetActivity()->GetStyle(), 1);
         EXPECT_EQ(t.a->GetActivity()->GetStyle(), 0);
         EXPECT_FALSE(t.a->GetActivity()->IsActive());
       }},
      {1,
       "activity SetActive",
       {},
       [](Tree &t) {
         t.g->GetActivity()->SetActive(true);
         return t.g;
       },
       [](Tree &t) {
         EXPECT_TRUE(t.a->GetActivity()->IsActive()) << "the parent ORs its children";
         EXPECT_TRUE(t.root.GetActivity()->IsActive()) << "and so does the grandparent";
         EXPECT_FALSE(t.b->GetActivity()->IsActive());
       }},
      {2, "AddChild", [](Tree &t) { t.root.SetRange(0, 5); },
       [](Tree &t) {
         t.a->AddChild("g2");
         return t.a;
       },
       [](Tree &t) {
         // The preparation forced the root to 0 to 5. The notice from a makes it add up 100 and 20
         // again.
         EXPECT_EQ(High(&t.root), 120) << "the root sums its children's ranges again";
         EXPECT_EQ(High(t.a), 100) << "a node does not react to its own notice";
       }},
      {3,
       "SetText",
       {},
       [](Tree &t) {
         t.g->SetText(L"Writing");
         return t.g;
       },
       [](Tree &t) {
         EXPECT_EQ(t.g->GetText(), L"Writing");
         EXPECT_EQ(t.a->GetText(), L"a");
       }},
      {4,
       "SetDescription",
       {},
       [](Tree &t) {
         t.g->SetDescription(L"Block 3");
         return t.g;
       },
       [](Tree &t) {
         EXPECT_EQ(t.g->GetDescription(), L"Block 3");
         EXPECT_EQ(t.a->GetDescription(), L"");
       }},
      {5, "SetColour", [](Tree &t) { t.g->SetVisible(false); },
       [red](Tree &t) {
         t.g->SetColour(red);
         return t.g;
       },
       [red](Tree &t) {
         // Visibility decides how far a colour climbs. The hidden g passes red to a, but a is
         // visible and so does not pass it to the root.
         EXPECT_EQ(t.a->GetColour(), red) << "a hidden child colours its parent";
         EXPECT_EQ(t.root.GetColour(), kTaskDefaultColour) << "the parent is visible";
       }},
      {6,
       "SetFailed",
       {},
       [](Tree &t) {
         t.g->SetFailed(1);
         return t.g;
       },
       [](Tree &t) {
         // Failure climbs one level at a time: g marks a, and a's change marks the root. Nothing
         // goes down again to b.
         EXPECT_EQ(t.a->IsFailed(), 1);
         EXPECT_EQ(t.root.IsFailed(), 1) << "through the parent's own notice";
         EXPECT_EQ(t.b->IsFailed(), 0);
       }},
      {7, "SetState",
       [](Tree &t) {
         t.g->SetState(kTaskRunning);
         t.g->SetPosition(40);
       },
       [](Tree &t) {
         t.g->SetState(kTaskFinished);
         return t.g;
       },
       [](Tree &t) {
         // The position of 40 had already reached a, and finishing g fixes it as the point from
         // which the next child counts. The root's baseline stays at 0 because its own child a has
         // not finished.
         EXPECT_EQ(t.a->GetBaseline(), 40) << "the parent marks its baseline when a child finishes";
         EXPECT_EQ(t.root.GetBaseline(), 0);
       }},
      {8,
       "SetRange",
       {},
       [](Tree &t) {
         t.g->SetRange(0, 60);
         return t.g;
       },
       [](Tree &t) {
         // The new size of g goes up through the sums: a becomes 60, and the root 60 + 20 = 80.
         EXPECT_EQ(High(t.a), 60);
         EXPECT_EQ(Low(t.a), 0);
         EXPECT_EQ(High(&t.root), 80);
       }},
      {9, "SetPosition", [](Tree &t) { t.g->SetRange(10, 110); },
       [](Tree &t) {
         t.g->SetPosition(35);
         return t.g;
       },
       [](Tree &t) {
         // In the range 10 to 110, position 35 is 25 steps in. With a's baseline at 0 that is 0 +
         // 35 - 10 = 25, and the root takes over the same progress from a.
         EXPECT_EQ(t.a->GetPosition(), 25) << "baseline + position - low";
         EXPECT_EQ(t.root.GetPosition(), 25);
       }},
      {10,
       "SetVisible",
       {},
       [](Tree &t) {
         t.g->SetVisible(false);
         return t.g;
       },
       [](Tree &t) {
         EXPECT_FALSE(t.g->IsVisible());
         EXPECT_TRUE(t.a->IsVisible());
         // Hiding a child does not colour its parent by itself; in the SetColour row it is the
         // colour change that does.
         EXPECT_EQ(t.a->GetColour(), kTaskDefaultColour);
       }},
  };
  for (const NoticeRow &row : rows) {
    SCOPED_TRACE(testing::Message() << "notice " << row.what << " (" << row.setter << ")");
    // A new tree for each row keeps one row's changes out of the next.
    Tree tree;
    // Calling an empty std::function throws, so rows without a preparation skip it.
    if (row.prepare)
      row.prepare(tree);
    // The preparation raises notices of its own, which could otherwise pass for the one under
    // test.
    tree.Forget();
    ITask *source = row.raise(tree);
    // The source and each of its ancestors are told of it, with the same source and what.
    for (ITask *node = source; node; node = node->GetParent()) {
      // The list is searched, not compared whole, because an ancestor that reacts may raise
      // further notices of its own.
      const Seen &seen = tree.SeenBy(node);
      // An empty list ends the whole test here, while a missing pair is reported and the loop goes
      // on.
      ASSERT_FALSE(seen.empty()) << node->GetName();
      EXPECT_NE(std::find(seen.begin(), seen.end(), std::make_pair(source, row.what)), seen.end())
          << node->GetName() << " missed it";
    }
    EXPECT_TRUE(tree.b->seen.empty() || source == tree.b) << "a sibling hears nothing";
    row.check(tree);
  }
}

// Follows one bar across two children, sized 100 and 20, to show that the second child adds to
// what the first one left.
TEST(TaskModel, AParentsBarIsItsBaselinePlusTheRunningChildsProgress)
{
  CRootTask root;
  ITask *step = root.StartTask("send");
  ITask *first = step->StartTask("first");
  first->SetRange(0, 100);
  // AddChild leaves the node pending, so its 20 counts in the parent's range before it starts.
  // StartTask below finds this same node and sets it running.
  ITask *second = step->AddChild("second");
  second->SetRange(0, 20);
  EXPECT_EQ(Low(step), 0);
  EXPECT_EQ(High(step), 120);
  first->SetPosition(100);
  // Finishing the first child moves the baseline to 100 without moving the bar.
  step->FinishTask(first);
  EXPECT_EQ(step->GetPosition(), 100);
  step->StartTask("second");
  EXPECT_EQ(second->GetState(), kTaskRunning);
  EXPECT_EQ(step->GetPosition(), 100) << "entering state 1 moves no bar above";
  // From here the bar is 100 + 5 - 0 = 105. Advance then adds 10 to the child's own position,
  // giving 15 and a bar of 115.
  second->SetPosition(5);
  EXPECT_EQ(step->GetPosition(), 105);
  second->Advance(10);
  EXPECT_EQ(step->GetPosition(), 115);
}

// A measuring pass runs the same calls as the real one but widens the ranges. A second pass with
// the flag off finds the same nodes again.
TEST(TaskModel, MeasuringSizesTheBarsInsteadOfMovingThem)
{
  CRootTask root;
  root.SetFlags(CRootTask::kMeasuring);
  ITask *step = root.StartTask("send");
  EXPECT_EQ(step->GetState(), kTaskPending) << "measuring leaves run states alone";
  ITask *part = step->StartTask("part");
  // Each Advance pushes the upper end up by 5, to 10 after two calls, while the position and the
  // lower end stay at 0.
  part->Advance(5);
  part->Advance(5);
  EXPECT_EQ(part->GetPosition(), 0);
  EXPECT_EQ(Low(part), 0);
  EXPECT_EQ(High(part), 10);
  ITask *other = step->StartTask("other");
  // While measuring, a set position also becomes the upper end. The parent then adds 10 and 30 to
  // get 40.
  other->SetPosition(30);
  EXPECT_EQ(High(other), 30);
  EXPECT_EQ(High(step), 40);

  root.SetFlags(0);
  // Finds the node left pending by the measuring pass, despite the different case, and now really
  // starts it.
  step = root.StartTask("SEND");
  EXPECT_EQ(step->GetState(), kTaskRunning);
  part = step->StartTask("part");
  // Measuring is switched on in mid-run to show that FinishTask checks the flag too. The same call
  // succeeds once the flag is off.
  root.SetFlags(CRootTask::kMeasuring);
  step->FinishTask(part);
  EXPECT_EQ(part->GetState(), kTaskRunning) << "FinishTask leaves a running child running";
  root.SetFlags(0);
  step->FinishTask(part);
  EXPECT_EQ(part->GetState(), kTaskFinished);
}

// Calling StartTask again returns the existing node, so the child count stays at 1 and a finished
// node stays finished.
TEST(TaskModel, StartTaskFindsAChildWhateverItsCaseAndNeverRestartsIt)
{
  CRootTask root;
  ITask *send = root.StartTask("Send");
  EXPECT_EQ(root.StartTask("sEND"), send);
  EXPECT_EQ(root.GetChildCount(), 1);
  root.FinishTask(send);
  EXPECT_EQ(send->GetState(), kTaskFinished);
  EXPECT_EQ(root.StartTask("SEND"), send);
  EXPECT_EQ(send->GetState(), kTaskFinished);
  root.FinishTask(send);
  EXPECT_EQ(send->GetState(), kTaskFinished);
  // Added but never started, so FinishTask must leave it pending.
  ITask *pending = root.AddChild("later");
  root.FinishTask(pending);
  EXPECT_EQ(pending->GetState(), kTaskPending) << "only a running child finishes";
  EXPECT_EQ(send->GetText(), L"Send") << "the text starts as the name";
  EXPECT_STREQ(send->GetName(), "Send");
  EXPECT_EQ(send->GetDepth(), 1);
  EXPECT_EQ(root.GetDepth(), 0);
}

// The first block gives each property a value, the second sets the same values again and must
// raise nothing.
TEST(TaskModel, UnchangedValuesRaiseNothingExceptTheDescription)
{
  RecordingRoot root;
  auto *task = static_cast<RecordingTask *>(root.AddChild("t"));
  task->SetState(kTaskRunning);
  task->SetText(L"Writing");
  task->SetRange(0, 10);
  task->SetPosition(3);
  task->SetColour(RGB(1, 2, 3));
  task->SetFailed(1);
  task->SetVisible(false);
  task->GetActivity()->SetActive(true);
  task->GetActivity()->SetStyle(1);
  task->GetActivity()->SetCount(4);
  task->SetDescription(L"Done");
  // Drops the notices of the first block, so the empty check below covers the repeated calls
  // alone.
  task->seen.clear();

  task->SetState(kTaskRunning);
  task->SetText(L"Writing");
  task->SetRange(0, 10);
  task->SetPosition(3);
  task->SetColour(RGB(1, 2, 3));
  task->SetFailed(1);
  task->SetVisible(false);
  task->GetActivity()->SetActive(true);
  task->GetActivity()->SetStyle(1);
  task->GetActivity()->SetCount(4);
  // These four raise no notice at all here, even where the value was not set before in this test.
  task->SetTag(9);
  task->SetRow(2);
  task->SetRangeFromChildren(false);
  task->MarkBaseline();
  EXPECT_TRUE(task->seen.empty());

  // The same text as before still raises a notice, unlike SetText with an unchanged value.
  task->SetDescription(L"Done");
  EXPECT_EQ(task->seen, (Seen{{task, kTaskDescription}}));
  task->seen.clear();
  // A step raises the count from 4 to 5, which is a real change and gives one detail notice.
  task->GetActivity()->Step();
  EXPECT_EQ(task->GetActivity()->GetCount(), 5);
  EXPECT_EQ(task->seen, (Seen{{task, kTaskActivityDetail}}));
  task->seen.clear();
  // The first call changes the upper end alone and the second the lower end alone, and each raises
  // one notice.
  task->SetRange(0, 11);
  task->SetRange(1, 11);
  EXPECT_EQ(task->seen, (Seen{{task, kTaskRange}, {task, kTaskRange}})) << "either bound differing counts";
}

TEST(TaskModel, ChildrenAreFoundByIndexAndRemovedWithoutBeingDestroyed)
{
  RecordingRoot root;
  ITask *first = root.AddChild("first");
  ITask *second = root.AddChild("second");
  EXPECT_EQ(root.GetChild(-1), nullptr);
  EXPECT_EQ(root.GetChild(2), nullptr);
  EXPECT_EQ(root.GetChild(0), first);
  EXPECT_EQ(root.GetChild(1), second);

  CRootTask other;
  ITask *stranger = other.AddChild("stranger");
  // Adding the two children raised notices, which must go before the check for silence.
  root.seen.clear();
  root.RemoveChild(stranger);
  root.RemoveChild(nullptr);
  EXPECT_TRUE(root.seen.empty()) << "removing a node that is not a child raises nothing";
  EXPECT_EQ(root.GetChildCount(), 2);

  // The notice names the root, the node whose children changed, as its source. The remaining child
  // moves down to index 0.
  root.RemoveChild(first);
  EXPECT_EQ(root.seen, (Seen{{&root, kTaskChildren}}));
  EXPECT_EQ(root.GetChildCount(), 1);
  EXPECT_EQ(root.GetChild(0), second);
  first->SetText(L"still alive");
  EXPECT_EQ(first->GetText(), L"still alive");
  // A removed node no longer belongs to the tree, so the test has to destroy it.
  first->Destroy();
}

TEST(TaskModel, FlagsComeFromTheRootAndReportsClimbToIt)
{
  // Overrides Report at the top of the tree to collect what arrives there.
  struct ReportingRoot : CRootTask
  {
    void Report(const wchar_t *text, int code) override { reports.emplace_back(text, code); }
    std::vector<std::pair<std::wstring, int>> reports;
  } root;
  ITask *grandchild = root.AddChild("a")->AddChild("b");
  EXPECT_FALSE(grandchild->IsStopped());
  // Set after the nodes were made, so a grandchild must see later changes of the root's flags. The
  // value it reads is 1, which is kStopped without the measuring bit.
  root.SetFlags(CRootTask::kStopped);
  EXPECT_TRUE(grandchild->IsStopped());
  EXPECT_FALSE(grandchild->IsMeasuring());
  EXPECT_EQ(grandchild->GetFlags(), 1);
  grandchild->Report(L"Sent", 7);
  ASSERT_EQ(root.reports.size(), 1u);
  EXPECT_EQ(root.reports[0], std::make_pair(std::wstring(L"Sent"), 7));
  // With no parent to climb to, the report goes nowhere without harm and the flags read as 0.
  CTask orphan("orphan", nullptr);
  orphan.Report(L"nobody", 1);
  EXPECT_EQ(orphan.GetFlags(), 0);
}

// The parent's state must come from a look at its children, not from the last notice. It stays
// active when one of two stops, and goes off with the second, as does the root.
TEST(TaskModel, AnActivityResetsItsTickWhenSwitchedAndTheParentFollowsAllChildren)
{
  CRootTask root;
  ITask *step = root.AddChild("step");
  ITask *one = step->AddChild("one");
  ITask *two = step->AddChild("two");
  IActivity *activity = one->GetActivity();
  EXPECT_EQ(activity->GetTask(), one);
  activity->SetActive(true);
  EXPECT_EQ(activity->NextTick(), 0);
  EXPECT_EQ(activity->NextTick(), 1);
  two->GetActivity()->SetActive(true);
  activity->SetActive(false);
  EXPECT_TRUE(step->GetActivity()->IsActive()) << "another child is still active";
  // Two ticks had been taken, 0 and 1. After going off and on the next one is 0, not 2.
  activity->SetActive(true);
  EXPECT_EQ(activity->NextTick(), 0) << "switching restarts the phase";
  activity->SetActive(false);
  two->GetActivity()->SetActive(false);
  EXPECT_FALSE(step->GetActivity()->IsActive());
  EXPECT_FALSE(root.GetActivity()->IsActive());
}

// One thread writes through the tree's setters while this one reads through its getters. The
// checks accept any state that a complete single call could leave.
TEST(TaskModel, AWorkerMovesTheTreeWhileAnotherThreadReadsIt)
{
  CRootTask root;
  ITask *step = root.StartTask("send");
  std::atomic<bool> done{false};
  // The worker captures locals by reference, so it must be joined before they go out of scope.
  std::thread worker([&] {
    for (int i = 0; i < 2000; ++i) {
      // Two names take turns, so after the first two rounds StartTask finds existing nodes and the
      // tree stops at two children.
      ITask *part = step->StartTask(i % 2 ? "odd" : "even");
      part->SetRange(0, i);
      part->SetPosition(i / 2);
      part->SetText(i % 2 ? L"odd part" : L"even part");
      part->SetDescription(L"moving");
      part->GetActivity()->SetActive(i % 3 == 0);
    }
    done = true;
  });
  int reads = 0;
  // Goes round at least once even if the worker is done before the first check, so something is
  // read on each run.
  while (!done.load() || reads == 0) {
    for (int i = 0; i < step->GetChildCount(); ++i) {
      // The count and the child come from separate calls, so a null child is passed over.
      ITask *part = step->GetChild(i);
      if (!part)
        continue;
      int low = 0, high = 0;
      part->GetRange(&low, &high);
      EXPECT_EQ(low, 0);
      // Kept in a local so that the four comparisons see one text, although the worker may change
      // it meanwhile. The short names appear when a node is read between StartTask and SetText.
      const tstring text = part->GetText();
      EXPECT_TRUE(text == L"odd part" || text == L"even part" || text == L"odd" || text == L"even");
      (void)part->GetDescription();
      (void)part->GetPosition();
    }
    ++reads;
  }
  // Joined before the final checks, so the last values are in place. A std::thread destroyed while
  // still joinable would end the program.
  worker.join();
  EXPECT_EQ(step->GetChildCount(), 2);
  // The last upper ends are 1999 for "odd" and 1998 for "even", and the parent's range is their
  // sum, 3997.
  EXPECT_EQ(High(step), 1999 + 1998);
}

} // namespace

// Actions, delegates, the action map with its accelerator table, and the routing of keys to
// the actions of a window and its ancestors.
#include "platform/testing/input_driver.h"
#include "platform/testing/message_pump.h"
#include "ui/core/action.h"
#include "window_test_classes.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace {

class CWindowActions : public CActionHandler
{
public:
  explicit CWindowActions(HWND window = nullptr) : m_window(window) {}
  HWND GetActionWindow() override { return m_window; }
  void SetWindow(HWND window) { m_window = window; }

private:
  HWND m_window;
};

// Counts the change masks delivered for each subject.
class CMaskCounter : public IObserver
{
public:
  void OnNotify(ISubject *subject, uint32_t mask) override { seen.push_back({subject, mask}); }
  // Counts notifications that share at least one bit with the mask. An entry of 3072 (1024 + 2048)
  // counts once for 1024, once for 2048 and also once for 3072.
  int Count(uint32_t mask) const
  {
    int n = 0;
    for (const auto &entry : seen)
      n += (entry.second & mask) ? 1 : 0;
    return n;
  }

  // Kept in order of arrival. The subject pointers serve as identities and are not dereferenced,
  // so entries may outlive their subjects.
  std::vector<std::pair<ISubject *, uint32_t>> seen;
};

std::vector<ACCEL> TableEntries(HACCEL table)
{
  // The call with a null buffer returns the number of entries, which sizes the vector for the
  // second call.
  std::vector<ACCEL> entries(static_cast<size_t>(CopyAcceleratorTableW(table, nullptr, 0)));
  CopyAcceleratorTableW(table, entries.data(), static_cast<int>(entries.size()));
  return entries;
}

TEST(ActionsTest, CtrlNThroughTheAcceleratorTableRaisesTheAction)
{
  CTestWindow window;
  window.SetPreferredWidth(200);
  window.SetPreferredHeight(100);
  ASSERT_NE(window.Create(nullptr), nullptr);
  CTestWindow child;
  // The child gets no action handler of its own, so a key sent to it has to reach the handler of
  // its parent.
  child.SetParent(&window);
  ASSERT_NE(child.Create(window.GetHwnd()), nullptr);
  CWindowActions actions(window.GetHwnd());
  window.SetActionHandler(&actions);
  int created = 0;
  CAurAction *action = actions.GetActionMap().Add(101, -1, false);
  action->ExecuteHandler = [&](CAurAction *self) {
    // Kind 1 marks a run started by an accelerator here; ExecutionReportsWhatTheHandlerLeaves
    // expects kind 2 from ExecuteAt.
    EXPECT_EQ(self->GetExecuteArgs().kind, 1);
    ++created;
  };
  // A lower-case letter without FVIRTKEY is given as a character; the map is expected to turn it
  // into the virtual key 'N'.
  action->SetShortcutKey('n');
  action->SetShortcutModifiers(FCONTROL);

  ShowWindow(window.GetHwnd(), SW_SHOW);
  SetActiveWindow(window.GetHwnd());
  // Keyboard input goes to the focused window, so the test stops here if the child did not get the
  // focus.
  ASSERT_EQ(child.SetFocus(), child.GetHwnd());
  ASSERT_EQ(GetFocus(), child.GetHwnd());
  aur::testing::PressKey('N', {VK_CONTROL});
  int plainKeys = 0;
  int translated = 0;
  // The program's loop: every message is first offered as an accelerator.
  auto runLoopUntil = [&](const std::function<bool()> &done) {
    const DWORD start = GetTickCount();
    while (!done()) {
      // Ends a run that would otherwise hang after 20 seconds. The unsigned difference stays right
      // when the tick count wraps around.
      if (GetTickCount() - start > 20000)
        return false;
      // Waits at most 20 ms, so that the condition and the time limit are checked again even when
      // no message comes.
      MsgWaitForMultipleObjectsEx(0, nullptr, 20, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // A translated message is not dispatched, so a key used as a shortcut does not count as a
        // plain key.
        if (TranslateActionAccelerator(&msg, window.GetHwnd())) {
          ++translated;
          continue;
        }
        if (msg.message == WM_KEYDOWN && msg.wParam == 'N')
          ++plainKeys;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    return true;
  };
  ASSERT_TRUE(runLoopUntil([&] { return created > 0; }));
  EXPECT_EQ(created, 1);
  EXPECT_EQ(translated, 1);
  EXPECT_EQ(plainKeys, 0);
  // N alone is no shortcut.
  aur::testing::PressKey('N');
  // Waiting for the plain key shows that the second press has passed through the loop; without
  // that, the unchanged counters below would prove nothing.
  ASSERT_TRUE(runLoopUntil([&] { return plainKeys > 0; }));
  EXPECT_EQ(translated, 1);
  EXPECT_EQ(created, 1);
  // Locals are destroyed in reverse order, so the handler goes before the window and has to be
  // taken off it first.
  window.SetActionHandler(nullptr);
}

TEST(ActionsTest, ShortcutsGiveTheirAcceleratorEntriesAndTexts)
{
  struct Case
  {
    uint32_t key;
    uint32_t modifiers;
    WORD accelKey;
    BYTE accelVirt;
    const wchar_t *text;
  };
  // The first row shows a character without FVIRTKEY becoming an upper-case virtual key with that
  // flag added. The fourth shows that the text puts Ctrl before Shift before Alt, whatever the
  // order of the flags.
  const Case cases[] = {
      {0x6E, FCONTROL, 0x4E, FVIRTKEY | FCONTROL, L"Ctrl+N"},
      {VK_TAB, FVIRTKEY, VK_TAB, FVIRTKEY, L"Tab"},
      {VK_TAB, FVIRTKEY | FSHIFT, VK_TAB, FVIRTKEY | FSHIFT, L"Shift+Tab"},
      {'a', FALT | FSHIFT | FCONTROL, 'A', FVIRTKEY | FALT | FSHIFT | FCONTROL, L"Ctrl+Shift+Alt+A"},
      {VK_RETURN, FVIRTKEY | FALT, VK_RETURN, FVIRTKEY | FALT, L"Alt+Enter"},
      {VK_F5, FVIRTKEY, VK_F5, FVIRTKEY, L"F5"},
  };
  for (const Case &c : cases) {
    // A fresh map for each case, so that its table holds exactly one entry.
    CActionMap map;
    CAurAction *action = map.Add(7, -1, false);
    action->SetShortcutKey(c.key);
    action->SetShortcutModifiers(c.modifiers);
    EXPECT_EQ(action->GetShortcutText(), c.text);
    HACCEL table = map.GetAcceleratorTable();
    ASSERT_NE(table, nullptr);
    const std::vector<ACCEL> entries = TableEntries(table);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].key, c.accelKey) << c.text;
    EXPECT_EQ(entries[0].fVirt, c.accelVirt) << c.text;
    // The command of an entry is the id of the action.
    EXPECT_EQ(entries[0].cmd, 7);
  }
}

TEST(ActionsTest, TableIsBuiltLazilyAndResetByEveryChange)
{
  CActionMap map;
  CAurAction *silent = map.Add(1, -1, false);
  EXPECT_EQ(silent->GetShortcutText(), L"");
  // An action without a shortcut adds no entry, and a map without entries gives null rather than
  // an empty table.
  EXPECT_EQ(map.GetAcceleratorTable(), nullptr);
  EXPECT_EQ(map.GetAcceleratorTable(), nullptr);

  CAurAction *keyed = map.Add(2, -1, false);
  CMaskCounter observer;
  // 3084 is 2048 + 1024 + 8 + 4; the checks below look at bit 8.
  keyed->GetSubject()->Subscribe(&observer, 3084, 0);
  keyed->SetShortcutKey(VK_F2);
  keyed->SetShortcutModifiers(FVIRTKEY);
  HACCEL first = map.GetAcceleratorTable();
  ASSERT_NE(first, nullptr);
  // The same handle comes back as long as nothing changed, so callers do not destroy it.
  EXPECT_EQ(map.GetAcceleratorTable(), first);
  EXPECT_EQ(TableEntries(first).size(), 1u);
  // Taken as a baseline, because setting the key and the modifiers has already notified.
  const int textChanges = observer.Count(8);
  // The same key again changes nothing: no notification, the table stays.
  keyed->SetShortcutKey(VK_F2);
  EXPECT_EQ(observer.Count(8), textChanges);
  EXPECT_EQ(map.GetAcceleratorTable(), first);
  EXPECT_EQ(TableEntries(first).size(), 1u);
  // A new key resets it; the next request rebuilds.
  keyed->SetShortcutKey(VK_F3);
  EXPECT_EQ(observer.Count(8), textChanges + 1);
  HACCEL second = map.GetAcceleratorTable();
  ASSERT_NE(second, nullptr);
  // The new table is told by its content: the system may reuse the old handle value, so comparing
  // handles would prove nothing.
  EXPECT_EQ(TableEntries(second)[0].key, VK_F3);
  // Insert, detach and remove reset it too.
  CAurAction *third = map.Insert(new CAurAction(3, kAurNoTextId, -1, false));
  third->SetShortcutKey(VK_F4);
  third->SetShortcutModifiers(FVIRTKEY);
  EXPECT_EQ(TableEntries(map.GetAcceleratorTable()).size(), 2u);
  // Detaching hands ownership back: the action has no owner afterwards, and the test has to
  // destroy it itself.
  map.Detach(third);
  EXPECT_EQ(third->GetOwner(), nullptr);
  EXPECT_EQ(TableEntries(map.GetAcceleratorTable()).size(), 1u);
  third->Destroy();
  // Comes before the removal, which deletes the action and leaves this pointer invalid.
  keyed->GetSubject()->Unsubscribe(&observer, 0);
  map.Remove(2);
  EXPECT_EQ(map.Find(2), nullptr);
  // The one action left has no shortcut, so the table is null again.
  EXPECT_EQ(map.GetAcceleratorTable(), nullptr);
}

TEST(ActionsTest, StateSettersNotifyAsDocumented)
{
  CAurAction action(5, kAurNoTextId, -1, true);
  CMaskCounter observer;
  action.GetSubject()->Subscribe(&observer, 0xFFFF, 0);
  // Two calls with the same value are expected to give two notifications under 1024, so that bit
  // does not prove a change.
  action.SetEnabled(true);
  action.SetEnabled(true);
  action.SetChecked(false);
  action.SetImage(-1);
  action.SetText(L"");
  EXPECT_EQ(observer.Count(1024), 2);
  EXPECT_EQ(observer.Count(2048), 1);
  EXPECT_EQ(observer.Count(512), 0);
  EXPECT_EQ(observer.Count(8), 0);
  action.SetImage(12);
  action.SetText(L"Open");
  // Text is compared first: the second call with the same string is silent, and the count for bit
  // 8 stays at 1.
  action.SetText(L"Open");
  EXPECT_EQ(observer.Count(512), 1);
  EXPECT_EQ(observer.Count(8), 1);
  EXPECT_TRUE(action.IsCheckable());
  EXPECT_EQ(action.GetImageId(), 12);
  EXPECT_EQ(action.GetSubject()->GetSubjectType(), 10);
  // No bitmap resource 12 exists; no image id means no bitmap either.
  EXPECT_EQ(action.GetImage(), nullptr);
  action.SetImage(-1);
  EXPECT_EQ(action.GetImage(), nullptr);
  // The observer is declared after the action and dies first, so the action must not still hold it
  // when it is destroyed.
  action.GetSubject()->Unsubscribe(&observer, 0);
}

TEST(ActionsTest, ExecutionReportsWhatTheHandlerLeaves)
{
  CWindowActions handler;
  CAurAction *action = handler.GetActionMap().Add(9, -1, false);
  // Without a handler an action reports handled.
  EXPECT_TRUE(action->Execute());
  POINT seen{};
  action->ExecuteHandler = [&](CAurAction *self) {
    CAurActionExecuteArgs &args = self->GetExecuteArgs();
    seen = POINT{args.x, args.y};
    // Execution returns what is left in handled. Execute does not give kind 2 and so reports
    // false, while ExecuteAt does and reports true.
    args.handled = args.kind == 2;
  };
  EXPECT_FALSE(action->Execute());
  EXPECT_TRUE(action->ExecuteAt(POINT{4, 5}));
  EXPECT_EQ(seen.x, 4);
  EXPECT_EQ(seen.y, 5);
  // Both calls report false for different reasons: action 9 exists but its handler leaves handled
  // false, and no action has id 10.
  EXPECT_FALSE(handler.ExecuteCommand(9));
  EXPECT_FALSE(handler.ExecuteCommand(10));
  action->SetEnabled(false);
  EXPECT_FALSE(action->ExecuteIfEnabled());
  EXPECT_EQ(handler.FindAction(9), static_cast<IAurAction *>(action));
  EXPECT_EQ(handler.FindAction(10), nullptr);
  // Without a live window nothing is translated.
  MSG msg{nullptr, WM_KEYDOWN, VK_F1, 0, 0, {}};
  EXPECT_FALSE(handler.TranslateAccelerator(&msg));
}

TEST(ActionsTest, DelegateFollowsItsTargetAndMovesTheShortcut)
{
  // The frame holds the delegate and the panes hold real actions under the same id, 40.
  CActionMap frame;
  CActionMap paneA;
  CActionMap paneB;
  CAurAction *delegate = frame.AddDelegate(40, -1, false);
  delegate->SetShortcutKey(VK_F9);
  delegate->SetShortcutModifiers(FVIRTKEY);
  EXPECT_FALSE(delegate->IsEnabled());
  EXPECT_FALSE(delegate->IsChecked());
  EXPECT_FALSE(delegate->Execute());
  // Without a target there is nothing to carry the state, so these calls leave the delegate
  // disabled and unchecked.
  delegate->SetEnabled(true);
  delegate->SetChecked(true);
  EXPECT_FALSE(delegate->IsEnabled());
  EXPECT_FALSE(delegate->IsChecked());

  CAurAction *a = paneA.Add(40, -1, true);
  CAurAction *b = paneB.Add(40, -1, true);
  int ranA = 0;
  int ranB = 0;
  // The handlers do not touch handled, which starts out true; that is why executing through the
  // delegate returns true below.
  a->ExecuteHandler = [&](CAurAction *) { ++ranA; };
  b->ExecuteHandler = [&](CAurAction *) { ++ranB; };
  CMaskCounter observer;
  delegate->GetSubject()->Subscribe(&observer, 0xFFFF, 0);

  ASSERT_TRUE(frame.SetDelegateTarget(40, a));
  // 3072 is 1024 + 2048: taking a target raises one notification with at least one of these bits.
  EXPECT_EQ(observer.Count(3072), 1);
  // The shortcut set on the delegate is passed to its target, so F9 lands in the pane's own table.
  EXPECT_EQ(a->GetShortcutKey(), static_cast<uint32_t>(VK_F9));
  ASSERT_NE(paneA.GetAcceleratorTable(), nullptr);
  EXPECT_TRUE(delegate->ExecuteIfEnabled());
  EXPECT_EQ(ranA, 1);
  a->SetChecked(true);
  EXPECT_TRUE(delegate->IsChecked());
  // One notification came from taking the target, the other from the target's SetChecked, passed
  // on by the delegate.
  EXPECT_EQ(observer.Count(2048), 2);

  ASSERT_TRUE(frame.SetDelegateTarget(40, b));
  // Changing the target clears the key and modifiers of the old one, which empties its pane's
  // table, before F9 is found on the new one.
  EXPECT_EQ(a->GetShortcutKey(), 0u);
  EXPECT_EQ(a->GetShortcutModifiers(), 0u);
  EXPECT_EQ(paneA.GetAcceleratorTable(), nullptr);
  EXPECT_EQ(b->GetShortcutKey(), static_cast<uint32_t>(VK_F9));
  ASSERT_NE(paneB.GetAcceleratorTable(), nullptr);
  EXPECT_TRUE(delegate->Execute());
  EXPECT_EQ(ranB, 1);
  // The old target no longer reaches the delegate's observers.
  const size_t before = observer.seen.size();
  a->SetEnabled(false);
  EXPECT_EQ(observer.seen.size(), before);

  // The target goes away: the delegate is left without one and says nothing.
  paneB.Remove(40);
  // Removing the action deletes it, so the delegate must have dropped its pointer; b is invalid
  // from here on.
  EXPECT_EQ(static_cast<CAurActionDelegate *>(delegate)->GetTarget(), nullptr);
  EXPECT_EQ(observer.seen.size(), before);
  EXPECT_FALSE(delegate->IsEnabled());
  // The frame has no delegate under 41, so nothing is assigned.
  EXPECT_FALSE(frame.SetDelegateTarget(41, a));
  // Clearing is allowed when the target is already gone.
  frame.ClearDelegateTarget(40);
  delegate->GetSubject()->Unsubscribe(&observer, 0);
}

TEST(ActionsTest, SecondActionUnderAnIdIsNeitherLostNorRegistered)
{
  CActionMap map;
  CAurAction *first = map.Add(70, -1, false);
  // Add returns the registered action rather than an unowned duplicate.
  EXPECT_EQ(map.Add(70, 5, true), first);
  // The result may be a plain action when the id is taken, so it must not be cast to a delegate
  // unchecked.
  EXPECT_EQ(map.AddDelegate(70, -1, false), first);
  EXPECT_EQ(map.GetCount(), 1u);
  // Insert leaves a duplicate with its caller.
  auto *duplicate = new CAurAction(70, kAurNoTextId, -1, false);
  // Insert returns its argument even when it refuses it; the owner tells whether the map took the
  // action.
  EXPECT_EQ(map.Insert(duplicate), duplicate);
  EXPECT_EQ(duplicate->GetOwner(), nullptr);
  EXPECT_EQ(map.Find(70), first);
  EXPECT_EQ(first->GetOwner(), &map);
  // The map does not own the duplicate, so it would leak without this.
  duplicate->Destroy();
}

TEST(ActionsTest, MapDeletesItsActionsInIdOrder)
{
  CMaskCounter observer;
  // A notification carries just the subject, so this leads back from it to the id.
  std::map<ISubject *, int> ids;
  {
    // The inner scope ends the map while the observer is still alive to record the deletions.
    CActionMap map;
    // Added out of order, so that id order can be told from the order of insertion.
    for (int id : {30, 10, 20}) {
      CAurAction *action = map.Add(id, -1, false);
      ids[action->GetSubject()] = id;
      action->GetSubject()->Subscribe(&observer, kAurActionDestroyed, 0);
    }
  }
  ASSERT_EQ(observer.seen.size(), 3u);
  std::vector<int> order;
  // The subjects are gone by now; their addresses are used purely as keys.
  for (const auto &entry : observer.seen)
    order.push_back(ids[entry.first]);
  EXPECT_EQ(order, (std::vector<int>{10, 20, 30}));
}

TEST(ActionsTest, KeyRequestsClimbFromAPlainControlToItsTemplatedParent)
{
  RegisterRecordingControlClass();
  CTestWindow dialog;
  dialog.SetPreferredWidth(200);
  dialog.SetPreferredHeight(100);
  ASSERT_NE(dialog.Create(nullptr), nullptr);
  // A plain native window with no framework object behind it, so the search for a handler has to
  // go on to its parent.
  HWND edit = CreateWindowExW(0, L"AurTestRecordingControl", L"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20,
                              dialog.GetHwnd(), nullptr, nullptr, nullptr);
  ASSERT_NE(edit, nullptr);
  CWindowActions actions(dialog.GetHwnd());
  int ran = 0;
  CAurAction *refresh = actions.GetActionMap().Add(55, -1, false);
  refresh->ExecuteHandler = [&](CAurAction *) { ++ran; };
  refresh->SetShortcutKey(VK_F5);
  refresh->SetShortcutModifiers(FVIRTKEY);
  dialog.SetActionHandler(&actions);

  // The message is built by hand and passed in directly, so this test needs neither the focus nor
  // the queue. With a null fallback, the control is the one way to the handler.
  MSG msg{edit, WM_KEYDOWN, VK_F5, 0, 0, {}};
  EXPECT_TRUE(TranslateActionAccelerator(&msg, nullptr));
  EXPECT_EQ(ran, 1);
  MSG other{edit, WM_KEYDOWN, VK_F6, 0, 0, {}};
  // F6 belongs to no action, so the message is left for normal handling.
  EXPECT_FALSE(TranslateActionAccelerator(&other, nullptr));
  // Without a window of its own the message goes to the fallback.
  MSG threadMessage{nullptr, WM_KEYDOWN, VK_F5, 0, 0, {}};
  // The search starts at the fallback window and climbs from there to the dialog as before.
  EXPECT_TRUE(TranslateActionAccelerator(&threadMessage, edit));
  EXPECT_EQ(ran, 2);
  dialog.SetActionHandler(nullptr);
  DestroyWindow(edit);
}

TEST(ActionsTest, KeyNamesUseTheFixedNamesAndTheSystemNames)
{
  const std::pair<UINT, const wchar_t *> fixed[] = {
      {VK_BACK, L"Backspace"}, {VK_TAB, L"Tab"},     {VK_RETURN, L"Enter"},
      {VK_ESCAPE, L"Esc"},     {VK_SPACE, L"Space"},
  };
  for (const auto &[key, name] : fixed)
    EXPECT_EQ(GetKeyName(key), name) << key;
  EXPECT_EQ(GetKeyName(VK_CONTROL), L"Ctrl");
  EXPECT_EQ(GetKeyName('N'), L"N");
  // This form puts spaces around the plus sign, unlike the shortcut text of an action, which reads
  // Ctrl+N.
  EXPECT_EQ(FormatKeyCombination('N', VK_CONTROL), L"Ctrl + N");
  // 'M' is not a modifier key, so it is left out of the text.
  EXPECT_EQ(FormatKeyCombination('N', 'M'), L"N");
}

} // namespace

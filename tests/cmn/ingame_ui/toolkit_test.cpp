// The widget toolkit driven through GMENU_PollInput with events posted on
// the real UI and pointer rings: controls whose one item is a hit box and
// whose user handler records what it receives.
#include "cmn/ingame_ui/toolkit.h"

#include "menu_fixture.h"

#include "cmn/ingame_ui/gameinput.h"
#include "lib/platform/memory/mem.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<int, int>> gEvents; // (control id, event)
std::set<std::pair<int, int>> gKeep;      // handled (non-zero) by the user handler
std::vector<std::string> gCalls;

// The control id comes out of the low bits of flags, where Build puts the index. A non-zero return
// tells the toolkit that the event was handled, so a pair placed in gKeep blocks the default
// action for that control.
int Record(GmenuControl* c, std::int32_t event) {
    const int id = int(c->flags & GMFLAG_ID);
    gEvents.emplace_back(id, event);
    return gKeep.count({id, event}) ? 1 : 0;
}

// The far edges are exclusive. With Build's item at offset 0 and size 40 x 20, a control at (100,
// 130) is hit for x 100 to 139 and y 130 to 149.
int HitBox(const DitemProbe* p, DrawItem* item) {
    const int x = p->x + item->X, y = p->y + item->Y;
    return p->px >= x && p->px < x + item->Width && p->py >= y && p->py < y + item->Height;
}
const DitemOps kBox = {nullptr, HitBox, nullptr, nullptr};

// count controls of 40 x 20 at (100, 100 + 30 i), linked top to bottom.
GmenuControl* Build(int count, std::uint32_t inherit = 0) {
    GmenuControl* c = GMENU_AllocControls(count, 0, inherit);
    for (int i = 0; i < count; ++i) {
        // Or-ed in rather than assigned, so flags that the allocation set are kept.
        c[i].flags |= GMFLAG_VISIBLE | GMFLAG_ENABLED | std::uint32_t(i);
        c[i].state = GMSTATE_NORMAL;
        c[i].soundSet = GMENU_DEFAULTSOUNDSET;
        c[i].x = 100;
        c[i].y = std::int16_t(100 + 30 * i);
        c[i].userHandler = Record;
        c[i].items = DITEM_AllocArray(1, 0);
        c[i].itemCount = 1;
        DITEM_Init(c[i].items, 0x100, 1, 0, 0, 0);
        c[i].items[0].Ops = &kBox;
        c[i].items[0].Width = 40;
        c[i].items[0].Height = 20;
    }
    // The last argument 0 leaves the two ends open. The first focus test links again with 1 to get
    // a ring.
    GMENU_LinkVertical(c, count, 0);
    return c;
}

// r[0] and r[1] are the first two arguments given to GMENU_AddFrameTask, and r[3] is the slot.
void Task(std::int32_t* r) {
    gCalls.push_back("task " + std::to_string(r[0]) + "," + std::to_string(r[1]));
}
// Asks for the close from inside a running task, which lets a test see what happens to the tasks
// queued behind it in the same slot.
void Closer(std::int32_t* r) {
    gCalls.push_back("closer " + std::to_string(r[0]));
    GMENU_CloseSlot(r[3]);
}
void Close(std::int32_t* r) {
    gCalls.push_back("close " + std::to_string(r[0]) + " slot " + std::to_string(r[3]));
}
void Deferred(std::int32_t* r) {
    gCalls.push_back("deferred " + std::to_string(r[0]) + "," + std::to_string(r[1]) + "," +
                     std::to_string(r[2]) + " slot " + std::to_string(r[3]));
}
// Logging the depth shows when each phase runs. Phase 0 comes while the level still counts and
// phase 1 after it is gone, so popping the fifth level logs depth 5 and then 4.
void LevelClose(std::int32_t argument, std::int32_t* r) {
    gCalls.push_back("level " + std::to_string(argument) + " phase " + std::to_string(r[3]) +
                     " depth " + std::to_string(GMENU_GetDepth()));
}

class ToolkitTest : public MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        gEvents.clear();
        gKeep.clear();
        gCalls.clear();
    }
    // Drops any events that opening itself sent, so an expected list starts with the test's own
    // first input.
    void Open(GmenuControl* c, int count, int slot = 0) {
        MenuFixture::Open(c, count, slot);
        gEvents.clear();
    }
};

TEST_F(ToolkitTest, FocusMovesOverDisabledNeighboursAndStaysWithoutOne) {
    GmenuControl* c = Build(4);
    c[1].flags &= ~GMFLAG_ENABLED;
    Open(c, 4);
    Key(2);
    EXPECT_EQ(Id(GMENU_GetFocus(0)), 2);
    EXPECT_EQ(c[0].state, GMSTATE_NORMAL);
    EXPECT_EQ(c[2].state, GMSTATE_FOCUSED);
    // The focused control is offered the key first. Because Record returns 0, the toolkit then
    // moves the focus, sending 15 to the control that loses it and 14 to the one that gains it.
    // The disabled control 1 hears nothing.
    EXPECT_EQ(gEvents, (std::vector<std::pair<int, int>>{{0, 2}, {0, 15}, {2, 14}}));
    c[3].flags &= ~GMFLAG_ENABLED;
    gEvents.clear();
    Key(2);
    EXPECT_EQ(Id(GMENU_GetFocus(0)), 2) << "nothing enabled below";
    EXPECT_EQ(gEvents, (std::vector<std::pair<int, int>>{{2, 2}}));
    // A ring of disabled controls ends where it started.
    GMENU_LinkVertical(c, 4, 1);
    // With 0, 1 and 3 disabled, the search from 2 passes 3, 0 and 1 before it meets 2 again. It
    // has to stop there, or the poll would never return.
    c[0].flags &= ~GMFLAG_ENABLED;
    Key(2);
    EXPECT_EQ(Id(GMENU_GetFocus(0)), 2);
}

TEST_F(ToolkitTest, AHandlerThatTakesADirectionKeepsTheFocus) {
    GmenuControl* c = Build(2);
    Open(c, 2);
    // Record now returns 1 when control 0 gets event 2, so the move that would follow is skipped.
    // Clearing gKeep below lets the same key through.
    gKeep.insert({0, 2});
    Key(2);
    EXPECT_EQ(Id(GMENU_GetFocus(0)), 0);
    EXPECT_EQ(c[0].state, GMSTATE_FOCUSED);
    gKeep.clear();
    Key(2);
    EXPECT_EQ(Id(GMENU_GetFocus(0)), 1);
}

TEST_F(ToolkitTest, SelectPressesAndActivatesTheFocusAndTheAwaySlotHasItsOwnCodes) {
    GmenuControl* home = Build(2);
    GmenuControl* away = Build(2, 1);
    Open(home, 2, 0);
    Open(away, 2, 1);
    EXPECT_TRUE(away[1].flags & GMFLAG_AWAY);
    Key(12);
    EXPECT_EQ(home[0].state, GMSTATE_PRESSED);
    Key(13);
    EXPECT_EQ(home[0].state, GMSTATE_FOCUSED);
    Key(28); // away: down
    Key(30);
    Key(31);
    Key(32);
    // Both menus number their controls from 0. The first two pairs come from home and the rest
    // from away, whose key 28 reaches the handler as 2, the same event that a home control gets
    // for down.
    EXPECT_EQ(gEvents, (std::vector<std::pair<int, int>>{
                           {0, 20}, {0, 12}, {0, 2}, {0, 15}, {1, 14}, {1, 20}, {1, 12}, {1, 18}}));
    EXPECT_EQ(Id(GMENU_GetFocus(1)), 1);
    EXPECT_EQ(Id(GMENU_GetFocus(0)), 0);
}

TEST_F(ToolkitTest, ThePointerHoversClicksAndReleaseElsewhereActivatesNothing) {
    GmenuControl* c = Build(3);
    GMENU_EnablePointer();
    Open(c, 3);
    MoveTo(110, 135); // over control 1
    EXPECT_TRUE(GMENU_IsPointerActive());
    EXPECT_EQ(Id(GMENU_GetCurrent(0)), 1);
    EXPECT_EQ(GMENU_Cursor().visible, 1);
    EXPECT_EQ(GMENU_Cursor().x, 110);
    EXPECT_EQ(dev.cursorCount, -1) << "the game draws its own cursor";
    Button(57);
    EXPECT_EQ(c[1].state, GMSTATE_PRESSED);
    Button(58);
    EXPECT_EQ(c[1].state, GMSTATE_FOCUSED);
    EXPECT_EQ(gEvents, (std::vector<std::pair<int, int>>{{1, 14}, {1, 57}, {1, 12}}));

    // Pressed over 1, released over 2: neither is activated.
    gEvents.clear();
    // Event 12 is sent only if the release finds the control that was pressed. Here the press is
    // on 1 and the hover has moved to 2, so 15 and 14 are the last events.
    Button(57);
    MoveTo(110, 165);
    Button(58);
    EXPECT_EQ(gEvents, (std::vector<std::pair<int, int>>{{1, 57}, {1, 15}, {2, 14}}));
    MoveTo(500, 500); // over nothing
    EXPECT_EQ(GMENU_GetCurrent(0), nullptr);
    EXPECT_EQ(c[2].state, GMSTATE_NORMAL);
}

TEST_F(ToolkitTest, AKeyWhileThePointerDrivesSwitchesToKeysUnlessAPointerEventCameFirst) {
    GmenuControl* c = Build(3);
    GMENU_EnablePointer();
    Open(c, 3);
    MoveTo(110, 105);
    ASSERT_EQ(Id(GMENU_GetFocus(0)), 0);
    // A pointer event and a key in one frame: the pointer's wins.
    GMENU_PostPointerEvent(56, 0, 110, 105);
    // Posted directly so that the single poll below reads both rings in one frame.
    GMENU_PostUiEvent(2);
    GMENU_PollInput();
    // The key still ends pointer mode and hides the cursor. Only its move is dropped, so the focus
    // stays on 0.
    EXPECT_FALSE(GMENU_IsPointerActive());
    EXPECT_EQ(GMENU_Cursor().visible, 0);
    EXPECT_EQ(Id(GMENU_GetFocus(0)), 0) << "the key did not move the focus";
    EXPECT_EQ(c[0].state, GMSTATE_FOCUSED);
    // Back to the pointer, then a key alone: it switches and still acts.
    MoveTo(111, 105);
    EXPECT_TRUE(GMENU_IsPointerActive());
    Key(2);
    EXPECT_FALSE(GMENU_IsPointerActive());
    EXPECT_EQ(Id(GMENU_GetFocus(0)), 1);
}

TEST_F(ToolkitTest, FrameTasksRunEveryFrameOnceEachAndTheCloseRequestStopsTheRest) {
    EXPECT_TRUE(GMENU_AddFrameTask(Task, 1, 10, 0, 0));
    EXPECT_FALSE(GMENU_AddFrameTask(Task, 1, 11, 0, 0)) << "same function and first argument";
    EXPECT_TRUE(GMENU_AddFrameTask(Task, 2, 20, 0, 0));
    EXPECT_TRUE(GMENU_AddFrameTask(Task, 3, 30, 0, 1));
    EXPECT_FALSE(GMENU_AddFrameTask(Task, 4, 0, 0, 2)) << "no slot 2";
    GMENU_PollInput();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"task 1,10", "task 2,20", "task 3,30"}));

    gCalls.clear();
    // Matches the function and its first argument, so Task 2 stays in the list.
    // GMENU_RemoveFrameTask further down is given no argument to match.
    GMENU_RemoveFrameTaskFor(0, Task, 1);
    const std::int32_t request[4] = {7, 0, 0, 0};
    GMENU_SetCloseFunction(Close, request);
    GMENU_AddFrameTask(Closer, 5, 0, 0, 0);
    GMENU_AddFrameTask(Task, 6, 60, 0, 0); // behind the closer: stopped
    GMENU_PollInput();
    // Slot 0 holds Task 2, Closer 5 and Task 6. Closer's request keeps Task 6 from running this
    // frame, and the close function is called once the slot's list has stopped. Slot 1 is not
    // affected, so Task 3 still runs.
    EXPECT_EQ(gCalls,
              (std::vector<std::string>{"task 2,20", "closer 5", "close 7 slot 0", "task 3,30"}));
    // Compacted: the removed entry left no gap, and order is kept.
    gCalls.clear();
    GMENU_RemoveFrameTask(0, Closer);
    GMENU_PollInput();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"task 2,20", "task 6,60", "task 3,30"}));
}

TEST_F(ToolkitTest, AFullTaskListRefusesAndADeferredCallRunsOnce) {
    // Each entry has a different first argument, so none is turned down as a duplicate and the
    // refusal after the loop can only come from the full list.
    for (int i = 0; i < GMENU_TASKS; ++i)
        EXPECT_TRUE(GMENU_AddFrameTask(Task, 100 + i, 0, 0, 1));
    EXPECT_FALSE(GMENU_AddFrameTask(Task, 200, 0, 0, 1));
    GMENU_ClearFrameTasks();
    GMENU_RequestDeferredCall(0); // nothing stored: no request
    // Storing a call does not run it, and the request made before it was stored is not remembered,
    // so the next poll logs nothing.
    GMENU_SetDeferredCall(Deferred, 1, 2, 3, 0);
    GMENU_PollInput();
    EXPECT_TRUE(gCalls.empty());
    GMENU_RequestDeferredCall(0);
    // The first poll uses up the request, so the second finds nothing to run.
    GMENU_PollInput();
    GMENU_PollInput();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"deferred 1,2,3 slot 0"}));
}

TEST_F(ToolkitTest, LevelsStackToFiveAndPopInTwoPhases) {
    GmenuControl* root = Build(2);
    Open(root, 2);
    // Moves the focus off the first control, so the check at the end can tell a restored focus
    // from a default one.
    GMENU_SetFocus(&root[1], 0);
    GMENU_PushLevel(nullptr, 1, nullptr, 0, LevelClose);
    EXPECT_EQ(GMENU_GetDepth(), 0);
    std::vector<GmenuControl*> levels;
    for (int i = 0; i < GMENU_LEVELS; ++i) {
        levels.push_back(Build(1));
        GMENU_PushLevel(levels.back(), 1, levels.back(), 10 + i, LevelClose);
        EXPECT_EQ(GMENU_GetDepth(), i + 1);
    }
    GmenuControl* sixth = Build(1);
    GMENU_PushLevel(sixth, 1, sixth, 99, LevelClose);
    EXPECT_EQ(GMENU_GetDepth(), GMENU_LEVELS) << "a sixth level is refused";
    // A refused push does not take over the controls, so they are still the test's to free.
    GMENU_FreeControls(sixth, 1);
    EXPECT_EQ(GMENU_GetFocus(0), levels.back());

    // Only the top level is hit.
    EXPECT_EQ(GMENU_HitTest(GMENU_GetSlotControls(0), 2, 110, 105), &root[0]);
    GMENU_AddFrameTask(GMENU_PopLevel, 0, 0, 0, 0);
    GMENU_PollInput();
    EXPECT_EQ(GMENU_GetDepth(), GMENU_LEVELS - 1);
    EXPECT_EQ(gCalls,
              (std::vector<std::string>{"level 14 phase 0 depth 5", "level 14 phase 1 depth 4"}));
    GMENU_PollInput(); // the pop removed its own task
    EXPECT_EQ(GMENU_GetDepth(), GMENU_LEVELS - 1);
    for (int i = 0; i < GMENU_LEVELS - 1; ++i)
        GMENU_PopLevel(nullptr);
    EXPECT_EQ(GMENU_GetDepth(), 0);
    EXPECT_EQ(GMENU_GetFocus(0), &root[1]) << "the focus before the first level";
    EXPECT_EQ(root[1].state, GMSTATE_FOCUSED);
    GMENU_PopLevel(nullptr); // depth 0: nothing
    EXPECT_EQ(GMENU_GetSlotControlCount(0), 2);
}

TEST_F(ToolkitTest, NullControlsAndFreedFocusAreIgnored) {
    GMENU_SendEvent(nullptr, 12);
    GMENU_MoveFocus(nullptr, 2, 0);
    GMENU_Press(nullptr);
    GMENU_Activate(nullptr);
    GMENU_SetParents(nullptr, 3, nullptr);
    Key(2); // no slot open: no dispatcher
    Key(12);
    GmenuControl* c = Build(2);
    Open(c, 2);
    // Freeing the slot also clears its focus. The keys that follow must not reach the freed
    // controls, which the empty event list confirms.
    GMENU_FreeSlot(0);
    EXPECT_EQ(GMENU_GetFocus(0), nullptr);
    Key(2);
    Key(13);
    EXPECT_TRUE(gEvents.empty());
    EXPECT_EQ(GMENU_AllocControls(0, 0, 0), nullptr);
}

} // namespace

/*
 * Keeps the menus' shared state in one static block: two slots, each with a stack of control
 * levels, its current and focused controls, a list of frame tasks, and one stored close and one
 * deferred call. Events reach a control's handlers through GMENU_Deliver, while drawing and hit
 * tests walk the same trees, adding up parent offsets. Closing a slot or making its deferred call
 * is only flagged at first; GMENU_RunFrameTasks acts on it after the tasks, so a handler can ask
 * for its own page to go. Freeing a tree also clears the slots' pointers into it.
 */
#include "cmn/ingame_ui/toolkit.h"

#include "cmn/ingame_ui/gameinput.h"
#include "cmn/ingame_ui/msound.h"
#include "cmn/ingame_ui/pausepanel.h"
#include "cmn/ingame_ui/pauseprefs.h"
#include "cmn/ingame_ui/toolkit_state.h"
#include "cmn/render_zqgl/r2d.h"
#include "lib/platform/memory/mem.h"

#include <cstring>
#include <mutex>

namespace {

// Focus gained, pressed, activated.
constexpr std::int8_t kSoundSets[GMENU_SOUNDSETS][3] = {
    {-1, -1, -1}, {-1, 2, -1},  {-1, 2, -1}, {-1, 2, -1}, {-1, 2, -1},  {-1, 2, -1},  {-1, -1, 5},
    {-1, 2, -1},  {12, 6, -1},  {-1, 2, -1}, {-1, 14, 5}, {13, 2, -1},  {-1, 2, -1},  {-1, 2, -1},
    {-1, 2, -1},  {-1, 2, 10},  {-1, 2, 10}, {-1, 2, 7},  {-1, 6, -1},  {-1, 1, -1},  {-1, 0, -1},
    {-1, 2, -1},  {-1, -1, -1}, {-1, 11, 2}, {-1, 11, 2}, {-1, -1, -1}, {20, -1, -1}, {20, -1, 21},
};

// The frame-task lists change while they run (tasks add and remove tasks),
// so the lock guards each change and is never held across a call.
std::mutex g_tasklock;

bool validSlot(std::int32_t slot) {
    return slot == 0 || slot == 1;
}

void toNormal(GmenuControl* c) {
    if (c)
        c->state = GMSTATE_NORMAL;
}

// Marks the control changed when neither handler took an event that shows.
bool marksChange(std::int32_t event) {
    return event == 12 || event == 14 || event == 15 || event == 20 || event == 57;
}

void freeTree(GmenuControl* controls, std::int32_t count);

// Holds its own copy of the arguments, so the called function can change its record or store a new
// request in the slot without disturbing either.
struct TakenCall {
    GmenuTask call;
    std::int32_t record[4];
};

// The stored call and its record, cleared with its request.
TakenCall take(GmenuTask& call, const std::int32_t (&record)[4], std::uint8_t& request) {
    TakenCall taken{call, {record[0], record[1], record[2], record[3]}};
    call = nullptr;
    request = 0;
    return taken;
}

} // namespace

GmenuBlock& GMENU_Block() {
    // Built on first use and kept until the program ends. A reset assigns over it, so references
    // to the block stay valid.
    static GmenuBlock block{};
    return block;
}

const std::int8_t* GMENU_SoundSet(std::int32_t set) {
    // Sets out of range fall back to set 25, whose three entries are all -1 and therefore silent.
    return set >= 0 && set < GMENU_SOUNDSETS ? kSoundSets[set] : kSoundSets[25];
}

void GMENU_PlaySound(const GmenuControl* control, int column) {
    if (!control)
        return;
    // The column must be 0 to 2, as it is not checked. Set 8 with column 0 plays sound 12; a
    // negative entry plays nothing.
    const std::int8_t n = GMENU_SoundSet(control->soundSet)[column];
    if (n >= 0)
        MSOUND_Play(n);
}

std::int32_t GMENU_Deliver(GmenuControl* control, std::int32_t event) {
    if (!control)
        return 0;
    // The user handler sees only what the kind handler left: a spinner's
    // user handler is also its change callback, told once by the kind.
    std::int32_t used = control->kindHandler ? control->kindHandler(control, event) : 0;
    if (!used && control->userHandler)
        used = control->userHandler(control, event);
    if (!used && marksChange(event))
        control->flags |= GMFLAG_CHANGED;
    return used;
}

// ---- slots and levels ----

void GMENU_ResetBlock() {
    // Control trees are forgotten here, not released; GMENU_FreeSlot is what releases them.
    std::lock_guard lock(g_tasklock);
    GmenuBlock& b = GMENU_Block();
    b = GmenuBlock{};
    // GMENU_HideSlot takes 0 and up for a live sprite, so an empty slot must hold -1.
    for (GmenuSlot& s : b.slot)
        s.sprite = -1;
}

void GMInitMENU() {
    GMENU_ResetBlock();
    GMENU_EndRelative();
    GMUTIL_ResetHints();
}

void GMENU_Shutdown() {
    GMENU_ResetBlock();
}

void GMENU_OpenSlot(GmenuControl* controls, std::int32_t count, std::int32_t slot) {
    if (!validSlot(slot))
        return;
    GmenuBlock& b = GMENU_Block();
    GmenuSlot& s = b.slot[slot];
    // The old levels are overwritten without being freed and the depth is left as it is, so the
    // slot should have been emptied with GMENU_FreeSlot first.
    for (GmenuControl& level : s.levels)
        level = GmenuControl{};
    s.levels[0].children = controls;
    // Null controls count as zero children, which the other slot's checks read as a closed slot.
    s.levels[0].childCount = std::int16_t(controls ? count : 0);
    s.levels[0].flags = GMFLAG_VISIBLE | GMFLAG_ENABLED;
    s.current = nullptr;
    s.focus = nullptr;
    b.dispatcher = GMENU_Dispatch;
    // The event queue serves both slots, so it is cleared only when the other slot has nothing
    // open.
    if (b.slot[1 - slot].levels[0].childCount == 0)
        GMENU_ClearUiEvents();
    // Lets a pointer that is resting on the new page be noticed without having to move.
    if (b.pointer.pointerMode)
        GMENU_PostPointerMove();
}

void GMENU_SetSlotSprite(std::int32_t slot, std::int32_t handle) {
    if (validSlot(slot))
        GMENU_Block().slot[slot].sprite = handle;
}

std::int32_t GMENU_GetSlotSprite(std::int32_t slot) {
    return validSlot(slot) ? GMENU_Block().slot[slot].sprite : -1;
}

// Stops the sprite and, if the other slot is empty too, detaches the dispatcher. The controls stay
// allocated until GMENU_FreeSlot.
void GMENU_HideSlot(std::int32_t slot) {
    if (!validSlot(slot))
        return;
    GmenuBlock& b = GMENU_Block();
    GmenuSlot& s = b.slot[slot];
    if (s.levels[0].childCount > 0 && s.sprite >= 0)
        R2D_StopSprite(s.sprite);
    if (b.slot[1 - slot].levels[0].childCount == 0) {
        GMENU_ClearDispatcher(GMENU_Dispatch);
        GMENU_ClearUiEvents();
    }
}

void GMENU_FreeSlot(std::int32_t slot) {
    if (!validSlot(slot))
        return;
    GmenuSlot& s = GMENU_Block().slot[slot];
    // The states are reset while the controls still exist; after the loop below these pointers
    // would be stale.
    toNormal(s.current);
    toNormal(s.focus);
    s.current = nullptr;
    s.focus = nullptr;
    // Levels go from the top down, and each record is emptied so that a second call finds nothing
    // to free. The levels' close functions are not called here, unlike in GMENU_PopLevel.
    for (int level = s.depth; level >= 0; --level) {
        GmenuControl& record = s.levels[level];
        GMENU_FreeControls(record.children, record.childCount);
        record.children = nullptr;
        record.childCount = 0;
    }
    s.depth = 0;
}

void GMENU_FreeHomeSlotOn(std::int32_t phase) {
    if (phase == 1)
        GMENU_FreeSlot(0);
}

void GMENU_FreeAwaySlotOn(std::int32_t phase) {
    if (phase == 1)
        GMENU_FreeSlot(1);
}

void GMENU_PushLevel(GmenuControl* controls, std::int32_t count, GmenuControl* focus,
                     std::int32_t argument, GmenuLevelClose close) {
    GmenuSlot& s = GMENU_Block().slot[0];
    // A refused push changes nothing and gives no sign of it, and the controls remain the
    // caller's.
    if (!controls || count <= 0 || s.depth >= GMENU_LEVELS)
        return;
    GmenuControl& below = s.levels[s.depth];
    ++s.depth;
    GmenuControl& level = s.levels[s.depth];
    level = GmenuControl{};
    level.flags |= GMFLAG_PANEL | GMFLAG_VISIBLE | GMFLAG_ENABLED;
    level.children = controls;
    level.childCount = std::int16_t(count);
    // The old focus is saved in the new level's record, before it is overwritten below, so that
    // GMENU_PopLevel can put it back.
    level.data.level = {s.focus, argument, close};
    // The level below loses only GMFLAG_ENABLED: drawing still shows it, but the hit walk passes
    // over it.
    below.flags &= ~GMFLAG_ENABLED;
    toNormal(s.current);
    toNormal(s.focus);
    s.current = focus;
    s.focus = focus;
    if (focus)
        focus->state = GMSTATE_FOCUSED;
    GMENU_MarkTreeChanged(controls, count);
}

// Removes the top level of slot 0 and tells its close function twice: with record[3] 0 while the
// controls still exist, and with 1 once they are freed and the level below is back. Both calls
// share one record, so what the first writes in words 0 to 2 reaches the second.
void GMENU_PopLevel(std::int32_t* request) {
    GmenuSlot& s = GMENU_Block().slot[0];
    if (s.depth <= 0)
        return;
    std::int32_t record[4] = {};
    if (request)
        std::memcpy(record, request, sizeof record);
    // Kept aside because the close function may change the record, and the task removal below
    // needs the original value.
    const std::int32_t first = record[0];
    GmenuControl& level = s.levels[s.depth];
    // Copied because the level's record is wiped before the second close call.
    const GmenuLevelData data = level.data.level;
    record[3] = 0;
    if (data.close)
        data.close(data.argument, record);
    --s.depth;
    // Must come before the controls are freed, as both pointers may lead into the level being
    // removed.
    toNormal(s.current);
    toNormal(s.focus);
    s.current = data.savedFocus;
    s.focus = data.savedFocus;
    if (data.savedFocus)
        data.savedFocus->state = GMSTATE_FOCUSED;
    GMENU_FreeControls(level.children, level.childCount);
    level = GmenuControl{};
    GmenuControl& below = s.levels[s.depth];
    if (below.childCount > 0)
        below.flags |= GMFLAG_ENABLED;
    // This function has the form of a frame task; dropping the entry with the same first argument
    // keeps it from popping another level on the next pass.
    GMENU_RemoveFrameTaskFor(0, GMENU_PopLevel, first);
    GMENU_MarkTreeChanged(s.levels, s.depth + 1);
    record[3] = 1;
    if (data.close)
        data.close(data.argument, record);
    GMENU_PostPointerMove();
}

std::int32_t GMENU_GetDepth() {
    return GMENU_Block().slot[0].depth;
}

void GMENU_SetFocus(GmenuControl* control, std::int32_t slot) {
    if (!validSlot(slot))
        return;
    GmenuSlot& s = GMENU_Block().slot[slot];
    toNormal(s.current);
    s.current = control;
    // Slot 0 moves its current and focused controls together; slot 1 uses only the current one.
    if (slot == 0) {
        toNormal(s.focus);
        s.focus = control;
    }
    if (control)
        control->state = GMSTATE_FOCUSED;
}

// Moves just the pointer that GMENU_GetFocus reports. The old control returns to normal, but the
// new one's state is left to the caller.
void GMENU_SetKeyFocus(GmenuControl* control, std::int32_t slot) {
    if (!validSlot(slot))
        return;
    GmenuSlot& s = GMENU_Block().slot[slot];
    GmenuControl*& word = slot == 0 ? s.focus : s.current;
    // Setting the same control again must not reset the state it has.
    if (word != control)
        toNormal(word);
    word = control;
}

GmenuControl* GMENU_GetFocus(std::int32_t slot) {
    if (!validSlot(slot))
        return nullptr;
    const GmenuSlot& s = GMENU_Block().slot[slot];
    return slot == 0 ? s.focus : s.current;
}

GmenuControl* GMENU_GetCurrent(std::int32_t slot) {
    return validSlot(slot) ? GMENU_Block().slot[slot].current : nullptr;
}

GmenuControl* GMENU_GetSlotControls(std::int32_t slot) {
    return validSlot(slot) ? GMENU_Block().slot[slot].levels[0].children : nullptr;
}

std::int32_t GMENU_GetSlotControlCount(std::int32_t slot) {
    return validSlot(slot) ? GMENU_Block().slot[slot].levels[0].childCount : 0;
}

// ---- frame tasks, deferred calls, close requests ----

bool GMENU_AddFrameTask(GmenuTask task, std::int32_t a, std::int32_t b, std::int32_t c,
                        std::int32_t d) {
    // The last argument doubles as the slot number, so it must be 0 or 1.
    if (!task || !validSlot(d))
        return false;
    std::lock_guard lock(g_tasklock);
    GmenuSlot& s = GMENU_Block().slot[d];
    // A used last entry counts as full even with gaps before it, because new tasks go after the
    // last used one. GMENU_CompactFrameTasks makes the room again.
    if (s.tasks[GMENU_TASKS - 1])
        return false;
    int last = -1;
    for (int i = 0; i < GMENU_TASKS; ++i) {
        if (!s.tasks[i])
            continue;
        // A task is a duplicate when its function and first argument match; b and c are not
        // compared.
        if (s.tasks[i] == task && s.taskArgs[i][0] == a)
            return false;
        last = i;
    }
    // With entries 0 and 2 in use the new task goes to 3, not into the gap at 1, so tasks run in
    // the order they were added.
    s.tasks[last + 1] = task;
    s.taskArgs[last + 1][0] = a;
    s.taskArgs[last + 1][1] = b;
    s.taskArgs[last + 1][2] = c;
    s.taskArgs[last + 1][3] = d;
    return true;
}

void GMENU_RemoveFrameTask(std::int32_t slot, GmenuTask task) {
    if (!validSlot(slot))
        return;
    std::lock_guard lock(g_tasklock);
    GmenuSlot& s = GMENU_Block().slot[slot];
    // Drops the task whatever its arguments. Entries are emptied in place, so a running
    // GMENU_RunFrameTasks keeps its position in the list.
    for (GmenuTask& t : s.tasks)
        if (t == task)
            t = nullptr;
}

void GMENU_RemoveFrameTaskFor(std::int32_t slot, GmenuTask task, std::int32_t a) {
    if (!validSlot(slot))
        return;
    std::lock_guard lock(g_tasklock);
    GmenuSlot& s = GMENU_Block().slot[slot];
    for (int i = 0; i < GMENU_TASKS; ++i)
        if (s.tasks[i] == task && s.taskArgs[i][0] == a) {
            s.tasks[i] = nullptr;
            return;
        }
}

// Closes the gaps and keeps the order: entries 0 and 2 become 0 and 1. Calling it from inside a
// task would shift entries down behind the running loop, which would then miss one.
void GMENU_CompactFrameTasks() {
    std::lock_guard lock(g_tasklock);
    for (GmenuSlot& s : GMENU_Block().slot) {
        int to = 0;
        for (int i = 0; i < GMENU_TASKS; ++i) {
            if (!s.tasks[i])
                continue;
            if (to != i) {
                s.tasks[to] = s.tasks[i];
                std::memcpy(s.taskArgs[to], s.taskArgs[i], sizeof s.taskArgs[i]);
                s.tasks[i] = nullptr;
            }
            ++to;
        }
    }
}

void GMENU_ClearFrameTasks() {
    std::lock_guard lock(g_tasklock);
    for (GmenuSlot& s : GMENU_Block().slot)
        for (GmenuTask& t : s.tasks)
            t = nullptr;
}

void GMENU_RunFrameTasks(std::int32_t slot) {
    if (!validSlot(slot))
        return;
    GmenuSlot& s = GMENU_Block().slot[slot];
    // A close request raised by a task ends the loop, so later tasks do not run for a page that is
    // about to go.
    for (int i = 0; i < GMENU_TASKS && !s.closeRequest; ++i) {
        GmenuTask task;
        {
            // The lock covers only this read. std::mutex is not recursive, so a task that adds or
            // removes tasks would block on itself if it were still held.
            std::lock_guard lock(g_tasklock);
            task = s.tasks[i];
        }
        // A task gets the stored arguments themselves, not a copy, so what it writes there is kept
        // for the next frame.
        if (task)
            task(s.taskArgs[i]);
    }
    // Taken out before the call: a close function or a page may set the
    // next one.
    if (s.closeRequest) {
        TakenCall close = take(s.closeFn, s.closeArgs, s.closeRequest);
        if (close.call)
            close.call(close.record);
    }
    // Comes after the close, so the old page's close function has finished before the next page
    // opens in the same pass.
    if (s.deferredRequest) {
        TakenCall deferred = take(s.deferredFn, s.deferredArgs, s.deferredRequest);
        if (deferred.call) {
            PAUSEPREFS_Load();
            deferred.call(deferred.record);
        }
    }
}

void GMENU_SetCloseFunction(GmenuTask close, const std::int32_t* request) {
    // Without a request the record is all zeros, which means slot 0.
    std::int32_t record[4] = {};
    if (request)
        std::memcpy(record, request, sizeof record);
    if (!validSlot(record[3]))
        return;
    GmenuSlot& s = GMENU_Block().slot[record[3]];
    s.closeFn = close;
    std::memcpy(s.closeArgs, record, sizeof record);
    // Storing a function cancels a close asked for earlier; GMENU_CloseSlot has to be called
    // again.
    s.closeRequest = 0;
}

void GMENU_ClearCloseFunction(std::int32_t slot) {
    if (validSlot(slot))
        GMENU_Block().slot[slot].closeFn = nullptr;
}

// Only raises the flag. The stored close function runs in GMENU_RunFrameTasks, and the flag is
// cleared there even if none is stored.
void GMENU_CloseSlot(std::int32_t slot) {
    if (validSlot(slot))
        GMENU_Block().slot[slot].closeRequest = 1;
}

// Storing a call does not raise its request; GMENU_RequestDeferredCall does. A second call stored
// before then replaces the first.
void GMENU_SetDeferredCall(GmenuTask call, std::int32_t a, std::int32_t b, std::int32_t c,
                           std::int32_t slot) {
    if (!validSlot(slot))
        return;
    GmenuSlot& s = GMENU_Block().slot[slot];
    s.deferredFn = call;
    s.deferredArgs[0] = a;
    s.deferredArgs[1] = b;
    s.deferredArgs[2] = c;
    s.deferredArgs[3] = slot;
}

void GMENU_RequestDeferredCall(std::int32_t slot) {
    if (validSlot(slot) && GMENU_Block().slot[slot].deferredFn)
        GMENU_Block().slot[slot].deferredRequest = 1;
}

void GMENU_SetDispatcher(GmenuDispatcher dispatcher) {
    GMENU_Block().dispatcher = dispatcher;
}

void GMENU_ClearDispatcher(GmenuDispatcher dispatcher) {
    // Clears the dispatcher only if it is still the caller's own, so a late close cannot remove
    // one installed since.
    if (GMENU_Block().dispatcher == dispatcher)
        GMENU_Block().dispatcher = nullptr;
}

GmenuDispatcher GMENU_GetDispatcher() {
    return GMENU_Block().dispatcher;
}

// ---- control trees ----

GmenuControl* GMENU_AllocControls(std::int32_t count, std::uint32_t allocFlags,
                                  std::uint32_t inherit) {
    if (count < 1)
        return nullptr;
    const std::size_t size = std::size_t(count) * sizeof(GmenuControl);
    auto* controls = static_cast<GmenuControl*>(MEM_alloc("GmenuControl", size, allocFlags));
    if (!controls)
        return nullptr;
    for (std::int32_t i = 0; i < count; ++i) {
        controls[i] = GmenuControl{};
        if (inherit & 1)
            controls[i].flags |= GMFLAG_AWAY;
    }
    // Marks the first control as the start of an allocated block. freeTree releases the memory
    // only where it finds this flag, so it must be given the array from its start.
    controls[0].flags |= GMFLAG_ARRAY;
    return controls;
}

namespace {

void freeTree(GmenuControl* controls, std::int32_t count) {
    if (!controls)
        return;
    GmenuBlock& b = GMENU_Block();
    for (std::int32_t i = 0; i < count; ++i) {
        GmenuControl& c = controls[i];
        // Either slot may still point at the control, so both are checked before it goes.
        for (GmenuSlot& s : b.slot) {
            if (s.current == &c)
                s.current = nullptr;
            if (s.focus == &c)
                s.focus = nullptr;
        }
        GmenuControl* children = c.children;
        const std::int32_t n = c.childCount;
        // Children are detached before the recursion, so anything that comes back to this control
        // meanwhile finds none to free again.
        c.children = nullptr;
        c.childCount = 0;
        freeTree(children, n);
        // Runs after the children are gone but before the items are released, so a destroy
        // function can still use the items and not the children.
        if (c.destroy)
            c.destroy(&c);
        c.destroy = nullptr;
        DITEM_Release(c.items, c.itemCount);
        c.items = nullptr;
        c.itemCount = 0;
    }
    // Arrays without the flag have their contents released and their memory left alone. The flag
    // lives in the block itself, so it is cleared before the memory is given back.
    if (count > 0 && (controls[0].flags & GMFLAG_ARRAY)) {
        controls[0].flags &= ~GMFLAG_ARRAY;
        MEM_freebuffer(controls);
    }
}

} // namespace

void GMENU_FreeControls(GmenuControl* controls, std::int32_t count) {
    freeTree(controls, count);
}

void GMENU_Show(GmenuControl* control) {
    if (control)
        control->flags |= GMFLAG_VISIBLE | GMFLAG_ENABLED;
}

void GMENU_Hide(GmenuControl* control) {
    if (control)
        control->flags &= ~(GMFLAG_VISIBLE | GMFLAG_ENABLED);
}

void GMENU_MarkChanged(GmenuControl* control) {
    if (control)
        control->flags |= GMFLAG_CHANGED;
}

void GMENU_MarkTreeChanged(GmenuControl* controls, std::int32_t count) {
    if (!controls)
        return;
    for (std::int32_t i = 0; i < count; ++i) {
        controls[i].flags |= GMFLAG_CHANGED;
        GMENU_MarkTreeChanged(controls[i].children, controls[i].childCount);
    }
}

// The given parent applies to the top array only; deeper controls get the control that holds them.
// GMENU_GetOrigin relies on these links.
void GMENU_SetParents(GmenuControl* controls, std::int32_t count, GmenuControl* parent) {
    if (!controls)
        return;
    for (std::int32_t i = 0; i < count; ++i) {
        controls[i].parent = parent;
        GMENU_SetParents(controls[i].children, controls[i].childCount, &controls[i]);
    }
}

void GMENU_LinkVertical(GmenuControl* controls, std::int32_t count, std::int32_t wrap) {
    if (!controls || count <= 0)
        return;
    for (std::int32_t i = 0; i + 1 < count; ++i) {
        controls[i].neighbour[GMEV_DOWN] = &controls[i + 1];
        controls[i + 1].neighbour[GMEV_UP] = &controls[i];
    }
    // Without wrap the outer links of the first and last controls stay as they were. With wrap and
    // a single control, it becomes its own neighbour both ways.
    if (wrap == 1) {
        controls[0].neighbour[GMEV_UP] = &controls[count - 1];
        controls[count - 1].neighbour[GMEV_DOWN] = &controls[0];
    }
}

void GMENU_GetOrigin(const GmenuControl* control, std::int32_t* x, std::int32_t* y) {
    std::int32_t ox = 0, oy = 0;
    // Starts at the parent, so the control's own offset is not included: a parent at 80, 75 inside
    // a panel at 10, 5 gives 90, 80.
    for (const GmenuControl* p = control ? control->parent : nullptr; p; p = p->parent) {
        ox += p->x;
        oy += p->y;
    }
    if (x)
        *x = ox;
    if (y)
        *y = oy;
}

void GMENU_SendEvent(GmenuControl* control, std::int32_t event) {
    GMENU_Deliver(control, event);
}

namespace {

GmenuControl* hitWalk(GmenuControl* controls, std::int32_t count, std::int32_t ox, std::int32_t oy,
                      std::int32_t x, std::int32_t y, std::int32_t* hitX, std::int32_t* hitY) {
    if (!controls)
        return nullptr;
    // Goes from last to first, the reverse of GMENU_DrawTree, so that where controls overlap the
    // one drawn on top is hit.
    for (std::int32_t i = count - 1; i >= 0; --i) {
        GmenuControl& c = controls[i];
        // Leaves out the whole subtree, even children that are enabled themselves.
        if (!(c.flags & GMFLAG_ENABLED))
            continue;
        const std::int32_t cx = ox + c.x, cy = oy + c.y;
        // Children are drawn over their parent's items, so they are tried first.
        if (GmenuControl* hit = hitWalk(c.children, c.childCount, cx, cy, x, y, hitX, hitY))
            return hit;
        // The origin reported is that of the array holding the control, without the control's own
        // offset, as in GMENU_GetOrigin.
        if (DITEM_HitTest(cx, cy, c.items, c.itemCount, x, y)) {
            *hitX = ox;
            *hitY = oy;
            return &c;
        }
    }
    return nullptr;
}

} // namespace

GmenuControl* GMENU_HitTest(GmenuControl* controls, std::int32_t count, std::int32_t x,
                            std::int32_t y) {
    GmenuBlock& b = GMENU_Block();
    // A miss leaves the origin of the last hit in the block, so it means something only when a
    // control is returned.
    return hitWalk(controls, count, 0, 0, x, y, &b.hitOriginX, &b.hitOriginY);
}

// ---- drawing ----

void GMENU_DrawTree(GmenuControl* controls, std::int32_t count, std::int32_t x, std::int32_t y) {
    if (!controls)
        return;
    for (std::int32_t i = 0; i < count; ++i) {
        GmenuControl& c = controls[i];
        // A hidden control hides its children too, and they all keep their changed flags until
        // they are drawn.
        if (!(c.flags & GMFLAG_VISIBLE))
            continue;
        DITEM_Draw(x + c.x, y + c.y, c.items, c.itemCount, c.state);
        // Being drawn is what settles a change marked by GMENU_Deliver or the mark functions.
        c.flags &= ~GMFLAG_CHANGED;
        GMENU_DrawTree(c.children, c.childCount, x + c.x, y + c.y);
    }
}

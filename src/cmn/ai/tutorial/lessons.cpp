/*
 * Builds the tutorial lessons from one table and carries each from gameplay event to spoken line.
 * The constructor turns a table row into steps and event subscriptions, and Enable hooks those up.
 * A trigger event marks the controller slots concerned, and Start picks one and offers a tip to
 * the lesson manager, remembering the slot and tick. A completion event is accepted only for that
 * remembered slot and within a limited time. An executed step arms the shared stream hold and
 * dispatches its payload, and Poll then follows the hold until the line ends.
 */
#include "cmn/ai/tutorial/lessons.h"
#include "cmn/ai/team/offence/cpass.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/match/ctrlassign.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/tutorial/lessonmgr.h"
#include "cmn/ai/tutorial/streamhold.h"

#include <cstring>
#include <new>

namespace {

// The moves the tips point at, as bits of the controller button mask.
constexpr std::int32_t kNoButton = -1;
// The value does not fit a signed 32-bit literal, so it is cast from unsigned; only bit 31 is set,
// unlike kNoButton, which is -1 and has every bit set.
constexpr std::int32_t kStick = static_cast<std::int32_t>(0x80000000u);
constexpr std::int32_t kBtnPass = 0x0001;
constexpr std::int32_t kBtnShoot = 0x0002;
constexpr std::int32_t kBtnCheck = 0x0004;
constexpr std::int32_t kBtnSwitch = 0x0008;
constexpr std::int32_t kBtnSaucer = 0x0010;
constexpr std::int32_t kBtnDeke = 0x0020;
constexpr std::int32_t kBtnPoke = 0x0040;
constexpr std::int32_t kBtnFaceoff = kBtnShoot;

enum Trigger : std::int8_t {
    T_NONE,
    T_ALL,        // every slot of both teams
    T_ALL_ARG1,   // argument 1 is 1: every slot
    T_NAMED,      // the slot of the player the event names
    T_ARG1_NAMED, // argument 1 is 1 and a player is named: his slot
};
enum Completion : std::int8_t {
    C_NONE,
    C_PLAYER,   // the player's slot
    C_FLAG,     // the player's slot, when the event's flag is set
    C_TWOTICKS, // the same slot on two consecutive ticks
    C_ARG01,    // argument 1 is 0 or 1
    C_ARG_IS1,
    C_ARG_IS0,
};

// A null name marks an unused entry, for which the Make functions return no step. The bit is what
// the payload later sends as the line.
struct StepDef {
    const char* name = nullptr;
    std::uint32_t bit = 0;
    std::int32_t buttons = kNoButton;
    std::int32_t cooldown = 80; // tips only
};

constexpr std::int32_t kNoEvent = -1;

// The trigger and completion modes say how OnTrigger and OnCompletion filter the event; an event
// id of -1 is never subscribed. Arrays filled only in part leave null names behind, so a row lists
// just the steps it has.
struct LessonDef {
    std::int32_t trigger;
    Trigger triggermode;
    std::int32_t completion;
    Completion completionmode;
    StepDef tips[2];
    StepDef completions[2];
    StepDef hints[5];
};

// The index is the lesson id, and the callback tables use the same index, so moving a row changes
// which lesson an id means. Row 9 has no events and no steps and only keeps the later ids in
// place. A bit has meaning only within its kind of step: 4 is Passing as a tip, Faceoff as a
// completion and Slap Shot as a hint. Two variants of a tip share the bit and differ by index:
// Movement 1 is sent with bit 2 and index 0, Movement 2 with bit 2 and index 1.
constexpr LessonDef kLessons[LESSON_COUNT] = {
    {EV_STORY_EVENT,
     T_ALL,
     EV_DRAW_WON,
     C_PLAYER,
     {{"Faceoff Lesson", 0x4000, kBtnFaceoff, 60}},
     {{"Faceoff Completion", 4}},
     {}},
    {EV_ACTOR_MOVE, T_ALL, kNoEvent, C_NONE, {{"Controller Icon", 1, kNoButton}}, {}, {}},
    {EV_ACTOR_MOVE,
     T_ALL,
     kNoEvent,
     C_NONE,
     {{"Movement 1", 2, kStick}, {"Movement 2", 2, kStick}},
     {},
     {{"Pause Resume", 1, kNoButton}}},
    {EV_ACTOR_SWITCH,
     T_NAMED,
     kNoEvent,
     C_NONE,
     {{"Switch Players 1", 8, kBtnSwitch}, {"Switch Players 2", 8, kBtnSwitch}},
     {},
     {}},
    {EV_ACTOR_PASS,
     T_NAMED,
     EV_PASS_RECEIVED,
     C_PLAYER,
     {{"Passing 1", 4, kBtnPass}, {"Passing 2", 4, kBtnPass}},
     {{"Passing Completion 1", 16}, {"Passing Completion 2", 16}},
     {}},
    {EV_ACTOR_CHECK,
     T_NAMED,
     EV_HIT,
     C_FLAG,
     {{"Hitting 1", 32, kBtnCheck}, {"Hitting 2", 32, kBtnCheck}},
     {{"Hitting Completion 1", 8}, {"Hitting Completion 2", 8}},
     {}},
    {EV_ACTOR_SHOT,
     T_NAMED,
     EV_PUCK_CONTACT,
     C_PLAYER,
     {{"Shooting 1", 16, kBtnShoot}, {"Shooting 2", 16, kBtnShoot}},
     {{"Shooting Completion 1", 256}, {"Shooting Completion 2", 256}},
     {{"Wrist Shot", 8, kBtnShoot},
      {"Slap Shot", 4, kBtnShoot},
      {"One Timer", 512, kBtnShoot},
      {"Snipers", 32, kBtnShoot},
      {"Big Shooters", 64, kBtnShoot}}},
    {EV_ACTOR_MOVE, T_ALL_ARG1, kNoEvent, C_NONE, {}, {}, {{"Speed", 64, kNoButton}}},
    {EV_ACTOR_MOVE,
     T_ALL_ARG1,
     EV_STOPPING,
     C_TWOTICKS,
     {},
     {{"Stopping Completion 1", 512}, {"Stopping Completion 2", 512}},
     {}},
    {kNoEvent, T_NONE, kNoEvent, C_NONE, {}, {}, {}},
    {EV_ACTOR_PASS,
     T_NAMED,
     EV_PASS_RECEIVED,
     C_FLAG,
     {{"Saucer Pass 1", 512, kBtnSaucer}, {"Saucer Pass 2", 512, kBtnSaucer}},
     {{"Saucer Pass Completion", 128}},
     {}},
    {EV_ACTOR_MOVE,
     T_ARG1_NAMED,
     EV_PLAYER_DEKE,
     C_PLAYER,
     {{"Deke 1", 1024, kBtnDeke}, {"Deke 2", 1024, kBtnDeke}},
     {{"Deke Completion", 2}},
     {}},
    {EV_ACTOR_POKE,
     T_NAMED,
     EV_POKE_CHECK,
     C_ARG01,
     {{"Poke Check 1", 2048, kBtnPoke}, {"Poke Check 2", 2048, kBtnPoke}},
     {{"Poke Check Completion", 32}},
     {}},
    {EV_ACTOR_MOVE,
     T_ARG1_NAMED,
     EV_PLAYER_SPIN,
     C_ARG_IS1,
     {},
     {{"Left Spin Completion", 64}},
     {}},
    {EV_ACTOR_MOVE,
     T_ARG1_NAMED,
     EV_PLAYER_SPIN,
     C_ARG_IS0,
     {},
     {{"Right Spin Completion", 64}},
     {}},
};

// Returns -1 when there is no payload, which fails the callers' tests for 0 or 1. The copy avoids
// reading the untyped payload through a cast pointer. The index is not checked against the
// payload's size, so callers must know the event's layout.
std::int32_t Word(const MatchEvent* e, int index) {
    if (!e || !e->args)
        return -1;
    std::int32_t w;
    std::memcpy(&w, static_cast<const std::uint8_t*>(e->args) + index * 4, 4);
    return w;
}

std::int32_t DefaultArgument(const MatchEvent* e, int n) {
    return n >= 1 && n <= 4 ? Word(e, n - 1) : -1;
}

std::int32_t DefaultPlayer(const MatchEvent* e) {
    if (!e)
        return -1;
    // The pass received names its passer.
    if (e->id == EV_PASS_RECEIVED)
        return e->args ? static_cast<const PassReceivedEvent*>(e->args)->passer : -1;
    return Word(e, e->id == 3 || e->id == 10 || e->id == 91 ? 1 : 0);
}

// Three layouts are covered: the pass record's lifted byte, byte 32 for event 90, and otherwise
// the third word, which counts as set only when positive. A missing payload gives false.
bool DefaultFlag(const MatchEvent* e) {
    if (!e || !e->args)
        return false;
    if (e->id == 90)
        return static_cast<const std::uint8_t*>(e->args)[32] != 0;
    if (e->id == EV_PASS_RECEIVED)
        return static_cast<const PassReceivedEvent*>(e->args)->lifted != 0;
    return Word(e, 2) > 0;
}

const LessonEventReader kDefaultReader = {DefaultPlayer, DefaultArgument, DefaultFlag};
const LessonEventReader* s_reader = &kDefaultReader;

std::int32_t SlotOfHandle(std::int32_t handle) {
    const Skater* s = SKATER_Get(handle);
    return s ? s->controllerslot : -1;
}

CLesson* LessonOf(int id) {
    return g_LessonManager ? g_LessonManager->lessons[id] : nullptr;
}

// Event callbacks are plain function pointers without a context argument, so the lesson id is
// compiled in and the lesson is looked up in the manager on each call. Marks are rebuilt for each
// accepted event, so slots from an earlier trigger cannot be chosen again by mistake.
template <int ID> void OnTrigger(const MatchEvent* e) {
    CLesson* lesson = LessonOf(ID);
    if (!lesson)
        return;
    const LessonDef& def = kLessons[ID];
    switch (def.triggermode) {
    case T_ALL:
        lesson->ClearSlotMarks();
        lesson->MarkTeamSlots(0);
        lesson->MarkTeamSlots(1);
        break;
    case T_ALL_ARG1:
        if (s_reader->argument(e, 1) != 1)
            return;
        lesson->ClearSlotMarks();
        lesson->MarkTeamSlots(0);
        lesson->MarkTeamSlots(1);
        break;
    case T_ARG1_NAMED:
        if (s_reader->argument(e, 1) != 1)
            return;
        [[fallthrough]];
    case T_NAMED: {
        const std::int32_t slot = SlotOfHandle(s_reader->player(e));
        lesson->ClearSlotMarks();
        // A player without a controller slot leaves all marks clear; ChooseSlot then returns -1
        // and the lesson does not start.
        if (slot >= 0 && slot < LESSON_SLOTS)
            lesson->marks[slot] = 1;
        break;
    }
    case T_NONE:
        return;
    }
    LESSON_Start(lesson);
}

// Filters the event by the row's mode, then passes the player's slot on. The slot may be -1 here;
// Complete rejects it.
template <int ID> void OnCompletion(const MatchEvent* e) {
    CLesson* lesson = LessonOf(ID);
    if (!lesson)
        return;
    const std::int32_t slot = SlotOfHandle(s_reader->player(e));
    switch (kLessons[ID].completionmode) {
    case C_PLAYER:
        break;
    case C_FLAG:
        if (!s_reader->flag(e))
            return;
        break;
    case C_TWOTICKS: {
        const std::int32_t frame = MATCH().framecounter;
        // Events for slot 3 at frames 500 and 501 pass on the second one; frames 500 and 502 do
        // not, nor do two events within one frame. The slot >= 0 test matters because lastslot
        // starts at -1 and would otherwise match an unknown player.
        const bool again = slot >= 0 && slot == lesson->lastslot && frame == lesson->lastframe + 1;
        // Stored before the early return, so a failed event still serves as the first of the next
        // pair. An event for another slot in between breaks the run.
        lesson->lastslot = slot;
        lesson->lastframe = frame;
        if (!again)
            return;
        break;
    }
    case C_ARG01: {
        const std::int32_t a = s_reader->argument(e, 1);
        if (a != 0 && a != 1)
            return;
        break;
    }
    case C_ARG_IS1:
        if (s_reader->argument(e, 1) != 1)
            return;
        break;
    case C_ARG_IS0:
        if (s_reader->argument(e, 1) != 0)
            return;
        break;
    case C_NONE:
        return;
    }
    LESSON_Complete(lesson, slot);
}

// Expands the id list into two tables of callbacks, one instance per lesson. The list must run
// from 0 to LESSON_COUNT - 1 in order, because the constructor indexes the tables by lesson id.
template <int... I> struct Callbacks {
    static constexpr MatchEventCallback trigger[] = {OnTrigger<I>...};
    static constexpr MatchEventCallback completion[] = {OnCompletion<I>...};
};
using LessonCallbacks = Callbacks<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14>;

// A lesson's steps: a tip is a line step, a completion an event step and a
// hint a pair step, each speaking the lesson bit as its line; the lesson id
// and the step's index 0 or 1 ride along.
CPcldLineStep* MakeTip(const StepDef& def, std::int32_t value, std::int32_t line) {
    if (!def.name)
        return nullptr;
    auto* step = new (std::nothrow) CPcldLineStep(static_cast<std::int32_t>(def.bit), def.buttons,
                                                  def.cooldown, value, line, def.name);
    if (step)
        step->cooldown = def.cooldown;
    return step;
}

CPcldEventStep* MakeCompletion(const StepDef& def, std::int32_t value, std::int32_t line) {
    return def.name ? new (std::nothrow)
                          CPcldEventStep(static_cast<std::int32_t>(def.bit), value, line, def.name)
                    : nullptr;
}

CPcldPairStep* MakeHint(const StepDef& def, std::int32_t value, std::int32_t line) {
    return def.name ? new (std::nothrow) CPcldPairStep(static_cast<std::int32_t>(def.bit),
                                                       def.buttons, value, line, def.name)
                    : nullptr;
}

// The slot served longest ago among the marked ones; later slots win ties and
// a slot whose time lies ahead of the game clock is never chosen.
std::int32_t Choose(const bool* candidate) {
    std::int32_t best = LESSONMGR_GetGameSeconds();
    std::int32_t choice = -1;
    for (int slot = 0; slot < LESSON_SLOTS; ++slot) {
        if (!candidate[slot])
            continue;
        const std::int32_t t = LESSONMGR_GetSlotTime(slot);
        // The <= lets later slots win ties: at second 100, slots 1, 4 and 7 with times 50, 30 and
        // 30 give slot 7. A slot never served has time -1 and so beats any slot with a recorded
        // time.
        if (t <= best) {
            best = t;
            choice = slot;
        }
    }
    return choice;
}

std::int32_t SlotTeam(int slot) {
    return slot >= 0 && slot < CTRLASSIGN_SLOTS ? g_CtrlAssign.slot[slot].team : -1;
}

} // namespace

// Each step holds the commentary's stream for its line (a tip and a hint
// stop a line still playing first), then dispatches it.
void CPcldLineStep::Execute() {
    CStreamHold::Request(1);
    const std::int32_t words[5] = {slot, line, w2, w5, w6};
    ZRVBC_DispatchPayload(EV_LESSON_TIP, words);
    CPcldStep::Execute();
}

void CPcldEventStep::Execute() {
    CStreamHold::Request(0);
    const std::int32_t words[4] = {slot, line, 0, 0};
    ZRVBC_DispatchPayload(EV_LESSON_COMPLETION, words);
    CPcldStep::Execute();
}

void CPcldPairStep::Execute() {
    CStreamHold::Request(1);
    const std::int32_t words[5] = {slot, line, value, extra, w5};
    ZRVBC_DispatchPayload(EV_LESSON_HINT, words);
    // Cleared only after the payload has taken its copy of the slot; the next presentation must
    // set a target again through SetValue.
    slot = -1;
    CPcldStep::Execute();
}

// Executing and following the hold take separate calls: the call that executes returns 0, and the
// hold's result is read from the next one on. A finished line leaves the step in state 3, so it is
// not offered again, while results 2 and 3 return it to idle and it can be. Without a hold a
// waiting step stays at 0.
std::int32_t CPcldStep::Poll() {
    if (state == 1) {
        Execute();
        return 0;
    }
    if (state != 2)
        return 0;
    CStreamHold* hold = STREAMHOLD_Get();
    if (!hold)
        return 0;
    switch (hold->state) {
    case 6:
        state = 3;
        hold->state = 0;
        return 1;
    case 4:
        state = 0;
        hold->state = 0;
        return 2;
    case 5:
        state = 0;
        hold->state = 0;
        return 3;
    default:
        return 0;
    }
}

// An id out of range gives a lesson without steps or subscriptions, which can be enabled but
// reacts to nothing. A step whose allocation fails is null and is treated like an unused entry.
CLesson::CLesson(LessonManager* m, std::int32_t id) : manager(m), value(id) {
    if (id < 0 || id >= LESSON_COUNT)
        return;
    const LessonDef& def = kLessons[id];
    for (int i = 0; i < 2; ++i) {
        tips[i] = MakeTip(def.tips[i], id, i);
        completions[i] = MakeCompletion(def.completions[i], id, i);
    }
    for (int i = 0; i < 5; ++i)
        hints[i] = MakeHint(def.hints[i], id, i);
    if (def.trigger >= 0)
        subscriptions[0] = {def.trigger, LessonCallbacks::trigger[id]};
    if (def.completion >= 0)
        subscriptions[1] = {def.completion, LessonCallbacks::completion[id]};
}

CLesson::~CLesson() {
    // Unsubscribing comes first, so that no event callback can reach the lesson while its steps
    // are being deleted.
    Disable();
    // A step being presented must not outlive its lesson in the manager.
    auto forget = [this](CPcldStep* step) {
        if (manager && step && manager->current == step)
            manager->current = nullptr;
        if (manager && step && manager->waiting == step)
            manager->waiting = nullptr;
        delete step;
    };
    for (CPcldStep* s : tips)
        forget(s);
    for (CPcldStep* s : completions)
        forget(s);
    for (CPcldStep* s : hints)
        forget(s);
}

// The subscribed flag is kept apart from enabled so that repeated calls do not subscribe the same
// callback twice.
void CLesson::Enable() {
    enabled = 1;
    if (subscribed)
        return;
    subscribed = true;
    for (const Subscription& s : subscriptions)
        if (s.id >= 0)
            ZRVBC_Subscribe(s.id, s.callback, 0);
}

void CLesson::Disable() {
    enabled = 0;
    if (!subscribed)
        return;
    subscribed = false;
    for (const Subscription& s : subscriptions)
        if (s.id >= 0)
            ZRVBC_Unsubscribe(s.id, s.callback);
}

void CLesson::ClearSlotMarks() {
    std::memset(marks, 0, sizeof marks);
}

// Adds to the existing marks without clearing, so calls for team 0 and team 1 combine; callers
// wanting a fresh set call ClearSlotMarks first.
void CLesson::MarkTeamSlots(int team) {
    for (int slot = 0; slot < LESSON_SLOTS; ++slot)
        if (SlotTeam(slot) == team)
            marks[slot] = 1;
}

std::int32_t CLesson::ChooseSlot() const {
    bool candidate[LESSON_SLOTS];
    for (int slot = 0; slot < LESSON_SLOTS; ++slot)
        candidate[slot] = marks[slot] != 0;
    return Choose(candidate);
}

// Ignores the marks, since a hint is not tied to a trigger event: any slot assigned to team 0 or 1
// is a candidate.
std::int32_t CLesson::ChooseHintSlot() const {
    bool candidate[LESSON_SLOTS];
    for (int slot = 0; slot < LESSON_SLOTS; ++slot) {
        const std::int32_t team = SlotTeam(slot);
        candidate[slot] = team == 0 || team == 1;
    }
    return Choose(candidate);
}

bool CLesson::Start() {
    if (!enabled || !g_TutorialSwitch)
        return false;
    const std::int32_t slot = ChooseSlot();
    if (slot < 0)
        return false;
    if (!tips[0] && !tips[1]) {
        // A lesson without tips still waits for its move, so that its
        // completion can be shown.
        pendingslot = slot;
        starttick = MATCH().framecounter;
        return false;
    }
    for (CPcldLineStep* tip : tips) {
        // Done is true for any state but idle, so a tip still being spoken is passed over too and
        // the second one is offered. Once both are passed over, a trigger no longer sets
        // pendingslot or starttick.
        if (!tip || tip->Done())
            continue;
        tip->slot = slot;
        // A refusal leaves pendingslot and starttick untouched, so a completion still open from an
        // earlier trigger keeps its slot and time limit.
        if (!LESSONMGR_OfferTip(tip))
            return false;
        pendingslot = tip->slot;
        starttick = MATCH().framecounter;
        return true;
    }
    return false;
}

bool CLesson::Complete(std::int32_t slot) {
    // The slot < 0 test is needed because an idle lesson has pendingslot -1, which an unknown
    // player would match. The window is 300 frames: with starttick 1000, a completion at frame
    // 1299 counts and one at 1300 does not.
    if (!enabled || !g_TutorialSwitch || slot < 0 || slot != pendingslot ||
        MATCH().framecounter >= starttick + 300)
        return false;
    for (CPcldEventStep* completion : completions) {
        if (!completion || completion->Done())
            continue;
        completion->slot = slot;
        const bool accepted = LESSONMGR_OfferCompletion(completion);
        // Clearing the slot lets one trigger earn at most one completion. After a refusal it stays
        // set, so a repeat of the move within the window can try again.
        if (accepted)
            pendingslot = -1;
        return accepted;
    }
    return false;
}

bool CLesson::HintReady() const {
    if (!enabled || !g_TutorialSwitch)
        return false;
    for (const CPcldStep* hint : hints)
        if (hint && !hint->Done())
            return true;
    return false;
}

// Offers only the first hint not yet done and stops there even if it is refused, so hints come in
// table order: Wrist Shot before Slap Shot. The enabled switches are tested in HintReady, not
// here, and a ready hint can still fail for want of an assigned slot.
bool CLesson::OfferHint() {
    const std::int32_t slot = ChooseHintSlot();
    if (slot < 0)
        return false;
    for (CPcldPairStep* hint : hints) {
        if (!hint || hint->Done())
            continue;
        hint->SetValue(slot);
        return LESSONMGR_OfferHint(hint);
    }
    return false;
}

bool LESSON_Start(CLesson* lesson) {
    return lesson && lesson->Start();
}
bool LESSON_Complete(CLesson* lesson, std::int32_t slot) {
    return lesson && lesson->Complete(slot);
}
std::int32_t LESSON_ChooseSlot(const CLesson* lesson) {
    return lesson ? lesson->ChooseSlot() : -1;
}
void LESSON_MarkTeamSlots(CLesson* lesson, int team) {
    if (lesson)
        lesson->MarkTeamSlots(team);
}
bool LESSON_HintReady(const CLesson* lesson) {
    return lesson && lesson->HintReady();
}

// Keeps the pointer, not a copy, so the reader must stay alive until it is replaced. It is shared
// by all lessons.
void LESSON_SetEventReader(const LessonEventReader* reader) {
    s_reader = reader ? reader : &kDefaultReader;
}

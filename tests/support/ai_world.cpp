/*
 * Sets up a match world in the program's global state and records what happens in it. The
 * constructor resets the match, the records and the generators, then installs the menu and
 * snapshot fakes, the subscribers and lastly the recorder; the destructor takes them out again.
 * Events come to Record, which copies them into the attached EventRecorder, while pause and
 * snapshot requests go through the fakes into the fields of FakeAIWorld. Other methods write
 * line-ups, positions and touches into the records, and two helpers steer the match's generator.
 */
#include "support/ai_world.h"

#include "support/ai_content.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/puckphys.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/match/clock.h"
#include "cmn/ai/match/faceoff.h"
#include "cmn/ai/match/flowcalls.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/matchworld.h"
#include "cmn/ai/match/quit.h"
#include "cmn/ai/match/rules.h"
#include "cmn/ai/match/subscriptions.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/snapshot/milestone.h"
#include "cmn/ai/team/bench.h"
#include "cmn/ai/team/offence/offcoach.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/gameinterface/gameexecutor.h"
#include "cmn/shell/ctrlqueue.h"
#include "cmn/shell/gametimer.h"
#include "lib/platform/math/random.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {
// Record is subscribed as a plain function with no object of its own, so it finds its target here:
// the recorder attached last.
EventRecorder* s_recorder = nullptr;
// The world the fakes below write into, set by the constructor before it installs them.
FakeAIWorld* s_world = nullptr;

// The in-game menus: the pause the match flow asks for is recorded, and the
// intermission's ends at the next tick when the world resumes by itself.
class Menus final : public CtrlMenus {
public:
    void RequestPause(std::int32_t level) override {
        if (!s_world)
            return;
        s_world->pauserequests.push_back(level);
        if (s_world->autoresume && level == 2)
            s_world->resumelevel = level;
    }
};
Menus s_menus;

// Snapshots counted and restores faked, until the world uses real ones.
class Snapshots final : public GameFlowSnapshots {
public:
    void RequestSnapshot() override { ++s_world->snapshots; }
    void RequestRestore() override { s_world->restorepending = true; }
    bool RestorePending() override { return s_world->restorepending; }
};
Snapshots s_snapshots;

void Record(const MatchEvent* e) {
    if (!s_recorder)
        return;
    RecordedEvent r{e->id, e->time, e->args != nullptr, {}, {}};
    if (e->args) {
        // The arguments are copied, so a recorded event does not depend on the sender's memory. An
        // id without a listed size is read as four 32-bit numbers, 16 bytes, so a payload event
        // missing from PayloadSize would be recorded in the wrong form.
        const std::int32_t size = EventRecorder::PayloadSize(e->id);
        if (size > 0) {
            r.payload.resize(static_cast<std::size_t>(size));
            std::memcpy(r.payload.data(), e->args, r.payload.size());
        } else {
            r.args.resize(4);
            std::memcpy(r.args.data(), e->args, 16);
        }
    }
    s_recorder->events.push_back(std::move(r));
}
} // namespace

std::int32_t EventRecorder::PayloadSize(std::int32_t id) {
    switch (id) {
    case 0:
    case 1:
        return 8;
    case 2:
        return 4;
    case 11:
    case 13:
        return 20;
    case 12:
        return 16;
    case 16:
        return 20;
    case 21:
        return 8;
    case 22:
        return 100;
    case 25:
        return 36;
    case 45:
        return 68;
    case 49:
        return 72;
    case 53:
        return 2;
    case 29:
        return 21;
    case 30:
        return 5;
    case 56:
        return 8;
    case 41:
    case 42:
    case 57:
        return 52;
    case 88:
        return 20;
    case 90:
        return 40;
    case 104:
        return 20;
    case 106:
        return 12;
    case 107:
        return 6;
    case 108:
        return 2;
    case 69:
        return 28;
    case 72:
        return 44;
    case 84:
        return 8;
    case 109:
        return 24;
    default:
        return 0;
    }
}

void EventRecorder::Attach() {
    s_recorder = this;
    for (std::int32_t id = 0; id < ZRVBC_EVENTCOUNT; ++id)
        ZRVBC_Subscribe(id, Record, -1);
}

void EventRecorder::Detach() {
    for (std::int32_t id = 0; id < ZRVBC_EVENTCOUNT; ++id)
        ZRVBC_Unsubscribe(id, Record);
    if (s_recorder == this)
        s_recorder = nullptr;
}

std::vector<std::int32_t> EventRecorder::Ids() const {
    std::vector<std::int32_t> ids;
    for (const RecordedEvent& e : events)
        ids.push_back(e.id);
    return ids;
}

// The pointers refer to elements of events: recording another event or calling Clear makes them
// invalid.
std::vector<const RecordedEvent*> EventRecorder::Of(std::int32_t id) const {
    std::vector<const RecordedEvent*> out;
    for (const RecordedEvent& e : events)
        if (e.id == id)
            out.push_back(&e);
    return out;
}

// Event 2 at time 120 with the bytes 1, 2, 0 and 255 gives "2 120 #010200ff". Four 32-bit numbers
// take at most 47 characters with their commas, so buf is large enough for each piece.
std::string EventRecorder::Trace() const {
    std::string out;
    char buf[64];
    for (const RecordedEvent& e : events) {
        std::snprintf(buf, sizeof buf, "%d %d ", e.id, e.time);
        out += buf;
        if (!e.hasargs) {
            out += "-";
        } else if (!e.payload.empty()) {
            out += "#";
            for (std::uint8_t b : e.payload) {
                std::snprintf(buf, sizeof buf, "%02x", b);
                out += buf;
            }
        } else {
            std::snprintf(buf, sizeof buf, "%d,%d,%d,%d", e.args[0], e.args[1], e.args[2],
                          e.args[3]);
            out += buf;
        }
        out += "\n";
    }
    return out;
}

FakeAIWorld::FakeAIWorld(std::uint32_t seed) {
    ZRVBC_Destroy();
    std::memset(&g_MatchBlocks, 0, sizeof g_MatchBlocks);
    MATCHSTATE_Reset();
    g_MatchSide = MatchSideState();
    g_PuckPossession.Reset();
    // The program's game end clears the control records before its next
    // match sets them up.
    AI_ResetControlRecords();
    AI_ResetWorld();
    DOORS_Reset();       // a door opened by an earlier world would close inside this one
    FACEOFFDRAW_Reset(); // a draw frame judged in an earlier world is not judged again
    // Full line-ups (goalie, then skaters 0..5).
    for (int side = 0; side < 2; ++side) {
        // Entries 2 to 8 of line hold handles: for side 1, entry 2 is 38 and entries 3 to 8 are 20
        // to 25.
        Coach* c = COACH_Get(side);
        c->line[2] = side * 20 + 18;
        for (int slot = 1; slot < 7; ++slot)
            c->line[2 + slot] = side * 20 + slot - 1;
    }
    GAMEDATA_Reset(&g_GameData);
    GAMEEXEC_ResetManager();
    CLOCK_Init();
    g_ZRVTimer.m_sim.SetTime(0);
    // The match draws from its own generator, apart from the program-wide one; both take the seed,
    // so that a world built with the same seed starts both alike.
    MATCH().randomstate = seed;
    RAND_Seed(seed); // the presentation draws, from the program-wide generator
    MATCH().period = -1;
    MATCH().periodsplayed = -1;
    MATCH().endsflag = 1; // as gameplay start leaves it
    g_GameFlow = GameFlowState();
    GAMEFLOW_SetQuit(0); // the match flow sets the shell's quit word at the end
    MILESTONE_ClearRequests();
    s_world = this;
    GAMEFLOW_SetSnapshots(&s_snapshots);
    CTRL_SetMenus(&s_menus);
    CUE_Clear();
    ZRVBC_RegisterSubscribers();
    OFFCOACH_Subscribe();
    AI_ConnectMatchFlow();
    recorder.Attach();
}

FakeAIWorld::~FakeAIWorld() {
    GAMEFLOW_SetQuit(0);
    AI_DisconnectMatchFlow();
    recorder.Detach();
    ZRVBC_Destroy();
    GAMEFLOW_SetSnapshots(nullptr);
    CTRL_SetMenus(nullptr);
    CUE_Clear();
    // The manager exists only after UseMilestones, so it is destroyed only then.
    if (milestones) {
        CMilestone::Destroy();
        MILESTONE_ClearRequests();
    }
    // Released by hand, because as a member it would go after this body, when AI_DestroyObjects
    // has already run.
    content.reset();
    AI_DestroyObjects();
    if (s_world == this)
        s_world = nullptr;
}

void FakeAIWorld::UseMilestones() {
    milestones = true;
    CMilestone::Create();
    MILESTONE_ClearRequests();
    // Takes the counting fake out, so later requests no longer change snapshots or restorepending
    // through it.
    GAMEFLOW_SetSnapshots(nullptr);
}

void FakeAIWorld::LoadContent() {
    content = std::make_unique<AIContent>();
}

void FakeAIWorld::DressLineups() {
    AIARENA_SetRinkSize();
    AI_RefreshAttackDirections();
    for (int team = 0; team < 2; ++team) {
        Coach* c = COACH_Get(team);
        c->line[2] = team * 20 + 18;
        for (int n = 1; n <= 5; ++n)
            c->line[2 + n] = team * 20 + n - 1;
        // The constructor put a sixth skater in entry 8; it is emptied here, before the loop below
        // copies the entries to the group.
        c->line[8] = c->line[9] = -1;
        c->goalie = c->goalieInNet = SKATER_Get(c->line[2]);
        c->skatersAllowed = c->skatersonice = 5;
        // The team's on-ice group holds the same players.
        TeamLineup* group = TEAMLINEUP_Get(team);
        // Slots 0 to 6 follow entries 2 to 8, so slot 0 is the goalie and slot 6 looks up the -1
        // set above.
        for (int slot = 0; slot < 7; ++slot)
            group->slot[slot] = SKATER_Get(c->line[2 + slot]);
        group->occupied = 5;
    }
}

// Heading and speed stay as the record has them. The skates have positions of their own, which
// would otherwise still show the old place.
void FakeAIWorld::Place(int handle, float x, float z) {
    Skater* s = SKATER_Get(handle);
    AI_PlaceActor(handle, x, z, s->heading, s->speed);
    for (float* skate : s->skate) {
        skate[0] = x;
        skate[1] = 0;
        skate[2] = z;
    }
}

void FakeAIWorld::PlacePuck(float x, float z, float y) {
    tPuck* p = PUCK_Get();
    p->position[0] = x;
    p->position[1] = y;
    p->position[2] = z;
    AI_TakeRecordPlacement(AI_GetPuck()); // as the match flow's placement
}

void FakeAIWorld::TouchPuck(int handle) {
    Skater* s = SKATER_Get(handle);
    RULES_OnPuckTouched(s);
    GAME_RecordLastTouch(s);
    std::int32_t* t = COACH_Get(s->team)->touchers;
    // The list holds the latest toucher first and drops the oldest: 3, 5, 7 becomes 9, 3, 5 after
    // a touch by 9. A further touch by 9 changes nothing, but a player who touches again after
    // another is listed twice.
    if (t[0] != handle) {
        t[2] = t[1];
        t[1] = t[0];
        t[0] = handle;
    }
}

std::int32_t PeekMatchRandom(std::int32_t n, int ahead) {
    const std::uint32_t saved = MATCH().randomstate;
    std::int32_t r = 0;
    // Makes ahead + 1 draws and keeps the last: ahead 0 gives the very next draw, ahead 2 the
    // third. The skipped draws use the same n, and the saved state is put back afterwards.
    for (int i = 0; i <= ahead; ++i)
        r = AIUTIL_Random(n);
    MATCH().randomstate = saved;
    return r;
}

// The state is set afresh before each try, but after a success it stays where test left it. A test
// that draws directly has used those numbers up; one that looks through PeekMatchRandom leaves
// them for the code under test.
void SeedMatchWhere(const std::function<bool()>& test) {
    for (std::uint32_t seed = 1; seed < 200000; ++seed) {
        MATCH().randomstate = seed;
        if (test())
            return;
    }
    ADD_FAILURE() << "no seed found";
}

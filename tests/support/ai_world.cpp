#include "support/ai_world.h"

#include "cmn/ai/aiservices.h"
#include "cmn/ai/broadcaster.h"
#include "cmn/ai/clock.h"
#include "cmn/ai/matchsettings.h"
#include "cmn/ai/matchstate.h"
#include "cmn/shell/gametimer.h"

#include <cstdio>
#include <cstring>

namespace {
EventRecorder* s_recorder = nullptr;

void Record(const MatchEvent* e) {
    if (!s_recorder)
        return;
    RecordedEvent r{e->id, e->time, e->args != nullptr, {}, {}};
    if (e->args) {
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
    case 22:
        return 100;
    case 25:
        return 36;
    case 49:
        return 72;
    case 57:
        return 52;
    case 90:
        return 40;
    case 104:
        return 20;
    case 106:
        return 12;
    case 107:
        return 6;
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

std::vector<const RecordedEvent*> EventRecorder::Of(std::int32_t id) const {
    std::vector<const RecordedEvent*> out;
    for (const RecordedEvent& e : events)
        if (e.id == id)
            out.push_back(&e);
    return out;
}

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
    AI_ResetWorld();
    AI_SetMatchFlowHooks(nullptr);
    MATCHSET_Reset();
    CLOCK_Init();
    CLOCK_SetProgressHook(nullptr);
    g_ZRVTimer.m_sim.SetTime(0);
    MATCH().randomstate = seed;
    MATCH().period = -1;
    MATCH().periodsplayed = -1;
    ZRVBC_RegisterSubscribers();
    recorder.Attach();
}

FakeAIWorld::~FakeAIWorld() {
    recorder.Detach();
    ZRVBC_Destroy();
    AI_SetMatchFlowHooks(nullptr);
}

void FakeAIWorld::Tick() {
    if (GAME_IsPlayLive())
        CLOCK_Tick();
    g_ZRVTimer.m_sim.AddTime(CGameTimer::kUnitsPerTick);
}

void FakeAIWorld::RunTicks(int n) {
    for (int i = 0; i < n; ++i)
        Tick();
}

bool FakeAIWorld::RunUntilState(int, int) {
    return false;
}

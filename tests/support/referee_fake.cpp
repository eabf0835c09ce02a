#include "support/referee_fake.h"

#include "cmn/ai/aiservices.h"
#include "cmn/ai/refcall.h"

namespace {
RefereeFake* s_fake = nullptr;

const RefereeHooks kHooks = [] {
    RefereeHooks h{};
    h.signalinfraction = [](Skater* p, std::int32_t reason, std::int32_t flags) {
        s_fake->signals.push_back({p ? p->handle : -1, reason, flags});
        if (p && reason >= 21)
            ++p->penaltycount;
    };
    h.foulpair = [](std::int32_t c, std::int32_t v) { s_fake->foulpairs.push_back({c, v}); };
    h.setlastinjured = [](std::int32_t handle) { s_fake->lastinjured.push_back(handle); };
    h.octantto = [](const Skater*, float, float) { return s_fake->octant; };
    h.attemptcontrollers = [](std::int32_t s, std::int32_t c) {
        s_fake->controllers.push_back({s, c});
    };
    h.countpenaltyshot = [](int team) { s_fake->penaltyshots.push_back(team); };
    h.linechanging = [] { return s_fake->linechanging; };
    h.substituteinjured = [](Skater* s) { s_fake->substituted.push_back(s->handle); };
    h.injuryscene = [](std::int32_t v, std::int32_t l, std::int32_t c, std::int32_t sev) {
        s_fake->scenes.push_back({v, l, c, sev});
    };
    h.injuryreport = [](int team, int index, std::int32_t l, std::int32_t r) {
        s_fake->reports.push_back({team, index, l, r});
    };
    h.sendofficeice = [](Skater* s, int) { s_fake->sentoff.push_back(s->handle); };
    return h;
}();
} // namespace

RefereeFake::RefereeFake() {
    s_fake = this;
    REFEREE_SetHooks(&kHooks);
}

RefereeFake::~RefereeFake() {
    REFEREE_SetHooks(nullptr);
    if (s_fake == this)
        s_fake = nullptr;
}

void RefereeFake::Clear() {
    signals.clear();
    foulpairs.clear();
    lastinjured.clear();
    controllers.clear();
    penaltyshots.clear();
    substituted.clear();
    scenes.clear();
    reports.clear();
    sentoff.clear();
}

#include "support/referee_fake.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/match/refcall.h"

namespace {
RefereeFake* s_fake = nullptr;

void OnInfraction(const MatchEvent* e) {
    const auto* a = static_cast<const std::int32_t*>(e->args);
    if (s_fake && a)
        s_fake->signals.push_back({a[0], a[1], a[2]});
}

const RefereeHooks kHooks = [] {
    RefereeHooks h{};
    h.octantto = [](const Skater*, float, float) { return s_fake->octant; };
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
    ZRVBC_Subscribe(47, OnInfraction);
}

RefereeFake::~RefereeFake() {
    ZRVBC_Unsubscribe(47, OnInfraction);
    REFEREE_SetHooks(nullptr);
    if (s_fake == this)
        s_fake = nullptr;
}

void RefereeFake::Clear() {
    signals.clear();
    penaltyshots.clear();
    substituted.clear();
    scenes.clear();
    reports.clear();
    sentoff.clear();
}

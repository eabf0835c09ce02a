/*
 * Sorts each team's line-up into three linked lists whose links are skater handles, with -1 as the
 * end. TEAMLIST_Rebuild marks the distances as unmeasured and builds the lists; sorting then calls
 * TEAMLIST_Distance, which measures on first use and caches in the node. Cached distances are not
 * refreshed as players move, so TEAMLIST_Build alone can sort by old values.
 */
#include "cmn/ai/core/teamlist.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "lib/platform/math/trig.h"

#include <algorithm>
#include <iterator>

namespace {
// The net each team's list 2 measures to, chosen when the list is built.
const tNet* s_attackedNet[2] = {nullptr, nullptr};

const float* KeyPoint(const Skater* s, int k) {
    if (k == TEAMLIST_PUCK) {
        const tPuck* p = PUCK_Get();
        return p ? p->position : nullptr;
    }
    const tNet* n = s_attackedNet[s->team == 1 ? 1 : 0];
    return n ? n->position : nullptr;
}

// Comparator: 1 when a goes after b, else -1.
int Compare(Skater* a, Skater* b, int k) {
    if (!a)
        return 1;
    if (!b)
        return -1;
    if (k == TEAMLIST_DEPTH) {
        const float za = a->role ? a->role->posZ : 0.0f;
        const float zb = b->role ? b->role->posZ : 0.0f;
        // Equal keys give -1, so TEAMLIST_Build puts the player from the later slot ahead of the
        // earlier one.
        return za > zb ? 1 : -1;
    }
    return TEAMLIST_Distance(a, k) > TEAMLIST_Distance(b, k) ? 1 : -1;
}
int TeamOf(const Coach* coach) {
    return coach == COACH_Get(1) ? 1 : 0;
}

TeamLineup* LineupOf(const Coach* coach) {
    if (!coach)
        return nullptr;
    return coach->lineup ? coach->lineup : TEAMLINEUP_Get(TeamOf(coach));
}
} // namespace

float TEAMLIST_Distance(Skater* s, int k) {
    if (!s || k < TEAMLIST_PUCK || k > TEAMLIST_NET)
        return TEAMLIST_FAR;
    TeamListNode& n = s->nodes[k];
    // A negative distance means not yet measured. When the puck or net is missing, the far value
    // is returned but not cached, so a later call can still measure.
    if (n.distance < 0) {
        const float* p = KeyPoint(s, k);
        if (!p)
            return TEAMLIST_FAR;
        n.distanceSq = AIUTIL_DistSq(s->position, p);
        n.distance = MATH_sqrt(n.distanceSq);
    }
    return n.distance;
}

void TEAMLIST_ClearNode(TeamListNode* node) {
    node->next = 0;
    node->previous = 0;
    node->index = 0;
    node->distance = 0;
    node->distanceSq = 0;
}

void TEAMLIST_Build(Coach* coach, int k) {
    TeamLineup* lineup = LineupOf(coach);
    if (!lineup || k < 0 || k > 2)
        return;
    // The net must be chosen before the sort, because the comparator measures to it through
    // KeyPoint.
    if (k == TEAMLIST_NET)
        s_attackedNet[TeamOf(coach)] =
            NET_Get(Coach::AttackDirection(coach) ? AI_HANDLE_NET_POS : AI_HANDLE_NET_NEG);
    TeamListHead& head = lineup->lists[k];
    head.first = -1;
    head.count = 0;
    for (std::size_t i = 0; i < std::size(lineup->slot); ++i) {
        Skater* m = lineup->slot[i];
        // A player held in two slots, or one whose handle names another (a
        // damaged snapshot), would close the list into a ring: list him once
        // and only under his own handle.
        if (!m || SKATER_Get(m->handle) != m ||
            std::find(lineup->slot, lineup->slot + i, m) != lineup->slot + i)
            continue;
        // Before the first player the comparator does not put the new one after.
        Skater* prev = nullptr;
        Skater* at = SKATER_Get(head.first);
        // Insertion sort: distances 300, 100 and 200 in slot order give 300, then 100, 300, then
        // 100, 200, 300.
        while (at && Compare(m, at, k) == 1) {
            prev = at;
            at = SKATER_Get(at->nodes[k].next);
        }
        m->nodes[k].next = at ? at->handle : -1;
        if (prev)
            prev->nodes[k].next = m->handle;
        else
            head.first = m->handle;
    }
    // The insertion sets only the forward links; this second walk fills in the backward links, the
    // indices and the count once the order is final.
    std::int32_t index = 0;
    Skater* prev = nullptr;
    for (Skater* s = SKATER_Get(head.first); s; s = SKATER_Get(s->nodes[k].next)) {
        s->nodes[k].previous = prev ? prev->handle : -1;
        s->nodes[k].index = index++;
        prev = s;
    }
    head.count = index;
}

void TEAMLIST_Rebuild(Coach* coach) {
    TeamLineup* lineup = LineupOf(coach);
    if (!lineup)
        return;
    for (Skater* m : lineup->slot) {
        if (!m)
            continue;
        for (TeamListNode& n : m->nodes) {
            // Every distance is reset before the first list is built, so all comparisons in this
            // rebuild use fresh measurements.
            n.distance = -1.0f;
            n.distanceSq = 1.0f;
        }
    }
    for (int k = 0; k < 3; ++k)
        TEAMLIST_Build(coach, k);
}

void TEAMLIST_Clear() {
    for (int team = 0; team < 2; ++team)
        if (TeamLineup* l = TEAMLINEUP_Get(team))
            for (TeamListHead& h : l->lists)
                h = TeamListHead();
    // Goes by handle rather than by line-up, so players outside the seven slots lose their old
    // links too. The -1 makes the next distance request measure anew.
    for (int h = 0; h < AI_SKATER_HANDLES; ++h)
        if (Skater* s = SKATER_Get(h))
            for (TeamListNode& n : s->nodes) {
                n = TeamListNode();
                n.distance = -1.0f;
            }
    s_attackedNet[0] = s_attackedNet[1] = nullptr;
}

Skater* TEAMLIST_First(int team, int k) {
    const TeamLineup* l = TEAMLINEUP_Get(team);
    return l && k >= 0 && k < 3 ? SKATER_Get(l->lists[k].first) : nullptr;
}

Skater* TEAMLIST_Next(const Skater* s, int k) {
    return s && k >= 0 && k < 3 ? SKATER_Get(s->nodes[k].next) : nullptr;
}

// Which attackers each defender marks this frame.
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/teamlist.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/team/defence/defhelpers.h"
#include "cmn/ai/team/defence/nd_defense.h"
#include "cmn/gameinterface/gamedata.h"

using namespace defence;

namespace {

// Slots outside 1 to 6 give null, so the -1 of an empty list entry can be passed straight in.
Skater* Att(int slot) {
    return slot >= 1 && slot <= 6 ? DEFENCE_Slot(DEFENCE_ATTACKING, slot) : nullptr;
}
Skater* Def(int slot) {
    return slot >= 1 && slot <= 6 ? DEFENCE_Slot(DEFENCE_DEFENDING, slot) : nullptr;
}

Skater* AttackingChaser() {
    const Coach* a = DEFENCE_AttackingCoach();
    return a && a->lineup ? a->lineup->puckChaser : nullptr;
}

const float* PuckPos() {
    return Pos(AI_GetPuck());
}

// The carrier, else the attacking team's chaser, else the defender's own
// team-mate nearest the puck.
Skater* Reference(const Skater* defender) {
    if (Skater* c = AI_GetPuckCarrier())
        return c;
    if (Skater* c = AttackingChaser())
        return c;
    const int team = TeamOfSkater(defender);
    return team >= 0 ? TEAMLIST_First(team, 1) : nullptr;
}

// The lists hold slot numbers while the role holds handles; an empty or unfilled slot becomes -1
// in both.
std::int32_t HandleOf(int slot) {
    const Skater* s = Att(slot);
    return s ? s->handle : -1;
}

void SetMarks(Skater* d, const std::int32_t* list) {
    if (d && d->role)
        d->role->SetMarks(HandleOf(list[0]), HandleOf(list[1]), HandleOf(list[2]));
}

void SetMark(Skater* d, int slot) {
    if (d && d->role)
        d->role->SetMark(HandleOf(slot));
}

bool InList(const std::int32_t* list, int slot) {
    return slot >= 1 && (list[0] == slot || list[1] == slot || list[2] == slot);
}

// Ignores a slot below 1 or one already listed. On a full list DEFENCE_FreeListEntry still returns
// an index, so an existing entry is overwritten.
void AddAtFree(std::int32_t* list, int slot) {
    if (slot >= 1 && !InList(list, slot))
        list[DEFENCE_FreeListEntry(list)] = slot;
}

float DistToOwnNet(const Skater* s) {
    const CAIObject* net = DefendNet(s);
    // A missing net reads as very far away, which fails the distance limit in
    // DEFENCE_CarrierOnlyRule.
    return net ? Dist(Pos(s), Pos(net)) : 100000.0f;
}

// A puck at x = 0 counts as the positive side, and an attacker at x = 0 is on neither.
bool PuckSide(float x) {
    return Pos(AI_GetPuck())[0] >= 0 ? x > 0 : x < 0;
}

} // namespace

bool DEFENCE_InOffensiveHalf(const Skater* s) {
    return s && OwnDepth(s) > 0;
}

bool DEFENCE_IsDeep(const Skater* s) {
    return s && OwnDepth(s) > RINK_GOALLINE;
}

bool DEFENCE_IsMarkedBy(const Skater* defender, const Skater* attacker) {
    return defender && defender->role && defender->role->IsMarking(attacker);
}

// Negative means no threat. Otherwise the value grows as the attacker nears the net and the middle
// of the ice: with weight 1, 480 from the net and at x = 0, it is 1 / 960 / 480, about 0.0000022.
float DEFENCE_ThreatValue(int slot) {
    const Skater* s = Att(slot);
    if (!OnIce(s) || (s->role && s->role->assignment != 0))
        return -1;
    float w;
    // The carrier and the chaser count anywhere on the ice with three times the weight; the others
    // count only in their attacking half.
    if (s == AI_GetPuckCarrier() || s == AttackingChaser())
        w = 3.0f;
    else if (DEFENCE_InOffensiveHalf(s))
        w = 1.0f;
    else
        return -1;
    const CAIObject* net = AttackNet(s);
    const float d = net ? Dist(Pos(s), Pos(net)) : 0.0f;
    return w / (d + 480.0f) / (480.0f + Abs(Pos(s)[0]));
}

bool DEFENCE_CanCover(int d, int a) {
    const Skater* D = Def(d);
    if (!D || (D->role && D->role->assignment != 0))
        return false;
    if (const SAIControl* c = AI_GetControl(D->handle); c && (c->flags & 0x2))
        return false;
    const Skater* A = Att(a);
    // An attacker who is not there counts as covered, so a forward does not take over an empty
    // slot on the ground that its owner cannot cover it.
    if (!A)
        return true;
    // The reach is halved while someone carries the puck. It also serves as slack below: with a
    // loose puck and an attacker 1000 from the net, the defender may be up to about 1071 from it.
    const float r = AI_GetPuckCarrier() ? 192.0f : 384.0f;
    const float *pd = Pos(D), *pa = Pos(A);
    if (Dist(pd, pa) <= r)
        return true;
    const CAIObject* netActor = DefendNet(D);
    if (!netActor)
        return false;
    const float* net = Pos(netActor);
    // Close enough to his own net, a defender can cover any attacker wherever that attacker
    // stands.
    if (Dist(pd, net) <= (IsDefenceman(D) ? 936.0f : 624.0f))
        return true;
    const float dn = DistSq(pa, net), dd = DistSq(pd, net);
    if (DEFENCE_IsDeep(A)) {
        if (dd < dn + r * r)
            return true;
        if (Diff(Dir(pa, pd), Dir(pa, net)) <= 100.0f * kAngleDegree && Abs(pd[2]) > 3216.0f)
            return true;
    }
    // Seen from the defender, net and attacker lie more than 100 degrees apart, so he stands
    // roughly between them; he must also be no farther from the net than the slack allows.
    const bool behind = Diff(Dir(pd, net), Dir(pd, pa)) > 100.0f * kAngleDegree;
    return behind && dd < dn + r * r;
}

// Tests whether a lies between b and c across the ice. Equal x is not between, and a missing
// attacker gives false.
bool DEFENCE_IsBetweenLaterally(int a, int b, int c) {
    const Skater *A = Att(a), *B = Att(b), *C = Att(c);
    if (!A || !B || !C)
        return false;
    const float x = Pos(A)[0], xb = Pos(B)[0], xc = Pos(C)[0];
    return (xb < x && x < xc) || (xc < x && x < xb);
}

int DEFENCE_CarrierSlot() {
    return DEFENCE_SlotOf(DEFENCE_ATTACKING, AI_GetPuckCarrier());
}

int DEFENCE_FreeListEntry(const std::int32_t* list) {
    for (int i = 0; i < 3; ++i)
        if (list[i] == -1)
            return i;
    int last = 0;
    for (int i = 0; i < 3; ++i)
        if (DEFENCE_ThreatValue(list[i]) < 100.0f)
            last = i;
    return last;
}

bool DEFENCE_AnyThreat(const std::int32_t* list) {
    for (int i = 0; i < 3; ++i)
        if (list[i] >= 1 && DEFENCE_ThreatValue(list[i]) >= 0)
            return true;
    return false;
}

// Holds for one defender at most: the first non-goalie in list order 0, while the puck is carried
// and the attacking census entry 3 is below four.
bool DEFENCE_ChaserPressure(int slot) {
    const Skater* d = Def(slot);
    if (!d || !AI_GetPuckCarrier())
        return false;
    const int team = TeamOfSkater(d);
    Skater* first = team >= 0 ? TEAMLIST_First(team, 0) : nullptr;
    if (first && AI_IsGoalie(first))
        first = TEAMLIST_Next(first, 0);
    return first == d && DEFENCE_Census(DEFENCE_ATTACKING)[3] < 4;
}

bool DEFENCE_CarrierOnlyRule(int slot, const std::int32_t* list) {
    const Skater* d = Def(slot);
    const int c = DEFENCE_CarrierSlot();
    if (!d || c < 1 || DistToOwnNet(d) > RINK_GOALLINE || DEFENCE_ChaserPressure(slot))
        return false;
    // The carrier must be his first entry and the defenders need a man to spare: four against
    // three passes, three against three does not.
    return list[0] == c &&
           DEFENCE_Census(DEFENCE_DEFENDING)[5] - 1 >= DEFENCE_Census(DEFENCE_ATTACKING)[4];
}

// True when d is at least as near to a as e is, ties included. A missing e or a also gives true,
// and that is tested before a missing d gives false.
bool DEFENCE_NotNearer(int d, int e, int a) {
    const Skater *D = Def(d), *E = Def(e), *A = Att(a);
    if (!E || !A)
        return true;
    if (!D)
        return false;
    return DistSq(Pos(D), Pos(A)) <= DistSq(Pos(E), Pos(A));
}

int DEFENCE_BoxRegion(const Skater* attacker, int mode, bool withMember3) {
    if (!attacker)
        return -1;
    // Mode 1 starts the low regions 1080 out from the goal line instead of 720, which shortens the
    // high ones.
    const float h = mode == 1 ? 1080.0f : 720.0f;
    const float depth = OwnDepth(attacker);
    const float x = Pos(attacker)[0];
    const float hw = AIARENA_Get().halfwidth;
    // Written as a negated test so that a NaN is rejected along with positions at or beyond the
    // boards.
    if (!(Abs(x) < hw) || x == 0)
        return -1;
    const bool puckSide = PuckSide(x);
    int region = -1;
    if (depth > RINK_GOALLINE - h && depth < 4800.0f)
        region = puckSide ? 0 : 1;
    else if (depth > RINK_BLUELINE && depth < RINK_GOALLINE - h)
        region = puckSide ? 2 : 3;
    // With no fourth box member the far high region joins the puck-side one, so its attackers
    // still get a marker.
    if (region == 3 && !withMember3)
        region = 2;
    return region;
}

int DEFENCE_DiamondRegion(const Skater* attacker) {
    if (!attacker)
        return 0;
    const float depth = OwnDepth(attacker);
    const float x = Pos(attacker)[0];
    const float hw = AIARENA_Get().halfwidth;
    if (!(Abs(x) < hw))
        return 0;
    // The regions overlap, so several bits can be set: an attacker on the puck side between the
    // blue line and 2736 gets at least 2 and 4. One at x = 0 has no side and can only get 1 and 4.
    int bits = 0;
    if (depth > RINK_GOALLINE - 1080.0f && depth < 4800.0f)
        bits |= 1;
    if (depth > RINK_BLUELINE && depth < 3456.0f && x != 0)
        bits |= PuckSide(x) ? 2 : 8;
    if (depth > RINK_BLUELINE && depth < 2736.0f)
        bits |= 4;
    return bits;
}

// Drops what the previous defender's turn struck from or added to the lists, so it must run before
// each assignment that reads them.
void CTeamDefence::RefreshWorkingLists() {
    for (int slot = 1; slot <= 6; ++slot)
        for (int k = 0; k < 3; ++k)
            Working(slot)[k] = formation[slot - 1][k];
}

// Sets the marks of forward i only. The lists of j and k are raided for attackers, but those
// changes stay in the working lists and their roles are not touched.
void CTeamDefence::AssignForward(int i, int j, int k) {
    Skater* D = Def(i);
    if (!D || !D->role)
        return;
    std::int32_t* Wi = Working(i);
    std::int32_t* Wj = Working(j);
    std::int32_t* Wk = Working(k);
    const float puck = DEFENCE_PuckDepth();
    // Rounds the pressure to fifths: 0.6 gives 3 and 0.8 gives 4, so the test below needs roughly
    // 0.7 or more.
    const int p = static_cast<int>(5.0f * DEFENCE_PressureLevel(D) + 0.5f);
    const int c = DEFENCE_CarrierSlot();
    const Skater* carrier = AI_GetPuckCarrier();
    // With more than three defenders in their own zone and the puck not in the attackers' half,
    // attackers other than the carrier may be taken even from a team-mate who could cover them.
    const bool f = DEFENCE_Census(DEFENCE_DEFENDING)[1] > 3 && puck >= 0;
    if (puck < 0 && p > 3 && !IsDefenceman(D)) {
        AddAtFree(Wi, c);
        SetMarks(D, Wi);
        return;
    }
    if (DEFENCE_CarrierOnlyRule(i, Wi)) {
        SetMark(D, c);
        return;
    }
    // Keep close to the dangerous attacker he already covers.
    if (D->role->IsMarking(Reference(D))) {
        const Skater* chaser = AttackingChaser();
        for (int e = 0; e < 3; ++e) {
            const Skater* A = Att(Wi[e]);
            if (!A || !(A == carrier || (A == chaser && Dist(Pos(A), PuckPos()) <= 480.0f)))
                continue;
            // If he cannot cover the dangerous attacker he keeps his whole list; if he can and is
            // within 480, he drops the rest and marks that one alone. Otherwise the search goes
            // on.
            if (!DEFENCE_CanCover(i, Wi[e])) {
                SetMarks(D, Wi);
                return;
            }
            if (Dist(Pos(D), Pos(A)) <= 480.0f) {
                SetMark(D, Wi[e]);
                return;
            }
        }
    }
    // Free places take attackers the other forwards cannot cover.
    auto eligible = [&](int owner, int a) {
        // A missing owner cannot cover anyone, so the attackers on his list are free to take.
        return a >= 1 && (!DEFENCE_CanCover(owner, a) || (f && a != c));
    };
    for (int pos = 0; pos < 3; ++pos) {
        if (Wi[pos] != -1)
            continue;
        bool filled = false;
        for (int idx = 0; idx < 3 && !filled; ++idx) {
            // A strike leads to another pass that judges the emptied entries. Nothing is left to
            // strike then, because -1 never counts as listed.
            for (int guard = 0; guard < 4; ++guard) {
                // An attacker already his is struck from the other list.
                bool struck = false;
                if (InList(Wi, Wj[idx])) {
                    Wj[idx] = -1;
                    struck = true;
                }
                if (InList(Wi, Wk[idx])) {
                    Wk[idx] = -1;
                    struck = true;
                }
                if (struck)
                    continue;
                const bool ej = eligible(j, Wj[idx]), ek = eligible(k, Wk[idx]);
                std::int32_t* from = nullptr;
                if (ej && ek) {
                    // When both lists offer an attacker, one lying between the other and his own
                    // entry in the same place comes first; failing that, one he is at least as
                    // near to as its owner. If no test passes, this column gives nothing.
                    if (DEFENCE_IsBetweenLaterally(Wj[idx], Wk[idx], Wi[idx]))
                        from = &Wj[idx];
                    else if (DEFENCE_IsBetweenLaterally(Wk[idx], Wj[idx], Wi[idx]))
                        from = &Wk[idx];
                    else if (DEFENCE_NotNearer(i, j, Wj[idx]))
                        from = &Wj[idx];
                    else if (DEFENCE_NotNearer(i, k, Wk[idx]))
                        from = &Wk[idx];
                } else if (ej) {
                    from = &Wj[idx];
                } else if (ek) {
                    from = &Wk[idx];
                }
                if (from) {
                    Wi[pos] = *from;
                    *from = -1;
                    filled = true;
                }
                break;
            }
        }
    }
    // The carrier is added last, once the free places have had their chance to be filled, so on a
    // full list he replaces an entry.
    if ((DEFENCE_ChaserPressure(i) || (!DEFENCE_AnyThreat(Wi) && puck >= 0)) && c >= 1)
        AddAtFree(Wi, c);
    SetMarks(D, Wi);
}

// Partner j is used only to decide which of the two is nearer to the reference skater.
void CTeamDefence::AssignDefenceman(int i, int j) {
    Skater* D = Def(i);
    if (!D || !D->role)
        return;
    std::int32_t* Wi = Working(i);
    bool any = false;
    for (int e = 0; e < 3; ++e) {
        const Skater* A = Att(Wi[e]);
        any = any || (OnIce(A) && !(A->role && A->role->assignment != 0));
    }
    if (!any) {
        // With no listed attacker on the ice and at assignment 0, the old marks are cleared rather
        // than left standing.
        Wi[0] = Wi[1] = Wi[2] = -1;
        SetMarks(D, Wi);
        return;
    }
    const Skater* ref = Reference(D);
    const int refSlot = DEFENCE_SlotOf(DEFENCE_ATTACKING, ref);
    if (refSlot < 1) {
        SetMarks(D, Wi);
        return;
    }
    // With the puck beyond the far blue line, the nearer defenceman marks the reference skater
    // alone. A tie or a missing partner also passes.
    if (DEFENCE_PuckDepth() < -RINK_BLUELINE && DEFENCE_NotNearer(i, j, refSlot)) {
        SetMark(D, refSlot);
        return;
    }
    Skater* carrier = AI_GetPuckCarrier();
    // Must be read before SetMarks replaces the marks it asks about.
    const bool had = D->role->IsMarking(carrier);
    SetMarks(D, Wi);
    const int team = TeamOfSkater(D);
    Skater* nearest = team >= 0 ? TEAMLIST_First(team, 1) : nullptr;
    if (nearest && AI_IsGoalie(nearest))
        nearest = TEAMLIST_Next(nearest, 1);
    const int c = DEFENCE_CarrierSlot();
    // The carrier stays marked though the formation does not list him, provided this defenceman is
    // his team's first non-goalie in order 1 and was already marking him.
    if (carrier && c >= 1 && nearest == D && had && !InList(Wi, c)) {
        AddAtFree(Wi, c);
        // The second setting keeps the previous frame's marks for the
        // comparisons of the next frame.
        CPlayerRole* r = D->role;
        for (int e = 0; e < 3; ++e) {
            // Handle and skater are written as a pair because DEFENCE_MayChase counts marks from
            // one array and takes positions from the other.
            r->marks[e] = HandleOf(Wi[e]);
            r->markActors[e] = Att(Wi[e]);
        }
    }
}

void CTeamDefence::AssignBoxMarks() {
    const bool four = DEFENCE_BoxMember(3) != nullptr;
    std::int32_t lists[4][3];
    int sizes[4] = {0, 0, 0, 0};
    for (auto& l : lists)
        l[0] = l[1] = l[2] = -1;
    for (int a = 1; a <= 6; ++a) {
        const int r = DEFENCE_BoxRegion(Att(a), mode, four);
        // Attackers enter in slot order and a region holds three; a fourth one there is left out.
        if (r >= 0 && sizes[r] < 3)
            lists[r][sizes[r]++] = a;
    }
    // An empty region falls back on a fixed slot. If attacker 6 is missing, region 3 falls back on
    // 4, the same as region 2.
    const int sixOrFour = Att(6) ? 6 : 4;
    const int defaults[4] = {1, 3, 4, sixOrFour};
    for (int r = 0; r < 4; ++r) {
        if (sizes[r] == 0)
            lists[r][0] = defaults[r];
        if (Skater* m = DEFENCE_BoxMember(r))
            SetMarks(m, lists[r]);
    }
}

void CTeamDefence::AssignDiamondMarks() {
    std::int32_t lists[4][3];
    int sizes[4] = {0, 0, 0, 0};
    for (auto& l : lists)
        l[0] = l[1] = l[2] = -1;
    // Regions: 0 deep, 1 puck side, 2 high slot, 3 far side.
    for (int a = 1; a <= 6; ++a) {
        const int bits = DEFENCE_DiamondRegion(Att(a));
        // An attacker with several bits goes on several lists, so two defenders can mark him at
        // once.
        for (int r = 0; r < 4; ++r)
            if ((bits & (1 << r)) && sizes[r] < 3)
                lists[r][sizes[r]++] = a;
    }
    constexpr std::int32_t kDefaults[4][3] = {{1, 3, 2}, {4, -1, -1}, {4, 6, -1}, {6, -1, -1}};
    // Indexed by region and giving a defending slot: the deep region goes to slot 2, the puck side
    // to 1, the high slot to 4 and the far side to 3.
    constexpr int kMarker[4] = {2, 1, 4, 3};
    for (int r = 0; r < 4; ++r) {
        const std::int32_t* l = sizes[r] ? lists[r] : kDefaults[r];
        if (Skater* d = Def(kMarker[r]))
            SetMarks(d, l);
    }
}

// Takes one of two paths: region marking by box or diamond when box member 0 exists, otherwise
// lists from the formation that are then adjusted player by player.
void CTeamDefence::AssignMarks() {
    const Coach* def = DEFENCE_DefendingCoach();
    // The mode is a three-bit field, bits 18 to 20, and the team check keeps the array index in
    // range.
    mode =
        def && def->team < 2 ? static_cast<int>((g_GameData.team[def->team].wordD >> 18) & 7) : 0;
    if (!DEFENCE_BoxMember(3))
        mode = 0;
    // A diamond gives way to the mode 1 box once the puck is deeper than 2996. The change is made
    // before either marking method reads the mode.
    if (mode == 2 && DEFENCE_PuckDepth() > 2996.0f)
        mode = 1;
    if (DEFENCE_BoxMember(0)) {
        for (auto& l : working)
            l[0] = l[1] = l[2] = -1;
        if (mode == 2)
            AssignDiamondMarks();
        else
            AssignBoxMarks();
        return;
    }
    // Both calls come before the first RefreshWorkingLists, which copies the formation as it
    // stands at that moment.
    SetFormation(DEFENCE_GetManpowerCode());
    ResolveSwaps();
    // The first number is the forward being assigned and the other two are those whose lists he
    // may take from, in the order they are tried.
    constexpr int kForwards[3][3] = {{1, 2, 3}, {3, 1, 2}, {2, 1, 3}};
    for (const auto& f : kForwards) {
        RefreshWorkingLists();
        AssignForward(f[0], f[1], f[2]);
    }
    for (int slot : {4, 6}) {
        if (!Def(slot))
            continue;
        RefreshWorkingLists();
        AssignDefenceman(slot, slot == 4 ? 6 : 4);
    }
    // Slot 5 takes his formation list unchanged, with no swapping and no carrier rule.
    if (Skater* d5 = Def(5)) {
        RefreshWorkingLists();
        SetMarks(d5, Working(5));
    }
}

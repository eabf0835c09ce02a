/*
 * Turns called infractions into timed penalties and keeps both teams' strength in step with them.
 * Calls gather in the infraction list; PENALTY_Assess enters them at a whistle as slots in the
 * penalty book, and PENALTY_Tick counts the slots down. Each player has four slots: slot 0 is the
 * one that runs, the later ones follow it. The strength is skatersAllowed in the Coach record,
 * which this code moves only between 3 and 5; a counting penalty that would go below 3 waits in
 * the team's queue. A separate log collects what was assessed and is sent out as events.
 */
#include "cmn/ai/match/penalty.h"
#include "lib/platform/core/fieldtable.h"

#include "cmn/ai/aibook.h"
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aicore.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/fight.h"
#include "cmn/ai/match/matchsw.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/team/bench.h"
#include "cmn/ai/team/linechg.h"

#include <cstring>

namespace {
// The assessment's log: filled and flushed within one whistle, so snapshots
// taken between ticks never hold it and it stays out of the match state.
struct PenaltyLog {
    std::uint8_t logCount = 0;
    PenaltyLogEntry log[10] = {};
};
PenaltyLog s_log;
} // namespace

void PENALTY_ClearBook() {
    std::memset(&PENALTY_Book(), 0, sizeof(PenaltyBook));
    s_log = PenaltyLog();
}

namespace {
bool IsTeam(int team) {
    return team == 0 || team == 1;
}
std::int32_t Allowed(int team) {
    const Coach* c = COACH_Get(team);
    // Without a coach the team counts as being at full strength.
    return c ? c->skatersAllowed : 5;
}
// The waiting slots move down one place; the last is cleared.
void ShiftDown(PenaltySlot (&slots)[4]) {
    // Slot 0 is overwritten, so the caller must be done with the penalty that ended there.
    for (int i = 0; i < 3; ++i)
        slots[i] = slots[i + 1];
    slots[3] = PenaltySlot{};
}
// The team's waiting penalties move one place up; the first starts.
void AdvanceStack(int team) {
    PenaltyBook& b = PENALTY_Book();
    // Queue numbers 1 and 2 become 0 and 1, and the slot that reaches 0 starts to run. The
    // strength is left alone, because the new penalty takes the place of the one that ended.
    for (auto& player : b.slot[team])
        if (player[0].active && player[0].queue > 0)
            --player[0].queue;
    if (b.stack[team] > 0)
        --b.stack[team];
}
} // namespace

namespace {
// An assessed penalty: lives only while the whistle's assessment runs.
struct AssessedEntry {
    std::uint8_t team;
    std::uint8_t player;
    std::uint8_t code;
    std::uint8_t severity;
    std::uint16_t server; // the teammate's index who serves it, 255 the player
};
struct AssessedList {
    AssessedEntry entries[PenaltyList::kCapacity];
    int count = 0;
};
// Points at a local list of PENALTY_Assess and is null otherwise. NoteServer therefore does
// nothing for a penalty added outside an assessment, and the pointer must be cleared before that
// function returns.
AssessedList* s_assessed = nullptr;

constexpr std::int32_t kMinorSeconds = 120;
constexpr std::int32_t kMajorSeconds = 300;
constexpr std::int32_t kMisconductSeconds = 600;
// More than 27 hours, so it cannot run out within a match.
constexpr std::int32_t kGameMisconductSeconds = 99999;

// Gives the same class values as the list's severities: 2 for a minor, 8 for 300 seconds, 16 from
// 600 seconds up, and 0 for other lengths below that.
int ClassOf(bool isMinor, std::int32_t seconds) {
    if (isMinor)
        return 2;
    if (seconds == kMajorSeconds)
        return 8;
    return seconds < kMisconductSeconds ? 0 : 16;
}

// The first assessed entry of the player whose severity matches the class
// (2 or 4 for a minor) takes the server.
void NoteServer(int team, int player, bool minor, int server) {
    if (!s_assessed)
        return;
    for (int i = 0; i < s_assessed->count; ++i) {
        AssessedEntry& e = s_assessed->entries[i];
        const bool match = minor ? e.severity == 2 || e.severity == 4 : e.severity == 8;
        if (e.team == team && e.player == player && match) {
            e.server = static_cast<std::uint16_t>(server);
            return;
        }
    }
}

bool InInfractionList(int team, int player) {
    const PenaltyList& l = PENALTY_GetList();
    for (int i = 0; i < l.count && i < PenaltyList::kCapacity; ++i)
        if (l.records[i].team == team && l.records[i].player == player)
            return true;
    return false;
}

bool InPenaltyKillUnit(int team, int player) {
    for (int offset = 38; offset <= 45; ++offset)
        if (LINECHG_LineupByte(team, offset) == player)
            return true;
    return false;
}

// The teammate who serves a player's earlier penalties: the first with the
// lowest rating below 100 among those free to go; -1 nobody.
int ChooseServer(int team, int player) {
    const PenaltyBook& b = PENALTY_Book();
    int best = -1;
    std::int32_t bestRating = 100;
    for (int i = 0; i < 20; ++i) {
        // Leaves out the player himself, anyone with a penalty running or just called, goalies and
        // the penalty-kill unit, so the choice neither doubles a penalty nor weakens that unit.
        if (i == player || b.slot[team][i][0].active || SKATER_IsGoalie(team * 20 + i) ||
            InInfractionList(team, i) || InPenaltyKillUnit(team, i))
            continue;
        const std::int32_t r = LINECHG_AverageRating(SKATER_Get(team * 20 + i), 0);
        if (r < bestRating) {
            bestRating = r;
            best = i;
        }
    }
    return best;
}

void SendToBox(Skater* s) {
    if (!s)
        return;
    // A player with a role is ordered to the box; one without a role is simply taken off the ice.
    if (s->role)
        AI_OrderToPenaltyBox(s);
    else
        AI_TakeOffIce(s);
}

// A teammate takes over the player's penalties in slots 0..k-1.
void HandOverEarlier(int team, int player, int k) {
    const int server = ChooseServer(team, player);
    if (server < 0)
        return; // nobody qualifies: the penalties stay his own
    PenaltyBook& b = PENALTY_Book();
    Skater* t = SKATER_Get(team * 20 + server);
    SendToBox(t);
    if (t)
        t->servesPenalty = 1;
    // The slots are copied, not moved. The player still sits out the time before his new penalty
    // runs, but his copies no longer count; the server's copies carry the effect on strength. A
    // counting minor followed by a misconduct thus leaves the server with 120 seconds that count
    // and the player with 120 that do not, then 600. The queue number is copied too, so both
    // copies start together.
    for (int i = 0; i < k; ++i) {
        b.slot[team][server][i] = b.slot[team][player][i];
        b.slot[team][player][i].counts = 0;
        NoteServer(team, player, b.slot[team][player][i].minor != 0, server);
    }
}

// Slot 0 of a counting penalty waits when the team is at three skaters,
// else the team loses one.
void StartCounting(int team, PenaltySlot& first) {
    PenaltyBook& b = PENALTY_Book();
    // At three skaters the first waiting penalty gets queue 1 and the next gets 2; the strength is
    // not lowered for them.
    if (Allowed(team) <= 3)
        first.queue = ++b.stack[team];
    else
        PENALTY_DecSkatersAllowed(team);
}

// The team's count becomes its players with a penalty called, running or
// waiting.
void RecountRunning(int team) {
    const PenaltyBook& b = PENALTY_Book();
    std::uint8_t n = 0;
    // A player counts once, even when he has a running penalty and a newly called one.
    for (int i = 0; i < 20; ++i)
        if (b.slot[team][i][0].active || InInfractionList(team, i))
            ++n;
    PENALTY_GetList().teampenalties[team] = n;
}
} // namespace

int PENALTY_CallInfraction(const Skater* s, std::int32_t code, std::int32_t severity) {
    // Only handles 0 to 39 belong to players; handle 27 is entered as team 1, player 7. Anything
    // else gives -1 and leaves the list unchanged.
    if (!s || s->handle < 0 || s->handle >= 40)
        return -1;
    return PENALTY_GetList().Add(s->handle / 20, s->handle % 20, code, severity);
}

// Enters one penalty in the player's first free slot. A goalie's goes to PENALTY_AddGoaliePenalty,
// since a teammate has to serve it. Invalid teams or indexes are ignored, and so is a fifth
// penalty.
void PENALTY_Add(bool isMinor, std::int32_t seconds, int team, int index, bool counts,
                 std::int32_t code) {
    if (!IsTeam(team) || index < 0 || index >= 20)
        return;
    if (SKATER_IsGoalie(team * 20 + index)) {
        PENALTY_AddGoaliePenalty(SKATER_Get(team * 20 + index), isMinor, seconds, counts, code);
        return;
    }
    PenaltyBook& b = PENALTY_Book();
    PenaltySlot(&slots)[4] = b.slot[team][index];
    int k = 0;
    while (k < 4 && slots[k].active)
        ++k;
    if (k == 4)
        return; // four penalties already wait
    slots[k] = PenaltySlot{static_cast<std::uint8_t>(isMinor ? 1 : 0),
                           static_cast<std::uint8_t>(counts ? 1 : 0), 1, 0, seconds};
    // A counting penalty changes the strength or the queue here only when it lands in slot 0;
    // behind another one it just waits. A non-counting penalty behind a counting or queued one
    // hands the earlier ones to a teammate, so that they can end while the player stays away.
    if (k == 0 && counts)
        StartCounting(team, slots[0]);
    else if (k != 0 && !counts && (slots[k - 1].counts || slots[k - 1].queue > 0))
        HandOverEarlier(team, index, k);
}

void PENALTY_AddGoaliePenalty(Skater* goalie, bool isMinor, std::int32_t seconds, bool counts,
                              std::int32_t code) {
    if (!goalie || !IsTeam(goalie->team) || !goalie->ownLineup)
        return;
    const int team = goalie->team;
    Skater* t = goalie->ownLineup->onIceChain;
    // Takes the first skater on the ice who is no goalie and serves nothing. The guard ends the
    // walk after 40 links, so a chain that loops cannot hang it.
    for (int guard = 0; t && guard < 40; t = t->next, ++guard)
        if (!AI_IsGoalie(t) && t->servesPenalty == 0)
            break;
    // Tested again because the guard can stop the walk on a skater who does not qualify.
    if (!t || AI_IsGoalie(t) || t->servesPenalty != 0)
        return; // nobody of the chain can serve: logged but not timed
    t->servesPenalty = 1;
    goalie->servesPenalty = 0;
    const int index = t->handle % 20;
    PenaltyBook& b = PENALTY_Book();
    PenaltySlot(&slots)[4] = b.slot[team][index];
    int k = 0;
    while (k < 4 && slots[k].active)
        ++k;
    if (k == 4)
        return;
    slots[k] = PenaltySlot{static_cast<std::uint8_t>(isMinor ? 1 : 0),
                           static_cast<std::uint8_t>(counts ? 1 : 0), 1, 0, seconds};
    if (k == 0 && counts)
        StartCounting(team, slots[0]);
    NoteServer(team, goalie->handle % 20, isMinor, index);
    // Stored as handle + 1, so the 0 of a cleared book matches nobody.
    const std::uint8_t server = static_cast<std::uint8_t>(t->handle + 1);
    const std::uint8_t c = static_cast<std::uint8_t>(code);
    // No order goes out for the misconduct class, or when the last goalie penalty had the same
    // server and code.
    if (ClassOf(isMinor, seconds) != 16 && !(b.goalieServer == server && b.goalieCode == c))
        AI_OrderToPenaltyBox(t);
    b.goalieServer = server;
    b.goalieCode = c;
}

void PENALTY_Assess() {
    // The list stays untouched during a fight, so the calls are assessed by a later call.
    if (FIGHT_IsInProgress())
        return;
    PenaltyBook& b = PENALTY_Book();
    PenaltyList& list = b.infractions;
    b.allowedCopy[0] = static_cast<std::uint8_t>(Allowed(0));
    b.allowedCopy[1] = static_cast<std::uint8_t>(Allowed(1));
    b.released[0] = b.released[1] = 0;
    AssessedList assessed;
    s_assessed = &assessed;
    int minors[2] = {0, 0}, majors[2] = {0, 0};
    std::uint8_t misconducts[2][20] = {};
    const int count = list.count < PenaltyList::kCapacity ? list.count : PenaltyList::kCapacity;
    for (int i = 0; i < count; ++i) {
        const PenaltyRecord& r = list.records[i];
        // A record whose flags are 0 was cancelled by PENALTY_CancelMinor and is passed over.
        if (!IsTeam(r.team) || r.player >= 20 || r.flags == 0)
            continue;
        const int t = r.team;
        if (r.flags == 2 || r.flags == 4) {
            // Counted in units of one minor, so a double minor weighs 2 when the teams are
            // compared.
            minors[t] += r.flags == 4 ? 2 : 1;
            bool merged = false;
            for (int j = 0; j < assessed.count && !merged; ++j) {
                AssessedEntry& e = assessed.entries[j];
                // Two single minors of one player become one entry of severity 4 under the first
                // one's code. A third starts a new entry, because the first no longer has severity
                // 2.
                if (r.flags == 2 && e.team == t && e.player == r.player && e.severity == 2) {
                    e.severity = 4; // matching minors of one player: a double minor
                    merged = true;
                }
            }
            if (merged)
                continue;
        } else if (r.flags == 8) {
            ++majors[t];
        } else if (r.flags == 16) {
            ++misconducts[t][r.player];
        }
        // The 255 means the player serves it himself, until NoteServer enters a teammate.
        assessed.entries[assessed.count++] = {r.team, r.player, r.reason, r.flags, 255};
    }

    // Counting penalties tell the stronger team when they open an advantage.
    const auto enterCounting = [](bool minor, std::int32_t seconds, int team, int player,
                                  std::int32_t code) {
        const std::int32_t before = Allowed(team);
        PENALTY_Add(minor, seconds, team, player, true, code);
        // At three skaters the penalty only queues, the strength stays the same and nothing is
        // sent. Going from 5 against 5 to 4 against 5 sends the event for the other team; going
        // from 5 against 4 to 4 against 4 does not.
        if (Allowed(team) < before && Allowed(team) < Allowed(1 - team))
            ZRVBC_BroadcastEvent(EV_ADVANTAGE_CHANGE, 1 - team);
    };
    // Majors: the difference counts; the matching ones come later.
    bool entered[PenaltyList::kCapacity] = {};
    // With majors 2 to 1 for team 0 the difference is 1, so only its first major in list order
    // counts. Equal numbers pick team 1 with a difference of 0, and the loop below does nothing.
    const int majorTeam = majors[0] > majors[1] ? 0 : 1;
    int extraMajors = majors[majorTeam] - majors[1 - majorTeam];
    for (int j = 0; j < assessed.count && extraMajors > 0; ++j) {
        const AssessedEntry& e = assessed.entries[j];
        if (e.team == majorTeam && e.severity == 8) {
            enterCounting(false, kMajorSeconds, e.team, e.player, e.code);
            entered[j] = true;
            --extraMajors;
        }
    }
    // Minors: the difference counts, one minor each at full strength goes in
    // at once, the rest are coincidental.
    const int minorTeam = minors[0] > minors[1] ? 0 : 1;
    int extraMinors = minors[minorTeam] - minors[1 - minorTeam];
    // One minor each at five a side has no difference to enter, so this case is handled apart.
    // With referee type 1 both count and play goes to 4 against 4; otherwise neither changes the
    // strength.
    if (minors[0] == 1 && minors[1] == 1 && Allowed(0) == 5 && Allowed(1) == 5) {
        const bool counts = GAMEOPT_GetRefType() == 1;
        for (int j = 0; j < assessed.count; ++j) {
            const AssessedEntry& e = assessed.entries[j];
            if (e.severity == 2) {
                PENALTY_Add(true, kMinorSeconds, e.team, e.player, counts, e.code);
                entered[j] = true;
            }
        }
    }
    for (int j = 0; j < assessed.count && extraMinors > 0; ++j) {
        const AssessedEntry& e = assessed.entries[j];
        if (entered[j] || e.team != minorTeam || (e.severity != 2 && e.severity != 4))
            continue;
        for (int unit = 0; unit < (e.severity == 4 ? 2 : 1) && extraMinors > 0; ++unit) {
            enterCounting(true, kMinorSeconds, e.team, e.player, e.code);
            --extraMinors;
        }
        entered[j] = true;
    }
    // Minors not entered so far run without counting, so they leave the strength as it is; a
    // double minor takes two slots of 120 seconds.
    for (int j = 0; j < assessed.count; ++j) {
        const AssessedEntry& e = assessed.entries[j];
        if (entered[j] || (e.severity != 2 && e.severity != 4))
            continue;
        for (int unit = 0; unit < (e.severity == 4 ? 2 : 1); ++unit)
            PENALTY_Add(true, kMinorSeconds, e.team, e.player, false, e.code);
        entered[j] = true;
    }
    for (int j = 0; j < assessed.count; ++j) {
        const AssessedEntry& e = assessed.entries[j];
        if (!entered[j] && e.severity == 8)
            PENALTY_Add(false, kMajorSeconds, e.team, e.player, false, e.code);
    }
    // Added after the minors and majors, so a player's misconduct takes a slot behind them. That
    // order is what lets PENALTY_Add hand the earlier penalties to a teammate.
    for (int t = 0; t < 2; ++t)
        for (int p = 0; p < 20; ++p)
            for (int n = 0; n < misconducts[t][p]; ++n)
                PENALTY_Add(false, kMisconductSeconds, t, p, false, 0);
    // A second misconduct in one whistle is a game misconduct.
    for (int t = 0; t < 2; ++t)
        for (int p = 0; p < 20; ++p)
            if (misconducts[t][p] >= 2)
                PENALTY_Add(false, kGameMisconductSeconds, t, p, false, 0);

    // Players to the box or out of the game.
    int boxed = 0;
    for (int j = 0; j < assessed.count; ++j) {
        const AssessedEntry& e = assessed.entries[j];
        Skater* s = SKATER_Get(e.team * 20 + e.player);
        Skater* server = e.server < 20 ? SKATER_Get(e.team * 20 + e.server) : nullptr;
        // Penalties with these two codes still send the player off, but he is not noted in boxed
        // or outOfGame.
        const bool fight = e.code == 38 || e.code == 39;
        if (e.severity == 16) {
            Skater* out = server ? server : s;
            AI_OrderOutOfGame(out);
            if (out && !fight)
                b.outOfGame = static_cast<std::uint8_t>(out->handle + 1);
            continue;
        }
        // A goalie's penalty is served: he stays in his net.
        if (s && !AI_IsGoalie(s) && s->leaveState != 3) {
            AI_OrderToPenaltyBox(s);
            const auto mark = static_cast<std::uint8_t>(s->handle + 1);
            bool known = false;
            // Keeps the marks distinct: a player with two entries takes one of the four places,
            // and further players are not noted.
            for (int k = 0; k < boxed; ++k)
                known = known || b.boxed[k] == mark;
            if (!fight && !known && boxed < 4)
                b.boxed[boxed++] = mark;
        }
        if (server && server != s && !AI_IsGoalie(server) && server->leaveState != 2)
            AI_OrderToPenaltyBox(server);
    }

    // PENALTY_Tick refreshes allowedCopy before it tests for live play, so the copies take in the
    // new penalties even when no time is counted.
    PENALTY_Tick();
    const MatchState& m = MATCH();
    for (int j = 0; j < assessed.count; ++j) {
        const AssessedEntry& e = assessed.entries[j];
        const std::int32_t handle = e.team * 20 + e.player;
        PENALTY_LogAdd(handle, e.server < 20 ? e.team * 20 + e.server : -1, e.code, e.severity);
        // The coach keeps it in the match log the statistics screens show.
        MATCHLOG_AddPenalty(m.secondsleft, m.period, e.team, handle, e.code, e.severity);
    }
    AI_ReleaseServingPlayers();
    PENALTY_FlushLog();
    // The list it points to is a local of this function and dies on return.
    s_assessed = nullptr;
    // Emptied before the recount, which also counts players who are merely called; otherwise those
    // just assessed could be counted from the old calls.
    list.count = 0;
    std::memset(list.records, 0, sizeof list.records);
    RecountRunning(0);
    RecountRunning(1);
}

void PENALTY_CancelMinor(int scoringTeam) {
    if (!IsTeam(scoringTeam))
        return;
    const int team = 1 - scoringTeam;
    PenaltyList& l = PENALTY_GetList();
    for (int i = 0; i < l.count && i < PenaltyList::kCapacity; ++i) {
        PenaltyRecord& r = l.records[i];
        // Only a called single minor that is not yet timed qualifies; double minors and majors
        // stay. The first match ends the search, so one goal cancels one call at most.
        if (r.team != team || r.flags != 2)
            continue;
        // The record stays in the list, and its zero flags make PENALTY_Assess skip it.
        r.flags = 0;
        r.reason = 5;
        if (Skater* s = SKATER_Get(team * 20 + r.player))
            s->servesPenalty = 0;
        if (l.teampenalties[team] > 0)
            --l.teampenalties[team];
        return;
    }
}

std::int32_t PENALTY_GetInfractionCount(int team) {
    return IsTeam(team) ? PENALTY_GetList().teampenalties[team] : 0;
}

void PENALTY_ClearLists() {
    std::memset(&PENALTY_GetList(), 0, sizeof(PenaltyList));
}

void PENALTY_LogAdd(std::int32_t handle, std::int32_t server, std::int32_t code,
                    std::int32_t severity) {
    if (handle < 0 || handle >= 40)
        return;
    PenaltyLog& b = s_log;
    // The handle is stored plus one, which keeps 0 for an unused entry. Each player has one entry;
    // when ten are taken, a further player is dropped.
    const auto mark = static_cast<std::uint8_t>(handle + 1);
    int i = 0;
    while (i < b.logCount && b.log[i].handlePlus1 != mark)
        ++i;
    if (i == b.logCount) {
        if (b.logCount >= 10)
            return;
        ++b.logCount;
        b.log[i] = PenaltyLogEntry{};
        b.log[i].handlePlus1 = mark;
    } else if (severity < b.log[i].severity) {
        return; // the entry keeps the more severe penalty
    }
    // A later penalty of equal severity also gets here and replaces the code. The flag is 1 when
    // somebody else serves.
    b.log[i].flag = server >= 0 && server != handle ? 1 : 0;
    b.log[i].code = static_cast<std::uint8_t>(code);
    b.log[i].severity = static_cast<std::uint8_t>(severity);
}

namespace {
void SendLog(const PenaltyLogEntry* entries, int n) {
    PenaltyLogEvent e{};
    e.secondsLeft = MATCH().secondsleft;
    e.period = MATCH().period;
    // An event has room for five entries; those not filled stay zero.
    for (int i = 0; i < n && i < 5; ++i)
        e.entries[i] = entries[i];
    ZRVBC_DispatchPayload(EV_PENALTY_LOG, &e);
}
} // namespace

void PENALTY_LogDispatch(int index) {
    const PenaltyLog& b = s_log;
    if (index >= 0 && index < b.logCount && index < 10)
        SendLog(&b.log[index], 1);
}

void PENALTY_FlushLog() {
    PenaltyLog& b = s_log;
    const int n = b.logCount < 10 ? b.logCount : 10;
    // Seven entries go out as two events, with five and then two.
    for (int i = 0; i < n; i += 5)
        SendLog(&b.log[i], n - i < 5 ? n - i : 5);
    b.logCount = 0;
    std::memset(b.log, 0, sizeof b.log);
}

void PENALTY_Tick() {
    const MatchState& m = MATCH();
    PenaltyBook& b = PENALTY_Book();
    b.allowedCopy[0] = static_cast<std::uint8_t>(Allowed(0));
    b.allowedCopy[1] = static_cast<std::uint8_t>(Allowed(1));
    // Time runs only in live play on a tick where ticksleft is 0, so a slot loses one per second
    // of game clock. A shoot-out or a stopped clock freezes it.
    if (!GAME_IsPlayLive() || m.ticksleft != 0 || GAME_IsShootout() || m.clockstopped)
        return;
    b.firstReleased = 0;
    for (int team = 0; team < 2; ++team) {
        for (int i = 0; i < 20; ++i) {
            PenaltySlot(&slots)[4] = b.slot[team][i];
            PenaltySlot& p = slots[0];
            // Queued penalties keep their full time until AdvanceStack brings their number to 0.
            if (!p.active || p.queue != 0 || p.secondsLeft <= 0)
                continue;
            Skater* s = SKATER_Get(team * 20 + i);
            --p.secondsLeft;
            // A minor is reported through its last minute, from 59 down to 0; a counting major is
            // reported every second.
            if ((p.minor && p.secondsLeft < 60) || (p.counts && !p.minor))
                ZRVBC_BroadcastEvent(EV_PENALTY_SECOND, team * 20 + i, p.secondsLeft);
            // The door opens early only when the player really comes back, that is when neither a
            // further slot of his own nor a queued teammate's penalty takes over.
            if (p.secondsLeft == 3 && p.counts && !slots[1].active && b.stack[team] == 0) {
                DOOR_OpenForActor(s, 1);
                ZRVBC_BroadcastEvent(EV_BOX_DOOR_OPEN, team);
            }
            if (p.secondsLeft != 0)
                continue;
            // Tested before the strength is restored: at 4 against 5 the event is sent, while
            // after the return to 5 against 5 the gap would be gone.
            if (Allowed(1 - team) > Allowed(team))
                ZRVBC_BroadcastEvent(EV_ADVANTAGE_CHANGE, 1 - team);
            if (!p.counts) {
                if (slots[1].active)
                    ShiftDown(slots);
                else {
                    p = PenaltySlot{};
                    AI_ReturnFromBox(s);
                }
            } else if (slots[1].active) {
                // His next penalty follows at once and the team stays short, so the strength is
                // not touched.
                ShiftDown(slots);
            } else if (b.stack[team] > 0) {
                p = PenaltySlot{};
                // A waiting penalty takes over the short place. The player is therefore only
                // marked as released, and the team does not get its skater back.
                PENALTY_MarkServerReleased(s);
                AdvanceStack(team);
            } else {
                p = PenaltySlot{};
                // Nothing waits, so the team regains a skater. Only the first such player of this
                // second is noted, as handle + 1, with team 0 going first.
                PENALTY_IncSkatersAllowed(team);
                AI_ReturnFromBox(s);
                if (!b.firstReleased)
                    b.firstReleased = static_cast<std::uint8_t>(team * 20 + i + 1);
            }
        }
        RecountRunning(team);
    }
}

void PENALTY_EndAll() {
    PenaltyBook& b = PENALTY_Book();
    for (int team = 0; team < 2; ++team) {
        for (int i = 0; i < 20; ++i) {
            for (PenaltySlot& slot : b.slot[team][i])
                slot = PenaltySlot{};
            Skater* s = SKATER_Get(team * 20 + i);
            // Leaves alone anyone with leaveState 3 or place 4; the rest are released if they are
            // in the box, on their way there or serving.
            if (s && s->leaveState != 3 && s->place != 4 &&
                (s->place == 3 || s->leaveState == 2 || s->servesPenalty != 0))
                PENALTY_MarkServerReleased(s);
        }
        b.stack[team] = 0;
        // Ends because each call adds one below 5, and a missing coach already reads as 5.
        while (Allowed(team) < 5)
            PENALTY_IncSkatersAllowed(team);
    }
    AI_ReleaseServingPlayers();
}

void PENALTY_MarkServerReleased(Skater* s) {
    // 255 marks a skater as released, apart from 0 for not serving and 1 for serving.
    // PENALTY_Assess and PENALTY_EndAll call AI_ReleaseServingPlayers after such marks may have
    // been set.
    if (s)
        s->servesPenalty = 255;
}

void PENALTY_PowerPlayGoal(int scoringTeam) {
    if (!IsTeam(scoringTeam) || GAME_IsShootout() || MATCH().clockstopped)
        return;
    const int shortTeam = 1 - scoringTeam;
    // Without an advantage, or with option field 22 set, no running penalty ends; the goal can
    // only cancel a minor that was called and not yet assessed.
    if (Allowed(scoringTeam) <= Allowed(shortTeam) || GAMEOPT_Field(GAMEOPT_GetWord(), 22, 1)) {
        PENALTY_CancelMinor(scoringTeam);
        return;
    }
    PenaltyBook& b = PENALTY_Book();
    int minor = -1, major = -1;
    for (int i = 0; i < 20; ++i) {
        const PenaltySlot& p = b.slot[shortTeam][i][0];
        if (!p.active || p.queue != 0 || !p.counts)
            continue;
        // The minor with the least time left ends, so of two with 45 and 80 seconds the first
        // goes. On equal times the lower index wins.
        if (p.minor && (minor < 0 || p.secondsLeft < b.slot[shortTeam][minor][0].secondsLeft))
            minor = i;
        if (!p.minor && major < 0)
            major = i;
    }
    if (minor < 0) {
        // A major runs on after the goal and is only announced.
        if (major >= 0) {
            ZRVBC_BroadcastEvent(EV_MAJOR_CONTINUES, shortTeam * 20 + major);
            if (Allowed(shortTeam) < Allowed(scoringTeam))
                ZRVBC_BroadcastEvent(EV_ADVANTAGE_CHANGE, scoringTeam);
        }
        PENALTY_CancelMinor(scoringTeam);
        return;
    }
    PenaltySlot(&slots)[4] = b.slot[shortTeam][minor];
    Skater* s = SKATER_Get(shortTeam * 20 + minor);
    if (slots[1].active) {
        // The goal wipes out only the rest of slot 0. For a double minor with 30 seconds left in
        // its first half, the second half starts with its full 120, and the team stays short.
        ShiftDown(slots);
        ZRVBC_BroadcastEvent(EV_NEXT_PENALTY, shortTeam * 20 + minor);
        if (Allowed(scoringTeam) > Allowed(shortTeam))
            ZRVBC_BroadcastEvent(EV_ADVANTAGE_CHANGE, scoringTeam);
        PENALTY_CancelMinor(scoringTeam);
        return;
    }
    ZRVBC_BroadcastEvent(EV_ADVANTAGE_CHANGE, scoringTeam);
    slots[0] = PenaltySlot{};
    // As when time runs out, a queued penalty takes the freed place and the strength stays; only
    // without one does the team get a skater back.
    if (b.stack[shortTeam] > 0) {
        PENALTY_MarkServerReleased(s);
        AdvanceStack(shortTeam);
    } else {
        PENALTY_IncSkatersAllowed(shortTeam);
        AI_ReturnFromBox(s);
        ZRVBC_BroadcastEvent(EV_PENALTY_RETURN, shortTeam * 20 + minor);
    }
    RecountRunning(shortTeam);
}

std::int32_t AI_GetPowerPlayTimeLeft() {
    const std::int32_t a0 = Allowed(0), a1 = Allowed(1);
    if (a0 == a1)
        return 0;
    const int shortTeam = a0 < a1 ? 0 : 1;
    // A team short by the match switch has no penalty time to report.
    if (MATCHSW_IsShortHanded(shortTeam))
        return 0;
    const PenaltyBook& b = PENALTY_Book();
    std::int32_t shortest = -1, longest = -1, waitingSum = 0, lastQueue = 0, lastQueued = 0;
    int waiting = 0;
    for (const auto& slots : b.slot[shortTeam]) {
        if (!slots[0].active || !slots[0].counts)
            continue;
        std::int32_t total = slots[0].secondsLeft;
        // Adds the counting penalties that follow directly; the first one that does not count ends
        // the sum.
        for (int k = 1; k < 4 && slots[k].active && slots[k].counts; ++k)
            total += slots[k].secondsLeft;
        if (slots[0].queue == 0) {
            shortest = shortest < 0 || total < shortest ? total : shortest;
            longest = total > longest ? total : longest;
        } else {
            ++waiting;
            waitingSum += total;
            if (slots[0].queue > lastQueue) {
                lastQueue = slots[0].queue;
                lastQueued = total;
            }
        }
    }
    if (shortest < 0)
        return 0;
    const std::int32_t menShort = (a0 > a1 ? a0 - a1 : a1 - a0);
    // One short: the advantage lasts through the shortest running penalty and all those waiting
    // behind it.
    if (menShort == 1)
        return shortest + waitingSum;
    // Two short with nobody waiting: the two-man advantage ends with the shorter penalty.
    if (waiting == 0)
        return shortest;
    // One waiting: it replaces the shorter penalty, so the longer one ends the two-man advantage.
    // With 50 and 90 running and 120 waiting, the result is 90.
    if (waiting == 1)
        return longest;
    // With more waiting, the last in the queue is left out: 50 and 90 running with two waiting at
    // 120 give 50 + 240 - 120 = 170.
    return shortest + waitingSum - lastQueued;
}

std::int32_t AI_CountInPenaltyBox(int team) {
    std::int32_t n = 0;
    for (int i = 0; IsTeam(team) && i < 20; ++i)
        if (const Skater* s = SKATER_Get(team * 20 + i); s && s->place == 3)
            ++n;
    return n;
}

bool PENALTY_HasEnoughPlayers(int team) {
    std::int32_t n = 0;
    for (int i = 0; IsTeam(team) && i < 20; ++i)
        if (const Skater* s = SKATER_Get(team * 20 + i); s && s->place < 3)
            ++n;
    // At least 14 players with a place below 3 are needed; an invalid team counts none and gives
    // false.
    return n > 13;
}

void PENALTY_DecSkatersAllowed(int team) {
    Coach* c = COACH_Get(team);
    if (!c)
        return;
    if (c->skatersAllowed > 3) {
        --c->skatersAllowed;
        return;
    }
    // At three the first running penalty waits instead.
    AI_AdvancePenaltyQueue(team);
}
void PENALTY_DecBothSkatersAllowed() {
    PENALTY_DecSkatersAllowed(0);
    PENALTY_DecSkatersAllowed(1);
}
void PENALTY_IncSkatersAllowed(int team) {
    Coach* c = COACH_Get(team);
    // Capped at five, so an extra call cannot give a team more skaters than full strength.
    if (c && c->skatersAllowed < 5)
        ++c->skatersAllowed;
}

StateBlock PENALTY_LogState(int index) {
    return index == 0 ? StateBlock{&s_log, sizeof s_log} : StateBlock{};
}

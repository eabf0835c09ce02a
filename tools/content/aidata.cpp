#include "content/aidata.h"

#include "animtreewrite/animtreewrite.h"
#include "chkwrite/chkwrite.h"
#include "solverwrite/solverwrite.h"

#include <vector>

namespace content {

namespace {

// Player ids the data names (30 frames each). The reception animations hold
// their blade turned round the skater (the bank's reach poses), since the game
// places each by where the blade lies when it samples the pose.
constexpr int kOneTimerFirst = 85; // 85..93: each power class's (1..3) three 135 degrees apart
constexpr int kOneTimers = 9;
// 538..544: the blade 189.9 out, 22.5 degrees apart from straight ahead to
// the edges of octants 1 and 7, the power classes in turn
constexpr int kOneTimerAheadFirst = 538;
constexpr int kOneTimersAhead = 7;
constexpr int kPickupFirst = 45; // 45..52 standing, 53..60 moving, blades 45 degrees apart
constexpr int kReachTurns = 8;
constexpr int kFarPickupFirst = 61;   // 61..68 standing, the blade 125.5 out
constexpr int kNearPickupFirst = 554; // 554..557 standing, the blade 39.4 out, a quarter turn apart
constexpr int kNearPickups = 4;
constexpr int kAheadPickupFirst = 558; // 558..564 standing, the blade 189.9 out, 22.5 degrees apart
constexpr int kAheadPickups = 7;       // from straight ahead to the edges of octants 1 and 7
// 524..537 moving at 28 a frame, 22.5 degrees apart as the standing ones
// reaching ahead: 524..530 the blade 189.9 out, 531..537 237.9 out
constexpr int kMovingAheadFirst = 524;
constexpr int kMovingAheadPickups = 14;
constexpr int kCheckFirst = 282; // rows 0..30: 282..312
constexpr int kCheckRows = 31;
constexpr int kReactionFirst = 476; // class c, octant o: 476 + 8c + o
constexpr int kFallFirst = 413;     // second alternative by octant
constexpr int kStumbleFirst = 430;  // third alternative by class
constexpr int kDekes[4] = {69, 74, 79, 84};
// The computer's in-zone deke: it starts with one of these and enters move 33.
constexpr int kInZoneDekeStarts[4] = {98, 91, 93, 97};
constexpr int kInZoneDekeMove = 33;

struct Fit {
    const FramesOf& framesOf;
    std::string* error;
    // True when id has more than `frame` frames.
    bool Has(int id, int frame, const char* what) {
        const int n = framesOf(id);
        if (n > frame)
            return true;
        *error = std::string(what) + ": animation " + std::to_string(id) + " has " +
                 std::to_string(n) + " frames, frame " + std::to_string(frame) + " is used";
        return false;
    }
};

} // namespace

bool BuildAiData(const FramesOf& framesOf, Tree* tree, std::string* error) {
    Fit fit{framesOf, error};

    // One-timers: start at frame 2, the shot at 8 with its charge to 14, the
    // reception over at 9; three per power class, their blades held 135
    // degrees apart round the skater, so each class reaches every octant.
    // A skater the chase has stopped short of a loose puck ahead of him, who
    // would shoot it, one-times it from there: a ring reaching far ahead.
    std::vector<solverwrite::OneTimer> oneTimers;
    std::vector<int> oneTimerIds;
    for (int i = 0; i < kOneTimers + kOneTimersAhead; ++i) {
        const int id = i < kOneTimers ? kOneTimerFirst + i : kOneTimerAheadFirst + i - kOneTimers;
        if (!fit.Has(id, 14, "one-timer"))
            return false;
        oneTimers.push_back({id, 2, 8, 15, 1 + i % 3, 9, 0}); // power classes 1..3
        oneTimerIds.push_back(id);
    }
    // Every (puck now, target) pair takes every one-timer.
    std::vector<solverwrite::Assignment> oneTimerGrid;
    for (int now = 0; now < 8; ++now)
        for (int target = 0; target < 8; ++target)
            for (int id : oneTimerIds)
                oneTimerGrid.push_back({now, target, id});

    // Pickups: the blade (bone 4) meets the puck at frame 8. Each of the
    // eight standing and eight moving pickups holds the blade one octant round
    // from the last, and every row takes them all, so each predicted octant of
    // a row has a pickup whose blade lies that way.
    std::vector<solverwrite::Pickup> pickups;
    std::vector<solverwrite::Assignment> pickupGrid;
    for (int moving = 0; moving < 2; ++moving)
        for (int k = 0; k < kReachTurns; ++k) {
            const int id = kPickupFirst + kReachTurns * moving + k;
            if (!fit.Has(id, 8, "pickup"))
                return false;
            pickups.push_back({id, 4, 8, moving});
        }
    // A far ring of standing pickups, the stick swung out flat: a chaser
    // stops short of a loose puck ahead of him and takes it from there.
    for (int k = 0; k < kReachTurns; ++k) {
        const int id = kFarPickupFirst + k;
        if (!fit.Has(id, 8, "pickup"))
            return false;
        pickups.push_back({id, 4, 8, 0});
    }
    // The chase stops a skater once the puck lies ahead of him within 216,
    // and leaves one within his arrival radius where it is: standing pickups
    // reaching far ahead, and the blade drawn in for a puck at his skates.
    for (int k = 0; k < kNearPickups + kAheadPickups; ++k) {
        const int id =
            k < kNearPickups ? kNearPickupFirst + k : kAheadPickupFirst + k - kNearPickups;
        if (!fit.Has(id, 8, "pickup"))
            return false;
        pickups.push_back({id, 4, 8, 0});
    }
    // A skater in stride reaches far ahead for a puck crossing his path: the
    // moving ring above takes it only within a stick's length of his skates.
    for (int k = 0; k < kMovingAheadPickups; ++k) {
        const int id = kMovingAheadFirst + k;
        if (!fit.Has(id, 8, "pickup"))
            return false;
        pickups.push_back({id, 4, 8, 1});
    }
    for (int row = 1; row <= 8; ++row)
        for (const solverwrite::Pickup& p : pickups)
            pickupGrid.push_back({row, p[0], p[3]});

    // Check rows 0..30: contact between frames 6 and 10, a minimum speed
    // that grows with the row.
    std::vector<chkwrite::Row> rows;
    for (int r = 0; r < kCheckRows; ++r) {
        const int id = kCheckFirst + r;
        const int contact = 6 + r % 5;
        if (!fit.Has(id, contact, "check row"))
            return false;
        rows.push_back({0, id, contact, 4 + r % 8, r});
    }
    // A reaction for every class and octant.
    std::vector<chkwrite::Reaction> reactions;
    for (int c = 0; c < 6; ++c)
        for (int o = 0; o < 8; ++o) {
            const int ids[3] = {kReactionFirst + 8 * c + o, kFallFirst + o, kStumbleFirst + c};
            for (int id : ids)
                if (!fit.Has(id, 0, "reaction"))
                    return false;
            reactions.push_back({c, o, {{ids[0], 0, 0}, {ids[1], 0, 0}, {ids[2], 0, 0}}});
        }

    // The deke tree: each deke chains to the next within frames 4..12 from
    // frame 6 on; the last one shoots at frame 12, the third commits and is
    // followed by the last.
    animtreewrite::Tree dekes;
    for (int i = 0; i < 4; ++i)
        if (!fit.Has(kDekes[i], 13, "deke"))
            return false;
    for (int i = 0; i + 1 < 4; ++i)
        dekes.nodes.push_back({kDekes[i], 4, 12, 0, 0, 0, kDekes[i + 1], 0, 6});
    // The in-zone deke's move carries each of its starts on to the committing
    // third deke, whose link ends in the shot.
    for (int start : kInZoneDekeStarts) {
        if (!fit.Has(start, 24, "in-zone deke start"))
            return false;
        dekes.nodes.push_back({start, 6, 24, 0, kInZoneDekeMove, 0, kDekes[2], 0, 6});
    }
    dekes.links.push_back({kDekes[0], kDekes[1]});
    dekes.links.push_back({kDekes[2], kDekes[3]});
    dekes.records.push_back({kDekes[2], 0, 0, 0, 0, 0, 8, 21});
    dekes.records.push_back({kDekes[3], 0, 0, 0, 0, 1, 10, 1});
    bytewrite::Bytes deke;
    bytewrite::Append32(deke, 4);
    for (int id : kDekes) {
        bytewrite::Append32(deke, 0);
        bytewrite::Append32(deke, std::uint32_t(id));
    }
    const bytewrite::Bytes stream = animtreewrite::Write(dekes);
    deke.insert(deke.end(), stream.begin(), stream.end());

    (*tree)[kOneTimersFile] = solverwrite::OneTimers(oneTimers);
    (*tree)[kPickupsFile] = solverwrite::Pickups(pickups);
    (*tree)[kPickupGridFile] = solverwrite::Assignments(pickupGrid);
    (*tree)[kOneTimerGridFile] = solverwrite::Assignments(oneTimerGrid);
    (*tree)[kCheckRowsFile] = chkwrite::Rows(rows);
    (*tree)[kReactionsFile] = chkwrite::Reactions(reactions);
    (*tree)[kDekeTreeFile] = deke;
    return true;
}

} // namespace content

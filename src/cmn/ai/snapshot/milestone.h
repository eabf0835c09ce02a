// Whole-state snapshots ("milestones") of the match: taken when a stoppage
// delay ends and at the start of the match, restored at every face-off, and
// carried by the in-game save file (.GAM).
#pragma once

#include "cmn/ai/statevisitor.h"

#include <cstdint>
#include <memory>
#include <vector>

constexpr std::uint32_t MILESTONE_BUFFERSIZE = 22000;
constexpr std::int32_t MILESTONE_VALUE = 1; // the visitor value of every match snapshot
// The whole match state: the snapshot's fields and everything else the match
// carries from one tick to the next (the actors' control records, the
// reactions' counters and generator, the file-level state of the AI, the
// actors' play state and the figures' animation with their poses). A
// restore of it in live play (a replay's rewind, a lockstep resync) lets the
// match play on as if never interrupted; the per-tick hash covers it. The
// face-off restores and the in-game save keep to the snapshot's fields.
constexpr std::int32_t MILESTONE_WHOLE = FIELDVALUE_WHOLE;
constexpr std::uint32_t MILESTONE_WHOLESIZE = 1u << 19;

// The in-game save file: header, the match settings block, the snapshot
// buffer at its full capacity, the practice state and the storyteller's state.
constexpr std::uint32_t GAMEFILE_HEADER = 0;
constexpr std::uint32_t GAMEFILE_SETTINGS = 48;
constexpr std::uint32_t GAMEFILE_SNAPSHOT = 48 + 10164;
constexpr std::uint32_t GAMEFILE_PRACTICE = GAMEFILE_SNAPSHOT + MILESTONE_BUFFERSIZE;
constexpr std::uint32_t GAMEFILE_STORY = GAMEFILE_PRACTICE + 20;
constexpr std::uint32_t GAMEFILE_STORYSIZE = 602;
constexpr std::uint32_t GAMEFILE_SIZE = GAMEFILE_STORY + GAMEFILE_STORYSIZE;
static_assert(GAMEFILE_SIZE == 32834);
// After them a save appends the whole match state, so that a loaded save plays
// on exactly as the match it was saved from; a file without it (an older
// save) still loads, and plays on from its snapshot alone. The block's
// header, little-endian: the tag "WHOL", its version (16-bit), its kind
// (16-bit), the image's size and time (32-bit), and the 64-bit FNV-1a hash
// of the file's snapshot bytes followed by the image, which ties the image to
// that snapshot; then the image.
constexpr std::uint32_t GAMEFILE_WHOLE = GAMEFILE_SIZE;
constexpr std::uint32_t GAMEFILE_WHOLEHEADER = 24;
constexpr std::uint32_t GAMEFILE_WHOLETAG = 0x4C4F4857; // "WHOL"
constexpr std::uint16_t GAMEFILE_WHOLEVERSION = 1;
enum GameFileWhole : std::uint16_t {
    // The state as the face-off restore of the save's snapshot left it: the
    // loaded match's restore of that snapshot puts it back.
    GAMEFILE_WHOLE_RESTORED = 1,
    // The state when saved, before the snapshot's face-off came: the loaded
    // match takes it up at its first face-off and plays on to that one.
    GAMEFILE_WHOLE_SAVED = 2,
};

// What a record of the walk is to the restart, which puts back, as the
// match's first face-off had them, the records of the whole state only.
enum class WalkRole : std::uint8_t {
    Record,
    // No object: the records after it are the whole state's only (a face-off
    // restore and the in-game save leave them as they are).
    WholeStateBegins,
    // The match's own snapshots: a restart sets them itself.
    Snapshots,
};

// One kind of record in the snapshot walk: count objects, each reached by
// index (null: absent from this match, skipped), all described by one table.
// Adding a match record to every snapshot is one line in the walk list
// (milestonewalk.cpp).
struct SnapshotRecord {
    const char* name;
    int count;
    void* (*object)(int index);
    FieldTable table;
    // Objects that register their own tables (their class decides which)
    // describe themselves instead; the table is then empty.
    void (*describe)(void* object, CStateVisitor* visitor) = nullptr;
    // A file's own state: count blocks, each kept whole by the whole-state
    // walk only; object and table are then unused.
    StateBlock (*block)(int index) = nullptr;
    WalkRole role = WalkRole::Record;
};
// The marker that ends the snapshot's records in a walk.
constexpr SnapshotRecord MILESTONE_WholeStateBegins() {
    return {"(whole state)", 0, nullptr, {}, nullptr, nullptr, WalkRole::WholeStateBegins};
}
const SnapshotRecord* MILESTONE_Walk(int* count);
// The walk's records of the game timer's simulation time (the moment the
// snapshot was taken) and of the reactions' counters.
int MILESTONE_ClockRecord();
int MILESTONE_ReactionsRecord();
// Writes only the player's energy into the visitor's snapshot, at its place
// in the player's part; false without a snapshot of the records.
bool MILESTONE_VisitSkaterEnergy(const Skater* s, CStateVisitor* visitor);
// The walk's record of the match statistics ("GameDynamicStats").
constexpr int MILESTONE_STATS_RECORD = 1;

// Calls into the neighbours that a restore, its re-initialisation and the
// restart make, in the order they make them.
enum MilestoneCall : std::int32_t {
    MSC_REPLAY_REWIND, // arg: the snapshot time; replay buffers, director, data providers
    MSC_RESET_SCREENS, // in-game screens
    MSC_RESET_SCENE,
    MSC_RESET_DIRECTOR,
    MSC_SCENE_PERIOD_START,
    MSC_AI_PERIOD_BOOKKEEPING, // arg: periods played
    MSC_AI_SCENE_REINIT,
    MSC_AI_OBJECTS_REINIT, // the 47 AI objects and both team objects
    MSC_RULES_PARTIAL_RESET,
    MSC_RULES_ACTORS_REINIT, // the rules and the 41 actors
    MSC_CHOREOGRAPHY_RESET,
    MSC_AI_SCRATCH_CLEAR, // the 20-byte per-match AI scratch
    MSC_RULES_REINIT,
    MSC_CROWD_REINIT,
    MSC_PHYSICS_CLEARPAIRS,
    MSC_PLAYERANIM_FRAMEFLAG,
    MSC_STORY_RESET, // restart
    MSC_AI_RESETS,
    MSC_AUDIO_RESETS,
    MSC_STORY_PLAYSTART,
    MSC_ONLINE_SERVICE, // the online session's own snapshot step
};

struct Skater;

class CMilestone {
public:
    // The one instance; Create replaces an existing one. It walks the
    // match's records (MILESTONE_Walk) unless given a walk of its own, which
    // serves the walk's own mechanics (the in-game save reads the match's).
    static CMilestone* Create();
    static CMilestone* Create(const SnapshotRecord* walk, int count);
    static void Destroy();
    static CMilestone* Get();

    void Take();
    void RestoreLatest();
    void RestoreFirst();
    void Restore(CStateVisitor* visitor);
    // The whole match state (a visitor of value MILESTONE_WHOLE, its time
    // the game timer's) and its restore in live play: nothing is re-set-up,
    // no stoppage is called; the next tick goes on from the saved one.
    void SaveWhole(CStateVisitor* visitor);
    void RestoreInPlay(CStateVisitor* visitor);
    void Reinit();
    void VisitAll(CStateVisitor* visitor);
    // False while the match was resumed from an in-game save.
    bool RestartMatch();
    // Writes an in-game save with the given story block, or without one
    // with the storyteller's own (MATCH_Story).
    bool SaveGame(const char* path, const std::uint8_t* story = nullptr);
    // Reads an in-game save: the settings block, the snapshot (as the current
    // one, restored at the next face-off), the practice state, and the
    // storyteller's 602 bytes into story when given, else to the storyteller
    // (MATCH_Story). A file that is not whole and sound is refused, nothing
    // changed.
    // A file with the whole state appended (GAMEFILE_WHOLE) is taken up as it
    // says; one without it loads as the snapshot alone.
    bool LoadGame(const char* path, std::uint8_t* story = nullptr);
    // A loaded save's state when saved (GAMEFILE_WHOLE_SAVED), taken up in
    // live play when the loaded match's first face-off asks for its restore;
    // false when none waits.
    bool TakeUpLoaded();

    CStateVisitor* Current() { return m_current.get(); }
    CStateVisitor* Previous() { return m_previous.get(); }
    CStateVisitor* First() { return m_first.get(); }
    std::int32_t SnapshotTime() const { return m_current->Time(); }
    std::int32_t RestoreCount() const { return m_restores; }
    bool FirstTaken() const { return m_firsttaken; }
    bool Present() const { return m_present; }
    bool Swapped() const { return m_swapped; }
    // The match's own snapshots and requests as one block of the whole
    // state: the latest and the previous snapshot (the face-offs restore
    // them), their counts and flags, the take and restore requests.
    void DescribeSlots(CStateVisitor* visitor);
    // The records this instance walks.
    const SnapshotRecord* Walk(int* count) const;
    // The registration of walk record `record`, object `index`.
    FieldTableReg* Registration(int record, int index);

private:
    CMilestone(const SnapshotRecord* walk, int count);
    void Save(CStateVisitor* visitor);
    // The records of the whole state beyond the snapshot's, but for the
    // snapshots themselves.
    void VisitBeyondSnapshot(CStateVisitor* visitor);
    void VisitRecord(int record, CStateVisitor* visitor);
    // The whole state as the face-off restore of the current snapshot left
    // it, kept for a save.
    void KeepRestored();
    // The whole-state block of a save file after its first size bytes: a
    // fault text, or null with the image and its kind.
    const char* ReadWholeBlock(const std::vector<std::uint8_t>& file,
                               std::unique_ptr<CStateVisitor>* image, std::uint16_t* kind);

    const SnapshotRecord* m_walk;
    int m_count;
    std::unique_ptr<CStateVisitor> m_current, m_previous, m_first;
    // Those records as the match's first restore (at its first face-off)
    // left them: a restart starts from them, as the first match did. None
    // before that restore.
    std::unique_ptr<CStateVisitor> m_start;
    bool m_restarting = false; // the next restore is the restart's
    int m_beyond = 0;          // the walk's first record of the whole state only
    std::int32_t m_restores = 0;
    bool m_firsttaken = false;
    bool m_present = false;
    bool m_swapped = false;
    std::vector<std::vector<FieldTableReg>> m_regs; // per walk record, per object
    // The whole state after the current snapshot's latest face-off restore;
    // m_restoredValid false from its take until that restore.
    std::unique_ptr<CStateVisitor> m_restored;
    bool m_restoredValid = false;
    // A loaded save's whole state, taken up at the next face-off restore as
    // its kind says; none when the save had none.
    std::unique_ptr<CStateVisitor> m_loaded;
    std::uint16_t m_loadedKind = 0;
};

// The milestone requests of the AI: a take flag and a restore state (1 the
// latest snapshot, 5 the start-of-match one, 2 and 3 waiting states).
void AI_RequestMilestone();
bool MILESTONE_IsRestoreRequested();
void MILESTONE_RequestRestore();
void MILESTONE_SetRequestState(std::int32_t state);
std::int32_t MILESTONE_GetRequestState();
bool MILESTONE_IsTakeRequested();
void MILESTONE_ClearRequests();
// Before every tick: serves the requests.
void MILESTONE_HandleRequests();

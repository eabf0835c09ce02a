/*
 * Takes snapshots of the match, restores them to a face-off, restarts the match from the first
 * one, and writes and reads save files. One walk over a list of records serves saving, loading and
 * checking, and the visitor's mode decides which way the bytes go. Other code posts requests in
 * two static variables, which MILESTONE_HandleRequests serves in a fixed order. CMilestone keeps
 * the current, previous and first snapshots, and wider whole-state images for what a snapshot
 * leaves out. Loading a file replaces the settings at once, but play changes only at a later
 * restore request.
 */
#include "cmn/ai/snapshot/milestone.h"
#include "cmn/ai/match/matchworld.h"
#include "cmn/ai/snapshot/handlekinds.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/match/evreact.h"
#include "cmn/ai/match/faceoff.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/gamestate.h"
#include "cmn/ai/match/matchend.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/online.h"
#include "cmn/ai/presentation.h"
#include "cmn/ai/snapshot/restore.h"
#include "cmn/ai/team/offence/offcoach.h"
#include "cmn/ai/tutorial/lessonmgr.h"
#include "cmn/ai/tutorial/streamhold.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/render_zqgl/skeleton/zrvskel.h"
#include "cmn/shell/gametimer.h"
#include "cmn/shell/savegame.h"
#include "lib/anim/player_request.h"
#include "lib/platform/core/lebytes.h"
#include "lib/platform/core/print.h"
#include "lib/platform/files/file.h"
#include "lib/platform/files/osfile.h"

#include <cstring>
#include <type_traits>
#include <utility>

namespace {

constexpr int kPriority = 100;

std::unique_ptr<CMilestone> s_milestone;

std::uint8_t s_takerequest = 0;
// 0 means nothing is asked, 1 asks for the latest snapshot and 5 for the first. States 2 and 3
// move on by one at each call of MILESTONE_HandleRequests and come to rest at 4.
std::int32_t s_requeststate = 0;

// The restore's and the restart's calls: the AI's directly, the online
// session's through its interface, the rest are presentation's cues.
void Call(MilestoneCall what, std::int32_t arg = 0) {
    switch (what) {
    case MSC_AI_PERIOD_BOOKKEEPING:
        AI_PeriodBookkeeping(arg);
        break;
    case MSC_AI_SCENE_REINIT:
        AI_ReinitScene();
        break;
    case MSC_AI_OBJECTS_REINIT:
        AI_ReinitObjects();
        break;
    case MSC_RULES_PARTIAL_RESET:
        AI_RulesPartialReset();
        break;
    case MSC_RULES_ACTORS_REINIT:
        AI_ReinitRulesActors();
        break;
    case MSC_CHOREOGRAPHY_RESET:
        AI_ResetChoreography();
        break;
    case MSC_AI_SCRATCH_CLEAR:
        AI_ClearScratch();
        break;
    case MSC_RULES_REINIT:
        AI_ReinitRules();
        break;
    case MSC_PHYSICS_CLEARPAIRS:
        AI_ClearPhysicsPairs();
        break;
    case MSC_PLAYERANIM_FRAMEFLAG:
        AI_SetPlayerAnimFrameFlag();
        PLAYERANIM_SetFrameFlag(true);
        break;
    case MSC_AI_RESETS:
        AI_ResetStateMachines();
        AI_ResetTacticians();
        // A restart may come in the middle of a move: the links, locks and
        // animation events of what the actors were doing are in no snapshot,
        // and the restarted match starts from them cleared, as the first did.
        AI_ResetControlRecords();
        break;
    case MSC_ONLINE_SERVICE:
        MATCH_Online().ServiceSession();
        break;
    default:
        // A call without a case above is posted as a cue, so a new one meant for the AI needs its
        // own case or it will only reach presentation.
        CUE_Post(CueSnapshot{what, arg});
        break;
    }
}

bool ClockAtZero() {
    return MATCH().secondsleft == 0 && MATCH().ticksleft == 0;
}

// The practice state goes into the save's 20 bytes as it lies.
static_assert(std::is_trivially_copyable_v<CPracticeState>);
static_assert(sizeof(CPracticeState) <= 20);

// Puts a zero in the last byte of each text, since texts read from a file may fill their arrays to
// the end. A text that already ends earlier is unchanged.
void TerminateTexts(GameData& g) {
    for (GameTeamRecord& t : g.team) {
        t.text0[sizeof t.text0 - 1] = 0;
        t.text1[sizeof t.text1 - 1] = 0;
        t.text2[sizeof t.text2 - 1] = 0;
        t.text3[sizeof t.text3 - 1] = 0;
        for (GamePlayerRecord& p : t.players) {
            p.text0[sizeof p.text0 - 1] = 0;
            p.text1[sizeof p.text1 - 1] = 0;
        }
    }
    g.saveText[sizeof g.saveText - 1] = 0;
    g.matchText0[sizeof g.matchText0 - 1] = 0;
    g.matchText1[sizeof g.matchText1 - 1] = 0;
}

// A snapshot's time is a game-timer time; no match plays 30 hours (2^30
// units), and the clock must not overflow as it advances from there.
constexpr std::int32_t kLatestTime = 1 << 30;

// The one field of a record that has one, as a snapshot holds it.
template <typename T>
bool ReadOneField(const FieldTableReg* reg, const CStateVisitor& snapshot, T* out) {
    static_assert(std::is_trivially_copyable_v<T>);
    // Fails on a null registration, on a record with more or fewer fields than one, and when the
    // snapshot cannot supply the field.
    return reg && reg->full.size() == 1 &&
           snapshot.ReadField(reg, reg->full[0].offset, out, std::uint32_t(sizeof(T)));
}

// A save: the 32834 bytes of the layout, then, when it carries one, the
// whole-state block.
bool ReadWhole(const char* path, std::vector<std::uint8_t>& out) {
    std::int32_t file = -1;
    if (!FILE_open(path, OSFILE_SEQUENTIAL, kPriority, &file))
        return false;
    const std::uint32_t size = FILE_handlesize(file, kPriority);
    // The size is settled before memory is set aside for it. Either the file is exactly the fixed
    // layout, or it has a whole-state header, at least one byte of image and no more than
    // MILESTONE_WHOLESIZE.
    bool ok = size == GAMEFILE_SIZE ||
              (size > GAMEFILE_WHOLE + GAMEFILE_WHOLEHEADER &&
               size <= GAMEFILE_WHOLE + GAMEFILE_WHOLEHEADER + MILESTONE_WHOLESIZE);
    if (ok) {
        out.resize(size);
        ok = FILE_read(file, 0, out.data(), size, kPriority) == size;
    }
    FILE_close(file, kPriority);
    return ok;
}

// 64-bit FNV-1a, continued from h.
std::uint64_t Fnv1a(std::uint64_t h, const std::uint8_t* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}
std::uint64_t WholeBlockHash(const std::uint8_t* snapshot, const std::uint8_t* image,
                             std::uint32_t size) {
    // The second hash starts from the result of the first, so the value covers snapshot and image
    // as one run of bytes. An image paired with another file's snapshot then gives a different
    // hash.
    return Fnv1a(Fnv1a(14695981039346656037ull, snapshot, MILESTONE_BUFFERSIZE), image, size);
}

} // namespace

// Registers the fields of each object of each record once, so that later walks only look the
// registrations up. A null walk counts as having no records.
CMilestone::CMilestone(const SnapshotRecord* walk, int count)
    : m_walk(walk), m_count(walk ? count : 0),
      m_current(std::make_unique<CStateVisitor>(MILESTONE_BUFFERSIZE, MILESTONE_VALUE)),
      m_previous(std::make_unique<CStateVisitor>(MILESTONE_BUFFERSIZE, MILESTONE_VALUE)),
      m_first(std::make_unique<CStateVisitor>(MILESTONE_BUFFERSIZE, MILESTONE_VALUE)) {
    FIELDTABLE_InstallHandleKinds();
    m_regs.resize(std::size_t(m_count));
    // Stays at the end of the walk if no record marks where the whole state begins, which leaves
    // VisitBeyondSnapshot nothing to visit. Otherwise it is the record after the first such mark.
    m_beyond = m_count;
    for (int r = 0; r < m_count; ++r) {
        if (m_beyond == m_count && m_walk[r].role == WalkRole::WholeStateBegins)
            m_beyond = r + 1;
        // Sized in full before any registration is made, so the addresses handed out by
        // Registration do not move afterwards.
        m_regs[std::size_t(r)].resize(std::size_t(m_walk[r].count));
        for (int i = 0; i < m_walk[r].count; ++i) {
            FieldTableReg& reg = m_regs[std::size_t(r)][std::size_t(i)];
            if (m_walk[r].block) {
                // A block has no field table, so it is described as a single field of raw bytes
                // covering it from offset 0.
                const FieldDesc whole{FIELD_BLOCK, FIELD_WHOLE_ONLY, 0, m_walk[r].block(i).size};
                FIELDTABLE_Register(&reg, &whole, 1);
            } else {
                FIELDTABLE_Register(&reg, m_walk[r].table.entries, m_walk[r].table.count);
            }
        }
    }
}

CMilestone* CMilestone::Create() {
    int count = 0;
    const SnapshotRecord* walk = MILESTONE_Walk(&count);
    return Create(walk, count);
}

CMilestone* CMilestone::Create(const SnapshotRecord* walk, int count) {
    // The new object is built before the old one is deleted, and pointers from an earlier Get are
    // invalid afterwards.
    s_milestone.reset(new CMilestone(walk, count));
    return s_milestone.get();
}

const SnapshotRecord* CMilestone::Walk(int* count) const {
    if (count)
        *count = m_count;
    return m_walk;
}

void CMilestone::Destroy() {
    s_milestone.reset();
}

CMilestone* CMilestone::Get() {
    return s_milestone.get();
}

FieldTableReg* CMilestone::Registration(int record, int index) {
    // Returns null for a record or index out of range, which ReadOneField turns into a failed
    // read.
    if (record < 0 || std::size_t(record) >= m_regs.size() || index < 0 ||
        std::size_t(index) >= m_regs[std::size_t(record)].size())
        return nullptr;
    return &m_regs[std::size_t(record)][std::size_t(index)];
}

void CMilestone::VisitAll(CStateVisitor* visitor) {
    for (int r = 0; r < m_count; ++r)
        VisitRecord(r, visitor);
}

// Visits only what a plain snapshot leaves out. The record of the snapshots themselves is skipped,
// so that loading the start state cannot bring old snapshots back over the current ones.
void CMilestone::VisitBeyondSnapshot(CStateVisitor* visitor) {
    for (int r = m_beyond; r < m_count; ++r)
        if (m_walk[r].role != WalkRole::Snapshots)
            VisitRecord(r, visitor);
}

void CMilestone::VisitRecord(int r, CStateVisitor* visitor) {
    const SnapshotRecord& record = m_walk[r];
    for (int i = 0; i < record.count; ++i) {
        // A record with its own describe function does its own walking, and an object that is null
        // is left out. Other records are visited through the registration made in the constructor.
        if (record.describe) {
            if (void* object = record.object(i))
                record.describe(object, visitor);
            continue;
        }
        visitor->PushObject(record.name, record.block ? record.block(i).data : record.object(i));
        visitor->Visit(Registration(r, i));
        visitor->PopObject();
    }
}

namespace {
// Copied as raw bytes to the front of the slots image: four 32-bit words and four bytes, 20 in all
// with no padding. ReadWholeBlock uses this size to find the snapshots behind it, so a change here
// changes the save format.
struct SlotWords {
    std::int32_t restores, requestState, currentTime, previousTime;
    std::uint8_t takeRequest, firstTaken, present, swapped;
};
} // namespace

// Makes the snapshots, their times and the pending requests part of the whole state. The image
// holds the words first, then the current buffer, then the previous one.
void CMilestone::DescribeSlots(CStateVisitor* visitor) {
    constexpr std::uint32_t kSlots = MILESTONE_BUFFERSIZE;
    static std::vector<std::uint8_t> image(sizeof(SlotWords) + 2 * kSlots);
    static FieldTableReg reg;
    if (reg.full.empty()) {
        const FieldDesc whole{FIELD_BLOCK, FIELD_WHOLE_ONLY, 0, std::uint32_t(image.size())};
        FIELDTABLE_Register(&reg, &whole, 1);
    }
    std::uint8_t* current = image.data() + sizeof(SlotWords);
    std::uint8_t* previous = current + kSlots;
    if (visitor->Mode() == CStateVisitor::SAVE) {
        const SlotWords w{m_restores,    s_requeststate, m_current->Time(), m_previous->Time(),
                          s_takerequest, m_firsttaken,   m_present,         m_swapped};
        std::memcpy(image.data(), &w, sizeof w);
        std::memcpy(current, m_current->Buffer(), kSlots);
        std::memcpy(previous, m_previous->Buffer(), kSlots);
    }
    visitor->PushObject("MilestoneSlots", image.data());
    visitor->Visit(&reg);
    visitor->PopObject();
    // Saving is finished at this point, and a check or an overflowed load must not touch the live
    // slots.
    if (visitor->Mode() != CStateVisitor::LOAD || visitor->Overflowed())
        return;
    SlotWords w;
    std::memcpy(&w, image.data(), sizeof w);
    m_restores = w.restores;
    s_requeststate = w.requestState;
    s_takerequest = w.takeRequest;
    m_firsttaken = w.firstTaken != 0;
    m_present = w.present != 0;
    m_swapped = w.swapped != 0;
    // The bytes go into the existing buffers. The visitor doing this load has a buffer of its own,
    // so it does not overwrite what it is reading.
    std::memcpy(m_current->Buffer(), current, kSlots);
    std::memcpy(m_previous->Buffer(), previous, kSlots);
    m_current->SetTime(w.currentTime);
    m_previous->SetTime(w.previousTime);
}

void CMilestone::Save(CStateVisitor* visitor) {
    visitor->Begin(CStateVisitor::SAVE);
    VisitAll(visitor);
}

// Writes a new current snapshot and keeps the one that was current as the previous. The very first
// take is also stored separately, for restarts.
void CMilestone::Take() {
    // Swapping the pointers makes the older buffer the one overwritten next. On the first take
    // there is nothing worth keeping, so m_swapped stays false and RestoreLatest has nothing to
    // fall back on.
    if (m_previous && m_present) {
        std::swap(m_current, m_previous);
        m_swapped = true;
    }
    // Each snapshot keeps its own time, so that whichever is restored sets the
    // clocks and the replays to the moment it was taken.
    const std::int32_t now = g_ZRVTimer.m_sim.GetRaw();
    Save(m_current.get());
    m_current->SetTime(now);
    // The whole-state image belongs to a restore of the snapshot just replaced. Any code that
    // changes m_current has to clear this flag, or SaveGame would pair the image with the wrong
    // snapshot.
    m_restoredValid = false;
    if (!m_firsttaken) {
        m_firsttaken = true;
        Save(m_first.get());
        m_first->SetTime(now);
    }
    m_restores = 0;
    m_present = true;
}

// The count is tested before it goes up: the first six restores after a take see 0 to 5 and use
// the current snapshot, and the seventh sees 6 and swaps.
void CMilestone::RestoreLatest() {
    // An empty buffer would wipe the match.
    if (!m_present) {
        PRINT(PRINT_ALERT, "CMilestone::RestoreLatest - no snapshot taken\n");
        return;
    }
    // A snapshot restored more than five times in a row gives way to the one
    // before it; from then on the two alternate until the next take.
    if (m_restores++ > 5 && m_swapped)
        std::swap(m_current, m_previous);
    // The face-off is set up from the snapshot first; a loaded image of the restored kind is laid
    // over the result afterwards, so that Restore cannot undo it.
    Restore(m_current.get());
    // A loaded save's state as the saved match's restore of this snapshot
    // left it: the rest of what the match carries (the actors' play, roles,
    // machines, animation, the files' own state) is then the saved match's.
    if (m_loaded && m_loadedKind == GAMEFILE_WHOLE_RESTORED)
        RestoreInPlay(m_loaded.get());
    m_loaded.reset();
    KeepRestored();
}

// Records the whole match directly after a restore, for SaveGame to write. If the image does not
// fit it is marked invalid, and a save then records the state of its own moment.
void CMilestone::KeepRestored() {
    if (!m_restored)
        m_restored = std::make_unique<CStateVisitor>(MILESTONE_WHOLESIZE, MILESTONE_WHOLE);
    SaveWhole(m_restored.get());
    m_restoredValid = !m_restored->Overflowed();
}

// Uses a loaded image that was saved before its face-off came. An image of the other kind stays
// for RestoreLatest. Either way an image is used once and then dropped.
bool CMilestone::TakeUpLoaded() {
    if (!m_loaded || m_loadedKind != GAMEFILE_WHOLE_SAVED)
        return false;
    RestoreInPlay(m_loaded.get());
    m_loaded.reset();
    return true;
}

// Leaves m_current and the restore count alone, so later requests for the latest snapshot are not
// affected.
void CMilestone::RestoreFirst() {
    if (!m_firsttaken) {
        PRINT(PRINT_ALERT, "CMilestone::RestoreFirst - no snapshot taken\n");
        return;
    }
    m_restoredValid = false;
    Restore(m_first.get());
}

void CMilestone::Restore(CStateVisitor* visitor) {
    // The replay and the timer are moved to the snapshot's moment before its fields are loaded.
    Call(MSC_REPLAY_REWIND, visitor->Time());
    g_ZRVTimer.SetSimTime(visitor->Time());
    visitor->Begin(CStateVisitor::LOAD);
    VisitAll(visitor);
    // What no snapshot holds (the actors' play, roles, machines, animation,
    // the files' own state...) is taken as the match's first face-off had
    // it, and a restart's restore puts it back: the restarted match then
    // plays as the first did, however far the abandoned one had gone.
    if (m_restarting && m_start) {
        // Loads the same records that were saved into m_start, in the same order. That start state
        // is captured by the first restore after a take, and not in a match that came from a file.
        m_start->Begin(CStateVisitor::LOAD);
        VisitBeyondSnapshot(m_start.get());
    } else if (!m_start && m_firsttaken && g_GameData.savedGameMode != 1) {
        m_start = std::make_unique<CStateVisitor>(MILESTONE_WHOLESIZE, MILESTONE_WHOLE);
        m_start->Begin(CStateVisitor::SAVE);
        VisitBeyondSnapshot(m_start.get());
    }
    // The flag covers one restore only; later ones in the restarted match leave the other state as
    // it is.
    m_restarting = false;
    // Cached poses and playing animations belong to the abandoned timeline.
    FEACTOR_ResetPoses();
    PLAYERANIM_FlushAll();
    MatchState& m = MATCH();
    // This reads the stoppage as the snapshot has just loaded it. A snapshot taken during play
    // still has to lead to a face-off.
    if (!m.stoppage)
        GAMEFLOW_OnStoppage(1);
    Call(MSC_RESET_SCREENS);
    Call(MSC_RESET_SCENE);
    Call(MSC_RESET_DIRECTOR);
    // A snapshot taken with the clock run out leads into what follows the period. A result of 2
    // starts the shootout, another non-zero result starts a period, and 0 changes nothing.
    const int periodend = ClockAtZero() && m.period >= 0 ? GAMEFLOW_CheckPeriodEnd(0) : 0;
    if (periodend == 2) {
        g_GameData.shootout = 1;
        m.shootoutstarted = 1;
        m.clockstopped = 1;
        m.period = 255;
        m.periodsplayed = 255;
        // With one second on the clock ClockAtZero is false, so the end of the period is not found
        // again from these values.
        m.secondsleft = 1;
        m.attempts = 0;
        m.shootingside = 0;
        SHOOTOUT_SetupAttempt(0);
    } else if (periodend != 0) {
        AI_StartPeriod();
        Call(MSC_SCENE_PERIOD_START);
        Call(MSC_AI_PERIOD_BOOKKEEPING, m.periodsplayed);
    } else if (GAME_IsShootout()) {
        // A shootout already under way is set up again at the attempt it had reached.
        SHOOTOUT_SetupAttempt(m.attempts);
    }
    Reinit();
}

void CMilestone::SaveWhole(CStateVisitor* visitor) {
    Save(visitor);
    // The time is kept beside the buffer, and RestoreInPlay sets the timer from it.
    visitor->SetTime(g_ZRVTimer.m_sim.GetRaw());
}

// Loads the state exactly as it was, with no face-off, period start or reinitialisation, unlike
// Restore. It suits only images that hold the whole state.
void CMilestone::RestoreInPlay(CStateVisitor* visitor) {
    g_ZRVTimer.SetSimTime(visitor->Time());
    visitor->Begin(CStateVisitor::LOAD);
    VisitAll(visitor);
}

// Rebuilds what depends on the loaded fields: scene and objects first, then the rules and the
// face-off, and presentation last.
void CMilestone::Reinit() {
    const MatchState& m = MATCH();
    Call(MSC_AI_SCENE_REINIT);
    Call(MSC_AI_OBJECTS_REINIT);
    Call(MSC_RULES_PARTIAL_RESET);
    GAMEFLOW_ForceFaceoffState();
    Call(MSC_RULES_ACTORS_REINIT);
    Call(MSC_CHOREOGRAPHY_RESET);
    Call(MSC_AI_SCRATCH_CLEAR);
    if (m.clockstopped && !GAME_IsShootout())
        AI_PenaltyShotSetup();
    for (int side = 0; side < 2; ++side) {
        std::uint8_t* goalies = g_GameData.team[side].goalies;
        const std::int32_t net = COACH_GoalieInNetHandle(COACH_Get(side));
        // The first entry must name the goalie in net. Handles run on from side to side, so side 1
        // adds AI_SKATERS_PER_TEAM to its entry before comparing. A negative handle leaves the
        // order alone.
        if (net >= 0 && net != side * AI_SKATERS_PER_TEAM + goalies[0])
            std::swap(goalies[0], goalies[1]);
    }
    FACEOFF_Setup(true); // the snapshot holds the spot
    Call(MSC_RULES_REINIT);
    Call(MSC_CROWD_REINIT);
    Call(MSC_PHYSICS_CLEARPAIRS);
    Call(MSC_PLAYERANIM_FRAMEFLAG);
}

// Prepares the restart but restores nothing itself: it makes the first snapshot the current one
// and sets m_restarting, which the next Restore acts on. A match loaded from a file is refused.
bool CMilestone::RestartMatch() {
    if (g_GameData.savedGameMode == 1)
        return false;
    *m_current = *m_first;
    m_restoredValid = false;
    m_restarting = true;
    // The previous snapshot does not come before the start of the match.
    *m_previous = CStateVisitor(MILESTONE_BUFFERSIZE, MILESTONE_VALUE);
    // Keeps RestoreLatest from ever swapping to the emptied previous snapshot; the next take sets
    // it again.
    m_swapped = false;
    m_restores = 0;
    // Statistics, stars and the log are wiped by hand here, before the restore that follows.
    std::memset(g_GameData.teamStats, 0, sizeof g_GameData.teamStats);
    std::memset(g_GameData.playerStats, 0, sizeof g_GameData.playerStats);
    std::memset(g_GameData.stars, 0, 4); // the stars and the byte after them
    g_GameData.logCount = 0;
    std::memset(g_GameData.log, 0, sizeof g_GameData.log);
    Call(MSC_RESET_SCENE);
    for (std::uint32_t& word : g_GameData.sideSettings)
        word = (word & ~(1u << 11)) | (1u << 20);
    Call(MSC_STORY_RESET);
    GAMEFLOW_ResetForRestart();
    Call(MSC_AI_RESETS);
    ZRVBC_BroadcastEvent(EV_GAME_START);
    Call(MSC_AUDIO_RESETS);
    LESSONMGR_Destroy();
    STREAMHOLD_Destroy();
    LESSONMGR_Create();
    STREAMHOLD_Create();
    Call(MSC_STORY_PLAYSTART);
    return true;
}

// Puts the file together in memory and writes it in one call. Returns false when there is no
// snapshot, no path or the write fails.
bool CMilestone::SaveGame(const char* path, const std::uint8_t* story) {
    if (!m_present || !path)
        return false;
    // The whole state the loaded match takes up: as the face-off restore of
    // the snapshot left it, or, before that restore came, as it is now.
    std::uint16_t kind = GAMEFILE_WHOLE_RESTORED;
    const CStateVisitor* whole = m_restored.get();
    // Declared outside the branch because whole may point to it until the file has been put
    // together.
    CStateVisitor now(MILESTONE_WHOLESIZE, MILESTONE_WHOLE);
    if (!m_restoredValid) {
        kind = GAMEFILE_WHOLE_SAVED;
        SaveWhole(&now);
        whole = &now;
    }
    // An image that overflowed is left out, and the file then has just the fixed layout, which
    // LoadGame also accepts.
    const bool withWhole = !whole->Overflowed();
    const std::uint32_t wholeSize = withWhole ? whole->Position() : 0;
    std::vector<std::uint8_t> file(
        GAMEFILE_SIZE + (withWhole ? GAMEFILE_WHOLEHEADER + wholeSize : 0), 0);
    SaveGameHeader header{};
    header.magic = SAVEGAME_MAGIC_GAME;
    header.version = SAVEGAME_VERSION;
    std::memcpy(reinterpret_cast<std::uint8_t*>(&header) + 8, g_GameData.saveText, 40);
    std::memcpy(file.data() + GAMEFILE_HEADER, &header, sizeof header);
    // A copy, so that clearing the handles for the file does not disturb the running match.
    GameData settings = g_GameData;
    settings.fieldTableHandle = 0; // run-time handles mean nothing in a file
    settings.statsTableHandle = 0;
    std::memcpy(file.data() + GAMEFILE_SETTINGS, &settings, sizeof settings);
    std::memcpy(file.data() + GAMEFILE_SNAPSHOT, m_current->Buffer(), MILESTONE_BUFFERSIZE);
    std::memcpy(file.data() + GAMEFILE_PRACTICE, &PRACTICE_Get(), sizeof(CPracticeState));
    if (story)
        std::memcpy(file.data() + GAMEFILE_STORY, story, GAMEFILE_STORYSIZE);
    else
        MATCH_Story().SaveBlock(file.data() + GAMEFILE_STORY);
    if (withWhole) {
        std::uint8_t* block = file.data() + GAMEFILE_WHOLE;
        std::uint8_t* image = block + GAMEFILE_WHOLEHEADER;
        std::memcpy(image, whole->Buffer(), wholeSize);
        // Computed over the snapshot already placed in the file, which ties the block to it. The
        // hash is stored as two 32-bit halves, low half first.
        const std::uint64_t hash =
            WholeBlockHash(file.data() + GAMEFILE_SNAPSHOT, image, wholeSize);
        LE_store32(block, GAMEFILE_WHOLETAG);
        LE_store16(block + 4, GAMEFILE_WHOLEVERSION);
        LE_store16(block + 6, kind);
        LE_store32(block + 8, wholeSize);
        LE_store32(block + 12, std::uint32_t(whole->Time()));
        LE_store32(block + 16, std::uint32_t(hash));
        LE_store32(block + 20, std::uint32_t(hash >> 32));
    }
    // A slot that already holds a save is replaced.
    const bool ok = FILE_replace(path, file.data(), std::uint32_t(file.size()));
    if (!ok)
        PRINT(PRINT_ALERT, "CMilestone::SaveGame - unable to write %s\n", path);
    return ok;
}

// Checks the whole file before changing anything. The first fault found skips the remaining
// checks, is printed, and leaves the running match and its snapshots untouched.
bool CMilestone::LoadGame(const char* path, std::uint8_t* story) {
    std::vector<std::uint8_t> file;
    const char* fault = nullptr;
    if (!path || !ReadWhole(path, file)) {
        fault = "not a saved game of the right size";
    } else {
        SaveGameHeader header;
        std::memcpy(&header, file.data(), sizeof header);
        if (header.magic != SAVEGAME_MAGIC_GAME || header.version != SAVEGAME_VERSION)
            fault = "not a saved game";
    }
    GameData settings;
    if (!fault) {
        std::memcpy(&settings, file.data() + GAMEFILE_SETTINGS, sizeof settings);
        fault = GAMEDATA_SettingsFault(settings);
    }
    CStateVisitor snapshot(MILESTONE_BUFFERSIZE, MILESTONE_VALUE);
    if (!fault) {
        std::memcpy(snapshot.Buffer(), file.data() + GAMEFILE_SNAPSHOT, MILESTONE_BUFFERSIZE);
        // A checking walk reads the buffer as a load would, but only counts the handles that name
        // no object.
        snapshot.Begin(CStateVisitor::CHECK);
        VisitAll(&snapshot);
        if (snapshot.Overflowed() || snapshot.BadHandles() != 0)
            fault = "the snapshot holds a handle of no object";
    }
    std::int32_t time = 0;
    if (!fault) {
        // The snapshot's moment: a restore sets the game timer there, as the
        // unbroken match's restore of the same snapshot does.
        if (!ReadOneField(Registration(MILESTONE_ClockRecord(), 0), snapshot, &time))
            fault = "the snapshot holds no time";
        else if (time < 0 || time > kLatestTime)
            fault = "the snapshot's time is outside a match";
    }
    if (!fault) {
        ReactionState reactions;
        if (!ReadOneField(Registration(MILESTONE_ReactionsRecord(), 0), snapshot, &reactions))
            fault = "the snapshot holds no reactions";
        else
            fault = EVREACT_StateFault(reactions);
    }
    if (!fault) {
        // The snapshot keeps its own stars and log count, which a restore
        // puts in the settings block: the same rules hold for them.
        std::uint8_t stars[3];
        std::uint8_t logcount[2];
        const FieldTableReg* stats = Registration(MILESTONE_STATS_RECORD, 0);
        if (!snapshot.ReadField(stats, offsetof(GameData, stars), stars, sizeof stars) ||
            !snapshot.ReadField(stats, offsetof(GameData, logCount), logcount, sizeof logcount))
            fault = "the snapshot holds no match statistics";
        else
            fault = GAMEDATA_StarsFault(stars, LE_load16(logcount));
    }
    std::unique_ptr<CStateVisitor> whole;
    std::uint16_t kind = 0;
    // The block is optional; without it whole stays null and the restore works from the snapshot
    // alone.
    if (!fault && file.size() > GAMEFILE_SIZE)
        fault = ReadWholeBlock(file, &whole, &kind);
    if (fault) {
        PRINT(PRINT_ALERT, "CMilestone::LoadGame - %s: %s\n", path ? path : "(none)", fault);
        return false;
    }
    TerminateTexts(settings);
    // The file holds zeros for these two handles, so the running program's own are carried over.
    settings.fieldTableHandle = g_GameData.fieldTableHandle;
    settings.statsTableHandle = g_GameData.statsTableHandle;
    // Marks the match as loaded, which makes RestartMatch refuse it and keeps Restore from
    // capturing a start state.
    settings.savedGameMode = 1;
    g_GameData = settings;
    *m_current = snapshot;
    m_swapped = false;
    m_restores = 0;
    m_present = true;
    m_current->SetTime(time);
    m_restoredValid = false;
    // Held back until a restore is requested. The kind decides whether it is used before that
    // request is served or after the snapshot's restore.
    m_loaded = std::move(whole);
    m_loadedKind = kind;
    std::memcpy(&PRACTICE_Get(), file.data() + GAMEFILE_PRACTICE, sizeof(CPracticeState));
    if (story)
        std::memcpy(story, file.data() + GAMEFILE_STORY, GAMEFILE_STORYSIZE);
    else
        MATCH_Story().LoadBlock(file.data() + GAMEFILE_STORY);
    return true;
}

// Returns null when the block is good and otherwise the text of the fault; image is set only on
// success. The order matters, since the size and hash are checked before the image is walked.
const char* CMilestone::ReadWholeBlock(const std::vector<std::uint8_t>& file,
                                       std::unique_ptr<CStateVisitor>* image, std::uint16_t* kind) {
    const std::uint8_t* block = file.data() + GAMEFILE_WHOLE;
    const std::uint32_t size = LE_load32(block + 8);
    if (LE_load32(block) != GAMEFILE_WHOLETAG || LE_load16(block + 4) != GAMEFILE_WHOLEVERSION)
        return "the whole-state block is not one";
    *kind = LE_load16(block + 6);
    if (*kind != GAMEFILE_WHOLE_RESTORED && *kind != GAMEFILE_WHOLE_SAVED)
        return "the whole-state block is of no known kind";
    // Compares the stored size with what the file really has left, so the hash and the copy below
    // stay inside the file. ReadWhole has already limited it to the visitor's buffer.
    if (std::size_t(size) != file.size() - GAMEFILE_WHOLE - GAMEFILE_WHOLEHEADER)
        return "the whole-state block's size is not the file's";
    const std::uint8_t* bytes = block + GAMEFILE_WHOLEHEADER;
    const std::uint64_t hash =
        std::uint64_t(LE_load32(block + 16)) | std::uint64_t(LE_load32(block + 20)) << 32;
    if (hash != WholeBlockHash(file.data() + GAMEFILE_SNAPSHOT, bytes, size))
        return "the whole-state block is damaged or not the snapshot's";
    const auto time = std::int32_t(LE_load32(block + 12));
    if (time < 0 || time > kLatestTime)
        return "the whole state's time is outside a match";
    // This match's walk must read the image to its last byte, every handle
    // naming an object.
    auto whole = std::make_unique<CStateVisitor>(MILESTONE_WHOLESIZE, MILESTONE_WHOLE);
    std::memcpy(whole->Buffer(), bytes, size);
    whole->Begin(CStateVisitor::CHECK);
    // Starts at the end of the image, so a walk without a snapshots record leaves no room behind
    // it and is rejected below.
    std::uint32_t slots = size;
    for (int r = 0; r < m_count; ++r) {
        // Notes where the snapshots record begins, before the visit moves the position past it.
        if (m_walk[r].role == WalkRole::Snapshots)
            slots = whole->Position();
        VisitRecord(r, whole.get());
    }
    if (whole->Overflowed() || whole->Position() != size || whole->BadHandles() != 0)
        return "the whole state is not this match's";
    // Its own snapshots: the latest is the file's, and the one before it
    // names objects as the file's must.
    const std::uint8_t* current = bytes + slots + sizeof(SlotWords);
    // The record must have room for the words and both buffers, and its current snapshot must
    // match the file's byte for byte, because RestoreInPlay will later put it in m_current.
    if (slots > size || size - slots < sizeof(SlotWords) + 2 * MILESTONE_BUFFERSIZE ||
        std::memcmp(current, file.data() + GAMEFILE_SNAPSHOT, MILESTONE_BUFFERSIZE) != 0)
        return "the whole state holds another snapshot";
    CStateVisitor previous(MILESTONE_BUFFERSIZE, MILESTONE_VALUE);
    std::memcpy(previous.Buffer(), current + MILESTONE_BUFFERSIZE, MILESTONE_BUFFERSIZE);
    previous.Begin(CStateVisitor::CHECK);
    // The whole-state walk sees the snapshots as raw bytes, so the handles inside the previous one
    // need this walk of their own.
    VisitAll(&previous);
    if (previous.Overflowed() || previous.BadHandles() != 0)
        return "the whole state's earlier snapshot holds a handle of no object";
    whole->SetTime(time);
    *image = std::move(whole);
    return nullptr;
}

// Only raises the flag; the snapshot is taken at the next MILESTONE_HandleRequests, and several
// requests before then give one.
void AI_RequestMilestone() {
    s_takerequest = 1;
}
bool MILESTONE_IsTakeRequested() {
    return s_takerequest != 0;
}
bool MILESTONE_IsRestoreRequested() {
    return s_requeststate == 1;
}
void MILESTONE_RequestRestore() {
    s_requeststate = 1;
}
void MILESTONE_SetRequestState(std::int32_t state) {
    s_requeststate = state;
}
std::int32_t MILESTONE_GetRequestState() {
    return s_requeststate;
}
void MILESTONE_ClearRequests() {
    s_takerequest = 0;
    s_requeststate = 0;
}

// Serves requests in a fixed order: loaded state, take, restore, online service, then the stepping
// states. Requests are cleared even when no milestone exists, so they do not wait for a later one.
void MILESTONE_HandleRequests() {
    CMilestone* milestone = CMilestone::Get();
    // A loaded save's state when saved, before its snapshot's face-off: the
    // match's first face-off takes it up, and this pre-tick goes on with its
    // requests as the saved match's next one did.
    if (milestone && s_requeststate == 1)
        milestone->TakeUpLoaded();
    // Taking comes first, so a restore asked for in the same call goes back to the snapshot just
    // taken.
    if (s_takerequest) {
        if (milestone)
            milestone->Take();
        s_takerequest = 0;
    }
    if (s_requeststate == 1 || s_requeststate == 5) {
        if (milestone) {
            if (s_requeststate == 1)
                milestone->RestoreLatest();
            else
                milestone->RestoreFirst();
        }
        // Cleared after the restore, because a loaded whole-state image also brings back the
        // request state it was saved with, which would otherwise ask for another restore.
        s_requeststate = 0;
    }
    if (MATCH_Online().SessionActive())
        Call(MSC_ONLINE_SERVICE);
    // The else keeps this to one step per call: 2 becomes 3 now and 4 at the next call.
    if (s_requeststate == 2)
        s_requeststate = 3;
    else if (s_requeststate == 3)
        s_requeststate = 4;
}

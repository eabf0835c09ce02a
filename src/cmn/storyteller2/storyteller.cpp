/*
 * Runs the one storyteller beside the match. Create loads and parses the story file, registers the
 * game, teams, skaters and goalies as subjects of the engine, and then lets the hooks in. Events
 * posted to the engine raise cues; BeginPlay picks one and gives it to the director, Tick drives
 * the director on, and EndPlay stops it and clears up. The match's own calls come in through
 * STORY_TakeCues, and the state of the story instances goes in and out of the save block by
 * position. While active is 0, posted events are dropped and the presentation calls have no effect
 * on the director.
 */
#include "cmn/storyteller2/storyteller.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/flowstate.h"
#include "cmn/ai/presentation.h"
#include "cmn/ai/snapshot/milestone.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/shell/ctrlqueue.h"
#include "cmn/shell/gametimer.h"
#include "cmn/storyteller2/storycues.h"
#include "cmn/storyteller2/storydirector.h"
#include "cmn/storyteller2/storyhooks.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/heap.h"

#include <algorithm>
#include <cstring>

namespace {
CStoryteller gStoryteller;

constexpr int kStoriesFile = 303;
constexpr std::uint32_t kLoadFlags = 256;

// The storyteller's presentation runs beside the match and never holds it:
// its answers are the defaults, so the match is the same with or without it.
// Its one exchange with the match's files: the block of an in-game save.
class StoryAnswers final : public MatchStory {
public:
    void SaveBlock(std::uint8_t* block) override { CStoryteller::Get().PrepareSave(block); }
    void LoadBlock(const std::uint8_t* block) override { CStoryteller::Get().RestoreSave(block); }
};
StoryAnswers gAnswers;

bool HumanSide(std::int32_t side) {
    return CTRL_GetSideControllerCount(side) > 0;
}

// A name of at most `size` bytes that need not end in a terminator.
void NameOf(char* out, std::size_t room, const char* field, std::size_t size) {
    // The search stops at the end of the field when there is no terminator, and one byte of the
    // output is held back for the one added here. With 44 bytes of room a longer name is cut to
    // 43. The room must be at least 1.
    const std::size_t n =
        std::min(room - 1, std::size_t(std::find(field, field + size, '\0') - field));
    std::memcpy(out, field, n);
    out[n] = '\0';
}

// Low byte first and unsigned: a stored -1 reads as 65535, so callers that expect negative values
// cast to 16 signed bits.
std::uint16_t Read16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
// Keeps the low 16 bits only, which is enough for -1 to survive the round trip.
void Write16(std::uint8_t* p, std::int32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

} // namespace

static_assert(CStoryteller::kSaveSize == GAMEFILE_STORYSIZE);
// Two bytes of count and three 16-bit values per instance; PrepareSave and RestoreSave index the
// block by this layout.
static_assert(CStoryteller::kSaveSize == 2 + 6 * CStoryEngine::kInstances);

CStoryteller& CStoryteller::Get() {
    return gStoryteller;
}

void CStoryteller::Create() {
    // Hooks go first, so no event reaches the object while it is replaced.
    STORYHOOKS_Unsubscribe();
    gStoryteller = CStoryteller();
    MATCH_SetStory(&gAnswers);
    std::uint32_t size = 0;
    auto* image = static_cast<std::uint8_t*>(FILELOC_loadbyid(kStoriesFile, kLoadFlags, &size));
    gStoryteller.Init(image, image ? size : 0, g_GameData.savedGameMode);
    // The image is released as soon as Init returns, so the parsed story data must not keep
    // pointers into it.
    if (image)
        HEAP_free(image);
    // Subscribed only after Init has registered the subjects that the events are posted to.
    STORYHOOKS_Subscribe();
    // With neither a player nor a side given, the cue goes to the game's own subject.
    if (gStoryteller.active && g_GameData.savedGameMode == 0)
        STORY_PostCueEvent(-1, -1, 75);
}

void CStoryteller::Destroy() {
    STORYHOOKS_Unsubscribe();
    STORY_DirectorRelease();
    MATCH_SetStory(nullptr);
    gStoryteller = CStoryteller();
}

// Returns false and stays inactive for playback mode 2 or a file that does not parse. The old
// state is cleared before either test, so a failed call leaves no earlier stories running.
bool CStoryteller::Init(const std::uint8_t* file, std::size_t size, std::int32_t playbackmode) {
    active = 0;
    engine.Clear();
    data.Clear();
    STORY_DirectorReset();
    if (playbackmode == 2 || !STORY_ParseFile(file, size, &data))
        return false;
    engine.Setup(&data, kPlayList, kCarried, STORY_CueCallback, HumanSide);
    // Set before Register, because PostEvent drops anything posted while this is 0.
    active = 1;
    Register();
    return true;
}

void CStoryteller::Register() {
    // Handles without a subject must read -1, which SubjectOfHandle passes on and
    // STORY_PostCueEvent takes as a sign to fall back to the team or the game.
    std::fill(std::begin(subjectof), std::end(subjectof), -1);
    gamesubject = engine.AddSubject(4, "Gamestory", -1, -1);
    for (std::int32_t story : {15, 19, 7, 6, 20, 21})
        engine.StartStory(gamesubject, story);
    for (int side = 0; side < 2; ++side) {
        char name[44];
        NameOf(name, sizeof name, g_GameData.team[side].text0, sizeof g_GameData.team[side].text0);
        teamsubject[side] = engine.AddSubject(3, name, -1, side);
        for (std::int32_t story : {8, 0, 16, 15})
            engine.StartStory(teamsubject[side], story);
        for (int n = 0; n < 18; ++n) {
            // Each side owns 20 handles, the first 18 for skaters: skater 5 of the second side is
            // 25. An empty place is skipped and keeps no subject.
            const int handle = side * 20 + n;
            if (!SKATER_Get(handle))
                continue;
            const GamePlayerRecord& p = g_GameData.team[side].players[n];
            NameOf(name, sizeof name, p.text1, sizeof p.text1);
            const std::int32_t s = engine.AddSubject(1, name, handle, side);
            subjectof[handle] = s;
            engine.StartStory(s, 4);
            engine.StartStory(s, 21);
            // Called after the subject is recorded and its stories are started, so the skater can
            // be found by his handle.
            STORY_CheckMilestones(handle);
        }
        // Chosen after the loop, since the two extra stories are started on a subject that must
        // exist by then.
        const Skater* b = STORY_FindBestSkater(side);
        best[side] = b ? b->handle : -1;
        if (b && subjectof[b->handle] >= 0) {
            engine.StartStory(subjectof[b->handle], 12);
            engine.StartStory(subjectof[b->handle], 1);
        }
        const Coach* coach = COACH_Get(side);
        goaliesubject[side] = -1;
        // Covers the goalie who is in net at this moment; a side with an empty net keeps -1 as its
        // goalie subject.
        if (coach && coach->goalieInNet) {
            const Skater* g = coach->goalieInNet;
            // The remainder turns the handle into a roster place: 38 gives place 18 of the second
            // side.
            const GamePlayerRecord& p = g_GameData.team[side].players[g->handle % 20];
            NameOf(name, sizeof name, p.text1, sizeof p.text1);
            goaliesubject[side] = engine.AddSubject(2, name, g->handle, side);
            if (g->handle >= 0 && g->handle < 40)
                subjectof[g->handle] = goaliesubject[side];
            for (std::int32_t story : {13, 2, 3, 4})
                engine.StartStory(goaliesubject[side], story);
        }
    }
}

// Starts the stories afresh from the data already parsed, without reading the file again. It
// differs from Init in using kCarriedRestart, and it does nothing if no story data was loaded.
void CStoryteller::Restart() {
    if (data.Empty())
        return;
    engine.Setup(&data, kPlayList, kCarriedRestart, STORY_CueCallback, HumanSide);
    active = 1;
    Register();
    STORY_DirectorReset();
}

void CStoryteller::PostEvent(std::int32_t subject, std::int32_t event,
                             const StoryEventRecord* record) {
    if (!active)
        return;
    // The engine's clock is set just before the event, so the event is handled at the present
    // simulation time.
    engine.simtime = g_ZRVTimer.m_sim.GetRaw();
    engine.PostEvent(subject, event, record);
}

void CStoryteller::BeginPlay() {
    // Counted even when no stories run.
    ++plays;
    if (!active)
        return;
    const StoryCue* cue = engine.PickCue(&currentlist);
    // A copy is kept, so the cue stays valid while the lists change, and EndPlay can look for it
    // by its contents. Without a pick the director is still prepared, with null, but no replay
    // starts.
    current = cue ? *cue : StoryCue();
    STORY_DirectorPrepare(cue ? &current : nullptr);
    if (cue)
        STORY_DirectorStartReplay();
}

void CStoryteller::EndPlay() {
    if (!active)
        return;
    // The director stops before the cue and its clips are taken away below.
    STORY_DirectorStop();
    if (currentlist == 2) {
        // The presented cue leaves the carried list; it is found by its contents.
        for (std::int32_t i = 0; i < std::int32_t(engine.carried.cues.size()); ++i) {
            const StoryCue& c = engine.carried.cues[std::size_t(i)];
            if (c.subject == current.subject && c.state == current.state &&
                c.params.kind == current.params.kind && c.clip == current.clip) {
                // Removal shifts the list, so the loop must end here; one matching cue is removed
                // even if several are alike.
                engine.RemoveCue(engine.carried, i);
                break;
            }
        }
    }
    currentlist = 0;
    // Cleared only after the search above, which compares against it. The carried list survives
    // for later plays, while the play's own list is emptied before clips are released.
    current = StoryCue();
    engine.ClearList(engine.playlist);
    engine.ReleaseClips();
    phase = checktold = savetold = periodphase = 0;
}

void CStoryteller::FaceoffIntro() {
    if (!active)
        return;
    STORY_DirectorPrepareFaceoff();
    STORY_DirectorStartFaceoff();
}

// Live play starts: the play's cues that were not shown are dropped.
void CStoryteller::PlayStart() {
    if (active)
        engine.ClearList(engine.playlist);
}

void CStoryteller::StopStory() {
    if (active)
        STORY_DirectorStop();
}

// Both calls are accepted and do nothing; the director advances from Tick.
void CStoryteller::PresentStep() {}
void CStoryteller::FinishPresentation() {}

// Each tick: the director's steps, and the interlude while the match waits
// between periods.
void CStoryteller::Tick() {
    if (!active)
        return;
    // Decided before the update, so the director's step already sees the change. The ending call
    // is made on every tick without a wait, so it must cope with no interlude running.
    if (g_GameFlow.intermissionwait)
        STORY_DirectorInterlude();
    else
        STORY_DirectorEndInterlude();
    STORY_DirectorUpdate();
}

bool CStoryteller::IsIdle() const {
    // Without stories the answer is idle, so a caller waiting for the end of a presentation is not
    // held up.
    return !active || !STORY_DirectorRunning();
}

// Gives the subject of the side's goalie, or -1 for another side, no registered goalie or no
// stories.
std::int32_t CStoryteller::GetTeamValue(std::int32_t side) const {
    return active && (side == 0 || side == 1) ? goaliesubject[side] : -1;
}

std::int32_t CStoryteller::SubjectOfHandle(std::int32_t handle) const {
    return handle >= 0 && handle < 40 ? subjectof[handle] : -1;
}

void CStoryteller::PrepareSave(std::uint8_t* state) const {
    // Without running stories the last restored block is written out again, so loading and saving
    // such a game does not lose it.
    if (!active) {
        std::memcpy(state, saved, kSaveSize);
        return;
    }
    std::memset(state, 0, kSaveSize);
    const std::int32_t n =
        std::min<std::int32_t>(std::int32_t(engine.instances.size()), CStoryEngine::kInstances);
    Write16(state, n);
    for (std::int32_t i = 0; i < n; ++i) {
        const StoryInstance& in = engine.instances[std::size_t(i)];
        // Entries follow the two-byte count at six bytes each, so instance 2 starts at byte 14.
        // The story is written by its id, not its index in the data.
        std::uint8_t* p = state + 2 + 6 * i;
        Write16(p, in.subject);
        Write16(p + 2, data.stories[std::size_t(in.story)].id);
        Write16(p + 4, in.state);
    }
}

// A saved block from disk: an entry whose subject, story or state does not
// match this match's stories is left alone.
void CStoryteller::RestoreSave(const std::uint8_t* state) {
    // Kept before the active test, because PrepareSave returns this copy when no stories run.
    std::memcpy(saved, state, kSaveSize);
    if (!active)
        return;
    // The count comes from the file, so it is limited to what the block can hold, and the loop
    // also stops at the instances that exist now.
    const std::int32_t n = std::min<std::int32_t>(Read16(state), CStoryEngine::kInstances);
    for (std::int32_t i = 0; i < n && i < std::int32_t(engine.instances.size()); ++i) {
        const std::uint8_t* p = state + 2 + 6 * i;
        StoryInstance& in = engine.instances[std::size_t(i)];
        const Story& story = data.stories[std::size_t(in.story)];
        const std::int32_t st = static_cast<std::int16_t>(Read16(p + 4));
        // Entries are matched by position, so instances created in another order would be skipped
        // here. The state must lie in the story's own range: a first state of 10 with 4 states
        // accepts 10 to 13.
        if (static_cast<std::int16_t>(Read16(p)) != in.subject ||
            static_cast<std::int16_t>(Read16(p + 2)) != story.id || st < story.firststate ||
            st >= story.firststate + story.statecount)
            continue;
        in.state = st;
    }
}

void STORY_PostCueEvent(std::int32_t handle, std::int32_t side, std::int32_t cue) {
    CStoryteller& s = CStoryteller::Get();
    if (!s.active)
        return;
    // The most specific subject wins: the player's if he has one, then the team's for side 0 or 1,
    // else the game's.
    std::int32_t subject = s.SubjectOfHandle(handle);
    if (subject < 0)
        subject = side == 0 || side == 1 ? s.teamsubject[side] : s.gamesubject;
    const std::int32_t args[4] = {subject, cue, -1, -1};
    STORYHOOK_OnStoryCue(args);
}

// Handles one tick's cues by type, not in their overall order: first the calls, then the count of
// story cues, and last the resets. A reset therefore restarts the stories after this tick's calls
// have been carried out.
void STORY_TakeCues(const TickCues& cues) {
    CStoryteller& s = CStoryteller::Get();
    for (const CueStoryCall& c : cues.Of<CueStoryCall>()) {
        switch (c.call) {
        case StoryCall::BeginPlay:
            s.BeginPlay();
            break;
        case StoryCall::EndPlay:
            s.EndPlay();
            break;
        case StoryCall::FaceoffIntro:
            s.FaceoffIntro();
            break;
        case StoryCall::PlayStart:
            s.PlayStart();
            break;
        case StoryCall::Stop:
            s.StopStory();
            break;
        case StoryCall::PresentStep:
            s.PresentStep();
            break;
        case StoryCall::FinishPresentation:
            s.FinishPresentation();
            break;
        }
    }
    s.cues += static_cast<std::int32_t>(cues.Of<CueStory>().size());
    for (const CueSnapshot& c : cues.Of<CueSnapshot>())
        if (c.call == MSC_STORY_RESET)
            s.Restart();
}

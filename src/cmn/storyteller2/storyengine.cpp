/*
 * Runs small state machines, one per instance, and keeps two bounded, ranked lists of cues waiting
 * to be shown. PostEvent hands an event to the subject's instances; Handle follows the matching
 * triggers, calls back with story cues and passes presentation cues to Insert, which may pin a
 * replay clip. Cues made at the same simtime share one reference-counted clip entry. Setup must
 * come first, since it supplies the story data and the callbacks. Clips can also go away from the
 * replay side: that arrives through gPinner and removes the cues that used them.
 */
#include "cmn/storyteller2/storyengine.h"

#include "cmn/replay/replay.h"
#include "cmn/replay/replaycursor.h"

#include <algorithm>
#include <cstring>

namespace {

// The engine whose clips the replay store calls back about.
CStoryEngine* gPinner = nullptr;

// The stretch kept around a cue: 25000 game-timer units before, 5000 after.
constexpr std::int32_t kBefore = 25000, kAfter = 5000, kImportance = 30;

// Handed to CReplay::PinClip as the discard callback. It carries only the clip table id, so the
// engine is found through gPinner; after Clear there is none and the call does nothing.
void Discarded(std::int32_t id) {
    if (gPinner)
        gPinner->ClipDiscarded(id);
}

// Used when Setup gets no query, so EffectivePriority can call human_ without a null check and
// adds no bonus.
bool NoHuman(std::int32_t) {
    return false;
}

void NoCue(std::int32_t, std::int32_t, std::int32_t, std::int32_t, const StoryEventRecord*) {}

} // namespace

// A payload shorter than a handler expects reads as zeros past its end, which Short and Word
// inherit.
std::int32_t StoryEventRecord::Byte(std::int32_t n) const {
    return n >= 0 && n < length ? data[n] : 0;
}

std::int32_t StoryEventRecord::SignedByte(std::int32_t n) const {
    return static_cast<std::int8_t>(Byte(n));
}

// Little-endian: bytes FE FF give -2. The offset counts bytes, not shorts, unlike the word index
// of Word.
std::int32_t StoryEventRecord::Short(std::int32_t offset) const {
    return static_cast<std::int16_t>(Byte(offset) | Byte(offset + 1) << 8);
}

std::int32_t StoryEventRecord::Word(std::int32_t n) const {
    const std::int32_t o = 4 * n;
    // The bytes are widened to unsigned before shifting, so a top byte of 0x80 or more does not
    // shift into a signed int's sign bit.
    return static_cast<std::int32_t>(std::uint32_t(Byte(o)) | std::uint32_t(Byte(o + 1)) << 8 |
                                     std::uint32_t(Byte(o + 2)) << 16 |
                                     std::uint32_t(Byte(o + 3)) << 24);
}

StoryEventRecord StoryEventRecord::Of(const void* payload, std::int32_t length) {
    StoryEventRecord r;
    if (payload && length > 0) {
        // Longer payloads are cut to kMax bytes; a null or empty one leaves length 0.
        r.length = std::min(length, kMax);
        std::memcpy(r.data, payload, std::size_t(r.length));
    }
    return r;
}

void StoryCueList::Reset(std::int32_t cap) {
    capacity = cap;
    cues.clear();
    order.clear();
}

// Clear runs before the new capacities and callbacks are set, and gPinner is set last because
// Clear resets it when it points here. Only one engine at a time gets discard calls.
void CStoryEngine::Setup(const StoryData* d, std::int32_t play, std::int32_t carry,
                         StoryCueCallback callback, StoryHumanSide human) {
    Clear();
    data = d;
    playlist.Reset(play);
    carried.Reset(carry);
    callback_ = callback ? callback : NoCue;
    human_ = human ? human : NoHuman;
    gPinner = this;
}

void CStoryEngine::Clear() {
    ReleaseClips();
    subjects.clear();
    instances.clear();
    playlist.Reset(playlist.capacity);
    carried.Reset(carried.capacity);
    burstlimit = 0;
    lastclip = lastcliptime = -1;
    if (gPinner == this)
        gPinner = nullptr;
}

// Returns the subject's position in the vector, which the other calls take as its number, or -1
// when the table is full. Names are cut to 43 characters; the zeroed array supplies the
// terminator.
std::int32_t CStoryEngine::AddSubject(std::int32_t type, const char* name, std::int32_t handle,
                                      std::int32_t side) {
    if (std::int32_t(subjects.size()) >= kSubjects)
        return -1;
    StorySubject s;
    std::strncpy(s.name, name ? name : "", sizeof s.name - 1);
    s.index = std::int32_t(subjects.size());
    s.type = type;
    s.handle = handle;
    s.side = side;
    subjects.push_back(s);
    return s.index;
}

void CStoryEngine::EnterState(StoryInstance& in, std::int32_t state) {
    in.state = state;
    const Story& story = data->stories[std::size_t(in.story)];
    // State numbers are global but visits are per story: state 12 of a story whose first state is
    // 10 counts in slot 2.
    ++in.visits[std::size_t(state - story.firststate)];
}

// Takes an index into the story data, as Runs does, while GetStoryState takes the story's id. The
// first state is entered with one visit counted; its automatic triggers are not looked at here.
std::int32_t CStoryEngine::StartStory(std::int32_t subject, std::int32_t story) {
    if (!data || subject < 0 || subject >= std::int32_t(subjects.size()) || story < 0 ||
        story >= std::int32_t(data->stories.size()) || std::int32_t(instances.size()) >= kInstances)
        return -1;
    StoryInstance in;
    in.subject = subject;
    in.story = story;
    const Story& s = data->stories[std::size_t(story)];
    in.visits.assign(std::size_t(s.statecount), 0);
    EnterState(in, s.firststate);
    instances.push_back(std::move(in));
    return std::int32_t(instances.size()) - 1;
}

bool CStoryEngine::Runs(std::int32_t subject, std::int32_t story) const {
    for (const StoryInstance& in : instances)
        if (in.subject == subject && in.story == story)
            return true;
    return false;
}

std::int32_t CStoryEngine::GetStoryState(std::int32_t subject, std::int32_t storyid) const {
    if (!data)
        return -1;
    for (const StoryInstance& in : instances)
        if (in.subject == subject && data->stories[std::size_t(in.story)].id == storyid)
            return in.state;
    return -1;
}

void CStoryEngine::PostEvent(std::int32_t subject, std::int32_t event,
                             const StoryEventRecord* record) {
    if (!data)
        return;
    // The story callback runs inside this loop, so it must not start a story: StartStory can
    // reallocate the vector being walked.
    for (StoryInstance& in : instances)
        if (in.subject == subject)
            Handle(in, event, record);
}

void CStoryEngine::Handle(StoryInstance& in, std::int32_t event, const StoryEventRecord* record) {
    // Checked once per event, so the automatic steps that follow one event may carry burst past
    // the limit.
    if (burstlimit > 0 && in.burst >= burstlimit)
        return;
    const StoryTrigger* trigger = nullptr;
    auto find = [this](std::int32_t state, std::int32_t e) -> const StoryTrigger* {
        const StoryState& s = data->states[std::size_t(state)];
        for (std::int32_t t = 0; t < s.triggercount; ++t)
            if (data->triggers[std::size_t(s.firsttrigger + t)].event == e)
                return &data->triggers[std::size_t(s.firsttrigger + t)];
        return nullptr;
    };
    trigger = find(in.state, event);
    const Story& story = data->stories[std::size_t(in.story)];
    const std::int32_t storyid = story.id;
    for (std::int32_t chain = 0; trigger && chain <= kMaxChain; ++chain) {
        ++in.burst;
        // Entry has already counted this visit, so threshold 0 fires on the first visit and
        // threshold 1 only from the second. The attempt has used up burst even when it stops here.
        if (in.visits[std::size_t(in.state - story.firststate)] <= trigger->threshold)
            return;
        // A trigger without a target only reports its story cue; the state and its visit count
        // stay as they are.
        if (trigger->target < 0) {
            if (trigger->storycue > 0)
                callback_(storyid, in.state, in.subject, trigger->storycue, record);
            return;
        }
        const StoryTrigger* fired = trigger;
        EnterState(in, fired->target);
        trigger = find(in.state, 0);
        // Presentation cues wait until the new state has no automatic transition onward, so a
        // state merely passed through queues none. Story cues are reported at each step.
        if (!trigger || trigger->target < 0) {
            if (fired->cueA.priority > 0)
                Insert(playlist, fired->cueA, in.subject, in.state, record);
            if (fired->cueB.priority > 0)
                Insert(carried, fired->cueB, in.subject, in.state, record);
        }
        if (fired->storycue > 0)
            callback_(storyid, in.state, in.subject, fired->storycue, record);
    }
}

// Also lifts the limit, so a caller that wants one must set it after this call.
void CStoryEngine::ResetBurst() {
    for (StoryInstance& in : instances)
        in.burst = 0;
    burstlimit = 0;
}

void CStoryEngine::ResetInstances() {
    if (!data)
        return;
    for (StoryInstance& in : instances) {
        std::fill(in.visits.begin(), in.visits.end(), 0);
        in.burst = 0;
        EnterState(in, data->stories[std::size_t(in.story)].firststate);
    }
}

std::int32_t CStoryEngine::EffectivePriority(const StoryCue& cue) const {
    std::int32_t p = cue.params.priority;
    if (cue.subject >= 0 && cue.subject < std::int32_t(subjects.size())) {
        const StorySubject& s = subjects[std::size_t(cue.subject)];
        // A bonus of 11 lets a person's cue at 20 (31 in effect) pass another side's at 30. Type
        // 4, the game, never gets it.
        if (s.type != 4 && s.side >= 0 && human_(s.side))
            p += 11;
    }
    return p;
}

void CStoryEngine::Reorder(StoryCueList& list) {
    list.order.clear();
    for (std::int32_t i = 0; i < std::int32_t(list.cues.size()); ++i) {
        const std::int32_t p = EffectivePriority(list.cues[std::size_t(i)]);
        // Inserting before the first lower entry keeps equals in array order: effective priorities
        // 5, 9, 5 give the order 1, 0, 2.
        auto at = std::find_if(list.order.begin(), list.order.end(), [&](std::int32_t j) {
            return EffectivePriority(list.cues[std::size_t(j)]) < p;
        });
        list.order.insert(at, i);
    }
}

void CStoryEngine::Insert(StoryCueList& list, const StoryCueParams& p, std::int32_t subject,
                          std::int32_t state, const StoryEventRecord* record) {
    if (list.capacity <= 0)
        return;
    StoryCue* slot = nullptr;
    if (std::int32_t(list.cues.size()) < list.capacity) {
        list.cues.emplace_back();
        slot = &list.cues.back();
    } else {
        StoryCue& last = list.cues[std::size_t(list.order.back())];
        // A full list gives up its lowest-ranked cue unless that cue's own priority is higher; an
        // equal one is replaced. The stored priorities are compared here, without the bonus.
        if (last.params.priority > p.priority)
            return;
        ReleaseClip(last.clip);
        slot = &last;
    }
    slot->subject = subject;
    slot->state = state;
    slot->params = p;
    slot->record = record ? *record : StoryEventRecord();
    slot->clip = p.replaytype >= 0 ? PinClip() : -1;
    Reorder(list);
}

void CStoryEngine::RemoveCue(StoryCueList& list, std::int32_t index) {
    if (index < 0 || index >= std::int32_t(list.cues.size()))
        return;
    const std::int32_t clip = list.cues[std::size_t(index)].clip;
    // The last cue moves into the gap, so indexes held by a caller go stale and the order has to
    // be rebuilt.
    list.cues[std::size_t(index)] = list.cues.back();
    list.cues.pop_back();
    Reorder(list);
    ReleaseClip(clip);
}

void CStoryEngine::ClearList(StoryCueList& list) {
    for (const StoryCue& c : list.cues)
        ReleaseClip(c.clip);
    list.cues.clear();
    list.order.clear();
}

const StoryCue* CStoryEngine::PickCue(std::int32_t* list) const {
    const StoryCue* play = playlist.Head();
    const StoryCue* carry = carried.Head();
    if (carry && (!play || EffectivePriority(*carry) > EffectivePriority(*play))) {
        *list = 2;
        return carry;
    }
    *list = play ? 1 : 0;
    return play;
}

// Cues queued at the same simtime share an entry by raising refs. Otherwise a free entry is taken
// and the recording pinned around now: simtime 100000 keeps 75000 to 105000. With no entry free or
// no clip given, the cue goes without (-1).
std::int32_t CStoryEngine::PinClip() {
    if (lastclip >= 0 && lastcliptime == simtime && clips[lastclip].clip) {
        ++clips[lastclip].refs;
        return lastclip;
    }
    std::int32_t id = 0;
    while (id < kClips && clips[id].clip)
        ++id;
    if (id == kClips)
        return -1;
    PinnedClip* clip =
        CReplay::PinClip(simtime - kBefore, simtime + kAfter, Discarded, id, kImportance);
    if (!clip)
        return -1;
    clips[id] = ClipEntry{1, clip};
    lastclip = id;
    lastcliptime = simtime;
    return id;
}

void CStoryEngine::ReleaseClip(std::int32_t id) {
    if (id < 0 || id >= kClips || !clips[id].clip || --clips[id].refs > 0)
        return;
    PinnedClip* clip = clips[id].clip;
    clips[id] = ClipEntry{};
    clip->Release(); // its callback finds the entry free already
}

void CStoryEngine::ReleaseClips() {
    // The cues stay queued but lose their clip numbers first, so none points at an entry that a
    // later pin may reuse.
    for (StoryCueList* list : {&playlist, &carried})
        for (StoryCue& c : list->cues)
            c.clip = -1;
    for (std::int32_t id = 0; id < kClips; ++id) {
        if (!clips[id].clip)
            continue;
        // Forces the count to one so that a single ReleaseClip frees the entry however many cues
        // shared it.
        clips[id].refs = 1;
        ReleaseClip(id);
    }
}

PinnedClip* CStoryEngine::Clip(std::int32_t id) const {
    return id >= 0 && id < kClips ? clips[id].clip : nullptr;
}

void CStoryEngine::ClipDiscarded(std::int32_t id) {
    if (id < 0 || id >= kClips || !clips[id].clip)
        return;
    clips[id] = ClipEntry{};
    // Walks backwards because RemoveCue fills the gap from the end: the cue moved in has already
    // been checked. The clip number is cleared first so that RemoveCue releases nothing.
    for (StoryCueList* list : {&playlist, &carried})
        for (std::int32_t i = std::int32_t(list->cues.size()) - 1; i >= 0; --i)
            if (list->cues[std::size_t(i)].clip == id) {
                list->cues[std::size_t(i)].clip = -1;
                RemoveCue(*list, i);
            }
}

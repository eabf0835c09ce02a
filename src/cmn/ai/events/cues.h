// What the match tells presentation that no match event carries: one plain
// record type per kind of cue, gathered in arrays by kind as the tick raises
// them. At each tick's end the loop's drain step hands the tick's records to
// each presentation owner's reader and clears them, so every tick's cues
// reach presentation however many ticks a frame runs. Posting a cue changes
// no match state and a reader never feeds back into the simulation, so peers
// agree whatever their presentation does with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <vector>

enum MilestoneCall : std::int32_t; // cmn/ai/snapshot/milestone.h

// The match flow's calls of presentation, by owner.
enum class StoryCall : std::int32_t {
    BeginPlay,
    EndPlay,
    FaceoffIntro,
    PlayStart,
    Stop,
    PresentStep,
    FinishPresentation,
};
enum class DirectorCall : std::int32_t {
    NewPlay,       // the new-play hook
    Stoppage,      // the stoppage hook
    Fight,         // the fight shot on the two fighters
    ClearGameplay, // the gameplay-called flag cleared
    StopScript,
};
enum class ReplayCall : std::int32_t {
    DirectorReset, // the replay director's script and camera slots
    Stoppage,      // the automatic-replay manager's stoppage hook
    EndReplay,     // the playing automatic replay ends
    Restart,       // the replay resets of an in-match restart
};
enum class CameraCall : std::int32_t {
    GameplayCoverage,
    Stoppage,
};
enum class AudioCall : std::int32_t {
    MasterVolume100,
    ShootoutEnd,
    PendingCue,   // the audio cue a pause held back
    SpeechSlices, // each speech bank's slice for this game, after a restart
    Reset,        // before a story starts
};
enum class SceneCall : std::int32_t {
    ResetActors, // every actor's scene state and director trigger
    PeriodStart,
    PeriodReset, // at the end of an intermission
    ClearIndicators,
    CloseDoors,
    FightOver,
    PresentationReset, // at a period's face-off
};

// The scene's (render) ------------------------------------------------------
struct CueInjuryScene {
    std::int32_t victim; // handle
    std::int32_t location;
    std::int32_t checker; // handle
    std::int32_t severity;
};
struct CueFightRender { // the fighter's appearance and render values
    std::int32_t handle;
    std::int32_t on; // 1 fighting, 0 back to normal
};
struct CueGoalieFightSwitch {
    std::int32_t handle;
};
struct CueContact { // a contact effect
    std::int32_t handle;
};
struct CueHelmetOff {
    std::int32_t handle;
};
struct CueIndicator {    // the name by CTRLASSIGN_IndicatorName
    std::int32_t slot;   // controller slot
    std::int32_t handle; // the controlled player
    std::int32_t possession;
    std::int32_t gauge;
    std::int32_t flags;
};
struct CuePuckVisible {
    std::int32_t visible; // 1 shown, 0 hidden
};
struct CueBoardsImpact {  // a player thrown into the boards, or the puck against the glass
    std::int32_t x, y, z; // quarter inches
    std::int32_t speed;
};
struct CueNetImpact { // the puck into a net's mesh
    std::int32_t net; // 0 the negative end's, 1 the positive end's
    float x, y, z;    // where it met the mesh
    float vx, vy, vz; // its velocity
    std::int32_t strength;
};
struct CueNetsReset {};    // both nets back on their goal lines
struct CuePeriodProgress { // the scene's period progress is played / length
    std::int32_t played;   // seconds
    std::int32_t length;   // seconds
    std::int32_t start;    // 1 at a new period's start
};
struct CueFocus {
    std::int32_t mode; // 0 cleared, 1 to a side, 2 second mode
    std::int32_t side; // -1 or 1 in mode 1
};
struct CueShake {
    std::int32_t hundredths; // the crowd camera flashes' rate (9: 0.09)
};
struct CueScene {
    SceneCall call;
};

// The cameras', director's and replays' -----------------------------------
struct CueCamera {
    CameraCall call;
};
struct CueDirector {
    DirectorCall call;
};
struct CueReplay {
    ReplayCall call;
};
// A restore's or restart's presentation resets, read by each owner for its
// own calls.
struct CueSnapshot {
    MilestoneCall call;
    std::int32_t arg; // the snapshot time for the rewind, else as the call says
};

// The overlays' --------------------------------------------------------------
struct CueOverlay { // an overlay event queued
    std::int32_t event;
    std::int32_t a, b;
};
struct CueOverlayItem { // item k of the current stoppage's information
    std::int32_t item;
};
struct CueHideOverlays {};
struct CueInjuryOverlay {
    std::int32_t team;
    std::int32_t player; // index in the team
};
struct CueInjuryReport {
    std::int32_t team;
    std::int32_t player; // index in the team
    std::int32_t location;
    std::int32_t result;
};
struct CueFightPrompt {
    std::int32_t team;
    std::int32_t candidate; // handle
    std::int32_t accepted;  // 0 asked, 1 accepted
};

// The in-game menus' ---------------------------------------------------------
struct CueLineWindow { // the side's line-change window event
    std::int32_t side;
    std::int32_t pending; // the side's line-change window was open when posted
};
struct CueLineScreen { // the side's manual line-change screen opens
    std::int32_t side;
};
struct CueChannelMessage { // a message on the event channel
    std::int32_t message;
    std::int32_t argument;
};

// The game audio's and the storyteller's -----------------------------------
struct CueSoundEvent { // pan and volume from the player's position
    std::int32_t event;
    std::int32_t handle; // -1 none
    std::int32_t value;  // -1 none
    std::int32_t flag;   // -1 none
};
struct CueSound {
    std::int32_t id;
    std::int32_t count; // arguments used, 0..4
    std::int32_t args[4];
};
struct CueStory { // a storyteller cue
    std::int32_t cue;
};
struct CueStoryCall {
    StoryCall call;
};
struct CueFightAudio {
    std::int32_t on;
};
struct CueVoice {
    std::int32_t handle;
    std::int32_t kind;
};
struct CueCrowdOh {
    std::int32_t kind;      // 0 low, 1 high
    std::int32_t intensity; // 0..1000
    std::int32_t value;
};
struct CueCrowdLevel {
    std::int32_t level;
    std::int32_t team;
};
struct CueCrowdMood {
    std::int32_t mood;
};
struct CueChantStart {
    std::int32_t kind;
};
struct CueChantStop {};
struct CueMusic {
    std::int32_t cue;
};
struct CueMusicFade {
    std::int32_t time;
};
struct CueStreamStop {
    std::int32_t channel;
};
struct CueSpeech {     // an announcer line
    std::int32_t line; // SPEECH_makeid
    std::int32_t hasvalue;
    std::int32_t value;
};
struct CueAudio {
    AudioCall call;
};

// Every kind, in one list: its place is the kind's number.
using CueTypes =
    std::tuple<CueInjuryScene, CueFightRender, CueGoalieFightSwitch, CueContact, CueHelmetOff,
               CueIndicator, CuePuckVisible, CueBoardsImpact, CuePeriodProgress, CueFocus, CueShake,
               CueScene, CueCamera, CueDirector, CueReplay, CueSnapshot, CueOverlay, CueOverlayItem,
               CueHideOverlays, CueInjuryOverlay, CueInjuryReport, CueFightPrompt, CueLineWindow,
               CueLineScreen, CueChannelMessage, CueSoundEvent, CueSound, CueStory, CueStoryCall,
               CueFightAudio, CueVoice, CueCrowdOh, CueCrowdLevel, CueCrowdMood, CueChantStart,
               CueChantStop, CueMusic, CueMusicFade, CueStreamStop, CueSpeech, CueAudio,
               CueNetImpact, CueNetsReset>;
constexpr std::size_t CUE_KINDS = std::tuple_size_v<CueTypes>;

namespace cue_detail {
template <class T, class Tuple> struct IndexOf;
template <class T, class... Ts> struct IndexOf<T, std::tuple<T, Ts...>> {
    static constexpr std::size_t value = 0;
};
template <class T, class U, class... Ts> struct IndexOf<T, std::tuple<U, Ts...>> {
    static constexpr std::size_t value = 1 + IndexOf<T, std::tuple<Ts...>>::value;
};
template <class Tuple> struct Arrays;
template <class... Ts> struct Arrays<std::tuple<Ts...>> {
    using type = std::tuple<std::vector<Ts>...>;
};
} // namespace cue_detail

// The kind's number of a record type.
template <class T> constexpr std::size_t CueKind = cue_detail::IndexOf<T, CueTypes>::value;

// One posted cue: its kind and its place in that kind's array.
struct CueRef {
    std::uint32_t kind;
    std::uint32_t index;
};

// The cues of one tick (or of the set-up before the first tick).
class TickCues {
public:
    template <class T> const std::vector<T>& Of() const {
        return std::get<std::vector<T>>(arrays_);
    }
    // Every cue in the order it was posted, across kinds.
    const std::vector<CueRef>& Order() const { return order_; }
    // The record a reference names when it is of kind T, else null.
    template <class T> const T* At(CueRef ref) const {
        return ref.kind == CueKind<T> ? &Of<T>()[ref.index] : nullptr;
    }
    bool Empty() const { return order_.empty(); }

    template <class T> void Add(const T& cue) {
        std::vector<T>& array = std::get<std::vector<T>>(arrays_);
        order_.push_back(
            {static_cast<std::uint32_t>(CueKind<T>), static_cast<std::uint32_t>(array.size())});
        array.push_back(cue);
    }
    void Clear();

private:
    cue_detail::Arrays<CueTypes>::type arrays_;
    std::vector<CueRef> order_;
};

// Sees each cue as it is posted (tests that follow cues among other calls);
// by default nothing watches.
class CueWatcher {
public:
    virtual ~CueWatcher() = default;
    virtual void Posted(const TickCues& cues, CueRef cue) { (void)cues, (void)cue; }
};
void CUE_SetWatcher(CueWatcher* watcher); // nullptr restores the default

// The tick's gathering and its watcher, for CUE_Post only.
TickCues& CUE_Gathering();
CueWatcher& CUE_Watcher();

// Adds a record to the tick's cues; nothing else changes.
template <class T> void CUE_Post(const T& cue) {
    TickCues& cues = CUE_Gathering();
    cues.Add(cue);
    CUE_Watcher().Posted(cues, cues.Order().back());
}
// The cues posted since the last drain (tests read them here).
const TickCues& CUE_Current();
void CUE_Clear(); // the drain's, after the readers took them

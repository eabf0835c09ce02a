/*
 * Makes the sound banks: the event table decides which synthesized samples a bank holds and which
 * assembler source describes how each event picks, scales and ends its sound. BankFile joins the
 * parts, from BankSource through CheckBankBindings, the assembler with BankSamples, and
 * CheckBankCode, and throws at the first fault. The samples and the source meet only by number:
 * programsOf gives the order of the samples, and firstProgram finds an event's place in that same
 * order. The intro loops go their own way, as streams in one file whose offsets the source quotes.
 */
#include "content/soundbanks.h"

#include "content/familysynth.h"
#include "content/songsynth.h"
#include "content/synth.h"

#include "cmn/audio/audionames.h"
#include "lib/platform/math/trig.h"
#include "lib/sound/bank.h"
#include "lib/sound/bankcode.h"
#include "lib/sound/streamer.h"
#include "sndasm/sndasm.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <sstream>
#include <stdexcept>

namespace sndc {
namespace {

constexpr int kVariants = 2;                              // candidates per family
constexpr int kIntroLoops = 10;                           // FESFX_MenuLoops' tunes
// In 4096ths of the natural pitch; the cast drops any fraction. BankSource turns it into a draw
// from 4096 - jitter to 4096 + jitter.
constexpr int kPitchJitter = int(kPitchSpread * 4096.0f); // either way
constexpr float kIntroPeak = 8000.0f;

// Signature frequencies kept apart from each other and from the intro
// loops' chords (98..247 Hz), so one frequency tells a family.
const std::vector<SoundFamily> kFamilies = {
    {"puck", 1568.0f}, {"stick", 1865.0f},   {"skate", 3136.0f}, {"save", 1047.0f},
    {"body", 440.0f},  {"whistle", 2637.0f}, {"horns", 587.0f},  {"glass", 3951.0f},
    {"door", 370.0f},  {"menu", 1319.0f},    {"crowd", 800.0f},  {"bed", 660.0f},
    {"chant", 523.0f},
};

// Ten roots a semitone apart from G2.
constexpr float kIntroRoots[kIntroLoops] = {98.0f,   103.83f, 110.0f,  116.54f, 123.47f,
                                            130.81f, 138.59f, 146.83f, 155.56f, 164.81f};

constexpr const char* kCore = "CORESFX.ABK";
constexpr const char* kCrowds = "CROWDS.ABK";
constexpr const char* kShared = "SHARED.ABK";
constexpr const char* kFront = "FEBANK_P.ABK";

// {event, bank, family, held, volume, distance word, pan word, variant word}
const std::vector<SoundEvent> kEvents = {
    // The puck.
    {"Sfx_PuckHitPost", kCore, "puck", false, "PuckVolume", 1, 2, -1},
    {"Sfx_PuckHitNet", kCore, "puck", false, "PuckVolume", 1, 2, -1},
    {"Sfx_PuckHitIce", kCore, "puck", false, "PuckVolume", 1, 2, -1},
    {"Sfx_PuckHitBoards", kCore, "puck", false, "PuckVolume", 1, 2, -1},
    {"SFX_PuckHitGolieMask", kCore, "puck", false, "PuckVolume", 1, 2, -1},
    {"Sfx_FaceOffPuckDrop", kCore, "puck", false, "PuckVolume", -1, 1, -1},
    // Sticks, passes and shots.
    {"Sfx_StickSlap", kCore, "stick", false, "PassShotVolume", -1, 1, -1},
    {"Sfx_StickHitPost", kCore, "stick", false, "PassShotVolume", 1, 2, -1},
    {"Sfx_StickHitGoaliePad", kCore, "stick", false, "PassShotVolume", -1, 1, -1},
    {"Sfx_WristShot", kCore, "stick", false, "PassShotVolume", 1, 2, -1},
    {"Sfx_StickDrop", kCore, "stick", false, "PassShotVolume", -1, 1, -1},
    {"Sfx_SlapShot", kCore, "stick", false, "PassShotVolume", 1, 2, -1},
    {"Sfx_Pass", kCore, "stick", false, "PassShotVolume", 1, 2, -1},
    {"Sfx_PassReceive", kCore, "stick", false, "PassShotVolume", 1, 2, -1},
    {"Sfx_StickHit", kCore, "stick", false, "PassShotVolume", -1, 1, -1},
    {"Sfx_GoalieStickSlap", kCore, "stick", false, "PassShotVolume", -1, 0, -1},
    {"SFX_STICKDROPGOALIE", kCore, "stick", false, "PassShotVolume", -1, 0, -1},
    // Skates.
    {"Sfx_SkateStroke", kCore, "skate", false, "SkatesVolume", -1, 1, -1},
    {"Sfx_SkateStops", kCore, "skate", false, "SkatesVolume", -1, 1, -1},
    {"Sfx_SkateScrape", kCore, "skate", false, "SkatesVolume", -1, 1, -1},
    {"Sfx_SkateLand", kCore, "skate", false, "SkatesVolume", -1, 2, -1},
    {"Sfx_SkateCarvs", kCore, "skate", false, "SkatesVolume", -1, 1, -1},
    {"Sfx_GoalieSkateScrape", kCore, "skate", false, "SkatesVolume", -1, 1, -1},
    {"Sfx_HeelToeTurn", kCore, "skate", false, "SkatesVolume", -1, 0, -1},
    {"Sfx_FaceOffJostle", kCore, "skate", false, "SkatesVolume", -1, 1, -1},
    // Saves.
    {"Sfx_StickSave", kCore, "save", false, "send_pad_volume", 1, 2, -1},
    {"Sfx_SkateSave", kCore, "save", false, "send_pad_volume", 1, 2, -1},
    {"Sfx_PadSave", kCore, "save", false, "send_pad_volume", 1, 2, -1},
    {"Sfx_GloveSave", kCore, "save", false, "send_glove_volume", 1, 2, -1},
    {"Sfx_ChestSave", kCore, "save", false, "send_chest_volume", 1, 2, -1},
    {"Sfx_BlockerSave", kCore, "save", false, "send_blocker_volume", 1, 2, -1},
    // Bodies and fights.
    {"sfx_playercollisions", kCore, "body", false, "CollisionVolume", 1, 2, -1},
    {"sfx_punchthrow", kCore, "body", false, "send_fight_volume", -1, 1, -1},
    {"sfx_punchimpact", kCore, "body", false, "send_fight_volume", -1, 1, -1},
    {"sfx_expultions", kCore, "body", false, "send_fight_volume", -1, 1, -1},
    {"Sfx_DropGloves", kCore, "body", false, "send_fight_volume", -1, -1, -1},
    {"Sfx_Grunts", kCore, "body", true, "send_fight_volume", -1, -1, -1},
    // Officials, horns, glass and doors.
    {"Sfx_Whistle", kCore, "whistle", false, "WhistleVolume", 1, 2, -1},
    {"Sfx_PeriodlHorn", kCore, "horns", false, "HornVolume", -1, -1, -1},
    {"Sfx_GoalHorn", kCore, "horns", false, "HornVolume", -1, -1, -1},
    {"Sfx_EOPComing", kCore, "horns", false, "HornVolume", -1, 2, -1},
    {"Sfx_Warning", kCore, "horns", false, "MiscVolume", -1, -1, -1},
    {"Sfx_PuckHitGlass", kCore, "glass", false, "GlassVolume", 1, 2, -1},
    {"Sfx_GlassBreak", kCore, "glass", false, "GlassVolume", -1, 1, -1},
    {"Sfx_Door", kCore, "door", false, "MiscVolume", -1, -1, -1},
    {"Sfx_StoryUgiStart", kCore, "door", false, "MiscVolume", -1, -1, -1},
    // The crowd: its bed following the excitement and its chants, held while
    // the match runs; the goal cheer and anthems held until released. The
    // game holds its cheer levels, "oh"s and fight reactions until the next
    // of the same kind (or its audio stops), often minutes: their swell
    // plays once, and a release that comes sooner cuts it short.
    {"C_CrowdsEvents", kCrowds, "bed", true, "CrowdVolume_ram_", -1, -1, -1, 0},
    {"C_ChantEvent", kCrowds, "chant", true, "ChantVolume", -1, -1, -1},
    {"C_OHLow_Event", kCrowds, "crowd", true, "OhVolume", -1, -1, -1, -1, true},
    {"C_OHhigh_event", kCrowds, "crowd", true, "OhVolume", -1, -1, -1, -1, true},
    {"C_GoalEvent", kCrowds, "crowd", true, "GoalVolume", -1, -1, -1},
    {"C_CheerHighEvent", kCrowds, "crowd", true, "CheerVolume", -1, -1, -1, -1, true},
    {"C_CheerMed_Event", kCrowds, "crowd", true, "CheerVolume", -1, -1, -1, -1, true},
    {"C_CheerLowEvent", kCrowds, "crowd", true, "CheerVolume", -1, -1, -1, -1, true},
    {"C_BooEvent", kCrowds, "crowd", false, "BooVolume", -1, -1, -1},
    {"C_ShootEvent", kCrowds, "crowd", false, "shoot_volume", -1, -1, -1},
    {"C_breakaway", kCrowds, "crowd", false, "BreakawayVolume", -1, -1, -1},
    {"C_IntroEvent", kCrowds, "crowd", false, "ApplauseVolume", -1, -1, -1},
    {"CseAmb_GlobalScriptEnd", kCrowds, "crowd", false, "ApplauseVolume", -1, -1, -1},
    {"C_FightStart", kCrowds, "crowd", true, "CheerVolume", -1, -1, -1, -1, true},
    {"C_FightWin", kCrowds, "crowd", true, "CheerVolume", -1, -1, -1, -1, true},
    {"C_FightLose", kCrowds, "crowd", true, "BooVolume", -1, -1, -1, -1, true},
    {"CAmb_Anthems", kCrowds, "horns", true, "send_anthem_volume", -1, -1, -1},
    {"CAmb_IntroTune1", kCrowds, "horns", false, "send_intro_volume", -1, -1, -1},
    {"CAmb_IntroTune2", kCrowds, "horns", false, "send_intro_volume", -1, -1, -1},
    {"CAmb_IntroTune3", kCrowds, "horns", false, "send_intro_volume", -1, -1, -1},
    {"CAmb_IntroTune4", kCrowds, "horns", false, "send_intro_volume", -1, -1, -1},
    {"CAmb_IntroTune5", kCrowds, "horns", false, "send_intro_volume", -1, -1, -1},
    {"CAmb_IntroTune6", kCrowds, "horns", false, "send_intro_volume", -1, -1, -1},
    // Heard in a match and in the front end.
    {"FESFX_MenuLoops", kShared, "intro", true, "send_menuloop_volume", -1, -1, 0},
    {"Sfx_FeSlider", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"Sfx_FeTyping", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"Sfx_MenuSelect", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"Sfx_MenuMove", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_Select", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_Toggle", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_Random", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_Switch", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_OK", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_Type", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_Slider", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_Warning", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_Play", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_LeftRight", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_Back", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_C_FlyInA", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_C_FlyOutA", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_C_FlyInB", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_C_FlyOutB", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_C_FlyInC", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_C_FlyOutC", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_C_FlyInD", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_C_FlyOutD", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_C_FlyInE", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_C_FlyOutE", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_C_FlyInF", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_C_FlyInG", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_C_CrashIn", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_C_SlideInA", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_C_SlideOutA", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_C_PopUp", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_C_SlideInB", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_C_SlideOutB", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_PC_NewLink", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_PC_GridSelect", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_PC_DropListOpen", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_PC_DropListClose", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_PC_ChatMessage", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_PC_MessageWaiting", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_PC_Button", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_PC_DeleteLink", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_PC_JoinGame", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_PC_LogIn", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_PC_TradePlyer", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_PC_SendMessage", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_PC_Tab", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_PC_Lock", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    {"FESFX_PC_DragDrop", kShared, "menu", false, "FESFXVolume", -1, -1, -1},
    // The front end's own.
    {"C_Countdown", kFront, "horns", false, "FESFXVolume", -1, -1, -1},
    {"SFX_MenuChant", kFront, "crowd", false, "FESFXVolume", -1, -1, -1},
    {"SFX_VelmontCup", kFront, "crowd", false, "FESFXVolume", -1, -1, -1},
    {"SFX_GoldMedal", kFront, "crowd", false, "FESFXVolume", -1, -1, -1},
    {"SFX_MenuGoalHorn", kFront, "horns", false, "HornVolume", -1, -1, -1},
    {"SFX_MenuPeriodHorn", kFront, "horns", false, "HornVolume", -1, -1, -1},
    {"SFX_Bell", kFront, "horns", false, "FESFXVolume", -1, -1, -1},
};

// A steady chord of whole-hertz sine voices (the intro loops' pedal and
// chords); whole cycles in whole seconds, so it loops without a seam.
std::vector<float> chord(const std::vector<float>& hz, const std::vector<float>& gain, int frames,
                         int rate) {
    // gain is read by hz's index, so it needs at least as many entries. Voices are only added up;
    // the caller has to bring the sum into range, as introLoopSamples does with Normalised.
    std::vector<float> out(static_cast<std::size_t>(frames), 0.0f);
    for (std::size_t v = 0; v < hz.size(); ++v) {
        Partial p(hz[v], rate);
        for (int i = 0; i < frames; ++i)
            out[std::size_t(i)] += gain[v] * p.Step();
    }
    return out;
}

// One sample of a bank. Its position in programsOf's list is the number that BankSource writes
// into a candidate and that CheckBankCode holds against the sample bank's count.
struct Program {
    std::string family;
    bool loop; // a held event's: the sample loops whole
    int variant;
};

// A once event is held by the game but its sample must run out by itself, so it takes the plain
// form: C_OHLow_Event shares its programs with the unheld C_BooEvent.
bool loops(const SoundEvent& e) {
    return e.held && !e.once;
}

// Streamed events have no program: the family is absent from kFamilies, so samplesOf would throw
// for it, and programsOf must pass it over.
bool streams(const SoundEvent& e) {
    return std::string(e.family) == "intro";
}

// The programs a bank's sample bank holds, in order: each family it uses,
// looped for its held events and plain for the others, with its variants
// (the intro loops: one per tune).
std::vector<Program> programsOf(const std::string& bank) {
    std::vector<Program> out;
    for (const SoundEvent& e : kEvents) {
        if (bank != e.bank || streams(e))
            continue;
        // Pairs are taken in the order kEvents first names them. In CORESFX.ABK puck gets programs
        // 0 and 1, stick 2 and 3, skate 4 and 5, save 6 and 7; moving rows in the table can
        // therefore renumber samples, in BankSamples and BankSource alike.
        const bool loop = loops(e);
        const bool known = std::any_of(out.begin(), out.end(), [&](const Program& p) {
            return p.family == e.family && p.loop == loop;
        });
        if (known)
            continue;
        for (int v = 0; v < kVariants; ++v)
            out.push_back({e.family, loop, v});
    }
    return out;
}

// Gives the first variant's number; the others follow it directly. Sfx_PadSave finds save, plain,
// at 6 and so uses 6 and 7. programs must come from programsOf for the event's own bank, and a
// streamed event ends in the throw.
int firstProgram(const std::vector<Program>& programs, const SoundEvent& e) {
    for (std::size_t i = 0; i < programs.size(); ++i)
        if (programs[i].family == e.family && programs[i].loop == loops(e))
            return int(i);
    throw std::runtime_error(std::string("no program for ") + e.event);
}

std::vector<std::int16_t> samplesOf(const Program& p) {
    const float f = [&] {
        for (const SoundFamily& s : kFamilies)
            if (p.family == s.name)
                return s.hz;
        throw std::runtime_error("unknown family " + p.family);
    }();
    return FamilySound(p.family, f, p.variant, p.loop, kSampleRate);
}

} // namespace

int FamilyMilliseconds(const std::string& family) {
    return int(FamilySeconds(family, kVariants - 1) * 1000.0f + 0.5f);
}

const std::vector<SoundFamily>& SoundFamilies() {
    return kFamilies;
}

float IntroLoopRoot(int n) {
    // Rounded to whole hertz, so 103.83 becomes 104: in a loop of whole seconds a voice on the
    // root then ends on a full cycle. An n outside 0..9 is clamped to the nearest tune.
    return float(int(kIntroRoots[std::clamp(n, 0, kIntroLoops - 1)] + 0.5f));
}

const std::vector<SoundEvent>& SoundEvents() {
    return kEvents;
}

// Takes the rows as a parameter, so another table can be tested as well as kEvents. Returns the
// first fault as a message that names its row, or an empty string when every row passes.
std::string CheckSoundEvents(const std::vector<SoundEvent>& events) {
    std::set<std::string> seen;
    for (const SoundEvent& e : events) {
        const std::string row = std::string("sound event ") + (e.event ? e.event : "(none)");
        const int index = e.event ? AUDIO_NameIndex(e.event) : -1;
        if (index < 0 || index >= AUDIO_EVENTCOUNT)
            return row + ": no such event";
        if (!seen.insert(e.event).second)
            return row + ": listed twice";
        // Names are numbered with the events first and the parameters after them, so one
        // comparison refuses both an event's name and an unknown name, whose index is below 0.
        if (!e.volume || AUDIO_NameIndex(e.volume) < AUDIO_EVENTCOUNT)
            return row + ": the volume is no parameter";
        const std::string family = e.family ? e.family : "";
        const bool known = family == "intro" ||
                           std::any_of(kFamilies.begin(), kFamilies.end(),
                                       [&](const SoundFamily& f) { return family == f.name; });
        if (!known)
            return row + ": no family " + family;
        const std::string bank = e.bank ? e.bank : "";
        if (bank != kCore && bank != kCrowds && bank != kShared && bank != kFront)
            return row + ": no bank " + bank;
        // -1 means the event does not use that word; 0..3 are the four words of the args record,
        // and anything higher would read past them into the next record.
        for (int word : {e.distance, e.pan, e.variant, e.loudness})
            if (word < -1 || word > 3)
                return row + ": payload word " + std::to_string(word) + " outside 0..3";
    }
    return {};
}

std::vector<std::int16_t> FamilySamples(const std::string& family, int variant) {
    return samplesOf({family, false, variant});
}

namespace {

// Intro loop n: a steady pedal on the root (whole hertz, so whole cycles in
// the loop) under a bar of four beats, the chords changing every beat (I,
// IV, V, IV, all within an octave and a half of the root, below every
// effect's signature), kick and snare by turns and hats.
std::vector<std::int16_t> introLoopSamples(int n) {
    const float root = IntroLoopRoot(n);
    const int beatFrames = kLoopFrames / 4;
    const int chords[4][2] = {{4, 7}, {5, 9}, {7, 11}, {5, 9}};
    GrooveBeat beats[4];
    for (int b = 0; b < 4; ++b) {
        // The third voice is 0, which Groove skips. The bass stays 0 as well, because the pedal
        // below sounds through the whole loop in its place; a plucked bass would fall silent at
        // each beat.
        beats[b].chord = {root * Semitones(chords[b][0]), root * Semitones(chords[b][1]), 0.0f};
        beats[b].kick = b % 2 == 0;
        beats[b].snare = b % 2 == 1;
    }
    std::vector<float> x = Groove(beats, 4, beatFrames, kLoopRate, std::uint32_t(100 + n));
    const std::vector<float> pedal = chord({root}, {0.8f}, kLoopFrames, kLoopRate);
    // x has 4 * (kLoopFrames / 4) frames, never more than the pedal's kLoopFrames, so the index
    // stays inside both.
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] += pedal[i];
    return Normalised(x, kIntroPeak);
}

} // namespace

// Puts the ten loops end to end and notes each start before adding the bytes, so the first offset
// is 0. BankSource calls this again and writes the offsets into SHARED.ABK; the stream file and
// the bank must therefore come from the same synthesis code.
StreamFile SharedStreams() {
    StreamFile f;
    for (int n = 0; n < kIntroLoops; ++n) {
        f.offsets.push_back(std::uint32_t(f.bytes.size()));
        const sndwrite::Bytes loop = sndwrite::XaStream(kLoopRate, {introLoopSamples(n)}, 4096);
        f.bytes.insert(f.bytes.end(), loop.begin(), loop.end());
    }
    return f;
}

// Tests that each offset points at the start of a stream, with at least 8 bytes left in the file.
// The message names the event and the file; an empty string means that all offsets passed.
std::string CheckStreamOffsets(const std::string& event, const std::string& file,
                               const std::vector<std::uint32_t>& offsets,
                               const sndwrite::Bytes& bytes) {
    for (const std::uint32_t at : offsets) {
        const std::string row = event + ": stream offset " + std::to_string(at);
        // Added in 64 bits: an offset near the top of 32 bits, such as 4294967295, would otherwise
        // wrap to 7 and pass.
        if (std::uint64_t(at) + 8 > bytes.size())
            return row + " outside " + file + " (" + std::to_string(bytes.size()) + " bytes)";
        const std::uint32_t tag = std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 |
                                  std::uint32_t(bytes[at + 2]) << 16 |
                                  std::uint32_t(bytes[at + 3]) << 24;
        if (tag != sndwrite::ChunkTag("SCHl"))
            return row + " starts no stream request in " + file;
    }
    return {};
}

sndwrite::Bytes BankSamples(const std::string& bank) {
    const std::vector<Program> programs = programsOf(bank);
    if (programs.empty())
        return {};
    sndwrite::Bank b;
    for (const Program& p : programs) {
        const int rate = kSampleRate;
        const std::vector<std::int16_t> s = samplesOf(p);
        const std::uint32_t at = sndwrite::AddData(b, sndwrite::Pcm16(s));
        sndwrite::TagList r;
        r.Int(0xA0, 8, 1).Int(0x84, rate, 2).Int(0x85, std::int64_t(s.size()), 4).Int(0x88, at, 4);
        // Looped whole: from frame 0 to the last one, so the end is the size less 1; 1000 frames
        // loop over 0..999.
        if (p.loop)
            r.Int(0x86, 0, 4).Int(0x87, std::int64_t(s.size()) - 1, 4);
        b.programs.push_back({r});
    }
    return sndwrite::WriteBank(b);
}

namespace {

// The levels the two holding events lower while they run, each a parameter
// no one but the program sets, at 32767 (full) until then: effects and
// music follow their own, both follow the pause's.
constexpr const char* kEffectsLevel = "send_strm_staus_low";
constexpr const char* kMusicLevel = "send_strm_satus_music";
// The pause has a level of its own, so it and the ducker can run together: both factors are
// multiplied in, and ending one does not undo the other.
constexpr const char* kPauseLevel = "sum_of_all";
constexpr int kFull = 32767;

// The level by distance (0..kFarthest), 4096 = as loud as the volume
// parameter: half as loud at the far end.
constexpr int kFarthest = 1000;
// Steps of 100 in distance, each a twentieth of 4096 lower. A distance of 500 takes entry 5, 3072,
// which leaves 3072 / 4096 = three quarters of the volume. The entries must fit 16 bits, as
// BankSource writes each as two bytes.
constexpr std::array<int, 11> kFalloff = {4096, 3891, 3686, 3482, 3277, 3072,
                                          2867, 2662, 2458, 2253, 2048};

// The events that only hold levels down: the pause (to silence) and the
// ducker, whose payload gives the effects' and the music's level in
// percent (the speech ducker 45 and 25, the song ducker 100 and 25).
struct Holder {
    const char* event;
    bool payload; // the levels come from payload words 0 and 1, else 0
    std::vector<const char*> levels;
};
// With payload set, word k belongs to levels[k], so the order here decides which percentage goes
// where: word 0 to the effects, word 1 to the music.
const std::vector<Holder> kHolders = {
    {"Global_Pause", false, {kPauseLevel}},
    {"CM_DuckerEvent", true, {kEffectsLevel, kMusicLevel}},
};

// The level an event's own level is scaled by, besides the pause's: none
// for the crowd, which the holders leave alone.
const char* duckLevelOf(const SoundEvent& e) {
    const std::string volume = e.volume;
    // Tested before the bank: the CAmb_IntroTune events lie in CROWDS.ABK with the horns family,
    // and would otherwise follow the effects' level like the anthems.
    if (volume == "send_intro_volume" || volume == "send_menuloop_volume")
        return kMusicLevel;
    // Null also takes away the pause's record: BankSource then builds one parameter record instead
    // of three.
    if (std::string(e.bank) == kCrowds && std::string(e.family) != "horns")
        return nullptr;
    return kEffectsLevel;
}

} // namespace

std::vector<std::pair<std::string, std::int32_t>> ProgramLevels() {
    return {{kEffectsLevel, kFull}, {kMusicLevel, kFull}, {kPauseLevel, kFull}};
}

namespace {

// Instance layout (offsets from the instance start; the listener area at 24):
//   24  P parameter records {handle, node, value at + 24}: the volume, then
//       the duck level and the pause level for effects and music
//   A   ".args" action record {handle, node, n = 4 at A + 24, changed, words at A + 28}
//   S   ".stop" action record of a held event {handle, node, n = 0 at S + 24, changed}
//   B   bookkeeping {entry, instance, registry, end request at B + 12}
//   R   candidate draw (routine 7) {lo 0, span C, value, trigger}
//   J   pitch jitter (routine 7) {lo, span, value, trigger}
//   T   the sound target: C candidates, then level, pan and pitch entries
//   F   played flag
struct Layout {
    // Each start follows from the sizes before it: 28 bytes a parameter record, 28 + 4 words of 4
    // = 44 for args, 28 for stop. With three parameters and a held event A = 108, S = 152, B =
    // 180; unheld, B is 152 and there is no stop record. S is set from A and B from S, so the
    // declaration order matters.
    std::uint32_t params, A, S, B;
    explicit Layout(std::uint32_t p, bool held)
        : params(p), A(24 + 28 * p), S(A + 44), B(held ? S + 28 : S) {}
    std::uint32_t value(std::uint32_t param) const { return 48 + 28 * param; }
    std::uint32_t word(int w) const { return A + 28 + 4 * std::uint32_t(w); }
};

// At run time r0 points 24 bytes into the instance, at the listener area, while the layout counts
// from its start; offset 48 thus becomes `[r0 + 24]`. offset must be at least 24, as the
// subtraction is unsigned.
std::string at(std::uint32_t offset) {
    return "[r0 + " + std::to_string(offset - 24) + "]";
}

// A holder's entry: while it runs, routine-39 nodes hold its levels down;
// its stop puts them back to full in the tick it ends.
void holderSource(std::ostringstream& s, const Holder& h) {
    // No parameter records, so A = 24, S = 68, B = 96 and the nodes start at 112: the pause with
    // one level is 136 bytes, the ducker with two 160.
    const Layout l(0, true);
    const std::string name = h.event;
    const std::uint32_t N = l.B + 16; // the set-parameter nodes, 24 bytes each
    s << "entry action " << name << ".start\n";
    s << "  size " << N + 24 * std::uint32_t(h.levels.size()) << "\n  limit 8\n  params 0\n"
      << "  actions 2\n";
    s << "  bind " << l.A << " action " << name << ".args\n  byte " << l.A + 24 << " 4\n";
    s << "  bind " << l.S << " action " << name << ".stop\n";
    s << "  bookkeeping " << l.B << "\n";
    for (std::size_t k = 0; k < h.levels.size(); ++k) {
        const std::uint32_t n = N + 24 * std::uint32_t(k);
        s << "  bind " << n << " param " << h.levels[k] << "\n  word " << n + 12 << " " << kFull
          << "\n  word " << n + 16 << " -1\n";
    }
    s << "  code\n";
    // r8 is nonzero once the stop action has come. It is asked for first because each level below
    // depends on it.
    s << "    addi r2, r0, " << l.S - 24 << "\n    call r8, r2, 37\n";
    s << "    ldi r6, 100\n    ldi r7, " << kFull << "\n";
    for (std::size_t k = 0; k < h.levels.size(); ++k) {
        const std::uint32_t n = N + 24 * std::uint32_t(k);
        // Percent to level: word * 32767 / 100, multiplied first to keep the precision, so 45
        // gives 14745 and 25 gives 8191.
        if (h.payload)
            s << "    ld32 r1, " << at(l.word(int(k))) << "\n    mul r1, r1, r7\n"
              << "    div r1, r1, r6\n";
        else
            s << "    ldi r1, 0\n";
        // While the event runs the jump keeps the lowered level; after the stop, r1 becomes full
        // and this tick's call writes the level back. The label carries k, since each level needs
        // its own.
        s << "    jz r8, held" << k << "\n    ldi r1, " << kFull << "\n  held" << k << ":\n";
        s << "    st32 r1, " << at(n + 20) << "\n    addi r2, r0, " << n - 24
          << "\n    call r3, r2, 39\n";
    }
    s << "    st32 r8, " << at(l.B + 12) << "\n    call r9, r0, 4\n    end\nendentry\n";
}

} // namespace

std::vector<sndwrite::A1cEntry> ProgramEntries() {
    std::vector<sndwrite::A1cEntry> out;
    for (const SoundEvent& e : kEvents) {
        const std::string name = e.event;
        out.push_back({name, name + ".start", name + ".args", e.held ? name + ".stop" : ""});
    }
    for (const Holder& h : kHolders) {
        const std::string name = h.event;
        out.push_back({name, name + ".start", name + ".args", name + ".stop"});
    }
    return out;
}

std::vector<std::string> ProgramActions() {
    std::vector<std::string> out;
    std::vector<const char*> names;
    for (const SoundEvent& e : kEvents)
        names.push_back(e.event);
    for (const Holder& h : kHolders)
        names.push_back(h.event);
    // Three names for each event in the fixed order start, args, stop, held or not, so the names
    // of event i begin at 3 * i.
    for (const char* name : names)
        for (const char* suffix : {".start", ".args", ".stop"})
            out.push_back(std::string(name) + suffix);
    return out;
}

std::string BankSource(const std::string& bank) {
    const std::vector<Program> programs = programsOf(bank);
    std::ostringstream s;
    s << "module KORTGAME\n";
    if (bank == kCore)
        for (const Holder& h : kHolders)
            holderSource(s, h);
    // The intro loops stream from the bank's stream file: every candidate
    // must start a request in it.
    std::vector<std::uint32_t> loopAt;
    // loopAt stays empty for the other banks; at() on it further down would throw if a streamed
    // event were put in one of them.
    if (bank == kShared) {
        const StreamFile f = SharedStreams();
        for (const SoundEvent& e : kEvents)
            if (bank == e.bank && streams(e))
                if (const std::string fault =
                        CheckStreamOffsets(e.event, kSharedStreams, f.offsets, f.bytes);
                    !fault.empty())
                    throw std::runtime_error(fault);
        loopAt = f.offsets;
    }
    for (const SoundEvent& e : kEvents) {
        if (bank != e.bank)
            continue;
        const std::string name = e.event;
        const std::string family = e.family;
        const bool intro = family == "intro";
        const int count = intro ? kIntroLoops : kVariants;
        const int first = intro ? 0 : firstProgram(programs, e);
        const char* duck = duckLevelOf(e);
        const Layout l(duck ? 3 : 1, e.held);
        const std::uint32_t B = l.B;
        // Rounded up to whole 4-byte words, so that the trigger after the deck stays aligned: 2
        // candidates take 4 bytes, 10 take 12.
        const std::uint32_t deck = (std::uint32_t(count) + 3) / 4 * 4; // the deck's entries
        // Each offset builds on the last one. For Sfx_PuckHitPost (three parameters, unheld, two
        // candidates) B = 152, R = 168, J = 192, T = 208, H = 240, F = 296, L = 300 and LT = 316.
        // Changing the size of one part moves everything behind it.
        const std::uint32_t R = B + 16, J = R + 16 + deck + 4, T = J + 16;
        const std::uint32_t H = T + 8 + 12 * std::uint32_t(count);
        const std::uint32_t F = H + 20 + 3 * 12;
        const std::uint32_t L = F + 4, LT = L + 16; // the distance's lookup and its table
        const bool far = e.distance >= 0;
        s << "entry action " << name << ".start\n";
        // Without a distance the instance ends at L. With one, the table adds 16 bytes and 11
        // entries of 2, rounded up to 24, so Sfx_PuckHitPost needs 316 + 16 + 24 = 356.
        s << "  size " << (far ? LT + 16 + (2 * kFalloff.size() + 3) / 4 * 4 : L)
          << "\n  limit 8\n  params " << l.params << "\n  actions " << (e.held ? 2 : 1) << "\n";
        s << "  bind 24 param " << e.volume << "\n";
        if (duck)
            s << "  bind 52 param " << duck << "\n  bind 80 param " << kPauseLevel << "\n";
        s << "  bind " << l.A << " action " << name << ".args\n  byte " << l.A + 24 << " 4\n";
        if (e.held)
            s << "  bind " << l.S << " action " << name << ".stop\n";
        s << "  bookkeeping " << B << "\n  target " << T << "\n";
        s << "  byte " << R << " " << 16 + deck << "\n  byte " << R + 2 << " 1\n  byte " << R + 10
          << " " << count << "\n  word " << R + 16 + deck << " 1\n";
        for (int c = 0; c < count; ++c)
            s << "  byte " << R + 16 + std::uint32_t(c) << " " << c << "\n";
        if (far) {
            // L points at the table beside it in the same instance. The last value is entries per
            // unit of distance, 10 / 1000 = 0.01, so a distance of 300 comes to entry 3.
            s << "  word " << L << " " << LT << "\n  pointer " << L << " local\n  word " << L + 4
              << " -1\n  byte " << LT << " 2\n  byte " << LT + 2 << " " << kFalloff.size()
              << "\n  word " << LT + 8 << " " << kFarthest << "\n  float " << LT + 12 << " "
              << float(kFalloff.size() - 1) / float(kFarthest) << "\n";
            // Low byte first: 3891 is written as 51 and 15, as 15 * 256 + 51 = 3891.
            for (std::size_t k = 0; k < kFalloff.size(); ++k)
                s << "  byte " << LT + 16 + 2 * k << " " << (kFalloff[k] & 0xFF) << "\n  byte "
                  << LT + 17 + 2 * k << " " << (kFalloff[k] >> 8) << "\n";
        }
        const int jitter = intro ? 0 : kPitchJitter; // music keeps its tuning
        // Lowest value, then the number of values, both ends included: a jitter of 40 would draw
        // from 81 values, 4056..4136. With no jitter the span is 1 and the result is 4096 each
        // time.
        s << "  word " << J << " " << 4096 - jitter << "\n  word " << J + 4 << " " << 2 * jitter + 1
          << "\n  word " << J + 8 << " 4096\n  word " << J + 12 << " 1\n";
        s << "  word " << T + 4 << " " << count << "\n";
        // first + c is why a family's variants must lie side by side in the sample bank. The
        // leading byte tells the two kinds apart, and CheckBankCode tests the number only where it
        // is 0.
        for (int c = 0; c < count; ++c) {
            const std::uint32_t rec = T + 8 + 12 * std::uint32_t(c);
            if (intro) // a looping stream whose body is the whole loop
                s << "  byte " << rec << " 2\n  byte " << rec + 1 << " 50\n  word " << rec + 4
                  << " " << loopAt.at(std::size_t(c)) << "\n  word " << rec + 8 << " "
                  << loopAt.at(std::size_t(c)) << "\n";
            else
                s << "  byte " << rec << " 0\n  byte " << rec + 1 << " 50\n  word " << rec + 4
                  << " " << first + c << "\n";
        }
        s << "  word " << H << " -1\n  byte " << H + 6 << " 3\n  byte " << H + 8 << " 255\n";
        // This order fixes where the code stores: the value lies 8 bytes into each 12-byte entry,
        // so level goes to H + 28, pan to H + 40 and pitch to H + 52.
        const int params[3] = {SNDPARAM_LEVEL, SNDPARAM_PAN, SNDPARAM_PITCH};
        for (int k = 0; k < 3; ++k)
            s << "  byte " << H + 20 + 12 * std::uint32_t(k) << " " << params[k] << "\n";
        s << "  code\n";
        // The candidate: a payload word or a random draw; then the jitter.
        if (e.variant >= 0) {
            s << "    ld32 r1, " << at(l.word(e.variant)) << "\n";
        } else {
            s << "    addi r2, r0, " << R - 24 << "\n    call r1, r2, 8\n";
        }
        s << "    st32 r1, " << at(H + 12) << "\n";
        s << "    addi r2, r0, " << J - 24 << "\n    call r3, r2, 7\n";
        s << "    st32 r3, " << at(H + 20 + 24 + 8) << "\n";
        // Both triggers start at 1 and are cleared here, so that the candidate and the pitch drawn
        // in the first tick stay for the life of the instance instead of changing under a playing
        // sound.
        s << "    ldi r3, 0\n    st32 r3, " << at(R + 16 + deck) << "\n    st32 r3, " << at(J + 12)
          << "\n";
        // Level: the event's volume parameter, by the distance's falloff.
        s << "    ld32 r4, " << at(l.value(0)) << "\n";
        if (far) {
            s << "    ld32 r5, " << at(l.word(e.distance)) << "\n    st32 r5, " << at(L + 12)
              << "\n    addi r2, r0, " << L - 24 << "\n    call r5, r2, 15\n";
            // Each factor's product is divided before the next multiplication, so it stays within
            // 32 bits: even two full levels, 32767 * 32767 = 1073676289, fit.
            s << "    mul r4, r4, r5\n    ldi r6, 4096\n    div r4, r4, r6\n";
        }
        if (e.loudness >= 0) {
            // A loudness word of 0 leaves 250 / 1250, a fifth of the level, and 1000 leaves it
            // whole, so the crowd's bed still sounds when its word is 0.
            s << "    ld32 r5, " << at(l.word(e.loudness)) << "\n";
            s << "    addi r5, r5, 250\n    mul r4, r4, r5\n    ldi r6, 1250\n    div r4, r4, r6\n";
        }
        // Then as low as the ducker and the pause hold it.
        for (std::uint32_t k = 1; k < l.params; ++k)
            s << "    ld32 r5, " << at(l.value(k)) << "\n    mul r4, r4, r5\n    ldi r6, " << kFull
              << "\n    div r4, r4, r6\n";
        s << "    st32 r4, " << at(H + 20 + 8) << "\n";
        if (e.pan >= 0)
            s << "    ld32 r5, " << at(l.word(e.pan)) << "\n    st32 r5, " << at(H + 20 + 12 + 8)
              << "\n";
        s << "    ldi r5, 1\n    st32 r5, " << at(H + 16) << "\n";
        s << "    addi r2, r0, " << T - 24 << "\n    call r7, r2, 27\n";
        if (e.held) {
            // Ends when the stop action came.
            s << "    addi r2, r0, " << l.S - 24 << "\n    call r8, r2, 37\n    st32 r8, "
              << at(B + 12) << "\n";
        }
        // A once event that has been stopped must skip the next step, which would overwrite the
        // end request with the played flag.
        if (e.held && e.once)
            s << "    jnz r8, done\n";
        // The played flag tells "not yet" from "no longer": in ticks before the sound starts r7
        // and the flag are 0, so no end is asked for; once it sounds the flag becomes 1, and when
        // r7 falls back to 0 that 1 becomes the end request.
        if (!e.held || e.once) {
            // Ends once the sound that played has ended.
            s << "    ld32 r8, " << at(F) << "\n    jnz r7, sounding\n    st32 r8, " << at(B + 12)
              << "\n    jmp done\n  sounding:\n    ldi r8, 1\n    st32 r8, " << at(F) << "\n";
        }
        s << "  done:\n";
        s << "    call r9, r0, 4\n    end\nendentry\n";
    }
    return s.str();
}

// Reads the source back line by line and looks up each name it binds, so that a misspelt name is
// reported with its bank and entry before the assembler runs. Returns the first fault or an empty
// string.
std::string CheckBankBindings(const std::string& bank, const std::string& source) {
    const std::vector<std::string> list = ProgramActions();
    const std::set<std::string> actions(list.begin(), list.end());
    // Actions must be among ProgramActions; parameters and events are told apart by index, events
    // below AUDIO_EVENTCOUNT and parameters from there up to AUDIO_NAMECOUNT. Any other kind is
    // refused.
    auto known = [&](const std::string& kind, const std::string& name) {
        const int index = AUDIO_NameIndex(name.c_str());
        if (kind == "action")
            return actions.count(name) > 0;
        if (kind == "param")
            return index >= AUDIO_EVENTCOUNT && index < AUDIO_NAMECOUNT;
        return kind == "event" && index >= 0 && index < AUDIO_EVENTCOUNT;
    };
    std::istringstream in(source);
    std::string entry;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string word, kind, name, offset;
        words >> word;
        if (word == "entry") {
            words >> kind >> entry;
            if (!known(kind, entry))
                return bank + " entry " + entry + ": no " + kind + " " + entry;
        } else if (word == "bind") {
            words >> offset >> kind >> name;
            if (!known(kind, name))
                return bank + " entry " + entry + ": no " + kind + " " + name;
        }
    }
    return {};
}

// Walks the finished file from the header to the sample count and then to each entry's code and
// sound targets, and stops at the first fault. source only serves to give the entries their names
// and their number.
std::string CheckBankCode(const std::string& bank, const std::string& source,
                          const sndwrite::Bytes& file) {
    // The entries' names in the source's order, which is the bank's.
    std::vector<std::string> names;
    std::istringstream in(source);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string word, kind, name;
        if (words >> word >> kind >> name && word == "entry")
            names.push_back(name);
    }
    const std::uint8_t* f = file.data();
    auto rd32 = [&](std::uint64_t at) {
        return std::uint32_t(f[at]) | std::uint32_t(f[at + 1]) << 8 |
               std::uint32_t(f[at + 2]) << 16 | std::uint32_t(f[at + 3]) << 24;
    };
    if (file.size() < SND_BANKHEADER)
        return bank + ": shorter than its header";
    const std::uint32_t count = std::uint32_t(f[10] | f[11] << 8), size = rd32(24);
    if (size > file.size() || count != names.size())
        return bank + ": the header does not match the source's " + std::to_string(names.size()) +
               " entries";
    // The sample bank's program count leads it.
    const std::uint32_t offA = rd32(32), sizeA = rd32(36);
    // A sample bank may be missing (size 0), but one that exists needs 2 bytes for its count.
    if (sizeA != 0 && (sizeA < 2 || std::uint64_t(offA) + sizeA > file.size()))
        return bank + ": its sample bank lies outside the file";
    const std::uint32_t samples = sizeA ? std::uint32_t(f[offA] | f[offA + 1] << 8) : 0;
    std::uint64_t at = rd32(28);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string row = bank + " entry " + names[i];
        if (at + SND_BANKENTRY > size)
            return row + ": outside the bank";
        const std::uint32_t targets = f[at + 36], subs = f[at + 39];
        const std::uint32_t tick = rd32(at + 40), templ = rd32(at + 44), bytes = rd32(at + 48);
        // An entry is followed by one 4-byte word per target and sub, so its length varies; both
        // this list and the instance template it names must end inside the bank.
        if (at + SND_BANKENTRY + 4 * (targets + subs) > size || std::uint64_t(templ) + bytes > size)
            return row + ": outside the bank";
        if (BANKCODE_verify(f, size, tick, nullptr, 0, nullptr) < 0)
            return row + ": the verifier refuses its logic";
        for (std::uint32_t t = 0; t < targets; ++t) {
            // Offsets count from the template's start. The first test makes sure the target's 8
            // leading bytes are inside before the second reads the candidate count from them.
            const std::uint64_t node = rd32(at + SND_BANKENTRY + 4 * t);
            if (node + 8 > bytes || node + 8 + 12ull * rd32(templ + node + 4) > bytes)
                return row + ": a sound target outside the instance";
            for (std::uint32_t c = 0, n = rd32(templ + node + 4); c < n; ++c) {
                const std::uint64_t rec = templ + node + 8 + 12ull * c;
                // Only kind 0 names a sample; a stream's word is a file offset, which
                // CheckStreamOffsets covers. In SHARED.ABK, whose menu family gives 2 samples, the
                // number 2 is already refused.
                if (f[rec] == 0 && rd32(rec + 4) >= samples)
                    return row + ": candidate " + std::to_string(c) + " names sample " +
                           std::to_string(rd32(rec + 4)) + ", the bank holds " +
                           std::to_string(samples);
            }
        }
        at += SND_BANKENTRY + 4 * (targets + subs);
    }
    return {};
}

// A fault found on the way ends as a runtime_error, so a returned bank has passed the binding and
// the code checks. BankSource runs first and may throw by itself, for a bad stream offset or a
// missing program.
sndwrite::Bytes BankFile(const std::string& bank) {
    const std::string source = BankSource(bank);
    if (const std::string fault = CheckBankBindings(bank, source); !fault.empty())
        throw std::runtime_error(fault);
    std::string error;
    sndwrite::Bytes out = sndasm::Assemble(source, BankSamples(bank), {}, &error);
    if (out.empty())
        throw std::runtime_error(bank + ": " + error);
    if (const std::string fault = CheckBankCode(bank, source, out); !fault.empty())
        throw std::runtime_error(fault);
    return out;
}

} // namespace sndc

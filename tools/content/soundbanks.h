// The match's and the front end's sounds: short synthesized samples by
// family, each family around its own signature frequency, and the banks
// and audio program that play them. Every event the game starts has a
// program entry {event, "<event>.start", "<event>.args", "<event>.stop"}
// and one bank entry reacting to its start action: the logic reads the
// payload (distance, pan, variant) and the event's volume parameter, sets
// level, pan and a small pitch jitter on a sound target and starts a
// candidate drawn at random. One-shots end with their sound; held events
// loop until the stop action comes (the game releases the event), or play
// their swell once and are cut short by it. The intro loops are looping
// streams of the shared bank's stream file, played on the interface
// streamer.
#pragma once

#include "sndwrite/sndwrite.h"

#include <map>
#include <string>
#include <vector>

namespace sndc {

inline constexpr int kSampleRate = 22050;
// The intro loops: XA ADPCM streams of two seconds, whole 28-sample frames
// and whole cycles of every voice, so each loops without a seam.
inline constexpr int kLoopRate = 22050;
inline constexpr int kLoopFrames = 2 * kLoopRate;
inline constexpr const char* kSharedStreams = "SHARED.AST";
// The largest pitch jitter the logic applies, as a fraction.
inline constexpr float kPitchSpread = 0.01f;

struct SoundFamily {
    const char* name;
    float hz; // the signature frequency
};
// The families in their order (puck, stick, skate, save, body, whistle,
// horns, glass, door, menu, crowd swells, the crowd's bed, chants).
const std::vector<SoundFamily>& SoundFamilies();
// The longest one-shot sound of a family, in milliseconds.
int FamilyMilliseconds(const std::string& family);
// The signature frequency of intro loop n (0..9).
float IntroLoopRoot(int n);

// Which bank row file serves an event, its family, how it plays and what
// sets its level.
struct SoundEvent {
    const char* event;
    const char* bank;   // "CORESFX.ABK", "CROWDS.ABK", "SHARED.ABK", "FEBANK_P.ABK"
    const char* family; // a family's name, or "intro" for the intro loops
    bool held;          // has a release: loops until it comes (see once)
    const char* volume; // the parameter the level follows
    int distance;       // payload word with the distance 0..1000, -1 none
    int pan;            // payload word with the pan angle, -1 none
    int variant;        // payload word choosing the candidate, -1 random
    int loudness = -1;  // payload word 0..1000 scaling the level from a fifth up, -1 none
    bool once = false;  // held, but its swell plays once: the release cuts it short
};
const std::vector<SoundEvent>& SoundEvents();
// Empty when the table is sound, else the first fault naming its row: an
// event the game does not have or listed twice, a volume that is none of
// the game's parameters, a family without sounds, a bank the game does not
// load, payload words outside the four the logic reads.
std::string CheckSoundEvents(const std::vector<SoundEvent>& events);

// The audio program's entries for every sounding event and for the two
// events that hold levels down while they run ("Global_Pause" silences the
// effects and the music, "CM_DuckerEvent" lowers them to payload words 0
// and 1 in percent).
std::vector<sndwrite::A1cEntry> ProgramEntries();
// The actions the program names (three per entry), for the module.
std::vector<std::string> ProgramActions();
// The parameters through which those two hold levels down, with the
// initial (full) value the module gives them.
std::vector<std::pair<std::string, std::int32_t>> ProgramLevels();

// The bank source (sndasm's text) and its sample bank for one bank file.
std::string BankSource(const std::string& bank);
sndwrite::Bytes BankSamples(const std::string& bank);
// Empty when every entry of the source reacts to an action of the program
// and binds only names the module holds (its actions, the game's events and
// parameters), else the fault naming the bank, the entry and the name.
std::string CheckBankBindings(const std::string& bank, const std::string& source);
// Empty when every entry's logic of the assembled bank `file` passes the
// game's own verifier and every program candidate names a program of the
// bank's sample bank, else the fault naming the bank, the entry (by the
// source's order) and what is wrong.
std::string CheckBankCode(const std::string& bank, const std::string& source,
                          const sndwrite::Bytes& file);
// The assembled bank; throws std::runtime_error naming the bank and the
// line or entry when the source does not assemble, binds a name the module
// lacks, names a missing sample or holds logic the verifier refuses.
sndwrite::Bytes BankFile(const std::string& bank);

// The shared bank's stream file: intro loop n is one request at offsets[n].
struct StreamFile {
    sndwrite::Bytes bytes;
    std::vector<std::uint32_t> offsets;
};
StreamFile SharedStreams();
// Empty when every offset starts a stream request inside the file, else the
// fault naming the event and the file.
std::string CheckStreamOffsets(const std::string& event, const std::string& file,
                               const std::vector<std::uint32_t>& offsets,
                               const sndwrite::Bytes& bytes);

// One family's first sample (tests listen to it).
std::vector<std::int16_t> FamilySamples(const std::string& family, int variant);

} // namespace sndc

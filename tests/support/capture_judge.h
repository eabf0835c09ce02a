// Listening to a match's audio capture: each started event's family must
// sound at its signature frequency once the event starts, well above the
// quarter second before, wherever that can be judged.
#pragma once

#include "support/tone_power.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// What the content manifest says each event sounds like.
struct CaptureSounds {
    std::map<std::string, double> hz;          // by family
    std::map<std::string, std::string> family; // by event
    std::vector<double> intro;                 // the intro loops' roots
    int loopMs = 0;                            // the intro loops' length
};

inline CaptureSounds ReadCaptureSounds(const std::string& manifest) {
    CaptureSounds s;
    const std::regex families(R"re(\{"family": "(\w+)", "hz": (\d+), "ms": (\d+)\})re");
    for (std::sregex_iterator i(manifest.begin(), manifest.end(), families), e; i != e; ++i)
        s.hz[(*i)[1]] = std::stod((*i)[2]);
    const std::regex tunes(
        R"re(\{"family": "intro", "tune": \d+, "hz": (\d+), "offset": \d+, "ms": (\d+)\})re");
    for (std::sregex_iterator i(manifest.begin(), manifest.end(), tunes), e; i != e; ++i) {
        s.intro.push_back(std::stod((*i)[1]));
        s.loopMs = std::stoi((*i)[2]);
    }
    const std::regex events(R"re(\{"event": "(\w+)", "bank": "[\w.]+", "family": "(\w+)")re");
    for (std::sregex_iterator i(manifest.begin(), manifest.end(), events), e; i != e; ++i)
        s.family[(*i)[1]] = (*i)[2];
    return s;
}

// The family an event is heard in; speech ("Speech_<channel>_<line>") in
// its speaker's tone; the events that only hold levels down (the pause, the
// ducker under speech) in "holder", which sounds at no frequency. Empty for
// a name the content does not have.
inline std::string FamilyOf(const CaptureSounds& s, const std::string& event) {
    if (event == "Global_Pause" || event == "CM_DuckerEvent")
        return "holder";
    // A name is a fragment of the speaker's line logged beside it: judged
    // with that line, not alone.
    if (event.rfind("SpeechName_", 0) == 0)
        return "name";
    if (event.rfind("Speech_", 0) == 0 && event.size() > 8)
        return event[7] == '1'   ? "rink"
               : event[7] == '2' ? "local" // the game's language picks the voice
               : event[7] == '3' ? "rulecall"
                                 : "pbp";
    const auto f = s.family.find(event);
    return f == s.family.end() ? std::string() : f->second;
}

struct CaptureVerdict {
    std::map<std::string, int> judged; // occurrences judged, by family
    std::map<std::string, int> heard;  // occurrences judged, by event
    std::vector<std::string> faults;   // an event not heard where judged
};

// Judges every start in the log (tick, event) whose family's earlier sounds
// have died away: none of them started in the quarter second before it (a
// start is heard a few ticks late, past the window before), and the
// family's band is quiet in that window. A judged start must be heard: the
// band in the quarter second from it well above (ten times) the one before,
// where other sounds' noise leaves a little. Heard
// sounds reach 1e10 in these windows; the mix leaks under 1e7 into a quiet
// band. The first `perEvent` judgeable starts of each event are judged
// (listening is slow under the sanitizers).
inline CaptureVerdict JudgeCapture(const std::vector<float>& mono, int rate,
                                   const std::vector<std::pair<int, std::string>>& log,
                                   const CaptureSounds& sounds, int perEvent = 4) {
    constexpr double kQuiet = 1e8;
    const std::size_t window = std::size_t(rate) / 4;
    const int windowTicks = 250 * 30 / 1000;
    auto band = [&](std::size_t from, double f) {
        const std::vector<float> part(mono.begin() + std::ptrdiff_t(from),
                                      mono.begin() + std::ptrdiff_t(from + window));
        return BandPower(part, rate, f, 0.015);
    };
    std::vector<std::string> kinds;
    for (const auto& entry : log)
        kinds.push_back(FamilyOf(sounds, entry.second));
    CaptureVerdict v;
    // The play-by-play ducks the effects under its lines (a line lasts up
    // to about three seconds): an effect that starts under one is not
    // judged. The crowd, its chants and speech are not ducked.
    constexpr int kSpeechTicks = 90;
    const auto ducked = [](const std::string& kind) {
        return kind != "crowd" && kind != "chant" && kind != "rulecall" && kind != "rink" &&
               kind != "pbp";
    };
    int lastCommentary = -kSpeechTicks;
    for (std::size_t i = 0; i < log.size(); ++i) {
        const auto& [tick, event] = log[i];
        const std::string& kind = kinds[i];
        if (kind == "pbp")
            lastCommentary = tick;
        else if (ducked(kind) && tick - lastCommentary < kSpeechTicks)
            continue;
        const std::size_t at = std::size_t(tick) * std::size_t(rate) / 30;
        if (kind.empty() || sounds.hz.count(kind) == 0 || at < window ||
            at + window > mono.size() || v.heard[event] >= perEvent)
            continue;
        // A speaker's line starts while the tail of its last one may still
        // be heard (the next line follows half a second before the last
        // ends): a line is judged only after a pause of its speaker.
        const bool speech = kind == "pbp" || kind == "rink" || kind == "rulecall";
        const int span = speech ? kSpeechTicks : windowTicks;
        bool fresh = true;
        for (std::size_t j = i; j-- > 0 && log[j].first >= tick - span && fresh;)
            fresh = kinds[j] != kind;
        const double f = sounds.hz.at(kind);
        const double before = fresh ? band(at - window, f) : kQuiet;
        if (before >= kQuiet)
            continue;
        ++v.judged[kind];
        ++v.heard[event];
        const double after = band(at, f);
        if (!(after > 10.0 * std::max(before, 1e3)))
            v.faults.push_back(event + " at tick " + std::to_string(tick) + " (" +
                               std::to_string(int(f)) + " Hz): " + std::to_string(after) +
                               " after, " + std::to_string(before) + " before");
    }
    return v;
}

// The intro tune heard a second into the capture, steady: at each time
// (ms), its root well above the band 8 % higher. A one-second window, so
// the lowest tune's root and that band are eight frequency steps apart.
// Empty when steady, else what failed.
inline std::string JudgeIntro(const std::vector<float>& mono, int rate, const CaptureSounds& sounds,
                              const std::vector<int>& times) {
    const std::size_t window = std::size_t(rate);
    auto band = [&](std::size_t from, double f) {
        if (from + window > mono.size())
            return 0.0;
        const std::vector<float> part(mono.begin() + std::ptrdiff_t(from),
                                      mono.begin() + std::ptrdiff_t(from + window));
        return BandPower(part, rate, f, 0.015);
    };
    double best = 0, root = 0;
    for (double r : sounds.intro)
        if (const double p = band(std::size_t(rate), r); p > best)
            best = p, root = r;
    for (const int ms : times) {
        const std::size_t at = std::size_t(ms) * std::size_t(rate) / 1000;
        const double tune = band(at, root), above = band(at, root * 1.08);
        if (!(tune > 1e6 && tune > 50.0 * above))
            return std::to_string(int(root)) + " Hz at " + std::to_string(ms) +
                   " ms: " + std::to_string(tune) + " against " + std::to_string(above);
    }
    return {};
}

} // namespace testsupport

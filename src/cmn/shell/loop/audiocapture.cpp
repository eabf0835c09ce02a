#include "cmn/shell/loop/audiocapture.h"

#include "cmn/audio/audionames.h"
#include "cmn/audio/commentary.h"
#include "lib/platform/threads/timer.h"
#include "lib/sound/plin.h"
#include "lib/sound/sndconfig.h"
#include "lib/sound/sndout.h"
#include "lib/sound/speech.h"
#include "lib/sound/stream.h"
#include "lib/sound/strm.h"
#include "sys/clock.h"
#include "sys/sound_null.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kStart = 1000000000000; // ns: far from zero, as a real clock is
constexpr int kTicksPerSecond = 30;
constexpr int kServiceSteps = 100; // per second: the service thread's 10 ms
constexpr int kPlayers = 32;       // stream players settled before each step

struct Capture {
    std::string path;
    sys::SteppedClock clock{kStart};
    sys::TimeSource* previousClock = nullptr;
    sys::sound::NullDeviceFactory device;
    sys::sound::DeviceFactory* previousDevice = nullptr;
    std::uint64_t frames = 0; // played so far
    std::uint32_t tick = 0;
    std::vector<PlinListener> nodes;
    int range = -1;
    std::vector<std::pair<std::uint32_t, std::string>> events; // {tick, name}
    std::uint32_t speech = 0; // speech fragments started before the capture's last tick
    std::uint32_t names = 0;  // of them, players' names
};
std::unique_ptr<Capture> gCapture;

void recordStart(void*, const void*, std::uint32_t user) {
    if (gCapture)
        gCapture->events.emplace_back(gCapture->tick + 1, AUDIO_Names[user].name);
}

std::uint64_t framesAt(std::uint32_t tick, std::uint32_t rate) {
    return std::uint64_t(tick) * rate / kTicksPerSecond;
}

} // namespace

bool AUDIOCAPTURE_Begin(const std::string& path) {
    if (gCapture)
        return false;
    gCapture = std::make_unique<Capture>();
    Capture& c = *gCapture;
    c.path = path;
    c.device.state().follow_clock = false;
    c.device.state().capture = true;
    c.previousDevice = sys::sound::set_device_factory(&c.device);
    c.previousClock = sys::set_time_source(&c.clock);
    TIMER_setstepped(true);
    SND_setservicethread(false);
    return true;
}

void AUDIOCAPTURE_MatchStarted() {
    if (!gCapture || gCapture->range >= 0)
        return;
    Capture& c = *gCapture;
    // The commentary's seed is a local setting that moves on at every load:
    // a capture draws its recordings from a fixed one, so that two captures
    // of one match agree.
    SPEECH_resetpicks(1);
    SPEECH_setgameseed(1);
    c.speech = PBP_GetSpeechStarts().count;
    c.names = PBP_GetSpeechStarts().names;
    c.nodes.assign(AUDIO_EVENTCOUNT, PlinListener{});
    c.range = PLIN_addrange(c.nodes.data(), std::uint32_t(c.nodes.size() * sizeof(PlinListener)));
    const int callback = c.range >= 0 ? PLIN_registercallback(recordStart) : -1;
    if (callback <= 0)
        return;
    for (int i = 0; i < AUDIO_EVENTCOUNT; ++i) {
        c.nodes[std::size_t(i)] =
            PlinListener{SNDREF_NULL, SNDREF_NULL, std::uint32_t(callback), std::uint32_t(i)};
        PLIN_subscribe(AUDIO_Handle(i), &c.nodes[std::size_t(i)]);
    }
}

void AUDIOCAPTURE_Tick(std::uint32_t tick) {
    if (!gCapture)
        return;
    Capture& c = *gCapture;
    c.tick = tick;
    // Speech started in this tick's frame: "Speech_<channel>_<line in hex>".
    if (const PBPSpeechStarts& s = PBP_GetSpeechStarts(); s.count != c.speech) {
        char name[32];
        std::snprintf(name, sizeof name, "Speech_%d_%X", int(s.channel), unsigned(s.line));
        c.events.emplace_back(tick, name);
        c.speech = s.count;
    }
    // A player's name said in it: "SpeechName_<channel>_<player handle>".
    if (const PBPSpeechStarts& s = PBP_GetSpeechStarts(); s.names != c.names) {
        char name[40];
        std::snprintf(name, sizeof name, "SpeechName_%d_%d", int(s.nameChannel),
                      int(s.namedPlayer));
        c.events.emplace_back(tick, name);
        c.names = s.names;
    }
    // Rounded up: the platform timer's count reaches exactly 4 per tick.
    c.clock.advance_to_ns(kStart + (std::int64_t(tick) * 1000000000 + kTicksPerSecond - 1) /
                                       kTicksPerSecond);
    const std::uint32_t rate = c.device.state().primary_format.rate;
    if (rate == 0)
        return; // no device open yet: nothing plays
    const std::uint64_t target = framesAt(tick, rate);
    const std::uint64_t step = rate / kServiceSteps;
    while (c.frames < target) {
        const std::uint64_t n = std::min(step, target - c.frames);
        for (int player = 0; player < kPlayers; ++player)
            if (StrmConsumer* ring = SND_streamring(player))
                STRM_settle(ring);
        c.device.advance_frames(std::uint32_t(n));
        SND_servicetick();
        c.frames += n;
    }
}

bool AUDIOCAPTURE_End() {
    if (!gCapture)
        return true;
    Capture& c = *gCapture;
    bool ok = c.device.dump_wav(c.path);
    if (std::FILE* f = std::fopen((c.path + ".events").c_str(), "w")) {
        for (const auto& [tick, name] : c.events)
            std::fprintf(f, "%u %s\n", tick, name.c_str());
        ok = std::fclose(f) == 0 && ok;
    } else {
        ok = false;
    }
    if (c.range >= 0)
        PLIN_removerange(c.range);
    SND_setservicethread(true);
    TIMER_setstepped(false);
    sys::set_time_source(c.previousClock);
    sys::sound::set_device_factory(c.previousDevice);
    gCapture.reset();
    return ok;
}

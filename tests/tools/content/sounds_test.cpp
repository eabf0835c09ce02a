// The content tree's interface module, audio program and sound banks,
// loaded and played by the game's own start-ups on the null device: every
// event the game starts has a program entry and a bank entry that sounds at
// its family's signature frequency, as the manifest lists them.
#include "cmn/audio/audio_startup.h"
#include "cmn/audio/audiomgr.h"
#include "cmn/audio/audionames.h"
#include "cmn/audio/audiopan.h"
#include "cmn/audio/soundevent.h"
#include "cmn/shell/settings.h"
#include "content/content.h"
#include "content/soundbanks.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/mem.h"
#include "lib/sound/bank.h"
#include "lib/sound/plin.h"
#include "lib/sound/snd.h"
#include "lib/sound/sndconfig.h"
#include "lib/sound/sndout.h"
#include "sndasm/sndasm.h"
#include "support/built_tree.h"
#include "support/sound_fixture.h"
#include "support/temp_dir.h"
#include "support/tone_power.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

std::set<int>* gStarted = nullptr;

void recordStart(void*, const void*, std::uint32_t user) {
    if (gStarted)
        gStarted->insert(int(user));
}

struct Listed {
    std::string bank, family;
    bool held;
};

class SoundContentTest : public SoundLibraryTest {
protected:
    static void SetUpTestSuite() {
        install = new testsupport::TempDir;
        std::string error;
        ASSERT_TRUE(testsupport::CopyBuiltTree(install->path(), &error)) << error;
    }
    static void TearDownTestSuite() {
        delete install;
        install = nullptr;
    }

    void SetUp() override {
        SoundLibraryTest::SetUp();
        MEM_reset();
        ASSERT_TRUE(MEM_init());
        MEM_setuppools(1);
        MEM_setuppools(2);
        FILELOC_setroots(install->path().c_str(), nullptr);
        FILELOC_setuserroot(user_.path().c_str());
        FILELOC_setinstalltype(0);
        FILELOC_setprompt(nullptr);
        ASSERT_TRUE(FILELOC_init());
        saved_ = *SHELL_Settings();
        SHELL_Settings()->soundVolume = 100;
        SHELL_Settings()->crowdVolume = 100;
        SHELL_Settings()->musicVolume = 100;
        AUDIO_ResetSoundEvents();
        ReadManifest();
    }
    void TearDown() override {
        gStarted = nullptr;
        AUDIO_ShutdownGame();
        AUDIO_ShutdownFrontEnd();
        if (range_ >= 0)
            PLIN_removerange(range_);
        range_ = -1;
        FILELOC_shutdown();
        *SHELL_Settings() = saved_;
        SoundLibraryTest::TearDown();
    }

    // The families' frequencies and the events as the manifest lists them.
    void ReadManifest() {
        std::ifstream in(install->path() + "/" + content::kManifest);
        const std::string text(std::istreambuf_iterator<char>(in), {});
        const std::regex family(R"re(\{"family": "(\w+)", "hz": (\d+), "ms")re");
        for (std::sregex_iterator i(text.begin(), text.end(), family), e; i != e; ++i)
            hz[(*i)[1]] = std::stod((*i)[2]);
        const std::regex event(
            R"re(\{"event": "(\w+)", "bank": "([\w.]+)", "family": "(\w+)", "held": (\w+))re");
        for (std::sregex_iterator i(text.begin(), text.end(), event), e; i != e; ++i)
            events[(*i)[1]] = Listed{(*i)[2], (*i)[3], (*i)[4] == "true"};
        ASSERT_FALSE(hz.empty());
        ASSERT_FALSE(events.empty());
    }

    // The in-game (mode 0) or front-end (mode 1) audio, heard at full master.
    void Start(int mode) {
        ASSERT_TRUE(mode == 0 ? AUDIO_StartupGame() : AUDIO_StartupFrontEnd());
        ASSERT_EQ(AUDIO_GetMode(), mode);
        SND_setmastervolume(127);
    }

    // Renders ms of output in the service thread's steps; what it played.
    std::vector<float> Render(int ms) {
        {
            std::lock_guard<std::mutex> lock(null_.state().m);
            null_.state().captured.clear();
        }
        const int rate = SND_runconfig().c.rate;
        for (int step = 0; step < ms / 10; ++step) {
            SND_periodic();
            tick(std::uint32_t(rate / 100));
        }
        return testsupport::Mono(null_.captured_samples(),
                                 std::max<int>(1, null_.state().primary_format.channels));
    }
    int Rate() const { return int(SND_runconfig().c.rate); }
    // The power about a frequency, allowing the logic's pitch jitter.
    double Band(const std::vector<float>& x, double at) const {
        return testsupport::BandPower(x, Rate(), at, sndc::kPitchSpread);
    }

    // Renders until nothing sounds at hz (bounded); false when it never stops.
    bool Quiet(double at) {
        for (int i = 0; i < 60; ++i)
            if (Band(Render(100), at) < kQuiet)
                return true;
        return false;
    }

    // Subscribes a recorder to every event of the module.
    void Listen(std::set<int>* started) {
        nodes_.assign(AUDIO_EVENTCOUNT, PlinListener{});
        range_ = PLIN_addrange(nodes_.data(), std::uint32_t(nodes_.size() * sizeof(PlinListener)));
        ASSERT_GE(range_, 0);
        const int callback = PLIN_registercallback(recordStart);
        ASSERT_GT(callback, 0);
        for (int i = 0; i < AUDIO_EVENTCOUNT; ++i) {
            nodes_[std::size_t(i)] =
                PlinListener{SNDREF_NULL, SNDREF_NULL, std::uint32_t(callback), std::uint32_t(i)};
            ASSERT_EQ(PLIN_subscribe(AUDIO_Handle(i), &nodes_[std::size_t(i)]), 0)
                << AUDIO_Names[i].name;
        }
        gStarted = started;
    }

    struct Heard {
        double before, after; // at the family's frequency
        double aside;         // after, 13 % above it
    };
    // Starts the event, listens 250 ms and releases it.
    Heard Hear(const std::string& event, const std::string& family) {
        const double at = family == "intro" ? sndc::IntroLoopRoot(3) : hz.at(family);
        EXPECT_TRUE(Quiet(at)) << event << " starts over a sound that does not end";
        const double before = Band(Render(250), at);
        const std::int32_t args[4] = {family == "intro" ? 3 : 0, 0, 0, 0};
        AudioEventInstance* instance = AUDIO_StartEvent(AUDIO_NameIndex(event), args, 4);
        const std::vector<float> heard = Render(250);
        AUDIO_ReleaseSlot(instance);
        EXPECT_TRUE(Quiet(at)) << event << " sounds on after its release";
        return {before, Band(heard, at), Band(heard, at * 1.13)};
    }

    static constexpr double kQuiet = 1e3;
    static testsupport::TempDir* install;
    testsupport::TempDir user_;
    ShellSettings saved_{};
    std::map<std::string, double> hz;
    std::map<std::string, Listed> events;
    std::vector<PlinListener> nodes_;
    int range_ = -1;
};
testsupport::TempDir* SoundContentTest::install = nullptr;

TEST_F(SoundContentTest, TheGameBindsEveryNameAndStartsOnlyListedEvents) {
    Start(0);
    EXPECT_GE(AUDIO_BindAllHandles(), 0) << "a name the game binds is missing";
    std::set<int> started;
    Listen(&started);
    // Every sound-event number, with a payload of middling strength.
    for (std::uint32_t n = 0; n <= 1123; ++n)
        AUDIO_PlaySoundEvent(n, {500, 300, 0, 0});
    ASSERT_GT(started.size(), 60u);
    for (int i : started) {
        const std::string name = AUDIO_Names[i].name;
        EXPECT_TRUE(events.count(name)) << name << " is started but has no sound";
    }
}

TEST_F(SoundContentTest, EveryListedEventSoundsAtItsFamilysFrequency) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        Start(mode);
        const std::set<std::string> loaded =
            mode == 0 ? std::set<std::string>{"CORESFX.ABK", "CROWDS.ABK", "SHARED.ABK"}
                      : std::set<std::string>{"FEBANK_P.ABK"}; // SHARED heard in a match
        // The match's intro loop plays from the start; it is held, so its
        // release ends it.
        AUDIO_ReleaseSlot(AUDIO_Slot(AUDIOSLOT_INTROTUNE));
        int heard = 0;
        for (const auto& [event, listed] : events) {
            if (!loaded.count(listed.bank))
                continue;
            const Heard h = Hear(event, listed.family);
            EXPECT_GT(h.after, 50.0 * std::max(h.before, kQuiet)) << event << " in " << listed.bank;
            EXPECT_GT(h.after, 10.0 * h.aside) << event << " is not its family's sound";
            ++heard;
        }
        EXPECT_GT(heard, 0);
        EXPECT_EQ(SND_bankinstances(), 0) << "every one-shot ended, every held event stopped";
        mode == 0 ? AUDIO_ShutdownGame() : AUDIO_ShutdownFrontEnd();
    }
}

// A sound at the far end of its distance table is half as loud as at hand
// (the table read through its pointer; a bad one ends the instance unheard).
TEST_F(SoundContentTest, DistanceHalvesTheLevelAtTheFarEnd) {
    Start(0);
    AUDIO_ReleaseSlot(AUDIO_Slot(AUDIOSLOT_INTROTUNE));
    const double at = hz.at("whistle");
    auto heard = [&](std::int32_t distance) {
        EXPECT_TRUE(Quiet(at));
        const std::int32_t args[4] = {500, distance, 0, 0}; // strength, distance, pan
        AudioEventInstance* whistle = AUDIO_StartEvent(AUDIO_NameIndex("Sfx_Whistle"), args, 4);
        const double power = Band(Render(250), at);
        AUDIO_ReleaseSlot(whistle);
        return power;
    };
    const double near = heard(0), mid = heard(500), far = heard(1000);
    ASSERT_GT(near, 100 * kQuiet);
    // Power goes with the square of the level; the two variants differ a
    // little in length, so the margins are loose.
    EXPECT_NEAR(mid / near, 0.75 * 0.75, 0.08);
    EXPECT_NEAR(far / near, 0.25, 0.06);
}

// The pause silences and the ducker lowers the effects and the music while
// they are held; the crowd is left alone; releasing them brings all back.
TEST_F(SoundContentTest, ThePauseAndTheDuckerHoldEffectsAndMusicDown) {
    Start(0);
    AUDIO_ReleaseSlot(AUDIO_Slot(AUDIOSLOT_INTROTUNE));
    const double grunt = hz.at("body"), tune = sndc::IntroLoopRoot(3), chant = hz.at("chant");
    ASSERT_TRUE(Quiet(grunt) && Quiet(tune) && Quiet(chant));
    const std::int32_t tuneArgs[4] = {3, 0, 0, 0};
    AudioEventInstance* effect = AUDIO_StartEvent(AUDIO_NameIndex("Sfx_Grunts"), nullptr, 0);
    AudioEventInstance* music = AUDIO_StartEvent(AUDIO_NameIndex("FESFX_MenuLoops"), tuneArgs, 4);
    AudioEventInstance* crowd = AUDIO_StartEvent(AUDIO_NameIndex("C_ChantEvent"), nullptr, 0);
    ASSERT_TRUE(effect && music && crowd);
    Render(100);
    struct Levels {
        double effect, music, crowd;
    };
    // Over two seconds: whole loops of the grunts, the chant and the tune,
    // whose noise, beats and drums come and go within them.
    auto levels = [&] {
        const std::vector<float> x = Render(2000);
        return Levels{Band(x, grunt), Band(x, tune), Band(x, chant)};
    };
    const Levels full = levels();
    ASSERT_GT(full.effect, 100 * kQuiet);
    ASSERT_GT(full.music, 100 * kQuiet);
    ASSERT_GT(full.crowd, 100 * kQuiet);

    // Levels in percent; power goes with the square of the level.
    const struct {
        const char* event;
        std::vector<std::int32_t> args;
        double effect, music;
    } holds[] = {
        {"CM_DuckerEvent", {45, 25, 0, 0}, 0.45, 0.25}, // the speech ducker's
        {"CM_DuckerEvent", {100, 25, 0, 0}, 1.0, 0.25}, // the song ducker's
        {"Global_Pause", {}, 0.0, 0.0},
    };
    for (const auto& h : holds) {
        SCOPED_TRACE(h.event + std::string(" ") + std::to_string(h.args.empty() ? -1 : h.args[0]));
        AudioEventInstance* held = AUDIO_StartEvent(
            AUDIO_NameIndex(h.event), h.args.empty() ? nullptr : h.args.data(), int(h.args.size()));
        ASSERT_NE(held, nullptr);
        Render(100);
        const Levels down = levels();
        EXPECT_NEAR(down.effect / full.effect, h.effect * h.effect, 0.02);
        EXPECT_NEAR(down.music / full.music, h.music * h.music, 0.02);
        // The effects' and drums' noise reaches a little into the chant's
        // band: held down, they take a little from it.
        EXPECT_NEAR(down.crowd / full.crowd, 1.0, 0.25);
        AUDIO_ReleaseSlot(held);
        Render(100);
        const Levels back = levels();
        EXPECT_NEAR(back.effect / full.effect, 1.0, 0.02);
        EXPECT_NEAR(back.music / full.music, 1.0, 0.15); // the drums come and go
    }
    AUDIO_ReleaseSlot(effect);
    AUDIO_ReleaseSlot(music);
    AUDIO_ReleaseSlot(crowd);
    EXPECT_TRUE(Quiet(grunt) && Quiet(tune) && Quiet(chant));
}

// Held events, started and released through the game's own calls: each
// sounds while held (the looped ones well past their one-second sample) and
// is silent within two ticks of its release. Cheers, "oh"s and fight
// reactions play their swell once; a restart of the same kind cuts the old
// one, so swells never pile up.
TEST_F(SoundContentTest, HeldEventsSoundUntilTheirReleaseAndStopWithinTwoTicks) {
    Start(0);
    const struct {
        const char* event;
        std::function<void()> start, release;
        bool looped;
    } held[] = {
        {"C_GoalEvent", [] { AUDIO_PlaySoundEvent(33); },
         [] {
             AUDIO_PlaySoundEvent(113, {0, 0});
         },
         true},
        {"Sfx_Grunts", [] { AUDIO_StartGrunts(); }, [] { AUDIO_StopGrunts(); }, true},
        {"CAmb_Anthems",
         [] {
             const std::int32_t anthem[1] = {6};
             AUDIO_Slot(AUDIOSLOT_ANTHEM) =
                 AUDIO_StartEvent(AUDIO_NameIndex("CAmb_Anthems"), anthem, 1);
         },
         [] { AUDIO_PlaySoundEvent(1113); }, true},
        {"FESFX_MenuLoops",
         [] {
             const std::int32_t tune[1] = {3};
             AUDIO_Slot(AUDIOSLOT_INTROTUNE) =
                 AUDIO_StartEvent(AUDIO_NameIndex("FESFX_MenuLoops"), tune, 1);
         },
         [] { AUDIO_PlaySoundEvent(61); }, true},
        {"C_CheerMed_Event", [] { AUDIO_PlaySoundEvent(165); },
         [] { AUDIO_ReleaseSlot(AUDIO_Slot(AUDIOSLOT_CHEERMED)); }, false},
        {"C_OHLow_Event", [] { AUDIO_PlayCrowdOh(0, 800, 0); },
         [] { AUDIO_ReleaseSlot(AUDIO_Slot(AUDIOSLOT_OHLOW)); }, false},
        {"C_FightWin", [] { AUDIO_PlaySoundEvent(1116); },
         [] { AUDIO_ReleaseSlot(AUDIO_Slot(AUDIOSLOT_FIGHTWIN)); }, false},
    };
    AUDIO_ReleaseSlot(AUDIO_Slot(AUDIOSLOT_INTROTUNE));
    for (const auto& h : held) {
        SCOPED_TRACE(h.event);
        const Listed& listed = events.at(h.event);
        EXPECT_TRUE(listed.held);
        const double at = listed.family == "intro" ? sndc::IntroLoopRoot(3) : hz.at(listed.family);
        ASSERT_TRUE(Quiet(at));
        h.start();
        if (h.looped)
            Render(1500); // past the one-second sample (the intro loop's first play)
        const double sounding = Band(Render(200), at);
        EXPECT_GT(sounding, 100 * kQuiet) << "silent while held";
        h.release();
        Render(67); // two ticks
        // What the release starts (a puck drop, an intro tune) splatters a
        // little into the band: it must be far below the held sound.
        const double after = Band(Render(200), at);
        EXPECT_LT(after, 1e-3 * sounding) << "sounds on after its release";
    }
    // Two cheers of one level 200 ms apart: the second cuts the first.
    ASSERT_EQ(SND_bankinstances(), 0);
    AUDIO_PlaySoundEvent(166);
    Render(200);
    AUDIO_PlaySoundEvent(166);
    Render(30);
    EXPECT_EQ(SND_bankinstances(), 1);
}

// The audio rows alone are the very bytes of the whole tree's.
TEST_F(SoundContentTest, TheAudioRowsAloneAreTheTreesOwn) {
    content::Tree audio;
    std::string error;
    ASSERT_TRUE(content::BuildAudioTree(&audio, &error)) << error;
    ASSERT_EQ(audio.size(), 40u); // with the ditties, the six speakers and SHARED.AST
    for (const auto& [path, bytes] : audio) {
        std::ifstream in(install->path() + "/" + path, std::ios::binary);
        const std::vector<std::uint8_t> written{std::istreambuf_iterator<char>(in), {}};
        EXPECT_TRUE(written == bytes) << path;
    }
    // The manifest names the audio rows left out; none of them is written.
    std::ifstream in(install->path() + "/" + content::kManifest);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    const std::regex unwritten(R"re(\{"unwritten": "([\w.]+)", "why": "[^"]+"\})re");
    std::set<std::string> left;
    for (std::sregex_iterator i(text.begin(), text.end(), unwritten), e; i != e; ++i)
        left.insert((*i)[1]);
    EXPECT_EQ(left.size(), 13u);
    EXPECT_TRUE(left.count("CORESFX.AST") && left.count("CROWDS.AST") && left.count("MENU11.ASF"));
    for (const auto& [path, bytes] : audio)
        EXPECT_FALSE(left.count(path.substr(path.rfind('/') + 1))) << path << " is written";
}

TEST_F(SoundContentTest, FamiliesAndIntroLoopsHaveDistinctFrequencies) {
    std::set<int> all;
    for (const auto& [family, f] : hz)
        all.insert(int(f));
    for (int n = 0; n < 10; ++n)
        all.insert(int(sndc::IntroLoopRoot(n)));
    EXPECT_EQ(all.size(), hz.size() + 10);
    for (const auto& [event, listed] : events)
        EXPECT_TRUE(listed.family == "intro" || hz.count(listed.family)) << event;
}

// The intro loops stream from SHARED.AST: an offset that does not start a
// request inside the file stops the build, naming the event and the file.
TEST(SharedStreams, OffsetsOutsideTheFileOrBetweenRequestsAreNamed) {
    const sndc::StreamFile f = sndc::SharedStreams();
    ASSERT_EQ(f.offsets.size(), 10u);
    EXPECT_EQ(sndc::CheckStreamOffsets("FESFX_MenuLoops", "SHARED.AST", f.offsets, f.bytes), "");
    const std::uint32_t size = std::uint32_t(f.bytes.size());
    const struct {
        std::uint32_t offset;
        const char* fault;
    } cases[] = {
        {size, "outside SHARED.AST"},
        {size - 4, "outside SHARED.AST"},
        {0xFFFFFFFFu, "outside SHARED.AST"},
        {f.offsets[1] + 2, "starts no stream request in SHARED.AST"},
    };
    for (const auto& c : cases) {
        std::vector<std::uint32_t> offsets = f.offsets;
        offsets[4] = c.offset;
        const std::string fault =
            sndc::CheckStreamOffsets("FESFX_MenuLoops", "SHARED.AST", offsets, f.bytes);
        EXPECT_EQ(fault.rfind("FESFX_MenuLoops: stream offset " + std::to_string(c.offset), 0), 0u)
            << fault;
        EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
    }
}

// Every bank entry binds only names of the module; a wrong one is named.
TEST(BankBindings, NamesTheModuleLacksAreNamed) {
    for (const char* bank : {"CORESFX.ABK", "CROWDS.ABK", "SHARED.ABK", "FEBANK_P.ABK"})
        EXPECT_EQ(sndc::CheckBankBindings(bank, sndc::BankSource(bank)), "") << bank;
    const std::string source = sndc::BankSource("CORESFX.ABK");
    const struct {
        std::string from, to;
        const char* fault;
    } cases[] = {
        {"param WhistleVolume\n", "param WhistleVolumen\n",
         "CORESFX.ABK entry Sfx_Whistle.start: no param WhistleVolumen"},
        {"param send_strm_staus_low\n", "param send_strm_status_low\n",
         ": no param send_strm_status_low"},
        {"param WhistleVolume\n", "param Sfx_Whistle\n", ": no param Sfx_Whistle"},
        {"action Sfx_Whistle.args\n", "action Sfx_Whistle.payload\n",
         "entry Sfx_Whistle.start: no action Sfx_Whistle.payload"},
        {"entry action Sfx_Whistle.start\n", "entry action Sfx_Whistle.begin\n",
         "no action Sfx_Whistle.begin"},
    };
    for (const auto& c : cases) {
        std::string bad = source;
        const std::size_t at = bad.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.from;
        bad.replace(at, c.from.size(), c.to);
        const std::string fault = sndc::CheckBankBindings("CORESFX.ABK", bad);
        EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
    }
}

// Every bank passes the game's own verifier and names only samples it
// holds; a candidate beyond its sample bank or logic the verifier refuses
// is named by bank and entry.
TEST(BankCode, MissingSamplesAndRefusedLogicAreNamed) {
    for (const char* bank : {"CORESFX.ABK", "CROWDS.ABK", "SHARED.ABK", "FEBANK_P.ABK"}) {
        const std::string source = sndc::BankSource(bank);
        std::string error;
        const sndwrite::Bytes file = sndasm::Assemble(source, sndc::BankSamples(bank), {}, &error);
        ASSERT_FALSE(file.empty()) << error;
        EXPECT_EQ(sndc::CheckBankCode(bank, source, file), "") << bank;
    }
    const std::string source = sndc::BankSource("CORESFX.ABK");
    const std::size_t whistle = source.find("entry action Sfx_Whistle.start\n");
    ASSERT_NE(whistle, std::string::npos);
    // The whistle's first program candidate: kind 0, priority 50, then its program.
    const std::regex candidate(R"(  byte (\d+) 0\n  byte \d+ 50\n  word \d+ )");
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(source.begin() + std::ptrdiff_t(whistle), source.end(), m, candidate));
    const std::size_t program = std::size_t(m[0].second - source.begin());
    const std::size_t call = source.find("call r9, r0, 4\n", whistle);
    ASSERT_NE(call, std::string::npos);
    const struct {
        std::size_t at;
        std::string from, to;
        const char* fault;
    } cases[] = {
        {program, source.substr(program, source.find('\n', program) - program), "9999",
         "CORESFX.ABK entry Sfx_Whistle.start: candidate 0 names sample 9999, the bank holds "},
        {call, "call r9, r0, 4", "call r9, r0, 99",
         "CORESFX.ABK entry Sfx_Whistle.start: the verifier refuses its logic"},
        {call, "call r9, r0, 4", "call r9, r0, -1", "entry Sfx_Whistle.start: the verifier"},
    };
    for (const auto& c : cases) {
        std::string bad = source;
        ASSERT_EQ(bad.compare(c.at, c.from.size(), c.from), 0) << c.from;
        bad.replace(c.at, c.from.size(), c.to);
        std::string error;
        const sndwrite::Bytes file =
            sndasm::Assemble(bad, sndc::BankSamples("CORESFX.ABK"), {}, &error);
        ASSERT_FALSE(file.empty()) << error;
        const std::string fault = sndc::CheckBankCode("CORESFX.ABK", bad, file);
        EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
    }
}

// Every family's sounds are noise shaped about their signature, not beeps:
// the signature's partial is there (a tenth of the energy at least, which
// the capture's listener tells the family by), but most of what is heard
// lies beside it; a pure tone, even one dying away, has nearly all its
// energy within 5 % of its frequency. Each sound leaves room for others in
// the mix.
TEST(FamilySounds, AreShapedNoiseAboutTheirSignatureNotPureTones) {
    constexpr int kRate = sndc::kSampleRate;
    // The energy within `spread` of hz, from the bins of a transform over
    // the whole sound, as a fraction of all of it.
    const auto near = [](const std::vector<float>& x, double hz, double spread) {
        double all = 0;
        for (float v : x)
            all += double(v) * v;
        const double bin = double(kRate) / double(x.size());
        double in = 0;
        for (double f = std::ceil(hz * (1 - spread) / bin) * bin; f <= hz * (1 + spread); f += bin)
            in += 2.0 * testsupport::PowerAt(x, kRate, f);
        return all > 0 ? in / all : 1.0;
    };
    for (const sndc::SoundFamily& family : sndc::SoundFamilies())
        for (int variant = 0; variant < 2; ++variant) {
            SCOPED_TRACE(std::string(family.name) + " " + std::to_string(variant));
            const std::vector<std::int16_t> s = sndc::FamilySamples(family.name, variant);
            ASSERT_GT(s.size(), std::size_t(kRate / 10));
            int peak = 0;
            for (std::int16_t v : s)
                peak = std::max(peak, std::abs(int(v)));
            EXPECT_LE(peak, 12000);
            const std::vector<float> x(s.begin(), s.end());
            const double signature = near(x, family.hz, 0.05);
            EXPECT_GT(signature, 0.1);
            EXPECT_LT(signature, 0.8) << "a tone, not a sound";
        }
    // The measure tells a tone dying away.
    std::vector<float> tone(std::size_t(kRate) / 3);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] =
            float(std::exp(-9.0 * double(i) / kRate) * std::sin(2 * M_PI * 1568.0 * i / kRate));
    EXPECT_GT(near(tone, 1568, 0.05), 0.95);
}

// A wrong row of the sound-event table stops the build, naming the row.
TEST(SoundEventTable, WrongRowsAreNamed) {
    EXPECT_EQ(sndc::CheckSoundEvents(sndc::SoundEvents()), "");
    const sndc::SoundEvent good{
        "Sfx_Whistle", "CORESFX.ABK", "whistle", false, "WhistleVolume", 1, 2, -1};
    auto with = [&](auto change) {
        sndc::SoundEvent e = good;
        change(e);
        return std::vector<sndc::SoundEvent>{e};
    };
    const struct {
        std::vector<sndc::SoundEvent> table;
        const char* fault;
    } cases[] = {
        {with([](auto& e) { e.event = "Sfx_Kazoo"; }), "sound event Sfx_Kazoo: no such event"},
        {with([](auto& e) { e.event = "WhistleVolume"; }), "no such event"},
        {{good, good}, "sound event Sfx_Whistle: listed twice"},
        {with([](auto& e) { e.volume = "Sfx_Door"; }), "the volume is no parameter"},
        {with([](auto& e) { e.family = "kazoo"; }), "no family kazoo"},
        {with([](auto& e) { e.bank = "MENU01.ASF"; }), "no bank MENU01.ASF"},
        {with([](auto& e) { e.pan = 4; }), "payload word 4 outside 0..3"},
    };
    for (const auto& c : cases)
        EXPECT_NE(sndc::CheckSoundEvents(c.table).find(c.fault), std::string::npos) << c.fault;
}

} // namespace

// The synthesized songs and rink reverb of the content tree, played through
// the game's own start-up and stream channel on the null device.
#include "cmn/audio/audio_startup.h"
#include "cmn/audio/commentary.h"
#include "cmn/audio/ditty.h"
#include "cmn/audio/pbphandlers.h"
#include "cmn/audio/pbpspeech.h"
#include "cmn/audio/songinfo.h"
#include "cmn/audio/streamchan.h"
#include "cmn/gameinterface/gamedata.h"
#include "cmn/leaguelogic/customspeech.h"
#include "cmn/shell/settings.h"
#include "cmn/storyteller2/storycues.h"
#include "content/content.h"
#include "content/rinkfx.h"
#include "content/songsynth.h"
#include "content/speechsynth.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/mem.h"
#include "lib/sound/fx.h"
#include "lib/sound/snd.h"
#include "lib/sound/sndconfig.h"
#include "lib/sound/sndout.h"
#include "lib/sound/speech.h"
#include "lib/sound/stream.h"
#include "lib/sound/strm.h"
#include "spokennames/spokennames.h"
#include "support/built_tree.h"
#include "support/capture_judge.h"
#include "support/sound_fixture.h"
#include "support/temp_dir.h"
#include "support/tone_power.h"
#include "sys/sound_null.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using testsupport::BandPower;
using testsupport::PowerAt;

constexpr double kSemitoneUp = 1.0594630943592953;

class SongContentTest : public SoundLibraryTest {
protected:
    void SetUp() override {
        SoundLibraryTest::SetUp();
        std::string error;
        ASSERT_TRUE(testsupport::CopyBuiltTree(install_.path(), &error)) << error;
        MEM_reset();
        ASSERT_TRUE(MEM_init());
        MEM_setuppools(1);
        MEM_setuppools(2);
        FILELOC_setroots(install_.path().c_str(), nullptr);
        FILELOC_setuserroot(user_.path().c_str());
        FILELOC_setinstalltype(0);
        FILELOC_setprompt(nullptr);
        ASSERT_TRUE(FILELOC_init());
        saved_ = *SHELL_Settings();
    }
    void TearDown() override {
        AUDIO_ShutdownGame();
        FILELOC_shutdown();
        *SHELL_Settings() = saved_;
        SoundLibraryTest::TearDown();
    }

    // The in-game start-up; quality 1 reads RINK.FX, 0 MONORINK.FX.
    void Start(std::uint32_t quality) {
        SHELL_Settings()->audioQuality = quality;
        ASSERT_TRUE(AUDIO_StartupGame());
        // The manager fades the master in from silence on its periodic
        // task, which this test does not run.
        SND_setmastervolume(127);
    }

    // Plays a song row on the music channel until it is done (bounded) and
    // returns what was heard, both speakers summed.
    std::vector<float> Hear(int row, std::uint32_t offset = 0) {
        Clear();
        EXPECT_EQ(AUDIO_FadeStreamVolume(2, 100, 0), 0);
        EXPECT_EQ(AUDIO_PlayStreamRow(2, row, offset), 0);
        return PlayOut(2);
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(null_.state().m);
        null_.state().captured.clear();
    }
    // A speaker's voice signature as the built tree's manifest lists it
    // (0 when it lists none): read, not synthesized again.
    static double VoiceHz(const std::string& speaker) {
        const auto& files = testsupport::BuiltTree();
        const auto m = files.find("content-manifest.json");
        if (m == files.end())
            return 0;
        const testsupport::CaptureSounds sounds =
            testsupport::ReadCaptureSounds(std::string(m->second.begin(), m->second.end()));
        const auto f = sounds.hz.find(speaker);
        return f == sounds.hz.end() ? 0 : f->second;
    }
    // Plays the stream channel until it is done (bounded), which the game
    // says half a second before its end; then `tail` 10 ms steps more. What
    // was heard.
    std::vector<float> PlayOut(int channel, int tail = 0) {
        const int row = channel;
        const int player = AUDIO_StreamPlayer(channel);
        const int rate = SND_runconfig().c.rate;
        for (int frame = 0; frame < 1000 && (!AUDIO_IsStreamDone(channel) || tail-- > 0); ++frame) {
            STRM_settle(SND_streamring(player));
            SND_periodic();
            null_.advance_frames(std::uint32_t(rate / 100));
            SND_servicetick();
        }
        EXPECT_TRUE(AUDIO_IsStreamDone(channel)) << "stream channel " << row;
        return testsupport::Mono(null_.captured_samples(),
                                 std::max<int>(1, null_.state().primary_format.channels));
    }

    testsupport::TempDir install_, user_;
    ShellSettings saved_{};
};

TEST_F(SongContentTest, EverySongSoundsAtItsOwnRoot) {
    Start(1);
    const int rate = int(null_.state().primary_format.rate);
    ASSERT_GT(rate, 0);
    std::set<float> roots;
    for (int n = 0; n < sndc::kSongCount; ++n) {
        const float root = sndc::SongRoot(n);
        roots.insert(root);
        const std::vector<float> heard = Hear(AUDIO_FIRSTSONGROW + n);
        // The song lasts two seconds; the capture holds at least most of it.
        ASSERT_GT(heard.size(), std::size_t(rate)) << "song " << n;
        const double at = PowerAt(heard, rate, root);
        const double off = PowerAt(heard, rate, root * kSemitoneUp);
        EXPECT_GT(at, 20.0 * off) << "song " << n << " root " << root;
        EXPECT_GT(at, 1e5) << "song " << n << " is too quiet";
    }
    EXPECT_EQ(roots.size(), std::size_t(sndc::kSongCount)) << "two songs share a root";
}

// Speech is heard as words: the phrase's energy spreads over the speech band
// (formants and consonants, not one tone), and a phrase of several words
// falls quiet between them. Frames of 256 samples catch every harmonic near
// each 100 Hz step; frames of 10 ms follow the loudness.
int SpeechBandSteps(const std::vector<float>& heard, int rate) {
    std::vector<double> steps;
    for (int f = 300; f <= 3400; f += 100) {
        double sum = 0;
        for (std::size_t at = 0; at + 256 <= heard.size(); at += 256)
            sum += PowerAt(heard.data() + at, 256, rate, f);
        steps.push_back(sum);
    }
    const double loudest = *std::max_element(steps.begin(), steps.end());
    return int(
        std::count_if(steps.begin(), steps.end(), [&](double p) { return p > 0.01 * loudest; }));
}

int PausesBetweenSounds(const std::vector<float>& heard, int rate) {
    const std::size_t frame = std::size_t(rate) / 100;
    std::vector<double> rms;
    for (std::size_t at = 0; at + frame <= heard.size(); at += frame) {
        double e = 0;
        for (std::size_t i = at; i < at + frame; ++i)
            e += double(heard[i]) * heard[i];
        rms.push_back(std::sqrt(e / double(frame)));
    }
    const double loudest = rms.empty() ? 0 : *std::max_element(rms.begin(), rms.end());
    int pauses = 0, quiet = 0;
    bool sounded = false;
    for (const double r : rms) {
        if (r > 0.2 * loudest) {
            pauses += sounded && quiet >= 3;
            sounded = true;
            quiet = 0;
        } else if (r < 0.03 * loudest) {
            ++quiet;
        }
    }
    return pauses;
}

// The speech files load with the commentary's own code in a match: every
// line of the play-by-play, the rink announcer and the rule calls is spoken
// from its recordings, and each phrase is heard as words in the speaker's
// own voice (its level pitch's signature) on the speaker's stream channel.
TEST_F(SongContentTest, EverySpeakersLinesAreSpokenAsWordsInItsVoice) {
    SHELL_Settings()->pbpVolume = 100;
    SHELL_Settings()->rinkSpeechVolume = 100;
    SHELL_Settings()->ditties = 0;
    Start(1);
    ASSERT_TRUE(PBP_SpeechBanksLoaded());
    const int rate = int(null_.state().primary_format.rate);
    // The lines and phrases, without speaking the creation pages' names again.
    const std::vector<sndc::SpeechChannelFiles> speakers = sndc::WriteSpeech(false);
    ASSERT_EQ(speakers.size(), 6u);
    EXPECT_EQ(PBP_GetSpeechIndex(), speakers[0].indexNumber);
    EXPECT_EQ(RINKSPEECH_GetSpeechIndex(), speakers[1].indexNumber);
    EXPECT_EQ(PLYRSPEECH_GetSpeechIndex(), speakers[2].indexNumber);
    // The voices are told apart: no speaker's signature near another's.
    for (std::size_t a = 0; a < speakers.size(); ++a)
        for (std::size_t b = a + 1; b < speakers.size(); ++b)
            EXPECT_GT(std::abs(speakers[a].hz / speakers[b].hz - 1.0f), 0.05f)
                << speakers[a].speaker << " and " << speakers[b].speaker;
    constexpr int kStream[4] = {0, 1, 0, 3};
    for (const sndc::SpeechChannelFiles& s : speakers) {
        if (s.channel == 2)
            continue; // a local announcer: the game's language opens it, below
        const int stream = kStream[s.channel];
        ASSERT_EQ(s.lineTable.size(), s.lines.size());
        std::set<int> heardTables;
        for (std::size_t i = 0; i < s.lines.size(); ++i) {
            // The commentary's filter answers these by what was said before
            // and by the clock.
            const std::set<int> filtered = {16, 45, 46, 78, 79, 160, 163};
            if ((s.channel == 0 && filtered.count(s.lines[i])) ||
                (s.channel == 1 && s.lines[i] == 0xE008))
                continue;
            const std::uint32_t id = SPEECH_makeid(s.bankNumber, s.indexNumber, s.lines[i]);
            ASSERT_EQ(SPEECH_requestv(id, 0, nullptr), 1) << s.speaker << " line " << s.lines[i];
            const std::uint32_t before = PBP_GetSpeechStarts().count;
            ASSERT_EQ(SPEECH_service(s.channel), 1) << s.speaker << " line " << s.lines[i];
            EXPECT_EQ(PBP_GetSpeechStarts().count, before + 1);
            EXPECT_EQ(PBP_GetSpeechStarts().line, s.lines[i]);
            if (!heardTables.insert(s.lineTable[i]).second) {
                AUDIO_StopStream(stream);
                continue;
            }
            // The first line of each phrase is heard whole.
            const std::string& phrase = s.phrases[std::size_t(s.lineTable[i])];
            Clear();
            const std::vector<float> heard = PlayOut(stream, 60);
            ASSERT_GT(heard.size(), std::size_t(rate / 4)) << s.speaker << ": " << phrase;
            const double at = BandPower(heard, rate, s.hz, 0.015);
            EXPECT_GT(at, 1e5) << s.speaker << ": \"" << phrase << "\" is too quiet";
            // Between its harmonics the voice is quiet.
            EXPECT_GT(at, 10.0 * BandPower(heard, rate, s.hz + s.pitch / 2, 0.015))
                << s.speaker << ": \"" << phrase << "\" is not in its voice";
            EXPECT_GE(SpeechBandSteps(heard, rate), 12)
                << s.speaker << ": \"" << phrase << "\" is not speech";
            if (std::count(phrase.begin(), phrase.end(), ' ') >= 2) {
                EXPECT_GE(PausesBetweenSounds(heard, rate), 1)
                    << s.speaker << ": \"" << phrase << "\" runs its words together";
            }
        }
    }
}

// The creation pages' previews in the front end: the play-by-play says a
// built-in first name (line 232) and a custom team's city (line 233) at once
// on its stream, as words in its voice, from the recordings filed under their
// speech ids.
TEST_F(SongContentTest, TheFrontEndSaysTheBuiltInNamesAndCities) {
    SHELL_Settings()->pbpVolume = 100;
    SHELL_Settings()->ditties = 0;
    ASSERT_TRUE(AUDIO_StartupFrontEnd());
    SND_setmastervolume(127);
    ASSERT_TRUE(PBP_SpeechBanksLoaded());
    const double hz = VoiceHz("pbp");
    ASSERT_GT(hz, 0);
    const int rate = int(null_.state().primary_format.rate);
    const struct {
        std::int32_t line, id;
    } kCases[] = {{232, CUSTOMDATA_PREFABSPEECH},
                  {232, CUSTOMDATA_PREFABSPEECH + CUSTOMDATA_PREFABNAMES - 1},
                  {233, kCustomCities[0].id},
                  {233, kCustomCities[std::size(kCustomCities) - 1].id}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.id);
        const std::uint32_t before = PBP_GetSpeechStarts().count;
        Clear();
        const std::int32_t words[2] = {c.id, 1};
        ASSERT_EQ(PBP_QueueSpeech(c.line, 2, words), 1);
        PBP_StartNextSpeech();
        ASSERT_EQ(PBP_GetSpeechStarts().count, before + 1) << "not said at once";
        EXPECT_EQ(PBP_GetSpeechStarts().line, c.line);
        EXPECT_EQ(PBP_GetSpeechStarts().subKey, c.id);
        const std::vector<float> heard = PlayOut(0, 60);
        ASSERT_GT(heard.size(), std::size_t(rate / 8));
        const double at = BandPower(heard, rate, hz, 0.015);
        EXPECT_GT(at, 1e5) << "too quiet";
        EXPECT_GT(at, 10.0 * BandPower(heard, rate, hz * 7 / 6, 0.015)) << "not in its voice";
        EXPECT_GE(SpeechBandSteps(heard, rate), 12) << "not speech";
    }
    AUDIO_ShutdownFrontEnd();
}

// The rink announcer says the scorer's jersey number after the goal line's
// lead when the request carries one of the numbers it has, and then his
// name when the match's set-up gives him one it has; without a number (no
// player, or a number it does not have) it says the line's plain phrase.
TEST_F(SongContentTest, TheRinkAnnouncerSaysTheScorersNumberAndName) {
    SHELL_Settings()->rinkSpeechVolume = 100;
    SHELL_Settings()->ditties = 0;
    // A generated away player's name: a word of 10000 and more.
    const std::uint32_t word = spokennames::PlayerWord(spokennames::kPlayerNames - 1);
    ASSERT_GT(word, 10000u);
    const std::uint32_t saved = g_GameData.team[1].players[19].code2;
    g_GameData.team[1].players[19].code2 = word;
    Start(1);
    g_GameData.team[1].players[19].code2 = saved;
    ASSERT_TRUE(PBP_SpeechBanksLoaded());
    const double hz = VoiceHz("rink");
    ASSERT_GT(hz, 0);
    const std::int32_t name = std::int32_t(word);
    const struct {
        std::int32_t number, name;
        std::uint32_t fragments;
        std::int32_t subKey; // of the last fragment: the name, the number, or a phrase's 0
    } kCases[] = {{7, -1, 2, 7},       {99, -1, 2, 99},       {1, -1, 2, 1},
                  {-1, -1, 1, 0},      {0, -1, 1, 0},         {100, -1, 1, 0},
                  {23, name, 3, name}, {23, name + 1, 2, 23}, {-1, name, 1, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.number);
        SCOPED_TRACE(c.name);
        const std::int32_t args[10] = {
            RINKSPEECH_GetTeamKey(0), 0, 1, 1, c.number, c.name, -1, -1, -1, -1};
        const std::uint32_t before = PBP_GetSpeechStarts().count;
        const std::uint32_t names = PBP_GetSpeechStarts().names;
        RINKSPEECH_RequestGoalLine(args);
        RINKSPEECH_Speak();
        EXPECT_EQ(PBP_GetSpeechStarts().count - before, c.fragments);
        EXPECT_EQ(PBP_GetSpeechStarts().line, 0xE001);
        EXPECT_EQ(PBP_GetSpeechStarts().subKey, c.subKey);
        EXPECT_EQ(PBP_GetSpeechStarts().names - names, c.fragments == 3 ? 1u : 0u);
        AUDIO_StopStream(1);
    }
    EXPECT_EQ(PBP_GetSpeechStarts().namedPlayer, 39);
    // The lead and the number follow each other on the announcer's stream.
    const std::int32_t args[10] = {RINKSPEECH_GetTeamKey(0), 0, 1, 1, 23, -1, -1, -1, -1, -1};
    Clear();
    RINKSPEECH_RequestGoalLine(args);
    RINKSPEECH_Speak();
    const int rate = int(null_.state().primary_format.rate);
    const std::vector<float> heard = PlayOut(1, 60);
    EXPECT_GT(BandPower(heard, rate, hz, 0.015), 1e5) << "not in the rink's voice";
    EXPECT_GE(SpeechBandSteps(heard, rate), 12) << "not speech";
    EXPECT_GE(PausesBetweenSounds(heard, rate), 3) << "not lead and number";
}

// The period introduction, with colour commentary on in a match whose
// option word asks for it.
void SayPeriodIntro() {
    const std::uint32_t colour = SHELL_Settings()->colour, option = g_GameData.optionWord;
    SHELL_Settings()->colour = 1;
    g_GameData.optionWord |= 1;
    STORY_SayPeriodIntro();
    SHELL_Settings()->colour = colour;
    g_GameData.optionWord = option;
}

// The local-language announcer opens for a Swedish, Finnish or French game
// with that language's files, and speaks the period introduction and the
// game's end on stream channel 0 in its own voice; a German game has none.
// The introduction the game asks for names both teams.
TEST_F(SongContentTest, TheLocalAnnouncerSpeaksTheGamesLanguage) {
    SHELL_Settings()->ditties = 0;
    const std::uint32_t ids[2] = {g_GameData.team[0].code1, g_GameData.team[1].code1};
    for (int t = 0; t < 2; ++t)
        g_GameData.team[t].code1 = spokennames::TeamSpeechId(t);
    const double pbp = VoiceHz("pbp");
    const struct {
        std::uint32_t language;
        const char* speaker; // null: no local announcer
    } kCases[] = {{1, "swedish"}, {3, "finnish"}, {4, "french"}, {2, nullptr}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.language);
        SHELL_Settings()->languageId = c.language;
        Start(1);
        ASSERT_TRUE(PBP_SpeechBanksLoaded());
        const PBPSpeechStarts& starts = PBP_GetSpeechStarts();
        const std::uint32_t local = starts.channelCount[2];
        SayPeriodIntro();
        if (!c.speaker) {
            EXPECT_EQ(starts.channelCount[2], local) << "a local line without an announcer";
            EXPECT_EQ(LOCSPEECH_GetSpeechIndex(), -1);
            EXPECT_EQ(LOCSPEECH_GetBankCount(), 0);
            AUDIO_ShutdownGame();
            continue;
        }
        // The welcome, the home team, "against" and the away team.
        EXPECT_EQ(starts.channelLine[2], 8264);
        EXPECT_EQ(starts.channelCount[2] - local, 4u) << "the teams are not named";
        AUDIO_StopStream(0);
        const double hz = VoiceHz(c.speaker);
        ASSERT_GT(hz, 0);
        EXPECT_EQ(LOCSPEECH_GetSpeechIndex(), 1);
        // The two team keys and the set-up's, then one kind-2 key a phrase:
        // the welcome, "against" and the end.
        EXPECT_EQ(LOCSPEECH_GetBankCount(), 3 + 3);
        EXPECT_GT(std::abs(hz / pbp - 1.0), 0.05)
            << "its voice is the play-by-play's, on the same stream";
        const int rate = int(null_.state().primary_format.rate);
        const auto hear = [&](std::int32_t line, auto say) {
            SCOPED_TRACE(line);
            const std::uint32_t before = PBP_GetSpeechStarts().count;
            Clear();
            say();
            ASSERT_EQ(PBP_GetSpeechStarts().count, before + 1) << "not spoken at once";
            EXPECT_EQ(PBP_GetSpeechStarts().channel, 2);
            EXPECT_EQ(PBP_GetSpeechStarts().line, line);
            const std::vector<float> heard = PlayOut(0, 60);
            ASSERT_GT(heard.size(), std::size_t(rate / 4));
            const double at = BandPower(heard, rate, hz, 0.015);
            EXPECT_GT(at, 1e5) << "too quiet";
            // Between its harmonics (a third of the signature apart) it is quiet.
            EXPECT_GT(at, 10.0 * BandPower(heard, rate, hz * 7 / 6, 0.015)) << "not in its voice";
            EXPECT_GE(SpeechBandSteps(heard, rate), 12) << "not speech";
            EXPECT_GE(PausesBetweenSounds(heard, rate), 1) << "its words run together";
        };
        hear(8264, [] {
            LOCSPEECH_RequestStoryLine({4, 2, 0, 0, 1, 8});
            LOCSPEECH_Service();
        });
        hear(8373, [] { PBP_OnGameEnd(nullptr); });
        AUDIO_ShutdownGame();
    }
    for (int t = 0; t < 2; ++t)
        g_GameData.team[t].code1 = ids[t];
}

// The ditty index and texts load with the game's own code, each category's
// tune is the one listed for it, and every tune of the archive sounds at its
// own root from its offset.
TEST_F(SongContentTest, EveryDittySoundsAtItsRootFromItsOffset) {
    Start(1);
    ASSERT_TRUE(DITTY_Ready());
    const sndc::DittyFiles files = sndc::WriteDitties();
    EXPECT_EQ(DITTY_PickStock(15), files.offsets[2]) << "the fight's tune";
    EXPECT_EQ(DITTY_PickStock(34), files.offsets[5]) << "the puck over the glass";
    const int rate = int(null_.state().primary_format.rate);
    for (int n = 0; n < sndc::kDittyCount; ++n) {
        const auto offset = std::uint32_t(files.offsets[std::size_t(n)]);
        ASSERT_TRUE(DITTY_ShowInfo(files.offsets[std::size_t(n)])) << "tune " << n;
        EXPECT_STRNE(CSongInfo::GetSong(), "");
        const std::vector<float> heard = Hear(266, offset);
        ASSERT_GT(heard.size(), std::size_t(rate / 2)) << "tune " << n;
        const float root = sndc::DittyRoot(n);
        const double at = PowerAt(heard, rate, root);
        EXPECT_GT(at, 20.0 * PowerAt(heard, rate, root * kSemitoneUp)) << "tune " << n;
        EXPECT_GT(at, 1e5) << "tune " << n << " is too quiet";
        // The next tune's root is not heard: the request ends with its tune.
        if (n + 1 < sndc::kDittyCount) {
            EXPECT_GT(at, 20.0 * PowerAt(heard, rate, sndc::DittyRoot(n + 1))) << "tune " << n;
        }
    }
}

// Both reverb files are taken by the library through the in-game start-up
// and built whole (a refused or cut graph would leave the match dry).
TEST_F(SongContentTest, BothRinkReverbGraphsAreBuiltWhole) {
    for (const auto& [quality, units] :
         {std::pair{1u, sndc::kRinkUnits}, {0u, sndc::kMonoRinkUnits}}) {
        SCOPED_TRACE(quality);
        Start(quality);
        EXPECT_TRUE(FX_on());
        EXPECT_EQ(FX_unitcount(), units);
        AUDIO_ShutdownGame();
    }
}

// Every song is a band playing: each beat struck and dying away (the
// drums and chords), the bass moving with the chords bar by bar, every beat
// rising from silence and falling back to it (no clicks where they join),
// well below full scale, and the same samples every time.
TEST(SongSynthTest, SongsHaveRhythmAndChangesBelowFullScale) {
    constexpr int kChordRoots[sndc::kSongBars] = {0, 5, 7, 0};
    for (int n = 0; n < sndc::kSongCount; ++n) {
        SCOPED_TRACE(n);
        const std::vector<std::int16_t> a = sndc::SongSamples(n);
        ASSERT_EQ(a.size(), std::size_t(sndc::kSongBars * sndc::kBarFrames));
        EXPECT_EQ(a, sndc::SongSamples(n));
        int peak = 0;
        for (std::int16_t v : a)
            peak = std::max(peak, std::abs(int(v)));
        EXPECT_LE(peak, 12000) << "the song leaves the mix no headroom";
        EXPECT_GT(peak, 4000);
        const std::vector<float> x(a.begin(), a.end());
        const int beats = sndc::kSongBars * sndc::kBeatsPerBar;
        for (int b = 0; b < beats; ++b) {
            const std::size_t at = std::size_t(b) * sndc::kBeatFrames;
            EXPECT_EQ(a[at], 0) << "beat " << b;
            EXPECT_LT(std::abs(a[at + sndc::kBeatFrames - 1]), 64) << "beat " << b;
            double head = 0, tail = 0;
            const std::size_t quarter = sndc::kBeatFrames / 4;
            for (std::size_t i = 0; i < quarter; ++i) {
                head += double(x[at + i]) * x[at + i];
                tail += double(x[at + 3 * quarter - 64 + i]) * x[at + 3 * quarter - 64 + i];
            }
            EXPECT_GT(head, 1.5 * tail) << "beat " << b << " is not struck";
        }
        // The bass's note in each bar is that bar's chord root.
        for (int bar = 0; bar < sndc::kSongBars; ++bar) {
            const float* from = x.data() + std::size_t(bar) * sndc::kBarFrames;
            const double own = PowerAt(from, sndc::kBarFrames, sndc::kSongRate,
                                       sndc::SongRoot(n) * sndc::Semitones(kChordRoots[bar]));
            for (int other : kChordRoots)
                if (other != kChordRoots[bar]) {
                    EXPECT_GT(own, 10.0 * PowerAt(from, sndc::kBarFrames, sndc::kSongRate,
                                                  sndc::SongRoot(n) * sndc::Semitones(other)))
                        << "bar " << bar;
                }
        }
    }
}

} // namespace

// The audio object heard on the null sound device as the front end starts
// it: the pages' button sounds reach their interface events while menu
// sounds are on, and the menu music the object starts is mixed into what
// the device plays.
#include "../audio/audio_fixture.h"

#include "cmn/audio/audio_startup.h"
#include "cmn/audio/audiomgr.h"
#include "cmn/audio/audionames.h"
#include "cmn/audio/commentary.h"
#include "cmn/audio/streamchan.h"
#include "cmn/automation/audioobject.h"
#include "cmn/leaguelogic/customdatabrain.h"
#include "cmn/shell/settings.h"
#include "lib/platform/threads/synctask.h"
#include "lib/sound/snd.h"
#include "lib/sound/sndconfig.h"
#include "lib/sound/sndout.h"
#include "lib/sound/stream.h"
#include "sndwrite/sndwrite.h"
#include "support/virtual_timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace {

class FrontEndAudioCapture : public AudioFixture {
protected:
    void SetUp() override {
        AudioFixture::SetUp();
        null().state().capture = true;
        WriteFiles();
        saved = *SHELL_Settings();
        for (std::uint32_t& on : SHELL_Settings()->menuTune)
            on = 0;
        SHELL_Settings()->customMenuTunes = 1;
        SHELL_Settings()->musicVolume = 100;
        // One user tune: half a second of a square wave.
        const std::string folder = CZRVAudioObject::TuneFolder();
        ASSERT_FALSE(folder.empty());
        std::filesystem::create_directories(folder);
        std::vector<std::int16_t> wave(11025);
        for (std::size_t i = 0; i < wave.size(); ++i)
            wave[i] = (i / 25) % 2 ? 6000 : -6000;
        const std::vector<std::uint8_t> tune = sndwrite::PcmStream(22050, {wave}, 512);
        std::ofstream(folder + "square.asf", std::ios::binary)
            .write(reinterpret_cast<const char*>(tune.data()), std::streamsize(tune.size()));
        WriteMoreFiles();
        // As the front-end host starts its audio; the recorder listens on
        // every name, so the names are bound at once rather than at first use.
        ASSERT_TRUE(AUDIO_Start());
        AUDIO_BindAllHandles();
        Listen();
        // After the file system: its device thread must not take part in virtual time.
        timer.emplace();
    }
    void TearDown() override {
        SYNCTASK_remove(AUDIO_Service);
        timer.reset();
        AudioFixture::TearDown();
        *SHELL_Settings() = saved;
    }
    virtual void WriteMoreFiles() {}
    // A tenth of a second of the device playing, stream channel `channel` fed.
    void Play(int channel = 1) {
        const int player = AUDIO_StreamPlayer(channel);
        for (int frame = 0; frame < 10; ++frame) {
            STRM_settle(SND_streamring(player));
            SND_periodic();
            null().advance_frames(SND_runconfig().c.rate / 100);
            SND_servicetick();
        }
    }
    int Loudest() {
        const std::vector<std::int16_t> s = null().captured_samples();
        int loudest = 0;
        for (std::int16_t v : s)
            loudest = std::max(loudest, std::abs(int(v)));
        return loudest;
    }
    ShellSettings saved{};
    std::optional<VirtualTimer> timer;
};

TEST_F(FrontEndAudioCapture, ButtonSoundsReachTheirEventsAndTheMenuMusicIsHeard) {
    CZRVAudioObject* audio = CZRVAudioObject::Create();
    ASSERT_NE(audio, nullptr);
    auto call = [&](const char* name) {
        return sys::dispatch_call(audio, name, sys::InvokeKind::Method);
    };
    ASSERT_EQ(call("PlayButtonClickSFX"), sys::S_OK);
    EXPECT_TRUE(Starts("FESFX_PC_Button").empty()) << "menu sounds are off";
    audio->EnableMenuSounds(true);
    ASSERT_EQ(call("PlayButtonClickSFX"), sys::S_OK);
    ASSERT_EQ(call("PlayAcceptSFX"), sys::S_OK);
    EXPECT_EQ(Starts("FESFX_PC_Button").size(), 1u);
    EXPECT_EQ(Starts("FESFX_OK").size(), 1u);

    Play();
    EXPECT_EQ(Loudest(), 0) << "no music before it starts";
    ASSERT_EQ(call("StartMusic"), sys::S_OK);
    timer->ticks(60);
    SYNCTASK_service(0);
    EXPECT_TRUE(AUDIO_IsStreamPlaying(1)) << "the poll started the tune";
    for (int i = 0; i < 3; ++i)
        Play();
    EXPECT_GT(Loudest(), 500) << "the tune is mixed into the device's output";
    ASSERT_EQ(call("StopMusic"), sys::S_OK);
    EXPECT_EQ(audio->Release(), 0u);
}

// The play-by-play's files with recordings of two built-in first names
// (numbers 3 and 210) and of the first custom-team city, and the lines the
// creation pages' previews ask for, which say the name or city their first
// word gives.
class NicknamePreview : public FrontEndAudioCapture {
protected:
    static constexpr std::uint16_t kNameTable = 0x0180, kCityTable = 0x0190;
    void WriteMoreFiles() override {
        SHELL_Settings()->pbpVolume = 100;
        SHELL_Settings()->ditties = 0;
        const sndwrite::SpeechLineSpec name{232, 300, 10, {}, {{1, {{kNameTable, 1, 1}}}}},
            city{233, 300, 10, {}, {{1, {{kCityTable, 1, 1}}}}};
        WriteRow(241, sndwrite::WriteSpeechLineBank(0, 0, {name, city}));
        std::vector<sndwrite::SpeechIndexRow> rows;
        sndwrite::Bytes big;
        // Names as the match looks up words above 800 (kind 3), cities as
        // teams (kind 4).
        const struct {
            std::uint32_t kind;
            std::uint16_t table, id;
        } kSaid[] = {{3, kNameTable, std::uint16_t(CUSTOMDATA_GetPrefabNameSpeechId(3))},
                     {3, kNameTable, std::uint16_t(CUSTOMDATA_GetPrefabNameSpeechId(210))},
                     {4, kCityTable, std::uint16_t(CUSTOMDATA_GetCitySpeechId(0))}};
        for (const auto& said : kSaid) {
            std::vector<std::int16_t> wave(4410);
            for (std::size_t i = 0; i < wave.size(); ++i)
                wave[i] = (i / 20) % 2 ? 5000 : -5000;
            const std::uint32_t base = std::uint32_t(big.size());
            const sndwrite::Bytes stream = sndwrite::PcmStream(22050, {wave}, 512);
            big.insert(big.end(), stream.begin(), stream.end());
            big.resize((big.size() + 255) / 256 * 256, 0);
            const auto end = std::uint16_t((big.size() - base) / 256);
            rows.push_back({said.kind, said.id,
                            sndwrite::WriteSpeechTable(said.table, {0}, end, 0, said.id), base});
        }
        WriteRow(240, sndwrite::WriteSpeechIndex(6, std::move(rows)));
        WriteRow(239, big);
    }
};

TEST_F(NicknamePreview, ABuiltInNameOrACityIsSaidAtOnceOnTheCommentaryStream) {
    CZRVAudioObject* audio = CZRVAudioObject::Create();
    ASSERT_NE(audio, nullptr);
    auto preview = [&](std::int32_t index, const char* member = "PlayPlayerNickname") {
        sys::Variant arg = sys::Variant::Int(index);
        return sys::dispatch_call(audio, member, sys::InvokeKind::Method, &arg, 1, nullptr);
    };
    const PBPSpeechStarts& starts = PBP_GetSpeechStarts();
    std::uint32_t before = starts.count;
    ASSERT_EQ(preview(3), sys::S_OK);
    EXPECT_EQ(starts.count, before) << "menu sounds are off";
    audio->EnableMenuSounds(true);

    constexpr const char* kName = "PlayPlayerNickname";
    constexpr const char* kCity = "PlayTeamNickname";
    const struct {
        const char* member;
        std::int32_t index;
        sys::HRESULT answer;
        std::int32_t line, said; // the line and speech id said; 0 nothing
    } kCases[] = {
        {kName, 3, sys::S_OK, 232, 4003},
        {kName, 210, sys::S_OK, 232, 4210},
        {kName, 7, sys::S_OK, 232, 0},       // a name without a recording
        {kName, 4003, sys::S_OK, 232, 4003}, // above the names: a speech id itself
        {kName, -1, sys::E_INVALIDARG, 232, 0},
        {kCity, 0, sys::S_OK, 233, CUSTOMDATA_GetCitySpeechId(0)},
        {kCity, 131, sys::E_INVALIDARG, 233, 0}, // past the 131 cities
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.member);
        SCOPED_TRACE(c.index);
        AUDIO_StopStream(0);
        null().state().captured.clear();
        before = starts.count;
        ASSERT_EQ(preview(c.index, c.member), c.answer);
        if (c.said == 0) {
            EXPECT_EQ(starts.count, before) << "something was said";
            continue;
        }
        ASSERT_EQ(starts.count, before + 1) << "not said at once";
        EXPECT_EQ(starts.channel, 0);
        EXPECT_EQ(starts.line, c.line);
        EXPECT_EQ(starts.subKey, c.said);
        Play(0);
        EXPECT_GT(Loudest(), 500) << "the recording is not heard";
    }
    EXPECT_EQ(audio->Release(), 0u);
}

} // namespace

// The audio object heard on the null sound device as the front end starts
// it: the pages' button sounds reach their interface events while menu
// sounds are on, and the menu music the object starts is mixed into what
// the device plays.
#include "../audio/audio_fixture.h"

#include "cmn/audio/audio_startup.h"
#include "cmn/audio/audiomgr.h"
#include "cmn/audio/audionames.h"
#include "cmn/audio/streamchan.h"
#include "cmn/automation/audioobject.h"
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
    // A tenth of a second of the device playing.
    void Play() {
        const int player = AUDIO_StreamPlayer(1);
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

} // namespace

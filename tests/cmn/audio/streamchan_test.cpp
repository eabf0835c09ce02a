/*
 * Checks the stream channels and the song rotation that runs on channel 2, with short generated
 * songs and a null sound device. The fixture starts the game's audio in match song mode, and the
 * tests call AUDIO_RotateSongs() themselves instead of waiting for its task. PlayOut() moves the
 * device on until the channel is done, which the rotation needs before it picks another song. Song
 * mode, the ducker and the song info host are shared state, so tests set them and put them back.
 */
#include "cmn/audio/streamchan.h"

#include "audio_fixture.h"
#include "cmn/audio/audio_startup.h"
#include "cmn/audio/audiomgr.h"
#include "cmn/audio/songinfo.h"
#include "cmn/shell/settings.h"
#include "lib/platform/threads/synctask.h"
#include "lib/platform/threads/timer.h"
#include "lib/sound/snd.h"
#include "lib/sound/sndconfig.h"
#include "lib/sound/sndout.h"
#include "lib/sound/stream.h"
#include "sndwrite/sndwrite.h"
#include "sys/clock.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

class StreamChannelTest : public AudioFixture {
protected:
    void SetUp() override {
        AudioFixture::SetUp();
        WriteFiles();
        ASSERT_TRUE(AUDIO_StartupGame());
        // Mode 1 stands for a match: outside it the rotation does nothing and no song overlay is
        // made.
        CSongInfo::SetSongMode(1);
    }
    void TearDown() override {
        CSongInfo::SetSongMode(0);
        CSongInfo::Destroy();
        // The rotation may still be registered as a task, as one test below does, and must not run
        // on into later tests.
        SYNCTASK_remove(AUDIO_RotateSongs);
        AudioFixture::TearDown();
    }
    // A tenth of a second of sound on a song row.
    void WriteSong(int n) {
        // At 22050 samples a second a tenth is 2205 samples.
        const int rate = 22050;
        std::vector<std::int16_t> samples(std::size_t(rate / 10), 1000);
        WriteRow(AUDIO_FIRSTSONGROW + n, sndwrite::PcmStream(rate, {samples}, 512));
    }
    // Frames of the game until channel 2 is done (bounded).
    bool PlayOut() {
        const int player = AUDIO_StreamPlayer(2);
        // Each pass plays a hundredth of a second, so 400 passes allow about four seconds for
        // songs of a tenth. A channel that is already done returns before the device moves.
        for (int frame = 0; frame < 400; ++frame) {
            if (AUDIO_IsStreamDone(2))
                return true;
            STRM_settle(SND_streamring(player));
            SND_periodic();
            null().advance_frames(SND_runconfig().c.rate / 100);
            SND_servicetick();
        }
        // The wait ran out, so the stream's and its head request's state go into the failure
        // message to show where the channel stuck.
        SndStreamStatus s{};
        AUDIO_GetStreamStatus(2, &s);
        SndRequestStatus r{};
        SND_requeststatus(s.head, &r);
        ADD_FAILURE() << "active " << s.active << " head " << s.head << " state " << r.state
                      << " remaining " << r.remaining << " last row " << AUDIO_LastSongRow();
        return false;
    }
};

TEST_F(StreamChannelTest, ChannelVolumesAndBadArguments) {
    // A volume above the range is accepted and cut to 100, while a negative third argument is
    // refused.
    EXPECT_EQ(AUDIO_FadeStreamVolume(2, 150, 0), 0);
    EXPECT_EQ(AUDIO_GetStreamVolume(2), 100);
    EXPECT_EQ(AUDIO_FadeStreamVolume(2, 30, -1), -5);
    EXPECT_EQ(AUDIO_GetStreamVolume(2), 100) << "a refused fade stores nothing";
    EXPECT_EQ(AUDIO_FadeStreamVolume(4, 30, 0), -1);
    EXPECT_EQ(AUDIO_FadeStreamVolume(-1, 30, 0), -1);
    EXPECT_EQ(AUDIO_PlayStream(5, "x", 0), -1);
    EXPECT_EQ(AUDIO_StopStream(-1), -1);
    EXPECT_TRUE(AUDIO_IsStreamDone(2)) << "nothing queued";
    EXPECT_FALSE(AUDIO_IsStreamPlaying(2));
    AUDIO_ShutdownGame();
    EXPECT_EQ(AUDIO_SetStreamVolume(0, 50), -1);
    // Once the audio is shut down the volume reads 0, not the 100 stored before.
    EXPECT_EQ(AUDIO_GetStreamVolume(0), 0);
}

// Stopping the streams lets the players wind down for 20 platform ticks; an
// unpaced run stops them at once. On a stepped timer only the wait passes ticks.
TEST_F(StreamChannelTest, StoppingWaitsTwentyTicksUnlessUnpaced) {
    sys::SteppedClock clock(1000000000);
    sys::TimeSource* previous = sys::set_time_source(&clock);
    TIMER_setstepped(true);
    ASSERT_EQ(TIMER_init(120), 120);
    WriteSong(0);
    for (const bool unpaced : {false, true}) {
        // The first pass ends with the streams stopped, so the second has to start them again.
        if (!AUDIO_StreamsReady()) {
            ASSERT_TRUE(AUDIO_StartStreams(14)); // the match's pool
        }
        ASSERT_GE(AUDIO_PlayStreamRow(2, AUDIO_FIRSTSONGROW, 0), 0);
        EXPECT_TRUE(AUDIO_IsStreamPlaying(2) || !AUDIO_IsStreamDone(2));
        AUDIO_SetUnpacedStreams(unpaced);
        // Read right before the stop, so the difference holds just the ticks that the stop itself
        // waits.
        const std::int32_t before = TIMER_getcount();
        AUDIO_StopStreams();
        EXPECT_EQ(TIMER_getcount() - before, unpaced ? 0 : 20) << "unpaced " << unpaced;
        EXPECT_FALSE(AUDIO_StreamsReady());
        EXPECT_EQ(AUDIO_GetStreamVolume(2), 0) << "the players are gone";
    }
    // The flag outlives the loop, whose last pass set it, so it is cleared for later tests.
    AUDIO_SetUnpacedStreams(false);
    TIMER_shutdown();
    TIMER_setstepped(false);
    // The clock is a local object, so the earlier source must be back before the test returns.
    sys::set_time_source(previous);
}

TEST_F(StreamChannelTest, TheRotationPlaysASongThenWaitsUntilItIsDone) {
    for (int n = 0; n < AUDIO_SONGCOUNT; ++n)
        WriteSong(n);
    SHELL_Settings()->musicVolume = 50;
    AUDIO_RotateSongs(0, 0);
    const int first = AUDIO_LastSongRow();
    ASSERT_GE(first, AUDIO_FIRSTSONGROW);
    EXPECT_FALSE(AUDIO_IsStreamDone(2));
    EXPECT_EQ(AUDIO_GetStreamVolume(2), 20);
    EXPECT_TRUE(CROWD_IsSongDuckerOn());
    // The song table starts at 0, so the first song row is taken off the row number to index it.
    EXPECT_STREQ(CSongInfo::GetBand(), AUDIO_Songs[first - AUDIO_FIRSTSONGROW].band);
    EXPECT_TRUE(CSongInfo::Exists());
    AUDIO_RotateSongs(0, 0);
    EXPECT_EQ(AUDIO_LastSongRow(), first) << "still playing";
    ASSERT_TRUE(PlayOut());
    AUDIO_RotateSongs(0, 0);
    EXPECT_NE(AUDIO_LastSongRow(), first);
}

TEST_F(StreamChannelTest, MissingSongsNeitherRepeatNorStallTheRotation) {
    // One song file missing: its request retires and the next run picks again.
    for (int n = 0; n < 10; ++n)
        if (n != 3)
            WriteSong(n);
    std::set<int> rows;
    int last = -1;
    for (int i = 0; i < 30; ++i) {
        // Playing out first means each rotation finds the channel done and has to pick, so an
        // unchanged row would be a repeat or a stall.
        ASSERT_TRUE(PlayOut()) << i;
        AUDIO_RotateSongs(0, 0);
        ASSERT_NE(AUDIO_LastSongRow(), last) << i;
        last = AUDIO_LastSongRow();
        rows.insert(last);
    }
    // More than five different rows in 30 picks show that the rotation does not just swap between
    // a few songs.
    EXPECT_GT(rows.size(), 5u);
}

// A song counts as done while its last half second still plays; a missing
// file queued then ends at once, and the songs after it keep their own
// header and end (a stale head took them, and the channel stalled).
TEST_F(StreamChannelTest, AMissingFileBetweenSongsDoesNotStallTheChannel) {
    // Song 3 gets no file, so each 3 in the sequence below asks for a missing one between two that
    // play.
    for (int n : {0, 1, 2})
        WriteSong(n);
    int step = 0;
    for (int n : {0, 3, 1, 3, 2, 3, 0}) {
        // Queueing a missing file also returns 0; its failure shows up later, while the channel
        // plays out.
        ASSERT_EQ(AUDIO_PlayStreamRow(2, AUDIO_FIRSTSONGROW + n, 0), 0);
        ASSERT_TRUE(PlayOut()) << "step " << step << ", song " << n;
        ++step;
    }
}

TEST_F(StreamChannelTest, TheRotationStopsOutsideAMatch) {
    SYNCTASK_add(AUDIO_RotateSongs, 100, 100);
    // The ducker is switched on by hand here, as no song is started that would do it.
    CROWD_StartSongDucker();
    CSongInfo::SetSongMode(0);
    const int before = AUDIO_LastSongRow();
    AUDIO_RotateSongs(0, 0);
    EXPECT_EQ(AUDIO_LastSongRow(), before);
    CROWD_StopSongDucker();
    EXPECT_FALSE(CROWD_IsSongDuckerOn());
}

TEST_F(StreamChannelTest, SongInfoGoesToThePagesInTheFrontEnd) {
    struct Host final : ISongInfoHost {
        // A starting text no call sends, so the empty string below shows that the host was called
        // and a null album arrived as "".
        std::string album = "unset";
        void SongInfoChanged(const char*, const char*, const char* a) override { album = a; }
    } host;
    AUDIO_SetSongInfoHost(&host);
    CSongInfo::SetSongMode(0);
    CSongInfo::ShowSong("Band", "Song", nullptr);
    EXPECT_EQ(host.album, "");
    EXPECT_FALSE(CSongInfo::Exists()) << "no overlay instance in the front end";
    // The host is a local object, so it is detached before it goes out of scope.
    AUDIO_SetSongInfoHost(nullptr);
    CSongInfo::SetSongMode(1);
    CSongInfo::ShowSong("Band", "Song", "Album");
    EXPECT_TRUE(CSongInfo::Exists());
    CSongInfo::SetSongMode(0);
    EXPECT_FALSE(CSongInfo::Exists()) << "leaving the match hides it";
}

} // namespace

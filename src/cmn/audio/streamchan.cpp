/*
 * Owns a fixed set of sound-library streams, one per channel, with the memory each was created
 * with, and runs the song rotation on channel 2. AUDIO_StartStreams must come first; before it,
 * the channel calls reach no stream. Streams begin at level 0, so a caller has to set a volume as
 * well as play a file. The rotation is a repeated task that picks a new song whenever the channel
 * reports itself done, and keeps a ducker event running meanwhile.
 */
#include "cmn/audio/streamchan.h"

#include "cmn/audio/audiomgr.h"
#include "cmn/audio/audionames.h"
#include "cmn/audio/ditty.h"
#include "cmn/audio/songinfo.h"
#include "cmn/overlays/overlayscreen.h"
#include "cmn/shell/settings.h"
#include "lib/platform/core/debugflags.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/math/numeric.h"
#include "lib/platform/math/random.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"
#include "lib/platform/threads/synctask.h"
#include "lib/platform/threads/timer.h"
#include "lib/sound/snd.h"
#include "lib/sound/stream.h"

#include <algorithm>
#include <string>

namespace {

constexpr int kNormalPitch = 4096;

struct Channel {
    void* memory = nullptr;
    int player = -1;
    int volume = 0;
};
Channel gChannels[AUDIO_STREAMCHANNELS];
bool gReady = false;
bool gUnpaced = false; // no wind-down wait when the streams stop
// A file row, not an index into AUDIO_Songs; -1 until a song has been picked.
int gLastSong = -1;
bool gRotationStop = false;
bool gSongDucker = false;

bool valid(int channel) {
    return gReady && channel >= 0 && channel < AUDIO_STREAMCHANNELS &&
           gChannels[channel].player >= 0;
}

void debugPitch(int player) {
    if (DEBUGFLAGS_IsSet(8))
        SND_setstreampitch(player, 5888);
    if (DEBUGFLAGS_IsSet(7))
        SND_setstreampitch(player, 3072);
}

void setAllPitch(int pitch) {
    if (!gReady)
        return;
    SND_lock();
    for (const Channel& c : gChannels)
        if (c.player >= 0)
            SND_setstreampitch(c.player, pitch);
    SND_unlock();
}

} // namespace

// Entry n names the song in row AUDIO_FIRSTSONGROW + n, so reordering this table alone would show
// the wrong titles.
const AudioSong AUDIO_Songs[AUDIO_SONGCOUNT] = {
    {"The Blue Liners", "\"Cold Open\"", "Rink Side"},
    {"Slapshot Choir", "\"Third Period\"", "Overtime Hymns"},
    {"Zamboni Kings", "\"Fresh Sheet\"", "Resurfaced"},
    {"North Bench", "\"Icing the Puck\"", "Two Minutes"},
    {"Crease Patrol", "\"Glove Side High\"", "Five Hole"},
    {"Hat Trick Heroes", "\"Three in a Row\"", "Lamp Lighters"},
    {"The Penalty Box", "\"Roughing\"", "Misconduct"},
    {"Frozen Pond", "\"Outdoor Classic\"", "Winter League"},
    {"Power Play Radio", "\"Man Advantage\"", "Special Teams"},
    {"Final Buzzer", "\"Sudden Death\"", "Shoot-out Sessions"},
};

bool AUDIO_StartStreams(int heap) {
    if (gReady)
        return true;
    bool ok = true;
    for (int i = 0; i < AUDIO_STREAMCHANNELS; ++i) {
        Channel& c = gChannels[i];
        const AudioStreamChannelSize& z = AUDIO_StreamChannelSizes[i];
        c = Channel{};
        SndPlayParams params{};
        SND_defaultstreamconfig(&params);
        // Silent until the first fade: the level is what SND_fadestream sets;
        // the mix level stays full, or no stream would ever be heard.
        params.level = 0;
        params.send = 127;
        // One block holds both the library's buffer and the channel's ring; it must stay allocated
        // as long as the stream exists.
        const std::uint32_t size = SND_streambuffersize(z.requests, z.blocks) + z.ringBytes;
        c.memory = MEM_alloc("Stream buffer", size, std::uint32_t(heap));
        if (c.memory)
            c.player = SND_createstream(params, z.requests, z.blocks, c.memory, size);
        // Also catches a failed allocation, as player is then still -1. The channel is left empty
        // and the rest are still set up, so a false result means some channel is missing, not that
        // all failed.
        if (c.player < 0) {
            if (c.memory)
                HEAP_free(c.memory);
            c = Channel{};
            ok = false;
        }
    }
    gReady = true;
    return ok;
}

void AUDIO_SetUnpacedStreams(bool on) {
    gUnpaced = on;
}

void AUDIO_StopStreams() {
    if (!gReady)
        return;
    // The order matters: stop playback, give it time to wind down, destroy the stream, and only
    // then free the memory it was created with.
    AUDIO_StopAllStreams();
    if (gUnpaced)
        SYNCTASK_service(0);
    else if (TIMER_getfrequency() > 0)
        TIMER_wait(20);
    for (Channel& c : gChannels) {
        if (c.player >= 0)
            SND_destroystream(c.player);
        if (c.memory)
            HEAP_free(c.memory);
        c = Channel{};
    }
    gReady = false;
}

bool AUDIO_StreamsReady() {
    return gReady;
}

int AUDIO_PlayStream(int channel, const char* path, std::uint32_t offset) {
    if (!valid(channel) || !path)
        return -1;
    SND_lock();
    const int result = SND_playstream(gChannels[channel].player, 0, path, offset);
    if (result >= 0 && channel == 0)
        debugPitch(gChannels[channel].player);
    SND_unlock();
    return result < 0 ? -4 : 0;
}

int AUDIO_PlayStreamRow(int channel, int row, std::uint32_t offset) {
    if (!valid(channel))
        return -1;
    std::string path;
    FILELOC_buildpath(path, row);
    return AUDIO_PlayStream(channel, path.c_str(), offset);
}

int AUDIO_StopStream(int channel) {
    if (!valid(channel))
        return -1;
    SND_lock();
    const int result = SND_stopstream(gChannels[channel].player);
    SND_unlock();
    return result < 0 ? -3 : 0;
}

int AUDIO_StopAllStreams() {
    if (!gReady)
        return -1;
    // Channels without a player are skipped, since the -1 AUDIO_StopStream returns for them would
    // count as a failure.
    for (int i = 0; i < AUDIO_STREAMCHANNELS; ++i)
        if (gChannels[i].player >= 0 && AUDIO_StopStream(i) < 0)
            return -3;
    return 0;
}

int AUDIO_FadeStreamVolume(int channel, int volume, int ms) {
    if (!gReady || channel < 0 || channel >= AUDIO_STREAMCHANNELS)
        return -1;
    if (ms < 0)
        return -5;
    Channel& c = gChannels[channel];
    // Stored before the player check, so AUDIO_GetStreamVolume reports it even for a channel
    // without a stream. The library level runs to 127: volume 40 becomes 5080 / 100 = 50.
    c.volume = std::clamp(volume, 0, 100);
    if (c.player < 0)
        return -3;
    SND_lock();
    const int result = SND_fadestream(c.player, ms, c.volume * 127 / 100);
    SND_unlock();
    return result < 0 ? -3 : 0;
}

int AUDIO_SetStreamVolume(int channel, int volume) {
    return AUDIO_FadeStreamVolume(channel, volume, 250);
}

int AUDIO_GetStreamVolume(int channel) {
    if (!gReady || channel < 0 || channel >= AUDIO_STREAMCHANNELS)
        return 0;
    return gChannels[channel].volume;
}

int AUDIO_GetStreamStatus(int channel, SndStreamStatus* out) {
    if (!valid(channel) || !out)
        return -1;
    SND_lock();
    const int result = SND_streamstatus(gChannels[channel].player, out);
    SND_unlock();
    return result;
}

bool AUDIO_IsStreamPlaying(int channel) {
    SndStreamStatus s{};
    if (AUDIO_GetStreamStatus(channel, &s) < 0 || s.head < 0)
        return false;
    SndRequestStatus r{};
    SND_lock();
    SND_requeststatus(s.head, &r);
    SND_unlock();
    return r.state != 3 || s.active > 0;
}

// Not the opposite of AUDIO_IsStreamPlaying: a last request in state 2 already counts as done with
// less than 500 remaining (499 yes, 500 no), which lets the rotation start the next song early. A
// channel without a stream or an active request is done too; one with several active requests is
// not.
bool AUDIO_IsStreamDone(int channel) {
    SndStreamStatus s{};
    if (AUDIO_GetStreamStatus(channel, &s) < 0 || s.active <= 0)
        return true;
    if (s.active > 1)
        return false;
    SndRequestStatus r{};
    SND_lock();
    SND_requeststatus(s.head, &r);
    SND_unlock();
    switch (r.state) {
    case 3:
        return true;
    case 2:
        return r.remaining < 500;
    default:
        return false;
    }
}

int AUDIO_StreamPlayer(int channel) {
    return valid(channel) ? gChannels[channel].player : -1;
}

void AUDIO_HoldStreams() {
    // Pitch 0 is used instead of a stop, so AUDIO_ReleaseStreams only has to restore the pitch and
    // need not start any file again.
    setAllPitch(0);
}

void AUDIO_ReleaseStreams() {
    setAllPitch(kNormalPitch);
    // Restoring the normal pitch has just overwritten channel 0's debug pitch.
    if (valid(0))
        debugPitch(gChannels[0].player);
}

std::int32_t AUDIO_RotateSongs(std::int32_t, std::int32_t) {
    if (!AUDIO_IsStarted() || CSongInfo::GetSongMode() != 1 || gRotationStop) {
        // Clearing the flag lets a later rotation run; the task then fades the music and removes
        // itself.
        gRotationStop = false;
        AUDIO_FadeOutMusic(500);
        SYNCTASK_remove(AUDIO_RotateSongs);
        return 0;
    }
    if (AUDIO_IsStreamDone(2)) {
        int n = 0;
        // Draws again while the row equals the last one, so no song follows itself; with a single
        // song in the table this would never end.
        do
            n = RAND_NextPresentation() % AUDIO_SONGCOUNT;
        while (AUDIO_FIRSTSONGROW + n == gLastSong);
        gLastSong = AUDIO_FIRSTSONGROW + n;
        AUDIO_PlayStreamRow(2, gLastSong, 0);
        // Songs play at 40 percent of the music setting: 80 gives 32.
        AUDIO_SetStreamVolume(2, MATH_roundtoint(float(SHELL_Settings()->musicVolume) * 0.4f));
        CROWD_StartSongDucker();
        const AudioSong& s = AUDIO_Songs[n];
        CSongInfo::ShowSong(s.band, s.song, s.album);
        OVERLAY_GetSongScreen();
    }
    return 0;
}

void AUDIO_StopSongRotation() {
    // Only a request: the fade and the removal happen on the task's next run.
    gRotationStop = true;
}

int AUDIO_LastSongRow() {
    return gLastSong;
}

void CROWD_StartSongDucker() {
    if (gSongDucker)
        return;
    const std::int32_t values[4] = {100, 25, 0, 0};
    // The slot may still hold an earlier ducker, whose handle the assignment below would lose.
    AUDIO_ReleaseSlot(AUDIO_Slot(AUDIOSLOT_DUCKER));
    AUDIO_Slot(AUDIOSLOT_DUCKER) = AUDIO_StartEvent(AUDIO_NAME("CM_DuckerEvent"), values, 4);
    gSongDucker = true;
}

void CROWD_StopSongDucker() {
    if (gSongDucker) {
        AUDIO_ReleaseSlot(AUDIO_Slot(AUDIOSLOT_DUCKER));
        // Ending the ducker also ends the rotation, so no further song is picked, but the current
        // one is not stopped here.
        SYNCTASK_remove(AUDIO_RotateSongs);
    }
    gSongDucker = false;
}

bool CROWD_IsSongDuckerOn() {
    return gSongDucker;
}

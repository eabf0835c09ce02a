/*
 * Keeps the texts of the current song in fixed buffers and passes them on by mode. In mode 0
 * ShowSong fills the buffers and tells the host at once; in any other mode it makes a fresh
 * instance, and the overlay reads the buffers through the song source. SetSongMode registers that
 * source. Hiding drops the instance but leaves the texts readable.
 */
#include "cmn/audio/songinfo.h"

#include "cmn/overlays/songscreen.h"
#include "lib/platform/text/wordapi.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr char kNone[] = "ZQNONE";

class KeepTexts final : public ISongInfoHost {
public:
    void SongInfoChanged(const char*, const char*, const char*) override {}
};
KeepTexts gKeep;
ISongInfoHost* gHost = &gKeep;

// One shown song: no overlay object or sprite until the song screen exists.
struct Instance {
    int displayTime = 5;
    int sprite = -1;
};
std::unique_ptr<Instance> gInstance;
int gMode = 0;
char gBand[CSongInfo::kTextBytes] = "ZQNONE";
char gSong[CSongInfo::kTextBytes] = "ZQNONE";
char gAlbum[CSongInfo::kTextBytes] = "ZQNONE";
char gTitle[CSongInfo::kTitleBytes] = "ZQNONE";

void copy(char* out, std::size_t size, const char* text) {
    // Text longer than the buffer is cut and still terminated; null becomes an empty string, not
    // "ZQNONE".
    std::snprintf(out, size, "%s", text ? text : "");
}

// The song box reads the texts through the overlays' interface.
class SongSource final : public IOverlaySongSource {
public:
    const char* Band() override { return gBand; }
    const char* Song() override { return gSong; }
    const char* Album() override { return gAlbum; }
};
SongSource gSongSource;

} // namespace

void AUDIO_SetSongInfoHost(ISongInfoHost* host) {
    // Only the pointer is kept, so the host must stay alive until another one, or null, replaces
    // it.
    gHost = host ? host : &gKeep;
}

bool CSongInfo::ShowSong(const char* band, const char* song, const char* album) {
    if (gMode == 0) {
        copy(gBand, sizeof gBand, band);
        copy(gSong, sizeof gSong, song);
        copy(gAlbum, sizeof gAlbum, album);
        gHost->SongInfoChanged(gBand, gSong, gAlbum);
        return true;
    }
    // Without a sprite the old instance goes; the new one starts afresh.
    gInstance = std::make_unique<Instance>();
    copy(gBand, sizeof gBand, band);
    copy(gSong, sizeof gSong, song);
    copy(gAlbum, sizeof gAlbum, album);
    // The title is fetched once: after it has replaced "ZQNONE", later songs keep it.
    if (gMode == 1 && std::strcmp(gTitle, kNone) == 0)
        copy(gTitle, sizeof gTitle, WORDAPI_getstring(0, 1102));
    return true;
}

void CSongInfo::SetSongMode(int mode) {
    OVERLAY_SetSongSource(&gSongSource);
    // Compares the old mode with the new one, so gMode must be assigned after this test.
    if (gMode == 1 && mode == 0 && gInstance)
        Hide();
    gMode = mode;
}

int CSongInfo::GetSongMode() {
    return gMode;
}

void CSongInfo::Hide() {
    Destroy();
}

void CSongInfo::Destroy() {
    gInstance.reset();
}

bool CSongInfo::Exists() {
    return gInstance != nullptr;
}

const char* CSongInfo::GetBand() {
    return gBand;
}

const char* CSongInfo::GetSong() {
    return gSong;
}

const char* CSongInfo::GetAlbum() {
    return gAlbum;
}

const char* CSongInfo::GetTitle() {
    return gTitle;
}

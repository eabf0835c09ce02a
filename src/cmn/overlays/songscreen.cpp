/*
 * Shows the band, song and album of the current song in one of three tabs, chosen by text length.
 * The constructor finds and blanks the text objects of all three tabs. When the package sends
 * "Call Tab", the screen asks the installed song source for the texts, picks the tab, posts the
 * message that calls it and fills in its texts.
 */
#include "cmn/overlays/songscreen.h"

#include "cmn/overlays/clockscreen.h"
#include "cmn/overlays/overlaytext.h"
#include "lib/platform/text/fehash.h"

#include <algorithm>
#include <cstring>

namespace {

CSongScreen* gSong = nullptr;
// Kept outside the screen so it can still be read after the screen is gone; 0 means no tab has
// been called since the last screen was made.
int gLastTab = 0;

// Stands in when no source is installed, so gSource is never null.
IOverlaySongSource gNoSong;
IOverlaySongSource* gSource = &gNoSong;

const char* const kBand[3] = {"GROUP TEXT", "GROUP TEXT 2", "GROUP TEXT 3"};
const char* const kSong[3] = {"SONG TEXT", "SONG TEXT 2", "SONG TEXT 3"};
const char* const kAlbum[3] = {"ALBUM TEXT", "ALBUM TEXT 2", "ALBUM TEXT 3"};

} // namespace

void OVERLAY_SetSongSource(IOverlaySongSource* source) {
    gSource = source ? source : &gNoSong;
}

int SONG_TabFor(std::size_t longest) {
    // Lengths up to 16 take tab 1, 17 to 26 tab 2, and 27 or more tab 3.
    return longest > 26 ? 3 : longest > 16 ? 2 : 1;
}

int OVERLAY_LastSongTab() {
    return gLastTab;
}

CSongScreen::CSongScreen(const char* name) : COverlayScreen(name) {
    gSong = this;
    gLastTab = 0;
    for (int i = 0; i < 3; ++i) {
        band_[i] = FindObject(kBand[i]);
        song_[i] = FindObject(kSong[i]);
        album_[i] = FindObject(kAlbum[i]);
        OVERLAY_SetText(band_[i], "");
        OVERLAY_SetText(song_[i], "");
        OVERLAY_SetText(album_[i], "");
    }
    // A score box already up stays (a goal's score shows at once even as the
    // goal song starts); the box cannot appear again while this one exists.
    zumo_ = FE_FindObject(name, "ZUMO_TXT");
    if (zumo_)
        OVERLAY_SetText(zumo_, OVERLAY_String(1294));
}

CSongScreen::~CSongScreen() {
    if (gSong == this)
        gSong = nullptr;
    // The clock is told to appear again whenever a song screen goes away.
    CClockScreen::SetState(CClockScreen::kAppear);
}

CSongScreen* CSongScreen::Get() {
    return gSong;
}

void CSongScreen::OnOwnPackageMessage(std::uint32_t hash, FEObject* object, std::uint32_t mask,
                                      FEPackage* package) {
    COverlayScreen::OnOwnPackageMessage(hash, object, mask, package);
    if (hash != FEHashUpper("Call Tab"))
        return;
    const char* band = gSource->Band();
    const char* song = gSource->Song();
    const char* album = gSource->Album();
    // The three texts share one tab, so the longest decides: lengths 12, 20 and 30 give tab 3,
    // which is index 2 in the arrays.
    tab = SONG_TabFor(std::max({std::strlen(band), std::strlen(song), std::strlen(album)}));
    gLastTab = tab;
    static const char* const kCalls[3] = {"CALL TAB 1", "CALL TAB 2", "CALL TAB 3"};
    FE_PostMessage(this, FEHashUpper(kCalls[tab - 1]), nullptr, 0);
    OVERLAY_SetText(band_[tab - 1], band);
    OVERLAY_SetText(song_[tab - 1], song);
    OVERLAY_SetText(album_[tab - 1], album);
    if (zumo_)
        OVERLAY_SetText(zumo_, OVERLAY_String(1294));
}

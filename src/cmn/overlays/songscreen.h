// The now-playing box of "ZQ_Zumo_Ingame.fng": the music code loads it when
// a song starts; the package's own script asks for "Call Tab", and the box
// picks the tab that fits the longest of band, title and album (1 up to 16
// characters, 2 up to 26, 3 beyond) and writes the three texts into it. The
// package sleeps when its script ends and the frame unloads it. While the
// box exists the score box cannot appear (one already up stays).
#pragma once

#include "cmn/overlays/overlayscreen.h"

#include <cstddef>
#include <cstdint>

// The current song's texts, kept by the game audio above; the default
// answers empty texts.
class IOverlaySongSource {
public:
    virtual ~IOverlaySongSource() = default;
    virtual const char* Band() { return ""; }
    virtual const char* Song() { return ""; }
    virtual const char* Album() { return ""; }
};
// Null restores the default.
void OVERLAY_SetSongSource(IOverlaySongSource* source);

// The tab (1..3) for the longest of the three texts.
int SONG_TabFor(std::size_t longest);

class CSongScreen : public COverlayScreen {
public:
    explicit CSongScreen(const char* name);
    ~CSongScreen() override;
    static CSongScreen* Get();
    void OnOwnPackageMessage(std::uint32_t hash, FEObject* object, std::uint32_t mask,
                             FEPackage* package) override;
    // The tab last filled (0 none yet).
    int tab = 0;

private:
    FEObject* band_[3];
    FEObject* song_[3];
    FEObject* album_[3];
    FEObject* zumo_;
};

// The tab the last song box filled (0 none) since the match started: what
// an audio run shows.
int OVERLAY_LastSongTab();

// The now-playing text of a song: handed to the front-end pages (mode 0) or
// kept for the match's song overlay (mode 1), one instance at a time.
#pragma once

#include <cstdint>

// Where mode 0 sends the texts; the shell installs the front-end host's form.
class ISongInfoHost {
public:
    virtual ~ISongInfoHost() = default;
    virtual void SongInfoChanged(const char* band, const char* song, const char* album) = 0;
};
// nullptr restores the default, which only keeps the texts.
void AUDIO_SetSongInfoHost(ISongInfoHost* host);

class CSongInfo {
public:
    static constexpr int kTextBytes = 64;
    static constexpr int kTitleBytes = 32;

    static bool ShowSong(const char* band, const char* song, const char* album);
    static void SetSongMode(int mode);
    static int GetSongMode();
    static void Hide();
    static void Destroy();
    static bool Exists();
    // The texts last shown ("ZQNONE" before the first).
    static const char* GetBand();
    static const char* GetSong();
    static const char* GetAlbum();
    static const char* GetTitle();
};

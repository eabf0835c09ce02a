// The pages' sounds and menu music: the menu sound effects, a playlist of
// built-in menu tunes and the user's converted tunes played one after the
// other on the front end's music stream, the now-playing texts and the
// creation screens' chant, horn and nickname previews. The first object made
// is the current one; the music poll and the song texts reach it.
#pragma once

#include "sys/automation.h"

#include <cstdint>
#include <string>

constexpr int AUDIOOBJ_MAXTUNES = 20;

class CZRVAudioObject final : public sys::IDispatch {
public:
    struct Tune {
        std::string path; // a converted tune's full path; empty for a built-in one
        std::int32_t id = 0;
        bool isFile = false;
    };

    // One reference for the caller; null when it cannot be made.
    static CZRVAudioObject* Create();
    // The first object alive, null when none is.
    static CZRVAudioObject* Current();

    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    sys::HRESULT GetIDsOfNames(const char* name, std::int32_t* id) override;
    sys::HRESULT Invoke(std::int32_t id, sys::InvokeKind kind, const sys::Variant* args, int count,
                        sys::Variant* result) override;

    // The front end's start sequence switches the sounds on.
    void EnableMenuSounds(bool on) { menuSounds_ = on; }
    bool MenuSoundsEnabled() const { return menuSounds_; }
    void StartMusic();
    void StopMusic();
    void MusicNext();
    void MusicPrev();
    // The music poll's step: the next tune plays on the music stream.
    void PlayNextTune();
    // The now-playing texts of a new song (artist, title, album).
    void SongInfoChanged(const char* first, const char* second, const char* third);

    void BuildTuneList();
    int TuneCount() const { return count_; }
    const Tune& TuneAt(int i) const { return tunes_[i]; }
    int LastPlayed() const { return lastPlayed_; }
    // The user's tune folder ("menu tunes" in the user folder), ending in a
    // separator; empty when there is no user folder.
    static std::string TuneFolder();

private:
    CZRVAudioObject();
    ~CZRVAudioObject();
    void startPoll();
    sys::HRESULT playSound(int member, const sys::Variant* args, int count);

    std::int32_t refs_ = 1;
    Tune tunes_[AUDIOOBJ_MAXTUNES];
    int count_ = 0;
    int lastPlayed_ = -1;
    int next_ = -1;
    bool menuSounds_ = false;
    std::string texts_[3];
    sys::IDispatch* songCallback_ = nullptr;
};

// The music import: the user's WAV and MP3 files in the folder become
// stream files (".asf", which the tune list takes) on a background thread;
// each source is removed once its stream is written and reads back, and a
// file that fails stays. False (nothing started) while an import runs or without a folder.
// A poll on the cooperative tasks sees the import end; the now-playing
// texts say when it starts and ends.
bool MUSICIMPORT_Start(const std::string& folder);
bool MUSICIMPORT_Running();

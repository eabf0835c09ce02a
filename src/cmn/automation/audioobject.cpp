/*
 * Answers the pages' sound and menu music calls: a name's row in the member table is its dispatch
 * id, and the row tells Invoke whether to play a sound event or run code of its own. Music runs on
 * a cooperative poll: StartMusic, MusicNext and MusicPrev choose an index and schedule the poll,
 * which starts a tune whenever the music stream is idle and so chains the playlist. One global
 * pointer names the object that the poll, the song texts and the import report to. The import
 * works on a background thread and signals its end through an atomic flag; a second poll on the
 * main thread then joins it.
 */
#include "cmn/automation/audioobject.h"

#include "cmn/audio/commentary.h"
#include "cmn/audio/songinfo.h"
#include "cmn/audio/soundevent.h"
#include "cmn/audio/streamchan.h"
#include "cmn/automation/comutil.h"
#include "cmn/leaguelogic/customdatabrain.h"
#include "cmn/shell/fehost.h"
#include "cmn/shell/settings.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/math/random.h"
#include "lib/platform/text/wordapi.h"
#include "lib/platform/threads/synctask.h"
#include "lib/platform/threads/timer.h"
#include "lib/sound/streamwrite.h"
#include "lib/sound/wavread.h"
#include "sys/clock.h"
#include "sys/mp3decode.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <random>
#include <strings.h>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// The rink announcer's channel, not the match's music channel 2. The poll takes silence on it as
// the cue for the next tune, so the poll, PlayNextTune and StopMusic must all use the same one.
constexpr int kMusicChannel = 1;
constexpr int kSpeechChannel = 0;
constexpr int kPathBytes = 260;
// Stream rows, in step with the three menuTune switches of the settings. Less AUDIO_FIRSTSONGROW
// (254) they are the songs 0, 1 and 2 of AUDIO_Songs.
constexpr std::int32_t kBuiltInTunes[3] = {254, 255, 256};

// How a member sounds: an event with no argument, with a fixed one, with the
// id of the page's index in a built-in list, or something of its own.
enum class Sound { Event, EventArg, Chant, GoalHorn, PeriodHorn, Own, None };

// The three GetSong values must stay together and in this order: Invoke subtracts kGetSongArtist
// to index texts_, so kGetSongAlbum gives 4 - 2 = 2.
enum Own {
    kStartMusic,
    kStopMusic,
    kGetSongArtist,
    kGetSongTitle,
    kGetSongAlbum,
    kPlaySFX,
    kPlayTeamNickname,
    kPlayPlayerNickname,
    kUpdateMusicThread,
    kMusicNext,
    kMusicPrev,
    kMusicImport,
    kSetZQSOSongCallback,
    kClearZQSOSongCallback,
};

// The sound kind decides how value is read: a sound event number, or an Own constant for Invoke's
// switch. Only EventArg rows use arg.
struct Member {
    const char* name;
    Sound sound;
    std::int32_t value; // the event, or the Own member
    std::int32_t arg = 0;
};

// IZRVAudio in interface order.
constexpr Member kMembers[] = {
    {"StartMusic", Sound::Own, kStartMusic},
    {"StopMusic", Sound::Own, kStopMusic},
    {"GetSongArtist", Sound::Own, kGetSongArtist},
    {"GetSongTitle", Sound::Own, kGetSongTitle},
    {"GetSongAlbum", Sound::Own, kGetSongAlbum},
    {"PlaySFX", Sound::Own, kPlaySFX},
    {"PlayTransitionSFX", Sound::None, 0},
    {"PlayToggleSFX", Sound::Event, 1065},
    {"PlayMenuHoverSFX", Sound::Event, 1064},
    {"PlayMenuOpenSFX", Sound::Event, 1095},
    {"PlayMenuCloseSFX", Sound::Event, 1096},
    {"PlayAcceptSFX", Sound::Event, 1068},
    {"PlayWarningSFX", Sound::Event, 1071},
    {"PlayTabSelectSFX", Sound::Event, 1105},
    {"PlayScrollSFX", Sound::Event, 1070},
    {"PlayScrollButtonSFX", Sound::Event, 1070},
    {"PlaySpinnerSFX", Sound::Event, 1068},
    {"PlayDropListOpenSFX", Sound::Event, 1095},
    {"PlayDropListCloseSFX", Sound::Event, 1096},
    {"PlayGridSelectSFX", Sound::Event, 1094},
    {"PlayPlayGameSFX", Sound::Event, 1072},
    {"PlayZQSOLoginSFX", Sound::Event, 1102},
    {"PlayNavRolloverSFX", Sound::None, 0},
    {"PlayLeftRightSelectSFX", Sound::Event, 1073},
    {"PlayMessageWaitingSFX", Sound::Event, 1098},
    {"PlayMessageWindowOpenSFX", Sound::Event, 1067},
    {"PlayMessageSentSFX", Sound::Event, 1104},
    {"PlayNewChatMessageSFX", Sound::Event, 1097},
    {"PlayNewBuddyItemSFX", Sound::Event, 1093},
    {"PlayDeleteBuddyItemSFX", Sound::Event, 1100},
    {"PlayCreatedGameSFX", Sound::Event, 1072},
    {"PlayJoinGameSFX", Sound::Event, 1101},
    {"PlayBuyCardsSFX", Sound::None, 0},
    {"PlaySellCardsSFX", Sound::None, 0},
    {"PlayFlipCardSFX", Sound::None, 0},
    {"PlayDragDropClickSFX", Sound::Event, 1107},
    {"PlayDragDropReleaseSFX", Sound::Event, 1107},
    {"PlayCancelSFX", Sound::Event, 1074},
    {"PlayLockOpenSFX", Sound::EventArg, 1106, 1},
    {"PlayLockCloseSFX", Sound::EventArg, 1106, 0},
    {"PlayPlayerTradeSFX", Sound::Event, 1103},
    {"PlayTypingSFX", Sound::Event, 1069},
    {"PlayButtonClickSFX", Sound::Event, 1099},
    {"PlaySimGameSFX", Sound::Event, 1099},
    {"PlayButtonRolloverSFX", Sound::None, 0},
    {"PlayControllerMoveSFX", Sound::EventArg, 1107, 0},
    {"PlayCrowdChant", Sound::Chant, 1109},
    {"PlayGoalHorn", Sound::GoalHorn, 1118},
    {"PlayPeriodHorn", Sound::PeriodHorn, 1119},
    {"PlayTeamNickname", Sound::Own, kPlayTeamNickname},
    {"PlayPlayerNickname", Sound::Own, kPlayPlayerNickname},
    {"UpdateMusicThread", Sound::Own, kUpdateMusicThread},
    {"MusicNext", Sound::Own, kMusicNext},
    {"MusicPrev", Sound::Own, kMusicPrev},
    {"MusicImport", Sound::Own, kMusicImport},
    {"SetZQSOSongCallback", Sound::Own, kSetZQSOSongCallback},
    {"ClearZQSOSongCallback", Sound::Own, kClearZQSOSongCallback},
};
// A row's position is the id that pages call with, so Invoke checks an id against this count
// before it indexes the table, and a row inserted in the middle shifts the ids after it.
constexpr int kMemberCount = int(sizeof kMembers / sizeof kMembers[0]);

// Set by the first object's constructor and cleared by that object's destructor. It holds no
// reference, and an object made while another is current does not take over later.
CZRVAudioObject* gCurrent = nullptr;

// Mode 0 of the now-playing texts reaches the current object.
class SongSink final : public ISongInfoHost {
public:
    void SongInfoChanged(const char* band, const char* song, const char* album) override {
        if (gCurrent)
            gCurrent->SongInfoChanged(band, song, album);
    }
};
// Has no state of its own, so one static instance serves each current object in turn; the
// destructor withdraws it from the song texts.
SongSink gSongSink;

// Stays scheduled while a tune plays and does nothing then; the first pass that finds the channel
// idle starts another tune. StopMusic is what takes it off the task list.
std::int32_t musicPoll(std::int32_t, std::int32_t) {
    if (gCurrent && !AUDIO_IsStreamPlaying(kMusicChannel))
        gCurrent->PlayNextTune();
    return 0;
}

// False for a missing argument as well as for one that does not convert, so callers answer both
// with a type mismatch.
bool intArg(const sys::Variant* args, int count, int i, std::int32_t* value) {
    return args != nullptr && i < count && COMVARIANT_ToInt(args[i], value);
}

// Tells "no text" from a text: none gives a null string and success. When the string cannot be
// made, the result is left as it was.
sys::HRESULT textResult(const std::string& text, bool none, sys::Variant* result) {
    if (result == nullptr)
        return sys::E_POINTER;
    if (none) {
        *result = sys::Variant::Text(nullptr);
        return sys::S_OK;
    }
    sys::Bstr made = FEHOST_BstrFromText(text.c_str());
    if (made == nullptr)
        return sys::E_OUTOFMEMORY;
    *result = sys::Variant::Text(made);
    return sys::S_OK;
}

// The length test wants at least one character before the extension: "a.asf" passes, ".asf" alone
// does not. Case is ignored.
bool isTuneName(const std::string& name) {
    return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".asf") == 0;
}

} // namespace

CZRVAudioObject* CZRVAudioObject::Create() {
    return new (std::nothrow) CZRVAudioObject;
}

CZRVAudioObject* CZRVAudioObject::Current() {
    return gCurrent;
}

// Only the first object hooks the song texts. Each object builds a tune list of its own, so
// TuneCount can be asked before any music has started.
CZRVAudioObject::CZRVAudioObject() {
    PBP_CreateTokenList(10, true);
    if (gCurrent == nullptr) {
        gCurrent = this;
        AUDIO_SetSongInfoHost(&gSongSink);
    }
    BuildTuneList();
}

// StopMusic comes before the pointer is cleared, and only for the current object, so the end of a
// second object leaves the music playing. The last release gives back the reference taken when the
// callback was set.
CZRVAudioObject::~CZRVAudioObject() {
    if (gCurrent == this) {
        StopMusic();
        gCurrent = nullptr;
        AUDIO_SetSongInfoHost(nullptr);
    }
    if (songCallback_)
        songCallback_->Release();
}

std::uint32_t CZRVAudioObject::AddRef() {
    return std::uint32_t(++refs_);
}

// The count is copied first because refs_ is gone once the object has deleted itself.
std::uint32_t CZRVAudioObject::Release() {
    const std::int32_t left = --refs_;
    if (left == 0)
        delete this;
    return std::uint32_t(left);
}

namespace {

// The music import: one background thread at a time converts the user's
// WAV and MP3 files in the tune folder into stream files; the main thread's poll
// sees it end. No process or shell is run.
std::atomic<bool> g_importing{false};
// A source's size and a tune's samples a channel (a quarter of an hour at
// the highest rate) at most.
constexpr std::uintmax_t kImportBytes = 256u << 20;
// Given to the MP3 decoder only; for a WAV file the limit on the source's size is the one that
// applies.
constexpr std::size_t kImportSamples = 60000000;
// Joins at program exit, because destroying a std::thread that is still joinable ends the program
// through std::terminate. Leaving during an import therefore waits for it to finish.
struct ImportThread {
    std::thread thread;
    ~ImportThread() {
        if (thread.joinable())
            thread.join();
    }
} g_import;

bool hasExtension(const std::string& name, const char* extension) {
    const std::size_t n = std::strlen(extension);
    return name.size() > n && strcasecmp(name.c_str() + name.size() - n, extension) == 0;
}

// Reads the whole file into memory. One that cannot be opened gives an empty vector, which then
// fails to decode or differs from the stream it is compared with.
std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// One source: its stream written beside it under a temporary name, renamed
// to "<base>.asf" and read back; only then is the source removed. A file
// that fails stays as it was.
bool convertTune(const std::filesystem::path& source) {
    std::error_code ec;
    // On an error file_size returns the largest possible value, so such a file is refused too. One
    // of exactly 268435456 bytes still passes.
    if (std::filesystem::file_size(source, ec) > kImportBytes || ec)
        return false;
    WavAudio audio;
    const std::vector<std::uint8_t> bytes = readFile(source);
    // importTunes lets only .wav and .mp3 names through, so whatever is not an MP3 here is read as
    // WAV.
    const bool decoded = hasExtension(source.filename().string(), ".mp3")
                             ? sys::mp3_decode(bytes.data(), bytes.size(), kImportSamples,
                                               &audio.rate, &audio.channels, nullptr)
                             : WAV_read(bytes.data(), bytes.size(), &audio, nullptr);
    if (!decoded)
        return false;
    const std::vector<std::uint8_t> stream = SNDSTREAM_writepcm(audio.rate, audio.channels, 4096);
    if (stream.empty())
        return false;
    std::filesystem::path target = source;
    target.replace_extension(".asf");
    // "song.mp3" is written as "song.asf.part". That name does not end in ".asf", so a
    // BuildTuneList on the main thread during the import cannot pick up a half-written tune.
    std::filesystem::path temporary = target;
    temporary += ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
        // Closed before the test, since the last buffered bytes are written only now and a full
        // disk may show up no earlier.
        out.close();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(temporary, ec);
            return false;
        }
    }
    std::filesystem::rename(temporary, target, ec);
    if (ec || readFile(target) != stream) {
        // A failed rename leaves the temporary file, a bad read-back leaves the target; the one
        // that exists is removed. The choice is made before remove overwrites ec.
        std::filesystem::remove(ec ? temporary : target, ec);
        return false;
    }
    // False here means that the stream is in place but the source could not be removed; the next
    // import would convert that source again.
    return std::filesystem::remove(source, ec);
}

// Runs on the background thread. The sources are gathered before the first conversion, because
// converting adds and removes files in the very folder being listed.
void importTunes(const std::string& folder) {
    std::vector<std::filesystem::path> sources;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        // Only regular files directly in the folder: a link may lead anywhere.
        if (it->is_symlink(ec) || !it->is_regular_file(ec))
            continue;
        const std::string name = it->path().filename().string();
        if (hasExtension(name, ".wav") || hasExtension(name, ".mp3"))
            sources.push_back(it->path());
    }
    std::sort(sources.begin(), sources.end());
    for (const std::filesystem::path& source : sources)
        convertTune(source);
    // The thread's last act, so that the join that follows is short. The release store pairs with
    // the acquire loads on the main thread, which then sees all the work done before it.
    g_importing.store(false, std::memory_order_release);
}

// Waits for the flag, then removes itself, joins the thread and shows the closing text. The tune
// list is not rebuilt here: new tunes appear when StartMusic, MusicNext or MusicPrev builds it
// next.
std::int32_t importPoll(std::int32_t, std::int32_t) {
    if (g_importing.load(std::memory_order_acquire))
        return 0;
    SYNCTASK_remove(importPoll);
    if (g_import.thread.joinable())
        g_import.thread.join();
    if (CZRVAudioObject* audio = CZRVAudioObject::Current())
        audio->SongInfoChanged(WORDAPI_getstring(0, 3576), "", "");
    return 0;
}

} // namespace

bool MUSICIMPORT_Start(const std::string& folder) {
    if (g_importing.load(std::memory_order_acquire) || folder.empty())
        return false;
    // An import may have ended without importPoll having run yet. Its thread is then still
    // joinable, and assigning a new one over it would end the program.
    if (g_import.thread.joinable())
        g_import.thread.join();
    // Set before the poll and the thread exist; a poll that found the flag clear would announce
    // the end of an import that had not begun.
    g_importing.store(true, std::memory_order_release);
    SYNCTASK_add(importPoll, 50, 50);
    if (CZRVAudioObject* audio = CZRVAudioObject::Current())
        audio->SongInfoChanged(WORDAPI_getstring(0, 3575), "", "");
    try {
        // std::thread keeps its own copy of the folder string, so the caller's may go away while
        // the import runs.
        g_import.thread = std::thread(importTunes, folder);
    } catch (const std::system_error&) {
        // With the flag clear again, the poll already scheduled finds nothing to join, shows the
        // closing text and removes itself.
        g_importing.store(false, std::memory_order_release);
        return false;
    }
    return true;
}

bool MUSICIMPORT_Running() {
    return g_importing.load(std::memory_order_acquire);
}

std::string CZRVAudioObject::TuneFolder() {
    std::string folder;
    FILELOC_getfolder(folder, 3, false);
    if (folder.empty())
        return folder;
    return folder + "menu tunes/";
}

// Built-in tunes come first, then the user's files. The list is rebuilt on every start or skip, so
// lastPlayed_ is a position that a shorter list may no longer have; the users of it take the
// remainder by count_.
void CZRVAudioObject::BuildTuneList() {
    for (Tune& t : tunes_)
        t = Tune{};
    count_ = 0;
    const ShellSettings* s = SHELL_Settings();
    // Switched-off tunes leave no gap: switches 1, 0, 1 give the ids 254 and 256 at positions 0
    // and 1.
    for (int i = 0; i < 3; ++i) {
        if (s->menuTune[i] != 0)
            tunes_[count_++].id = kBuiltInTunes[i];
    }
    if (s->customMenuTunes == 0)
        return;
    const std::string folder = TuneFolder();
    if (folder.empty())
        return;
    // Only regular files directly in the folder: a link may lead anywhere.
    // Sorted, so that the order does not depend on the file system.
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->is_symlink(ec) || !it->is_regular_file(ec))
            continue;
        std::string name = it->path().filename().string();
        // Full paths of up to 259 characters are taken, which leaves a terminator's room in
        // kPathBytes; longer ones are passed over.
        if (isTuneName(name) && folder.size() + name.size() < kPathBytes)
            names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        // The limit of 20 counts the built-in tunes too: with all three on, the first 17 files in
        // sorted order fit.
        if (count_ >= AUDIOOBJ_MAXTUNES)
            break;
        Tune& t = tunes_[count_++];
        t.path = folder + name;
        t.isFile = true;
    }
}

void CZRVAudioObject::startPoll() {
    SYNCTASK_add(musicPoll, 50, 50);
}

// Only chooses and schedules; the tune itself starts in the poll, once the channel is idle. With
// an empty list no poll is added and nothing plays.
void CZRVAudioObject::StartMusic() {
    BuildTuneList();
    if (count_ == 0)
        return;
    (void)MATH_random();
    // With 5 tunes a draw of 12 gives 2; if 2 was played last, 3 is taken. A single tune repeats,
    // as (0 + 1) % 1 is 0.
    int pick = int(MATH_random() % std::uint32_t(count_));
    if (pick == lastPlayed_)
        pick = (lastPlayed_ + 1) % count_;
    next_ = pick;
    startPoll();
}

// Uses up the choice in next_ if there is one, and otherwise picks at random without an immediate
// repeat. The random pick has its own generator seeded from the timer, so it draws nothing from
// MATH_random's sequence.
void CZRVAudioObject::PlayNextTune() {
    if (count_ == 0)
        return;
    int index = next_;
    if (index < 0 || index >= count_) {
        std::minstd_rand pick(std::uint32_t(TIMER_getcount()) + 1u);
        index = int(pick() % std::uint32_t(count_));
        if (index == lastPlayed_)
            index = (lastPlayed_ + 1) % count_;
    }
    const Tune& tune = tunes_[index];
    std::string first, second, third;
    if (tune.isFile) {
        const std::size_t slash = tune.path.find_last_of('/');
        first = tune.path.substr(slash == std::string::npos ? 0 : slash + 1);
        // The shown name ends at its first dot: "menu tunes/night ride.asf" gives "night ride".
        first = first.substr(0, first.find('.'));
        second = WORDAPI_getstring(0, 2935);
        AUDIO_PlayStream(kMusicChannel, tune.path.c_str(), 0);
    } else {
        // Row 255 is song 1. An id outside the song table still plays its row, but with empty
        // texts.
        const int song = tune.id - AUDIO_FIRSTSONGROW;
        if (song >= 0 && song < AUDIO_SONGCOUNT) {
            first = AUDIO_Songs[song].band;
            second = AUDIO_Songs[song].song;
            third = AUDIO_Songs[song].album;
        }
        AUDIO_PlayStreamRow(kMusicChannel, tune.id, 0);
    }
    CSongInfo::ShowSong(first.c_str(), second.c_str(), third.c_str());
    // StopMusic leaves the channel faded to 0 and the channel remembers its volume, so each tune
    // brings it up again. The cap at 100 is taken unsigned, before the cast, so a huge stored
    // value cannot turn negative.
    const std::uint32_t volume = SHELL_Settings()->musicVolume;
    if (volume > 0)
        AUDIO_FadeStreamVolume(kMusicChannel, int(std::min<std::uint32_t>(volume, 100)), 100);
    lastPlayed_ = index;
    // The choice counts once: after a tune picked by MusicNext or MusicPrev, the playlist goes on
    // at random.
    next_ = -1;
}

// Sets next_ before the stop, and schedules the poll only after it, because StopMusic removes the
// poll. Before any tune has played, lastPlayed_ is -1 and the first tune is chosen.
void CZRVAudioObject::MusicNext() {
    BuildTuneList();
    if (count_ == 0)
        return;
    next_ = (lastPlayed_ + 1) % count_;
    StopMusic();
    startPoll();
}

void CZRVAudioObject::MusicPrev() {
    BuildTuneList();
    if (count_ == 0)
        return;
    // count_ is added because the remainder of a negative number is negative in C++: with 5 tunes
    // and position 0 last, (0 + 5 - 1) % 5 gives 4.
    next_ = (lastPlayed_ + count_ - 1) % count_;
    StopMusic();
    startPoll();
}

// Holds the caller for about half a second, whether or not a tune was playing. The other
// cooperative tasks run meanwhile, so their effects must be expected on return.
void CZRVAudioObject::StopMusic() {
    // The poll goes first: the wait below services the tasks, and the poll
    // would start the tune MusicNext chose only to have it stopped.
    SYNCTASK_remove(musicPoll);
    AUDIO_FadeStreamVolume(kMusicChannel, 0, 500);
    // Half a second of the platform timer for the fade, with the cooperative
    // tasks kept running; bounded, as a stepped timer may not move meanwhile.
    const std::int32_t half = TIMER_getfrequency() / 2;
    const std::int32_t start = TIMER_getcount();
    // 50 passes of 10 ms match the 500 ms fade, so the loop ends in about that time even if the
    // timer stands still.
    for (int i = 0; i < 50 && TIMER_getcount() - start < half; ++i) {
        SYNCTASK_service(0);
        sys::sleep_ms(10);
    }
    AUDIO_StopStream(kMusicChannel);
}

// The texts are stored before the event is fired, so a page that answers it with GetSongArtist or
// its siblings reads the new song. Null texts become empty ones.
void CZRVAudioObject::SongInfoChanged(const char* first, const char* second, const char* third) {
    texts_[0] = first ? first : "";
    texts_[1] = second ? second : "";
    texts_[2] = third ? third : "";
    AddRef(); // a page handler may release the object
    FEHOST_FireEvent("SongInfoChanged");
    std::int32_t id = 0;
    if (songCallback_ && sys::succeeded(songCallback_->GetIDsOfNames("ShowNewSong", &id))) {
        // The callback gets artist, album, title, not the order of texts_: "A", "T", "L" goes out
        // as "A::L::T".
        const std::string line = texts_[0] + "::" + texts_[2] + "::" + texts_[1];
        sys::Variant arg = sys::Variant::Text(FEHOST_BstrFromText(line.c_str()));
        if (arg.text != nullptr) {
            songCallback_->Invoke(id, sys::InvokeKind::Method, &arg, 1, nullptr);
            sys::variant_clear(&arg);
        }
    }
    Release();
}

sys::HRESULT CZRVAudioObject::GetIDsOfNames(const char* name, std::int32_t* id) {
    return sys::dispatch_position(kMembers, kMemberCount, name, id);
}

// Switched-off sounds still report success. The index of a chant or horn is checked before
// menuSounds_ is looked at, so a page gets the same error for a bad one either way.
sys::HRESULT CZRVAudioObject::playSound(int member, const sys::Variant* args, int count) {
    const Member& m = kMembers[member];
    std::int32_t index = 0;
    std::int32_t sound = -1;
    switch (m.sound) {
    case Sound::None:
        return sys::S_OK;
    case Sound::Event:
        if (menuSounds_)
            AUDIO_PlaySoundEvent(std::uint32_t(m.value));
        return sys::S_OK;
    case Sound::EventArg:
        if (menuSounds_)
            AUDIO_PlaySoundEvent(std::uint32_t(m.value), {m.arg});
        return sys::S_OK;
    case Sound::Chant:
    case Sound::GoalHorn:
    case Sound::PeriodHorn:
        if (!intArg(args, count, 0, &index))
            return sys::DISP_E_TYPEMISMATCH;
        sound = m.sound == Sound::Chant      ? CUSTOMDATA_GetChantSpeechId(index)
                : m.sound == Sound::GoalHorn ? CUSTOMDATA_GetGoalHornId(index)
                                             : CUSTOMDATA_GetPeriodHornId(index);
        if (sound < 0)
            return sys::E_INVALIDARG;
        if (menuSounds_)
            AUDIO_PlaySoundEvent(std::uint32_t(m.value), {sound});
        return sys::S_OK;
    case Sound::Own:
        break;
    }
    return sys::DISP_E_MEMBERNOTFOUND;
}

// Rows that only play a sound go to playSound; the rest are told apart by their Own constant. The
// kind of call is ignored, so a property read and a method call do the same.
sys::HRESULT CZRVAudioObject::Invoke(std::int32_t id, sys::InvokeKind kind,
                                     const sys::Variant* args, int count, sys::Variant* result) {
    (void)kind;
    if (id < 0 || id >= kMemberCount)
        return sys::DISP_E_MEMBERNOTFOUND;
    if (kMembers[id].sound != Sound::Own)
        return playSound(id, args, count);
    std::int32_t value = 0;
    switch (kMembers[id].value) {
    case kStartMusic:
        StartMusic();
        return sys::S_OK;
    case kStopMusic:
        StopMusic();
        return sys::S_OK;
    case kGetSongArtist:
    case kGetSongTitle:
    case kGetSongAlbum: {
        const int i = kMembers[id].value - kGetSongArtist;
        return textResult(texts_[i], texts_[i].empty(), result);
    }
    case kPlaySFX:
        if (!intArg(args, count, 0, &value))
            return sys::DISP_E_TYPEMISMATCH;
        // The page names the event number itself; a negative one is refused before the cast would
        // make it a huge unsigned number.
        if (value < 0)
            return sys::E_INVALIDARG;
        if (menuSounds_)
            AUDIO_PlaySoundEvent(std::uint32_t(value));
        return sys::S_OK;
    case kPlayTeamNickname:
    case kPlayPlayerNickname: {
        if (!intArg(args, count, 0, &value))
            return sys::DISP_E_TYPEMISMATCH;
        const bool team = kMembers[id].value == kPlayTeamNickname;
        // A built-in first name's speech id; above them an index is a
        // speech id itself.
        const std::int32_t speech =
            team ? CUSTOMDATA_GetCitySpeechId(value) : CUSTOMDATA_GetPrefabNameSpeechId(value);
        if (speech < 0)
            return sys::E_INVALIDARG;
        // Tested after the lookup, so an unknown name is reported even while the sounds are off.
        if (!menuSounds_)
            return sys::S_OK;
        // The line being spoken is cut off first, so that the new preview is heard at once and not
        // after it.
        AUDIO_StopStream(kSpeechChannel);
        const std::int32_t line[2] = {speech, 1};
        PBP_QueueSpeech(team ? 233 : 232, 2, line);
        PBP_StartNextSpeech();
        return sys::S_OK;
    }
    case kUpdateMusicThread:
        // Runs the cooperative tasks, musicPoll among them, so a page that keeps the main thread
        // busy can call this to let the next tune start.
        for (int i = 0; i < 4; ++i)
            SYNCTASK_service(0);
        return sys::S_OK;
    case kMusicNext:
        MusicNext();
        return sys::S_OK;
    case kMusicPrev:
        MusicPrev();
        return sys::S_OK;
    case kMusicImport:
        // The page gets success even when no import starts; the now-playing text is what tells it
        // that one did.
        MUSICIMPORT_Start(TuneFolder());
        return sys::S_OK;
    case kSetZQSOSongCallback:
        if (args == nullptr || count < 1 || args[0].type != sys::Variant::Dispatch ||
            args[0].object == nullptr)
            return sys::DISP_E_TYPEMISMATCH;
        // The new reference is taken before the old one is given up; setting the same object twice
        // could otherwise destroy it in between.
        args[0].object->AddRef();
        if (songCallback_)
            songCallback_->Release();
        songCallback_ = args[0].object;
        return sys::S_OK;
    case kClearZQSOSongCallback:
        if (songCallback_)
            songCallback_->Release();
        songCallback_ = nullptr;
        return sys::S_OK;
    default:
        return sys::DISP_E_MEMBERNOTFOUND;
    }
}

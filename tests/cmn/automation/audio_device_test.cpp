// The audio and device objects as the pages reach them by name: bad
// indexes are refused, the tune
// list takes the user's converted tunes and nothing else, the poll plays the
// tunes in the order the pages step through them, and the controller set-up
// captures, shows, restores and saves a device's bindings.
#include "cmn/automation/audioobject.h"
#include "cmn/automation/deviceobject.h"
#include "cmn/ingame_ui/controllers.h"
#include "cmn/shell/settings.h"
#include "cmn/shell/userlog.h"
#include "lib/platform/threads/synctask.h"
#include "sndwrite/sndwrite.h"
#include "support/fake_input_devices.h"
#include "support/page_object.h"
#include "support/recording_control.h"
#include "support/temp_dir.h"
#include "support/user_folder.h"
#include "support/virtual_timer.h"
#include "support/write_limit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using sys::InvokeKind;

// The answer is whatever the dispatcher or the object gave, so a test can tell a refused argument
// from an unknown name. Neither the arguments nor the result are cleared here: a caller that asks
// for a text result has to clear it itself.
sys::HRESULT call(sys::IDispatch* object, const char* name, std::vector<sys::Variant> args = {},
                  sys::Variant* result = nullptr) {
    return sys::dispatch_call(object, name, InvokeKind::Method, args.data(), int(args.size()),
                              result);
}

// Reads a text property of the object, with a null text read as empty. The copy goes by the stored
// length and is taken before variant_clear gives the string up.
std::u16string text(sys::IDispatch* object, const char* name) {
    sys::Variant v;
    EXPECT_EQ(sys::dispatch_call(object, name, InvokeKind::PropertyGet, nullptr, 0, &v), sys::S_OK);
    std::u16string out = v.text ? std::u16string(v.text, sys::bstr_length(v.text)) : u"";
    sys::variant_clear(&v);
    return out;
}

// A page's song callback: keeps the texts ShowNewSong was given.
class SongCallback final : public sys::IDispatch {
public:
    // The counts are only kept, and Release deletes nothing, because the callback lives on the
    // test's stack. Starting from 1, a test reads 2 while the audio object holds it and 1 once it
    // has let go.
    std::uint32_t AddRef() override { return std::uint32_t(++refs); }
    std::uint32_t Release() override { return std::uint32_t(--refs); }
    sys::HRESULT GetIDsOfNames(const char* name, std::int32_t* id) override {
        if (std::string(name) != "ShowNewSong")
            return sys::DISP_E_UNKNOWNNAME;
        *id = 7;
        return sys::S_OK;
    }
    sys::HRESULT Invoke(std::int32_t id, InvokeKind, const sys::Variant* args, int count,
                        sys::Variant*) override {
        // A call of another shape is answered S_OK but keeps nothing, so it shows as a missing
        // text and not as an error.
        if (id == 7 && count == 1 && args[0].type == sys::Variant::String)
            shown.emplace_back(args[0].text, sys::bstr_length(args[0].text));
        return sys::S_OK;
    }
    int refs = 1;
    std::vector<std::u16string> shown;
};

class AudioDeviceObjects : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(user.ok());
        // The settings are global to the process, so a copy is put back in TearDown and one test's
        // tune switches do not reach the next.
        saved = *SHELL_Settings();
        // Reading the profiles starts the file thread before the virtual
        // clock, which would otherwise wait on it for ever.
        UserRecord first;
        ASSERT_TRUE(USERLOG_ReadRecord(1, &first)); // USER.LOG with its default profiles
        timer.emplace();
    }
    void TearDown() override {
        timer.reset();
        *SHELL_Settings() = saved;
    }
    testsupport::UserFolder user;
    ShellSettings saved;
    // Optional because the virtual clock may start only after SetUp has read the profiles, and has
    // to end in TearDown before the fixture's members go.
    std::optional<VirtualTimer> timer;
};

TEST_F(AudioDeviceObjects, BadIndexesAndArgumentsAreRefusedAndTheFirstObjectIsCurrent) {
    CZRVAudioObject* audio = CZRVAudioObject::Create();
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(CZRVAudioObject::Current(), audio);
    CZRVAudioObject* second = CZRVAudioObject::Create();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(CZRVAudioObject::Current(), audio) << "the first object stays current";
    // A count of 0 means the second object is gone; its going must not clear the current pointer,
    // which belongs to the first.
    EXPECT_EQ(second->Release(), 0u);
    EXPECT_EQ(CZRVAudioObject::Current(), audio);

    audio->EnableMenuSounds(true);
    EXPECT_EQ(call(audio, "PlayAcceptSFX"), sys::S_OK);
    // 31 is the last goal horn taken: 32 is refused below, as is 21 for the period horn.
    EXPECT_EQ(call(audio, "PlayGoalHorn", {sys::Variant::Int(31)}), sys::S_OK);
    for (const char* member : {"PlayGoalHorn", "PlayPeriodHorn", "PlayCrowdChant",
                               "PlayTeamNickname", "PlayPlayerNickname", "PlaySFX"}) {
        EXPECT_EQ(call(audio, member, {sys::Variant::Int(-1)}), sys::E_INVALIDARG) << member;
        // A missing argument is a type mismatch, while one of the right type but out of range,
        // such as -1, is an invalid argument.
        EXPECT_EQ(call(audio, member), sys::DISP_E_TYPEMISMATCH) << member;
    }
    // A built-in first name (0..210) and a speech id above them are both said.
    for (std::int32_t name : {0, 210, 211})
        EXPECT_EQ(call(audio, "PlayPlayerNickname", {sys::Variant::Int(name)}), sys::S_OK) << name;
    EXPECT_EQ(call(audio, "PlayGoalHorn", {sys::Variant::Int(32)}), sys::E_INVALIDARG);
    EXPECT_EQ(call(audio, "PlayPeriodHorn", {sys::Variant::Int(21)}), sys::E_INVALIDARG);
    EXPECT_EQ(call(audio, "SetZQSOSongCallback", {sys::Variant::Object(nullptr)}),
              sys::DISP_E_TYPEMISMATCH);
    // The last release of the current object also clears the current pointer, so nothing can reach
    // it through Current afterwards.
    EXPECT_EQ(audio->Release(), 0u);
    EXPECT_EQ(CZRVAudioObject::Current(), nullptr);
}

TEST_F(AudioDeviceObjects, TuneListTakesOnlyConvertedTunesInTheFolderAndNextPrevStepThroughIt) {
    testsupport::TempDir outside;
    const std::string folder = CZRVAudioObject::TuneFolder();
    ASSERT_FALSE(folder.empty());
    // A folder with a tune's extension, which a check of the name alone would accept. Making it
    // also makes the tune folder above it.
    fs::create_directories(folder + "sub.asf");
    // The names are out of order and one extension is in capitals, so the list has to sort and has
    // to match extensions without regard to case.
    for (const char* name : {"b tune.asf", "a tune.ASF", "c.mp3"})
        std::ofstream(folder + name) << "x";
    std::ofstream(outside / "far.asf") << "x";
    // The target is a plain .asf file, so being a link is the only ground for leaving it out.
    fs::create_symlink(outside / "far.asf", folder + "link.asf");
    for (std::uint32_t& on : SHELL_Settings()->menuTune)
        on = 0;
    // With every menuTune switch at 0 and this at 1, the list can hold only tunes from the folder.
    SHELL_Settings()->customMenuTunes = 1;

    CZRVAudioObject* audio = CZRVAudioObject::Create();
    ASSERT_NE(audio, nullptr);
    ASSERT_EQ(audio->TuneCount(), 2) << "no link, folder or other file joins the list";
    EXPECT_EQ(audio->TuneAt(0).path, folder + "a tune.ASF");
    EXPECT_EQ(audio->TuneAt(1).path, folder + "b tune.asf");

    SongCallback callback;
    sys::Variant cb = sys::Variant::Object(&callback);
    ASSERT_EQ(call(audio, "SetZQSOSongCallback", {cb}), sys::S_OK);
    // One reference is the test's own and one is the audio object's.
    EXPECT_EQ(callback.refs, 2);
    // Each step plays its tune at the poll's next run.
    auto step = [&](const char* member) {
        EXPECT_EQ(call(audio, member), sys::S_OK);
        timer->ticks(60);
        SYNCTASK_service(0);
        return text(audio, "GetSongArtist");
    };
    // The first step chooses index 0. With two tunes the steps then wrap: next goes 0, 1, 0, and
    // previous from 0 goes to 1, which LastPlayed confirms.
    EXPECT_EQ(step("MusicNext"), u"a tune");
    EXPECT_EQ(step("MusicNext"), u"b tune");
    EXPECT_EQ(step("MusicNext"), u"a tune");
    EXPECT_EQ(step("MusicPrev"), u"b tune");
    EXPECT_EQ(audio->LastPlayed(), 1);
    ASSERT_FALSE(callback.shown.empty());
    // The fields are joined by "::". The album is empty, so two separators meet: "b tune", "::",
    // nothing, "::", then the title.
    EXPECT_EQ(callback.shown.back(), u"b tune::::" + text(audio, "GetSongTitle"))
        << "artist, album, title";

    // Without any tune nothing is chosen and nothing plays.
    SHELL_Settings()->customMenuTunes = 0;
    callback.shown.clear();
    // The artist text is still that of the last tune played. No BuildTuneList call is made here,
    // so the count has to follow the changed setting by itself.
    EXPECT_EQ(step("MusicNext"), u"b tune");
    EXPECT_EQ(audio->TuneCount(), 0);
    EXPECT_TRUE(callback.shown.empty());
    EXPECT_EQ(audio->Release(), 0u);
    EXPECT_EQ(callback.refs, 1) << "the callback is released with the object";
}

// The user's own music: a WAV and an MP3 file become stream files the tune
// list takes and the sources go; a damaged file stays and makes nothing;
// a link out of the folder is not followed; a second import while one runs
// starts nothing.
TEST_F(AudioDeviceObjects, MusicImportConvertsTheFoldersWavAndMp3FilesAndLeavesTheRest) {
    testsupport::TempDir outside;
    const std::string folder = CZRVAudioObject::TuneFolder();
    ASSERT_FALSE(folder.empty());
    fs::create_directories(folder);
    std::vector<std::int16_t> left, right;
    // Two different ramps, so the channels can be told apart. Both stay within 16 bits: the left
    // runs from -9000 to 11993, the right from 0 to -14995.
    for (int i = 0; i < 3000; ++i) {
        left.push_back(std::int16_t(i * 7 - 9000));
        right.push_back(std::int16_t(-i * 5));
    }
    const sndwrite::Bytes wav = sndwrite::Wav16(22050, {left, right});
    auto put = [](const std::string& path, const sndwrite::Bytes& bytes) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    put(folder + "Song.WAV", wav);
    // 60 bytes keep the 44-byte header and four sample frames of 4 bytes, while the header still
    // announces all 3000.
    sndwrite::Bytes cut(wav.begin(), wav.begin() + 60); // its data chunk runs past the end
    put(folder + "cut.wav", cut);
    // Silent MPEG-1 layer III frames (128 kbit/s, 44.1 kHz, mono): a header
    // and zeros, which decode to silence; and a file that is no MPEG audio.
    sndwrite::Bytes mp3;
    // An unpadded frame of this kind is 144 * 128000 / 44100 = 417 bytes, rounded down: the 4
    // header bytes and 413 zeros. A wrong length would put the next header where a decoder does
    // not expect it.
    for (int f = 0; f < 20; ++f) {
        const sndwrite::Bytes frame = {0xFF, 0xFB, 0x90, 0xC0};
        mp3.insert(mp3.end(), frame.begin(), frame.end());
        mp3.resize(mp3.size() + 413, 0);
    }
    put(folder + "quiet.mp3", mp3);
    // A run of 0x5A holds no 0xFF byte, so no frame header can be found in it.
    put(folder + "noise.mp3", sndwrite::Bytes(3000, 0x5A));
    put(outside / "far.wav", wav);
    // The target is a good WAV, so a refusal can only come from its being a link.
    fs::create_symlink(outside / "far.wav", folder + "link.wav");
    SHELL_Settings()->customMenuTunes = 1;
    for (std::uint32_t& on : SHELL_Settings()->menuTune)
        on = 0;

    CZRVAudioObject* audio = CZRVAudioObject::Create();
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(call(audio, "MusicImport"), sys::S_OK);
    // Asked directly, a start during a run answers false. The page's call just below answers S_OK
    // all the same, so a page cannot tell the two cases apart by the result.
    EXPECT_FALSE(MUSICIMPORT_Start(folder)) << "a second import while one runs";
    EXPECT_EQ(call(audio, "MusicImport"), sys::S_OK);
    // The import runs in real time, not on the virtual clock, so this really sleeps. It gives up
    // after 5000 turns of at least 1 ms, and the assertion below then stops the test.
    for (int i = 0; i < 5000 && MUSICIMPORT_Running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(MUSICIMPORT_Running());
    timer->ticks(60); // the poll sees the end
    SYNCTASK_service(0);

    EXPECT_FALSE(fs::exists(folder + "Song.WAV")) << "the converted source goes";
    ASSERT_TRUE(fs::exists(folder + "Song.asf"));
    EXPECT_FALSE(fs::exists(folder + "quiet.mp3"));
    EXPECT_TRUE(fs::exists(folder + "quiet.asf"));
    for (const char* failing : {"cut", "noise"}) {
        // The first letter picks the source's extension: "cut" is the WAV and "noise" the MP3.
        EXPECT_TRUE(fs::exists(folder + failing + (failing[0] == 'c' ? ".wav" : ".mp3")))
            << failing << ": a failing file stays";
        EXPECT_FALSE(fs::exists(folder + failing + ".asf")) << failing;
    }
    EXPECT_TRUE(fs::is_symlink(folder + "link.wav"));
    EXPECT_TRUE(fs::exists(outside / "far.wav"));
    EXPECT_FALSE(fs::exists(folder + "link.asf"));
    // No file with a ".part" name may be left, neither from the good conversions nor from the
    // failed ones.
    for (const auto& e : fs::directory_iterator(folder))
        EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << e.path();

    // The stream: a header, then the first data chunk holding the left
    // channel's first samples as written.
    std::ifstream in(folder + "Song.asf", std::ios::binary);
    const std::vector<std::uint8_t> asf(std::istreambuf_iterator<char>(in), {});
    ASSERT_GT(asf.size(), 64u);
    EXPECT_EQ(std::string(asf.begin(), asf.begin() + 4), "SCHl");
    // After the 44-byte header each frame is left low, left high, right low, right high. Bytes 44
    // and 45 are therefore the first left sample, and 48 and 49 the second.
    const std::vector<std::uint8_t> first = {wav[44], wav[45], wav[48], wav[49]};
    std::vector<std::uint8_t> leftStart;
    for (int i = 0; i < 2; ++i) {
        // Low byte first: -9000 is 0xDCD8 and gives D8 DC, and the next sample, -8993, gives DF
        // DC.
        leftStart.push_back(std::uint8_t(std::uint16_t(left[std::size_t(i)])));
        leftStart.push_back(std::uint8_t(std::uint16_t(left[std::size_t(i)]) >> 8));
    }
    EXPECT_EQ(first, leftStart) << "the WAV interleaves";
    // In the WAV a right sample stands between these two left ones. Finding the four bytes side by
    // side shows that the stream keeps the channels apart.
    EXPECT_NE(std::search(asf.begin(), asf.end(), leftStart.begin(), leftStart.end()), asf.end());

    audio->BuildTuneList();
    ASSERT_EQ(audio->TuneCount(), 2);
    // "Song" comes before "quiet" because capitals sort first; an order that ignored case would
    // give the reverse.
    EXPECT_EQ(audio->TuneAt(0).path, folder + "Song.asf");
    EXPECT_EQ(audio->TuneAt(1).path, folder + "quiet.asf");
    EXPECT_EQ(audio->Release(), 0u);
}

// Adds fake input devices and a device object to the audio fixture. TearDown undoes SetUp
// backwards: the object goes first, then the pad and device links it was made under, then the
// base's timer and settings.
class DeviceObject : public AudioDeviceObjects {
protected:
    void SetUp() override {
        AudioDeviceObjects::SetUp();
        GMENU_SetDevices(&dev);
        USERLOG_setpads(GMENU_UserLogPads());
        device = CZRVDeviceObject::Create();
        ASSERT_NE(device, nullptr);
        // The marks "?" and -1 show whether a call really wrote a field, even when what it wrote
        // is an empty text.
        for (int i = 1; i <= 11; ++i)
            page.SetText("Action" + std::to_string(i), u"?");
        for (const char* name : {"deviceID", "Cevent", "keyboard", "joystick1", "joystick1Name"})
            page.SetInt(name, -1);
    }
    void TearDown() override {
        // The object is null when SetUp's assertion failed, and TearDown still runs then.
        if (device) {
            EXPECT_EQ(device->Release(), 0u);
        }
        USERLOG_setpads(nullptr);
        GMENU_SetDevices(nullptr);
        AudioDeviceObjects::TearDown();
    }
    sys::HRESULT show(int id) {
        return call(device, "GetInputDeviceConfig",
                    {sys::Variant::Int(id), sys::Variant::Object(&page)});
    }
    void run(int ticks) {
        timer->ticks(ticks);
        SYNCTASK_service(0);
    }
    std::u16string keyName(int code) {
        // Widens the name character by character, which holds for plain ASCII names.
        const std::string n = CZRVDeviceObject::KeyName(code);
        return std::u16string(n.begin(), n.end());
    }
    testsupport::FakeInputDevices dev;
    testsupport::PageObject page;
    testsupport::RecordingControl pages; // the page events
    CZRVDeviceObject* device = nullptr;
};
using Events = std::vector<std::string>;

TEST_F(DeviceObject, KeyboardCaptureSkipsProgramKeysMovesADuplicateAndSaves) {
    ASSERT_EQ(show(0), sys::S_OK);
    // The page's fields count from 1 and the events from 0, so Action6 is event 5, which holds key
    // 30 by default, and Action7 is event 6.
    EXPECT_EQ(page.Text("Action1"), keyName(46));
    EXPECT_EQ(page.Text("Action9"), u"1");
    EXPECT_EQ(page.Text("Action6"), keyName(30));
    // Were this name empty, the later check that Action6 has become blank would prove nothing.
    ASSERT_FALSE(keyName(30).empty());

    ASSERT_EQ(
        call(device, "ConfigureInputDeviceItem", {sys::Variant::Int(0), sys::Variant::Int(6)}),
        sys::S_OK);
    dev.Press(63, true); // F5
    run(20);
    EXPECT_TRUE(device->IsCapturing()) << "a function key is not taken";
    dev.Press(63, false);
    EXPECT_EQ(pages.Take(), Events{}) << "nothing changed yet";
    // This key already belongs to event 5, so giving it to event 6 has to take it from there.
    dev.Press(30, true); // A
    run(20);
    EXPECT_FALSE(device->IsCapturing());
    EXPECT_EQ(pages.Take(), Events{"ControlConfigChanged"});
    dev.Press(30, false);
    ASSERT_EQ(show(0), sys::S_OK);
    EXPECT_EQ(page.Text("Action7"), keyName(30));
    EXPECT_EQ(page.Text("Action6"), u"") << "the key left the event that had it";

    ASSERT_EQ(call(device, "SaveInputDeviceConfig", {sys::Variant::Int(0)}), sys::S_OK);
    UserRecord stored;
    ASSERT_TRUE(USERLOG_ReadRecord(1, &stored));
    // EventSlot turns an event number into its place in the stored keys, where -1 stands for no
    // key.
    EXPECT_EQ(stored.keys[CZRVDeviceObject::EventSlot(6)], 30);
    EXPECT_EQ(stored.keys[CZRVDeviceObject::EventSlot(5)], -1);

    pages.Take();
    // The defaults give key 30 back to event 5 in the object alone. Its bindings now differ from
    // the file, so a write that got through below would show.
    ASSERT_EQ(call(device, "DefaultInputDeviceConfig", {sys::Variant::Int(0)}), sys::S_OK);
    EXPECT_EQ(pages.Take(), Events{"ControlConfigChanged"});
    ASSERT_EQ(show(0), sys::S_OK);
    EXPECT_EQ(page.Text("Action6"), keyName(30));
    {
        // A write cut short (a full disk) fails the save and leaves the
        // profile file as it was, with no partial file beside it.
        testsupport::WriteLimit full(1000);
        // The limit lasts only to the end of this block, so the checks that follow work with
        // normal writes.
        EXPECT_EQ(call(device, "SaveInputDeviceConfig", {sys::Variant::Int(0)}), sys::S_FALSE);
    }
    ASSERT_TRUE(USERLOG_ReadRecord(1, &stored));
    EXPECT_EQ(stored.keys[CZRVDeviceObject::EventSlot(6)], 30) << "the saved bindings are kept";
    EXPECT_EQ(stored.keys[CZRVDeviceObject::EventSlot(5)], -1);
    // rfind from position 0 matches only at the start, so this looks for names beginning with
    // ".USER.LOG" and passes over USER.LOG itself.
    for (const auto& entry : fs::directory_iterator(user.folder()))
        EXPECT_EQ(entry.path().filename().string().rfind(".USER.LOG", 0), std::string::npos)
            << entry.path();

    // Bad ids answer S_FALSE and touch nothing; a lost profile file fails the save.
    for (int bad : {-1, 6}) {
        EXPECT_EQ(show(bad), sys::S_FALSE);
        EXPECT_EQ(call(device, "SaveInputDeviceConfig", {sys::Variant::Int(bad)}), sys::S_FALSE);
        EXPECT_EQ(call(device, "DefaultInputDeviceConfig", {sys::Variant::Int(bad)}), sys::S_FALSE);
        // This call answers S_OK even for a bad id, so only IsCapturing shows that nothing was
        // started.
        EXPECT_EQ(call(device, "ConfigureInputDeviceItem",
                       {sys::Variant::Int(bad), sys::Variant::Int(0)}),
                  sys::S_OK);
        EXPECT_FALSE(device->IsCapturing());
    }
    EXPECT_EQ(call(device, "GetInputDeviceConfig", {sys::Variant::Int(0)}),
              sys::DISP_E_TYPEMISMATCH);
    fs::remove(user.folder() + "USER.LOG");
    // A folder of the same name can be neither opened for writing nor replaced by renaming a file
    // over it, so the save has to fail.
    fs::create_directory(user.folder() + "USER.LOG");
    EXPECT_EQ(call(device, "SaveInputDeviceConfig", {sys::Variant::Int(0)}), sys::S_FALSE);
}

TEST_F(DeviceObject, PadListedCapturedAndPolledOnceForAStickPush) {
    // The reference leads to the fake pad's live state; the test presses buttons and moves the
    // stick by changing it.
    testsupport::FakeInputDevices::Pad& pad = dev.AddPad("Logitech Dual Action");
    ASSERT_EQ(GMENU_InitPads(), 1);
    ASSERT_EQ(call(device, "GetInputDevices", {sys::Variant::Object(&page)}), sys::S_OK);
    EXPECT_EQ(page.props["keyboard"].value, 1);
    EXPECT_EQ(page.props["joystick1"].value, 1);
    EXPECT_EQ(page.Text("joystick1Name"), u"Logitech Dual Action");

    ASSERT_EQ(show(1), sys::S_OK);
    ASSERT_EQ(call(device, "DefaultInputDeviceConfig", {sys::Variant::Int(1)}), sys::S_OK);
    ASSERT_EQ(show(1), sys::S_OK);
    EXPECT_EQ(page.props["Action1"].value, 2) << "kind 1: mask 2 is button 2";
    EXPECT_EQ(page.props["Action5"].value, 10) << "mask 512 is button 10";

    ASSERT_EQ(
        call(device, "ConfigureInputDeviceItem", {sys::Variant::Int(1), sys::Variant::Int(0)}),
        sys::S_OK);
    run(20);
    EXPECT_TRUE(device->IsCapturing()) << "no button is down";
    // Index 3 is bit 3, mask 8, and is shown as button 4, as mask 512 is bit 9 and shown as button
    // 10.
    pad.state.buttons[3] = 0x80;
    run(20);
    EXPECT_FALSE(device->IsCapturing());
    pad.state.buttons[3] = 0;
    ASSERT_EQ(show(1), sys::S_OK);
    EXPECT_EQ(page.props["Action1"].value, 4);
    EXPECT_EQ(page.Text("Action7"), u"") << "mask 8 moved away from the event that had it";

    ASSERT_EQ(call(device, "StartDevicePoll"), sys::S_OK);
    run(20);
    // Drops the events up to here, after a run with the stick at rest, so that the next Take sees
    // only the push.
    pages.Take();
    pad.state.axes[0] = 0xFFFF;
    run(20);
    EXPECT_EQ(pages.Take(), Events{"DeviceInputDetected"}) << "the push is told once";
    // The stick is back at its centre before the page asks, so the device and event below must
    // come from what the poll kept and not from the stick's present position.
    pad.state.axes[0] = 0x8000;
    sys::Variant success;
    ASSERT_EQ(call(device, "GetDevicePoll", {sys::Variant::Object(&page)}, &success), sys::S_OK);
    EXPECT_EQ(success.value, 1);
    EXPECT_EQ(page.props["deviceID"].value, 1);
    EXPECT_EQ(page.props["Cevent"].value, 3);
    run(20);
    ASSERT_EQ(call(device, "GetDevicePoll", {sys::Variant::Object(&page)}, &success), sys::S_OK);
    EXPECT_EQ(success.value, 0) << "reported once";
    EXPECT_EQ(call(device, "StopDevicePoll"), sys::S_OK);
}

} // namespace

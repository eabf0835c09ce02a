/*
 * Gives audio tests a temporary installation, a null sound device and a record of the sound events
 * and parameters sent. SetUp prepares memory, sound and file lookup, and the Write methods then
 * put generated data files where that lookup expects them. Listen subscribes one node for each
 * name, and the callback appends what it hears to the fixture's calls, which Starts and LastValue
 * search by name. TearDown shuts the audio down before it removes the listeners and restores the
 * device factory.
 */
#include "audio_fixture.h"

#include "cmn/audio/audio_startup.h"
#include "cmn/audio/audionames.h"
#include "cmn/audio/soundevent.h"
#include "lib/platform/files/fileloc.h"
#include "lib/platform/memory/mem.h"
#include "lib/sound/sndout.h"
#include "sndwrite/sndwrite.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

AudioFixture* gFixture = nullptr;
// The callback is a plain function, so it finds the running fixture's list through this pointer.
// It is null outside a test, and calls arriving then are dropped.
std::vector<RecordedCall>* gCalls = nullptr;

// The user word is the name index that Listen stored in the node. Below AUDIO_EVENTCOUNT it is an
// event and the payload's words become the arguments; a null payload is still recorded, with none.
// Above that it is a parameter, whose value is the first four bytes of the subject.
void record(void* subject, const void* payload, std::uint32_t user) {
    RecordedCall call{int(user), {}};
    if (int(user) < AUDIO_EVENTCOUNT) {
        if (const auto* p = static_cast<const PlinPayload*>(payload))
            call.args.assign(p->words, p->words + p->count);
    } else if (subject) {
        std::int32_t v = 0;
        std::memcpy(&v, subject, 4);
        call.args.push_back(v);
    }
    if (gCalls)
        gCalls->push_back(call);
}

} // namespace

void AudioFixture::SetUp() {
    MEM_reset();
    ASSERT_TRUE(MEM_init());
    MEM_setuppools(1);
    MEM_setuppools(2);
    SND_shutdown();
    SND_reset();
    // The former factory is kept for TearDown to put back.
    previous_ = sys::sound::set_device_factory(&null_);
    null_.state().follow_clock = false;
    SND_setservicethread(false);
    FILELOC_setroots(install_.path().c_str(), nullptr);
    FILELOC_setuserroot(user_.path().c_str());
    FILELOC_setinstalltype(0);
    FILELOC_setprompt(nullptr);
    ASSERT_TRUE(FILELOC_init());
    AUDIO_ResetSoundEvents();
    gCalls = &calls;
    gFixture = this;
}

void AudioFixture::TearDown() {
    AUDIO_ShutdownGame();
    AUDIO_ShutdownFrontEnd();
    // The nodes belong to this fixture, so their range has to go before the fixture does. Setting
    // -1 makes a later Listen add it anew.
    if (range_ >= 0)
        PLIN_removerange(range_);
    range_ = -1;
    gCalls = nullptr;
    gFixture = nullptr;
    FILELOC_shutdown();
    SND_reset();
    SND_setservicethread(true);
    sys::sound::set_device_factory(previous_);
}

// A failed assertion returns from this method alone; the caller goes on to its next row.
void AudioFixture::WriteRow(int row, const std::vector<std::uint8_t>& bytes) {
    std::string path;
    ASSERT_FALSE(FILELOC_buildpath(path, row)) << "row " << row << " lies in an archive";
    // Backslashes separate directories only on Windows; elsewhere they would become part of the
    // file name.
    for (char& c : path)
        if (c == '\\')
            c = '/';
    // Opening an ofstream does not create missing directories.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void AudioFixture::WriteFiles(const std::string& omit) {
    sndwrite::PlnModule m;
    m.name = "KORTGAME";
    for (int i = 0; i < AUDIO_NAMECOUNT; ++i) {
        const std::string name = AUDIO_Names[i].name;
        if (name == omit)
            continue;
        // The name table holds events first and parameters after them, so the index alone tells
        // which list a name joins. The omitted name is missing from the module but keeps its place
        // in the table.
        if (i < AUDIO_EVENTCOUNT)
            m.events.push_back(name);
        else
            m.params.emplace_back(name, 0);
    }
    WriteRow(282, sndwrite::WritePln(m));
    WriteRow(283, sndwrite::WriteA1c("KORTGAME", {}));
    const auto bank = sndwrite::WriteAbk(sndwrite::AbkBank{"KORTGAME", {}, {}, {}});
    for (int row : {273, 276, 277, 278})
        WriteRow(row, bank);
    for (int row : {284, 285})
        WriteRow(row, sndwrite::FxFile(11, {}));
    WriteDitties();
}

void AudioFixture::WriteDitties() {
    // Two short tunes in the archive; GENERIC holds both, the fights the
    // second, the clubs' tunes the first for club 0.
    sndwrite::Bytes archive;
    std::vector<std::int32_t> offsets;
    for (std::int16_t level : {std::int16_t(1000), std::int16_t(2000)}) {
        // The offset is taken before the tune is appended: the first is 0, the second is the
        // length of the first tune.
        offsets.push_back(std::int32_t(archive.size()));
        // 2205 samples at 22050 a second last a tenth of a second; the constant level, 1000 or
        // 2000, tells the tunes apart.
        const auto tune =
            sndwrite::PcmStream(22050, {std::vector<std::int16_t>(2205, level)}, 1024);
        archive.insert(archive.end(), tune.begin(), tune.end());
    }
    std::vector<std::vector<std::int32_t>> categories(45);
    categories[1] = {offsets[0]};
    categories[15] = {offsets[1]};
    categories[18] = offsets;
    WriteRow(266, archive);
    WriteRow(267, sndwrite::WriteDittyIndex(categories));
    WriteRow(268, sndwrite::WriteDittyInfo({{offsets[0], "Fixture Band", "First Tune", "Tests"},
                                            {offsets[1], "Fixture Band", "Second Tune", "Tests"}}));
    dittyOffsets = offsets;
}

void AudioFixture::Listen() {
    nodes_.assign(AUDIO_NAMECOUNT, PlinListener{});
    // The range is added once. A repeated call assigns the same number of nodes, so the storage it
    // covers stays where it is.
    if (range_ < 0)
        range_ = PLIN_addrange(nodes_.data(), std::uint32_t(nodes_.size() * sizeof(PlinListener)));
    ASSERT_GE(range_, 0);
    const int callback = PLIN_registercallback(record);
    ASSERT_GT(callback, 0);
    for (int i = 0; i < AUDIO_NAMECOUNT; ++i) {
        // Each node is filled before it is subscribed, so that a call arriving at once already
        // carries its index.
        nodes_[std::size_t(i)] =
            PlinListener{SNDREF_NULL, SNDREF_NULL, std::uint32_t(callback), std::uint32_t(i)};
        PlinHandle* h = AUDIO_Handle(i);
        if (i < AUDIO_EVENTCOUNT)
            PLIN_subscribe(h, &nodes_[std::size_t(i)]);
        else
            PLIN_subscribeparam(h, &nodes_[std::size_t(i)]);
    }
    // Whatever was recorded up to the end of the subscribing is dropped.
    calls.clear();
}

std::vector<RecordedCall> AudioFixture::Starts(const char* name) const {
    const int index = AUDIO_NameIndex(name);
    std::vector<RecordedCall> out;
    for (const RecordedCall& c : calls)
        if (c.name == index)
            out.push_back(c);
    return out;
}

// The latest call with an argument wins: 3 followed by 7 gives 7. With no such call the result is
// -1.
std::int32_t AudioFixture::LastValue(const char* name) const {
    const int index = AUDIO_NameIndex(name);
    std::int32_t v = -1;
    for (const RecordedCall& c : calls)
        if (c.name == index && !c.args.empty())
            v = c.args[0];
    return v;
}

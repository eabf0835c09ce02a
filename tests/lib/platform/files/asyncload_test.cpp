#include "lib/platform/files/asyncload.h"

#include "fileloc_fixture.h"
#include "lib/platform/files/filesys.h"

#include <chrono>
#include <cstring>
#include <random>
#include <thread>

using vivwrite::ArchiveWriter;

namespace {

std::vector<std::uint8_t> pattern(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = std::uint8_t(i * 7 + i / 256);
    return v;
}

// Waits without the slot's Wait (which asks for larger pieces), as an owner
// that only looks at the state would see it: through the file system's wait,
// rechecked whenever the device finishes an operation. Bounded so that a
// broken chain fails the test instead of hanging it.
bool pollfor(const CAsyncLoadSlot* s, std::int32_t state) {
    struct Watch {
        const CAsyncLoadSlot* slot;
        std::int32_t state;
        std::chrono::steady_clock::time_point limit;
    } watch{s, state, std::chrono::steady_clock::now() + std::chrono::seconds(10)};
    FILESYS_waituntil(
        FILESYS_pathdevice(s->path),
        [](void* argument) {
            const Watch& w = *static_cast<const Watch*>(argument);
            return w.slot->state == w.state || std::chrono::steady_clock::now() > w.limit;
        },
        &watch);
    return s->state == state;
}

class AsyncLoad : public FileLocFixture {
protected:
    void SetUp() override {
        Start();
        loader.CreateSlots();
        ASSERT_NE(nullptr, loader.slots);
    }
    void TearDown() override {
        loader.DestroySlots();
        FileLocFixture::TearDown();
    }
    CAsyncFileLoader loader;
};

struct Busy {
    CAsyncFileLoader* loader;
    std::string path;
    CAsyncLoadSlot* slots[ASYNCLOAD_SLOTS + 1];
    bool cancelfirst;
};

// Runs while the device takes nothing less urgent than priority 50, so the
// loads queued here cannot move yet.
std::intptr_t startmany(int, void* argument) {
    Busy& b = *static_cast<Busy*>(argument);
    for (int i = 0; i <= ASYNCLOAD_SLOTS; ++i)
        b.slots[i] = b.loader->StartLoad(b.path.c_str(), 0, 100);
    if (b.cancelfirst)
        b.slots[0]->Cancel();
    return 1;
}

} // namespace

TEST_F(AsyncLoad, LoadsAWholeFileInPieces) {
    const auto bytes = pattern(0x9000);
    put(install, "anim.bank", bytes);
    CAsyncLoadSlot* s = loader.StartLoad((install / "anim.bank").c_str(), 0, 100);
    ASSERT_NE(nullptr, s);
    ASSERT_TRUE(pollfor(s, ASYNCLOAD_LOADED));
    EXPECT_EQ(0x9000u, s->size);
    EXPECT_EQ(0x9000u, s->done);
    EXPECT_EQ(0x1000u, s->lastcount); // 0x4000, 0x4000, then 0x1000
    EXPECT_EQ(0, s->file);
    ASSERT_NE(nullptr, s->buffer);
    EXPECT_EQ(0, std::memcmp(bytes.data(), s->buffer, bytes.size()));
    // The owner keeps the buffer; releasing the slot leaves it alone.
    std::uint8_t* kept = s->buffer;
    s->flags |= ASYNCLOAD_TAKEN;
    s->Cancel();
    EXPECT_EQ(ASYNCLOAD_FREE, s->state);
    EXPECT_EQ(bytes[0x8FFF], kept[0x8FFF]);
    MEM_freebuffer(kept);
}

TEST_F(AsyncLoad, WaitTakesLargerPieces) {
    const auto bytes = pattern(0x9000);
    put(install, "anim.bank", bytes);
    CAsyncLoadSlot* s = loader.StartLoad((install / "anim.bank").c_str(), 0, 100);
    ASSERT_NE(nullptr, s);
    s->Wait();
    ASSERT_EQ(ASYNCLOAD_LOADED, s->state);
    EXPECT_EQ(0, std::memcmp(bytes.data(), s->buffer, bytes.size()));
    // Depending on where the chain was when Wait began: the rest in one piece
    // of 0x5000, or (before the size was known) the normal pieces.
    EXPECT_TRUE(s->lastcount == 0x5000u || s->lastcount == 0x1000u) << s->lastcount;
    s->Cancel(); // frees the buffer that nobody took
    EXPECT_EQ(ASYNCLOAD_FREE, s->state);
    EXPECT_EQ(nullptr, s->buffer);
}

TEST_F(AsyncLoad, MissingFilesFail) {
    CAsyncLoadSlot* s = loader.StartLoad((install / "none.bin").c_str(), 0, 100);
    ASSERT_NE(nullptr, s);
    s->Wait();
    EXPECT_EQ(ASYNCLOAD_FAILED, s->state);
    EXPECT_EQ(nullptr, s->buffer);
    s->Cancel();
    EXPECT_EQ(ASYNCLOAD_FREE, s->state);
    // An empty file has nothing to load either.
    put(install, "empty.bin", std::vector<std::uint8_t>{});
    s = loader.StartLoad((install / "empty.bin").c_str(), 0, 100);
    s->Wait();
    EXPECT_EQ(ASYNCLOAD_FAILED, s->state);
}

TEST_F(AsyncLoad, UsesTheRootsInTurn) {
    put(disc, "data/a.bin", "second root");
    std::snprintf(loader.roots[0], sizeof loader.roots[0], "%s/", install.path().c_str());
    std::snprintf(loader.roots[1], sizeof loader.roots[1], "%s/", disc.path().c_str());
    CAsyncLoadSlot* s = loader.StartLoad("data/a.bin", 0, 100);
    s->Wait();
    ASSERT_EQ(ASYNCLOAD_LOADED, s->state);
    EXPECT_EQ(disc.path() + "/data/a.bin", std::string(s->path));
    EXPECT_EQ("second root", std::string(reinterpret_cast<char*>(s->buffer), s->size));
    s->Cancel();
}

// A root and name that do not fit the path name no file: the cut path, which
// may well exist, is never loaded in its place.
TEST_F(AsyncLoad, APathThatDoesNotFitLoadsNothing) {
    std::snprintf(loader.roots[0], sizeof loader.roots[0], "%s/", install.path().c_str());
    const std::string root = loader.roots[0];
    const std::string name = "data/" + std::string(240, 'x');
    ASSERT_GT(root.size() + name.size(), 255u);
    put(install, name.substr(0, 255 - root.size()), "the wrong file");
    CAsyncLoadSlot* s = loader.StartLoad(name.c_str(), 0, 100);
    ASSERT_NE(nullptr, s);
    s->Wait();
    EXPECT_EQ(ASYNCLOAD_FAILED, s->state);
    EXPECT_EQ(nullptr, s->buffer);
    s->Cancel();
}

TEST_F(AsyncLoad, MembersOfOpenBigFiles) {
    put(install, "ugi/trans.viv", ArchiveWriter().add("03.fsh", "transition"));
    const std::string archive = install / "ugi/trans.viv";
    std::int32_t handle = 0;
    ASSERT_TRUE(FILELOC_openbigfile(archive.c_str(), 0, 100, &handle));
    std::snprintf(loader.roots[0], sizeof loader.roots[0], "%s", install.path().c_str());
    // A root without a trailing slash is joined to an archive path with one.
    CAsyncLoadSlot* s = loader.StartLoad("ugi/trans.viv|03.fsh", 0x500, 150);
    s->Wait();
    ASSERT_EQ(ASYNCLOAD_LOADED, s->state);
    EXPECT_EQ(archive + "|03.fsh", std::string(s->path));
    EXPECT_EQ("transition", std::string(reinterpret_cast<char*>(s->buffer), s->size));
    s->Cancel();
    FILELOC_closeviv(handle, 100);
}

TEST_F(AsyncLoad, AllSlotsBusy) {
    put(install, "small.bin", pattern(100));
    Busy b{&loader, install / "small.bin", {}, false};
    ASSERT_EQ(1, FILESYS_atomic(startmany, FILESYS_pathdevice(b.path.c_str()), 50, &b));
    for (int i = 0; i < ASYNCLOAD_SLOTS; ++i)
        ASSERT_NE(nullptr, b.slots[i]) << i;
    EXPECT_EQ(nullptr, b.slots[ASYNCLOAD_SLOTS]);
    for (int i = 0; i < ASYNCLOAD_SLOTS; ++i) {
        b.slots[i]->Wait();
        EXPECT_EQ(ASYNCLOAD_LOADED, b.slots[i]->state);
    }
    loader.CancelAll();
    for (int i = 0; i < ASYNCLOAD_SLOTS; ++i)
        EXPECT_EQ(ASYNCLOAD_FREE, loader.slots[i].state);
}

TEST_F(AsyncLoad, CancelledInFlightFreesAtTheNextStep) {
    put(install, "small.bin", pattern(100));
    Busy b{&loader, install / "small.bin", {}, true};
    ASSERT_EQ(1, FILESYS_atomic(startmany, FILESYS_pathdevice(b.path.c_str()), 50, &b));
    EXPECT_TRUE(pollfor(b.slots[0], ASYNCLOAD_FREE));
    EXPECT_EQ(nullptr, b.slots[0]->buffer);
    // The others are torn down in flight by DestroySlots.
}

TEST_F(AsyncLoad, ArchiveHeaders) {
    put(disc, "gamedata/arena.viv", ArchiveWriter().add("rink.o", "rink").add("glass.o", "gl"));
    std::snprintf(loader.roots[0], sizeof loader.roots[0], "%s/", install.path().c_str());
    std::snprintf(loader.roots[1], sizeof loader.roots[1], "%s/", disc.path().c_str());
    ArchiveHeader* h = ArchiveHeader::Open("gamedata/arena.viv", loader, 0);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(4u, h->MemberSize("RINK.O"));
    EXPECT_EQ(2u, h->MemberSize("glass.o"));
    EXPECT_EQ(0u, h->MemberSize("net.o"));
    delete h;
    EXPECT_EQ(nullptr, ArchiveHeader::Open("gamedata/none.viv", loader, 0));
    put(install, "notarchive.viv", "plain text, no directory");
    EXPECT_EQ(nullptr, ArchiveHeader::Open("notarchive.viv", loader, 0));
}

// Loads torn down at every point of their chains: a slot is destroyed only
// after its chain's last step has let go of it (the step frees the slot
// under its lock and keeps using it until it unlocks).
TEST_F(AsyncLoad, DestroyingSlotsOutlastsTheirChains) {
    put(install, "one.bin", pattern(0x6000));
    put(install, "two.bin", pattern(100));
    const std::string names[] = {install / "one.bin", install / "two.bin", install / "missing.bin"};
    std::mt19937 random(11);
    for (int round = 0; round < 300; ++round) {
        CAsyncFileLoader local;
        local.CreateSlots();
        ASSERT_NE(nullptr, local.slots);
        const int loads = 1 + static_cast<int>(random() % 6);
        for (int i = 0; i < loads; ++i) {
            CAsyncLoadSlot* s = local.StartLoad(names[random() % 3].c_str(), 0, 100);
            ASSERT_NE(nullptr, s);
            if (random() % 3 == 0)
                s->Cancel();
        }
        if (random() % 2)
            std::this_thread::yield();
        local.DestroySlots();
        EXPECT_EQ(nullptr, local.slots);
    }
}

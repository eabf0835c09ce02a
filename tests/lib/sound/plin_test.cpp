/*
 * Exercises the registry that links module images and finds their actions, events and parameters
 * by name. A test writes an image with sndwrite, links it, resolves handles, subscribes listener
 * nodes and then fires, sets or starts through those handles. Callbacks append strings to gCalls,
 * which shows who was called, in what order and with which value. Listener nodes must lie in
 * memory lent to the registry beforehand, so the fixture lends its own node array during setup.
 */
#include "lib/sound/plin.h"

#include "lib/sound/sndheap.h"
#include "sndwrite/sndwrite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using sndwrite::Bytes;
using sndwrite::PlnModule;

// Counts what the registry allocates and frees.
class CountingAllocator final : public PlinAllocator {
public:
    // Blocks handed out and not yet released. Zero at the end of a test means freed exactly once;
    // a second release would give -1.
    int live = 0;
    bool fail = false;
    void* allocate(std::uint32_t size) noexcept override {
        // A simulated failure returns before the count changes, so live stays true to the blocks
        // that exist.
        if (fail)
            return nullptr;
        ++live;
        return ::operator new(size);
    }
    void release(void* block) override {
        --live;
        ::operator delete(block);
    }
};

// Every callback appends "<tag>:<user>:<first payload word or value>".
std::vector<std::string> gCalls;
// The registered callbacks capture nothing, so attach and its release listener reach the running
// test's nodes through this pointer, valid from SetUp to TearDown.
struct Fixture;
Fixture* gFixture = nullptr;

// The hashes come from the same strings as the text; a test that needs them to disagree fills in a
// descriptor by hand.
PlinNameDescriptor Name(const char* module, const char* name) {
    return PlinNameDescriptor{name, PLIN_hash(module), PLIN_hash(name)};
}

struct Fixture : ::testing::Test {
    void SetUp() override {
        // The registry is global, so it is reset before and after each test to keep links and
        // callbacks from passing between them.
        PLIN_reset();
        SNDSEG_clear();
        PLIN_init();
        PLIN_setallocator(&allocator);
        gCalls.clear();
        gFixture = this;
        // The registry keeps the address of this array, so it is sized once here and must not grow
        // afterwards.
        nodes.assign(64, PlinListener{});
        range = PLIN_addrange(nodes.data(), std::uint32_t(nodes.size() * sizeof(PlinListener)));
        ASSERT_GT(range, 0);
        // A payload takes precedence, and -1 stands for none. The subject is read as a value only
        // for users from 100 up, because for other listeners it can be an instance.
        record = PLIN_registercallback([](void* subject, const void* payload, std::uint32_t user) {
            std::int32_t v = -1;
            if (payload)
                std::memcpy(&v, payload, 4);
            else if (subject && user >= 100)
                std::memcpy(&v, subject, 4); // parameter subscribers: the value
            gCalls.push_back(std::to_string(user) + ":" + std::to_string(v));
        });
        ASSERT_GT(record, 0);
    }
    void TearDown() override {
        PLIN_reset();
        SNDSEG_clear();
        gFixture = nullptr;
    }
    // Images must stay in place while linked. Growing the vector moves the Bytes objects but not
    // their buffers, so links survive; the returned reference is good only until the next call.
    Bytes& Link(const PlnModule& m) {
        images.push_back(sndwrite::WritePln(m));
        EXPECT_EQ(PLIN_linkmodule(images.back().data(), std::uint32_t(images.back().size())), 0);
        return images.back();
    }
    // The slot is rewritten from scratch, so it must not be one that is still subscribed. A
    // callback of 0 selects the recorder.
    PlinListener* Node(int i, std::uint32_t user, int callback = 0) {
        nodes[std::size_t(i)] =
            PlinListener{0, 0, std::uint32_t(callback ? callback : record), user};
        return &nodes[std::size_t(i)];
    }

    CountingAllocator allocator;
    std::vector<PlinListener> nodes;
    std::vector<Bytes> images;
    int range = 0;
    int record = 0;
};

using PlinTest = Fixture;

TEST_F(PlinTest, HandlesGoStaleAtUnlinkAndResolveAgainAfterTheNextLink) {
    const PlnModule m{"game", {"Hit"}, {"Goal"}, {{"Crowd", 5}}};
    Bytes* image = &Link(m);
    PlinHandle h = PLIN_UNBOUND, p = PLIN_UNBOUND;
    EXPECT_EQ(PLIN_startevent(&h, nullptr, nullptr), PLIN_ERR_STALE) << "never resolved";
    ASSERT_EQ(PLIN_resolveevent(&h, Name("game", "Goal")), 0);
    ASSERT_EQ(PLIN_resolveparam(&p, Name("game", "Crowd")), 0);
    std::int32_t value = 0;
    EXPECT_EQ(PLIN_getparam(&p, &value), 0);
    EXPECT_EQ(value, 5) << "the file's initial value";
    EXPECT_GT(h.word, 0);
    EXPECT_NE(h.word, p.word) << "distinct serials";

    ASSERT_EQ(PLIN_unlinkmodule(image->data()), 0);
    EXPECT_EQ(PLIN_unlinkmodule(image->data()), PLIN_ERR_NAME) << "not linked any more";
    // Using a stale handle also rewrites it: the reference becomes null and the word holds the
    // error.
    EXPECT_EQ(PLIN_startevent(&h, nullptr, nullptr), PLIN_ERR_STALE);
    EXPECT_EQ(h.exp, SNDREF_NULL);
    EXPECT_EQ(h.word, PLIN_ERR_STALE);
    EXPECT_EQ(PLIN_setparam(&p, &value), PLIN_ERR_STALE);

    image = &Link(m);
    ASSERT_EQ(PLIN_resolveevent(&h, Name("game", "Goal")), 0);
    PlinInstance* instance = nullptr;
    EXPECT_EQ(PLIN_startevent(&h, nullptr, &instance), 0);
    EXPECT_NE(instance, nullptr);
    PLIN_releaseinstance(instance);
    // The starter held the only reference, so its release freed the instance.
    EXPECT_EQ(allocator.live, 0);
}

TEST_F(PlinTest, ResolutionPrefersTheModuleHashThenTheLatestLink) {
    // All three modules export Horn. A matching module hash picks the first image even though it
    // was linked earliest; a hash that matches no module falls to the newest link.
    Link(PlnModule{"game", {}, {"Horn"}, {}});
    Link(PlnModule{"other", {}, {"Horn"}, {}});
    Link(PlnModule{"other", {}, {"Horn", "horn2"}, {}});
    PlinHandle h = PLIN_UNBOUND;
    ASSERT_EQ(PLIN_resolveevent(&h, Name("game", "Horn")), 0);
    // Shifting off the offset leaves the segment, which tells which image the handle points into.
    EXPECT_EQ(h.exp >> SNDREF_SEGMENT_SHIFT, SNDREF_of(images[0].data()) >> SNDREF_SEGMENT_SHIFT);
    ASSERT_EQ(PLIN_resolveevent(&h, Name("nobody", "Horn")), 0) << "second pass, any module";
    EXPECT_EQ(h.exp >> SNDREF_SEGMENT_SHIFT, SNDREF_of(images[2].data()) >> SNDREF_SEGMENT_SHIFT)
        << "the most recent link wins";

    const PlinHandle before = h;
    // The hashes match Horn but the text does not, so the lookup must compare the text as well as
    // the hashes.
    PlinNameDescriptor wrongCase{"horn", PLIN_hash("game"), PLIN_hash("Horn")};
    EXPECT_EQ(PLIN_resolveevent(&h, wrongCase), PLIN_ERR_NAME);
    EXPECT_EQ(PLIN_resolveaction(&h, Name("game", "Horn")), PLIN_ERR_NAME) << "kinds apart";
    EXPECT_EQ(h.exp, before.exp) << "a failed resolution leaves the handle";
    EXPECT_EQ(h.word, before.word);
}

TEST_F(PlinTest, SerialsWrapPast32767ToOne) {
    PlnModule big{"big", {}, {}, {}};
    // Twelve links of 3000 parameters use 36000 serials, more than 32767, so the wrap has to come
    // up within the loop.
    for (int i = 0; i < 3000; ++i)
        big.params.push_back({"p" + std::to_string(i), 0});
    const Bytes image = sndwrite::WritePln(big);
    auto serial = [](int i) {
        PlinHandle h = PLIN_UNBOUND;
        const std::string n = "p" + std::to_string(i);
        EXPECT_EQ(PLIN_resolveparam(&h, Name("big", n.c_str())), 0);
        // The serial sits in the upper half of the word; a limit of 32767 keeps the word positive,
        // apart from the negative error codes.
        return h.word >> 16;
    };
    bool wrapped = false;
    for (int link = 0; link < 12; ++link) {
        Bytes copy = image;
        ASSERT_EQ(PLIN_linkmodule(copy.data(), std::uint32_t(copy.size())), 0);
        const int first = serial(0);
        ASSERT_GE(first, 1);
        wrapped = wrapped || (link > 0 && first == 1); // the previous link ended on 32767
        // The left side is the serial the last export would get without a wrap. With first = 30001
        // that is 33000, so k = 32768 - 30001 = 2767: export 2766 gets 32767, export 2767 gets 1
        // and export 2999 gets 233.
        if (first + 2999 > 32767 && !wrapped) {
            // Table order: the export after serial 32767 gets 1.
            const int k = 32768 - first;
            EXPECT_EQ(serial(k - 1), 32767);
            EXPECT_EQ(serial(k), 1);
            EXPECT_EQ(serial(2999), 2999 - k + 1);
            wrapped = true;
        }
        // The copy dies with this pass of the loop, so it is unlinked first.
        ASSERT_EQ(PLIN_unlinkmodule(copy.data()), 0);
    }
    EXPECT_TRUE(wrapped);
}

TEST_F(PlinTest, ParametersCallSubscribersOnlyOnChange) {
    Link(PlnModule{"game", {}, {}, {{"Crowd", 7}}});
    PlinHandle p = PLIN_UNBOUND;
    ASSERT_EQ(PLIN_resolveparam(&p, Name("game", "Crowd")), 0);
    ASSERT_EQ(PLIN_subscribeparam(&p, Node(0, 100)), 0);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"100:7"})) << "called at once";
    // Setting 7 over 7 succeeds without a call; 9 is a change and calls the subscriber once.
    const std::int32_t same = 7, other = 9;
    EXPECT_EQ(PLIN_setparam(&p, &same), 0);
    EXPECT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(PLIN_setparam(&p, &other), 0);
    EXPECT_EQ(gCalls.back(), "100:9");
    ASSERT_EQ(PLIN_unsubscribeparam(&p, &nodes[0]), 0);
    const std::int32_t third = 11;
    EXPECT_EQ(PLIN_setparam(&p, &third), 0);
    EXPECT_EQ(gCalls.size(), 2u);
}

TEST_F(PlinTest, ActionsNeedSubscribersAndKnownCallbacks) {
    Link(PlnModule{"game", {"Boom"}, {}, {}});
    PlinHandle a = PLIN_UNBOUND;
    ASSERT_EQ(PLIN_resolveaction(&a, Name("game", "Boom")), 0);
    const std::int32_t payload = 42;
    // Firing with nobody subscribed is reported as an error, not passed over.
    EXPECT_EQ(PLIN_fireaction(&a, &payload), PLIN_ERR_NOSUBSCRIBER);
    EXPECT_EQ(PLIN_subscribe(&a, Node(0, 1, 63)), PLIN_ERR_NAME) << "no callback 63";
    PlinListener outside{0, 0, std::uint32_t(record), 1};
    EXPECT_EQ(PLIN_subscribe(&a, &outside), PLIN_ERR_NAME) << "a node in memory not lent";
    ASSERT_EQ(PLIN_subscribe(&a, Node(0, 1)), 0);
    ASSERT_EQ(PLIN_subscribe(&a, Node(1, 2)), 0);
    EXPECT_EQ(PLIN_fireaction(&a, &payload), 0);
    // A new subscriber goes to the front of the list, so the second one added is called first.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"2:42", "1:42"})) << "head first";
    PlinHandle unbound{SNDREF_NULL, 5};
    EXPECT_EQ(PLIN_fireaction(&unbound, &payload), PLIN_ERR_UNBOUND);
    // A handle from an image that names memory outside the export tables is
    // stale even when the word there matches: nothing is written through it.
    const std::vector<PlinListener> before = nodes;
    // nodes[5] is still all zero, so the forged word 0 matches the memory it points at; only a
    // check of where the reference leads can refuse it.
    PlinHandle forged{SNDREF_of(&nodes[5]), 0};
    const std::int32_t value = 77;
    EXPECT_EQ(PLIN_setparam(&forged, &value), PLIN_ERR_STALE);
    // A stale result overwrites the handle, so it is forged again for the second call.
    forged = PlinHandle{SNDREF_of(&nodes[5]), 0};
    EXPECT_EQ(PLIN_subscribe(&forged, Node(6, 3)), PLIN_ERR_STALE);
    // Node wrote slot 6 itself, so that slot is put back first; whatever still differs would be a
    // write by the registry.
    nodes[6] = before[6];
    EXPECT_EQ(std::memcmp(nodes.data(), before.data(), nodes.size() * sizeof(PlinListener)), 0);
}

// An event subscriber that attaches update and release listeners, as the
// audio program does; the release listener removes both.
void attach(void* subject, const void*, std::uint32_t) {
    auto* instance = static_cast<PlinInstance*>(subject);
    gCalls.push_back("start");
    PLIN_addupdatelistener(instance, gFixture->Node(10, 20));
    const int release = PLIN_registercallback([](void* s, const void*, std::uint32_t) {
        auto* i = static_cast<PlinInstance*>(s);
        gCalls.push_back("release");
        // Removing a listener gives back the reference that adding it took, and attach has already
        // dropped those, so a retain before each removal keeps the count balanced.
        PLIN_retaininstance(i);
        PLIN_removeupdatelistener(i, &gFixture->nodes[10]);
        PLIN_retaininstance(i);
        PLIN_removereleaselistener(i, &gFixture->nodes[11]);
    });
    PLIN_addreleaselistener(instance, gFixture->Node(11, 21, release));
    // The two drops match the two additions above and leave only the starter's reference, which is
    // why the count reads 1 afterwards.
    PLIN_dropinstance(instance); // the listeners do not keep it alive
    PLIN_dropinstance(instance);
}

TEST_F(PlinTest, AStartedInstanceReachesItsListenersAndIsFreedOnce) {
    Link(PlnModule{"game", {}, {"Goal"}, {}});
    PlinHandle h = PLIN_UNBOUND;
    ASSERT_EQ(PLIN_resolveevent(&h, Name("game", "Goal")), 0);
    const int cb = PLIN_registercallback(attach);
    ASSERT_EQ(PLIN_subscribe(&h, Node(0, 1, cb)), 0);
    const std::int32_t start = 3, update = 4;
    PlinInstance* instance = nullptr;
    // The update listener is attached while the event is starting, and the same start pass still
    // hands it the payload 3.
    ASSERT_EQ(PLIN_startevent(&h, &start, &instance), 0);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"start", "20:3"})) << "the start payload, once";
    std::int32_t count = 0;
    PLIN_getrefcount(instance, &count);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(PLIN_updateinstance(instance, &update), 0);
    EXPECT_EQ(gCalls.back(), "20:4");
    EXPECT_EQ(allocator.live, 1);
    // This drops the last reference: the release listener runs first and the memory goes after it.
    ASSERT_EQ(PLIN_releaseinstance(instance), 0);
    EXPECT_EQ(gCalls.back(), "release");
    EXPECT_EQ(allocator.live, 0) << "freed when the starter's reference went";

    allocator.fail = true;
    gCalls.clear();
    // The instance pointer still holds the freed instance from before, so the null check shows
    // that a failed start clears it.
    EXPECT_EQ(PLIN_startevent(&h, &start, &instance), PLIN_ERR_MEMORY);
    EXPECT_EQ(instance, nullptr);
    EXPECT_TRUE(gCalls.empty()) << "no subscriber called";
    PLIN_setallocator(nullptr);
    PlinAllocator* out = &allocator;
    // With no allocator set, the getter reports unbound and also clears the caller's pointer.
    EXPECT_EQ(PLIN_getallocator(&out), PLIN_ERR_UNBOUND);
    EXPECT_EQ(out, nullptr);
}

TEST_F(PlinTest, MalformedModulesAreRefusedWhole) {
    const Bytes good = sndwrite::WritePln(PlnModule{"game", {"A"}, {"B"}, {{"C", 1}}});
    struct Damage {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        int width;
    };
    // The last entry puts the offset at the image's size, one past its final byte, which must
    // count as outside.
    const Damage damage[] = {
        {"action count past the image", 10, 100, 2},
        {"parameter count past the image", 14, 3000, 2},
        {"name offset outside", 44, 0x7FFFFFFF, 4},
        {"name offset at the end", 56, std::uint32_t(good.size()), 4},
    };
    for (const Damage& d : damage) {
        Bytes b = good;
        if (d.width == 2)
            bytewrite::Put16(b, d.at, d.value);
        else
            bytewrite::Put32(b, d.at, d.value);
        EXPECT_EQ(PLIN_linkmodule(b.data(), std::uint32_t(b.size())), PLIN_ERR_NAME) << d.what;
    }
    Bytes unterminated = good;
    // The last byte ends the last name; without it that name would run off the end of the image.
    unterminated.back() = 'x';
    EXPECT_EQ(PLIN_linkmodule(unterminated.data(), std::uint32_t(unterminated.size())),
              PLIN_ERR_NAME);
    Bytes& b = images.emplace_back(good); // linked below: it lives as long as the fixture
    EXPECT_EQ(PLIN_linkmodule(b.data(), 39), PLIN_ERR_NAME);
    EXPECT_EQ(PLIN_linkmodule(nullptr, 100), PLIN_ERR_NAME);
    PlinHandle h = PLIN_UNBOUND;
    // The name is right, so failing to find it shows that no refused image was linked even in
    // part.
    EXPECT_EQ(PLIN_resolveevent(&h, Name("game", "B")), PLIN_ERR_NAME) << "nothing linked";
    EXPECT_EQ(PLIN_linkmodule(b.data(), std::uint32_t(b.size())), 0);
    EXPECT_EQ(PLIN_linkmodule(b.data(), std::uint32_t(b.size())), PLIN_ERR_NAME) << "twice";
}

} // namespace

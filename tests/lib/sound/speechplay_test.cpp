/*
 * Builds speech banks and sample tables as raw bytes and runs them through the speech library,
 * checking what is played, dropped or refused. Bank and Table turn small descriptions into the
 * byte layouts, Register and Add hand these to the library, Say queues a request, and Service runs
 * one pass and returns what the Record callback collected. The callbacks are plain functions, so
 * clock, tag answer, refused line and played records live in globals that SetUp resets before each
 * test. A line must be registered, and the tables it names added, before a request for it can
 * play.
 */
#include "lib/platform/core/lebytes.h"
#include "lib/sound/speech.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

// Line banks and sample tables written from small descriptions.
struct Constraint {
    std::uint8_t source = 0; // 1..19 an argument, 254 output, 255 input binding
    std::uint8_t tag = 255;
    std::uint8_t binding = 0;
    // The default has all bits set, so in these tests the argument alone narrows the choice.
    std::uint32_t mask = 0xFFFFFFFFu;
};
struct FragSpec {
    std::uint16_t table;
    std::vector<Constraint> constraints;
};
struct VariantSpec {
    std::uint8_t weight = 1;
    // Tag bits count from the top: a line's only tag is 0x80, and tagValues says whether that bit
    // must be set or clear.
    std::uint8_t tagMask = 0, tagValues = 0;
    std::vector<FragSpec> fragments;
};
struct LineSpec {
    std::uint16_t key;
    std::uint16_t priority = 10;
    std::uint16_t maxAge = 0;
    std::int8_t repeat = 0;
    // Written as given. Bank adds no data for a flag, so one that promises more data describes a
    // line that lacks it.
    std::uint8_t flags = 0;
    std::vector<std::array<std::uint8_t, 3>> tags; // {code, argument, kind}
    std::vector<VariantSpec> variants;
};

// Offsets are stored in units of 4 bytes, so whatever they point at has to begin on a multiple of
// 4.
void Pad(std::vector<std::uint8_t>* b) {
    while (b->size() % 4)
        b->push_back(0);
}

// Lays the lines out one after another and fills in each offset once its target's place is known.
// Positions are kept as indices, not pointers, because the vector moves as it grows.
std::vector<std::uint8_t> Bank(std::uint8_t number, std::uint8_t index,
                               const std::vector<LineSpec>& lines) {
    std::vector<std::uint8_t> b(24 + 2 * lines.size(), 0);
    b[0] = 3;
    b[1] = 12;
    b[8] = index;
    b[9] = number;
    LE_store16(&b[16], std::uint32_t(lines.size()));
    Pad(&b);
    for (std::size_t li = 0; li < lines.size(); ++li) {
        const LineSpec& l = lines[li];
        const std::size_t at = b.size();
        // Counted in words from the start of the bank. With one line, 24 + 2 = 26 bytes pad to 28,
        // so 7 is stored.
        LE_store16(&b[24 + 2 * li], std::uint32_t(at / 4));
        b.resize(at + 12, 0);
        LE_store16(&b[at], l.key);
        LE_store16(&b[at + 2], l.maxAge);
        LE_store16(&b[at + 4], l.priority);
        b[at + 6] = std::uint8_t(l.variants.size());
        b[at + 7] = std::uint8_t(l.tags.size());
        b[at + 8] = std::uint8_t(l.repeat);
        b[at + 9] = 100;
        b[at + 10] = l.flags;
        // Remembers where the variant offsets go. They are zero for now, as the tags come between
        // them and the variants and have a varying length.
        const std::size_t offsets = b.size();
        b.resize(b.size() + 2 * l.variants.size(), 0);
        Pad(&b);
        for (const auto& t : l.tags)
            b.insert(b.end(), t.begin(), t.end());
        Pad(&b);
        for (std::size_t vi = 0; vi < l.variants.size(); ++vi) {
            const VariantSpec& v = l.variants[vi];
            const std::size_t vat = b.size();
            // Variant offsets count from the line, not the bank. With one variant and no tags, 12
            // + 2 pads to 16, so 4 is stored.
            LE_store16(&b[offsets + 2 * vi], std::uint32_t((vat - at) / 4));
            // The fragment count sits above the two low bits of its byte: one fragment is stored
            // as 4, and at most 63 fit.
            b.insert(b.end(), {v.weight, 100, v.tagMask, v.tagValues,
                               std::uint8_t(v.fragments.size() << 2), 0, 0, 0});
            const std::size_t fragOffsets = b.size();
            b.resize(b.size() + v.fragments.size(), 0);
            Pad(&b);
            for (std::size_t fi = 0; fi < v.fragments.size(); ++fi) {
                const FragSpec& f = v.fragments[fi];
                const std::size_t fat = b.size();
                // A single byte, counted in words from the variant, so a fragment can start at
                // most 1020 bytes in. The first of one follows 8 + 1 bytes padded to 12, stored as
                // 3.
                b[fragOffsets + fi] = std::uint8_t((fat - vat) / 4);
                // The size is fixed: 8 bytes, then four slots each for source, tag, binding and
                // 4-byte mask. Give no more than four constraints, since a fifth source would land
                // on the first tag.
                b.resize(fat + 36, 0);
                LE_store16(&b[fat], f.table);
                b[fat + 4] = std::uint8_t(f.constraints.size());
                for (std::size_t c = 0; c < f.constraints.size(); ++c) {
                    b[fat + 8 + c] = f.constraints[c].source;
                    b[fat + 12 + c] = f.constraints[c].tag;
                    b[fat + 16 + c] = f.constraints[c].binding;
                    LE_store32(&b[fat + 20 + 4 * c], f.constraints[c].mask);
                }
            }
        }
    }
    return b;
}

// A table of entries {position, one attribute}, position unit 256 bytes,
// a recent ring of `ring`, partitioned in `parts` when given.
std::vector<std::uint8_t> Table(std::uint16_t key,
                                const std::vector<std::array<std::uint8_t, 2>>& entries,
                                std::uint16_t end, std::uint8_t ring = 0, std::uint8_t parts = 0) {
    std::vector<std::uint8_t> t(12, 0);
    LE_store16(&t[0], key);
    t[4] = std::uint8_t((parts ? 0x80 : 0) | 1);
    t[5] = std::uint8_t(entries.size());
    t[6] = ring;
    LE_store16(&t[8], end);
    LE_store16(&t[10], 0xFFFF);
    std::uint32_t mask = 0;
    for (const auto& e : entries) {
        // Three bytes an entry: two for the position, the first of them zero here, then the
        // attribute.
        t.insert(t.end(), {0, e[0], e[1]});
        // Collects the attribute values that occur, one bit each, so a value must be below 32.
        mask |= 1u << e[1];
    }
    Pad(&t);
    t.resize(t.size() + 4, 0);
    LE_store32(&t[t.size() - 4], mask);
    // The slice count is followed by one bit per entry, rounded up to whole bytes: six entries
    // take one.
    if (parts) {
        t.push_back(parts);
        t.resize(t.size() + (entries.size() + 7) / 8, 0);
    }
    if (ring) {
        t.push_back(0);
        // Starts filled with 255, which is no entry's index in tables this small.
        t.resize(t.size() + ring, 255);
    }
    return t;
}

std::vector<SpeechPlayRecord> gPlayed;
std::int32_t Record(const SpeechPlayRecord* r) {
    // Stores a copy, so tests can look at the records after the service has returned.
    gPlayed.push_back(*r);
    return 0;
}
std::uint32_t gNow = 1000;
std::uint32_t Now() {
    return gNow;
}
std::int32_t gTagAnswer = 0;
std::int32_t Evaluate(const std::int32_t*, std::int32_t, std::int32_t, std::int32_t) {
    return gTagAnswer;
}
std::int32_t gRefused = -1;
std::int32_t Filter(const std::int32_t* request) {
    // The low 16 bits are the line's key. They are never negative, so -1 refuses nothing.
    return (request[0] & 0xFFFF) == gRefused ? 0 : 1;
}

class SpeechPlay : public ::testing::Test {
protected:
    void SetUp() override {
        gPlayed.clear();
        gNow = 1000;
        gTagAnswer = 0;
        gRefused = -1;
        SPEECH_init(Record, 1, 4410);
        SPEECH_gethost()->time = Now;
        SPEECH_setrequestfilter(Filter);
        SPEECH_settablearray(8, array_);
    }
    void TearDown() override { SPEECH_shutdown(); }
    // A failed ASSERT in here or in Add ends only the helper; the test itself runs on.
    void Register(std::vector<LineSpec> lines) {
        bank_ = Bank(1, 2, lines);
        ASSERT_EQ(SPEECH_registerbank(bank_.data(), 0, bank_.size()), 1);
    }
    void Add(std::vector<std::uint8_t> table) {
        tables_.push_back(std::move(table));
        ASSERT_GE(SPEECH_addtable(tables_.back().data(), tables_.back().size()), 0);
    }
    // Bank 1 with index 2 matches what Register builds. The argument is a set of bits, one for
    // each attribute value it accepts.
    static std::int32_t Say(std::uint16_t line, std::int32_t arg = 0) {
        return SPEECH_requestv(SPEECH_makeid(1, 2, line), 1, &arg);
    }
    // The lines played by one service: {line, start} of each fragment.
    static std::vector<std::array<std::int32_t, 2>> Service() {
        gPlayed.clear();
        SPEECH_service(0);
        std::vector<std::array<std::int32_t, 2>> v;
        for (const SpeechPlayRecord& r : gPlayed)
            v.push_back({r.id & 0xFFFF, r.start});
        return v;
    }

    std::uint8_t* array_[8];
    std::vector<std::uint8_t> bank_;
    std::vector<std::vector<std::uint8_t>> tables_{};

public:
    // Room for as many tables as array_ has slots.
    SpeechPlay() { tables_.reserve(8); }
};

using Played = std::vector<std::array<std::int32_t, 2>>;

// One fragment from table 100 whose attribute must be in argument 1.
LineSpec Line(std::uint16_t key, std::uint16_t priority = 10) {
    LineSpec l;
    l.key = key;
    l.priority = priority;
    // Source 1 ties the entry's attribute to the first argument, so an argument of 1 << 2 asks for
    // an entry with attribute 2.
    l.variants = {VariantSpec{1, 0, 0, {FragSpec{100, {Constraint{1}}}}}};
    return l;
}

TEST_F(SpeechPlay, AnArgumentPicksTheRecordingAndItsBytes) {
    Register({Line(5)});
    Add(Table(100, {{{0, 0}}, {{2, 1}}, {{5, 2}}}, 6));
    ASSERT_EQ(Say(5, 1 << 1), 1);
    gPlayed.clear();
    EXPECT_EQ(SPEECH_service(0), 1);
    ASSERT_EQ(gPlayed.size(), 1u);
    EXPECT_EQ(gPlayed[0].start, 2 * 256);
    EXPECT_EQ(gPlayed[0].length, 3 * 256) << "up to the next entry";
    EXPECT_EQ(gPlayed[0].id, std::int32_t(SPEECH_makeid(1, 2, 5)));
    Say(5, 1 << 2);
    EXPECT_EQ(Service(), (Played{{5, 5 * 256}})) << "the last runs to the end position";
    EXPECT_EQ(Say(5, 1 << 7), 1);
    EXPECT_EQ(Service(), Played{}) << "no recording carries value 7";
    EXPECT_EQ(Service(), Played{}) << "and the request is gone";
    EXPECT_EQ(Say(6), 0) << "no such line";
    EXPECT_EQ(SPEECH_requestv(SPEECH_makeid(1, 3, 5), 0, nullptr), 0) << "no such bank";
}

TEST_F(SpeechPlay, TheNewestOfTheHighestPriorityIsPlayedAndOlderHeadsDropped) {
    LineSpec kept = Line(3, 10);
    kept.flags = 4;
    Register({Line(1, 10), Line(2, 10), kept, Line(4, 20)});
    Add(Table(100, {{{0, 0}}}, 1));
    const struct {
        std::vector<std::uint16_t> queued;
        Played first, second;
    } cases[] = {
        {{1, 2}, {{2, 0}}, {}},          // same tick: the later first, the earlier dropped
        {{3, 2}, {{2, 0}}, {{3, 0}}},    // unless it is kept
        {{4, 1, 2}, {{4, 0}}, {{2, 0}}}, // priority wins; newer heads stay queued
        {{1, 2, 4}, {{4, 0}}, {}},       // older heads are dropped
    };
    // The clock stands still within a case, so only the order of the calls makes one request
    // newer. The second service shows what the first left queued.
    for (const auto& c : cases) {
        SPEECH_flushall();
        for (std::uint16_t line : c.queued)
            ASSERT_EQ(Say(line, 1), 1);
        EXPECT_EQ(Service(), c.first) << c.queued.size() << " lines, first " << c.queued[0];
        EXPECT_EQ(Service(), c.second);
    }
}

TEST_F(SpeechPlay, ContinuationsExpiryFilterAndRepeatLimit) {
    LineSpec more = Line(8);
    more.flags = 32;
    LineSpec shortLived = Line(9);
    shortLived.maxAge = 50;
    LineSpec twice = Line(7);
    twice.repeat = 2;
    Register({Line(1), more, shortLived, twice});
    Add(Table(100, {{{0, 0}}, {{1, 1}}}, 2));
    EXPECT_EQ(Say(8, 1), 0) << "a continuation needs a current line";
    ASSERT_EQ(Say(1, 1), 1);
    ASSERT_EQ(Say(8, 2), 1);
    EXPECT_EQ(Service(), (Played{{1, 0}, {8, 256}})) << "chained in one line";
    Say(9, 1);
    // One tick past the line's limit of 50.
    gNow += 51;
    EXPECT_EQ(Service(), Played{}) << "too old";
    gRefused = 1;
    Say(1, 1);
    EXPECT_EQ(Service(), Played{}) << "filtered";
    for (int i = 0; i < 2; ++i) {
        Say(7, 1);
        EXPECT_EQ(Service(), (Played{{7, 0}}));
    }
    Say(7, 1);
    EXPECT_EQ(Service(), Played{}) << "not a third time in a row";
    gRefused = -1;
    Say(1, 1);
    EXPECT_EQ(Service(), (Played{{1, 0}}));
    Say(7, 1);
    EXPECT_EQ(Service(), (Played{{7, 0}})) << "another line came between";
}

TEST_F(SpeechPlay, SixteenSlotsOfHigherPriorityRefuseANewRequest) {
    Register({Line(1, 20), Line(2, 10), Line(3, 20)});
    Add(Table(100, {{{0, 0}}}, 1));
    for (int i = 0; i < 16; ++i) {
        // Gives each request its own tick. Nothing is serviced, so all 16 slots stay taken.
        ++gNow;
        ASSERT_EQ(Say(1, 1), 1);
    }
    EXPECT_EQ(Say(2, 1), 0) << "all of higher priority";
    EXPECT_EQ(Say(3, 1), 1) << "equal priority evicts the first";
}

TEST_F(SpeechPlay, TagsChooseTheVariantAndTheRecentRingAndSlicesSpreadTheChoices) {
    LineSpec tagged;
    tagged.key = 4;
    tagged.tags = {{{21, 1, 1}}};
    // Weight 0 variants are tried in order after the weighted ones.
    tagged.variants = {VariantSpec{0, 0x80, 0x80, {FragSpec{100, {Constraint{}}}}},
                       VariantSpec{0, 0x80, 0x00, {FragSpec{101, {Constraint{}}}}}};
    Register({tagged, Line(5)});
    SPEECH_settagcallbacks(Evaluate, nullptr);
    Add(Table(100, {{{0, 0}}}, 1));
    Add(Table(101, {{{3, 0}}}, 4));
    // Answer 1 matches the first variant and table 100; answer 0 matches the second, whose entry
    // in table 101 starts at 3 * 256 = 768.
    for (auto [answer, start] : {std::pair{1, 0}, {0, 3 * 256}}) {
        gTagAnswer = answer;
        Say(4, 1);
        EXPECT_EQ(Service(), (Played{{4, start}})) << "tag answer " << answer;
    }
    // Line 5 over a table of three entries, a recent ring of two: no entry
    // comes back within three plays.
    tables_.clear();
    // A fresh start lets bank 1 and table 100 be given new contents. The clock and table array are
    // set again after the init, as in SetUp.
    SPEECH_shutdown();
    SPEECH_init(Record, 1, 4410);
    SPEECH_gethost()->time = Now;
    SPEECH_settablearray(8, array_);
    Register({Line(5)});
    Add(Table(100, {{{0, 0}}, {{1, 0}}, {{2, 0}}}, 3, 2));
    std::vector<std::int32_t> starts;
    for (int i = 0; i < 9; ++i) {
        Say(5, 1);
        const Played p = Service();
        ASSERT_EQ(p.size(), 1u);
        starts.push_back(p[0][1] / 256);
    }
    // With two of three entries in the ring only one is left to pick, so each play must differ
    // from the two before it.
    for (std::size_t i = 3; i < starts.size(); ++i) {
        EXPECT_NE(starts[i], starts[i - 1]);
        EXPECT_NE(starts[i], starts[i - 2]);
    }
}

TEST_F(SpeechPlay, APartitionedEntryPlaysOncePerSlice) {
    SPEECH_setgameseed(4);
    Register({Line(5)});
    Add(Table(100, {{{0, 0}}, {{1, 0}}, {{2, 0}}, {{3, 0}}, {{4, 0}}, {{5, 0}}}, 6, 0, 3));
    std::vector<std::int32_t> starts;
    for (int i = 0; i < 3; ++i) {
        Say(5, 1);
        // Six entries in three slices make two each, so the third request adds nothing here.
        for (const auto& p : Service())
            starts.push_back(p[1] / 256);
    }
    // The order within the slice is left open; only which entries played is checked.
    std::sort(starts.begin(), starts.end());
    EXPECT_EQ(starts, (std::vector<std::int32_t>{2, 3})) << "slice 1 of 3, each once";
}

TEST_F(SpeechPlay, ARecordingPastWhatAnOffsetHoldsSaturates) {
    Register({Line(5)});
    std::vector<std::uint8_t> t = Table(100, {{{0, 0}}}, 0xFFFF);
    // 0xFFFF units of 65536 bytes are 4294901760, beyond the 2147483647 a signed 32-bit length can
    // hold.
    t[7] = 255; // units of 64 KiB: the end lies past 2 GiB
    Add(t);
    Say(5, 1);
    Service();
    ASSERT_EQ(gPlayed.size(), 1u);
    EXPECT_EQ(gPlayed[0].start, 0);
    EXPECT_EQ(gPlayed[0].length, INT32_MAX);
}

TEST_F(SpeechPlay, ABankWhoseOffsetsLeaveItIsRefused) {
    std::vector<std::uint8_t> bank = Bank(1, 2, {Line(5)});
    // The bank is 92 bytes with its fragment at 56 to 91, so the cut takes the fourth mask slot,
    // which this line doesn't even use.
    EXPECT_EQ(SPEECH_registerbank(bank.data(), 0, bank.size() - 4), 0) << "its fragment is cut";
    // 0xFFFF words put the line at byte 262140.
    LE_store16(&bank[24], 0xFFFF);
    EXPECT_EQ(SPEECH_registerbank(bank.data(), 0, bank.size()), 0) << "a line past the end";
    // A line that claims a presence word or follow-ups, in a bank that ends
    // after its variant table: refused without reading past the end.
    for (std::uint8_t flags : {8, 16}) {
        std::vector<std::uint8_t> whole = Bank(1, 2, {Line(5)});
        const std::size_t at = 4 * std::size_t(LE_load16(&whole[24]));
        whole[at + 7] = 0; // no tags or conditions
        whole[at + 10] |= flags;
        // Header and variant table, rounded up to a word: the line is at 28 and 12 + 2 pads to 16,
        // so the bank ends at 44.
        const std::size_t end = at + ((12 + 2 * std::size_t(whole[at + 6]) + 3) & ~std::size_t(3));
        // Copied into a vector of its own, so the rest of the whole bank does not lie behind the
        // cut.
        std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(end));
        EXPECT_EQ(SPEECH_registerbank(cut.data(), 0, cut.size()), 0) << int(flags);
    }
    // Variables that cover the line: registering would overwrite its header.
    std::vector<std::uint8_t> covered = Bank(1, 2, {Line(5)});
    covered[18] = 12;
    EXPECT_EQ(SPEECH_registerbank(covered.data(), 0, covered.size()), 0)
        << "a line in the variables";
}

} // namespace

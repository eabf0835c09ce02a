#include "cmn/ai/events/cues.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// A record of kind T whose every byte differs from its neighbours' and
// from the other kinds' records.
template <class T> T Patterned(std::uint8_t seed) {
    T record;
    auto* bytes = reinterpret_cast<std::uint8_t*>(&record);
    for (std::size_t i = 0; i < sizeof record; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed * 7 + i + 1);
    return record;
}

// A record without fields (a bare signal) has no bytes to compare.
template <class T> bool SameBytes(const T& a, const T& b) {
    return std::is_empty_v<T> || std::memcmp(&a, &b, sizeof a) == 0;
}

// Posts one record of every kind, twice over, then checks each kind's array
// holds exactly its two records, field for field, and the order across kinds.
template <std::size_t... I> void RoundTripAll(std::index_sequence<I...>) {
    CUE_Clear();
    (CUE_Post(Patterned<std::tuple_element_t<I, CueTypes>>(std::uint8_t(I))), ...);
    (CUE_Post(Patterned<std::tuple_element_t<I, CueTypes>>(std::uint8_t(I + 100))), ...);
    const TickCues& cues = CUE_Current();
    auto check = [&](auto tag, std::size_t kind) {
        using T = decltype(tag);
        const std::vector<T>& array = cues.Of<T>();
        ASSERT_EQ(array.size(), 2u) << "kind " << kind;
        EXPECT_TRUE(SameBytes(array[0], Patterned<T>(std::uint8_t(kind)))) << "kind " << kind;
        EXPECT_TRUE(SameBytes(array[1], Patterned<T>(std::uint8_t(kind + 100)))) << "kind " << kind;
        EXPECT_EQ(CueKind<T>, kind);
        const CueRef second = cues.Order()[CUE_KINDS + kind];
        ASSERT_NE(cues.At<T>(second), nullptr);
        EXPECT_EQ(cues.At<T>(second), &array[1]);
    };
    (check(std::tuple_element_t<I, CueTypes>{}, I), ...);
    ASSERT_EQ(cues.Order().size(), 2 * CUE_KINDS);
    for (std::size_t i = 0; i < cues.Order().size(); ++i) {
        EXPECT_EQ(cues.Order()[i].kind, i % CUE_KINDS);
        EXPECT_EQ(cues.Order()[i].index, i / CUE_KINDS);
    }
}

TEST(Cues, EveryKindsRecordRoundTripsItsFieldsInPostingOrder) {
    RoundTripAll(std::make_index_sequence<CUE_KINDS>{});
    CUE_Clear();
    EXPECT_TRUE(CUE_Current().Empty());
    EXPECT_TRUE(CUE_Current().Of<CueSound>().empty());
    EXPECT_TRUE(CUE_Current().Of<CueAudio>().empty());
}

TEST(Cues, AReferenceNamesOnlyItsOwnKind) {
    CUE_Clear();
    CUE_Post(CueShake{9});
    CUE_Post(CueFocus{1, -1});
    const TickCues& cues = CUE_Current();
    EXPECT_EQ(cues.At<CueFocus>(cues.Order()[0]), nullptr);
    ASSERT_NE(cues.At<CueFocus>(cues.Order()[1]), nullptr);
    EXPECT_EQ(cues.At<CueFocus>(cues.Order()[1])->side, -1);
    CUE_Clear();
}

// A watcher sees each cue as it is posted, with the tick's record in place.
TEST(Cues, TheWatcherSeesEachCueAsItIsPosted) {
    struct Seen final : CueWatcher {
        void Posted(const TickCues& cues, CueRef ref) override {
            if (const CueOverlay* c = cues.At<CueOverlay>(ref))
                events.push_back(c->event);
            else
                events.push_back(-1);
        }
        std::vector<std::int32_t> events;
    } seen;
    CUE_Clear();
    CUE_SetWatcher(&seen);
    CUE_Post(CueOverlay{31, 0, 0});
    CUE_Post(CueHideOverlays{});
    CUE_Post(CueOverlay{2, 0, 0});
    CUE_SetWatcher(nullptr);
    CUE_Post(CueOverlay{47, 0, 0}); // no longer watched
    EXPECT_EQ(seen.events, (std::vector<std::int32_t>{31, -1, 2}));
    CUE_Clear();
}

} // namespace

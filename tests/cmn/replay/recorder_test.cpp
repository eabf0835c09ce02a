/*
 * Checks how the provider manager names, limits and polls its providers, and what it keeps of
 * their records. The first two tests register Counter objects directly; the last lets the match's
 * own start-up do it. The manager is a single shared object, so the direct tests clear it before
 * relying on indices or counts.
 */
#include "cmn/ai/match/ctrlassign.h"
#include "cmn/replay/recorder.h"
#include "cmn/replay/replay.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A provider that records its tick count, and what it was asked.
class Counter final : public DataProvider {
public:
    // Writes at most one byte but returns size as it is set, so a test can make a provider claim
    // more than it wrote.
    std::int32_t Record(std::uint8_t* out, std::int32_t capacity) override {
        ++asked;
        if (capacity < 1)
            return 0;
        out[0] = static_cast<std::uint8_t>(asked);
        return size;
    }
    void Playback(const std::uint8_t*, std::int32_t) override {}
    int asked = 0;
    std::int32_t size = 1;
};

class Recorder : public ::testing::Test {
protected:
    void TearDown() override { CReplay::Shutdown(); }
};

TEST_F(Recorder, ProvidersAreNamedInSevenCharactersAndAtMostTwenty) {
    DataProviderManager& m = DataProviderManager::Get();
    m.Clear();
    Counter counters[21];
    EXPECT_EQ(m.AddProvider(&counters[0], "Userassignment"), 0);
    EXPECT_STREQ(m.Name(0), "Userass");
    // Names need not be unique: nineteen more providers called Clock fill indices 1 to 19.
    for (int i = 1; i < 20; ++i)
        EXPECT_EQ(m.AddProvider(&counters[i], "Clock"), i);
    EXPECT_EQ(m.AddProvider(&counters[20], "Clock"), -1); // all 20 in use
    EXPECT_EQ(m.AddProvider(nullptr, "None"), -1);
    EXPECT_EQ(m.Count(), 20);
    // An index past the last provider gives an empty string, not a null pointer.
    EXPECT_STREQ(m.Name(20), "");
}

TEST_F(Recorder, EachRecordedTickAsksEveryProviderOnceAndKeepsItsRecord) {
    DataProviderManager& m = DataProviderManager::Get();
    m.Clear();
    Counter a, b;
    b.size = DataProviderManager::kRecordCapacity + 9; // claims more than it had room for
    m.AddProvider(&a, "A");
    m.AddProvider(&b, "B");
    EXPECT_TRUE(m.Last(0).empty());
    REPLAY_RecordTick();
    REPLAY_RecordTick();
    EXPECT_EQ(a.asked, 2);
    EXPECT_EQ(b.asked, 2);
    EXPECT_EQ(m.Ticks(), 2);
    // Only the latest record is kept: the second tick's byte 2 has replaced the first tick's 1.
    EXPECT_EQ(m.Last(0), std::vector<std::uint8_t>{2});
    EXPECT_EQ(m.Last(1).size(), std::size_t(DataProviderManager::kRecordCapacity));
    EXPECT_TRUE(m.Last(2).empty());
}

// The match's replay start registers the assignment's indicators, which the
// recorder reads from the simulation's records.
TEST_F(Recorder, TheMatchRecordsTheAssignmentsIndicators) {
    REPLAY_InitForMatch();
    DataProviderManager& m = DataProviderManager::Get();
    ASSERT_EQ(m.Count(), 1);
    EXPECT_STREQ(m.Name(0), "Userass");
    REPLAY_RecordTick();
    std::uint8_t list[1 + 4 * 40];
    // Asked directly with no tick in between, so the indicators are still those the recorder saw.
    const std::int32_t size = CTRLASSIGN_RecordIndicators(list, sizeof list);
    EXPECT_EQ(m.Last(0), std::vector<std::uint8_t>(list, list + size));
}

} // namespace

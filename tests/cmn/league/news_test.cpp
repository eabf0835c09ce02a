/*
 * Tests the in-memory news list and its stored table. Items go in through AddItem, a filter picks
 * which of them GetItem can reach by index, and Save and Load carry the list through the database.
 * Adding an item does not refresh the filter, so a test calls SetFilter or Load before it reads.
 */
#include "cmn/league/leagueerror.h"
#include "cmn/league/leaguenews.h"

#include "support/league_testdb.h"

#include <gtest/gtest.h>

namespace {

CLeagueNewsItem Item(int n, std::uint8_t type = 1, std::uint16_t date = 100) {
    CLeagueNewsItem it{};
    it.params[0] = std::int16_t(n);
    it.params[1] = std::int16_t(-n);
    it.params[13] = std::int16_t(1000 + n);
    it.type = type;
    it.date = date;
    return it;
}

class News : public LeagueTestDb {
protected:
    void SetUp() override {
        LeagueTestDb::SetUp();
        Start();
    }
    // The index counts filtered items. A failed read leaves the zeroed item, so the result is then
    // 0.
    static std::int16_t First(const CLeagueNews& news, int i) {
        CLeagueNewsItem it{};
        EXPECT_TRUE(news.GetItem(i, &it)) << i;
        return it.params[0];
    }
};

} // namespace

TEST_F(News, TheSixtyFifthItemDropsTheOldest) {
    CLeagueNews news;
    // Items 0 to 64 go into a list of 64, so 0 is dropped, 1 moves to the front and 64 is last.
    for (int i = 0; i < 65; ++i)
        news.AddItem(Item(i));
    EXPECT_EQ(news.Count(), 64);
    EXPECT_EQ(news.FilteredCount(), 0) << "adding leaves the filter";
    news.SetFilter(LNEWS_ALL, 0, 0, 0, 0);
    EXPECT_EQ(First(news, 0), 1);
    EXPECT_EQ(First(news, 63), 64);
    CLeagueNewsItem it{};
    EXPECT_FALSE(news.GetItem(64, &it));
    EXPECT_FALSE(news.GetItem(-1, &it));
}

TEST_F(News, FiltersKeepStoredOrder) {
    CLeagueNews news;
    news.AddItem(Item(1, 2, 10));
    news.AddItem(Item(2, 3, 11));
    news.AddItem(Item(3, 2, 11));
    news.AddItem(Item(-7, 4, 12)); // parameter 2 is 7
    news.SetFilter(LNEWS_TYPE, 0, 2, 0, 0);
    ASSERT_EQ(news.FilteredCount(), 2);
    EXPECT_EQ(First(news, 0), 1);
    EXPECT_EQ(First(news, 1), 3);
    news.SetFilter(LNEWS_DATE, 11, 0, 0, 0);
    ASSERT_EQ(news.FilteredCount(), 2);
    EXPECT_EQ(First(news, 0), 2);
    // Item(2) matches by params[0] and Item(-7) by params[1], which holds 7.
    news.SetFilter(LNEWS_PARAMS, 0, 0, 2, 7);
    ASSERT_EQ(news.FilteredCount(), 2) << "parameter 1 is 2, or parameter 2 is 7";
    EXPECT_EQ(First(news, 1), -7);
    news.SetFilter(LNEWS_TYPE, 0, 9, 0, 0);
    EXPECT_EQ(news.FilteredCount(), 0);
    // The filter before this one matched nothing, so a count of 2 would show mode 7 being taken as
    // a type filter.
    news.SetFilter(7, 0, 2, 0, 0);
    EXPECT_EQ(news.FilteredCount(), 0) << "an unknown mode changes nothing";

    news.SetFilter(LNEWS_TYPE, 0, 2, 0, 0);
    news.RemoveItem(0);
    EXPECT_EQ(news.Count(), 3);
    EXPECT_EQ(news.FilteredCount(), 3) << "back to every item";
    EXPECT_EQ(First(news, 0), 2);
    news.RemoveItem(3);
    EXPECT_EQ(news.Count(), 3) << "no item 3";

    CLeagueNews one;
    one.AddItem(Item(5));
    one.SetFilter(LNEWS_ALL, 0, 0, 0, 0);
    one.RemoveItem(0);
    EXPECT_EQ(one.Count(), 0);
    EXPECT_EQ(one.FilteredCount(), 0);
}

TEST_F(News, SavingReplacesTheStoredRowsWithTheItemsInMemory) {
    {
        CLeagueNews news;
        // 70 items leave 6 to 69 in memory, so the last one loaded is 69 with date 40069. The two
        // removals below leave 8 first and 62 rows, which shows that Save clears the older rows.
        for (int i = 0; i < 70; ++i)
            news.AddItem(Item(i, std::uint8_t(i), std::uint16_t(40000 + i)));
        ASSERT_TRUE(news.Save()) << LEAGUE_LastError();
    }
    EXPECT_EQ(Rows("LNWS"), 64);
    CLeagueNews loaded;
    ASSERT_TRUE(loaded.Load());
    ASSERT_EQ(loaded.Count(), 64);
    ASSERT_EQ(loaded.FilteredCount(), 64);
    CLeagueNewsItem it{};
    ASSERT_TRUE(loaded.GetItem(63, &it));
    EXPECT_EQ(it.params[0], 69);
    EXPECT_EQ(it.params[1], -69);
    EXPECT_EQ(it.params[13], 1069);
    EXPECT_EQ(it.type, 69);
    EXPECT_EQ(it.date, 40069) << "a day number above 32767";

    loaded.RemoveItem(0);
    loaded.RemoveItem(0);
    ASSERT_TRUE(loaded.Save());
    EXPECT_EQ(Rows("LNWS"), 62);
    CLeagueNews again;
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.Count(), 62);
    EXPECT_EQ(First(again, 0), 8);
}

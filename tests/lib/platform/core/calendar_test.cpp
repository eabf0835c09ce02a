/*
 * Checks the conversion between 16-bit day numbers and dates whose month and day both count from
 * 0. Single cases pin the clamping, the odd start of the range and the leap years; a final sweep
 * converts each day up to 65013 both ways and compares it with the chrono calendar.
 */
#include "lib/platform/core/calendar.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(Calendar, FromYmdClampsAndConverts) {
    // Day 0 is 2 January 1900, so 1 January is -1, which wraps to 65535. The year 1900 counts as a
    // leap year: 1 March is 59, and 1 January 1901 is 366 - 1 = 365.
    struct {
        int y, m, d, n;
    } cases[] = {
        {2004, 0, 0, 37985},
        {2077, 11, 31, 65013},
        {2077, 11, 30, 65013},
        {1900, 0, 0, 65535},
        {1900, 2, 0, 59},
        {1901, 0, 0, 365},
        {2003, 1, 28, DATE_fromymd(nullptr, 2003, 1, 27)}, // 29 February in 2003: 28 February
        {2004, 1, 28, 37985 + 31 + 28},                    // 29 February 2004 exists
        {2004, 14, 40, DATE_fromymd(nullptr, 2004, 11, 30)},
        {2004, -3, 0, 37985},
    };
    for (const auto& c : cases) {
        // No case expects 1, so a function that returned the number without storing it would fail.
        std::uint16_t out = 1;
        EXPECT_EQ(DATE_fromymd(&out, c.y, c.m, c.d), c.n) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(out, c.n);
    }
    // Years clamp to 1900..2077.
    EXPECT_EQ(DATE_fromymd(nullptr, 2100, 5, 5), DATE_fromymd(nullptr, 2077, 5, 5));
    EXPECT_EQ(DATE_fromymd(nullptr, 1850, 5, 5), DATE_fromymd(nullptr, 1900, 5, 5));
}

TEST(Calendar, ToYmdCases) {
    int y, m, d, doy;
    DATE_toymd(0, &y, &m, &d, &doy);
    EXPECT_EQ(y, 1900);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(d, 1);
    EXPECT_EQ(doy, 1);
    DATE_toymd(365, &y, &m, &d, &doy);
    EXPECT_EQ(y, 1901);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(doy, 0);
    DATE_toymd(65013, &y, &m, &d, nullptr);
    EXPECT_EQ(y, 2077);
    EXPECT_EQ(m, 11);
    EXPECT_EQ(d, 30);
    DATE_toymd(37985, nullptr, nullptr, nullptr, nullptr); // every output may be absent
    EXPECT_EQ(DATE_weekday(37985), 4);                     // Thursday
    EXPECT_EQ(DATE_weekday(0), 1);
    EXPECT_EQ(DATE_dayofyear(37985 + 59), 59);
    EXPECT_EQ(DATE_yeardays(37985), 366);
    EXPECT_EQ(DATE_yeardays(37985 + 366), 365);
    // 31 days after 1 January 2004 is 1 February, in a leap year; 366 days later it is 1 February
    // 2005.
    EXPECT_EQ(DATE_monthdays(37985 + 31), 29);
    EXPECT_EQ(DATE_monthdays(37985 + 366 + 31), 28);
    EXPECT_EQ(DATE_monthdays(37985 + 100), 30); // 10 April
}

// Every valid day number survives the round trip, agrees with the proleptic
// Gregorian calendar from 1 March 1900 on, and steps one day at a time.
TEST(Calendar, WholeRangeRoundTripsAndMatchesTheRealCalendar) {
    using namespace std::chrono;
    const sys_days origin = sys_days{year{1900} / January / 1};
    int prevDoy = 0; // day 0 is the second day of 1900
    for (int n = 0; n <= 65013; ++n) {
        int y, m, d, doy;
        DATE_toymd(static_cast<std::uint16_t>(n), &y, &m, &d, &doy);
        ASSERT_EQ(DATE_fromymd(nullptr, y, m, d), n) << n;
        ASSERT_TRUE(doy == prevDoy + 1 || doy == 0) << n;
        prevDoy = doy;
        // Before 1 March the numbers include a 29 February 1900 that the real calendar lacks, so
        // they disagree by a day. From 59 on, 1 January plus n days is the same date in both.
        if (n >= 59) {
            const year_month_day real{origin + days{n}};
            ASSERT_EQ(int(real.year()), y) << n;
            ASSERT_EQ(unsigned(real.month()), unsigned(m + 1)) << n;
            ASSERT_EQ(unsigned(real.day()), unsigned(d + 1)) << n;
            ASSERT_EQ(weekday{origin + days{n}}.c_encoding(), unsigned(DATE_weekday(n))) << n;
        }
    }
}

} // namespace

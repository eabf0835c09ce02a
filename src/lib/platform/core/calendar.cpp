/*
 * Converts between calendar dates and day numbers with whole-year arithmetic and a table of month
 * lengths. DATE_toymd does the unpacking for the day-of-year, year-length and month-length
 * queries, while the weekday comes straight from the number. No state is kept.
 */
#include "lib/platform/core/calendar.h"

namespace {

constexpr int kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                   {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

int leapOf(int yearsSince1900) {
    return yearsSince1900 % 4 == 0 ? 1 : 0;
}

} // namespace

std::uint16_t DATE_fromymd(std::uint16_t* out, int year, int month, int day) {
    if (year < 1900) {
        year = 1900;
    } else if (year > 2077) {
        year = 2077;
    }
    if (month > 11) {
        month = 11;
    } else if (month < 0) {
        month = 0; // the month indexes the length table
    }
    const int y = year - 1900;
    const int leap = leapOf(y);
    if (day > kMonthDays[leap][month] - 1) {
        day = kMonthDays[leap][month] - 1;
    }
    // In a leap year y / 4 already counts the current leap day, which the month table adds again
    // from March on, so leap takes it out: 2004 gives 37960 + 26 - 1 = 37985.
    int n = y * 365 + y / 4 - leap + day;
    for (int m = 0; m < month; ++m) {
        n += kMonthDays[leap][m];
    }
    const auto result = static_cast<std::uint16_t>(n);
    if (out) {
        *out = result;
    }
    return result;
}

void DATE_toymd(std::uint16_t n, int* year, int* month, int* day, int* dayofyear) {
    // The estimate falls a year short on 1 January of a leap year: 37985 gives 103 and d = 365,
    // which the correction below turns into 104 and day 0.
    int y = 4 * n / 1461;
    int leap = leapOf(y);
    int d = n - 365 * y - y / 4 + leap;
    if (d >= 365 + leap) {
        d -= 365 + leap;
        ++y;
        leap = leapOf(y);
    }
    if (dayofyear) {
        *dayofyear = d;
    }
    if (year) {
        *year = 1900 + y;
    }
    int m = 0;
    while (m < 12 && d >= kMonthDays[leap][m]) {
        d -= kMonthDays[leap][m];
        ++m;
    }
    if (month) {
        *month = m;
    }
    if (day) {
        *day = d;
    }
}

int DATE_dayofyear(std::uint16_t n) {
    int d;
    DATE_toymd(n, nullptr, nullptr, nullptr, &d);
    return d;
}

int DATE_yeardays(std::uint16_t n) {
    int year;
    DATE_toymd(n, &year, nullptr, nullptr, nullptr);
    return 365 + leapOf(year - 1900);
}

int DATE_monthdays(std::uint16_t n) {
    int year, month;
    DATE_toymd(n, &year, &month, nullptr, nullptr);
    return kMonthDays[leapOf(year - 1900)][month];
}

int DATE_weekday(std::uint16_t n) {
    // Day 0 counts as a Monday: 37985 % 7 is 3, so 1 January 2004 gives 4, a Thursday.
    return (n % 7 + 1) % 7;
}

// The league calendar: a date is an unsigned 16-bit day number, the days since
// 1 January 1900 for every date from 1 March 1900 to 31 December 2077 (65013);
// 1 January 2004 is 37985. Every year divisible by four counts as a leap year,
// 1900 included, so January and February 1900 lie one day early (1 January
// 1900 is 65535). Months run 0..11 and days of the month from 0.
#pragma once

#include <cstdint>

// Clamps the year to 1900..2077, the month to 0..11 and the day to the
// month's last; stores the day number in *out when out is given.
std::uint16_t DATE_fromymd(std::uint16_t* out, int year, int month, int day);
// Any output may be null.
void DATE_toymd(std::uint16_t n, int* year, int* month, int* day, int* dayofyear);
int DATE_dayofyear(std::uint16_t n); // 0..365
int DATE_yeardays(std::uint16_t n);  // 365, or 366 when the year is divisible by four
int DATE_monthdays(std::uint16_t n); // 28..31
int DATE_weekday(std::uint16_t n);   // 0 Sunday .. 6 Saturday

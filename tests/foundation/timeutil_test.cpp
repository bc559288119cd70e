/*
 * Tests the minute-stamp calendar helpers: converting day numbers counted from 1970-01-01 to civil
 * dates and back, splitting stamps into day, minute and weekday with floor rounding for negative
 * values, and text for times, dates, durations and log headers under both clock forms. It also
 * covers strict parsing of stamps and typed times, finding when daylight time starts from zone
 * rules, and reading the local clock. ScopedClockForm and the test_support scoped overrides change
 * shared settings for one scope, and later checks expect the twelve-hour form and the real
 * platform values again once that scope ends.
 */
#include "foundation/timeutil.h"

#include <gtest/gtest.h>

#include "test_support/scoped_overrides.h"

namespace tavelin::timeutil {
namespace {

// Sets the 24-hour mirror for one test and puts the start value back.
class ScopedClockForm {
public:
    explicit ScopedClockForm(bool twenty_four) { set_24_hour(twenty_four); }
    // Always goes back to the twelve-hour form, whatever was set before, because every test starts
    // from twelve-hour.
    ~ScopedClockForm() { set_24_hour(false); }
    // Copies are deleted so each set is matched by exactly one reset.
    ScopedClockForm(const ScopedClockForm&) = delete;
    ScopedClockForm& operator=(const ScopedClockForm&) = delete;
};

// Builds a stamp as days times 1440 plus minutes into the day, with no range checks: at(1970, 1,
// 2, 0, 5) is 1 * 1440 + 5 = 1445. Unlike make_stamp, it accepts any parts.
MinuteStamp at(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute) {
    return days_from_civil(year, month, day) * 1440 + hour * 60 + minute;
}

TEST(Timeutil, CivilDatesAgreeWithKnownDays) {
    struct Case {
        int64_t day;
        CivilDate date;
    };
    // Anchors include the epoch and the day before it, a leap day in a year divisible by 400 and
    // the day after it, year 0 with its own leap day, 9999-12-31, and 2100-01-01 in a century year
    // with no leap day.
    const Case cases[] = {
        {0, {1970, 1, 1}},      {-1, {1969, 12, 31}},  {59, {1970, 3, 1}},
        {11016, {2000, 2, 29}}, {11017, {2000, 3, 1}}, {19787, {2024, 3, 5}},
        {-719162, {1, 1, 1}},   {-719468, {0, 3, 1}},  {2932896, {9999, 12, 31}},
        {-719469, {0, 2, 29}},  {47482, {2100, 1, 1}},
    };
    // Each anchor is checked in both directions, so the two converters must be exact inverses at
    // these points.
    for (const Case& c : cases) {
        EXPECT_EQ(civil_from_days(c.day), c.date) << c.day;
        EXPECT_EQ(days_from_civil(c.date.year, c.date.month, c.date.day), c.day) << c.day;
    }
}

TEST(Timeutil, EveryDayFollowsTheDayBefore) {
    // Walks years 0 to 10000 day by day, so every month length and leap rule is met.
    CivilDate previous = civil_from_days(-719529);
    // The end bound 2933000 is 104 days past 2932896 (9999-12-31), so the walk also crosses into
    // year 10000.
    for (int64_t day = -719528; day <= 2933000; ++day) {
        CivilDate date = civil_from_days(day);
        bool next_day = date.year == previous.year && date.month == previous.month &&
                        date.day == previous.day + 1;
        // A valid step is the next day in the same month, or the 1st after the last day of the
        // previous month by days_in_month, either within the year or from December into January.
        bool next_month =
            date.day == 1 && previous.day == days_in_month(previous.year, previous.month) &&
            ((date.year == previous.year && date.month == previous.month + 1) ||
             (date.year == previous.year + 1 && date.month == 1 && previous.month == 12));
        // ASSERT stops at the first bad day, so a broken rule cannot flood the output across
        // millions of iterations.
        ASSERT_TRUE(next_day || next_month) << day;
        ASSERT_EQ(days_from_civil(date.year, date.month, date.day), day);
        previous = date;
    }
}

// Division rounds toward minus infinity. Stamp -1 is minute 1439 of day -1, -1440 is still day -1,
// and -1441 falls into day -2.
TEST(Timeutil, DaysAndMinutesOfNegativeStamps) {
    EXPECT_EQ(day_of(0), 0);
    EXPECT_EQ(day_of(-1), -1);
    EXPECT_EQ(minute_of_day(-1), 1439);
    EXPECT_EQ(day_of(-1440), -1);
    EXPECT_EQ(day_of(-1441), -2);
    // weekday_of takes a day number and returns 0 for Sunday through 6 for Saturday. Day -5 gives
    // 6, so negative days still land in 0..6.
    EXPECT_EQ(weekday_of(0), 4);   // Thursday
    EXPECT_EQ(weekday_of(-1), 3);  // Wednesday
    EXPECT_EQ(weekday_of(-4), 0);  // Sunday
    EXPECT_EQ(weekday_of(-5), 6);
}

TEST(Timeutil, OrdinalDays) {
    struct Case {
        int64_t day;
        const char* text;
    };
    const Case cases[] = {
        {1, "1st"},   {2, "2nd"},     {3, "3rd"},     {4, "4th"},     {11, "11th"}, {12, "12th"},
        {13, "13th"}, {21, "21st"},   {22, "22nd"},   {23, "23rd"},   {24, "24th"}, {30, "30th"},
        {31, "31st"}, {101, "101st"}, {111, "111th"}, {112, "112th"}, {0, "0th"}};
    for (const Case& c : cases) EXPECT_EQ(ordinal_day(c.day), c.text);
}

TEST(Timeutil, TimeOfDayOnBothClocks) {
    struct Case {
        MinuteStamp stamp;
        const char* twelve;
        const char* twenty_four;
    };
    // Midnight reads 12 AM and noon 12 PM on the twelve-hour clock, with no leading zero. The
    // 24-hour form pads the hour to two digits. Stamps outside one day use only their minute of
    // the day: 1440 is midnight, and -720 becomes minute 720, 12:00 PM.
    const Case cases[] = {
        {0, "12:00 AM", "00:00"},     {1, "12:01 AM", "00:01"},   {59, "12:59 AM", "00:59"},
        {60, "1:00 AM", "01:00"},     {425, "7:05 AM", "07:05"},  {719, "11:59 AM", "11:59"},
        {720, "12:00 PM", "12:00"},   {750, "12:30 PM", "12:30"}, {779, "12:59 PM", "12:59"},
        {780, "1:00 PM", "13:00"},    {1145, "7:05 PM", "19:05"}, {1439, "11:59 PM", "23:59"},
        {1440, "12:00 AM", "00:00"},  {-1, "11:59 PM", "23:59"},  {-720, "12:00 PM", "12:00"},
        {-1439, "12:01 AM", "00:01"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_time(c.stamp), c.twelve) << c.stamp;
        // Declared inside the loop body, so it is destroyed at the end of each pass and the next
        // twelve-hour check sees the default again.
        ScopedClockForm clock(true);
        EXPECT_EQ(format_time(c.stamp), c.twenty_four) << c.stamp;
    }
}

TEST(Timeutil, DateTexts) {
    // format_date takes a day number and names the weekday. format_date_time takes a minute stamp
    // and leaves the weekday out.
    EXPECT_EQ(format_date(0), "Thursday, January 1st, 1970");
    EXPECT_EQ(format_date(-1), "Wednesday, December 31st, 1969");
    EXPECT_EQ(format_date(19787), "Tuesday, March 5th, 2024");
    EXPECT_EQ(format_date(days_from_civil(2024, 2, 29)), "Thursday, February 29th, 2024");
    EXPECT_EQ(format_date(days_from_civil(2026, 11, 22)), "Sunday, November 22nd, 2026");
    EXPECT_EQ(format_date(days_from_civil(2023, 9, 23)), "Saturday, September 23rd, 2023");

    EXPECT_EQ(format_date_time(0), "January 1st, 1970 at 12:00 AM");
    EXPECT_EQ(format_date_time(-1), "December 31st, 1969 at 11:59 PM");
    EXPECT_EQ(format_date_time(at(2024, 3, 5, 19, 5)), "March 5th, 2024 at 7:05 PM");
    // date_time_text is only checked under the twelve-hour form here, where it gives the same text
    // as format_date_time.
    EXPECT_EQ(date_time_text(at(2024, 3, 5, 19, 5)), "March 5th, 2024 at 7:05 PM");
    EXPECT_EQ(format_weekday_date_time(at(2024, 3, 5, 19, 5)),
              "Tuesday, March 5th, 2024 at 7:05 PM");
    EXPECT_EQ(format_time_on_date(19787, 19, 5), "7:05 PM on Tuesday, March 5th, 2024");
    EXPECT_EQ(format_time_on_date(19787, 24, 30), "12:30 AM on Tuesday, March 5th, 2024")
        << "the time wraps but the date is the one given";

    // Stays in force until the end of the test, so each check below uses 24-hour text.
    ScopedClockForm clock(true);
    EXPECT_EQ(format_date_time(0), "January 1st, 1970 at 00:00");
    EXPECT_EQ(format_date_time(at(2024, 3, 5, 19, 5)), "March 5th, 2024 at 19:05");
    EXPECT_EQ(format_weekday_date_time(at(2024, 12, 31, 23, 59)),
              "Tuesday, December 31st, 2024 at 23:59");
    EXPECT_EQ(format_time_on_date(19787, 7, 5), "07:05 on Tuesday, March 5th, 2024");
}

TEST(Timeutil, LogHeaderIsAlwaysTwelveHour) {
    struct Case {
        // The inputs are a day number, an hour and a minute, and day_first swaps the order to
        // day/month. Month and day have no leading zeros.
        int64_t hour, minute;
        bool day_first;
        const char* text;
    };
    const Case cases[] = {
        {19, 5, false, "7:05 PM 3/5/2024"},  {19, 5, true, "7:05 PM 5/3/2024"},
        {0, 0, false, "12:00 AM 3/5/2024"},  {12, 0, false, "12:00 PM 3/5/2024"},
        {11, 59, true, "11:59 AM 5/3/2024"},
    };
    // The whole table runs under both clock forms and must give the same text each time, so the
    // header ignores the 24-hour setting.
    for (bool twenty_four : {false, true}) {
        ScopedClockForm clock(twenty_four);
        for (const Case& c : cases) {
            EXPECT_EQ(format_log_header(19787, c.hour, c.minute, c.day_first), c.text);
        }
    }
    // Runs after the loop scope ends, so the twelve-hour default is back. December shows as two
    // digits.
    EXPECT_EQ(format_log_header(days_from_civil(2025, 12, 25), 8, 0, false), "8:00 AM 12/25/2025");
}

TEST(Timeutil, StampTextBothWays) {
    struct Case {
        MinuteStamp stamp;
        const char* text;
    };
    // The text is always zero-padded to "YYYY-MM-DD HH:MM", from year 1 through 9999, and
    // parse_stamp reads each text back to the same stamp.
    const Case cases[] = {
        {0, "1970-01-01 00:00"},
        {-1, "1969-12-31 23:59"},
        {at(2024, 3, 5, 19, 5), "2024-03-05 19:05"},
        {at(1, 1, 1, 0, 0), "0001-01-01 00:00"},
        {at(9999, 12, 31, 23, 59), "9999-12-31 23:59"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stamp_text(c.stamp), c.text);
        EXPECT_EQ(parse_stamp(c.text), c.stamp) << c.text;
    }
}

TEST(Timeutil, ParseStampAcceptsAndRefuses) {
    struct Case {
        const char* text;
        std::optional<MinuteStamp> stamp;
    };
    // Parsing accepts surrounding white space of any Unicode kind, unpadded fields and leading
    // plus signs. It refuses impossible dates (2100 is not a leap year), hours past 23 and minutes
    // past 59, any other separator, a second space, extra or missing fields, seconds, AM/PM, years
    // 0 and 10000, minus signs, and years too long for a 64-bit integer.
    const Case cases[] = {
        {"2024-02-29 10:00", at(2024, 2, 29, 10, 0)},
        {"2000-02-29 00:00", at(2000, 2, 29, 0, 0)},
        {"  2024-03-05 07:05 \t", at(2024, 3, 5, 7, 5)},
        {"\xC2\xA0"
         "2024-03-05 07:05\xE3\x80\x80",
         at(2024, 3, 5, 7, 5)},
        {"2024-3-5 7:5", at(2024, 3, 5, 7, 5)},
        {"+2024-+03-05 +07:05", at(2024, 3, 5, 7, 5)},
        {"2024-12-31 23:59", at(2024, 12, 31, 23, 59)},
        {"2023-02-29 10:00", std::nullopt},
        {"2100-02-29 10:00", std::nullopt},
        {"2024-04-31 10:00", std::nullopt},
        {"2024-13-01 10:00", std::nullopt},
        {"2024-00-01 10:00", std::nullopt},
        {"2024-03-00 10:00", std::nullopt},
        {"2024-03-05 24:00", std::nullopt},
        {"2024-03-05 07:60", std::nullopt},
        {"2024-03-05 -1:00", std::nullopt},
        {"2024-03-05 07:-1", std::nullopt},
        {"2024-03-05  07:05", std::nullopt},
        {"2024-03-05T07:05", std::nullopt},
        {"2024-03-05 07:05:30", std::nullopt},
        {"2024-03-05 07:05 PM", std::nullopt},
        {"2024-03-05", std::nullopt},
        {"2024-03 07:05", std::nullopt},
        {"2024-03-05-01 07:05", std::nullopt},
        {"2024-03-05 07", std::nullopt},
        {"2024--03-05 07:05", std::nullopt},
        {"2024-03-05 0a:05", std::nullopt},
        {"2024/03/05 07:05", std::nullopt},
        {"", std::nullopt},
        {"0000-01-01 00:00", std::nullopt},
        {"10000-01-01 00:00", std::nullopt},
        {"-2024-03-05 07:05", std::nullopt},
        {"9223372036854775807-01-01 00:00", std::nullopt},
        {"99999999999999999999-01-01 00:00", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_stamp(c.text), c.stamp) << '"' << c.text << '"';
}

TEST(Timeutil, MakeStampChecksEveryPart) {
    // make_stamp checks the same ranges as parse_stamp: years 1 to 9999, a real day of the month,
    // hour and minute. Passing INT64_MAX for three parts still gives nullopt.
    EXPECT_EQ(make_stamp(2024, 3, 5, 19, 5), at(2024, 3, 5, 19, 5));
    EXPECT_EQ(make_stamp(0, 1, 1, 0, 0), std::nullopt);
    EXPECT_EQ(make_stamp(10000, 1, 1, 0, 0), std::nullopt);
    EXPECT_EQ(make_stamp(2024, 2, 30, 0, 0), std::nullopt);
    EXPECT_EQ(make_stamp(2024, 1, 1, 23, 60), std::nullopt);
    EXPECT_EQ(make_stamp(INT64_MAX, INT64_MAX, INT64_MAX, 0, 0), std::nullopt);
}

TEST(Timeutil, TypedTimes) {
    struct Case {
        const char* typed;
        int64_t hour, minute;
    };
    // Accepted forms include AM/PM in any case, with or without dots and a space, a plain 24-hour
    // time, and spaces around the colon. Twelve with AM becomes hour 0 and twelve with PM becomes
    // hour 12.
    const Case accepted[] = {
        {"7:52 PM", 19, 52}, {"7:52 p.m.", 19, 52}, {"7:52pm", 19, 52},   {"7:52 P.M", 19, 52},
        {"12:15 am", 0, 15}, {"12:15 pm", 12, 15},  {"19:52", 19, 52},    {"0:00", 0, 0},
        {"  07:05  ", 7, 5}, {"7 : 05", 7, 5},      {"11:59 AM", 11, 59}, {"23:59", 23, 59},
        {"12:00 AM", 0, 0},  {"1:00 am", 1, 0},
    };
    for (const Case& c : accepted) {
        TypedTimeResult result = parse_typed_time(c.typed);
        // ASSERT, not EXPECT, because the next line dereferences the optional.
        ASSERT_TRUE(result.time.has_value()) << c.typed << ": " << result.message;
        EXPECT_EQ(*result.time, (TypedTime{c.hour, c.minute})) << c.typed;
    }

    // Refused forms include a twelve-hour suffix on hour 13 or 0, a minute without two digits, a
    // missing hour, minute or colon, seconds, an unknown suffix, a bare suffix, and separators
    // other than a colon.
    const char* refused[] = {"13:00 pm", "0:30 am", "7:5",   "7",    "7 pm", "24:00", "7:60",
                             "7:052",    "7:-5",    ":05",   "7:",   "am",   "pm",    "7:05 xm",
                             "seven",    "7:05:30", "-1:00", "7.05", "7h05"};
    for (const char* typed : refused) {
        TypedTimeResult result = parse_typed_time(typed);
        EXPECT_FALSE(result.time.has_value()) << typed;
        // Every refusal carries the exact text that not_a_time_message builds from the same input.
        EXPECT_EQ(result.message, not_a_time_message(typed)) << typed;
    }
    EXPECT_EQ(parse_typed_time("  13:00 P.M. ").message,
              "\"13:00 P.M.\" is not a time I understand. Write it like 7:52 PM or 19:52")
        << "the message quotes the text as typed, only trimmed";

    // Text made only of spaces and periods counts as nothing typed, which gets its own message
    // instead of the not-a-time one.
    for (const char* empty : {"", "   ", "...", "  ..  "}) {
        TypedTimeResult result = parse_typed_time(empty);
        EXPECT_FALSE(result.time.has_value());
        EXPECT_EQ(result.message, "no time was typed") << '"' << empty << '"';
    }
}

// Builds a zone rule from the daylight start fields, with standard bias 0 and daylight bias
// -bias_gap. That makes bias_gap the number of minutes that daylight time moves the clock forward.
platform::ZoneRule rule(int year, int month, int day_of_week, int day, int hour, int bias_gap) {
    platform::ZoneRule zone;
    zone.daylight_date = platform::RuleTime{year, month, day_of_week, day, hour, 0};
    zone.standard_bias = 0;
    zone.daylight_bias = -bias_gap;
    return zone;
}

TEST(Timeutil, DaylightStartFromRules) {
    struct Case {
        const char* what;
        platform::ZoneRule zone;
        int64_t year;
        std::optional<DaylightStart> start;
    };
    // With year 0, day is the occurrence (1 to 5) of day_of_week in the month, and 5 falls back to
    // the last one: March 2023 has Sundays 5, 12, 19 and 26, so it gives the 26th. With a nonzero
    // year, day is a date of the month, taken in the year asked for. Month 0, or a shift of zero
    // or less, means no daylight start, and so do the years 1600 and 30828, while 1601 works.
    const Case cases[] = {
        {"second Sunday of March", rule(0, 3, 0, 2, 2, 60), 2024,
         DaylightStart{at(2024, 3, 10, 2, 0), 60}},
        {"last Sunday of March", rule(0, 3, 0, 5, 1, 60), 2024,
         DaylightStart{at(2024, 3, 31, 1, 0), 60}},
        {"fifth Sunday falls back a week", rule(0, 3, 0, 5, 2, 60), 2023,
         DaylightStart{at(2023, 3, 26, 2, 0), 60}},
        {"first Sunday on the 1st", rule(0, 9, 0, 1, 2, 60), 2024,
         DaylightStart{at(2024, 9, 1, 2, 0), 60}},
        {"last Saturday of a leap February", rule(0, 2, 6, 5, 0, 30), 2024,
         DaylightStart{at(2024, 2, 24, 0, 0), 30}},
        {"absolute date", rule(2024, 3, 0, 29, 2, 60), 2024,
         DaylightStart{at(2024, 3, 29, 2, 0), 60}},
        {"absolute date taken in the asked year", rule(2019, 4, 0, 12, 3, 60), 2024,
         DaylightStart{at(2024, 4, 12, 3, 0), 60}},
        {"no daylight time", rule(0, 0, 0, 0, 0, 60), 2024, std::nullopt},
        {"no shift", rule(0, 3, 0, 2, 2, 0), 2024, std::nullopt},
        {"negative shift", rule(0, 3, 0, 2, 2, -60), 2024, std::nullopt},
        {"year 1600", rule(0, 3, 0, 2, 2, 60), 1600, std::nullopt},
        {"year 30828", rule(0, 3, 0, 2, 2, 60), 30828, std::nullopt},
        {"year 1601", rule(0, 3, 0, 2, 2, 60), 1601, DaylightStart{at(1601, 3, 11, 2, 0), 60}},
    };
    for (const Case& c : cases) EXPECT_EQ(daylight_start(c.year, c.zone), c.start) << c.what;

    // The shift is standard_bias minus daylight_bias, 300 - 240 = 60 minutes, so only the
    // difference between the two biases matters, not their size.
    platform::ZoneRule biased = rule(0, 3, 0, 2, 2, 0);
    biased.standard_bias = 300;  // the usual American figures
    biased.daylight_bias = 240;
    EXPECT_EQ(daylight_start(2024, biased), (DaylightStart{at(2024, 3, 10, 2, 0), 60}));
}

TEST(Timeutil, DaylightStartAsksThePlatform) {
    {
        test::ScopedZoneRule zone(rule(0, 3, 0, 2, 2, 60));
        EXPECT_EQ(daylight_start(2024), (DaylightStart{at(2024, 3, 10, 2, 0), 60}));
        EXPECT_EQ(daylight_start(1600), std::nullopt);
    }
    test::ScopedZoneRule none(std::nullopt);
    EXPECT_EQ(daylight_start(2024), std::nullopt);
}

TEST(Timeutil, Durations) {
    struct Case {
        int64_t minutes;
        const char* text;
    };
    // Units are singular only for 1. A zero-minute part is dropped once there are hours, and hours
    // are never rolled up into days: 1440 is "24 hours" and 3001 is "50 hours 1 minute".
    const Case cases[] = {{0, "0 minutes"},           {1, "1 minute"},
                          {59, "59 minutes"},         {60, "1 hour"},
                          {61, "1 hour 1 minute"},    {120, "2 hours"},
                          {125, "2 hours 5 minutes"}, {1440, "24 hours"},
                          {3001, "50 hours 1 minute"}};
    for (const Case& c : cases) EXPECT_EQ(format_duration(c.minutes), c.text) << c.minutes;
}

TEST(Timeutil, NowReadsTheLocalClock) {
    // ScopedClock fakes the platform local time. now() drops the seconds from the stamp and keeps
    // them apart, and set swaps the faked time while the scope is still open.
    test::ScopedClock clock(platform::LocalTime{2024, 3, 5, 19, 5, 30});
    Now now_value = now();
    EXPECT_EQ(now_value.stamp, at(2024, 3, 5, 19, 5));
    EXPECT_EQ(now_value.second, 30);
    clock.set(platform::LocalTime{1969, 12, 31, 23, 59, 0});
    EXPECT_EQ(now().stamp, -1);
}

}  // namespace
}  // namespace tavelin::timeutil

/*
 * Tests the text builders of the report: relative ages and counted nouns, the latest-reading
 * summary, the day and week summaries, time-in-range shares, the search limit behind find, and the
 * estimated A1C. Each test builds a ReadingsStore from readings made with the fixture helpers
 * sensor (automatic unless a kind is given) and typed (a typed finger stick), calls one builder
 * with a fixed "now" and a sensor kind, and then compares the whole text or looks for one sentence
 * in it. Some tests switch shared settings such as the 24-hour clock, mmol units or the target
 * range before building their text. The texts expected elsewhere assume mg/dL, a 70 to 180 range
 * and a 12-hour clock.
 */
#include "reports/report.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "foundation/numbers.h"
#include "foundation/text_format.h"
#include "foundation/units.h"
#include "test_support/report_fixture.h"
#include "test_support/sensor_files.h"
#include "test_support/summary_readings.h"

namespace tavelin::report {
namespace {

using test::max64;
using test::min64;
using test::sensor;
using test::store_of;
using test::typed;

// The kind whose texts the tests below were written for.
constexpr SensorKind libre = SensorKind::libre15;

// Tuesday, March 10th, 2026, and the minute of it at this hour and minute.
class ReportSummaries : public test::ReportTest {
protected:
    // Stamp for this day and time of March 2026, built with at from the fixture base; stamps count
    // minutes, so t - 30 is half an hour earlier and 1440 is one day.
    static MinuteStamp on(int64_t day, int64_t hour, int64_t minute) {
        return at(2026, 3, day, hour, minute);
    }
    // Most tests use the 10th as "now" and as the day of their readings.
    static MinuteStamp tenth(int64_t hour, int64_t minute) { return on(10, hour, minute); }
};

// Under 60 minutes the age is given in minutes, under 2880 (48 hours) in whole hours rounded down,
// so 119 gives 1 hour and 2879 gives 47 hours, and from there in whole days. For max64,
// 9223372036854775807 / 1440 gives 6405119470038038 days. Negative ages stay in minutes, and only
// exactly 1 takes the singular, so -1 reads "-1 minutes".
TEST(ReportWords, AgoText) {
    struct Case {
        int64_t minutes;
        const char* text;
    };
    const Case cases[] = {
        {0, "0 minutes ago"},
        {1, "1 minute ago"},
        {59, "59 minutes ago"},
        {60, "1 hour ago"},
        {119, "1 hour ago"},
        {120, "2 hours ago"},
        {2879, "47 hours ago"},
        {2880, "2 days ago"},
        {-1, "-1 minutes ago"},
        {-500, "-500 minutes ago"},
        {max64, "6405119470038038 days ago"},
    };
    // Streaming the minutes makes a failure name its case.
    for (const Case& c : cases) EXPECT_EQ(ago_text(c.minutes), c.text) << c.minutes;
    // count_noun picks the singular form only for 1; zero takes the plural.
    EXPECT_EQ(count_noun(1, "entry", "entries"), "1 entry");
    EXPECT_EQ(count_noun(0, "entry", "entries"), "0 entries");
}

// For every kind in kind_files, each of the five builders returns exactly one sentence on an empty
// store: it names that kind's file and the builder's purpose, and no other text follows it.
TEST_F(ReportSummaries, EmptyStoreSentencesNameTheFileOfTheSensorInUse) {
    const ReadingsStore empty;
    for (const test::KindFile& c : test::kind_files) {
        // Failures inside the loop then name the kind being checked.
        SCOPED_TRACE(sensor::kind_name(c.kind));
        auto sentence = [&](std::string_view purpose) {
            return text::format("You have no saved readings yet. Import a {} {}.\n", c.file,
                                purpose);
        };
        EXPECT_EQ(latest_reading(empty, tenth(9, 0), c.kind),
                  sentence("to see your latest reading"));
        EXPECT_EQ(today(empty, tenth(9, 0), c.kind), sentence("to see today's readings"));
        EXPECT_EQ(week(empty, tenth(9, 0), c.kind), sentence("to see your week"));
        // Find on an empty store gives the import sentence rather than its "No readings of ..."
        // text.
        EXPECT_EQ(find_reading(empty, tenth(9, 0), 250, true, c.kind),
                  sentence("to find a reading"));
        EXPECT_EQ(estimated_a1c(empty, tenth(9, 0), c.kind), sentence("to see your estimated A1C"));
    }
    // A Libre user hears the texts word for word as before.
    EXPECT_EQ(latest_reading(empty, tenth(9, 0), SensorKind::libre14),
              "You have no saved readings yet. Import a Libre file to see your latest reading.\n");
    // Two texts are spelled out in full, so the file names of one kind from each family are pinned
    // down apart from the kind_files table.
    EXPECT_EQ(estimated_a1c(empty, tenth(9, 0), SensorKind::dexcom_g7_15),
              "You have no saved readings yet. Import a Dexcom Clarity file to see your "
              "estimated A1C.\n");
}

// A lone reading has nothing to compare with, counts as the highest of its 3 hours, and is its own
// 7-day average. The start line appears because the readings in the window begin less than 6 days
// before it. Now is 5 minutes later, which is too soon for an age note.
TEST_F(ReportSummaries, LatestSingleReading) {
    const ReadingsStore store = store_of({sensor(tenth(8, 0), 130)});
    EXPECT_EQ(latest_reading(store, tenth(8, 5), libre),
              "Latest reading: 130, on March 10th, 2026 at 8:00 AM.\n"
              "There is no reading from about 30 minutes before it to compare with.\n"
              "This is the highest in the 3 hours up to it.\n"
              "Over the 7 days up to it, your average is 130, from 1 reading.\n"
              "Your readings in those 7 days start on March 10th, 2026 at 8:00 AM.\n");
}

// Ages up to 20 minutes, and negative ages where the reading lies after now, give no note. From 21
// minutes on, the note uses ago_text: 90 gives "1 hour ago" and 3000 gives "2 days ago".
TEST_F(ReportSummaries, LatestNoteByAge) {
    const ReadingsStore store = store_of({sensor(tenth(8, 0), 130)});
    struct Case {
        int64_t age;
        const char* note;  // empty: no note
    };
    const Case cases[] = {
        {20, ""}, {21, "21 minutes ago"}, {90, "1 hour ago"}, {3000, "2 days ago"}, {-5, ""},
    };
    for (const Case& c : cases) {
        const std::string text = latest_reading(store, tenth(8, 0) + c.age, libre);
        const std::string note =
            std::string("Note: this reading is from ") + c.note + ". Import a newer file";
        // An empty note marks a case in which the text must have no Note line at all.
        if (*c.note == '\0') {
            EXPECT_EQ(text.find("Note:"), std::string::npos) << c.age;
        } else {
            EXPECT_NE(text.find(note), std::string::npos) << c.age << "\n" << text;
        }
    }
}

// Each case adds earlier readings before a final 120 at 9:00. Of t-35 and t-25, the older one (100
// at 8:25) is compared; t-41 and t-19 both give no comparison. When the latest reading ties an
// earlier peak (120 at 7:20 and 7:50), the earlier one is named. The window reaches back exactly
// 180 minutes, so 121 at 6:00 counts and 300 at 5:59 does not. An equal value reads "held steady".
// A typed reading can be the comparison and is marked "(finger stick)".
TEST_F(ReportSummaries, LatestComparisonAndPeak) {
    const MinuteStamp t = tenth(9, 0);
    struct Case {
        std::vector<Reading> earlier;
        const char* comparison;
        const char* peak;
    };
    const Case cases[] = {
        {{sensor(t - 35, 100), sensor(t - 25, 110)},
         "Over the 30 minutes before it, it rose 20 points from 100 at 8:25 AM.\n",
         "This is the highest in the 3 hours up to it.\n"},
        {{sensor(t - 41, 100), sensor(t - 19, 110)},
         "There is no reading from about 30 minutes before it to compare with.\n",
         "This is the highest in the 3 hours up to it.\n"},
        {{sensor(t - 30, 150), sensor(t - 90, 200)},
         "Over the 30 minutes before it, it fell 30 points from 150 at 8:30 AM.\n",
         "In the 3 hours up to it, it peaked at 200 at 7:30 AM.\n"},
        {{sensor(t - 31, 119), sensor(t - 100, 120), sensor(t - 50, 120)},
         "Over the 30 minutes before it, it rose 1 point from 119 at 8:29 AM.\n",
         "In the 3 hours up to it, it peaked at 120 at 7:20 AM.\n"},
        {{sensor(t - 29, 120), sensor(t - 181, 300), sensor(t - 180, 121)},
         "Over the 30 minutes before it, it held steady at 120.\n",
         "In the 3 hours up to it, it peaked at 121 at 6:00 AM.\n"},
        {{typed(t - 30, 90)},
         "Over the 30 minutes before it, it rose 30 points from 90 (finger stick) at 8:30 AM.\n",
         "This is the highest in the 3 hours up to it.\n"},
    };
    for (const Case& c : cases) {
        std::vector<Reading> readings = c.earlier;
        // The reading being summarised always comes last, at t with 120.
        readings.push_back(sensor(t, 120));
        const std::string text = latest_reading(store_of(readings), t, libre);
        EXPECT_NE(text.find(c.comparison), std::string::npos) << text;
        EXPECT_NE(text.find(c.peak), std::string::npos) << text;
    }
}

// At 12:10 AM the reading 30 minutes earlier falls on the 9th, so both its comparison time and its
// peak time carry the full date.
TEST_F(ReportSummaries, LatestComparisonOnThePreviousDay) {
    const MinuteStamp t = tenth(0, 10);
    const std::string text =
        latest_reading(store_of({sensor(t - 30, 140), sensor(t, 120)}), t, libre);
    EXPECT_NE(text.find("it fell 20 points from 140 at March 9th, 2026 at 11:40 PM.\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("it peaked at 140 at March 9th, 2026 at 11:40 PM.\n"), std::string::npos)
        << text;
}

// The 7-day window is 10080 minutes and excludes its far end: a first reading at t-10080 leaves
// 120 from 1 reading, while t-10079 gives (100 + 120) / 2 = 110 from 2. The start line shows only
// when the oldest reading in the window is newer than 6 days (8640 minutes) before t, or when the
// window holds only t itself.
TEST_F(ReportSummaries, LatestSevenDayWindow) {
    const MinuteStamp t = tenth(9, 0);
    struct Case {
        MinuteStamp first;
        const char* average;
        bool start_line;
    };
    const Case cases[] = {
        {t - 10080, "your average is 120, from 1 reading.\n", true},
        {t - 10079, "your average is 110, from 2 readings.\n", false},
        {t - 8640, "your average is 110, from 2 readings.\n", false},
        {t - 8639, "your average is 110, from 2 readings.\n", true},
    };
    for (const Case& c : cases) {
        const std::string text =
            latest_reading(store_of({sensor(c.first, 100), sensor(t, 120)}), t, libre);
        EXPECT_NE(text.find(c.average), std::string::npos) << text;
        EXPECT_EQ(text.find("Your readings in those 7 days start on") != std::string::npos,
                  c.start_line)
            << text;
    }
}

// From min64 to max64 the rise is given as max64 points rather than the full 2^64 - 1. The two
// values have a mean of -0.5, which is shown as 0, so the average does not overflow.
TEST_F(ReportSummaries, LatestAtThe64BitLimits) {
    const MinuteStamp t = tenth(9, 0);
    const std::string rise =
        latest_reading(store_of({sensor(t - 30, min64), sensor(t, max64)}), t, libre);
    EXPECT_NE(rise.find("it rose 9223372036854775807 points from -9223372036854775808"),
              std::string::npos)
        << rise;
    EXPECT_NE(rise.find("your average is 0, from 2 readings."), std::string::npos) << rise;
    const std::string fall =
        latest_reading(store_of({sensor(t - 30, max64), sensor(t, min64)}), t, libre);
    EXPECT_NE(fall.find("it fell 9223372036854775807 points from 9223372036854775807"),
              std::string::npos)
        << fall;
}

// The mean of max64, max64 and min64 is (2^63 - 2) / 3 = 3074457345618258602, worked out without
// overflow. Of the two equal highest readings, the one at 8:00 is named.
TEST_F(ReportSummaries, DayAndWeekAtThe64BitLimits) {
    const ReadingsStore store = store_of(
        {sensor(tenth(8, 0), max64), sensor(tenth(8, 5), max64), sensor(tenth(8, 10), min64)});
    const std::string day = today(store, tenth(9, 0), libre);
    EXPECT_NE(day.find("Average 3074457345618258602. Highest 9223372036854775807 at 8:00 AM. "
                       "Lowest -9223372036854775808 at 8:10 AM.\n"),
              std::string::npos)
        << day;
    EXPECT_NE(day.find("8 AM to 9 AM: from -9223372036854775808 to 9223372036854775807, average "
                       "3074457345618258602.\n"),
              std::string::npos)
        << day;
    const std::string seven = week(store, tenth(9, 0), libre);
    EXPECT_NE(seven.find("Average: 3074457345618258602.\n"), std::string::npos) << seven;
}

// The average is 921 / 6 = 153.5, shown as 154, and it includes the typed 60. Time in range counts
// only the five sensor values: 3 within and 2 above give 60% and 40%. An hour between the first
// and last reading that has nothing in it still gets a line. An hour with a single reading shows
// just that value. The 135-minute break from 7:35 is listed as a gap, while 15-minute steps are
// not.
TEST_F(ReportSummaries, TodayFullText) {
    const ReadingsStore store = store_of({
        sensor(tenth(7, 5), 100),
        sensor(tenth(7, 20), 140),
        sensor(tenth(7, 35), 121),
        sensor(tenth(9, 50), 250),
        typed(tenth(9, 52), 60),
        sensor(tenth(10, 0), 250),
    });
    EXPECT_EQ(today(store, tenth(12, 0), libre),
              "Tuesday, March 10th, 2026: 6 readings, from 7:05 AM to 10:00 AM.\n"
              "Average 154. Highest 250 at 9:50 AM. Lowest 60 (finger stick) at 9:52 AM.\n"
              "Time in range, 70 to 180: 0% below, 60% within, 40% above.\n"
              "\n"
              "Hour by hour:\n"
              "7 AM to 8 AM: from 100 to 140, average 120.\n"
              "8 AM to 9 AM: no readings.\n"
              "9 AM to 10 AM: from 60 (finger stick) to 250, average 155.\n"
              "10 AM to 11 AM: 250.\n"
              "\n"
              "Gap with no readings from 7:35 AM to 9:50 AM. Gaps can have several causes, such "
              "as a sensor change, a sensor problem, or the phone being too far from the "
              "sensor.\n");
}

// The 10th has no readings, so the newest day, the 9th, is shown instead. The reading at 11:30 PM
// on the 8th belongs to another day and is left out.
TEST_F(ReportSummaries, TodayFallsBackToTheNewestDay) {
    const ReadingsStore store = store_of({sensor(on(8, 23, 30), 90), sensor(on(9, 0, 15), 110)});
    EXPECT_EQ(today(store, tenth(12, 0), libre),
              "There are no readings from today, Tuesday, March 10th, 2026. Your most recent "
              "readings are from Monday, March 9th, 2026, so that day is shown instead. Import a "
              "newer file to see today.\n"
              "Monday, March 9th, 2026: 1 reading, from 12:15 AM to 12:15 AM.\n"
              "Average 110. Highest 110 at 12:15 AM. Lowest 110 at 12:15 AM.\n"
              "Time in range, 70 to 180: 0% below, 100% within, 0% above.\n"
              "\n"
              "Hour by hour:\n"
              "12 AM to 1 AM: 110.\n");
}

// A reading at half past each hour puts one line in the hour list. The last hour wraps to 12 AM or
// 00:00.
TEST_F(ReportSummaries, TodayHourLabels) {
    struct Case {
        bool twenty_four;
        int64_t hour;
        const char* line;
    };
    const Case cases[] = {
        {false, 0, "12 AM to 1 AM: 100.\n"},  {false, 11, "11 AM to 12 PM: 100.\n"},
        {false, 12, "12 PM to 1 PM: 100.\n"}, {false, 23, "11 PM to 12 AM: 100.\n"},
        {true, 0, "00:00 to 01:00: 100.\n"},  {true, 7, "07:00 to 08:00: 100.\n"},
        {true, 23, "23:00 to 00:00: 100.\n"},
    };
    for (const Case& c : cases) {
        // The clock format is a shared setting, and each case sets it before building its text.
        timeutil::set_24_hour(c.twenty_four);
        const std::string text =
            today(store_of({sensor(tenth(c.hour, 30), 100)}), tenth(23, 59), libre);
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
    }
}

// Only gaps that touch the shown day are listed, including one that starts the day before and one
// that ends the day after; those ends carry their full dates. The gap from 8 PM to 10 PM on the
// 9th lies wholly on that day and is not listed. The food log entry at 10:30 PM on the 9th falls
// inside the first gap and mentions "sensor", so that gap gets the sensor-change sentence. The
// 90-minute break from 7:30 is a gap; the 30-minute step before it is not.
TEST_F(ReportSummaries, TodayGapsTouchingTheShownDay) {
    // The first entry settles the date order, so no question is needed.
    write_food_log(
        "8:00 AM 2/25/2026\r\nToast\r\n\r\n"
        "10:30 PM 3/9/2026\r\nNew sensor on\r\n\r\n");
    const ReadingsStore store = store_of({
        sensor(on(9, 12, 0), 120),
        sensor(on(9, 20, 0), 120),  // a gap the day before: not listed
        sensor(on(9, 22, 0), 120),
        typed(on(9, 23, 0), 95),  // finger sticks do not end a gap
        sensor(tenth(7, 0), 110),
        sensor(tenth(7, 30), 115),
        sensor(tenth(9, 0), 130),
        sensor(on(11, 1, 0), 140),
    });
    const std::string text = today(store, tenth(12, 0), libre);
    const std::string gaps_part =
        "\n"
        "Gap with no readings from March 9th, 2026 at 10:00 PM to 7:00 AM. This could be a "
        "sensor change: your food log mentions \"sensor\" at 10:30 PM.\n"
        "Gap with no readings from 7:30 AM to 9:00 AM. Gaps can have several causes, such as a "
        "sensor change, a sensor problem, or the phone being too far from the sensor.\n"
        "Gap with no readings from 9:00 AM to March 11th, 2026 at 1:00 AM. Gaps can have several "
        "causes, such as a sensor change, a sensor problem, or the phone being too far from the "
        "sensor.\n";
    // This keeps substr from starting before the text when the text is shorter than expected.
    ASSERT_GE(text.size(), gaps_part.size());
    EXPECT_EQ(text.substr(text.size() - gaps_part.size()), gaps_part) << text;
    // The gap lines follow the last hour line after one blank line.
    EXPECT_NE(text.find("9 AM to 10 AM: 130.\n\nGap"), std::string::npos) << text;
}

// With no gaps the text ends with the hour list; the mean of 110 and 115, which is 112.5, is shown
// as 113.
TEST_F(ReportSummaries, TodayWithoutGapsHasNoGapLines) {
    const std::string text =
        today(store_of({sensor(tenth(7, 0), 110), sensor(tenth(7, 30), 115)}), tenth(12, 0), libre);
    EXPECT_EQ(text.find("Gap"), std::string::npos) << text;
    const std::string last_line = "Hour by hour:\n7 AM to 8 AM: from 110 to 115, average 113.\n";
    EXPECT_EQ(text.substr(text.size() - last_line.size()), last_line);
}

// Both ends of the range count as within: 69 is below, 70 and 180 are within, and 181 is above.
// Each share is rounded on its own, so three thirds give 33% each. In the fourth case the High
// counts above, the scan and the imported finger stick count below, 2 of 3 gives 67%, and the
// typed 50 counts in neither. The min64 and max64 readings each take half.
TEST_F(ReportSummaries, TimeInRangeShares) {
    struct Case {
        std::vector<Reading> readings;
        const char* line;
    };
    const MinuteStamp t = tenth(8, 0);
    const char* none =
        "Time in range: no sensor readings, so it can't be worked out. Finger sticks are not "
        "counted in it.";
    const Case cases[] = {
        {{sensor(t, 69), sensor(t + 5, 100), sensor(t + 10, 181)},
         "Time in range, 70 to 180: 33% below, 33% within, 33% above."},
        {{sensor(t, 70), sensor(t + 5, 180)},
         "Time in range, 70 to 180: 0% below, 100% within, 0% above."},
        {{typed(t, 50), typed(t + 5, 60)}, none},
        // The sensor reading with a typed finger stick's time and value goes
        // with it; the High, the scan and the imported finger stick stay.
        {{sensor(t, 50), typed(t, 50), sensor(t + 5, 400, ReadingKind::automatic_high),
          sensor(t + 10, 60, ReadingKind::scan),
          Reading{"meter", t + 15, 60, ReadingKind::finger_stick}},
         "Time in range, 70 to 180: 67% below, 0% within, 33% above."},
        {{sensor(t, min64), sensor(t + 5, max64)},
         "Time in range, 70 to 180: 50% below, 0% within, 50% above."},
    };
    for (const Case& c : cases) {
        const ReadingsStore store = store_of(c.readings);
        // The line is built from the store's time and value pairs, which is what the day and week
        // summaries also pass in.
        EXPECT_EQ(time_in_range_line(store, store::time_value_pairs(store)), c.line);
    }
}

// The target range is given in mg/dL and is shown in mmol with one decimal, as 4.4 to 7.8. Its
// ends are still inclusive: 79 is below, 80 is within and 141 is above.
TEST_F(ReportSummaries, TimeInRangeFollowsTheTargetRangeAndUnit) {
    units::set_target_range(80, 140);
    units::set_mmol(true);
    const ReadingsStore store =
        store_of({sensor(tenth(8, 0), 79), sensor(tenth(8, 5), 80), sensor(tenth(8, 10), 141)});
    EXPECT_EQ(time_in_range_line(store, store::time_value_pairs(store)),
              "Time in range, 4.4 to 7.8: 33% below, 33% within, 33% above.");
}

// The 7 days up to the 11th start on the 5th, so the newest reading (the 4th) lies outside them
// and the 7 days ending on the 4th are shown instead. That is February 26th to March 4th, and
// every day in between gets its line. The overall average is 475 / 4 = 118.75, shown as 119. The
// average for the 2nd is 355 / 3, shown as 118. Time in range uses only the three sensor values.
TEST_F(ReportSummaries, WeekFallsBackAndListsSevenDays) {
    const ReadingsStore store = store_of({
        sensor(on(2, 8, 0), 100),
        sensor(on(2, 20, 0), 200),
        typed(on(2, 20, 30), 55),
        sensor(on(4, 12, 0), 120),
    });
    EXPECT_EQ(week(store, on(11, 9, 0), libre),
              "There are no readings from the last 7 days. Your most recent readings are from "
              "Wednesday, March 4th, 2026, so the 7 days up to then are shown instead. Import a "
              "newer file to see this week.\n"
              "The 7 days from Thursday, February 26th, 2026 to Wednesday, March 4th, 2026: 4 "
              "readings.\n"
              "Highest: 200 at 8:00 PM on Monday, March 2nd, 2026.\n"
              "Lowest: 55 (finger stick) at 8:30 PM on Monday, March 2nd, 2026.\n"
              "Average: 119.\n"
              "Time in range, 70 to 180: 0% below, 67% within, 33% above.\n"
              "\n"
              "Day by day:\n"
              "Thursday, February 26th, 2026: no readings.\n"
              "Friday, February 27th, 2026: no readings.\n"
              "Saturday, February 28th, 2026: no readings.\n"
              "Sunday, March 1st, 2026: no readings.\n"
              "Monday, March 2nd, 2026: highest 200 at 8:00 PM, lowest 55 (finger stick) at 8:30 "
              "PM, average 118, from 3 readings.\n"
              "Tuesday, March 3rd, 2026: no readings.\n"
              "Wednesday, March 4th, 2026: highest 120 at 12:00 PM, lowest 120 at 12:00 PM, "
              "average 120, from 1 reading.\n");
}

TEST_F(ReportSummaries, WeekEndsToday) {
    const ReadingsStore store = store_of({sensor(on(3, 23, 59), 300), sensor(on(4, 0, 0), 100),
                                          sensor(tenth(9, 0), 100), sensor(on(11, 9, 0), 500)});
    const std::string text = week(store, tenth(9, 0), libre);
    // rfind with position 0 checks that the text starts with this sentence.
    EXPECT_EQ(text.rfind("The 7 days from Wednesday, March 4th, 2026 to Tuesday, March 10th, 2026: "
                         "2 readings.\n",
                         0),
              0u)
        << text;
    // The 300 at 11:59 PM on the 3rd and the 500 on the 11th fall outside the 4th to the 10th. Of
    // the two equal 100s, the earlier one is the highest.
    EXPECT_NE(text.find("Highest: 100 at 12:00 AM on Wednesday, March 4th, 2026."),
              std::string::npos)
        << "the earlier of equal values, and nothing from outside the days: " << text;
}

// Find compares the displayed value; its single mg/dL limit must agree with
// reading each value back from its text, at every one-decimal boundary.
TEST_F(ReportSummaries, SearchLimitAgreesWithTheDisplayedValue) {
    constexpr int64_t lowest = -40;
    for (const bool mmol : {true, false}) {
        units::set_mmol(mmol);
        std::vector<double> shown;
        // shown[i] holds the number read back from the text that value lowest + i is displayed as,
        // in the current unit.
        for (int64_t mg_dl = lowest; mg_dl <= 950; ++mg_dl) {
            shown.push_back(*numbers::parse_double(units::format_glucose(mg_dl)));
        }
        for (int64_t tenths = -20; tenths <= 500; ++tenths) {
            // In mmol the numbers step by 0.1 from -2.0 to 50.0. In mg/dL they are whole numbers
            // plus an offset from -1 to 1 in halves, because % keeps the sign of a negative
            // tenths; for example, 7 gives 7 + 1 × 0.5 = 7.5.
            const double number = mmol ? static_cast<double>(tenths) / 10.0
                                       : static_cast<double>(tenths) + (tenths % 3) * 0.5;
            for (const bool higher : {true, false}) {
                const std::optional<int64_t> limit = search_limit(number, higher);
                ASSERT_TRUE(limit.has_value()) << number;
                for (size_t i = 0; i < shown.size(); ++i) {
                    const int64_t mg_dl = lowest + static_cast<int64_t>(i);
                    const bool expected = higher ? shown[i] >= number : shown[i] <= number;
                    // Comparing the raw mg/dL value against the one limit must give the same
                    // answer as comparing the displayed number, for every value and both
                    // directions.
                    const bool fast = higher ? mg_dl >= *limit : mg_dl <= *limit;
                    ASSERT_EQ(fast, expected) << "mmol " << mmol << ", " << mg_dl << " against "
                                              << number << (higher ? " or higher" : " or lower");
                }
            }
        }
    }
}

TEST_F(ReportSummaries, SearchLimitAtTheEnds) {
    // No 64-bit reading can be 1e300 or higher, so there is no limit. Every reading is -1e300 or
    // higher, so the limit is min64 and matches all of them. NaN gives no limit in either
    // direction.
    EXPECT_EQ(search_limit(1e300, true), std::nullopt);
    EXPECT_EQ(search_limit(-1e300, true), min64);
    EXPECT_EQ(search_limit(1e300, false), max64);
    EXPECT_EQ(search_limit(-1e300, false), std::nullopt);
    EXPECT_EQ(search_limit(std::numeric_limits<double>::quiet_NaN(), true), std::nullopt);
    units::set_mmol(true);
    // In mmol, 180 is the lowest value displayed as 10.0 and 179 the highest displayed as 9.9.
    EXPECT_EQ(search_limit(10.0, true), 180);
    EXPECT_EQ(search_limit(9.9, false), 179);
}

TEST_F(ReportSummaries, FindComparesTheShownValue) {
    units::set_mmol(true);
    const ReadingsStore store = store_of({sensor(tenth(8, 0), 180), sensor(tenth(8, 5), 179)});
    // The 180 reads as 10.0 and matches. Its episode runs until the non-matching 179 five minutes
    // later, which gives 5 minutes.
    EXPECT_EQ(find_reading(store, tenth(8, 5), 10.0, true, libre),
              "Your last reading of 10.0 or higher was 10.0 on March 10th, 2026 at 8:00 AM, 5 "
              "minutes ago.\n"
              "In the last 30 days, readings were 10.0 or higher 1 separate time, lasting 5 "
              "minutes.\n");
    units::set_mmol(false);
    EXPECT_EQ(find_reading(store, tenth(8, 5), 250, true, libre),
              "No readings of 250 or higher in your saved readings.\n");
    // The only reading lies an hour after now: its age is shown as 0 minutes, and it does not
    // count in the last 30 days.
    EXPECT_EQ(find_reading(store_of({sensor(tenth(8, 0), 250)}), tenth(7, 0), 250, true, libre),
              "Your last reading of 250 or higher was 250 on March 10th, 2026 at 8:00 AM, 0 "
              "minutes ago.\n"
              "In the last 30 days, there were no readings of 250 or higher.\n");
    // In mg/dL, 180 is above 179.5, so the newest match is 179. Only the start of the text is
    // checked.
    EXPECT_EQ(find_reading(store, tenth(8, 5), 179.5, false, libre).substr(0, 60),
              "Your last reading of 179.5 or lower was 179 on March 10th, 2");
}

TEST_F(ReportSummaries, FindEpisodes) {
    const MinuteStamp ten = tenth(10, 0);
    struct Case {
        std::vector<Reading> readings;
        const char* sentence;
    };
    // A following non-matching reading within 15 minutes ends an episode and counts toward its
    // length, while a matching one 20 or more minutes later starts a new episode. Readings at +40
    // and +60 are two one-reading episodes; the second lasts until +70. The longest is the 15
    // minutes from +0 to +15. An episode with no length, as with 260 and 260 twenty minutes apart,
    // gets no "lasting" phrase.
    const Case cases[] = {
        {{sensor(ten, 260), sensor(ten + 5, 270), sensor(ten + 10, 255), sensor(ten + 15, 200)},
         "readings were 250 or higher 1 separate time, lasting 15 minutes.\n"},
        {{sensor(ten, 260), sensor(ten + 20, 260)},
         "readings were 250 or higher 2 separate times.\n"},
        {{sensor(ten, 260), sensor(ten + 15, 260), sensor(ten + 40, 260), sensor(ten + 60, 260),
          sensor(ten + 70, 100)},
         "readings were 250 or higher 3 separate times, the longest lasting 15 minutes.\n"},
        // A reading not beyond the number more than 15 minutes later does not
        // lengthen the episode.
        {{sensor(ten, 260), sensor(ten + 5, 260), sensor(ten + 25, 100)},
         "readings were 250 or higher 1 separate time, lasting 5 minutes.\n"},
        // The first reading lies exactly 30 days before now, outside the window.
        {{sensor(tenth(12, 0) - 43200, 300), sensor(tenth(12, 0) - 43199, 300),
          sensor(tenth(12, 0) - 43190, 100)},
         "readings were 250 or higher 1 separate time, lasting 9 minutes.\n"},
    };
    for (const Case& c : cases) {
        const std::string text = find_reading(store_of(c.readings), tenth(12, 0), 250, true, libre);
        EXPECT_NE(text.find(std::string("In the last 30 days, ") + c.sentence), std::string::npos)
            << text;
    }
}

TEST_F(ReportSummaries, FindNewestMatchOlderThanThirtyDays) {
    const ReadingsStore store = store_of(
        {sensor(on(1, 8, 0), 50), sensor(on(1, 8, 5), 40, ReadingKind::automatic_low),
         Reading{"Dexcom", on(1, 8, 5), 40, ReadingKind::automatic_low}, sensor(tenth(8, 0), 100)});
    // Now is exactly 30 days after 8:05 on the 1st. The newest match, the automatic low stored
    // from two sources, is named as "Low (below 40)", and it falls outside the 30-day window.
    EXPECT_EQ(find_reading(store, on(1, 8, 5) + 43200, 55, false, libre),
              "Your last reading of 55 or lower was Low (below 40) on March 1st, 2026 at 8:05 "
              "AM, 30 days ago.\n"
              "In the last 30 days, there were no readings of 55 or lower.\n");
}

TEST_F(ReportSummaries, FindAtThe64BitLimits) {
    const ReadingsStore store = store_of({sensor(tenth(8, 0), max64), sensor(tenth(8, 5), min64)});
    // Every reading is 1e300 or lower, so the newest one, min64 at 8:05, is named.
    EXPECT_NE(
        find_reading(store, tenth(9, 0), 1e300, false, libre).find("was -9223372036854775808"),
        std::string::npos);
    units::set_mmol(true);
    // In mmol only max64 reaches 1e17, and it is named by its displayed mmol value.
    const std::string text = find_reading(store, tenth(9, 0), 1e17, true, libre);
    EXPECT_NE(text.find("or higher was 512409557603043"), std::string::npos) << text;
}

// Automatic readings at noon on each of `days` days ending on the 10th, with
// this value.
std::vector<Reading> daily(int64_t days, int64_t glucose) {
    std::vector<Reading> readings;
    for (int64_t i = 0; i < days; ++i) {
        // Noon on the 10th minus i whole days, so i = 0 is the 10th itself.
        readings.push_back(sensor(*timeutil::make_stamp(2026, 3, 10, 12, 0) - i * 1440, glucose));
    }
    return readings;
}

TEST_F(ReportSummaries, EstimatedA1cFullText) {
    std::vector<Reading> readings = daily(20, 154);
    readings.push_back(Reading{"Dexcom", tenth(13, 0), 154, ReadingKind::automatic});
    // The newest reading is on the 10th while now is the 11th, so the periods count back from the
    // 10th. The 20 daily readings reach back to February 19th, which is too short for 30 or 90
    // days. An average of 154 gives a GMI that rounds to 7.0%.
    EXPECT_EQ(estimated_a1c(store_of(readings), on(11, 8, 0), libre),
              "Your newest reading is from Tuesday, March 10th, 2026, so the days are counted "
              "back from then. Import a newer file to include more recent days.\n"
              "Estimated A1C (GMI), from the average of your readings, up to Tuesday, March 10th, "
              "2026:\n"
              "Last 14 days: 7.0%, from an average of 154 over 14 days with readings.\n"
              "Last 30 days: not shown, because your saved readings only go back 20 days, to "
              "Thursday, February 19th, 2026.\n"
              "Last 90 days: not shown, because your saved readings only go back 20 days, to "
              "Thursday, February 19th, 2026.\n"
              "\n"
              "These are estimates, not a lab A1C test. Talk to your doctor or nurse about your "
              "A1C.\n");
}

TEST_F(ReportSummaries, EstimatedA1cNeedsFourteenSensorDays) {
    // 13 automatic days among 30, finger sticks and scans on the others.
    std::vector<Reading> readings = daily(13, 150);
    // Days 13 to 29 back get no automatic reading: even offsets get a typed reading and odd ones a
    // scan, and neither counts as a sensor day.
    for (int64_t i = 13; i < 30; ++i) {
        const MinuteStamp noon = tenth(12, 0) - i * 1440;
        readings.push_back(i % 2 == 0 ? typed(noon, 150) : sensor(noon, 150, ReadingKind::scan));
    }
    // This extra automatic reading on day 29 back, a day that so far has only a scan, makes 14
    // sensor days within 30. An average of 150 then gives 6.9%.
    readings.push_back(sensor(tenth(12, 0) - 29 * 1440, 150));
    std::string text = estimated_a1c(store_of(readings), tenth(20, 0), libre);
    EXPECT_NE(text.find("Last 14 days: not shown, because it needs at least 14 days with sensor "
                        "readings, and these days have 13.\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Last 30 days: 6.9%, from an average of 150 over 14 days with readings."),
              std::string::npos)
        << text;

    // Without it, the 30-day period also has only 13 sensor days. The newest reading is on today,
    // so the back-dating sentence is absent.
    readings.pop_back();
    text = estimated_a1c(store_of(readings), tenth(20, 0), libre);
    EXPECT_NE(text.find("Last 30 days: not shown, because it needs at least 14 days with sensor "
                        "readings, and these days have 13.\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Your newest reading"), std::string::npos);
}

TEST_F(ReportSummaries, EstimatedA1cMeanTakesEveryKind) {
    // 14 automatic days at 100 and, on the newest, a scan and a finger stick
    // of 380: the mean (100 × 14 + 760) / 16 = 135, GMI 6.54 → 6.5%.
    std::vector<Reading> readings = daily(14, 100);
    // Scans and finger sticks add to the mean even though they add no sensor days.
    readings.push_back(sensor(tenth(13, 0), 380, ReadingKind::scan));
    readings.push_back(typed(tenth(14, 0), 380));
    const std::string text = estimated_a1c(store_of(readings), tenth(20, 0), libre);
    EXPECT_NE(text.find("Last 14 days: 6.5%, from an average of 135 over 14 days with readings."),
              std::string::npos)
        << text;
}

TEST_F(ReportSummaries, EstimatedA1cBeforeTheOldestReading) {
    // Saved readings are counted in calendar days, both ends included: a lone reading gives 1 day,
    // and readings on the 9th and 10th give 2.
    const std::string one = estimated_a1c(store_of({sensor(tenth(8, 0), 120)}), tenth(9, 0), libre);
    EXPECT_NE(one.find("Last 14 days: not shown, because your saved readings only go back 1 day, "
                       "to Tuesday, March 10th, 2026.\n"),
              std::string::npos)
        << one;
    const std::string two = estimated_a1c(
        store_of({sensor(on(9, 8, 0), 120), sensor(tenth(8, 0), 120)}), tenth(9, 0), libre);
    EXPECT_NE(two.find("only go back 2 days, to Monday, March 9th, 2026.\n"), std::string::npos)
        << two;
}

TEST_F(ReportSummaries, EstimatedA1cInMmolAndAtTheLimits) {
    units::set_mmol(true);
    std::string text = estimated_a1c(store_of(daily(14, 154)), tenth(20, 0), libre);
    // In mmol, the average 154 is shown as 8.6, and the GMI also gets its mmol/mol value.
    EXPECT_NE(text.find("Last 14 days: 7.0% (53 mmol/mol), from an average of 8.6 over 14 days"),
              std::string::npos)
        << text;
    units::set_mmol(false);
    std::vector<Reading> huge = daily(14, max64);
    // The fifteen readings average max64 - 1/15, which is shown as max64 without overflowing.
    huge.push_back(sensor(tenth(13, 0), max64 - 1));
    text = estimated_a1c(store_of(huge), tenth(20, 0), libre);
    EXPECT_NE(text.find("from an average of 9223372036854775807 over 14 days"), std::string::npos)
        << text;
}

}  // namespace
}  // namespace tavelin::report

/*
 * Tests the insight report texts. Small formatters and filters are checked on their own.
 * since_last_import summarises an imported ReadingSet against the store, and
 * newest_reading_warning checks how old the newest sensor reading is. compare sets one stretch of
 * days against the one before it, and patterns_by_time_of_day splits the last N days into four
 * six-hour periods. Readings come from the test::sensor and test::typed helpers, with typed ones
 * printed as finger sticks, and store_of puts them into stores. units::set_mmol,
 * units::set_target_range and timeutil::set_24_hour change how the same numbers are written, so
 * each expected text depends on what its test sets.
 */
#include "reports/insights.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "foundation/sensor_kind.h"
#include "foundation/units.h"
#include "test_support/report_fixture.h"
#include "test_support/summary_readings.h"

namespace tavelin::insights {
namespace {

using test::max64;
using test::min64;
using test::sensor;
using test::store_of;
using test::typed;

ReadingSet set_of(const std::vector<Reading>& readings) {
    // The set passed to since_last_import as the readings just imported.
    return ReadingSet(readings.begin(), readings.end());
}

// A low of 20 minutes from `start`: four readings of 60 and one of 100.
void add_low(std::vector<Reading>& readings, MinuteStamp start) {
    // Four readings at 60 run from start to start + 15, then a 100 comes at start + 20. The low
    // lasts until the reading back above 70, which is how it reaches 20 minutes.
    for (int64_t i = 0; i < 4; ++i) readings.push_back(sensor(start + i * 5, 60));
    readings.push_back(sensor(start + 20, 100));
}

class Insights : public test::ReportTest {
protected:
    // Minute stamp on the given day of March 2026.
    static MinuteStamp on(int64_t day, int64_t hour, int64_t minute) {
        return at(2026, 3, day, hour, minute);
    }
    // Day numbers counted from March 1st, 2026 (0 is February 28th).
    static int64_t day(int64_t day_of_march) {
        // For example, day(-3) is February 25th, as compare's texts show.
        return timeutil::day_of(at(2026, 3, 1, 0, 0)) + day_of_march - 1;
    }
};

TEST_F(Insights, SmallTexts) {
    // A one-day range names its date once.
    EXPECT_EQ(date_range_text(day(10), day(10)), "Tuesday, March 10th, 2026");
    EXPECT_EQ(date_range_text(day(4), day(10)),
              "Wednesday, March 4th, 2026 to Tuesday, March 10th, 2026");
    // The range is 70 to 180 when nothing has been set.
    EXPECT_EQ(target_range_text(), "70 to 180");
    units::set_mmol(true);
    units::set_target_range(80, 140);
    // The range is set in mg/dL and written in mmol/L, so 80 becomes 4.4 and 140 becomes 7.8.
    EXPECT_EQ(target_range_text(), "4.4 to 7.8");
    // The direction comes from the numbers, not the texts: "4" and "4.0" count as the same, and a
    // NaN counts as no change.
    EXPECT_EQ(change_text("5", "4", 5, 4), "5, up from 4");
    EXPECT_EQ(change_text("3", "4", 3, 4), "3, down from 4");
    EXPECT_EQ(change_text("4", "4.0", 4, 4), "4, the same as before");
    EXPECT_EQ(change_text("x", "y", std::numeric_limits<double>::quiet_NaN(), 1),
              "x, the same as before");
    // Seven days ending at any time on March 10th give a current stretch of March 4th to 10th and
    // a previous one of February 25th to March 3rd.
    EXPECT_EQ(stretches(7, on(10, 23, 59)), (Stretches{day(4), day(10), day(-3), day(3)}));
    // A one-day stretch is just that day, and the previous stretch is the day before it.
    EXPECT_EQ(stretches(1, on(10, 0, 0)), (Stretches{day(10), day(10), day(9), day(9)}));
}

TEST_F(Insights, SensorAndAutomaticViews) {
    const std::vector<store::TimeValueKind> triples{
        {1, 10, ReadingKind::automatic},     {2, 20, ReadingKind::automatic_high},
        {3, 30, ReadingKind::automatic_low}, {4, 40, ReadingKind::scan},
        {5, 50, ReadingKind::finger_stick},
    };
    // Sensor readings keep every kind except finger sticks, and automatic readings also drop
    // scans. The kinds themselves are left out of the result.
    EXPECT_EQ(sensor_readings(triples),
              (std::vector<store::TimeValue>{{1, 10}, {2, 20}, {3, 30}, {4, 40}}));
    EXPECT_EQ(automatic_readings(triples),
              (std::vector<store::TimeValue>{{1, 10}, {2, 20}, {3, 30}}));
}

TEST_F(Insights, SinceLastImportFullText) {
    const std::vector<Reading> imported{sensor(on(9, 8, 0), 60), sensor(on(9, 8, 5), 100),
                                        sensor(on(9, 8, 10), 101)};
    // The average is (60 + 100 + 101) / 3 = 87, and two of the three readings in 70 to 180 give
    // 67%. The single 60 lasts only five minutes, so there is no low.
    EXPECT_EQ(since_last_import(store_of(imported), set_of(imported)),
              "Since your last import: from March 9th, 2026 at 8:00 AM to March 9th, 2026 at "
              "8:10 AM.\n"
              "Average 87. Time in your target range, 70 to 180: 67%.\n"
              "No lows (under 70 for at least 15 minutes).\n"
              "Highest reading 101, on March 9th, 2026 at 8:10 AM.\n");
    // An empty imported set gives an empty text, even with a full store.
    EXPECT_EQ(since_last_import(store_of(imported), {}), "");
}

TEST_F(Insights, SinceLastImportAverageRoundsHalvesUp) {
    const std::vector<Reading> imported{sensor(on(9, 8, 0), 100), sensor(on(9, 8, 5), 101)};
    const std::string text = since_last_import(store_of(imported), set_of(imported));
    // (100 + 101) / 2 = 100.5, which rounds up to 101, and both readings are in range.
    EXPECT_NE(text.find("\nAverage 101. Time in your target range, 70 to 180: 100%.\n"),
              std::string::npos)
        << text;
}

TEST_F(Insights, SinceLastImportOfFingerSticksOnly) {
    const std::vector<Reading> imported{typed(on(9, 8, 0), 50), typed(on(9, 9, 0), 210),
                                        typed(on(9, 10, 0), 210)};
    units::set_mmol(true);
    units::set_target_range(100, 160);
    // The average (50 + 210 + 210) / 3 is about 156.7 mg/dL, written as 8.7. With no sensor
    // readings there is no time-in-range clause. The low line still uses 3.9 though the target
    // range now starts at 100, and of the two 210s the earlier one is named.
    EXPECT_EQ(since_last_import(store_of(imported), set_of(imported)),
              "Since your last import: from March 9th, 2026 at 8:00 AM to March 9th, 2026 at "
              "10:00 AM.\n"
              "Average 8.7.\n"
              "No lows (under 3.9 for at least 15 minutes).\n"
              "Highest reading 11.7 (finger stick), on March 9th, 2026 at 9:00 AM.\n");
}

TEST_F(Insights, SinceLastImportLowestInsideALow) {
    // Two serials read at 8:20: the 40 shares its time with the 75 that ends
    // the low, so it lies at the end, not inside; the 55 at the start counts.
    const MinuteStamp t = on(9, 8, 0);
    std::vector<Reading> imported{sensor(t, 55),      sensor(t + 5, 60),  sensor(t + 10, 58),
                                  sensor(t + 15, 60), sensor(t + 20, 75), Reading{"B", t + 20, 40}};
    std::string text = since_last_import(store_of(imported), set_of(imported));
    // The low runs from 8:00 to the 75 at 8:20, which makes 20 minutes with a lowest of 55.
    EXPECT_NE(text.find("\n1 low (under 70 for at least 15 minutes), the longest 20 minutes, the "
                        "lowest 55.\n"),
              std::string::npos)
        << text;
    add_low(imported, on(9, 12, 0));
    add_low(imported, on(9, 13, 0));
    // The automatic_low 54 at 13:10 falls inside the second added low and becomes the lowest of
    // the three.
    imported.push_back(sensor(on(9, 13, 10), 54, ReadingKind::automatic_low));
    text = since_last_import(store_of(imported), set_of(imported));
    EXPECT_NE(text.find("\n3 lows (under 70 for at least 15 minutes), the longest 20 minutes, the "
                        "lowest 54.\n"),
              std::string::npos)
        << text;
}

TEST_F(Insights, SinceLastImportAtThe64BitLimits) {
    const std::vector<Reading> imported{sensor(on(9, 8, 0), max64), sensor(on(9, 8, 5), max64),
                                        sensor(on(9, 8, 10), min64)};
    const std::string text = since_last_import(store_of(imported), set_of(imported));
    // (2 * max + min) / 3 equals (2^63 - 2) / 3 = 3074457345618258602, so the sum must not
    // overflow. None of the readings is in range.
    EXPECT_NE(text.find("Average 3074457345618258602. Time in your target range, 70 to 180: 0%."),
              std::string::npos)
        << text;
    // Of the two equal maxima, the earlier one is named.
    EXPECT_NE(text.find("Highest reading 9223372036854775807, on March 9th, 2026 at 8:00 AM."),
              std::string::npos)
        << text;
}

TEST_F(Insights, NewestReadingWarningSendsToTheSiteOfTheSensorInUse) {
    const MinuteStamp newest = on(5, 10, 0);
    // The finger stick 4400 minutes later is not the reading the warning goes by.
    const ReadingsStore store =
        store_of({sensor(newest - 5, 120), sensor(newest, 120), typed(newest + 4400, 100)});
    const std::string libre =
        "Your newest reading is from March 5th, 2026 at 10:00 AM, 3 days ago. To see your latest "
        "readings, download a new file from the LibreView website and press Import data "
        "(Alt+I).\n\nTip: open the Libre app and check your sugar first, then download the file "
        "right away. LibreView only gets your newest readings after you check in the app.";
    const std::string dexcom =
        "Your newest reading is from March 5th, 2026 at 10:00 AM, 3 days ago. To see your latest "
        "readings, download a new file from the Dexcom Clarity website and press Import data "
        "(Alt+I).";
    struct Case {
        SensorKind kind;
        // Refers to libre or dexcom, both of which outlive cases.
        const std::string& text;
    };
    // Both Libre kinds get the LibreView text with its tip, and both Dexcom kinds get the Clarity
    // text.
    const Case cases[] = {{SensorKind::libre15, libre},
                          {SensorKind::libre14, libre},
                          {SensorKind::dexcom_g7_15, dexcom},
                          {SensorKind::dexcom_g7, dexcom}};
    for (const Case& c : cases) {
        const std::string_view kind = sensor::kind_name(c.kind);
        // The warning starts at 4320 minutes, three days, after the newest sensor reading; one
        // minute earlier gives none.
        EXPECT_EQ(newest_reading_warning(store, newest + 4319, c.kind), std::nullopt) << kind;
        EXPECT_EQ(newest_reading_warning(store, newest + 4320, c.kind), c.text) << kind;
        // A store holding only finger sticks gives no warning, however late the time.
        EXPECT_EQ(newest_reading_warning(store_of({typed(newest, 100)}), newest + 9000, c.kind),
                  std::nullopt)
            << kind;
        EXPECT_EQ(newest_reading_warning(ReadingsStore{}, newest, c.kind), std::nullopt) << kind;
    }
}

TEST_F(Insights, CompareStopsEarly) {
    // The only reading is on March 1st, which lies outside every stretch asked about except in the
    // last call.
    const ReadingsStore store = store_of({sensor(on(1, 8, 0), 120)});
    const std::string first =
        "Comparing Wednesday, March 4th, 2026 to Tuesday, March 10th, 2026 with the stretch "
        "before it, Wednesday, February 25th, 2026 to Tuesday, March 3rd, 2026.\n";
    // An empty current stretch ends the text right after the heading.
    EXPECT_EQ(compare(store, day(4), day(10), day(-3), day(3)),
              first +
                  "There are no readings from Wednesday, March 4th, 2026 to Tuesday, March "
                  "10th, 2026, so there is nothing to compare. Import a newer file, or choose "
                  "other dates.\n");
    // When both stretches are empty, a sentence of its own says so.
    EXPECT_NE(compare(store, day(4), day(10), day(-10), day(-4))
                  .find("There are no readings from either stretch, so there is nothing to "
                        "compare. Import a newer file, or choose other dates.\n"),
              std::string::npos);
    // The current day has the reading but the day before has none. Single-day stretches each name
    // one date.
    EXPECT_EQ(compare(store, day(1), day(1), day(0), day(0)),
              "Comparing Sunday, March 1st, 2026 with the stretch before it, Saturday, February "
              "28th, 2026.\n"
              "There are no readings from Saturday, February 28th, 2026, so there is nothing to "
              "compare with. Choose other dates.\n");
}

TEST_F(Insights, CompareFullText) {
    std::vector<Reading> readings{
        sensor(on(9, 8, 0), 200),  sensor(on(9, 9, 0), 60),   sensor(on(10, 8, 0), 100),
        sensor(on(10, 9, 0), 200), sensor(on(10, 10, 0), 50), sensor(on(7, 8, 0), 150),
        sensor(on(7, 9, 0), 150),  sensor(on(6, 9, 0), 150),  typed(on(6, 10, 0), 40),
    };
    add_low(readings, on(9, 12, 0));
    // The current stretch has 10 readings: 950 / 10 = 95. Two in 70 to 180 make 20%, six below
    // make 60% and two above make 20%. The previous stretch holds only March 7th's two 150s, since
    // March 6th lies before it. Of equal highest or lowest values, the earlier one is named.
    EXPECT_EQ(compare(store_of(readings), day(9), day(10), day(7), day(8)),
              "Comparing Monday, March 9th, 2026 to Tuesday, March 10th, 2026 with the stretch "
              "before it, Saturday, March 7th, 2026 to Sunday, March 8th, 2026.\n"
              "Days with readings: 2, and 1 before.\n"
              "Average: 95, down from 150.\n"
              "Time in your target range, 70 to 180: 20%, down from 100%. Below it: 60%, up from "
              "0%. Above it: 20%, up from 0%.\n"
              "Lows (under 70 for at least 15 minutes): 3, up from 0.\n"
              "Highest: 200 on March 9th, 2026 at 8:00 AM. Before: 150 on March 7th, 2026 at 8:00 "
              "AM.\n"
              "Lowest: 50 on March 10th, 2026 at 10:00 AM. Before: 150 on March 7th, 2026 at 8:00 "
              "AM.\n");
}

TEST_F(Insights, CompareRules) {
    // Every earlier reading a finger stick: no time-in-range line.
    std::string text = compare(store_of({sensor(on(10, 8, 0), 120), typed(on(9, 8, 0), 120)}),
                               day(10), day(10), day(9), day(9));
    // No time-in-range line is written.
    EXPECT_EQ(text.find("Time in your target range"), std::string::npos) << text;
    EXPECT_NE(text.find("Average: 120, the same as before.\n"), std::string::npos) << text;
    // Finger sticks are marked in the Before part of the highest line.
    EXPECT_NE(text.find("Highest: 120 on March 10th, 2026 at 8:00 AM. Before: 120 (finger "
                        "stick) on March 9th, 2026 at 8:00 AM.\n"),
              std::string::npos)
        << text;

    // The averages compare in mg/dL: 121 against 120 shows 6.7 both times.
    units::set_mmol(true);
    text = compare(store_of({sensor(on(10, 8, 0), 121), sensor(on(9, 8, 0), 120)}), day(10),
                   day(10), day(9), day(9));
    EXPECT_NE(text.find("Average: 6.7, up from 6.7.\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Lows (under 3.9 for at least 15 minutes): 0, the same as before.\n"),
              std::string::npos)
        << text;
    units::set_mmol(false);

    // Fairness: 3 days against 7 is too few; 4 against 7 is not.
    const std::string unfair =
        "One stretch has far fewer days with readings than the other, so the comparison may not "
        "be fair.\n";
    for (const int64_t current_days : {3, 4}) {
        std::vector<Reading> readings;
        for (int64_t i = 0; i < current_days; ++i) {
            // Each stamp is 480 minutes into its day number's span of 1440. The current stretch is
            // filled back from March 10th.
            readings.push_back(sensor(day(10 - i) * 1440 + 480, 120));
        }
        // The previous stretch always has all seven days, February 25th to March 3rd.
        for (int64_t i = 0; i < 7; ++i) readings.push_back(sensor(day(3 - i) * 1440 + 480, 120));
        text = compare(store_of(readings), day(4), day(10), day(-3), day(3));
        // When the current stretch is the short one, the warning is the last line.
        EXPECT_EQ(
            text.size() >= unfair.size() && text.substr(text.size() - unfair.size()) == unfair,
            current_days == 3)
            << text;
        // With the stretches swapped so the previous one is short, the warning still appears.
        text = compare(store_of(readings), day(-3), day(3), day(4), day(10));
        EXPECT_EQ(text.find(unfair) != std::string::npos, current_days == 3) << text;
    }
}

TEST_F(Insights, CompareAtThe64BitLimits) {
    const std::string text =
        compare(store_of({sensor(on(10, 8, 0), max64), sensor(on(10, 8, 5), max64),
                          sensor(on(9, 8, 0), min64), sensor(on(9, 8, 5), min64)}),
                day(10), day(10), day(9), day(9));
    // Averages of two equal extremes come out exactly, with no overflow.
    EXPECT_NE(text.find("Average: 9223372036854775807, up from -9223372036854775808.\n"),
              std::string::npos)
        << text;
}

TEST_F(Insights, PeriodHoursText) {
    const char* twelve[] = {"12 AM to 6 AM", "6 AM to 12 PM", "12 PM to 6 PM", "6 PM to 12 AM"};
    const char* twenty_four[] = {"00:00 to 06:00", "06:00 to 12:00", "12:00 to 18:00",
                                 "18:00 to 00:00"};
    // Four six-hour periods start at midnight; the last ends at 12 AM, or 00:00.
    for (size_t period = 0; period < period_count; ++period) {
        timeutil::set_24_hour(false);
        EXPECT_EQ(period_hours_text(period), twelve[period]);
        timeutil::set_24_hour(true);
        EXPECT_EQ(period_hours_text(period), twenty_four[period]);
    }
}

TEST_F(Insights, PeriodAveragesAndLowPhrases) {
    const std::vector<store::TimeValueKind> triples{
        {on(9, 5, 59), 100, ReadingKind::automatic},
        {on(9, 6, 0), 101, ReadingKind::finger_stick},
        {on(9, 11, 59), 102, ReadingKind::scan},
        {on(9, 23, 59), max64, ReadingKind::automatic},
        {on(10, 18, 0), max64, ReadingKind::automatic},
    };
    // Every kind counts here. The 5:59 reading falls in period 0, while the 6:00 finger stick and
    // the 11:59 scan average 101.5 in the morning. With no afternoon readings the average is
    // nullopt, and two max64 evening readings on different days average to max64.
    const auto averages = period_averages(triples);
    EXPECT_EQ(averages[0], 100);
    EXPECT_EQ(averages[1], 102) << "101.5 rounds up";
    EXPECT_EQ(averages[2], std::nullopt);
    EXPECT_EQ(averages[3], max64);
    // Periods with no lows are left out, and each phrase names its period.
    EXPECT_EQ(lows_by_period_phrases({2, 0, 1, 3}),
              (std::vector<std::string>{"2 overnight", "1 in the afternoon", "3 in the evening"}));
    EXPECT_TRUE(lows_by_period_phrases({0, 0, 0, 0}).empty());
}

TEST_F(Insights, PatternsFullText) {
    // Averages 120, 150, 150, 110: the later 150 is the highest, the evening
    // the lowest. One low overnight, a finger stick alone in the afternoon
    // does not make a share.
    std::vector<Reading> readings{
        sensor(on(9, 1, 0), 250),  sensor(on(9, 2, 0), 250),  sensor(on(10, 7, 0), 150),
        sensor(on(9, 20, 0), 110), typed(on(10, 13, 0), 150), sensor(on(3, 20, 0), 999),
    };
    add_low(readings, on(9, 3, 0));
    // The window is March 4th to 10th, so March 3rd's 999 is left out. Overnight holds 250, 250,
    // four 60s and a 100: 840 / 7 = 120, with only the 100 in range, so 14%. The afternoon's lone
    // finger stick gives an average but no in-range share.
    EXPECT_EQ(patterns_by_time_of_day(store_of(readings), 7, on(10, 21, 0)),
              "The last 7 days, Wednesday, March 4th, 2026 to Tuesday, March 10th, 2026: 10 "
              "readings on 2 days.\n"
              "Your sugar was highest on average in the afternoon, 12 PM to 6 PM (average 150), "
              "and lowest in the evening, 6 PM to 12 AM (average 110).\n"
              "There was 1 low, overnight.\n"
              "\n"
              "Overnight, 12 AM to 6 AM: average 120, in range 14%, 1 low.\n"
              "Morning, 6 AM to 12 PM: average 150, in range 100%, 0 lows.\n"
              "Afternoon, 12 PM to 6 PM: average 150, 0 lows.\n"
              "Evening, 6 PM to 12 AM: average 110, in range 100%, 0 lows.\n"
              "In range means in your target range, 70 to 180. Lows are under 70 for at least 15 "
              "minutes.\n");
}

TEST_F(Insights, PatternsAboutTheSame) {
    const std::string text =
        patterns_by_time_of_day(store_of({sensor(on(10, 1, 0), 130), sensor(on(10, 7, 0), 130),
                                          sensor(on(10, 19, 0), 130)}),
                                14, on(10, 21, 0));
    // Equal averages give the about-the-same sentence, with no highest or lowest named.
    EXPECT_NE(text.find(": 3 readings on 1 day.\n"
                        "Your sugar was about the same on average all day (average 130).\n"
                        "No lows (under 70 for at least 15 minutes).\n"),
              std::string::npos)
        << text;
    // Periods without readings still get a line.
    EXPECT_NE(text.find("Afternoon, 12 PM to 6 PM: no readings.\n"), std::string::npos) << text;
}

TEST_F(Insights, PatternsOnePeriodOnly) {
    timeutil::set_24_hour(true);
    units::set_mmol(true);
    const std::string text =
        patterns_by_time_of_day(store_of({sensor(on(10, 9, 0), 126)}), 30, on(10, 21, 0));
    // Thirty days ending March 10th start on February 9th, and 126 mg/dL is written as 7.0. With
    // only one period holding readings, no highest-or-lowest sentence is written, and the default
    // 70 to 180 reads as 3.9 to 10.0.
    EXPECT_EQ(text,
              "The last 30 days, Monday, February 9th, 2026 to Tuesday, March 10th, 2026: 1 "
              "reading on 1 day.\n"
              "No lows (under 3.9 for at least 15 minutes).\n"
              "\n"
              "Overnight, 00:00 to 06:00: no readings.\n"
              "Morning, 06:00 to 12:00: average 7.0, in range 100%, 0 lows.\n"
              "Afternoon, 12:00 to 18:00: no readings.\n"
              "Evening, 18:00 to 00:00: no readings.\n"
              "In range means in your target range, 3.9 to 10.0. Lows are under 3.9 for at least "
              "15 minutes.\n");
}

TEST_F(Insights, PatternsLowsSentences) {
    struct Case {
        std::vector<MinuteStamp> lows;
        const char* sentence;
    };
    // One low names its period. Three of four in one period count as "most". Otherwise each period
    // with lows is listed with its count.
    const Case cases[] = {
        {{on(9, 23, 50)}, "There was 1 low, in the evening.\n"},
        {{on(8, 1, 0), on(9, 1, 0), on(10, 1, 0), on(9, 13, 0)},
         "Most lows were overnight: 3 of 4.\n"},
        {{on(8, 1, 0), on(9, 1, 0), on(8, 19, 0), on(9, 19, 0)},
         "4 lows: 2 overnight, 2 in the evening.\n"},
        {{on(8, 7, 0), on(9, 13, 0)}, "2 lows: 1 in the morning, 1 in the afternoon.\n"},
    };
    for (const Case& c : cases) {
        std::vector<Reading> readings;
        // Each start becomes one 20-minute low.
        for (const MinuteStamp start : c.lows) add_low(readings, start);
        const std::string text = patterns_by_time_of_day(store_of(readings), 7, on(10, 21, 0));
        EXPECT_NE(text.find(c.sentence), std::string::npos) << text;
    }
}

TEST_F(Insights, PatternsWithoutReadings) {
    // The only reading is at 23:59 on March 3rd, one minute before the window opens, so the report
    // finds nothing.
    EXPECT_EQ(patterns_by_time_of_day(store_of({sensor(on(3, 23, 59), 100)}), 7, on(10, 21, 0)),
              "There are no readings from the last 7 days, Wednesday, March 4th, 2026 to Tuesday, "
              "March 10th, 2026. Import a newer file to see your patterns.\n");
}

}  // namespace
}  // namespace tavelin::insights

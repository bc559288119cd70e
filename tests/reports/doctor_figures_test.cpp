/*
 * Checks the doctor report's figures and texts against fixed readings: time-in-range bands, GMI,
 * variability, lows, sensor-active share, gaps, day ranges and file names, kind counts, selections
 * by date, the spreadsheet export and HTML escaping. Most tests build readings five minutes apart
 * with values(), and some switch the unit, the target range or the clock format with units:: and
 * timeutil:: calls. Many cases push values and stamps to the ends of int64 to check the report
 * gives figures there rather than overflowing.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "reports/doctor_report.h"
#include "test_support/report_fixture.h"

namespace tavelin::doctor {
namespace {

using store::TimeValue;
using store::TimeValueKind;

constexpr int64_t i64_max = std::numeric_limits<int64_t>::max();
constexpr int64_t i64_min = std::numeric_limits<int64_t>::min();

class DoctorFigures : public test::ReportTest {
protected:
    // Makes one reading per value, five minutes apart from start; for example, {53, 54} at 0 gives
    // (0, 53) and (5, 54).
    static std::vector<TimeValue> values(std::vector<int64_t> glucose, MinuteStamp start = 0) {
        std::vector<TimeValue> pairs;
        for (size_t i = 0; i < glucose.size(); ++i) {
            pairs.push_back(TimeValue{start + static_cast<int64_t>(i) * 5, glucose[i]});
        }
        return pairs;
    }

    // These three helpers pull one field from each band, in band order from very low to very high.
    static std::vector<uint64_t> counts(const std::array<Band, band_count>& bands) {
        std::vector<uint64_t> out;
        for (const Band& band : bands) out.push_back(band.count);
        return out;
    }
    static std::vector<uint64_t> shares(const std::array<Band, band_count>& bands) {
        std::vector<uint64_t> out;
        for (const Band& band : bands) out.push_back(band.share);
        return out;
    }
    static std::vector<std::string_view> labels(const std::array<Band, band_count>& bands) {
        std::vector<std::string_view> out;
        for (const Band& band : bands) out.push_back(band.label);
        return out;
    }

    // first_day and last_day are day numbers, and the tests treat both ends as inside the report.
    static DoctorReportOptions dates(int64_t first_day, int64_t last_day) {
        DoctorReportOptions options;
        options.first_day = first_day;
        options.last_day = last_day;
        return options;
    }
};

TEST_F(DoctorFigures, BandBoundsInBothUnits) {
    // Each pair sits on one side of a bound: 53 and 54, 69 and 70, 180 and 181, 250 and 251. The
    // counts 1, 2, 2, 2, 1 show that 54, 70, 181 and 251 each open the next band. One of eight is
    // 12.5%, which shows as 13.
    const auto readings = values({53, 54, 69, 70, 180, 181, 250, 251});
    const auto mg_dl = time_in_range(readings);
    EXPECT_EQ(counts(mg_dl), (std::vector<uint64_t>{1, 2, 2, 2, 1}));
    EXPECT_EQ(shares(mg_dl), (std::vector<uint64_t>{13, 25, 25, 25, 13}));
    EXPECT_EQ(labels(mg_dl), (std::vector<std::string_view>{
                                 "Very low, under 54", "Low, 54 to 69", "In range, 70 to 180",
                                 "High, 181 to 250", "Very high, over 250"}));

    // The bands are fixed: neither the unit nor the target range moves them.
    units::set_mmol(true);
    units::set_target_range(80, 140);
    const auto mmol = time_in_range(readings);
    EXPECT_EQ(counts(mmol), counts(mg_dl));
    EXPECT_EQ(labels(mmol), (std::vector<std::string_view>{
                                "Very low, under 3.0", "Low, 3.0 to 3.8", "In range, 3.9 to 10.0",
                                "High, 10.1 to 13.9", "Very high, over 13.9"}));

    // Each share is rounded on its own.
    EXPECT_EQ(shares(time_in_range(values({50, 100, 200}))),
              (std::vector<uint64_t>{33, 0, 33, 33, 0}));
    // The two ends of int64 land in the very low and very high bands.
    EXPECT_EQ(counts(time_in_range(values({i64_min, i64_max}))),
              (std::vector<uint64_t>{1, 0, 0, 0, 1}));
}

TEST_F(DoctorFigures, GmiNeedsFourteenDaysOfAutomaticReadings) {
    const MinuteStamp start = at(2024, 3, 1, 8, 0);
    std::vector<TimeValue> automatic;
    for (int64_t day = 0; day < 14; ++day) automatic.push_back({start + day * 1440, 100});
    // A finger stick of 250 belongs to the mean: (14 × 100 + 250) / 15 = 110,
    // 3.31 + 0.02392 × 110 = 5.94.
    std::vector<TimeValue> all = automatic;
    all.push_back({start + 30, 250});

    // Fourteen readings of 100 give 3.31 + 0.02392 × 100 = 5.70, shown as 5.7.
    EXPECT_EQ(gmi_text(automatic, automatic),
              "GMI (estimated A1C): 5.7%, from the average of all readings over 14 days.");
    EXPECT_EQ(gmi_text(all, automatic),
              "GMI (estimated A1C): 5.9%, from the average of all readings over 14 days.");
    units::set_mmol(true);
    // In mmol mode the same percentage also gets a mmol/mol form.
    EXPECT_EQ(gmi_text(all, automatic),
              "GMI (estimated A1C): 5.9% (41 mmol/mol), from the average of all readings over 14 "
              "days.");
    units::set_mmol(false);

    // Scans and finger sticks on more days do not count as days.
    const std::vector<TimeValue> thirteen(automatic.begin(), automatic.begin() + 13);
    // The days come only from the second argument. Thirteen automatic days fail even though the
    // first argument holds readings on a fourteenth.
    EXPECT_EQ(gmi_text(all, thirteen),
              "GMI (estimated A1C) not shown: it needs at least 14 days with automatic readings, "
              "and these dates have 13.");
    EXPECT_EQ(gmi_text(all, {}),
              "GMI (estimated A1C) not shown: it needs at least 14 days with automatic readings, "
              "and these dates have 0.");

    // Values at the ends of int64 are summed in 128 bits.
    std::vector<TimeValue> huge;
    for (int64_t day = 0; day < 14; ++day) huge.push_back({start + day * 1440, i64_max});
    // Only the start is checked: the mean of int64 maxima must still give a figure.
    EXPECT_EQ(gmi_text(huge, huge).substr(0, 21), "GMI (estimated A1C): ");
    std::vector<TimeValue> opposite;
    for (int64_t day = 0; day < 14; ++day) {
        opposite.push_back({start + day * 1440, i64_max});
        // Each pair adds up to exactly 0, since i64_min + 1 is -i64_max; a mean of 0 gives 3.31,
        // shown as 3.3.
        opposite.push_back({start + day * 1440 + 5, i64_min + 1});
    }
    // The mean is 0, as a 128-bit sum gives it; a 64-bit one would wrap.
    EXPECT_EQ(gmi_text(opposite, opposite),
              "GMI (estimated A1C): 3.3%, from the average of all readings over 14 days.");
}

TEST_F(DoctorFigures, Variability) {
    struct Case {
        std::vector<int64_t> glucose;
        std::string figure;
        const char* why;
    };
    // The figure is the standard deviation over the mean, as a percentage with one decimal. {100,
    // 200} gives 50 rather than about 70.7, so the deviation divides by n, not n − 1.
    const Case cases[] = {
        {{100, 200}, "33.3", "standard deviation 50 over a mean of 150"},
        {{120}, "0.0", "one reading"},
        {{100, 100, 100}, "0.0", "no spread"},
        {{}, "0.0", "no readings"},
        {{0, 0}, "0.0", "0 / 0 is not a number"},
        {{-50, 50}, "0.0", "a mean of 0 gives an infinite ratio"},
        {{i64_max, i64_max}, "0.0", "the largest values, summed in 128 bits"},
        {{i64_max, i64_min}, "0.0", "a ratio too large for a whole number"},
        {{-100, -200}, "-33.3", "a negative mean keeps its sign"},
    };
    for (const Case& c : cases) EXPECT_EQ(variability_figure(values(c.glucose)), c.figure) << c.why;
}

TEST_F(DoctorFigures, LowsSummary) {
    // Two lows of 20 and 30 minutes: 25 on average.
    const auto two = values({100, 60, 60, 60, 60, 100, 100, 100, 100, 60, 60, 60, 60, 60, 60, 100});
    // With readings five minutes apart, a low runs from its first reading under 70 to the next
    // reading at or above it. The 60s at 5 to 20 end at 25 (20 minutes), and those at 45 to 70 end
    // at 75 (30 minutes).
    EXPECT_EQ(lows_summary(two),
              "2 lows (under 70 for at least 15 minutes), lasting 25 minutes on average");
    const auto one = values({60, 60, 60, 60, 100});
    // The single low runs from 0 to the 100 at 20, so it lasts 20 minutes.
    EXPECT_EQ(lows_summary(one),
              "1 low (under 70 for at least 15 minutes), lasting 20 minutes on average");
    EXPECT_EQ(lows_summary(values({100})), "No lows (under 70 for at least 15 minutes)");
    units::set_mmol(true);
    units::set_target_range(90, 160);
    // With a target low of 90, the threshold still reads 3.9, so it stays at 70 mg/dL and does not
    // follow the target range.
    EXPECT_EQ(lows_summary(values({100})), "No lows (under 3.9 for at least 15 minutes)");
}

TEST_F(DoctorFigures, SensorActive) {
    const MinuteStamp monday = at(2024, 3, 4, 0, 0);
    const int64_t day = timeutil::day_of(monday);
    auto sensor = [](MinuteStamp time) { return Reading{"S1", time, 100, ReadingKind::automatic}; };
    // Builds a store, keeps its automatic readings within the dates, and returns both the counts
    // and the sentence.
    auto counts_of = [&](const std::vector<Reading>& readings, const DoctorReportOptions& options) {
        const ReadingsStore store = ReadingsStore::from_readings(readings);
        const auto automatic = keep_sensor_readings(readings_with_kind_in_dates(store, options));
        return std::pair(sensor_active_counts(store, options, automatic),
                         sensor_active_text(store, options, automatic));
    };

    // A report ending today counts only up to the newest sensor reading
    // (10:00) plus one interval.
    std::vector<Reading> morning;
    // Readings every 5 minutes from 0:00 to 10:00 give 121 stamps. The possible slots run up to
    // 10:00 plus one interval, so 605 / 5 = 121; the later finger stick does not extend them.
    for (MinuteStamp t = monday; t <= monday + 600; t += 5) morning.push_back(sensor(t));
    morning.push_back(Reading{"finger stick", monday + 900, 120, ReadingKind::finger_stick});
    auto [today, today_text] = counts_of(morning, dates(day, day));
    EXPECT_EQ(today, (SensorActiveCounts{121, 121, 5}));
    EXPECT_EQ(today_text,
              "Sensor active: 100% of the possible automatic readings were recorded "
              "(121 of 121, one every 5 minutes).");

    // 1,900 five-minute slots of a 7-day report.
    std::vector<Reading> week;
    // A 7-day report has 7 × 288 = 2016 slots. The reading after the dates keeps all of them
    // possible, and 1900 / 2016 = 94.2% shows as 94.
    for (int64_t slot = 0; slot < 1900; ++slot) week.push_back(sensor(monday + slot * 5));
    week.push_back(sensor(monday + 7 * 1440 + 30));  // after the dates: no clamp
    auto [seven, seven_text] = counts_of(week, dates(day, day + 6));
    EXPECT_EQ(seven, (SensorActiveCounts{1900, 2016, 5}));
    EXPECT_EQ(seven_text,
              "Sensor active: 94% of the possible automatic readings were recorded "
              "(1,900 of 2,016, one every 5 minutes).");

    // Two readings in one slot count once.
    auto [shared, shared_text] =
        counts_of({sensor(monday), sensor(monday + 2), sensor(monday + 2880)}, dates(day, day));
    EXPECT_EQ(shared.recorded, 1u);

    // No automatic reading in the dates: still a figure, 0% of the slots.
    auto [none, none_text] =
        counts_of({Reading{"finger stick", monday + 60, 90, ReadingKind::finger_stick},
                   sensor(monday + 3 * 1440)},
                  dates(day, day));
    EXPECT_EQ(none, (SensorActiveCounts{0, 288, 5}));
    EXPECT_EQ(none_text,
              "Sensor active: 0% of the possible automatic readings were recorded (0 "
              "of 288, one every 5 minutes).");

    // The newest sensor reading lies before the dates: no slot is possible.
    auto [before, before_text] = counts_of({sensor(monday - 1440)}, dates(day, day));
    EXPECT_EQ(before.possible, 0u);
    EXPECT_EQ(before_text, std::nullopt);

    // Stamps at the ends of int64 give figures, not overflows.
    const int64_t last_day = timeutil::day_of(i64_max);
    // Two stamps 3 minutes apart are both recorded, so they fall in different slots here.
    auto [far, far_text] =
        counts_of({sensor(i64_max - 3), sensor(i64_max)}, dates(last_day, last_day));
    EXPECT_EQ(far, (SensorActiveCounts{2, 218, 5}));
    EXPECT_TRUE(far_text.has_value());
}

TEST_F(DoctorFigures, GapsTouchingTheDates) {
    const MinuteStamp monday = at(2024, 3, 4, 0, 0);
    const int64_t day = timeutil::day_of(monday);
    auto sensor = [](MinuteStamp time) { return Reading{"S1", time, 100, ReadingKind::automatic}; };
    const ReadingsStore store = ReadingsStore::from_readings({
        sensor(monday - 1440 + 60),       // Sunday 1:00
        sensor(monday - 1),               // Sunday 23:59: a gap ending the day before
        sensor(monday + 60),              // Monday 1:00: a gap from Sunday evening
        sensor(monday + 1440 * 2 + 600),  // Wednesday: a gap ending after the dates
        Reading{"finger stick", monday + 600, 90, ReadingKind::finger_stick},
    });
    // found holds three gaps from four sensor readings, so the finger stick does not split a gap.
    // The first gap ends before the dates and is still listed. positions gives the indexes of the
    // gaps that touch the dates.
    const GapsInDates found = gaps_in_dates(store, dates(day, day));
    ASSERT_EQ(found.gaps.size(), 3u);
    EXPECT_EQ(found.gaps[0], (gaps::Gap{monday - 1440 + 60, monday - 1}));
    EXPECT_EQ(found.positions, (std::vector<size_t>{1, 2}));
    EXPECT_EQ(found.gaps[1], (gaps::Gap{monday - 1, monday + 60}));
}

TEST_F(DoctorFigures, DaysAndFileNames) {
    const int64_t march_5 = timeutil::days_from_civil(2024, 3, 5);
    // One day gives one date; a range names the month once when it does not change and the year
    // once when it does not change.
    EXPECT_EQ(report_file_name(march_5, march_5), "Doctor report March 5 2024");
    EXPECT_EQ(report_file_name(march_5 - 4, march_5 + 2), "Doctor report March 1 to 7 2024");
    EXPECT_EQ(report_file_name(march_5 - 8, march_5 - 2),
              "Doctor report February 26 to March 3 2024");
    EXPECT_EQ(report_file_name(timeutil::days_from_civil(2023, 12, 28),
                               timeutil::days_from_civil(2024, 1, 3)),
              "Doctor report December 28 2023 to January 3 2024");

    const MinuteStamp evening = at(2024, 3, 5, 21, 30);
    // days_through counts back from the day of the stamp: 7 days end on that day and start 6 days
    // earlier.
    EXPECT_EQ(days_through(7, evening), (DayRange{march_5 - 6, march_5}));
    EXPECT_EQ(days_through(1, evening), (DayRange{march_5, march_5}));
    EXPECT_EQ(days_through(30, evening).first, march_5 - 29);

    const auto readings = values({100, 100}, at(2024, 3, 5, 8, 0));
    // Both readings fall on the middle day, so only the days on either side have none.
    EXPECT_EQ(days_without_readings(readings, march_5 - 1, march_5 + 1),
              (std::vector<int64_t>{march_5 - 1, march_5 + 1}));
    EXPECT_EQ(days_without_readings(readings, march_5, march_5), (std::vector<int64_t>{}));
    // A first day after the last day gives an empty list.
    EXPECT_EQ(days_without_readings(readings, march_5 + 1, march_5), (std::vector<int64_t>{}));
    // With no readings, both of the last two int64 day numbers are listed, without overflowing.
    EXPECT_EQ(days_without_readings({}, i64_max - 1, i64_max),
              (std::vector<int64_t>{i64_max - 1, i64_max}));
}

TEST_F(DoctorFigures, KindBreakdown) {
    std::vector<TimeValueKind> readings;
    for (int i = 0; i < 2000; ++i) readings.push_back({i * 5, 100, ReadingKind::automatic});
    for (int i = 0; i < 10; ++i) readings.push_back({i * 5 + 1, 100, ReadingKind::scan});
    for (int i = 0; i < 6; ++i) readings.push_back({i * 5 + 2, 100, ReadingKind::finger_stick});
    // Counts use thousands separators, and the singular and plural forms follow each count.
    EXPECT_EQ(kind_breakdown(readings),
              "2,016 readings: 2,000 automatic, 10 scans and 6 finger sticks");
    // automatic_high counts as automatic, and the finger-stick part is left out when there are
    // none.
    EXPECT_EQ(kind_breakdown(std::vector<TimeValueKind>{{0, 100, ReadingKind::automatic_high}}),
              "1 reading: 1 automatic and 0 scans");
    EXPECT_EQ(kind_breakdown(std::vector<TimeValueKind>{{0, 100, ReadingKind::scan},
                                                        {1, 100, ReadingKind::finger_stick}}),
              "2 readings: 0 automatic, 1 scan and 1 finger stick");
    // The finger-stick part stays, and it shows even when scans are 0.
    EXPECT_EQ(kind_breakdown(std::vector<TimeValueKind>{{0, 100, ReadingKind::finger_stick},
                                                        {1, 100, ReadingKind::finger_stick}}),
              "2 readings: 0 automatic, 0 scans and 2 finger sticks");
}

TEST_F(DoctorFigures, SelectionsByDay) {
    const MinuteStamp monday = at(2024, 3, 4, 0, 0);
    const int64_t day = timeutil::day_of(monday);
    const ReadingsStore store = ReadingsStore::from_readings({
        Reading{"S1", monday - 1, 90, ReadingKind::automatic},
        Reading{"S1", monday, 100, ReadingKind::automatic},
        Reading{"Dexcom", monday + 5, 400, ReadingKind::automatic_high},
        Reading{"S1", monday + 6, 200, ReadingKind::scan},
        Reading{"finger stick", monday + 7, 130, ReadingKind::finger_stick},
        Reading{"S1", monday + 1439, 110, ReadingKind::automatic_low},
        Reading{"S1", monday + 1440, 120, ReadingKind::automatic},
    });
    const DoctorReportOptions options = dates(day, day);
    // Only stamps from midnight to 23:59 of the day are kept; monday - 1 and monday + 1440 fall
    // outside.
    EXPECT_EQ(readings_in_dates(store, options), (std::vector<TimeValue>{{monday, 100},
                                                                         {monday + 5, 400},
                                                                         {monday + 6, 200},
                                                                         {monday + 7, 130},
                                                                         {monday + 1439, 110}}));
    const auto with_kinds = readings_with_kind_in_dates(store, options);
    EXPECT_EQ(with_kinds.size(), 5u);
    // keep_sensor_readings keeps automatic, automatic_high and automatic_low and drops the scan
    // and the finger stick.
    EXPECT_EQ(keep_sensor_readings(with_kinds),
              (std::vector<TimeValue>{{monday, 100}, {monday + 5, 400}, {monday + 1439, 110}}));

    DoctorReportOptions meals = options;
    meals.entries = {{"Rice", monday - 10, 1},
                     {"Rice and tea", monday + 60, 4},
                     {"Tea", monday + 120, 7},
                     {"Rice", monday + 1440, 10}};
    // report_entries returns pointers into meals.entries, so meals must outlive them and must not
    // be changed while they are held.
    auto entries = report_entries(meals);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], &meals.entries[1]);
    // " rice " still matches "Rice and tea", despite the spaces and the lower case, and "Tea" is
    // dropped.
    meals.word = " rice ";
    entries = report_entries(meals);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]->line, 4u);
}

TEST_F(DoctorFigures, SpreadsheetByteForByte) {
    const MinuteStamp morning = at(2024, 3, 5, 7, 5);
    const std::vector<TimeValueKind> readings = {
        {morning, 131, ReadingKind::automatic},
        {morning + 15, 400, ReadingKind::automatic_high},
        {morning + 20, 40, ReadingKind::automatic_low},
        {morning + 57, 118, ReadingKind::finger_stick},
        {at(2024, 11, 25, 13, 0), 130, ReadingKind::scan},
        {at(2024, 12, 1, 0, 9), 99, ReadingKind::automatic},
    };
    // true adds the Kind column. Rows use CRLF, dates are M/D/YYYY without padding, and readings
    // above or below the meter's range become High and Low texts.
    EXPECT_EQ(spreadsheet_text(readings, true),
              "Date,Time,Glucose (mg/dL),Kind\r\n"
              "3/5/2024,7:05 AM,131,automatic\r\n"
              "3/5/2024,7:20 AM,High (above 400),automatic High\r\n"
              "3/5/2024,7:25 AM,Low (below 40),automatic Low\r\n"
              "3/5/2024,8:02 AM,118,finger stick\r\n"
              "11/25/2024,1:00 PM,130,scan\r\n"
              "12/1/2024,12:09 AM,99,automatic\r\n");

    units::set_mmol(true);
    timeutil::set_24_hour(true);
    // In mmol mode values show one decimal (131 gives 7.3, 99 gives 5.5), and the 24-hour clock
    // pads hours to two digits.
    EXPECT_EQ(spreadsheet_text(readings, false),
              "Date,Time,Glucose (mmol/L)\r\n"
              "3/5/2024,07:05,7.3\r\n"
              "3/5/2024,07:20,High (above 22.2)\r\n"
              "3/5/2024,07:25,Low (below 2.2)\r\n"
              "3/5/2024,08:02,6.6\r\n"
              "11/25/2024,13:00,7.2\r\n"
              "12/1/2024,00:09,5.5\r\n");
    // The header follows the current unit even when there are no rows.
    EXPECT_EQ(spreadsheet_text({}, true), "Date,Time,Glucose (mmol/L),Kind\r\n");
    EXPECT_EQ(spreadsheet_text({}, false), "Date,Time,Glucose (mmol/L)\r\n");
}

TEST(EscapeHtml, EveryMarkOnceAndTheAmpersandFirst) {
    // The ampersand is escaped before the other marks, so the entities made for quotes and angle
    // brackets are not escaped again; the apostrophe stays as it is.
    EXPECT_EQ(escape_html(R"(Tom & "Jerry" <b>'s</b>)"),
              "Tom &amp; &quot;Jerry&quot; &lt;b&gt;'s&lt;/b&gt;");
    // An entity already in the input is escaped again, since its ampersand is a plain character
    // here.
    EXPECT_EQ(escape_html("&amp;"), "&amp;amp;");
    // Characters outside ASCII pass through unchanged.
    EXPECT_EQ(escape_html("Zoë"), "Zoë");
    EXPECT_EQ(escape_html(""), "");
}

}  // namespace
}  // namespace tavelin::doctor

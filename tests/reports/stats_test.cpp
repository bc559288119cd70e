/*
 * Checks the number helpers in reports/stats.h with table-driven cases that stress rounding, ties
 * and the 64-bit limits, then one date-text helper. The plain TEST cases need no fixture. The
 * date-text case goes through StatsTexts on test::ReportTest and switches to a 24-hour clock part
 * way.
 */
#include "reports/stats.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "test_support/report_fixture.h"

namespace tavelin::stats {
namespace {

using store::TimeValue;

// The int64_t limits, used to show that sums and distances do not overflow.
constexpr int64_t max64 = std::numeric_limits<int64_t>::max();
constexpr int64_t min64 = std::numeric_limits<int64_t>::min();

// Halves round toward positive infinity, so 3 / 2 gives 2, -3 / 2 gives -1 and -5 / 2 gives -2.
// Other values go to the nearest integer: -2 / 3 gives -1 and -1 / 3 gives 0. A zero count gives
// 0.
TEST(Stats, RoundedAverageRoundsHalvesUp) {
    struct Case {
        int64_t sum;
        uint64_t count;
        int64_t average;
    };
    const Case cases[] = {
        {3, 2, 2},   {5, 2, 3},   {9, 4, 2},   {10, 4, 3},  {360, 3, 120},
        {-3, 2, -1}, {-5, 2, -2}, {-2, 3, -1}, {-1, 3, 0},  {0, 5, 0},
        {7, 0, 0},   {1, 3, 0},   {-4, 3, -1}, {-7, 2, -3}, {2, 3, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rounded_average(c.sum, c.count), c.average) << c.sum << " / " << c.count;
    }
}

// Three max64 values would overflow a plain sum, yet the average is max64. max64 with max64 - 1
// averages to max64 - 0.5, which rounds up to max64.
TEST(Stats, AverageAtThe64BitLimits) {
    const std::vector<TimeValue> highest{{0, max64}, {5, max64}, {10, max64}};
    EXPECT_EQ(average_glucose(highest), max64);
    const std::vector<TimeValue> lowest{{0, min64}, {5, min64}, {10, min64}};
    EXPECT_EQ(average_glucose(lowest), min64);
    const std::vector<TimeValue> both{{0, max64}, {5, min64}};
    EXPECT_EQ(average_glucose(both), 0) << "-0.5 rounds up";
    const std::vector<TimeValue> near_top{{0, max64}, {5, max64 - 1}};
    EXPECT_EQ(average_glucose(near_top), max64);
    EXPECT_EQ(average_glucose({}), 0);
}

// Each share is rounded on its own: 1 of 3 and 2 of 3 give 33 and 67, and 1 of 200 is 0.5 and
// rounds up while 1 of 201 rounds down. 0 of 0 gives 0, and max of max gives 100 without
// overflowing.
TEST(Stats, SharesAreRoundedEachOnTheirOwn) {
    struct Case {
        uint64_t part;
        uint64_t whole;
        uint64_t share;
    };
    const Case cases[] = {
        {1, 3, 33},
        {2, 3, 67},
        {1, 2, 50},
        {1, 200, 1},
        {1, 201, 0},
        {0, 7, 0},
        {7, 7, 100},
        {0, 0, 0},
        {std::numeric_limits<uint64_t>::max(), std::numeric_limits<uint64_t>::max(), 100},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(percent(c.part, c.whole), c.share) << c.part << " of " << c.whole;
    }
}

// find_extremes returns indexes. 180 occurs at 1 and 3 and 60 at 2 and 4, and the earlier index of
// each is kept.
TEST(Stats, TheEarliestOfEqualExtremesIsNamed) {
    const std::vector<TimeValue> pairs{{0, 120}, {5, 180}, {10, 60}, {15, 180}, {20, 60}};
    auto extremes = find_extremes(pairs);
    ASSERT_TRUE(extremes);
    EXPECT_EQ(extremes->highest, 1u);
    EXPECT_EQ(extremes->lowest, 2u);
    EXPECT_EQ(first_highest(pairs), (TimeValue{5, 180}));
    EXPECT_EQ(first_lowest(pairs), (TimeValue{10, 60}));
    EXPECT_FALSE(find_extremes(std::vector<TimeValue>{}));
    EXPECT_FALSE(first_highest({}));
}

// Both ends of the 10-minute window count, equal distances keep the earlier reading, and stamps at
// the int64_t limits give no match without overflow.
TEST(Stats, NearestReadingWithinTenMinutes) {
    struct Case {
        std::vector<TimeValue> pairs;
        MinuteStamp target;
        std::optional<size_t> found;
        const char* why;
    };
    const Case cases[] = {
        {{{95, 1}, {105, 2}}, 100, 0, "an equal distance keeps the earlier reading"},
        {{{96, 1}, {103, 2}}, 100, 1, "a strictly nearer later reading wins"},
        {{{90, 1}}, 100, 0, "10 minutes before is found"},
        {{{110, 1}}, 100, 0, "10 minutes after is found"},
        {{{89, 1}, {111, 2}}, 100, std::nullopt, "11 minutes either way is not"},
        {{{100, 1}, {100, 2}}, 100, 0, "the first of equal times"},
        {{}, 100, std::nullopt, "no readings"},
        {{{50, 1}, {60, 2}}, 100, std::nullopt, "all long before"},
        {{{min64, 1}, {max64, 2}}, 0, std::nullopt, "stamps at the ends of the range"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nearest_within_limit(c.pairs, c.target), c.found) << c.why;
    }
}

// Fixture for the date-text test only.
class StatsTexts : public test::ReportTest {};

// A time on the given day shows only the clock time, and on another day the full date. Before
// set_24_hour(true), times are 12-hour, so midnight reads 12:00 AM.
TEST_F(StatsTexts, TimeRelativeToADay) {
    const MinuteStamp evening = at(2024, 3, 5, 19, 5);
    const int64_t day = timeutil::day_of(evening);
    EXPECT_EQ(time_relative_to_day(evening, day), "7:05 PM");
    EXPECT_EQ(time_relative_to_day(evening, day + 1), "March 5th, 2024 at 7:05 PM");
    EXPECT_EQ(time_relative_to_day(at(2024, 3, 5, 0, 0), day), "12:00 AM");
    timeutil::set_24_hour(true);
    EXPECT_EQ(time_relative_to_day(evening, day), "19:05");
}

}  // namespace
}  // namespace tavelin::stats

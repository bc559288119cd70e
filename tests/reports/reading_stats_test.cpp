/*
 * Table tests for the helpers behind the reading statistics and the meal windows: finding lows,
 * the sampling interval, counting days, grouping digits, the slots around a meal, and whole-word
 * search. Each case carries a reason string that gtest prints when it fails. A PrintTo overload
 * lets failing slot comparisons show the found glucose and time instead of raw bytes.
 */
#include "reports/reading_stats.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <vector>

namespace tavelin {
namespace {

using doctor::Low;
using store::TimeValue;

// Readings every `step` minutes from minute 0 with these values.
std::vector<TimeValue> every(int64_t step, std::vector<int64_t> values) {
    // Times run 0, step, 2 × step and so on, one for each value.
    std::vector<TimeValue> pairs;
    for (size_t i = 0; i < values.size(); ++i) {
        pairs.push_back(TimeValue{static_cast<int64_t>(i) * step, values[i]});
    }
    return pairs;
}

// From these cases: a reading below 70 opens a low, and one of 70 or more closes it. Lows shorter
// than 15 minutes are dropped. Lows less than 15 minutes apart merge. A low still open at the end,
// or cut by a gap over 30 minutes, ends one sampling interval after its last low reading. For
// example, readings at 480 and 525 are 45 apart, which gives a 15-minute interval, so the lows are
// 480 to 495 and 525 to 540.
TEST(Lows, Table) {
    const MinuteStamp ten = 10 * 60;
    struct Case {
        std::vector<TimeValue> pairs;
        std::vector<Low> lows;
        const char* why;
    };
    const Case cases[] = {
        {{{ten, 80}, {ten + 5, 65}, {ten + 10, 62}, {ten + 15, 75}},
         {},
         "a 10-minute low is dropped"},
        {{{ten, 80}, {ten + 5, 65}, {ten + 10, 62}, {ten + 15, 75}, {ten + 20, 64}, {ten + 25, 66}},
         {{ten + 5, ten + 30}},
         "a low 5 minutes after another merges with it, the open one ending at last + 5"},
        {{{480, 60}, {525, 60}},
         {{480, 495}, {525, 540}},
         "a pause over 30 minutes closes at the last reading + the 15-minute interval"},
        {{{0, 60}, {5, 60}, {10, 60}, {45, 50}, {50, 50}, {55, 50}, {60, 50}},
         {{0, 15}, {45, 65}},
         "after the pause a reading below 70 opens the next low at once"},
        {{{0, 60}, {30, 60}, {35, 80}}, {{0, 35}}, "a pause of exactly 30 minutes does not close"},
        {{{0, 60}, {5, 60}, {10, 60}, {15, 70}, {20, 90}}, {{0, 15}}, "70 closes a low"},
        {{{0, 60}, {5, 60}, {10, 60}, {15, 69}, {20, 90}}, {{0, 20}}, "69 keeps it open"},
        {{{0, 60},
          {5, 60},
          {10, 60},
          {15, 80},
          {20, 80},
          {25, 80},
          {29, 60},
          {34, 60},
          {39, 60},
          {44, 80}},
         {{0, 44}},
         "lows 14 minutes apart merge"},
        {every(5, {60, 60, 60, 80, 80, 80, 60, 60, 60, 80}),
         {{0, 15}, {30, 45}},
         "lows 15 minutes apart stay apart"},
        {{{0, 60}, {5, 60}, {14, 80}}, {}, "a 14-minute low is dropped"},
        {{{0, 60}, {5, 60}, {15, 80}}, {{0, 15}}, "a 15-minute low stays"},
        {every(5, {80, 60, 60, 60}), {{5, 20}}, "a low still open ends one interval after"},
        {every(15, {90, 50, 50}), {{15, 45}}, "with 15-minute readings too"},
        {{}, {}, "no readings"},
    };
    for (const Case& c : cases) EXPECT_EQ(doctor::find_lows(c.pairs), c.lows) << c.why;
}

// The interval is the middle of the positive differences between neighbouring times. It is 5 when
// that middle is below 10 and 15 otherwise, and 5 with no difference at all. For {0, 5, 10, 25,
// 40} the differences 5, 5, 15, 15 give the upper middle, 15. The extreme pair expects 15, so that
// difference must be handled without wrapping negative.
TEST(SamplingInterval, Table) {
    struct Case {
        std::vector<int64_t> times;
        int64_t interval;
        const char* why;
    };
    const Case cases[] = {
        {{}, 5, "no readings"},
        {{100}, 5, "one reading"},
        {{0, 5, 10, 15}, 5, "five-minute readings"},
        {{0, 15, 30}, 15, "fifteen-minute readings"},
        {{0, 0, 0, 0, 15}, 15, "repeated times give no difference"},
        {{0, 5, 10, 25, 40}, 15, "an even count takes the upper middle"},
        {{0, 5, 10, 25}, 5, "an odd count takes the middle"},
        {{0, 9}, 5, "9 is below 10"},
        {{0, 10}, 15, "10 is not"},
        {{std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()},
         15,
         "the widest difference"},
    };
    for (const Case& c : cases) {
        std::vector<TimeValue> pairs;
        for (int64_t time : c.times) pairs.push_back(TimeValue{time, 100});
        EXPECT_EQ(doctor::sampling_interval(pairs), c.interval) << c.why;
    }
}

// Minute -1 falls on day -1. Minutes 0 and 1439 fall on day 0, 1440 on day 1, and 14400 on day 10,
// which makes four days.
TEST(DistinctDays, CountsDaysNotReadings) {
    EXPECT_EQ(doctor::distinct_days({}), 0u);
    const std::vector<TimeValue> pairs{{-1, 90},   {0, 90},    {0, 95},
                                       {1439, 90}, {1440, 90}, {10 * 1440, 90}};
    EXPECT_EQ(doctor::distinct_days(pairs), 4u) << "the minute before 1970 is another day";
}

// The largest uint64_t has 20 digits, so this case checks the grouping from the left end.
TEST(Thousands, Table) {
    struct Case {
        uint64_t number;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {12345, "12,345"},
        {123456, "123,456"},
        {1234567, "1,234,567"},
        {std::numeric_limits<uint64_t>::max(), "18,446,744,073,709,551,615"},
    };
    for (const Case& c : cases) EXPECT_EQ(doctor::thousands(c.number), c.text);
}

}  // namespace

namespace meals {
// gtest finds PrintTo by argument-dependent lookup, so it must sit in AroundSlot's namespace.
void PrintTo(const AroundSlot& slot, std::ostream* out) {
    if (!slot.found) {
        *out << "not found";
    } else {
        *out << slot.glucose << " at " << slot.time;
    }
}
}  // namespace meals

namespace {

// This builds a found slot, so tests can compare with EXPECT_EQ against what glucose_around
// returns.
meals::AroundSlot slot(MinuteStamp time, int64_t glucose) {
    return meals::AroundSlot{true, time, glucose};
}

// Each slot takes the reading nearest its target time, if it is no more than 10 minutes away, and
// the earlier one when two are equally near. The before slot's target is 30 minutes before, so
// t-40 and t-20 tie and t-40 is kept. The three-hour target t+180 picks t+185 over t+188. The
// highest runs from t-5 to t+185 and finds 190.
TEST(GlucoseAround, EachSlotIsTheNearestWithinTenMinutes) {
    const MinuteStamp t = 100000;
    const std::vector<TimeValue> pairs{{t - 40, 90},   {t - 20, 95},  {t - 5, 100},
                                       {t + 5, 110},   {t + 70, 190}, {t + 131, 170},
                                       {t + 185, 120}, {t + 188, 250}};
    meals::GlucoseAround around = meals::glucose_around(pairs, t);
    EXPECT_EQ(around.before, slot(t - 40, 90)) << "an equal distance keeps the earlier";
    EXPECT_EQ(around.at, slot(t - 5, 100));
    EXPECT_EQ(around.one_hour, slot(t + 70, 190)) << "10 minutes away is found";
    EXPECT_FALSE(around.two_hours.found) << "11 minutes away is not";
    EXPECT_EQ(around.three_hours, slot(t + 185, 120));
    EXPECT_EQ(around.highest, slot(t + 70, 190))
        << "the window ends at the three-hour reading, so the 250 after it is outside";
}

// Slot targets past the ends of the MinuteStamp range are held at those ends instead of
// overflowing.
TEST(GlucoseAround, MomentsAtTheEndsOfTheRangeDoNotWrap) {
    const MinuteStamp last = std::numeric_limits<MinuteStamp>::max();
    const MinuteStamp first = std::numeric_limits<MinuteStamp>::min();
    const std::vector<TimeValue> high{{last - 3, 120}, {last, 140}};
    meals::GlucoseAround around = meals::glucose_around(high, last);
    EXPECT_EQ(around.at, slot(last, 140));
    EXPECT_EQ(around.highest, slot(last, 140));
    const std::vector<TimeValue> low{{first, 80}, {first + 2, 90}};
    around = meals::glucose_around(low, first);
    EXPECT_EQ(around.at, slot(first, 80));
    EXPECT_EQ(around.before, slot(first, 80)) << "the slot before is held at the first stamp";
}

// The window opens at the at-reading when there is one, and otherwise at t. It closes at the
// three-hour reading when that is after t+180, and at t+180 otherwise. For t+175 and t+181, the
// nearer one is t+181 (1 minute against 5), so 300 is inside. For t+177 and t+184, t+177 wins, so
// the window stops at t+180 and 300 stays outside.
TEST(GlucoseAround, WhereTheHighestWindowStartsAndEnds) {
    const MinuteStamp t = 100000;
    struct Case {
        std::vector<TimeValue> pairs;
        meals::AroundSlot highest;
        const char* why;
    };
    const Case cases[] = {
        {{{t - 8, 200}, {t + 30, 150}}, slot(t - 8, 200), "an at-reading before t opens it"},
        {{{t - 12, 200}, {t + 30, 150}}, slot(t + 30, 150), "not one too far to be at t"},
        {{{t - 5, 200}, {t + 5, 150}}, slot(t - 5, 200), "an equal distance picks t - 5"},
        {{{t - 1, 200}, {t + 0, 150}}, slot(t, 150), "a reading at t is at t"},
        {{{t - 3, 200}, {t + 2, 150}, {t + 60, 140}}, slot(t + 2, 150), "t + 2 is nearer"},
        {{{t + 11, 130}, {t + 40, 180}, {t + 90, 180}},
         slot(t + 40, 180),
         "no at-reading, yet a highest; the first of equal values"},
        {{{t + 175, 130}, {t + 181, 300}},
         slot(t + 181, 300),
         "a three-hour reading after t + 180"},
        {{{t + 177, 130}, {t + 184, 300}},
         slot(t + 177, 130),
         "the window ends at t + 180 when the three-hour reading lies before it"},
        {{{t - 100, 300}, {t + 300, 300}}, {}, "nothing in the window"},
        {{}, {}, "no readings at all"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(meals::glucose_around(c.pairs, t).highest, c.highest) << c.why;
    }
    EXPECT_EQ(meals::glucose_around({}, t), meals::GlucoseAround{});
}

// The word is trimmed and both sides are case-folded before searching. Letters, including
// non-ASCII ones, and digits join a word. The other characters in these cases break it. The text
// itself is not trimmed.
TEST(FindWord, Table) {
    struct Case {
        const char* text;
        const char* word;
        bool found;
        const char* why;
    };
    const Case cases[] = {
        {"Pizza and salad", "  PIZZA  ", true, "case folded, the word trimmed"},
        {"pizzas", "pizza", false, "part of a longer word"},
        {"New Sensor on", "sensor", true, "case"},
        {"sensor's glue", "sensor", true, "an apostrophe is a boundary"},
        {"new-sensor", "sensor", true, "a hyphen is a boundary"},
        {"sensor_2", "sensor", true, "an underscore is a boundary"},
        {"two sensors", "sensor", false, "sensors is another word"},
        {"biosensor", "sensor", false, "biosensor is another word"},
        {"sensor2", "sensor", false, "a digit joins the word"},
        {"\xC3\xA9sensor", "sensor", false, "a non-ASCII letter before it"},
        {"sensor\xC3\xA9", "sensor", false, "a non-ASCII letter after it"},
        {"\xE2\x80\x94sensor\xE2\x80\x94", "sensor", true, "dashes are boundaries"},
        {"\xC4\xB0stanbul trip", "i\xCC\x87stanbul", true, "U+0130 folds to two characters"},
        {"\xC4\xB0STANBUL", "\xC4\xB0stanbul", true, "U+0130 on both sides"},
        {"\xC4\xB0stanbul", "istanbul", false, "the dot above stays a character"},
        {"sensor", "sensor", true, "the whole text"},
        {"sens", "sensor", false, "a word longer than the text"},
        {"any text", "", false, "an empty word"},
        {"any text", " \t\xE3\x80\x80", false, "an all-blank word"},
        {"", "sensor", false, "an empty text"},
        {"Sensor fell off. New sensor", "sensor", true, "a later match after a miss"},
        {"  rice  ", "rice", true, "the text is not trimmed, spaces are boundaries"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(meals::find_word(c.text, c.word), c.found) << c.why;
    }
}

// The third argument is the index in the text where the word must start. A start past the end
// returns false rather than reading out of range.
TEST(FindWord, WordAtChecksBothNeighbours) {
    const std::u32string text = U"a sensor b";
    EXPECT_TRUE(meals::word_at(text, U"sensor", 2));
    EXPECT_FALSE(meals::word_at(text, U"sensor", 1));
    EXPECT_FALSE(meals::word_at(U"xsensor", U"sensor", 1));
    EXPECT_FALSE(meals::word_at(U"sensorx", U"sensor", 0));
    EXPECT_FALSE(meals::word_at(text, U"sensor", 9)) << "past the end reads nothing";
    EXPECT_FALSE(meals::word_at(text, U"sensor", 99));
}

}  // namespace
}  // namespace tavelin

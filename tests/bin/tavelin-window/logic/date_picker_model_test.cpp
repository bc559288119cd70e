/*
 * Tests the date picker model, which holds optional zero-based month, day and year-offset indices
 * plus the length of the day list. It covers the fixed lists and day_count following month and
 * leap year. It also covers set_date_entry clamping a date into 2010–2100 and read_date_range
 * turning two pickers into a day range or a refusal.
 */
#include "bin/tavelin-window/logic/date_picker_model.h"

#include <gtest/gtest.h>

namespace tavelin::date_picker {
namespace {

using timeutil::CivilDate;
using timeutil::days_from_civil;

// Month and day become zero-based and the year an offset from first_year; day_count is taken as
// given, not checked against the month.
DatePickerModel showing(int64_t year, int64_t month, int64_t day, int day_count = 31) {
    return DatePickerModel{static_cast<int>(month - 1), static_cast<int>(day - 1),
                           static_cast<int>(year - first_year), day_count};
}

TEST(DatePickerModel, Lists) {
    EXPECT_EQ(month_items().front(), "January");
    EXPECT_EQ(month_items().back(), "December");
    EXPECT_EQ(day_items(31).size(), 31u);
    EXPECT_EQ(day_items(28).back(), "28");
    std::vector<std::string> years = year_items();
    // 2010 through 2100 inclusive is 91 years.
    ASSERT_EQ(years.size(), 91u);
    EXPECT_EQ(years.front(), "2010");
    EXPECT_EQ(years.back(), "2100");
}

TEST(DatePickerModel, DayCountFollowsMonthAndYear) {
    struct Case {
        int64_t year, month;
        int count;
    };
    // 2100 is a century year not divisible by 400, so it is no leap year and February has 28 days.
    for (Case c : {Case{2024, 2, 29}, Case{2100, 2, 28}, Case{2023, 2, 28}, Case{2010, 4, 30},
                   Case{2010, 12, 31}}) {
        DatePickerModel picker = showing(c.year, c.month, 1);
        fix_day_count(picker);
        EXPECT_EQ(picker.day_count, c.count) << c.year << "-" << c.month;
    }
}

TEST(DatePickerModel, ChosenDayIsKeptOrMadeTheMonthsLast) {
    DatePickerModel picker = showing(2024, 1, 31);
    // Index 3 is April; the chosen index 30, the 31st, no longer exists and becomes 29, April's
    // last day.
    picker.month = 3;  // April
    fix_day_count(picker);
    EXPECT_EQ(picker.day_count, 30);
    EXPECT_EQ(picker.day, 29);
    picker.month = 2;  // March: the list grows, day 30 stays
    fix_day_count(picker);
    EXPECT_EQ(picker.day_count, 31);
    EXPECT_EQ(picker.day, 29);

    picker = showing(2024, 2, 29, 29);
    // Moving 29 February 2024 to 2025 shrinks the list to 28 and moves the day to index 27.
    picker.year = 2025 - first_year;
    fix_day_count(picker);
    EXPECT_EQ(picker.day_count, 28);
    EXPECT_EQ(picker.day, 27);

    // Nothing selected anywhere counts as 1 January 2010; only the day list
    // is touched.
    DatePickerModel empty{std::nullopt, std::nullopt, std::nullopt, 5};
    fix_day_count(empty);
    EXPECT_EQ(empty, (DatePickerModel{std::nullopt, 0, std::nullopt, 31}));
}

TEST(DatePickerModel, SetDateEntry) {
    struct Case {
        CivilDate put;
        DatePickerModel before;
        CivilDate shown;
        int day_count;
    };
    // A year before 2010 becomes 2010 and one after 2100 becomes 2100, with month and day kept
    // where the month allows.
    const Case cases[] = {
        {{2009, 6, 15}, showing(2020, 1, 1), {2010, 6, 15}, 30},
        // Day 1 is chosen before the day list is fixed, so the 29th survives.
        {{2024, 2, 29}, showing(2023, 1, 31), {2024, 2, 29}, 29},
        // A year clamped to one without 29 February shows the 28th, not nothing.
        {{2008, 2, 29}, showing(2020, 5, 5), {2010, 2, 28}, 28},
        {{2104, 2, 29}, showing(2020, 5, 5), {2100, 2, 28}, 28},
        {{2400, 12, 31}, showing(2020, 5, 5), {2100, 12, 31}, 31},
        {{1970, 1, 1}, showing(2020, 5, 5), {2010, 1, 1}, 31},
    };
    for (const Case& c : cases) {
        DatePickerModel picker = c.before;
        set_date_entry(picker, days_from_civil(c.put.year, c.put.month, c.put.day));
        EXPECT_EQ(date_of(picker), c.shown) << c.put.year << "-" << c.put.month;
        EXPECT_EQ(picker.day_count, c.day_count) << c.put.year << "-" << c.put.month;
    }
}

TEST(DatePickerModel, ReadDateRange) {
    DatePickerModel from = showing(2024, 3, 10);
    DatePickerModel to = showing(2024, 3, 10);
    int64_t day = days_from_civil(2024, 3, 10);
    EXPECT_EQ(std::get<DayRange>(read_date_range(from, to)), (DayRange{day, day}));

    from = showing(2024, 3, 11);
    auto refused = read_date_range(from, to);
    ASSERT_TRUE(std::holds_alternative<std::string>(refused));
    EXPECT_EQ(std::get<std::string>(refused), from_after_to_message);

    DatePickerModel empty{std::nullopt, std::nullopt, std::nullopt, 31};
    int64_t first = days_from_civil(2010, 1, 1);
    // Both empty pickers read as 1 January 2010, so the range is that one day.
    EXPECT_EQ(std::get<DayRange>(read_date_range(empty, empty)), (DayRange{first, first}));
}

// From stays at 1 January 2010, so no day in the loop comes before it; ASSERT stops at the first
// day that does not read back rather than reporting thousands.
TEST(DatePickerModel, EveryDayFrom2010To2100ReadsBack) {
    DatePickerModel picker;
    DatePickerModel first_of_2010 = showing(2010, 1, 1);
    int64_t last = days_from_civil(2100, 12, 31);
    for (int64_t day = days_from_civil(2010, 1, 1); day <= last; ++day) {
        set_date_entry(picker, day);
        auto range = read_date_range(first_of_2010, picker);
        ASSERT_TRUE(std::holds_alternative<DayRange>(range)) << day;
        ASSERT_EQ(std::get<DayRange>(range).last, day);
    }
}

}  // namespace
}  // namespace tavelin::date_picker

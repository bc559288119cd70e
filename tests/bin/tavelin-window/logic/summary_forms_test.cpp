/*
 * Tests the summary forms' helpers on a report fixture. meal_filter turns the checked meal range
 * radio and the own-dates picker into a report filter or an error text. compare_dates chooses two
 * stretches of days or an error, and stretch_days maps a radio index to a length.
 * find_number_after_click suggests a bound in the current glucose unit, and answer_from_readings
 * loads readings before building an answer. Most checks walk a case table in a loop, so a failure
 * names its case.
 */
#include "bin/tavelin-window/logic/summary_forms.h"

#include <gtest/gtest.h>

#include "foundation/units.h"
#include "test_support/report_fixture.h"
#include "test_support/summary_readings.h"

namespace tavelin::summary_forms {
namespace {

using date_picker::DayRange;
using Kind = report::MealFilter::Kind;

class SummaryForms : public test::ReportTest {};

// Day numbers from days_from_civil are plain integers, so a range is its two end days; 2024-03-04
// is six days before 2024-03-10.
int64_t day(int64_t year, int64_t month, int64_t date) {
    return timeutil::days_from_civil(year, month, date);
}

TEST_F(SummaryForms, MealFilterForEveryDateRangeChoice) {
    // Twenty minutes after midnight: the last 24 hours reach into yesterday,
    // today does not.
    const MinuteStamp now = at(2024, 3, 10, 0, 20);
    const int64_t today = day(2024, 3, 10);
    const DayRange own{day(2024, 2, 1), day(2024, 2, 29)};
    // first and last are checked only for Kind::days and since only for Kind::since, so the other
    // fields may stay zero.
    struct Case {
        std::optional<MealRange> checked;
        Kind kind;
        int64_t first = 0;
        int64_t last = 0;
        MinuteStamp since = 0;
    };
    // Ranges count both ends: last_7_days is 03-04..03-10, last_14 is Feb 26–29 plus ten March
    // days, and last_30 is Feb 10–29 (2024 is a leap year) plus ten March days. With no radio
    // checked, the filter falls back to today.
    const Case cases[] = {
        {MealRange::today, Kind::days, today, today},
        {MealRange::last_24_hours, Kind::since, 0, 0, at(2024, 3, 9, 0, 20)},
        {MealRange::last_7_days, Kind::days, day(2024, 3, 4), today},
        {MealRange::last_14_days, Kind::days, day(2024, 2, 26), today},
        {MealRange::last_30_days, Kind::days, day(2024, 2, 10), today},
        {MealRange::all_entries, Kind::all},
        {MealRange::own_dates, Kind::days, own.first, own.last},
        {std::nullopt, Kind::days, today, today},
    };
    for (const Case& c : cases) {
        // Labels each case with the enum value, or -1 when no radio is checked.
        SCOPED_TRACE(c.checked ? static_cast<int>(*c.checked) : -1);
        auto made = meal_filter(c.checked, now, own);
        ASSERT_TRUE(std::holds_alternative<report::MealFilter>(made));
        const auto& filter = std::get<report::MealFilter>(made);
        EXPECT_EQ(filter.kind, c.kind);
        if (c.kind == Kind::days) {
            EXPECT_EQ(filter.first_day, c.first);
            EXPECT_EQ(filter.last_day, c.last);
        }
        if (c.kind == Kind::since) {
            EXPECT_EQ(filter.since, c.since);
        }
    }
}

TEST_F(SummaryForms, MealFilterLooksAtOwnDatesOnlyWhenChosen) {
    const MinuteStamp now = at(2024, 3, 10, 12, 0);
    // The own-dates argument is the picker's From-after-To message, not a range; meal_filter
    // should hand it back only when own_dates is checked.
    const std::string error(date_picker::from_after_to_message);
    auto own = meal_filter(MealRange::own_dates, now, error);
    ASSERT_TRUE(std::holds_alternative<std::string>(own));
    EXPECT_EQ(std::get<std::string>(own), error);
    EXPECT_TRUE(
        std::holds_alternative<report::MealFilter>(meal_filter(MealRange::today, now, error)))
        << "the date lists are disabled and do not count";
}

TEST_F(SummaryForms, CompareDatesByChoiceAndOwnDatesPrecedence) {
    const MinuteStamp now = at(2024, 1, 3, 9, 0);
    const std::string from_error(date_picker::from_after_to_message);
    const std::string earlier_error(earlier_after_later_message);
    const DayRange current{day(2023, 11, 1), day(2023, 11, 30)};
    const DayRange earlier{day(2023, 10, 1), day(2023, 10, 31)};
    const DayRange one_day{day(2023, 12, 25), day(2023, 12, 25)};
    using Dates = std::variant<DayRange, std::string>;
    using Answer = std::variant<insights::Stretches, std::string>;
    struct Case {
        std::string_view name;
        std::optional<CompareChoice> checked;
        Dates dates;
        Dates earlier_dates;
        Answer answer;
    };
    // The radio choices ignore both pickers, even when both hold errors. With own dates, a bad
    // From/To pair wins over a bad earlier pair, which reports earlier_after_later_message. An
    // earlier stretch that overlaps or lies later is kept as given.
    const Case cases[] = {
        {"7, the earlier stretch in the year before", CompareChoice::last_7, from_error, from_error,
         insights::stretches(7, now)},
        {"14", CompareChoice::last_14, current, earlier, insights::stretches(14, now)},
        {"30", CompareChoice::last_30, current, earlier, insights::stretches(30, now)},
        {"none checked counts as 7", std::nullopt, current, earlier, insights::stretches(7, now)},
        {"own dates", CompareChoice::own_dates, current, earlier,
         insights::Stretches{current.first, current.last, earlier.first, earlier.last}},
        {"own dates, overlapping and later", CompareChoice::own_dates, earlier, current,
         insights::Stretches{earlier.first, earlier.last, current.first, current.last}},
        {"both the same day", CompareChoice::own_dates, one_day, one_day,
         insights::Stretches{one_day.first, one_day.last, one_day.first, one_day.last}},
        {"earlier pair reversed", CompareChoice::own_dates, current, from_error, earlier_error},
        {"From/To reversed wins", CompareChoice::own_dates, from_error, from_error, from_error},
        {"From/To reversed, earlier fine", CompareChoice::own_dates, from_error, earlier,
         from_error},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compare_dates(c.checked, now, c.dates, c.earlier_dates), c.answer) << c.name;
    }
    // Pins one concrete value so the table is not only compared with stretches() itself: the
    // seven-day earlier stretch starts 2023-12-21, in the year before now.
    EXPECT_EQ(insights::stretches(7, now).earlier_first, day(2023, 12, 21));
}

TEST_F(SummaryForms, StretchDaysByCheckedRadio) {
    // Indexes 0, 1 and 2 give 7, 14 and 30; no checked radio, or an index past the end, falls back
    // to 7.
    EXPECT_EQ(stretch_days(0), 7);
    EXPECT_EQ(stretch_days(1), 14);
    EXPECT_EQ(stretch_days(2), 30);
    EXPECT_EQ(stretch_days(std::nullopt), 7);
    EXPECT_EQ(stretch_days(3), 7);
}

TEST_F(SummaryForms, FindDefaultNumberInBothUnits) {
    struct Case {
        bool mmol;
        std::string_view box;
        bool lower;
        std::optional<std::string> after;
    };
    // When the box holds either default after trimming, lower suggests the low default and higher
    // the high one. That is 70 and 300 in mg/dL, and 3.9 and 16.7 in mmol/L. Any other text,
    // including the other unit's default, gives no suggestion.
    const Case cases[] = {
        {false, "300", true, "70"},          {false, "70", false, "300"},
        {false, " 70 ", true, "70"},         {false, "300", false, "300"},
        {false, "12", true, std::nullopt},   {false, "", true, std::nullopt},
        {false, "16.7", true, std::nullopt}, {true, "16.7", true, "3.9"},
        {true, "3.9", false, "16.7"},        {true, "300", true, std::nullopt},
        {true, "12", false, std::nullopt},
    };
    for (const Case& c : cases) {
        units::set_mmol(c.mmol);
        EXPECT_EQ(find_number_after_click(c.box, c.lower), c.after)
            << (c.mmol ? "mmol/L " : "mg/dL ") << c.box << (c.lower ? " lower" : " higher");
    }
    // The unit is global state, so each check sets it first; find_default_number(false) gives the
    // high default for that unit.
    units::set_mmol(true);
    EXPECT_EQ(find_default_number(false), "16.7");
    units::set_mmol(false);
    EXPECT_EQ(find_default_number(false), "300");
}

TEST_F(SummaryForms, AnswerFromReadingsGivesTheLoadersSentenceOnFailure) {
    bool made = false;
    // made records whether the builder ran, so the failing case can show it was skipped.
    auto make = [&](const ReadingsStore& store) {
        made = true;
        return "readings: " + std::to_string(store.size());
    };
    EXPECT_EQ(answer_from_readings(make), "readings: 0") << "a missing file is no readings";
    write_readings({test::sensor(at(2024, 3, 10, 8, 0), 120)});
    EXPECT_EQ(answer_from_readings(make), "readings: 1");
    made = false;
    // Bytes that make loading fail; the answer must then be the loader's own non-empty message.
    work().write("data/readings.csv", "\xff\xfe broken");
    std::string answer = answer_from_readings(make);
    EXPECT_FALSE(made);
    EXPECT_EQ(answer, store::load().message);
    EXPECT_FALSE(answer.empty());
}

}  // namespace
}  // namespace tavelin::summary_forms

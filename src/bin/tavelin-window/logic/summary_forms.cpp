/*
 * Turns the summary windows' radio choices and date boxes into the values the reports take,
 * without touching a window. Compare and Meals map a checked place, or none, onto fixed stretches
 * or onto the picker's own dates. An error string from a date picker is passed through in place of
 * the result. Find swaps its default number when the radio changes, and answers are built from a
 * freshly loaded store.
 */
#include "bin/tavelin-window/logic/summary_forms.h"

#include <iterator>

#include "foundation/unicode.h"
#include "foundation/units.h"
#include "reports/doctor_report.h"

namespace tavelin::summary_forms {

int64_t stretch_days(std::optional<size_t> checked) {
    // No radio checked, or a place beyond the table, falls back to the first length: place 1 gives
    // 14, place 5 gives 7.
    if (!checked || *checked >= std::size(stretch_lengths)) return stretch_lengths[0];
    return stretch_lengths[*checked];
}

std::variant<insights::Stretches, std::string> compare_dates(
    std::optional<CompareChoice> checked, MinuteStamp now,
    const std::variant<date_picker::DayRange, std::string>& dates,
    const std::variant<date_picker::DayRange, std::string>& earlier_dates) {
    // An empty optional also differs from own_dates, so no checked radio takes this preset path
    // with no place, which means 7 days. The enum's first three values index stretch_lengths in
    // order.
    if (checked != CompareChoice::own_dates) {
        std::optional<size_t> place;
        if (checked) place = static_cast<size_t>(*checked);
        return insights::stretches(static_cast<uint64_t>(stretch_days(place)), now);
    }
    // The From/To error is returned before the earlier pair is looked at, so it wins when both
    // pickers failed.
    if (const auto* error = std::get_if<std::string>(&dates)) return *error;
    // The earlier pair has its own wording: the shared one names From and To.
    if (std::holds_alternative<std::string>(earlier_dates)) {
        return std::string(earlier_after_later_message);
    }
    const auto& current = std::get<date_picker::DayRange>(dates);
    const auto& earlier = std::get<date_picker::DayRange>(earlier_dates);
    return insights::Stretches{current.first, current.last, earlier.first, earlier.last};
}

std::variant<report::MealFilter, std::string> meal_filter(
    std::optional<MealRange> checked, MinuteStamp now,
    const std::variant<date_picker::DayRange, std::string>& own_dates) {
    auto through = [now](uint64_t days) {
        doctor::DayRange range = doctor::days_through(days, now);
        return report::MealFilter::days(range.first, range.last);
    };
    // No checked radio is treated as Today, which is a one-day span through the current day.
    switch (checked.value_or(MealRange::today)) {
        case MealRange::today:
            return through(1);
        case MealRange::last_24_hours:
            // MinuteStamp counts minutes here, so 1440 (24 × 60) starts the filter exactly one day
            // before now rather than at a day boundary.
            return report::MealFilter::since_time(now - 1440);
        case MealRange::last_7_days:
            return through(7);
        case MealRange::last_14_days:
            return through(14);
        case MealRange::last_30_days:
            return through(30);
        case MealRange::all_entries:
            return report::MealFilter::all_entries();
        case MealRange::own_dates:
            // Only own_dates leaves the switch, falling through to the picker's range or its
            // error.
            break;
    }
    if (const auto* error = std::get_if<std::string>(&own_dates)) return *error;
    const auto& range = std::get<date_picker::DayRange>(own_dates);
    return report::MealFilter::days(range.first, range.last);
}

std::string find_default_number(bool lower) {
    return units::format_glucose(lower ? 70 : 300);
}

std::optional<std::string> find_number_after_click(std::string_view box_text, bool lower_checked) {
    std::string_view typed = unicode::trim(box_text);
    // The trimmed text is compared with both formatted defaults in the display unit, so only an
    // untouched default is swapped. For example, a box holding the Or higher default gets the Or
    // lower default after a click on Or lower. A typed 150 stays as it is.
    if (typed != find_default_number(false) && typed != find_default_number(true)) {
        return std::nullopt;
    }
    return find_default_number(lower_checked);
}

std::string answer_from_readings(const std::function<std::string(const ReadingsStore&)>& make) {
    store::LoadResult loaded = store::load();
    // The store is loaded again on every call. When it cannot be read, the loader's sentence is
    // the answer and make never runs.
    if (!loaded.store) return loaded.message;
    return make(*loaded.store);
}

}  // namespace tavelin::summary_forms

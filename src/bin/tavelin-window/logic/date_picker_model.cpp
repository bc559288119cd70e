/*
 * Converts between a picker's selected list indexes and calendar dates. date_of turns indexes into
 * a civil date, counting a missing selection as index 0. fix_day_count and set_date_entry go the
 * other way, keeping the day list the length of the chosen month. set_date_entry calls
 * fix_day_count before placing the day, so the day index is always checked against the new
 * day_count. read_date_range reads both pickers with date_of and refuses a range that runs
 * backwards.
 */
#include "bin/tavelin-window/logic/date_picker_model.h"

#include <algorithm>

namespace tavelin::date_picker {

const std::array<std::string_view, 12> month_names = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

std::vector<std::string> month_items() {
    return {month_names.begin(), month_names.end()};
}

std::vector<std::string> day_items(int count) {
    std::vector<std::string> items;
    for (int day = 1; day <= count; ++day) items.push_back(std::to_string(day));
    return items;
}

std::vector<std::string> year_items() {
    std::vector<std::string> items;
    for (int64_t year = first_year; year <= last_year; ++year)
        items.push_back(std::to_string(year));
    return items;
}

// Indexes are offsets from the first entries: year index 5, month index 1 and day index 13 give
// 2015-02-14.
timeutil::CivilDate date_of(const DatePickerModel& picker) {
    return timeutil::CivilDate{first_year + picker.year.value_or(0), 1 + picker.month.value_or(0),
                               1 + picker.day.value_or(0)};
}

void fix_day_count(DatePickerModel& picker) {
    timeutil::CivilDate shown = date_of(picker);
    auto days = static_cast<int>(timeutil::days_in_month(shown.year, shown.month));
    picker.day_count = days;
    // The chosen day is clamped to the month's length. With 31 January chosen and the month
    // changed to February 2023, days is 28 and the day index becomes 27.
    picker.day = static_cast<int>(std::min<int64_t>(shown.day, days)) - 1;
}

void set_date_entry(DatePickerModel& picker, int64_t day_number) {
    timeutil::CivilDate date = timeutil::civil_from_days(day_number);
    // Clamping keeps the year index in 0..90. A date in 2008 shows as 2010 with the same month and
    // day, so 29 February 2008 ends up as 28 February 2010 after the clamp on the day below.
    picker.year = static_cast<int>(std::clamp(date.year, first_year, last_year) - first_year);
    picker.month = static_cast<int>(date.month - 1);
    // The day is set to the first entry before fix_day_count runs, so an old day plays no part
    // there. The real day is placed afterwards, once day_count fits the new month.
    picker.day = 0;
    fix_day_count(picker);
    picker.day = static_cast<int>(std::min<int64_t>(date.day, picker.day_count)) - 1;
}

std::variant<DayRange, std::string> read_date_range(const DatePickerModel& from,
                                                    const DatePickerModel& to) {
    timeutil::CivilDate first = date_of(from);
    timeutil::CivilDate last = date_of(to);
    DayRange range{timeutil::days_from_civil(first.year, first.month, first.day),
                   timeutil::days_from_civil(last.year, last.month, last.day)};
    // Equal days pass, so a range of a single day is allowed.
    if (range.first > range.last) return std::string(from_after_to_message);
    return range;
}

}  // namespace tavelin::date_picker

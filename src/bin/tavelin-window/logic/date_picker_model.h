// What a date picker holds, without its window: the selected entry of its
// month, day and year lists and how many days the day list offers. Every
// rule of the picker lives here; the Windows DatePicker mirrors it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "foundation/timeutil.h"

namespace tavelin::date_picker {

inline constexpr int64_t first_year = 2010;
inline constexpr int64_t last_year = 2100;

extern const std::array<std::string_view, 12> month_names;

// "January" .. "December", "1" .. "count", "2010" .. "2100".
std::vector<std::string> month_items();
std::vector<std::string> day_items(int count);
std::vector<std::string> year_items();

struct DatePickerModel {
    // Selected list indexes; none when the list has nothing selected, which
    // counts as its first entry.
    std::optional<int> month;
    std::optional<int> day;
    std::optional<int> year;
    int day_count = 31;  // entries in the day list
    friend bool operator==(const DatePickerModel&, const DatePickerModel&) = default;
};

// The date shown, a missing selection counting as the first entry.
timeutil::CivilDate date_of(const DatePickerModel& picker);

// Makes the day list hold exactly the days of the chosen month, keeping the
// chosen day, or the month's last day when the chosen one does not exist.
void fix_day_count(DatePickerModel& picker);

// Puts a day number (days since 1970-01-01) into the picker; a year outside
// 2010..2100 shows the nearest one, and a day the month lacks (29 February
// in a clamped year) its last day.
void set_date_entry(DatePickerModel& picker, int64_t day_number);

struct DayRange {
    int64_t first = 0;  // day numbers, both included
    int64_t last = 0;
    friend bool operator==(const DayRange&, const DayRange&) = default;
};

inline constexpr std::string_view from_after_to_message =
    "The From date is after the To date. Please swap them or change one.";

// The From and To dates as day numbers, or the message when From is later.
std::variant<DayRange, std::string> read_date_range(const DatePickerModel& from,
                                                    const DatePickerModel& to);

}  // namespace tavelin::date_picker

// What the summary windows decide from their controls, without a window: the
// stretch a radio choice means, the dates Compare and Meals and responses
// ask for, the Find number's defaults, and the answers' fixed texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "bin/tavelin-window/logic/date_picker_model.h"
#include "data/store.h"
#include "foundation/timeutil.h"
#include "reports/insights.h"
#include "reports/meals_report.h"

namespace tavelin::summary_forms {

inline constexpr std::string_view compare_prompt = "Choose what to compare, then press Show.";
inline constexpr std::string_view patterns_prompt =
    "Choose how many days to look at, then press Show.";
inline constexpr std::string_view find_prompt =
    "Type a number, choose Or higher or Or lower, then press Find.";
inline constexpr std::string_view meals_prompt =
    "Choose the dates, and type words to look for if you like, then press Show.";
inline constexpr std::string_view earlier_after_later_message =
    "The Earlier from date is after the Earlier to date. Please swap them or change one.";

// Compare's and Patterns' stretches, in the order of their radio buttons.
inline constexpr int64_t stretch_lengths[] = {7, 14, 30};

// The days a checked radio (its place in the group) stands for; none checked,
// or a place past the lengths, counts as 7.
int64_t stretch_days(std::optional<size_t> checked);

// Compare's radio buttons, in the window's order.
enum class CompareChoice : uint8_t { last_7, last_14, last_30, own_dates };

// The two stretches Compare sets side by side, the current one first; with
// own dates, the From/To error wins over the earlier pair's.
std::variant<insights::Stretches, std::string> compare_dates(
    std::optional<CompareChoice> checked, MinuteStamp now,
    const std::variant<date_picker::DayRange, std::string>& dates,
    const std::variant<date_picker::DayRange, std::string>& earlier_dates);

// The Date range radio buttons of Meals and responses, in the window's order.
enum class MealRange : uint8_t {
    today,
    last_24_hours,
    last_7_days,
    last_14_days,
    last_30_days,
    all_entries,
    own_dates,
};

// The entries a Date range choice asks for (none checked counts as Today);
// own dates give the From/To error instead when From is later.
std::variant<report::MealFilter, std::string> meal_filter(
    std::optional<MealRange> checked, MinuteStamp now,
    const std::variant<date_picker::DayRange, std::string>& own_dates);

// The Find number's two defaults in the display unit: 300 for Or higher, 70
// for Or lower.
std::string find_default_number(bool lower);

// After a click on Or higher or Or lower: the checked radio's default when
// the box holds either default (trimmed), else none (what was typed stays).
std::optional<std::string> find_number_after_click(std::string_view box_text, bool lower_checked);

// The readings file loaded afresh: the answer made from it, or the loader's
// sentence when it cannot be read.
std::string answer_from_readings(const std::function<std::string(const ReadingsStore&)>& make);

}  // namespace tavelin::summary_forms

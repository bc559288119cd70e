// Meals and responses: chosen food-log entries with the glucose around each
// one, and the start-up report of entries added to the food log outside the
// program. Both read the food log and the readings file afresh and write
// nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/log.h"
#include "data/store.h"
#include "foundation/question.h"
#include "foundation/sensor_kind.h"
#include "foundation/timeutil.h"
#include "reports/reading_stats.h"

namespace tavelin::report {

// Which entries Meals and responses shows: all of them, those whose day lies
// in first_day..last_day (both included), or those at or after `since`.
struct MealFilter {
    enum class Kind { all, days, since };
    Kind kind = Kind::all;
    int64_t first_day = 0;
    int64_t last_day = 0;
    MinuteStamp since = 0;

    static MealFilter all_entries() { return {}; }
    static MealFilter days(int64_t first, int64_t last) {
        return MealFilter{Kind::days, first, last, 0};
    }
    static MealFilter since_time(MinuteStamp stamp) { return MealFilter{Kind::since, 0, 0, stamp}; }
};

// The Meals and responses text for the words typed (possibly empty). Every
// problem, a declined question included, is told inside the text; missing
// readings send the user to the file of the sensor kind.
std::string meals_and_responses(QuestionCallback& question, const MealFilter& filter,
                                std::string_view word, SensorKind kind);

// The report of the entries whose header lines are given (found outside the
// program at start-up); those that cannot be dated are only counted.
std::string new_food_log_entries(std::span<const uint64_t> lines, QuestionCallback& question,
                                 SensorKind kind);

// Positions of the entries passing the filter and, for a non-empty (trimmed)
// word, holding it as a whole word; in entry order.
std::vector<size_t> matching_entries(std::span<const log::FoodLogEntry> entries,
                                     const MealFilter& filter, std::string_view word);

// Positions of the entries whose header line is one of `lines`, in entry order.
std::vector<size_t> entries_on_lines(std::span<const log::FoodLogEntry> entries,
                                     std::span<const uint64_t> lines);

// Appends the block of entries[index] (which must exist): its words and the
// readings at it and up to 3 hours after it. The neighbours it compares with
// are those of the whole list, selected or not.
void entry_block(std::string& out, std::span<const log::FoodLogEntry> entries, size_t index,
                 const ReadingsStore& store, std::span<const store::TimeValue> pairs,
                 std::string_view label, SensorKind kind);

// "no reading", or the value and its time (the time of day alone when it
// lies on the reference's day).
std::string reading_at_text(const ReadingsStore& store, const meals::AroundSlot& slot,
                            MinuteStamp reference);

// Why an entry has no readings after it, without a line end.
std::string no_readings_after_entry(std::span<const store::TimeValue> pairs, MinuteStamp entry_time,
                                    SensorKind kind);

}  // namespace tavelin::report

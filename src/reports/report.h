// The spoken reading summaries of the main window and the Week and Estimated
// A1C windows: pure functions of a loaded store and the minute passed in as
// now, each giving one finished text with "\n" line ends. With no readings
// saved, each names the file of the sensor kind passed in.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "data/store.h"
#include "foundation/sensor_kind.h"
#include "foundation/timeutil.h"

namespace tavelin::report {

// "Latest reading: ..." with its rise or fall, 3-hour peak and 7-day average.
std::string latest_reading(const ReadingsStore& store, MinuteStamp now, SensorKind kind);

// Today's readings (or the newest day's), hour by hour, with the gaps that
// touch the day; reads the food log only when there is such a gap.
std::string today(const ReadingsStore& store, MinuteStamp now, SensorKind kind);

// The 7 days up to today (or up to the newest reading's day), day by day.
std::string week(const ReadingsStore& store, MinuteStamp now, SensorKind kind);

// "Time in range, 70 to 180: ...% below, ...% within, ...% above." without a
// line break. Typed finger sticks are left out.
std::string time_in_range_line(const ReadingsStore& store, std::span<const store::TimeValue> pairs);

// "1 entry", "3 entries".
std::string count_noun(uint64_t count, std::string_view singular, std::string_view plural);

// "45 minutes ago", "1 hour ago", "2 days ago".
std::string ago_text(int64_t minutes);

// An hour of the day as the clock mirror writes it: "7 AM", "12 PM" or "07:00".
std::string hour_label(int64_t hour);

// When the readings were last at or above (higher) or at or below the number
// in the display unit, and how often in the 30 days before now.
std::string find_reading(const ReadingsStore& store, MinuteStamp now, double number, bool higher,
                         SensorKind kind);

// Find compares the value as the user hears it. That value never falls as
// mg/dL rise, so the comparison is one limit in mg/dL: higher, the smallest
// value whose displayed value is at least the number; lower, the largest
// whose displayed value is at most it. None when no value qualifies.
std::optional<int64_t> search_limit(double number, bool higher);

// The glucose management indicator over the last 14, 30 and 90 days.
std::string estimated_a1c(const ReadingsStore& store, MinuteStamp now, SensorKind kind);

// The part of a time-sorted list whose days lie from first to last (both
// included); empty when first is after last.
template <class Item>
std::span<const Item> in_days(std::span<const Item> items, int64_t first, int64_t last) {
    if (first > last) return {};
    auto begin = std::partition_point(items.begin(), items.end(), [&](const Item& item) {
        return timeutil::day_of(item.time) < first;
    });
    auto end = std::partition_point(
        begin, items.end(), [&](const Item& item) { return timeutil::day_of(item.time) <= last; });
    return std::span<const Item>(begin, end);
}

}  // namespace tavelin::report

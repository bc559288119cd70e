// Summaries that set readings side by side: what an import added, the
// warning that the newest reading is old, Compare, and patterns by time of
// day. Pure functions of the readings and the display mirrors.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "data/store.h"
#include "foundation/sensor_kind.h"
#include "foundation/timeutil.h"

namespace tavelin::insights {

// What the import just added: span, average, time in range, lows, highest.
// Empty when nothing was added.
std::string since_last_import(const ReadingsStore& store, const ReadingSet& imported);

// Said at start-up when the newest reading other than a finger stick is three
// days old or more; it names the download site of the sensor kind in use.
std::optional<std::string> newest_reading_warning(const ReadingsStore& store, MinuteStamp now,
                                                  SensorKind kind);

// Day numbers of the n days ending today and of the n days before them.
struct Stretches {
    int64_t current_first = 0;
    int64_t current_last = 0;
    int64_t earlier_first = 0;
    int64_t earlier_last = 0;
    friend bool operator==(const Stretches&, const Stretches&) = default;
};

Stretches stretches(uint64_t days, MinuteStamp now);

// Two stretches of days side by side, each figure said as up, down or the same.
std::string compare(const ReadingsStore& store, int64_t current_first, int64_t current_last,
                    int64_t earlier_first, int64_t earlier_last);

// One date, or "{} to {}" of two.
std::string date_range_text(int64_t first_day, int64_t last_day);

// "70 to 180" (or "3.9 to 10.0") by the target-range mirror.
std::string target_range_text();

// "{current}, up from {earlier}", "..., down from ...", or "..., the same as before".
std::string change_text(const std::string& current, const std::string& earlier,
                        double current_number, double earlier_number);

// Every kind but finger sticks, in order.
std::vector<store::TimeValue> sensor_readings(std::span<const store::TimeValueKind> readings);

// The sensor's own readings (automatic, High and Low), without scans and
// finger sticks, in order.
std::vector<store::TimeValue> automatic_readings(std::span<const store::TimeValueKind> readings);

// The four six-hour periods of the day: overnight, morning, afternoon, evening.
inline constexpr size_t period_count = 4;

// The readings and lows of the last n days by period of the day.
std::string patterns_by_time_of_day(const ReadingsStore& store, int64_t days, MinuteStamp now);

// "12 AM to 6 AM" ... "18:00 to 00:00" for periods 0 to 3.
std::string period_hours_text(size_t period);

// Each period's rounded average, none when it has no readings.
std::array<std::optional<int64_t>, period_count> period_averages(
    std::span<const store::TimeValueKind> readings);

// "2 overnight", "1 in the evening": one text for each period with lows.
std::vector<std::string> lows_by_period_phrases(
    const std::array<uint64_t, period_count>& low_counts);

}  // namespace tavelin::insights

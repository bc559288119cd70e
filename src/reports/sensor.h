// The sensor the user wears: its end from the start they entered, the
// Sensor days left text, reminders in its last three days, and the
// questions asked when the readings suggest a new sensor nobody entered.
// Pure over the settings passed in, except set_start and
// check_first_reading, which change the record (the caller saves it).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "foundation/settings.h"
#include "foundation/timeutil.h"
#include "reports/gaps.h"
#include "reports/sensor_kinds.h"

namespace tavelin::sensor {

enum class ChangeKind {
    should_have_ended,   // the sensor's time and grace are over
    readings_after_end,  // readings suggest a new sensor after the end
    gap,                 // a gap whose explanation says it could be a sensor change
};

struct SensorChange {
    ChangeKind kind = ChangeKind::should_have_ended;
    // readings_after_end: the first reading that suggests a new sensor;
    // gap: the gap's start.
    MinuteStamp start = 0;
    MinuteStamp end = 0;  // gap: the gap's end
    friend bool operator==(const SensorChange&, const SensorChange&) = default;
};

// sensor_ready, else sensor_start + warm-up, plus the wear; none without a start.
std::optional<MinuteStamp> end_time(const Settings& settings);

// The end, plus 12 hours for a Dexcom kind.
std::optional<MinuteStamp> grace_end_time(const Settings& settings);

// A new sensor put on at `start`: every later step of its life starts over,
// and gaps before its warm-up ended are never asked about.
void set_start(Settings& settings, MinuteStamp start);

// Sets sensor_ready from the sensor's first reading among the sorted sensor
// times, once one is found; the sentence when that moved the end.
std::optional<std::string> check_first_reading(Settings& settings,
                                               std::span<const MinuteStamp> times);

// "2 days and 5 hours", "1 day"; below a day, hours and minutes.
std::string duration_words(int64_t minutes);

// Empty for a Libre kind; for Dexcom a sentence starting with a space.
std::string grace_text(SensorKind kind, MinuteStamp end);

// How the sensor's days are counted (from the warm-up or its first reading).
std::string days_count_text(const Settings& settings);

// The Sensor days left text: status, entry advice, sensor length, app.
std::string status_text(const Settings& settings, MinuteStamp now);

struct Reminder {
    int64_t level = 0;  // 1..3: days left at most
    std::string text;
    friend bool operator==(const Reminder&, const Reminder&) = default;
};

// A reminder in the sensor's last three days whose level was not shown yet.
std::optional<Reminder> reminder(const Settings& settings, MinuteStamp now);

// Gaps are asked about only this long after they ended (16 days).
inline constexpr int64_t gap_question_reach = 23040;

// The newest-first search through the gaps for one that could be a sensor
// change.
struct GapSearch {
    std::vector<gaps::Gap> gaps;
    size_t remaining = 0;  // gaps[0..remaining) are still to be looked at
    std::span<const gaps::SensorMention> mentions;
    MinuteStamp oldest_end = 0;               // a gap ending at or before it stops the search
    std::optional<MinuteStamp> skip_through;  // gaps ending at or before it are skipped
};

GapSearch start_gap_search(const Settings& settings, std::span<const MinuteStamp> times,
                           std::span<const gaps::SensorMention> mentions, MinuteStamp now);

// The next older gap whose explanation says it could be a sensor change.
std::optional<gaps::Gap> next_change_gap(GapSearch& search);

// What, if anything, suggests that a new sensor was put on without being entered.
std::optional<SensorChange> detect_new_sensor(const Settings& settings,
                                              std::span<const MinuteStamp> times,
                                              std::span<const gaps::SensorMention> mentions,
                                              MinuteStamp now);

struct NewSensorQuestion {
    std::string text;
    MinuteStamp proposed_start = 0;
    friend bool operator==(const NewSensorQuestion&, const NewSensorQuestion&) = default;
};

NewSensorQuestion new_sensor_question(const SensorChange& change, const Settings& settings,
                                      MinuteStamp now);

}  // namespace tavelin::sensor

// Stretches without sensor readings and what may have caused each one: the
// clock going forward, the regular change of a sensor, or a food-log entry
// that names the sensor. The texts state possibilities, never advice.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/log.h"
#include "foundation/timeutil.h"

namespace tavelin::gaps {

// Two consecutive sensor times more than 60 minutes apart.
struct Gap {
    MinuteStamp start = 0;
    MinuteStamp end = 0;
    friend bool operator==(const Gap&, const Gap&) = default;
};

// A dated food-log entry that names the sensor, and the word it used:
// "sensor" or "sensors".
struct SensorMention {
    MinuteStamp time = 0;
    std::string word;
    friend bool operator==(const SensorMention&, const SensorMention&) = default;
};

// Every explanation that points at a sensor change holds this phrase; the
// new-sensor detection looks for it.
inline constexpr std::string_view sensor_change_phrase = "could be a sensor change";

// The gaps of sorted sensor times (store::sensor_times), in time order.
std::vector<Gap> find_gaps(std::span<const MinuteStamp> times);

// The explanation of gaps[index], to be written right after the gap's own
// sentence: it begins with a space. The pronoun is "your" or "the".
std::string explain_gap(std::span<const Gap> gaps, size_t index,
                        std::span<const SensorMention> mentions, std::string_view pronoun);

// data\log.txt read without asking anything; any trouble gives none.
std::vector<SensorMention> food_log_sensor_mentions();

// The entries naming "sensor" (or else "sensors") as a whole word, in order.
std::vector<SensorMention> sensor_mentions(std::span<const log::FoodLogEntry> entries);

// The mentions from 180 minutes before the gap's start to 180 after its end.
std::vector<SensorMention> mentions_near(std::span<const SensorMention> mentions, const Gap& gap);

// Each mention's time of day when it lies on the gap's first day, else its
// date with time.
std::vector<std::string> mention_time_texts(std::span<const SensorMention> mentions,
                                            const Gap& gap);

}  // namespace tavelin::gaps

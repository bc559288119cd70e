// Small exact computations over sorted (time, mg/dL) readings that several
// summaries share: lows, the sensor's sampling interval, distinct days, the
// readings around a moment, number texts and whole-word search.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/store.h"
#include "foundation/timeutil.h"

namespace tavelin::doctor {

// A low is below this whatever the target range.
inline constexpr int64_t low_threshold = 70;

// One low episode; the end is not always a reading's time.
struct Low {
    MinuteStamp start = 0;
    MinuteStamp end = 0;
    friend bool operator==(const Low&, const Low&) = default;
};

// Lows of at least 15 minutes in time order, those less than 15 minutes
// apart merged.
std::vector<Low> find_lows(std::span<const store::TimeValue> pairs);

// 5 (every five minutes, Dexcom) or 15 (Libre), from the middle of the
// differences between consecutive times; 5 when there are none.
int64_t sampling_interval(std::span<const store::TimeValue> pairs);

// How many different days the readings fall on.
uint64_t distinct_days(std::span<const store::TimeValue> pairs);

// "1,234,567".
std::string thousands(uint64_t number);

}  // namespace tavelin::doctor

namespace tavelin::meals {

// One reading around a moment; time and glucose mean nothing when not found.
struct AroundSlot {
    bool found = false;
    MinuteStamp time = 0;
    int64_t glucose = 0;
    friend bool operator==(const AroundSlot&, const AroundSlot&) = default;
};

// The readings nearest to 30 minutes before a moment, at it, and 1, 2 and 3
// hours after it (each within 10 minutes), and the highest of the 3 hours
// after it.
struct GlucoseAround {
    AroundSlot before;
    AroundSlot at;
    AroundSlot one_hour;
    AroundSlot two_hours;
    AroundSlot three_hours;
    AroundSlot highest;
    friend bool operator==(const GlucoseAround&, const GlucoseAround&) = default;
};

// One bisection per slot, so it can run for every food-log entry.
GlucoseAround glucose_around(std::span<const store::TimeValue> pairs, MinuteStamp moment);

// Whether the text holds the word (trimmed) as a whole word, both compared in
// full lower case. A letter or digit on either side makes it part of a
// longer word: "sensor's" and "new-sensor" hold sensor, "sensors" does not.
bool find_word(std::string_view text, std::string_view word);

// Whether the word's characters stand at `position` of the text with no
// letter or digit just before or just after them.
bool word_at(std::u32string_view text, std::u32string_view word, size_t position);

}  // namespace tavelin::meals

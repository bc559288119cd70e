// Typed meter readings (finger sticks): reading the typed value, the
// plausibility question, refusing a duplicate, and adding, changing or
// removing the reading's line in data\readings.csv after a backup. The
// finger-stick windows ask the questions and show what comes back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/store.h"
#include "foundation/timeutil.h"

namespace tavelin::finger_sticks {

// Values outside these pass only after the user confirms them.
inline constexpr int64_t very_high_above = 750;  // mg/dL
inline constexpr int64_t very_low_below = 20;    // mg/dL

// A typed value as whole mg/dL (at least 1), or the sentence for the user.
// A value may be as large as the 64-bit type holds (a huge mmol/L number
// saturates at its largest value), so code that adds glucose values up must
// use wider arithmetic or check.
struct MeterReading {
    std::optional<int64_t> mg_dl;
    std::string message;  // set when mg_dl is none
};

// `mmol` is the unit chosen in the window, not the display unit.
[[nodiscard]] MeterReading parse_meter_reading(std::string_view typed, bool mmol);

// The question to ask before saving a value outside 20..750 mg/dL; `shown`
// is the value as the window shows it ("7.2 mmol/L").
std::optional<std::string> plausibility_question(int64_t mg_dl, std::string_view shown);

// The refusal when the store already holds exactly this typed finger stick.
[[nodiscard]] std::optional<std::string> duplicate_message(const ReadingsStore& store,
                                                           MinuteStamp time, int64_t mg_dl);

// A report (possibly empty, each line ending in "\n") or the sentence saying
// why nothing was saved. One made empty has no report: nothing was saved.
struct Outcome {
    std::optional<std::string> report;
    std::string message;  // set when report is none
};

// Backs data\readings.csv up when the backups setting is on.
[[nodiscard]] Outcome backup_before_change();

// Appends ("finger stick", time, mg/dL, finger stick) after the checks and
// the backup; the report is the backup's.
[[nodiscard]] Outcome add(MinuteStamp time, int64_t mg_dl);

// Replaces the reading's line with `replacement`, or removes it when there is
// none; the report is the backup's.
[[nodiscard]] Outcome change(MinuteStamp old_time, int64_t old_mg_dl,
                             std::optional<store::FingerStick> replacement);

// "130 mg/dL at 7:52 PM on Friday, October 23rd, 2026" in the display unit
// and clock.
std::string reading_text(MinuteStamp time, int64_t mg_dl);

}  // namespace tavelin::finger_sticks

// The fixed timing of each sensor kind and the kind in use, which the gap
// explanations and the sensor module both read.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/sensor_kind.h"

namespace tavelin::sensor {

struct KindTiming {
    int64_t wear = 0;     // minutes from the end of the warm-up to the end
    int64_t warm_up = 0;  // minutes
    int64_t grace = 0;    // minutes after the end (Dexcom only)
    std::string_view name;
    std::string_view app;
    std::string_view warm_up_words;      // "an hour" or "30 minutes"
    std::string_view warm_up_adjective;  // "one-hour" or "30-minute"
    // A later gap lies about one sensor's wear after an earlier one when it
    // starts this many minutes after the earlier one ended.
    int64_t change_earliest = 0;
    int64_t change_latest = 0;
    int64_t days_named = 0;
};

const KindTiming& timing(SensorKind kind);

bool is_dexcom(SensorKind kind);

// The file the user imports readings from, as sentences name it: "Libre
// file" or "Dexcom Clarity file".
std::string_view export_file(SensorKind kind);

// The longest time after an earlier gap's end that a later gap may start and
// still lie about one sensor's wear after it (the grace counted for Dexcom).
int64_t change_upper_bound(SensorKind kind);

// The process-wide kind in use: libre15 until the settings set it.
void set_current_kind(SensorKind kind);
SensorKind current_kind();

}  // namespace tavelin::sensor

/*
 * Holds the fixed timing of each sensor kind, in minutes, and the kind now in use. timing maps a
 * kind to its table, is_dexcom and export_file split the kinds by maker, and change_upper_bound
 * widens the latest change time by a fixed amount plus the Dexcom grace. set_current_kind and
 * current_kind share one atomic value.
 */
#include "reports/sensor_kinds.h"

#include <atomic>

namespace tavelin::sensor {

namespace {

// All times are in minutes: a wear of 21600 is 15 days, matching days_named. In each table
// change_earliest is one day less than the wear, and change_latest equals it.
constexpr KindTiming libre15_timing{.wear = 21600,
                                    .warm_up = 60,
                                    .grace = 0,
                                    .name = "15 days (FreeStyle Libre 2 Plus or 3 Plus)",
                                    .app = "Libre app",
                                    .warm_up_words = "an hour",
                                    .warm_up_adjective = "one-hour",
                                    .change_earliest = 20160,
                                    .change_latest = 21600,
                                    .days_named = 15};
constexpr KindTiming libre14_timing{.wear = 20160,
                                    .warm_up = 60,
                                    .grace = 0,
                                    .name = "14 days (FreeStyle Libre 2 or 3)",
                                    .app = "Libre app",
                                    .warm_up_words = "an hour",
                                    .warm_up_adjective = "one-hour",
                                    .change_earliest = 18720,
                                    .change_latest = 20160,
                                    .days_named = 14};
// Both Dexcom kinds add a grace of 720 minutes, 12 hours, after the wear ends.
constexpr KindTiming dexcom_g7_15_timing{.wear = 21600,
                                         .warm_up = 60,
                                         .grace = 720,
                                         .name = "15 days (Dexcom G7 15 Day)",
                                         .app = "Dexcom app",
                                         .warm_up_words = "an hour",
                                         .warm_up_adjective = "one-hour",
                                         .change_earliest = 20160,
                                         .change_latest = 21600,
                                         .days_named = 15};
// This is the only kind with a 30-minute warm-up, so its end time and proposed starts shift by 30
// minutes rather than 60.
constexpr KindTiming dexcom_g7_timing{.wear = 14400,
                                      .warm_up = 30,
                                      .grace = 720,
                                      .name = "10 days (Dexcom G7)",
                                      .app = "Dexcom app",
                                      .warm_up_words = "30 minutes",
                                      .warm_up_adjective = "30-minute",
                                      .change_earliest = 12960,
                                      .change_latest = 14400,
                                      .days_named = 10};

// Relaxed order keeps only the kind itself consistent and orders no other data written alongside
// it. It starts as the 15-day Libre kind.
std::atomic<SensorKind> current{SensorKind::libre15};

}  // namespace

const KindTiming& timing(SensorKind kind) {
    switch (kind) {
        case SensorKind::libre15:
            return libre15_timing;
        case SensorKind::libre14:
            return libre14_timing;
        case SensorKind::dexcom_g7_15:
            return dexcom_g7_15_timing;
        case SensorKind::dexcom_g7:
            return dexcom_g7_timing;
    }
    // Reached only for a value outside the four named kinds, which is then treated as the 15-day
    // Libre.
    return libre15_timing;
}

bool is_dexcom(SensorKind kind) {
    return kind == SensorKind::dexcom_g7_15 || kind == SensorKind::dexcom_g7;
}

std::string_view export_file(SensorKind kind) {
    return is_dexcom(kind) ? "Dexcom Clarity file" : "Libre file";
}

// Example: a Dexcom G7 gives 14400 + 60 + 720 = 15180, and a 14-day Libre gives 20160 + 60 =
// 20220.
int64_t change_upper_bound(SensorKind kind) {
    // Dexcom sensors keep reading for 12 hours of grace after their end.
    return timing(kind).change_latest + 60 + (is_dexcom(kind) ? 720 : 0);
}

void set_current_kind(SensorKind kind) {
    current.store(kind, std::memory_order_relaxed);
}

SensorKind current_kind() {
    return current.load(std::memory_order_relaxed);
}

}  // namespace tavelin::sensor

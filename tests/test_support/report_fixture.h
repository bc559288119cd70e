// Every report test runs in a fresh work folder with the display mirrors,
// the sensor kind and the zone under its own control, so that no test sees
// the machine's zone, food log or settings, or leaks its own to the next.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/store.h"
#include "foundation/timeutil.h"
#include "foundation/units.h"
#include "platform/platform.h"
#include "reports/sensor_kinds.h"
#include "test_support/scoped_overrides.h"
#include "test_support/scoped_work_folder.h"

namespace tavelin::test {

// Saves the 24-hour flag, the unit flag, the target range and the current
// sensor kind, puts their start values in place (12-hour clock, mg/dL, 70 to
// 180, libre15), and restores the saved ones at the end.
class ScopedReportMirrors {
public:
    ScopedReportMirrors()
        : twenty_four_hour_(timeutil::is_24_hour()),
          mmol_(units::is_mmol()),
          range_(units::target_range()),
          kind_(sensor::current_kind()) {
        timeutil::set_24_hour(false);
        units::set_mmol(false);
        units::set_target_range(70, 180);
        sensor::set_current_kind(SensorKind::libre15);
    }
    ~ScopedReportMirrors() {
        timeutil::set_24_hour(twenty_four_hour_);
        units::set_mmol(mmol_);
        units::set_target_range(range_.low, range_.high);
        sensor::set_current_kind(kind_);
    }
    ScopedReportMirrors(const ScopedReportMirrors&) = delete;
    ScopedReportMirrors& operator=(const ScopedReportMirrors&) = delete;

private:
    bool twenty_four_hour_;
    bool mmol_;
    units::TargetRange range_;
    SensorKind kind_;
};

// A zone whose clock goes forward `shift` minutes at 2:00 on the second
// Sunday of March.
inline platform::ZoneRule march_daylight_rule(int32_t shift) {
    platform::ZoneRule rule;
    rule.daylight_date = platform::RuleTime{0, 3, 0, 2, 2, 0};
    rule.standard_bias = 0;
    rule.daylight_bias = -shift;
    return rule;
}

// The fixture for report tests: a work folder, the mirrors above and a zone
// without daylight time.
class ReportTest : public ::testing::Test {
protected:
    // The zone for the rest of the test: none, or the March rule with this shift.
    void set_daylight_shift(std::optional<int32_t> shift) {
        std::optional<platform::ZoneRule> rule;
        if (shift) rule = march_daylight_rule(*shift);
        platform::overrides().zone_rule = [rule](int) { return rule; };
    }

    // data\readings.csv holding these readings, one line each in the order given.
    void write_readings(const std::vector<Reading>& readings) const {
        std::string text(store::header_line);
        text += "\r\n";
        for (const auto& reading : readings) {
            text += store::reading_line(reading);
            text += "\r\n";
        }
        work_.write("data/readings.csv", text);
    }

    // data\log.txt with exactly these bytes.
    void write_food_log(std::string_view bytes) const { work_.write("data/log.txt", bytes); }

    static MinuteStamp at(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute) {
        return *timeutil::make_stamp(year, month, day, hour, minute);
    }

    const ScopedWorkFolder& work() const { return work_; }

private:
    ScopedWorkFolder work_;
    ScopedReportMirrors mirrors_;
    ScopedZoneRule no_daylight_{std::nullopt};
};

}  // namespace tavelin::test

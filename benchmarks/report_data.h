// Five years of data as a long-time user has them, shared by the report
// benchmarks: readings every 5 minutes from one sensor serial per 14-day
// sensor with a gap at each change, scans, typed finger sticks, Dexcom High
// and Low marks, and a food log of a few thousand entries, some naming the
// sensor.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#include "data/store.h"
#include "foundation/files.h"
#include "foundation/timeutil.h"

namespace tavelin::bench {

inline constexpr int64_t readings_per_day = 288;
inline constexpr int64_t sensor_days = 14;
// Minutes without readings when a sensor is changed (longer than a gap's 60).
inline constexpr int64_t change_gap_minutes = 75;

inline MinuteStamp data_start() {
    return *timeutil::make_stamp(2021, 1, 1, 0, 0);
}

// The readings file's bytes for this many years.
inline std::string make_readings_file(int years) {
    std::mt19937 random(42);
    std::string text = "Serial Number,Time,Glucose mg/dL,Kind\r\n";
    const MinuteStamp start = data_start();
    const int64_t readings = int64_t{years} * 365 * readings_per_day;
    const int64_t per_sensor = sensor_days * readings_per_day;
    int64_t glucose = 120;
    for (int64_t i = 0; i < readings; ++i) {
        const int64_t sensor = i / per_sensor;
        // The first readings of each new sensor wait for its warm-up.
        if (sensor > 0 && i % per_sensor < change_gap_minutes / 5) continue;
        const MinuteStamp time = start + i * 5;
        glucose = std::clamp<int64_t>(glucose + static_cast<int64_t>(random() % 11) - 5, 40, 400);
        Reading reading{"3MH00" + std::to_string(1000 + sensor) + "AB", time, glucose,
                        ReadingKind::automatic};
        if (random() % 50 == 0) reading.kind = ReadingKind::scan;
        text += store::reading_line(reading);
        text += "\r\n";
        // A Dexcom export marks readings past the sensor's range.
        if (random() % 3000 == 0) {
            const bool high = random() % 2 == 0;
            text += store::reading_line(
                Reading{std::string(store::dexcom_serial), time + 1, high ? 400 : 40,
                        high ? ReadingKind::automatic_high : ReadingKind::automatic_low});
            text += "\r\n";
        }
        if (random() % 400 == 0) {
            text += store::reading_line(
                Reading{"finger stick", time + 2, glucose + 3, ReadingKind::finger_stick});
            text += "\r\n";
        }
    }
    return text;
}

// The food log's bytes: two meals on three days of four, a snack now and
// then, and an entry naming the sensor at each change (now and then
// "sensors"): about 3,300 entries in five years.
inline std::string make_food_log(int years) {
    static constexpr const char* meals[] = {
        "Oatmeal with blueberries and coffee",
        "Turkey sandwich, apple",
        "Pizza and salad",
        "Chicken curry with rice",
        "Yogurt and granola",
        "Pasta with tomato sauce, garlic bread",
    };
    std::mt19937 random(7);
    std::string text;
    const int64_t first_day = timeutil::day_of(data_start());
    const int64_t days = int64_t{years} * 365;
    for (int64_t day = 0; day < days; ++day) {
        auto entry = [&](int64_t hour, int64_t minute, const std::string& words) {
            text += timeutil::format_log_header(first_day + day, hour, minute, false);
            text += "\r\n";
            text += words;
            text += "\r\n\r\n";
        };
        if (day % sensor_days == 0 && day > 0) {
            entry(0, 10, random() % 5 == 0 ? "Two sensors arrived, put one on" : "New sensor on");
        }
        if (random() % 4 == 0) continue;
        entry(8, static_cast<int64_t>(random() % 60), meals[random() % 6]);
        if (random() % 3 == 0) entry(15, static_cast<int64_t>(random() % 60), "Apple and cheese");
        entry(18, static_cast<int64_t>(random() % 60), meals[random() % 6]);
    }
    return text;
}

// A fresh folder holding data\readings.csv and data\log.txt that is the
// working folder while it lives.
class DataFolder {
public:
    explicit DataFolder(int years) : previous_(std::filesystem::current_path()) {
        std::random_device random;
        path_ =
            std::filesystem::temp_directory_path() / ("tavelin-bench-" + std::to_string(random()));
        std::filesystem::create_directories(path_ / "data");
        // Measuring without the data would give meaningless figures.
        if (files::write_whole(path_ / "data" / "readings.csv", make_readings_file(years)) ||
            files::write_whole(path_ / "data" / "log.txt", make_food_log(years))) {
            throw std::runtime_error("cannot write the benchmark data in " + path_.string());
        }
        std::filesystem::current_path(path_);
    }
    ~DataFolder() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    std::filesystem::path readings_path() const { return path_ / "data" / "readings.csv"; }

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

}  // namespace tavelin::bench

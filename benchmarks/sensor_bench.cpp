// The sensor-change check runs when the main window opens and whenever the
// Import or Sensor days left window closes, over every reading and the whole
// food log, so it must stay quick for years of data.
#include <benchmark/benchmark.h>

#include "data/log_file.h"
#include "data/store.h"
#include "foundation/files.h"
#include "foundation/settings.h"
#include "report_data.h"
#include "reports/gaps.h"
#include "reports/sensor.h"

namespace {

using namespace tavelin;

void BM_SensorChangeCheck(benchmark::State& state) {
    const int years = static_cast<int>(state.range(0));
    bench::DataFolder folder(years);
    // The latest sensor was entered a week before the newest reading, so the
    // check searches the gaps of the last 16 days.
    const MinuteStamp newest = bench::data_start() + int64_t{years} * 365 * 1440;
    Settings settings;
    settings.sensor_start = newest - 7 * 1440;
    size_t mentions_found = 0;
    bool change_found = false;
    for (auto _ : state) {
        auto loaded = store::load();
        if (!loaded.store) {
            state.SkipWithError("load failed");
            break;
        }
        const std::vector<MinuteStamp> times = store::sensor_times(*loaded.store);
        const std::vector<gaps::SensorMention> mentions = gaps::food_log_sensor_mentions();
        auto change = sensor::detect_new_sensor(settings, times, mentions, newest);
        mentions_found = mentions.size();
        change_found = change.has_value();
        benchmark::DoNotOptimize(change);
    }
    std::string food_log;
    if (!files::read_whole(log::log_path(), food_log)) {
        state.counters["food_log_entries"] = static_cast<double>(log::count_entries_in(food_log));
    }
    state.counters["mentions"] = static_cast<double>(mentions_found);
    state.counters["change_found"] = change_found ? 1 : 0;
}
BENCHMARK(BM_SensorChangeCheck)
    ->Arg(5)
    ->MinWarmUpTime(1.0)
    ->MinTime(3.0)
    ->Unit(benchmark::kMillisecond);

}  // namespace

// Loading the readings file: every summary does it afresh, so it must stay
// quick for years of 5-minute sensor readings.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "data/store.h"
#include "foundation/files.h"
#include "foundation/timeutil.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;
using namespace tavelin;

// A readings file as years of imports leave it: one sensor serial per
// two-week sensor, readings every 5 minutes, a scan now and then and a few
// typed finger sticks appended between imports.
std::string make_file(int years) {
    std::mt19937 random(42);
    std::string text = "Serial Number,Time,Glucose mg/dL,Kind\r\n";
    const MinuteStamp start = *timeutil::make_stamp(2021, 1, 1, 0, 0);
    const int64_t readings = int64_t{years} * 365 * 288;
    int64_t glucose = 120;
    for (int64_t i = 0; i < readings; ++i) {
        const MinuteStamp time = start + i * 5;
        const int64_t sensor = i / (14 * 288);
        glucose = std::clamp<int64_t>(glucose + static_cast<int64_t>(random() % 11) - 5, 40, 400);
        Reading reading{"3MH00" + std::to_string(1000 + sensor) + "AB", time, glucose,
                        ReadingKind::automatic};
        if (random() % 50 == 0) reading.kind = ReadingKind::scan;
        text += store::reading_line(reading);
        text += "\r\n";
        if (random() % 400 == 0) {
            text += store::reading_line(
                Reading{"finger stick", time + 2, glucose + 3, ReadingKind::finger_stick});
            text += "\r\n";
        }
    }
    return text;
}

class TempFile {
public:
    explicit TempFile(const std::string& bytes) {
        std::random_device random;
        path_ = fs::temp_directory_path() / ("tavelin-bench-" + std::to_string(random()) + ".csv");
        (void)files::write_whole(path_, bytes);
        size_ = bytes.size();
    }
    ~TempFile() {
        std::error_code ignored;
        fs::remove(path_, ignored);
    }
    const fs::path& path() const { return path_; }
    size_t size() const { return size_; }

private:
    fs::path path_;
    size_t size_ = 0;
};

void BM_LoadReadings(benchmark::State& state) {
    TempFile file(make_file(static_cast<int>(state.range(0))));
    size_t readings = 0;
    size_t memory = 0;
    for (auto _ : state) {
        auto result = store::load_readings(file.path());
        if (!result.store) {
            state.SkipWithError("load failed");
            break;
        }
        readings = result.store->size();
        memory = result.store->memory_bytes();
        benchmark::DoNotOptimize(readings);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
    state.counters["readings"] = static_cast<double>(readings);
    state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
    state.counters["store_MB"] = static_cast<double>(memory) / 1e6;
}
// The warm-up lets the allocator settle, so page faults of the first run do
// not stand in for the steady state that a running program sees.
BENCHMARK(BM_LoadReadings)
    ->Arg(1)
    ->Arg(5)
    ->MinWarmUpTime(1.0)
    ->MinTime(3.0)
    ->Unit(benchmark::kMillisecond);

// What a summary does after loading: the sorted (time, value) copy.
void BM_TimeValuePairs(benchmark::State& state) {
    TempFile file(make_file(static_cast<int>(state.range(0))));
    auto result = store::load_readings(file.path());
    for (auto _ : state) {
        auto pairs = store::time_value_pairs(*result.store);
        benchmark::DoNotOptimize(pairs.data());
    }
}
BENCHMARK(BM_TimeValuePairs)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace

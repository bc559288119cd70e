// Loading the readings file: every summary does it afresh, so it must stay
// quick for years of 5-minute sensor readings.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

#include "data/store.h"
#include "foundation/files.h"
#include "foundation/timeutil.h"
#include "platform/platform.h"
#include "report_data.h"

namespace {

namespace fs = std::filesystem;
using namespace tavelin;

class TempFile {
public:
    explicit TempFile(const std::string& bytes) {
        std::random_device random;
        path_ = fs::temp_directory_path() / ("tavelin-bench-" + std::to_string(random()) + ".csv");
        if (files::write_whole(path_, bytes))
            throw std::runtime_error("cannot write " + path_.string());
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
    TempFile file(bench::make_readings_file(static_cast<int>(state.range(0))));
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
    TempFile file(bench::make_readings_file(static_cast<int>(state.range(0))));
    auto result = store::load_readings(file.path());
    for (auto _ : state) {
        auto pairs = store::time_value_pairs(*result.store);
        benchmark::DoNotOptimize(pairs.data());
    }
}
BENCHMARK(BM_TimeValuePairs)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace

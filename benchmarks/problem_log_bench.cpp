// The problem log takes its turn for every line, since another copy sharing
// the data folder may be trimming it: a line must stay cheap, and a trim of a
// large log must stay well within the wait a line allows it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "foundation/files.h"
#include "foundation/folders.h"
#include "foundation/problem_log.h"

namespace {

namespace fs = std::filesystem;
using namespace tavelin;

// A working folder of its own, with the data folder in it.
class LogFolder {
public:
    LogFolder() : previous_(fs::current_path()) {
        std::random_device device;
        path_ = fs::temp_directory_path() / ("tavelin-bench-" + std::to_string(device()));
        fs::create_directories(path_ / "data");
        fs::current_path(path_);
    }
    ~LogFolder() {
        std::error_code ignored;
        fs::current_path(previous_, ignored);
        fs::remove_all(path_, ignored);
    }
    LogFolder(const LogFolder&) = delete;
    LogFolder& operator=(const LogFolder&) = delete;

    static fs::path log() { return folders::data_path("problem log.txt"); }

private:
    fs::path previous_;
    fs::path path_;
};

void BM_ProblemLogLine(benchmark::State& state) {
    LogFolder folder;
    problem_log::apply_settings(problem_log::level_errors, "", "");
    for (auto _ : state) {
        problem_log::error("The food lookup could not be saved (os error 5).");
    }
}
BENCHMARK(BM_ProblemLogLine)->Unit(benchmark::kMicrosecond);

// A log of `lines` lines of a hundred bytes, half of them older than a week.
void BM_TrimLargeLog(benchmark::State& state) {
    LogFolder folder;
    const std::string tail(78, 'x');
    std::string log;
    for (int64_t i = 0; i < state.range(0); ++i) {
        log += i % 2 == 0 ? "2001-01-01 10:00:00 ERROR: " : "2999-01-01 10:00:00 ERROR: ";
        log += tail + "\r\n";
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (files::write_whole(LogFolder::log(), log)) {
            state.SkipWithError("the log could not be written");
            break;
        }
        state.ResumeTiming();
        problem_log::drop_old_lines();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(log.size()));
}
BENCHMARK(BM_TrimLargeLog)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace

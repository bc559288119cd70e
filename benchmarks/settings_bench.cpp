// The settings file is loaded on the user-interface thread for every food
// lookup and by other windows. A damaged file of thousands of lines that
// name a private setting but cannot be read must load as quickly as the
// lines are long: each keeps its value private.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include "foundation/files.h"
#include "foundation/settings.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;
using namespace tavelin;

// A working folder of its own holding data/settings.txt.
class SettingsFolder {
public:
    SettingsFolder() : previous_(fs::current_path()) {
        std::random_device device;
        path_ = fs::temp_directory_path() / ("tavelin-bench-" + std::to_string(device()));
        fs::create_directories(path_ / "data");
        fs::current_path(path_);
    }
    ~SettingsFolder() {
        std::error_code ignored;
        fs::current_path(previous_, ignored);
        fs::remove_all(path_, ignored);
    }
    bool write(const std::string& text) const {
        return !files::write_whole(settings::file_path(), text);
    }

private:
    fs::path previous_;
    fs::path path_;
};

// `lines` lines without "=" that start with a private setting's name. With a
// `mark`, each holds an address of its own that no file before held.
std::string damaged_file(int64_t lines, std::optional<int64_t> mark) {
    std::string text = std::string(settings::header_line) + "\r\n";
    for (int64_t i = 0; i < lines; ++i) {
        text += "food_email someone";
        if (mark) text += std::to_string(*mark) + "-" + std::to_string(i);
        text += "@example.org\r\n";
    }
    return text;
}

bool load_reports_every_line(benchmark::State& state) {
    settings::LoadResult loaded = settings::load();
    benchmark::DoNotOptimize(loaded);
    if (loaded.messages.size() == static_cast<size_t>(state.range(0))) return true;
    state.SkipWithError("a line was not reported");
    return false;
}

// The same address on every line.
void BM_LoadDamagedSettings(benchmark::State& state) {
    SettingsFolder folder;
    if (!folder.write(damaged_file(state.range(0), std::nullopt))) {
        state.SkipWithError("the settings file could not be written");
        return;
    }
    for (auto _ : state) {
        if (!load_reports_every_line(state)) break;
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadDamagedSettings)
    ->Arg(1000)
    ->Arg(4000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

// Every load meets addresses it has never seen: each is a new private word.
void BM_LoadDamagedSettingsOfNewAddresses(benchmark::State& state) {
    SettingsFolder folder;
    int64_t mark = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool written = folder.write(damaged_file(state.range(0), mark++));
        state.ResumeTiming();
        if (!written) {
            state.SkipWithError("the settings file could not be written");
            break;
        }
        if (!load_reports_every_line(state)) break;
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadDamagedSettingsOfNewAddresses)
    ->Arg(1000)
    ->Arg(4000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

}  // namespace

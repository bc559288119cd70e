// The settings file is loaded on the user-interface thread for every food
// lookup and by other windows. A damaged file of thousands of lines that
// name a private setting but cannot be read must load as quickly as the
// lines are long: each keeps its value private.
#include <benchmark/benchmark.h>

#include <filesystem>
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
    explicit SettingsFolder(const std::string& text) : previous_(fs::current_path()) {
        std::random_device device;
        path_ = fs::temp_directory_path() / ("tavelin-bench-" + std::to_string(device()));
        fs::create_directories(path_ / "data");
        fs::current_path(path_);
        ok_ = !files::write_whole(settings::file_path(), text);
    }
    ~SettingsFolder() {
        std::error_code ignored;
        fs::current_path(previous_, ignored);
        fs::remove_all(path_, ignored);
    }
    bool ok() const { return ok_; }

private:
    fs::path previous_;
    fs::path path_;
    bool ok_ = false;
};

// `lines` lines without "=" that start with a private setting's name; with
// `distinct`, each holds an address of its own.
std::string damaged_file(int64_t lines, bool distinct) {
    std::string text = std::string(settings::header_line) + "\r\n";
    for (int64_t i = 0; i < lines; ++i) {
        text += "food_email someone";
        if (distinct) text += std::to_string(i);
        text += "@example.org\r\n";
    }
    return text;
}

void load_damaged(benchmark::State& state, bool distinct) {
    SettingsFolder folder(damaged_file(state.range(0), distinct));
    if (!folder.ok()) {
        state.SkipWithError("the settings file could not be written");
        return;
    }
    for (auto _ : state) {
        settings::LoadResult loaded = settings::load();
        if (loaded.messages.size() != static_cast<size_t>(state.range(0))) {
            state.SkipWithError("a line was not reported");
            break;
        }
        benchmark::DoNotOptimize(loaded);
    }
    state.SetComplexityN(state.range(0));
}

void BM_LoadDamagedSettings(benchmark::State& state) {
    load_damaged(state, false);
}
BENCHMARK(BM_LoadDamagedSettings)
    ->Arg(1000)
    ->Arg(4000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

void BM_LoadDamagedSettingsEachAddressItsOwn(benchmark::State& state) {
    load_damaged(state, true);
}
BENCHMARK(BM_LoadDamagedSettingsEachAddressItsOwn)
    ->Arg(1000)
    ->Arg(4000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

}  // namespace

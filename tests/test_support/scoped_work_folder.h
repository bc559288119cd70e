// A fresh temporary folder that is the working folder for one test, so that
// code using relative "data/..." paths writes there; the old working folder
// is restored and the temporary one removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tavelin::test {

class ScopedWorkFolder {
public:
    ScopedWorkFolder() : previous_(std::filesystem::current_path()) {
        static std::atomic<unsigned> counter{0};
        auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
        std::random_device random;
        std::string name = "tavelin-work-" + std::to_string(ticks) + "-" +
                           std::to_string(random()) + "-" + std::to_string(counter.fetch_add(1));
        path_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::create_directories(path_);
        std::filesystem::current_path(path_);
    }
    ~ScopedWorkFolder() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    ScopedWorkFolder(const ScopedWorkFolder&) = delete;
    ScopedWorkFolder& operator=(const ScopedWorkFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Reads a file below the folder; empty when it cannot be read.
    std::string read(std::string_view relative_utf8) const {
        std::string bytes;
        if (platform::read_file(path_ / platform::path_from_utf8(relative_utf8), bytes)) return {};
        return bytes;
    }

    // Writes a file below the folder, creating its folders.
    void write(std::string_view relative_utf8, std::string_view bytes) const {
        auto file = path_ / platform::path_from_utf8(relative_utf8);
        std::filesystem::create_directories(file.parent_path());
        if (auto error = platform::write_file(file, bytes, platform::WriteMode::truncate, false)) {
            ADD_FAILURE() << "cannot write " << relative_utf8 << ": " << error->text;
        }
    }

    bool exists(std::string_view relative_utf8) const {
        return platform::entry_kind(path_ / platform::path_from_utf8(relative_utf8)) !=
               platform::EntryKind::missing;
    }

    // The temporary files (names ending in ".new") left in a folder below
    // this one ("" for this one itself).
    std::vector<std::string> temporaries(std::string_view relative_utf8 = "") const {
        std::vector<std::string> names;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(
                 path_ / platform::path_from_utf8(relative_utf8), ignored)) {
            std::string name = platform::path_to_utf8(entry.path().filename());
            if (name.ends_with(".new")) names.push_back(std::move(name));
        }
        return names;
    }

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

}  // namespace tavelin::test

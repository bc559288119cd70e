// Two copies of the program saving settings in one data folder at once:
// each keeps its own change, the file stays whole, and nothing is ever put
// back to the usual settings.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "data/log_file.h"
#include "foundation/settings.h"
#include "foundation/text_format.h"
#include "platform/native.h"
#include "test_support/scoped_overrides.h"
#include "test_support/scoped_work_folder.h"
#include "test_support/two_copies.h"

namespace tavelin {
namespace {

#ifndef _WIN32
constexpr int rounds_each = 150;

TEST(SettingsTwoCopies, ChangingDifferentSettingsAtOnceBothKeepEveryChange) {
    test::ScopedWorkFolder folder;
    test::ScopedMemoryCredentials credentials;
    folder.write("data/settings.txt", test::shared_settings);
    const auto said = test::said_by_two_copies_at_once(
        [](int copy) { return test::change_own_setting(copy, rounds_each); });
    ASSERT_TRUE(said);
    EXPECT_EQ((*said)[0], test::clean_tally(rounds_each)) << "the copy changing the range";
    EXPECT_EQ((*said)[1], test::clean_tally(rounds_each)) << "the copy changing the name";
    const settings::LoadResult after = settings::load();
    EXPECT_TRUE(after.messages.empty());
    EXPECT_EQ(after.settings.range_low, test::low_for(rounds_each - 1));
    EXPECT_EQ(after.settings.report_name, test::name_for(rounds_each - 1));
    EXPECT_FALSE(test::reset_to_defaults(after.settings));
    EXPECT_TRUE(folder.temporaries("data").empty());
}

// A food-log save notes the entries seen in the settings in passing; a
// setting changed meanwhile in the other copy stays, and so does the count.
TEST(SettingsTwoCopies, ASettingChangedBesideFoodLogSavesIsKept) {
    test::ScopedWorkFolder folder;
    test::ScopedMemoryCredentials credentials;
    folder.write("data/settings.txt", test::shared_settings);
    constexpr int entries = 100;
    test::SettingsTally tally;
    std::optional<int64_t> last_low;
    int round = 0;
    const auto saved = test::appends_while_changing(
        entries,
        [](int i) {
            return log::save_entry(timeutil::days_from_civil(2026, 10, 23), 9, i % 60,
                                   "meal " + std::to_string(i))
                .report.has_value();
        },
        [&] { test::change_and_look(tally, last_low, test::low_of, test::low_for(round++)); });
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->size(), static_cast<size_t>(entries));
    EXPECT_EQ(tally.text(), test::clean_tally(round));
    const settings::LoadResult after = settings::load();
    EXPECT_EQ(after.settings.range_low, last_low);
    EXPECT_EQ(after.settings.log_entries_seen, entries);
    EXPECT_FALSE(test::reset_to_defaults(after.settings));
}
#endif

// One copy has written its new settings and is about to put them in place
// when the other comes to save its own. A save that did not wait for the
// hold would read the file before the first copy's change is in place and
// write it back without it (and, through a shared temporary file, hand the
// first an emptied one). With the hold, the second copy writes only once
// the first is done, so this catches a missing hold; two copies sharing a
// temporary name would pass it all the same.
TEST(SettingsTwoCopies, ACopyAboutToPutItsSettingsInPlaceIsNeverHandedAnEmptyFile) {
    test::ScopedWorkFolder folder;
    test::ScopedMemoryCredentials credentials;
    folder.write("data/settings.txt", test::shared_settings);

    std::mutex lock;
    std::condition_variable changed;
    bool first_written = false;   // the first copy's new file is written
    bool second_writing = false;  // the second copy has started to write its own
    bool first_done = false;      // the first copy has saved and loaded again
    auto wait_for = [&](const bool& flag) {
        std::unique_lock held(lock);
        // Bounded: a copy waiting for its turn never gets this far.
        changed.wait_for(held, std::chrono::milliseconds(300), [&] { return flag; });
    };
    auto mark = [&](bool& flag) {
        std::lock_guard held(lock);
        flag = true;
        changed.notify_all();
    };
    const std::thread::id first_copy = std::this_thread::get_id();
    platform::overrides().write_file = [&](const std::filesystem::path& path,
                                           std::string_view bytes, platform::WriteMode mode,
                                           bool flush) -> std::optional<platform::OsError> {
        const std::string name = platform::path_to_utf8(path.filename());
        if (!name.starts_with("settings.txt") || !name.ends_with(".new")) {
            return platform::native::write_file(path, bytes, mode, flush);
        }
        if (std::this_thread::get_id() == first_copy) {
            auto written = platform::native::write_file(path, bytes, mode, flush);
            mark(first_written);
            wait_for(second_writing);
            return written;
        }
        // The second copy opens its file for writing, which empties a file
        // already there, and is slow to fill it.
        if (platform::entry_kind(path) == platform::EntryKind::file) {
            (void)platform::native::write_file(path, {}, platform::WriteMode::truncate, false);
        }
        mark(second_writing);
        wait_for(first_done);
        return platform::native::write_file(path, bytes, mode, flush);
    };

    std::optional<std::string> second_refused;
    std::thread second([&] {
        wait_for(first_written);
        second_refused =
            settings::change_one([](Settings& settings) { settings.report_name = "Ana Lima"; });
    });
    const std::optional<std::string> first_refused =
        settings::change_one([](Settings& settings) { settings.range_low = 80; });
    const settings::LoadResult first_sees = settings::load();
    mark(first_done);
    second.join();
    platform::overrides().write_file = nullptr;

    EXPECT_FALSE(first_refused);
    EXPECT_FALSE(second_refused);
    EXPECT_FALSE(test::reset_to_defaults(first_sees.settings)) << "the first copy's next load";
    EXPECT_EQ(first_sees.settings.range_low, 80);
    const settings::LoadResult after = settings::load();
    EXPECT_FALSE(test::reset_to_defaults(after.settings));
    EXPECT_EQ(after.settings.range_low, 80);
    EXPECT_EQ(after.settings.report_name, "Ana Lima");
}

}  // namespace
}  // namespace tavelin

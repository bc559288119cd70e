// Every change, read and put-back of a data file that another copy keeps
// held for the whole wait: one message that says what happened once, the
// files as they were, and one line in the problem log.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/backups.h"
#include "data/finger_sticks.h"
#include "data/log_file.h"
#include "data/safety_copies.h"
#include "data/store.h"
#include "foundation/files.h"
#include "foundation/folders.h"
#include "foundation/question.h"
#include "foundation/settings.h"
#include "foundation/timeutil.h"
#include "import/read_file.h"
#include "import/run_import.h"
#include "online/food_lookup.h"
#include "platform/platform.h"
#include "test_support/scoped_overrides.h"
#include "test_support/scoped_work_folder.h"
#include "test_support/test_text.h"

namespace tavelin {
namespace {

namespace fs = std::filesystem;
using test::at;

const MinuteStamp stick_time = at(2026, 10, 23, 19, 52);

std::string in_use(const fs::path& file) {
    return platform::path_to_utf8(file) + " is in use by another copy of Tavelin";
}
// A change refused.
std::string not_changed(const fs::path& file) {
    return in_use(file) + ", so nothing in it was changed. Please try again in a moment.";
}
// A read refused.
std::string not_read(const fs::path& file) {
    return in_use(file) + ". Please try again in a moment.";
}

// The backups made: none, as the hold comes first.
std::vector<std::string> backups_made() {
    std::vector<files::FolderEntry> entries;
    (void)files::list_folder(folders::data_path("Backups"), entries);
    std::vector<std::string> names;
    for (const files::FolderEntry& entry : entries) {
        if (entry.regular_file) names.push_back(entry.name);
    }
    return names;
}

size_t error_lines() {
    std::string log;
    (void)files::read_whole(folders::data_path("problem log.txt"), log);
    size_t count = 0;
    for (size_t at = 0; (at = log.find(" ERROR: ", at)) != std::string::npos; ++at) ++count;
    return count;
}

TEST(HeldElsewhere, EachRefusalIsOneMessageAndChangesNothing) {
    test::ScopedWorkFolder work;
    test::ScopedClock clock(platform::LocalTime{2026, 10, 24, 9, 30, 15});
    test::ScopedMemoryCredentials credentials;
    const fs::path readings = store::readings_path();
    const fs::path food_log = log::log_path();
    const fs::path settings_file = settings::file_path();
    const fs::path lookups = food_lookup::lookups_path();
    const std::string readings_bytes =
        std::string(store::header_line) + "\r\n" +
        store::reading_line(Reading{std::string(store::finger_stick_serial), stick_time, 110,
                                    ReadingKind::finger_stick}) +
        "\r\n";
    const std::string log_bytes = "9:00 AM 10/23/2026\r\ntoast\r\n";
    const std::string settings_bytes = "# Tavelin settings\r\nbackups=on\r\n";
    work.write("elsewhere/readings 2026-10-22 08-00-00.csv", readings_bytes);
    work.write("elsewhere/log.txt", log_bytes);
    const std::string lookups_bytes = R"({"searches": [], "details": []})";
    work.write("elsewhere/food lookups 2026-10-22 08-00-00.json",
               R"({"searches": [{"words": "toast", "saved": "2026-10-22 08:00", "matches": []}]})");

    const std::string nothing_else_changed = "Nothing that was already there was changed.\n";
    struct Case {
        std::string what;
        fs::path held;
        std::function<std::string()> run;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"finger-stick add", readings,
         [] { return finger_sticks::add(stick_time + 10, 120).message; }, not_changed(readings)},
        {"finger-stick change", readings,
         [] {
             return finger_sticks::change(stick_time, 110, store::FingerStick{stick_time, 111})
                 .message;
         },
         not_changed(readings)},
        {"finger-stick remove", readings,
         [] { return finger_sticks::change(stick_time, 110, std::nullopt).message; },
         not_changed(readings)},
        {"food-log save", food_log,
         [] { return log::save_entry(timeutil::day_of(stick_time), 12, 30, "soup").message; },
         not_changed(food_log)},
        {"settings save", settings_file,
         [] {
             Settings changed;
             changed.report_name = "Ana";
             return settings::save_changes(Settings{}, changed).message.value_or("saved");
         },
         not_changed(settings_file)},
        {"readings load", readings, [] { return store::load().message; }, not_read(readings)},
        {"food log read", food_log,
         [] {
             DeclineAtOnce questions;
             return report::read_food_log(questions).message;
         },
         not_read(food_log)},
        {"safety copies", food_log,
         [] { return safety_copies::make_safety_copies().value_or("made"); }, not_read(food_log)},
        {"Import's read of a file", readings,
         [] { return import::preview_clarity("export.csv", "").text; },
         not_read(readings) + " Nothing was read, saved, or changed."},
        {"putting lost entries back", food_log,
         [] {
             return safety_copies::put_back_missing(
                 {"2026-10-22 08-00-00", {"12:30 PM 10/22/2026\r\nsandwich"}, {}});
         },
         not_changed(food_log) + "\n" + nothing_else_changed},
        {"putting lost readings back", readings,
         [] {
             return safety_copies::put_back_missing(
                 {"2026-10-22 08-00-00",
                  {},
                  {Reading{"S1", stick_time - 60, 140, ReadingKind::automatic}}});
         },
         not_changed(readings) + "\n" + nothing_else_changed},
        {"putting a backup back", readings,
         [] {
             return backups::put_back(Backup{BackupKind::readings, 0, "2026-10-22 08-00-00",
                                             "elsewhere/readings 2026-10-22 08-00-00.csv"})
                 .text;
         },
         not_changed(readings)},
        {"putting saved food lookups back", lookups,
         [] {
             return backups::put_back(Backup{BackupKind::food_lookups, 0, "2026-10-22 08-00-00",
                                             "elsewhere/food lookups 2026-10-22 08-00-00.json"})
                 .text;
         },
         not_changed(lookups)},
        {"Import merging saved food lookups", lookups,
         [] {
             FoodLookups theirs;
             theirs.searches.push_back(SavedFoodSearch{"toast", stick_time, {}});
             return import::run_import(
                        import::MergeFoodLookups{std::make_shared<const FoodLookups>(theirs)})
                 .text;
         },
         not_changed(lookups) + "\n"},
        {"Import adding readings", readings,
         [] {
             return import::run_import(import::AddReadings{{Reading{"S1", stick_time - 60, 140,
                                                                    ReadingKind::automatic}}})
                 .text;
         },
         not_changed(readings) + "\n"},
        {"Import copying a food log", food_log,
         [] { return import::run_import(import::CopyFoodLog{"elsewhere/log.txt"}).text; },
         not_changed(food_log) + "\n"},
        {"Import adding to the food log", food_log,
         [&] {
             return import::run_import(
                        import::AppendFoodLog{{"12:30 PM 10/22/2026\r\nsandwich"}, log_bytes})
                 .text;
         },
         not_changed(food_log) + "\n"},
        {"a backup", readings,
         [] {
             return store::backup_file(store::readings_path(), "readings", "csv",
                                       "2026-10-24 09-30-15")
                 .message;
         },
         not_read(readings)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        work.write("data/readings.csv", readings_bytes);
        work.write("data/log.txt", log_bytes);
        work.write("data/settings.txt", settings_bytes);
        work.write("data/food lookups.json", lookups_bytes);
        const size_t errors_before = error_lines();
        {
            platform::HeldFile other;
            ASSERT_FALSE(platform::hold_file(files::append_record_path(c.held), true, other));
            test::ScopedCountedPauses counted;
            EXPECT_EQ(c.run(), c.said);
        }
        EXPECT_EQ(work.read("data/readings.csv"), readings_bytes);
        EXPECT_EQ(work.read("data/log.txt"), log_bytes);
        EXPECT_EQ(work.read("data/settings.txt"), settings_bytes);
        EXPECT_EQ(work.read("data/food lookups.json"), lookups_bytes);
        EXPECT_EQ(backups_made(), std::vector<std::string>{});
        EXPECT_EQ(error_lines(), errors_before + 1);
        fs::remove(files::append_record_path(c.held));
    }
}

}  // namespace
}  // namespace tavelin

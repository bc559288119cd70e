/*
 * Tests the backup code: stamped copies of a data file in the Backups folder, pruning each kind to
 * ten, parsing and listing backup names, and putting a backup back in place of its data file. Each
 * fixture test holds a test::ScopedWorkFolder, and relative paths such as "data" are read inside
 * it. Tests of put_back fix the local time with ScopedClock, so the name of the safety copy it
 * makes is known in advance. Tests that race two copies, or that expect POSIX error text, are
 * built only off Windows.
 */
#include "data/backups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/files.h"
#include "foundation/settings.h"
#include "foundation/text_format.h"
#include "foundation/timeutil.h"
#include "platform/platform.h"
#include "test_support/interrupted_writes.h"
#include "test_support/saved_settings.h"
#include "test_support/scoped_overrides.h"
#include "test_support/scoped_work_folder.h"
#include "test_support/two_copies.h"

namespace tavelin::backups {
namespace {

namespace fs = std::filesystem;

// Helpers turn names into paths and back through the platform UTF-8 functions, so names are
// compared as UTF-8 text on every platform.
class BackupsTest : public ::testing::Test {
protected:
    static fs::path path(std::string_view utf8) { return platform::path_from_utf8(utf8); }
    static fs::path in_backups(std::string_view name) { return folder() / path(name); }

    // Missing parent folders are made first. files::write_whole gives a falsy value on success, so
    // any result is an error. A fatal assertion here ends only this helper, not the calling test.
    static void write_file(const fs::path& file, std::string_view bytes) {
        if (file.has_parent_path()) fs::create_directories(file.parent_path());
        ASSERT_FALSE(files::write_whole(file, bytes));
    }
    // A failed read is recorded but the helper still returns what it holds, often empty, so the
    // caller's comparison fails too and shows both sides.
    static std::string read_file(const fs::path& file) {
        std::string bytes;
        EXPECT_FALSE(files::read_whole(file, bytes)) << file;
        return bytes;
    }
    // Lists every entry, folders included, sorted so that counts and comparisons do not depend on
    // directory order. directory_iterator throws if the folder is missing, so callers use it only
    // where the folder exists.
    static std::vector<std::string> backup_names() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder())) {
            names.push_back(platform::path_to_utf8(entry.path().filename()));
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // Unlike backup_names this keeps the given order, so tests can check the order in which
    // removals were reported.
    static std::vector<std::string> names_of(const std::vector<fs::path>& paths) {
        std::vector<std::string> names;
        for (const auto& p : paths) names.push_back(platform::path_to_utf8(p.filename()));
        return names;
    }
    // Ten readings backups, one a day from 2026-10-10.
    static void ten_readings_backups() {
        // Two-digit days make sorted name order equal to date order. Each file's content names its
        // day, so put-back tests can tell which one came back.
        for (int day = 10; day < 20; ++day) {
            write_file(in_backups("readings 2026-10-" + std::to_string(day) + " 08-00-00.csv"),
                       "day " + std::to_string(day));
        }
    }

    test::ScopedWorkFolder work_;
};

// Passed wherever the caller supplies the stamp; it has the same form that backup_stamp produces.
const std::string stamp = "2026-10-23 19-52-07";

// A missing data file is not an error: backup_file succeeds with no copy and no removals, and
// creates neither the Backups folder nor the problem log.
TEST_F(BackupsTest, NothingToBackUpWhenTheFileIsMissing) {
    auto outcome = store::backup_file(data_file(BackupKind::readings), "readings", "csv", stamp);
    ASSERT_TRUE(outcome.result) << outcome.message;
    EXPECT_FALSE(outcome.result->copy);
    EXPECT_TRUE(outcome.result->removed.empty());
    EXPECT_FALSE(fs::exists(folder()));
    EXPECT_FALSE(fs::exists(path("data/problem log.txt")));
}

// The same stamp three times gives the plain name, then " (2)" and " (3)" before the extension.
// All three copies land directly in folder().
TEST_F(BackupsTest, CopiesInOneSecondAreNumbered) {
    write_file(data_file(BackupKind::readings), "one");
    std::vector<std::string> made;
    for (int i = 0; i < 3; ++i) {
        auto outcome =
            store::backup_file(data_file(BackupKind::readings), "readings", "csv", stamp);
        ASSERT_TRUE(outcome.result && outcome.result->copy) << outcome.message;
        EXPECT_EQ(outcome.result->copy->parent_path(), folder());
        made.push_back(platform::path_to_utf8(outcome.result->copy->filename()));
    }
    EXPECT_EQ(made, (std::vector<std::string>{"readings 2026-10-23 19-52-07.csv",
                                              "readings 2026-10-23 19-52-07 (2).csv",
                                              "readings 2026-10-23 19-52-07 (3).csv"}));
    // The numbered copy holds the file's bytes, and no temporary files remain in the Backups
    // folder afterwards.
    EXPECT_EQ(read_file(in_backups(made[2])), "one");
    EXPECT_TRUE(work_.temporaries("data/Backups").empty());
}

#ifndef _WIN32
// Two copies backing up in the same second each keep every copy they
// report: a name the other took meanwhile moves on to the next number,
// and neither copy replaces the other's backup or fails over the name.
TEST_F(BackupsTest, TwoCopiesBackingUpInOneSecondKeepEachOthersCopies) {
    // A race may show only now and then, so each try starts from an empty data folder and the
    // failures are counted.
    constexpr int each = 5;  // ten in all, so pruning takes none
    constexpr int tries = 5;
    int wrong = 0;
    std::string first_wrong;
    for (int i = 0; i < tries; ++i) {
        fs::remove_all("data");
        // The lambda runs as two copies at once, given 0 or 1. Each returns what it said, and said
        // is empty if the copies could not be run.
        auto said = test::said_by_two_copies_at_once([&](int copy) {
            // Each copy backs up a file of its own, so its copies can be told apart.
            const fs::path source = path(copy == 0 ? "mine.csv" : "other.csv");
            std::string said;
            for (int n = 0; n < each; ++n) {
                const std::string bytes = text::format("copy {}, backup {}", copy, n);
                // A truthy result from write_whole means the write failed, so that copy stops and
                // says so.
                if (files::write_whole(source, bytes)) return std::string("cannot write\n");
                auto outcome = store::backup_file(source, "readings", "csv", stamp);
                // Each line pairs the bytes just written with the copy reported for them,
                // tab-separated, or gives the failure message; backups_not_as_said reads these
                // lines.
                said += outcome.result && outcome.result->copy
                            ? bytes + "\t" + platform::path_to_utf8(*outcome.result->copy) + "\n"
                            : outcome.message + "\n";
            }
            return said;
        });
        ASSERT_TRUE(said);
        const std::string problems = test::backups_not_as_said(*said);
        // wrong++ == 0 is true only for the first failing try, so its problems are the ones kept
        // for the report.
        if (!problems.empty() && wrong++ == 0) first_wrong = problems;
    }
    EXPECT_EQ(wrong, 0) << "of " << tries << "; the first:\n" << first_wrong;
}
#endif

// "readings old.csv" is not a name the program writes, and the log backup is of another kind; both
// are placed to show which names pruning may take.
TEST_F(BackupsTest, PrunesTheOldestNamesOfTheSameKindToTen) {
    ten_readings_backups();
    write_file(in_backups("log 2026-01-01 00-00-00.txt"), "an old food log");
    write_file(in_backups("readings old.csv"), "placed by hand");
    write_file(data_file(BackupKind::readings), "now");

    // Eleven readings names plus the new copy: the two smallest names go.
    auto outcome = store::backup_file(data_file(BackupKind::readings), "readings", "csv", stamp);
    ASSERT_TRUE(outcome.result) << outcome.message;
    // Removals are reported oldest first. Afterwards the folder holds 11 entries: eight dated
    // readings, the new copy, "readings old.csv" and the log backup.
    EXPECT_EQ(names_of(outcome.result->removed),
              (std::vector<std::string>{"readings 2026-10-10 08-00-00.csv",
                                        "readings 2026-10-11 08-00-00.csv"}));
    EXPECT_TRUE(fs::exists(in_backups("readings old.csv")));
    EXPECT_TRUE(fs::exists(in_backups("log 2026-01-01 00-00-00.txt")))
        << "other kinds are not counted";
    EXPECT_EQ(backup_names().size(), 11u);

    // Within one stamp a numbered copy sorts before the plain one, "(10)" before "(2)".
    std::error_code ignored;
    // Second case: the folder is cleared, ignoring errors, and refilled. The data file still holds
    // "now" from the first case.
    fs::remove_all(folder(), ignored);
    // Eight days, 12 to 19, plus three copies stamped the 11th, plus the new copy, make twelve
    // readings, so two go.
    for (int day = 12; day < 20; ++day) {
        write_file(in_backups("readings 2026-10-" + std::to_string(day) + " 08-00-00.csv"), "x");
    }
    write_file(in_backups("readings 2026-10-11 08-00-00.csv"), "x");
    write_file(in_backups("readings 2026-10-11 08-00-00 (2).csv"), "x");
    write_file(in_backups("readings 2026-10-11 08-00-00 (10).csv"), "x");
    outcome = store::backup_file(data_file(BackupKind::readings), "readings", "csv", stamp);
    ASSERT_TRUE(outcome.result) << outcome.message;
    // This is plain byte order. After "08-00-00" a space (0x20) sorts before "." (0x2E), so
    // numbered copies come before the plain one. Within the numbers, "1" sorts before "2", so
    // "(10)" goes first.
    EXPECT_EQ(names_of(outcome.result->removed),
              (std::vector<std::string>{"readings 2026-10-11 08-00-00 (10).csv",
                                        "readings 2026-10-11 08-00-00 (2).csv"}));
}

// A 2020 stamp gives the new copy the smallest name of the eleven. The oldest dated backup is
// removed instead, so the copy just made is never pruned, and ten remain.
TEST_F(BackupsTest, TheCopyJustMadeSurvivesAClockSetBack) {
    ten_readings_backups();
    write_file(data_file(BackupKind::readings), "now");
    auto outcome = store::backup_file(data_file(BackupKind::readings), "readings", "csv",
                                      "2020-01-01 00-00-00");
    ASSERT_TRUE(outcome.result && outcome.result->copy) << outcome.message;
    EXPECT_TRUE(fs::exists(*outcome.result->copy));
    EXPECT_EQ(read_file(*outcome.result->copy), "now");
    EXPECT_EQ(names_of(outcome.result->removed),
              (std::vector<std::string>{"readings 2026-10-10 08-00-00.csv"}));
    EXPECT_EQ(backup_names().size(), 10u);
}

// rfind(prefix, 0) == 0 checks that the text starts with prefix. The failure is both returned and
// written as an ERROR line naming the data file in data/problem log.txt.
TEST_F(BackupsTest, FailuresToCopyAreReportedAndLogged) {
    // The data file is a folder: it exists but cannot be read.
    fs::create_directories(data_file(BackupKind::food_log));
    auto outcome = store::backup_file(data_file(BackupKind::food_log), "log", "txt", stamp);
    EXPECT_FALSE(outcome.result);
    EXPECT_EQ(outcome.message.rfind("The backup could not be made (", 0), 0u) << outcome.message;
    EXPECT_TRUE(backup_names().empty());
    std::string log = read_file(path("data/problem log.txt"));
    EXPECT_NE(
        log.find("ERROR: The backup of " + platform::path_to_utf8(data_file(BackupKind::food_log)) +
                 " could not be made ("),
        std::string::npos)
        << log;

    // The Backups folder cannot be made.
    fs::remove(data_file(BackupKind::food_log));
    write_file(data_file(BackupKind::food_log), "entry");
    fs::remove_all(folder());
    // A regular file at the Backups path makes creating the folder fail, which gives its own
    // message prefix.
    write_file(folder(), "a file in the way");
    outcome = store::backup_file(data_file(BackupKind::food_log), "log", "txt", stamp);
    EXPECT_FALSE(outcome.result);
    EXPECT_EQ(outcome.message.rfind("The Backups folder could not be created (", 0), 0u)
        << outcome.message;
}

#ifndef _WIN32
TEST_F(BackupsTest, OnlyNotFoundMeansThereIsNothingToBackUp) {
    // "data" is a plain file, so looking at data/readings.csv fails with
    // "not a directory": that must stop the change, not skip the backup.
    write_file(path("data"), "not a folder");
    auto outcome = store::backup_file(data_file(BackupKind::readings), "readings", "csv", stamp);
    EXPECT_FALSE(outcome.result);
    // The exact OS error text appears in the parentheses, which is why this case is built only off
    // Windows.
    EXPECT_EQ(outcome.message, "The backup could not be made (Not a directory (os error 20)).");

    write_file(path("elsewhere/readings 2026-10-23 19-52-07.csv"), "backup");
    Backup backup{BackupKind::readings, 0, stamp,
                  path("elsewhere/readings 2026-10-23 19-52-07.csv")};
    // put_back first backs up the current data file, and that fails the same way. The failure ends
    // put_back with "Nothing was changed.", and "data" keeps its bytes.
    auto result = put_back(backup);
    EXPECT_FALSE(result.put_back);
    EXPECT_EQ(result.text,
              "The backup could not be made (Not a directory (os error 20)). Nothing was changed.");
    EXPECT_EQ(read_file(path("data")), "not a folder");
}
#endif

TEST(BackupStamp, IsTheLocalTimeWithHyphens) {
    // The stamp zero-pads every field and uses hyphens rather than colons in the time, so it can
    // be part of a file name.
    test::ScopedClock clock(platform::LocalTime{2026, 3, 5, 7, 2, 9});
    EXPECT_EQ(import::backup_stamp(), "2026-03-05 07-02-09");
}

TEST(BackupNames, ParseOnlyWhatTheProgramWrites) {
    // Parsed names keep only the minute; the full stamp text, seconds and any suffix included, is
    // kept as written.
    const MinuteStamp t1952 = *timeutil::make_stamp(2026, 10, 23, 19, 52);
    struct Case {
        std::string name;
        std::optional<ParsedName> parsed;
    };
    // The rules these cases pin down: the kind word is lowercase, each kind has its own extension
    // in exact case, the date and hour must be real (no February 30, no hour 24), and seconds are
    // not checked ("xx" passes). An optional " (...)" with any content is kept in the stamp.
    // Anything else, temporary ".new" names included, gives nullopt.
    const std::vector<Case> cases = {
        {"readings 2026-10-23 19-52-07.csv", ParsedName{BackupKind::readings, t1952, stamp}},
        {"log 2026-10-23 19-52-07.txt", ParsedName{BackupKind::food_log, t1952, stamp}},
        {"food lookups 2026-10-23 19-52-07.json",
         ParsedName{BackupKind::food_lookups, t1952, stamp}},
        {"readings 2026-10-23 19-52-07 (2).csv",
         ParsedName{BackupKind::readings, t1952, stamp + " (2)"}},
        {"readings 2026-10-23 19-52-07 (copy).csv",
         ParsedName{BackupKind::readings, t1952, stamp + " (copy)"}},
        {"readings 2026-10-23 19-52-07 ().csv",
         ParsedName{BackupKind::readings, t1952, stamp + " ()"}},
        {"readings 2026-10-23 19-52-xx.csv",
         ParsedName{BackupKind::readings, t1952, "2026-10-23 19-52-xx"}},
        {"Readings 2026-10-23 19-52-07.csv", std::nullopt},
        {"readings 2026-10-23 19-52.csv", std::nullopt},
        {"readings 2026-02-30 19-52-07.csv", std::nullopt},
        {"readings 2026-10-23 19-52-07.CSV", std::nullopt},
        {"readings 2026-10-23 19-52-07 (2.csv", std::nullopt},
        {"readings 2026-10-23 19-52-07x(2).csv", std::nullopt},
        {"readings 2026-10-23 24-00-07.csv", std::nullopt},
        {"readings 2026-10-2319-52-07 .csv", std::nullopt},
        {"readings old.csv", std::nullopt},
        {"log 2026-10-23 19-52-07.csv", std::nullopt},
        {"readings .csv", std::nullopt},
        // A copy a crash cut short, under its temporary name.
        {"readings 2026-10-23 19-52-07.csv.4242-7.new", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_name(c.name), c.parsed) << c.name;
}

// Only names parse_name accepts that are regular files are listed. The folder with a valid name,
// "Safety copies", "Readings" in capitals and, off Windows, the symlink with the newest stamp are
// all left out.
TEST_F(BackupsTest, ListsNewestFirstWithTheirTexts) {
    write_file(in_backups("log 2026-10-23 19-52-07.txt"), "x");
    write_file(in_backups("food lookups 2026-10-23 19-52-07.json"), "x");
    write_file(in_backups("readings 2026-10-23 19-52-07.csv"), "x");
    write_file(in_backups("readings 2026-10-23 19-52-07 (2).csv"), "x");
    write_file(in_backups("readings 2026-10-23 19-52-07 (10).csv"), "x");
    write_file(in_backups("readings 2025-01-02 03-04-05.csv"), "x");
    write_file(in_backups("log 2026-11-01 00-00-00.txt"), "x");
    write_file(in_backups("readings old.csv"), "x");
    write_file(in_backups("Readings 2026-10-23 19-52-07.csv"), "x");
    fs::create_directories(in_backups("readings 2026-12-01 00-00-00.csv"));  // a folder
    fs::create_directories(in_backups("Safety copies"));
#ifndef _WIN32
    fs::create_symlink(in_backups("readings 2025-01-02 03-04-05.csv").filename(),
                       in_backups("readings 2027-01-01 00-00-00.csv"));
#endif

    std::vector<std::string> rows;
    std::vector<std::string> names;
    for (const Backup& backup : list()) {
        rows.push_back(list_text(backup));
        names.push_back(platform::path_to_utf8(backup.path.filename()));
        EXPECT_EQ(backup.path.parent_path(), folder());
    }
    // Newest minute first. Ties at 19:52 fall in descending name order: "(2)", "(10)", plain, then
    // "readings" before "log" before "food lookups". This is the reverse of the pruning order
    // above.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "log 2026-11-01 00-00-00.txt",
                         "readings 2026-10-23 19-52-07 (2).csv",
                         "readings 2026-10-23 19-52-07 (10).csv",
                         "readings 2026-10-23 19-52-07.csv",
                         "log 2026-10-23 19-52-07.txt",
                         "food lookups 2026-10-23 19-52-07.json",
                         "readings 2025-01-02 03-04-05.csv",
                     }));
    // list_text gives the kind, an ordinal date and a 12-hour time, with seconds dropped; three
    // different files therefore share one row text.
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "Food log, November 1st, 2026 at 12:00 AM",
                        "Readings, October 23rd, 2026 at 7:52 PM",
                        "Readings, October 23rd, 2026 at 7:52 PM",
                        "Readings, October 23rd, 2026 at 7:52 PM",
                        "Food log, October 23rd, 2026 at 7:52 PM",
                        "Saved food lookups, October 23rd, 2026 at 7:52 PM",
                        "Readings, January 2nd, 2025 at 3:04 AM",
                    }));
    EXPECT_EQ(kind_name(BackupKind::food_lookups), "saved food lookups");
}

TEST_F(BackupsTest, MissingFolderListsNothing) {
    // A missing Backups folder gives an empty list, not an exception.
    EXPECT_TRUE(list().empty());
}

TEST_F(BackupsTest, PutBackReplacesTheFileAndKeepsTheOldOne) {
    test::ScopedClock clock(platform::LocalTime{2026, 10, 24, 9, 0, 1});
    // The setting does not matter: the current file is always backed up first.
    for (bool backups_setting : {true, false}) {
        std::error_code ignored;
        fs::remove_all(path("data"), ignored);
        Settings settings;
        settings.backups = backups_setting;
        ASSERT_EQ(test::save_settings(settings), std::nullopt);
        write_file(data_file(BackupKind::readings), "current\r\n");
        // The explicit length of 13 is needed because of the embedded "\x00"; the bytes also carry
        // CR LF and 0xFF, to show put_back copies bytes unchanged.
        const std::string old_bytes("old\r\n\xFF\x00 bytes", 13);
        write_file(in_backups("readings 2026-10-23 19-52-07.csv"), old_bytes);

        // The only backup, so it is list().at(0).
        auto backup = list().at(0);
        auto result = put_back(backup);
        EXPECT_TRUE(result.put_back);
        EXPECT_EQ(result.text,
                  "Put back the readings from October 23rd, 2026 at 7:52 PM.\n"
                  "Your readings as it was is saved in the Backups folder as readings 2026-10-24 "
                  "09-00-01.csv, so you can put it back the same way.\n");
        EXPECT_EQ(read_file(data_file(BackupKind::readings)), old_bytes);
        // The safety copy is named from the fixed clock, 09-00-01, and holds what was current. No
        // temporary files remain under data.
        EXPECT_EQ(read_file(in_backups("readings 2026-10-24 09-00-01.csv")), "current\r\n");
        EXPECT_TRUE(work_.temporaries("data").empty());
    }
}

// What crashes left in the program's folders goes: beside the file put back
// (held meanwhile) its own whatever their age, and in the Backups folder the
// backups' own once an hour old. Another file's, and names the program does
// not write there, stay.
TEST_F(BackupsTest, PutBackClearsOnlyTheProgramsOwnLeftovers) {
    test::ScopedClock clock(platform::LocalTime{2026, 10, 24, 9, 0, 1});
    write_file(data_file(BackupKind::readings), "current\r\n");
    write_file(in_backups("readings 2026-10-23 19-52-07.csv"), "old\r\n");
    struct Case {
        std::string path;
        bool old;
        bool removed;
    };
    // Beside the data file, the readings file's own temporaries go at any age, while other files'
    // stay. In Backups, a backup name plus ".<part>.new" goes only once it is old; a bare
    // ".csv.new" and names that are not backups stay even when old.
    const Case cases[] = {
        {"data/readings.csv.4242-7.new", false, true},
        {"data/readings.csv.new", true, true},
        {"data/settings.txt.4242-8.new", true, false},  // maybe a live writer's, in its hold
        {"data/notes.123-4.new", true, false},
        {"data/Backups/readings 2026-10-01 08-00-00.csv.4242-9.new", true, true},
        {"data/Backups/readings 2026-10-02 08-00-00.csv.4242-10.new", false, false},
        {"data/Backups/readings 2026-10-01 08-00-00.csv.new", true, false},
        {"data/Backups/Budget.2024-2025.new", true, false},
    };
    // Two hours back is safely past the hour the comment above gives as the limit.
    const auto two_hours_ago = fs::file_time_type::clock::now() - std::chrono::hours(2);
    for (const Case& c : cases) {
        write_file(path(c.path), "left");
        // The time is set after writing, because writing would make it new again.
        if (c.old) fs::last_write_time(path(c.path), two_hours_ago);
    }
    auto result = put_back(list().at(0));
    ASSERT_TRUE(result.put_back) << result.text;
    for (const Case& c : cases) EXPECT_EQ(work_.exists(c.path), !c.removed) << c.path;
}

// With no data file there is nothing to save first, so the result has no second line about a
// safety copy.
TEST_F(BackupsTest, PutBackCreatesAMissingFileWithoutANote) {
    test::ScopedClock clock(platform::LocalTime{2026, 10, 24, 9, 0, 1});
    write_file(in_backups("log 2026-10-23 19-52-07.txt"), "9:36 AM 10/23/2026\r\nToast\r\n");
    auto result = put_back(list().at(0));
    EXPECT_TRUE(result.put_back);
    EXPECT_EQ(result.text, "Put back the food log from October 23rd, 2026 at 7:52 PM.\n");
    EXPECT_EQ(read_file(data_file(BackupKind::food_log)), "9:36 AM 10/23/2026\r\nToast\r\n");
}

// Putting back the oldest of ten first adds a safety copy, making eleven, so pruning removes the
// very backup being put back. Its bytes must already have been read: the data file ends up with
// "day 10" while that backup is gone.
TEST_F(BackupsTest, PutBackTheOldestOfTenWhileItsOwnBackupPrunesIt) {
    test::ScopedClock clock(platform::LocalTime{2026, 10, 24, 9, 0, 1});
    ten_readings_backups();
    write_file(data_file(BackupKind::readings), "current");
    auto backups = list();
    const Backup oldest = backups.back();
    ASSERT_EQ(platform::path_to_utf8(oldest.path.filename()), "readings 2026-10-10 08-00-00.csv");
    auto result = put_back(oldest);
    EXPECT_TRUE(result.put_back) << result.text;
    EXPECT_EQ(read_file(data_file(BackupKind::readings)), "day 10");
    EXPECT_FALSE(fs::exists(oldest.path));
    // The note names a copy that is really there.
    EXPECT_TRUE(fs::exists(in_backups("readings 2026-10-24 09-00-01.csv")));
    EXPECT_NE(result.text.find("readings 2026-10-24 09-00-01.csv"), std::string::npos);
}

// At 2020 the safety copy sorts before all ten backups, yet it must survive pruning, so the note
// names a file that really holds "current".
TEST_F(BackupsTest, PutBackWithAClockSetBackNeverNamesADeletedCopy) {
    test::ScopedClock clock(platform::LocalTime{2020, 1, 1, 0, 0, 0});
    ten_readings_backups();
    write_file(data_file(BackupKind::readings), "current");
    auto result = put_back(list().at(0));
    ASSERT_TRUE(result.put_back) << result.text;
    EXPECT_NE(result.text.find("readings 2020-01-01 00-00-00.csv"), std::string::npos);
    EXPECT_EQ(read_file(in_backups("readings 2020-01-01 00-00-00.csv")), "current");
}

TEST_F(BackupsTest, PutBackFailuresChangeNothing) {
    test::ScopedClock clock(platform::LocalTime{2026, 10, 24, 9, 0, 1});
    write_file(data_file(BackupKind::readings), "current");

    // The path points to a file that does not exist yet, so the read fails before anything is
    // written.
    Backup missing{BackupKind::readings, 0, stamp, in_backups("readings 2026-10-23 19-52-07.csv")};
    auto result = put_back(missing);
    EXPECT_FALSE(result.put_back);
    EXPECT_EQ(result.text.rfind("The backup could not be read (", 0), 0u) << result.text;
    EXPECT_NE(result.text.find("). Nothing was changed."), std::string::npos);

    write_file(missing.path, "old");
    {
        // With temporaries whose names begin "readings.csv." refused, the put-back write fails.
        // The braces end the refusal before the checks read the data file.
        test::ScopedRefusedTemporaries refused("readings.csv.");
        result = put_back(list().at(0));
    }
    EXPECT_FALSE(result.put_back);
    EXPECT_EQ(result.text.rfind("The backup could not be put back (", 0), 0u) << result.text;
    EXPECT_NE(result.text.find("). Nothing was changed."), std::string::npos);
    EXPECT_EQ(read_file(data_file(BackupKind::readings)), "current");
}

}  // namespace
}  // namespace tavelin::backups

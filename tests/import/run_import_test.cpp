/*
 * Tests for run_import across its plan kinds: adding readings, appending to or copying in a food
 * log, merging saved food lookups, and groups of these, plus status_text. Each test builds a fresh
 * work folder with a data folder, a clock fixed at 2024-03-20 09:30:15 and in-memory credentials.
 * It then seeds readings, settings, the food log or lookups, runs one or more imports, and checks
 * the outcome's text and changed flag, the exact bytes on disk and fields such as last_import.
 * Platform write overrides inject failures. The non-Windows tests use helpers that kill, tear,
 * stop or race a second copy mid-write.
 */
#include "import/run_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "data/backups.h"
#include "data/log_file.h"
#include "foundation/files.h"
#include "foundation/settings.h"
#include "import/read_file.h"
#include "online/food_lookup.h"
#include "platform/native.h"
#include "reports/report.h"
#include "test_support/interrupted_writes.h"
#include "test_support/saved_settings.h"
#include "test_support/scoped_overrides.h"
#include "test_support/scoped_work_folder.h"
#include "test_support/test_text.h"
#include "test_support/two_copies.h"

namespace tavelin::import {
namespace {

#ifdef _WIN32
// Error number passed to make_os_error and os_error_text whenever a write is made to fail; the
// value differs by platform, so expected texts are built from os_error_text rather than written
// out.
constexpr uint32_t disk_full = 112;
#else
constexpr uint32_t disk_full = 28;
#endif

using test::at;

// Every reading comes from sensor "S1". The kind defaults to automatic, so most calls give only a
// minute and a glucose value.
Reading reading(MinuteStamp time, int64_t glucose, ReadingKind kind = ReadingKind::automatic) {
    return Reading{"S1", time, glucose, kind};
}

// Appends to files whose name is `name` fail as a full disk; other writes go through.
class ScopedFailingAppend {
public:
    // The name is captured by value in the override. A write fails only if it is in append mode
    // and the path's final component equals that name; any other mode, or any other file in any
    // folder, goes to the native write.
    explicit ScopedFailingAppend(std::string name) {
        platform::overrides().write_file = [name](const std::filesystem::path& path,
                                                  std::string_view bytes, platform::WriteMode mode,
                                                  bool flush) -> std::optional<platform::OsError> {
            if (mode == platform::WriteMode::append && path.filename() == name) {
                return platform::make_os_error(disk_full);
            }
            return platform::native::write_file(path, bytes, mode, flush);
        };
    }
    // Clearing the override ends the failure. Tests that need later writes to work put this object
    // in an inner block.
    ~ScopedFailingAppend() { platform::overrides().write_file = nullptr; }
};

// Fixture shared by every test. Relative paths such as "data/readings.csv" given to work_ resolve
// inside the scoped work folder.
class RunImport : public ::testing::Test {
protected:
    // The clock is fixed, so a successful import records last_import as 2024-03-20 09:30, with the
    // seconds dropped. The data folder is created up front because every store the imports touch
    // lives in it.
    RunImport() : clock_(platform::LocalTime{2024, 3, 20, 9, 30, 15}) {
        std::filesystem::create_directories(work_.path() / "data");
    }

    // Loads the current settings, changes only the backups flag and saves them. A failed ASSERT
    // here returns from this helper only, not from the calling test.
    void set_backups(bool on) {
        Settings settings = settings::load().settings;
        settings.backups = on;
        ASSERT_EQ(test::save_settings(settings), std::nullopt);
    }
    // Writes readings straight to the store, bypassing run_import, so no backup is made, no text
    // is produced and last_import is not set.
    void save_readings(const ReadingSet& readings) {
        ASSERT_EQ(store::append_readings(readings), std::nullopt);
    }
    // Counts every entry in data/Backups and returns 0 when that folder does not exist yet.
    size_t backup_count() const {
        std::error_code ignored;
        auto folder = work_.path() / "data" / "Backups";
        if (!std::filesystem::exists(folder)) return 0;
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                 std::filesystem::directory_iterator()));
    }

    test::ScopedWorkFolder work_;
    // Tests move this clock with set() so that successive imports get distinct times.
    test::ScopedClock clock_;
    test::ScopedMemoryCredentials credentials_;
    // MinuteStamp arithmetic counts minutes: t0 + 5 is 08:05 and t0 + 120 is 10:00 on the same
    // day.
    const MinuteStamp t0 = at(2024, 3, 19, 8, 0);
};

// An import whose only reading is already saved is a no-op. The file bytes stay the same, no
// backup is made, and last_import stays unset, so it does not count as an import.
TEST_F(RunImport, AllAlreadySavedMakesNoBackup) {
    save_readings({reading(t0, 100)});
    const std::string before = work_.read("data/readings.csv");
    ImportOutcome outcome = run_import(AddReadings{{reading(t0, 100)}});
    EXPECT_EQ(outcome.text, "All of these readings are already in your data. Nothing was added.\n");
    EXPECT_FALSE(outcome.changed);
    EXPECT_EQ(work_.read("data/readings.csv"), before);
    EXPECT_EQ(backup_count(), 0u);
    EXPECT_EQ(settings::load().settings.last_import, std::nullopt);
}

// Of three readings, the one at t0 is already saved, so two are new. They are appended in input
// order after the existing bytes, each line ending in CRLF.
TEST_F(RunImport, PartialOverlapAddsOnlyTheNewOnes) {
    set_backups(false);
    save_readings({reading(t0, 100)});
    const std::string before = work_.read("data/readings.csv");
    ImportOutcome outcome =
        run_import(AddReadings{{reading(t0, 100), reading(t0 + 5, 110), reading(t0 + 10, 120)}});
    EXPECT_TRUE(outcome.changed);
    EXPECT_TRUE(outcome.text.starts_with(
        "Imported 2 new readings.\nBackups are turned off in Settings, so no backup was made.\n"
        "Your data now runs from "))
        << outcome.text;
    // The readings are five minutes apart, so none of the new spans exceeds an hour.
    EXPECT_NE(outcome.text.find("No new gaps longer than an hour.\n"), std::string::npos);
    EXPECT_EQ(work_.read("data/readings.csv"),
              before + store::reading_line(reading(t0 + 5, 110)) + "\r\n" +
                  store::reading_line(reading(t0 + 10, 120)) + "\r\n");
    EXPECT_EQ(settings::load().settings.last_import, at(2024, 3, 20, 9, 30));
}

// The steps below share one work folder and run in order. Backups are on here without set_backups,
// so the fixture's settings start with backups on.
TEST_F(RunImport, BackupSteps) {
    // No file yet: nothing to back up, and the append creates the file.
    ImportOutcome first = run_import(AddReadings{{reading(t0, 100)}});
    EXPECT_TRUE(first.text.starts_with(
        "Imported 1 new reading.\nThere was no saved data yet, so no backup was needed.\n"))
        << first.text;
    EXPECT_TRUE(work_.read("data/readings.csv").starts_with(store::header_line));

    // Eleven more imports: each backs up, and the eleventh removes the oldest.
    std::string last;
    // Each pass moves the clock to 10:01 through 10:11 and adds an unsaved reading at t0 + i, so
    // no pass is a no-op and each one backs up. Eleven backups with ten kept means the eleventh
    // pass removes the oldest.
    for (int i = 1; i <= 11; ++i) {
        clock_.set(platform::LocalTime{2024, 3, 20, 10, i, 0});
        last = run_import(AddReadings{{reading(t0 + i, 100)}}).text;
        EXPECT_NE(last.find("Backed up your data to "), std::string::npos) << last;
    }
    EXPECT_NE(last.find("Removed the oldest backup, "), std::string::npos) << last;
    EXPECT_EQ(backup_count(), 10u);

    // A backup that fails stops the write.
    std::filesystem::remove_all(work_.path() / "data" / "Backups");
    // A plain file named Backups stands where the backup folder must be created, so the backup
    // fails and, with backups on, the readings file is left byte-for-byte as it was.
    work_.write("data/Backups", "a file where the folder should be");
    const std::string before = work_.read("data/readings.csv");
    ImportOutcome stopped = run_import(AddReadings{{reading(t0 + 100, 100)}});
    EXPECT_FALSE(stopped.changed);
    EXPECT_TRUE(stopped.text.ends_with(" To keep your data safe, nothing was imported.\n"))
        << stopped.text;
    EXPECT_EQ(work_.read("data/readings.csv"), before);
}

// Each case pairs the backups setting and whether a readings file exists with whether the failure
// text should point to a backup. With backups on and an existing file, a backup is made and named.
// With backups off, none is made. With no file, there is nothing to back up.
TEST_F(RunImport, FailedAppendNamesTheBackupOnlyWhenOneWasMade) {
    struct Case {
        bool backups;
        bool existing_file;
        bool names_backup;
    };
    for (Case c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
        // The whole data folder is wiped per case so readings, settings and backups from the
        // previous case do not carry over.
        std::filesystem::remove_all(work_.path() / "data");
        std::filesystem::create_directories(work_.path() / "data");
        set_backups(c.backups);
        if (c.existing_file) save_readings({reading(t0, 100)});
        ImportOutcome outcome;
        {
            // Only appends to readings.csv fail, so the backup copy can still be made. Leaving the
            // block clears the override before the next case writes its settings.
            ScopedFailingAppend failing("readings.csv");
            outcome = run_import(AddReadings{{reading(t0 + 5, 110)}});
        }
        EXPECT_FALSE(outcome.changed);
        EXPECT_EQ(
            outcome.text.find("Your backup from before this import is in the Backups folder.") !=
                std::string::npos,
            c.names_backup)
            << outcome.text;
        // A failed append must not record an import time.
        EXPECT_EQ(settings::load().settings.last_import, std::nullopt);
    }
}

// The readings file holds bytes that do not load as readings, so run_import refuses to add
// anything.
TEST_F(RunImport, UnloadableReadingsImportNothing) {
    work_.write("data/readings.csv", "\xFF\xFE not a readings file");
    ImportOutcome outcome = run_import(AddReadings{{reading(t0, 100)}});
    EXPECT_FALSE(outcome.changed);
    EXPECT_TRUE(outcome.text.ends_with(" Nothing was imported.\n")) << outcome.text;
}

// With sensor_start at t0, the first imported reading at t0 + 120 sets sensor_ready to that minute
// and the outcome reports it.
TEST_F(RunImport, SensorCheckSavesOnlyWhenItsReadyTimeChanges) {
    set_backups(false);
    Settings settings = settings::load().settings;
    settings.sensor_start = t0;
    ASSERT_EQ(test::save_settings(settings), std::nullopt);
    // The first reading two hours after the start: the warm-up ended then.
    ImportOutcome outcome = run_import(AddReadings{{reading(t0 + 120, 100)}});
    EXPECT_NE(outcome.text.find("Your sensor's first reading was on "), std::string::npos)
        << outcome.text;
    EXPECT_EQ(settings::load().settings.sensor_ready, t0 + 120);

    // Already set: the check changes nothing and says nothing.
    ImportOutcome again = run_import(AddReadings{{reading(t0 + 125, 100)}});
    // A later reading at t0 + 125 must not move sensor_ready or repeat the message once it is set.
    EXPECT_EQ(again.text.find("Your sensor's first reading"), std::string::npos);
    EXPECT_EQ(settings::load().settings.sensor_ready, t0 + 120);
}

// Settings that cannot be read keep the readings imported; the time of the
// import is not saved, and the report says so in one sentence with one
// ending, which the problem log has once.
TEST_F(RunImport, UnreadableSettingsSayTheImportWorkedAndWhatWasNotSaved) {
    // A directory named settings.txt makes every settings save fail, while the readings file can
    // still be written.
    std::filesystem::create_directory(work_.path() / "data" / "settings.txt");
    ImportOutcome outcome = run_import(AddReadings{{reading(t0, 100)}});
    EXPECT_TRUE(outcome.changed);
    ASSERT_TRUE(store::load().store);
    EXPECT_EQ(store::load().store->size(), 1u);
    const size_t at = outcome.text.find("The settings could not be saved (");
    ASSERT_NE(at, std::string::npos) << outcome.text;
    // Takes the sentence from its start up to the next newline. If there were no newline, npos
    // minus the start would still be large, and substr would take the rest.
    const std::string line = outcome.text.substr(at, outcome.text.find('\n', at) - at);
    EXPECT_TRUE(line.ends_with("). The import itself worked.")) << line;
    EXPECT_EQ(line.find("usual settings"), std::string::npos) << line;
    // The refusal is the sentence without its closing remark. It must appear exactly once in the
    // problem log, as an ERROR line ending in CRLF.
    const std::string refusal = line.substr(0, line.find(" The import itself worked."));
    EXPECT_EQ(test::times(work_.read("data/problem log.txt"), " ERROR: " + refusal + "\r\n"), 1u);
}

// Two readings at the largest int64 value must still import with changed set, and the value must
// be written to the file in full decimal digits.
TEST_F(RunImport, LargestGlucoseIsImportedAndSummarised) {
    const int64_t largest = std::numeric_limits<int64_t>::max();
    ImportOutcome outcome =
        run_import(AddReadings{{reading(t0, largest), reading(t0 + 5, largest)}});
    EXPECT_TRUE(outcome.changed);
    EXPECT_NE(work_.read("data/readings.csv").find(std::to_string(largest)), std::string::npos);
}

// Goes from a device export to saved readings. The serial number is quoted and contains a comma,
// so the fields must split on unquoted commas only.
TEST_F(RunImport, LibreViewFileEndToEnd) {
    work_.write("export.csv",
                "Glucose Data,Generated on,03-20-2024 9:00 AM\n"
                "Device,Serial Number,Device Timestamp,Record Type,Historic Glucose mg/dL,Scan "
                "Glucose mg/dL\n"
                "Reader,\"AB,12\",03-15-2024 11:58 PM,0,104,\n"
                "Reader,\"AB,12\",03-16-2024 12:13 AM,0,99,\n");
    DeclineAtOnce quiet;
    ReadFileResult read = read_file("export.csv", ImportFileType::Libre, quiet);
    // read_file only builds a plan; nothing is saved until run_import runs it.
    ASSERT_TRUE(read.plan) << read.text;
    ImportOutcome outcome = run_import(std::move(*read.plan));
    EXPECT_TRUE(outcome.changed) << outcome.text;
    store::LoadResult loaded = store::load();
    ASSERT_TRUE(loaded.store) << loaded.message;
    EXPECT_EQ(store::all_times(*loaded.store).size(), 2u);
    // Read again after the import, every reading in the file is already saved, so no plan is
    // produced.
    ReadFileResult again = read_file("export.csv", ImportFileType::Libre, quiet);
    EXPECT_FALSE(again.plan) << again.text;
}

// Each case maps the log's current bytes to what must come before the new entry so that exactly
// one blank line separates entries. No trailing newline needs CRLF CRLF. One CRLF needs another.
// An existing blank line, in CRLF or LF form, needs nothing. A lone LF gets one CRLF, and an empty
// or absent log gets nothing.
TEST_F(RunImport, AppendFoodLogBytesForEachEnding) {
    set_backups(false);
    const std::string entry = "3/19/2024 8:00 AM\r\nOatmeal";
    struct Case {
        std::string snapshot;
        std::string separator;
    };
    const std::vector<Case> cases = {
        {"x", "\r\n\r\n"}, {"x\r\n", "\r\n"}, {"x\r\n\r\n", ""}, {"x\n\n", ""},
        {"\n", "\r\n"},    {"a", "\r\n\r\n"}, {"", ""},
    };
    for (const Case& c : cases) {
        // The log is removed and rewritten only for a non-empty snapshot, so the empty case starts
        // with no log and the append creates it.
        std::filesystem::remove(work_.path() / "data" / "log.txt");
        if (!c.snapshot.empty()) work_.write("data/log.txt", c.snapshot);
        // The snapshot passed equals the bytes on disk, so the guard tested further down lets each
        // append through.
        ImportOutcome outcome = run_import(AppendFoodLog{{entry}, c.snapshot});
        EXPECT_TRUE(outcome.changed) << outcome.text;
        EXPECT_EQ(work_.read("data/log.txt"), c.snapshot + c.separator + entry + "\r\n")
            << testing::PrintToString(c.snapshot);
    }
    // Two entries in one import are joined by a blank line, and the text counts both.
    ImportOutcome two = run_import(AppendFoodLog{{entry, entry}, work_.read("data/log.txt")});
    EXPECT_TRUE(two.text.starts_with(
        "Added 2 entries to the end of your food log. Nothing already in your food log was "
        "changed. Your original file was not changed.\nBackups are turned off in Settings, so no "
        "backup was made.\n"))
        << two.text;
    EXPECT_TRUE(work_.read("data/log.txt").ends_with(entry + "\r\n\r\n" + entry + "\r\n"));
    EXPECT_EQ(settings::load().settings.last_import, at(2024, 3, 20, 9, 30));
    // After a food-log import, the count of entries seen matches the log as it now stands, so none
    // are later reported as added elsewhere.
    EXPECT_EQ(settings::load().settings.log_entries_seen,
              log::count_entries_in(work_.read("data/log.txt")));
}

// The snapshot is the log as Read file saw it. Any difference from the current bytes refuses the
// append with one fixed text and leaves the log as it is.
TEST_F(RunImport, AppendFoodLogSnapshotGuard) {
    const std::string changed =
        "Your food log in this program's data folder changed since the file was read. Nothing "
        "was added. Press Read file again to see what would be added now.\n";
    const std::string entry = "3/19/2024 8:00 AM\r\nOatmeal";
    work_.write("data/log.txt", "other bytes\r\n");
    EXPECT_EQ(run_import(AppendFoodLog{{entry}, "old bytes\r\n"}).text, changed);
    // An empty snapshot stands for no log, so a non-empty log on disk counts as a change.
    EXPECT_EQ(run_import(AppendFoodLog{{entry}, ""}).text, changed);  // a log appeared
    EXPECT_EQ(work_.read("data/log.txt"), "other bytes\r\n");
    std::filesystem::remove(work_.path() / "data" / "log.txt");
    EXPECT_EQ(run_import(AppendFoodLog{{entry}, "x"}).text, changed);  // the log went away
    // An empty log that appeared is appended to.
    work_.write("data/log.txt", "");
    EXPECT_TRUE(run_import(AppendFoodLog{{entry}, ""}).changed);
    EXPECT_EQ(work_.read("data/log.txt"), entry + "\r\n");
}

// Backups are off, so no backup is made and the failure text is exactly two lines, with no
// sentence naming a backup.
TEST_F(RunImport, AppendFoodLogFailure) {
    set_backups(false);
    work_.write("data/log.txt", "x\r\n");
    ScopedFailingAppend failing("log.txt");
    ImportOutcome outcome = run_import(AppendFoodLog{{"3/19/2024 8:00 AM\r\nOatmeal"}, "x\r\n"});
    EXPECT_FALSE(outcome.changed);
    EXPECT_EQ(outcome.text,
              "Backups are turned off in Settings, so no backup was made.\n"
              "Adding to your food log failed (" +
                  platform::os_error_text(disk_full) + ").\n");
}

#ifndef _WIN32
// A crash in the middle of adding to the food log leaves no part of an
// entry: whatever reads the log next takes the part back first.
TEST_F(RunImport, AnImportKilledWhileAddingToTheFoodLogLeavesNoPartOfIt) {
    // The starting log ends in one CRLF, so the append writes one more CRLF and then the entry.
    set_backups(false);
    const std::string log_before = "9:00 AM 1/13/2024\r\ntoast\r\n";
    work_.write("data/log.txt", log_before);
    const std::string cut_short = "\r\n3/19/2024";
    // The helper kills the run once cut_short.size() bytes of the append have reached disk,
    // leaving the separator and the first part of the entry's date.
    ASSERT_TRUE(test::kill_during_append(cut_short.size(), [&] {
        (void)run_import(AppendFoodLog{{"3/19/2024 8:00 AM\r\nOatmeal"}, log_before});
    }));
    EXPECT_EQ(work_.read("data/log.txt"), log_before + cut_short) << "what the kill left";
    // Counting entries reads the log, and that read removes the partial tail first, so only the
    // original entry is counted and the file returns to its earlier bytes.
    EXPECT_EQ(log::count_entries(), 1u);
    EXPECT_EQ(work_.read("data/log.txt"), log_before);
}

// Another copy keeps putting a backup of the food log back while this one
// adds entries to its end: every entry reported added is in the food log
// afterwards, or in the copy of the log as it was that the put-back kept.
TEST_F(RunImport, AFoodLogPutBackMeanwhileNeverLosesWhatAnImportReportsAdded) {
    // Fifty imports run while another copy keeps restoring the log from a backup file elsewhere.
    // Each import reads its snapshot from disk just before running, so a restore in between makes
    // the import refuse rather than report an append.
    set_backups(false);
    const std::string log_before = "9:00 AM 1/13/2024\r\ntoast\r\n";
    const std::string backup_path = "elsewhere/log 2024-01-13 09-00-00.txt";
    work_.write("data/log.txt", log_before);
    work_.write(backup_path, log_before);
    constexpr int imports = 50;
    auto entry = [](int i) { return "3/19/2024 8:00 AM\r\nmeal " + std::to_string(i); };
    std::string kept_aside;
    auto saved = test::appends_while_changing(
        imports,
        [&](int i) {
            // As Read file takes it just before.
            std::string snapshot;
            (void)files::read_whole(log::log_path(), snapshot);
            return run_import(AppendFoodLog{{entry(i)}, snapshot}).changed;
        },
        [&] {
            auto result = backups::put_back(
                Backup{BackupKind::food_log, 0, "2024-01-13 09-00-00", backup_path});
            EXPECT_TRUE(result.put_back) << result.text;
            // The log as it was, read before the next put-back can prune it.
            for (const auto& copy : std::filesystem::directory_iterator("data/Backups")) {
                kept_aside += work_.read(platform::path_to_utf8(copy.path()));
            }
        });
    ASSERT_TRUE(saved);
    EXPECT_GT(saved->size(), 0u);

    const std::string now = work_.read("data/log.txt");
    int lost = 0;
    for (int i : *saved) {
        // The leading LF anchors the match at a line start, and the trailing CRLF keeps meal 1
        // from matching inside meal 12.
        const std::string lines = "\n" + entry(i) + "\r\n";
        if (now.find(lines) == std::string::npos && kept_aside.find(lines) == std::string::npos) {
            ++lost;
        }
    }
    EXPECT_EQ(lost, 0) << "of " << saved->size();
}
// Another copy saves an entry a moment after Import starts copying a food
// log in as log.txt, on a disk slow to fill a new file: the entry waits and
// follows the copy after a blank line, and only Import says it made the log.
TEST_F(RunImport, AnEntrySavedWhileAFoodLogIsCopiedInFollowsTheCopy) {
    // Copy 0 copies a food log in while new files fill slowly; copy 1 saves an entry about 10 ms
    // later.
    set_backups(false);
    const std::string mine = "3/19/2024 8:00 AM\r\nOatmeal\r\n";
    work_.write("mine.txt", mine);
    const std::string source = platform::path_to_utf8(work_.path() / "mine.txt");
    // The saved text is longer than the copied log, so a save that overwrote the copy would be
    // caught.
    const std::string text = "scrambled eggs with toast and jam";  // longer than the copy
    const std::string entry = "9:36 AM 3/20/2024\r\n" + text + "\r\n";
    test::ScopedSlowNewFiles slow(std::chrono::milliseconds(50));
    constexpr int tries = 5;
    int wrong = 0;
    std::string first_wrong;
    for (int i = 0; i < tries; ++i) {
        std::filesystem::remove(work_.path() / "data" / "log.txt");
        auto said = test::said_by_two_copies_at_once([&](int copy) -> std::string {
            if (copy == 0) return run_import(CopyFoodLog{source}).text;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            log::SaveResult saved =
                log::save_entry(timeutil::days_from_civil(2024, 3, 20), 9, 36, text);
            return saved.report ? "Saved. " + *saved.report : saved.message;
        });
        ASSERT_TRUE(said);
        const std::string now = work_.read("data/log.txt");
        const bool copied = (*said)[0].starts_with("Copied your food log");
        const bool saved = (*said)[1].starts_with("Saved. ");
        const bool created = (*said)[1].find("Created your food log") != std::string::npos;
        // Should the save come first, the copy is refused and the save made the log.
        const bool right = copied ? saved && !created && now == mine + "\r\n" + entry
                                  : saved && created && now == entry;
        // Every wrong try is counted, but only the first one's texts and log are kept for the
        // failure message.
        if (!right && wrong++ == 0) {
            first_wrong = (*said)[0] + "--\n" + (*said)[1] + "--\n" + now;
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << tries << "; the first:\n" << first_wrong;
}

// Two copies importing the same readings: each decides what is new from the
// file as it holds it, so the readings are added once, and only the copy
// that added them says so. The second copy stands aside at its hold while
// the first imports.
TEST_F(RunImport, TwoCopiesImportingTheSameReadingsAddThemOnce) {
    // Both copies run the same three-reading import against a file that already holds the t0
    // reading.
    set_backups(false);
    save_readings({reading(t0, 100)});
    const std::string before = work_.read("data/readings.csv");
    const ReadingSet readings{reading(t0, 100), reading(t0 + 5, 110), reading(t0 + 10, 120)};
    const std::string added = store::reading_line(reading(t0 + 5, 110)) + "\r\n" +
                              store::reading_line(reading(t0 + 10, 120)) + "\r\n";
    bool stood_aside = false;
    // The helper makes the second copy wait at its hold until the first is done, and stood_aside
    // records that this happened.
    auto said = test::said_with_second_standing_aside(
        [&](int) { return run_import(AddReadings{readings}).text; }, stood_aside);
    ASSERT_TRUE(said);
    EXPECT_TRUE(stood_aside);
    EXPECT_TRUE((*said)[0].starts_with("Imported 2 new readings.\n")) << (*said)[0];
    // The second copy decides against the file as it holds it, now with both new readings, so it
    // adds nothing.
    EXPECT_EQ((*said)[1], "All of these readings are already in your data. Nothing was added.\n");
    EXPECT_EQ(work_.read("data/readings.csv"), before + added);
}

// A kill, or a write torn part-way, at any write of Import's copy of a food
// log leaves no log or the whole copy, both at once and after the next
// start reads the log; the next copy where there is no log is whole, and
// what the kill left beside the log is never taken for it.
TEST_F(RunImport, ACopyOfAFoodLogKilledAtAnyWriteLeavesNoLogOrTheWholeCopy) {
    // Twenty entries, each followed by a blank line, give the copy several writes to interrupt.
    std::string mine;
    for (int i = 0; i < 20; ++i)
        mine += "3/19/2024 8:0" + std::to_string(i % 10) + " AM\r\nOatmeal\r\n\r\n";
    work_.write("mine.txt", mine);
    const std::string source = platform::path_to_utf8(work_.path() / "mine.txt");
    const std::filesystem::path log = work_.path() / "data" / "log.txt";
    auto whole_or_none = [&] {
        return !std::filesystem::exists(log) || work_.read("data/log.txt") == mine;
    };
    int kills = 0;
    std::string wrong;
    // For each mode, write runs 0, 1, 2 and so on until kill_at_write reports no kill, meaning the
    // run finished before reaching that write.
    for (bool torn : {false, true}) {
        for (size_t write = 0;; ++write) {
            std::filesystem::remove(log);
            // Nothing seen yet, so the count of entries seen is saved too.
            work_.write("data/settings.txt", "# Tavelin settings\r\nbackups=off\r\n");
            const std::string where =
                (torn ? "torn write " : "kill before write ") + std::to_string(write);
            const bool killed =
                test::kill_at_write(write, torn, [&] { (void)run_import(CopyFoodLog{source}); });
            if (!killed) break;
            ++kills;
            if (!whole_or_none()) wrong += where + ": the log is cut off\n";
            // The next start reads the log.
            (void)log::count_entries();
            (void)log::entries_added_outside();
            if (!whole_or_none()) wrong += where + ": the log is cut off after the next start\n";
            // Where no log remains, a fresh copy must succeed and match the source byte for byte.
            if (!std::filesystem::exists(log)) {
                ImportOutcome again = run_import(CopyFoodLog{source});
                if (!again.changed || work_.read("data/log.txt") != mine) {
                    wrong += where + ": the next copy is not whole: " + again.text;
                }
            }
        }
    }
    // More than two kills means the copy was interrupted at several distinct writes.
    EXPECT_GT(kills, 2);
    EXPECT_EQ(wrong, "") << "of " << kills << " kills";
}
#endif

// Unlike an append, copying in is refused when any log exists, even an empty one.
TEST_F(RunImport, CopyFoodLog) {
    work_.write("mine.txt", "3/19/2024 8:00 AM\r\nOatmeal\r\n");
    const std::string appeared =
        "A food log appeared in this program's data folder since the file was read. Nothing was "
        "copied. Press Read file again to see what would be added.\n";
    const std::string source = platform::path_to_utf8(work_.path() / "mine.txt");
    // Refused when a log exists, even an empty one, and that log is left as it was.
    work_.write("data/log.txt", "");
    EXPECT_EQ(run_import(CopyFoodLog{source}).text, appeared);
    EXPECT_EQ(work_.read("data/log.txt"), "");
    std::filesystem::remove(work_.path() / "data" / "log.txt");

    ImportOutcome outcome = run_import(CopyFoodLog{source});
    EXPECT_TRUE(outcome.changed);
    EXPECT_EQ(outcome.text,
              "Copied your food log into this program's data folder as log.txt. Your original "
              "file was not changed.\nFrom now on, edit the copy in the data folder.\n");
    EXPECT_EQ(work_.read("data/log.txt"), work_.read("mine.txt"));
    // The copied log holds one entry, and the copy records it as seen.
    EXPECT_EQ(settings::load().settings.log_entries_seen, 1u);

    std::filesystem::remove(work_.path() / "data" / "log.txt");
    // A source path that does not exist gives an error text wrapping the reason, and no log is
    // created.
    ImportOutcome missing = run_import(CopyFoodLog{source + "-gone"});
    EXPECT_FALSE(missing.changed);
    EXPECT_TRUE(missing.text.starts_with("Your food log could not be copied ("));
    EXPECT_TRUE(missing.text.ends_with("). Nothing was changed.\n"));
    EXPECT_FALSE(work_.exists("data/log.txt"));
}

// Another copy kept the settings through the whole wait: the entries a
// food-log import added still count as seen, so the next start offers none.
TEST_F(RunImport, FoodLogEntriesImportedWhileAnotherCopyHoldsTheSettingsCountAsSeen) {
    // Seen is reset to zero and month-first dates are set, so the count after each import comes
    // from the import alone. change_one returns a falsy value on success.
    set_backups(false);
    ASSERT_FALSE(settings::change_one([](Settings& s) {
        s.log_entries_seen = 0;
        s.log_date_order = LogDateOrder::month_day;
    }));
    work_.write("mine.txt", "3/19/2024 8:00 AM\r\nOatmeal\r\n");
    const std::string source = platform::path_to_utf8(work_.path() / "mine.txt");
    struct Case {
        std::string what;
        std::function<ImportPlan()> plan;
        uint64_t seen;
    };
    // The cases share state: the first copies in a one-entry log, and the second appends to that
    // same log, giving 1 and then 2 seen.
    const std::vector<Case> cases = {
        {"copied in", [&]() -> ImportPlan { return CopyFoodLog{source}; }, 1},
        {"added to",
         [&]() -> ImportPlan {
             // The snapshot is read when the plan is built, inside the held scope just before
             // run_import, so it matches the disk.
             return AppendFoodLog{{"3/20/2024 8:00 AM\r\nToast"}, work_.read("data/log.txt")};
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // Another holder keeps the settings for the whole import. The import must still
            // succeed, and let_go must confirm the hold was kept.
            test::ScopedHeldElsewhere other;
            ASSERT_TRUE(other.taken());
            ImportOutcome outcome = run_import(c.plan());
            EXPECT_TRUE(outcome.changed) << outcome.text;
            EXPECT_TRUE(other.let_go());
        }
        EXPECT_EQ(settings::load().settings.log_entries_seen, c.seen);
        // Seen matches the log, so the next start finds no entries added outside the program.
        EXPECT_FALSE(log::entries_added_outside());
    }
}

TEST_F(RunImport, CopyStepNeverOverwritesALogThatAppeared) {
    work_.write("mine.txt", "3/19/2024 8:00 AM\r\nOatmeal\r\n");
    // The log appears between the check and the copy's rename.
    test::ScopedSlowNewFiles appearing(std::chrono::milliseconds(0),
                                       [this] { work_.write("data/log.txt", "theirs"); });
    ImportOutcome outcome =
        run_import(CopyFoodLog{platform::path_to_utf8(work_.path() / "mine.txt")});
    EXPECT_FALSE(outcome.changed);
    EXPECT_TRUE(outcome.text.starts_with("A food log appeared")) << outcome.text;
    EXPECT_EQ(work_.read("data/log.txt"), "theirs");
    // The refused copy leaves no temporary file behind in the data folder.
    EXPECT_TRUE(work_.temporaries("data").empty());
}

// A copy a crash left beside the log, cut off, is never read as the log,
// and the next copy takes its place. Inside the log's hold no live writer
// can own it, so it goes at once; the older versions' name waits an hour.
TEST_F(RunImport, ACopyLeftBesideTheLogByACrashIsNeverTakenForIt) {
    const std::string mine = "3/19/2024 8:00 AM\r\nOatmeal\r\n\r\n3/19/2024 9:00 AM\r\nTea\r\n";
    work_.write("mine.txt", mine);
    // The name a crash leaves now, and the one older versions used.
    work_.write("data/log.txt.4242-0.new", mine.substr(0, 24));
    work_.write("data/log.txt.new", mine.substr(0, 30));
    // Neither file beside the log is read as the log, so with no log.txt both calls return
    // nullopt.
    EXPECT_EQ(log::count_entries(), std::nullopt);
    EXPECT_EQ(log::entries_added_outside(), std::nullopt);
    EXPECT_FALSE(work_.exists("data/log.txt"));
    ImportOutcome outcome =
        run_import(CopyFoodLog{platform::path_to_utf8(work_.path() / "mine.txt")});
    EXPECT_TRUE(outcome.changed) << outcome.text;
    EXPECT_EQ(work_.read("data/log.txt"), mine);
    // The current-style leftover is gone after the copy, while the older-style name remains
    // because it waits an hour and the clock has not moved.
    EXPECT_EQ(work_.temporaries("data"), std::vector<std::string>{"log.txt.new"});
}

// Builds lookups from (words, saved) and (code, saved) pairs, leaving each entry's third field
// default-initialised.
FoodLookups lookups_with(std::vector<std::pair<std::string, MinuteStamp>> searches,
                         std::vector<std::pair<std::string, MinuteStamp>> details) {
    FoodLookups lookups;
    for (auto& [words, saved] : searches) lookups.searches.push_back({words, saved, {}});
    for (auto& [code, saved] : details) lookups.details.push_back({code, saved, {}});
    return lookups;
}

TEST_F(RunImport, MergeFoodLookups) {
    const MinuteStamp saved = at(2024, 3, 1, 8, 0);
    {
        // The seed file is written under its own rewrite hold, which is released when this block
        // ends and before any import runs.
        files::RewriteHold hold;
        ASSERT_EQ(hold.take(food_lookup::lookups_path()), std::nullopt);
        ASSERT_EQ(
            food_lookup::save_lookups(hold, lookups_with({{"oats", saved}}, {{"0123", saved}})),
            std::nullopt);
    }
    const std::string before = work_.read("data/food lookups.json");
    auto plan = [](FoodLookups lookups) {
        return MergeFoodLookups{std::make_shared<const FoodLookups>(std::move(lookups))};
    };

    // An oats search saved one minute earlier and an identical details entry add nothing, so no
    // backup is made and the bytes are unchanged.
    ImportOutcome same = run_import(plan(lookups_with({{"oats", saved - 1}}, {{"0123", saved}})));
    EXPECT_EQ(same.text,
              "All of the other copy's saved food lookups are already here. Nothing was added.\n");
    EXPECT_EQ(backup_count(), 0u);
    EXPECT_EQ(work_.read("data/food lookups.json"), before);

    // Oats saved one minute later counts as added but replaces the older entry, which is why the
    // search count ends at two: oats and rice.
    ImportOutcome added =
        run_import(plan(lookups_with({{"oats", saved + 1}, {"rice", saved}}, {{"0999", saved}})));
    EXPECT_TRUE(added.changed);
    EXPECT_TRUE(added.text.starts_with(
        "Added 2 searches and 1 More details lookup to your saved food lookups.\nBacked up your "
        "saved food lookups to "))
        << added.text;
    EXPECT_EQ(food_lookup::load_lookups(food_lookup::lookups_path()).searches.size(), 2u);
    // Merging lookups does not record an import time.
    EXPECT_EQ(settings::load().settings.last_import, std::nullopt);

    set_backups(false);
    // Every write step fails with the full-disk error, while the other steps go through.
    platform::overrides().failing_write_step = [](platform::WriteStep step) {
        return step == platform::WriteStep::write ? std::optional<uint32_t>(disk_full)
                                                  : std::nullopt;
    };
    ImportOutcome failed = run_import(plan(lookups_with({{"beans", saved}}, {})));
    platform::overrides().failing_write_step = nullptr;
    EXPECT_FALSE(failed.changed);
    EXPECT_TRUE(failed.text.starts_with(
        "Backups are turned off in Settings, so no backup was made.\nThis lookup could not be "
        "saved"))
        << failed.text;
}

#ifndef _WIN32
// Another copy keeps saving searches while Import merges in another copy's
// saved lookups, each merge bringing one new product's details: every save
// and every merge reported done is in the file afterwards.
TEST_F(RunImport, MergingFoodLookupsBesideACopySavingThemKeepsBoth) {
    // Sixty searches are saved while, between saves, a merge brings one new details code each
    // time. save_search returns no message on success, so the negation reports success.
    set_backups(false);
    constexpr int saves = 60;
    auto words = [](int i) { return "meal " + std::to_string(i); };
    auto code = [](int i) { return "theirs " + std::to_string(i); };
    std::vector<int> merged;
    int next = 0;
    const auto saved = test::appends_while_changing(
        saves, [&](int i) { return !food_lookup::save_search(words(i), {}); },
        [&] {
            const int n = next++;
            const ImportOutcome outcome = run_import(MergeFoodLookups{
                std::make_shared<const FoodLookups>(lookups_with({}, {{code(n), t0}}))});
            EXPECT_TRUE(outcome.changed) << outcome.text;
            if (outcome.changed) merged.push_back(n);
        });
    ASSERT_TRUE(saved);
    EXPECT_GT(saved->size(), 0u);
    EXPECT_GT(merged.size(), 0u);

    const FoodLookups now = food_lookup::load_lookups(food_lookup::lookups_path());
    std::string lost;
    for (int i : *saved) {
        if (std::none_of(now.searches.begin(), now.searches.end(),
                         [&](const SavedFoodSearch& s) { return s.words == words(i); })) {
            lost += "the search " + words(i) + "\n";
        }
    }
    for (int n : merged) {
        if (std::none_of(now.details.begin(), now.details.end(),
                         [&](const SavedFoodDetails& d) { return d.code == code(n); })) {
            lost += "the merged " + code(n) + "\n";
        }
    }
    EXPECT_EQ(lost, "") << saved->size() << " saves, " << merged.size() << " merges";
}

// Another copy saves a lookup from inside the merge's own write of the
// file: it waits for the hold the merge keeps from its read through its
// rename, then adds its search to the merged file, so both are kept.
TEST_F(RunImport, ALookupSavedDuringTheMergesWriteWaitsForItAndBothAreKept) {
    set_backups(false);
    ASSERT_EQ(food_lookup::save_search("ours", {}), std::nullopt);
    const auto stopped = test::said_after_a_stop(
        [](const std::filesystem::path& path, platform::WriteMode mode) {
            return mode == platform::WriteMode::create_new &&
                   platform::path_to_utf8(path.filename()).starts_with("food lookups.json.");
        },
        [&](int copy) -> std::string {
            // The second copy saves a search while the merge is stopped, and it must wait for the
            // merge's hold.
            if (copy == 1) return food_lookup::save_search("theirs", {}).value_or("Saved.");
            return run_import(MergeFoodLookups{std::make_shared<const FoodLookups>(
                                  lookups_with({{"merged", t0}}, {{"0123", t0}}))})
                .text;
        });
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(stopped->stopped);
    EXPECT_TRUE(stopped->second_waited) << "the other copy's save did not wait for the merge";
    EXPECT_EQ(stopped->said[0],
              "Added 1 search and 1 More details lookup to your saved food lookups.\nBackups are "
              "turned off in Settings, so no backup was made.\n");
    EXPECT_EQ(stopped->said[1], "Saved.");
    const FoodLookups now = food_lookup::load_lookups(food_lookup::lookups_path());
    std::vector<std::string> searches;
    for (const SavedFoodSearch& search : now.searches) searches.push_back(search.words);
    // The merged search is written first and the waiting save adds its search after it, so the
    // order is ours, merged, theirs.
    EXPECT_EQ(searches, (std::vector<std::string>{"ours", "merged", "theirs"}));
    ASSERT_EQ(now.details.size(), 1u);
    EXPECT_EQ(now.details[0].code, "0123");
}
#endif

TEST_F(RunImport, GroupRunsEveryPartAfterAFailedBackup) {
    work_.write("data/log.txt", "x\r\n");
    // The blocked backup folder stops the food-log part, but the readings part has no readings
    // file to back up, so it still imports.
    work_.write("data/Backups", "a file where the folder should be");
    ImportOutcome outcome =
        run_import(Group{{AppendFoodLog{{"3/19/2024 8:00 AM\r\nOatmeal"}, "x\r\n"},
                          AddReadings{{reading(t0, 100)}}}});
    // One changed part is enough for changed to be set.
    EXPECT_TRUE(outcome.changed);
    // The food-log part's text ends with its refusal, followed by a blank line before the next
    // part's text.
    const size_t blank =
        outcome.text.find(" To keep your food log safe, nothing was imported.\n\n");
    ASSERT_NE(blank, std::string::npos) << outcome.text;
    EXPECT_NE(outcome.text.find("Imported 1 new reading.\n", blank), std::string::npos);
    EXPECT_EQ(work_.read("data/log.txt"), "x\r\n");
}

TEST_F(RunImport, StatusText) {
    const std::string press =
        "Press Browse to choose a file, then Read file to hear what is in it. Nothing is saved "
        "until you press Import.\n";
    // Before any import or reading, the status shows two fixed lines and the instructions.
    EXPECT_EQ(status_text(t0),
              "Nothing has been imported with this window yet.\nYou have no saved readings yet.\n" +
                  press);
    ASSERT_EQ(settings::save_last_import(t0 + 60), std::nullopt);
    save_readings({reading(t0, 100)});
    // The last import is at t0 + 60, after the now given, and the expected text uses ago_text(0)
    // for it.
    EXPECT_EQ(status_text(t0), "Last import: " + timeutil::format_date_time(t0 + 60) + ", " +
                                   report::ago_text(0) + ".\nNewest reading in your data: " +
                                   timeutil::format_date_time(t0) + ".\n" + press);
    // Once the readings file no longer loads, the newest-reading line is left out. Sixty minutes
    // after the import, the text uses ago_text(60).
    work_.write("data/readings.csv", "\xFF\xFE not readings");
    EXPECT_EQ(status_text(t0 + 120), "Last import: " + timeutil::format_date_time(t0 + 60) + ", " +
                                         report::ago_text(60) + ".\n" + press);
}

}  // namespace
}  // namespace tavelin::import

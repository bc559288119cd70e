/*
 * Tests finger-stick readings: parsing a value typed in mg/dL or mmol/L, the question asked for
 * implausible values, the text shown for a reading, and duplicate detection. It then tests add and
 * change against the readings CSV, which make a backup first, refuse duplicates, and keep two
 * racing copies from writing one reading twice. The file fixture pins the clock to 2026-10-23
 * 19:53:07, so backups are named "readings 2026-10-23 19-53-07.csv". DisplayMirrors resets the
 * unit and clock-style settings, which otherwise carry over between tests.
 */
#include "data/finger_sticks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "data/backups.h"
#include "data/store.h"
#include "foundation/settings.h"
#include "foundation/timeutil.h"
#include "foundation/units.h"
#include "platform/platform.h"
#include "test_support/saved_settings.h"
#include "test_support/scoped_overrides.h"
#include "test_support/scoped_work_folder.h"
#include "test_support/two_copies.h"

namespace tavelin::finger_sticks {
namespace {

namespace fs = std::filesystem;

// The int64_t maximum, used to show values are neither capped nor wrapped.
constexpr int64_t largest = std::numeric_limits<int64_t>::max();

// make_stamp returns an optional; the tests dereference it because every date they build is valid.
MinuteStamp at(int64_t hour, int64_t minute, int64_t day = 23) {
    return *timeutil::make_stamp(2026, 10, day, hour, minute);
}

// Puts the display mirrors back to their start values after each test.
struct DisplayMirrors {
    // Runs even when an assertion ends the test early, so a test that changes the display unit or
    // clock cannot leak that into later tests.
    ~DisplayMirrors() {
        units::set_mmol(false);
        timeutil::set_24_hour(false);
    }
};

// ---- The typed value ------------------------------------------------------

TEST(FingerStickValue, TypedValuesInBothUnits) {
    // Message endings; the typed text, in quotes, goes before them.
    const std::string not_mg = "\" is not a number. Type the reading from the meter, such as 130.";
    const std::string not_mmol =
        "\" is not a number. Type the reading from the meter, such as 7.2.";
    const std::string positive = "The reading must be more than 0.";
    // The mg/dL message for text that reads as a decimal number but not a whole one.
    auto whole = [](const char* shown) {
        return std::string(
                   "mg/dL readings are whole numbers, such as 130, with no decimal point. "
                   "If the meter shows ") +
               shown + ", it may be in mmol/L: choose mmol/L instead.";
    };
    struct Row {
        const char* typed;
        bool mmol;
        std::optional<int64_t> mg_dl;
        std::string message;
    };
    // The mmol/L rows all fit multiplying by 18 and rounding: 7.2 gives 129.6, so 130; 2.25 gives
    // 40.5, so 41; 0.03 gives 0.54, so 1. 0.01 gives 0.18, which rounds to 0 and is rejected as
    // too small. In mmol/L a comma serves as the decimal point. Infinities and NaN get the "more
    // than 0" message, and 1e300 is held at largest.
    const std::vector<Row> rows = {
        // mg/dL
        {"130", false, 130, ""},
        {"  130\t", false, 130, ""},
        {"+130", false, 130, ""},
        {"1", false, 1, ""},
        {"9223372036854775807", false, largest, ""},
        {"0", false, std::nullopt, positive},
        {"-5", false, std::nullopt, positive},
        {"7.2", false, std::nullopt, whole("7.2")},
        {" 7.2 ", false, std::nullopt, whole("7.2")},
        {"1e2", false, std::nullopt, whole("1e2")},
        // Too big for a whole number, but it reads as a decimal one.
        {"99999999999999999999", false, std::nullopt, whole("99999999999999999999")},
        // Well formed but past a double's range: still a number, not a whole one.
        {"1e400", false, std::nullopt, whole("1e400")},
        {"1,30", false, std::nullopt, "\"1,30" + not_mg},
        {"abc", false, std::nullopt, "\"abc" + not_mg},
        {"130 mg", false, std::nullopt, "\"130 mg" + not_mg},
        {"", false, std::nullopt, "Please type the reading from the meter, such as 130."},
        {"   ", false, std::nullopt, "Please type the reading from the meter, such as 130."},
        // mmol/L
        {"7.2", true, 130, ""},
        {"7,2", true, 130, ""},
        {" 7,2 ", true, 130, ""},
        {"5.5", true, 99, ""},
        {"2.25", true, 41, ""},  // 40.5 rounds away from zero
        {"0.03", true, 1, ""},
        {"7", true, 126, ""},
        {".5", true, 9, ""},
        {"1e1", true, 180, ""},
        {"1e300", true, largest, ""},  // held at the largest value, not wrapped
        {"0.01", true, std::nullopt, "0.01 mmol/L is too small to be a reading."},
        {"0,01", true, std::nullopt, "0,01 mmol/L is too small to be a reading."},
        {"0", true, std::nullopt, positive},
        {"-7.2", true, std::nullopt, positive},
        {"nan", true, std::nullopt, positive},
        {"INF", true, std::nullopt, positive},
        {"-Infinity", true, std::nullopt, positive},
        {"1e400", true, std::nullopt, positive},  // reads as infinity
        {"1,5e400", true, std::nullopt, positive},
        {"7.2.1", true, std::nullopt, "\"7.2.1" + not_mmol},
        {"7,2,1", true, std::nullopt, "\"7,2,1" + not_mmol},
        {"abc", true, std::nullopt, "\"abc" + not_mmol},
        {"1e", true, std::nullopt, "\"1e" + not_mmol},
        {"", true, std::nullopt, "Please type the reading from the meter, such as 7.2."},
    };
    for (const Row& row : rows) {
        // Labels any failure with the typed text and unit, since all rows share one loop.
        SCOPED_TRACE(std::string("\"") + row.typed + (row.mmol ? "\" mmol/L" : "\" mg/dL"));
        MeterReading result = parse_meter_reading(row.typed, row.mmol);
        EXPECT_EQ(result.mg_dl, row.mg_dl);
        EXPECT_EQ(result.message, row.message);
    }
}

TEST(FingerStickValue, PlausibilityBoundsInBothDisplayUnits) {
    DisplayMirrors restore;
    struct Row {
        bool mmol_display;
        int64_t mg_dl;
        const char* shown;
        std::optional<std::string> question;
    };
    const std::string check = ". Please check it was typed correctly. Save it anyway?";
    // 20 to 750 mg/dL, both ends included, asks nothing. The shown text is echoed as given,
    // whatever its unit. Only the bound in the question follows the display unit: 750/18 is 41.67,
    // shown as 41.7, and 20/18 is 1.11, shown as 1.1. That is why 19 mg/dL reads "1.1 mmol/L ...
    // under 1.1 mmol/L".
    const std::vector<Row> rows = {
        {false, 750, "750 mg/dL", std::nullopt},
        {false, 20, "20 mg/dL", std::nullopt},
        {false, 751, "751 mg/dL", "751 mg/dL is very high, over 750 mg/dL" + check},
        {false, 19, "19 mg/dL", "19 mg/dL is very low, under 20 mg/dL" + check},
        {false, 1, "0.03 mmol/L (1 mg/dL)",
         "0.03 mmol/L (1 mg/dL) is very low, under 20 mg/dL" + check},
        {false, largest, "9223372036854775807 mg/dL",
         "9223372036854775807 mg/dL is very high, over 750 mg/dL" + check},
        {true, 750, "41.7 mmol/L", std::nullopt},
        {true, 751, "751 mg/dL (41.7 mmol/L)",
         "751 mg/dL (41.7 mmol/L) is very high, over 41.7 mmol/L" + check},
        {true, 19, "1.1 mmol/L", "1.1 mmol/L is very low, under 1.1 mmol/L" + check},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shown);
        units::set_mmol(row.mmol_display);
        EXPECT_EQ(plausibility_question(row.mg_dl, row.shown), row.question);
    }
}

TEST(FingerStickText, FollowsTheDisplayClockAndUnit) {
    DisplayMirrors restore;
    // In 12-hour style midnight is 12:05 AM and noon is 12:00 PM. In 24-hour style the hour is
    // zero-padded. In mmol/L, 130 is shown as 7.2 (130/18 is 7.22).
    EXPECT_EQ(reading_text(at(19, 52), 130), "130 mg/dL at 7:52 PM on Friday, October 23rd, 2026");
    EXPECT_EQ(reading_text(at(0, 5), 130), "130 mg/dL at 12:05 AM on Friday, October 23rd, 2026");
    EXPECT_EQ(reading_text(at(12, 0), 130), "130 mg/dL at 12:00 PM on Friday, October 23rd, 2026");
    timeutil::set_24_hour(true);
    EXPECT_EQ(reading_text(at(0, 5), 130), "130 mg/dL at 00:05 on Friday, October 23rd, 2026");
    units::set_mmol(true);
    EXPECT_EQ(reading_text(at(19, 52), 130), "7.2 mmol/L at 19:52 on Friday, October 23rd, 2026");
}

TEST(FingerStickDuplicate, OnlyTheExactTypedReadingIsADuplicate) {
    DisplayMirrors restore;
    // Each row after the first differs from a typed finger stick in one way, so the checks below
    // show that all of serial, kind, minute and value must match.
    const ReadingsStore store = ReadingsStore::from_readings({
        {"finger stick", at(19, 52), 130, ReadingKind::finger_stick},
        {"ABC123", at(20, 0), 140, ReadingKind::automatic},
        {"finger stick", at(20, 5), 150, ReadingKind::scan},
        {"meter", at(20, 10), 160, ReadingKind::finger_stick},
    });
    EXPECT_EQ(duplicate_message(store, at(19, 52), 130),
              "You already have a finger-stick reading of 130 mg/dL at 7:52 PM on Friday, "
              "October 23rd, 2026, so nothing was saved.");
    EXPECT_FALSE(duplicate_message(store, at(19, 52), 131));  // same minute, another value
    EXPECT_FALSE(duplicate_message(store, at(19, 53), 130));
    EXPECT_FALSE(duplicate_message(store, at(20, 0), 140));   // a sensor reading
    EXPECT_FALSE(duplicate_message(store, at(20, 5), 150));   // right serial, wrong kind
    EXPECT_FALSE(duplicate_message(store, at(20, 10), 160));  // right kind, wrong serial
}

// ---- Adding, changing and removing in the readings file ---------------------

const std::string header = "Serial Number,Time,Glucose mg/dL,Kind\r\n";
// Sensor and typed lines as the program writes them, with CR LF endings.
const std::string sensor_line = "ABC123,2026-10-23 19:45,120,automatic\r\n";
const std::string typed_130 = "finger stick,2026-10-23 19:52,130,finger stick\r\n";
const std::string typed_120 = "finger stick,2026-10-23 19:52,120,finger stick\r\n";
// This line has LF only, so the tests can check that lines other than the one changed are kept
// byte for byte.
const std::string later_line = "ABC123,2026-10-23 20:00,125,automatic\n";  // LF only, by hand

// Members are built in order (work folder, credentials, clock, display mirrors) and torn down in
// reverse.
class FingerStickFile : public ::testing::Test {
protected:
    void write_readings(const std::string& bytes) { work_.write("data/readings.csv", bytes); }
    std::string readings() const { return work_.read("data/readings.csv"); }

    std::vector<std::string> backup_names() const {
        std::vector<std::string> names;
        // A missing Backups folder means no backups, not an error.
        if (!fs::is_directory(work_.path() / "data" / "Backups")) return names;
        for (const auto& entry : fs::directory_iterator(work_.path() / "data" / "Backups")) {
            names.push_back(platform::path_to_utf8(entry.path().filename()));
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    static void set_backups(bool on) {
        // Loads the saved settings and changes only the backups flag. save_settings gives a value
        // only on failure.
        Settings s = settings::load().settings;
        s.backups = on;
        ASSERT_FALSE(test::save_settings(s));
    }

    // The report line for one backup, with the full path under backups::folder().
    static std::string backup_line(const char* name) {
        return "Backed up your readings to " +
               platform::path_to_utf8(backups::folder() / platform::path_from_utf8(name)) + ".\n";
    }

    test::ScopedWorkFolder work_;
    test::ScopedMemoryCredentials credentials_;
    test::ScopedClock clock_{platform::LocalTime{2026, 10, 23, 19, 53, 7}};
    DisplayMirrors restore_;
};

TEST_F(FingerStickFile, AddAppendsOneLineAfterABackup) {
    const std::string before = header + sensor_line;
    write_readings(before);
    Outcome added = add(at(19, 52), 130);
    ASSERT_TRUE(added.report) << added.message;
    // The backup holds the file as it was before the line was appended, and is named from the
    // fixed clock.
    EXPECT_EQ(*added.report, backup_line("readings 2026-10-23 19-53-07.csv"));
    EXPECT_EQ(readings(), before + typed_130);
    EXPECT_EQ(work_.read("data/Backups/readings 2026-10-23 19-53-07.csv"), before);

    // The same minute with another value is a new reading.
    ASSERT_TRUE(add(at(19, 52), 131).report);
    EXPECT_EQ(readings(),
              before + typed_130 + "finger stick,2026-10-23 19:52,131,finger stick\r\n");
}

TEST_F(FingerStickFile, TheLargestValueIsKeptAsTyped) {
    // Nothing caps a confirmed value, so it must reach the file and come
    // back unchanged; whatever adds values up has to allow for it.
    write_readings(header);
    ASSERT_TRUE(add(at(19, 52), largest).report);
    EXPECT_EQ(readings(),
              header + "finger stick,2026-10-23 19:52,9223372036854775807,finger stick\r\n");
    // Reads the file back through the store, to check the largest value survives parsing.
    store::LoadResult loaded = store::load_readings(store::readings_path());
    ASSERT_TRUE(loaded.store) << loaded.message;
    EXPECT_TRUE(store::has_finger_stick(*loaded.store, at(19, 52), largest));
}

TEST_F(FingerStickFile, RefusedDuplicateChangesNothingAndMakesNoBackup) {
    const std::string before = header + typed_130 + later_line;
    write_readings(before);
    Outcome added = add(at(19, 52), 130);
    // The duplicate is found even though the following line ends in LF only. The check comes
    // before the backup, so no backup is made.
    EXPECT_FALSE(added.report);
    EXPECT_EQ(added.message,
              "You already have a finger-stick reading of 130 mg/dL at 7:52 PM on Friday, "
              "October 23rd, 2026, so nothing was saved.");
    EXPECT_EQ(readings(), before);
    EXPECT_TRUE(backup_names().empty());
}

TEST_F(FingerStickFile, AddToAMissingFileWritesTheHeaderAndNoBackup) {
    Outcome added = add(at(19, 52), 130);
    ASSERT_TRUE(added.report) << added.message;
    // An engaged but empty report means success with nothing backed up: a missing file has nothing
    // to back up, so only the header and the line are written.
    EXPECT_EQ(*added.report, "");
    EXPECT_EQ(readings(), header + typed_130);
    EXPECT_TRUE(backup_names().empty());
}

TEST_F(FingerStickFile, BackupsOffGiveAnEmptyReport) {
    set_backups(false);
    write_readings(header);
    Outcome added = add(at(19, 52), 130);
    ASSERT_TRUE(added.report) << added.message;
    // With backups off, add still succeeds, and its report is empty rather than a backup line.
    EXPECT_EQ(*added.report, "");
    EXPECT_EQ(readings(), header + typed_130);
    EXPECT_TRUE(backup_names().empty());
}

TEST_F(FingerStickFile, TheEleventhBackupRemovesTheOldest) {
    for (int day = 10; day < 20; ++day) {
        work_.write("data/Backups/readings 2026-10-" + std::to_string(day) + " 08-00-00.csv",
                    "old");
    }
    write_readings(header);
    Outcome added = add(at(19, 52), 130);
    ASSERT_TRUE(added.report) << added.message;
    const std::string oldest =
        platform::path_to_utf8(backups::folder() / "readings 2026-10-10 08-00-00.csv");
    // Ten old backups plus the new one make eleven. The report gets a second line naming the
    // oldest backup removed, and ten remain.
    EXPECT_EQ(*added.report, backup_line("readings 2026-10-23 19-53-07.csv") +
                                 "Removed the oldest backup, " + oldest +
                                 ", to keep the newest ten.\n");
    EXPECT_EQ(backup_names().size(), 10u);
}

TEST_F(FingerStickFile, RefusalsBeforeAnyWrite) {
    // A file that is not UTF-8 is never appended to.
    const std::string unreadable = header + "\xff\xfe bad\r\n";
    write_readings(unreadable);
    Outcome added = add(at(19, 52), 130);
    // A file that cannot be loaded is refused before any backup, and its bytes stay unchanged.
    EXPECT_EQ(added.message,
              "Your data file could not be opened (stream did not contain valid UTF-8).");
    EXPECT_EQ(readings(), unreadable);
    EXPECT_TRUE(backup_names().empty());

    // A backup that cannot be made stops the change.
    const std::string before = header + sensor_line;
    write_readings(before);
    // A regular file at the Backups path makes the backup fail. add and change then refuse, with
    // the message ending in their own sentence.
    work_.write("data/Backups", "a file where the folder should be");
    added = add(at(19, 52), 130);
    EXPECT_FALSE(added.report);
    EXPECT_TRUE(added.message.starts_with("The Backups folder could not be created ("))
        << added.message;
    EXPECT_TRUE(added.message.ends_with("). To keep your readings safe, nothing was saved."))
        << added.message;
    EXPECT_EQ(readings(), before);

    Outcome changed = change(at(19, 45), 120, store::FingerStick{at(19, 46), 121});
    EXPECT_TRUE(changed.message.ends_with("To keep your readings safe, nothing was saved."));
    EXPECT_EQ(readings(), before);
}

TEST_F(FingerStickFile, ChangeRewritesTheLineInItsPlace) {
    // The replaced line keeps its place between the sensor line and the LF-only line, which is
    // untouched.
    const std::string before = header + sensor_line + typed_130 + later_line;
    write_readings(before);
    Outcome changed = change(at(19, 52), 130, store::FingerStick{at(19, 50), 118});
    ASSERT_TRUE(changed.report) << changed.message;
    EXPECT_EQ(*changed.report, backup_line("readings 2026-10-23 19-53-07.csv"));
    EXPECT_EQ(readings(), header + sensor_line +
                              "finger stick,2026-10-23 19:50,118,finger stick\r\n" + later_line);
    EXPECT_EQ(work_.read("data/Backups/readings 2026-10-23 19-53-07.csv"), before);
}

// The rewrite holds the file, so a temporary file of the readings that a
// writer cut short is no live writer's, however fresh; another file's, or
// a user's look-alike, stays.
TEST_F(FingerStickFile, AChangeClearsAFreshLeftoverOfTheReadingsOnly) {
    write_readings(header + sensor_line + typed_130);
    for (const char* name :
         {"readings.csv.4242-7.new", "log.txt.4242-8.new", "readings.4242-9.new"}) {
        work_.write(std::string("data/") + name, "cut short");
    }
    ASSERT_TRUE(change(at(19, 52), 130, store::FingerStick{at(19, 50), 118}).report);
    EXPECT_FALSE(work_.exists("data/readings.csv.4242-7.new"));
    EXPECT_TRUE(work_.exists("data/log.txt.4242-8.new"));
    EXPECT_TRUE(work_.exists("data/readings.4242-9.new"));
}

TEST_F(FingerStickFile, ChangeToTheSameValueWritesTheLineAgain) {
    // Written by hand with spaces and a leading zero; read back as the same reading.
    const std::string by_hand = " finger stick , 2026-10-23 19:52 , 0130 , finger stick\r\n";
    write_readings(header + by_hand + later_line);
    Outcome changed = change(at(19, 52), 130, store::FingerStick{at(19, 52), 130});
    ASSERT_TRUE(changed.report) << changed.message;
    // Changing to the same value writes the line again in the program's own form, and a backup is
    // still made first.
    EXPECT_EQ(readings(), header + typed_130 + later_line);
    EXPECT_EQ(backup_names().size(), 1u);
}

TEST_F(FingerStickFile, ChangeRefusesANewValueThatExists) {
    const std::string before = header + typed_130 + typed_120;
    write_readings(before);
    // The new value already exists as another line, so the change is refused before any backup.
    Outcome changed = change(at(19, 52), 130, store::FingerStick{at(19, 52), 120});
    EXPECT_EQ(changed.message,
              "You already have a finger-stick reading of 120 mg/dL at 7:52 PM on Friday, "
              "October 23rd, 2026, so nothing was saved.");
    EXPECT_EQ(readings(), before);
    EXPECT_TRUE(backup_names().empty());
}

TEST_F(FingerStickFile, RemoveTakesOutOnlyTheFirstMatchingLine) {
    const std::string before = header + typed_130 + sensor_line + typed_130 + later_line;
    write_readings(before);
    // A change to nullopt removes the reading. Only the first of the two equal lines goes; the
    // second stays in place.
    Outcome removed = change(at(19, 52), 130, std::nullopt);
    ASSERT_TRUE(removed.report) << removed.message;
    EXPECT_EQ(readings(), header + sensor_line + typed_130 + later_line);
}

TEST_F(FingerStickFile, AVanishedLineChangesNothingButKeepsTheBackup) {
    const std::string before = header + sensor_line;
    write_readings(before);
    // The backup is made before the line is looked for, so it remains even though nothing in the
    // file changed.
    Outcome removed = change(at(19, 52), 130, std::nullopt);
    EXPECT_FALSE(removed.report);
    EXPECT_EQ(removed.message,
              "That finger-stick reading is no longer in your data file, so nothing was changed. "
              "Close the window and open it again to see your readings now.");
    EXPECT_EQ(readings(), before);
    EXPECT_EQ(backup_names(), std::vector<std::string>{"readings 2026-10-23 19-53-07.csv"});
}

#ifndef _WIN32
// Two copies adding the same finger stick at once: the duplicate check sees
// the file as held, so one line is written and the other copy refuses.
TEST_F(FingerStickFile, TwoCopiesAddingTheSameReadingWriteItOnce) {
    // Backups are off so the race concerns only the readings file, and a success reports just
    // "Saved. ".
    set_backups(false);
    const std::string before = header + sensor_line;
    const std::string refused =
        "You already have a finger-stick reading of 130 mg/dL at 7:52 PM on Friday, October "
        "23rd, 2026, so nothing was saved.";
    // Appends are slowed by 5 ms so the two copies are more likely to overlap.
    test::ScopedSlowAppends slow(std::chrono::milliseconds(5));
    constexpr int tries = 5;
    int wrong = 0;
    std::string first_wrong;
    for (int i = 0; i < tries; ++i) {
        write_readings(before);
        auto said = test::said_by_two_copies_at_once([](int) {
            Outcome added = add(at(19, 52), 130);
            return added.report ? "Saved. " + *added.report : added.message;
        });
        ASSERT_TRUE(said);
        // Either copy may win, but exactly one must save and the other must refuse.
        const bool one_each = ((*said)[0] == "Saved. " && (*said)[1] == refused) ||
                              ((*said)[1] == "Saved. " && (*said)[0] == refused);
        // The file must also hold the new line exactly once; wrong++ == 0 keeps only the first
        // failing try's details.
        if ((!one_each || readings() != before + typed_130) && wrong++ == 0) {
            first_wrong = (*said)[0] + "--\n" + (*said)[1] + "--\n" + readings();
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << tries << "; the first:\n" << first_wrong;
}

// Two copies making the same finger stick, by adding it or by changing
// another reading into it: each checks for the duplicate on the file as it
// holds it, so the line is written once and the other copy refuses. The
// second copy stands aside at its hold while the first makes its change.
TEST_F(FingerStickFile, TwoCopiesMakingTheSameReadingWriteItOnce) {
    set_backups(false);
    const std::string typed_110 = "finger stick,2026-10-23 19:40,110,finger stick\r\n";
    const std::string typed_111 = "finger stick,2026-10-23 19:41,111,finger stick\r\n";
    const std::string before = header + typed_110 + typed_111;
    const std::string refused =
        "You already have a finger-stick reading of 130 mg/dL at 7:52 PM on Friday, October "
        "23rd, 2026, so nothing was saved.";
    auto add_130 = [] { return add(at(19, 52), 130); };
    // Returns a closure that changes the reading at time and mg_dl into 130 at 19:52. It captures
    // both by value, since it runs later inside a copy.
    auto change_into_130 = [](MinuteStamp time, int64_t mg_dl) {
        return [=] { return change(time, mg_dl, store::FingerStick{at(19, 52), 130}); };
    };
    struct Case {
        std::string what;
        std::function<Outcome()> first;
        std::function<Outcome()> second;
        std::string after;
    };
    // After a change takes 110 into 130, the second copy's change of 111 or its add is refused,
    // and 111 stays. After an add of 130, the change of 110 is refused, so 110 stays and 130 is
    // appended.
    const std::vector<Case> cases = {
        {"two changes", change_into_130(at(19, 40), 110), change_into_130(at(19, 41), 111),
         header + typed_130 + typed_111},
        {"a change after an add", add_130, change_into_130(at(19, 40), 110), before + typed_130},
        {"an add after a change", change_into_130(at(19, 40), 110), add_130,
         header + typed_130 + typed_111},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_readings(before);
        bool stood_aside = false;
        // Copy 0 runs first and copy 1 waits at its hold. stood_aside is set once copy 1 did wait,
        // which the test requires so the case really exercised the hold.
        auto said = test::said_with_second_standing_aside(
            [&](int copy) {
                Outcome outcome = copy == 0 ? c.first() : c.second();
                return outcome.report ? "Saved. " + *outcome.report : outcome.message;
            },
            stood_aside);
        ASSERT_TRUE(said);
        EXPECT_TRUE(stood_aside);
        EXPECT_EQ((*said)[0], "Saved. ");
        EXPECT_EQ((*said)[1], refused);
        EXPECT_EQ(readings(), c.after);
    }
}
#endif

}  // namespace
}  // namespace tavelin::finger_sticks

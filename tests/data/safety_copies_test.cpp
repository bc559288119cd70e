/*
 * Tests for the safety-copy code. Each run copies the log and readings files as a set named by
 * computer label and time stamp into data/Backups/Safety copies, then prunes older sets.
 * find_missing compares this computer's newest set with the current files. put_back_missing then
 * appends what is missing, and keep_as_not_put_back sets the copies aside under "Not put back"
 * names. The SafetyCopies fixture gives every test a scoped work folder, a clock fixed at
 * 2026-10-23 09:36:00 and COMPUTERNAME set to DESKTOP-1, so copy names are predictable. PutBack
 * adds a set at that stamp holding two entries and three readings the current files lack.
 */
#include "data/safety_copies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "data/backups.h"
#include "data/log_file.h"
#include "foundation/files.h"
#include "foundation/settings.h"
#include "foundation/timeutil.h"
#include "platform/platform.h"
#include "test_support/interrupted_writes.h"
#include "test_support/saved_settings.h"
#include "test_support/scoped_overrides.h"
#include "test_support/scoped_work_folder.h"
#include "test_support/two_copies.h"

namespace tavelin::safety_copies {
namespace {

namespace fs = std::filesystem;

// Relative to the work folder and ending in a slash, so file names can be appended to it directly
// before being passed to write, read or exists.
const std::string copies = "data/Backups/Safety copies/";
// Header line of a readings file, with a CRLF ending; every readings file built in these tests
// starts with it.
const std::string header = "Serial Number,Time,Glucose mg/dL,Kind\r\n";

// Builds a stamp on the fixture's date, 2026-10-23. The optional is dereferenced unchecked, so
// callers pass only valid hours and minutes.
MinuteStamp at(int64_t hour, int64_t minute) {
    return *timeutil::make_stamp(2026, 10, 23, hour, minute);
}

// One reading a minute from 09:00 on October 22nd.
std::string text_line(int minute) {
    // Pads minutes below 10 with a zero, so minute 5 gives "09:05"; the only caller passes 0 to
    // 39, which keeps every time valid.
    return "ABC,2026-10-22 09:" + std::string(minute < 10 ? "0" : "") + std::to_string(minute) +
           ",120,automatic\r\n";
}

// Shared fixture: member order sets up the work folder first, then credentials, clock and
// environment, and the constructor then names the computer.
class SafetyCopies : public ::testing::Test {
protected:
    // Every copy made without a later set_computer call is named "DESKTOP-1 <stamp> ...".
    SafetyCopies() { set_computer("DESKTOP-1"); }

    void set_computer(std::optional<std::string> name) {
        // Dropping the old override before making the new one keeps only one ScopedEnvironment
        // alive at a time.
        environment_.reset();
        if (name) {
            environment_.emplace(std::initializer_list<std::pair<const std::string, std::string>>{
                {"COMPUTERNAME", *name}});
        } else {
            // An environment with no variables at all, so COMPUTERNAME is absent and the label
            // falls back to "This computer".
            environment_.emplace(
                std::initializer_list<std::pair<const std::string, std::string>>{});
        }
    }
    void set_clock(int hour, int minute, int second) {
        // Only the time changes; the date stays 2026-10-23, so names made after this differ from
        // earlier ones only in their HH-MM-SS part.
        clock_.set(platform::LocalTime{2026, 10, 23, hour, minute, second});
    }
    // Loads the current settings, flips only the backups switch and saves. A truthy result from
    // save_settings is an error, hence ASSERT_FALSE.
    static void set_backups(bool on) {
        Settings s = settings::load().settings;
        s.backups = on;
        ASSERT_FALSE(test::save_settings(s));
    }

    void write(const std::string& relative, const std::string& bytes) {
        work_.write(relative, bytes);
    }
    std::string read(const std::string& relative) const { return work_.read(relative); }
    bool exists(const std::string& relative) const { return work_.exists(relative); }

    // The names in the safety-copy folder, sorted.
    std::vector<std::string> names() const {
        // An empty list comes back when the copy folder does not exist yet, as before any run has
        // made it.
        std::vector<std::string> found;
        const fs::path folder = work_.path() / platform::path_from_utf8(copies);
        if (!fs::is_directory(folder)) return found;
        for (const auto& entry : fs::directory_iterator(folder)) {
            found.push_back(platform::path_to_utf8(entry.path().filename()));
        }
        // Sorting makes the comparisons independent of directory order. Byte order puts
        // "DESKTOP-1" before "LAPTOP-7", then "Not put back", then "notes.txt", since capitals
        // sort before lowercase letters.
        std::sort(found.begin(), found.end());
        return found;
    }
    std::vector<std::string> backup_names() const {
        std::vector<std::string> found;
        // Only regular files directly in data/Backups are listed, so the Safety copies subfolder
        // is skipped. The directory iterator throws if data/Backups is missing.
        for (const auto& entry : fs::directory_iterator(work_.path() / "data" / "Backups")) {
            if (entry.is_regular_file())
                found.push_back(platform::path_to_utf8(entry.path().filename()));
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    test::ScopedWorkFolder work_;
    test::ScopedMemoryCredentials credentials_;
    // Starting at 09:36:00 gives the stamp "2026-10-23 09-36-00" that the first run of each test
    // and the PutBack set use.
    test::ScopedClock clock_{platform::LocalTime{2026, 10, 23, 9, 36, 0}};
    // Optional so that set_computer can replace the override or install an empty one.
    std::optional<test::ScopedEnvironment> environment_;
};

// ---- Names -------------------------------------------------------------------

TEST_F(SafetyCopies, ComputerLabelKeepsLettersDigitsHyphensAndUnderscores) {
    struct Row {
        std::optional<std::string> variable;
        std::string label;
    };
    // Spaces, parentheses and dots are dropped. Letters and decimal digits outside ASCII are kept,
    // while ½ and ² are not decimal digits and go. An empty result, input that is not valid UTF-8,
    // or a missing variable all give "This computer".
    const std::vector<Row> rows = {
        {"DESKTOP-1", "DESKTOP-1"},
        {"LAPTOP 7 (home)", "LAPTOP7home"},
        {"büro_PC.ΚΑ-1", "büro_PCΚΑ-1"},
        {"٣ 東京", "٣東京"},
        {"PC½-²", "PC-"},  // numbers that are not decimal digits
        {"½²", "This computer"},
        {"(  )", "This computer"},
        {"", "This computer"},
        {std::string("PC\xff"), "This computer"},  // not valid text
        {std::nullopt, "This computer"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.variable.value_or("(missing)"));
        // Each row replaces the environment, so computer_label sees only that row's value.
        set_computer(row.variable);
        EXPECT_EQ(computer_label(), row.label);
    }
}

TEST_F(SafetyCopies, NamesReadBack) {
    // The valid flag defaults to true; the last check passes false to show that a well-formed name
    // is still refused when its entry is marked otherwise.
    auto entry = [](const std::string& name, bool valid = true) {
        return files::FolderEntry{folder() / platform::path_from_utf8(name), name, valid, true};
    };
    struct Row {
        std::string name;
        std::optional<std::pair<std::string, std::string>> copy;  // computer, stamp
    };
    // Accepted names are "<computer> <YYYY-MM-DD HH-MM-SS> <log.txt|readings.csv>", and the
    // computer part may itself hold a space. Refused: "Not put back" names, a bare "Not" (although
    // "Notebook" passes), unfinished ".new" files, a stamp without seconds, an underscore
    // separator, other file kinds and other layouts.
    const std::vector<Row> rows = {
        {"LAPTOP-7 2026-10-23 09-36-00 log.txt", {{"LAPTOP-7", "2026-10-23 09-36-00"}}},
        {"LAPTOP-7 2026-10-23 09-36-00 readings.csv", {{"LAPTOP-7", "2026-10-23 09-36-00"}}},
        {"This computer 2026-10-23 09-36-00 log.txt", {{"This computer", "2026-10-23 09-36-00"}}},
        {"Notebook 2026-10-23 09-36-00 log.txt", {{"Notebook", "2026-10-23 09-36-00"}}},
        {"Not put back LAPTOP-7 2026-10-23 09-36-00 log.txt", std::nullopt},
        {"Not 2026-10-23 09-36-00 log.txt", std::nullopt},
        {"LAPTOP-7 2026-10-23 09-36-00 log.txt.new", std::nullopt},
        {"LAPTOP-7 2026-10-23 09-36-00 log.txt.4242-7.new", std::nullopt},
        {"LAPTOP-7 2026-10-23 09-36 log.txt", std::nullopt},
        {"LAPTOP-7_2026-10-23 09-36-00 log.txt", std::nullopt},
        {"LAPTOP-7 2026-10-23 09-36-00 food lookups.json", std::nullopt},
        {"readings 2026-10-23 09-36-00.csv", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto copy = parse_copy_name(entry(row.name));
        ASSERT_EQ(copy.has_value(), row.copy.has_value());
        if (!copy) continue;
        EXPECT_EQ(copy->computer, row.copy->first);
        EXPECT_EQ(copy->stamp, row.copy->second);
        // The parsed copy keeps the full path it was given, not just the name.
        EXPECT_EQ(copy->path, folder() / platform::path_from_utf8(row.name));
    }
    EXPECT_FALSE(parse_copy_name(entry("LAPTOP-7 2026-10-23 09-36-00 log.txt", false)));

    using Set = std::pair<std::string, std::string>;
    // The pairs come back as (stamp, computer), the reverse of the copy rows above, in input
    // order. Names without the prefix or with a stamp lacking its time are skipped.
    EXPECT_EQ(parse_not_put_back_names({
                  "Not put back LAPTOP-7 2026-10-23 09-36-00 log.txt",
                  "Not put back This computer 2026-10-22 09-36-00 readings.csv",
                  "LAPTOP-7 2026-10-23 09-36-00 log.txt",
                  "Not put back 2026-10-23 log.txt",
              }),
              (std::vector<Set>{{"2026-10-23 09-36-00", "LAPTOP-7"},
                                {"2026-10-22 09-36-00", "This computer"}}));
}

// ---- Making copies --------------------------------------------------------------

TEST_F(SafetyCopies, EachRunKeepsThisComputersNewSetAndEveryOtherComputersNewest) {
    const std::string log = "9:00 AM 10/22/2026\r\ntoast\r\n";
    const std::string readings = header + "ABC,2026-10-22 09:00,120,automatic\r\n";
    write("data/log.txt", log);
    // Current data files, so each run below has something to copy.
    write("data/readings.csv", readings);
    // A folder copied from a laptop brought two of its sets and a kept set.
    write(copies + "LAPTOP-7 2026-10-20 08-00-00 log.txt", "laptop old");
    write(copies + "LAPTOP-7 2026-10-21 08-00-00 log.txt", "laptop newest");
    write(copies + "LAPTOP-7 2026-10-21 08-00-00 readings.csv", "laptop newest");
    write(copies + "Not put back DESKTOP-1 2026-10-01 08-00-00 log.txt", "kept");
    // A name that is not a copy must survive every pruning pass.
    write(copies + "notes.txt", "not a copy");

    // The first run at 09:36:00 copies both data files byte for byte; a falsy result means no
    // error.
    ASSERT_FALSE(make_safety_copies());
    EXPECT_EQ(read(copies + "DESKTOP-1 2026-10-23 09-36-00 log.txt"), log);
    EXPECT_EQ(read(copies + "DESKTOP-1 2026-10-23 09-36-00 readings.csv"), readings);

    set_clock(10, 0, 5);
    // At 10:00:05 this computer's 09:36:00 set goes, and the laptop's older 10-20 copy goes. Its
    // newest 10-21 set stays with both files, as do the kept set and notes.txt.
    ASSERT_FALSE(make_safety_copies());
    EXPECT_EQ(names(), (std::vector<std::string>{
                           "DESKTOP-1 2026-10-23 10-00-05 log.txt",
                           "DESKTOP-1 2026-10-23 10-00-05 readings.csv",
                           "LAPTOP-7 2026-10-21 08-00-00 log.txt",
                           "LAPTOP-7 2026-10-21 08-00-00 readings.csv",
                           "Not put back DESKTOP-1 2026-10-01 08-00-00 log.txt",
                           "notes.txt",
                       }));

    // Without COMPUTERNAME the sets are "This computer"'s, pruned the same way.
    set_computer(std::nullopt);
    // The clock is still 10:00:05, so this run makes "This computer 2026-10-23 10-00-05". The run
    // at 10:00:06 then replaces it, while the DESKTOP-1 10-00-05 set is now another computer's
    // newest and stays.
    ASSERT_FALSE(make_safety_copies());
    set_clock(10, 0, 6);
    ASSERT_FALSE(make_safety_copies());
    EXPECT_TRUE(exists(copies + "This computer 2026-10-23 10-00-06 log.txt"));
    EXPECT_FALSE(exists(copies + "This computer 2026-10-23 10-00-05 log.txt"));
    EXPECT_TRUE(exists(copies + "DESKTOP-1 2026-10-23 10-00-05 readings.csv"));
}

// A copy a crash cut short an hour ago or more is cleared by the next run;
// a live writer's, and names no copy has, stay.
TEST_F(SafetyCopies, ACopyCutShortIsClearedOnceAnHourOld) {
    write("data/log.txt", "9:00 AM 10/22/2026\r\ntoast\r\n");
    struct Case {
        std::string name;
        bool old;
        bool removed;
    };
    // A numbered ".new" leftover under a copy name is removed only when old. A fresh one may still
    // be written and stays. One whose base name is no copy stays even when old.
    const Case cases[] = {
        {"LAPTOP-7 2026-10-20 08-00-00 log.txt.4242-7.new", true, true},
        {"DESKTOP-1 2026-10-22 08-00-00 readings.csv.4242-8.new", false, false},
        {"notes.123-4.new", true, false},
    };
    // The file clock is used because last_write_time takes that time type; two hours clears the
    // one-hour mark by a margin.
    const auto two_hours_ago = fs::file_time_type::clock::now() - std::chrono::hours(2);
    for (const Case& c : cases) {
        write(copies + c.name, "left");
        // Only the cases marked old are backdated; the rest keep the time they were just written.
        if (c.old) {
            fs::last_write_time(work_.path() / platform::path_from_utf8(copies + c.name),
                                two_hours_ago);
        }
    }
    // data/log.txt exists, so this run also makes a new set while clearing leftovers.
    ASSERT_FALSE(make_safety_copies());
    for (const Case& c : cases) EXPECT_EQ(exists(copies + c.name), !c.removed) << c.name;
}

// A damaged data file is copied, but its newest good copy stays: it may be all
// that is left of what the file held. Every other copy goes as usual, so runs
// while the file stays damaged do not pile copies up.
TEST_F(SafetyCopies, ADamagedDataFileKeepsItsNewestGoodCopy) {
    std::string readings = header;
    for (int minute = 0; minute < 40; ++minute) {
        // Forty good lines at 09:00 to 09:39; the copy at 10-22 keeps all of them.
        readings += text_line(minute);
    }
    const std::string log = "9:00 AM 10/22/2026\r\ntoast\r\n";
    // This computer has an older readings copy and a full good set at 10-22; the laptop has an
    // older set and a newest one.
    write(copies + "DESKTOP-1 2026-10-21 08-00-00 readings.csv", "older");
    write(copies + "DESKTOP-1 2026-10-22 08-00-00 readings.csv", readings);
    write(copies + "DESKTOP-1 2026-10-22 08-00-00 log.txt", log);
    write(copies + "LAPTOP-7 2026-10-20 08-00-00 readings.csv", "laptop old");
    write(copies + "LAPTOP-7 2026-10-21 08-00-00 readings.csv", "laptop newest");
    // Cut in half, with one byte that is not UTF-8.
    std::string damaged = readings.substr(0, readings.size() / 2);
    damaged[damaged.size() / 2] = '\xFF';
    // With readings.csv damaged, the copy of it made next must hold these same damaged bytes.
    write("data/readings.csv", damaged);
    write("data/log.txt", log);

    // Start-up: compare, then make the new set.
    EXPECT_FALSE(find_missing());
    // The 10-22 readings copy stays as the newest good copy of the damaged file. The 10-22 log
    // copy goes, since the log still reads, and so do the older DESKTOP-1 readings and the older
    // laptop copy.
    ASSERT_FALSE(make_safety_copies());
    EXPECT_EQ(read(copies + "DESKTOP-1 2026-10-22 08-00-00 readings.csv"), readings);
    EXPECT_EQ(read(copies + "DESKTOP-1 2026-10-23 09-36-00 readings.csv"), damaged);
    const std::vector<std::string> after_first_run = {
        "DESKTOP-1 2026-10-22 08-00-00 readings.csv",
        "DESKTOP-1 2026-10-23 09-36-00 log.txt",
        "DESKTOP-1 2026-10-23 09-36-00 readings.csv",
        "LAPTOP-7 2026-10-21 08-00-00 readings.csv",
    };
    EXPECT_EQ(names(), after_first_run);

    // More runs with the file still damaged: the damaged copies before the
    // newest one go, the good one stays.
    for (int second = 1; second <= 8; ++second) {
        // Eight runs at 09:40:01 to 09:40:08; each later run removes the damaged set made by the
        // one before, leaving only 09:40:08 from this loop.
        set_clock(9, 40, second);
        ASSERT_FALSE(make_safety_copies());
    }
    EXPECT_EQ(names(), (std::vector<std::string>{
                           "DESKTOP-1 2026-10-22 08-00-00 readings.csv",
                           "DESKTOP-1 2026-10-23 09-40-08 log.txt",
                           "DESKTOP-1 2026-10-23 09-40-08 readings.csv",
                           "LAPTOP-7 2026-10-21 08-00-00 readings.csv",
                       }));
    EXPECT_EQ(read(copies + "DESKTOP-1 2026-10-22 08-00-00 readings.csv"), readings);

    // A food log saved as UTF-16 is refused whole by every reader.
    write("data/log.txt", std::string("\xFF\xFE\x39\x00", 4));
    // Now the log is damaged too, so its newest good copy, the 09:40:08 log, stays. The damaged
    // 09:40:08 readings copy goes, as do the 10:00:00 and 10:00:01 sets.
    for (int second = 0; second <= 2; ++second) {
        set_clock(10, 0, second);
        ASSERT_FALSE(make_safety_copies());
    }
    EXPECT_EQ(names(), (std::vector<std::string>{
                           "DESKTOP-1 2026-10-22 08-00-00 readings.csv",
                           "DESKTOP-1 2026-10-23 09-40-08 log.txt",
                           "DESKTOP-1 2026-10-23 10-00-02 log.txt",
                           "DESKTOP-1 2026-10-23 10-00-02 readings.csv",
                           "LAPTOP-7 2026-10-21 08-00-00 readings.csv",
                       }));
    // The log copy kept through the damage still holds the good bytes.
    EXPECT_EQ(read(copies + "DESKTOP-1 2026-10-23 09-40-08 log.txt"), log);

    // Once the files read again, only the newest set stays.
    write("data/readings.csv", readings);
    // With both files readable again, no good copy needs keeping, so the next run leaves only its
    // own set and the laptop's newest.
    write("data/log.txt", log);
    set_clock(10, 1, 0);
    ASSERT_FALSE(make_safety_copies());
    EXPECT_EQ(names(), (std::vector<std::string>{
                           "DESKTOP-1 2026-10-23 10-01-00 log.txt",
                           "DESKTOP-1 2026-10-23 10-01-00 readings.csv",
                           "LAPTOP-7 2026-10-21 08-00-00 readings.csv",
                       }));
}

// With neither data file present, no set is made, yet this computer's old set is still pruned; the
// other computer's newest stays.
TEST_F(SafetyCopies, NoDataFilesMeansNoCopyAndThisComputersOldSetsGo) {
    write(copies + "DESKTOP-1 2026-10-20 08-00-00 log.txt", "old");
    write(copies + "LAPTOP-7 2026-10-20 08-00-00 log.txt", "laptop");
    ASSERT_FALSE(make_safety_copies());
    EXPECT_EQ(names(), std::vector<std::string>{"LAPTOP-7 2026-10-20 08-00-00 log.txt"});
}

TEST_F(SafetyCopies, FailuresToCopyDeleteNothing) {
    write(copies + "DESKTOP-1 2026-10-20 08-00-00 log.txt", "old");
    // A directory at the log path exists but cannot be read as a file, so copying it fails.
    fs::create_directories(work_.path() / "data" / "log.txt");  // there, but not readable as a file
    // The error is an optional message. The old copy must survive, so a failed run prunes nothing.
    auto error = make_safety_copies();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->starts_with("A safety copy could not be made (")) << *error;
    EXPECT_TRUE(exists(copies + "DESKTOP-1 2026-10-20 08-00-00 log.txt"));

    test::ScopedWorkFolder other;
    // A second scoped work folder with a plain file where data/Backups should be, so the run that
    // follows cannot create the copy folder and says so.
    other.write("data/Backups", "a file where the folder should be");
    error = make_safety_copies();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->starts_with("The safety copy folder could not be created (")) << *error;
}

// ---- Finding what is missing and the question -------------------------------------

const std::string entry_a = "8:00 AM 10/22/2026\r\noatmeal\r\nwith   milk";
// Has the same first line as entry_a but differs in where spaces and line breaks fall;
// EntriesAreFoundByKeyAndOfferedOnce expects the two to count as one entry.
const std::string entry_a_retyped = "8:00 AM 10/22/2026\r\noatmeal with\r\nmilk";
const std::string entry_b = "12:30 PM 10/22/2026\r\nsandwich";
const std::string entry_c = "7:00 PM 10/22/2026\r\nsoup";

TEST_F(SafetyCopies, NothingToFindWithoutThisComputersCopies) {
    // Another computer's copy alone gives nothing to find. So does this computer's copy once it
    // matches the current log.
    write(copies + "LAPTOP-7 2026-10-22 08-00-00 log.txt", entry_a + "\r\n");
    EXPECT_FALSE(find_missing());
    write(copies + "DESKTOP-1 2026-10-22 08-00-00 log.txt", entry_a + "\r\n");
    write("data/log.txt", entry_a + "\r\n");
    EXPECT_FALSE(find_missing());
}

TEST_F(SafetyCopies, EntriesAreFoundByKeyAndOfferedOnce) {
    // The newest DESKTOP-1 set holds a, then b twice.
    write(copies + "DESKTOP-1 2026-10-23 09-36-00 log.txt",
          entry_a + "\r\n\r\n" + entry_b + "\r\n\r\n" + entry_b + "\r\n");
    write(copies + "DESKTOP-1 2026-10-22 09-00-00 log.txt", entry_c + "\r\n");  // older set
    write(copies + "LAPTOP-7 2026-10-23 10-00-00 log.txt", entry_c + "\r\n");   // another computer
    // The current log has only the retyped a, ending in a bare LF.
    write("data/log.txt", entry_a_retyped + "\n");

    // Only b is offered, and once: a matches by key, the duplicate b collapses, and c sits only in
    // an older set and another computer's, which are not consulted.
    auto missing = find_missing();
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->stamp, "2026-10-23 09-36-00");
    EXPECT_EQ(missing->entries, std::vector<std::string>{entry_b});
    EXPECT_TRUE(missing->readings.empty());
    // The stamp is shown as a date with an ordinal and a 12-hour time, and one entry takes the
    // singular wording.
    EXPECT_EQ(put_back_question(*missing),
              "When you last used the program on this computer, on October 23rd, 2026 at 9:36 AM, "
              "your food log had 1 entry that isn't in it now. This can happen when another copy "
              "of the program's folder, such as one from a laptop, is copied over this one.\n\n"
              "Would you like to put it back? Yes adds it back, without removing or changing "
              "anything that is there now. If you removed or changed it yourself on purpose, "
              "choose No.");
}

TEST_F(SafetyCopies, ReadingsAreFoundByAllFourParts) {
    // Each reading's serial, time, value and kind are compared.
    write(copies + "DESKTOP-1 2026-10-23 09-36-00 readings.csv",
          header +
              "ABC,2026-10-22 09:00,120,automatic\r\n"
              "ABC,2026-10-22 09:15,121,automatic\r\n"
              "finger stick,2026-10-22 09:20,130,finger stick\r\n");
    // The 09:15 reading differs only in its kind, scan instead of automatic, so the copy's 09:15
    // reading still counts as missing; the finger-stick reading is missing outright.
    write("data/readings.csv", header +
                                   "ABC,2026-10-22 09:00,120,automatic\r\n"
                                   "ABC,2026-10-22 09:15,121,scan\r\n");
    auto missing = find_missing();
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->entries.empty());
    // MinuteStamp counts minutes, so nine + 15 is 09:15 on October 22nd.
    const MinuteStamp nine = *timeutil::make_stamp(2026, 10, 22, 9, 0);
    EXPECT_EQ(missing->readings,
              (ReadingSet{{"ABC", nine + 15, 121, ReadingKind::automatic},
                          {"finger stick", nine + 20, 130, ReadingKind::finger_stick}}));

    // A readings file that cannot be read hides nothing and offers nothing.
    write("data/readings.csv", "\xff\xfe");
    // With the current readings unreadable, nothing is offered at all, even though the copy holds
    // readings.
    EXPECT_FALSE(find_missing());
}

TEST_F(SafetyCopies, QuestionForEntriesAndReadingsTogether) {
    MissingSinceLastUse missing{"2026-10-23 09-36-00",
                                {entry_b, entry_c},
                                {{"A", at(1, 0), 100, ReadingKind::automatic},
                                 {"A", at(1, 5), 101, ReadingKind::automatic},
                                 {"A", at(1, 10), 102, ReadingKind::automatic}}};
    // Two or more of each take plural wording, and the entry and reading parts are joined by ",
    // and". Singular and plural also switch the pronoun between it and them.
    EXPECT_EQ(put_back_question(missing),
              "When you last used the program on this computer, on October 23rd, 2026 at 9:36 AM, "
              "your food log had 2 entries that aren't in it now, and your saved readings had 3 "
              "readings that aren't in them now. This can happen when another copy of the "
              "program's folder, such as one from a laptop, is copied over this one.\n\n"
              "Would you like to put them back? Yes adds them back, without removing or changing "
              "anything that is there now. If you removed or changed them yourself on purpose, "
              "choose No.");

    // A stamp without a time does not parse, so the "on <date> at <time>" part is left out; only
    // readings gives the readings-only sentence.
    missing = MissingSinceLastUse{"2026-10-23", {}, {{"A", at(1, 0), 100, ReadingKind::scan}}};
    EXPECT_TRUE(put_back_question(missing).starts_with(
        "When you last used the program on this computer, your saved readings had 1 reading "
        "that isn't in them now."));
    // Month 13 also fails to parse and drops the date part.
    missing.stamp = "2026-13-23 09-36-00";  // does not parse
    EXPECT_TRUE(put_back_question(missing).starts_with(
        "When you last used the program on this computer, your"));
}

// ---- Putting back ----------------------------------------------------------------

class PutBack : public SafetyCopies {
protected:
    // Equals the fixture's starting clock, so it names the set that SetUp writes.
    const std::string stamp = "2026-10-23 09-36-00";
    const std::string copy_log = copies + "DESKTOP-1 2026-10-23 09-36-00 log.txt";
    const std::string copy_readings = copies + "DESKTOP-1 2026-10-23 09-36-00 readings.csv";
    const std::string kept_log = copies + "Not put back DESKTOP-1 2026-10-23 09-36-00 log.txt";
    const std::string kept_readings =
        copies + "Not put back DESKTOP-1 2026-10-23 09-36-00 readings.csv";
    const std::string readings_before = header + "ABC,2026-10-22 09:00,120,automatic\r\n";
    const std::string log_before = "9:00 AM 10/22/2026\r\ntoast";  // no final line end

    // The clock moves to 09:40:01 so backups made during a put-back are named apart from the set,
    // e.g. "log 2026-10-23 09-40-01.txt". The copy log holds b and c, and the copy readings add
    // three readings after 09:00.
    void SetUp() override {
        set_clock(9, 40, 1);
        write(copy_log, entry_b + "\r\n\r\n" + entry_c + "\r\n");
        write(copy_readings, readings_before +
                                 "ABC,2026-10-22 09:05,121,automatic\r\n"
                                 "ABC,2026-10-22 09:10,122,automatic\r\n"
                                 "ABC,2026-10-22 09:15,123,automatic\r\n");
        write("data/log.txt", log_before);
        write("data/readings.csv", readings_before);
    }

    // On no result, records a failure and returns an empty value so the test can go on.
    MissingSinceLastUse found() {
        auto missing = find_missing();
        EXPECT_TRUE(missing);
        return missing.value_or(MissingSinceLastUse{});
    }

    // The three readings the copy has beyond readings_before, in the exact bytes a put-back
    // appends.
    const std::string added_readings =
        "ABC,2026-10-22 09:05,121,automatic\r\n"
        "ABC,2026-10-22 09:10,122,automatic\r\n"
        "ABC,2026-10-22 09:15,123,automatic\r\n";
    // The closing text of every report that sets a set aside. The doubled backslashes in the
    // literal become single ones in the message.
    const std::string kept_text =
        "the food log and readings as they were then are kept in the data\\Backups\\Safety "
        "copies folder, in files whose names start with \"Not put back\". Only the last 5 of "
        "these are kept.";
};

TEST_F(PutBack, AppendsTheMissingEntriesAndReadings) {
    // Backups off, so the report has no backup lines.
    set_backups(false);
    Settings s = settings::load().settings;
    // Counts the one entry already in log_before as seen; after two are put back it must read 3.
    s.log_entries_seen = 1;
    ASSERT_FALSE(test::save_settings(s));

    EXPECT_EQ(put_back_missing(found()),
              "Put back 2 entries at the end of your food log.\n"
              "Put back 3 readings in your saved readings.\n"
              "Nothing that was already there was changed.\n");
    // log_before ends without a line end, so a blank line ("\r\n\r\n") goes before b; entries are
    // separated by a blank line and the last ends in CRLF.
    EXPECT_EQ(read("data/log.txt"),
              log_before + "\r\n\r\n" + entry_b + "\r\n\r\n" + entry_c + "\r\n");
    EXPECT_EQ(read("data/readings.csv"), readings_before + added_readings);
    EXPECT_EQ(settings::load().settings.log_entries_seen, 3u);
    // After the put-back nothing is missing any more.
    EXPECT_FALSE(find_missing());
    EXPECT_TRUE(exists(copy_log));  // a good put-back leaves the set to the next run
}

// Another copy kept the settings through the whole wait: the entries put
// back still count as seen, so the next start offers none.
TEST_F(PutBack, EntriesPutBackWhileAnotherCopyHoldsTheSettingsCountAsSeen) {
    set_backups(false);
    // change_one writes the count and a month-day date order in one change.
    ASSERT_FALSE(settings::change_one([](Settings& s) {
        s.log_entries_seen = 1;
        s.log_date_order = LogDateOrder::month_day;
    }));
    {
        // While another holder keeps the settings, the put-back still appends and reports success.
        test::ScopedHeldElsewhere other;
        ASSERT_TRUE(other.taken());
        EXPECT_EQ(put_back_missing(MissingSinceLastUse{stamp, {entry_b}, {}}),
                  "Put back 1 entry at the end of your food log.\n"
                  "Nothing that was already there was changed.\n");
        EXPECT_TRUE(other.let_go());
    }
    // After the hold is let go the count is 1 + 1 = 2, and entries_added_outside is false, so the
    // next start offers nothing.
    EXPECT_EQ(settings::load().settings.log_entries_seen, 2u);
    EXPECT_FALSE(log::entries_added_outside());
}

TEST_F(PutBack, SeparatorFollowsHowTheLogEnds) {
    set_backups(false);
    struct Row {
        std::optional<std::string> log;
        std::string separator;
    };
    // A missing or empty log needs no separator. A log ending in one line end, LF or CRLF, gets
    // one CRLF so a blank line results. A log already ending in a blank line gets none.
    const std::vector<Row> rows = {
        {std::nullopt, ""}, {"", ""},      {"\n", "\r\n"},
        {"x\r\n", "\r\n"},  {"x\n\n", ""}, {"x\r\n\r\n", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.log ? "\"" + *row.log + "\"" : "no log");
        // Removing first gives the "no log" row an absent file; fs::remove just returns false when
        // there is none.
        fs::remove(work_.path() / "data" / "log.txt");
        if (row.log) write("data/log.txt", *row.log);
        MissingSinceLastUse missing{stamp, {entry_b}, {}};
        EXPECT_EQ(put_back_missing(missing),
                  "Put back 1 entry at the end of your food log.\n"
                  "Nothing that was already there was changed.\n");
        // Old bytes, the separator, then the entry with its closing CRLF.
        EXPECT_EQ(read("data/log.txt"), row.log.value_or("") + row.separator + entry_b + "\r\n");
    }
}

#ifndef _WIN32
// Another copy saves an entry while this one puts entries back: the
// put-back decides its blank line and the entries seen from the log as it
// holds it, so the two additions keep one blank line between them and both
// count as seen. The saving copy stops after its append, as it saves its
// count of entries seen, and only then does the put-back start: the hold
// the save keeps past its append is what keeps the put-back waiting.
TEST_F(PutBack, AnEntrySavedMeanwhileKeepsItsBlankLineAndCount) {
    // The log holds one entry, counted as seen; dates are read month first.
    Settings s = settings::load().settings;
    s.backups = false;
    s.log_date_order = LogDateOrder::month_day;
    s.log_entries_seen = 1;
    ASSERT_FALSE(test::save_settings(s));
    const std::string saved = "9:40 AM 10/23/2026\r\neggs\r\n";
    // The first predicate picks where the saving copy stops: a non-append write to a file whose
    // name starts with "settings". The second runs put-back as copy 1 and the save of "eggs" at
    // 9:40 on October 23rd otherwise.
    auto said = test::said_after_a_stop(
        [](const fs::path& path, platform::WriteMode mode) {
            return mode != platform::WriteMode::append &&
                   path.filename().string().starts_with("settings");
        },
        [&](int copy) -> std::string {
            if (copy == 1) return put_back_missing(MissingSinceLastUse{stamp, {entry_b}, {}});
            log::SaveResult result =
                log::save_entry(timeutil::days_from_civil(2026, 10, 23), 9, 40, "eggs");
            // A save reports "Saved. " plus its report, or its message when it has no report.
            return result.report ? "Saved. " + *result.report : result.message;
        });
    ASSERT_TRUE(said);
    EXPECT_TRUE(said->stopped);
    // said is indexed by copy number, as the two expectations show; the save's report is empty.
    EXPECT_EQ(said->said[0], "Saved. ");
    EXPECT_EQ(said->said[1],
              "Put back 1 entry at the end of your food log.\n"
              "Nothing that was already there was changed.\n");
    // The saved entry ends in CRLF, so the put-back adds one CRLF, giving one blank line before b;
    // the count is 1 + eggs + b = 3.
    EXPECT_EQ(read("data/log.txt"), log_before + "\r\n\r\n" + saved + "\r\n" + entry_b + "\r\n");
    EXPECT_EQ(settings::load().settings.log_entries_seen, 3u);
}
#endif

TEST_F(PutBack, BacksUpEachDataFileFirst) {
    // Backups stay on here. Each data file is backed up with the clock at 09:40:01, and the backup
    // paths are listed after the summary.
    std::string report = put_back_missing(found());
    const std::string log_backup =
        platform::path_to_utf8(backups::folder() / "log 2026-10-23 09-40-01.txt");
    const std::string data_backup =
        platform::path_to_utf8(backups::folder() / "readings 2026-10-23 09-40-01.csv");
    EXPECT_EQ(report,
              "Put back 2 entries at the end of your food log.\n"
              "Put back 3 readings in your saved readings.\n"
              "Nothing that was already there was changed.\n"
              "Backed up your food log to " +
                  log_backup +
                  " first.\n"
                  "Backed up your data to " +
                  data_backup + " first.\n");
    // The backups hold the bytes from before the append.
    EXPECT_EQ(read("data/Backups/log 2026-10-23 09-40-01.txt"), log_before);
    EXPECT_EQ(read("data/Backups/readings 2026-10-23 09-40-01.csv"), readings_before);
}

TEST_F(PutBack, AUtf16LogIsLeftAloneAndTheSetIsKept) {
    // A log that starts with these bytes is treated as UTF-16, as the report below expects.
    const std::string utf16 = std::string("\xff\xfe", 2) + std::string("9\0:\0", 4);
    write("data/log.txt", utf16);
    // The entries are still offered although the current log cannot be read as text.
    MissingSinceLastUse missing = found();
    ASSERT_EQ(missing.entries.size(), 2u);
    // The log part is skipped while the readings part goes ahead, and the set is kept because part
    // of it was not put back.
    std::string report = put_back_missing(missing);
    EXPECT_TRUE(report.starts_with(
        "Your food log is saved in a format (UTF-16) that I cannot safely add to, so its entries "
        "were not put back. In Notepad, use Save As and choose UTF-8, then open the program "
        "again.\n"
        "Put back 3 readings in your saved readings.\n"
        "Nothing that was already there was changed.\n"
        "So that nothing is lost, " +
        kept_text + "\n"))
        << report;
    EXPECT_EQ(read("data/log.txt"), utf16);
    EXPECT_EQ(read("data/readings.csv"), readings_before + added_readings);
    // Only the readings were backed up, since the log was never appended to.
    EXPECT_EQ(backup_names(),
              std::vector<std::string>{"readings 2026-10-23 09-40-01.csv"});  // no log backup

    // The set outlives the new set made right after the question.
    ASSERT_FALSE(make_safety_copies());
    EXPECT_EQ(read(kept_log), entry_b + "\r\n\r\n" + entry_c + "\r\n");
    EXPECT_TRUE(exists(kept_readings));
    EXPECT_FALSE(exists(copy_log));
}

TEST_F(PutBack, ALogThatCannotBeReadIsNotAppendedTo) {
    set_backups(false);
    fs::remove(work_.path() / "data" / "log.txt");
    // A directory at the log path, so reading it fails and nothing is appended.
    fs::create_directories(work_.path() / "data" / "log.txt");
    std::string report = put_back_missing(MissingSinceLastUse{stamp, {entry_b}, {}});
    // The reason follows the opening parenthesis, then the usual closing lines.
    EXPECT_TRUE(report.starts_with("Your food log could not be read (")) << report;
    EXPECT_NE(report.find("), so its entries were not put back.\n"
                          "Nothing that was already there was changed.\n"
                          "So that nothing is lost, "),
              std::string::npos)
        << report;
    // The directory is left in place and the set is kept.
    EXPECT_TRUE(fs::is_directory(work_.path() / "data" / "log.txt"));
    EXPECT_TRUE(exists(kept_log));
}

TEST_F(PutBack, AFailedBackupOrAppendKeepsTheSet) {
    // One entry and one reading, so each data file has its own part.
    MissingSinceLastUse missing{stamp, {entry_b}, {{"A", at(1, 0), 100, ReadingKind::scan}}};
    std::string report;
    {
        // The backup of the readings cannot be written.
        test::ScopedFailingWrites failing(
            [](const fs::path& path, platform::WriteMode) {
                // Fails only writes into a folder named Backups whose file name starts with
                // "readings", so the log backup still succeeds.
                return path.parent_path().filename() == "Backups" &&
                       path.filename().string().starts_with("readings");
            },
            test::disk_full);
        // The failing writes end with this block, so later reads and checks are unaffected.
        report = put_back_missing(missing);
    }
    // The log part, whose backup and append came first, was put back; the readings part was
    // refused once its backup failed.
    EXPECT_TRUE(
        report.starts_with("Put back 1 entry at the end of your food log.\n"
                           "The backup could not be made ("))
        << report;
    EXPECT_NE(report.find("). To keep your data safe, nothing was put back.\n"
                          "Nothing that was already there was changed.\n"
                          "So that nothing is lost, " +
                          kept_text +
                          "\n"
                          "Backed up your food log to "),
              std::string::npos)
        << report;
    // The log gained b; the readings are unchanged.
    EXPECT_EQ(read("data/log.txt"), log_before + "\r\n\r\n" + entry_b + "\r\n");
    EXPECT_EQ(read("data/readings.csv"), readings_before);
    // Both kept files exist, so the whole set is kept although its log part was put back.
    EXPECT_TRUE(exists(kept_log));
    EXPECT_TRUE(exists(kept_readings));

    // With backups off: a readings file that cannot be read, and an append that fails.
    set_backups(false);
    struct Case {
        std::string what;
        bool folder;
        std::string starts;
    };
    // A folder at the readings path fails on opening; a full disk fails only when adding.
    const std::vector<Case> cases = {
        {"a folder", true, "Your data file could not be opened ("},
        {"a full disk", false, "Your data file could not be opened for adding ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all, because the previous case may have left a folder there.
        fs::remove_all(work_.path() / "data" / "readings.csv");
        if (c.folder) fs::create_directories(work_.path() / "data" / "readings.csv");
        // A fresh set at 09-50-00 each time, which must end up kept under "Not put back".
        write(copies + "DESKTOP-1 2026-10-23 09-50-00 readings.csv", "x");
        {
            test::ScopedFailingWrites failing(
                [](const fs::path& path, platform::WriteMode mode) {
                    // Only appends to readings.csv fail, so opening for reading still works in the
                    // full-disk case.
                    return mode == platform::WriteMode::append && path.filename() == "readings.csv";
                },
                test::disk_full);
            report =
                put_back_missing(MissingSinceLastUse{"2026-10-23 09-50-00", {}, missing.readings});
        }
        EXPECT_TRUE(report.starts_with(c.starts)) << report;
        EXPECT_TRUE(exists(copies + "Not put back DESKTOP-1 2026-10-23 09-50-00 readings.csv"));
    }
}

// A put-back that waited the whole wait for a file another copy kept held
// says so, and changes nothing; the set is kept aside.
TEST_F(PutBack, AFileHeldElsewhereForTheWholeWaitSaysSoAndIsLeftAlone) {
    // Found before the holds are taken, so the lookup itself is not blocked.
    const MissingSinceLastUse missing = found();
    platform::HeldFile log_held;
    platform::HeldFile readings_held;
    // Holds the files returned by append_record_path for the log and the readings, so the put-back
    // finds both held for its whole wait.
    ASSERT_FALSE(platform::hold_file(files::append_record_path(log::log_path()), true, log_held));
    ASSERT_FALSE(platform::hold_file(files::append_record_path(store::readings_path()), true,
                                     readings_held));
    const std::string report = [&] {
        test::ScopedCountedPauses counted;
        return put_back_missing(missing);
    }();
    // The message each held data file adds, naming its full path.
    auto in_use = [](const fs::path& file) {
        return platform::path_to_utf8(file) +
               " is in use by another copy of Tavelin, so nothing in it was changed. Please try "
               "again in a moment.\n";
    };
    // Both files are reported in use, nothing is put back, and the set is kept.
    EXPECT_EQ(report, in_use(log::log_path()) + in_use(store::readings_path()) +
                          "Nothing that was already there was changed.\nSo that nothing is lost, " +
                          kept_text + "\n");
    EXPECT_EQ(read("data/log.txt"), log_before);
    EXPECT_EQ(read("data/readings.csv"), readings_before);
    EXPECT_TRUE(exists(kept_log));
}

#ifndef _WIN32
// Two copies that found the same entries and readings missing both answer
// Yes: each decides what is still missing from the file as it holds it, so
// each entry and reading is put back once, and only the copy that put a
// part back says so.
TEST_F(PutBack, TwoCopiesPuttingBackAtOnceAddEachOnce) {
    set_backups(false);
    Settings s = settings::load().settings;
    s.log_entries_seen = 1;
    ASSERT_FALSE(test::save_settings(s));
    // Both copies work from the same result, found before either starts.
    const MissingSinceLastUse missing = found();
    // one_each checks that one copy said the first text and the other said the second.
    auto said = test::said_by_two_copies_at_once([&](int) { return put_back_missing(missing); });
    ASSERT_TRUE(said);
    EXPECT_TRUE(test::one_each(
        *said, "Put back 2 entries at the end of your food log.\n",
        "Your food log already has the missing entries again, so nothing was added to it.\n"))
        << (*said)[0] << "--\n"
        << (*said)[1];
    EXPECT_TRUE(test::one_each(*said, "Put back 3 readings in your saved readings.\n",
                               "Your saved readings already have the missing readings again, so "
                               "nothing was added to them.\n"))
        << (*said)[0] << "--\n"
        << (*said)[1];
    // Each entry and reading appears once, and the count is 1 + 2 = 3.
    EXPECT_EQ(read("data/log.txt"),
              log_before + "\r\n\r\n" + entry_b + "\r\n\r\n" + entry_c + "\r\n");
    EXPECT_EQ(read("data/readings.csv"), readings_before + added_readings);
    EXPECT_EQ(settings::load().settings.log_entries_seen, 3u);
    EXPECT_FALSE(find_missing());
}
#endif

// ---- Keeping a set aside ----------------------------------------------------------

TEST_F(PutBack, NoKeepsTheSetAsideAndItIsNotOfferedAgain) {
    // Read before the set is kept aside, to compare with the kept file.
    const std::string log_copy_bytes = read(copy_log);
    EXPECT_EQ(
        keep_as_not_put_back(found()),
        "Nothing was put back, and nothing was changed. In case you need them later, " + kept_text);
    EXPECT_EQ(read(kept_log), log_copy_bytes);
    EXPECT_TRUE(exists(kept_readings));
    // This computer's set now carries the prefix, so nothing is offered, and the data files are
    // untouched.
    EXPECT_FALSE(find_missing());
    EXPECT_EQ(read("data/log.txt"), log_before);
    EXPECT_EQ(read("data/readings.csv"), readings_before);

    // Asked again with the copies gone, there is nothing to keep.
    EXPECT_EQ(keep_as_not_put_back(MissingSinceLastUse{stamp, {}, {}}),
              "Nothing was put back, and nothing was changed.");
}

// Sets are counted by stamp and computer, not by file. The six sets here plus the new 10-23 one
// make seven, so two go: the two-file LAPTOP-7 10-01 set and DESKTOP-1 at 10-02. At the shared
// 10-02 stamp LAPTOP-7 sorts after DESKTOP-1 and stays.
TEST_F(PutBack, OnlyTheNewestFiveKeptSetsRemain) {
    // Six sets already kept; two share a stamp and are ordered by computer.
    const std::vector<std::string> earlier = {
        "Not put back LAPTOP-7 2026-10-01 08-00-00 log.txt",
        "Not put back LAPTOP-7 2026-10-01 08-00-00 readings.csv",
        "Not put back DESKTOP-1 2026-10-02 08-00-00 log.txt",
        "Not put back LAPTOP-7 2026-10-02 08-00-00 log.txt",
        "Not put back DESKTOP-1 2026-10-03 08-00-00 log.txt",
        "Not put back DESKTOP-1 2026-10-04 08-00-00 log.txt",
        "Not put back DESKTOP-1 2026-10-05 08-00-00 readings.csv",
    };
    for (const auto& name : earlier) write(copies + name, "kept");
    // The report is not checked here, only the files left afterwards.
    keep_as_not_put_back(found());
    EXPECT_EQ(names(), (std::vector<std::string>{
                           "Not put back DESKTOP-1 2026-10-03 08-00-00 log.txt",
                           "Not put back DESKTOP-1 2026-10-04 08-00-00 log.txt",
                           "Not put back DESKTOP-1 2026-10-05 08-00-00 readings.csv",
                           "Not put back DESKTOP-1 2026-10-23 09-36-00 log.txt",
                           "Not put back DESKTOP-1 2026-10-23 09-36-00 readings.csv",
                           "Not put back LAPTOP-7 2026-10-02 08-00-00 log.txt",
                       }));
}

// Five kept sets from the 24th to the 28th plus the new 10-23 set make six. The new set has the
// oldest stamp, yet it stays, and the 10-24 set goes instead.
TEST_F(PutBack, TheSetJustKeptSurvivesWhenItsStampIsTheOldest) {
    // The clock was set back: the set being kept carries the oldest stamp.
    for (int day = 24; day <= 28; ++day) {
        write(
            copies + "Not put back DESKTOP-1 2026-10-" + std::to_string(day) + " 08-00-00 log.txt",
            "kept");
    }
    keep_as_not_put_back(found());
    EXPECT_EQ(names(), (std::vector<std::string>{
                           "Not put back DESKTOP-1 2026-10-23 09-36-00 log.txt",
                           "Not put back DESKTOP-1 2026-10-23 09-36-00 readings.csv",
                           "Not put back DESKTOP-1 2026-10-25 08-00-00 log.txt",
                           "Not put back DESKTOP-1 2026-10-26 08-00-00 log.txt",
                           "Not put back DESKTOP-1 2026-10-27 08-00-00 log.txt",
                           "Not put back DESKTOP-1 2026-10-28 08-00-00 log.txt",
                       }));
}

}  // namespace
}  // namespace tavelin::safety_copies

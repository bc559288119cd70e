/*
 * Tests for the readings store, each run inside the StoreTest fixture's fresh working folder,
 * where the relative data paths resolve. The tests check how a readings file loads (one problem
 * per bad line, repeats merged, a file-wide failure becoming a single message and a log line) and
 * the sort order that the store, its lookups and its selectors share. They also check appends: the
 * title line and line ends, time order, and taking back the bytes of an append that a stop or kill
 * cut short, which is tracked through an append record beside the file. Other tests refuse side
 * files that are not plain files of their own, keep rewrites from losing another copy's appends,
 * bound memory use, clean serials on writing, and rewrite one finger-stick line while leaving
 * every other byte.
 */
#include "data/store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include "data/backups.h"
#include "foundation/files.h"
#include "foundation/folders.h"
#include "foundation/timeutil.h"
#include "foundation/units.h"
#include "platform/platform.h"
#include "test_support/interrupted_writes.h"
#include "test_support/scoped_work_folder.h"
#include "test_support/test_text.h"
#include "test_support/two_copies.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

namespace tavelin::store {
namespace {

namespace fs = std::filesystem;

// Every test runs in a fresh working folder, since the data paths are relative.
class StoreTest : public ::testing::Test {
protected:
    // Sets the unit choice back to mg/dL after each test. The glucose text test ends in mmol, and
    // set_mmol takes no store or object, so without this the next test could start in mmol.
    void TearDown() override { units::set_mmol(false); }

    // Makes any missing parent folders first. files::write_whole returns something true only on
    // failure. The ASSERT inside this void helper ends only the helper, so a caller goes on after
    // a failed write, with the failure already recorded.
    static void write_file(const fs::path& path, std::string_view bytes) {
        if (path.has_parent_path()) fs::create_directories(path.parent_path());
        ASSERT_FALSE(files::write_whole(path, bytes));
    }
    // readings_path() is relative, so the file lands in the fixture's working folder.
    static void write_readings(std::string_view bytes) { write_file(readings_path(), bytes); }
    // Uses EXPECT, not ASSERT, because the helper returns a value. After a failed read it returns
    // whatever read_whole left in bytes.
    static std::string read_file(const fs::path& path) {
        std::string bytes;
        EXPECT_FALSE(files::read_whole(path, bytes));
        return bytes;
    }
    static std::string readings_bytes() { return read_file(readings_path()); }

    // Writes the given bytes as the readings file and loads them. A failed load is recorded along
    // with its message, and an empty store is returned so the calling test can still run its other
    // checks.
    static ReadingsStore load_ok(std::string_view bytes) {
        write_readings(bytes);
        auto result = load();
        EXPECT_TRUE(result.store) << result.message;
        return result.store ? std::move(*result.store) : ReadingsStore{};
    }

    // Built before each test and destroyed after TearDown, so every test starts in an empty folder
    // of its own.
    test::ScopedWorkFolder work_;
};

using test::at;

const MinuteStamp t1952 = at(2026, 10, 23, 19, 52);

// Copies the readings out in the store's own iteration order, so comparing against an expected
// vector checks the order as well as the contents.
std::vector<Reading> readings_of(const ReadingsStore& store) {
    std::vector<Reading> out;
    for (ReadingRef reading : store) out.push_back(reading.to_reading());
    return out;
}

// Short way to build a Reading. The kind defaults to automatic, the same kind a three-field line
// loads as.
Reading r(std::string serial, MinuteStamp time, int64_t glucose,
          ReadingKind kind = ReadingKind::automatic) {
    return Reading{std::move(serial), time, glucose, kind};
}

// ---- Loading -------------------------------------------------------------

TEST_F(StoreTest, LoadsGoodBadAndRepeatedLinesInOneFile) {
    const std::string file =
        "\xEF\xBB\xBF\xEF\xBB\xBF"  // two byte-order marks before the header
        "Serial Number,Time,Glucose mg/dL,Kind\r\n"
        "X,2026-10-23 19:52,120\r\n"                                // 2: three fields is automatic
        "\r\n"                                                      // 3: blank, still counted
        "X,2026-10-23 19:52,120,scan,extra\n"                       // 4
        "X,2026-10-23 19:52,120,Scan,extra\n"                       // 5: the kind is reported first
        " X , 2026-10-23 19:52 , +120 , scan \n"                    // 6: fields trimmed, + sign
        "X,2026-10-23 19:52,120,\n"                                 // 7: trailing comma
        "X,2026-10-23 19:52,12.5,automatic\n"                       // 8
        "X,2026-10-23 19:52, ,automatic\n"                          // 9
        "X,2026-10-23 7:52 PM,120,automatic\n"                      // 10
        "Serial Number,Time,Glucose mg/dL,Kind\n"                   // 11: a header past line 1
        "X,2026-10-23 19:52,120\n"                                  // 12: repeat of line 2
        "Y,2026-10-23 19:52,120,automatic\n"                        // 13: differs in serial only
        "X,2026-10-23 19:52,9223372036854775808\n"                  // 14: above 64 bits
        "X,2026-10-23 19:52,-9223372036854775808\n"                 // 15: the lowest value
        "\xC2\xA0X,2026-10-23 19:51,99,finger stick\xE2\x80\x83\n"  // 16: Unicode spaces
        "X,2026-02-30 10:00,99\n"                                   // 17: no such day
        "X\n"                                                       // 18
        "X,2026-10-23 19:52,120,automatic high\n"                   // 19: case matters
        "B,2026-10-23 19:52,120,automatic Low\n"                    // 20
        "B,2026-10-23 19:52,120,automatic High\n"                   // 21
        "B,2026-10-23 19:52,119,finger stick";                      // 22: no final line end
    ReadingsStore store = load_ok(file);

    const std::vector<LineProblem> expected_problems = {
        {4, "this line does not have three or four parts"},
        {5, "\"Scan\" is not automatic, automatic High, automatic Low, scan or finger stick"},
        {7, "\"\" is not automatic, automatic High, automatic Low, scan or finger stick"},
        {8, "\"12.5\" is not a number"},
        {9, "\" \" is not a number"},
        {10, "\"2026-10-23 7:52 PM\" is not a time I understand"},
        {11, "\"Kind\" is not automatic, automatic High, automatic Low, scan or finger stick"},
        {14, "\"9223372036854775808\" is not a number"},
        {17, "\"2026-02-30 10:00\" is not a time I understand"},
        {18, "this line does not have three or four parts"},
        {19,
         "\"automatic high\" is not automatic, automatic High, automatic Low, scan or finger "
         "stick"},
    };
    // Compared as a whole vector, so the order, the line numbers and the exact wording all matter.
    EXPECT_EQ(store.problems, expected_problems);

    const std::vector<Reading> expected = {
        r("B", t1952, 119, ReadingKind::finger_stick),
        r("B", t1952, 120, ReadingKind::automatic_high),
        r("B", t1952, 120, ReadingKind::automatic_low),
        r("X", t1952 - 1, 99, ReadingKind::finger_stick),
        r("X", t1952, std::numeric_limits<int64_t>::min()),
        r("X", t1952, 120, ReadingKind::automatic),
        r("X", t1952, 120, ReadingKind::scan),
        r("Y", t1952, 120),
    };
    EXPECT_EQ(readings_of(store), expected);
    // Twenty-two lines give eight distinct readings.
    EXPECT_EQ(store.size(), expected.size());
}

TEST_F(StoreTest, HeaderRulesOnTheFirstLine) {
    struct Case {
        std::string file;
        size_t problems;
    };
    // Only the exact title, with or without Kind, is accepted, with surrounding spaces trimmed. A
    // lower-case title, or a title after a blank first line, is one problem. In every case the
    // store stays empty. An empty file has no problems.
    const std::vector<Case> cases = {
        {"Serial Number,Time,Glucose mg/dL,Kind\r\n", 0},
        {"Serial Number,Time,Glucose mg/dL\r\n", 0},
        {"  Serial Number,Time,Glucose mg/dL,Kind  \n", 0},
        {"serial number,time,glucose mg/dl,kind\r\n", 1},
        {"\r\nSerial Number,Time,Glucose mg/dL,Kind\r\n", 1},
        {"", 0},
    };
    for (const auto& c : cases) {
        ReadingsStore store = load_ok(c.file);
        EXPECT_TRUE(store.empty()) << c.file;
        EXPECT_EQ(store.problems.size(), c.problems) << c.file;
    }
}

TEST_F(StoreTest, MissingFileOrFolderIsAnEmptyStore) {
    // The fresh folder has no data file, and that loads as an empty store with no problems rather
    // than as an error.
    auto result = load();
    ASSERT_TRUE(result.store);
    EXPECT_TRUE(result.store->empty());
    EXPECT_TRUE(result.store->problems.empty());
    // A path whose folder does not exist loads the same way.
    auto other = load_readings(platform::path_from_utf8("no such folder/readings.csv"));
    ASSERT_TRUE(other.store);
    EXPECT_TRUE(other.store->empty());
}

TEST_F(StoreTest, AFileThatCannotBeReadIsOneMessageAndALogLine) {
    // The bad byte on the second line fails the whole load, even though the first line is
    // readable. A parse problem, by contrast, affects only its own line.
    write_readings("X,2026-10-23 19:52,120\r\nX,2026-10-23 19:53,\xFF\r\n");
    auto result = load();
    EXPECT_FALSE(result.store);
    EXPECT_EQ(result.message,
              "Your data file could not be opened (stream did not contain valid UTF-8).");
    // The same failure is written to the problem log in the data folder, naming the full path.
    std::string log = read_file(platform::path_from_utf8("data/problem log.txt"));
    EXPECT_NE(log.find("ERROR: " + platform::path_to_utf8(readings_path()) +
                       " could not be opened (stream did not contain valid UTF-8)."),
              std::string::npos)
        << log;

    // A folder in place of the file makes the open fail with an OS error. Only the prefix and the
    // " (os error " part are checked, because the rest of the text depends on the platform.
    fs::remove(readings_path());
    fs::create_directories(readings_path());  // a folder where the file should be
    result = load();
    EXPECT_FALSE(result.store);
    EXPECT_EQ(result.message.rfind("Your data file could not be opened (", 0), 0u);
    EXPECT_NE(result.message.find(" (os error "), std::string::npos);
}

// ---- The set and its lookups ---------------------------------------------

TEST_F(StoreTest, OrderIsByteOrderOfSerialThenTimeGlucoseKind) {
    // Eight readings, one of which repeats, so from_readings must both sort and drop the repeat.
    ReadingsStore store = ReadingsStore::from_readings({
        r("\xC3\xA9", 5, 1),  // é sorts after every ASCII serial
        r("ab", 5, 1),
        r("a", 9, 1),
        r("a", 5, 2, ReadingKind::scan),
        r("a", 5, 2, ReadingKind::automatic),
        r("a", 5, -3),
        r("", 7, 1),
        r("a", 5, 2, ReadingKind::scan),
    });
    // Serials compare by bytes, so the empty serial comes first and "a" comes before "ab". Within
    // ("a", 5), -3 comes before 2, and automatic comes before scan.
    const std::vector<Reading> expected = {
        r("", 7, 1),
        r("a", 5, -3),
        r("a", 5, 2, ReadingKind::automatic),
        r("a", 5, 2, ReadingKind::scan),
        r("a", 9, 1),
        r("ab", 5, 1),
        r("\xC3\xA9", 5, 1),
    };
    EXPECT_EQ(readings_of(store), expected);

    // contains matches all four fields. A reading that differs only in kind is not found.
    EXPECT_TRUE(store.contains(r("a", 5, 2, ReadingKind::scan)));
    EXPECT_FALSE(store.contains(r("a", 5, 2, ReadingKind::finger_stick)));
    EXPECT_FALSE(store.contains(r("b", 5, 1)));
    EXPECT_TRUE(store.contains(r("", 7, 1)));

    // serial_and_time yields the run for one serial and minute, in store order.
    auto range = store.serial_and_time("a", 5);
    std::vector<Reading> walked;
    for (ReadingRef reading : range) walked.push_back(reading.to_reading());
    EXPECT_EQ(walked, (std::vector<Reading>{r("a", 5, -3), r("a", 5, 2, ReadingKind::automatic),
                                            r("a", 5, 2, ReadingKind::scan)}));
    // A minute or a serial with no readings gives an empty range, not an error.
    EXPECT_TRUE(store.serial_and_time("a", 6).empty());
    EXPECT_TRUE(store.serial_and_time("zz", 5).empty());

    ReadingSet set = store.to_set();
    // The set walks in the same order as the store.
    EXPECT_EQ(std::vector<Reading>(set.begin(), set.end()), expected);
}

TEST_F(StoreTest, SelectorsMatchAPlainSortOverManySerials) {
    // Several serials whose times interleave, so the per-serial runs must merge.
    std::mt19937 random(7);
    std::vector<Reading> readings;
    const char* serials[] = {"Dexcom", "finger stick", "LIBRE-1", "LIBRE-2", "zz"};
    for (int i = 0; i < 3000; ++i) {
        readings.push_back(r(serials[random() % 5], static_cast<int64_t>(random() % 500) - 100,
                             static_cast<int64_t>(random() % 40) + 60,
                             static_cast<ReadingKind>(random() % 5)));
    }
    ReadingsStore store = ReadingsStore::from_readings(readings);
    // The reference answer is Reading's own sort with repeats dropped. The size check shows the
    // store dropped exactly the same repeats.
    std::sort(readings.begin(), readings.end());
    readings.erase(std::unique(readings.begin(), readings.end()), readings.end());
    ASSERT_EQ(store.size(), readings.size());

    std::vector<TimeValueKind> triples;
    std::vector<TimeValue> pairs;
    std::vector<MinuteStamp> times, sensor;
    std::vector<FingerStick> sticks;
    for (const Reading& reading : readings) {
        triples.push_back({reading.time, reading.glucose, reading.kind});
        pairs.push_back({reading.time, reading.glucose});
        times.push_back(reading.time);
        if (reading.kind != ReadingKind::finger_stick) sensor.push_back(reading.time);
        if (reading.kind == ReadingKind::finger_stick)
            sticks.push_back({reading.time, reading.glucose});
    }
    // The stable sort over a list that is already sorted by serial keeps readings that share time,
    // glucose and kind, one per serial. The selectors are expected to keep such repeats too, not
    // merge them.
    auto key3 = [](const TimeValueKind& a) { return std::tuple(a.time, a.glucose, a.kind); };
    std::stable_sort(triples.begin(), triples.end(),
                     [&](const auto& a, const auto& b) { return key3(a) < key3(b); });
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
        return std::pair(a.time, a.glucose) < std::pair(b.time, b.glucose);
    });
    std::stable_sort(sticks.begin(), sticks.end(), [](const auto& a, const auto& b) {
        return std::pair(a.time, a.glucose) < std::pair(b.time, b.glucose);
    });
    // After the ascending sort is reversed, the newest finger stick comes first, and within one
    // minute the higher value comes first.
    std::reverse(sticks.begin(), sticks.end());
    // all_times and sensor_times give distinct minutes, so the expected lists are sorted and their
    // repeats removed.
    for (auto* list : {&times, &sensor}) {
        std::sort(list->begin(), list->end());
        list->erase(std::unique(list->begin(), list->end()), list->end());
    }

    EXPECT_EQ(time_value_kinds(store), triples);
    EXPECT_EQ(time_value_pairs(store), pairs);
    EXPECT_EQ(all_times(store), times);
    EXPECT_EQ(sensor_times(store), sensor);
    EXPECT_EQ(finger_sticks_newest_first(store), sticks);
}

TEST_F(StoreTest, SelectorsKeepRepeatsWhereTheyShould) {
    ReadingsStore store = ReadingsStore::from_readings({
        r("X", t1952, 120),
        r("Y", t1952, 120),
        r("finger stick", t1952 + 5, 130, ReadingKind::finger_stick),
        r("Dexcom", t1952 + 5, 140, ReadingKind::finger_stick),
    });
    // X and Y each give {t1952, 120}, and both are kept.
    EXPECT_EQ(
        time_value_pairs(store),
        (std::vector<TimeValue>{{t1952, 120}, {t1952, 120}, {t1952 + 5, 130}, {t1952 + 5, 140}}));
    EXPECT_EQ(all_times(store), (std::vector<MinuteStamp>{t1952, t1952 + 5}));
    // A reading of kind finger_stick is left out of the sensor times whatever its serial: Dexcom's
    // t1952 + 5 reading is missing here.
    EXPECT_EQ(sensor_times(store), (std::vector<MinuteStamp>{t1952}));
    // Any serial counts, the higher value first at one minute.
    EXPECT_EQ(finger_sticks_newest_first(store),
              (std::vector<FingerStick>{{t1952 + 5, 140}, {t1952 + 5, 130}}));

    // The set holds ("a",3), ("a",9), ("b",3) in that order. reading_times follows set order
    // without sorting or merging, which gives 3, 9, 3.
    ReadingSet set = {r("b", 3, 1), r("a", 9, 2, ReadingKind::scan), r("a", 3, 1)};
    EXPECT_EQ(import::reading_times(set), (std::vector<MinuteStamp>{3, 9, 3}));
    EXPECT_EQ(collect_time_value_kinds(set),
              (std::vector<TimeValueKind>{{3, 1, ReadingKind::automatic},
                                          {9, 2, ReadingKind::scan},
                                          {3, 1, ReadingKind::automatic}}));
}

TEST_F(StoreTest, GlucoseTextNamesHighLowAndFingerSticksOnlyByExactMarks) {
    // "High" and "Low" labels need the serial "Dexcom" exactly, along with the matching kind. The
    // label "finger stick" needs both the serial "finger stick" and the finger_stick kind. Each
    // other reading differs from these in just one of those.
    ReadingsStore store = ReadingsStore::from_readings({
        r("Dexcom", 10, 400, ReadingKind::automatic_high),
        r("Dexcom", 20, 40, ReadingKind::automatic_low),
        r("dexcom", 30, 400, ReadingKind::automatic_high),
        r("finger stick", 40, 130, ReadingKind::finger_stick),
        r("finger stick", 50, 131, ReadingKind::automatic),
        r("Dexcom", 60, 130, ReadingKind::finger_stick),
    });
    struct Case {
        MinuteStamp time;
        int64_t glucose;
        std::string mg_dl;
        std::string mmol;
    };
    // Minute 20 holds 40, not 400, so {20, 400} finds no mark and prints plainly. The mmol text
    // has one decimal: 130 gives 7.2 and 131 gives 7.3.
    const std::vector<Case> cases = {
        {10, 400, "High (above 400)", "High (above 22.2)"},
        {20, 40, "Low (below 40)", "Low (below 2.2)"},
        {30, 400, "400", "22.2"},
        {20, 400, "400", "22.2"},
        {40, 130, "130 (finger stick)", "7.2 (finger stick)"},
        {50, 131, "131", "7.3"},
        {60, 130, "130", "7.2"},
    };
    for (const auto& c : cases) {
        units::set_mmol(false);
        EXPECT_EQ(glucose_text(store, c.time, c.glucose), c.mg_dl);
        units::set_mmol(true);
        EXPECT_EQ(glucose_text(store, c.time, c.glucose), c.mmol);
    }
    // The mark also depends on the kind asked for.
    EXPECT_TRUE(has_dexcom_mark(store, 20, 40, ReadingKind::automatic_low));
    EXPECT_FALSE(has_dexcom_mark(store, 20, 40, ReadingKind::automatic));
}

// ---- Appending -----------------------------------------------------------

TEST_F(StoreTest, AppendToMissingEmptyAndUnfinishedFiles) {
    // Only a missing file gets a title line. An empty file gets just the reading. A last line
    // without a line end gets CRLF first, and a file that ends with LF is left as it is. Every
    // written line ends in CRLF and spells out its kind, even automatic.
    const ReadingSet one = {r("a", t1952, 120)};
    struct Case {
        std::optional<std::string> before;
        std::string after;
    };
    const std::vector<Case> cases = {
        {std::nullopt,
         "Serial Number,Time,Glucose mg/dL,Kind\r\na,2026-10-23 19:52,120,automatic\r\n"},
        {"", "a,2026-10-23 19:52,120,automatic\r\n"},
        {"H\r\nx", "H\r\nx\r\na,2026-10-23 19:52,120,automatic\r\n"},
        {"H\n", "H\na,2026-10-23 19:52,120,automatic\r\n"},
    };
    for (const auto& c : cases) {
        std::error_code ignored;
        // Removed before each case so that the nullopt case really has no file. The error_code
        // overload keeps a missing folder from throwing.
        fs::remove_all(platform::path_from_utf8("data"), ignored);
        if (c.before) write_readings(*c.before);
        EXPECT_EQ(append_readings(one), std::nullopt);
        EXPECT_EQ(readings_bytes(), c.after);
    }
    // An empty set still finishes the last line.
    write_readings("H\r\nx");
    // Even with nothing to add, the unfinished last line "x" gets its CRLF.
    EXPECT_EQ(append_readings({}), std::nullopt);
    EXPECT_EQ(readings_bytes(), "H\r\nx\r\n");
}

TEST_F(StoreTest, AppendWritesInTimeOrderKeepingSetOrderWithinAMinute) {
    const MinuteStamp seven = at(2026, 10, 23, 7, 0), eight = at(2026, 10, 23, 8, 0);
    ReadingSet set = {r("b", eight, 100), r("a", seven, 100), r("a", eight, 100),
                      r("finger stick", seven, 95, ReadingKind::finger_stick)};
    // Lines are written in time order. Within one minute they keep set order, so "a" comes before
    // "finger stick" at 07:00 and "a" comes before "b" at 08:00.
    EXPECT_EQ(append_readings(set), std::nullopt);
    EXPECT_EQ(readings_bytes(),
              "Serial Number,Time,Glucose mg/dL,Kind\r\n"
              "a,2026-10-23 07:00,100,automatic\r\n"
              "finger stick,2026-10-23 07:00,95,finger stick\r\n"
              "a,2026-10-23 08:00,100,automatic\r\n"
              "b,2026-10-23 08:00,100,automatic\r\n");
    // Reloading gives back the same set with no problems, so the title and the lines round-trip.
    auto loaded = load();
    ASSERT_TRUE(loaded.store);
    EXPECT_EQ(loaded.store->to_set(), set);
    EXPECT_TRUE(loaded.store->problems.empty());
}

TEST_F(StoreTest, AppendFailuresLeaveTheFileAsItWas) {
    // "data" is a file, so the folder cannot be made.
    write_file(platform::path_from_utf8("data"), "not a folder");
    // The folder cannot be created over the file named "data". The message says so, and the file's
    // contents are left alone.
    auto message = append_readings({r("a", t1952, 1)});
    ASSERT_TRUE(message);
    EXPECT_EQ(message->rfind("The data folder could not be created (", 0), 0u) << *message;
    EXPECT_EQ(read_file(platform::path_from_utf8("data")), "not a folder");
    fs::remove(platform::path_from_utf8("data"));

    // A readings "file" that is there but cannot be read gets no header
    // written into it; nothing is appended.
    fs::create_directories(readings_path());
    message = append_readings({r("a", t1952, 1)});
    ASSERT_TRUE(message);
    EXPECT_EQ(message->rfind("Your data file could not be opened for adding (", 0), 0u) << *message;
    EXPECT_TRUE(fs::is_empty(readings_path()));
}

#ifndef _WIN32
// A file-size limit makes the write fail after the file was opened.
TEST_F(StoreTest, AFailedWriteTakesThePartialAppendBack) {
    // The file ends in "x" with no line end. The limit set below leaves room for only ten more
    // bytes, so the append fails part way after the file has been opened.
    const std::string before = "Serial Number,Time,Glucose mg/dL,Kind\r\nx";
    write_readings(before);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Ignoring SIGXFSZ means a write past the limit returns EFBIG instead of ending the process.
    auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    limited.rlim_cur = before.size() + 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    auto message = append_readings({r("a", t1952, 1), r("b", t1952, 2)});
    // The limit and the handler are put back before any ASSERT, because an early return would
    // otherwise leave them in place for the tests that follow.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previous_handler);
    ASSERT_TRUE(message);
    EXPECT_EQ(*message,
              "Writing to your data file failed (" + platform::os_error_text(EFBIG) + ").");
    // The bytes that were written, including the CRLF added after "x", are taken back, so the file
    // matches its earlier state.
    EXPECT_EQ(readings_bytes(), before);
}
#endif

// ---- Appends cut short by a crash ---------------------------------------------

const std::string before_crash =
    "Serial Number,Time,Glucose mg/dL,Kind\r\n"
    "finger stick,2026-10-24 00:55,110,finger stick\r\n";
// "MXA1234,2026-10-24 01:00,100,automatic" stopped after its "1".
const std::string cut_short = "MXA1234,2026-10-24 01:00,1";
// What a complete append of the reading adds to before_crash. cut_short is the first 26 bytes of
// this line.
const std::string full_line = "MXA1234,2026-10-24 01:00,100,automatic\r\n";

// The file already has a title and ends in CRLF, so this adds only full_line.
std::optional<std::string> append_the_reading() {
    return append_readings({r("MXA1234", at(2026, 10, 24, 1, 0), 100)});
}

// Whatever touches the file next (a load, an append, a finger-stick change)
// first takes the half-written line back: it never becomes a reading of 1.
TEST_F(StoreTest, AnAppendStoppedPartWayIsTakenBackBeforeTheFileIsUsedAgain) {
    struct Next {
        std::string what;
        std::function<void()> step;
        std::string after;
    };
    const MinuteStamp t0055 = at(2026, 10, 24, 0, 55);
    // Each step first removes the 26 cut-short bytes. Load then sees only the finger stick. Append
    // writes full_line in their place. The finger-stick change rewrites before_crash with 110
    // changed to 111.
    const std::vector<Next> nexts = {
        {"load",
         [] {
             auto loaded = load();
             ASSERT_TRUE(loaded.store) << loaded.message;
             EXPECT_EQ(readings_of(*loaded.store),
                       std::vector<Reading>{r("finger stick", at(2026, 10, 24, 0, 55), 110,
                                              ReadingKind::finger_stick)});
             EXPECT_TRUE(loaded.store->problems.empty());
         },
         before_crash},
        {"append", [] { EXPECT_EQ(append_the_reading(), std::nullopt); }, before_crash + full_line},
        {"finger-stick change",
         [&] {
             EXPECT_EQ(replace_finger_stick_line(t0055, 110, FingerStick{t0055, 111}),
                       std::nullopt);
         },
         "Serial Number,Time,Glucose mg/dL,Kind\r\nfinger stick,2026-10-24 00:55,111,finger "
         "stick\r\n"},
    };
    // The append record is a side file next to the readings file. If it is still there after an
    // append stopped, the next user of the file knows to take the unfinished bytes back.
    const fs::path record = files::append_record_path(readings_path());
    for (const Next& next : nexts) {
        SCOPED_TRACE(next.what);
        write_readings(before_crash);
        {
            // Throws WriteStopped once cut_short.size() bytes are written, leaving the file and
            // the record as a crash would. Its scope ends the stop before the next step runs.
            test::ScopedStoppingWriter writer(cut_short.size());
            EXPECT_THROW((void)append_the_reading(), test::WriteStopped);
        }
        EXPECT_EQ(readings_bytes(), before_crash + cut_short) << "what the crash left";
        EXPECT_TRUE(fs::exists(record));
        next.step();
        EXPECT_EQ(readings_bytes(), next.after);
        // Every step also removes the record once the bytes are taken back.
        EXPECT_FALSE(fs::exists(record));
    }
    // The log records the take-back with its size: 26 bytes, the length of cut_short.
    std::string log = read_file(platform::path_from_utf8("data/problem log.txt"));
    EXPECT_NE(log.find("ERROR: An addition to " + platform::path_to_utf8(readings_path()) +
                       " was cut short, so it was taken back (26 bytes)."),
              std::string::npos)
        << log;
}

// A side file that is a second name of a data file (or a link, or a
// folder) is never read, cut or emptied: whatever would use it stops with
// the sentence that names it, and every file stays as it was.
TEST_F(StoreTest, ASideFileThatIsNotAPlainFileOfItsOwnIsLeftAsItIsAndNamed) {
    const fs::path record = files::append_record_path(readings_path());
    const fs::path settings = folders::data_path("settings.txt");
    const std::string settings_bytes = "# Tavelin settings\r\nbackups=off\r\n";
    const std::string name = platform::path_to_utf8(record);
    // Every kind of side file and every use must end with this one sentence, which names the
    // record path twice.
    const std::string sentence = name +
                                 " is in the way, so your data file was left as it is; remove " +
                                 name + " and try again.";
    const MinuteStamp t0055 = at(2026, 10, 24, 0, 55);
    struct Side {
        std::string what;
        std::function<void()> make;
    };
    // Each case puts something other than a plain file of its own at the record path. The hard
    // link to settings shows that a file other than the readings file is protected too.
    std::vector<Side> sides = {
        {"a second name of the readings file",
         [&] { fs::create_hard_link(readings_path(), record); }},
        {"a second name of the settings file", [&] { fs::create_hard_link(settings, record); }},
        {"a folder", [&] { fs::create_directory(record); }},
    };
#ifndef _WIN32
    sides.push_back({"a link to the readings file",
                     [&] { fs::create_symlink(fs::absolute(readings_path()), record); }});
    sides.push_back({"a link to nowhere", [&] { fs::create_symlink("nowhere", record); }});
#endif
    struct Use {
        std::string what;
        std::function<std::optional<std::string>()> run;
    };
    // Load's message is wrapped in an optional so all four uses compare the same way against the
    // sentence.
    const std::vector<Use> uses = {
        {"load", [] { return std::optional(load().message); }},
        {"append", [] { return append_the_reading(); }},
        {"finger-stick change",
         [&] {
             return replace_finger_stick_line(t0055, 110, FingerStick{t0055, 111});
         }},
        {"putting a backup back",
         [&] {
             // The backup lives outside the data folder, so putting it back would have to write
             // into data.
             write_file("elsewhere/readings 2026-10-23 19-52-07.csv", "Serial Number\r\n");
             return std::optional(
                 backups::put_back(Backup{BackupKind::readings, 0, "2026-10-23 19-52-07",
                                          "elsewhere/readings 2026-10-23 19-52-07.csv"})
                     .text);
         }},
    };
    for (const Side& side : sides) {
        for (const Use& use : uses) {
            SCOPED_TRACE(side.what + ", " + use.what);
            write_readings(before_crash);
            write_file(settings, settings_bytes);
            side.make();
            // After each pair of side and use, both data files are unchanged, the side entry is
            // still there, and no Backups folder was made.
            EXPECT_EQ(use.run(), sentence);
            EXPECT_EQ(readings_bytes(), before_crash);
            EXPECT_EQ(read_file(settings), settings_bytes);
            EXPECT_NE(platform::entry_kind(record), platform::EntryKind::missing);
            EXPECT_FALSE(fs::exists("data/Backups"));
            // remove_all takes away the link or folder itself and does not follow a link to its
            // target, so the data files survive the cleanup.
            fs::remove_all(record);
            fs::remove_all("data/Backups");
        }
    }
    // The sentence also goes to the problem log as an error.
    EXPECT_NE(
        read_file(platform::path_from_utf8("data/problem log.txt")).find("ERROR: " + sentence),
        std::string::npos);
}

TEST_F(StoreTest, AFinishedAppendLeavesNoRecordBehind) {
    write_readings(before_crash);
    // A finished append removes its record, and loading shows both readings.
    EXPECT_EQ(append_the_reading(), std::nullopt);
    EXPECT_FALSE(fs::exists(files::append_record_path(readings_path())));
    EXPECT_EQ(load().store->size(), 2u);
    EXPECT_EQ(readings_bytes(), before_crash + full_line);
}

#ifndef _WIN32
TEST_F(StoreTest, AProgramKilledWhileAppendingLeavesNoPartOfTheAppend) {
    write_readings(before_crash);
    // Here the program is killed after 26 bytes, so none of the append's own code runs afterwards.
    // The load below has to take those bytes back by itself.
    ASSERT_TRUE(test::kill_during_append(cut_short.size(), [] { (void)append_the_reading(); }));
    EXPECT_EQ(readings_bytes(), before_crash + cut_short) << "what the kill left";
    auto loaded = load();
    ASSERT_TRUE(loaded.store) << loaded.message;
    EXPECT_EQ(loaded.store->size(), 1u);
    EXPECT_TRUE(loaded.store->problems.empty());
    EXPECT_EQ(readings_bytes(), before_crash);
}

// Another copy appends readings one by one while this one keeps rewriting
// the file: every append reported saved is in the file afterwards (or, for
// a put-back, in the copy of the file as it was).
TEST_F(StoreTest, ARewriteNeverLosesWhatAnotherCopyAppendsMeanwhile) {
    const MinuteStamp t0055 = at(2026, 10, 24, 0, 55);
    const MinuteStamp first = at(2026, 10, 25, 0, 0);
    constexpr int appends = 200;
    const std::string backup_path = "elsewhere/readings 2026-10-23 19-52-07.csv";
    struct Rewrite {
        std::string what;
        std::function<void(std::string& kept_aside)> run;
    };
    bool toggled = false;
    const std::vector<Rewrite> rewrites = {
        {"finger-stick change",
         [&](std::string&) {
             // Alternates between 110 and 111: 221 - 110 is 111 and 221 - 111 is 110. toggled
             // flips only when the change succeeded, so the next from still matches the file.
             const int64_t from = toggled ? 111 : 110;
             auto refused = replace_finger_stick_line(t0055, from, FingerStick{t0055, 221 - from});
             EXPECT_EQ(refused, std::nullopt);
             if (!refused) toggled = !toggled;
         }},
        {"putting a backup back",
         [&](std::string& kept_aside) {
             // A put-back replaces the file with before_crash, so lines appended earlier survive
             // only in the copy kept under data/Backups.
             auto result = backups::put_back(
                 Backup{BackupKind::readings, 0, "2026-10-23 19-52-07", backup_path});
             EXPECT_TRUE(result.put_back) << result.text;
             if (!result.put_back) return;
             // The file as it was, read before the next put-back can prune it.
             for (const auto& entry : fs::directory_iterator("data/Backups")) {
                 kept_aside += read_file(entry.path());
             }
         }},
    };
    for (const Rewrite& rewrite : rewrites) {
        SCOPED_TRACE(rewrite.what);
        // Each rewrite starts from a fresh data folder, a fresh readings file and a fresh backup
        // source.
        fs::remove_all("data");
        write_readings(before_crash);
        write_file(backup_path, before_crash);
        write_file(folders::data_path("settings.txt"), "# Tavelin settings\r\nbackups=off\r\n");
        std::string kept_aside;
        // The appends run while the rewrite repeats. The result lists the indices of the appends
        // reported saved, and all 200 must be among them.
        auto saved = test::appends_while_changing(
            appends, [&](int i) { return !append_readings({r("MXA1234", first + i, 100)}); },
            [&] { rewrite.run(kept_aside); });
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->size(), static_cast<size_t>(appends)) << "every append was saved";

        const std::string now = readings_bytes();
        int lost = 0;
        // A saved line counts as lost only if it is in neither the current file nor any copy read
        // aside after a put-back.
        for (int i : *saved) {
            const std::string line = reading_line(r("MXA1234", first + i, 100)) + "\r\n";
            if (now.find(line) == std::string::npos && kept_aside.find(line) == std::string::npos) {
                ++lost;
            }
        }
        EXPECT_EQ(lost, 0);
    }
}

// Two copies adding readings at once, each deciding the title line or the
// line end before its readings from the file as it stands when its turn
// comes: one title line, no blank line, each copy's readings together.
TEST_F(StoreTest, TwoCopiesAppendingAtOnceWriteOneTitleLineAndNoBlankLine) {
    const MinuteStamp first = at(2026, 10, 25, 0, 0);
    auto three_readings = [&](int copy) {
        const std::string serial = copy == 0 ? "MXA1234" : "MXB5678";
        // Each copy uses its own serial, so its three lines are easy to tell apart in the shared
        // file.
        return ReadingSet{r(serial, first, 100), r(serial, first + 5, 105),
                          r(serial, first + 10, 110)};
    };
    auto lines_of = [](const ReadingSet& readings) {
        std::string lines;
        for (const Reading& reading : readings) lines += reading_line(reading) + "\r\n";
        return lines;
    };
    struct Start {
        std::string what;
        std::optional<std::string> file;  // none: no readings file yet
        std::string before_readings;      // what the file holds before the first reading
    };
    const std::string title = "Serial Number,Time,Glucose mg/dL,Kind\r\n";
    const std::vector<Start> starts = {
        {"no readings file", std::nullopt, title},
        {"a last line without its line end", "X,2026-10-24 00:55,90", "X,2026-10-24 00:55,90\r\n"},
    };
    // A 5 ms slowdown, held for both starts and all tries.
    test::ScopedSlowAppends slow(std::chrono::milliseconds(5));
    constexpr int tries = 10;
    for (const Start& start : starts) {
        SCOPED_TRACE(start.what);
        int wrong = 0;
        std::string first_wrong;
        // Ten fresh tries. The result is correct only if each copy's three lines sit together, in
        // either order. The first wrong file is kept for the failure message.
        for (int i = 0; i < tries; ++i) {
            fs::remove_all("data");
            fs::create_directories("data");
            if (start.file) write_readings(*start.file);
            ASSERT_TRUE(test::in_two_copies_at_once(
                [&](int copy) { return !append_readings(three_readings(copy)); }));
            const std::string now = readings_bytes();
            const std::string a = lines_of(three_readings(0));
            const std::string b = lines_of(three_readings(1));
            if (now != start.before_readings + a + b && now != start.before_readings + b + a) {
                if (wrong++ == 0) first_wrong = now;
            }
        }
        EXPECT_EQ(wrong, 0) << "of " << tries << "; the first:\n" << first_wrong;
    }
}

// ---- Files too big for their line count or for memory -------------------------

TEST_F(StoreTest, BlankLinesCostNoMemoryAndAFileTooLargeForMemoryIsASentence) {
#ifdef TAVELIN_NO_MEMORY_LIMIT
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit under an address-space limit";
#else
    // A 128 MiB address-space limit for the child runs below.
    constexpr size_t limit = size_t{128} << 20;
    // 16 MiB of line ends around one reading: room for a reading per line
    // would take 384 MiB.
    write_readings(std::string(size_t{8} << 20, '\n') + "X,2026-10-23 19:52,120\r\n" +
                   std::string(size_t{8} << 20, '\n'));
    // The child's result is 0 only if the load finds exactly one reading and no problems, so the
    // blank lines count neither as readings nor as problems.
    EXPECT_EQ(test::run_with_memory_limit(limit,
                                          [] {
                                              auto loaded = load();
                                              return loaded.store && loaded.store->size() == 1 &&
                                                             loaded.store->problems.empty()
                                                         ? 0
                                                         : 1;
                                          }),
              0);

    // Far more than the limit, as a file with no bytes written (sparse).
    fs::resize_file(readings_path(), size_t{1} << 30);
    EXPECT_EQ(test::run_with_memory_limit(limit,
                                          [] {
                                              auto loaded = load();
                                              return !loaded.store &&
                                                             loaded.message ==
                                                                 "Your data file could not be "
                                                                 "opened (" +
                                                                     files::out_of_memory().text +
                                                                     ")."
                                                         ? 0
                                                         : 1;
                                          }),
              0);
#endif
}
#endif

TEST_F(StoreTest, SerialsThatWouldBreakALineAreCleanedWhenWritten) {
    // Commas and LF become spaces, and surrounding spaces are trimmed. In "A\r\nB" only the LF is
    // replaced, giving "A\r B". ",\n" turns into two spaces and then trims to nothing. A bad byte
    // is replaced, as its case shows.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"A,B", "A B"},
        {"A\r\nB", "A\r B"},
        {"A\nB,C", "A B C"},
        {"  padded\t", "padded"},
        {"\xE2\x80\x83"
         "em space\xC2\x85",
         "em space"},
        {"bad\xFF"
         "byte",
         "bad\xEF\xBF\xBD"
         "byte"},
        {",\n", ""},
        // What a loaded file can hold stays as it is, so readings copied from
        // another readings file match once they are appended.
        {"\"quoted\"", "\"quoted\""},
        {"A\rB", "A\rB"},
        {"\xEF\xBB\xBFX", "\xEF\xBB\xBFX"},
        {"finger stick", "finger stick"},
    };
    ReadingSet set;
    // time++ gives each reading a minute of its own, so no two readings can merge, whatever their
    // serials clean to.
    MinuteStamp time = t1952;
    for (const auto& [serial, cleaned] : cases) {
        EXPECT_EQ(clean_serial(serial), cleaned);
        EXPECT_EQ(clean_serial(cleaned), cleaned) << "cleaning twice changes nothing";
        set.insert(r(serial, time++, 100));
    }
    // The raw serials are written, so cleaning must happen during the append. The reload then
    // finds each reading under its cleaned serial.
    ASSERT_EQ(append_readings(set), std::nullopt);
    auto loaded = load();
    ASSERT_TRUE(loaded.store) << loaded.message;
    EXPECT_TRUE(loaded.store->problems.empty());
    ASSERT_EQ(loaded.store->size(), cases.size());
    for (const Reading& reading : set) {
        Reading cleaned = reading;
        cleaned.serial = clean_serial(reading.serial);
        EXPECT_TRUE(loaded.store->contains(cleaned)) << cleaned.serial;
    }
}

TEST(StoreLine, ReadingLineFormat) {
    // No line end is included. A year before 1000 is padded to four digits (987 becomes 0987), a
    // negative value is written with its sign, and an empty serial leaves a leading comma.
    EXPECT_EQ(reading_line(r("finger stick", t1952, 130, ReadingKind::finger_stick)),
              "finger stick,2026-10-23 19:52,130,finger stick");
    EXPECT_EQ(reading_line(r("", at(987, 1, 2, 3, 4), -5, ReadingKind::automatic_low)),
              ",0987-01-02 03:04,-5,automatic Low");
}

// ---- Rewriting one finger-stick line -------------------------------------

TEST_F(StoreTest, ReplacingAFingerStickLineKeepsEveryOtherByte) {
    // Only the first line whose serial is "finger stick", whose kind is finger stick, and whose
    // time and value match is the target. That is the spaced LF line, since Dexcom's serial and
    // the scan line's kind do not match. The identical CRLF line after it stays.
    const std::string before =
        "Serial Number,Time,Glucose mg/dL,Kind\r\n"
        "junk line that cannot be read\n"
        "Dexcom,2026-10-23 19:52,130,finger stick\r\n"               // not typed: other serial
        "finger stick,2026-10-23 19:52,130,scan\r\n"                 // not typed: other kind
        " finger stick , 2026-10-23 19:52 , +130 , finger stick \n"  // the target, LF only
        "finger stick,2026-10-23 19:52,130,finger stick\r\n"         // an identical later one
        "a,2026-10-23 19:53,99,automatic";
    struct Case {
        std::optional<FingerStick> replacement;
        std::string target_after;
    };
    // A replacement keeps the target's own LF ending. nullopt removes the line together with its
    // ending.
    const std::vector<Case> cases = {
        {FingerStick{t1952 + 1, 120}, "finger stick,2026-10-23 19:53,120,finger stick\n"},
        {std::nullopt, ""},
    };
    for (const auto& c : cases) {
        write_readings(before);
        EXPECT_EQ(replace_finger_stick_line(t1952, 130, c.replacement), std::nullopt);
        std::string expected = before;
        const std::string target = " finger stick , 2026-10-23 19:52 , +130 , finger stick \n";
        expected.replace(expected.find(target), target.size(), c.target_after);
        EXPECT_EQ(readings_bytes(), expected);
        // No temporary files remain in data after the rewrite.
        EXPECT_TRUE(work_.temporaries("data").empty());
    }
}

TEST_F(StoreTest, ReplacingTheLastLineWithoutALineEndAddsCrLf) {
    // A last line without a line end gets CRLF when replaced. Removing it afterwards leaves
    // "H\r\n".
    write_readings("H\r\nfinger stick,2026-10-23 19:52,130,finger stick");
    EXPECT_EQ(replace_finger_stick_line(t1952, 130, FingerStick{t1952, 131}), std::nullopt);
    EXPECT_EQ(readings_bytes(), "H\r\nfinger stick,2026-10-23 19:52,131,finger stick\r\n");
    EXPECT_EQ(replace_finger_stick_line(t1952, 131, std::nullopt), std::nullopt);
    EXPECT_EQ(readings_bytes(), "H\r\n");
}

TEST_F(StoreTest, ReplacingRefusesAndFailsWithoutChangingTheFile) {
    // Unlike load, a missing file is a failure here, because there is no line to replace.
    EXPECT_EQ(replace_finger_stick_line(t1952, 130, std::nullopt)
                  .value_or("")
                  .rfind("Your data file could not be opened (", 0),
              0u)
        << "a missing file is a failure here";

    const std::string before = "H\r\nfinger stick,2026-10-23 19:52,130,finger stick\r\n";
    write_readings(before);
    // No line matches 131, so the change is refused with this exact message and the file keeps its
    // bytes.
    EXPECT_EQ(replace_finger_stick_line(t1952, 131, std::nullopt),
              "That finger-stick reading is no longer in your data file, so nothing was changed. "
              "Close the window and open it again to see your readings now.");
    EXPECT_EQ(readings_bytes(), before);

    // The temporary file cannot be written: the original stays whole.
    std::optional<std::string> message;
    {
        // While this is in scope, temporary files cannot be written. The replacement fails before
        // the original is touched, and the message ends in "Nothing was changed."
        test::ScopedRefusedTemporaries refused;
        message = replace_finger_stick_line(t1952, 130, FingerStick{t1952, 140});
    }
    ASSERT_TRUE(message);
    EXPECT_EQ(message->rfind("Your data file could not be changed (", 0), 0u) << *message;
    EXPECT_NE(message->find("). Nothing was changed."), std::string::npos);
    EXPECT_EQ(readings_bytes(), before);

    // The bad byte after the target line still fails the open, even though the target itself could
    // be read.
    write_readings("finger stick,2026-10-23 19:52,130,finger stick\r\n\xFF");
    EXPECT_EQ(replace_finger_stick_line(t1952, 130, std::nullopt),
              "Your data file could not be opened (stream did not contain valid UTF-8).");
}

}  // namespace
}  // namespace tavelin::store

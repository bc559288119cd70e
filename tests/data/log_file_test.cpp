/*
 * Tests for the food log module, which appends typed entries to data/log.txt, refuses anything
 * that would spoil the file, backs the log up, and reads it back for the summaries. Each test runs
 * in a fresh temporary working folder made by the fixture, so relative paths such as
 * "data/log.txt" resolve there. Settings are loaded and saved through the real settings module, so
 * state that one step leaves for the next (entries seen, date order, backups) lives in the
 * settings file. Reads take a ScriptedQuestions object that answers in order and records every
 * question asked, so tests can check both the answers used and that nothing was asked.
 */
#include "data/log_file.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <utility>

#include "foundation/files.h"
#include "foundation/settings.h"
#include "foundation/timeutil.h"
#include "test_support/interrupted_writes.h"
#include "test_support/saved_settings.h"
#include "test_support/scoped_overrides.h"
#include "test_support/scripted_questions.h"
#include "test_support/two_copies.h"

namespace tavelin::log {
namespace {

namespace fs = std::filesystem;

// Day number passed to save_entry; with the hour and minute of each call it becomes a header such
// as "9:36 AM 10/23/2026" when written month first.
const int64_t oct_23_2026 = timeutil::days_from_civil(2026, 10, 23);

// Every test runs in its own working folder with a data folder in it.
class FoodLogFile : public ::testing::Test {
protected:
    // The folder name joins steady-clock ticks with a counter shared by all tests, so two tests
    // never share a folder even if the clock returns the same tick twice; any leftover is removed
    // before data is made.
    void SetUp() override {
        static std::atomic<int> counter{0};
        // Kept so TearDown can step out of root_ before deleting it.
        previous_ = fs::current_path();
        root_ = fs::temp_directory_path() /
                ("tavelin-log-file-" +
                 std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
                 std::to_string(++counter));
        fs::remove_all(root_);
        fs::create_directories(root_ / "data");
        fs::current_path(root_);
    }
    // The working folder is restored before remove_all, so the folder being deleted is not the one
    // the process stands in.
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(root_);
    }

    // Binary mode writes the bytes exactly as given, so on Windows "\n" is not turned into "\r\n"
    // and the line-end cases stay exact.
    static void write_file(const fs::path& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }
    // Returns nullopt when the file cannot be opened, which lets a missing log compare unequal to
    // an empty one, as in EXPECT_EQ(read_log(), log) with a nullopt log.
    static std::optional<std::string> read_file(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    static void write_log(const std::string& bytes) { write_file("data/log.txt", bytes); }
    static std::optional<std::string> read_log() { return read_file("data/log.txt"); }

    // Reloads from disk on every call, so assertions see what the code under test actually saved.
    static Settings settings() { return settings::load().settings; }
    // Read, change, save; a falsy result from save_settings means it saved. An ASSERT here returns
    // only from this helper, not from the calling test.
    template <typename Change>
    static void change_settings(Change change) {
        Settings s = settings();
        change(s);
        ASSERT_FALSE(test::save_settings(s));
    }
    // Counts the items directly inside data/Backups; zero when the folder does not exist yet.
    static size_t backup_count() {
        if (!fs::exists("data/Backups")) return 0;
        return static_cast<size_t>(std::distance(fs::directory_iterator("data/Backups"), {}));
    }

    fs::path previous_;
    fs::path root_;
    // Both overrides last for the whole test; the fixed clock of 19:52:07 on 2026-10-23 is where
    // the backup name "log 2026-10-23 19-52-07.txt" comes from.
    test::ScopedMemoryCredentials credentials_;
    test::ScopedClock clock_{platform::LocalTime{2026, 10, 23, 19, 52, 7}};
};

// n entries dated January 1st, 2nd, ... 2024 at 9 AM.
std::string log_with_entries(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) {
        text +=
            "9:00 AM 1/" + std::to_string(i) + "/2024\r\nfood " + std::to_string(i) + "\r\n\r\n";
    }
    return text;
}

TEST_F(FoodLogFile, AppendsTheSeparatorThatGivesOneBlankLine) {
    const std::string entry = "9:36 AM 10/23/2026\r\ntoast\r\n";
    struct Case {
        std::string name;
        std::optional<std::string> before;  // none: no log
        std::string separator;
    };
    // The separator only tops up existing line ends to one blank line: no final line end gets two
    // CR LF, one line end (CR LF or a lone LF) gets one, two or more get none. A lone CR or spaces
    // after the last line end count as no line end, and a missing or empty log gets nothing.
    const std::vector<Case> cases = {
        {"missing", std::nullopt, ""},
        {"empty", "", ""},
        {"no final line end", "eggs", "\r\n\r\n"},
        {"one CR LF", "eggs\r\n", "\r\n"},
        {"two CR LF", "eggs\r\n\r\n", ""},
        {"three CR LF", "eggs\r\n\r\n\r\n", ""},
        {"one LF", "eggs\n", "\r\n"},
        {"two LF", "eggs\n\n", ""},
        {"LF then CR LF", "eggs\n\r\n", ""},
        {"CR alone", "eggs\r", "\r\n\r\n"},
        {"single byte", "x", "\r\n\r\n"},
        {"single LF", "\n", "\r\n"},
        {"spaces after the last line end", "eggs\r\n  ", "\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove("data/log.txt");
        if (c.before) write_log(*c.before);
        // Hour 9 and minute 36 become "9:36 AM" in the header.
        SaveResult result = save_entry(oct_23_2026, 9, 36, "toast");
        ASSERT_TRUE(result.report) << result.message;
        // value_or("") lets the missing-log case compare against the entry alone.
        EXPECT_EQ(read_log(), c.before.value_or("") + c.separator + entry);
        // The pure function takes the same optional text and must agree with what the save wrote
        // to the file.
        EXPECT_EQ(separator_before_entry(c.before), c.separator);
    }
}

TEST_F(FoodLogFile, WritesTheTypedTextTrimmedWithEachLineEndTrimmed) {
    // The whole text is trimmed, so leading blank lines and the first line's leading spaces go,
    // but later lines keep their indent; each line loses trailing spaces and tabs, LF becomes CR
    // LF, inner blank lines stay, and one final CR LF is added. A time and date with other words
    // on its line is allowed.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  toast  \r\n  with jam  ", "toast\r\n  with jam\r\n"},
        {"\r\n\r\n toast\n\njam\t\n", "toast\r\n\r\njam\r\n"},
        {"a\r\n   \r\nb", "a\r\n\r\nb\r\n"},
        {"soup 9:36 AM 10/23/2026", "soup 9:36 AM 10/23/2026\r\n"},
    };
    for (const auto& [typed, written] : cases) {
        SCOPED_TRACE(typed);
        fs::remove("data/log.txt");
        ASSERT_TRUE(save_entry(oct_23_2026, 21, 5, typed).report);
        // Hour 21 becomes 9 PM and minute 5 is padded to "05".
        EXPECT_EQ(read_log(), "9:05 PM 10/23/2026\r\n" + written);
    }
}

// Also in a program folder without a data folder yet: the save makes the
// folder before it holds the log.
TEST_F(FoodLogFile, SavingIntoAMissingLogCreatesItAndCountsTheEntry) {
    // First the log alone is removed, then the whole data folder; both must end the same way.
    for (const char* missing : {"data/log.txt", "data"}) {
        SCOPED_TRACE(missing);
        fs::remove_all(missing);
        // Hour 0 is written as "12:05 AM".
        SaveResult result = save_entry(oct_23_2026, 0, 5, "toast");
        ASSERT_TRUE(result.report) << result.message;
        EXPECT_EQ(*result.report,
                  "Created your food log, log.txt, in this program's data folder.\n");
        EXPECT_EQ(read_log(), "12:05 AM 10/23/2026\r\ntoast\r\n");
        // Nothing existed to back up, so no backup is made even with backups on.
        EXPECT_EQ(backup_count(), 0u);
        // The program's own entry counts as seen, and with no log and no setting the month-first
        // order used for writing is stored.
        EXPECT_EQ(settings().log_entries_seen, 1u);
        EXPECT_EQ(settings().log_date_order, LogDateOrder::month_day);
    }
}

TEST_F(FoodLogFile, BacksTheLogUpFirstWhenBackupsAreOn) {
    write_log(log_with_entries(1));
    // The backup is taken before the append, so the copy holds the log without "lunch".
    SaveResult result = save_entry(oct_23_2026, 12, 0, "lunch");
    ASSERT_TRUE(result.report) << result.message;
    const fs::path copy = fs::path("data") / "Backups" / "log 2026-10-23 19-52-07.txt";
    EXPECT_EQ(*result.report, "Backed up your food log to " + platform::path_to_utf8(copy) + ".\n");
    EXPECT_EQ(read_file(copy), log_with_entries(1));

    // With backups off the report is empty and the count stays at the one copy made above.
    change_settings([](Settings& s) { s.backups = false; });
    result = save_entry(oct_23_2026, 12, 30, "more");
    ASSERT_TRUE(result.report) << result.message;
    EXPECT_EQ(*result.report, "");
    EXPECT_EQ(backup_count(), 1u);
}

TEST_F(FoodLogFile, ReportsTheOldestBackupsRemoved) {
    fs::create_directories("data/Backups");
    // Ten old copies: i 0 to 8 give days 01 to 09 at 00-00-00, and i=9 gives day 01 at 01-00-00,
    // so "2026-10-01 00-00-00" is the oldest.
    for (int i = 0; i < 10; ++i) {
        write_file(fs::path("data/Backups") / ("log 2026-10-0" + std::to_string(i % 9 + 1) + " 0" +
                                               std::to_string(i / 9) + "-00-00.txt"),
                   "old");
    }
    write_log("eggs\r\n");
    SaveResult result = save_entry(oct_23_2026, 12, 0, "lunch");
    ASSERT_TRUE(result.report) << result.message;
    const fs::path removed = fs::path("data") / "Backups" / "log 2026-10-01 00-00-00.txt";
    // Searched rather than compared, because the report also names the new backup.
    EXPECT_NE(result.report->find("Removed the oldest backup, " + platform::path_to_utf8(removed) +
                                  ", to keep the newest ten.\n"),
              std::string::npos)
        << *result.report;
    // The new backup is added and the oldest removed, keeping ten.
    EXPECT_EQ(backup_count(), 10u);
}

TEST_F(FoodLogFile, EveryRefusalLeavesTheLogByteForByte) {
    const std::string utf16le = std::string("\xFF\xFE", 2) + std::string("9\0:\0003\0006\0", 8);
    const std::string utf16be = std::string("\xFE\xFF", 2) + std::string("\0009\0:", 4);
    const std::string conflict = "9:00 AM 25/3/2024\r\na\r\n\r\n9:00 AM 3/25/2024\r\nb\r\n";
    const std::string plain = log_with_entries(2);
    const std::string utf16 =
        "Your food log is saved in a format (UTF-16) that I cannot safely add to. Nothing was "
        "saved. In Notepad, use Save As and choose UTF-8, then try again.";
    struct Case {
        std::string name;
        std::string log;
        std::string typed;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"empty text", plain, " \r\n\t ", "Type what you want to write in the entry first."},
        {"a header line", plain, "lunch\r\n  9:36 AM 10/23/2026  \r\nsoup",
         "Line 2 of your entry, \"9:36 AM 10/23/2026\", looks like a time and date on its own, so "
         "your food log would read it as the start of a separate entry. Add a word to that line, "
         "or remove it. Nothing was saved."},
        {"an impossible header line", plain, "  13:05 PM 1/2/2024\nsoup",
         "Line 1 of your entry, \"13:05 PM 1/2/2024\", looks like a time and date on its own, so "
         "your food log would read it as the start of a separate entry. Add a word to that line, "
         "or remove it. Nothing was saved."},
        {"line numbers count blank lines", plain, "soup\n\n\n7:00 PM 1/2/2024",
         "Line 4 of your entry, \"7:00 PM 1/2/2024\", looks like a time and date on its own, so "
         "your food log would read it as the start of a separate entry. Add a word to that line, "
         "or remove it. Nothing was saved."},
        {"UTF-16 little-endian", utf16le, "soup", utf16},
        {"UTF-16 big-endian", utf16be, "soup", utf16},
        {"dates that disagree", conflict, "soup",
         "The dates in your food log do not agree with each other, so I can't tell which way to "
         "write the date. Nothing was saved."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_log(c.log);
        SaveResult result = save_entry(oct_23_2026, 9, 36, c.typed);
        EXPECT_FALSE(result.report);
        EXPECT_EQ(result.message, c.message);
        // Every refusal leaves the file exactly as it was.
        EXPECT_EQ(read_log(), c.log);
    }
    // Backups are on by default here, so no copy at all shows each refusal is decided before the
    // backup step.
    EXPECT_EQ(backup_count(), 0u);
}

TEST_F(FoodLogFile, RefusesWhenTheLogCannotBeOpened) {
    // With a folder at the log path the open fails; the system's reason sits inside the
    // parentheses, so only the start and end are checked.
    fs::create_directories("data/log.txt");  // a folder where the log should be
    SaveResult result = save_entry(oct_23_2026, 9, 36, "soup");
    EXPECT_FALSE(result.report);
    EXPECT_TRUE(result.message.starts_with("Your food log could not be opened ("));
    EXPECT_TRUE(result.message.ends_with("). Nothing was saved.")) << result.message;
}

TEST_F(FoodLogFile, RefusesWhenTheBackupFailsAndKeepsTheLog) {
    // A plain file named Backups stops the backup folder being made; the save then refuses and
    // appends nothing.
    write_file("data/Backups", "a file where the Backups folder should be");
    write_log("eggs\r\n");
    SaveResult result = save_entry(oct_23_2026, 9, 36, "soup");
    EXPECT_FALSE(result.report);
    EXPECT_TRUE(result.message.ends_with(" To keep your food log safe, nothing was saved."))
        << result.message;
    EXPECT_EQ(read_log(), "eggs\r\n");
}

TEST_F(FoodLogFile, ChoosesTheWritingOrderFromTheDatesThenTheSetting) {
    struct Case {
        std::string name;
        std::optional<std::string> log;
        LogDateOrder setting;
        bool day_first;
    };
    // Dates in the log decide first: a first number over 12 means day first and a second number
    // over 12 means month first, whatever the setting. When no date settles it (3/4, year-first
    // dates, no log, or unreadable bytes) the setting decides, and unset falls back to month
    // first.
    const std::vector<Case> cases = {
        {"no log", std::nullopt, LogDateOrder::unset, false},
        {"no log, day first set", std::nullopt, LogDateOrder::day_month, true},
        {"a day over 12 first", "9:00 AM 25/3/2024\r\n", LogDateOrder::month_day, true},
        {"a day over 12 second", "9:00 AM 3/25/2024\r\n", LogDateOrder::day_month, false},
        {"undecided", "9:00 AM 3/4/2024\r\n", LogDateOrder::day_month, true},
        {"undecided, nothing set", "9:00 AM 3/4/2024\r\n", LogDateOrder::unset, false},
        {"year first only", "2024-03-25 9:00\r\n", LogDateOrder::day_month, true},
        {"one odd byte", "\xFF", LogDateOrder::unset, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        change_settings([&](Settings& s) { s.log_date_order = c.setting; });
        // The view points into c.log, which lives until the end of the loop body, so it stays
        // valid for the call.
        WritingOrder order =
            date_order_for_writing(c.log ? std::optional<std::string_view>(*c.log) : std::nullopt);
        // day_first is empty only when the order cannot be chosen, and message then says why.
        ASSERT_TRUE(order.day_first) << order.message;
        EXPECT_EQ(*order.day_first, c.day_first);
    }
}

TEST_F(FoodLogFile, TheFirstEntryStoresTheOrderItWasWrittenIn) {
    write_log("9:00 AM 25/3/2024\r\npasta\r\n");
    // A day-first log makes the new header "23/10/2026" and stores day_month.
    ASSERT_TRUE(save_entry(oct_23_2026, 9, 36, "toast").report);
    EXPECT_EQ(read_log(), "9:00 AM 25/3/2024\r\npasta\r\n\r\n9:36 AM 23/10/2026\r\ntoast\r\n");
    EXPECT_EQ(settings().log_date_order, LogDateOrder::day_month);

    // Once stored, later dates in the log still decide.
    write_log("9:00 AM 3/25/2024\r\npasta\r\n");
    // Now the log's dates say month first, so they win over the stored day_month and the header is
    // written "10/23/2026", while the stored setting stays day_month.
    ASSERT_TRUE(save_entry(oct_23_2026, 9, 36, "toast").report);
    EXPECT_EQ(read_log(), "9:00 AM 3/25/2024\r\npasta\r\n\r\n9:36 AM 10/23/2026\r\ntoast\r\n");
    EXPECT_EQ(settings().log_date_order, LogDateOrder::day_month);
}

TEST_F(FoodLogFile, CreateEmptyLog) {
    fs::remove("data/log.txt");
    // A falsy result means the empty log was made.
    EXPECT_FALSE(create_empty_log());
    EXPECT_EQ(read_log(), "");

    write_log("eggs\r\n");
    // An existing log is left untouched and this still counts as success.
    EXPECT_FALSE(create_empty_log());
    EXPECT_EQ(read_log(), "eggs\r\n");

    fs::remove_all("data");
    // Unlike save_entry, this does not make the data folder, so it fails with a sentence and
    // leaves no file behind.
    std::optional<std::string> failed = create_empty_log();
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->starts_with("Your food log could not be created (")) << *failed;
    EXPECT_FALSE(fs::exists("data/log.txt"));
}

TEST_F(FoodLogFile, CountsEntries) {
    EXPECT_EQ(count_entries_in(""), 0u);
    EXPECT_EQ(count_entries_in(log_with_entries(3)), 3u);
    // Bytes before the first header and odd bytes inside the entry do not stop the one header
    // being counted.
    EXPECT_EQ(count_entries_in("\xEF\xBB\xBF"
                               "9:00 AM 1/2/2024\n\xFF\xFE x\n"),
              1u);
    fs::remove("data/log.txt");
    // count_entries reads the file and gives nullopt when there is no log, unlike count_entries_in
    // on empty text, which gives 0.
    EXPECT_EQ(count_entries(), std::nullopt);
    write_log(log_with_entries(4));
    EXPECT_EQ(count_entries(), 4u);
}

TEST_F(FoodLogFile, NoteEntriesSeenWaitsForEntriesNotYetReported) {
    struct Case {
        std::optional<uint64_t> seen;
        uint64_t before;
        std::optional<uint64_t> after;
    };
    // The stored count moves to the file's count (3) only when it is missing or equals the count
    // taken before the save; a stored 1 below the before-count 2 means an entry added outside is
    // still unreported, so it stays 1.
    const std::vector<Case> cases = {
        {std::nullopt, 2, 3},
        {2, 2, 3},
        {1, 2, 1},  // one entry added outside is still to be reported
    };
    write_log(log_with_entries(3));
    for (const Case& c : cases) {
        change_settings([&](Settings& s) { s.log_entries_seen = c.seen; });
        note_entries_seen(c.before);
        EXPECT_EQ(settings().log_entries_seen, c.after);
    }
}

TEST_F(FoodLogFile, NoticesEntriesAddedOutside) {
    struct Case {
        std::string name;
        std::optional<uint64_t> seen;
        int in_file;
        bool reported;
    };
    // A report comes only when the file holds more entries than the stored count, never on a first
    // run with no count; the stored count is set to the file's count every time, as checked below.
    const std::vector<Case> cases = {
        {"first run", std::nullopt, 7, false},
        {"two added", 5, 7, true},
        {"fewer than before", 5, 4, false},
        {"no change", 7, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        change_settings([&](Settings& s) {
            s.log_entries_seen = c.seen;
            s.log_date_order = LogDateOrder::month_day;
        });
        write_log(log_with_entries(c.in_file));
        // With 5 seen and 7 in the file, the added entries are the 6th and 7th.
        std::optional<EntriesAddedOutside> added = entries_added_outside();
        EXPECT_EQ(settings().log_entries_seen, static_cast<uint64_t>(c.in_file));
        ASSERT_EQ(added.has_value(), c.reported);
        if (!added) continue;
        // Each entry takes three lines: the 6th and 7th start on lines 16 and 19.
        EXPECT_EQ(added->lines, (std::vector<uint64_t>{16, 19}));
        ASSERT_TRUE(added->newest);
        // newest is the latest time among the added entries.
        EXPECT_EQ(timeutil::stamp_text(*added->newest), "2024-01-07 09:00");
    }

    fs::remove("data/log.txt");
    // With no log there is nothing to report.
    EXPECT_FALSE(entries_added_outside());
}

TEST_F(FoodLogFile, EntriesAddedOutsideHaveNoNewestWhenDatingWouldNeedAQuestion) {
    change_settings([](Settings& s) { s.log_entries_seen = 1; });
    write_log("9:00 AM 1/2/2024\r\na\r\n\r\n9:00 AM 1/3/2024\r\nb\r\n");
    std::optional<EntriesAddedOutside> added = entries_added_outside();
    ASSERT_TRUE(added);
    EXPECT_EQ(added->lines, std::vector<uint64_t>{4});
    EXPECT_FALSE(added->newest);
}

TEST_F(FoodLogFile, EntriesAddedInNotepadStayReportedAfterTheProgramSavesOne) {
    change_settings([](Settings& s) { s.log_entries_seen = 5; });
    write_log(log_with_entries(7));
    // The file held 7 against 5 seen, so after this save the stored count stays 5 instead of
    // moving to 8, and the two outside entries are not lost.
    ASSERT_TRUE(save_entry(oct_23_2026, 9, 36, "toast").report);
    EXPECT_EQ(settings().log_entries_seen, 5u);
    std::optional<EntriesAddedOutside> added = entries_added_outside();
    ASSERT_TRUE(added);
    // Entries 6, 7 and the program's own 8th are reported; the newest is the program's entry.
    EXPECT_EQ(added->lines.size(), 3u);
    EXPECT_EQ(timeutil::stamp_text(*added->newest), "2026-10-23 09:36");
    // Reporting moves the stored count to the file's 8.
    EXPECT_EQ(settings().log_entries_seen, 8u);
}

// Another copy kept the settings through the whole wait for the count: the
// count is saved all the same, the one taken when the entry was added, so
// the next start offers only the entry added in Notepad meanwhile.
TEST_F(FoodLogFile, AnEntrySavedWhileAnotherCopyHoldsTheSettingsIsNotNewAtTheNextStart) {
    // change_one sets the starting count directly.
    ASSERT_FALSE(settings::change_one([](Settings& s) {
        s.log_entries_seen = 1;
        s.log_date_order = LogDateOrder::month_day;
    }));
    write_log(log_with_entries(1));
    {
        test::ScopedHeldElsewhere other;
        ASSERT_TRUE(other.taken());
        // The original pause is kept so the override can still wait for real after its one-time
        // append.
        const auto pause = platform::overrides().hold_pause;
        bool added_in_notepad = false;
        platform::overrides().hold_pause = [&](int milliseconds) {
            // std::exchange returns the old flag and sets it, so only the first pause appends the
            // outside entry.
            if (!std::exchange(added_in_notepad, true)) {
                std::ofstream("data/log.txt", std::ios::binary | std::ios::app)
                    << "\r\n9:00 AM 1/5/2024\r\nsoup\r\n";
            }
            pause(milliseconds);
        };
        // The hold makes the save wait for the settings after its append; during that wait a
        // second entry lands in the log.
        SaveResult saved = save_entry(oct_23_2026, 9, 36, "eggs");
        ASSERT_TRUE(saved.report) << saved.message;
        EXPECT_TRUE(other.let_go()) << "nothing waited past one whole wait";
    }
    // The count saved is the 2 taken when "eggs" was appended, not the 3 now in the file, so the
    // outside entry stays new.
    EXPECT_EQ(settings().log_entries_seen, 2u);
    std::optional<EntriesAddedOutside> added = entries_added_outside();
    ASSERT_TRUE(added);
    EXPECT_EQ(added->lines.size(), 1u);
    ASSERT_TRUE(added->newest);
    EXPECT_EQ(timeutil::stamp_text(*added->newest), "2024-01-05 09:00");
    // The count was saved in the end, so nothing about entries seen goes to the problem log.
    EXPECT_EQ(read_file("data/problem log.txt").value_or("").find("entries seen"),
              std::string::npos);
}

// A settings file that cannot be written keeps the entry saved and the user
// told so; the problem log says once why the count is not kept.
TEST_F(FoodLogFile, ACountThatCannotBeSavedIsWrittenToTheProblemLogOnce) {
    struct Case {
        std::string what;
        std::function<void()> block;
        std::string why;
    };
    // Declared before the cases so the third case's lambda can hold it by reference.
    std::optional<test::ScopedHeldElsewhere> held;
    // Three ways to block saving settings: a folder at the settings path, a folder at its
    // ".append" side path, and another copy holding the settings without letting go.
    const std::vector<Case> cases = {
        {"a folder in the file's place", [] { fs::create_directory("data/settings.txt"); },
         "The settings could not be saved ("},
        {"a folder in the place of its side file",
         [] { fs::create_directory("data/settings.txt.append"); }, " is in the way"},
        {"another copy holding it for good", [&] { held.emplace(true); },
         " is in use by another copy of Tavelin"},
    };
    const std::string not_kept =
        " ERROR: The number of food log entries seen could not be saved, so the next start may "
        "offer the entries just added as new. ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("data");
        fs::create_directory("data");
        write_log(log_with_entries(1));
        // Blocking comes after the log is written, so only the settings save is affected.
        c.block();
        SaveResult saved = save_entry(oct_23_2026, 9, 36, "eggs");
        // Released at once so the next case and later code can take the settings.
        held.reset();
        EXPECT_TRUE(saved.report) << saved.message;
        // The entry was still appended: 1 entry before plus this one.
        EXPECT_EQ(count_entries(), 2u);
        const std::string problems = read_file("data/problem log.txt").value_or("");
        const size_t at = problems.find(not_kept);
        ASSERT_NE(at, std::string::npos) << problems;
        // The second search starts past the first match, so a repeat of the sentence would be
        // found.
        EXPECT_EQ(problems.find(not_kept, at + 1), std::string::npos) << problems;
        // The line runs from the match to the next newline, or to the end when none follows.
        const std::string line = problems.substr(at, problems.find('\n', at) - at);
        EXPECT_NE(line.find(c.why), std::string::npos) << line;
    }
}

TEST_F(FoodLogFile, LatestAddedTime) {
    const std::vector<FoodLogEntry> entries = {{"a", 300, 1}, {"b", 100, 4}, {"c", 200, 7}};
    // Only entries whose third field is 4 or 7 are weighed, so a's time of 300 is ignored and c's
    // 200 wins.
    EXPECT_EQ(latest_added_time(entries, {4, 7}), 200);
    EXPECT_EQ(latest_added_time(entries, {9}), std::nullopt);
}

// ---- Reading for the summaries ----

// Quotes the first entry whose date is not written year first.
const std::string date_order_question =
    "I cannot tell whether the dates in your food log are written month/day or day/month, because "
    "no date has a number over 12. For example, line 5 says 9:00 AM 3/4/2024.";

TEST_F(FoodLogFile, ReadingFailsWithASentence) {
    const std::string missing =
        "There is no food log file named data\\log.txt in this program's folder yet. To add one, "
        "use Import data and choose My food log.";
    const std::string empty =
        "No entries were found in data\\log.txt. Each entry should start with a line holding just "
        "a time and date, such as 9:36 AM 10/23/2026.";
    const std::string conflict =
        "The dates in your food log do not agree with each other. Some have a first number over 12 "
        "and some have a second number over 12, so I cannot tell which is the month.";
    // Each failure gives its own sentence: no file, no header line, bytes that yield no headers
    // (reading does not give the UTF-16 sentence that saving does), and dates that disagree.
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
        {std::nullopt, missing},
        {"", empty},
        {"just words\r\n", empty},
        {std::string("\xFF\xFE"
                     "9\0:\0"
                     "3\0"
                     "6\0",
                     10),
         empty},
        {"9:00 AM 25/3/2024\r\n9:00 AM 3/25/2024\r\n", conflict},
    };
    for (const auto& [log, message] : cases) {
        SCOPED_TRACE(message);
        fs::remove("data/log.txt");
        if (log) write_log(*log);
        test::ScriptedQuestions questions;
        report::ReadFoodLogResult result = report::read_food_log(questions);
        EXPECT_FALSE(result.log);
        EXPECT_EQ(result.message, message);
        // None of these asks a question.
        EXPECT_TRUE(questions.asked().empty());
        // Reading never creates or changes the log; a missing one stays missing.
        EXPECT_EQ(read_log(), log);
    }

    fs::remove("data/log.txt");
    // A folder at the log path makes the open fail with the system's reason.
    fs::create_directories("data/log.txt");
    test::ScriptedQuestions questions;
    report::ReadFoodLogResult result = report::read_food_log(questions);
    EXPECT_TRUE(result.message.starts_with("Your food log file could not be opened ("))
        << result.message;
}

// ---- Entries cut short by a crash, files too big, a failing close ---------------

const std::string toast_log = "9:00 AM 1/13/2024\r\ntoast\r\n";
// The separator and the header of the 9:36 AM entry, stopped inside its date.
const std::string cut_short = "\r\n9:36 AM 10/2";
const std::string eggs_entry = "\r\n9:36 AM 10/23/2026\r\neggs\r\n";

std::vector<std::string> entry_texts() {
    // Answers nothing, so any question asked is declined; an empty vector means the read failed.
    test::ScriptedQuestions questions;
    report::ReadFoodLogResult read = report::read_food_log(questions);
    std::vector<std::string> texts;
    if (read.log) {
        for (const FoodLogEntry& entry : read.log->entries) texts.push_back(entry.text);
    }
    return texts;
}

// The cut-off header would join the entry before it ("toast 9:36 AM 10/2");
// instead the next read or save takes it back first.
TEST_F(FoodLogFile, AnEntryStoppedPartWayIsTakenBackBeforeTheLogIsUsedAgain) {
    for (bool save_next : {false, true}) {
        SCOPED_TRACE(save_next ? "save" : "read");
        write_log(toast_log);
        {
            // The writer stops the save by throwing after cut_short.size() bytes, leaving exactly
            // the separator and part of the header.
            test::ScopedStoppingWriter writer(cut_short.size());
            EXPECT_THROW((void)save_entry(oct_23_2026, 9, 36, "eggs"), test::WriteStopped);
        }
        // Without a take-back this fragment would be read as text of the toast entry, as "toast
        // 9:36 AM 10/2".
        EXPECT_EQ(read_log(), toast_log + cut_short) << "what the crash left";
        if (save_next) {
            SaveResult saved = save_entry(oct_23_2026, 9, 36, "eggs");
            EXPECT_TRUE(saved.report) << saved.message;
            // The next save first restores the log, then appends the whole entry with the same one
            // CR LF separator.
            EXPECT_EQ(read_log(), toast_log + eggs_entry);
        } else {
            EXPECT_EQ(entry_texts(), std::vector<std::string>{"toast"});
            // A read alone also restores the file, not just its own view.
            EXPECT_EQ(read_log(), toast_log);
        }
        // The side record kept during an append is gone after the take-back.
        EXPECT_FALSE(fs::exists(files::append_record_path(log_path())));
    }
}

#ifndef _WIN32
TEST_F(FoodLogFile, AProgramKilledWhileSavingLeavesNoPartOfTheEntry) {
    write_log(toast_log);
    // The save runs and is killed after the same number of bytes, so no in-process cleanup can
    // run.
    ASSERT_TRUE(test::kill_during_append(cut_short.size(),
                                         [] { (void)save_entry(oct_23_2026, 9, 36, "eggs"); }));
    EXPECT_EQ(read_log(), toast_log + cut_short) << "what the kill left";
    // Counting entries is enough to take back the fragment: the count is 1 and the file is
    // restored, as the next line checks.
    EXPECT_EQ(count_entries(), 1u);
    EXPECT_EQ(read_log(), toast_log);
}

// Two copies saving an entry at once, each deciding from the log as it
// stands when its turn comes: the second entry follows exactly one blank
// line too, both entries count as seen (so the next start reports neither
// as added outside), and only a copy that found no log says it made one.
// With a long log, reading it takes long enough that both copies have read
// it before either adds its entry. The first try stops the first copy after
// its append, as it saves its count of entries seen, before the second
// starts: only the hold kept past the append keeps the second entry out
// until the count is saved.
TEST_F(FoodLogFile, TwoCopiesSavingAtOnceLeaveOneBlankLineBetweenTheirEntries) {
    change_settings([](Settings& s) {
        s.backups = false;
        s.log_date_order = LogDateOrder::month_day;
    });
    std::string year;
    // 1500 entries make reading slow enough that both copies have read the log before either
    // appends.
    for (int i = 0; i < 1500; ++i)
        year += "9:00 AM 1/13/2024\r\ntoast " + std::to_string(i) + "\r\n\r\n";
    const std::string entries[] = {"9:36 AM 10/23/2026\r\neggs\r\n",
                                   "9:40 AM 10/23/2026\r\njam\r\n"};
    struct Start {
        std::string what;
        std::optional<std::string> log;  // none: no log yet
        std::string separator;           // before the first new entry
    };
    const std::vector<Start> starts = {
        {"no log", std::nullopt, ""},
        {"an empty log", "", ""},
        {"a log ending with a blank line", year, ""},
        {"a log ending without its line end", year + "toast", "\r\n\r\n"},
    };
    const std::string created = "Created your food log";
    constexpr int tries = 5;
    for (const Start& start : starts) {
        SCOPED_TRACE(start.what);
        int wrong = 0;
        std::string first_wrong;
        for (int i = 0; i < tries; ++i) {
            fs::remove("data/log.txt");
            if (start.log) write_log(*start.log);
            // The stored count starts at the file's count, so both new entries must add exactly 2.
            const uint64_t seen_before = start.log ? count_entries_in(*start.log) : 0;
            change_settings([&](Settings& s) { s.log_entries_seen = seen_before; });
            // Copy 0 saves "eggs" at 9:36 and copy 1 "jam" at 9:40; a success reads "Saved. " plus
            // the report, a refusal its message.
            auto save = [](int copy) -> std::string {
                SaveResult saved =
                    save_entry(oct_23_2026, 9, copy == 0 ? 36 : 40, copy == 0 ? "eggs" : "jam");
                return saved.report ? "Saved. " + *saved.report : saved.message;
            };
            std::optional<std::array<std::string, 2>> said;
            // The first try stops a copy at its first write to a settings file other than an
            // append, after its log append, before the second copy starts; later tries run both at
            // once.
            if (i == 0) {
                auto stopped = test::said_after_a_stop(
                    [](const fs::path& path, platform::WriteMode mode) {
                        return mode != platform::WriteMode::append &&
                               path.filename().string().starts_with("settings");
                    },
                    save);
                ASSERT_TRUE(stopped);
                EXPECT_TRUE(stopped->stopped);
                said = stopped->said;
            } else {
                said = test::said_by_two_copies_at_once(save);
            }
            ASSERT_TRUE(said);
            const std::string now = read_log().value_or("");
            const std::string before = start.log.value_or("") + start.separator;
            // Either copy may go first, but the two entries must be joined by one CR LF, so one
            // blank line sits between them.
            const bool blank_lines_right = now == before + entries[0] + "\r\n" + entries[1] ||
                                           now == before + entries[1] + "\r\n" + entries[0];
            // Exactly one copy says it made the log when there was none, and none does otherwise.
            const int made = static_cast<int>((*said)[0].starts_with("Saved. " + created)) +
                             static_cast<int>((*said)[1].starts_with("Saved. " + created));
            const auto seen = settings().log_entries_seen;
            if (!blank_lines_right || made != (start.log ? 0 : 1) || seen != seen_before + 2) {
                if (wrong++ == 0) {
                    // Only the first failure is described, with the last 100 bytes of the old log
                    // kept so the join can be seen.
                    first_wrong = (*said)[0] + "--\n" + (*said)[1] + "--\nseen " +
                                  std::to_string(seen.value_or(0)) + " of " +
                                  std::to_string(seen_before + 2) + "; the log ends:\n" +
                                  now.substr(before.size() > 100 ? before.size() - 100 : 0);
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "of " << tries << "; the first:\n" << first_wrong;
    }
}

TEST_F(FoodLogFile, BlankLinesCostNoMemoryAndALogTooLargeForMemoryIsASentence) {
#ifdef TAVELIN_NO_MEMORY_LIMIT
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit under an address-space limit";
#else
    // 128 MiB, the address-space limit for both checks.
    constexpr size_t limit = size_t{128} << 20;
    // 16 MiB of line ends after one entry: a list of the lines would take 256 MiB.
    write_log(toast_log + std::string(size_t{16} << 20, '\n'));
    // Reading a log that is mostly blank lines must still find just the toast entry under the
    // limit.
    EXPECT_EQ(test::run_with_memory_limit(
                  limit, [] { return entry_texts() == std::vector<std::string>{"toast"} ? 0 : 1; }),
              0);

    // The file is made 1 GiB without writing its bytes; a read and a save under the limit must
    // both fail with the out-of-memory reason in their own sentences.
    fs::resize_file("data/log.txt", size_t{1} << 30);  // far beyond the limit, unwritten
    EXPECT_EQ(test::run_with_memory_limit(
                  limit,
                  [] {
                      test::ScriptedQuestions questions;
                      auto read = report::read_food_log(questions);
                      SaveResult saved = save_entry(oct_23_2026, 9, 36, "eggs");
                      const std::string why = files::out_of_memory().text;
                      bool ok =
                          !read.log &&
                          read.message == "Your food log file could not be opened (" + why + ")." &&
                          !saved.report &&
                          saved.message ==
                              "Your food log could not be opened (" + why + "). Nothing was saved.";
                      return ok ? 0 : 1;
                  }),
              0);
#endif
}
#endif

// The bytes are written and flushed when the close fails: the entry is
// saved, and saying otherwise would have the user save it twice.
TEST_F(FoodLogFile, AFailingCloseAfterTheFlushIsNoFailedSave) {
    write_log(toast_log);
    // Error 5 is given only at the close step, after the bytes are written and flushed.
    platform::overrides().failing_write_step =
        [](platform::WriteStep step) -> std::optional<uint32_t> {
        if (step == platform::WriteStep::close) return 5;
        return std::nullopt;
    };
    SaveResult saved = save_entry(oct_23_2026, 9, 36, "eggs");
    // Cleared right after the save so only that save sees the failing close.
    platform::overrides().failing_write_step = nullptr;
    EXPECT_TRUE(saved.report) << saved.message;
    // The entry counts as saved and the file holds it once.
    EXPECT_EQ(read_log(), toast_log + eggs_entry);
}

TEST_F(FoodLogFile, AsksTheDateOrderOnlyWhenNothingElseSettlesIt) {
    const std::string undecided =
        "stray words\r\n\r\n2024-05-06 8:00 AM\r\nlunch\r\n9:00 AM 3/4/2024\r\nsoup\r\n";
    struct Case {
        std::string name;
        std::string log;
        LogDateOrder setting;
        // Outer none means no question should be asked; an inner none means the question is
        // declined.
        std::optional<std::optional<size_t>> answer;  // none: no question expected
        std::string read_as;                          // "" when the log is not read
    };
    // The question comes only when no date over 12 and no setting decides: 0 is month/day, 1 is
    // day/month, and skipping or index 2 (not offered) stops the read. A date with 30 first
    // decides even over a month_day setting, and year-first dates alone need no order.
    const std::vector<Case> cases = {
        {"month/day chosen", undecided, LogDateOrder::unset, std::optional<size_t>(0),
         "2024-03-04 09:00"},
        {"day/month chosen", undecided, LogDateOrder::unset, std::optional<size_t>(1),
         "2024-04-03 09:00"},
        {"skipped", undecided, LogDateOrder::unset, std::optional<size_t>(), ""},
        {"an answer not offered", undecided, LogDateOrder::unset, std::optional<size_t>(2), ""},
        {"setting day/month", undecided, LogDateOrder::day_month, std::nullopt, "2024-04-03 09:00"},
        {"setting month/day", undecided, LogDateOrder::month_day, std::nullopt, "2024-03-04 09:00"},
        {"dates decide", undecided + "9:00 AM 30/4/2024\r\n", LogDateOrder::month_day, std::nullopt,
         "2024-04-03 09:00"},
        {"year first only", "2024-03-04 9:00 AM\r\nsoup\r\n", LogDateOrder::unset, std::nullopt,
         "2024-03-04 09:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        change_settings([&](Settings& s) { s.log_date_order = c.setting; });
        write_log(c.log);
        // value_or(nullopt) gives the script a declining answer in cases where no question is
        // expected.
        test::ScriptedQuestions questions{c.answer.value_or(std::nullopt)};
        report::ReadFoodLogResult result = report::read_food_log(questions);
        if (c.answer) {
            ASSERT_EQ(questions.asked().size(), 1u);
            EXPECT_EQ(questions.asked()[0].question, date_order_question);
            EXPECT_EQ(questions.asked()[0].options,
                      (std::vector<std::string>{"month/day", "day/month"}));
            EXPECT_EQ(questions.asked()[0].decline, "skip");
        } else {
            EXPECT_TRUE(questions.asked().empty());
        }
        if (c.read_as.empty()) {
            EXPECT_FALSE(result.log);
            EXPECT_EQ(result.message,
                      "The food log was not read, because its date order was not chosen.");
        } else {
            ASSERT_TRUE(result.log) << result.message;
            ASSERT_FALSE(result.log->entries.empty());
            EXPECT_EQ(timeutil::stamp_text(result.log->entries[0].time), c.read_as);
            // The opening "stray words" line is the one line outside any entry.
            EXPECT_EQ(result.log->parsed.stray_lines.size(), c.log.starts_with("stray") ? 1u : 0u);
        }
        // Reading never stores the answer.
        EXPECT_EQ(settings().log_date_order, c.setting);
        EXPECT_EQ(read_log(), c.log);
    }
}

TEST_F(FoodLogFile, AsksWhetherTimesWithoutAmPmUseThe24HourClock) {
    const std::string two =
        "8:00 1/2/2024\r\neggs\r\n\r\n9:15 1/2/2024\r\ntea\r\n\r\n"
        "7:00 PM 1/2/2024\r\ndinner\r\n";
    const std::string two_question =
        "2 entries have no AM or PM, and I cannot tell whether your food log uses the 24-hour "
        "clock:\nLine 1: 8:00 1/2/2024\nLine 4: 9:15 1/2/2024\nDo these use the 24-hour clock, so "
        "8:00 means morning?";
    struct Case {
        std::string name;
        std::optional<size_t> answer;
        size_t dated;
        size_t left_out;
    };
    // The only option is yes, reading 8:00 as morning; declining, or the unoffered index 1, leaves
    // the two entries out and keeps the PM one.
    const std::vector<Case> cases = {
        {"yes", 0, 3, 0},
        {"declined", std::nullopt, 1, 2},
        {"an answer not offered", 1, 1, 2},
    };
    // A set date order keeps the date question out, so only the clock question is asked.
    change_settings([](Settings& s) { s.log_date_order = LogDateOrder::month_day; });
    write_log(two);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScriptedQuestions questions{c.answer};
        report::ReadFoodLogResult result = report::read_food_log(questions);
        ASSERT_EQ(questions.asked().size(), 1u);
        EXPECT_EQ(questions.asked()[0].question, two_question);
        EXPECT_EQ(questions.asked()[0].options,
                  std::vector<std::string>{"yes, they use the 24-hour clock"});
        EXPECT_EQ(questions.asked()[0].decline, "leave these entries out");
        ASSERT_TRUE(result.log) << result.message;
        EXPECT_EQ(result.log->entries.size(), c.dated);
        EXPECT_EQ(result.log->left_out.size(), c.left_out);
        if (c.dated == 3) {
            EXPECT_EQ(timeutil::stamp_text(result.log->entries[0].time), "2024-01-02 08:00");
        }
    }

    // A time past noon shows the clock: nothing is asked and all are read.
    write_log(two + "\r\n14:00 1/3/2024\r\nsoup\r\n");
    test::ScriptedQuestions none;
    report::ReadFoodLogResult result = report::read_food_log(none);
    EXPECT_TRUE(none.asked().empty());
    ASSERT_TRUE(result.log);
    EXPECT_EQ(result.log->entries.size(), 4u);
}

TEST_F(FoodLogFile, The24HourQuestionListsTenEntriesAndCountsTheRest) {
    change_settings([](Settings& s) { s.log_date_order = LogDateOrder::month_day; });
    std::string log;
    std::string lines;
    // Each header is its own line with no text, so entry i sits on line i; only the first ten are
    // listed.
    for (int i = 1; i <= 12; ++i) {
        std::string header = "9:05 1/" + std::to_string(i) + "/2024";
        log += header + "\r\n";
        if (i <= 10) lines += "Line " + std::to_string(i) + ": " + header + "\n";
    }
    write_log(log);
    test::ScriptedQuestions questions;
    ASSERT_TRUE(report::read_food_log(questions).log);
    ASSERT_EQ(questions.asked().size(), 1u);
    EXPECT_EQ(questions.asked()[0].question,
              "12 entries have no AM or PM, and I cannot tell whether your food log uses the "
              "24-hour clock:\n" +
                  lines + "And 2 more.\nDo these use the 24-hour clock, so 9:05 means morning?");

    write_log("9:05 1/2/2024\r\n");
    test::ScriptedQuestions one;
    (void)report::read_food_log(one);  // only the question matters here
    ASSERT_EQ(one.asked().size(), 1u);
    // With a single entry the sentence uses the singular.
    EXPECT_TRUE(one.asked()[0].question.starts_with("1 entry has no AM or PM,"));
}

TEST_F(FoodLogFile, BothQuestionsCanBeAskedInOneRead) {
    write_log("9:00 3/4/2024\r\nsoup\r\n");
    // Answers go in the order asked: 1 picks day/month for the date question, then 0 says yes to
    // the clock question. Were the clock asked first, 1 would be unoffered and no entry would be
    // read.
    test::ScriptedQuestions questions{1, 0};
    report::ReadFoodLogResult result = report::read_food_log(questions);
    ASSERT_EQ(questions.asked().size(), 2u);
    ASSERT_TRUE(result.log) << result.message;
    ASSERT_EQ(result.log->entries.size(), 1u);
    // Day first with a 24-hour clock reads "9:00 3/4/2024" as 3 April at 09:00.
    EXPECT_EQ(timeutil::stamp_text(result.log->entries[0].time), "2024-04-03 09:00");
}

TEST_F(FoodLogFile, AskDateOrder) {
    const std::vector<std::pair<std::optional<size_t>, uint8_t>> cases = {
        {0, 0}, {1, 1}, {std::nullopt, 255}, {2, 255}, {255, 255}};
    for (const auto& [answer, expected] : cases) {
        test::ScriptedQuestions questions{answer};
        // The question puts in the given file name, line number and header text word for word.
        EXPECT_EQ(report::ask_date_order(questions, "this file", 12, "03/04/2024 10:00"), expected);
        ASSERT_EQ(questions.asked().size(), 1u);
        EXPECT_EQ(questions.asked()[0].question,
                  "I cannot tell whether the dates in this file are written month/day or "
                  "day/month, because no date has a number over 12. For example, line 12 says "
                  "03/04/2024 10:00.");
    }
}

}  // namespace
}  // namespace tavelin::log

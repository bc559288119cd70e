#include "foundation/problem_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "foundation/files.h"
#include "foundation/numbers.h"
#include "foundation/version.h"
#include "test_support/scoped_overrides.h"
#include "test_support/scoped_work_folder.h"
#include "test_support/two_copies.h"

namespace tavelin::problem_log {
namespace {

constexpr std::string_view log_file = "data/problem log.txt";

class ProblemLog : public ::testing::Test {
protected:
    ProblemLog() : clock_(platform::LocalTime{2024, 3, 5, 19, 5, 7}) {}
    ~ProblemLog() override {
        clear_typed_words();
        apply_settings(level_errors, "", "");
    }

    void use(int level, std::string email = {}, std::string key = {}) {
        apply_settings(level, email, key);
    }

    std::string written() const { return folder_.read(log_file); }

    test::ScopedWorkFolder folder_;
    test::ScopedClock clock_;
};

TEST_F(ProblemLog, LevelSettingGatesEachLevel) {
    struct Case {
        int setting;
        bool error, info, detail;
    };
    for (Case c : {Case{0, false, false, false}, Case{1, true, false, false},
                   Case{2, true, true, false}, Case{3, true, true, true}}) {
        SCOPED_TRACE(c.setting);
        std::filesystem::remove(folder_.path() / "data" / "problem log.txt");
        use(c.setting);
        EXPECT_EQ(level(), c.setting);
        error("e");
        info("i");
        detail("d");
        std::string text = written();
        EXPECT_EQ(text.find(" ERROR: e\r\n") != std::string::npos, c.error) << text;
        EXPECT_EQ(text.find(" INFO: i\r\n") != std::string::npos, c.info) << text;
        EXPECT_EQ(text.find(" DETAIL: d\r\n") != std::string::npos, c.detail) << text;
    }
}

TEST_F(ProblemLog, OffCreatesNoFile) {
    use(0);
    error("nothing");
    EXPECT_FALSE(folder_.exists("data"));
}

TEST_F(ProblemLog, LineHasStampLevelAndFoldedMessage) {
    use(3);
    info("  first\r\nsecond\nthird \r\n");
    clock_.set(platform::LocalTime{2024, 12, 31, 0, 0, 59});
    detail("fake\r2023-01-01 00:00:00 ERROR: injected");
    EXPECT_EQ(written(),
              "2024-03-05 19:05:07 INFO: first | second | third\r\n"
              "2024-12-31 00:00:59 DETAIL: fake | 2023-01-01 00:00:00 ERROR: injected\r\n");
}

TEST_F(ProblemLog, AppendsToWhatIsThere) {
    folder_.write(log_file, "older line\r\n");
    error("new");
    EXPECT_EQ(written(), "older line\r\n2024-03-05 19:05:07 ERROR: new\r\n");
}

TEST_F(ProblemLog, ParseLevelTakesOnlyTheFourWords) {
    EXPECT_EQ(parse_level("off"), 0);
    EXPECT_EQ(parse_level("errors"), 1);
    EXPECT_EQ(parse_level("information"), 2);
    EXPECT_EQ(parse_level("everything"), 3);
    for (std::string_view bad : {"Errors", "ERRORS", "", " off", "all", "1"}) {
        EXPECT_FALSE(parse_level(bad)) << bad;
    }
}

TEST_F(ProblemLog, PrivateWordsAreReplacedEverywhere) {
    struct Case {
        std::string email, key, message, expected;
    };
    const Case cases[] = {
        {"me@example.org", "abcDEF123", "mail me@example.org key abcDEF123, again me@example.org",
         "mail [email address] key [USDA key], again [email address]"},
        {"", "abcDEF123", "abcDEF123abcDEF123", "[USDA key][USDA key]"},
        {" me@example.org ", "", "to me@example.org.", "to [email address]."},
        {"a@", "k1", "a@ k1", "a@ k1"},                          // two bytes or fewer stay
        {"me@example.org", "abc", "ABC abc", "ABC [USDA key]"},  // case matters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        use(1, c.email, c.key);
        EXPECT_EQ(redact(c.message), c.expected);
    }
    use(1, "me@example.org", "abcDEF123");
    error("crash near me@example.org with abcDEF123");
    EXPECT_EQ(written(),
              "2024-03-05 19:05:07 ERROR: crash near [email address] with [USDA key]\r\n");
}

TEST_F(ProblemLog, LabelsAreNeverRedactedAgain) {
    // A key that is part of a label must not eat into the label just written.
    use(1, "addr@example.org", "address");
    EXPECT_EQ(redact("addr@example.org and address"), "[email address] and [USDA key]");
}

TEST_F(ProblemLog, TypedButUnsavedWordsAreRedactedUntilCleared) {
    use(1, "old@example.org", "OLDKEY1");
    set_typed_words(" new@example.org", "NEWKEY22 ");
    EXPECT_EQ(redact("old@example.org new@example.org OLDKEY1 NEWKEY22"),
              "[email address] [email address] [USDA key] [USDA key]");
    apply_settings(level_errors, "", "");  // a save with other values keeps the typed words
    EXPECT_EQ(redact("new@example.org NEWKEY22"), "[email address] [USDA key]");
    clear_typed_words();
    EXPECT_EQ(redact("new@example.org NEWKEY22"), "new@example.org NEWKEY22");
}

// Damaged words stay private for the rest of the run, so each test's words
// are its own.
TEST_F(ProblemLog, DamagedWordsStayPrivateAndKeepTheirFirstLabel) {
    add_damaged_word("  DMG-KEY-1 ", key_label);
    add_damaged_word("DMG-KEY-1", email_label);  // the same word again
    add_damaged_word("d1", key_label);           // too short to be private
    add_damaged_word("dmg-mail@example.org", email_label);
    // A saved word the same as a damaged one keeps the saved one's label.
    use(1, "DMG-SAVED-2", "");
    add_damaged_word("DMG-SAVED-2", key_label);
    // The longest word wins wherever two begin at one place.
    add_damaged_word("DMG-KEY-1-LONGER", email_label);

    const std::string message = "DMG-KEY-1 d1 dmg-mail@example.org DMG-SAVED-2 DMG-KEY-1-LONGER";
    const std::string expected = "[USDA key] d1 [email address] [email address] [email address]";
    EXPECT_EQ(redact(message), expected);
    // Saving and typing other words leaves the damaged ones in force.
    use(1, "other@example.org", "OTHERKEY");
    set_typed_words("typed@example.org", "TYPEDKEY");
    EXPECT_EQ(redact("DMG-KEY-1 dmg-mail@example.org"), "[USDA key] [email address]");
}

TEST_F(ProblemLog, ThousandsOfDamagedWordsAreEachRedacted) {
    for (int i = 0; i < 3000; ++i) {
        const std::string word = "many" + std::to_string(i) + "@example.org";
        add_damaged_word(word, email_label);
        add_damaged_word(word, key_label);
    }
    for (int i : {0, 1, 1499, 2999}) {
        EXPECT_EQ(redact("to many" + std::to_string(i) + "@example.org."), "to [email address].");
    }
}

// ---- The seven-day trim ----

TEST_F(ProblemLog, TrimDropsOldLinesWhereverTheyStand) {
    clock_.set(platform::LocalTime{2024, 3, 20, 12, 0, 30});
    folder_.write(log_file,
                  "2024-03-12 11:00:00 ERROR: eight days old\r\n"
                  "2024-03-14 10:00:00 INFO: six days old\r\n"
                  "no stamp here\r\n"
                  "2024-03-12 09:00:00 ERROR: eight days old again \xFF\xFE\r\n"
                  "2024-03-13 11:59:59 ERROR: seven days and a minute\n"
                  "2024-03-13 12:00:00 ERROR: exactly seven days \xC3\r\n"
                  "short\r\n"
                  "\r\n"
                  "2024-03-19 08:00:00 INFO: yesterday");
    drop_old_lines();
    EXPECT_EQ(written(),
              "2024-03-14 10:00:00 INFO: six days old\r\n"
              "no stamp here\r\n"
              "2024-03-13 12:00:00 ERROR: exactly seven days \xC3\r\n"
              "short\r\n"
              "\r\n"
              "2024-03-19 08:00:00 INFO: yesterday\r\n");
}

TEST_F(ProblemLog, TrimLooksPastByteOrderMarksAndKeepsThem) {
    // An editor may have saved the log with a mark in front of the first stamp.
    clock_.set(platform::LocalTime{2024, 3, 20, 12, 0, 0});
    struct Case {
        std::string text, expected;
    };
    const Case cases[] = {
        {"\xEF\xBB\xBF"
         "2024-03-01 10:00:00 ERROR: old\r\n2024-03-19 10:00:00 ERROR: new\r\n",
         "\xEF\xBB\xBF"
         "2024-03-19 10:00:00 ERROR: new\r\n"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF"
         "2024-03-01 10:00:00 ERROR: old\n",
         "\xEF\xBB\xBF\xEF\xBB\xBF"},
        {"\xEF\xBB\xBFunstamped\n2024-03-01 10:00:00 ERROR: old\n", "\xEF\xBB\xBFunstamped\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        folder_.write(log_file, c.text);
        drop_old_lines();
        EXPECT_EQ(written(), c.expected);
    }
}

TEST_F(ProblemLog, TrimOfOnlyOldLinesLeavesAnEmptyFile) {
    clock_.set(platform::LocalTime{2024, 3, 20, 12, 0, 0});
    folder_.write(log_file, "2024-03-01 10:00:00 ERROR: old\r\n2024-03-02 10:00:00 INFO: old\r\n");
    drop_old_lines();
    EXPECT_TRUE(folder_.exists(log_file));
    EXPECT_EQ(written(), "");
}

TEST_F(ProblemLog, TrimWithNothingOldLeavesTheFileAlone) {
    clock_.set(platform::LocalTime{2024, 3, 20, 12, 0, 0});
    // LF-only line ends would become CR LF if the file were rewritten.
    const std::string text = "2024-03-19 10:00:00 ERROR: new\nunstamped\n";
    folder_.write(log_file, text);
    drop_old_lines();
    EXPECT_EQ(written(), text);
    EXPECT_TRUE(folder_.temporaries("data").empty());
}

TEST_F(ProblemLog, TrimWithoutALogDoesNothing) {
    drop_old_lines();
    EXPECT_FALSE(folder_.exists(log_file));
}

// ---- Taking turns with a trim ----

// Another copy keeping the log's turn (its side file held here, through a
// handle of its own) for longer than a line waits. The pauses between tries
// are counted, not slept; with a `tick`, each lasts to the system timer's
// next one.
class TurnKeptElsewhere {
public:
    explicit TurnKeptElsewhere(std::chrono::microseconds tick = {}) : pauses_({}, tick) {
        taken_ = !files::create_folders(turn_path().parent_path()) &&
                 !platform::hold_file(turn_path(), true, held_, 0);
    }
    TurnKeptElsewhere(const TurnKeptElsewhere&) = delete;
    TurnKeptElsewhere& operator=(const TurnKeptElsewhere&) = delete;

    bool taken() const { return taken_; }
    // The time that passed on the steady clock while this copy kept the turn.
    int64_t waited_us() const { return pauses_.now_us(); }

private:
    test::ScopedCountedPauses pauses_;
    platform::HeldFile held_;
    bool taken_ = false;
};

TEST_F(ProblemLog, WhileAnotherCopyKeepsTheTurnALineWaitsBoundedAndATrimWaitsForTheNextStart) {
    const std::string log = "2024-02-01 10:00:00 ERROR: a month old\r\n";
    struct Case {
        const char* what;
        void (*act)();
        std::string expected;
    };
    const Case cases[] = {
        {"a line is added all the same", [] { error("new"); },
         log + "2024-03-05 19:05:07 ERROR: new\r\n"},
        {"the trim is skipped", [] { drop_old_lines(); }, log},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder_.write(log_file, log);
        TurnKeptElsewhere other;
        ASSERT_TRUE(other.taken());
        c.act();
        EXPECT_EQ(written(), c.expected);
        EXPECT_EQ(other.waited_us(), int64_t{hold_wait_ms} * 1000);
        EXPECT_TRUE(folder_.temporaries("data").empty());
    }
}

// Windows' usual timer stretches each 20 ms pause to 31.25 ms: the line
// still waits two seconds, not the three that counting its pauses made.
TEST_F(ProblemLog, ALineWaitsTheTimeNotTheCountOfItsPauses) {
    TurnKeptElsewhere other(std::chrono::microseconds(15625));
    ASSERT_TRUE(other.taken());
    error("new");
    EXPECT_EQ(written(), "2024-03-05 19:05:07 ERROR: new\r\n");
    EXPECT_GE(other.waited_us(), int64_t{hold_wait_ms} * 1000);
    EXPECT_LE(other.waited_us(), int64_t{hold_wait_ms} * 1000 + 31250);
}

TEST_F(ProblemLog, TurnIsLetGoAndItsSideFileRemoved) {
    clock_.set(platform::LocalTime{2024, 3, 20, 12, 0, 0});
    folder_.write(log_file, "2024-03-01 10:00:00 ERROR: old\r\n");
    drop_old_lines();
    error("after the trim");
    EXPECT_EQ(written(), "2024-03-20 12:00:00 ERROR: after the trim\r\n");
    EXPECT_FALSE(folder_.exists("data/problem log.txt.turn"));
    platform::HeldFile turn;
    EXPECT_FALSE(platform::hold_file(turn_path(), true, turn, 0)) << "nothing keeps the turn";
}

// The trim's own temporary file that a trim cut short left behind is
// cleared whatever its age: a live writer of one would keep the turn.
TEST_F(ProblemLog, TrimClearsItsOwnLeftoverTemporaryFile) {
    clock_.set(platform::LocalTime{2024, 3, 20, 12, 0, 0});
    folder_.write(log_file, "2024-03-01 10:00:00 ERROR: old\r\n");
    folder_.write("data/problem log.txt.4242-7.new", "cut short");
    folder_.write("data/readings.csv.4242-7.new", "another file's");
    drop_old_lines();
    EXPECT_EQ(written(), "");
    EXPECT_EQ(folder_.temporaries("data"), std::vector<std::string>{"readings.csv.4242-7.new"});
}

constexpr int rounds_beside_a_writer = 20;
constexpr int old_lines_per_trim = 3000;

std::string old_lines() {
    std::string lines;
    for (int i = 0; i < old_lines_per_trim; ++i) {
        lines += "2024-02-01 10:00:00 ERROR: old line " + std::to_string(i) + "\r\n";
    }
    return lines;
}

// What starts each line of a writer that numbers its lines.
std::string writer_mark(std::string_view writer) {
    return "2024-03-05 19:05:07 ERROR: " + std::string(writer) + " ";
}

// How many of the writer's `count` lines the log holds in the order written
// (in one pass: a writer that is never held up writes many).
int lines_kept(const std::string& log, std::string_view writer, int count) {
    const std::string mark = writer_mark(writer);
    int kept = 0;
    int next = 0;
    for (size_t at = 0, end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2) {
        const std::string_view line(log.data() + at, end - at);
        if (!line.starts_with(mark)) continue;
        const std::optional<uint64_t> number = numbers::parse_u64(line.substr(mark.size()));
        if (!number || *number < static_cast<uint64_t>(next) ||
            *number >= static_cast<uint64_t>(count)) {
            continue;
        }
        ++kept;
        next = static_cast<int>(*number) + 1;
    }
    return kept;
}

// A writer that never pauses can keep a trim from its turn for the whole
// wait; the trim is then skipped, and tried again here as at the next start.
constexpr int tries_per_trim = 5;

// Adds a log's worth of old lines and trims, again and again; in how many
// rounds the old lines went. A round whose trims were all skipped is no
// fault: the next round's trim takes its old lines too.
int trim_again_and_again(const test::ScopedWorkFolder& folder, int rounds) {
    const std::string old = old_lines();
    const auto log = folder.path() / log_file;
    if (files::create_folders(log.parent_path())) return -1;
    int trimmed = 0;
    for (int i = 0; i < rounds; ++i) {
        // Only this copy rewrites the log, so adding to it here is safe.
        if (platform::write_file(log, old, platform::WriteMode::append, false)) return -1;
        bool gone = false;
        for (int tries = 0; tries < tries_per_trim && !gone; ++tries) {
            drop_old_lines();
            gone = folder.read(log_file).find(" old line ") == std::string::npos;
        }
        if (gone) ++trimmed;
    }
    return trimmed;
}

// A thread of this copy writing lines while the main thread trims: the turn
// keeps them apart within one process too.
TEST_F(ProblemLog, LinesWrittenOnAnotherThreadDuringTrimsAreAllKept) {
    constexpr int rounds = 10;
    std::atomic<bool> stop{false};
    int count = 0;
    std::thread writer([&] {
        while (!stop) error("thread " + std::to_string(count++));
    });
    const int trimmed = trim_again_and_again(folder_, rounds);
    stop = true;
    writer.join();
    EXPECT_GT(trimmed, 0) << "no trim got its turn";
    EXPECT_EQ(lines_kept(written(), "thread", count), count) << "of " << count;
}

#ifndef _WIN32
// Another copy writes lines without a pause while this one trims a log full
// of old lines again and again: every line it wrote is there afterwards,
// and the old lines are gone. Without the turn, lines added during a trim
// went with the old file.
TEST_F(ProblemLog, TrimsBesideAnotherCopyWritingWithoutPauseLoseNoLine) {
    test::Signal stop;
    int trimmed = 0;
    auto said = test::said_by_two_copies_at_once([&](int copy) {
        if (copy == 0) {
            trimmed = trim_again_and_again(folder_, rounds_beside_a_writer);
            stop.give();
            return std::string();
        }
        int count = 0;
        while (!stop.wait(std::chrono::milliseconds(0))) error("copy " + std::to_string(count++));
        return std::to_string(count);
    });
    ASSERT_TRUE(said);
    const int count = std::stoi((*said)[1]);
    // The last round's old lines, should its trims all have been skipped.
    drop_old_lines();
    const std::string log = written();
    EXPECT_GT(trimmed, 0) << "no trim got its turn";
    EXPECT_GT(count, 0);
    EXPECT_EQ(lines_kept(log, "copy", count), count) << "of " << count;
    EXPECT_EQ(log.find(" old line "), std::string::npos);
}
#endif

// ---- The crash line ----
// The child of a fast death test shares this test's working folder; Windows
// runs death tests in a fresh process, so its crash tests spawn their own.
#if GTEST_HAS_DEATH_TEST && !defined(_WIN32)

std::string expected_crash_line(std::string_view message) {
    return "2024-03-05 19:05:07 ERROR: The program crashed (" + std::string(message) +
           "). Version: " + version::version_and_date() + ".\r\n";
}

TEST_F(ProblemLog, CrashWritesItsLineBeforeTheProgramEnds) {
    GTEST_FLAG_SET(death_test_style, "fast");
    struct Case {
        const char* name;
        int level;
        void (*fail)();
        std::optional<std::string> message;  // none: nothing is written
    };
    const Case cases[] = {
        {"uncaught exception on another thread", 1,
         [] { std::thread([] { throw std::runtime_error("boom\nsecond line"); }).join(); },
         "boom | second line"},
        {"failure without a message", 1, [] { std::terminate(); }, "unknown"},
        {"private words in the message", 1,
         [] {
             std::thread([] {
                 throw std::invalid_argument("bad SECRET123 for me@example.org");
             }).join();
         },
         "bad [USDA key] for [email address]"},
        {"log off", 0, [] { std::terminate(); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(folder_.path() / "data" / "problem log.txt");
        use(c.level, "me@example.org", "SECRET123");
        EXPECT_DEATH(
            {
                install_crash_hook();
                c.fail();
            },
            "");
        if (c.message) {
            EXPECT_EQ(written(), expected_crash_line(*c.message));
        } else {
            EXPECT_FALSE(folder_.exists(log_file));
        }
    }
}

// The crash line never waits for the turn: the thread that crashed may be
// the one keeping it, or another copy keeps it stuck. A wait here ends the
// crashing process before its line.
TEST_F(ProblemLog, CrashLineIsWrittenWithoutWaitingForTheTurn) {
    GTEST_FLAG_SET(death_test_style, "fast");
    TurnKeptElsewhere other;
    ASSERT_TRUE(other.taken());
    EXPECT_DEATH(
        {
            platform::overrides().hold_pause = [](int) { ::_exit(3); };
            install_crash_hook();
            std::terminate();
        },
        "");
    EXPECT_EQ(written(), expected_crash_line("unknown"));
}

#endif

}  // namespace
}  // namespace tavelin::problem_log

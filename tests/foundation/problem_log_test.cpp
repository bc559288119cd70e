#include "foundation/problem_log.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "foundation/version.h"
#include "test_support/scoped_overrides.h"
#include "test_support/scoped_work_folder.h"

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

#endif

}  // namespace
}  // namespace tavelin::problem_log

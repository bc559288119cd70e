/*
 * Tests the message helpers in several areas. They cover which shown texts count as failures and
 * how shown messages and focus moves are written to the problem log, along with the remembered
 * last-shown text. They also cover the information and yes/no boxes sent through the fake shell,
 * the three-way question box and its answer mapping, and small text helpers for line ends and
 * capitals. Each fixture test gets its own work folder, a fixed clock, the log level set to
 * everything and a fake shell that replays queued answers in order.
 */
#include "bin/tavelin-window/logic/messages.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support/fake_shell.h"
#include "test_support/scoped_log_level.h"
#include "test_support/scoped_overrides.h"
#include "test_support/scoped_work_folder.h"

namespace tavelin::messages {
namespace {

namespace box = shell::box;
namespace answer = shell::answer;

class Messages : public ::testing::Test {
protected:
    // The last-shown text is emptied first so that focus-move checks never see a text left over
    // from another test.
    Messages() : clock_(platform::LocalTime{2024, 3, 5, 19, 5, 7}) { set_last_shown_text(""); }

    void use_level(int level) { level_.set(level); }
    // Reads the problem log that the code under test writes into the scoped work folder.
    std::string log() const { return folder_.read("data/problem log.txt"); }

    test::ScopedWorkFolder folder_;
    test::ScopedClock clock_;
    test::ScopedLogLevel level_{problem_log::level_everything};
    test::FakeShell shell_;
};

TEST_F(Messages, ShownTextsThatReadAsFailuresAreErrors) {
    struct Case {
        std::string_view text;
        bool failure;
    };
    // Matching ignores case ("Could Not", "FAILED"), and both "Error" cases, which start the text,
    // are not failures.
    const Case cases[] = {
        {"The file Could Not be read.", true},
        {"It couldn't be saved.", true},
        {"The download FAILED.", true},
        {"A network error happened.", true},
        {"Error 5 happened.", false},  // no space before it
        {"Errors: none.", false},
        {"Everything was saved.", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reads_as_failure(c.text), c.failure) << c.text;
    }

    // At the errors level, failure texts are written as ERROR lines and other texts as DETAIL
    // lines, which this level drops.
    use_level(problem_log::level_errors);
    log_shown_message("Message", "The file Could Not be read.");
    log_shown_message("Results box", "Error 5 happened.");
    log_shown_message("Import results", "A network error\nhappened.");
    std::string written = log();
    EXPECT_NE(written.find("ERROR: Message: The file Could Not be read.\r\n"), std::string::npos);
    // A line break inside a shown text becomes " | " in the log, and each entry ends with CR LF.
    EXPECT_NE(written.find("ERROR: Import results: A network error | happened.\r\n"),
              std::string::npos);
    EXPECT_EQ(written.find("Error 5"), std::string::npos) << "DETAIL, below the level";
}

TEST_F(Messages, MovedToIsLoggedOnlyForANewTextAtLevelEverything) {
    // The shown text is remembered trimmed and with LF line ends, so the next focus move onto that
    // same text is not logged.
    log_shown_message("Results box", "  Latest reading:\r\n120 mg/dL \n");
    note_focus_move("Latest reading:\n120 mg/dL");  // the text just shown
    note_focus_move("&Latest reading");
    // A move onto the text logged just before is written only once.
    note_focus_move("&Latest reading");  // same text again
    std::string long_text(299, 'x');
    long_text += "\xC3\xA9\xC3\xA9";  // 301 characters, the last two of two bytes
    // 299 ASCII characters plus two two-byte characters make 301 characters; the log keeps 300
    // characters, cutting between characters and not inside one, then adds "...".
    note_focus_move(long_text);
    std::string written = log();
    EXPECT_EQ(written.find("Moved to: Latest reading:"), std::string::npos) << written;
    size_t first = written.find("DETAIL: Moved to: Latest reading\r\n");
    EXPECT_NE(first, std::string::npos) << written;
    // The search starts past the first entry, so any second copy of it would be found.
    EXPECT_EQ(written.find("Moved to: Latest reading\r\n", first + 20), std::string::npos);
    EXPECT_NE(written.find("Moved to: " + std::string(299, 'x') + "\xC3\xA9...\r\n"),
              std::string::npos);

    // Levels 0, 1 and 2 are all below everything, so none of these moves is logged.
    for (int level : {0, 1, 2}) {
        use_level(level);
        note_focus_move("Another control");
    }
    EXPECT_EQ(log().find("Another control"), std::string::npos);
}

TEST_F(Messages, LastShownTextIsTrimmedWithLineFeeds) {
    set_last_shown_text(" a\r\nb\r ");
    // Swapping returns the stored text and keeps the new one; " a\r\nb\r " is stored trimmed as
    // "a\nb".
    EXPECT_EQ(swap_last_shown_text("c"), "a\nb");
    EXPECT_EQ(swap_last_shown_text(""), "c");
}

TEST_F(Messages, InformationBoxAndYesNoQuestions) {
    // The four queued answers are used in call order, and a failed box counts as No.
    shell_.answer_boxes({answer::ok, answer::yes, answer::no, answer::failed});
    message_box(7, "Your data was saved.");
    EXPECT_TRUE(ask_yes_no(7, "Import it?"));
    EXPECT_FALSE(ask_yes_no_default_no(0, "Remove it?"));
    EXPECT_FALSE(ask_yes_no(0, "Shown at all?"));

    const auto& boxes = shell_.boxes();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].owner, 7u);
    EXPECT_EQ(boxes[0].caption, "Tavelin");
    EXPECT_EQ(boxes[0].flags, box::icon_information);
    EXPECT_EQ(boxes[1].caption, "Tavelin question");
    EXPECT_EQ(boxes[1].flags, box::yes_no | box::icon_question);
    // The default-No question adds default_button2 to the same flags as a plain question.
    EXPECT_EQ(boxes[2].flags, box::yes_no | box::icon_question | box::default_button2);

    std::string written = log();
    EXPECT_NE(written.find("DETAIL: Message: Your data was saved."), std::string::npos);
    EXPECT_NE(written.find("DETAIL: Question: Import it? Answer: Yes"), std::string::npos);
    EXPECT_NE(written.find("DETAIL: Question: Remove it? Answer: No"), std::string::npos);
    EXPECT_NE(written.find("DETAIL: Question: Shown at all? Answer: No"), std::string::npos);
}

TEST_F(Messages, FinishedText) {
    EXPECT_EQ(finished_text("Read file", "Results box"),
              "Read file has finished. Press OK to go to the Results box.");
}

TEST_F(Messages, QuestionBoxWithTwoOptions) {
    // With two options, Yes takes the first and No the second, Cancel is the skip choice, and the
    // default is the third button.
    QuestionBox made = question_box("Which order?", {"month/day", "day/month"}, "skip");
    EXPECT_EQ(made.text, "Which order?\n\nYes: month/day.\nNo: day/month.\nCancel: skip.");
    EXPECT_EQ(made.flags, box::yes_no_cancel | box::icon_question | box::default_button3);

    shell_.answer_boxes({answer::yes, answer::no, answer::cancel, answer::failed});
    BoxQuestions questions(42);
    // Yes gives option 0, No gives option 1, and both Cancel and a failed box give no choice.
    for (std::optional<size_t> expected : {std::optional<size_t>(0), std::optional<size_t>(1),
                                           std::optional<size_t>(), std::optional<size_t>()}) {
        EXPECT_EQ(questions.ask("Which order?", {"month/day", "day/month"}, "skip"), expected);
    }
    ASSERT_EQ(shell_.boxes().size(), 4u);
    EXPECT_EQ(shell_.boxes()[0].owner, 42u);
    EXPECT_EQ(shell_.boxes()[0].caption, "Tavelin question");
    EXPECT_EQ(shell_.boxes()[0].text, made.text);
    EXPECT_EQ(log(), "") << "the callback's questions are not logged";
}

TEST_F(Messages, QuestionBoxWithOneOptionNoGivesNone) {
    // With one option there is no Cancel button: No is the skip choice and is also the default.
    QuestionBox made =
        question_box("24-hour times?", {"read them as 24-hour"}, "leave these entries out");
    EXPECT_EQ(made.text,
              "24-hour times?\n\nYes: read them as 24-hour.\nNo: leave these entries out.");
    EXPECT_EQ(made.flags, box::yes_no | box::icon_question | box::default_button2);

    shell_.answer_boxes({answer::yes, answer::no});
    BoxQuestions questions(0);
    EXPECT_EQ(questions.ask("24-hour times?", {"read them"}, "leave out"), 0u);
    // Here No means skip, so it gives no choice rather than an index.
    EXPECT_EQ(questions.ask("24-hour times?", {"read them"}, "leave out"), std::nullopt);
    EXPECT_EQ(question_answer(answer::cancel, 1), std::nullopt);
}

TEST(MessageTexts, LineEnds) {
    // Only CR LF pairs change; a lone CR stays, so "\r\r\n" becomes "\r\n".
    EXPECT_EQ(crlf_to_lf("a\r\nb\nc\rd\r\r\n"), "a\nb\nc\rd\r\n");
    // Every LF becomes CR LF without doubling one that already had a CR, and empty stays empty.
    EXPECT_EQ(results_box_text("a\nb\r\nc\n"), "a\r\nb\r\nc\r\n");
    EXPECT_EQ(results_box_text(""), "");
}

TEST(MessageTexts, CapitalizeFirst) {
    // A multi-byte first character is capitalized as a whole character, and the result can be
    // longer than the input, as here.
    EXPECT_EQ(capitalize_first("\xC3\x9F"
                               "e"),
              "SSe");
    EXPECT_EQ(capitalize_first(""), "");
    EXPECT_EQ(capitalize_first("update ready"), "Update ready");
    EXPECT_EQ(capitalize_first("\xC3\xA9t\xC3\xA9"), "\xC3\x89t\xC3\xA9");
    // A first character with no capital leaves the text unchanged.
    EXPECT_EQ(capitalize_first("1 update"), "1 update");
}

}  // namespace
}  // namespace tavelin::messages

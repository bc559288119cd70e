/*
 * Tests how the doctor report form becomes report options, and how saving it writes files, asks
 * questions and reports back. read_report_options turns the date radios, section boxes, meal
 * controls and typed texts into DoctorReportOptions or a sentence. save_report reads the form,
 * asks the save dialog for a path, derives the page and spreadsheet paths, asks before replacing,
 * writes both files, and remembers or forgets the name and birth date. The base fixture's work
 * folder holds the readings, food log and settings. ScriptedQuestions takes the food log's
 * date-order question, and FakeShell records dialogs, message boxes and shell calls.
 */
#include "bin/tavelin-window/logic/doctor_report_form.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/store.h"
#include "foundation/settings.h"
#include "foundation/text_format.h"
#include "test_support/fake_shell.h"
#include "test_support/interrupted_writes.h"
#include "test_support/report_fixture.h"
#include "test_support/saved_settings.h"
#include "test_support/scripted_questions.h"

namespace tavelin::doctor_form {
namespace {

using shell::answer::no;
using shell::answer::yes;

// A food log whose entries say which number is the month (25 is no month).
constexpr std::string_view clear_log =
    "8:00 AM 3/19/2026\r\ntoast and a salad\r\n9:00 PM 3/25/2026\r\ncake\r\n";
// A food log whose date order only the user can tell.
constexpr std::string_view ambiguous_log = "8:00 AM 3/4/2026\r\ntoast\r\n";

// Every test reads at one fixed moment, noon on 20 March 2026, so the relative date radios yield
// known days; day builds a day number in 2026.
class DoctorReportForm : public test::ReportTest {
protected:
    static MinuteStamp now() { return at(2026, 3, 20, 12, 0); }
    static int64_t day(int64_t month, int64_t day_of_month) {
        return timeutil::days_from_civil(2026, month, day_of_month);
    }

    // The value the read options hold, or the failure shown.
    OptionsOrSentence read(const ReportForm& form) {
        // The questions go to the script, whose asked() list shows whether the food log was read
        // far enough to ask its date order.
        return read_report_options(form, now(), questions_);
    }

    test::ScriptedQuestions questions_;
};

// The second control, for the word, is enabled only with the Meals box on, the only-word radio
// checked and all entries unchecked; all entries wins when both are checked, and the first control
// follows the Meals box alone.
TEST(DoctorReportMealControls, FollowTheMealsBoxAndTheCheckedRadio) {
    struct Case {
        bool meals, all, only;
        MealControls enabled;
    };
    const Case cases[] = {
        {false, false, false, {false, false}}, {false, true, false, {false, false}},
        {false, false, true, {false, false}},  {false, true, true, {false, false}},
        {true, false, false, {true, false}},   {true, true, false, {true, false}},
        {true, false, true, {true, true}},     {true, true, true, {true, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(meal_controls(c.meals, c.all, c.only), c.enabled) << c.meals << c.all << c.only;
    }
}

// No radio checked behaves as last 7 days; each range ends today and counts today, so 7 days start
// at today − 6.
TEST_F(DoctorReportForm, TheDatesFollowTheCheckedRadio) {
    const int64_t today = day(3, 20);
    struct Case {
        Dates dates;
        int64_t first;
        int64_t last;
    };
    const Case cases[] = {
        {Dates::none, today - 6, today},     {Dates::last_7, today - 6, today},
        {Dates::last_14, today - 13, today}, {Dates::last_30, today - 29, today},
        {Dates::own, day(2, 27), day(3, 2)},
    };
    for (const Case& c : cases) {
        ReportForm form;
        form.dates = c.dates;
        // The pickers are set in every case, but only Dates::own reads them.
        date_picker::set_date_entry(form.from, day(2, 27));
        date_picker::set_date_entry(form.to, day(3, 2));
        OptionsOrSentence got = read(form);
        ASSERT_TRUE(std::holds_alternative<doctor::DoctorReportOptions>(got));
        const auto& options = std::get<doctor::DoctorReportOptions>(got);
        EXPECT_EQ(options.first_day, c.first) << static_cast<int>(c.dates);
        EXPECT_EQ(options.last_day, c.last) << static_cast<int>(c.dates);
    }

    ReportForm swapped;
    swapped.dates = Dates::own;
    date_picker::set_date_entry(swapped.from, day(3, 2));
    date_picker::set_date_entry(swapped.to, day(2, 27));
    // With the own dates reversed, read_report_options returns the picker's refusal sentence
    // unchanged.
    EXPECT_EQ(std::get<std::string>(read(swapped)), date_picker::from_after_to_message);
}

// clear_log holds two entries, and the whole log comes through whenever Meals is on; the word is
// set only for the only-word radio without all entries, trimmed of spaces and tabs.
TEST_F(DoctorReportForm, TheWordAndTheEntriesFollowTheMealControls) {
    write_food_log(clear_log);
    struct Case {
        bool meals, all, only;
        std::string_view typed;
        std::optional<std::string> word;
        size_t entries;
    };
    const Case cases[] = {
        {false, false, true, "", std::nullopt, 0},  // the word is not looked at
        {true, true, false, "salad", std::nullopt, 2},
        {true, true, true, "", std::nullopt, 2},  // All entries counts first
        {true, false, false, "", std::nullopt, 2},
        {true, false, true, "  salad\t", "salad", 2},
    };
    for (const Case& c : cases) {
        ReportForm form;
        form.include[meals_switch] = c.meals;
        form.all_entries = c.all;
        form.only_word = c.only;
        form.word = std::string(c.typed);
        OptionsOrSentence got = read(form);
        ASSERT_TRUE(std::holds_alternative<doctor::DoctorReportOptions>(got)) << c.typed;
        const auto& options = std::get<doctor::DoctorReportOptions>(got);
        EXPECT_EQ(options.word, c.word);
        EXPECT_EQ(options.entries.size(), c.entries);
        EXPECT_EQ(options.meals, c.meals);
    }
}

// The ambiguous log would ask its date order if read, so an empty asked() shows the blank word is
// refused first.
TEST_F(DoctorReportForm, ABlankWordIsToldBeforeTheFoodLogIsRead) {
    write_food_log(ambiguous_log);
    ReportForm form;
    form.include[meals_switch] = true;
    form.all_entries = false;
    form.only_word = true;
    form.word = " \t ";
    EXPECT_EQ(std::get<std::string>(read(form)), blank_word_sentence);
    EXPECT_TRUE(questions_.asked().empty());
}

// No food log exists yet, so reading fails with a sentence naming the file, and each refusal ends
// by telling how to make the report without the section.
TEST_F(DoctorReportForm, AFoodLogThatCannotBeReadIsToldWithTheWayAround) {
    const std::string way_around =
        " To make the report without it, untick Meals and medication section.";
    ReportForm form;
    form.include[meals_switch] = true;
    std::string missing = std::get<std::string>(read(form));
    EXPECT_TRUE(missing.starts_with("There is no food log file named")) << missing;
    EXPECT_TRUE(missing.ends_with(way_around)) << missing;

    // The ambiguous log asks its date order once; with no order chosen, the read is refused.
    write_food_log(ambiguous_log);
    EXPECT_EQ(std::get<std::string>(read(form)),
              "The food log was not read, because its date order was not chosen." + way_around);
    EXPECT_EQ(questions_.asked().size(), 1U);

    // Without the Meals section the log is not read at all.
    form.include[meals_switch] = false;
    EXPECT_TRUE(std::holds_alternative<doctor::DoctorReportOptions>(read(form)));
    EXPECT_EQ(questions_.asked().size(), 1U);
}

TEST_F(DoctorReportForm, EachBoxSetsItsOwnSwitchAndTheTextsStayAsTyped) {
    write_food_log(clear_log);
    using Switch = bool doctor::DoctorReportOptions::*;
    // Member pointers listed in the order of form.include, so ticking index i must set exactly
    // in_order[i]; the clear log lets the Meals case read successfully.
    const Switch in_order[switch_count] = {
        &doctor::DoctorReportOptions::average,       &doctor::DoctorReportOptions::gmi,
        &doctor::DoctorReportOptions::time_in_range, &doctor::DoctorReportOptions::variability,
        &doctor::DoctorReportOptions::lows,          &doctor::DoctorReportOptions::highest_lowest,
        &doctor::DoctorReportOptions::data_amount,   &doctor::DoctorReportOptions::how_taken,
        &doctor::DoctorReportOptions::meals};
    for (size_t ticked = 0; ticked < switch_count; ++ticked) {
        ReportForm form;
        form.include.fill(false);
        form.include[ticked] = true;
        form.name = " Ann ";
        form.birth = "2 January 1970 ";
        form.note = "Line one\r\nLine two";
        auto options = std::get<doctor::DoctorReportOptions>(read(form));
        for (size_t i = 0; i < switch_count; ++i) {
            EXPECT_EQ(options.*in_order[i], i == ticked) << ticked << " " << i;
        }
        // Name, birth and note pass through with their spaces and line ends, unlike the word,
        // which is trimmed.
        EXPECT_EQ(options.name, " Ann ");
        EXPECT_EQ(options.birth_date, "2 January 1970 ");
        EXPECT_EQ(options.note, "Line one\r\nLine two");
    }
}

// ---- Saving ------------------------------------------------------------------

class DoctorReportSave : public DoctorReportForm {
protected:
    // Three readings on 18 and 19 March fall inside the last seven days before the fixed now, and
    // the out folder starts empty. The name and birth are typed with remember on, which is why
    // success texts end with remembered_line.
    void SetUp() override {
        write_readings({test_reading(at(2026, 3, 18, 8, 0), 120),
                        test_reading(at(2026, 3, 19, 8, 0), 145),
                        test_reading(at(2026, 3, 19, 8, 5), 150)});
        std::filesystem::create_directories(work().path() / "out");
        form_.name = "Ann Example";
        form_.birth = "2 January 1970";
        form_.remember = true;
    }

    static Reading test_reading(MinuteStamp time, int64_t glucose) {
        return Reading{"S1", time, glucose, ReadingKind::automatic};
    }

    // The path in the output folder as the dialog returns it.
    std::string out(std::string_view name) const {
        // Converted through the platform path functions so it compares equal with the paths
        // save_report puts in its outcome.
        return platform::path_to_utf8(work().path() / "out" / platform::path_from_utf8(name));
    }
    std::string read_out(std::string_view name) const {
        return work().read("out/" + std::string(name));
    }
    bool out_exists(std::string_view name) const {
        return work().exists("out/" + std::string(name));
    }

    // Queues one answer for the save dialog, none meaning cancelled, then saves with owner handle
    // 42, which the message boxes are later checked to carry.
    SaveOutcome save_as(std::optional<std::string> chosen) {
        shell_.answer_dialogs({std::move(chosen)});
        return save_report(form_, now(), questions_, 42);
    }

    // What the model writes for this form, the spreadsheet named so.
    std::string expected_page(std::string_view spreadsheet_name) {
        // The expected bytes come from the report model run on the same options and store, so
        // these tests check what is written, not the page's layout.
        auto options = std::get<doctor::DoctorReportOptions>(read(form_));
        return doctor::report_html(*store::load().store, options, now(), spreadsheet_name);
    }
    std::string expected_spreadsheet() {
        auto options = std::get<doctor::DoctorReportOptions>(read(form_));
        return doctor::spreadsheet_text(
            doctor::readings_with_kind_in_dates(*store::load().store, options), false);
    }

    // Stores remembered settings with a different name beforehand so a test can see whether saving
    // replaced or kept them; the assertion expects save_settings to report no failure.
    static void remember(std::string_view name) {
        Settings stored = settings::load().settings;
        stored.remember_person = true;
        stored.report_name = std::string(name);
        stored.report_birth = "1 May 1960";
        ASSERT_FALSE(test::save_settings(stored));
    }

    static constexpr std::string_view remembered_line =
        "\nYour name and date of birth will be filled in for you next time, on this computer "
        "only.";

    ReportForm form_;
    test::FakeShell shell_;
};

// A chosen .html or .htm ending, in any letter case, is kept and swapped for .csv in the
// spreadsheet; any other ending, .csv included, gets .html and .csv appended, so the page never
// takes the spreadsheet's name.
TEST_F(DoctorReportSave, ThePageAndTheSpreadsheetAreNeverOneFile) {
    struct Case {
        std::string_view chosen;
        std::string_view page;
        std::string_view spreadsheet;
    };
    const Case cases[] = {
        {"report.html", "report.html", "report.csv"},
        {"report.csv", "report.csv.html", "report.csv.csv"},
        {"Report.HTML", "Report.HTML", "Report.csv"},
        {"report.htm", "report.htm", "report.csv"},
        {"report", "report.html", "report.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        ReportPaths paths = report_paths(out(c.chosen));
        EXPECT_EQ(paths.page, out(c.page));
        EXPECT_EQ(paths.spreadsheet, out(c.spreadsheet));
        // spreadsheet_name is the bare file name, the one the page is built with.
        EXPECT_EQ(paths.spreadsheet_name, c.spreadsheet);

        // Each case starts with an empty folder, so files from the previous case raise no replace
        // question.
        std::filesystem::remove_all(work().path() / "out");
        std::filesystem::create_directories(work().path() / "out");
        SaveOutcome outcome = save_as(out(c.chosen));
        EXPECT_EQ(outcome.text,
                  text::format("Saved the report as {}.\nSaved the spreadsheet file of 3 readings "
                               "as {}.{}",
                               out(c.page), out(c.spreadsheet), remembered_line));
        // Success leaves finished_box false, returns the page path and, as checked after the loop,
        // shows no message box.
        EXPECT_FALSE(outcome.finished_box);
        EXPECT_EQ(outcome.page, out(c.page));
        EXPECT_EQ(read_out(c.page), expected_page(c.spreadsheet));
        EXPECT_EQ(read_out(c.spreadsheet), expected_spreadsheet());
    }
    EXPECT_TRUE(shell_.boxes().empty());
}

// An existing page raises no question here, even with the spreadsheet there too; only a
// spreadsheet beside a page not yet there is asked about.
TEST_F(DoctorReportSave, TheReplaceQuestionOnlyForASpreadsheetBesideANewPage) {
    const std::string question =
        "A spreadsheet file named report.csv already exists in that folder. Replace it?";
    struct Case {
        bool page_there, sheet_there;
        std::optional<int> answer;  // none: not asked
        bool saved;
    };
    const Case cases[] = {
        {false, false, std::nullopt, true}, {true, false, std::nullopt, true},
        {true, true, std::nullopt, true},   {false, true, no, false},
        {false, true, yes, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.page_there << c.sheet_there);
        std::filesystem::remove_all(work().path() / "out");
        std::filesystem::create_directories(work().path() / "out");
        if (c.page_there) work().write("out/report.html", "old page");
        if (c.sheet_there) work().write("out/report.csv", "old sheet");
        size_t boxes_before = shell_.boxes().size();
        if (c.answer) shell_.answer_boxes({*c.answer});

        SaveOutcome outcome = save_as(out("report.html"));
        if (c.answer) {
            ASSERT_EQ(shell_.boxes().size(), boxes_before + 1);
            const auto& box = shell_.boxes().back();
            EXPECT_EQ(box.text, question);
            EXPECT_EQ(box.caption, "Tavelin question");
            // Yes and No buttons, a question icon and No as the default, owned by the window
            // handle 42 that save_as passes.
            EXPECT_EQ(box.flags,
                      shell::box::yes_no | shell::box::icon_question | shell::box::default_button2);
            EXPECT_EQ(box.owner, 42U);
        } else {
            EXPECT_EQ(shell_.boxes().size(), boxes_before);
        }
        // Answering No writes neither file: no page appears and the old spreadsheet stays.
        if (!c.saved) {
            EXPECT_EQ(outcome.text,
                      "Nothing was saved, and the spreadsheet file was left as it was.");
            EXPECT_FALSE(outcome.finished_box);
            EXPECT_FALSE(outcome.page_written);
            EXPECT_FALSE(out_exists("report.html"));
            EXPECT_EQ(read_out("report.csv"), "old sheet");
            continue;
        }
        // The replaced note appears exactly when the spreadsheet already existed.
        EXPECT_EQ(outcome.text.find(" It replaced an older file with the same name.\n") !=
                      std::string::npos,
                  c.sheet_there)
            << outcome.text;
        EXPECT_EQ(read_out("report.html"), expected_page("report.csv"));
        EXPECT_EQ(read_out("report.csv"), expected_spreadsheet());
    }
}

// report.txt gets .html appended, so the dialog never named report.txt.html and its replacement is
// asked about; No cancels the whole save before any spreadsheet is written.
TEST_F(DoctorReportSave, AnAddedEndingAsksBeforeReplacingAPageTheDialogNeverNamed) {
    work().write("out/report.txt.html", "old page");
    shell_.answer_boxes({no});
    SaveOutcome outcome = save_as(out("report.txt"));
    ASSERT_EQ(shell_.boxes().size(), 1U);
    EXPECT_EQ(shell_.boxes()[0].text,
              "A web page named report.txt.html already exists in that folder. Replace it?");
    EXPECT_EQ(outcome.text, "Saving was cancelled. Nothing was saved.");
    EXPECT_EQ(read_out("report.txt.html"), "old page");
    EXPECT_FALSE(out_exists("report.txt.csv"));
}

// The folder is the user's: files there named like a temporary file, even
// one a crash left, stay however old they are.
TEST_F(DoctorReportSave, EveryFileBesideTheReportStays) {
    const std::string names[] = {"notes.123-4.new", "budget.2023-05.new",
                                 "Scan 12.1-2.new", "Budget.2024-2025.new",
                                 "report.html.new", "report.csv.12-3.new"};
    // Every name looks like a temporary file, some built on the report's own names, and each is
    // made two hours old before saving.
    const auto two_hours_ago =
        std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
    for (const std::string& name : names) {
        work().write("out/" + name, "the user's");
        std::filesystem::last_write_time(work().path() / "out" / platform::path_from_utf8(name),
                                         two_hours_ago);
    }
    SaveOutcome outcome = save_as(out("report.html"));
    EXPECT_EQ(read_out("report.html"), expected_page("report.csv")) << outcome.text;
    for (const std::string& name : names) EXPECT_EQ(read_out(name), "the user's") << name;
}

// Old settings are stored first. In both cases the save fails part-way, so finished_box is set,
// outcome.page is empty and no temporary file is left. The remembered name also stays Old Name,
// although remember is ticked.
TEST_F(DoctorReportSave, AFailedWriteLeavesItsFileAsItWasAndThePersonUnsaved) {
    remember("Old Name");
    struct Case {
        std::string failing;
        bool page_written;
    };
    const Case cases[] = {{"report.html", false}, {"report.csv", true}};
    const std::string error_text = platform::make_os_error(test::access_denied).text;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        work().write("out/report.html", "old page");
        work().write("out/report.csv", "old sheet");
        SaveOutcome outcome;
        {
            // Every write to the file, or to a temporary file beside it, stops half-way.
            test::ScopedFailingWrites failing(test::names_starting(c.failing), test::access_denied,
                                              true);
            outcome = save_as(out("report.html"));
        }
        EXPECT_TRUE(outcome.finished_box);
        EXPECT_EQ(outcome.page_written, c.page_written);
        EXPECT_FALSE(outcome.page);
        // When only the spreadsheet fails, the page is already written and kept and the sentence
        // names its path; when the page fails, nothing is written and the old page stays.
        if (c.page_written) {
            EXPECT_EQ(outcome.text,
                      text::format("The report was saved as {}, but the spreadsheet file could not "
                                   "be saved ({}).",
                                   out("report.html"), error_text));
            EXPECT_EQ(read_out("report.html"), expected_page("report.csv"));
        } else {
            EXPECT_EQ(outcome.text, text::format("The report could not be saved ({}). Nothing was "
                                                 "saved.",
                                                 error_text));
            EXPECT_EQ(read_out("report.html"), "old page");
        }
        EXPECT_EQ(read_out("report.csv"), "old sheet");
        EXPECT_TRUE(work().temporaries("out").empty());
        EXPECT_EQ(settings::load().settings.report_name, "Old Name");
    }
}

// Remember on stores the name trimmed, while off clears both stored values and says so. When both
// typed fields are blank or whitespace, nothing is said and the stored values are emptied either
// way. remember_person follows the box in every case.
TEST_F(DoctorReportSave, RememberKeepsOrRemovesTheNameAndBirth) {
    const std::string_view forgotten =
        "\nYour name and date of birth were not remembered, and any remembered before have been "
        "removed.";
    struct Case {
        bool remember;
        std::string_view typed_name, typed_birth;
        std::string_view line;  // empty: nothing is said about them
        std::string_view name, birth;
    };
    const Case cases[] = {
        {true, " Ann Example ", "2 January 1970", remembered_line, "Ann Example", "2 January 1970"},
        {true, "", "2 January 1970", remembered_line, "", "2 January 1970"},
        {false, " Ann Example ", "2 January 1970", forgotten, "", ""},
        // Nothing typed: there is nothing to fill in or to leave out.
        {true, "", "", "", "", ""},
        {true, " ", "\t", "", "", ""},
        {false, "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        remember("Old Name");
        // The spreadsheet is removed before each save so a leftover one raises no replace
        // question; the page left from the previous case asks none.
        std::filesystem::remove(work().path() / "out" / "report.csv");
        form_.remember = c.remember;
        form_.name = std::string(c.typed_name);
        form_.birth = std::string(c.typed_birth);
        SaveOutcome outcome = save_as(out("report.html"));
        EXPECT_EQ(outcome.text,
                  text::format("Saved the report as {}.\nSaved the spreadsheet file of 3 readings "
                               "as {}.{}",
                               out("report.html"), out("report.csv"), c.line));
        Settings stored = settings::load().settings;
        EXPECT_EQ(stored.remember_person, c.remember);
        EXPECT_EQ(stored.report_name, c.name);
        EXPECT_EQ(stored.report_birth, c.birth);
    }
}

TEST_F(DoctorReportSave, ASettingsFileThatCannotBeReadKeepsTheReportAndSaysWhy) {
    // The settings file holds bytes that load() reports as unreadable. The report is still saved,
    // not_utf8_save_message closes the text, and the settings file keeps its bytes.
    work().write("data/settings.txt", std::string("\xFF\xFE\x00\x01", 4));
    ASSERT_TRUE(settings::load().unreadable);
    SaveOutcome outcome = save_as(out("report.html"));
    EXPECT_TRUE(outcome.text.ends_with("\n" + std::string(settings::not_utf8_save_message)))
        << outcome.text;
    EXPECT_EQ(read_out("report.html"), expected_page("report.csv"));
    EXPECT_EQ(work().read("data/settings.txt"), std::string("\xFF\xFE\x00\x01", 4));
}

// Reversed dates and a range without readings are refused before the dialog opens and set
// finished_box; a cancelled dialog counts one shell call and leaves finished_box false.
TEST_F(DoctorReportSave, StopsBeforeTheDialogOrAtIt) {
    struct Case {
        std::string_view what;
        std::function<void(ReportForm&)> arrange;
        bool dialog;
        std::string text;
        bool finished_box;
    };
    const Case cases[] = {
        {"From after To",
         [](ReportForm& form) {
             form.dates = Dates::own;
             date_picker::set_date_entry(form.from, day(3, 19));
             date_picker::set_date_entry(form.to, day(3, 18));
         },
         false, std::string(date_picker::from_after_to_message) + " Nothing was saved.", true},
        {"no readings in the dates",
         [](ReportForm& form) { form.dates = Dates::own; },  // 2010-01-01
         false,
         "There are no readings in these dates, so no report was saved. Choose other dates, or "
         "import a newer file.",
         true},
        {"cancelled", [](ReportForm&) {}, true, "Saving was cancelled. Nothing was saved.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form_ = ReportForm{};
        c.arrange(form_);
        size_t calls = shell_.calls().size();
        SaveOutcome outcome;
        if (c.dialog) {
            outcome = save_as(std::nullopt);
        } else {
            outcome = save_report(form_, now(), questions_, 42);
        }
        EXPECT_EQ(shell_.calls().size(), calls + (c.dialog ? 1 : 0));
        EXPECT_EQ(outcome.text, c.text);
        EXPECT_EQ(outcome.finished_box, c.finished_box);
        EXPECT_FALSE(outcome.page_written);
    }
    // Replacing readings.csv with a folder makes the store fail to load. Its message is repeated
    // with "Nothing was saved.", and neither output nor settings file is written.
    std::filesystem::remove(work().path() / "data" / "readings.csv");
    std::filesystem::create_directories(work().path() / "data" / "readings.csv");
    SaveOutcome unreadable = save_report(form_, now(), questions_, 42);
    std::string message = store::load().message;
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(unreadable.text, message + " Nothing was saved.");
    EXPECT_TRUE(unreadable.finished_box);
    EXPECT_TRUE(std::filesystem::is_empty(work().path() / "out"));
    EXPECT_FALSE(work().exists("data/settings.txt"));
}

// With no settings saved, the summary matches the preview for libre15, the kind in use until the
// settings set one.
TEST_F(DoctorReportSave, TheSummaryIsThePreviewOrTheSentence) {
    auto options = std::get<doctor::DoctorReportOptions>(read(form_));
    EXPECT_EQ(summary_text(form_, now(), questions_),
              doctor::preview_text(*store::load().store, options, SensorKind::libre15));

    form_.dates = Dates::own;
    date_picker::set_date_entry(form_.from, day(3, 19));
    date_picker::set_date_entry(form_.to, day(3, 18));
    // Reversed own dates give the picker's refusal in place of the preview.
    EXPECT_EQ(summary_text(form_, now(), questions_), date_picker::from_after_to_message);
}

// With no readings, the summary points to the export file of the kind stored in the settings, here
// the Dexcom Clarity file.
TEST_F(DoctorReportSave, WithoutReadingsTheSummaryNamesTheFileOfTheSensorInTheSettings) {
    write_readings({});
    Settings settings;
    settings.sensor = SensorKind::dexcom_g7;
    ASSERT_FALSE(test::save_settings(settings));
    const std::string text = summary_text(form_, now(), questions_);
    EXPECT_NE(text.find("\nYou have no saved readings yet. Import a Dexcom Clarity file first.\n"),
              std::string::npos)
        << text;
}

// No returns nothing and makes no shell call; Yes makes one open call with the path and appends a
// line saying whether the report opened.
TEST_F(DoctorReportSave, OpeningThePageAddsHowItWent) {
    struct Case {
        int answer;
        bool open_works;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {no, true, std::nullopt},
        {yes, true, "Saved.\nThe report was opened in your web browser."},
        {yes, false,
         "Saved.\nThe report could not be opened. You can open it yourself from the folder above."},
    };
    for (const Case& c : cases) {
        shell_.answer_boxes({c.answer});
        shell_.open_works = c.open_works;
        size_t calls = shell_.calls().size();
        EXPECT_EQ(offer_to_open(42, "C:\\out\\report.html", "Saved."), c.text);
        EXPECT_EQ(shell_.boxes().back().text, "Open the report now?");
        EXPECT_EQ(shell_.boxes().back().flags,
                  shell::box::yes_no | shell::box::icon_question | shell::box::default_button2);
        if (c.answer == yes) {
            ASSERT_EQ(shell_.calls().size(), calls + 1);
            EXPECT_EQ(shell_.calls().back().what, "open");
            EXPECT_EQ(shell_.calls().back().detail, "C:\\out\\report.html");
        } else {
            EXPECT_EQ(shell_.calls().size(), calls);
        }
    }
}

// Only the flag for a saved report drops the "Nothing was saved." sentence.
TEST(DoctorReportClosing, SaysNothingWasSavedOnlyWhenNothingWas) {
    EXPECT_EQ(closing_text(false), "Doctor report window closed. Nothing was saved.");
    EXPECT_EQ(closing_text(true), "Doctor report window closed.");
}

}  // namespace
}  // namespace tavelin::doctor_form

// The Doctor report window on a real (Wine) desktop, over a small data folder.
#include "doctor_report_window.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "built_app.h"
#include "data/store.h"
#include "foundation/problem_log.h"
#include "foundation/settings.h"
#include "foundation/text_format.h"
#include "handlers.h"
#include "messages_win32.h"
#include "rig.h"
#include "routing.h"
#include "test_support/fake_shell.h"
#include "test_support/report_fixture.h"
#include "test_support/scoped_log_level.h"
#include "test_support/scoped_overrides.h"
#include "test_support/scripted_questions.h"

namespace tavelin {
namespace {

// The window every test in this file opens and drives.
constexpr WindowId id = WindowId::doctor_report;

class DoctorReportWindow : public test::ReportTest {
protected:
    // The app is built here but handlers are installed in SetUp after ASSERT_TRUE, so a failed
    // build stops the test instead of using a null app.
    DoctorReportWindow() : app_(test::build_bound_app()) {}
    ~DoctorReportWindow() override {
        app_.reset();
        test::rig::pump();
    }

    void SetUp() override {
        ASSERT_TRUE(app_);
        install_handlers(*app_);
        // Two sensor readings and one finger-stick reading; the save test expects the spreadsheet
        // to list all three.
        write_readings(
            {Reading{"S1", at(2026, 3, 18, 8, 0), 120, ReadingKind::automatic},
             Reading{"S1", at(2026, 3, 19, 8, 0), 145, ReadingKind::scan},
             Reading{"finger stick", at(2026, 3, 19, 9, 0), 150, ReadingKind::finger_stick}});
        test::rig::bring_forward(app_->window(WindowId::main));
    }

    HWND control(std::string_view name) const { return app_->control(id, name); }
    HWND main_control(std::string_view name) const { return app_->control(WindowId::main, name); }
    bool checked(std::string_view name) const {
        return SendMessageW(control(name), BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    // BM_CLICK makes the button act as if clicked, so its notification reaches the handlers as a
    // user's click would; the pump lets that finish.
    void click(HWND button) {
        SendMessageW(button, BM_CLICK, 0, 0);
        test::rig::pump();
    }
    // As the menu item and Ctrl+D press the hidden button.
    void open() {
        // Opening goes through the same button route as a user, so it also disables the main
        // window.
        on_button_pressed(*app_, main_control("Doctor report"));
        test::rig::pump();
    }
    std::string results() const { return test::rig::text_of(control("Res&ults")); }

    test::ScopedLogLevel level_{problem_log::level_everything};
    // The fixed clock decides the default range: Last 7 days ends on the clock's day and starts
    // six days earlier, seven days counted inclusively.
    test::ScopedClock clock_{{2026, 3, 20, 12, 0, 30}};
    test::FakeShell shell_;
    std::shared_ptr<App> app_;
};

TEST_F(DoctorReportWindow, OpensResetWithTheNoteKept) {
    open();
    HWND window = app_->window(id);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_FALSE(IsWindowEnabled(app_->window(WindowId::main)));
    // At opening the focus is on the Last 7 days choice, which leaves the date pickers disabled.
    EXPECT_EQ(GetFocus(), control("Last 7 days"));
    EXPECT_TRUE(checked("Last 7 days"));
    const DatePicker* from = app_->picker(id, "&From");
    const DatePicker* to = app_->picker(id, "T&o");
    EXPECT_EQ(date_picker::date_of(from->model()), (timeutil::CivilDate{2026, 3, 14}));
    EXPECT_EQ(date_picker::date_of(to->model()), (timeutil::CivilDate{2026, 3, 20}));
    EXPECT_FALSE(IsWindowEnabled(from->month_list));
    EXPECT_FALSE(IsWindowEnabled(to->year_list));
    // The entry choices and the word box stay disabled until the meals section is turned on.
    EXPECT_FALSE(IsWindowEnabled(control("All entries")));
    EXPECT_FALSE(IsWindowEnabled(control("&Word to look for:")));
    EXPECT_TRUE(checked("Average glucose"));
    EXPECT_FALSE(checked("Meals and medication section"));
    EXPECT_EQ(results(),
              "Choose the dates and what to include, then press Read report summary to hear what "
              "the report will contain.");

    // The clicks the user makes enable what they need.
    click(control("My own dates"));
    EXPECT_TRUE(IsWindowEnabled(from->month_list));
    EXPECT_TRUE(IsWindowEnabled(to->day_list));
    // Turning on the meals section enables the entry choices, but the word box waits for Only
    // entries containing this word.
    click(control("Meals and medication section"));
    EXPECT_TRUE(IsWindowEnabled(control("Only entries containing this word")));
    EXPECT_FALSE(IsWindowEnabled(control("&Word to look for:")));
    click(control("Only entries containing this word"));
    EXPECT_TRUE(IsWindowEnabled(control("&Word to look for:")));

    // The note and the word are typed before closing to show which survives: on reopening the note
    // is kept while the word, the range and the section choices are reset.
    gui::set_text(control("&Note for your doctor (optional):"), "Please look at the nights.");
    gui::set_text(control("&Word to look for:"), "salad");
    click(control("&Close"));
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_TRUE(IsWindowEnabled(app_->window(WindowId::main)));
    EXPECT_EQ(test::rig::text_of(main_control("Re&sults")),
              "Doctor report window closed. Nothing was saved.");
    // Closing returns focus to the main window's Results box.
    EXPECT_EQ(GetFocus(), main_control("Re&sults"));

    open();
    EXPECT_EQ(test::rig::text_of(control("&Note for your doctor (optional):")),
              "Please look at the nights.");
    EXPECT_EQ(test::rig::text_of(control("&Word to look for:")), "");
    EXPECT_TRUE(checked("Last 7 days"));
    EXPECT_FALSE(checked("My own dates"));
    EXPECT_FALSE(checked("Meals and medication section"));
    EXPECT_TRUE(checked("All entries"));
    EXPECT_FALSE(IsWindowEnabled(from->month_list));
}

TEST_F(DoctorReportWindow, SavesTheFilesTheModelMakesUnderTheSameClock) {
    open();
    gui::set_text(control("&Your name (optional):"), "Ann Example");
    gui::set_text(control("&Note for your doctor (optional):"), "Line one\r\nLine two");
    click(control("How each reading was taken (automatic, scan or finger stick)"));
    SendMessageW(control("Re&member my name and date of birth on this computer"), BM_SETCHECK,
                 BST_CHECKED, 0);

    // The out folder is created first because the scripted save dialog only answers with a path.
    std::filesystem::create_directories(work().path() / "out");
    std::string page = platform::path_to_utf8(work().path() / "out" / "report.html");
    std::string sheet = platform::path_to_utf8(work().path() / "out" / "report.csv");
    // The dialog answers with the page's path; the spreadsheet is expected beside it as
    // report.csv, and the one box, Open the report now, is answered No.
    shell_.answer_dialogs({page});
    shell_.answer_boxes({shell::answer::no});  // Open the report now?
    click(control("Sa&ve report"));

    test::ScriptedQuestions questions;
    // The options are rebuilt from the same form under the same fixed clock, so the saved files
    // must match the model's output byte for byte.
    MinuteStamp now = timeutil::now().stamp;
    auto options = std::get<doctor::DoctorReportOptions>(
        doctor_form::read_report_options(read_report_form(*app_), now, questions));
    EXPECT_EQ(options.note, "Line one\r\nLine two");
    EXPECT_TRUE(options.how_taken);
    ReadingsStore store = *store::load().store;
    EXPECT_EQ(work().read("out/report.html"),
              doctor::report_html(store, options, now, "report.csv"));
    EXPECT_EQ(work().read("out/report.csv"),
              doctor::spreadsheet_text(doctor::readings_with_kind_in_dates(store, options), true));

    EXPECT_EQ(results(),
              text::format("Saved the report as {}.\r\nSaved the spreadsheet file of 3 readings as "
                           "{}.\r\nYour name and date of birth will be filled in for you next "
                           "time, on this computer only.",
                           page, sheet));
    EXPECT_EQ(GetFocus(), control("Res&ults"));
    EXPECT_EQ(last_focus_doctor_report(*app_), control("Res&ults"));
    // The open-the-report question is the only box shown, and it is owned by the report window.
    ASSERT_EQ(shell_.boxes().size(), 1U);
    EXPECT_EQ(shell_.boxes()[0].text, "Open the report now?");
    EXPECT_EQ(shell_.boxes()[0].owner, messages::handle_of(app_->window(id)));
    // With Remember checked, the typed name is written to the settings file.
    EXPECT_EQ(settings::load().settings.report_name, "Ann Example");

    // The remembered name comes back at the next opening.
    click(control("&Close"));
    // Closing after a save omits "Nothing was saved"; the second close, with no save, has it
    // again.
    EXPECT_EQ(test::rig::text_of(main_control("Re&sults")), "Doctor report window closed.");
    open();
    EXPECT_EQ(test::rig::text_of(control("&Your name (optional):")), "Ann Example");
    EXPECT_TRUE(checked("Re&member my name and date of birth on this computer"));
    click(control("&Close"));
    EXPECT_EQ(test::rig::text_of(main_control("Re&sults")),
              "Doctor report window closed. Nothing was saved.");
}

// A missing word stops the save with a sentence in the Results box; the finished box, answered OK,
// sends focus there.
TEST_F(DoctorReportWindow, ASentenceStopsTheSaveWithTheFinishedBox) {
    open();
    click(control("Meals and medication section"));
    click(control("Only entries containing this word"));
    shell_.answer_boxes({shell::answer::ok});
    click(control("Sa&ve report"));
    EXPECT_EQ(results(),
              "Type a word to look for in your food log, or choose All entries. Nothing was "
              "saved.");
    ASSERT_EQ(shell_.boxes().size(), 1U);
    EXPECT_EQ(shell_.boxes()[0].text,
              "Save report has finished. Press OK to go to the Results box.");
    EXPECT_EQ(GetFocus(), control("Res&ults"));
    // No dialog call was made, so the save stopped before asking for a file.
    EXPECT_TRUE(shell_.calls().empty());  // no dialog

    // Read report summary gives the same sentence without the "Nothing was saved" part.
    click(control("Read report &summary"));
    EXPECT_EQ(results(), "Type a word to look for in your food log, or choose All entries.");
    EXPECT_EQ(GetFocus(), control("Res&ults"));
}

}  // namespace
}  // namespace tavelin

// The first-run windows and the session start on the built windows, worked
// by keyboard and clicks as a user would.
#include "session.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bin/tavelin-window/logic/lifecycle.h"
#include "bin/tavelin-window/logic/session_flow.h"
#include "built_app.h"
#include "foundation/settings.h"
#include "handlers.h"
#include "messages_win32.h"
#include "program_win32.h"
#include "real_boxes.h"
#include "rig.h"
#include "test_support/fake_shell.h"
#include "test_support/saved_settings.h"
#include "test_support/scoped_overrides.h"
#include "test_support/scoped_work_folder.h"
#include "test_support/summary_readings.h"

namespace tavelin {
namespace {

using shell::answer::no;
using shell::answer::ok;
using shell::answer::yes;

class FirstRun : public ::testing::Test {
protected:
    FirstRun() : app_(test::build_bound_app()) {
        if (app_) install_handlers(*app_);
    }
    ~FirstRun() override {
        app_.reset();
        test::rig::pump();
    }
    HWND agreement(std::string_view name) const { return app_->control(WindowId::agreement, name); }
    HWND question(std::string_view name) const {
        return app_->control(WindowId::sensor_question, name);
    }
    HWND latest() const { return app_->control(WindowId::main, "&Latest reading"); }
    bool visible(WindowId id) const { return IsWindowVisible(app_->window(id)) != FALSE; }
    void click(HWND button) {
        SendMessageW(button, BM_CLICK, 0, 0);
        test::rig::pump();
    }
    std::vector<HWND> radios() const {
        for (const auto& [window, group] : app_->radio_groups) {
            if (window == WindowId::sensor_question) return group;
        }
        return {};
    }
    static DWORD caret_start(HWND box) {
        DWORD start = 0;
        DWORD end = 0;
        SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
        return start + end;
    }

    test::ScopedWorkFolder folder_;
    test::ScopedMemoryCredentials credentials_;
    test::FakeShell shell_;
    std::shared_ptr<App> app_;
};

TEST_F(FirstRun, StartNeedsTheTickThenOpensTheSessionAndTheSensorQuestion) {
    ASSERT_TRUE(app_);
    app_->slots.open[static_cast<size_t>(WindowId::agreement)](*app_);
    test::rig::pump();
    HWND text = agreement("A&greement");
    EXPECT_TRUE(visible(WindowId::agreement));
    EXPECT_FALSE(visible(WindowId::main));
    EXPECT_EQ(GetFocus(), text);
    EXPECT_EQ(caret_start(text), 0u);

    shell_.answer_boxes({ok});
    click(agreement("&Start"));
    ASSERT_EQ(shell_.boxes().size(), 1u);
    EXPECT_EQ(shell_.boxes()[0].text, startup::tick_the_box_message());
    EXPECT_EQ(shell_.boxes()[0].owner, messages::handle_of(app_->window(WindowId::agreement)));
    HWND tick = agreement("&I have read this and understand it");
    EXPECT_EQ(GetFocus(), tick);
    EXPECT_FALSE(folder_.exists("data/settings.txt")) << "nothing stored without the tick";

    SendMessageW(tick, BM_SETCHECK, BST_CHECKED, 0);
    shell_.answer_boxes({no});  // the food-log offer
    click(agreement("&Start"));
    EXPECT_EQ(shell_.boxes().back().text, session::food_log_offer);
    EXPECT_EQ(settings::load().settings.agreed_version, 5u);
    EXPECT_FALSE(visible(WindowId::agreement));
    EXPECT_TRUE(visible(WindowId::main));
    EXPECT_EQ(test::rig::text_of(app_->control(WindowId::main, "Re&sults")),
              session::results_intro);

    // First run: the sensor question over a disabled main window.
    EXPECT_TRUE(visible(WindowId::sensor_question));
    EXPECT_FALSE(IsWindowEnabled(app_->window(WindowId::main)));
    HWND about = question("&About this question");
    EXPECT_EQ(GetFocus(), about);
    EXPECT_EQ(last_focus_sensor_question(*app_), about);
    EXPECT_EQ(caret_start(about), 0u);
    std::vector<HWND> group = radios();
    ASSERT_EQ(group.size(), 4u);
    EXPECT_EQ(SendMessageW(group[0], BM_GETCHECK, 0, 0), BST_CHECKED) << "the stored kind";
}

TEST_F(FirstRun, SensorQuestionOkStoresTheChoiceEscapeOnlyAnswers) {
    ASSERT_TRUE(app_);
    struct Case {
        bool ok;
        SensorKind stored;
    };
    for (Case c : {Case{true, SensorKind::dexcom_g7}, Case{false, SensorKind::libre14}}) {
        SCOPED_TRACE(c.ok ? "OK" : "Escape");
        Settings settings;
        settings.agreed_version = 5;
        settings.sensor = SensorKind::libre14;
        ASSERT_FALSE(test::save_settings(settings));
        app_->sensor_question_answered = false;
        app_->startup_checks_done = false;
        // The update part comes next; its window is not this test's.
        int update_asks = 0;
        app_->slots.ask_update_mode = [&update_asks](App&) { ++update_asks; };
        ShowWindow(app_->window(WindowId::main), SW_SHOW);
        app_->slots.startup_checks(*app_);
        test::rig::pump();
        ASSERT_TRUE(visible(WindowId::sensor_question));
        std::vector<HWND> group = radios();
        EXPECT_EQ(SendMessageW(group[1], BM_GETCHECK, 0, 0), BST_CHECKED);
        // The user picks Dexcom G7 with the arrows.
        SetFocus(group[1]);
        for (int i = 0; i < 2; ++i) test::rig::press_key(VK_DOWN);
        EXPECT_EQ(GetFocus(), group[3]);
        if (c.ok) {
            click(question("&OK"));
        } else {
            test::rig::press_key(VK_ESCAPE);
        }
        Settings stored = settings::load().settings;
        EXPECT_TRUE(stored.sensor_asked);
        EXPECT_EQ(stored.sensor, c.stored);
        EXPECT_FALSE(visible(WindowId::sensor_question));
        EXPECT_TRUE(IsWindowEnabled(app_->window(WindowId::main)));
        EXPECT_EQ(GetFocus(), latest());
        EXPECT_TRUE(app_->startup_checks_done) << "the checks went on";
        EXPECT_EQ(update_asks, 1);
    }
}

// A start-up sentence (the food-log one, or what the main window shows on
// opening) goes into the Results box just before the sensor question comes
// over it: the user hears it once the questions are done.
TEST_F(FirstRun, ASentenceTheQuestionsCameOverIsHeardOnceTheyAreDone) {
    ASSERT_TRUE(app_);
    HWND results = app_->control(WindowId::main, "Re&sults");
    struct Case {
        std::string_view name;
        bool first_run;  // Start in the agreement, else a start with it stored
        int food_log_answer;
        OnOpen on_open;
        bool update_question;  // else the update mode was chosen before
        HWND focus;
        std::string_view shown;  // what the Results box then begins with
    };
    const Case cases[] = {
        {"a food log, then the update question", true, yes, OnOpen::buttons, true, results,
         session::food_log_created},
        {"no food log, then the update question", true, no, OnOpen::buttons, true, latest(), ""},
        {"a food log, the update mode known", true, yes, OnOpen::buttons, false, results,
         session::food_log_created},
        {"the latest reading on opening", false, 0, OnOpen::latest, true, results,
         "You have no saved readings"},
        {"nothing on opening", false, 0, OnOpen::buttons, true, latest(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        // At the first run the main window is hidden behind the agreement.
        ShowWindow(app_->window(WindowId::main), SW_HIDE);
        std::filesystem::remove(folder_.path() / "data" / "log.txt");
        Settings settings;
        settings.agreed_version = c.first_run ? 0 : 5;
        settings.on_open = c.on_open;
        if (!c.update_question) settings.updates = UpdatesMode::off;
        ASSERT_FALSE(test::save_settings(settings));
        app_->sensor_question_answered = false;
        app_->startup_checks_done = false;
        // Not before the questions are done: the next one would cut it off.
        test::rig::FocusEvents whole_run;
        if (c.first_run) {
            app_->slots.open[static_cast<size_t>(WindowId::agreement)](*app_);
            test::rig::pump();
            SendMessageW(agreement("&I have read this and understand it"), BM_SETCHECK, BST_CHECKED,
                         0);
            shell_.answer_boxes({c.food_log_answer});
            whole_run.clear();
            click(agreement("&Start"));
        } else {
            start_session(*app_, std::nullopt);
            startup_checks(*app_);
            test::rig::pump();
        }
        ASSERT_TRUE(visible(WindowId::sensor_question));

        test::rig::FocusEvents events;
        click(question("&OK"));
        if (c.update_question) {
            ASSERT_TRUE(visible(WindowId::update));
            events.clear();
            test::rig::press_key(VK_ESCAPE);
            EXPECT_FALSE(visible(WindowId::update));
        }
        EXPECT_EQ(GetFocus(), c.focus);
        EXPECT_EQ(last_focus_main(*app_), c.focus);
        EXPECT_EQ(events.count_for(c.focus), 1U);
        EXPECT_EQ(whole_run.count_for(results), c.focus == results ? 1U : 0U);
        EXPECT_TRUE(test::rig::text_of(results).starts_with(c.shown))
            << test::rig::text_of(results);
    }
}

// Start-up with the system's own boxes, as a user hears it: every box is
// heard and none opens over a bare window; an answer put in the Results box
// is heard once, after the last box, and nothing of it before.
TEST_F(FirstRun, StartUpBoxesAreHeardAndTheAnswerOnceAfterThem) {
    ASSERT_TRUE(app_);
    using test::rig::BoxAction;
    using test::rig::BoxStep;
    test::ScopedClock clock{platform::LocalTime{2024, 3, 20, 9, 30, 0}};
    HWND results = app_->control(WindowId::main, "Re&sults");
    auto at = [](int64_t day, int64_t hour) {
        return *timeutil::make_stamp(2024, 3, day, hour, 0);
    };
    // Readings four days old: the old-readings reminder.
    const std::string old_readings = std::string(store::header_line) + "\r\n" +
                                     store::reading_line(test::sensor(at(16, 9), 120)) + "\r\n";
    struct Case {
        std::string_view name;
        OnOpen on_open;
        uint64_t entries_seen;
        std::vector<BoxStep> boxes;
        std::string_view results_start;
    };
    const Case cases[] = {
        {"an opening answer, then the old-readings reminder",
         OnOpen::latest,
         2,
         {BoxStep{BoxAction::enter}},
         "Latest"},
        {"new entries found, then the old-readings reminder",
         OnOpen::buttons,
         1,
         {BoxStep{BoxAction::press, IDYES}, BoxStep{BoxAction::enter}},
         "1 new entry in your food log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        ShowWindow(app_->window(WindowId::main), SW_HIDE);
        folder_.write("data/readings.csv", old_readings);
        folder_.write("data/log.txt",
                      "3/18/2024 8:00 AM\r\nToast\r\n\r\n3/19/2024 7:45 AM\r\nEggs\r\n");
        Settings settings;
        settings.agreed_version = 5;
        settings.sensor_asked = true;
        settings.log_offered = true;
        settings.updates = UpdatesMode::off;
        settings.on_open = c.on_open;
        settings.log_entries_seen = c.entries_seen;
        ASSERT_FALSE(test::save_settings(settings));
        app_->startup_checks_done = false;
        test::RealBoxes real(shell_);
        shell::set_services(&real);
        test::rig::FocusEvents heard;
        std::vector<size_t> marks;
        {
            test::rig::BoxDriver driver(c.boxes, &heard);
            start_session(*app_, std::nullopt);
            startup_checks(*app_);
            test::rig::pump();
            EXPECT_EQ(driver.boxes().size(), c.boxes.size());
            for (const test::rig::SeenBox& box : driver.boxes()) {
                EXPECT_FALSE(box.unscripted) << box.text;
            }
            marks = driver.marks();
        }
        shell::set_services(&shell_);
        EXPECT_EQ(GetFocus(), results);
        EXPECT_TRUE(test::rig::text_of(results).starts_with(c.results_start))
            << test::rig::text_of(results);
        std::vector<std::string> findings =
            test::rig::hearing_findings(heard, marks, GetFocus(), std::string(c.name));
        EXPECT_TRUE(findings.empty()) << testing::PrintToString(findings);
        EXPECT_EQ(heard.count_for(results), 1U);
    }
}

// The first run with the system's own boxes: the food-log question is heard,
// then the sensor question.
TEST_F(FirstRun, TheFoodLogQuestionIsHeardThenTheSensorQuestion) {
    ASSERT_TRUE(app_);
    ShowWindow(app_->window(WindowId::main), SW_HIDE);
    std::filesystem::remove(folder_.path() / "data" / "log.txt");
    ASSERT_FALSE(test::save_settings(Settings{}));
    app_->slots.open[static_cast<size_t>(WindowId::agreement)](*app_);
    test::rig::pump();
    SendMessageW(agreement("&I have read this and understand it"), BM_SETCHECK, BST_CHECKED, 0);
    SetFocus(agreement("&Start"));
    test::RealBoxes real(shell_);
    shell::set_services(&real);
    test::rig::FocusEvents heard;
    std::vector<size_t> marks;
    {
        test::rig::BoxDriver driver({test::rig::BoxStep{test::rig::BoxAction::press, IDYES}},
                                    &heard);
        click(agreement("&Start"));
        EXPECT_EQ(driver.boxes().size(), 1U);
        marks = driver.marks();
    }
    shell::set_services(&shell_);
    ASSERT_TRUE(visible(WindowId::sensor_question));
    EXPECT_EQ(GetFocus(), question("&About this question"));
    std::vector<std::string> findings =
        test::rig::hearing_findings(heard, marks, GetFocus(), "the first run");
    EXPECT_TRUE(findings.empty()) << testing::PrintToString(findings);
}

// A notice the folder timer left is stale once the checks look at the
// folder themselves: the same file would be offered again after No. A window
// the checks opened resumes them at the update part.
TEST_F(FirstRun, TheChecksDropAPendingNoticeAndResumeAtTheUpdatePart) {
    ASSERT_TRUE(app_);
    Settings settings;
    settings.agreed_version = 5;
    settings.sensor_asked = true;
    ASSERT_FALSE(test::save_settings(settings));
    app_->pending_new_file.emplace();
    int sensor_asked = 0;
    int update_asked = 0;
    app_->slots.ask_about_sensor_change = [&](App&, const ReadingsStore&, MinuteStamp) {
        ++sensor_asked;
        return true;
    };
    app_->slots.ask_update_mode = [&](App&) { ++update_asked; };
    app_->slots.startup_checks(*app_);
    EXPECT_FALSE(app_->pending_new_file);
    EXPECT_TRUE(app_->startup_checks_waiting);
    EXPECT_EQ(update_asked, 0);
    // The Sensor days left window's closing.
    app_->startup_checks_waiting = false;
    app_->slots.startup_checks(*app_);
    EXPECT_EQ(sensor_asked, 1);
    EXPECT_EQ(update_asked, 1);
}

// Sign-out can end the process before the loop ends: the main window's hook
// the program binds runs the session part of the exit work then.
TEST(ProgramRun, SignOutCopiesThroughTheBoundMainWindowHook) {
    test::ScopedWorkFolder folder;
    test::ScopedMemoryCredentials credentials;
    test::FakeShell shell;
    Settings settings;
    settings.agreed_version = 5;
    ASSERT_FALSE(test::save_settings(settings));
    folder.write("data/readings.csv", "Serial Number,Time,Glucose mg/dL,Kind\r\n");
    Program program{GetModuleHandleW(nullptr), nullptr};
    startup::RunSteps steps = program_steps(program);
    ASSERT_TRUE(steps.start_gui());
    ASSERT_FALSE(steps.build_windows());
    steps.bind();
    SendMessageW(program.app->window(WindowId::main), WM_ENDSESSION, TRUE, 0);
    EXPECT_TRUE(program.app->exit_session_done);
    EXPECT_TRUE(folder.exists("data/Backups/Safety copies"));
    steps.release();
    test::rig::pump();
}

// The whole run on the real windows: first use, the agreement and the sensor
// question worked by the keyboard, then the exit work.
TEST(ProgramRun, FirstUseByKeyboardToTheExit) {
    test::ScopedWorkFolder folder;
    test::ScopedMemoryCredentials credentials;
    test::FakeShell shell;
    Program program{GetModuleHandleW(nullptr), nullptr};
    startup::RunSteps steps = program_steps(program);
    // This process is the test runner: it keeps its folder, guard and crash handling.
    steps.enter_program_folder = [] {};
    steps.claim_instance = [](uint32_t) { return true; };
    steps.install_crash_hook = [] {};
    steps.clean_up_after_update = [] {};
    bool agreement_shown = false;
    bool released = false;
    auto release = steps.release;
    steps.release = [&] {
        release();
        released = program.app == nullptr;
    };
    steps.run_loop = [&] {
        App& app = *program.app;
        test::rig::pump();
        agreement_shown = IsWindowVisible(app.window(WindowId::agreement)) != FALSE;
        test::rig::press_key(VK_TAB);  // to the tick box
        test::rig::press_key(VK_SPACE);
        shell.answer_boxes({no});  // no food log
        test::rig::press_key(VK_TAB);
        test::rig::press_key(VK_RETURN);  // Start
        test::rig::press_key(VK_ESCAPE);  // the sensor question: keep the kind
        PostQuitMessage(0);
        (void)gui::run_message_loop();
    };
    EXPECT_EQ(startup::run({"tavelin.exe"}, shell, steps), 0);
    EXPECT_TRUE(agreement_shown);
    EXPECT_TRUE(released);
    Settings stored = settings::load().settings;
    EXPECT_EQ(stored.agreed_version, 5u);
    EXPECT_TRUE(stored.log_offered);
    EXPECT_TRUE(stored.sensor_asked);
    test::rig::pump();
}

}  // namespace
}  // namespace tavelin

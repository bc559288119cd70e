/*
 * Runs the program's start-up sequence with each window step replaced by a recorder that appends a
 * word to done_, while settings, the problem log, safety copies and exit work run for real in a
 * temporary work folder. The tests compare the recorded steps with the expected order for
 * agreement, tray and normal starts. They also cover exact argument matching, the refusal when
 * another copy runs, GUI and build failures, the moved-files report and the start-with-Windows
 * entry. Further cases cover when safety copies are made and the rule that a kept update installs
 * last. The fake shell records boxes and calls and returns queued answers.
 */
#include "bin/tavelin-window/logic/program_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bin/tavelin-window/logic/lifecycle.h"
#include "data/safety_copies.h"
#include "foundation/problem_log.h"
#include "foundation/settings.h"
#include "test_support/fake_shell.h"
#include "test_support/saved_settings.h"
#include "test_support/scoped_log_level.h"
#include "test_support/scoped_overrides.h"
#include "test_support/scoped_work_folder.h"

namespace tavelin::startup {
namespace {

// The run with recording window steps and the real settings, problem log,
// safety copies and exit work in a work folder.
class Run : public ::testing::Test {
protected:
    Run() {
        // The fixture starts from model_steps() and overrides each window step; a step left alone,
        // such as move_into_data_folder, keeps its model behaviour unless a test replaces it.
        steps_ = model_steps();
        steps_.enter_program_folder = [this] { done_.push_back("enter folder"); };
        // Records the wait it was given and returns claimed_, so a test can act as if another copy
        // holds the instance.
        steps_.claim_instance = [this](uint32_t wait) {
            done_.push_back("claim " + std::to_string(wait));
            return claimed_;
        };
        steps_.show_running_copy = [this] { done_.push_back("show running copy"); };
        steps_.install_crash_hook = [this] { done_.push_back("crash hook"); };
        steps_.clean_up_after_update = [this] { done_.push_back("clean up"); };
        steps_.program_path = [] { return std::string("C:\\Tavelin\\tavelin.exe"); };
        steps_.start_gui = [this] {
            done_.push_back("gui");
            return gui_starts_;
        };
        steps_.set_font = [this] { done_.push_back("font"); };
        steps_.build_windows = [this] {
            done_.push_back("build");
            return build_error_;
        };
        steps_.crash = [this](const std::string& text) { done_.push_back("crash: " + text); };
        steps_.bind = [this] { done_.push_back("bind"); };
        steps_.show_agreement = [this] { done_.push_back("agreement"); };
        steps_.start_session = [this] { done_.push_back("session and checks"); };
        steps_.add_tray_icon = [this] {
            done_.push_back("add icon");
            // Sets exit_.tray_icon_shown from the fake shell, so exit work removes the icon only
            // when it was really shown.
            exit_.tray_icon_shown = shell_.tray_works;
            return shell_.tray_works;
        };
        steps_.enter_tray = [this] { done_.push_back("hidden in tray"); };
        steps_.start_folder_timer = [this](uint32_t minutes) {
            done_.push_back("timer " + std::to_string(minutes));
        };
        steps_.run_loop = [this] { done_.push_back("loop"); };
        steps_.exit_work = [this] {
            // Real exit steps: lines go to problem_log::info, the agreed version is read from
            // saved settings and safety copies are really made, while icon removal and installing
            // are only recorded.
            ExitSteps real{[this] { done_.push_back("remove icon"); },
                           [](std::string_view line) { problem_log::info(line); },
                           [] { return settings::load().settings.agreed_version; },
                           [] { (void)safety_copies::make_safety_copies(); },
                           [this](const std::string&) { done_.push_back("install"); }};
            exit_work(exit_, real);
        };
        steps_.release = [this] { done_.push_back("release"); };
    }

    // Saves settings with the given agreed version, a readings check of 15 (seen later as "timer
    // 15") and the information log level; save_settings gives an error only on failure, hence
    // ASSERT_FALSE.
    void agreed(uint32_t version) {
        Settings settings;
        settings.agreed_version = version;
        settings.readings_check = 15;
        settings.problem_log = problem_log::level_information;
        ASSERT_FALSE(test::save_settings(settings));
    }
    int run_with(std::vector<std::string> arguments) { return run(arguments, shell_, steps_); }
    // The safety-copies folder appears only when the exit work made copies.
    bool safety_copies_made() const { return folder_.exists("data/Backups/Safety copies"); }

    test::ScopedWorkFolder folder_;
    test::ScopedMemoryCredentials credentials_;
    test::ScopedLogLevel level_{problem_log::level_information};
    test::FakeShell shell_;
    RunSteps steps_;
    std::vector<std::string> done_;
    bool claimed_ = true;
    bool gui_starts_ = true;
    std::optional<std::string> build_error_;
    ExitState exit_;
};

// These steps come first in every full start; "claim 2" is the wait used when --restarted is
// absent.
const std::vector<std::string> before_start = {"enter folder", "claim 2", "crash hook", "clean up",
                                               "gui",          "font",    "build",      "bind"};

TEST_F(Run, HowTheRunBegins) {
    struct Case {
        uint32_t agreed;
        bool tray;
        bool icon_works;
        std::vector<std::string> start;
        bool tray_line;
    };
    // Agreed version 4 shows the agreement instead of starting the session, and version 5 without
    // --tray starts the session. With --tray and a working icon the program hides in the tray, and
    // a refused icon falls back to starting the session.
    const Case cases[] = {
        {4, true, true, {"agreement"}, false},
        {5, false, true, {"session and checks"}, false},
        {5, true, true, {"add icon", "hidden in tray"}, true},
        {5, true, false, {"add icon", "session and checks"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.agreed << (c.tray ? " --tray" : "")
                                        << (c.icon_works ? "" : ", icon refused"));
        done_.clear();
        exit_ = {};
        agreed(c.agreed);
        shell_.tray_works = c.icon_works;
        // The log is emptied each round, so the line checks below see only this run.
        folder_.write("data/problem log.txt", "");
        std::vector<std::string> arguments = {"C:\\Tavelin\\tavelin.exe"};
        if (c.tray) arguments.push_back("--tray");
        EXPECT_EQ(run_with(arguments), 0);

        std::vector<std::string> want = before_start;
        want.insert(want.end(), c.start.begin(), c.start.end());
        want.insert(want.end(), {"timer 15", "loop"});
        // Only the case where the icon was shown also removes it on exit.
        if (c.tray_line && c.icon_works) want.push_back("remove icon");
        want.push_back("release");
        EXPECT_EQ(done_, want);
        std::string log = folder_.read("data/problem log.txt");
        EXPECT_NE(log.find("INFO: The program opened. Version: "), std::string::npos);
        EXPECT_EQ(log.find("The program started in the system tray.") != std::string::npos,
                  c.tray_line);
        EXPECT_NE(log.find("INFO: The program closed."), std::string::npos);
    }
    EXPECT_TRUE(shell_.boxes().empty());
}

TEST_F(Run, TheArgumentsCountOnlyWhenExactlyEqual) {
    agreed(5);
    // None of these arguments equals a flag exactly, so the run is a plain start with wait 2.
    EXPECT_EQ(run_with({"C:\\Tavelin\\tavelin.exe", "--Tray", "/tray", "--restarted "}), 0);
    EXPECT_EQ(done_[1], "claim 2");
    EXPECT_NE(std::find(done_.begin(), done_.end(), "session and checks"), done_.end());
    done_.clear();
    // The program path is an argument too.
    EXPECT_EQ(run_with({"--restarted", "--tray"}), 0);
    EXPECT_EQ(done_[1], "claim 15");
    EXPECT_NE(std::find(done_.begin(), done_.end(), "hidden in tray"), done_.end());
}

TEST_F(Run, AnotherCopyRunningChangesNoFile) {
    claimed_ = false;
    shell_.answer_boxes({shell::answer::ok});
    EXPECT_EQ(run_with({"C:\\Tavelin\\tavelin.exe", "--restarted"}), 0);
    // The run stops right after pointing to the running copy, so no file is written, not even the
    // problem log.
    EXPECT_EQ(done_, (std::vector<std::string>{"enter folder", "claim 15", "show running copy"}));
    ASSERT_EQ(shell_.boxes().size(), 1u);
    EXPECT_EQ(shell_.boxes()[0].owner, 0u);
    EXPECT_EQ(shell_.boxes()[0].text, "Tavelin is already running. Press OK to go to it.");
    EXPECT_EQ(shell_.boxes()[0].caption, "Tavelin");
    EXPECT_EQ(shell_.boxes()[0].flags, shell::box::ok | shell::box::icon_information);
    EXPECT_TRUE(std::filesystem::is_empty(folder_.path())) << "not even the problem log";
}

TEST_F(Run, NoGuiEndsSilentlyAndAFailedBuildShowsTheFatalBox) {
    gui_starts_ = false;
    // A GUI that won't start ends with exit code 0 after the gui step and shows no box.
    EXPECT_EQ(run_with({"tavelin.exe"}), 0);
    EXPECT_EQ(done_.back(), "gui");
    EXPECT_TRUE(shell_.boxes().empty());

    gui_starts_ = true;
    build_error_ = "Windows refused the button (error 8).";
    shell_.answer_boxes({shell::answer::ok});
    done_.clear();
    run_with({"tavelin.exe"});
    // The build error is prefixed with "The window could not be opened: " and passed to the crash
    // step, which shows an error box with owner 0.
    EXPECT_EQ(done_.back(),
              "crash: The window could not be opened: Windows refused the button (error 8).");
    ASSERT_EQ(shell_.boxes().size(), 1u);
    EXPECT_EQ(shell_.boxes()[0].owner, 0u);
    EXPECT_EQ(shell_.boxes()[0].caption, "Tavelin");
    EXPECT_EQ(shell_.boxes()[0].flags, shell::box::ok | shell::box::icon_error);
}

TEST_F(Run, TheMoveReportIsLoggedThenShownAfterTheWindowsAreBound) {
    agreed(5);
    steps_.move_into_data_folder = [] { return std::string("Moved 2 files into data."); };
    shell_.answer_boxes({shell::answer::ok});
    // Checking the box list at bind proves that the report is shown only after the windows are
    // bound.
    steps_.bind = [this] {
        done_.push_back("bind");
        EXPECT_TRUE(shell_.boxes().empty());
    };
    run_with({"tavelin.exe"});
    ASSERT_EQ(shell_.boxes().size(), 1u);
    EXPECT_EQ(shell_.boxes()[0].text, "Moved 2 files into data.");
    EXPECT_EQ(shell_.boxes()[0].owner, 0u);
    EXPECT_EQ(shell_.boxes()[0].flags, shell::box::ok | shell::box::icon_information);
    EXPECT_NE(folder_.read("data/problem log.txt").find("INFO: Moved 2 files into data."),
              std::string::npos);
}

TEST_F(Run, StartWithWindowsIsWrittenAgainAndItsErrorLogged) {
    Settings settings;
    settings.agreed_version = 5;
    settings.start_with_windows = true;
    ASSERT_FALSE(test::save_settings(settings));
    // The fake shell fails set_run_value with error "5"; the value is the quoted program path
    // followed by --tray.
    shell_.run_value_error = "5";
    run_with({"tavelin.exe"});
    ASSERT_FALSE(shell_.calls().empty());
    EXPECT_EQ(shell_.calls()[0].what, "set_run_value");
    EXPECT_EQ(shell_.calls()[0].detail, "\"C:\\Tavelin\\tavelin.exe\" --tray");
    EXPECT_NE(folder_.read("data/problem log.txt")
                  .find("ERROR: Windows wouldn't let the program start with it (error 5)."),
              std::string::npos);
}

// Closing the agreement window ends the loop with the agreement unstored:
// nothing of the user's is copied.
TEST_F(Run, SafetyCopiesOnlyAfterTheAgreement) {
    for (uint32_t version : {4u, 5u}) {
        SCOPED_TRACE(version);
        exit_ = {};
        agreed(version);
        // A readings file gives the exit work user data to copy, so the only thing that decides
        // the copies is the agreed version.
        folder_.write("data/readings.csv", "Serial Number,Time,Glucose mg/dL,Kind\r\n");
        run_with({"tavelin.exe"});
        EXPECT_EQ(safety_copies_made(), version == 5);
        // The run never changes the stored agreed version in either case.
        EXPECT_EQ(settings::load().settings.agreed_version, version);
    }
}

TEST_F(Run, TheKeptUpdateIsInstalledLast) {
    agreed(5);
    // The loop leaves a kept update and a shown icon in exit_, so the exit work must remove the
    // icon and then install.
    steps_.run_loop = [this] {
        done_.push_back("loop");
        exit_.update_for_exit = "zip";
        exit_.tray_icon_shown = true;
    };
    run_with({"tavelin.exe"});
    std::vector<std::string> tail(done_.end() - 4, done_.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"loop", "remove icon", "install", "release"}));
}

}  // namespace
}  // namespace tavelin::startup

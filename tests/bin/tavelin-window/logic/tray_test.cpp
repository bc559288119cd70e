// The tray's steps on plain state, with the fake shell and real settings and
// readings folders in a temporary data folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bin/tavelin-window/logic/lifecycle.h"
#include "foundation/settings.h"
#include "platform/platform.h"
#include "test_support/fake_shell.h"
#include "test_support/saved_settings.h"
#include "test_support/scoped_log_level.h"
#include "test_support/scoped_work_folder.h"

namespace tavelin {
namespace {

namespace fs = std::filesystem;
using shell::answer::no;
using shell::answer::yes;

// The window handle put into every TrayState built here; HideToTray expects it as the owner of the
// refusal box, and TimerIntervalFromTheSettings passes it to restart_folder_timer.
constexpr shell::WindowHandle main_window = 7;

// A CSV export with a header row and one data row; FolderTimer writes it into Downloads, so the
// folder check finds exactly one new reading, which every expected "has 1 new reading" text
// depends on.
std::string libre_export() {
    return "Device,Serial Number,Device Timestamp,Record Type,Historic Glucose mg/dL,Scan Glucose "
           "mg/dL\nReader,AB12,03-15-2024 11:58 PM,0,104,\n";
}

// Builds a pending notice whose question is "Import <path>?" and whose tray text claims one new
// reading; the path is also what the import recorder echoes, so notice_for("a.csv", 100) makes a
// Yes record "import a.csv".
NewFileNotice notice_for(std::string path, int64_t file_time) {
    return {platform::path_from_utf8(path), "Import " + path + "?", path + " has 1 new reading.",
            file_time};
}

// The shell calls joined into one line for the tables.
std::string calls_of(const test::FakeShell& fake) {
    // Calls are joined with "; " and a call's detail follows its name after a space, so an empty
    // result means the fake shell saw no call, e.g. "kill_timer 31233; set_timer 31233 60000" for
    // two calls.
    std::string all;
    for (const test::FakeShell::Call& call : fake.calls()) {
        if (!all.empty()) all += "; ";
        all += call.what;
        if (!call.detail.empty()) all += " " + call.detail;
    }
    return all;
}

// The App's tray fields and the window effects in the order they ran.
class TraySteps : public ::testing::Test {
protected:
    // Settings and the problem log are kept under data in the work folder, so that folder must
    // exist before any test saves settings or reads the log.
    TraySteps() { fs::create_directories(folder_.path() / "data"); }

    // A fresh state is built for each step from the fixture's fields, and the tests read hidden_,
    // icon_shown_, deferred_, pending_ and last_seen_ afterwards, so the step's changes are
    // expected to land in these fields.
    tray::TrayState state() {
        return {main_window, hidden_, icon_shown_, deferred_, pending_, last_seen_};
    }
    // Each effect only appends a fixed phrase to ran_, so a case's expected Ran lists effects in
    // call order; facts returns facts_ as it is when the step asks, not when windows() was built.
    tray::TrayWindows windows() {
        tray::TrayWindows w;
        w.facts = [this] { return facts_; };
        w.hide_main = [this] { ran_.push_back("hide main"); };
        w.show_notice = [this] { ran_.push_back("show notice"); };
        w.hide_notice = [this] { ran_.push_back("hide notice"); };
        w.start_session = [this] { ran_.push_back("start session"); };
        w.show_main = [this] { ran_.push_back("show main"); };
        w.bring_main_forward = [this] { ran_.push_back("bring forward"); };
        w.import_file = [this](const std::string& path) { ran_.push_back("import " + path); };
        return w;
    }
    // Loads the saved settings, applies the change and saves them back, failing at once on a save
    // error, so the step under test reads the values from disk as the program itself would.
    void change_settings(const std::function<void(Settings&)>& change) {
        Settings values = settings::load().settings;
        change(values);
        ASSERT_EQ(test::save_settings(values), std::nullopt);
    }
    std::string log() const { return folder_.read("data/problem log.txt"); }

    test::ScopedWorkFolder folder_;
    // Logging everything lets the information lines checked at the end of tests reach the log
    // file.
    test::ScopedLogLevel level_{problem_log::level_everything};
    // Tests that make no FakeShell of their own check calls and boxes on this one; the looping
    // tests make a local one per case and check only that.
    test::FakeShell shell_;
    bool hidden_ = false;
    bool icon_shown_ = false;
    bool deferred_ = false;
    // The notice still waiting to be asked about, and the newest file time the folder check has
    // already looked at.
    std::optional<NewFileNotice> pending_;
    std::optional<int64_t> last_seen_;
    tray::WindowFacts facts_;
    std::vector<std::string> ran_;
};

using Ran = std::vector<std::string>;

// Shows the icon only when it isn't already there; when the shell refuses and no icon was there,
// the window stays open and one box explains why.
TEST_F(TraySteps, HideToTray) {
    struct Case {
        std::string_view what;
        bool icon_before;
        bool tray_works;
        bool note_off;
        bool hidden;
        Ran ran;
        std::string calls;
    } cases[] = {
        {"icon added, notice shown",
         false,
         true,
         false,
         true,
         {"show notice", "hide main"},
         "show_tray_icon Tavelin"},
        {"the notice turned off", false, true, true, true, {"hide main"}, "show_tray_icon Tavelin"},
        {"the icon already there", true, false, false, true, {"show notice", "hide main"}, ""},
        {"the icon refused: stays open", false, false, false, false, {}, "show_tray_icon Tavelin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeShell fake;
        hidden_ = false;
        icon_shown_ = c.icon_before;
        ran_.clear();
        fake.tray_works = c.tray_works;
        // An OK answer is queued only for the refused case, the one case expected to show a box.
        if (!c.tray_works && !c.icon_before) fake.answer_boxes({shell::answer::ok});
        // tray_note is set from note_off, so true here means the tray notice is not shown.
        change_settings([&](Settings& s) { s.tray_note = c.note_off; });

        tray::TrayState s = state();
        tray::hide_to_tray(s, windows());
        EXPECT_EQ(hidden_, c.hidden);
        // The icon ends shown when it was there before or the shell accepted it; only the refused
        // case keeps it false.
        EXPECT_EQ(icon_shown_, c.icon_before || c.tray_works);
        EXPECT_EQ(ran_, c.ran);
        EXPECT_EQ(calls_of(fake), c.calls);
        if (c.hidden) {
            EXPECT_TRUE(fake.boxes().empty());
        } else {
            ASSERT_EQ(fake.boxes().size(), 1u);
            EXPECT_EQ(fake.boxes()[0].text, tray::icon_refused);
            EXPECT_EQ(fake.boxes()[0].owner, main_window);
        }
    }
    // Checked once after all cases, since the log file collects the lines of every case.
    EXPECT_NE(log().find("The program went to the system tray."), std::string::npos);
}

// Restoring always clears hidden_ and deferred_; the icon is removed only when the window was
// hidden and the icon shown, a deferred start begins the session before the main window shows and
// drops the notice, and a visible window with a notice is only brought forward.
TEST_F(TraySteps, RestoreFromTray) {
    struct Case {
        std::string_view what;
        bool hidden, icon, deferred, pending;
        Ran ran;
        bool pending_after;
        std::string calls;
    } cases[] = {
        {"hidden by the user",
         true,
         true,
         false,
         false,
         {"hide notice", "show main"},
         false,
         "remove_tray_icon"},
        {"started in the tray: the session begins, the notice is dropped",
         true,
         true,
         true,
         true,
         {"hide notice", "start session", "show main"},
         false,
         "remove_tray_icon"},
        {"hidden with a notice kept for the question",
         true,
         false,
         false,
         true,
         {"hide notice", "show main"},
         true,
         ""},
        {"visible with a notice: brought forward",
         false,
         true,
         false,
         true,
         {"bring forward"},
         true,
         ""},
        {"visible, nothing pending: nothing", false, false, false, false, {}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeShell fake;
        hidden_ = c.hidden;
        icon_shown_ = c.icon;
        deferred_ = c.deferred;
        pending_.reset();
        if (c.pending) pending_ = notice_for("a.csv", 100);
        ran_.clear();

        tray::TrayState s = state();
        tray::restore_from_tray(s, windows());
        EXPECT_EQ(ran_, c.ran);
        EXPECT_FALSE(hidden_);
        EXPECT_FALSE(deferred_);
        // Traced: hidden with an icon ends without it; visible with an icon keeps it, as in the
        // bring-forward case.
        EXPECT_EQ(icon_shown_, c.icon && !c.hidden);
        EXPECT_EQ(pending_.has_value(), c.pending_after);
        EXPECT_EQ(calls_of(fake), c.calls);

        // A second restore (the icon clicked twice) starts nothing again.
        if (!c.pending_after) {
            ran_.clear();
            tray::restore_from_tray(s, windows());
            EXPECT_TRUE(ran_.empty());
        }
    }
    EXPECT_NE(log().find("The program came back from the system tray."), std::string::npos);
}

// The question is asked only when the notice's file time, 100 here, is newer than the declined
// time: declined 50 asks and No stores 100, while declined 100 or 150 asks nothing and keeps that
// value.
TEST_F(TraySteps, AskImportNewFile) {
    struct Case {
        std::string_view what;
        bool hidden, icon;
        std::optional<int64_t> declined;  // stored before the question
        std::optional<int> answer;        // none: no question
        Ran ran;
        std::optional<int64_t> declined_after;
        bool icon_after;
    } cases[] = {
        {"Yes opens Import on the file",
         false,
         true,
         std::nullopt,
         yes,
         {"import a.csv"},
         std::nullopt,
         false},
        {"No stores the file's time", false, false, 50, no, {}, 100, false},
        {"declined since it was found: not asked", false, true, 100, std::nullopt, {}, 100, false},
        {"a later decline of a newer file", false, false, 150, std::nullopt, {}, 150, false},
        {"asked while hidden keeps the icon", true, true, std::nullopt, no, {}, 100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeShell fake;
        // Only cases that expect a question queue an answer, matching the box count of one or zero
        // checked below.
        if (c.answer) fake.answer_boxes({*c.answer});
        change_settings([&](Settings& s) { s.readings_file_declined = c.declined; });
        hidden_ = c.hidden;
        icon_shown_ = c.icon;
        pending_ = notice_for("a.csv", 100);
        ran_.clear();

        tray::TrayState s = state();
        tray::ask_import_new_file(s, windows());
        // Every case clears the pending notice, asked or not.
        EXPECT_FALSE(pending_);
        EXPECT_EQ(ran_, c.ran);
        // A visible window loses the icon after the question; a hidden one keeps it.
        EXPECT_EQ(icon_shown_, c.icon_after);
        EXPECT_EQ(settings::load().settings.readings_file_declined, c.declined_after);
        ASSERT_EQ(fake.boxes().size(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_EQ(fake.boxes()[0].text, "Import a.csv?");
            // The second-button default flag must be clear, so Yes is the default button.
            EXPECT_EQ(fake.boxes()[0].flags & shell::box::default_button2, 0u) << "Yes the default";
        }
    }
    // Nothing pending: nothing asked.
    test::FakeShell fake;
    // pending_ was cleared by the last case, so this state has nothing to ask about.
    tray::TrayState s = state();
    tray::ask_import_new_file(s, windows());
    EXPECT_TRUE(fake.boxes().empty());
}

// Writes the export into Downloads, agrees to version 5 and points the readings folder there, then
// records the file's time as newest_csv_file reads it so cases compare exact times.
class FolderTimer : public TraySteps {
protected:
    FolderTimer() {
        folder_.write("Downloads/export.csv", libre_export());
        change_settings([&](Settings& s) {
            s.agreed_version = 5;
            s.readings_folder = platform::path_to_utf8(folder_.path() / "Downloads");
        });
        file_time_ = new_file::newest_csv_file(folder_.path() / "Downloads")->time;
    }
    int64_t file_time_ = 0;
};

TEST_F(FolderTimer, StepsByTheFacts) {
    // Six flags in declaration order; each variant changes one more flag, first main_in_front and
    // then own_window_in_front.
    const tray::WindowFacts main_in_front{false, false, true, true, true, true};
    tray::WindowFacts other_own_window = main_in_front;
    other_own_window.main_in_front = false;
    tray::WindowFacts other_program = other_own_window;
    other_program.own_window_in_front = false;
    // The fake shell's record of the balloon on an icon already shown, with the tip and balloon
    // text in its detail.
    const std::string balloon =
        "change_tray_icon Tavelin: found a new readings file|Tavelin found a new readings file";

    struct Case {
        std::string_view what;
        tray::WindowFacts facts;
        bool hidden = false, icon = false, deferred = false, tray_works = true;
        bool seen_before = false;  // the newest time already looked at
        bool pending_before = false;
        uint32_t agreed = 5;
        bool folder = true;
        bool pending_after = false;
        std::string calls;
        int asked = 0;
    };
    // Designated initialisers leave unnamed members at their defaults: not hidden, no icon, tray
    // working, agreement 5, folder set, nothing pending and no box.
    const std::vector<Case> cases = {
        {.what = "main window in front: asked now", .facts = main_in_front, .asked = 1},
        {.what = "another window of ours: waits for the activation",
         .facts = other_own_window,
         .pending_after = true},
        {.what = "another program in front: icon and balloon",
         .facts = other_program,
         .pending_after = true,
         .calls = "show_tray_icon Tavelin: found a new readings file; " + balloon},
        {.what = "in the tray: the balloon on the shown icon",
         .facts = main_in_front,
         .hidden = true,
         .icon = true,
         .pending_after = true,
         .calls = balloon},
        {.what = "the icon refused: no balloon, the notice waits",
         .facts = other_program,
         .tray_works = false,
         .pending_after = true,
         .calls = "show_tray_icon Tavelin: found a new readings file"},
        {.what = "an unchanged newest time reads no file",
         .facts = main_in_front,
         .seen_before = true},
        {.what = "started in the tray with a notice waiting",
         .facts = other_program,
         .hidden = true,
         .icon = true,
         .deferred = true,
         .pending_before = true,
         .pending_after = true},
        {.what = "behind the agreement window: nothing", .facts = other_program, .agreed = 4},
        {.what = "no readings folder", .facts = other_program, .folder = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeShell fake;
        fake.tray_works = c.tray_works;
        // Only the main-in-front case asks, and it answers No.
        if (c.asked) fake.answer_boxes({no});
        // Each case rewrites the agreement, folder and declined time, so no case's settings reach
        // the next; with no declined time the file is always new.
        change_settings([&](Settings& s) {
            s.agreed_version = c.agreed;
            s.readings_folder = std::nullopt;
            if (c.folder) s.readings_folder = platform::path_to_utf8(folder_.path() / "Downloads");
            s.readings_file_declined = std::nullopt;
        });
        facts_ = c.facts;
        hidden_ = c.hidden;
        icon_shown_ = c.icon;
        deferred_ = c.deferred;
        pending_.reset();
        // A notice for old.csv with time 1 stands for one already waiting; its text is compared
        // only when the notice is new.
        if (c.pending_before) pending_ = notice_for("old.csv", 1);
        last_seen_.reset();
        // With the newest time already seen, the timer finds nothing newer and reads no file.
        if (c.seen_before) last_seen_ = file_time_;

        tray::TrayState s = state();
        tray::on_folder_timer(s, windows());
        EXPECT_EQ(pending_.has_value(), c.pending_after);
        if (c.pending_after && !c.pending_before) {
            EXPECT_EQ(pending_->tray_text,
                      "export.csv has 1 new reading. Open the program to import it.");
            EXPECT_EQ(pending_->file_time, file_time_);
        }
        EXPECT_EQ(calls_of(fake), c.calls);
        EXPECT_EQ(fake.boxes().size(), static_cast<size_t>(c.asked));
        // The timer itself never runs a window effect; an import comes only through the question.
        EXPECT_TRUE(ran_.empty());
        // The time is recorded whenever the folder was looked at.
        bool looked = c.agreed == 5 && c.folder && !(c.deferred && c.pending_before);
        EXPECT_EQ(last_seen_, looked ? std::optional<int64_t>(file_time_) : std::nullopt);
    }
    EXPECT_NE(log().find("Found a new readings file: export.csv has 1 new reading."),
              std::string::npos);
}

// The first check's No stores the file's time; moving the write time 60 seconds later makes the
// file newer than that, so the second check asks again and Yes imports the full path.
TEST_F(FolderTimer, ANewerDownloadAfterNoIsOfferedAgain) {
    facts_ = {false, false, true, true, true, true};
    shell_.answer_boxes({no});
    tray::TrayState s = state();
    tray::on_folder_timer(s, windows());
    EXPECT_EQ(settings::load().settings.readings_file_declined, file_time_);
    // Saved again later: newer than the declined time, so asked again.
    fs::path file = folder_.path() / "Downloads" / "export.csv";
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(60));
    shell_.answer_boxes({yes});
    tray::on_folder_timer(s, windows());
    EXPECT_EQ(shell_.boxes().size(), 2u);
    EXPECT_EQ(ran_, Ran{"import " + platform::path_to_utf8(file)});
}

// Zero minutes only kills the timer; otherwise it is killed and set again at minutes times 60000
// milliseconds, e.g. 30 gives 1800000.
TEST_F(TraySteps, TimerIntervalFromTheSettings) {
    struct Case {
        uint32_t minutes;
        std::string calls;
    } cases[] = {
        {0, "kill_timer 31233"},
        {1, "kill_timer 31233; set_timer 31233 60000"},
        {30, "kill_timer 31233; set_timer 31233 1800000"},
    };
    for (const Case& c : cases) {
        test::FakeShell fake;
        change_settings([&](Settings& s) { s.readings_check = c.minutes; });
        tray::restart_folder_timer(main_window);
        EXPECT_EQ(calls_of(fake), c.calls) << c.minutes;
    }
}

// After the taskbar comes back, nothing is shown when no icon was; an icon that was shown returns
// with the waiting notice's tip.
TEST_F(TraySteps, TaskbarRestartBringsTheShownIconBack) {
    tray::TrayState s = state();
    tray::on_taskbar_created(s);
    EXPECT_TRUE(shell_.calls().empty()) << "no icon was shown";
    icon_shown_ = true;
    pending_ = notice_for("a.csv", 1);
    tray::on_taskbar_created(s);
    EXPECT_EQ(calls_of(shell_), "show_tray_icon Tavelin: found a new readings file");
}

// Exit in the tray menu must not lose a window's unsaved input unasked.
TEST_F(TraySteps, ExitAsksEachWindowWithUnsavedInput) {
    // Windows are asked in order and asking stops at the first false: {false, true} asks once and
    // stays, {true, false} asks twice and stays; quitting needs every answer true, and an empty
    // list quits unasked.
    struct Case {
        std::vector<bool> answers;
        bool quits;
        size_t asked;
    } cases[] = {
        {{}, true, 0},
        {{true, true}, true, 2},
        {{false, true}, false, 1},
        {{true, false}, false, 2},
    };
    for (const Case& c : cases) {
        test::FakeShell fake;
        size_t asked = 0;
        std::vector<std::function<bool()>> questions;
        for (bool answer : c.answers) {
            questions.push_back([&asked, answer] {
                ++asked;
                return answer;
            });
        }
        EXPECT_EQ(tray::exit_from_tray(questions), c.quits);
        // Quitting is seen as the quit code set on the fake shell.
        EXPECT_EQ(fake.quit_code().has_value(), c.quits);
        EXPECT_EQ(asked, c.asked);
    }
    EXPECT_NE(log().find("Pressed: Exit (system tray)"), std::string::npos);
}

// Icon notifications map to open, menu or nothing; menu item 1 opens, 2 exits and 0 does nothing.
TEST(TrayIcon, NotificationsAndMenuItems) {
    struct Case {
        unsigned notification;
        tray::IconEvent event;
    } cases[] = {
        {0x400, tray::IconEvent::open},    {0x401, tray::IconEvent::open},
        {0x405, tray::IconEvent::open},    {0x7B, tray::IconEvent::menu},
        {0x201, tray::IconEvent::nothing},  // a plain button-down
        {0x402, tray::IconEvent::nothing},  // the balloon shown
    };
    for (const Case& c : cases) EXPECT_EQ(tray::icon_event(c.notification), c.event);
    EXPECT_EQ(tray::menu_choice(1), tray::TrayChoice::open);
    EXPECT_EQ(tray::menu_choice(2), tray::TrayChoice::exit);
    EXPECT_EQ(tray::menu_choice(0), tray::TrayChoice::nothing);
}

// The start command quotes the program path and adds --tray; turning starting on returns nothing
// on success and a message carrying the shell's error text otherwise, while turning it off returns
// nothing even with the error set.
TEST(TrayRunValue, NamesTheRunningProgram) {
    test::FakeShell fake;
    std::optional<fs::path> program = platform::program_file_path();
    ASSERT_TRUE(program);
    std::string command = "\"" + platform::path_to_utf8(*program) + "\" --tray";
    EXPECT_EQ(tray::start_command(), command);
    EXPECT_EQ(tray::set_start_with_windows(true), std::nullopt);
    fake.run_value_error = "5";
    EXPECT_EQ(tray::set_start_with_windows(true),
              "Windows wouldn't let the program start with it (error 5).");
    EXPECT_EQ(tray::set_start_with_windows(false), std::nullopt) << "deleting never fails";
    // Three calls in order: set, set again, then remove; the first carries the command as its
    // detail.
    ASSERT_EQ(fake.calls().size(), 3u);
    EXPECT_EQ(fake.calls()[0].detail, command);
    EXPECT_EQ(fake.calls()[2].what, "remove_run_value");
}

}  // namespace
}  // namespace tavelin

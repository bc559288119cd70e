/*
 * Tests the start-up, exit and tray logic of the window program. startup decides how a run begins
 * from its arguments and the stored agreement value. It also runs exit work through injected
 * ExitSteps callbacks and builds start-up messages. tray builds the start-with-Windows command and
 * drives a FakeShell for the run value and folder timer. It also decides when a changed readings
 * folder is read and where a notice goes. The agreement text and its shown form are checked last.
 */
#include "bin/tavelin-window/logic/lifecycle.h"

#include <gtest/gtest.h>

#include "bin/tavelin-window/logic/manifest.h"
#include "build_settings.h"
#include "foundation/settings.h"
#include "foundation/text_format.h"
#include "foundation/version.h"
#include "test_support/fake_shell.h"
#include "test_support/scoped_work_folder.h"

namespace tavelin {
namespace {

TEST(Startup, ArgumentsCountOnlyWhenExactlyEqual) {
    std::vector<std::string> tray = {"C:\\Tavelin\\tavelin.exe", "--tray"};
    EXPECT_TRUE(startup::has_argument(tray, "--tray"));
    // Matching is exact: a capital letter, a trailing space or a single dash each miss.
    EXPECT_FALSE(startup::has_argument({"prog", "--Tray", "--tray ", "-tray"}, "--tray"));
    // The program path is looked at too.
    EXPECT_TRUE(startup::has_argument({"--tray"}, "--tray"));
    EXPECT_EQ(startup::instance_wait_seconds(tray), 2u);
    EXPECT_EQ(startup::instance_wait_seconds({"prog", "--restarted"}), 15u);
}

TEST(Startup, AgreementComesFirstEvenInTheTray) {
    struct Case {
        uint32_t agreed;
        bool tray;
        startup::RunStart start;
    } cases[] = {
        {0, false, startup::RunStart::agreement}, {4, true, startup::RunStart::agreement},
        {5, false, startup::RunStart::normal},    {5, true, startup::RunStart::tray},
        {6, false, startup::RunStart::normal},
    };
    // Agreed values below 5 always start with the agreement, even with --tray. From 5 upward, the
    // tray flag alone picks tray or normal.
    for (const Case& c : cases) {
        EXPECT_EQ(startup::choose_start(c.agreed, c.tray), c.start) << c.agreed << " " << c.tray;
    }
}

// Records each exit step as a string so the order can be compared. agreed is what the agreement
// callback reports, 5 by default, so safety copies run.
struct ExitRecorder {
    std::vector<std::string> done;
    uint32_t agreed = 5;
    // The five callbacks in order: remove the tray icon, write a line, report agreed, make safety
    // copies, install an archive.
    startup::ExitSteps steps() {
        return {[this] { done.push_back("remove icon"); },
                [this](std::string_view line) { done.push_back(std::string(line)); },
                [this] { return agreed; }, [this] { done.push_back("safety copies"); },
                [this](const std::string& archive) { done.push_back("install " + archive); }};
    }
};

TEST(Startup, ExitWorkRunsInOrder) {
    ExitRecorder recorder;
    startup::ExitState state{true, std::string("zip"), false};
    // With the icon shown and an archive kept, exit_work removes the icon, writes the closing
    // line, makes copies and installs. It then clears tray_icon_shown and update_for_exit.
    startup::exit_work(state, recorder.steps());
    EXPECT_EQ(recorder.done, (std::vector<std::string>{"remove icon", "The program closed.",
                                                       "safety copies", "install zip"}));
    EXPECT_FALSE(state.tray_icon_shown);
    EXPECT_FALSE(state.update_for_exit);
}

TEST(Startup, NoSafetyCopyWithoutTheAgreement) {
    ExitRecorder recorder;
    recorder.agreed = 4;
    startup::ExitState state;
    // A default ExitState has no icon and no archive, and agreed 4 skips the copies, so only the
    // closing line is written.
    startup::exit_work(state, recorder.steps());
    EXPECT_EQ(recorder.done, (std::vector<std::string>{"The program closed."}));
}

// Sign-out can end the process before the loop ends: the session work runs
// then, once, and a kept update is not installed halfway through a shutdown.
TEST(Startup, SessionEndCopiesOnceAndInstallsNothing) {
    ExitRecorder recorder;
    startup::ExitState state{false, std::string("zip"), false};
    // The second call adds nothing. The later exit_work skips the closing line and copies already
    // made, so only the install is left.
    startup::on_session_ending(state, recorder.steps());
    startup::on_session_ending(state, recorder.steps());
    EXPECT_EQ(recorder.done, (std::vector<std::string>{"The program closed.", "safety copies"}));
    recorder.done.clear();
    startup::exit_work(state, recorder.steps());
    EXPECT_EQ(recorder.done, (std::vector<std::string>{"install zip"}));
}

TEST(Startup, SessionMessagesJoinInOrder) {
    EXPECT_EQ(startup::session_messages({}, std::nullopt, std::nullopt), std::nullopt);
    // Skipped-line notes come first, then the agreement message, then the report, joined by single
    // line breaks. With none of them, the result is nullopt.
    EXPECT_EQ(startup::session_messages({"Line 3 was skipped.", "Line 9 was skipped."},
                                        startup::agreement_not_saved("The disk is full."),
                                        std::string("Put back 2 readings.")),
              "Line 3 was skipped.\nLine 9 was skipped.\nThe disk is full. You can still use the "
              "program now, but the agreement will be shown again next time.\nPut back 2 "
              "readings.");
    EXPECT_EQ(startup::session_messages({}, std::nullopt, std::string("Report.")), "Report.");
}

TEST(Startup, NewEntriesQuestion) {
    EXPECT_EQ(startup::new_entries_question(1, "May 2, 2026 8:15 AM"),
              "Your food log has 1 new entry since you last opened the program, from May 2, 2026 "
              "8:15 AM. Would you like to see it now, with your sugar around it?");
    // More than one entry switches to plural wording and "the newest from". An empty time drops
    // the from clause.
    EXPECT_EQ(startup::new_entries_question(3, "May 2, 2026 8:15 AM"),
              "Your food log has 3 new entries since you last opened the program, the newest from "
              "May 2, 2026 8:15 AM. Would you like to see them now, with your sugar around each "
              "one?");
    EXPECT_EQ(startup::new_entries_question(3, ""),
              "Your food log has 3 new entries since you last opened the program. Would you like "
              "to see them now, with your sugar around each one?");
}

TEST(Startup, WhatsNewAfterAnUpdate) {
    EXPECT_EQ(startup::whats_new_label("version 1.4", "version 1.3"),
              "You were updated to version 1.4. You had version 1.3. &What's new:");
    std::string note =
        "\n\nTavelin now has stable releases. From now on, you will only be offered stable "
        "releases. If you would like to help test betas, choose \"Stable releases and betas\" "
        "under Which updates in Settings.";
    // The stable-releases note is added only for the beta 7 case with the flag false. The flag
    // true, a non-beta version or the bare word beta each leave the text alone.
    EXPECT_EQ(startup::whats_new_text("Faster.", "beta 7", false), "Faster." + note);
    EXPECT_EQ(startup::whats_new_text("Faster.", "beta 7", true), "Faster.");
    EXPECT_EQ(startup::whats_new_text("Faster.", "version 1.3", false), "Faster.");
    EXPECT_EQ(startup::whats_new_text("Faster.", "beta", false), "Faster.");
    EXPECT_EQ(startup::tick_the_box_message(),
              "Please tick the box \"I have read this and understand it\" first, then press "
              "Start.");
}

TEST(Tray, StartCommandQuotesThePath) {
    EXPECT_EQ(tray::start_command(std::string("C:\\Program Files\\Tavelin\\tavelin.exe")),
              "\"C:\\Program Files\\Tavelin\\tavelin.exe\" --tray");
    EXPECT_EQ(tray::start_command(std::nullopt), std::nullopt);
}

TEST(Tray, RunValueWritesDeletesAndReportsErrors) {
    test::FakeShell fake;
    EXPECT_EQ(tray::set_start_with_windows(true, std::string("C:\\t.exe")), std::nullopt);
    EXPECT_EQ(tray::set_start_with_windows(false, std::nullopt), std::nullopt);
    // A missing path fails before any shell call, which is why only four calls are recorded for
    // five requests.
    EXPECT_EQ(tray::set_start_with_windows(true, std::nullopt),
              "The program couldn't find its own file, so it can't start with Windows.");
    fake.run_value_error = "Access is denied.";
    EXPECT_EQ(tray::set_start_with_windows(true, std::string("C:\\t.exe")),
              "Windows wouldn't let the program start with it (error Access is denied.).");
    // Deleting never fails visibly.
    EXPECT_EQ(tray::set_start_with_windows(false, std::nullopt), std::nullopt);
    ASSERT_EQ(fake.calls().size(), 4u);
    EXPECT_EQ(fake.calls()[0].what, "set_run_value");
    EXPECT_EQ(fake.calls()[0].detail, "\"C:\\t.exe\" --tray");
    EXPECT_EQ(fake.calls()[1].what, "remove_run_value");
}

TEST(Tray, FolderTimerIntervalAndStop) {
    test::FakeShell fake;
    // 5 gives the interval 300000, that is 5 × 60 × 1000. 0 stops the timer instead of setting
    // one, so two requests make three calls.
    tray::restart_folder_timer(7, 5);
    tray::restart_folder_timer(7, 0);
    ASSERT_EQ(fake.calls().size(), 3u);
    EXPECT_EQ(fake.calls()[0].detail, "31233");
    EXPECT_EQ(fake.calls()[1].what, "set_timer");
    EXPECT_EQ(fake.calls()[1].detail, "31233 300000");
    EXPECT_EQ(fake.calls()[2].what, "kill_timer");
}

TEST(Tray, DecliningStoresTheFileTimeButNeverReplacesAnUnreadableFile) {
    test::ScopedWorkFolder folder;
    tray::decline_file(1'700'000'000);
    EXPECT_EQ(settings::load().settings.readings_file_declined, 1'700'000'000);

    // Replacing settings.txt with a folder makes it unreadable. decline_file must then leave it as
    // it is and leave no temporary file behind.
    std::filesystem::remove(folder.path() / "data" / "settings.txt");
    std::filesystem::create_directories(folder.path() / "data" / "settings.txt");
    tray::decline_file(1'800'000'000);
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "data" / "settings.txt"));
    EXPECT_TRUE(folder.temporaries("data").empty());
}

TEST(Tray, CutsNeverSplitASurrogatePair) {
    // Each 'a' is one UTF-16 unit and the four-byte character is two, so the text is 128 units. A
    // cut at 127 drops the whole pair, and each two-byte é counts as one unit.
    std::string text = std::string(126, 'a') + "\xF0\x9F\x98\x80";  // 126 units, then a pair
    EXPECT_EQ(tray::cut_to_utf16_units(text, 127), std::string(126, 'a'));
    EXPECT_EQ(tray::cut_to_utf16_units(text, 128), text);
    EXPECT_EQ(tray::cut_to_utf16_units("\xC3\xA9t\xC3\xA9", 2), "\xC3\xA9t");
}

TEST(Tray, OnlyAChangedNewestTimeIsRead) {
    struct Case {
        std::optional<int64_t> before, newest;
        bool agreed, deferred, pending;
        bool read;
        std::optional<int64_t> after;
    } cases[] = {
        {100, 100, true, false, false, false, 100},
        {100, 200, true, false, false, true, 200},
        {std::nullopt, 100, true, false, false, true, 100},
        {100, std::nullopt, true, false, false, false, 100},  // no file: time kept
        {100, 200, false, false, false, false, 100},          // behind the agreement
        {100, 200, true, true, true, false, 100},             // tray start, notice waiting
        {100, 200, true, true, false, true, 200},
    };
    for (const Case& c : cases) {
        // folder_changed returns true and updates seen only when all of these hold: newest exists
        // and differs from seen, the agreement is given, and no notice is pending from a deferred
        // tray start. Otherwise seen is kept, so a blocked change is still new on a later call.
        std::optional<int64_t> seen = c.before;
        EXPECT_EQ(tray::folder_changed(seen, c.newest, c.agreed, c.deferred, c.pending), c.read);
        EXPECT_EQ(seen, c.after);
    }
}

TEST(Tray, NoticeGoesWhereTheUserIs) {
    tray::WindowFacts front{true, false, true, true, true, true};
    // With the main window in front, the notice asks now and again on activation. Another window
    // of the program waits for activation. Another program in front, or a window hidden in the
    // tray, gets a balloon.
    EXPECT_EQ(tray::place_notice(front), tray::NoticeAction::ask_now);
    EXPECT_TRUE(tray::ask_on_activation(front));

    tray::WindowFacts other_own = front;
    other_own.main_in_front = false;
    EXPECT_EQ(tray::place_notice(other_own), tray::NoticeAction::wait_for_activation);
    EXPECT_FALSE(tray::ask_on_activation(other_own));

    tray::WindowFacts other_program = other_own;
    other_program.own_window_in_front = false;
    EXPECT_EQ(tray::place_notice(other_program), tray::NoticeAction::show_balloon);

    tray::WindowFacts hidden = front;
    hidden.hidden_in_tray = true;
    EXPECT_EQ(tray::place_notice(hidden), tray::NoticeAction::show_balloon);
    EXPECT_FALSE(tray::ask_on_activation(hidden));

    tray::WindowFacts disabled = front;
    // ask_on_activation also needs the main window enabled and a notice pending.
    disabled.main_enabled = false;  // a modal box is up
    EXPECT_FALSE(tray::ask_on_activation(disabled));
    tray::WindowFacts nothing = front;
    nothing.notice_pending = false;
    EXPECT_FALSE(tray::ask_on_activation(nothing));
}

TEST(Agreement, SevenParagraphsNamingTheDeveloperAndTheUpdateSite) {
    std::string agreement = version::agreement_text();
    size_t paragraphs = 1;
    // Paragraphs are counted as one more than the number of blank-line breaks.
    for (size_t at = agreement.find("\n\n"); at != std::string::npos;
         at = agreement.find("\n\n", at + 2)) {
        ++paragraphs;
    }
    EXPECT_EQ(paragraphs, 7u);
    // rfind with position 0 checks that the text starts with the welcome line.
    EXPECT_EQ(agreement.rfind("Welcome to Tavelin.\n\n", 0), 0u);
    // The designer and update host come from build settings, so the expected fragments are built
    // with the same values.
    EXPECT_NE(agreement.find(text::format("shows you. {} (the developer", build::designer)),
              std::string::npos);
    EXPECT_NE(
        agreement.find(text::format("(artificial intelligence). {} designed", build::designer)),
        std::string::npos);
    EXPECT_NE(agreement.find(text::format("its website, {}/tvx, whether", build::update_host)),
              std::string::npos);
    // The box shows it with CR LF line breaks.
    std::string_view shown = ui::fixed_text(ui::WindowId::agreement);
    EXPECT_EQ(shown.find("\n\n"), std::string_view::npos);
    EXPECT_NE(shown.find("Welcome to Tavelin.\r\n\r\nBefore"), std::string_view::npos);
}

}  // namespace
}  // namespace tavelin

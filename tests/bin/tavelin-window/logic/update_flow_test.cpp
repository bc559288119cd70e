/*
 * Tests the update flow's plain decisions: the action behind each button in each window mode, the
 * window's text, what becomes of a finished check's result, the manual check's messages and the
 * saving of skip and mode choices. The install tests pass a fake installer and read the fake
 * shell's boxes, started process and quit code. The worker tests pass their own starter to
 * spawn_update_check, answer HTTPS with a canned update description, and take results from the
 * slot with update::take_result while workers write to it. The death test ends the process while a
 * worker still waits on its request, checking that it still exits with code 0.
 */
#include "bin/tavelin-window/logic/update_flow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "build_settings.h"
#include "foundation/problem_log.h"
#include "foundation/text_format.h"
#include "foundation/version.h"
#include "test_support/fake_shell.h"
#include "test_support/scoped_https.h"
#include "test_support/scoped_log_level.h"
#include "test_support/scoped_work_folder.h"

namespace tavelin::update_flow {
namespace {

using Mode = UpdateWindowMode;
using Kind = update::UpdateCheckResult::Kind;

// An offer with the given build and name and fixed change text, which prompt shows unchanged.
update::UpdateInfo offer(uint32_t build, std::string name = "1.4") {
    update::UpdateInfo info;
    info.name = std::move(name);
    info.build_number = build;
    info.changes = "Version 1.4 - Jan\nFaster.";
    return info;
}

// Indices 0, 1 and 2 are the left, middle and right buttons; escape uses the index escape_choice
// gives. Only offer_at_start has a skip on the right; offer_asked's right button is not_now.
TEST(UpdateFlow, WhatEachChoiceDoesInEachMode) {
    struct Case {
        Mode mode;
        ButtonAction left, middle, right, escape;
    } cases[] = {
        {Mode::offer_asked, ButtonAction::install, ButtonAction::not_now, ButtonAction::not_now,
         ButtonAction::not_now},
        {Mode::offer_at_start, ButtonAction::install, ButtonAction::not_now,
         ButtonAction::skip_version, ButtonAction::not_now},
        {Mode::whats_new, ButtonAction::close_then_ask_mode, ButtonAction::close_then_ask_mode,
         ButtonAction::close_then_ask_mode, ButtonAction::close_then_ask_mode},
        {Mode::update_mode_question, ButtonAction::choose_automatic, ButtonAction::choose_ask,
         ButtonAction::choose_off, ButtonAction::choose_off},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        EXPECT_EQ(button_action(c.mode, 0), c.left);
        EXPECT_EQ(button_action(c.mode, 1), c.middle);
        EXPECT_EQ(button_action(c.mode, 2), c.right);
        EXPECT_EQ(button_action(c.mode, escape_choice(c.mode)), c.escape);
    }
    EXPECT_EQ(chosen_mode(ButtonAction::choose_automatic), UpdatesMode::automatic);
    EXPECT_EQ(chosen_mode(ButtonAction::choose_ask), UpdatesMode::ask);
    EXPECT_EQ(chosen_mode(ButtonAction::choose_off), UpdatesMode::off);
}

TEST(UpdateFlow, WhatTheWindowShowsInEachMode) {
    UpdateWindowContent question = mode_question();
    EXPECT_EQ(question.mode, Mode::update_mode_question);
    EXPECT_EQ(question.label, "&New: updates for Tavelin");
    EXPECT_EQ(question.captions,
              (std::array<std::string, 3>{"Update &automatically", "Ask me &first",
                                          "&Don't check when the program opens"}));
    // The same address the agreement names.
    std::string site = std::string(build::update_host) + "/tvx";
    EXPECT_NE(question.text.find("asks the program's website, " + site + ", whether"),
              std::string::npos);
    EXPECT_NE(version::agreement_text().find(site), std::string::npos);
    EXPECT_TRUE(question.text.ends_with("You can change this at any time in Settings."));

    for (Mode mode : {Mode::offer_asked, Mode::offer_at_start}) {
        UpdateWindowContent shown = prompt(mode, offer(44, "beta 44"));
        EXPECT_EQ(shown.mode, mode);
        // The name's first letter is capitalised, so "beta 44" reads "Beta 44 is available".
        EXPECT_EQ(shown.label, text::format("Beta 44 is available. You have {}. &What's new:",
                                            update::current_version_text()));
        EXPECT_EQ(shown.text, "Version 1.4 - Jan\nFaster.");
        EXPECT_EQ(shown.captions[0], "&Yes, update now (the program restarts)");
        EXPECT_EQ(shown.captions[1], "&No, not now");
        EXPECT_EQ(shown.captions[2], mode == Mode::offer_at_start ? "&Skip this version" : "");
    }
    EXPECT_EQ(offer_name(offer(44, "1.4")), "Version 1.4");
}

// A downloaded result is kept for exit whatever the window state; an offer is shown only when all
// three flags are true and dropped otherwise; no result, or an empty one, does nothing.
TEST(UpdateFlow, WhatComesOfTheSlotsContent) {
    update::UpdateCheckResult none;
    update::UpdateCheckResult offered;
    offered.kind = Kind::offer;
    offered.offer = offer(44);
    update::UpdateCheckResult downloaded;
    downloaded.kind = Kind::downloaded;
    downloaded.archive = "zip";
    downloaded.downloaded_build = 44;
    struct Case {
        std::optional<update::UpdateCheckResult> taken;
        bool enabled, visible, build;
        CheckDone action;
    } cases[] = {
        {std::nullopt, true, true, true, CheckDone::nothing},
        {none, true, true, true, CheckDone::nothing},
        {downloaded, true, true, true, CheckDone::keep_for_exit},
        {downloaded, false, false, true, CheckDone::keep_for_exit},
        {offered, true, true, true, CheckDone::show_offer},
        {offered, false, true, true, CheckDone::drop_offer},  // another window is open
        {offered, true, false, true, CheckDone::drop_offer},  // hidden in the tray
        {offered, true, true, false, CheckDone::drop_offer},  // a development build
    };
    for (const Case& c : cases) {
        EXPECT_EQ(check_done_action(c.taken, c.enabled, c.visible, c.build), c.action)
            << c.enabled << c.visible << c.build;
    }
}

// An error gives its own message; no offer gives the "stable release" text without betas and the
// "newest version" text with them; an offer gives no message.
TEST(UpdateFlow, ManualCheckMessages) {
    std::string running = update::current_version_text();
    struct Case {
        update::CheckResult result;
        bool betas;
        std::optional<std::string> message;
    } cases[] = {
        {{std::nullopt, std::string(update::cannot_reach)},
         false,
         std::string(update::cannot_reach)},
        {{}, false, "You have the newest stable release, " + running + "."},
        {{}, true, "You have the newest version, " + running + "."},
        {{offer(44), std::nullopt}, true, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(manual_check_message(c.result, c.betas), c.message);
}

// save_skipped stores the build as skip_beta, and save_update_mode is expected to return that same
// skipped build, 45.
TEST(UpdateFlow, SkipAndModeChoiceAreSaved) {
    test::ScopedWorkFolder folder;
    save_skipped(offer(45));
    EXPECT_EQ(settings::load().settings.skip_beta, 45u);
    EXPECT_EQ(save_update_mode(UpdatesMode::off), 45u);
    EXPECT_EQ(settings::load().settings.updates, UpdatesMode::off);

    // An unreadable settings file is never replaced; the choice is dropped.
    folder.write("data/settings.txt", std::string("\xFF\xFE\0\0", 4));
    std::string before = folder.read("data/settings.txt");
    save_skipped(offer(46));
    (void)save_update_mode(UpdatesMode::automatic);
    EXPECT_EQ(folder.read("data/settings.txt"), before);
}

class Install : public ::testing::Test {
protected:
    test::ScopedWorkFolder folder_;
    test::ScopedLogLevel level_{problem_log::level_information};
    test::FakeShell shell_;
    // Starts as an earlier download; only a successful install is expected to drop it.
    std::optional<std::string> kept_ = std::string("earlier download");
    std::vector<std::string> boxes() const {
        std::vector<std::string> out;
        for (const auto& box : shell_.boxes()) out.push_back(box.text);
        return out;
    }
};

// The installer gives no program and an error: one OK box wraps the error, the earlier download
// stays kept, nothing quits and no shell call is made.
TEST_F(Install, AFailureLeavesTheProgramRunning) {
    shell_.answer_boxes({shell::answer::ok});
    bool ended = install_and_restart(offer(44), kept_, 9, [](const update::UpdateInfo&) {
        return update::InstallResult{{}, std::string("The download was cut short.")};
    });
    EXPECT_FALSE(ended);
    EXPECT_EQ(boxes(), std::vector<std::string>{
                           "The update couldn't be installed. The download was cut short. Your "
                           "program hasn't been changed."});
    EXPECT_EQ(kept_, "earlier download");
    EXPECT_FALSE(shell_.quit_code());
    EXPECT_TRUE(shell_.calls().empty());
}

// On success the earlier download is dropped, the box names the version, and the new program
// starts with --restarted in its own folder; a failed start adds a second box, yet the quit code
// is 0 either way.
TEST_F(Install, SuccessRestartsTheNewProgramInItsFolder) {
    for (bool starts : {true, false}) {
        SCOPED_TRACE(starts);
        test::FakeShell shell;
        if (!starts) shell.process_error = "Access is denied.";
        shell.answer_boxes({shell::answer::ok, shell::answer::ok});
        kept_ = "earlier download";
        std::filesystem::path program = folder_.path() / "Tavelin folder" / "tavelin.exe";
        bool ended = install_and_restart(offer(44), kept_, 9, [&](const update::UpdateInfo&) {
            return update::InstallResult{program, std::nullopt};
        });
        EXPECT_TRUE(ended);
        EXPECT_FALSE(kept_);
        std::vector<std::string> shown;
        for (const auto& box : shell.boxes()) shown.push_back(box.text);
        std::vector<std::string> want = {
            "Version 1.4 has been installed. Press OK to restart the program."};
        if (!starts) {
            want.push_back(
                "The program couldn't restart by itself. Please start it again yourself.");
        }
        EXPECT_EQ(shown, want);
        ASSERT_EQ(shell.calls().size(), 2u);
        EXPECT_EQ(shell.calls()[0].what, "start_process");
        EXPECT_EQ(shell.calls()[0].detail, platform::path_to_utf8(program) + " --restarted in " +
                                               platform::path_to_utf8(program.parent_path()));
        EXPECT_EQ(shell.quit_code(), 0) << "the loop ends even when the restart failed";
    }
    EXPECT_NE(folder_.read("data/problem log.txt").find("INFO: Version 1.4 was installed."),
              std::string::npos)
        << folder_.read("data/problem log.txt");
}

// A check starts only in ask or automatic mode and only with a build number in the third argument;
// off, unset or a missing build starts nothing.
TEST(UpdateWorker, StartsOnlyWhenACheckIsWanted) {
    test::ScopedWorkFolder folder;
    struct Case {
        UpdatesMode mode;
        std::optional<uint32_t> build;
        bool starts;
    } cases[] = {
        {UpdatesMode::ask, 43, true},
        {UpdatesMode::automatic, 43, true},
        {UpdatesMode::off, 43, false},
        {UpdatesMode::unset, 43, false},
        {UpdatesMode::ask, std::nullopt, false},
    };
    for (const Case& c : cases) {
        int started = 0;
        spawn_update_check(c.mode, 44, c.build, 5, [&](std::function<void()>) {
            ++started;
            return std::optional<std::string>();
        });
        EXPECT_EQ(started, c.starts ? 1 : 0) << static_cast<int>(c.mode);
    }
}

// When the starter returns an error text, exactly one ERROR line carrying it is logged.
TEST(UpdateWorker, OneErrorLineWhenItCannotStart) {
    test::ScopedWorkFolder folder;
    test::ScopedLogLevel level(problem_log::level_errors);
    spawn_update_check(UpdatesMode::ask, std::nullopt, 43, 5, [](std::function<void()>) {
        return std::optional<std::string>("Resource temporarily unavailable");
    });
    std::string log = folder.read("data/problem log.txt");
    EXPECT_NE(log.find("ERROR: The update check could not be started (Resource temporarily "
                       "unavailable), so there is none this time."),
              std::string::npos)
        << log;
    // The only newline is the last character, so the log holds a single line.
    EXPECT_EQ(log.find('\n'), log.size() - 1) << "one line";
}

// Workers on real threads fill the slot while this thread takes from it.
TEST(UpdateWorker, TheResultCrossesThroughTheSlot) {
    test::ScopedWorkFolder folder;
    test::ScopedHttps https;
    https.answer_with([](const platform::HttpsRequest&) {
        return test::HttpsAnswer::body(200,
                                       "Tavelin update information\nNumber: 44\nName: "
                                       "1.4\nZip: u.zip\nSize: 7\nSHA-256: " +
                                           std::string(64, 'a') + "\n\nVersion 1.4 - Jan\n");
    });
    std::mutex lock;
    std::vector<uintptr_t> windows;
    update::context().notify = [&](uintptr_t window) {
        std::lock_guard guard(lock);
        windows.push_back(window);
    };
    (void)update::take_result();
    constexpr size_t workers = 4;
    std::vector<update::UpdateCheckResult> taken;
    auto take = [&] {
        std::optional<update::UpdateCheckResult> result = update::take_result();
        if (!result) return;
        // Each result taken must come from the canned answer: an offer for build 44 that a
        // visible, enabled window shows.
        EXPECT_EQ(check_done_action(result, true, true, true), CheckDone::show_offer);
        taken.push_back(std::move(*result));
    };
    // Joined before anything they use goes: a detached worker could still be
    // letting go of the lock when the test's end frees it.
    std::vector<std::thread> threads;
    // Keeps each worker's thread to join later instead of detaching it; returning nothing means it
    // started.
    const auto start = [&threads](std::function<void()> body) {
        threads.emplace_back(std::move(body));
        return std::optional<std::string>();
    };
    for (size_t i = 0; i < workers; ++i) {
        spawn_update_check(UpdatesMode::ask, std::nullopt, 43, 77, start);
        // Taken while earlier workers may still run, so this may find nothing or the latest
        // result.
        take();  // while others still write
    }
    // Joined before notify is cleared and before the lock and windows vector leave scope.
    for (std::thread& thread : threads) thread.join();
    update::context().notify = nullptr;
    // Every worker notifies once, always with the window value 77 given to it.
    EXPECT_EQ(windows, std::vector<uintptr_t>(workers, 77));
    // After all joins, picks up whatever result the mid-loop takes missed.
    take();
    // A result put while another waited replaced it; none is taken twice.
    ASSERT_GE(taken.size(), 1u);
    EXPECT_LE(taken.size(), workers);
    for (const update::UpdateCheckResult& result : taken) {
        EXPECT_EQ(result.offer.build_number, 44u);
    }
    EXPECT_FALSE(update::take_result()) << "taking empties the slot";
}

// Windows runs death tests in a fresh process of its own; the check is made
// where the sanitizers run.
#if GTEST_HAS_DEATH_TEST && !defined(_WIN32)

std::atomic<bool> asked{false};
std::atomic<bool> exiting{false};

// The program ends while its update check still runs: nothing the worker
// reaches afterwards (the problem log, the service addresses, the test
// seams) may have been destroyed under it.
TEST(UpdateWorkerDeathTest, TheProgramEndsWhileTheCheckRuns) {
    // Kept so the style can be restored after this test.
    std::string style = GTEST_FLAG_GET(death_test_style);
    // A fresh process, so that the waiting below is registered before any
    // static the worker uses is made, and so runs after they are all gone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::ScopedWorkFolder folder;
    // Exit handlers run in reverse order: exiting is set first, then statics are destroyed, and
    // the 500 millisecond sleep registered earliest runs after them while the worker may still be
    // answering.
    EXPECT_EXIT(
        {
            std::atexit([] { std::this_thread::sleep_for(std::chrono::milliseconds(500)); });
            Settings errors;
            errors.problem_log = problem_log::level_errors;
            settings::apply_to_problem_log(errors);
            problem_log::install_crash_hook();
            platform::overrides().https =
                [](const platform::HttpsRequest& request, uint32_t& status,
                   const platform::HttpsPieces& pieces) -> std::optional<platform::HttpsError> {
                status = 200;
                if (request.path.ends_with("update.txt")) {
                    // Tells the main thread the request has arrived, so std::exit is called only
                    // while the worker waits here.
                    asked = true;
                    // Answers only once the program is ending.
                    while (!exiting) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    // The extra wait lets exit move on past the first handler before the answer is
                    // handed back.
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    (void)pieces(
                        "Tavelin update information\nNumber: 44\nZip: u.zip\nSize: "
                        "7\nSHA-256: " +
                        std::string(64, 'a') + "\n\n");
                    // Reports the request as done with status 200, so the worker goes on to use
                    // the answer during exit.
                    return std::nullopt;
                }
                (void)pieces("archive");
                return std::nullopt;
            };
            // Registered last, so it runs first.
            std::atexit([] { exiting = true; });
            spawn_update_check(UpdatesMode::automatic, std::nullopt, 43, 0);
            while (!asked) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // Restores the saved style so later death tests keep their own.
    GTEST_FLAG_SET(death_test_style, style);
}

#endif

}  // namespace
}  // namespace tavelin::update_flow

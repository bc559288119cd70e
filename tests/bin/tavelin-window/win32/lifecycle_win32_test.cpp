// The exit work on the built windows, sign-out included.
#include "lifecycle_win32.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "built_app.h"
#include "gui.h"
#include "hooks.h"
#include "rig.h"
#include "test_support/fake_shell.h"
#include "test_support/scoped_work_folder.h"
#include "tray_win32.h"

namespace tavelin {
namespace {

// Checks the exit work on a built app: steps() hands the hook five callbacks that record what they
// did in done_, so the test compares the recorded order. WM_ENDSESSION with FALSE records nothing.
// WM_ENDSESSION with TRUE removes the icon, writes the closing line and makes safety copies once,
// even when sent twice, and leaves the pending update untouched. run_exit_work then runs only the
// install step and clears update_for_exit.
class Exit : public ::testing::Test {
protected:
    Exit() : app_(test::build_bound_app()) {}
    // The body runs before any member is destroyed, so the app's windows are torn down and their
    // messages pumped while shell_ and folder_ still exist.
    ~Exit() override {
        app_.reset();
        test::rig::pump();
    }
    startup::ExitSteps steps() {
        return {[this] { done_.push_back("remove icon"); },
                [this](std::string_view line) { done_.push_back(std::string(line)); },
                [] { return 5u; }, [this] { done_.push_back("safety copies"); },
                [this](const std::string& archive) { done_.push_back("install " + archive); }};
    }

    test::ScopedWorkFolder folder_;
    test::FakeShell shell_;
    std::shared_ptr<App> app_;
    std::vector<std::string> done_;
};

TEST_F(Exit, SessionEndCopiesOnceAndTheLoopsEndOnlyInstalls) {
    ASSERT_TRUE(app_);
    tray::bind_main_window_hook(app_, 0, steps());
    app_->tray_icon_shown = true;
    app_->update_for_exit = "zip";
    HWND main = app_->window(WindowId::main);
    SendMessageW(main, WM_ENDSESSION, FALSE, 0);  // the session goes on
    EXPECT_TRUE(done_.empty());
    SendMessageW(main, WM_ENDSESSION, TRUE, 0);
    SendMessageW(main, WM_ENDSESSION, TRUE, 0);
    EXPECT_EQ(done_,
              (std::vector<std::string>{"remove icon", "The program closed.", "safety copies"}));
    EXPECT_EQ(app_->update_for_exit, "zip") << "no install while Windows shuts down";

    done_.clear();
    run_exit_work(*app_, steps(), false);
    EXPECT_EQ(done_, (std::vector<std::string>{"install zip"}));
    EXPECT_FALSE(app_->update_for_exit);
}

}  // namespace
}  // namespace tavelin

// The Food lookup and update windows on a real (Wine) desktop: the handing
// over to Settings, and the background check's result arriving by WM_APP+1.
#include <windows.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app.h"
#include "built_app.h"
#include "foundation/problem_log.h"
#include "handlers.h"
#include "rig.h"
#include "routing.h"
#include "test_support/fake_shell.h"
#include "test_support/scoped_work_folder.h"
#include "update_window.h"

namespace tavelin {
namespace {

class FoodAndUpdate : public ::testing::Test {
protected:
    // If the app cannot be built, setup stops here and every test then fails on its
    // ASSERT_TRUE(app_) instead of crashing in the steps below.
    FoodAndUpdate() : app_(test::build_bound_app()) {
        if (!app_) return;
        install_handlers(*app_);
        // The latest-reading control is recorded as the main window's last focus, which is where
        // focus must come back to when a secondary window (such as the update offer) is dismissed.
        HWND latest = app_->control(WindowId::main, "&Latest reading");
        last_focus_main(*app_) = latest;
        test::rig::bring_forward(app_->window(WindowId::main));
        SetFocus(latest);
        // Pumping lets the activation and focus messages be handled before the test body starts
        // checking focus and enabled state.
        test::rig::pump();
    }
    ~FoodAndUpdate() override {
        (void)update::take_result();
        // The app is destroyed first, and the pump then drains any messages its windows left
        // behind.
        app_.reset();
        test::rig::pump();
    }
    // IsWindowVisible and IsWindowEnabled return BOOL, so comparing with FALSE turns the result
    // into a bool that EXPECT_EQ can match.
    bool shown(WindowId id) const { return IsWindowVisible(app_->window(id)) != FALSE; }
    bool main_enabled() const { return IsWindowEnabled(app_->window(WindowId::main)) != FALSE; }

    // Members are built in declaration order whatever the initializer list says, so the work
    // folder and fake shell exist before build_bound_app runs and outlive the app.
    test::ScopedWorkFolder folder_;
    test::FakeShell shell_;
    std::shared_ptr<App> app_;
};

TEST_F(FoodAndUpdate, OpenSettingsNowHidesFoodLookupAndOpensSettings) {
    ASSERT_TRUE(app_);
    int settings_opened = 0;
    bool main_enabled_then = false;
    bool food_shown_then = true;
    // Replaces the Settings open slot with a recorder that captures, at the moment Settings is
    // asked to open, whether the main window is enabled and Food lookup still visible; this checks
    // the order of hiding Food lookup and then opening Settings.
    app_->slots.open[static_cast<size_t>(WindowId::settings)] = [&](App& app) {
        ++settings_opened;
        main_enabled_then = IsWindowEnabled(app.window(WindowId::main)) != FALSE;
        food_shown_then = IsWindowVisible(app.window(WindowId::food_lookup)) != FALSE;
    };
    // Pressed as the menu item does.
    on_button_pressed(*app_, app_->control(WindowId::main, "Food lookup"));
    test::rig::pump();
    ASSERT_TRUE(shown(WindowId::food_lookup));
    EXPECT_FALSE(main_enabled());
    // Opening Food lookup disables the main window and puts focus in its search field.
    EXPECT_EQ(GetFocus(), app_->control(WindowId::food_lookup, "&Food to look up:"));

    // No e-mail and no key in a fresh data folder: Settings is offered.
    gui::set_text(app_->control(WindowId::food_lookup, "&Food to look up:"), "rye bread");
    // One Yes is queued for the single message box the search raises.
    shell_.answer_boxes({shell::answer::yes});
    SendMessageW(app_->control(WindowId::food_lookup, "&Search"), BM_CLICK, 0, 0);
    test::rig::pump();
    ASSERT_EQ(shell_.boxes().size(), 1u);
    EXPECT_TRUE(shell_.boxes()[0].text.ends_with("\n\nOpen Settings now?"));
    EXPECT_EQ(settings_opened, 1);
    // The main window must already be enabled when Settings opens, because Food lookup closing
    // re-enabled it before the hand-over.
    EXPECT_TRUE(main_enabled_then) << "Settings disables the main window itself";
    EXPECT_FALSE(food_shown_then);
    EXPECT_FALSE(shown(WindowId::food_lookup));
}

// Escape closes Food lookup; the main window comes back with a notice in Results, and focus goes
// to Results rather than to the remembered latest-reading control.
TEST_F(FoodAndUpdate, ClosingFoodLookupTellsTheResultsBox) {
    ASSERT_TRUE(app_);
    // Opens the window through its slot directly, without the main window's button.
    app_->slots.open[static_cast<size_t>(WindowId::food_lookup)](*app_);
    test::rig::pump();
    test::rig::press_key(VK_ESCAPE);
    EXPECT_FALSE(shown(WindowId::food_lookup));
    EXPECT_TRUE(main_enabled());
    HWND results = app_->control(WindowId::main, "Re&sults");
    EXPECT_EQ(test::rig::text_of(results), "Food lookup closed.");
    EXPECT_EQ(GetFocus(), results);
}

// Builds an offer result for the given build number with a fixed name and change text; every other
// field keeps its default.
update::UpdateCheckResult offered(uint32_t build) {
    update::UpdateCheckResult result;
    result.kind = update::UpdateCheckResult::Kind::offer;
    result.offer.name = "1.4";
    result.offer.build_number = build;
    result.offer.changes = "Version 1.4 - Jan\nFaster.";
    return result;
}

// Each case sets the main window's enabled and visible state, delivers an offer the way the
// background check does, and checks whether the update window appeared.
TEST_F(FoodAndUpdate, AnOfferArrivingIsShownOnlyOverAnEnabledVisibleMainWindow) {
    ASSERT_TRUE(app_);
    // Stops early if no current build is known, since the offer checks below rely on it.
    ASSERT_TRUE(update::current_build());
    HWND main = app_->window(WindowId::main);
    struct Case {
        const char* name;
        bool enabled;
        bool visible;
        bool offer_shown;
    } cases[] = {
        {"the main window in use", true, true, true},
        {"another window open", false, true, false},
        {"hidden in the tray", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnableWindow(main, c.enabled);
        ShowWindow(main, c.visible ? SW_SHOW : SW_HIDE);
        update::put_result(offered(44));
        // The result goes into the slot first and WM_APP+1 only signals that it is there; the pump
        // then delivers the message.
        PostMessageW(main, WM_APP + 1, 0, 0);
        test::rig::pump();
        // In every case, shown or not, the handler takes the result, so the slot ends empty.
        EXPECT_FALSE(update::take_result()) << "the slot was emptied";
        EXPECT_EQ(shown(WindowId::update), c.offer_shown);
        if (!c.offer_shown) {
            // When the offer is not shown it is also not kept for later.
            EXPECT_FALSE(app_->pending_update_offer);
            continue;
        }
        // An offer opens the update window in mode 1.
        EXPECT_EQ(app_->update_window_mode, 1);
        ASSERT_TRUE(app_->pending_update_offer);
        EXPECT_EQ(app_->pending_update_offer->build_number, 44u);
        EXPECT_TRUE(test::rig::text_of(app_->label(WindowId::update, "&What's new:"))
                        .starts_with("Version 1.4 is available. You have "));
        EXPECT_TRUE(IsWindowVisible(app_->control(WindowId::update, "&Skip this version")));
        EXPECT_EQ(GetFocus(), app_->control(WindowId::update, "&What's new:"));
        // Escape: not now; the offer is dropped and the main window is back.
        test::rig::press_key(VK_ESCAPE);
        EXPECT_FALSE(shown(WindowId::update));
        EXPECT_FALSE(app_->pending_update_offer);
        EXPECT_TRUE(main_enabled());
        EXPECT_EQ(GetFocus(), app_->control(WindowId::main, "&Latest reading"));
    }
    // The last case leaves the main window hidden, so it is restored here before teardown.
    EnableWindow(main, TRUE);
    ShowWindow(main, SW_SHOW);
}

// A downloaded result keeps its archive bytes for use at exit and opens no window.
TEST_F(FoodAndUpdate, AnAutomaticDownloadIsKeptForExit) {
    ASSERT_TRUE(app_);
    update::UpdateCheckResult downloaded;
    downloaded.kind = update::UpdateCheckResult::Kind::downloaded;
    downloaded.archive = "zip bytes";
    downloaded.downloaded_build = 44;
    update::put_result(downloaded);
    PostMessageW(app_->window(WindowId::main), WM_APP + 1, 0, 0);
    test::rig::pump();
    // The archive is kept exactly as it arrived.
    EXPECT_EQ(app_->update_for_exit, "zip bytes");
    EXPECT_FALSE(shown(WindowId::update));
}

// Skipping an offer writes its build number to the settings and gives the main window back.
TEST_F(FoodAndUpdate, SkipThisVersionIsSaved) {
    ASSERT_TRUE(app_);
    update::put_result(offered(45));
    PostMessageW(app_->window(WindowId::main), WM_APP + 1, 0, 0);
    test::rig::pump();
    ASSERT_TRUE(shown(WindowId::update));
    SendMessageW(app_->control(WindowId::update, "&Skip this version"), BM_CLICK, 0, 0);
    test::rig::pump();
    EXPECT_FALSE(shown(WindowId::update));
    // Reloading the settings shows that build 45 was written out, not only kept in memory.
    EXPECT_EQ(settings::load().settings.skip_beta, 45u);
    EXPECT_TRUE(main_enabled());
}

}  // namespace
}  // namespace tavelin

// Every window built with its handlers over a fresh data folder, at a fixed
// clock, with backups off and scripted boxes: for tests that drive a window
// through its buttons and look at the files it leaves.
#pragma once

#include <windows.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "built_app.h"
#include "foundation/settings.h"
#include "handlers.h"
#include "rig.h"
#include "routing.h"
#include "test_support/fake_shell.h"
#include "test_support/saved_settings.h"
#include "test_support/scoped_overrides.h"
#include "test_support/scoped_work_folder.h"

namespace tavelin::test {

class DataFolderApp : public ::testing::Test {
protected:
    DataFolderApp() {
        Settings s = settings::load().settings;
        s.backups = false;
        EXPECT_FALSE(test::save_settings(s));
        app_ = build_bound_app();
        if (app_) install_handlers(*app_);
    }
    ~DataFolderApp() override {
        app_.reset();
        rig::pump();
    }

    HWND control(WindowId id, std::string_view name) const { return app_->control(id, name); }
    // As a click, a menu item or a shortcut would: through the one button route.
    void press(WindowId id, std::string_view caption) {
        on_button_pressed(*app_, control(id, caption));
        rig::pump();
    }
    void type(WindowId id, std::string_view field, std::string_view text) {
        gui::set_text(control(id, field), text);
    }
    std::string results() const { return rig::text_of(control(WindowId::main, "Re&sults")); }

    ScopedWorkFolder folder_;
    ScopedMemoryCredentials credentials_;
    ScopedClock clock_{platform::LocalTime{2026, 10, 23, 19, 53, 7}};
    FakeShell shell_;
    std::shared_ptr<App> app_;
};

}  // namespace tavelin::test

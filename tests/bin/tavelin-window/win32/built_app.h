// Every window built and its hooks bound, as the program does at start, for
// tests that drive the real windows.
#pragma once

#include <windows.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>

#include "app.h"
#include "gui.h"
#include "hooks.h"

namespace tavelin::test {

// None (with the failure recorded) when a window could not be built.
inline std::shared_ptr<App> build_bound_app() {
    EXPECT_TRUE(gui::start(GetModuleHandleW(nullptr)));
    auto built = build_ui();
    if (auto* error = std::get_if<std::string>(&built)) {
        ADD_FAILURE() << *error;
        return nullptr;
    }
    std::shared_ptr<App> app = std::get<std::shared_ptr<App>>(std::move(built));
    bind_hooks(app);
    return app;
}

}  // namespace tavelin::test

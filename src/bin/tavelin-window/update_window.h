// The update window in its four modes and the update check around it: the
// background check's result arriving, the manual check, install and restart.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app.h"
#include "bin/tavelin-window/logic/update_flow.h"

namespace tavelin {

void show_update_window(App& app, uint8_t mode, const std::string& label, const std::string& text,
                        const std::array<std::string, 3>& captions);
void show_update_prompt(App& app, update_flow::UpdateWindowMode mode,
                        const update::UpdateInfo& offer);
void ask_update_mode(App& app);
void on_update_mode_chosen(App& app, UpdatesMode mode);
void spawn_update_check(App& app, UpdatesMode mode, std::optional<uint32_t> skipped_build);
// WM_APP+1 on the main window.
void on_update_check_done(App& app);
void on_check_for_updates_clicked(App& app);
void on_update_window_button(App& app, int choice);

// Fills the update slots and the main window's "Check for updates" button.
void install_update_window(App& app);

}  // namespace tavelin

// The Settings window: filled from the settings file at every opening, saved
// whole by Save, with its tab keyboard across the five pages.
#pragma once

#include <windows.h>

#include "app.h"
#include "bin/tavelin-window/logic/settings_form.h"

namespace tavelin {

// Fills the record's slots for this window (buttons, options, open, close,
// the tab keyboard and the tray Exit question).
void install_settings_window(App& app);

void open_settings_window(App& app);
void close_settings_window(App& app);
void on_settings_save_clicked(App& app);

// What the form's controls hold now.
settings_form::Form read_settings_form(const App& app);
std::string settings_form_snapshot(const App& app);

// Writes both range boxes in the unit and remembers what was written.
void show_target_range(App& app, int64_t low, int64_t high, bool mmol);
[[nodiscard]] settings::TargetRangeCheck read_target_range(const App& app);
void update_usda_controls(App& app);

// The tab keyboard: asked (act false) whether it would take the key, or told
// (act true) to act on it; true when it is (or would be) handled.
bool on_settings_tabs_key(App& app, HWND focused, UINT message, WPARAM wparam, LPARAM lparam,
                          bool act);

// Shows the page (the one way the program changes pages) and moves the
// focus to the control, which becomes the window's remembered control.
void show_settings_control(App& app, settings_form::Page page, HWND control);

}  // namespace tavelin

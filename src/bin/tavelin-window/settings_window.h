// The Settings window: filled from the settings file at every opening, saved
// whole by Save, with its tab keyboard across the five pages.
#pragma once

#include <windows.h>

#include "app.h"
#include "bin/tavelin-window/logic/settings_form.h"

namespace tavelin {

// The controls Save and the page buttons work with, by their manifest names.
namespace settings_controls {
inline constexpr std::string_view email_box = "&Email address for food lookup:";
inline constexpr std::string_view key_box = "USDA &key:";
inline constexpr std::string_view low_box = "Target range lo&w number:";
inline constexpr std::string_view high_box = "Target range &high number:";
inline constexpr std::string_view folder_box =
    "&My readings folder (where you save your downloaded LibreView or Dexcom file):";
inline constexpr std::string_view key_button = "Get a &free USDA key";
inline constexpr std::string_view usda_box = "Also look up foods in the USDA's Foo&dData Central";
inline constexpr std::string_view backups_box = "Make a &backup before each import";
inline constexpr std::string_view minimize_box = "Minimize to the system tray";
inline constexpr std::string_view close_box = "Close to the system tray (Alt+F4 and the X button)";
inline constexpr std::string_view start_box = "Start with Windows, in the system tray";
}  // namespace settings_controls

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
void update_usda_controls(App& app);

// The tab keyboard: asked (act false) whether it would take the key, or told
// (act true) to act on it; true when it is (or would be) handled.
bool on_settings_tabs_key(App& app, HWND focused, UINT message, WPARAM wparam, LPARAM lparam,
                          bool act);

// Shows the page (the one way the program changes pages) and moves the
// focus to the control, which becomes the window's remembered control.
void show_settings_control(App& app, settings_form::Page page, HWND control);

}  // namespace tavelin

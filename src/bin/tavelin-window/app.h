// The application record: every window and control of the program, built once
// at start-up from the control manifest, and the user-interface state the
// windows share. Only the user-interface thread touches it; `main` holds the
// one strong reference, every handler and hook a weak one.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "bin/tavelin-window/logic/finger_stick_form.h"
#include "bin/tavelin-window/logic/food_lookup_flow.h"
#include "bin/tavelin-window/logic/import_visit.h"
#include "bin/tavelin-window/logic/manifest.h"
#include "bin/tavelin-window/logic/settings_form.h"
#include "bin/tavelin-window/logic/shell_services.h"
#include "data/backups.h"
#include "data/store.h"
#include "date_picker.h"
#include "gui.h"
#include "import/new_file.h"
#include "online/update.h"

namespace tavelin {

using ui::WindowId;

struct App;

// One built window: its controls in manifest order (a date picker's entry is
// its month list, the tab strip's the strip) and its remembered control.
struct WindowUi {
    HWND window = nullptr;
    std::vector<HWND> controls;
    std::map<size_t, DatePicker> pickers;  // by manifest index
    HWND last_focus = nullptr;
};

struct FileDialogSpec {
    std::string_view title;
    std::vector<shell::FileFilter> filters;  // empty: a folder picker
};

// Handlers that later windows provide; an empty slot does nothing.
using Slot = std::function<void(App&)>;
struct Slots {
    std::map<HWND, Slot> buttons;              // every push button has an entry
    std::map<HWND, Slot> options;              // radio groups and check boxes, after the tab stop
    std::array<Slot, ui::window_count> open;   // each window's own opener
    std::array<Slot, ui::window_count> close;  // close requests of the secondary windows
    std::function<void(App&, bool ok)> close_sensor_question;
    std::function<void(App&, int choice)> update_window_button;
    Slot update_check_done;
    Slot hide_to_tray;
    std::map<HWND, Slot> list_selections;  // a list box's selection changed
    // The Settings tab keyboard: asked (act false) or told (act true).
    std::function<bool(App&, HWND, UINT, WPARAM, LPARAM, bool act)> settings_tabs_key;

    // Handlers one part of the program provides and another calls.
    Slot startup_checks;  // resumed by the Import and Sensor days left closings
    // Opens Import with the file in its field and presses Read file.
    std::function<void(App&, const std::string& path)> import_new_file;
    // True when the user agreed and the Sensor days left window is open.
    std::function<bool(App&, const ReadingsStore&, MinuteStamp now)> ask_about_sensor_change;
    Slot ask_update_mode;
    // The update window in a mode, with its label, text and three captions
    // (an empty caption hides its button).
    std::function<void(App&, uint8_t mode, const std::string& label, const std::string& text,
                       const std::array<std::string, 3>& captions)>
        show_update_window;
    // Tray Exit: an open window holding unsaved input asks its own close
    // question; false keeps the program running with that window in front.
    std::array<std::function<bool(App&)>, ui::window_count> confirm_exit;
};

struct App {
    std::array<WindowUi, ui::window_count> windows;
    gui::MenuBar menu;
    std::map<UINT, HWND> menu_buttons;  // menu item ID -> the button it presses (none: close)
    gui::TabStrip settings_tabs;
    std::vector<std::pair<WindowId, std::vector<HWND>>> radio_groups;
    FileDialogSpec readings_folder_dialog;
    FileDialogSpec import_file_dialog;
    FileDialogSpec other_copy_dialog;
    Slots slots;
    gui::HookBindings hooks;

    // User-interface state.
    import_window::ImportVisit import_visit;  // the pending plan and the queued import lines
    food_lookup_flow::FoodWindowState food;   // matches, saved time, note, consent
    std::optional<finger_stick_form::Editing> finger_stick_edit;
    std::string filled_value_text;
    bool filled_mmol = false;
    std::vector<std::string> saved_log_entries;
    std::vector<std::string> saved_finger_sticks;
    std::vector<finger_stick_form::Row> finger_stick_rows;
    std::vector<std::string> finger_stick_changes;
    std::string finger_stick_snapshot;
    std::string sensor_snapshot;
    std::optional<std::string> sensor_saved_message;  // the last Save's confirmation
    std::string settings_snapshot;
    settings_form::ShownRange settings_range;  // what the range boxes were last given
    Settings settings_opened;                  // the settings the window was filled from
    std::vector<Backup> listed_backups;        // the Restore from a backup rows
    std::optional<update::UpdateInfo> pending_update_offer;
    std::optional<std::string> update_for_exit;  // the archive's bytes
    std::optional<NewFileNotice> pending_new_file;
    std::optional<int64_t> readings_folder_state;
    bool startup_checks_done = false;
    bool startup_checks_waiting = false;
    bool sensor_question_answered = false;  // this run, stored or not
    uint8_t update_window_mode = 0;
    bool hidden_in_tray = false;
    bool tray_icon_shown = false;
    bool deferred_start = false;
    bool exit_session_done = false;  // icon, log line and safety copies already ran
    // A report page was written since the Doctor report window opened.
    bool doctor_report_saved = false;

    App() = default;
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    // Destroys every window still there.
    ~App();

    HWND window(WindowId id) const { return windows[static_cast<size_t>(id)].window; }
    // The control known by that manifest name (caption or an input's label).
    HWND control(WindowId id, std::string_view name) const;
    // The label with that caption.
    HWND label(WindowId id, std::string_view caption) const;
    const DatePicker* picker(WindowId id, std::string_view caption) const;
    // The eleven pickers, for on_date_combo_changed.
    std::vector<const DatePicker*> all_pickers() const;
};

// Builds every window hidden with all its controls. On the first failure
// everything made so far is destroyed and the layer's error text returned.
[[nodiscard]] std::variant<std::shared_ptr<App>, std::string> build_ui();

// Tests: makes the N-th window or control creation of the next builds fail
// (1 the first); none switches it off.
void fail_nth_creation_for_tests(std::optional<size_t> n);

HWND& last_focus_main(App& app);
HWND& last_focus_settings(App& app);
HWND& last_focus_estimated_a1c(App& app);
HWND& last_focus_update(App& app);
HWND& last_focus_agreement(App& app);
HWND& last_focus_import(App& app);
HWND& last_focus_doctor_report(App& app);
HWND& last_focus_meals(App& app);
HWND& last_focus_food_lookup(App& app);
HWND& last_focus_add_log_entry(App& app);
HWND& last_focus_add_finger_stick(App& app);
HWND& last_focus_finger_sticks(App& app);
HWND& last_focus_restore_backup(App& app);
HWND& last_focus_sensor_days_left(App& app);
HWND& last_focus_compare(App& app);
HWND& last_focus_patterns(App& app);
HWND& last_focus_week_highs_lows(App& app);
HWND& last_focus_tray_notice(App& app);
HWND& last_focus_sensor_question(App& app);
using LastFocus = HWND& (*)(App&);
LastFocus last_focus_of(WindowId id);

// (add_window_style and enable_label_mnemonic are the window layer's.)
// WS_TABSTOP on the checked button only (the first when none is checked).
void set_radio_group_tab_stop(const std::vector<HWND>& group);
// The place of the first checked radio of the group, if any.
std::optional<size_t> checked_radio(const std::vector<HWND>& group);
// Checks the radio at `place` only and leaves it the group's one tab stop.
void check_radio(const std::vector<HWND>& group, size_t place);

// Shows an answer in the main window's Results box, which then has the
// focus and is the main window's remembered control.
void show_in_results_box(App& app, std::string_view text);
// The same without moving the focus, for a window about to take it back.
void put_in_results_box(App& app, std::string_view text);

// The radio group the control belongs to, if any.
const std::vector<HWND>* radio_group_of(const App& app, HWND control);

}  // namespace tavelin

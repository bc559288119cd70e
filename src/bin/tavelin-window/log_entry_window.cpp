/*
 * Runs the Add log entry window and the main window's Open my log in Notepad button. Saving checks
 * the time and entry, writes the entry to the log, makes safety copies and collects a report line
 * in app.saved_log_entries. It then asks whether to add another entry. Answering yes clears the
 * form for a new entry. Answering no, or closing, reports every saved entry to the main window.
 * Closing or exiting with typed text first asks before losing it.
 */
#include "log_entry_window.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "bin/tavelin-window/logic/log_entry_form.h"
#include "data/log_file.h"
#include "data/safety_copies.h"
#include "data/store.h"
#include "foundation/files.h"
#include "foundation/settings.h"
#include "foundation/timeutil.h"
#include "messages_win32.h"
#include "platform/win32/wide_text.h"
#include "secondary.h"

namespace tavelin {

namespace {

constexpr WindowId window_id = WindowId::add_log_entry;
constexpr std::string_view entry_name =
    "&Entry (what you ate, medicine, a sensor change, or anything else):";

HWND entry_box(const App& app) {
    return app.control(window_id, entry_name);
}
HWND time_box(const App& app) {
    return app.control(window_id, "&Time:");
}

void refocus(App& app, HWND control) {
    last_focus_add_log_entry(app) = control;
    messages::focus_control(control);
}

int64_t chosen_day(const DatePicker& picker) {
    // Converts the picker's date to a day count with timeutil::days_from_civil, the same day unit
    // used for log saving.
    timeutil::CivilDate date = date_picker::date_of(picker.model());
    return timeutil::days_from_civil(date.year, date.month, date.day);
}

void reset_log_entry_form(App& app) {
    timeutil::Now now = timeutil::now();
    set_date_entry(*app.picker(window_id, "&Date"), timeutil::day_of(now.stamp));
    gui::set_text(time_box(app), timeutil::format_time(now.stamp));
    gui::set_text(entry_box(app), "");
}

void finish_add_log_entry_window(App& app) {
    // Empties the list while taking it, so the next visit starts with none.
    std::vector<std::string> saved = std::exchange(app.saved_log_entries, {});
    close_with_report(app, window_id, log_entry_form::closing_text(saved));
}

void on_add_log_entry_save_clicked(App& app) {
    HWND window = app.window(window_id);
    int64_t day = chosen_day(*app.picker(window_id, "&Date"));
    std::string entry = messages::whole_text(entry_box(app));
    log_entry_form::Checked checked =
        log_entry_form::check(messages::window_text(time_box(app)), entry);
    if (!checked.time) {
        messages::message_box(window, checked.message);
        // The check names the field at fault, and the focus goes to the time box or the entry box.
        refocus(app, checked.field == log_entry_form::Field::time ? time_box(app) : entry_box(app));
        return;
    }
    int64_t hour = checked.time->hour;
    int64_t minute = checked.time->minute;
    std::string time_text = timeutil::format_time_on_date(day, hour, minute);
    log::SaveResult saved = log::save_entry(day, hour, minute, entry);
    if (!saved.report) {
        messages::message_box(window, saved.message);
        refocus(app, entry_box(app));
        return;
    }
    (void)safety_copies::make_safety_copies();
    // Each report line ends with the entry's date and time text.
    app.saved_log_entries.push_back(*saved.report + time_text);
    std::string note = log_entry_form::reading_note(
        store::load(), day * timeutil::minutes_per_day + hour * 60 + minute,
        settings::load().settings.sensor);
    // Yes clears the form for another entry; No closes the window with its report.
    if (messages::ask_yes_no_default_no(window, log_entry_form::saved_question(time_text, note))) {
        reset_log_entry_form(app);
        refocus(app, entry_box(app));
        return;
    }
    finish_add_log_entry_window(app);
}

// Typed text is lost only after the user agreed.
bool agreed_to_lose_typing(App& app) {
    // When cancel_asks finds nothing worth keeping, the text is lost without a question.
    if (!log_entry_form::cancel_asks(messages::whole_text(entry_box(app)))) return true;
    if (messages::ask_yes_no_default_no(app.window(window_id), log_entry_form::cancel_question)) {
        return true;
    }
    refocus(app, entry_box(app));
    return false;
}

}  // namespace

void open_add_log_entry_window(App& app) {
    app.saved_log_entries.clear();
    reset_log_entry_form(app);
    open_secondary(app, window_id, entry_box(app));
}

void close_add_log_entry_window(App& app) {
    if (agreed_to_lose_typing(app)) finish_add_log_entry_window(app);
}

void open_my_log_in_notepad(App& app) {
    HWND main = app.window(WindowId::main);
    std::error_code no_folder;
    std::filesystem::path folder = std::filesystem::current_path(no_folder);
    // If the current folder cannot be read, the log path is used as it stands.
    std::filesystem::path path = no_folder ? log::log_path() : folder / log::log_path();
    bool created = false;
    // Any error reading the log file's metadata is treated as no log, and the user is asked before
    // an empty one is created.
    if (files::metadata_error(path)) {
        if (!messages::ask_yes_no_default_no(main, log_entry_form::create_question)) {
            show_in_results_box(app, log_entry_form::nothing_opened_text);
            return;
        }
        if (auto failed = log::create_empty_log()) {
            show_in_results_box(app, *failed);
            return;
        }
        created = true;
    }
    std::string path_text = platform::path_to_utf8(path);
    // Quoted: the program's folder may hold spaces.
    bool started =
        shell::services().open(messages::handle_of(main), "notepad.exe", "\"" + path_text + "\"");
    show_in_results_box(app, log_entry_form::notepad_text(created, started, path_text));
}

void install_log_entry_window(App& app) {
    auto index = static_cast<size_t>(window_id);
    app.slots.open[index] = open_add_log_entry_window;
    app.slots.close[index] = close_add_log_entry_window;
    app.slots.buttons[app.control(window_id, "&Save")] = on_add_log_entry_save_clicked;
    app.slots.buttons[app.control(WindowId::main, "Add log &entry")] = open_add_log_entry_window;
    app.slots.buttons[app.control(WindowId::main, "Open my log in Notepad")] =
        open_my_log_in_notepad;
    // Exit goes ahead when the window is hidden or holds nothing worth asking about; otherwise the
    // window is brought to the front before the question.
    app.slots.confirm_exit[index] = [](App& a) {
        HWND window = a.window(window_id);
        if (!IsWindowVisible(window) ||
            !log_entry_form::cancel_asks(messages::whole_text(entry_box(a)))) {
            return true;
        }
        SetForegroundWindow(window);
        return agreed_to_lose_typing(a);
    };
}

}  // namespace tavelin

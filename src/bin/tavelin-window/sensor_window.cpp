/*
 * Runs the Sensor days left window: it fills the status text, date picker and time box, keeps a
 * snapshot of the form to tell whether anything changed, saves through sensor_form::save and asks
 * before dropping unsaved changes. The snapshot is retaken after each fill and each save, so only
 * edits made since then raise the close question. A successful save's message is kept in the
 * record and becomes the Results report when the window closes. Closing also runs the start-up
 * checks that were waiting on it.
 */
#include "sensor_window.h"

#include <utility>

#include "bin/tavelin-window/logic/sensor_form.h"
#include "foundation/settings.h"
#include "messages_win32.h"
#include "reports/sensor.h"
#include "routing.h"
#include "secondary.h"

namespace tavelin {

namespace {

constexpr WindowId id = WindowId::sensor_days_left;
constexpr std::string_view text_box = "&Days left";
constexpr std::string_view time_box = "&Time put on:";

HWND window(const App& app) {
    return app.window(id);
}

const DatePicker& put_on_picker(const App& app) {
    return *app.picker(id, "Date &put on");
}

sensor_form::Form read_form(const App& app) {
    // The form pairs the picker's date model with the time box's raw text; both the save and the
    // snapshot are built from it.
    return sensor_form::Form{put_on_picker(app).model(),
                             messages::window_text(app.control(id, time_box))};
}

void show_status(App& app, MinuteStamp now) {
    // Settings are loaded on each call, so the status reflects a save made just before.
    gui::set_text(app.control(id, text_box),
                  messages::results_box_text(sensor::status_text(settings::load().settings, now)));
}

void focus_remembered(App& app, HWND control) {
    last_focus_sensor_days_left(app) = control;
    messages::focus_control(control);
}

void focus_text_box(App& app) {
    HWND box = app.control(id, text_box);
    // Selecting from 0 to 0 puts the caret at the start of the text with nothing selected.
    SendMessageW(box, EM_SETSEL, 0, 0);
    focus_remembered(app, box);
}

// The form changed since it was filled or saved: true when the user lets it go.
bool may_drop_changes(App& app) {
    // An unchanged form closes without asking; on No, the focus goes back to the month list and
    // the window stays open.
    if (sensor_form_snapshot(app) == app.sensor_snapshot) return true;
    if (messages::ask_yes_no_default_no(window(app), sensor_form::close_question)) return true;
    focus_remembered(app, put_on_picker(app).month_list);
    return false;
}

}  // namespace

void open_sensor_days_left_window(App& app, bool detected_change, MinuteStamp start) {
    // A saved message left from an earlier opening would otherwise become this opening's close
    // report.
    app.sensor_saved_message.reset();
    MinuteStamp now = timeutil::now().stamp;
    show_status(app, now);
    // A detected change fills the form with the proposed start; a plain opening uses the present
    // minute and ignores start.
    MinuteStamp moment = detected_change ? start : now;
    set_date_entry(put_on_picker(app), timeutil::day_of(moment));
    gui::set_text(app.control(id, time_box), timeutil::format_time(moment));
    // The snapshot is taken after filling, so closing straight away asks nothing.
    app.sensor_snapshot = sensor_form_snapshot(app);
    HWND focus = app.control(id, text_box);
    // After a detected change the focus starts on the month list; otherwise on the status text
    // with the caret at its start.
    if (detected_change) {
        focus = put_on_picker(app).month_list;
    } else {
        SendMessageW(focus, EM_SETSEL, 0, 0);
    }
    open_secondary(app, id, focus);
}

void on_sensor_save_clicked(App& app) {
    MinuteStamp now = timeutil::now().stamp;
    sensor_form::SaveOutcome outcome = sensor_form::save(read_form(app), now);
    // The outcome's message is shown whether or not the save worked.
    messages::message_box(window(app), outcome.message);
    if (!outcome.saved) {
        // A refused save moves the focus to the field the outcome names; any other focus value
        // leaves the focus where it was.
        if (outcome.focus == sensor_form::Focus::time_box) {
            focus_remembered(app, app.control(id, time_box));
        } else if (outcome.focus == sensor_form::Focus::month_list) {
            focus_remembered(app, put_on_picker(app).month_list);
        }
        return;
    }
    // Kept for the close report; the status and snapshot are refreshed so the saved form counts as
    // unchanged.
    app.sensor_saved_message = outcome.message;
    show_status(app, now);
    app.sensor_snapshot = sensor_form_snapshot(app);
    focus_text_box(app);
}

void close_sensor_days_left_window(App& app) {
    if (!may_drop_changes(app)) return;
    // std::exchange hands over the saved message and clears it; with no message, the focus goes
    // back to the main window's Sensor days left button.
    close_secondary(app, id, app.control(WindowId::main, "Sensor days left"),
                    std::exchange(app.sensor_saved_message, std::nullopt));
    if (app.startup_checks_waiting) {
        // The flag is cleared before the call, so the waiting checks resume once per wait.
        app.startup_checks_waiting = false;
        if (app.slots.startup_checks) app.slots.startup_checks(app);
    }
}

std::string sensor_form_snapshot(const App& app) {
    return sensor_form::snapshot(read_form(app));
}

bool ask_about_sensor_change(App& app, const ReadingsStore& readings, MinuteStamp now) {
    std::optional<sensor::NewSensorQuestion> question =
        sensor_form::prepare_change_question(readings, now);
    // With no question, or with No from the user, this returns false and opens nothing.
    if (!question) return false;
    if (!messages::ask_yes_no_default_no(app.window(WindowId::main), question->text)) return false;
    open_sensor_days_left_window(app, true, question->proposed_start);
    return true;
}

void install_sensor_window(App& app) {
    // The start is unused for a plain opening, hence 0.
    auto opener = [](App& a) { open_sensor_days_left_window(a, false, 0); };
    if (HWND button = app.control(WindowId::main, "Sensor days left")) {
        app.slots.buttons[button] = opener;
    }
    app.slots.buttons[app.control(id, "&Save")] = on_sensor_save_clicked;
    app.slots.open[static_cast<size_t>(id)] = opener;
    app.slots.close[static_cast<size_t>(id)] = close_sensor_days_left_window;
    app.slots.ask_about_sensor_change = ask_about_sensor_change;
    // Tray Exit asks the window's own close question; No keeps the program
    // running with the window in front.
    app.slots.confirm_exit[static_cast<size_t>(id)] = [](App& a) {
        // A hidden or unchanged window lets the exit go ahead without a question.
        if (!IsWindowVisible(window(a)) || sensor_form_snapshot(a) == a.sensor_snapshot) {
            return true;
        }
        SetForegroundWindow(window(a));
        return may_drop_changes(a);
    };
}

}  // namespace tavelin

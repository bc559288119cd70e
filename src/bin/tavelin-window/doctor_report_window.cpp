/*
 * Runs the Doctor report window. Opening it resets the radios, date pickers, include boxes and
 * meal filter to their defaults and fills the name and birth date from saved settings.
 * read_report_form gathers every control into a doctor_form::ReportForm, which the summary and
 * save handlers pass to doctor_form along with the current time. Results go to the window's
 * Results box, which then takes the focus. install_doctor_report wires the open and close slots,
 * the buttons, and the option slots that keep the date lists and meal filter enabled only when
 * they apply.
 */
#include "doctor_report_window.h"

#include <windows.h>

#include <array>
#include <string>

#include "foundation/settings.h"
#include "foundation/timeutil.h"
#include "messages_win32.h"
#include "platform/win32/wide_text.h"
#include "secondary.h"

namespace tavelin {

namespace {

constexpr WindowId id = WindowId::doctor_report;

// Same order as the choices array in read_report_form: the index of the checked radio picks the
// Dates value.
constexpr std::array<std::string_view, 4> date_radios = {"Last 7 days", "Last 14 days",
                                                         "Last 30 days", "My own dates"};
// Indexed like ReportForm::include and opening_switches; meals_switch picks the meals and
// medication box.
constexpr std::array<std::string_view, doctor_form::switch_count> include_boxes = {
    "Average glucose",
    "GMI, the estimated A1C (needs 14 days)",
    "Time in range (five ranges, automatic readings)",
    "Glucose variability",
    "Lows (count and how long)",
    "Highest and lowest readings",
    "How much data there is",
    "How each reading was taken (automatic, scan or finger stick)",
    "Meals and medication section"};
constexpr std::string_view all_entries = "All entries";
constexpr std::string_view only_word = "Only entries containing this word";
constexpr std::string_view word_box = "&Word to look for:";
constexpr std::string_view name_box = "&Your name (optional):";
constexpr std::string_view birth_box = "Date of &birth (optional):";
constexpr std::string_view remember_box = "Re&member my name and date of birth on this computer";
constexpr std::string_view note_box = "&Note for your doctor (optional):";
constexpr std::string_view results = "Res&ults";

constexpr std::string_view opening_text =
    "Choose the dates and what to include, then press Read report summary to hear what the "
    "report will contain.";

HWND control(const App& app, std::string_view name) {
    return app.control(id, name);
}

bool checked(const App& app, std::string_view name) {
    return SendMessageW(control(app, name), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void set_checked(const App& app, std::string_view name, bool on) {
    SendMessageW(control(app, name), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

void reset_radio_tab_stop(const App& app, std::string_view radio) {
    if (const std::vector<HWND>* group = radio_group_of(app, control(app, radio))) {
        set_radio_group_tab_stop(*group);
    }
}

shell::WindowHandle owner_handle(const App& app) {
    return messages::handle_of(app.window(id));
}

}  // namespace

void open_doctor_report_window(App& app) {
    // Only the first radio is checked; BM_SETCHECK leaves tab stops as they were, hence the reset
    // that follows.
    for (std::string_view radio : date_radios) set_checked(app, radio, radio == date_radios[0]);
    reset_radio_tab_stop(app, date_radios[0]);
    // From and To are filled with the range days_through gives for 7 days up to now, so choosing
    // My own dates starts from that range.
    doctor::DayRange days = doctor::days_through(7, timeutil::now().stamp);
    set_date_entry(*app.picker(id, "&From"), days.first);
    set_date_entry(*app.picker(id, "T&o"), days.last);
    // Enables or disables the date lists to match the radios just set.
    update_report_date_controls(app);

    for (size_t i = 0; i < include_boxes.size(); ++i) {
        set_checked(app, include_boxes[i], doctor_form::opening_switches[i]);
    }
    set_checked(app, all_entries, true);
    set_checked(app, only_word, false);
    reset_radio_tab_stop(app, all_entries);
    gui::set_text(control(app, word_box), "");
    update_report_meals_controls(app);

    // The Note box keeps what was typed at an earlier opening.
    settings::LoadResult loaded = settings::load();
    gui::set_text(control(app, name_box), loaded.settings.report_name);
    gui::set_text(control(app, birth_box), loaded.settings.report_birth);
    set_checked(app, remember_box, loaded.settings.remember_person);
    gui::set_text(control(app, results), messages::results_box_text(opening_text));
    // Cleared at each opening so the closing text reflects only pages written during this visit.
    app.doctor_report_saved = false;

    open_secondary(app, id, control(app, date_radios[0]));
}

void update_report_date_controls(App& app) {
    // Only the three lists of each picker are enabled or disabled; their labels are left as they
    // are.
    BOOL enable = doctor_form::own_dates_enabled(read_report_form(app).dates) ? TRUE : FALSE;
    for (std::string_view name : {"&From", "T&o"}) {
        const DatePicker* picker = app.picker(id, name);
        for (HWND list : {picker->month_list, picker->day_list, picker->year_list}) {
            EnableWindow(list, enable);
        }
    }
}

void update_report_meals_controls(App& app) {
    doctor_form::MealControls enabled =
        doctor_form::meal_controls(checked(app, include_boxes[doctor_form::meals_switch]),
                                   checked(app, all_entries), checked(app, only_word));
    EnableWindow(control(app, all_entries), enabled.radios ? TRUE : FALSE);
    EnableWindow(control(app, only_word), enabled.radios ? TRUE : FALSE);
    EnableWindow(control(app, word_box), enabled.word ? TRUE : FALSE);
}

doctor_form::ReportForm read_report_form(const App& app) {
    doctor_form::ReportForm form;
    // Stays none when no date radio is checked.
    form.dates = doctor_form::Dates::none;
    constexpr std::array<doctor_form::Dates, 4> choices = {
        doctor_form::Dates::last_7, doctor_form::Dates::last_14, doctor_form::Dates::last_30,
        doctor_form::Dates::own};
    for (size_t i = 0; i < date_radios.size(); ++i) {
        if (checked(app, date_radios[i])) {
            form.dates = choices[i];
            break;
        }
    }
    form.from = app.picker(id, "&From")->model();
    form.to = app.picker(id, "T&o")->model();
    for (size_t i = 0; i < include_boxes.size(); ++i)
        form.include[i] = checked(app, include_boxes[i]);
    form.all_entries = checked(app, all_entries);
    form.only_word = checked(app, only_word);
    form.word = messages::whole_text(control(app, word_box));
    form.name = messages::whole_text(control(app, name_box));
    form.birth = messages::whole_text(control(app, birth_box));
    form.note = messages::whole_text(control(app, note_box));
    form.remember = checked(app, remember_box);
    return form;
}

void on_read_report_summary_clicked(App& app) {
    messages::BoxQuestions questions(owner_handle(app));
    show_report_results(
        app, doctor_form::summary_text(read_report_form(app), timeutil::now().stamp, questions));
}

void on_save_report_clicked(App& app) {
    shell::WindowHandle owner = owner_handle(app);
    messages::BoxQuestions questions(owner);
    doctor_form::SaveOutcome outcome =
        doctor_form::save_report(read_report_form(app), timeutil::now().stamp, questions, owner);
    // Once set, the flag stays true until the next opening, even if later saves write nothing.
    if (outcome.page_written) app.doctor_report_saved = true;
    show_report_results(app, outcome.text);
    // A finished box ends here, before any offer to open the page.
    if (outcome.finished_box) {
        messages::message_box_finished(app.window(id), "Save report", "Results box",
                                       control(app, results));
        return;
    }
    // With no page written there is nothing to offer to open.
    if (!outcome.page) return;
    if (auto opened = doctor_form::offer_to_open(owner, *outcome.page, outcome.text)) {
        show_report_results(app, *opened);
    }
}

// Not logged: the summary can be long, and it is the user's health data.
void show_report_results(App& app, std::string_view text) {
    HWND box = control(app, results);
    gui::set_text(box, messages::results_box_text(text));
    // Made the remembered control so that returning to the window lands on the answer.
    last_focus_doctor_report(app) = box;
    // Puts the caret at the start with nothing selected, so reading begins at the top.
    SendMessageW(box, EM_SETSEL, 0, 0);
    messages::focus_control(box);
}

void close_doctor_report_window(App& app) {
    // Gives close_secondary the main window's Doctor report button and a closing text chosen by
    // whether a page was saved since opening.
    close_secondary(app, id, app.control(WindowId::main, "Doctor report"),
                    std::string(doctor_form::closing_text(app.doctor_report_saved)));
}

void install_doctor_report(App& app) {
    app.slots.open[static_cast<size_t>(id)] = open_doctor_report_window;
    app.slots.close[static_cast<size_t>(id)] = close_doctor_report_window;
    app.slots.buttons[app.control(WindowId::main, "Doctor report")] = open_doctor_report_window;
    app.slots.buttons[control(app, "Read report &summary")] = on_read_report_summary_clicked;
    app.slots.buttons[control(app, "Sa&ve report")] = on_save_report_clicked;
    // A radio group's clicks reach the slot of its first button.
    app.slots.options[control(app, date_radios[0])] = update_report_date_controls;
    // Both the All entries radio and the meals box refresh the meal filter, since either one can
    // change what is enabled.
    app.slots.options[control(app, all_entries)] = update_report_meals_controls;
    app.slots.options[control(app, include_boxes[doctor_form::meals_switch])] =
        update_report_meals_controls;
}

}  // namespace tavelin

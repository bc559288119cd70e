/*
 * Runs the main window's two reading buttons and the five summary windows: Estimated A1C, Compare,
 * Patterns by time of day, Week highs and lows, and Meals and responses. install_summary_windows
 * binds each opener button, action button and radio group to these functions, and fills each
 * window's open and close slots. Most open functions put the radios, date pickers and text boxes
 * back to their starting state before open_secondary shows the window. Most actions build their
 * answer from the readings store with the current minute and the sensor kind from the settings,
 * then show it in the window's own box. The Estimated A1C agreement closes its window with the
 * report instead.
 */
#include "summary_windows.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bin/tavelin-window/logic/summary_forms.h"
#include "foundation/settings.h"
#include "foundation/timeutil.h"
#include "foundation/units.h"
#include "messages_win32.h"
#include "reports/doctor_report.h"
#include "reports/insights.h"
#include "reports/meals_report.h"
#include "reports/report.h"
#include "secondary.h"

namespace tavelin {

namespace {

using summary_forms::answer_from_readings;

constexpr std::string_view results = "Res&ults";
constexpr std::string_view week_box = "&Week highs and lows";
constexpr std::string_view find_box = "Find &results";
constexpr std::string_view number_box = "&Number";
constexpr std::string_view words_box = "&Words to look for (optional):";
constexpr std::string_view explanation_box = "&Please read";

constexpr std::string_view compare_first = "Last 7 days with the 7 days before";
constexpr std::string_view patterns_first = "Last 7 days";
constexpr std::string_view meals_first = "Today";
constexpr std::string_view or_higher = "Or &higher";

MinuteStamp now_stamp() {
    return timeutil::now().stamp;
}

// The radio group that starts with this radio; empty when there is none.
const std::vector<HWND>& group_of(const App& app, WindowId id, std::string_view first) {
    // The static empty vector is returned when there is no group, so callers can always use a
    // reference, and an empty group makes last_checked false.
    static const std::vector<HWND> none;
    const std::vector<HWND>* group = radio_group_of(app, app.control(id, first));
    return group != nullptr ? *group : none;
}

bool last_checked(const std::vector<HWND>& group) {
    // True only when the last radio is checked; with nothing checked the optional compares
    // unequal. With three radios, the third one gives 2 == 3 - 1.
    return !group.empty() && checked_radio(group) == group.size() - 1;
}

void enable_date_lists(const App& app, WindowId id, std::initializer_list<std::string_view> names,
                       bool enabled) {
    for (std::string_view name : names) {
        const DatePicker* picker = app.picker(id, name);
        // A name with no date picker in this window is skipped.
        if (picker == nullptr) continue;
        // The month, day and year lists are switched together, so a date is never half editable.
        for (HWND list : {picker->month_list, picker->day_list, picker->year_list}) {
            EnableWindow(list, enabled ? TRUE : FALSE);
        }
    }
}

void put_date(const App& app, WindowId id, std::string_view name, int64_t day) {
    if (const DatePicker* picker = app.picker(id, name)) set_date_entry(*picker, day);
}

std::variant<date_picker::DayRange, std::string> dates_of(const App& app, WindowId id,
                                                          std::string_view from,
                                                          std::string_view to) {
    const DatePicker* first = app.picker(id, from);
    const DatePicker* last = app.picker(id, to);
    if (first == nullptr || last == nullptr) {
        return std::string(date_picker::from_after_to_message);
    }
    return read_date_range(*first, *last);
}

// A box of the window's own, without moving the focus: the text with CR LF
// line ends and the caret at its start, logged under `kind` when given.
void fill_box(HWND box, std::string_view text, std::optional<std::string_view> kind) {
    if (kind) messages::log_shown_message(*kind, text);
    gui::set_text(box, messages::results_box_text(text));
    // EM_SETSEL with 0, 0 collapses the selection to the start of the text.
    SendMessageW(box, EM_SETSEL, 0, 0);
}

// An answer in the window's own box, which becomes its remembered control and
// is announced again even when it already had the focus.
void show_answer(App& app, WindowId id, HWND box, std::string_view text,
                 std::optional<std::string_view> kind = std::nullopt) {
    fill_box(box, text, kind);
    // last_focus_of gives a function that returns a reference to the window's remembered control;
    // assigning the box there makes it the remembered control.
    last_focus_of(id)(app) = box;
    messages::focus_control(box);
}

void close_summary(App& app, WindowId id, std::string_view opener) {
    // Hands close_secondary the main window's opener control, looked up by its name.
    close_secondary(app, id, app.control(WindowId::main, opener), std::nullopt);
}

// The answers without readings name the file of the sensor kind in use.
SensorKind sensor_in_use() {
    // The settings file is read on every call, so a sensor kind saved in Settings applies to the
    // next answer.
    return settings::load().settings.sensor;
}

void show_readings_answer(App& app,
                          std::string (*make)(const ReadingsStore&, MinuteStamp, SensorKind)) {
    // The time and sensor kind are read once, before the store is opened, and the lambda captures
    // them.
    MinuteStamp now = now_stamp();
    SensorKind kind = sensor_in_use();
    show_in_results_box(app, answer_from_readings([&](const ReadingsStore& store) {
                            return make(store, now, kind);
                        }));
}

}  // namespace

void on_latest_reading_clicked(App& app) {
    show_readings_answer(app, report::latest_reading);
}

void on_todays_readings_clicked(App& app) {
    show_readings_answer(app, report::today);
}

// ---- Estimated A1C -------------------------------------------------------------

void open_estimated_a1c_window(App& app) {
    HWND box = app.control(WindowId::estimated_a1c, explanation_box);
    // The caret goes to the start of the explanation before the box becomes the window's first
    // focus.
    SendMessageW(box, EM_SETSEL, 0, 0);
    open_secondary(app, WindowId::estimated_a1c, box);
}

void on_estimated_a1c_agree(App& app) {
    MinuteStamp now = now_stamp();
    SensorKind kind = sensor_in_use();
    std::string answer = answer_from_readings(
        [&](const ReadingsStore& store) { return report::estimated_a1c(store, now, kind); });
    close_with_report(app, WindowId::estimated_a1c, answer);
}

void close_estimated_a1c_window(App& app) {
    // Passes the main-window button with this name, which is the button that opens the window.
    close_summary(app, WindowId::estimated_a1c, "Estimated A1C");
}

// ---- Compare -------------------------------------------------------------------

void open_compare_window(App& app) {
    const std::vector<HWND>& group = group_of(app, WindowId::compare, compare_first);
    // Each opening starts with the first choice, comparing the last 7 days with the 7 days before
    // them.
    check_radio(group, 0);
    // The four pickers are filled with the two automatic stretches, so the typed-dates choice
    // starts from the same days.
    insights::Stretches stretches = insights::stretches(7, now_stamp());
    put_date(app, WindowId::compare, "&From", stretches.current_first);
    put_date(app, WindowId::compare, "T&o", stretches.current_last);
    put_date(app, WindowId::compare, "Ea&rlier from", stretches.earlier_first);
    put_date(app, WindowId::compare, "Earlier &to", stretches.earlier_last);
    // Called directly so the date lists match the radio that has just been reset.
    update_compare_date_controls(app);
    fill_box(app.control(WindowId::compare, results), summary_forms::compare_prompt, std::nullopt);
    open_secondary(app, WindowId::compare, app.control(WindowId::compare, compare_first));
}

void update_compare_date_controls(App& app) {
    enable_date_lists(app, WindowId::compare, {"&From", "T&o", "Ea&rlier from", "Earlier &to"},
                      last_checked(group_of(app, WindowId::compare, compare_first)));
}

void on_compare_show_clicked(App& app) {
    std::optional<size_t> place = checked_radio(group_of(app, WindowId::compare, compare_first));
    std::optional<summary_forms::CompareChoice> checked;
    // The radio's place becomes the enum value, so the order of CompareChoice must match the order
    // of the radios.
    if (place) checked = static_cast<summary_forms::CompareChoice>(*place);
    // Both typed ranges are read whatever radio is checked; compare_dates returns either the
    // stretches to use or an error text.
    auto dates = summary_forms::compare_dates(
        checked, now_stamp(), dates_of(app, WindowId::compare, "&From", "T&o"),
        dates_of(app, WindowId::compare, "Ea&rlier from", "Earlier &to"));
    std::string answer;
    // An error text, such as a From date after its To date, is shown in place of any comparison.
    if (const auto* error = std::get_if<std::string>(&dates)) {
        answer = *error;
    } else {
        const auto& s = std::get<insights::Stretches>(dates);
        answer = answer_from_readings([&](const ReadingsStore& store) {
            return insights::compare(store, s.current_first, s.current_last, s.earlier_first,
                                     s.earlier_last);
        });
    }
    show_answer(app, WindowId::compare, app.control(WindowId::compare, results), answer);
}

void close_compare_window(App& app) {
    close_summary(app, WindowId::compare, "Compare");
}

// ---- Patterns by time of day ---------------------------------------------------

void open_patterns_window(App& app) {
    // Checks the second radio, and the window opens with the focus on its "Last 14 days" radio.
    check_radio(group_of(app, WindowId::patterns, patterns_first), 1);
    fill_box(app.control(WindowId::patterns, results), summary_forms::patterns_prompt,
             std::nullopt);
    open_secondary(app, WindowId::patterns, app.control(WindowId::patterns, "Last 14 days"));
}

void on_patterns_show_clicked(App& app) {
    // stretch_days turns the checked radio's place into a number of days.
    int64_t days = summary_forms::stretch_days(
        checked_radio(group_of(app, WindowId::patterns, patterns_first)));
    MinuteStamp now = now_stamp();
    std::string answer = answer_from_readings([&](const ReadingsStore& store) {
        return insights::patterns_by_time_of_day(store, days, now);
    });
    show_answer(app, WindowId::patterns, app.control(WindowId::patterns, results), answer);
}

void close_patterns_window(App& app) {
    close_summary(app, WindowId::patterns, "Patterns by time of day");
}

// ---- Week highs and lows -------------------------------------------------------

namespace {

bool lower_checked(const App& app) {
    // The second radio of the group means lower; the first radio, or no radio checked, means
    // higher.
    return checked_radio(group_of(app, WindowId::week_highs_lows, or_higher)) == size_t{1};
}

}  // namespace

void open_week_highs_lows_window(App& app) {
    MinuteStamp now = now_stamp();
    SensorKind kind = sensor_in_use();
    HWND box = app.control(WindowId::week_highs_lows, week_box);
    fill_box(box, answer_from_readings([&](const ReadingsStore& store) {
                 return report::week(store, now, kind);
             }),
             "Week highs and lows box");
    // Each opening starts at "Or higher", with the default number that goes with higher.
    check_radio(group_of(app, WindowId::week_highs_lows, or_higher), 0);
    gui::set_text(app.control(WindowId::week_highs_lows, number_box),
                  summary_forms::find_default_number(false));
    fill_box(app.control(WindowId::week_highs_lows, find_box), summary_forms::find_prompt,
             std::nullopt);
    open_secondary(app, WindowId::week_highs_lows, box);
}

void on_find_clicked(App& app) {
    HWND number = app.control(WindowId::week_highs_lows, number_box);
    units::SearchValue typed = units::parse_search_value(messages::window_text(number));
    // When the number cannot be read, the box shows why and the focus goes back to the Number box;
    // no search is run.
    if (!typed.value) {
        messages::message_box(app.window(WindowId::week_highs_lows), typed.message);
        last_focus_week_highs_lows(app) = number;
        messages::focus_control(number);
        return;
    }
    bool higher = !lower_checked(app);
    MinuteStamp now = now_stamp();
    SensorKind kind = sensor_in_use();
    std::string answer = answer_from_readings([&](const ReadingsStore& store) {
        return report::find_reading(store, now, *typed.value, higher, kind);
    });
    show_answer(app, WindowId::week_highs_lows, app.control(WindowId::week_highs_lows, find_box),
                answer, "Find results box");
}

void update_find_default_number(App& app) {
    HWND number = app.control(WindowId::week_highs_lows, number_box);
    // A value is returned only when the box should be rewritten; with none, the box keeps its
    // text.
    if (auto replaced = summary_forms::find_number_after_click(messages::window_text(number),
                                                               lower_checked(app))) {
        gui::set_text(number, *replaced);
    }
}

void close_week_highs_lows_window(App& app) {
    close_summary(app, WindowId::week_highs_lows, "Week highs and lows");
}

// ---- Meals and responses -------------------------------------------------------

void open_meals_window(App& app) {
    // Checks the third radio, and the window opens with the focus on its "Last 7 days" radio.
    check_radio(group_of(app, WindowId::meals, meals_first), 2);
    // The From and To pickers are filled with the 7 days that end today, as the starting dates for
    // the typed range.
    doctor::DayRange week = doctor::days_through(7, now_stamp());
    put_date(app, WindowId::meals, "&From", week.first);
    put_date(app, WindowId::meals, "T&o", week.last);
    update_meals_date_controls(app);
    // The optional words are cleared at each opening.
    gui::set_text(app.control(WindowId::meals, words_box), "");
    fill_box(app.control(WindowId::meals, results), summary_forms::meals_prompt, std::nullopt);
    open_secondary(app, WindowId::meals, app.control(WindowId::meals, "Last 7 days"));
}

void update_meals_date_controls(App& app) {
    enable_date_lists(app, WindowId::meals, {"&From", "T&o"},
                      last_checked(group_of(app, WindowId::meals, meals_first)));
}

void on_meals_show_clicked(App& app) {
    std::optional<size_t> place = checked_radio(group_of(app, WindowId::meals, meals_first));
    std::optional<summary_forms::MealRange> checked;
    // The radio's place becomes the MealRange value, so the order of the enum must match the order
    // of the radios.
    if (place) checked = static_cast<summary_forms::MealRange>(*place);
    auto filter = summary_forms::meal_filter(checked, now_stamp(),
                                             dates_of(app, WindowId::meals, "&From", "T&o"));
    std::string answer;
    if (const auto* error = std::get_if<std::string>(&filter)) {
        answer = *error;
    } else {
        // Any question the report asks is shown as a message box owned by the meals window.
        messages::BoxQuestions questions(messages::handle_of(app.window(WindowId::meals)));
        answer = report::meals_and_responses(
            questions, std::get<report::MealFilter>(filter),
            messages::window_text(app.control(WindowId::meals, words_box)), sensor_in_use());
    }
    show_answer(app, WindowId::meals, app.control(WindowId::meals, results), answer);
}

void close_meals_window(App& app) {
    close_summary(app, WindowId::meals, "Meals and responses");
}

// ---- Routes --------------------------------------------------------------------

void install_summary_windows(App& app) {
    // A name that finds no control is skipped, so that control gets no route.
    auto button = [&app](WindowId id, std::string_view name, Slot slot) {
        if (HWND control = app.control(id, name)) app.slots.buttons[control] = std::move(slot);
    };
    // Option slots are keyed by the first radio of the group.
    auto option = [&app](WindowId id, std::string_view first, Slot slot) {
        if (HWND radio = app.control(id, first)) app.slots.options[radio] = std::move(slot);
    };
    button(WindowId::main, "&Latest reading", on_latest_reading_clicked);
    button(WindowId::main, "Toda&y's readings", on_todays_readings_clicked);

    // Each window opens from its hidden main-window button (menu item and
    // shortcut) and by its slot, the same way.
    struct Window {
        WindowId id;
        std::string_view opener;
        void (*open)(App&);
        void (*close)(App&);
    };
    // One table binds each opener button and fills the open and close slots, indexed by the
    // window's id.
    for (const Window& window :
         {Window{WindowId::estimated_a1c, "Estimated A1C", open_estimated_a1c_window,
                 close_estimated_a1c_window},
          Window{WindowId::compare, "Compare", open_compare_window, close_compare_window},
          Window{WindowId::patterns, "Patterns by time of day", open_patterns_window,
                 close_patterns_window},
          Window{WindowId::week_highs_lows, "Week highs and lows", open_week_highs_lows_window,
                 close_week_highs_lows_window},
          Window{WindowId::meals, "Meals and responses", open_meals_window, close_meals_window}}) {
        button(WindowId::main, window.opener, window.open);
        app.slots.open[static_cast<size_t>(window.id)] = window.open;
        app.slots.close[static_cast<size_t>(window.id)] = window.close;
    }

    button(WindowId::estimated_a1c, "I &understand and agree", on_estimated_a1c_agree);
    button(WindowId::compare, "&Show", on_compare_show_clicked);
    button(WindowId::patterns, "&Show", on_patterns_show_clicked);
    button(WindowId::week_highs_lows, "&Find", on_find_clicked);
    button(WindowId::meals, "&Show", on_meals_show_clicked);

    // Changing the Compare or Meals radios enables or disables the date lists, and changing the
    // Find radios can rewrite the number.
    option(WindowId::compare, compare_first, update_compare_date_controls);
    option(WindowId::week_highs_lows, or_higher, update_find_default_number);
    option(WindowId::meals, meals_first, update_meals_date_controls);
}

}  // namespace tavelin

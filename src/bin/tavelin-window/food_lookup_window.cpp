/*
 * Runs the Food lookup window. The typed food, the settings loaded on each click and a handle to
 * the window go to food_lookup_flow, and the Outcome that comes back is carried out by apply.
 * apply moves the focus, fills the matches list or the details box, or hides this window and opens
 * Settings. The search state lives in app.food, and the list rows are built from app.food.matches
 * in the same order, so a row index is an index into matches. Selecting a row shows that match's
 * description without moving the focus.
 */
#include "food_lookup_window.h"

#include "messages_win32.h"
#include "platform/win32/wide_text.h"
#include "secondary.h"

namespace tavelin {

namespace {

using namespace food_lookup_flow;

constexpr WindowId food_window = WindowId::food_lookup;

HWND food_box(const App& app) {
    return app.control(food_window, "&Food to look up:");
}
HWND matches_list(const App& app) {
    return app.control(food_window, "Ma&tches");
}
HWND details_box(const App& app) {
    return app.control(food_window, "&Details");
}

void remember_and_focus(App& app, HWND control) {
    last_focus_food_lookup(app) = control;
    messages::focus_control(control);
}

// Not logged: a food's text is no problem.
void show_food_details(App& app, std::string_view text, bool focus) {
    // With focus false only the text changes. With true the caret goes to the start of the box and
    // the box becomes the window's remembered control.
    HWND box = details_box(app);
    gui::set_text(box, messages::results_box_text(text));
    if (!focus) return;
    last_focus_food_lookup(app) = box;
    SendMessageW(box, EM_SETSEL, 0, 0);
    messages::focus_control(box);
}

// Rebuilt from app.food.matches on each call, so the rows and the vector keep the same order.
void fill_list(App& app) {
    HWND list = matches_list(app);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const std::string& row : match_rows(app.food.matches)) {
        std::wstring wide = platform::win32::to_wide(row);
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    }
}

std::optional<size_t> selected_row(const App& app) {
    LRESULT row = SendMessageW(matches_list(app), LB_GETCURSEL, 0, 0);
    // A selection beyond the matches vector gives nullopt, so describe_match is never given a row
    // that matches lacks.
    if (row < 0 || static_cast<size_t>(row) >= app.food.matches.size()) return std::nullopt;
    return static_cast<size_t>(row);
}

// Selects the first row and shows its details before the list takes the focus.
void show_food_matches(App& app) {
    fill_list(app);
    SendMessageW(matches_list(app), LB_SETCURSEL, 0, 0);
    on_food_match_selected(app);
    remember_and_focus(app, matches_list(app));
}

void apply(App& app, const Outcome& outcome) {
    switch (outcome.next) {
        case Next::focus_food_box:
            remember_and_focus(app, food_box(app));
            return;
        // This case returns early, so no finished message is shown over Settings.
        case Next::open_settings: {
            // The main window comes back on itself and Settings takes the
            // focus from there: one control heard, Settings' own.
            gui::DeferredReturn deferred(app.window(WindowId::main));
            hide_secondary(app, food_window, nullptr);
            // Settings opens only if its slot has been filled.
            if (const Slot& settings = app.slots.open[static_cast<size_t>(WindowId::settings)]) {
                settings(app);
            }
            return;
        }
        case Next::show_matches:
            show_food_matches(app);
            break;
        case Next::show_details:
            // When the outcome marks the list as empty, the list is rebuilt from app.food.matches
            // before the details are shown.
            if (outcome.empty_list) fill_list(app);
            show_food_details(app, outcome.details, true);
            break;
    }
    // The finished message is shown only when the outcome names something finished; its target is
    // the list when finished_where says "Matches list", and the details box otherwise.
    if (outcome.finished_what.empty()) return;
    HWND target = outcome.finished_where == "Matches list" ? matches_list(app) : details_box(app);
    messages::message_box_finished(app.window(food_window), outcome.finished_what,
                                   outcome.finished_where, target);
}

shell::WindowHandle owner(const App& app) {
    return messages::handle_of(app.window(food_window));
}

}  // namespace

void open_food_lookup_window(App& app) {
    // The state is reset first, then the list, the food box and the details are cleared to match
    // it; the hint goes in without the focus, which goes to the food box.
    reset_for_opening(app.food);
    SendMessageW(matches_list(app), LB_RESETCONTENT, 0, 0);
    gui::set_text(food_box(app), "");
    show_food_details(app, hint_text, false);
    open_secondary(app, food_window, food_box(app));
}

void close_food_lookup_window(App& app) {
    close_with_report(app, food_window, "Food lookup closed.");
}

void on_food_search_clicked(App& app) {
    std::string typed = messages::window_text(food_box(app));
    Settings settings = settings::load().settings;
    apply(app, search(app.food, typed, settings, web_services(), owner(app)));
}

void on_food_match_selected(App& app) {
    if (std::optional<size_t> row = selected_row(app)) {
        show_food_details(app, describe_match(app.food, *row), false);
    }
}

void on_more_details_clicked(App& app) {
    Settings settings = settings::load().settings;
    // A missing selection still goes to more_details as nullopt, and the outcome decides what to
    // say.
    apply(app, more_details(app.food, selected_row(app), settings, web_services(), owner(app)));
}

void install_food_lookup(App& app) {
    auto index = static_cast<size_t>(food_window);
    app.slots.open[index] = open_food_lookup_window;
    app.slots.close[index] = close_food_lookup_window;
    app.slots.list_selections[matches_list(app)] = on_food_match_selected;
    app.slots.buttons[app.control(WindowId::main, "Food lookup")] = open_food_lookup_window;
    app.slots.buttons[app.control(food_window, "&Search")] = on_food_search_clicked;
    app.slots.buttons[app.control(food_window, "&More details")] = on_more_details_clicked;
}

}  // namespace tavelin

/*
 * Builds every window, menu bar and control of the program from the control manifest into one App
 * record, then links them together. build_ui walks the manifest, build_window makes each window
 * (for the main window also its menu bar), and build_control makes each control in manifest order,
 * so a control's place in WindowUi::controls equals its manifest index. finish then groups the
 * radios, sets tab stops and WS_GROUP styles, enables label access keys, lays out the grids, fills
 * the file dialog specs and adds the built-in routes. A shared creation counter lets tests make
 * the N-th creation fail, and any failure returns error text after the partly built record is
 * released. The remaining functions look controls up by manifest name and keep radio groups and
 * remembered focus.
 */
#include "app.h"

#include <commctrl.h>

#include <algorithm>

#include "messages_win32.h"
#include "routing.h"

namespace tavelin {

namespace {

using ui::ControlKind;

// Which creation to refuse, counted from 1; empty switches the seam off.
// fail_nth_creation_for_tests sets it, and it stays set across builds.
std::optional<size_t> failing_creation;
// Creations seen in the current build; build_ui resets it to zero so the count restarts with each
// build.
size_t creations = 0;

// The test seam: counts every creation and refuses the chosen one.
bool refused() {
    // The count goes up before the comparison, so the first creation is number 1. If the main
    // window is built first, for example, 1 is that window, 2 is its menu bar and 3 is its first
    // control.
    ++creations;
    return failing_creation && creations == *failing_creation;
}
constexpr std::string_view refused_text = "The test refused to make this control.";

// Maps the manifest's secret kind to the window layer's; none, and any value the switch does not
// list, become gui::Secret::none.
gui::Secret secret_of(ui::Secret secret) {
    switch (secret) {
        case ui::Secret::usda_key:
            return gui::Secret::usda_key;
        case ui::Secret::email:
            return gui::Secret::email;
        case ui::Secret::none:
            break;
    }
    return gui::Secret::none;
}

// Only the four edit kinds are passed in here; any other kind, the plain line included, maps to
// gui::EditKind::line.
gui::EditKind edit_kind(ControlKind kind) {
    switch (kind) {
        case ControlKind::read_only_line:
            return gui::EditKind::read_only_line;
        case ControlKind::box:
            return gui::EditKind::box;
        case ControlKind::read_only_box:
            return gui::EditKind::read_only_box;
        default:
            return gui::EditKind::line;
    }
}

// Makes one manifest control; the error text on failure.
std::optional<std::string> build_control(App& app, const ui::Window& shape, size_t index) {
    // The window must already exist, because build_window stores its handle before it starts the
    // controls loop.
    WindowUi& built = app.windows[static_cast<size_t>(shape.id)];
    const ui::Control& control = shape.controls[index];
    // A control with a page index goes on that Settings page, so the tab strip must come earlier
    // in the manifest than any page control; otherwise at() throws std::out_of_range.
    HWND parent = control.page >= 0 ? app.settings_tabs.pages.at(static_cast<size_t>(control.page))
                                    : built.window;
    // Counted before the control is made, so a date picker's six windows count as one creation.
    if (refused()) return std::string(refused_text);
    HWND made = nullptr;
    std::string error;
    // Copies the handle and error of whichever creator runs, so every branch ends at the same null
    // check below.
    auto take = [&](const gui::Made& result) {
        made = result.handle;
        error = result.error;
    };
    switch (control.kind) {
        case ControlKind::button:
        case ControlKind::hidden_button:
            take(gui::create_button(
                {parent, control.caption, control.place, control.kind == ControlKind::button}));
            break;
        case ControlKind::check_box:
            take(gui::create_check_box({parent, control.caption, control.place}));
            break;
        case ControlKind::radio:
            take(gui::create_radio(
                {parent, control.caption, control.place, control.first_of_group}));
            break;
        case ControlKind::group_box:
            take(gui::create_group_box({parent, control.caption, control.place}));
            break;
        case ControlKind::label:
            take(gui::create_label({parent, control.caption, control.place, false}));
            break;
        case ControlKind::line:
        case ControlKind::read_only_line:
        case ControlKind::box:
        case ControlKind::read_only_box: {
            gui::Labelled field = gui::create_edit({.parent = parent,
                                                    .place = control.place,
                                                    .kind = edit_kind(control.kind),
                                                    .vertical_scroll = control.vertical_scroll,
                                                    .limit = control.limit,
                                                    .secret = secret_of(control.secret)});
            made = field.field;
            error = field.error;
            std::string_view text = ui::fixed_text(shape.id);
            // Only a read-only box gets the window's fixed text, and only when the box was made
            // and the window has such text.
            if (made != nullptr && control.kind == ControlKind::read_only_box && !text.empty()) {
                gui::set_text(made, text);
            }
            break;
        }
        case ControlKind::list: {
            gui::Labelled list = gui::create_list({.parent = parent, .place = control.place});
            made = list.field;
            error = list.error;
            break;
        }
        case ControlKind::date_picker: {
            auto picker = DatePicker::build({parent, control.caption, control.place});
            // A picker failure returns the picker's own error at once and skips the null check and
            // the visibility step below.
            if (auto* failed = std::get_if<std::string>(&picker)) return *failed;
            DatePicker& made_picker = std::get<DatePicker>(picker);
            // WS_GROUP goes on the month label, the first window the picker makes, which is why
            // finish skips date pickers when it adds that style.
            if (control.add_group) gui::add_window_style(made_picker.month_label, WS_GROUP);
            // The picker's entry in controls is its month list; the whole picker is kept by
            // manifest index for App::picker.
            made = made_picker.month_list;
            built.pickers.emplace(index, made_picker);
            break;
        }
        case ControlKind::tab_strip: {
            gui::TabStrip strip = gui::create_tab_strip(
                {parent, std::vector<std::string>(shape.pages.begin(), shape.pages.end()),
                 control.place, shape.page_grid});
            if (!strip.ok()) return strip.error;
            // Stored in the record at once so that page controls later in the manifest can find
            // their parent pages.
            app.settings_tabs = strip;
            made = strip.strip;
            break;
        }
    }
    // A null handle with no error text still counts as a failure and uses the refusal text as its
    // message.
    if (made == nullptr) return error.empty() ? std::string(refused_text) : error;
    if (!control.visible) ShowWindow(made, SW_HIDE);
    // Pushed only on success, so controls[i] stays aligned with manifest index i.
    built.controls.push_back(made);
    return std::nullopt;
}

// Makes one window, the main window's menu bar and each control in order, then the main window's
// menu-item-to-button table; returns the first error text.
std::optional<std::string> build_window(App& app, const std::shared_ptr<App>& shared,
                                        const ui::Window& shape) {
    if (refused()) return std::string(refused_text);
    // The handler holds only a weak reference, so the windows never keep the record alive, and
    // events that arrive after it is released get an expired pointer.
    std::weak_ptr<App> weak = shared;
    WindowId id = shape.id;
    // An owner that is already built gives its handle; an owner not built yet still reads as null,
    // which makes this window unowned.
    HWND owner = shape.owner ? app.window(*shape.owner) : nullptr;
    gui::Made window = gui::create_window(
        {.title = shape.title,
         .width = shape.width,
         .height = shape.height,
         .owner = owner,
         .main_style = shape.main_style,
         .grid = shape.grid,
         .handler = [weak, id](HWND, UINT message, WPARAM wparam, LPARAM lparam) {
             return dispatch_event(weak, id, message, wparam, lparam);
         }});
    if (!window.ok()) return window.error;
    // Stored before any control is made, because build_control parents controls to this handle.
    WindowUi& built = app.windows[static_cast<size_t>(id)];
    built.window = window.handle;
    if (id == WindowId::main) {
        std::vector<gui::MenuArgs> menus;
        for (const ui::Menu& menu : ui::menus()) {
            // Menu items are passed by their text; item_ids comes back in the same menu-then-item
            // order that the table below relies on.
            gui::MenuArgs args{menu.caption, {}};
            for (const ui::MenuItem& item : menu.items) args.items.emplace_back(item.text);
            menus.push_back(std::move(args));
        }
        if (refused()) return std::string(refused_text);
        app.menu = gui::create_menu_bar(window.handle, menus);
        if (!app.menu.ok()) return app.menu.error;
    }
    for (size_t i = 0; i < shape.controls.size(); ++i) {
        if (auto error = build_control(app, shape, i)) return error;
    }
    // Once the controls exist, each menu item ID maps to the main-window button its item names; an
    // item with an empty button name, or a name that is not found, maps to null.
    if (id == WindowId::main) {
        const ui::Window& main = ui::window_of(WindowId::main);
        for (size_t m = 0; m < ui::menus().size(); ++m) {
            const ui::Menu& menu = ui::menus()[m];
            for (size_t i = 0; i < menu.items.size(); ++i) {
                HWND button = nullptr;
                if (auto index = ui::find_control(main, menu.items[i].button);
                    index && !menu.items[i].button.empty()) {
                    button = built.controls[*index];
                }
                app.menu_buttons[app.menu.item_ids[m][i]] = button;
            }
        }
    }
    return std::nullopt;
}

// Radio groups (consecutive radios from a first-of-group one), their tab
// stops, the WS_GROUP additions, the access keys of labels, the routes.
void finish(App& app) {
    // First pass over every window in manifest order: radio groups, WS_GROUP additions and button
    // slots.
    for (const ui::Window& shape : ui::manifest()) {
        WindowUi& built = app.windows[static_cast<size_t>(shape.id)];
        for (size_t i = 0; i < shape.controls.size(); ++i) {
            const ui::Control& control = shape.controls[i];
            HWND handle = built.controls[i];
            if (control.kind == ControlKind::radio) {
                // A radio opens a new group when it is marked first of group or when the last
                // group belongs to another window; otherwise it joins the last group, even with
                // other controls between the radios. For example, radios A (first), B, C (first),
                // D in one window give the groups {A,B} and {C,D}.
                if (control.first_of_group || app.radio_groups.empty() ||
                    app.radio_groups.back().first != shape.id) {
                    app.radio_groups.emplace_back(shape.id, std::vector<HWND>{});
                }
                app.radio_groups.back().second.push_back(handle);
            }
            // A picker's handle here is its month list, and its WS_GROUP was already placed on the
            // month label.
            if (control.add_group && control.kind != ControlKind::date_picker) {
                gui::add_window_style(handle, WS_GROUP);
            }
            if (control.kind == ControlKind::button || control.kind == ControlKind::hidden_button) {
                // operator[] inserts an empty slot, so every push button has an entry that does
                // nothing until a window installs its handler.
                app.slots.buttons[handle];
            }
        }
    }
    // Runs only after every group is complete, so each group ends with exactly one tab stop.
    for (const auto& group : app.radio_groups) set_radio_group_tab_stop(group.second);
    gui::add_window_style(app.settings_tabs.strip, WS_TABSTOP);
    for (const ui::Window& shape : ui::manifest()) {
        WindowUi& built = app.windows[static_cast<size_t>(shape.id)];
        for (size_t i = 0; i < shape.controls.size(); ++i) {
            const ui::Control& control = shape.controls[i];
            if (control.kind == ControlKind::label && ui::access_key(control.caption)) {
                gui::enable_label_mnemonic(built.controls[i]);
            }
        }
        // Each window's grid is applied after its styles are set; the Settings pages are laid out
        // again on every pass of this loop.
        gui::apply_grid(built.window);
        for (HWND page : app.settings_tabs.pages) gui::apply_grid(page);
    }
    // An empty filter list makes this dialog, and the other copy dialog below, a folder picker.
    app.readings_folder_dialog = {"Choose the folder where you save your readings files", {}};
    app.import_file_dialog = {
        "Choose a file to import",
        {{"Text and spreadsheet files(*.txt;*.csv)", "*.txt;*.csv"}, {"All files(*.*)", "*.*"}}};
    app.other_copy_dialog = {"Choose the folder of the other copy of this program", {}};
    // Added last, once every control, radio group and button slot exists.
    add_built_in_routes(app);
}

}  // namespace

// Hooks are unbound before any window is destroyed. Windows go from the last id back to the first,
// and IsWindow skips a handle that is already gone, for instance one Windows destroyed along with
// its owner.
App::~App() {
    hooks.unbind_all();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (it->window != nullptr && IsWindow(it->window)) DestroyWindow(it->window);
    }
}

// Finds the manifest index for the name and returns the built handle at that index; returns null
// for an unknown name or for a control not yet built, which keeps lookups during a partial build
// in range.
HWND App::control(WindowId id, std::string_view name) const {
    const WindowUi& built = windows[static_cast<size_t>(id)];
    auto index = ui::find_control(ui::window_of(id), name);
    if (!index || *index >= built.controls.size()) return nullptr;
    return built.controls[*index];
}

// Works like control, but matches a label by its caption.
HWND App::label(WindowId id, std::string_view caption) const {
    const WindowUi& built = windows[static_cast<size_t>(id)];
    auto index = ui::find_label(ui::window_of(id), caption);
    if (!index || *index >= built.controls.size()) return nullptr;
    return built.controls[*index];
}

// Finds the manifest index by caption and returns the stored picker; returns null if the name is
// unknown or that control is not a date picker.
const DatePicker* App::picker(WindowId id, std::string_view caption) const {
    const WindowUi& built = windows[static_cast<size_t>(id)];
    auto index = ui::find_control(ui::window_of(id), caption);
    if (!index) return nullptr;
    auto found = built.pickers.find(*index);
    return found != built.pickers.end() ? &found->second : nullptr;
}

// Collects pointers into every window's picker map in window order; they stay valid as long as
// those maps are not changed.
std::vector<const DatePicker*> App::all_pickers() const {
    std::vector<const DatePicker*> out;
    for (const WindowUi& built : windows) {
        for (const auto& entry : built.pickers) out.push_back(&entry.second);
    }
    return out;
}

std::variant<std::shared_ptr<App>, std::string> build_ui() {
    // Restarting the count makes a test's N count from the first creation of this build.
    creations = 0;
    auto app = std::make_shared<App>();
    for (const ui::Window& shape : ui::manifest()) {
        if (auto error = build_window(*app, app, shape)) {
            // Releasing the record destroys every window made so far.
            app.reset();
            return *error;
        }
    }
    // Runs only when every window has been built.
    finish(*app);
    return app;
}

void fail_nth_creation_for_tests(std::optional<size_t> n) {
    failing_creation = n;
}

// Each expansion defines an accessor that returns a reference to one window's last_focus slot, so
// callers can both read and assign the remembered control.
#define TAVELIN_LAST_FOCUS(name, id)                                      \
    HWND& name(App& app) {                                                \
        return app.windows[static_cast<size_t>(WindowId::id)].last_focus; \
    }
TAVELIN_LAST_FOCUS(last_focus_main, main)
TAVELIN_LAST_FOCUS(last_focus_settings, settings)
TAVELIN_LAST_FOCUS(last_focus_estimated_a1c, estimated_a1c)
TAVELIN_LAST_FOCUS(last_focus_update, update)
TAVELIN_LAST_FOCUS(last_focus_agreement, agreement)
TAVELIN_LAST_FOCUS(last_focus_import, import)
TAVELIN_LAST_FOCUS(last_focus_doctor_report, doctor_report)
TAVELIN_LAST_FOCUS(last_focus_meals, meals)
TAVELIN_LAST_FOCUS(last_focus_food_lookup, food_lookup)
TAVELIN_LAST_FOCUS(last_focus_add_log_entry, add_log_entry)
TAVELIN_LAST_FOCUS(last_focus_add_finger_stick, add_finger_stick)
TAVELIN_LAST_FOCUS(last_focus_finger_sticks, finger_sticks)
TAVELIN_LAST_FOCUS(last_focus_restore_backup, restore_backup)
TAVELIN_LAST_FOCUS(last_focus_sensor_days_left, sensor_days_left)
TAVELIN_LAST_FOCUS(last_focus_compare, compare)
TAVELIN_LAST_FOCUS(last_focus_patterns, patterns)
TAVELIN_LAST_FOCUS(last_focus_week_highs_lows, week_highs_lows)
TAVELIN_LAST_FOCUS(last_focus_tray_notice, tray_notice)
TAVELIN_LAST_FOCUS(last_focus_sensor_question, sensor_question)
#undef TAVELIN_LAST_FOCUS

LastFocus last_focus_of(WindowId id) {
    // Indexed by the numeric WindowId, so these entries must follow the enum's order, not the
    // order of the definitions above.
    static constexpr std::array<LastFocus, ui::window_count> accessors = {
        last_focus_main,
        last_focus_settings,
        last_focus_estimated_a1c,
        last_focus_sensor_question,
        last_focus_tray_notice,
        last_focus_update,
        last_focus_agreement,
        last_focus_import,
        last_focus_add_log_entry,
        last_focus_add_finger_stick,
        last_focus_finger_sticks,
        last_focus_restore_backup,
        last_focus_sensor_days_left,
        last_focus_compare,
        last_focus_week_highs_lows,
        last_focus_patterns,
        last_focus_meals,
        last_focus_food_lookup,
        last_focus_doctor_report};
    return accessors[static_cast<size_t>(id)];
}

void set_radio_group_tab_stop(const std::vector<HWND>& group) {
    if (group.empty()) return;
    // The first radio is the default stop, and the first checked radio replaces it. For example,
    // with three radios and the second checked, only the second keeps WS_TABSTOP.
    HWND stop = group.front();
    for (HWND radio : group) {
        if (SendMessageW(radio, BM_GETCHECK, 0, 0) == BST_CHECKED) {
            stop = radio;
            break;
        }
    }
    for (HWND radio : group) {
        LONG style = GetWindowLongW(radio, GWL_STYLE);
        LONG wanted =
            radio == stop ? (style | WS_TABSTOP) : (style & ~static_cast<LONG>(WS_TABSTOP));
        // Writes a style only when it changes.
        if (wanted != style) SetWindowLongW(radio, GWL_STYLE, wanted);
    }
}

std::optional<size_t> checked_radio(const std::vector<HWND>& group) {
    for (size_t i = 0; i < group.size(); ++i) {
        if (SendMessageW(group[i], BM_GETCHECK, 0, 0) == BST_CHECKED) return i;
    }
    return std::nullopt;
}

void check_radio(const std::vector<HWND>& group, size_t place) {
    for (size_t i = 0; i < group.size(); ++i) {
        // A place past the end unchecks every radio, and the tab stop then falls to the first one.
        SendMessageW(group[i], BM_SETCHECK, i == place ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    // BM_SETCHECK does not move the tab stop, so it is reset after the check marks change.
    set_radio_group_tab_stop(group);
}

void put_in_results_box(App& app, std::string_view text) {
    // Passes the main window's remembered-control slot by reference so the message layer can
    // update it.
    messages::put_in_results_box(app.control(WindowId::main, "Re&sults"), last_focus_main(app),
                                 text);
}

void show_in_results_box(App& app, std::string_view text) {
    messages::show_in_results_box(app.control(WindowId::main, "Re&sults"), last_focus_main(app),
                                  text);
}

// Searches every group in turn; returns null for a control that is in no group, such as a check
// box.
const std::vector<HWND>* radio_group_of(const App& app, HWND control) {
    for (const auto& group : app.radio_groups) {
        if (std::find(group.second.begin(), group.second.end(), control) != group.second.end()) {
            return &group.second;
        }
    }
    return nullptr;
}

}  // namespace tavelin

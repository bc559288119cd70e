/*
 * Runs the Settings window. Opening loads the settings into the tabbed form, keeps them and a text
 * snapshot of the form, and hands the current e-mail and key text to the problem log. Save passes
 * the form, the shown range and the opened settings to settings_form::save, and a refusal takes
 * the user to the named field's page and control. Closing or exiting compares a fresh snapshot
 * with the stored one and asks before dropping changes. Keyboard moves between tabs and page
 * controls are decided by settings_form::tabs_key from a description of each page's children and
 * carried out here, and a bound handler keeps the log following the e-mail and key boxes while the
 * window is visible.
 */
#include "settings_window.h"

#include <commctrl.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "foundation/files.h"
#include "foundation/problem_log.h"
#include "foundation/version.h"
#include "messages_win32.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "restore_window.h"
#include "secondary.h"

namespace tavelin {

namespace {

using settings_form::Field;
using settings_form::Group;
using settings_form::Page;
using namespace settings_controls;

constexpr WindowId settings_id = WindowId::settings;
// Follows the e-mail and key boxes, so that what is typed there stays private.
constexpr UINT_PTR typed_words_hook_id = 0x1002C;

HWND control(const App& app, std::string_view name) {
    return app.control(settings_id, name);
}

bool ticked(HWND box) {
    return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void tick(HWND box, bool on) {
    SendMessageW(box, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

// The window's radio groups in manifest order, which is the order of Group.
std::vector<const std::vector<HWND>*> radio_groups(const App& app) {
    std::vector<const std::vector<HWND>*> groups;
    for (const auto& [window, group] : app.radio_groups) {
        if (window == settings_id) groups.push_back(&group);
    }
    return groups;
}

const std::vector<HWND>& radio_group(const App& app, Group group) {
    // at throws std::out_of_range when the window has fewer groups than the Group index needs.
    return *radio_groups(app).at(static_cast<size_t>(group));
}

HWND field_control(const App& app, Field field) {
    // start_with_windows, and any value not listed, map to the start box.
    switch (field) {
        case Field::email:
            return control(app, email_box);
        case Field::key:
            return control(app, key_box);
        case Field::low:
            return control(app, low_box);
        case Field::high:
            return control(app, high_box);
        case Field::start_with_windows:
            break;
    }
    return control(app, start_box);
}

void follow_typed_words(const App& app) {
    // Refreshes the words the problem log keeps private from the boxes' current text.
    problem_log::set_typed_words(messages::window_text(control(app, email_box)),
                                 messages::window_text(control(app, key_box)));
}

void write_form(App& app, const settings_form::Form& form) {
    auto groups = radio_groups(app);
    // Only as many groups as both the window and the form have are written. Example: checked 1
    // ticks the second radio and unticks the rest; no checked value unticks every radio in the
    // group.
    for (size_t g = 0; g < groups.size() && g < settings_form::group_count; ++g) {
        const std::vector<HWND>& group = *groups[g];
        std::optional<size_t> checked = form.checked[g];
        for (size_t i = 0; i < group.size(); ++i) tick(group[i], checked && *checked == i);
        set_radio_group_tab_stop(group);
    }
    tick(control(app, backups_box), form.backups);
    tick(control(app, minimize_box), form.tray_minimize);
    tick(control(app, close_box), form.tray_close);
    tick(control(app, start_box), form.start_with_windows);
    tick(control(app, usda_box), form.usda);
    gui::set_text(control(app, email_box), form.email);
    gui::set_text(control(app, key_box), form.key);
    gui::set_text(control(app, folder_box), form.folder);
}

std::optional<std::string> program_path() {
    std::optional<std::filesystem::path> path = platform::program_file_path();
    // A path that cannot be found is passed on as nullopt for settings_form::save to handle.
    if (!path) return std::nullopt;
    return platform::path_to_utf8(*path);
}

std::optional<std::string> current_folder() {
    // The error_code overload reports failure instead of throwing; a failure gives nullopt, which
    // problem_log_path receives.
    std::error_code error;
    std::filesystem::path folder = std::filesystem::current_path(error);
    if (error) return std::nullopt;
    return platform::path_to_utf8(folder);
}

// Closing after Save or a confirmed Cancel.
void leave(App& app, std::string_view report) {
    // The typed words are cleared on each leave, whether after Save or a confirmed Cancel, before
    // the window closes with its report.
    problem_log::clear_typed_words();
    close_with_report(app, settings_id, report);
}

void pick_readings_folder(App& app) {
    HWND button = control(app, "&Pick a folder...");
    std::optional<std::string> chosen = shell::services().choose_folder(
        messages::handle_of(app.window(settings_id)), app.readings_folder_dialog.title);
    HWND target = button;
    // A cancelled dialog or an empty choice keeps the folder text and returns the focus to the
    // Pick button; a chosen folder fills the folder box, which takes the focus.
    if (chosen && !chosen->empty()) {
        target = control(app, folder_box);
        gui::set_text(target, *chosen);
    }
    last_focus_settings(app) = target;
    messages::focus_control(target);
}

void open_usda_key_signup_page(App& app) {
    HWND window = app.window(settings_id);
    std::string_view page = settings_form::usda_signup_page();
    if (!shell::services().open(messages::handle_of(window), page)) {
        messages::message_box(window, settings_form::browser_failed_text(page));
    }
    // Only the remembered control is set, to the key button, so the window comes back there.
    last_focus_settings(app) = control(app, key_button);
}

void view_problem_log_in_notepad(App& app) {
    HWND window = app.window(settings_id);
    std::string path = settings_form::problem_log_path(current_folder());
    // When the log path's metadata cannot be read, a message is shown instead of starting Notepad.
    if (files::metadata_error(platform::path_from_utf8(path))) {
        messages::message_box(window, settings_form::no_problem_log_text);
        return;
    }
    // A true result from start_process is taken as the failure case and reported with the path.
    if (shell::services().start_process("notepad.exe", platform::quote_windows_argument(path))) {
        messages::message_box(window, settings_form::notepad_failed_text(path));
    }
}

void on_read_agreement_clicked(App& app) {
    messages::message_box(app.window(settings_id), version::agreement_text());
    HWND button = control(app, "Read the &agreement");
    // The button is remembered before it is focused, so the window returns to it later.
    last_focus_settings(app) = button;
    messages::focus_control(button);
}

void on_unit_clicked(App& app) {
    // The units group's second radio means mmol; the slot sits on the group's first radio, so it
    // runs for a click on either.
    bool mmol = ticked(radio_group(app, Group::glucose_units).at(1));
    std::optional<settings_form::ShownRange> converted = settings_form::convert_range(
        app.settings_range, messages::window_text(control(app, low_box)),
        messages::window_text(control(app, high_box)), mmol);
    // When convert_range gives no value, the boxes are left as typed.
    if (converted) show_target_range(app, converted->low, converted->high, mmol);
}

bool confirm_exit(App& app) {
    HWND window = app.window(settings_id);
    // A hidden or unchanged window lets the exit go ahead without a question.
    if (!IsWindowVisible(window) || settings_form_snapshot(app) == app.settings_snapshot) {
        return true;
    }
    // Brought to the front so the question appears over Settings, and again after a No, once the
    // box has gone.
    SetForegroundWindow(window);
    if (messages::ask_yes_no_default_no(window, settings_form::close_question)) {
        problem_log::clear_typed_words();
        return true;
    }
    SetForegroundWindow(window);
    HWND remembered = last_focus_settings(app);
    // After No the focus returns to the remembered control only if that control still exists.
    if (remembered != nullptr && IsWindow(remembered)) messages::focus_control(remembered);
    return false;
}

// The children of a page, in their order.
std::vector<HWND> children_of(HWND page) {
    std::vector<HWND> children;
    // GW_CHILD then GW_HWNDNEXT walks the direct children in z-order; positions in this list are
    // what focus.index and move->control mean.
    for (HWND child = GetWindow(page, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        children.push_back(child);
    }
    return children;
}

settings_form::PageControl page_control(HWND child) {
    LONG style = GetWindowLongW(child, GWL_STYLE);
    settings_form::PageControl seen;
    seen.class_name = messages::window_class_name(child);
    seen.text = messages::window_text(child);
    // The low four bits of a button style hold its type, so only a Button whose type is
    // BS_GROUPBOX counts as a group box.
    seen.group_box = (style & 0x0F) == BS_GROUPBOX && seen.class_name == "Button";
    // The style bit stays set on a child whose page is itself hidden, so this reports the
    // control's own visibility.
    seen.visible = (style & WS_VISIBLE) != 0;
    seen.enabled = IsWindowEnabled(child) != FALSE;
    seen.tab_stop = (style & WS_TABSTOP) != 0;
    return seen;
}

bool held(int key) {
    // The high bit of GetKeyState is set while the key is down.
    return (GetKeyState(key) & 0x8000) != 0;
}

}  // namespace

settings_form::Form read_settings_form(const App& app) {
    settings_form::Form form;
    auto groups = radio_groups(app);
    for (size_t g = 0; g < groups.size() && g < settings_form::group_count; ++g) {
        const std::vector<HWND>& group = *groups[g];
        // Only the first ticked radio of each group is taken; a group with none ticked leaves its
        // entry as the form's default.
        for (size_t i = 0; i < group.size(); ++i) {
            if (ticked(group[i])) {
                form.checked[g] = i;
                break;
            }
        }
    }
    form.backups = ticked(control(app, backups_box));
    form.tray_minimize = ticked(control(app, minimize_box));
    form.tray_close = ticked(control(app, close_box));
    form.start_with_windows = ticked(control(app, start_box));
    form.usda = ticked(control(app, usda_box));
    form.email = messages::window_text(control(app, email_box));
    form.key = messages::window_text(control(app, key_box));
    form.low = messages::window_text(control(app, low_box));
    form.high = messages::window_text(control(app, high_box));
    form.folder = messages::window_text(control(app, folder_box));
    return form;
}

std::string settings_form_snapshot(const App& app) {
    return settings_form::snapshot(read_settings_form(app));
}

void show_target_range(App& app, int64_t low, int64_t high, bool mmol) {
    // The stored range keeps the texts as shown; convert_range and Save receive it along with the
    // boxes' current text.
    app.settings_range = settings_form::show_target_range(low, high, mmol);
    gui::set_text(control(app, low_box), app.settings_range.low_text);
    gui::set_text(control(app, high_box), app.settings_range.high_text);
}

void update_usda_controls(App& app) {
    bool on = ticked(control(app, usda_box));
    for (HWND shown :
         {control(app, key_button), app.label(settings_id, key_box), control(app, key_box)}) {
        ShowWindow(shown, on ? SW_SHOW : SW_HIDE);
        EnableWindow(shown, on ? TRUE : FALSE);
    }
}

void show_settings_control(App& app, Page page, HWND target) {
    // The page is selected first so the control is shown when it takes the focus.
    gui::select(app.settings_tabs, static_cast<size_t>(page));
    last_focus_settings(app) = target;
    messages::focus_control(target);
}

void open_settings_window(App& app) {
    settings::LoadResult loaded = settings::load();
    // Kept for Save, which receives the settings as they were on opening.
    app.settings_opened = loaded.settings;
    write_form(app, settings_form::form_from(loaded.settings));
    show_target_range(app, loaded.settings.range_low, loaded.settings.range_high,
                      loaded.settings.glucose_unit);
    update_usda_controls(app);
    gui::select(app.settings_tabs, static_cast<size_t>(Page::general));
    // The snapshot is taken after filling and showing the range, so an untouched form closes
    // without a question.
    app.settings_snapshot = settings_form_snapshot(app);
    follow_typed_words(app);
    // The tab strip is both the first focus and the remembered control.
    open_secondary(app, settings_id, app.settings_tabs.strip);
}

void close_settings_window(App& app) {
    HWND window = app.window(settings_id);
    // Only a changed form asks; No keeps the window open.
    if (settings_form_snapshot(app) != app.settings_snapshot &&
        !messages::ask_yes_no_default_no(window, settings_form::close_question)) {
        return;
    }
    leave(app, settings_form::closed_text);
}

void on_settings_save_clicked(App& app) {
    std::variant<settings_form::Saved, settings_form::Refusal> result =
        settings_form::save(read_settings_form(app), app.settings_range, app.settings_opened,
                            program_path(), messages::handle_of(app.window(WindowId::main)));
    if (auto* refused = std::get_if<settings_form::Refusal>(&result)) {
        messages::message_box(app.window(settings_id), refused->message);
        // A refusal with a field switches to that field's page and focuses its control; one
        // without a field leaves the focus alone after the message.
        if (refused->field) {
            show_settings_control(app, settings_form::page_of(*refused->field),
                                  field_control(app, *refused->field));
        }
        return;
    }
    // The Saved result's text becomes the Results report.
    leave(app, std::get<settings_form::Saved>(result).results_text);
}

// With act false the call only reports whether tabs_key would take the key, and moves nothing.
bool on_settings_tabs_key(App& app, HWND focused, UINT message, WPARAM wparam, LPARAM, bool act) {
    settings_form::Key key;
    // Only key-downs and Alt-character messages are considered; anything else is left to default
    // handling.
    if (message == WM_KEYDOWN) {
        key.message = settings_form::KeyMessage::key_down;
    } else if (message == WM_SYSCHAR) {
        key.message = settings_form::KeyMessage::system_char;
    } else {
        return false;
    }
    key.code = static_cast<unsigned>(wparam);
    key.ctrl = held(VK_CONTROL);
    key.shift = held(VK_SHIFT);
    const gui::TabStrip& tabs = app.settings_tabs;
    LRESULT selected = SendMessageW(tabs.strip, TCM_GETCURSEL, 0, 0);
    // TCM_GETCURSEL gives -1 with no tab selected; that, or a tab beyond page_count, leaves the
    // key alone.
    if (selected < 0 || static_cast<size_t>(selected) >= settings_form::page_count) return false;
    auto current = static_cast<size_t>(selected);
    std::array<std::vector<HWND>, settings_form::page_count> handles;
    settings_form::Pages pages;
    for (size_t p = 0; p < settings_form::page_count && p < tabs.pages.size(); ++p) {
        // Each page's children are read at every key, so the descriptions match controls shown or
        // hidden since, such as the USDA key controls.
        handles[p] = children_of(tabs.pages[p]);
        for (HWND child : handles[p]) pages[p].push_back(page_control(child));
    }
    settings_form::Focus focus;
    if (focused == tabs.strip) {
        focus.where = settings_form::Focus::Where::strip;
    } else if (focused == control(app, "&Cancel")) {
        focus.where = settings_form::Focus::Where::cancel;
    } else {
        const std::vector<HWND>& shown = handles[current];
        auto found = std::find(shown.begin(), shown.end(), focused);
        // Example: the third child of the current page gives where page_control with index 2; a
        // focus on no known control leaves where at its default.
        if (found != shown.end()) {
            focus.where = settings_form::Focus::Where::page_control;
            focus.index = static_cast<size_t>(found - shown.begin());
        }
    }
    std::optional<settings_form::TabMove> move =
        settings_form::tabs_key(pages, current, focus, key);
    if (!move) return false;
    if (!act) return true;
    // The move may switch pages; its control indexes that page's children, and no control means
    // the tab strip.
    size_t page = move->page.value_or(current);
    HWND target = move->control ? handles[page][*move->control] : tabs.strip;
    show_settings_control(app, static_cast<Page>(page), target);
    // When the move asks for a click, BM_CLICK presses the target after it has taken the focus.
    if (move->click) SendMessageW(target, BM_CLICK, 0, 0);
    return true;
}

void install_settings_window(App& app) {
    install_restore_window(app);
    auto& slots = app.slots;
    auto index = static_cast<size_t>(settings_id);
    slots.open[index] = open_settings_window;
    slots.close[index] = close_settings_window;
    slots.confirm_exit[index] = confirm_exit;
    slots.settings_tabs_key = on_settings_tabs_key;
    slots.buttons[app.control(WindowId::main, "Settings")] = open_settings_window;
    slots.buttons[control(app, "&Save")] = on_settings_save_clicked;
    slots.buttons[control(app, "&Pick a folder...")] = pick_readings_folder;
    slots.buttons[control(app, key_button)] = open_usda_key_signup_page;
    slots.buttons[control(app, "&View the problem log in Notepad")] = view_problem_log_in_notepad;
    slots.buttons[control(app, "Read the &agreement")] = on_read_agreement_clicked;
    slots.buttons[control(app, "&Restore from a backup")] = open_restore_backup_window;
    // The unit slot sits on the first radio; on_option_clicked runs it for a click on either
    // radio.
    slots.options[radio_group(app, Group::glucose_units).front()] = on_unit_clicked;
    slots.options[control(app, usda_box)] = update_usda_controls;
    HWND email = control(app, email_box);
    HWND key = control(app, key_box);
    App* held_app = &app;  // the bindings go before the record does
    (void)app.hooks.bind(app.window(settings_id), typed_words_hook_id,
                         [held_app, email, key](HWND, UINT message, WPARAM wparam,
                                                LPARAM lparam) -> std::optional<LRESULT> {
                             auto from = reinterpret_cast<HWND>(lparam);
                             // The handler sees the Settings window's messages; only EN_CHANGE
                             // from the e-mail or key box while the window is visible refreshes
                             // the log's words, and nullopt lets normal handling go on.
                             if (message == WM_COMMAND && HIWORD(wparam) == EN_CHANGE &&
                                 (from == email || from == key) &&
                                 IsWindowVisible(held_app->window(settings_id))) {
                                 follow_typed_words(*held_app);
                             }
                             return std::nullopt;
                         });
}

}  // namespace tavelin

/*
 * Every window's messages reach dispatch_event, which locks the weak App record and turns WM_CLOSE
 * into a per-window close decision and WM_COMMAND into calls on the record's slots. Menu items and
 * button clicks go through on_button_pressed, radio buttons and check boxes through
 * on_option_clicked, date combo changes to the pickers, and list selections to their slots. A
 * returned value marks the message as handled; nullopt leaves it to the default handling. The slot
 * tables are filled by add_built_in_routes and by each window's install step. focus_main_after
 * decides where the focus lands on the main window after a box or window closes, and records that
 * control as the remembered one.
 */
#include "routing.h"

#include <commctrl.h>

#include <algorithm>

#include "bin/tavelin-window/logic/update_flow.h"
#include "foundation/problem_log.h"
#include "foundation/settings.h"
#include "foundation/text_format.h"
#include "foundation/version.h"
#include "messages_win32.h"

namespace tavelin {

namespace {

bool has_class(HWND control, const wchar_t* name) {
    wchar_t kind[32];
    // GetClassNameW returns 0 on failure, which counts as no match.
    return GetClassNameW(control, kind, 32) > 0 && lstrcmpiW(kind, name) == 0;
}

void quit_program() {
    shell::services().quit(0);
}

void route(App& app, WindowId window, std::string_view name, Slot slot) {
    if (HWND button = app.control(window, name)) app.slots.buttons[button] = std::move(slot);
}

// Returning 0 marks WM_CLOSE as handled so the window is not destroyed; nullopt lets the default
// handling go on after the program has been asked to quit.
std::optional<LRESULT> on_close_request(App& app, WindowId window) {
    switch (window) {
        case WindowId::main:
            // With the tray setting on, the close box hides the main window instead of quitting,
            // and the window stays alive.
            if (settings::load().settings.tray_close) {
                if (app.slots.hide_to_tray) app.slots.hide_to_tray(app);
                return 0;
            }
            quit_program();
            return std::nullopt;
        case WindowId::agreement:
            quit_program();
            return std::nullopt;
        // The sensor question's close box counts as a dismissal: false means no choice is read
        // from its radio buttons.
        case WindowId::sensor_question:
            if (app.slots.close_sensor_question) app.slots.close_sensor_question(app, false);
            return 0;
        case WindowId::update:
            // The close box presses whichever choice escape_choice picks for the window's current
            // mode, through the same slot its buttons call.
            if (app.slots.update_window_button) {
                app.slots.update_window_button(
                    app, update_flow::escape_choice(
                             static_cast<update_flow::UpdateWindowMode>(app.update_window_mode)));
            }
            return 0;
        default:
            // Any other window runs its close slot by index; with an empty slot the close box does
            // nothing, yet the message is still consumed.
            if (const Slot& close = app.slots.close[static_cast<size_t>(window)]) close(app);
            return 0;
    }
}

}  // namespace

std::optional<LRESULT> dispatch_event(const std::weak_ptr<App>& weak, WindowId window, UINT message,
                                      WPARAM wparam, LPARAM lparam) {
    // The record may already be gone while windows still get messages; then every message falls
    // through to default handling.
    std::shared_ptr<App> app = weak.lock();
    if (!app) return std::nullopt;
    if (message == WM_CLOSE) return on_close_request(*app, window);
    if (message != WM_COMMAND) return std::nullopt;
    auto control = reinterpret_cast<HWND>(lparam);
    UINT code = HIWORD(wparam);
    // A null lparam means a menu or accelerator; notification code 0 is a menu item, and only
    // items registered in menu_buttons are taken.
    if (control == nullptr) {
        if (code != 0) return std::nullopt;
        auto item = static_cast<UINT>(LOWORD(wparam));
        if (!app->menu_buttons.contains(item)) return std::nullopt;
        on_menu_item_selected(*app, item);
        return 0;
    }
    // Push buttons, radio buttons and check boxes share the button class, so only a click is
    // handled, and on_button_pressed tells them apart by their slots.
    if (has_class(control, WC_BUTTONW)) {
        if (code != BN_CLICKED) return std::nullopt;
        on_button_pressed(*app, control);
        return 0;
    }
    // Any combo change is reported as handled, whether or not a picker owns the combo.
    if (has_class(control, WC_COMBOBOXW) && code == CBN_SELCHANGE) {
        std::vector<const DatePicker*> pickers = app->all_pickers();
        on_date_combo_changed(pickers, control);
        return 0;
    }
    if (has_class(control, WC_LISTBOXW) && code == LBN_SELCHANGE) {
        // A list selection with no slot is still reported as handled.
        if (auto selected = app->slots.list_selections.find(control);
            selected != app->slots.list_selections.end() && selected->second) {
            selected->second(*app);
        }
        return 0;
    }
    return std::nullopt;
}

void on_button_pressed(App& app, HWND control) {
    problem_log::detail(
        text::format("Pressed: {}", ui::without_ampersands(messages::window_text(control))));
    auto found = app.slots.buttons.find(control);
    // A control without a push-button slot is tried as a radio button or check box.
    if (found == app.slots.buttons.end()) {
        on_option_clicked(app, control);
        return;
    }
    // A copy: the slot may replace itself while it runs.
    Slot slot = found->second;
    if (slot) slot(app);
}

void on_menu_item_selected(App& app, UINT item) {
    auto found = app.menu_buttons.find(item);
    if (found == app.menu_buttons.end()) return;
    // A null button in menu_buttons stands for the Close menu item, which quits directly instead
    // of pressing a button.
    if (found->second == nullptr) {
        problem_log::detail("Pressed: Close the program (menu)");
        quit_program();
        return;
    }
    on_button_pressed(app, found->second);
}

bool any_control_has_handle(const std::vector<HWND>& controls, HWND handle) {
    return std::find(controls.begin(), controls.end(), handle) != controls.end();
}

void on_option_clicked(App& app, HWND control) {
    // A click on any radio of a group runs the first slot found among the group's radios, so one
    // slot keyed on the group's first radio serves the whole group. The group's tab stop is set
    // before that slot runs.
    if (const std::vector<HWND>* group = radio_group_of(app, control)) {
        set_radio_group_tab_stop(*group);
        for (HWND radio : *group) {
            auto found = app.slots.options.find(radio);
            if (found != app.slots.options.end() && found->second) {
                Slot slot = found->second;
                slot(app);
                return;
            }
        }
        return;
    }
    // Outside a group, a check box runs its own slot; a control with none does nothing.
    auto found = app.slots.options.find(control);
    if (found != app.slots.options.end() && found->second) {
        Slot slot = found->second;
        slot(app);
    }
}

void open_resources_page(App& app) {
    HWND main = app.window(WindowId::main);
    // If the browser cannot be opened, the address is shown in a box so the user can still reach
    // it.
    if (!shell::services().open(messages::handle_of(main), version::resources_url())) {
        messages::message_box(
            main, text::format("Your web browser could not be opened. The Resources page is at {}",
                               version::resources_url()));
    }
}

void show_about(App& app) {
    messages::message_box(app.window(WindowId::main), version::about_text());
    focus_main_after(app, app.control(WindowId::main, "About"));
}

// Example: after About closes, a visible About button wins; if it is hidden, a remembered control
// that still exists is used; a remembered control that was destroyed falls through to Latest
// reading.
HWND main_focus_after(App& app, HWND button) {
    HWND remembered = last_focus_main(app);
    if (button != nullptr && IsWindowVisible(button)) return button;
    if (remembered != nullptr && IsWindow(remembered)) return remembered;
    return app.control(WindowId::main, "&Latest reading");
}

void focus_main_after(App& app, HWND button) {
    HWND target = main_focus_after(app, button);
    // Storing the target first means the main window's next return lands on the same control.
    last_focus_main(app) = target;
    SetFocus(target);
}

void add_built_in_routes(App& app) {
    // route skips a name with no control, so a window without that button gets no entry.
    route(app, WindowId::main, "Helpful resources", open_resources_page);
    route(app, WindowId::main, "About", show_about);
    route(app, WindowId::main, "Hide in the system tray", [](App& a) {
        if (a.slots.hide_to_tray) a.slots.hide_to_tray(a);
    });
    route(app, WindowId::agreement, "&Close program", [](App&) { quit_program(); });
    route(app, WindowId::sensor_question, "&OK", [](App& a) {
        if (a.slots.close_sensor_question) a.slots.close_sensor_question(a, true);
    });
    const ui::Window& update = ui::window_of(WindowId::update);
    // Each update button sends its own index, 0, 1 or 2, to the same slot the close box calls with
    // escape_choice's result.
    for (int choice = 0; choice < 3; ++choice) {
        route(app, WindowId::update, update.enter_buttons[static_cast<size_t>(choice)],
              [choice](App& a) {
                  if (a.slots.update_window_button) a.slots.update_window_button(a, choice);
              });
    }
    // A window's Close or Cancel button does what its close box does.
    for (const ui::Window& window : ui::manifest()) {
        // The agreement is skipped because its close box quits the program rather than running a
        // close slot. The index is captured rather than the slot, so the close slot is looked up
        // when pressed and may be installed after this.
        if (window.escape.empty() || window.id == WindowId::agreement) continue;
        auto index = static_cast<size_t>(window.id);
        route(app, window.id, window.escape, [index](App& a) {
            if (const Slot& close = a.slots.close[index]) close(a);
        });
    }
    route(app, WindowId::settings, "Don't look in an&y folder", [](App& a) {
        HWND box = a.control(
            WindowId::settings,
            "&My readings folder (where you save your downloaded LibreView or Dexcom file):");
        // Clearing the folder writes the no-folder text rather than leaving the box empty, and the
        // box becomes the remembered control.
        gui::set_text(box, settings_form::no_folder_text);
        last_focus_settings(a) = box;
        messages::focus_control(box);
    });
    // Another file type needs Read file again.
    for (const auto& [window, group] : app.radio_groups) {
        if (window != WindowId::import) continue;
        // The slot is keyed on the group's first radio; on_option_clicked finds it for a click on
        // any radio of the group.
        app.slots.options[group.front()] = [](App& a) { a.import_visit.on_file_type_clicked(); };
    }
}

}  // namespace tavelin

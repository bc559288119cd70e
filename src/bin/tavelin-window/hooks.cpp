/*
 * Gives every window dialog-box keyboard behaviour through hooks bound to windows and controls.
 * For each window, dialog_keys_for reads from the ui manifest the Escape button, the buttons Enter
 * presses when focused, and the field-to-button pairs. dialog_keys_hook turns IDCANCEL and IDOK
 * commands into button clicks and keeps and restores each window's remembered focus. Smaller hooks
 * answer WM_GETDLGCODE for read-only, multi-line and Settings controls, paint group-box
 * backgrounds and map the main window's shortcut keys to buttons. bind_hooks attaches all of these
 * in a fixed order. The hooks hold the App only weakly and lock it for each message, skipping
 * their work once it is gone.
 */
#include "hooks.h"

#include <commctrl.h>

#include <algorithm>

#include "bin/tavelin-window/logic/update_flow.h"
#include "routing.h"

namespace tavelin {

namespace {

const ui::Window& spec_of(WindowId window) {
    return ui::window_of(window);
}

// EnumChildWindows callback that appends each handle to the vector passed through `list`.
// Returning TRUE keeps the enumeration going, and EnumChildWindows also visits children of
// children.
BOOL CALLBACK collect_child_window(HWND child, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
    return TRUE;
}

bool key_down(int key) {
    // GetKeyState sets the high bit, 0x8000, while the key is held down.
    return (GetKeyState(key) & 0x8000) != 0;
}

// The settings_tabs_key slot is called with a last argument of false only to ask whether it would
// take the key, and with true to act on it. If the slot is empty, only Tab is claimed.
std::optional<LRESULT> settings_keys_hook(const std::weak_ptr<App>& weak, HWND control,
                                          UINT message, WPARAM wparam, LPARAM lparam) {
    std::shared_ptr<App> app = weak.lock();
    if (!app) return std::nullopt;
    auto& ask = app->slots.settings_tabs_key;
    switch (message) {
        case WM_GETDLGCODE: {
            const auto* key = reinterpret_cast<const MSG*>(lparam);
            if (key == nullptr) return std::nullopt;
            // Claiming DLGC_WANTALLKEYS stops the dialog manager from using Tab, or a key the slot
            // wants, for its own navigation, so the key reaches this control.
            if ((key->message == WM_CHAR && key->wParam == '\t') ||
                (ask && ask(*app, control, key->message, key->wParam, key->lParam, false))) {
                return DLGC_WANTALLKEYS;
            }
            return std::nullopt;
        }
        case WM_CHAR:
            // Swallows the Tab character so the control neither inserts nor beeps on the Tab
            // claimed above.
            if (wparam == '\t') return 0;
            return std::nullopt;
        case WM_KEYDOWN:
        case WM_SYSCHAR:
            // Returns 0 only when the slot handled the key; otherwise the control's own handling
            // goes on.
            if (ask && ask(*app, control, message, wparam, lparam, true)) return 0;
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

// The DialogKeys are built once, at binding time, and copied into the hook, so controls added to
// the window later are not seen.
void bind_dialog_keys(const std::shared_ptr<App>& app, WindowId window) {
    DialogKeys keys = dialog_keys_for(app, window);
    app->hooks.bind(app->window(window), spec_of(window).dialog_keys_id,
                    [keys](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
                        return dialog_keys_hook(keys, hwnd, message, wparam, lparam);
                    });
}

bool is_cancel_command(UINT message, WPARAM wparam, LPARAM lparam) {
    // Only a command with no control handle counts. A button's own notification carries its handle
    // in lparam and is left to the window.
    return message == WM_COMMAND && LOWORD(wparam) == IDCANCEL && lparam == 0;
}

}  // namespace

DialogKeys dialog_keys_for(const std::shared_ptr<App>& app, WindowId window) {
    const ui::Window& shape = spec_of(window);
    DialogKeys keys;
    keys.app = app;
    // last_focus gives access to the window's focus cell; remember_focus writes through it and
    // WM_SETFOCUS reads it back.
    keys.last_focus = last_focus_of(window);
    // The update window and the sensor question answer Escape in hooks of
    // their own.
    if (!shape.escape.empty()) keys.cancel_button = app->control(window, shape.escape);
    for (std::string_view name : shape.enter_buttons) {
        keys.enter_buttons.push_back(app->control(window, name));
    }
    for (const auto& [field, button] : shape.enter_pairs) {
        keys.enter_pairs.emplace_back(app->control(window, field), app->control(window, button));
    }
    return keys;
}

std::optional<LRESULT> dialog_keys_hook(const DialogKeys& keys, HWND window, UINT message,
                                        WPARAM wparam, LPARAM lparam) {
    // Kept for the whole message: a click here can open a modal box.
    std::shared_ptr<App> app = keys.app.lock();
    if (!app) return std::nullopt;
    switch (message) {
        case WM_COMMAND: {
            // Control notifications carry the control's handle in lparam and are not taken here.
            if (lparam != 0) return std::nullopt;
            WORD command = LOWORD(wparam);
            if (command == IDCANCEL) {
                // Escape is consumed even when the window has no cancel button.
                if (keys.cancel_button) SendMessageW(*keys.cancel_button, BM_CLICK, 0, 0);
                return 0;
            }
            if (command == IDOK) {
                HWND focus = GetFocus();
                // A focused Enter button is pressed directly. Otherwise a focused field that is
                // paired with a button presses that button; the first pair whose field matches
                // wins.
                if (focus != nullptr && any_control_has_handle(keys.enter_buttons, focus)) {
                    SendMessageW(focus, BM_CLICK, 0, 0);
                    return 0;
                }
                for (const auto& [field, button] : keys.enter_pairs) {
                    if (field == focus) {
                        SendMessageW(button, BM_CLICK, 0, 0);
                        break;
                    }
                }
                // Enter is swallowed even when nothing was pressed, so the default processing
                // never acts on it.
                return 0;
            }
            return std::nullopt;
        }
        case WM_SETFOCUS: {
            HWND remembered = keys.last_focus(*app);
            // Without a live remembered control, the default focus handling runs.
            if (remembered == nullptr || !IsWindow(remembered)) return std::nullopt;
            if (gui::return_deferred(window)) {
                // Read when the focus is settled: the flow may change the cell.
                gui::defer_restore(window, [weak = keys.app, cell = keys.last_focus]() -> HWND {
                    std::shared_ptr<App> alive = weak.lock();
                    return alive ? cell(*alive) : nullptr;
                });
                return 0;
            }
            gui::restore_focus(remembered);
            return 0;
        }
        case WM_ACTIVATE:
            // Only deactivation records the focus. The message still goes on to default handling.
            if (LOWORD(wparam) == WA_INACTIVE) remember_focus(window, keys.last_focus(*app));
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

void remember_focus(HWND window, HWND& cell) {
    HWND focus = GetFocus();
    // The cell is left as it is when gui::unheard reports it, and focus outside the window is
    // never stored.
    if (focus != nullptr && IsChild(window, focus) && !gui::unheard(cell)) cell = focus;
}

std::optional<LRESULT> read_only_box_dialog_code(HWND, UINT message, WPARAM, LPARAM) {
    if (message != WM_GETDLGCODE) return std::nullopt;
    return ui::read_only_box_code;
}

std::optional<LRESULT> multiline_box_dialog_code(HWND, UINT message, WPARAM, LPARAM lparam) {
    if (message != WM_GETDLGCODE) return std::nullopt;
    const auto* key = reinterpret_cast<const MSG*>(lparam);
    // With no MSG to look at, the box asks for every key.
    if (key == nullptr) return ui::want_all_keys_code;
    return ui::multiline_box_code(key->message, static_cast<unsigned>(key->wParam));
}

std::optional<LRESULT> paint_group_box_background(HWND control, UINT message, WPARAM wparam,
                                                  LPARAM) {
    if (message != WM_ERASEBKGND) return std::nullopt;
    RECT area{};
    GetClientRect(control, &area);
    // For WM_ERASEBKGND, wparam is the device context; returning 1 tells Windows the background is
    // already erased.
    FillRect(reinterpret_cast<HDC>(wparam), &area, GetSysColorBrush(COLOR_BTNFACE));
    return 1;
}

std::optional<LRESULT> shortcut_keys_hook(const std::weak_ptr<App>& weak, HWND, UINT message,
                                          WPARAM wparam, LPARAM lparam) {
    if (message != WM_KEYDOWN) return std::nullopt;
    std::shared_ptr<App> app = weak.lock();
    if (!app) return std::nullopt;
    // Bit 30 of a WM_KEYDOWN lparam is set when the key was already down, which marks an
    // auto-repeat. ui::shortcut_button receives that flag.
    bool repeat = (static_cast<unsigned long long>(lparam) & (1ULL << 30)) != 0;
    auto button = ui::shortcut_button(static_cast<unsigned>(wparam), key_down(VK_CONTROL),
                                      key_down(VK_SHIFT), key_down(VK_MENU), repeat);
    if (!button) return std::nullopt;
    // The shortcut is handled like a click on the named main-window button.
    on_button_pressed(*app, app->control(WindowId::main, *button));
    return 0;
}

void bind_hooks(const std::shared_ptr<App>& app) {
    std::weak_ptr<App> weak = app;
    auto& hooks = app->hooks;
    const auto& order = ui::window_hook_order();
    // Up to the Settings children's hook, then the multi-line boxes, then the rest.
    size_t next = 0;
    // `next` is shared between calls, so each call resumes where the last one stopped and binds up
    // to, but not including, the first binding its `stop` accepts. Names matching none of the
    // branches are passed over without binding. For example, with order [main, settings, import,
    // update], the first call binds main, the second binds settings and the third binds import and
    // update.
    auto bind_window_hooks_until = [&](auto stop) {
        for (; next < order.size() && !stop(order[next]); ++next) {
            const ui::HookBinding& binding = order[next];
            if (binding.hook == "dialog_keys_hook") {
                bind_dialog_keys(app, binding.window);
            } else if (binding.hook == "sensor_question_escape_hook") {
                hooks.bind(app->window(binding.window), binding.id,
                           [weak](HWND, UINT message, WPARAM wparam,
                                  LPARAM lparam) -> std::optional<LRESULT> {
                               // IDCANCEL is consumed even when the App is gone or the slot is
                               // empty.
                               if (!is_cancel_command(message, wparam, lparam)) return std::nullopt;
                               std::shared_ptr<App> alive = weak.lock();
                               if (alive && alive->slots.close_sensor_question) {
                                   alive->slots.close_sensor_question(*alive, false);
                               }
                               return 0;
                           });
            } else if (binding.hook == "update_window_escape_hook") {
                hooks.bind(app->window(binding.window), binding.id,
                           [weak](HWND, UINT message, WPARAM wparam,
                                  LPARAM lparam) -> std::optional<LRESULT> {
                               if (!is_cancel_command(message, wparam, lparam)) return std::nullopt;
                               std::shared_ptr<App> alive = weak.lock();
                               if (alive && alive->slots.update_window_button) {
                                   alive->slots.update_window_button(
                                       *alive, update_flow::escape_choice(
                                                   static_cast<update_flow::UpdateWindowMode>(
                                                       alive->update_window_mode)));
                               }
                               return 0;
                           });
            } else if (binding.hook == "update_result_hook") {
                hooks.bind(app->window(binding.window), binding.id,
                           [weak](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
                               // Turns the WM_APP + 1 message into a call of the update_check_done
                               // slot.
                               if (message != WM_APP + 1) return std::nullopt;
                               std::shared_ptr<App> alive = weak.lock();
                               if (alive && alive->slots.update_check_done) {
                                   alive->slots.update_check_done(*alive);
                               }
                               return 0;
                           });
            }
        }
    };
    bind_window_hooks_until(
        [](const ui::HookBinding& b) { return b.window == WindowId::settings; });
    std::vector<HWND> settings_children;
    // Because EnumChildWindows reaches descendants too, controls on the Settings tab pages get the
    // keys hook as well as direct children.
    EnumChildWindows(app->window(WindowId::settings), collect_child_window,
                     reinterpret_cast<LPARAM>(&settings_children));
    for (HWND child : settings_children) {
        hooks.bind(child, ui::settings_keys_id,
                   [weak](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
                       return settings_keys_hook(weak, hwnd, message, wparam, lparam);
                   });
    }
    for (const ui::BoxHook& box : ui::multiline_box_hooks()) {
        hooks.bind(app->control(box.window, box.box), box.id, multiline_box_dialog_code);
    }
    bind_window_hooks_until([](const ui::HookBinding& b) { return b.window == WindowId::import; });
    // (The main window's tray and activation hook comes with the tray.)
    bind_window_hooks_until([](const ui::HookBinding&) { return false; });
    // The Settings tab pages get the same background painting as group boxes.
    std::vector<HWND> backgrounds(app->settings_tabs.pages.begin(), app->settings_tabs.pages.end());
    for (const ui::Window& shape : ui::manifest()) {
        const WindowUi& built = app->windows[static_cast<size_t>(shape.id)];
        for (size_t i = 0; i < shape.controls.size(); ++i) {
            // Manifest controls and built controls are matched by index, so controls must be built
            // in manifest order.
            if (shape.controls[i].kind == ui::ControlKind::group_box) {
                backgrounds.push_back(built.controls[i]);
            }
        }
    }
    for (HWND control : backgrounds) {
        hooks.bind(control, ui::group_box_paint_id, paint_group_box_background);
    }
    for (const ui::BoxHook& box : ui::read_only_box_hooks()) {
        // An empty box name means the window's first built control.
        HWND control = box.box.empty() ? app->windows[static_cast<size_t>(box.window)].controls[0]
                                       : app->control(box.window, box.box);
        hooks.bind(control, box.id, read_only_box_dialog_code);
    }
    // WM_KEYDOWN goes to whichever control has the focus, so the main window and each of these
    // buttons get the same shortcut hook.
    std::vector<HWND> shortcut_targets = {app->window(WindowId::main)};
    for (std::string_view name : {"&Latest reading", "Toda&y's readings", "&Import data",
                                  "Add log &entry", "Add fin&ger-stick reading", "Re&sults"}) {
        shortcut_targets.push_back(app->control(WindowId::main, name));
    }
    for (HWND control : shortcut_targets) {
        hooks.bind(control, ui::shortcut_keys_id,
                   [weak](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
                       return shortcut_keys_hook(weak, hwnd, message, wparam, lparam);
                   });
    }
}

}  // namespace tavelin

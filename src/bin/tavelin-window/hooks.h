// Keyboard and dialog hooks: every window behaves like a dialog box (Enter,
// Escape, the remembered focus), read-only and multi-line boxes let Tab,
// Enter and Escape reach the dialog manager as they should, and the main
// window answers its Ctrl shortcuts.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app.h"

namespace tavelin {

struct DialogKeys {
    std::optional<HWND> cancel_button;
    std::vector<HWND> enter_buttons;
    std::vector<std::pair<HWND, HWND>> enter_pairs;  // field, button
    std::weak_ptr<App> app;
    LastFocus last_focus = nullptr;
};

DialogKeys dialog_keys_for(const std::shared_ptr<App>& app, WindowId window);

std::optional<LRESULT> dialog_keys_hook(const DialogKeys& keys, HWND window, UINT message,
                                        WPARAM wparam, LPARAM lparam);
std::optional<LRESULT> read_only_box_dialog_code(HWND box, UINT message, WPARAM wparam,
                                                 LPARAM lparam);
std::optional<LRESULT> multiline_box_dialog_code(HWND box, UINT message, WPARAM wparam,
                                                 LPARAM lparam);
std::optional<LRESULT> paint_group_box_background(HWND control, UINT message, WPARAM wparam,
                                                  LPARAM lparam);
std::optional<LRESULT> shortcut_keys_hook(const std::weak_ptr<App>& weak, HWND control,
                                          UINT message, WPARAM wparam, LPARAM lparam);

// Keeps the control that has the focus, when it is in the window, in the
// window's cell, as the window does when it is left; an answer not heard yet
// stays the control to come back to.
void remember_focus(HWND window, HWND& cell);

// Binds every hook in start-up's order; the bindings that succeed are kept
// in the record for unbinding at exit.
void bind_hooks(const std::shared_ptr<App>& app);

}  // namespace tavelin

// Event routing: one handler for every window sends button clicks, list
// selections, menu items and close requests to the handlers in the record's
// slots; menu items and shortcuts press a main-window button.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <vector>

#include "app.h"

namespace tavelin {

// The handler bound to each window (and, through its pages, their children).
std::optional<LRESULT> dispatch_event(const std::weak_ptr<App>& weak, WindowId window, UINT message,
                                      WPARAM wparam, LPARAM lparam);

// Logs "Pressed: {}" with the caption without "&" and runs the button's slot;
// a control that is no push button's is a radio button or check box.
void on_button_pressed(App& app, HWND control);
void on_menu_item_selected(App& app, UINT item);
void on_option_clicked(App& app, HWND control);

bool any_control_has_handle(const std::vector<HWND>& controls, HWND handle);

// The Help commands without a window of their own.
void open_resources_page(App& app);
void show_about(App& app);

// After a box or window closes: the button when visible, else the remembered
// control, else "&Latest reading"; it becomes the main window's remembered
// control.
void focus_main_after(App& app, HWND button);
// The control `focus_main_after` gives the focus to.
HWND main_focus_after(App& app, HWND button);

// The routes this layer owns; the rest call the record's slots.
void add_built_in_routes(App& app);

}  // namespace tavelin

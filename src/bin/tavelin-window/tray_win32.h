// The notification-area icon, hiding to it and coming back, and the main
// window's own messages (tray callback, folder timer, new-file notice).
#pragma once

#include <windows.h>

#include <memory>

#include "app.h"
#include "bin/tavelin-window/logic/lifecycle.h"

namespace tavelin::tray {

// Adds the icon (tooltip by the pending notice); sets the shown flag. False
// when the shell refused it.
bool add_icon(App& app);

void hide_to_tray(App& app);
void restore_from_tray(App& app);

// The notice's "&OK", its close box and Escape.
void close_tray_note(App& app);
// Shows the system-tray notice in front with its text focused, the box
// unticked.
void show_tray_note(App& app);

void on_folder_timer(App& app);
void ask_import_new_file(App& app);
// Kills the folder timer and sets it again by the settings on disk.
void restart_folder_timer(App& app);

// A WM_APP+2 notification: the menu is shown and tracked here.
TrayChoice on_icon_message(HWND main_window, WPARAM wparam, LPARAM lparam);

// The shell's "TaskbarCreated" message number.
UINT register_taskbar_created();

// Fills the hide-to-tray slot and the notice's opener and closer.
void install_tray(App& app);

// The main-window hook: tray callback, timer, notice, minimise, the
// taskbar's restart, activation and the end of the Windows session.
void bind_main_window_hook(const std::shared_ptr<App>& app);
// The same with the exit steps handed in (tests watch them).
void bind_main_window_hook(const std::shared_ptr<App>& app, UINT taskbar_created,
                           startup::ExitSteps exit_steps);

}  // namespace tavelin::tray

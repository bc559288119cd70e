// The notification-area icon, hiding to it and coming back, and the main
// window's own messages (tray callback, folder timer, new-file notice).
#pragma once

#include <memory>

#include "app.h"

namespace tavelin::tray {

// Adds the icon (tooltip by the pending notice); sets the shown flag. False
// when the shell refused it.
bool add_icon(App& app);
void remove_icon(App& app);

void hide_to_tray(App& app);
void restore_from_tray(App& app);

// The main-window hook: tray callback, timer, notice, minimise, the
// taskbar's restart, activation and the end of the Windows session.
void bind_main_window_hook(const std::shared_ptr<App>& app);

}  // namespace tavelin::tray

#include "tray_win32.h"

#include "lifecycle_win32.h"
#include "messages_win32.h"

namespace tavelin::tray {

// Filled in by the tray work.
bool add_icon(App& app) {
    shell::TrayIcon icon{messages::handle_of(app.window(WindowId::main)), WM_APP + 2,
                         std::string(tooltip(app.pending_new_file.has_value())), "", ""};
    if (!shell::services().show_tray_icon(icon)) return false;
    app.tray_icon_shown = true;
    return true;
}
void remove_icon(App& app) {
    (void)app;
}
void hide_to_tray(App& app) {
    (void)app;
}
void restore_from_tray(App& app) {
    (void)app;
}
void bind_main_window_hook(const std::shared_ptr<App>& app) {
    bind_session_end(app, exit_steps(app->window(WindowId::main)));
}

}  // namespace tavelin::tray

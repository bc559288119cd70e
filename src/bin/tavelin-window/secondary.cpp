#include "secondary.h"

#include "messages_win32.h"
#include "routing.h"

namespace tavelin {

WindowId owner_of(WindowId id) {
    return ui::window_of(id).owner.value_or(WindowId::main);
}

void open_secondary(App& app, WindowId id, HWND focus) {
    if (id != WindowId::main) EnableWindow(app.window(owner_of(id)), FALSE);
    last_focus_of(id)(app) = focus;
    ShowWindow(app.window(id), SW_SHOW);
    SetForegroundWindow(app.window(id));
    messages::focus_control(focus);
}

void hide_secondary(App& app, WindowId id) {
    // Enabled first, so that Windows does not hand the activation elsewhere.
    EnableWindow(app.window(owner_of(id)), TRUE);
    ShowWindow(app.window(id), SW_HIDE);
}

void finish_closing(App& app, HWND opener, const std::optional<std::string>& report) {
    if (report) {
        show_in_results_box(app, *report);
        return;
    }
    focus_main_after(app, opener);
}

}  // namespace tavelin

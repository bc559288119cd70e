/*
 * Opens and hides secondary windows with their owner disabled in between, and sets each window's
 * remembered control before it is shown or before its owner comes back. close_secondary and
 * close_with_report are the usual ends for windows the main window owns.
 */
#include "secondary.h"

#include "messages_win32.h"
#include "routing.h"

namespace tavelin {

WindowId owner_of(WindowId id) {
    return ui::window_of(id).owner.value_or(WindowId::main);
}

void open_secondary(App& app, WindowId id, HWND focus) {
    // The main window has no owner to disable.
    if (id != WindowId::main) EnableWindow(app.window(owner_of(id)), FALSE);
    last_focus_of(id)(app) = focus;
    ShowWindow(app.window(id), SW_SHOW);
    SetForegroundWindow(app.window(id));
    messages::focus_control(focus);
}

void hide_secondary(App& app, WindowId id, HWND focus) {
    WindowId owner = owner_of(id);
    if (focus != nullptr) last_focus_of(owner)(app) = focus;
    // Enabled first, so that Windows does not hand the activation elsewhere.
    EnableWindow(app.window(owner), TRUE);
    ShowWindow(app.window(id), SW_HIDE);
}

void close_with_report(App& app, WindowId id, std::string_view report) {
    // The report goes in before hiding, so Results is the remembered control when the main window
    // returns.
    put_in_results_box(app, report);
    HWND results = app.control(WindowId::main, "Re&sults");
    hide_secondary(app, id, results);
    messages::focus_control(results);
}

void close_secondary(App& app, WindowId id, HWND opener, const std::optional<std::string>& report) {
    if (report) {
        close_with_report(app, id, *report);
        return;
    }
    hide_secondary(app, id, main_focus_after(app, opener));
    focus_main_after(app, opener);
}

}  // namespace tavelin

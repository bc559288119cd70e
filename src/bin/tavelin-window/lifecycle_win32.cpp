/*
 * Carries out the program's exit work through startup::exit_work or startup::on_session_ending.
 * The steps those functions call come from exit_steps as callbacks: removing the tray icon,
 * logging, reading the agreed version, making safety copies and installing an update.
 * run_exit_work copies the App's flags into an ExitState and writes them back afterwards, so a
 * later run sees what is already done.
 */
#include "lifecycle_win32.h"

#include "data/safety_copies.h"
#include "foundation/problem_log.h"
#include "foundation/settings.h"
#include "online/update.h"

namespace tavelin {

startup::ExitSteps exit_steps(HWND main_window) {
    auto handle = reinterpret_cast<shell::WindowHandle>(main_window);
    // The callbacks are in ExitSteps order. Results of safety copies and of the install are
    // ignored.
    return {[handle] { shell::services().remove_tray_icon(handle); },
            [](std::string_view line) { problem_log::info(line); },
            [] { return settings::load().settings.agreed_version; },
            [] { (void)safety_copies::make_safety_copies(); },
            [](const std::string& archive) { (void)update::install(archive); }};
}

void run_exit_work(App& app, const startup::ExitSteps& steps, bool session_ending) {
    startup::ExitState state{app.tray_icon_shown, std::nullopt, app.exit_session_done};
    if (!session_ending) {
        // Moved out and reset so the kept update is handed over only once; the session-ending path
        // leaves it in the App.
        state.update_for_exit = std::move(app.update_for_exit);
        app.update_for_exit.reset();
        startup::exit_work(state, steps);
    } else {
        startup::on_session_ending(state, steps);
    }
    // Written back so a later run does not repeat the tray removal or the session work.
    app.tray_icon_shown = state.tray_icon_shown;
    app.exit_session_done = state.session_work_done;
}

}  // namespace tavelin

/*
 * Supplies the program's real start-up steps by filling the model's RunSteps with lambdas over one
 * Program. They build the App, bind its hooks and handlers, run the session, tray and message
 * loop, and finally release it. Every lambda captures the Program by reference, so it must outlive
 * the run. After release resets the App, the later steps have no App to use.
 */
#include "program_win32.h"

#include <shellapi.h>

#include <exception>
#include <stdexcept>
#include <variant>

#include "bin/tavelin-window/logic/lifecycle.h"
#include "gui.h"
#include "handlers.h"
#include "hooks.h"
#include "lifecycle_win32.h"
#include "messages_win32.h"
#include "platform/win32/wide_text.h"
#include "session.h"
#include "tray_win32.h"

namespace tavelin {

namespace {

// Ends the program the way a crash does, so the problem log gets its line.
[[noreturn]] void stop_through_crash_path(const std::string& message) noexcept {
    // Throwing out of a noexcept function calls std::terminate, so the program ends through its
    // crash path with this message.
    std::rethrow_exception(std::make_exception_ptr(std::runtime_error(message)));
}

}  // namespace

startup::RunSteps program_steps(Program& program) {
    startup::RunSteps steps = startup::model_steps();
    steps.start_gui = [&program] { return gui::start(program.instance); };
    // Without it the controls keep the system font.
    steps.set_font = [] { (void)gui::set_font_family("Segoe UI"); };
    steps.build_windows = [&program]() -> std::optional<std::string> {
        auto built = build_ui();
        // build_ui gives either an error sentence, which stops start-up, or the App that becomes
        // the Program's strong reference.
        if (auto* error = std::get_if<std::string>(&built)) return *error;
        program.app = std::get<std::shared_ptr<App>>(std::move(built));
        return std::nullopt;
    };
    steps.crash = [](const std::string& message) { stop_through_crash_path(message); };
    steps.bind = [&program] {
        // Hooks are bound before the handlers and the tray hook, all on the same App.
        bind_hooks(program.app);
        install_handlers(*program.app);
        tray::bind_main_window_hook(program.app);
    };
    steps.show_agreement = [&program] { open_agreement_window(*program.app); };
    steps.start_session = [&program] {
        start_session(*program.app, std::nullopt);
        startup_checks(*program.app);
    };
    steps.add_tray_icon = [&program] { return tray::add_icon(*program.app); };
    steps.enter_tray = [&program] {
        program.app->hidden_in_tray = true;
        program.app->deferred_start = true;
    };
    steps.start_folder_timer = [&program](uint32_t minutes) {
        tray::restart_folder_timer(messages::handle_of(program.app->window(WindowId::main)),
                                   minutes);
    };
    steps.run_loop = [] { (void)gui::run_message_loop(); };
    steps.exit_work = [&program] {
        run_exit_work(*program.app, exit_steps(program.app->window(WindowId::main)), false);
    };
    steps.release = [&program] {
        // Hooks are unbound while the App still exists. Resetting the only strong reference then
        // destroys it.
        program.app->hooks.unbind_all();
        program.app.reset();
    };
    return steps;
}

std::vector<std::string> command_line_arguments() {
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr) return arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(platform::win32::to_utf8(words[i]));
    // The array from CommandLineToArgvW is freed with LocalFree after every word has been copied
    // out.
    LocalFree(words);
    return arguments;
}

}  // namespace tavelin

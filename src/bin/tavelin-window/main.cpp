// Tavelin's start and end: the order of the start-up work, the message loop
// and the exit work after it.
#include <windows.h>
#include <shellapi.h>

#include "app.h"
#include "bin/tavelin-window/logic/lifecycle.h"
#include "bin/tavelin-window/logic/manifest.h"
#include "foundation/folders.h"
#include "foundation/problem_log.h"
#include "foundation/settings.h"
#include "foundation/single.h"
#include "foundation/text_format.h"
#include "foundation/version.h"
#include "gui.h"
#include "handlers.h"
#include "hooks.h"
#include "lifecycle_win32.h"
#include "messages_win32.h"
#include "online/update.h"
#include "platform/platform.h"
#include "platform/win32/wide_text.h"
#include "shell_win32.h"
#include "tray_win32.h"

namespace tavelin {
namespace {

std::vector<std::string> command_line_arguments() {
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr) return arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(platform::win32::to_utf8(words[i]));
    LocalFree(words);
    return arguments;
}

shell::WindowHandle handle(HWND window) {
    return reinterpret_cast<shell::WindowHandle>(window);
}

void show_with_focus(App& app, WindowId id, HWND focus) {
    app.windows[static_cast<size_t>(id)].last_focus = focus;
    ShowWindow(app.window(id), SW_SHOW);
    SetFocus(focus);
}

void start_normally(App& app) {
    HWND latest = app.control(WindowId::main, "&Latest reading");
    last_focus_main(app) = latest;
    show_with_focus(app, WindowId::main, latest);
}

int run(HINSTANCE instance) {
    folders::enter_program_folder();
    std::vector<std::string> arguments = command_line_arguments();
    if (!single::claim_instance(startup::instance_wait_seconds(arguments))) {
        (void)shell::services().message_box(0, "Tavelin is already running. Press OK to go to it.",
                                            "Tavelin",
                                            shell::box::ok | shell::box::icon_information);
        single::show_running_copy();
        return 0;
    }
    std::optional<std::string> move_report = folders::move_into_data_folder();
    settings::apply_to_problem_log(settings::load().settings);
    problem_log::drop_old_lines();
    problem_log::install_crash_hook();
    problem_log::info(
        text::format("The program opened. Version: {}.", version::version_and_date()));
    if (move_report) problem_log::info(*move_report);
    update::clean_up_after_update();

    if (!gui::start(instance)) return 0;
    // Ignored: without it the controls keep the system font.
    (void)gui::set_font_family("Segoe UI");

    auto built = build_ui();
    if (auto* error = std::get_if<std::string>(&built)) {
        std::string text = text::format("The window could not be opened: {}", *error);
        (void)shell::services().message_box(0, text, "Tavelin",
                                            shell::box::ok | shell::box::icon_error);
        problem_log::error(text);
        return 1;
    }
    std::shared_ptr<App> app = std::get<std::shared_ptr<App>>(std::move(built));
    bind_hooks(app);
    install_handlers(*app);
    tray::bind_main_window_hook(app);
    HWND main_window = app->window(WindowId::main);

    if (move_report) {
        (void)shell::services().message_box(0, *move_report, "Tavelin",
                                            shell::box::ok | shell::box::icon_information);
    }
    Settings settings = settings::load().settings;
    if (settings.start_with_windows) {
        std::optional<std::filesystem::path> program = platform::program_file_path();
        std::optional<std::string> path;
        if (program) path = platform::path_to_utf8(*program);
        if (std::optional<std::string> error = tray::set_start_with_windows(true, path)) {
            problem_log::error(*error);
        }
    }

    switch (startup::choose_start(settings.agreed_version,
                                  startup::has_argument(arguments, startup::tray_argument))) {
        case startup::RunStart::agreement: {
            HWND box = app->control(WindowId::agreement, "A&greement");
            show_with_focus(*app, WindowId::agreement, box);
            SendMessageW(box, EM_SETSEL, 0, 0);
            break;
        }
        case startup::RunStart::normal:
            start_normally(*app);
            break;
        case startup::RunStart::tray: {
            if (!tray::add_icon(*app)) {
                start_normally(*app);
                break;
            }
            app->hidden_in_tray = true;
            app->deferred_start = true;
            problem_log::info("The program started in the system tray.");
            break;
        }
    }
    tray::restart_folder_timer(handle(main_window), settings.readings_check);

    (void)gui::run_message_loop();

    run_exit_work(*app, exit_steps(main_window), false);
    app->hooks.unbind_all();
    app.reset();
    return 0;
}

}  // namespace
}  // namespace tavelin

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    tavelin::shell::WindowsShell shell;
    tavelin::shell::set_services(&shell);
    int code = tavelin::run(instance);
    tavelin::shell::set_services(nullptr);
    tavelin::gui::stop();
    return code;
}

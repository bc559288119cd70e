/*
 * Runs the program from process start to the end of its exit work through a RunSteps table, with
 * the given shell services installed for the whole run. model_steps fills the model half with the
 * real calls, and run calls the steps in a fixed order: program folder, single-instance claim,
 * data folder move, problem log setup, crash hook, update cleanup, then the window steps. A second
 * copy shows a box, brings the running copy forward and returns 0. A window build failure shows an
 * error box, calls crash and returns 1.
 */
#include "program_run.h"

#include "foundation/folders.h"
#include "foundation/problem_log.h"
#include "foundation/settings.h"
#include "foundation/single.h"
#include "foundation/text_format.h"
#include "foundation/version.h"
#include "lifecycle.h"
#include "online/update.h"
#include "platform/platform.h"

namespace tavelin::startup {

namespace {

// The services the run was given, for its whole length.
class ServicesInForce {
public:
    // The services in force before are kept so that the destructor puts them back on every way out
    // of run, early returns included.
    explicit ServicesInForce(shell::ShellServices& services) : before_(&shell::services()) {
        shell::set_services(&services);
    }
    ~ServicesInForce() { shell::set_services(before_); }
    ServicesInForce(const ServicesInForce&) = delete;
    ServicesInForce& operator=(const ServicesInForce&) = delete;

private:
    shell::ShellServices* before_;
};

// Owner 0 means no window owns the box; the answer is dropped because the box only has OK.
void information_box(std::string_view text) {
    (void)shell::services().message_box(0, text, version::product_name,
                                        shell::box::ok | shell::box::icon_information);
}

}  // namespace

// Only the model half is filled; the window steps must be set before run, since calling an empty
// std::function throws std::bad_function_call.
RunSteps model_steps() {
    RunSteps steps;
    steps.enter_program_folder = [] { folders::enter_program_folder(); };
    steps.claim_instance = [](uint32_t wait) { return single::claim_instance(wait); };
    steps.show_running_copy = [] { single::show_running_copy(); };
    steps.move_into_data_folder = [] { return folders::move_into_data_folder(); };
    steps.install_crash_hook = [] { problem_log::install_crash_hook(); };
    steps.clean_up_after_update = [] { update::clean_up_after_update(); };
    // None when the program's own path can't be found; the value goes to set_start_with_windows.
    steps.program_path = []() -> std::optional<std::string> {
        std::optional<std::filesystem::path> program = platform::program_file_path();
        if (!program) return std::nullopt;
        return platform::path_to_utf8(*program);
    };
    return steps;
}

int run(const std::vector<std::string>& arguments, shell::ShellServices& services,
        const RunSteps& steps) {
    ServicesInForce in_force(services);
    steps.enter_program_folder();
    // The claim may wait the number of seconds taken from the arguments before it gives up.
    if (!steps.claim_instance(instance_wait_seconds(arguments))) {
        // Not logged: this copy touches no file.
        information_box(already_running);
        steps.show_running_copy();
        return 0;
    }
    std::optional<std::string> move_report = steps.move_into_data_folder();
    // The problem log gets its level and drops old lines before the first line of this run is
    // written, and the move report is logged only after that.
    settings::apply_to_problem_log(settings::load().settings);
    problem_log::drop_old_lines();
    steps.install_crash_hook();
    problem_log::info(
        text::format("The program opened. Version: {}.", version::version_and_date()));
    if (move_report) problem_log::info(*move_report);
    steps.clean_up_after_update();

    // A failed GUI start ends with 0 and skips the exit work and release.
    if (!steps.start_gui()) return 0;
    steps.set_font();
    if (std::optional<std::string> error = steps.build_windows()) {
        std::string text = text::format("The window could not be opened: {}", *error);
        (void)shell::services().message_box(0, text, version::product_name,
                                            shell::box::ok | shell::box::icon_error);
        steps.crash(text);
        // Only reached when crash returns, since in the program crash ends the process.
        return 1;
    }
    steps.bind();
    // The move report is shown in a box only once the windows are bound, so that it appears after
    // the windows exist.
    if (move_report) information_box(*move_report);

    Settings settings = settings::load().settings;
    if (settings.start_with_windows) {
        if (std::optional<std::string> error =
                tray::set_start_with_windows(true, steps.program_path())) {
            problem_log::error(*error);
        }
    }
    switch (choose_start(settings.agreed_version, has_argument(arguments, tray_argument))) {
        case RunStart::agreement:
            steps.show_agreement();
            break;
        case RunStart::normal:
            steps.start_session();
            break;
        case RunStart::tray:
            // When the tray icon can't be added, the normal session starts instead, so the program
            // is not left hidden without an icon.
            if (!steps.add_tray_icon()) {
                steps.start_session();
                break;
            }
            steps.enter_tray();
            problem_log::info("The program started in the system tray.");
            break;
    }
    steps.start_folder_timer(settings.readings_check);
    steps.run_loop();
    // The exit work runs before release, while the windows still exist.
    steps.exit_work();
    steps.release();
    return 0;
}

}  // namespace tavelin::startup

// The program from process start to the end of the exit work, in its order.
// The model steps default to the real services; the window steps are the
// program's own, and tests hand in their own of both.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell_services.h"

namespace tavelin::startup {

inline constexpr std::string_view already_running =
    "Tavelin is already running. Press OK to go to it.";

struct RunSteps {
    // Model services.
    std::function<void()> enter_program_folder;
    std::function<bool(uint32_t wait_seconds)> claim_instance;
    std::function<void()> show_running_copy;
    std::function<std::optional<std::string>()> move_into_data_folder;  // the report
    std::function<void()> install_crash_hook;
    std::function<void()> clean_up_after_update;
    std::function<std::optional<std::string>()> program_path;  // for the Run value

    // The windows.
    std::function<bool()> start_gui;
    std::function<void()> set_font;                             // a failure is ignored
    std::function<std::optional<std::string>()> build_windows;  // the builder's error
    std::function<void(const std::string&)> crash;              // ends the process in the program
    std::function<void()> bind;  // hooks, handlers, the main-window hook
    std::function<void()> show_agreement;
    std::function<void()> start_session;  // with no extra message, then the checks
    std::function<bool()> add_tray_icon;  // sets the icon-shown flag itself
    std::function<void()> enter_tray;     // the hidden-in-tray and deferred-start flags
    std::function<void(uint32_t minutes)> start_folder_timer;
    std::function<void()> run_loop;
    std::function<void()> exit_work;
    std::function<void()> release;  // unbinds everything and destroys the windows
};

// The model steps as the program runs them; the window steps are empty.
RunSteps model_steps();

// Runs the program with the services in force for its length; the process's
// exit code.
int run(const std::vector<std::string>& arguments, shell::ShellServices& services,
        const RunSteps& steps);

}  // namespace tavelin::startup

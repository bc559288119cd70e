// Other programs the program runs (the system's unpacker) and messages it
// posts to its own windows from a worker thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tavelin::platform {

enum class ProcessEnd {
    exited,         // ended by itself; exit_code holds its code
    not_started,    // could not be started; error says why
    ended_at_limit  // still running at the limit, so it was ended
};

struct ProcessOutcome {
    ProcessEnd end = ProcessEnd::not_started;
    uint32_t exit_code = 0;
    std::optional<OsError> error;
};

// Runs `program` (a full path, never searched for) with the arguments and
// waits at most `limit` for it to end; past the limit it is ended. No
// console window is shown. Windows quotes the arguments by
// windows_command_line; a process ended by a signal counts as exit code 1.
[[nodiscard]] ProcessOutcome run_process(const std::filesystem::path& program,
                                         const std::vector<std::string>& arguments,
                                         std::chrono::milliseconds limit);

// One argument quoted the way Windows programs split their command line:
// plain when it has no space, tab or quote (and is not empty), else in
// quotes, with backslashes doubled before a quote and at the end.
[[nodiscard]] std::string quote_windows_argument(std::string_view argument);

// The program's quoted path and every argument, joined by spaces.
[[nodiscard]] std::string windows_command_line(std::string_view program,
                                               const std::vector<std::string>& arguments);

// Posts `message` (both parameters 0) to a window, from any thread; false
// when it could not be posted (always false where there are no windows).
[[nodiscard]] bool post_to_window(uintptr_t window, uint32_t message);

}  // namespace tavelin::platform

// Child processes without a console window, and posting to a window.
#include <windows.h>

#include "platform/process.h"
#include "platform/win32/wide_text.h"

namespace tavelin::platform {

ProcessOutcome run_process(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments,
                           std::chrono::milliseconds limit) {
    ProcessOutcome outcome;
    std::wstring application = program.wstring();
    // The full path goes as the application name too, so nothing is searched for.
    std::wstring command_line =
        win32::to_wide(windows_command_line(path_to_utf8(program), arguments));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into its command-line buffer, so a mutable wstring is passed. FALSE
    // means no handles are inherited, and CREATE_NO_WINDOW keeps a console from appearing.
    if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
        outcome.error = make_os_error(GetLastError());
        return outcome;
    }
    // The thread handle is never used, so it is closed at once. Only the process handle is kept
    // for the wait.
    CloseHandle(process.hThread);
    // A negative limit becomes 0. Limits at or above INFINITE are capped at INFINITE - 1, so the
    // wait can never become endless; 15 seconds waits 15000 ms.
    auto milliseconds = limit.count() < 0 ? 0 : limit.count();
    DWORD wait = milliseconds >= static_cast<long long>(INFINITE)
                     ? INFINITE - 1
                     : static_cast<DWORD>(milliseconds);
    DWORD waited = WaitForSingleObject(process.hProcess, wait);
    // A time-out or a failed wait both end the child with code 1. The wait then allows it up to 5
    // s to finish.
    if (waited != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 5000);
        CloseHandle(process.hProcess);
        outcome.end = ProcessEnd::ended_at_limit;
        return outcome;
    }
    DWORD code = 1;
    // If the exit code cannot be read, it counts as 1.
    if (!GetExitCodeProcess(process.hProcess, &code)) code = 1;
    CloseHandle(process.hProcess);
    outcome.end = ProcessEnd::exited;
    outcome.exit_code = code;
    return outcome;
}

bool post_to_window(uintptr_t handle, uint32_t message) {
    HWND window = reinterpret_cast<HWND>(handle);
    // A null handle is refused without calling PostMessageW.
    return window != nullptr && PostMessageW(window, message, 0, 0) != 0;
}

}  // namespace tavelin::platform

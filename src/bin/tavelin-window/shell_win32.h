// The real shell services over the Windows API.
#pragma once

#include "bin/tavelin-window/logic/shell_services.h"

namespace tavelin::shell {

// Implements ShellServices over the Windows API, so the window logic reaches dialogs, processes,
// the registry, the tray and timers only through this interface.
class WindowsShell final : public ShellServices {
public:
    // Returns the ID of the button that was pressed.
    int message_box(WindowHandle owner, std::string_view text, std::string_view caption,
                    unsigned flags) override;
    // Each chooser returns the chosen path, or nullopt when the user cancels or no usable path
    // results.
    std::optional<std::string> choose_file(WindowHandle owner, std::string_view title,
                                           const std::vector<FileFilter>& filters) override;
    std::optional<std::string> choose_folder(WindowHandle owner, std::string_view title) override;
    std::optional<std::string> choose_save_file(WindowHandle owner, std::string_view title,
                                                std::string_view suggested_name,
                                                const std::vector<FileFilter>& filters) override;
    bool open(WindowHandle owner, std::string_view target, std::string_view parameters) override;
    // An empty folder means the new process starts in this process's working folder; the result is
    // an error text, or nullopt on success.
    std::optional<std::string> start_process(std::string_view program, std::string_view arguments,
                                             std::string_view folder = {}) override;
    std::optional<std::string> set_run_value(std::string_view command) override;
    std::optional<std::string> remove_run_value() override;
    // False when the icon could not be added or switched to version 4 notifications.
    bool show_tray_icon(const TrayIcon& icon) override;
    bool change_tray_icon(const TrayIcon& icon) override;
    void remove_tray_icon(WindowHandle window) override;
    bool set_timer(WindowHandle window, std::uintptr_t id, unsigned milliseconds) override;
    void kill_timer(WindowHandle window, std::uintptr_t id) override;
    void quit(int code) override;
};

}  // namespace tavelin::shell

// The system's own boxes and file dialogs under a test's fake shell, so that
// a flow's boxes can be heard and answered as a user meets them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell_win32.h"
#include "test_support/fake_shell.h"

namespace tavelin::test {

// The system's own boxes and file dialogs, as a user meets them; everything
// else the test's fake (no browser, no Notepad, no Run value). With
// `real_tray` the tray icon is the system's own too: under Wine it shows in a
// tray window of another process, which takes part in activation as the
// desktop's tray does.
class RealBoxes final : public shell::ShellServices {
public:
    explicit RealBoxes(FakeShell& rest, bool real_tray = false)
        : rest_(rest), real_tray_(real_tray) {}

    int message_box(shell::WindowHandle owner, std::string_view text, std::string_view caption,
                    unsigned flags) override {
        return real_.message_box(owner, text, caption, flags);
    }
    std::optional<std::string> choose_file(shell::WindowHandle owner, std::string_view title,
                                           const std::vector<shell::FileFilter>& filters) override {
        return real_.choose_file(owner, title, filters);
    }
    std::optional<std::string> choose_folder(shell::WindowHandle owner,
                                             std::string_view title) override {
        return real_.choose_folder(owner, title);
    }
    std::optional<std::string> choose_save_file(
        shell::WindowHandle owner, std::string_view title, std::string_view suggested_name,
        const std::vector<shell::FileFilter>& filters) override {
        return real_.choose_save_file(owner, title, suggested_name, filters);
    }
    bool open(shell::WindowHandle owner, std::string_view target,
              std::string_view parameters) override {
        return rest_.open(owner, target, parameters);
    }
    std::optional<std::string> start_process(std::string_view program, std::string_view arguments,
                                             std::string_view folder) override {
        return rest_.start_process(program, arguments, folder);
    }
    std::optional<std::string> set_run_value(std::string_view command) override {
        return rest_.set_run_value(command);
    }
    std::optional<std::string> remove_run_value() override { return rest_.remove_run_value(); }
    bool show_tray_icon(const shell::TrayIcon& icon) override {
        bool shown = rest_.show_tray_icon(icon);
        return real_tray_ ? real_.show_tray_icon(icon) : shown;
    }
    bool change_tray_icon(const shell::TrayIcon& icon) override {
        bool changed = rest_.change_tray_icon(icon);
        return real_tray_ ? real_.change_tray_icon(icon) : changed;
    }
    void remove_tray_icon(shell::WindowHandle window) override {
        rest_.remove_tray_icon(window);
        if (real_tray_) real_.remove_tray_icon(window);
    }
    bool set_timer(shell::WindowHandle window, std::uintptr_t id, unsigned milliseconds) override {
        return rest_.set_timer(window, id, milliseconds);
    }
    void kill_timer(shell::WindowHandle window, std::uintptr_t id) override {
        rest_.kill_timer(window, id);
    }
    void quit(int code) override { rest_.quit(code); }

private:
    shell::WindowsShell real_;
    FakeShell& rest_;
    bool real_tray_;
};

}  // namespace tavelin::test

/*
 * Hands out the shell services in force: set_services records a pointer the caller keeps alive,
 * and services() returns it. When none is installed, services() returns a built-in object that
 * refuses every effect. That object answers each box as not shown and each dialog as cancelled,
 * and fails each open, tray or timer call. Process and Run-value calls get one fixed error text;
 * removals, timer kills and quit do nothing.
 */
#include "bin/tavelin-window/logic/shell_services.h"

namespace tavelin::shell {

namespace {

class Refusing final : public ShellServices {
public:
    int message_box(WindowHandle, std::string_view, std::string_view, unsigned) override {
        return answer::failed;
    }
    std::optional<std::string> choose_file(WindowHandle, std::string_view,
                                           const std::vector<FileFilter>&) override {
        return std::nullopt;
    }
    std::optional<std::string> choose_folder(WindowHandle, std::string_view) override {
        return std::nullopt;
    }
    std::optional<std::string> choose_save_file(WindowHandle, std::string_view, std::string_view,
                                                const std::vector<FileFilter>&) override {
        return std::nullopt;
    }
    bool open(WindowHandle, std::string_view, std::string_view) override { return false; }
    std::optional<std::string> start_process(std::string_view, std::string_view,
                                             std::string_view = {}) override {
        return std::string(refused);
    }
    std::optional<std::string> set_run_value(std::string_view) override {
        return std::string(refused);
    }
    std::optional<std::string> remove_run_value() override { return std::string(refused); }
    bool show_tray_icon(const TrayIcon&) override { return false; }
    bool change_tray_icon(const TrayIcon&) override { return false; }
    void remove_tray_icon(WindowHandle) override {}
    bool set_timer(WindowHandle, std::uintptr_t, unsigned) override { return false; }
    void kill_timer(WindowHandle, std::uintptr_t) override {}
    void quit(int) override {}

private:
    static constexpr std::string_view refused = "The system's services are not available.";
};

Refusing refusing;
// Only the user-interface thread uses the services.
ShellServices* installed = nullptr;

}  // namespace

ShellServices& services() {
    // A null pointer means nothing is installed, so callers always get an object and never test
    // for one.
    return installed != nullptr ? *installed : refusing;
}

void set_services(ShellServices* services) {
    installed = services;
}

}  // namespace tavelin::shell

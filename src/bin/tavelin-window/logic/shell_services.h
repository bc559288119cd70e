// Every effect of the shell that would block a test or leave the process:
// boxes, dialogs, opening documents, starting programs, the Run value, the
// tray icon, timers and quitting. Windows are opaque handles here, so the
// logic that uses them, and a recording fake, build without Windows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavelin::shell {

// A window handle (HWND) as a number; 0 is no window.
using WindowHandle = std::uintptr_t;

// The message-box flags and answers the program uses, with Windows' values.
namespace box {
inline constexpr unsigned ok = 0x0;
inline constexpr unsigned yes_no_cancel = 0x3;
inline constexpr unsigned yes_no = 0x4;
inline constexpr unsigned icon_error = 0x10;
inline constexpr unsigned icon_question = 0x20;
inline constexpr unsigned icon_information = 0x40;
inline constexpr unsigned default_button2 = 0x100;
inline constexpr unsigned default_button3 = 0x200;
}  // namespace box

namespace answer {
inline constexpr int failed = 0;  // the box could not be shown
inline constexpr int ok = 1;
inline constexpr int cancel = 2;
inline constexpr int yes = 6;
inline constexpr int no = 7;
}  // namespace answer

struct FileFilter {
    std::string name;      // "Text and spreadsheet files(*.txt;*.csv)"
    std::string patterns;  // "*.txt;*.csv"
};

struct TrayIcon {
    WindowHandle window = 0;  // receives the icon's callback message
    unsigned callback = 0;    // the message the icon sends
    std::string tooltip;
    std::string balloon_title;  // empty: no balloon
    std::string balloon_text;
};

class ShellServices {
public:
    virtual ~ShellServices() = default;

    // A modal message box; the button pressed (answer::...), or answer::failed.
    virtual int message_box(WindowHandle owner, std::string_view text, std::string_view caption,
                            unsigned flags) = 0;

    // The chosen path, or none when the user cancelled.
    virtual std::optional<std::string> choose_file(WindowHandle owner, std::string_view title,
                                                   const std::vector<FileFilter>& filters) = 0;
    virtual std::optional<std::string> choose_folder(WindowHandle owner,
                                                     std::string_view title) = 0;
    virtual std::optional<std::string> choose_save_file(WindowHandle owner, std::string_view title,
                                                        std::string_view suggested_name,
                                                        const std::vector<FileFilter>& filters) = 0;

    // Opens a web address or a document with its program, or starts a program
    // with its parameters (the shell's "open"); false on failure.
    virtual bool open(WindowHandle owner, std::string_view target, std::string_view parameters) = 0;
    bool open(WindowHandle owner, std::string_view target) { return open(owner, target, {}); }
    // Starts a program, in `folder` when one is given; none, or the
    // system's error text.
    virtual std::optional<std::string> start_process(std::string_view program,
                                                     std::string_view arguments,
                                                     std::string_view folder = {}) = 0;

    // The start-with-Windows value; none, or the system's error: the number
    // when writing, the text when removing.
    virtual std::optional<std::string> set_run_value(std::string_view command) = 0;
    virtual std::optional<std::string> remove_run_value() = 0;

    // The notification-area icon; false when the shell refused it.
    virtual bool show_tray_icon(const TrayIcon& icon) = 0;
    virtual bool change_tray_icon(const TrayIcon& icon) = 0;
    virtual void remove_tray_icon(WindowHandle window) = 0;

    virtual bool set_timer(WindowHandle window, std::uintptr_t id, unsigned milliseconds) = 0;
    virtual void kill_timer(WindowHandle window, std::uintptr_t id) = 0;

    // Ends the message loop with the code.
    virtual void quit(int code) = 0;
};

// The services in force: the real ones once the program installed them, a
// test's fake, or by default services that refuse everything (a box counts
// as not shown).
ShellServices& services();
// Installs the services (none restores the default); the caller keeps them alive.
void set_services(ShellServices* services);

}  // namespace tavelin::shell

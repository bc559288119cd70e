// The program's start and end as plain steps: which arguments count, how the
// run begins, the exit work in its order, the start-with-Windows value and
// the readings-folder timer. The model work is handed in, so tests can watch
// the order without touching files.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/new_file.h"
#include "shell_services.h"

namespace tavelin::startup {

inline constexpr uint32_t agreement_version = 5;
inline constexpr std::string_view tray_argument = "--tray";
inline constexpr std::string_view restarted_argument = "--restarted";

// True when any argument, the program path included, is exactly `wanted`.
bool has_argument(const std::vector<std::string>& arguments, std::string_view wanted);

// Seconds the single-instance guard waits: the updater's restart needs longer.
uint32_t instance_wait_seconds(const std::vector<std::string>& arguments);

enum class RunStart { agreement, normal, tray };

// How the run begins; the agreement comes first even with "--tray".
RunStart choose_start(uint32_t agreed_version, bool tray_requested);

// What the exit work needs; each step is replaceable.
struct ExitSteps {
    std::function<void()> remove_tray_icon;
    std::function<void(std::string_view)> log_info;
    std::function<uint32_t()> agreed_version;  // read afresh from the settings
    std::function<void()> make_safety_copies;
    std::function<void(const std::string&)> install_update;  // the archive's bytes
};

struct ExitState {
    bool tray_icon_shown = false;
    std::optional<std::string> update_for_exit;
    bool session_work_done = false;  // steps 1 to 3 already ran at session end
};

// Icon, log line and safety copies, once per run (the loop's end and the
// end of the Windows session both call it).
void finish_session(ExitState& state, const ExitSteps& steps);

// The whole exit work after the loop: the session part unless it ran, then
// the kept update's install.
void exit_work(ExitState& state, const ExitSteps& steps);

// Windows is ending the session: the process may end before the loop does,
// so the session part runs now. A kept update is left alone: a program-file
// swap cut short could leave no program at all.
void on_session_ending(ExitState& state, const ExitSteps& steps);

// The Results box's start-up text: settings messages, then the extra
// message, then the safety-copy report, one per line. None when all are
// empty, and only then is `on_open` acted on.
std::optional<std::string> session_messages(const std::vector<std::string>& settings_messages,
                                            const std::optional<std::string>& extra,
                                            const std::optional<std::string>& safety_report);

// The question about food-log entries added outside the program; the time
// text is the newest entry's date and time, empty when not known.
std::string new_entries_question(uint64_t count, std::string_view newest_time);

// The Results box's extra message when the agreement could not be stored.
std::string agreement_not_saved(std::string_view error);
std::string tick_the_box_message();

// The what's-new window's label and text after an update.
std::string whats_new_label(std::string_view running_version, std::string_view old_name);
// The changes, with the stable-releases note when a beta became a release.
std::string whats_new_text(std::string changes, std::string_view old_name, bool running_is_beta);

}  // namespace tavelin::startup

namespace tavelin::tray {

inline constexpr std::uintptr_t folder_timer_id = 31233;
inline constexpr std::string_view tip_plain = "Tavelin";
inline constexpr std::string_view tip_new_file = "Tavelin: found a new readings file";
inline constexpr std::string_view balloon_title = "Tavelin found a new readings file";

std::string_view tooltip(bool notice_pending);

// Cuts UTF-8 text to at most `units` UTF-16 code units, never inside a
// character (so never between the halves of a surrogate pair).
std::string cut_to_utf16_units(std::string_view text, size_t units);

// The command written into the Run value: the quoted program path and "--tray".
std::optional<std::string> start_command(const std::optional<std::string>& program_path);

// Writes or deletes the Run value through the shell services; an error text.
[[nodiscard]] std::optional<std::string> set_start_with_windows(
    bool on, const std::optional<std::string>& program_path);

// Kills the folder timer and, for minutes above 0, sets it again.
void restart_folder_timer(shell::WindowHandle main_window, uint32_t minutes);

// The facts the new-file question depends on.
struct WindowFacts {
    bool notice_pending = false;
    bool hidden_in_tray = false;
    bool main_visible = false;
    bool main_in_front = false;  // the foreground window
    bool main_enabled = false;
    bool own_window_in_front = false;  // one of this program's windows
};

// No to the new-file question: that file and older ones are not offered
// again. A save error is not shown (the settings writer logs it).
void decline_file(int64_t file_time);

// WM_APP+4: ask now.
bool ask_on_activation(const WindowFacts& facts);

enum class NoticeAction { ask_now, wait_for_activation, show_balloon };
// Where a notice just found goes.
NoticeAction place_notice(const WindowFacts& facts);

// The folder timer's first steps: false when the folder need not be read.
// `last_seen` takes the newest time found.
bool folder_changed(std::optional<int64_t>& last_seen, std::optional<int64_t> newest_time,
                    bool agreement_accepted, bool deferred_start, bool notice_pending);

// ---- The tray's steps over plain state ----

// The main window's private messages (WM_APP+2, +3, +4).
inline constexpr unsigned icon_message = 0x8002;    // the icon's callback
inline constexpr unsigned show_message = 0x8003;    // a second copy asks to be shown
inline constexpr unsigned notice_message = 0x8004;  // posted on activation

inline constexpr std::string_view menu_open = "&Open Tavelin";
inline constexpr std::string_view menu_exit = "E&xit";
inline constexpr unsigned menu_open_item = 1;
inline constexpr unsigned menu_exit_item = 2;

inline constexpr std::string_view icon_refused =
    "Windows wouldn't put the program in the system tray, so it stays open.";

enum class TrayChoice { open, exit, nothing };
enum class IconEvent { open, menu, nothing };

// The icon's notification (version 4, the low word of the second
// parameter): a click, the keyboard's choice or a click on the balloon
// opens; the context-menu request shows the menu.
IconEvent icon_event(unsigned notification);
// The menu's answer: the item chosen, 0 when none was.
TrayChoice menu_choice(unsigned item);

// The App's tray state, by reference, so the steps run on plain variables too.
struct TrayState {
    shell::WindowHandle main = 0;
    bool& hidden_in_tray;
    bool& icon_shown;
    bool& deferred_start;  // started with "--tray", the session not begun yet
    std::optional<NewFileNotice>& pending;
    std::optional<int64_t>& last_seen;  // the newest .csv file's time last looked at
};

// What the steps do to windows; an empty one does nothing.
struct TrayWindows {
    std::function<WindowFacts()> facts;
    std::function<void()> hide_main;
    std::function<void()> show_notice;  // the system-tray notice in front, its text focused
    std::function<void()> hide_notice;
    std::function<void()> start_session;  // the deferred start: session, then the checks
    std::function<void()> show_main;      // shown, restored, in front, its remembered control
    std::function<void()> bring_main_forward;
    std::function<void(const std::string& path)> import_file;  // Import reads the file
};

// The icon with the tooltip for the pending state; sets the shown flag.
bool add_icon(TrayState& state);
// The Windows shell restarted: the icon comes back if it was shown.
void on_taskbar_created(const TrayState& state);

void hide_to_tray(TrayState& state, const TrayWindows& windows);
void restore_from_tray(TrayState& state, const TrayWindows& windows);
// Nothing until the agreement is accepted; the file is read only when the
// newest .csv file's time changed.
void on_folder_timer(TrayState& state, const TrayWindows& windows);
// Takes the pending notice and asks it, unless the settings (read afresh)
// say its file, or a newer one, was declined since it was found.
void ask_import_new_file(TrayState& state, const TrayWindows& windows);

// Exit in the tray menu: logged, then each open window holding unsaved
// input asks its own question; the first No keeps the program running.
// True when the quit message went out.
bool exit_from_tray(const std::vector<std::function<bool()>>& unsaved_questions);

// The start-with-Windows value and the folder timer, by the running program
// and the settings on disk.
std::optional<std::string> start_command();
[[nodiscard]] std::optional<std::string> set_start_with_windows(bool on);
void restart_folder_timer(shell::WindowHandle main_window);

}  // namespace tavelin::tray

/*
 * Holds the program's start-up, exit and system-tray steps as small functions over plain state
 * structs. The start-up part picks how a run starts, does the exit work once through ExitState
 * flags and builds the texts of the first questions. The tray part keeps TrayState: whether the
 * icon is shown, whether the window is hidden in the tray, the newest-file time last seen and a
 * pending new-file notice. The folder timer finds a new readings file and place_notice chooses to
 * ask now, wait for activation or show a balloon; ask_import_new_file then consumes the notice.
 */
#include "lifecycle.h"

#include "bin/tavelin-window/logic/messages.h"
#include "foundation/problem_log.h"
#include "foundation/settings.h"
#include "foundation/text_format.h"
#include "foundation/utf8.h"
#include "platform/platform.h"

namespace tavelin::startup {

bool has_argument(const std::vector<std::string>& arguments, std::string_view wanted) {
    for (const std::string& argument : arguments) {
        if (argument == wanted) return true;
    }
    return false;
}

// With the restart argument present the wait is 15 seconds, otherwise 2.
uint32_t instance_wait_seconds(const std::vector<std::string>& arguments) {
    return has_argument(arguments, restarted_argument) ? 15 : 2;
}

RunStart choose_start(uint32_t agreed_version, bool tray_requested) {
    // An agreed version below the current one always shows the agreement first, whatever the tray
    // request says.
    if (agreed_version < agreement_version) return RunStart::agreement;
    return tray_requested ? RunStart::tray : RunStart::normal;
}

void finish_session(ExitState& state, const ExitSteps& steps) {
    // The flag makes a second call, from exit_work or from the session ending, do nothing.
    if (state.session_work_done) return;
    state.session_work_done = true;
    if (state.tray_icon_shown) {
        state.tray_icon_shown = false;
        steps.remove_tray_icon();
    }
    steps.log_info("The program closed.");
    // Without the agreement nothing of the user's is kept.
    if (steps.agreed_version() >= agreement_version) steps.make_safety_copies();
}

void exit_work(ExitState& state, const ExitSteps& steps) {
    finish_session(state, steps);
    // The archive is moved out and the optional is cleared before installing, so a repeated
    // exit_work does not install it again.
    if (state.update_for_exit) {
        std::string archive = std::move(*state.update_for_exit);
        state.update_for_exit.reset();
        steps.install_update(archive);
    }
}

std::optional<std::string> session_messages(const std::vector<std::string>& settings_messages,
                                            const std::optional<std::string>& extra,
                                            const std::optional<std::string>& safety_report) {
    // Order is the settings messages, then extra, then the safety report. For example two settings
    // messages and a report give three lines joined by line feeds; with none of them the result is
    // empty.
    std::vector<std::string> all = settings_messages;
    if (extra) all.push_back(*extra);
    if (safety_report) all.push_back(*safety_report);
    if (all.empty()) return std::nullopt;
    std::string joined;
    for (const std::string& message : all) {
        if (!joined.empty()) joined += '\n';
        joined += message;
    }
    return joined;
}

std::string new_entries_question(uint64_t count, std::string_view newest_time) {
    // One entry reads "it" and ", from <time>"; more read "them", "each one" and ", the newest
    // from <time>". An empty time adds no clause.
    bool one = count == 1;
    std::string time;
    if (!newest_time.empty())
        time = text::format(one ? ", from {}" : ", the newest from {}", newest_time);
    return text::format(
        "Your food log has {} since you last opened the program{}. Would you like to see {} now, "
        "with your sugar around {}?",
        text::count_text(count, "new entry", "new entries"), time, one ? "it" : "them",
        one ? "it" : "each one");
}

std::string agreement_not_saved(std::string_view error) {
    return text::format(
        "{} You can still use the program now, but the agreement will be shown again next time.",
        error);
}

std::string tick_the_box_message() {
    return "Please tick the box \"I have read this and understand it\" first, then press Start.";
}

std::string whats_new_label(std::string_view running_version, std::string_view old_name) {
    return text::format("You were updated to {}. You had {}. &What's new:", running_version,
                        old_name);
}

std::string whats_new_text(std::string changes, std::string_view old_name, bool running_is_beta) {
    // The note is added only when the old name starts with "beta " and the running version is not
    // a beta.
    if (old_name.size() >= 5 && old_name.starts_with("beta ") && !running_is_beta) {
        changes +=
            "\n\nTavelin now has stable releases. From now on, you will only be offered stable "
            "releases. If you would like to help test betas, choose \"Stable releases and betas\" "
            "under Which updates in Settings.";
    }
    return changes;
}

void on_session_ending(ExitState& state, const ExitSteps& steps) {
    finish_session(state, steps);
}

}  // namespace tavelin::startup

namespace tavelin::tray {

std::string_view tooltip(bool notice_pending) {
    return notice_pending ? tip_new_file : tip_plain;
}

// Counts UTF-16 units while decoding: code points from 0x10000 up take two, others one. Example:
// "ab" followed by an emoji needs 4 units, so a limit of 3 returns "ab". A character is never
// split in half.
std::string cut_to_utf16_units(std::string_view text, size_t units) {
    size_t used = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t start = pos;
        char32_t c = utf8::decode_next(text, pos);
        size_t width = c >= 0x10000 ? 2 : 1;
        if (used + width > units) return std::string(text.substr(0, start));
        used += width;
    }
    return std::string(text);
}

std::optional<std::string> start_command(const std::optional<std::string>& program_path) {
    if (!program_path) return std::nullopt;
    // The program path goes in double quotes, followed by the tray argument; with no path there is
    // no command.
    return text::format("\"{}\" {}", *program_path, startup::tray_argument);
}

std::optional<std::string> set_start_with_windows(bool on,
                                                  const std::optional<std::string>& program_path) {
    // Turning off ignores the removal's result; only turning on can return a message.
    if (!on) {
        // Deleting never fails visibly: a missing value is what we wanted.
        (void)shell::services().remove_run_value();
        return std::nullopt;
    }
    std::optional<std::string> command = start_command(program_path);
    if (!command) return "The program couldn't find its own file, so it can't start with Windows.";
    if (std::optional<std::string> error = shell::services().set_run_value(*command)) {
        return text::format("Windows wouldn't let the program start with it (error {}).", *error);
    }
    return std::nullopt;
}

void restart_folder_timer(shell::WindowHandle main_window, uint32_t minutes) {
    // The old timer is always killed first, so 0 minutes leaves none running; 5 minutes sets
    // 300000 milliseconds.
    shell::services().kill_timer(main_window, folder_timer_id);
    if (minutes == 0) return;
    (void)shell::services().set_timer(main_window, folder_timer_id, minutes * 60'000u);
}

// The change's result is discarded; a later notice for a file no newer than this time is dropped
// in ask_import_new_file.
void decline_file(int64_t file_time) {
    (void)settings::change_one(
        [file_time](Settings& settings) { settings.readings_file_declined = file_time; });
}

namespace {
bool main_window_ready(const WindowFacts& facts) {
    // Ready means not hidden in the tray, and the main window visible, in front and enabled, all
    // four together.
    return !facts.hidden_in_tray && facts.main_visible && facts.main_in_front && facts.main_enabled;
}
}  // namespace

bool ask_on_activation(const WindowFacts& facts) {
    return facts.notice_pending && main_window_ready(facts);
}

// When the main window is not ready but one of the program's own windows is in front, the notice
// waits; otherwise, including when hidden in the tray, it goes to a balloon.
NoticeAction place_notice(const WindowFacts& facts) {
    if (main_window_ready(facts)) return NoticeAction::ask_now;
    if (!facts.hidden_in_tray && facts.own_window_in_front)
        return NoticeAction::wait_for_activation;
    return NoticeAction::show_balloon;
}

bool folder_changed(std::optional<int64_t>& last_seen, std::optional<int64_t> newest_time,
                    bool agreement_accepted, bool deferred_start, bool notice_pending) {
    // Behind the agreement window nothing of the program may show yet.
    if (!agreement_accepted) return false;
    // A deferred start that already holds a notice is left alone until the window is restored.
    if (deferred_start && notice_pending) return false;
    if (!newest_time) return false;
    // last_seen is updated even when nothing changed. Going from no time to a time counts as a
    // change, and so does any other different value.
    std::optional<int64_t> before = last_seen;
    last_seen = newest_time;
    return before != newest_time;
}

IconEvent icon_event(unsigned notification) {
    switch (notification) {
        case 0x400:  // NIN_SELECT
        case 0x401:  // NIN_KEYSELECT
        case 0x405:  // NIN_BALLOONUSERCLICK
            return IconEvent::open;
        case 0x7B:  // WM_CONTEXTMENU
            return IconEvent::menu;
        default:
            return IconEvent::nothing;
    }
}

TrayChoice menu_choice(unsigned item) {
    if (item == menu_open_item) return TrayChoice::open;
    if (item == menu_exit_item) return TrayChoice::exit;
    return TrayChoice::nothing;
}

namespace {

shell::TrayIcon icon_of(const TrayState& state) {
    // The tooltip follows whether a notice is pending; the balloon fields start empty.
    return {state.main, icon_message, std::string(tooltip(state.pending.has_value())), "", ""};
}

void run(const std::function<void()>& step) {
    if (step) step();
}

WindowFacts facts_of(const TrayState& state, const TrayWindows& windows) {
    // Without a facts callback every fact starts at its default. The two tray fields always come
    // from the state.
    WindowFacts facts = windows.facts ? windows.facts() : WindowFacts{};
    facts.notice_pending = state.pending.has_value();
    facts.hidden_in_tray = state.hidden_in_tray;
    return facts;
}

}  // namespace

bool add_icon(TrayState& state) {
    // The icon counts as shown only after the shell accepts it.
    if (!shell::services().show_tray_icon(icon_of(state))) return false;
    state.icon_shown = true;
    return true;
}

void on_taskbar_created(const TrayState& state) {
    // The icon is put back only if it was shown before, as the taskbar being created again
    // suggests the old one is gone.
    if (state.icon_shown) (void)shell::services().show_tray_icon(icon_of(state));
}

void hide_to_tray(TrayState& state, const TrayWindows& windows) {
    // When the icon cannot be added the window stays visible and the user is told.
    if (!state.icon_shown && !add_icon(state)) {
        messages::message_box(state.main, icon_refused);
        return;
    }
    state.hidden_in_tray = true;
    problem_log::info("The program went to the system tray.");
    // The notice takes the foreground from the main window before that one
    // hides. Hiding the active window first hands the activation to another
    // program's window (the tray's own, say), and keys typed until the
    // notice takes it back go there.
    // The setting holds "off": the user asked not to see the notice again.
    if (!settings::load().settings.tray_note) run(windows.show_notice);
    run(windows.hide_main);
}

void restore_from_tray(TrayState& state, const TrayWindows& windows) {
    // When the window is not in the tray, restoring only brings the main window forward, and only
    // when a notice is pending.
    if (!state.hidden_in_tray) {
        if (state.pending) run(windows.bring_main_forward);
        return;
    }
    if (state.icon_shown) {
        state.icon_shown = false;
        shell::services().remove_tray_icon(state.main);
    }
    state.hidden_in_tray = false;
    run(windows.hide_notice);
    problem_log::info("The program came back from the system tray.");
    // A deferred start runs the session now and drops the pending notice, because the start-up
    // checks ask about the folder themselves.
    if (state.deferred_start) {
        state.deferred_start = false;
        // The start-up checks look in the folder themselves.
        state.pending.reset();
        run(windows.start_session);
    }
    run(windows.show_main);
}

void on_folder_timer(TrayState& state, const TrayWindows& windows) {
    // The same guard as in folder_changed, checked before the settings and the folder are read at
    // all.
    if (state.deferred_start && state.pending) return;
    Settings settings = settings::load().settings;
    // Behind the agreement window nothing of the program may show yet.
    bool agreed = settings.agreed_version >= startup::agreement_version;
    if (!agreed || !settings.readings_folder) return;
    std::optional<int64_t> newest_time;
    if (auto newest =
            new_file::newest_csv_file(platform::path_from_utf8(*settings.readings_folder))) {
        newest_time = newest->time;
    }
    if (!folder_changed(state.last_seen, newest_time, agreed, state.deferred_start,
                        state.pending.has_value())) {
        return;
    }
    // A changed folder still needs a notice from new_file_notice; without one nothing is shown.
    std::optional<NewFileNotice> notice = new_file::new_file_notice(settings);
    if (!notice) return;
    problem_log::info(text::format("Found a new readings file: {}", notice->tray_text));
    state.pending = std::move(notice);
    switch (place_notice(facts_of(state, windows))) {
        case NoticeAction::ask_now:
            ask_import_new_file(state, windows);
            return;
        case NoticeAction::wait_for_activation:
            return;
        case NoticeAction::show_balloon:
            break;
    }
    // Without the icon the notice waits for the main window's next activation.
    if (!state.icon_shown && !add_icon(state)) return;
    shell::TrayIcon balloon = icon_of(state);
    balloon.balloon_title = std::string(balloon_title);
    balloon.balloon_text = state.pending->tray_text;
    (void)shell::services().change_tray_icon(balloon);
}

void ask_import_new_file(TrayState& state, const TrayWindows& windows) {
    if (!state.pending) return;
    // The notice is taken out before asking, so a second call or timer tick never asks about it
    // twice.
    NewFileNotice notice = std::move(*state.pending);
    state.pending.reset();
    // In the tray the icon stays; outside it, an icon shown only for the balloon is removed.
    if (!state.hidden_in_tray && state.icon_shown) {
        state.icon_shown = false;
        shell::services().remove_tray_icon(state.main);
    }
    // Declined since it was found (the start-up checks ask about the same file).
    std::optional<int64_t> declined = settings::load().settings.readings_file_declined;
    // A file whose time is at or before the declined time is dropped without asking.
    if (declined && *declined >= notice.file_time) return;
    if (messages::ask_yes_no(state.main, notice.question)) {
        if (windows.import_file) windows.import_file(platform::path_to_utf8(notice.path));
    } else {
        decline_file(notice.file_time);
    }
}

bool exit_from_tray(const std::vector<std::function<bool()>>& unsaved_questions) {
    problem_log::detail("Pressed: Exit (system tray)");
    // Questions run in order, and the first false stops the exit before quit is called or the rest
    // are asked.
    for (const std::function<bool()>& question : unsaved_questions) {
        if (!question()) return false;
    }
    shell::services().quit(0);
    return true;
}

namespace {
std::optional<std::string> program_path() {
    std::optional<std::filesystem::path> program = platform::program_file_path();
    if (!program) return std::nullopt;
    return platform::path_to_utf8(*program);
}
}  // namespace

std::optional<std::string> start_command() {
    return start_command(program_path());
}

std::optional<std::string> set_start_with_windows(bool on) {
    // The program path is looked up only when turning on.
    return set_start_with_windows(on, on ? program_path() : std::nullopt);
}

void restart_folder_timer(shell::WindowHandle main_window) {
    // Reads the check interval in minutes from the saved settings.
    restart_folder_timer(main_window, settings::load().settings.readings_check);
}

}  // namespace tavelin::tray

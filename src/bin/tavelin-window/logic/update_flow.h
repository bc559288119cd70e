// The update window's modes and what each button does in them, the texts
// around the check, the hand-over of the background check's result, the
// install with its restart, and the start of the background worker.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "bin/tavelin-window/logic/shell_services.h"
#include "foundation/settings.h"
#include "online/update.h"

namespace tavelin::update_flow {

enum class UpdateWindowMode : uint8_t {
    offer_asked = 0,           // after Check for updates
    offer_at_start = 1,        // from the background check, with Skip
    whats_new = 2,             // after an update, one OK button
    update_mode_question = 3,  // the first-run question
};

// What show_update_window gets; an empty caption hides its button.
struct UpdateWindowContent {
    UpdateWindowMode mode = UpdateWindowMode::offer_asked;
    std::string label;
    std::string text;
    std::array<std::string, 3> captions;
};

inline constexpr std::string_view development_message =
    "This is the development version, not a release, so it isn't updated from the website.";

// The choice Escape and the close box report.
int escape_choice(UpdateWindowMode mode);

// The update-mode question, naming the update site.
UpdateWindowContent mode_question();
// An offer in mode 0 or 1, with the offer's changes.
UpdateWindowContent prompt(UpdateWindowMode mode, const update::UpdateInfo& offer);
// "Version 1.4", "Beta 44".
std::string offer_name(const update::UpdateInfo& offer);

enum class ButtonAction {
    close_then_ask_mode,  // what's new seen: the update mode comes next
    choose_automatic,
    choose_ask,
    choose_off,
    skip_version,
    not_now,
    install,
};
ButtonAction button_action(UpdateWindowMode mode, int choice);
// The mode a choice of the question stands for.
UpdatesMode chosen_mode(ButtonAction action);

// WM_APP+1: what to do with what was taken out of the slot.
enum class CheckDone { nothing, keep_for_exit, show_offer, drop_offer };
CheckDone check_done_action(const std::optional<update::UpdateCheckResult>& taken,
                            bool main_enabled, bool main_visible, bool has_build);

// The message after a manual check; none when there is an offer to show.
std::optional<std::string> manual_check_message(const update::CheckResult& result, bool betas);

// Saves the chosen update mode (a failure is dropped: the choice then holds
// for this run only) and gives the skipped build now saved.
std::optional<uint32_t> save_update_mode(UpdatesMode mode);
// Skip this version: the offer's build goes into skip_beta.
void save_skipped(const update::UpdateInfo& offer);

using Installer = std::function<update::InstallResult(const update::UpdateInfo&)>;

// Downloads and installs the offer on this thread. On failure the message
// says so and false comes back (the program goes on). On success the kept
// download is dropped, the user told, the new program started in its own
// folder with "--restarted", and the loop told to end even when that start
// failed; true comes back.
bool install_and_restart(const update::UpdateInfo& offer,
                         std::optional<std::string>& update_for_exit, shell::WindowHandle owner,
                         const Installer& install = update::download_and_install);

// Starts a detached thread; none, or why it could not start.
using ThreadStarter = std::function<std::optional<std::string>(std::function<void()>)>;
[[nodiscard]] std::optional<std::string> start_detached(std::function<void()> body);

// Starts the background check unless the mode checks nothing or the program
// has no build number. The worker gets values and the window only. A worker
// that cannot start is logged once; there is then no check this run.
void spawn_update_check(UpdatesMode mode, std::optional<uint32_t> skipped_build,
                        std::optional<uint32_t> running_build, uintptr_t main_window,
                        const ThreadStarter& start = start_detached);

}  // namespace tavelin::update_flow

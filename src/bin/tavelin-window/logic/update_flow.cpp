/*
 * Decides what the update window shows and what each of its buttons means, then carries out the
 * results. The results are saving the update mode or a skipped build, installing and restarting,
 * or dropping or showing a background check's offer. Button choices are indexes 0 to 2 into the
 * captions that mode_question and prompt build, and button_action reads them by the same index.
 * The background check runs on a detached worker that is given only copied values and the main
 * window's handle.
 */
#include "update_flow.h"

#include <system_error>
#include <thread>

#include "foundation/problem_log.h"
#include "foundation/text_format.h"
#include "foundation/version.h"
#include "messages.h"
#include "online/web.h"
#include "platform/platform.h"

namespace tavelin::update_flow {

namespace {

constexpr std::string_view mode_explanation_pattern =
    "This program can check for new versions for you.\n\nHere is how it works. When the program "
    "opens, it asks the program's website, {}, whether a newer version is out. Like any website "
    "visit, the website sees your internet address. Nothing about you or your health is sent, "
    "and no email address is sent. If a newer version is out, the program can download it and "
    "put it in place. Your readings, food log, settings and backups are not changed. You will "
    "only be offered stable releases, unless you choose \"Stable releases and betas\" under "
    "Which updates in Settings.\n\nPlease choose one:\n\n- Update automatically. The new version "
    "is downloaded quietly and put in place when you close the program. The next time you open "
    "it, you will be told what changed.\n- Ask me first. You will be told when a new version is "
    "out and what changed. You can update now, wait until next time, or skip that version.\n- "
    "Don't check when the program opens. Nothing is checked unless you press Check for updates "
    "on the main window.\n\nYou can change this at any time in Settings.";

}  // namespace

int escape_choice(UpdateWindowMode mode) {
    // In the mode question, index 2 is Don't check, which button_action turns into choose_off. In
    // an offer, index 1 is No, not now, so closing never installs or skips.
    return mode == UpdateWindowMode::update_mode_question ? 2 : 1;
}

UpdateWindowContent mode_question() {
    // The address the agreement names for the same check.
    std::string site = web::built_in_endpoints().update_site.name + "/tvx";
    // The caption order must match button_action: 0 automatic, 1 ask, anything else off.
    return UpdateWindowContent{
        UpdateWindowMode::update_mode_question,
        "&New: updates for Tavelin",
        text::format(mode_explanation_pattern, site),
        {"Update &automatically", "Ask me &first", "&Don't check when the program opens"}};
}

std::string offer_name(const update::UpdateInfo& offer) {
    return messages::capitalize_first(version::update_version_text(offer.name));
}

UpdateWindowContent prompt(UpdateWindowMode mode, const update::UpdateInfo& offer) {
    UpdateWindowContent content;
    content.mode = mode;
    content.label = text::format("{} is available. You have {}. &What's new:", offer_name(offer),
                                 update::current_version_text());
    content.text = offer.changes;
    // The third caption is empty unless the offer came from the start-up check, which hides Skip,
    // so choice 2 only exists for offer_at_start.
    content.captions = {"&Yes, update now (the program restarts)", "&No, not now",
                        mode == UpdateWindowMode::offer_at_start ? "&Skip this version" : ""};
    return content;
}

ButtonAction button_action(UpdateWindowMode mode, int choice) {
    switch (mode) {
        case UpdateWindowMode::whats_new:
            return ButtonAction::close_then_ask_mode;
        case UpdateWindowMode::update_mode_question:
            if (choice == 0) return ButtonAction::choose_automatic;
            if (choice == 1) return ButtonAction::choose_ask;
            return ButtonAction::choose_off;
        case UpdateWindowMode::offer_asked:
        case UpdateWindowMode::offer_at_start:
            break;
    }
    // Both offer modes end here. For example, choice 2 in offer_asked has no button and still
    // falls to not_now.
    if (choice == 0) return ButtonAction::install;
    if (choice == 2 && mode == UpdateWindowMode::offer_at_start) return ButtonAction::skip_version;
    return ButtonAction::not_now;
}

UpdatesMode chosen_mode(ButtonAction action) {
    switch (action) {
        case ButtonAction::choose_automatic:
            return UpdatesMode::automatic;
        case ButtonAction::choose_ask:
            return UpdatesMode::ask;
        // Every action that is not one of the question's answers also maps to off.
        default:
            return UpdatesMode::off;
    }
}

CheckDone check_done_action(const std::optional<update::UpdateCheckResult>& taken,
                            bool main_enabled, bool main_visible, bool has_build) {
    using Kind = update::UpdateCheckResult::Kind;
    // The slot may be empty, or the check may have found nothing. A finished download is kept for
    // exit, not offered.
    if (!taken || taken->kind == Kind::nothing) return CheckDone::nothing;
    if (taken->kind == Kind::downloaded) return CheckDone::keep_for_exit;
    // A later check finds a dropped offer again.
    if (main_enabled && main_visible && has_build) return CheckDone::show_offer;
    return CheckDone::drop_offer;
}

std::optional<std::string> manual_check_message(const update::CheckResult& result, bool betas) {
    // A failure text is returned as it is, before any offer is considered.
    if (result.failure) return *result.failure;
    if (result.offer) return std::nullopt;
    // Only when there is neither a failure nor an offer does the user hear they are current. The
    // wording follows whether betas are chosen.
    return text::format("You have the newest {}, {}.", betas ? "version" : "stable release",
                        update::current_version_text());
}

std::optional<uint32_t> save_update_mode(UpdatesMode mode) {
    std::optional<uint32_t> skipped;
    (void)settings::change_one([mode, &skipped](Settings& s) {
        s.updates = mode;
        skipped = s.skip_beta;
    });
    return skipped;
}

void save_skipped(const update::UpdateInfo& offer) {
    uint32_t build = offer.build_number;
    (void)settings::change_one([build](Settings& s) { s.skip_beta = build; });
}

bool install_and_restart(const update::UpdateInfo& offer,
                         std::optional<std::string>& update_for_exit, shell::WindowHandle owner,
                         const Installer& install) {
    update::InstallResult installed = install(offer);
    if (installed.failure) {
        messages::message_box(owner, text::format("The update couldn't be installed. {} Your "
                                                  "program hasn't been changed.",
                                                  *installed.failure));
        return false;
    }
    std::string name = offer_name(offer);
    problem_log::info(text::format("{} was installed.", name));
    // The kept download is cleared once the install has succeeded, never after a failure.
    update_for_exit.reset();
    messages::message_box(
        owner, text::format("{} has been installed. Press OK to restart the program.", name));
    std::string program = platform::path_to_utf8(installed.program_file);
    std::string folder = platform::path_to_utf8(installed.program_file.parent_path());
    // A result from start_process that tests true is treated as a failed start. The user is then
    // asked to restart by hand, but the program quits all the same.
    if (shell::services().start_process(program, "--restarted", folder)) {
        messages::message_box(
            owner, "The program couldn't restart by itself. Please start it again yourself.");
    }
    // Quit is requested even after a failed restart, so the old program does not keep running
    // beside the installed one.
    shell::services().quit(0);
    return true;
}

std::optional<std::string> start_detached(std::function<void()> body) {
    try {
        // std::thread reports a thread it cannot start by throwing std::system_error, which is
        // turned into the returned reason.
        std::thread(std::move(body)).detach();
        return std::nullopt;
    } catch (const std::system_error& error) {
        return std::string(error.what());
    }
}

void spawn_update_check(UpdatesMode mode, std::optional<uint32_t> skipped_build,
                        std::optional<uint32_t> running_build, uintptr_t main_window,
                        const ThreadStarter& start) {
    if (mode != UpdatesMode::automatic && mode != UpdatesMode::ask) return;
    if (!running_build) return;
    // The beta choice is read from settings at spawn time, and it is copied into the worker like
    // every other value.
    bool betas = settings::load().settings.which_updates;
    uint32_t build = *running_build;
    // Values only: the worker may outlive everything the window owns.
    std::optional<std::string> error = start([mode, build, skipped_build, betas, main_window] {
        update::update_check_thread(mode, build, skipped_build, betas, main_window);
    });
    if (error) {
        problem_log::error(text::format(
            "The update check could not be started ({}), so there is none this time.", *error));
    }
}

}  // namespace tavelin::update_flow

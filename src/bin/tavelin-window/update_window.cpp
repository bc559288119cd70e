/*
 * Drives the update window and the checks around it. show_update_window fills its label, text and
 * up to three buttons and stores the mode in the App. Later presses read that mode, and
 * update_flow::button_action decides what each one means; Escape becomes a button choice for the
 * same mode. ask_update_mode either asks for the update setting while it is unset or starts a
 * background check, whose result arrives at on_update_check_done. The manual check runs in place.
 * An offer stays in the App from the prompt until a button skips, drops or installs it.
 */
#include "update_window.h"

#include "messages_win32.h"
#include "routing.h"
#include "secondary.h"

namespace tavelin {

namespace {

using update_flow::ButtonAction;
using update_flow::UpdateWindowMode;

constexpr WindowId update_window = WindowId::update;

HWND text_box(const App& app) {
    return app.control(update_window, "&What's new:");
}

HWND check_button(const App& app) {
    return app.control(WindowId::main, "Check for updates");
}

uintptr_t main_handle(const App& app) {
    return messages::handle_of(app.window(WindowId::main));
}

// The mode is stored as a byte in the App and cast back here.
UpdateWindowMode current_mode(const App& app) {
    return static_cast<UpdateWindowMode>(app.update_window_mode);
}

void close_and_focus(App& app, HWND button) {
    close_secondary(app, update_window, button, std::nullopt);
}

// "Not now": in mode 0 the focus goes back to the button that asked, when shown.
HWND asking_button(const App& app, UpdateWindowMode mode) {
    return mode == UpdateWindowMode::offer_asked ? check_button(app) : nullptr;
}

}  // namespace

// A button whose caption is empty is hidden: captions {"Yes", "No", ""} leave two buttons showing.
void show_update_window(App& app, uint8_t mode, const std::string& label, const std::string& text,
                        const std::array<std::string, 3>& captions) {
    // The mode is stored before the window opens, since every button press and Escape is read
    // against it.
    app.update_window_mode = mode;
    gui::set_text(app.label(update_window, "&What's new:"), label);
    HWND box = text_box(app);
    gui::set_text(box, messages::results_box_text(text));
    const ui::Window& shape = ui::window_of(update_window);
    for (size_t i = 0; i < captions.size(); ++i) {
        HWND button = app.control(update_window, shape.enter_buttons[i]);
        gui::set_text(button, captions[i]);
        ShowWindow(button, captions[i].empty() ? SW_HIDE : SW_SHOW);
    }
    open_secondary(app, update_window, box);
    // The caret is put at the start, so the text is read from its beginning.
    SendMessageW(box, EM_SETSEL, 0, 0);
}

void show_update_prompt(App& app, UpdateWindowMode mode, const update::UpdateInfo& offer) {
    update_flow::UpdateWindowContent content = update_flow::prompt(mode, offer);
    // The offer is kept for a later "skip" or "install" press.
    app.pending_update_offer = offer;
    show_update_window(app, static_cast<uint8_t>(content.mode), content.label, content.text,
                       content.captions);
}

void ask_update_mode(App& app) {
    // The setting is read from disk each time, so a choice just saved is seen.
    Settings settings = settings::load().settings;
    if (settings.updates == UpdatesMode::unset) {
        update_flow::UpdateWindowContent content = update_flow::mode_question();
        show_update_window(app, static_cast<uint8_t>(content.mode), content.label, content.text,
                           content.captions);
        return;
    }
    spawn_update_check(app, settings.updates, settings.skip_beta);
}

void on_update_mode_chosen(App& app, UpdatesMode mode) {
    // The save returns the skipped build, which the new check then leaves out.
    std::optional<uint32_t> skipped = update_flow::save_update_mode(mode);
    close_and_focus(app, nullptr);
    spawn_update_check(app, mode, skipped);
}

void spawn_update_check(App& app, UpdatesMode mode, std::optional<uint32_t> skipped_build) {
    update_flow::spawn_update_check(mode, skipped_build, update::current_build(), main_handle(app));
}

void on_update_check_done(App& app) {
    std::optional<update::UpdateCheckResult> taken = update::take_result();
    HWND main = app.window(WindowId::main);
    // The window's enabled and visible state let check_done_action decide whether an offer can be
    // shown now or only kept for exit.
    switch (update_flow::check_done_action(taken, IsWindowEnabled(main) != FALSE,
                                           IsWindowVisible(main) != FALSE,
                                           update::current_build().has_value())) {
        case update_flow::CheckDone::keep_for_exit:
            // The archive waits in the App to be installed when the program exits.
            app.update_for_exit = std::move(taken->archive);
            return;
        case update_flow::CheckDone::show_offer:
            show_update_prompt(app, UpdateWindowMode::offer_at_start, taken->offer);
            return;
        case update_flow::CheckDone::nothing:
        case update_flow::CheckDone::drop_offer:
            return;
    }
}

void on_check_for_updates_clicked(App& app) {
    HWND main = app.window(WindowId::main);
    std::optional<uint32_t> build = update::current_build();
    // Without a build number there is nothing to compare against, so only a message is shown.
    if (!build) {
        messages::message_box(main, update_flow::development_message);
        focus_main_after(app, check_button(app));
        return;
    }
    bool betas = settings::load().settings.which_updates;
    update::CheckResult result = update::check_for_update(*build, betas);
    // A message means there is no offer to show; otherwise the result's offer is read.
    if (std::optional<std::string> message = update_flow::manual_check_message(result, betas)) {
        messages::message_box(main, *message);
        focus_main_after(app, check_button(app));
        return;
    }
    show_update_prompt(app, UpdateWindowMode::offer_asked, *result.offer);
}

void on_update_window_button(App& app, int choice) {
    UpdateWindowMode mode = current_mode(app);
    ButtonAction action = update_flow::button_action(mode, choice);
    switch (action) {
        case ButtonAction::close_then_ask_mode: {
            // The main window comes back on itself: the question that follows
            // takes the focus from there, and only without one does the main
            // window's control get it.
            gui::DeferredReturn deferred(app.window(WindowId::main));
            hide_secondary(app, update_window, main_focus_after(app, nullptr));
            ask_update_mode(app);
            return;
        }
        case ButtonAction::choose_automatic:
        case ButtonAction::choose_ask:
        case ButtonAction::choose_off:
            on_update_mode_chosen(app, update_flow::chosen_mode(action));
            return;
        case ButtonAction::skip_version:
            if (app.pending_update_offer) update_flow::save_skipped(*app.pending_update_offer);
            app.pending_update_offer.reset();
            close_and_focus(app, nullptr);
            return;
        case ButtonAction::not_now:
            app.pending_update_offer.reset();
            close_and_focus(app, asking_button(app, mode));
            return;
        case ButtonAction::install:
            break;
    }
    // The window is hidden first, and the offer is moved out and cleared, so a second press finds
    // nothing to install.
    hide_secondary(app, update_window, main_focus_after(app, asking_button(app, mode)));
    std::optional<update::UpdateInfo> offer = std::move(app.pending_update_offer);
    app.pending_update_offer.reset();
    // When the install and restart go ahead the focus is left alone; otherwise it goes back to the
    // main window.
    if (offer && update_flow::install_and_restart(*offer, app.update_for_exit, main_handle(app))) {
        return;
    }
    focus_main_after(app, asking_button(app, mode));
}

void install_update_window(App& app) {
    app.slots.show_update_window = show_update_window;
    app.slots.ask_update_mode = ask_update_mode;
    app.slots.update_check_done = on_update_check_done;
    app.slots.update_window_button = on_update_window_button;
    auto index = static_cast<size_t>(update_window);
    // At start-up the window first opens with the update-mode question.
    app.slots.open[index] = ask_update_mode;
    // Closing the window, as with Escape or its close box, is treated as the mode's escape button.
    app.slots.close[index] = [](App& a) {
        on_update_window_button(a, update_flow::escape_choice(current_mode(a)));
    };
    // The main window's "Check for updates" button runs the manual check.
    app.slots.buttons[check_button(app)] = on_check_for_updates_clicked;
}

}  // namespace tavelin

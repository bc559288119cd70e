/*
 * Connects the App's windows to the tray logic. Each tray step gets a TrayState built fresh from
 * the App's fields and a TrayWindows set of callbacks that act on the real windows. The main
 * window's hook holds the App only weakly and turns activation, minimise, the folder timer, the
 * session's end, icon clicks and the posted notice message into those steps. The tray notice is
 * shown only after the main window has let go of the focus, and closing it can save the "don't
 * show this again" choice.
 */
#include "tray_win32.h"

#include <string>
#include <vector>

#include "foundation/settings.h"
#include "hooks.h"
#include "lifecycle_win32.h"
#include "messages_win32.h"
#include "platform/win32/wide_text.h"
#include "session.h"

namespace tavelin::tray {

namespace {

// Index of the notice window in the App's per-window slot arrays, used for its opener and closer.
constexpr size_t notice_index = static_cast<size_t>(WindowId::tray_notice);

// Gathers the main window's handle and the App's tray fields into the TrayState that every tray
// step works on; it is built anew for each step.
TrayState state_of(App& app) {
    return {messages::handle_of(app.window(WindowId::main)),
            app.hidden_in_tray,
            app.tray_icon_shown,
            app.deferred_start,
            app.pending_new_file,
            app.readings_folder_state};
}

// With no foreground window the process id stays 0. own_window_in_front is true for any window of
// this process in front, not only the main one.
WindowFacts facts_of(const App& app) {
    HWND main = app.window(WindowId::main);
    HWND front = GetForegroundWindow();
    DWORD process = 0;
    if (front != nullptr) GetWindowThreadProcessId(front, &process);
    WindowFacts facts;
    facts.main_visible = IsWindowVisible(main) != FALSE;
    facts.main_in_front = front != nullptr && front == main;
    facts.main_enabled = IsWindowEnabled(main) != FALSE;
    facts.own_window_in_front = front != nullptr && process == GetCurrentProcessId();
    return facts;
}

HWND notice_text(const App& app) {
    return app.control(WindowId::tray_notice, "");
}

// SW_SHOW brings back a hidden window and SW_RESTORE undoes a minimised one. The focus goes to the
// remembered control, or to "&Latest reading" when none is remembered or that control has been
// destroyed.
void show_main(App& app) {
    HWND main = app.window(WindowId::main);
    ShowWindow(main, SW_SHOW);
    ShowWindow(main, SW_RESTORE);
    SetForegroundWindow(main);
    HWND remembered = last_focus_main(app);
    if (remembered == nullptr || !IsWindow(remembered)) {
        remembered = app.control(WindowId::main, "&Latest reading");
    }
    messages::focus_control(remembered);
}

// Every callback captures the App by reference, so the set is only good while the App lives;
// run_step uses it within one call.
TrayWindows windows_of(App& app) {
    TrayWindows windows;
    windows.facts = [&app] { return facts_of(app); };
    windows.hide_main = [&app] { ShowWindow(app.window(WindowId::main), SW_HIDE); };
    windows.show_notice = [&app] { show_tray_note(app); };
    windows.hide_notice = [&app] { ShowWindow(app.window(WindowId::tray_notice), SW_HIDE); };
    // The session starts before the start-up checks run on it.
    windows.start_session = [&app] {
        start_session(app, std::nullopt);
        startup_checks(app);
    };
    windows.show_main = [&app] { show_main(app); };
    windows.bring_main_forward = [&app] { SetForegroundWindow(app.window(WindowId::main)); };
    // A new file is imported only when the import slot has been filled.
    windows.import_file = [&app](const std::string& path) {
        if (app.slots.import_new_file) app.slots.import_new_file(app, path);
    };
    return windows;
}

// One of the plain steps on the App's state and windows.
void run_step(App& app, void (*step)(TrayState&, const TrayWindows&)) {
    TrayState state = state_of(app);
    step(state, windows_of(app));
}

void exit_program(App& app) {
    // Each open window with unsaved input asks its own question first.
    std::vector<std::function<bool()>> questions;
    for (size_t i = 0; i < ui::window_count; ++i) {
        const std::function<bool(App&)>& confirm = app.slots.confirm_exit[i];
        if (!confirm || !IsWindowVisible(app.windows[i].window)) continue;
        // confirm is captured by value, so each question holds its own copy of the slot's
        // function.
        questions.push_back([&app, confirm] { return confirm(app); });
    }
    (void)exit_from_tray(questions);
}

// The hook owns only a weak pointer; once the App is gone every message passes through untouched.
// A value is returned only for messages it handles itself.
std::optional<LRESULT> main_window_hook(const std::weak_ptr<App>& weak, UINT taskbar_created,
                                        const startup::ExitSteps& exit_steps, HWND window,
                                        UINT message, WPARAM wparam, LPARAM lparam) {
    std::shared_ptr<App> app = weak.lock();
    if (!app) return std::nullopt;
    switch (message) {
        case WM_ACTIVATE:
            // The question waits until the activation is over.
            if (LOWORD(wparam) != WA_INACTIVE) PostMessageW(window, notice_message, 0, 0);
            return std::nullopt;
        case WM_SYSCOMMAND:
            // The low four bits of a system command's wparam are used by the system, so they are
            // masked off before comparing. The tray setting is read from disk at each minimise.
            if ((wparam & 0xFFF0) == SC_MINIMIZE && settings::load().settings.tray_minimize) {
                hide_to_tray(*app);
                return 0;
            }
            return std::nullopt;
        case WM_TIMER:
            // Only the folder timer is handled here; any other timer passes on.
            if (wparam != folder_timer_id) return std::nullopt;
            on_folder_timer(*app);
            return 0;
        case WM_ENDSESSION:
            // Sign-out can end the process before the loop ends.
            if (wparam != FALSE) run_exit_work(*app, exit_steps, true);
            return std::nullopt;
        case icon_message:
            switch (on_icon_message(window, wparam, lparam)) {
                case TrayChoice::open:
                    restore_from_tray(*app);
                    break;
                case TrayChoice::exit:
                    exit_program(*app);
                    break;
                case TrayChoice::nothing:
                    break;
            }
            return 0;
        case show_message:
            restore_from_tray(*app);
            return 0;
        case notice_message: {
            WindowFacts facts = facts_of(*app);
            facts.notice_pending = app->pending_new_file.has_value();
            facts.hidden_in_tray = app->hidden_in_tray;
            if (ask_on_activation(facts)) ask_import_new_file(*app);
            return 0;
        }
        default:
            break;
    }
    // A zero registration result would otherwise match WM_NULL, which on_icon_message posts after
    // every tray menu.
    if (taskbar_created != 0 && message == taskbar_created) {
        TrayState state = state_of(*app);
        on_taskbar_created(state);
    }
    return std::nullopt;
}

}  // namespace

bool add_icon(App& app) {
    TrayState state = state_of(app);
    return add_icon(state);
}

void hide_to_tray(App& app) {
    run_step(app, hide_to_tray);
}

void restore_from_tray(App& app) {
    run_step(app, restore_from_tray);
}

// The box is unticked on each showing, and the text is stored as the notice's last focus so that
// focus returns there.
void show_tray_note(App& app) {
    HWND notice = app.window(WindowId::tray_notice);
    HWND text = notice_text(app);
    SendMessageW(app.control(WindowId::tray_notice, "&Don't show this again"), BM_SETCHECK,
                 BST_UNCHECKED, 0);
    last_focus_tray_notice(app) = text;
    // The notice takes over from the main window, still active. A window
    // activated while a control of another holds the focus is given the
    // focus itself on the way, and the screen reader would hear the bare
    // window before the text: the main window lets go of it first, keeping
    // it in its cell as being left would.
    remember_focus(app.window(WindowId::main), last_focus_main(app));
    SetFocus(nullptr);
    ShowWindow(notice, SW_SHOW);
    SetForegroundWindow(notice);
    messages::focus_control(text);
    // From the start, so that the screen reader reads the whole notice.
    SendMessageW(text, EM_SETSEL, 0, 0);
}

// The tick is read before hiding. Settings change only when it is ticked; an unticked box leaves
// the saved value as it was.
void close_tray_note(App& app) {
    HWND box = app.control(WindowId::tray_notice, "&Don't show this again");
    if (SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED) {
        // A save error is not shown here: the settings writer logs it.
        (void)settings::change_one([](Settings& settings) { settings.tray_note = true; });
    }
    // The main window is hidden: the focus has nowhere to go.
    ShowWindow(app.window(WindowId::tray_notice), SW_HIDE);
}

void on_folder_timer(App& app) {
    run_step(app, on_folder_timer);
}

void ask_import_new_file(App& app) {
    run_step(app, ask_import_new_file);
}

void restart_folder_timer(App& app) {
    restart_folder_timer(messages::handle_of(app.window(WindowId::main)));
}

// The low word of lparam carries the mouse event, and wparam carries the menu's anchor point.
TrayChoice on_icon_message(HWND main_window, WPARAM wparam, LPARAM lparam) {
    switch (icon_event(LOWORD(lparam))) {
        case IconEvent::open:
            return TrayChoice::open;
        case IconEvent::nothing:
            return TrayChoice::nothing;
        case IconEvent::menu:
            break;
    }
    HMENU menu = CreatePopupMenu();
    // If the menu cannot be made, the click does nothing.
    if (menu == nullptr) return TrayChoice::nothing;
    std::wstring open = platform::win32::to_wide(menu_open);
    std::wstring exit = platform::win32::to_wide(menu_exit);
    AppendMenuW(menu, MF_STRING, menu_open_item, open.c_str());
    AppendMenuW(menu, MF_STRING, menu_exit_item, exit.c_str());
    SetMenuDefaultItem(menu, menu_open_item, FALSE);
    // Without the foreground the menu would not close when the user looks away.
    SetForegroundWindow(main_window);
    // The cast to short keeps the sign of coordinates on screens left of or above the main one: a
    // low word of 0xFFCE gives -50, not 65486.
    int x = static_cast<short>(LOWORD(wparam));
    int y = static_cast<short>(HIWORD(wparam));
    // With TPM_RETURNCMD the chosen item's id is returned, or 0 when the menu is dismissed;
    // menu_choice maps it.
    auto item = static_cast<unsigned>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, 0, main_window, nullptr));
    // Posting an empty message after tracking lets the next tray menu open and close properly once
    // this one is gone.
    PostMessageW(main_window, WM_NULL, 0, 0);
    DestroyMenu(menu);
    return menu_choice(item);
}

// The shell sends this message when the taskbar is rebuilt; the call returns 0 on failure, which
// the hook guards against.
UINT register_taskbar_created() {
    return RegisterWindowMessageW(L"TaskbarCreated");
}

void install_tray(App& app) {
    // hide_to_tray has overloads, so the lambda picks the App one.
    app.slots.hide_to_tray = [](App& a) { hide_to_tray(a); };
    app.slots.open[notice_index] = show_tray_note;
    app.slots.close[notice_index] = close_tray_note;
}

void bind_main_window_hook(const std::shared_ptr<App>& app) {
    bind_main_window_hook(app, register_taskbar_created(), exit_steps(app->window(WindowId::main)));
}

void bind_main_window_hook(const std::shared_ptr<App>& app, UINT taskbar_created,
                           startup::ExitSteps exit_steps) {
    // The hook is stored in the App's own hooks, so a shared pointer captured there would keep the
    // App alive forever.
    std::weak_ptr<App> weak = app;
    (void)app->hooks.bind(
        app->window(WindowId::main), ui::main_window_hook_id,
        [weak, taskbar_created, exit_steps = std::move(exit_steps)](
            HWND window, UINT message, WPARAM wparam, LPARAM lparam) -> std::optional<LRESULT> {
            return main_window_hook(weak, taskbar_created, exit_steps, window, message, wparam,
                                    lparam);
        });
}

}  // namespace tavelin::tray

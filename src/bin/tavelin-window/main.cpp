// Tavelin's start: every window built, the hooks bound, the main window shown.
#include <windows.h>

#include "app.h"
#include "foundation/text_format.h"
#include "gui.h"
#include "hooks.h"
#include "messages_win32.h"
#include "shell_win32.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    if (!tavelin::gui::start(instance)) return 1;
    tavelin::shell::WindowsShell shell;
    tavelin::shell::set_services(&shell);
    // Ignored: without it the controls keep the system font.
    (void)tavelin::gui::set_font_family("Segoe UI");

    auto built = tavelin::build_ui();
    if (auto* error = std::get_if<std::string>(&built)) {
        (void)shell.message_box(0,
                                tavelin::text::format("The window could not be opened: {}", *error),
                                "Tavelin", MB_OK | MB_ICONERROR);
        tavelin::shell::set_services(nullptr);
        return 1;
    }
    std::shared_ptr<tavelin::App> app = std::get<std::shared_ptr<tavelin::App>>(std::move(built));
    tavelin::bind_hooks(app);

    HWND main = app->window(tavelin::WindowId::main);
    HWND latest = app->control(tavelin::WindowId::main, "&Latest reading");
    tavelin::last_focus_main(*app) = latest;
    ShowWindow(main, show);
    UpdateWindow(main);
    SetFocus(latest);

    int code = tavelin::gui::run_message_loop();
    app.reset();
    tavelin::shell::set_services(nullptr);
    tavelin::gui::stop();
    return code;
}

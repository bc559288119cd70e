// Tavelin's start: the main window with its results box.
#include <windows.h>

#include "gui.h"
#include "messages_win32.h"
#include "shell_win32.h"

namespace {

struct MainWindow {
    HWND window = nullptr;
    HWND results = nullptr;
    HWND last_focus = nullptr;
};

MainWindow main_window;

std::optional<LRESULT> on_message(HWND, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
        case WM_ACTIVATE:
            // Coming back to the program puts the reader where the answers are.
            if (LOWORD(wparam) != WA_INACTIVE && main_window.results != nullptr) {
                tavelin::messages::focus_control(main_window.results);
                return 0;
            }
            return std::nullopt;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return std::nullopt;
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    if (!tavelin::gui::start(instance)) return 1;
    tavelin::shell::WindowsShell shell;
    tavelin::shell::set_services(&shell);
    // Ignored: without it the controls keep the system font.
    (void)tavelin::gui::set_font_family("Segoe UI");

    tavelin::gui::Made window = tavelin::gui::create_window({.title = "Tavelin",
                                                             .width = 720,
                                                             .height = 620,
                                                             .main_style = true,
                                                             .grid = {12, 8, 0},
                                                             .handler = on_message});
    if (!window.ok()) return 1;
    main_window.window = window.handle;
    tavelin::gui::Labelled results =
        tavelin::gui::create_edit({.parent = window.handle,
                                   .label = "Re&sults",
                                   .label_place = tavelin::gui::Place{0, 2, 3, 1},
                                   .place = tavelin::gui::Place{0, 3, 3, 10},
                                   .kind = tavelin::gui::EditKind::read_only_box,
                                   .limit = 10'000'000});
    if (!results.ok()) return 1;
    main_window.results = results.field;

    tavelin::gui::apply_grid(window.handle);
    ShowWindow(window.handle, show);
    UpdateWindow(window.handle);

    int code = tavelin::gui::run_message_loop();
    tavelin::shell::set_services(nullptr);
    tavelin::gui::stop();
    return code;
}

// Tavelin's start: the main window with its results box.
#include <windows.h>

#include "gui.h"

namespace {

struct MainWindow {
    HWND window = nullptr;
    HWND results_label = nullptr;
    HWND results = nullptr;
};

MainWindow main_window;

void lay_out(int width, int height) {
    HWND window = main_window.window;
    int margin = tavelin::gui::scaled(window, 12);
    int label_height = tavelin::gui::scaled(window, 20);
    int box_top = margin + label_height + tavelin::gui::scaled(window, 4);
    tavelin::gui::place(main_window.results_label, margin, margin, width - 2 * margin,
                        label_height);
    tavelin::gui::place(main_window.results, margin, box_top, width - 2 * margin,
                        height - box_top - margin);
}

std::optional<LRESULT> on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_SIZE:
            if (main_window.results != nullptr) lay_out(LOWORD(lparam), HIWORD(lparam));
            return 0;
        case WM_ACTIVATE:
            // Coming back to the program puts the reader where the answers are.
            if (LOWORD(wparam) != WA_INACTIVE && main_window.results != nullptr) {
                SetFocus(main_window.results);
                return 0;
            }
            return std::nullopt;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            (void)window;
            return std::nullopt;
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    if (!tavelin::gui::start(instance)) return 1;
    // Ignored: without it the controls keep the system font.
    (void)tavelin::gui::set_font_family(L"Segoe UI");

    main_window.window = tavelin::gui::create_window(L"Tavelin", 720, 520, nullptr, on_message);
    if (main_window.window == nullptr) return 1;
    main_window.results_label = tavelin::gui::create_label(main_window.window, L"&Results:");
    main_window.results = tavelin::gui::create_results_box(main_window.window);

    RECT client{};
    GetClientRect(main_window.window, &client);
    lay_out(client.right, client.bottom);
    ShowWindow(main_window.window, show);
    UpdateWindow(main_window.window);
    SetFocus(main_window.results);

    int code = tavelin::gui::run_message_loop();
    tavelin::gui::stop();
    return code;
}

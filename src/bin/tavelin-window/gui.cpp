#include "gui.h"

#include <commctrl.h>

#include <map>
#include <string>
#include <utility>

#include "platform/win32/handles.h"
#include "platform/win32/wide_text.h"

namespace tavelin::gui {

namespace {

constexpr wchar_t window_class[] = L"TavelinWindow";

HINSTANCE program_instance = nullptr;
std::wstring font_family;
// One font per screen density, kept until the program ends: a window moved
// to another screen gets its own without taking one away from the others.
std::map<UINT, platform::win32::Font> fonts;

UINT dpi_of(HWND window) {
    UINT dpi = window != nullptr ? GetDpiForWindow(window) : 0;
    return dpi != 0 ? dpi : GetDpiForSystem();
}

// The user's message-font size (their chosen text size), in the family set.
HFONT make_font(UINT dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    LONG height = -MulDiv(9, static_cast<int>(dpi), 72);
    if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi) &&
        metrics.lfMessageFont.lfHeight != 0) {
        height = metrics.lfMessageFont.lfHeight;
    }
    return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, font_family.c_str());
}

HFONT font_for(HWND window) {
    if (font_family.empty()) return nullptr;
    UINT dpi = dpi_of(window);
    auto found = fonts.find(dpi);
    if (found != fonts.end()) return found->second.get();
    platform::win32::Font font(make_font(dpi));
    if (!font.valid()) return nullptr;
    return fonts.emplace(dpi, std::move(font)).first->second.get();
}

void delete_fonts() {
    fonts.clear();
}

void apply_font(HWND control) {
    HFONT font = font_for(GetAncestor(control, GA_ROOT));
    if (font != nullptr) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

BOOL CALLBACK apply_font_to_child(HWND child, LPARAM) {
    apply_font(child);
    return TRUE;
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* handler = reinterpret_cast<Handler*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_DPICHANGED) {
        const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        EnumChildWindows(window, apply_font_to_child, 0);
    }
    std::optional<LRESULT> result;
    if (handler != nullptr) result = (*handler)(window, message, wparam, lparam);
    if (message == WM_NCDESTROY && handler != nullptr) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        delete handler;
    }
    return result ? *result : DefWindowProcW(window, message, wparam, lparam);
}

HWND create_child(HWND parent, const wchar_t* control_class, std::wstring_view text, DWORD style,
                  DWORD extended_style) {
    std::wstring caption(text);
    HWND control = CreateWindowExW(extended_style, control_class, caption.c_str(),
                                   WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent, nullptr,
                                   program_instance, nullptr);
    if (control != nullptr) apply_font(control);
    return control;
}

}  // namespace

bool start(HINSTANCE instance) {
    program_instance = instance;
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES;
    if (!InitCommonControlsEx(&controls)) return false;

    WNDCLASSEXW info{};
    info.cbSize = sizeof info;
    info.lpfnWndProc = window_procedure;
    info.hInstance = instance;
    info.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    info.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    info.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    info.lpszClassName = window_class;
    return RegisterClassExW(&info) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool set_font_family(std::wstring_view family) {
    delete_fonts();
    font_family = family;
    return font_for(nullptr) != nullptr;
}

HWND create_window(std::wstring_view title, int width, int height, HWND owner, Handler handler) {
    std::wstring caption(title);
    auto* stored = new Handler(std::move(handler));
    HWND window =
        CreateWindowExW(0, window_class, caption.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                        CW_USEDEFAULT, width, height, owner, nullptr, program_instance, stored);
    if (window == nullptr) {
        delete stored;
        return nullptr;
    }
    SetWindowPos(window, nullptr, 0, 0, scaled(window, width), scaled(window, height),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return window;
}

HWND create_label(HWND parent, std::wstring_view text) {
    return create_child(parent, WC_STATICW, text, SS_LEFT, 0);
}

HWND create_results_box(HWND parent) {
    return create_child(parent, WC_EDITW, L"",
                        WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
                        WS_EX_CLIENTEDGE);
}

void set_text(HWND control, std::string_view utf8) {
    SetWindowTextW(control, platform::win32::to_wide(utf8).c_str());
}

int scaled(HWND window, int length) {
    return MulDiv(length, static_cast<int>(dpi_of(window)), USER_DEFAULT_SCREEN_DPI);
}

void place(HWND control, int x, int y, int width, int height) {
    MoveWindow(control, x, y, width > 0 ? width : 0, height > 0 ? height : 0, TRUE);
}

int run_message_loop() {
    MSG message{};
    for (;;) {
        BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) return static_cast<int>(message.wParam);
        if (got == -1) return 1;
        HWND root = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
        if (root != nullptr && IsDialogMessageW(root, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void stop() {
    delete_fonts();
}

}  // namespace tavelin::gui

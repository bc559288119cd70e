// A thin layer over the Windows controls: window creation, the one global
// font, and the message loop. Everything else talks to HWNDs directly.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string_view>

namespace tavelin::gui {

// Handles one message of a window; none lets the default handling run.
using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

// Loads the common controls (version 6 through the manifest) and registers
// the program's window class. False when either fails.
[[nodiscard]] bool start(HINSTANCE instance);

// The font family every control gets, set before the first window is made;
// false when the font cannot be made (the controls then keep the system font).
[[nodiscard]] bool set_font_family(std::wstring_view family);

// A hidden top-level window; width and height are at 96 dots per inch and
// scaled to the screen. The handler receives the window's messages and the
// notifications of its children.
HWND create_window(std::wstring_view title, int width, int height, HWND owner, Handler handler);

// A static label; its text may carry an access key ("&Results:").
HWND create_label(HWND parent, std::wstring_view text);

// A read-only multi-line box for results, with a vertical scroll bar.
HWND create_results_box(HWND parent);

// Sets a control's text from UTF-8.
void set_text(HWND control, std::string_view utf8);

// Places a control, in pixels.
void place(HWND control, int x, int y, int width, int height);

// A length at 96 dots per inch in the window's current pixels.
int scaled(HWND window, int length);

// Runs until the quit message; keyboard navigation between controls works
// in every window. Returns the quit message's code.
int run_message_loop();

// Frees the font; call after the last window is gone.
void stop();

}  // namespace tavelin::gui

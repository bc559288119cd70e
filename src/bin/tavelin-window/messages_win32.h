// The message functions that need a window: focus moves that the screen
// reader announces, the Results box, and a window's text and class.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "bin/tavelin-window/logic/messages.h"

namespace tavelin::messages {

inline shell::WindowHandle handle_of(HWND window) {
    return reinterpret_cast<shell::WindowHandle>(window);
}

// An information box owned by the control's window (none without one); the
// questions are owned the same way.
void message_box(HWND owner, std::string_view text);

// "{what} has finished. Press OK to go to the {where}.", then the focus moves
// to the target.
void message_box_finished(HWND owner, std::string_view what, std::string_view where, HWND target);

bool ask_yes_no(HWND owner, std::string_view question);
bool ask_yes_no_default_no(HWND owner, std::string_view question);

// Moves the focus to the control; when it already had it, raises the focus
// event again so that the screen reader reads its new text, unless a window
// coming back has just restored the focus there (which was announced). At level
// everything logs "Moved to: {}" (a secret field by its label, never its
// text). Gives the window that had the focus.
HWND focus_control(HWND control);

// Logs the text under "Results box", puts it into the box with CR LF line
// ends, makes the box its window's remembered control (the cell) and puts the
// caret at the start.
void put_in_results_box(HWND results_box, HWND& remembered, std::string_view text);
// The same, then the focus moves there.
void show_in_results_box(HWND results_box, HWND& remembered, std::string_view text);

// The window's text (at most 4096 UTF-16 units) and class name, as UTF-8.
std::string window_text(HWND window);
// The whole text, however long (a box may hold far more than 4096 units).
std::string whole_text(HWND window);
std::string window_class_name(HWND window);

}  // namespace tavelin::messages

// Secondary windows are modal by hand: opening one disables its owner, and
// closing it enables the owner again before the focus goes back.
//
// The screen reader hears each of these focus moves once: a window that is
// shown or comes back gives its remembered control the focus, so the
// control to land on becomes that remembered control first (and a report is
// put in place before), and the focus move that follows raises nothing more.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "app.h"

namespace tavelin {

// Disables the owner (the manifest's, else the main window), shows the
// window and focuses `focus`, which becomes its remembered control.
void open_secondary(App& app, WindowId id, HWND focus);

// Enables the owner and hides the window; the owner comes back on `focus`
// (its remembered control from now on), or on the control it remembers
// when none is given. Moving the focus there is the caller's next step.
void hide_secondary(App& app, WindowId id, HWND focus);

// Closes a window the main window owns: a report goes into the Results box,
// which takes the focus; otherwise the focus goes where it goes after the
// About box (`focus_main_after` with the opening button).
void close_secondary(App& app, WindowId id, HWND opener, const std::optional<std::string>& report);

// Closes a window the main window owns with a report in the Results box.
void close_with_report(App& app, WindowId id, std::string_view report);

// The owner of a window: the manifest's, else the main window.
WindowId owner_of(WindowId id);

}  // namespace tavelin

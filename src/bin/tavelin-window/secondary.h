// Secondary windows are modal by hand: opening one disables its owner, and
// closing it enables the owner again before the focus goes back.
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

// Enables the owner and hides the window. The focus is the caller's next
// step: `finish_closing` for windows the main window owns.
void hide_secondary(App& app, WindowId id);

// After a window owned by the main window closed: a report goes into the
// Results box (which takes the focus); otherwise the focus goes where it
// goes after the About box (`focus_main_after` with the opening button).
void finish_closing(App& app, HWND opener, const std::optional<std::string>& report);

// The owner of a window: the manifest's, else the main window.
WindowId owner_of(WindowId id);

}  // namespace tavelin

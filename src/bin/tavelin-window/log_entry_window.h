// The Add log entry window, and Open my log in Notepad.
#pragma once

#include "app.h"

namespace tavelin {

// Fills the window's slots and the main-window button for Notepad.
void install_log_entry_window(App& app);

void open_add_log_entry_window(App& app);
void close_add_log_entry_window(App& app);
void open_my_log_in_notepad(App& app);

}  // namespace tavelin

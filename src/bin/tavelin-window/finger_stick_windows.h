// The Add finger-stick reading form (adding, or changing a reading chosen in
// the list) and the Finger-stick readings list.
#pragma once

#include <optional>

#include "app.h"

namespace tavelin {

// Fills both windows' slots and the main-window buttons that open them.
void install_finger_stick_windows(App& app);

void open_add_finger_stick_window(App& app);
void close_add_finger_stick_window(App& app);
void open_finger_sticks_window(App& app);
void close_finger_sticks_window(App& app);

}  // namespace tavelin

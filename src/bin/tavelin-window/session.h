// The first time the user sees the program in a run, and the once-per-run
// checks after it; the agreement and the first-run sensor question.
#pragma once

#include <optional>
#include <string>

#include "app.h"

namespace tavelin {

// Shows the main window and fills its Results box; `extra` follows the
// settings messages.
void start_session(App& app, const std::optional<std::string>& extra);

// The once-per-run questions; safe to call again (a window it opened
// resumes it when it closes).
void startup_checks(App& app);

// The agreement window alone, its text box focused with the caret at the start.
void open_agreement_window(App& app);
void on_agreement_start(App& app);

void open_sensor_question_window(App& app);
void close_sensor_question_window(App& app, bool ok);

// The slots of the start-up windows, and the checks for the windows that
// resume them.
void install_session(App& app);

}  // namespace tavelin

// The exit work on the built program: after the message loop, and at the end
// of the Windows session, which can end the process before the loop does.
#pragma once

#include <memory>

#include "app.h"
#include "bin/tavelin-window/logic/lifecycle.h"

namespace tavelin {

// The real model steps: tray icon, problem log, safety copies, update install.
startup::ExitSteps exit_steps(HWND main_window);

// The exit work, once: `session_ending` leaves a kept update uninstalled.
void run_exit_work(App& app, const startup::ExitSteps& steps, bool session_ending);

}  // namespace tavelin

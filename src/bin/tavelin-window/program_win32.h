// The program's own steps for the start-up controller: the real windows,
// hooks, tray and message loop around the one application record.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "app.h"
#include "bin/tavelin-window/logic/program_run.h"

namespace tavelin {

// What the program holds for its run: the record's only strong reference.
struct Program {
    HINSTANCE instance = nullptr;
    std::shared_ptr<App> app;
};

// The model's steps with the windows' steps filled in over `program`.
startup::RunSteps program_steps(Program& program);

// Every argument of the command line, the program path first, as UTF-8.
std::vector<std::string> command_line_arguments();

}  // namespace tavelin

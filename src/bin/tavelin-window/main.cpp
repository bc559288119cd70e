// Tavelin's entry: the start-up controller over the real shell and windows.
#include <windows.h>

#include "gui.h"
#include "program_win32.h"
#include "shell_win32.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    tavelin::shell::WindowsShell shell;
    tavelin::Program program{instance, nullptr};
    int code = tavelin::startup::run(tavelin::command_line_arguments(), shell,
                                     tavelin::program_steps(program));
    tavelin::gui::stop();
    return code;
}

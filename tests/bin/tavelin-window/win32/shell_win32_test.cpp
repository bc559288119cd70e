// The real shell services that can run inside a throw-away Wine prefix.
#include "shell_win32.h"

#include <windows.h>
#include <gtest/gtest.h>

#include "bin/tavelin-window/logic/lifecycle.h"
#include "gui.h"
#include "platform/platform.h"

namespace tavelin::shell {
namespace {

// Exercises the Windows shell services against the real registry and message loop. The Run value
// under the current user's key is written, read back and removed, both directly and through
// tray::set_start_with_windows once set_services points at this shell. The tests also check that
// starting a missing program returns the system's error text, and that a timer set through the
// shell delivers WM_TIMER to its window's handler. A test that installs the shell as the services
// sets them back to null before it ends.
TEST(WindowsShell, RunValueIsWrittenAndRemoved) {
    WindowsShell shell;
    EXPECT_EQ(shell.set_run_value("\"C:\\Tavelin\\tavelin.exe\" --tray"), std::nullopt);
    wchar_t value[256] = {};
    DWORD size = sizeof value;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                           L"Tavelin", RRF_RT_REG_SZ, nullptr, value, &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(value, L"\"C:\\Tavelin\\tavelin.exe\" --tray");
    EXPECT_EQ(shell.remove_run_value(), std::nullopt);
    // Removing a value that is already gone still returns no error, so repeated removals cost
    // callers nothing.
    EXPECT_EQ(shell.remove_run_value(), std::nullopt) << "already gone is no failure";
}

TEST(WindowsShell, StartWithWindowsNamesThisProgramWithTray) {
    WindowsShell shell;
    set_services(&shell);
    std::optional<std::filesystem::path> program = platform::program_file_path();
    ASSERT_TRUE(program);
    std::string path = platform::path_to_utf8(*program);
    EXPECT_EQ(tray::set_start_with_windows(true, path), std::nullopt);
    wchar_t value[1024] = {};
    DWORD size = sizeof value;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                           L"Tavelin", RRF_RT_REG_SZ, nullptr, value, &size),
              ERROR_SUCCESS);
    // The stored command quotes the program's full path and adds --tray, the same form the first
    // test writes directly.
    EXPECT_EQ(std::wstring(value), L"\"" + program->wstring() + L"\" --tray");
    EXPECT_EQ(tray::set_start_with_windows(false, path), std::nullopt);
    // RegGetValueW overwrites size with the number of bytes it wrote, so size is set back to the
    // buffer's size before the second read.
    size = sizeof value;
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                           L"Tavelin", RRF_RT_REG_SZ, nullptr, value, &size),
              ERROR_FILE_NOT_FOUND);
    set_services(nullptr);
}

TEST(WindowsShell, MissingProgramGivesTheSystemsText) {
    WindowsShell shell;
    std::optional<std::string> error = shell.start_process("C:\\no such folder\\none.exe", "");
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("(os error "), std::string::npos) << *error;
}

TEST(WindowsShell, TimersReachTheirWindow) {
    ASSERT_TRUE(gui::start(GetModuleHandleW(nullptr)));
    int ticks = 0;
    gui::Made window = gui::create_window(
        {.title = "Timer",
         .handler = [&](HWND, UINT message, WPARAM id, LPARAM) -> std::optional<LRESULT> {
             // Only WM_TIMER messages carrying the id given to set_timer are counted, so another
             // timer cannot make the test pass.
             if (message == WM_TIMER && id == 31233) ++ticks;
             return std::nullopt;
         }});
    ASSERT_TRUE(window.ok());
    WindowsShell shell;
    auto handle = reinterpret_cast<WindowHandle>(window.handle);
    ASSERT_TRUE(shell.set_timer(handle, 31233, 10));
    // Not the rig's pump: it waits for the messages to stop, and a
    // repeating timer's never do.
    for (int round = 0; round < 200 && ticks == 0; ++round) {
        Sleep(10);
        MSG message{};
        while (ticks == 0 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            gui::process_message(message);
        }
    }
    EXPECT_GT(ticks, 0);
    shell.kill_timer(handle, 31233);
    DestroyWindow(window.handle);
}

}  // namespace
}  // namespace tavelin::shell

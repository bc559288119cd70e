/*
 * Implements the shell services over the Win32 API: message boxes, the open, save and folder
 * dialogs, opening documents, starting programs, the per-user Run registry value, the
 * notification-area icon, timers and quitting. Text arrives as UTF-8, goes to the system as UTF-16
 * through to_wide, and comes back through to_utf8. Each of the four dialog methods first calls
 * gui::settle_focus_before_box for its owner and keeps a gui::DeferredReturn alive for the whole
 * call. The three tray methods name one icon by the same pair, window handle plus tray_icon_id, so
 * show, change and remove all reach the same icon. Failure comes back as false, nullopt or an
 * error text.
 */
#include "shell_win32.h"

#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <filesystem>

#include "bin/tavelin-window/logic/lifecycle.h"
#include "gui.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/win32/wide_text.h"

namespace tavelin::shell {

namespace {

using platform::win32::to_utf8;
using platform::win32::to_wide;

// The per-user Run key, which Windows reads at sign-in, and the value name this program writes
// there.
constexpr wchar_t run_key[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t run_value[] = L"Tavelin";
// Together with the window handle, this id names the icon for every add, modify, version and
// delete call.
constexpr UINT tray_icon_id = 1;

HWND window_of(WindowHandle handle) {
    return reinterpret_cast<HWND>(handle);
}

// Success maps to nullopt; any other status becomes the system's message text for that code.
std::optional<std::string> error_of(LSTATUS status) {
    if (status == ERROR_SUCCESS) return std::nullopt;
    return platform::os_error_text(static_cast<uint32_t>(status));
}

// "name\0patterns\0...\0\0" for the file dialogs.
std::wstring filter_text(const std::vector<FileFilter>& filters) {
    // Each filter adds its name and its patterns, each ended by a null, so one filter {"Text
    // files", "*.txt"} yields L"Text files\0*.txt\0\0".
    std::wstring text;
    for (const FileFilter& filter : filters) {
        text += to_wide(filter.name);
        text += L'\0';
        text += to_wide(filter.patterns);
        text += L'\0';
    }
    // The extra null after the last pair ends the list for the dialog.
    text += L'\0';
    return text;
}

// N is taken from the target array, so the cut always fits it: szTip has 128 units, which leaves
// at most 127 characters plus the null.
template <size_t N>
void copy_text(wchar_t (&target)[N], std::string_view text) {
    // Cut by whole characters: half a surrogate pair reads as garbage.
    std::wstring wide = to_wide(tray::cut_to_utf16_units(text, N - 1));
    // Caps the length at N - 1 even after the cut, keeping one unit for the terminator.
    size_t length = std::min(wide.size(), N - 1);
    // If the cap falls just after a high surrogate, that unit is dropped as well; with N = 128 and
    // a high surrogate at unit 126, 126 units are kept.
    if (length < wide.size() && length > 0 && IS_HIGH_SURROGATE(wide[length - 1])) --length;
    wide.copy(target, length);
    target[length] = L'\0';
}

std::optional<std::string> file_dialog(WindowHandle owner, std::string_view title,
                                       const std::vector<FileFilter>& filters) {
    std::wstring filter = filter_text(filters);
    std::wstring caption = to_wide(title);
    // The buffer starts all nulls, so the dialog shows an empty name box, and nMaxFile below gives
    // it the buffer's full size.
    std::wstring path(32768, L'\0');
    OPENFILENAMEW info{};
    info.lStructSize = sizeof info;
    info.hwndOwner = window_of(owner);
    info.lpstrFilter = filter.c_str();
    info.lpstrFile = path.data();
    info.nMaxFile = static_cast<DWORD>(path.size());
    info.lpstrTitle = caption.c_str();
    info.Flags = OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER | OFN_FILEMUSTEXIST;
    // A zero return, whether the user cancelled or the dialog failed, gives nullopt.
    if (!GetOpenFileNameW(&info)) return std::nullopt;
    // Passing c_str() stops the conversion at the first null, so the buffer's unused tail is
    // dropped.
    return to_utf8(path.c_str());
}

// Every surrogate in its pair: anything else has no UTF-8 form.
bool is_well_formed(std::wstring_view text) {
    // Example: a high unit followed by a low unit passes, and the loop steps over both; a lone
    // high unit at the end, or a low unit with no high before it, fails.
    for (size_t i = 0; i < text.size(); ++i) {
        if (IS_HIGH_SURROGATE(text[i])) {
            if (i + 1 == text.size() || !IS_LOW_SURROGATE(text[i + 1])) return false;
            ++i;
        } else if (IS_LOW_SURROGATE(text[i])) {
            return false;
        }
    }
    return true;
}

// "html" for a first filter of "*.html"; none for several patterns or a wildcard.
std::wstring default_extension(const std::vector<FileFilter>& filters) {
    if (filters.empty()) return {};
    std::string_view pattern = filters.front().patterns;
    // The check for ";*?" starts at index 2, after the "*.": "*.htm;*.html" and "*.*" both give no
    // default, "*.html" gives "html".
    if (!pattern.starts_with("*.") || pattern.find_first_of(";*?", 2) != std::string_view::npos) {
        return {};
    }
    return to_wide(pattern.substr(2));
}

NOTIFYICONDATAW icon_data(const TrayIcon& icon) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window_of(icon.window);
    data.uID = tray_icon_id;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
    data.uCallbackMessage = icon.callback;
    // Icon resource 1 of the running executable, with the stock application icon as fallback when
    // it fails to load.
    data.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    if (data.hIcon == nullptr) data.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    // NIF_SHOWTIP is set because, with version 4 notifications, the standard tooltip is only shown
    // when that flag is present.
    copy_text(data.szTip, icon.tooltip);
    // A balloon is added only when it has a title; with an empty title the update changes only the
    // icon and tooltip.
    if (!icon.balloon_title.empty()) {
        data.uFlags |= NIF_INFO;
        copy_text(data.szInfoTitle, icon.balloon_title);
        copy_text(data.szInfo, icon.balloon_text);
        data.dwInfoFlags = NIIF_INFO;
    }
    return data;
}

}  // namespace

int WindowsShell::message_box(WindowHandle owner, std::string_view text, std::string_view caption,
                              unsigned flags) {
    HWND window = window_of(owner);
    // A handle that no longer names a window is dropped, so the box opens without an owner.
    if (window != nullptr && !IsWindow(window)) window = nullptr;
    gui::settle_focus_before_box(window);
    // The owner comes back on itself; the flow decides where the focus lands.
    gui::DeferredReturn deferred(window);
    // MessageBoxW returns the ID of the button that was pressed, and the caller compares it
    // against its flags.
    return MessageBoxW(window, to_wide(text).c_str(), to_wide(caption).c_str(), flags);
}

std::optional<std::string> WindowsShell::choose_file(WindowHandle owner, std::string_view title,
                                                     const std::vector<FileFilter>& filters) {
    gui::settle_focus_before_box(window_of(owner));
    gui::DeferredReturn deferred(window_of(owner));
    return file_dialog(owner, title, filters);
}

std::optional<std::string> WindowsShell::choose_folder(WindowHandle owner, std::string_view title) {
    std::wstring caption = to_wide(title);
    BROWSEINFOW info{};
    info.hwndOwner = window_of(owner);
    info.lpszTitle = caption.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    gui::settle_focus_before_box(info.hwndOwner);
    gui::DeferredReturn deferred(info.hwndOwner);
    // A null return means the user cancelled or picked nothing that has a file-system path.
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    if (chosen == nullptr) return std::nullopt;
    std::wstring path(32768, L'\0');
    bool got =
        SHGetPathFromIDListEx(chosen, path.data(), static_cast<DWORD>(path.size()), GPFIDL_DEFAULT);
    // The item list is freed whether or not the path could be read.
    CoTaskMemFree(chosen);
    if (!got) return std::nullopt;
    return to_utf8(path.c_str());
}

std::optional<std::string> WindowsShell::choose_save_file(WindowHandle owner,
                                                          std::string_view title,
                                                          std::string_view suggested_name,
                                                          const std::vector<FileFilter>& filters) {
    std::wstring filter = filter_text(filters);
    std::wstring caption = to_wide(title);
    std::wstring extension = default_extension(filters);
    // The suggested name is copied in first, so the dialog opens with it in the name box, cut to
    // 2047 characters.
    wchar_t path[2048];
    copy_text(path, suggested_name);
    OPENFILENAMEW info{};
    info.lStructSize = sizeof info;
    info.hwndOwner = window_of(owner);
    info.lpstrFilter = filter.c_str();
    info.lpstrFile = path;
    info.nMaxFile = 2048;
    info.lpstrTitle = caption.c_str();
    // With no single-pattern default, no extension is appended to a name typed without one.
    info.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    info.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_EXPLORER | OFN_NOCHANGEDIR;
    gui::settle_focus_before_box(info.hwndOwner);
    gui::DeferredReturn deferred(info.hwndOwner);
    if (!GetSaveFileNameW(&info)) return std::nullopt;
    std::wstring_view chosen(path);
    // An empty name, or one with an unpaired surrogate, has no UTF-8 form and is treated like a
    // cancel.
    if (chosen.empty() || !is_well_formed(chosen)) return std::nullopt;
    return to_utf8(chosen);
}

bool WindowsShell::open(WindowHandle owner, std::string_view target, std::string_view parameters) {
    // The parameters are kept in a variable so the pointer chosen inside the call points into a
    // string that is still alive.
    std::wstring wide_parameters = to_wide(parameters);
    auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(
        window_of(owner), L"open", to_wide(target).c_str(),
        parameters.empty() ? nullptr : wide_parameters.c_str(), nullptr, SW_SHOWNORMAL));
    // ShellExecuteW reports success as a value above 32; smaller values are error codes.
    return result > 32;
}

std::optional<std::string> WindowsShell::start_process(std::string_view program,
                                                       std::string_view arguments,
                                                       std::string_view folder) {
    std::filesystem::path path = platform::path_from_utf8(program);
    // A bare name is one of the system's programs: the system would look for
    // it in the working folder only.
    if (!path.has_parent_path()) {
        wchar_t system[MAX_PATH];
        UINT length = GetSystemDirectoryW(system, MAX_PATH);
        // The folder is used only when the call succeeded and was not cut short; otherwise the
        // bare name is kept.
        if (length > 0 && length < MAX_PATH) {
            path = std::filesystem::path(std::wstring(system, length)) / path;
        }
    }
    std::wstring application = path.wstring();
    // The command line begins with the quoted program path; the arguments are appended as given,
    // so the caller must quote them.
    std::string line = platform::quote_windows_argument(platform::path_to_utf8(path));
    if (!arguments.empty()) line += " " + std::string(arguments);
    // The line is held in a writable wstring because CreateProcessW may change the command-line
    // buffer it is passed.
    std::wstring command = to_wide(line);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring working = to_wide(folder);
    // No handles are inherited and the parent's environment is used; an empty folder means the
    // child starts in this process's working folder.
    if (!CreateProcessW(application.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        working.empty() ? nullptr : working.c_str(), &startup, &process)) {
        return platform::os_error_text(GetLastError());
    }
    // Both handles are closed at once: the child keeps running, and nothing here waits for it or
    // reads its exit code.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return std::nullopt;
}

std::optional<std::string> WindowsShell::set_run_value(std::string_view command) {
    std::wstring value = to_wide(command);
    // The size in bytes includes the terminating null, so the command "abc" is written as 8 bytes.
    LSTATUS status = RegSetKeyValueW(HKEY_CURRENT_USER, run_key, run_value, REG_SZ, value.c_str(),
                                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    // The user is told the number the call returned.
    if (status == ERROR_SUCCESS) return std::nullopt;
    return std::to_string(status);
}

std::optional<std::string> WindowsShell::remove_run_value() {
    LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, run_key, run_value);
    // A value that is already gone counts as success, so removing it twice does no harm.
    if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
    return error_of(status);
}

bool WindowsShell::show_tray_icon(const TrayIcon& icon) {
    NOTIFYICONDATAW data = icon_data(icon);
    if (!Shell_NotifyIconW(NIM_ADD, &data)) return false;
    // The version can only be set on an icon that has been added, so it follows NIM_ADD as a
    // second call.
    data.uVersion = NOTIFYICON_VERSION_4;
    if (Shell_NotifyIconW(NIM_SETVERSION, &data)) return true;
    // Without version 4 its notifications would be misread: no icon at all.
    Shell_NotifyIconW(NIM_DELETE, &data);
    return false;
}

bool WindowsShell::change_tray_icon(const TrayIcon& icon) {
    NOTIFYICONDATAW data = icon_data(icon);
    // Replaces tooltip, icon and balloon on the icon found by the same window and id.
    return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

void WindowsShell::remove_tray_icon(WindowHandle window) {
    // Only the window and the id are needed to find the icon to delete.
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window_of(window);
    data.uID = tray_icon_id;
    Shell_NotifyIconW(NIM_DELETE, &data);
}

bool WindowsShell::set_timer(WindowHandle window, std::uintptr_t id, unsigned milliseconds) {
    // With no timer procedure, WM_TIMER messages go to the window, and reusing an id resets that
    // timer.
    return SetTimer(window_of(window), id, milliseconds, nullptr) != 0;
}

void WindowsShell::kill_timer(WindowHandle window, std::uintptr_t id) {
    KillTimer(window_of(window), id);
}

void WindowsShell::quit(int code) {
    // Posts WM_QUIT, so the message loop ends with this code once the messages already queued have
    // been handled.
    PostQuitMessage(code);
}

}  // namespace tavelin::shell

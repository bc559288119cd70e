// Crash reporting for system faults and finding another running copy.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide_text.h"

namespace tavelin::platform {

namespace {

// The handler set by install_crash_handler. on_unhandled_exception calls it at most once per
// process, because nothing ever sets `crashing` back to 0.
void (*crash_handler)(const char*) = nullptr;
// The filter that was installed before ours, so that it still sees the fault after our report. It
// stays null if SetUnhandledExceptionFilter handed back our own filter, so a second install can't
// make the filter call itself.
LPTOP_LEVEL_EXCEPTION_FILTER previous_filter = nullptr;
// 0 until the first unhandled fault. InterlockedExchange sets it to 1, so faults on other threads
// that arrive at the same time also skip the handler.
volatile LONG crashing = 0;

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* pointers) {
    // A fault inside the handler itself must not loop back into it.
    if (InterlockedExchange(&crashing, 1) == 0 && crash_handler != nullptr) {
        const EXCEPTION_RECORD* record = pointers != nullptr ? pointers->ExceptionRecord : nullptr;
        char message[96];
        if (record != nullptr) {
            // snprintf truncates to the 96-byte buffer rather than overrunning it. An 8-digit code
            // plus a 64-bit pointer fits with room to spare.
            std::snprintf(message, sizeof message, "exception 0x%08lX at address %p",
                          static_cast<unsigned long>(record->ExceptionCode),
                          record->ExceptionAddress);
        } else {
            std::snprintf(message, sizeof message, "unknown");
        }
        crash_handler(message);
    }
    // The earlier filter decides the outcome. Without one, EXCEPTION_CONTINUE_SEARCH hands the
    // fault on to the system's default handling.
    if (previous_filter != nullptr) return previous_filter(pointers);
    return EXCEPTION_CONTINUE_SEARCH;
}

// The file name part of a Windows path, lower-cased.
std::wstring lower_file_name(std::wstring path) {
    // Either separator counts, so "C:\\Tools\\App.EXE" gives "app.exe", and a path with no
    // separator is used whole.
    size_t slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    // Both names compared in match_window pass through here, so the match ignores case.
    if (!name.empty()) CharLowerBuffW(name.data(), static_cast<DWORD>(name.size()));
    return name;
}

std::wstring own_program_name() {
    auto path = program_file_path();
    // Empty when the program's own path is unknown; find_other_copy_window then gives up.
    return path ? lower_file_name(path->wstring()) : std::wstring();
}

// Passed to match_window through EnumWindows' LPARAM. found stays null unless a window matches.
struct Search {
    std::wstring title;
    std::wstring program_name;
    HWND found = nullptr;
};

std::wstring program_name_of(DWORD process_id) {
    BOOL ok = FALSE;
    // On success, length becomes the count of characters written, without the terminating null. A
    // path too long for 1024 characters makes the query fail, which gives an empty name.
    wchar_t image[1024];
    DWORD length = 1024;
    {
        win32::Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
        if (!process.valid()) return {};
        ok = QueryFullProcessImageNameW(process.get(), 0, image, &length);
    }  // closed at once, before the name is worked on
    if (!ok) return {};
    return lower_file_name(std::wstring(image, length));
}

BOOL CALLBACK match_window(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    DWORD process_id = 0;
    GetWindowThreadProcessId(window, &process_id);
    // Our own windows and owned windows (dialogs, tool windows) are skipped. Returning TRUE keeps
    // the enumeration going.
    if (process_id == GetCurrentProcessId() || GetWindow(window, GW_OWNER) != nullptr) return TRUE;
    wchar_t title[256];
    int length = GetWindowTextW(window, title, 256);
    if (std::wstring_view(title, length > 0 ? static_cast<size_t>(length) : 0) != search->title) {
        return TRUE;
    }
    // Both the title and the lower-cased image name must match, so another program's window with
    // the same title is passed over.
    std::wstring name = program_name_of(process_id);
    if (name.empty() || name != search->program_name) return TRUE;
    search->found = window;
    // FALSE stops EnumWindows at the first match.
    return FALSE;
}

}  // namespace

void install_crash_handler(void (*handler)(const char* message)) {
    crash_handler = handler;
    LPTOP_LEVEL_EXCEPTION_FILTER before = SetUnhandledExceptionFilter(on_unhandled_exception);
    // Reinstalling keeps the first chained filter instead of chaining to ourselves.
    if (before != on_unhandled_exception) previous_filter = before;
}

uintptr_t find_other_copy_window(std::string_view title) {
    Search search{win32::to_wide(title), own_program_name(), nullptr};
    if (search.program_name.empty()) return 0;
    EnumWindows(match_window, reinterpret_cast<LPARAM>(&search));
    return reinterpret_cast<uintptr_t>(search.found);
}

// A window that is not visible is only sent hidden_message, and the other copy decides what to do
// with it. A visible window is restored if it is minimized and then brought to the front.
WakeResult wake_window(uintptr_t handle, uint32_t hidden_message) {
    HWND window = reinterpret_cast<HWND>(handle);
    if (window == nullptr || !IsWindow(window)) return WakeResult::failed;
    if (!IsWindowVisible(window)) {
        if (!PostMessageW(window, hidden_message, 0, 0)) return WakeResult::failed;
        return WakeResult::posted;
    }
    if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
    // If the other copy has a dialog open, the dialog gets the focus rather than its owner.
    HWND popup = GetLastActivePopup(window);
    // The result of SetForegroundWindow is not checked, so brought_forward is returned either way.
    SetForegroundWindow(popup != nullptr ? popup : window);
    return WakeResult::brought_forward;
}

}  // namespace tavelin::platform

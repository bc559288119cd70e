/*
 * Window-bound message helpers: boxes owned by a control's top-level window, focus moves that a
 * screen reader hears once, the Results box, and reading window text and class names as UTF-8.
 * focus_control and put_in_results_box share gui's unheard and focus-restored marks.
 */
#include "messages_win32.h"

#include "gui.h"
#include "platform/win32/wide_text.h"

namespace tavelin::messages {

namespace {

std::string wide_buffer_text(const wchar_t* buffer, int length) {
    // GetWindowTextW and GetClassNameW return 0 for both empty text and failure, so either gives
    // an empty string.
    if (length <= 0) return {};
    return platform::win32::to_utf8(std::wstring_view(buffer, static_cast<size_t>(length)));
}

// Boxes are owned by the control's top-level window.
shell::WindowHandle owner_of(HWND control) {
    // A null or already destroyed control gives handle 0, which means a box with no owner.
    if (control == nullptr || !IsWindow(control)) return 0;
    return handle_of(GetAncestor(control, GA_ROOT));
}

}  // namespace

void message_box(HWND owner, std::string_view text) {
    message_box(owner_of(owner), text);
}

void message_box_finished(HWND owner, std::string_view what, std::string_view where, HWND target) {
    message_box(owner, finished_text(what, where));
    focus_control(target);
}

bool ask_yes_no(HWND owner, std::string_view question) {
    return ask_yes_no(owner_of(owner), question);
}

bool ask_yes_no_default_no(HWND owner, std::string_view question) {
    return ask_yes_no_default_no(owner_of(owner), question);
}

HWND focus_control(HWND control) {
    if (problem_log::level() == problem_log::level_everything) {
        gui::Secret secret = gui::secret_of(control);
        if (secret == gui::Secret::none) {
            note_focus_move(window_text(control));
        } else {
            note_focus_move(secret_label(secret == gui::Secret::email));
        }
    }
    // The focus is read before SetFocus because setting it on a control that already has it raises
    // no focus event of its own.
    HWND before = GetFocus();
    HWND previous = SetFocus(control);
    gui::forget_unheard(control);
    // A window coming back has just given it the focus, and the system
    // announced that: a second event would have it read twice.
    bool heard = gui::take_focus_restored(control);
    // The event is raised by hand only in that case, and not when a returning window has just
    // announced it.
    if (before == control && !heard) {
        NotifyWinEvent(EVENT_OBJECT_FOCUS, control, OBJID_CLIENT, CHILDID_SELF);
    }
    return previous;
}

void put_in_results_box(HWND results_box, HWND& remembered, std::string_view text) {
    log_shown_message("Results box", text);
    gui::set_text(results_box, results_box_text(text));
    remembered = results_box;
    SendMessageW(results_box, EM_SETSEL, 0, 0);
    // When the text changes without the focus, the box is marked unheard. focus_control clears
    // that mark when the focus moves there.
    if (GetFocus() != results_box) gui::note_unheard(results_box);
}

void show_in_results_box(HWND results_box, HWND& remembered, std::string_view text) {
    put_in_results_box(results_box, remembered, text);
    focus_control(results_box);
}

std::string window_text(HWND window) {
    wchar_t buffer[4096];
    int length = GetWindowTextW(window, buffer, 4096);
    return wide_buffer_text(buffer, length);
}

std::string whole_text(HWND window) {
    int length = GetWindowTextLengthW(window);
    if (length <= 0) return {};
    std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
    // The count actually read is used, not the earlier length, because the text may shrink between
    // the two calls. The extra unit holds the terminator.
    int read = GetWindowTextW(window, buffer.data(), length + 1);
    return wide_buffer_text(buffer.data(), read);
}

std::string window_class_name(HWND window) {
    wchar_t buffer[256];
    int length = GetClassNameW(window, buffer, 256);
    return wide_buffer_text(buffer, length);
}

}  // namespace tavelin::messages

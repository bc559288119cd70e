#include "unusable_focus.h"

namespace tavelin::test::rig {

namespace {

UnusableFocus* watching = nullptr;

// The control's own style: a control in a window being closed stays usable,
// and so does a window of its own.
bool unusable(HWND control) {
    auto style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
    if ((style & WS_CHILD) == 0) return false;
    return (style & WS_DISABLED) != 0 || (style & WS_VISIBLE) == 0;
}

}  // namespace

UnusableFocus::UnusableFocus() {
    watching = this;
    hook_ = SetWindowsHookExW(WH_CALLWNDPROC, on_message, nullptr, GetCurrentThreadId());
}

UnusableFocus::~UnusableFocus() {
    if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
    watching = nullptr;
}

LRESULT CALLBACK UnusableFocus::on_message(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HC_ACTION && watching != nullptr) {
        const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lparam);
        if (sent->message == WM_KILLFOCUS && unusable(sent->hwnd)) {
            watching->controls_.push_back(sent->hwnd);
        }
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

}  // namespace tavelin::test::rig

#include "rig.h"

#include <algorithm>

#include "platform/win32/wide_text.h"

namespace tavelin::test::rig {

namespace {

// Each live recorder hears its own hook, so that two at once do not hear
// every event twice.
std::vector<FocusEvents*> recorders;
BoxDriver* driving = nullptr;

void set_key(BYTE (&state)[256], int key, bool down) {
    state[key] = down ? 0x80 : 0;
}

LPARAM key_parameter(UINT virtual_key, bool up, bool alt) {
    UINT scan = MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC);
    LPARAM value = 1 | (static_cast<LPARAM>(scan & 0xFF) << 16);
    if (alt) value |= LPARAM{1} << 29;
    // Bit 30 is the previous state: clear for a first press (no repeat).
    if (up) value |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
    return value;
}

HWND find_box() {
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM result) -> BOOL {
            wchar_t name[16];
            if (IsWindowVisible(window) && GetClassNameW(window, name, 16) > 0 &&
                lstrcmpW(name, L"#32770") == 0) {
                *reinterpret_cast<HWND*>(result) = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

}  // namespace

void pump() {
    int idle_rounds = 0;
    while (idle_rounds < 3) {
        MSG message{};
        bool any = false;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            gui::process_message(message);
        }
        idle_rounds = any ? 0 : idle_rounds + 1;
        if (!any) Sleep(5);
    }
}

void press_key(UINT virtual_key, Modifiers modifiers) {
    BYTE saved[256];
    GetKeyboardState(saved);
    BYTE state[256];
    std::copy(std::begin(saved), std::end(saved), std::begin(state));
    set_key(state, VK_CONTROL, modifiers.ctrl);
    set_key(state, VK_LCONTROL, modifiers.ctrl);
    set_key(state, VK_SHIFT, modifiers.shift);
    set_key(state, VK_LSHIFT, modifiers.shift);
    set_key(state, VK_MENU, modifiers.alt);
    set_key(state, VK_LMENU, modifiers.alt);
    SetKeyboardState(state);

    HWND target = GetFocus();
    if (target == nullptr) target = GetActiveWindow();
    // Alt makes them system keys, as a real keyboard would.
    UINT down = modifiers.alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
    UINT up = modifiers.alt ? WM_SYSKEYUP : WM_KEYUP;
    PostMessageW(target, down, virtual_key, key_parameter(virtual_key, false, modifiers.alt));
    pump();
    PostMessageW(GetFocus() != nullptr ? GetFocus() : target, up, virtual_key,
                 key_parameter(virtual_key, true, modifiers.alt));
    pump();
    SetKeyboardState(saved);
}

std::string text_of(HWND window) {
    int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    int got = GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<size_t>(std::max(got, 0)));
    return platform::win32::to_utf8(text);
}

void bring_forward(HWND window) {
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    SetActiveWindow(window);
    pump();
}

FocusEvents::FocusEvents() {
    recorders.push_back(this);
    hook_ = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr, on_event,
                            GetCurrentProcessId(), GetCurrentThreadId(), WINEVENT_OUTOFCONTEXT);
}

FocusEvents::~FocusEvents() {
    if (hook_ != nullptr) UnhookWinEvent(hook_);
    std::erase(recorders, this);
}

size_t FocusEvents::count_for(HWND window) const {
    return static_cast<size_t>(std::count(windows_.begin(), windows_.end(), window));
}

void CALLBACK FocusEvents::on_event(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG,
                                    DWORD, DWORD) {
    if (event != EVENT_OBJECT_FOCUS || object != OBJID_CLIENT) return;
    for (FocusEvents* recorder : recorders) {
        if (recorder->hook_ != hook) continue;
        recorder->windows_.push_back(window);
        recorder->texts_.push_back(text_of(window));
    }
}

BoxDriver::BoxDriver(BoxAction action, int button, FocusEvents* after_box)
    : action_(action), button_(button), after_box_(after_box) {
    driving = this;
    timer_ = SetTimer(nullptr, 0, 30, on_timer);
}

BoxDriver::~BoxDriver() {
    if (timer_ != 0) KillTimer(nullptr, timer_);
    driving = nullptr;
}

void CALLBACK BoxDriver::on_timer(HWND, UINT, UINT_PTR, DWORD) {
    if (driving == nullptr || driving->seen_.seen) return;
    if (HWND box = find_box()) driving->drive(box);
}

void BoxDriver::drive(HWND box) {
    KillTimer(nullptr, timer_);
    timer_ = 0;
    seen_.seen = true;
    seen_.caption = text_of(box);
    // The box's text is the static with ID 0xFFFF.
    if (HWND text = GetDlgItem(box, 0xFFFF)) seen_.text = text_of(text);
    for (int id : {IDOK, IDCANCEL, IDYES, IDNO}) {
        HWND button = GetDlgItem(box, id);
        if (button != nullptr && IsWindowVisible(button)) seen_.buttons.push_back(id);
    }
    // Wine's boxes answer DM_GETDEFID with IDOK whatever they hold; the
    // default button is the one drawn as such.
    for (int id : seen_.buttons) {
        LONG style = GetWindowLongW(GetDlgItem(box, id), GWL_STYLE);
        if ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) seen_.default_button = id;
    }

    if (after_box_ != nullptr) after_box_->clear();
    HWND focus = GetFocus();
    if (focus == nullptr || (focus != box && !IsChild(box, focus))) focus = box;
    switch (action_) {
        case BoxAction::enter:
            PostMessageW(focus, WM_KEYDOWN, VK_RETURN, key_parameter(VK_RETURN, false, false));
            PostMessageW(focus, WM_KEYUP, VK_RETURN, key_parameter(VK_RETURN, true, false));
            break;
        case BoxAction::escape:
            PostMessageW(focus, WM_KEYDOWN, VK_ESCAPE, key_parameter(VK_ESCAPE, false, false));
            PostMessageW(focus, WM_KEYUP, VK_ESCAPE, key_parameter(VK_ESCAPE, true, false));
            break;
        case BoxAction::press:
            if (HWND button = GetDlgItem(box, button_)) SendMessageW(button, BM_CLICK, 0, 0);
            break;
    }
}

}  // namespace tavelin::test::rig

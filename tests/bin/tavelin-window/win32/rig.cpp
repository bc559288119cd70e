/*
 * Drives real Win32 windows for tests. pump() drains the thread's messages until it is idle,
 * press_key() posts a key press under faked modifier state, and text_of() reads a window's text.
 * FocusEvents records focus events through its own hook. BoxDriver finds system dialog boxes from
 * a thread timer and answers them while their modal loop runs, leaving a mark at each box.
 * hearing_findings() checks a recorder's events against those marks. The recorders list and the
 * single driving pointer are shared by all instances.
 */
#include "rig.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "messages_win32.h"
#include "platform/win32/wide_text.h"

namespace tavelin::test::rig {

namespace {

// Each live recorder hears its own hook, so that two at once do not hear
// every event twice.
std::vector<FocusEvents*> recorders;
// Set by each BoxDriver constructor and cleared by any destructor: a driver made while another
// lives takes over, and destroying either one stops both.
BoxDriver* driving = nullptr;

// The high bit 0x80 marks a key as down in a keyboard state array.
void set_key(BYTE (&state)[256], int key, bool down) {
    state[key] = down ? 0x80 : 0;
}

// Builds the key message's lParam: repeat count 1 in the low bits, the scan code in bits 16 to 23,
// bit 29 for Alt, and bits 30 and 31 on a key-up.
LPARAM key_parameter(UINT virtual_key, bool up, bool alt) {
    UINT scan = MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC);
    LPARAM value = 1 | (static_cast<LPARAM>(scan & 0xFF) << 16);
    if (alt) value |= LPARAM{1} << 29;
    // Bit 30 is the previous state: clear for a first press (no repeat).
    if (up) value |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
    return value;
}

// Returns the first visible top-level window of this thread whose class is the system dialog class
// #32770; returning FALSE from the callback stops the search.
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

// Returns once three rounds in a row bring no counted message, sleeping 5 ms after each idle
// round, so it always waits at least 15 ms; any counted message starts the count again.
void pump() {
    // A flow run straight from a test, outside any message, ends here.
    gui::settle_focus();
    int idle_rounds = 0;
    // Messages that never stop are a fault of their own (windows handing the
    // activation back and forth, say): told, not waited out.
    DWORD start = GetTickCount();
    while (idle_rounds < 3) {
        MSG message{};
        bool any = false;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // A box driver's ticks come for as long as it lives: no work of
            // the program's, so they never keep the pump going.
            if (message.hwnd != nullptr || message.message != WM_TIMER) any = true;
            // The 20-second limit is checked only while messages are still arriving, and it ends
            // the pump with a test failure that names the message and its window.
            if (GetTickCount() - start > 20000) {
                ADD_FAILURE() << "messages keep coming: " << std::hex << message.message << " to a "
                              << messages::window_class_name(message.hwnd) << " \""
                              << text_of(message.hwnd) << "\"";
                return;
            }
            gui::process_message(message);
        }
        idle_rounds = any ? 0 : idle_rounds + 1;
        if (!any) Sleep(5);
    }
}

// Sets both the generic and the left modifier keys so that a check of either sees them, and puts
// the saved state back at the end.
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
    // The down message is pumped before the up is posted, so its handler runs first; the up then
    // goes to whatever has the focus, since the press may have moved it.
    PostMessageW(target, down, virtual_key, key_parameter(virtual_key, false, modifiers.alt));
    pump();
    PostMessageW(GetFocus() != nullptr ? GetFocus() : target, up, virtual_key,
                 key_parameter(virtual_key, true, modifiers.alt));
    pump();
    SetKeyboardState(saved);
}

// The buffer has room for the terminator, and a negative count from GetWindowTextW leaves an empty
// string.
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

// The recorder is listed before the hook is set. The hook is out of context and limited to this
// thread, so its events arrive through this thread's message loop, in pump() or in a box's loop.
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

// Only focus events on a window's client object are kept. Each recorder whose own hook raised the
// event appends the window, its text, whether it was enabled and visible, and its top-level class,
// so the four lists share one index per event.
void CALLBACK FocusEvents::on_event(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG,
                                    DWORD, DWORD) {
    if (event != EVENT_OBJECT_FOCUS || object != OBJID_CLIENT) return;
    for (FocusEvents* recorder : recorders) {
        if (recorder->hook_ != hook) continue;
        recorder->windows_.push_back(window);
        recorder->texts_.push_back(text_of(window));
        recorder->usable_.push_back(IsWindowEnabled(window) && IsWindowVisible(window));
        recorder->root_classes_.push_back(
            messages::window_class_name(GetAncestor(window, GA_ROOT)));
    }
}

// A single-step driver clears the recorder's earlier events when its box shows, so only what
// follows the box is checked. The 30 ms thread timer also fires inside the box's modal loop, which
// lets on_timer act while the test's call is blocked.
BoxDriver::BoxDriver(BoxAction action, int button, FocusEvents* after_box)
    : steps_{BoxStep{action, button, {}}}, events_(after_box), forget_before_(true) {
    driving = this;
    timer_ = SetTimer(nullptr, 0, 30, on_timer);
}

BoxDriver::BoxDriver(std::vector<BoxStep> steps, FocusEvents* events)
    : steps_(std::move(steps)), events_(events) {
    driving = this;
    timer_ = SetTimer(nullptr, 0, 30, on_timer);
}

BoxDriver::~BoxDriver() {
    if (timer_ != 0) KillTimer(nullptr, timer_);
    driving = nullptr;
}

// When no box was seen, a static empty SeenBox is returned, so a test can still read its seen
// flag.
const SeenBox& BoxDriver::seen() const {
    static const SeenBox none;
    return boxes_.empty() ? none : boxes_.front();
}

void CALLBACK BoxDriver::on_timer(HWND, UINT, UINT_PTR, DWORD) {
    if (driving == nullptr) return;
    HWND box = find_box();
    // A box just answered may show a moment longer.
    if (box == nullptr || box == driving->last_box_) return;
    driving->drive(box);
}

void BoxDriver::drive(HWND box) {
    // A box beyond the steps is seen and closed with Escape, so that the
    // test goes on and can tell.
    static const BoxStep beyond{BoxAction::escape, 0, {}};
    // The step is picked by how many boxes came before, so the third box takes steps_[2]; a press
    // on a button the box lacks becomes an unscripted Escape.
    const BoxStep* step = boxes_.size() < steps_.size() ? &steps_[boxes_.size()] : &beyond;
    last_box_ = box;
    SeenBox seen;
    if (step == &beyond) seen.unscripted = true;
    if (step->action == BoxAction::press && GetDlgItem(box, step->button) == nullptr) {
        seen.unscripted = true;
        step = &beyond;
    }
    seen.seen = true;
    seen.caption = text_of(box);
    // The box's text is the static with ID 0xFFFF.
    if (HWND text = GetDlgItem(box, 0xFFFF)) seen.text = text_of(text);
    // Buttons are listed in this fixed order, not their order on screen, so a box with Cancel, Yes
    // and No reads as Cancel, Yes, No.
    for (int id : {IDOK, IDCANCEL, IDYES, IDNO}) {
        HWND button = GetDlgItem(box, id);
        if (button != nullptr && IsWindowVisible(button)) seen.buttons.push_back(id);
    }
    // Wine's boxes answer DM_GETDEFID with IDOK whatever they hold; the
    // default button is the one drawn as such.
    for (int id : seen.buttons) {
        LONG style = GetWindowLongW(GetDlgItem(box, id), GWL_STYLE);
        if ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) seen.default_button = id;
    }
    boxes_.push_back(seen);

    // Each mark is the number of focus events heard when this box was answered; hearing_findings
    // uses the marks to split the events.
    if (events_ != nullptr) {
        if (forget_before_) events_->clear();
        marks_.push_back(events_->windows().size());
    }
    if (!step->path.empty()) {
        // A file dialog's name box: the combo box of the newer style, else the edit.
        HWND name = GetDlgItem(box, 0x47C);
        if (name == nullptr) name = GetDlgItem(box, 0x480);
        if (name != nullptr) SetWindowTextW(name, platform::win32::to_wide(step->path).c_str());
    }
    // Keys go to the focused control inside the box, else to the box itself, and never to a window
    // behind it.
    HWND focus = GetFocus();
    if (focus == nullptr || (focus != box && !IsChild(box, focus))) focus = box;
    switch (step->action) {
        case BoxAction::enter:
            PostMessageW(focus, WM_KEYDOWN, VK_RETURN, key_parameter(VK_RETURN, false, false));
            PostMessageW(focus, WM_KEYUP, VK_RETURN, key_parameter(VK_RETURN, true, false));
            break;
        case BoxAction::escape:
            PostMessageW(focus, WM_KEYDOWN, VK_ESCAPE, key_parameter(VK_ESCAPE, false, false));
            PostMessageW(focus, WM_KEYUP, VK_ESCAPE, key_parameter(VK_ESCAPE, true, false));
            break;
        case BoxAction::press:
            // BM_CLICK is sent rather than posted, so the click is handled before drive returns.
            SendMessageW(GetDlgItem(box, step->button), BM_CLICK, 0, 0);
            break;
    }
}

// Splits the heard events at the marks into marks.size() + 1 segments, so marks {3, 7} give events
// 0 to 2, 3 to 6, and 7 to the end. It returns one finding for each thing wrong. In every segment
// but the last, the box must be heard, and not right after an event on a top-level Tavelin window.
// In every segment, each control event must be on an enabled, visible control, and there may be at
// most one. The last segment must hold exactly one, on the current focus and with its current
// text.
std::vector<std::string> hearing_findings(const FocusEvents& events,
                                          const std::vector<size_t>& marks, HWND focus,
                                          const std::string& what) {
    std::vector<std::string> findings;
    auto named = [](HWND window) {
        return (messages::window_class_name(window) + " \"" + text_of(window) + "\"").substr(0, 80);
    };
    const std::vector<HWND>& heard = events.windows();
    auto root_class = [&events](size_t i) { return events.root_classes()[i]; };
    size_t segments = marks.size() + 1;
    for (size_t segment = 0; segment < segments; ++segment) {
        size_t from = segment == 0 ? 0 : marks[segment - 1];
        // The end is clamped so that a mark past the events heard cannot read beyond them.
        size_t to = std::min(segment < marks.size() ? marks[segment] : heard.size(), heard.size());
        std::string when =
            what + (segment == 0 ? ", before any box" : ", after box " + std::to_string(segment));
        bool last = segment + 1 == segments;
        if (!last) {
            // The box answered at this mark: heard, and opened from a control.
            size_t first = from;
            while (first < to && root_class(first) != "#32770") ++first;
            std::string box = what + ", box " + std::to_string(segment + 1);
            if (first == to) {
                findings.push_back(box + ": nothing of it was heard");
            } else if (first > 0 && GetAncestor(heard[first - 1], GA_ROOT) == heard[first - 1] &&
                       root_class(first - 1) == "TavelinWindow") {
                findings.push_back(box + ": it opened while " + named(heard[first - 1]) +
                                   " itself had the focus");
            }
        }
        std::vector<size_t> controls;
        for (size_t i = from; i < to; ++i) {
            // A box's own buttons, and windows heard as themselves, are no control here.
            if (heard[i] == GetAncestor(heard[i], GA_ROOT) || root_class(i) != "TavelinWindow") {
                continue;
            }
            controls.push_back(i);
            if (!events.usable()[i]) {
                findings.push_back(when + ": a focus event on " + named(heard[i]) +
                                   ", off or hidden");
            }
        }
        // The continue also keeps the last check below from reading controls[0] when the list is
        // empty.
        if (controls.size() > 1 || (last && controls.size() != 1)) {
            std::string list;
            for (size_t i : controls) list += " " + named(heard[i]);
            findings.push_back(when + ": " + std::to_string(controls.size()) + " focus events" +
                               list);
            continue;
        }
        if (last &&
            (heard[controls[0]] != focus || events.texts()[controls[0]] != text_of(focus))) {
            findings.push_back(when + ": " + named(heard[controls[0]]) + " heard as \"" +
                               events.texts()[controls[0]] + "\", the focus on " + named(focus));
        }
    }
    return findings;
}

}  // namespace tavelin::test::rig

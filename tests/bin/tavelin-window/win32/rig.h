// Driving real windows under Wine: the message loop's own step, keys posted
// as a user's would arrive, what has the focus and what it shows, the focus
// events a screen reader hears, and the system's message boxes.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "gui.h"

namespace tavelin::test::rig {

// Runs the program's loop step on every waiting message until none is left
// for a few rounds (posted messages often post more).
void pump();

struct Modifiers {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
};

// Posts key-down and key-up to the focused window (translation makes the
// character, so none is posted), the modifiers held in the keyboard state,
// then pumps. With Alt the keys are the system keys the dialog manager reads.
void press_key(UINT virtual_key, Modifiers modifiers = {});

std::string text_of(HWND window);

// Shows the window and makes it the active one, so that focus moves work.
void bring_forward(HWND window);

// Records the focus events raised in this process (an out-of-context
// WinEvent hook, delivered while messages are pumped).
class FocusEvents {
public:
    FocusEvents();
    ~FocusEvents();
    FocusEvents(const FocusEvents&) = delete;
    FocusEvents& operator=(const FocusEvents&) = delete;

    // The windows of the client-area focus events seen so far, and what each
    // window showed when its event arrived.
    const std::vector<HWND>& windows() const { return windows_; }
    const std::vector<std::string>& texts() const { return texts_; }
    // Whether each window was enabled and shown when its event arrived.
    const std::vector<bool>& usable() const { return usable_; }
    // The class of each window's top-level window when its event arrived
    // ("#32770" for a box, which is gone by the time a test looks).
    const std::vector<std::string>& root_classes() const { return root_classes_; }
    void clear() {
        windows_.clear();
        texts_.clear();
        usable_.clear();
        root_classes_.clear();
    }
    size_t count_for(HWND window) const;

private:
    static void CALLBACK on_event(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD);
    HWINEVENTHOOK hook_ = nullptr;
    std::vector<HWND> windows_;
    std::vector<std::string> texts_;
    std::vector<bool> usable_;
    std::vector<std::string> root_classes_;
};

// What a real message box showed, and how it was closed.
struct SeenBox {
    bool seen = false;
    std::string caption;
    std::string text;
    std::vector<int> buttons;  // IDOK, IDCANCEL, IDYES, IDNO that exist
    int default_button = 0;
    // Not the box the step was for (no button to press, or one too many):
    // closed with Escape.
    bool unscripted = false;
};

enum class BoxAction { enter, escape, press };

// One box of a flow and how it is answered. A file dialog first gets `path`
// typed into its file name box, when one is given.
struct BoxStep {
    BoxAction action = BoxAction::enter;
    int button = 0;
    std::string path;
};

// Arms a thread timer that, inside the next box's own modal loop, reads the
// box and then closes it with Enter, Escape or a click on `button`. Given a
// recorder, it forgets what was heard before the box, so that it keeps the
// focus events that follow the box.
class BoxDriver {
public:
    explicit BoxDriver(BoxAction action, int button = 0, FocusEvents* after_box = nullptr);
    // The boxes of a flow, each answered by its step in turn; one more is
    // seen and closed with Escape. The recorder keeps all it hears; `marks`
    // tells where each box was answered.
    BoxDriver(std::vector<BoxStep> steps, FocusEvents* events);
    ~BoxDriver();
    BoxDriver(const BoxDriver&) = delete;
    BoxDriver& operator=(const BoxDriver&) = delete;

    // The first box, and every box answered.
    const SeenBox& seen() const;
    const std::vector<SeenBox>& boxes() const { return boxes_; }
    // For each box answered, how many focus events the recorder had heard by
    // then: what follows a mark, up to the next one, came after that box
    // before the next one was answered.
    const std::vector<size_t>& marks() const { return marks_; }

private:
    static void CALLBACK on_timer(HWND, UINT, UINT_PTR, DWORD);
    void drive(HWND box);

    std::vector<BoxStep> steps_;
    FocusEvents* events_;
    bool forget_before_ = false;
    UINT_PTR timer_ = 0;
    HWND last_box_ = nullptr;
    std::vector<SeenBox> boxes_;
    std::vector<size_t> marks_;
};

// What a screen reader hears of a flow whose boxes a BoxDriver answered
// (`marks`), as findings, each one sentence beginning with `what` and naming
// the moment:
// - before the first box, between two boxes and after the last, at most one
//   of the program's controls is heard, never one that is off or hidden;
//   after the last box (or without boxes) exactly one, `focus`, showing the
//   text it shows now;
// - every box is heard: one of its controls gets a focus event;
// - no box opens while its owner window itself has the focus (the box would
//   take the focus from no window, which some systems never announce).
std::vector<std::string> hearing_findings(const FocusEvents& events,
                                          const std::vector<size_t>& marks, HWND focus,
                                          const std::string& what);

}  // namespace tavelin::test::rig

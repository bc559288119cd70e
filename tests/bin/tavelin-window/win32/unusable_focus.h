// Catches the focus sitting on a control that was disabled or hidden under
// it: the keyboard is then dead and the screen reader says "unavailable".
// Seen as the control losing the focus while its own style says disabled or
// hidden, which happens whether the system drops the focus at once or only
// when the program moves it on.
#pragma once

#include <windows.h>

#include <vector>

namespace tavelin::test::rig {

class UnusableFocus {
public:
    UnusableFocus();
    ~UnusableFocus();
    UnusableFocus(const UnusableFocus&) = delete;
    UnusableFocus& operator=(const UnusableFocus&) = delete;

    // The controls that held the focus while disabled or hidden.
    const std::vector<HWND>& controls() const { return controls_; }

private:
    static LRESULT CALLBACK on_message(int code, WPARAM wparam, LPARAM lparam);
    HHOOK hook_ = nullptr;
    std::vector<HWND> controls_;
};

}  // namespace tavelin::test::rig

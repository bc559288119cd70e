// A thin layer over the Windows controls: one small part per kind of control,
// each made from an arguments struct, the one global font, the grids, the
// subclass hooks and the message loop. Texts are UTF-8 at this interface;
// sizes are in 96-DPI pixels, scaled to the screen.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bin/tavelin-window/logic/grid.h"

namespace tavelin::gui {

// Handles one message of a window; none lets the default handling run.
using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

using grid::Place;

// A made control, or the system's error text when Windows refused it.
struct Made {
    HWND handle = nullptr;
    std::string error;
    bool ok() const { return handle != nullptr; }
};

// Loads the common controls (version 6 through the manifest) and registers
// the program's window classes. False when either fails.
[[nodiscard]] bool start(HINSTANCE instance);

// The font family every control gets, set before the first window is made;
// false when the font cannot be made (the controls then keep the system font).
[[nodiscard]] bool set_font_family(std::string_view family);

// ---- Windows ---------------------------------------------------------------

struct WindowArgs {
    std::string_view title;
    int width = 640;  // 96-DPI pixels
    int height = 480;
    HWND owner = nullptr;
    // The main window sizes and minimises; the others have only a caption
    // and a close box.
    bool main_style = false;
    grid::Shape grid{};  // margin and spacing in 96-DPI pixels
    Handler handler;     // the window's messages and its children's notifications
};

// A hidden top-level window, centred on the work area of the nearest monitor.
[[nodiscard]] Made create_window(WindowArgs args);

// ---- Controls ----------------------------------------------------------------
// Every control is a visible child of a window or tab page made here; a
// control given a grid place joins its parent's grid. Control IDs start above
// IDOK and IDCANCEL, which the dialog manager sends for Enter and Escape.

struct ButtonArgs {
    HWND parent = nullptr;
    std::string_view caption;
    std::optional<Place> place;
    bool visible = true;
};
[[nodiscard]] Made create_button(const ButtonArgs& args);

struct CheckBoxArgs {
    HWND parent = nullptr;
    std::string_view caption;
    std::optional<Place> place;
};
[[nodiscard]] Made create_check_box(const CheckBoxArgs& args);

// Radio buttons are made unchecked and without WS_TABSTOP; the first of a
// group gets WS_GROUP.
struct RadioArgs {
    HWND parent = nullptr;
    std::string_view caption;
    std::optional<Place> place;
    bool first_of_group = false;
};
[[nodiscard]] Made create_radio(const RadioArgs& args);

// A group box has WS_GROUP, so the radio group before it ends there.
struct GroupBoxArgs {
    HWND parent = nullptr;
    std::string_view caption;
    std::optional<Place> place;
};
[[nodiscard]] Made create_group_box(const GroupBoxArgs& args);

// A label honours its "&" when access_key is set; otherwise the text is shown
// as it is.
struct LabelArgs {
    HWND parent = nullptr;
    std::string_view caption;
    std::optional<Place> place;
    bool access_key = true;
};
[[nodiscard]] Made create_label(const LabelArgs& args);

// A field and its label. Windows' accessibility layer names a control without
// a caption by the nearest label before it in creation order, so the label is
// made right before its field (only a box without label has none).
struct Labelled {
    HWND label = nullptr;  // none when no label was asked for
    HWND field = nullptr;
    std::string error;
    bool ok() const { return field != nullptr; }
};

enum class EditKind {
    line,            // single-line input, scrolls sideways
    read_only_line,  // the same, filled only by the program
    box,             // multi-line, editable, Enter makes new lines
    read_only_box,   // multi-line, read-only: where results are shown
};

// What an edit may hold that the problem log must never show.
enum class Secret { none, usda_key, email };

struct EditArgs {
    HWND parent = nullptr;
    std::string_view label;  // empty: no label
    std::optional<Place> label_place;
    std::optional<Place> place;
    EditKind kind = EditKind::line;
    bool vertical_scroll = true;  // multi-line boxes only
    size_t limit = 0;             // characters; 0 keeps the system's
    Secret secret = Secret::none;
};
[[nodiscard]] Labelled create_edit(const EditArgs& args);

// A list box, built empty with nothing selected and an empty window text.
struct ListArgs {
    HWND parent = nullptr;
    std::string_view label;
    std::optional<Place> label_place;
    std::optional<Place> place;
};
[[nodiscard]] Labelled create_list(const ListArgs& args);

// A drop-down list without typing, filled with the items, the first selected.
struct DropDownArgs {
    HWND parent = nullptr;
    std::string_view label;
    std::optional<Place> label_place;
    std::optional<Place> place;
    std::vector<std::string> items;
    bool label_access_key = true;
};
[[nodiscard]] Labelled create_drop_down(const DropDownArgs& args);

// A tab strip and one page per tab. A page has WS_EX_CONTROLPARENT, so Tab
// walks into it, and passes its children's notifications to its window; it
// lays its own controls out on its own grid.
struct TabStripArgs {
    HWND parent = nullptr;
    std::vector<std::string> pages;
    std::optional<Place> place;
    grid::Shape page_grid{};
};
struct TabStrip {
    HWND strip = nullptr;
    std::vector<HWND> pages;
    std::string error;
    bool ok() const { return strip != nullptr; }
};
[[nodiscard]] TabStrip create_tab_strip(const TabStripArgs& args);
// Shows the page from code (TCM_SETCURSEL alone notifies nothing); the strip
// shows the page the user picks by itself.
void select(const TabStrip& strip, size_t page);

// ---- Menus -------------------------------------------------------------------

struct MenuArgs {
    std::string_view caption;
    std::vector<std::string> items;
};
struct MenuBar {
    HMENU bar = nullptr;
    std::vector<HMENU> menus;
    std::vector<std::vector<UINT>> item_ids;  // per menu, per item; WM_COMMAND's ID
    std::string error;
    bool ok() const { return bar != nullptr; }
};
// Builds the menus and gives them to the window.
[[nodiscard]] MenuBar create_menu_bar(HWND window, const std::vector<MenuArgs>& menus);

// ---- Styles, texts and places ------------------------------------------------

// Lets the "&" in a label's text mark its access key.
void enable_label_mnemonic(HWND label);
void add_window_style(HWND control, LONG bits);

// What create_edit was told the field holds.
Secret secret_of(HWND control);

// Also forgets a restored focus on the control (below): its new text has
// not been heard.
void set_text(HWND control, std::string_view utf8);

// Gives the control the focus as a window coming back does: the system
// announces the move, so a focus move asked for in the same step knows that
// the screen reader has just read the control and does not read it twice.
// The note lasts until the loop takes its next message.
void restore_focus(HWND control);
// True, once, when the focus was restored to the control in this step.
[[nodiscard]] bool take_focus_restored(HWND control);

// A window that comes back while a flow goes on over it (a modal box it owns
// closing, or a window it owned closing with more to come) does not give its
// remembered control the focus at once: the focus stays on the window itself
// until the flow moves it, so the screen reader hears one control, the one
// the flow lands on, and not first the one that had the focus before. A box
// or file dialog that the flow opens next gives the window a control first
// (`settle_focus_before_box`), and a step that ends with the focus still on
// the window itself gives the window its remembered control after all
// (`settle_focus`).
class DeferredReturn {
public:
    explicit DeferredReturn(HWND window);
    ~DeferredReturn();
    DeferredReturn(const DeferredReturn&) = delete;
    DeferredReturn& operator=(const DeferredReturn&) = delete;

private:
    HWND window_;
};
// True while a DeferredReturn covers the window (its root).
[[nodiscard]] bool return_deferred(HWND window);
// The window came back on itself while its return is deferred; `remembered`
// gives its remembered control when the focus is settled.
void defer_restore(HWND window, std::function<HWND()> remembered);
// Ends the deferred returns no flow took over: a window whose return is no
// longer deferred and that still has the focus itself gets its remembered
// control. The loop calls it after every message.
void settle_focus();
// A box or file dialog is about to open over the window: if the window has
// the focus itself, it gets a control now, its remembered one or else its
// first. The box disables its owner, and a disabled window loses the focus
// to no window; a box that then takes the focus from no window may never be
// announced.
void settle_focus_before_box(HWND window);

// Text put into a control without moving the focus to it (a start-up answer
// that a box may still come over) has not been heard. Until the control gets
// the focus, a box does not open from it and a window leaving does not make
// another control its remembered one, so the text is heard once, last. The
// user moving the focus in its window themselves ends that too.
void note_unheard(HWND control);
[[nodiscard]] bool unheard(HWND control);
// The control got the focus: its text is being heard.
void forget_unheard(HWND control);

// A length at 96 dots per inch in the window's current pixels.
int scaled(HWND window, int length);

// Places every control of the window's (or tab page's) grid for its current
// client size; windows do this themselves on every resize.
void apply_grid(HWND window);

// ---- Subclass hooks ------------------------------------------------------------

// Handles one message of a control first; none passes it down the chain.
using Hook = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

// The program's own subclass identifiers are above 0xFFFF; the ones below are
// this layer's.
[[nodiscard]] bool bind_hook(HWND control, UINT_PTR id, Hook hook);
void unbind_hook(HWND control, UINT_PTR id);

// The hooks bound through it, so that they can all be unbound at exit.
class HookBindings {
public:
    HookBindings() = default;
    HookBindings(const HookBindings&) = delete;
    HookBindings& operator=(const HookBindings&) = delete;
    ~HookBindings() { unbind_all(); }

    // Keeps the binding only when it succeeded.
    bool bind(HWND control, UINT_PTR id, Hook hook);
    void unbind_all();
    size_t size() const { return bound_.size(); }

private:
    std::vector<std::pair<HWND, UINT_PTR>> bound_;
};

// ---- Message loop ----------------------------------------------------------------

// One step of the loop: the message's root window handles dialog keys
// (IsDialogMessageW), else the message is translated and dispatched.
void process_message(const MSG& message);

// Runs until the quit message; returns its code.
int run_message_loop();

// Frees the font; call after the last window is gone.
void stop();

}  // namespace tavelin::gui

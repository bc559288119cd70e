// Every window of the program and its controls as plain data: what the
// builder makes, in creation (and Tab) order, what the keyboard hooks press
// and what the accessibility audit checks the built windows against.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "bin/tavelin-window/logic/grid.h"

namespace tavelin::ui {

// In the order the windows are built.
enum class WindowId : uint8_t {
    main,
    settings,
    estimated_a1c,
    sensor_question,
    tray_notice,
    update,
    agreement,
    import,
    add_log_entry,
    add_finger_stick,
    finger_sticks,
    restore_backup,
    sensor_days_left,
    compare,
    week_highs_lows,
    patterns,
    meals,
    food_lookup,
    doctor_report,
};
inline constexpr size_t window_count = 19;

enum class ControlKind : uint8_t {
    button,
    hidden_button,  // exists only for a menu item or shortcut to press
    check_box,
    radio,
    group_box,
    label,
    line,            // single-line input
    read_only_line,  // filled only by the program
    box,             // editable multi-line box
    read_only_box,   // where answers are shown
    list,
    date_picker,  // three labels and three drop-down lists made from one label
    tab_strip,
};

// What an input holds that the problem log must never show.
enum class Secret : uint8_t { none, usda_key, email };

struct Control {
    ControlKind kind = ControlKind::button;
    std::string_view caption;  // a date picker's label; empty for inputs and lists
    std::optional<grid::Place> place;
    int page = -1;                // the Settings tab page; -1 the window itself
    std::string_view label;       // inputs and lists: the label made right before
    size_t limit = 0;             // characters; 0 keeps the system's
    bool first_of_group = false;  // radios: starts the group
    bool add_group = false;       // WS_GROUP added after building
    bool visible = true;
    bool vertical_scroll = true;  // multi-line boxes
    Secret secret = Secret::none;

    bool is_field() const;
    // The caption an input or list is known by: its label, else its caption.
    std::string_view name() const { return caption.empty() ? label : caption; }
};

struct Window {
    WindowId id = WindowId::main;
    std::string_view title;
    int width = 0;
    int height = 0;
    std::optional<WindowId> owner;
    bool main_style = false;
    grid::Shape grid{};
    std::vector<Control> controls;
    std::vector<std::string_view> pages;  // Settings only
    grid::Shape page_grid{};
    std::string_view opening_focus;  // name of the control an opener focuses
    std::string_view closing_focus;  // name, in the owner, of where the focus goes after
    std::string_view escape;         // the button Escape presses; empty for none
    std::vector<std::string_view> enter_buttons;
    std::vector<std::pair<std::string_view, std::string_view>> enter_pairs;  // field, button
    uintptr_t dialog_keys_id = 0;  // the subclass identifier of its dialog-keys hook
};

// The text a read-only box is built with (empty for most), line ends CR LF.
std::string_view fixed_text(WindowId window);

// All nineteen, in building order.
const std::array<Window, window_count>& manifest();
const Window& window_of(WindowId id);

// The index of the control known by that name (a caption, or an input's
// label); labels themselves are not looked up. None when there is none.
std::optional<size_t> find_control(const Window& window, std::string_view name);
std::optional<size_t> find_label(const Window& window, std::string_view caption);

// The menu bar: per menu its caption and items, each naming the main-window
// button it presses (empty: "&Close the program", which presses none).
struct MenuItem {
    std::string_view text;
    std::string_view button;
};
struct Menu {
    std::string_view caption;
    std::vector<MenuItem> items;
};
const std::vector<Menu>& menus();
inline constexpr std::string_view close_program_item = "&Close the program";

// ---- Keys --------------------------------------------------------------------

// The letter after the first single "&" ("&&" is a literal ampersand),
// lower-cased; none without one.
std::optional<char32_t> access_key(std::string_view caption);
// The caption as shown and logged: every "&" removed, the menu's tab text cut.
std::string without_ampersands(std::string_view caption);

// What the dialog-keys hook does with Enter: the button to press, if any. The
// focused control and the lists are indexes into the window's controls.
struct EnterRules {
    std::vector<size_t> buttons;
    std::vector<std::pair<size_t, size_t>> pairs;  // field, button
};
std::optional<size_t> enter_target(const EnterRules& rules, std::optional<size_t> focused);
EnterRules enter_rules(const Window& window);

// The main-window button a Ctrl shortcut presses (its caption), or none.
// `previous_down` is bit 30 of the key message: a repeat.
std::optional<std::string_view> shortcut_button(unsigned virtual_key, bool ctrl, bool shift,
                                                bool alt, bool previous_down);
inline constexpr unsigned vk_oem_comma = 0xBC;
struct Shortcut {
    unsigned key;
    std::string_view button;
};
const std::vector<Shortcut>& shortcuts();

// Answers to WM_GETDLGCODE.
inline constexpr long read_only_box_code = 0x89;  // arrows, has-set-sel, chars
inline constexpr long want_all_keys_code = 0x8D;
// `key_message`: the message WM_GETDLGCODE carries, 0 for none.
long multiline_box_code(unsigned key_message, unsigned virtual_key);

// ---- Hooks ---------------------------------------------------------------------

struct HookBinding {
    std::string_view hook;
    WindowId window;
    uintptr_t id;
};
// The dialog-keys and Escape hooks in the order start-up binds them.
const std::vector<HookBinding>& window_hook_order();

inline constexpr uintptr_t read_only_box_ids_first = 0x10002;
inline constexpr uintptr_t group_box_paint_id = 0x10004;
inline constexpr uintptr_t shortcut_keys_id = 0x10024;
inline constexpr uintptr_t settings_keys_id = 0x10025;
inline constexpr uintptr_t sensor_question_escape_id = 0x10028;
inline constexpr uintptr_t update_window_escape_id = 0x10014;
inline constexpr uintptr_t update_result_id = 0x10015;
inline constexpr uintptr_t main_window_hook_id = 0x10029;

// The read-only boxes (window, label or name of the box) with their hook
// identifiers, and the two editable multi-line boxes.
struct BoxHook {
    WindowId window;
    std::string_view box;
    uintptr_t id;
};
const std::vector<BoxHook>& read_only_box_hooks();
const std::vector<BoxHook>& multiline_box_hooks();

// ---- Audit ---------------------------------------------------------------------

// Access keys that occur more than once among the captions, each with the
// captions that share it.
struct Clash {
    char32_t key;
    std::vector<std::string_view> captions;
};
std::vector<Clash> access_key_clashes(const std::vector<std::string_view>& captions);

// The captions whose access keys count together in a window: its controls
// (all pages for Settings) and, for the main window, its menu bar's captions.
std::vector<std::string_view> access_key_captions(const Window& window);

}  // namespace tavelin::ui

// The Settings window as plain data: what its controls hold, the change
// snapshot, the target-range boxes, Save's checks and merge, and the tab
// keyboard's decision over a list of the pages' controls. The window side
// only reads the controls into these records and applies what comes back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bin/tavelin-window/logic/shell_services.h"
#include "foundation/settings.h"

namespace tavelin::settings_form {

inline constexpr std::string_view no_folder_text =
    "No folder chosen. The program doesn't look for new readings files.";
inline constexpr std::string_view example_email = "name@example.com";
inline constexpr std::string_view close_question =
    "Close Settings without saving your changes? They will be lost.";
inline constexpr std::string_view closed_text = "Settings closed. Nothing was changed.";
inline constexpr std::string_view folder_dialog_title =
    "Choose the folder where you save your readings files";

// The tab pages, in order.
enum class Page : uint8_t { general, readings, food_lookup, updates, backups_and_help };
inline constexpr size_t page_count = 5;

// The radio groups, each with its buttons in the window's order.
enum class Group : uint8_t {
    time_format,
    glucose_units,
    on_open,
    sensor,
    folder_check,
    updates,
    which_updates,
    problem_log,
};
inline constexpr size_t group_count = 8;
size_t group_size(Group group);
// The minutes of the folder-check buttons.
inline constexpr std::array<uint32_t, 5> check_minutes = {0, 1, 5, 15, 30};

// What the form's controls hold.
struct Form {
    std::array<std::optional<size_t>, group_count> checked{};  // none: no button checked
    bool backups = false;
    bool tray_minimize = false;
    bool tray_close = false;
    bool start_with_windows = false;
    bool usda = false;
    std::string email;
    std::string key;
    std::string low;
    std::string high;
    std::string folder;

    std::optional<size_t>& radio(Group group) { return checked[static_cast<size_t>(group)]; }
    std::optional<size_t> radio(Group group) const { return checked[static_cast<size_t>(group)]; }
};

// The two range texts last written into the boxes and what they stand for.
struct ShownRange {
    std::string low_text;
    std::string high_text;
    int64_t low = 0;  // mg/dL
    int64_t high = 0;
    bool mmol = false;
};

// The texts for the two boxes in the unit, and what to remember of them.
ShownRange show_target_range(int64_t low, int64_t high, bool mmol);

// The two boxes read in the unit they were written in; a box left as it was
// written keeps its exact value. The failing box and its message otherwise.
[[nodiscard]] settings::TargetRangeCheck read_target_range(const ShownRange& shown,
                                                           std::string_view low_text,
                                                           std::string_view high_text);

// A unit button was clicked: the boxes converted to the new unit, or none
// when they stay as typed (same unit, or a box that cannot be read).
std::optional<ShownRange> convert_range(const ShownRange& shown, std::string_view low_text,
                                        std::string_view high_text, bool mmol);

// The form as the opening fills it from the settings (the range boxes too).
Form form_from(const Settings& settings);

// The change-detection text: eighteen values joined by spaces.
std::string snapshot(const Form& form);

// The controls Save can fail on.
enum class Field : uint8_t { email, key, low, high, start_with_windows };
Page page_of(Field field);

// A Save that stopped: the message to show and, for a checked control, the
// control (its page is selected and it is focused); none leaves the focus.
struct Refusal {
    std::string message;
    std::optional<Field> field;
};

// Steps 1 to 3 of Save: the e-mail, the key, the range, then the form's
// values put into `opened`, the record the form was filled from, which
// keeps every other setting.
[[nodiscard]] std::variant<Settings, Refusal> merge(const Form& form, const ShownRange& shown,
                                                    const Settings& opened);

// The whole Save after the window was read: the checks, a look that the
// file can be read, then what the user changed of the form as `opened`
// filled it saved onto the settings as they stand (with the Run value, when
// the start-with-Windows switch is one of the changes), and the settings
// written put in force, the folder timer and the log line. The settings
// saved, or why not.
struct Saved {
    Settings settings;
    std::string results_text;
};
[[nodiscard]] std::variant<Saved, Refusal> save(const Form& form, const ShownRange& shown,
                                                const Settings& opened,
                                                const std::optional<std::string>& program_path,
                                                shell::WindowHandle main_window);

// "Settings saved.\n{summary}\nThe time format, ..."
std::string saved_text(const Settings& settings);

// The e-mail message of Save.
std::string email_message();

// ---- Page buttons ----

// data\problem log.txt below the folder (the relative path without one).
std::string problem_log_path(const std::optional<std::string>& current_folder);
inline constexpr std::string_view no_problem_log_text =
    "There is no problem log yet: nothing has been written to it. If you were asked to send it, "
    "choose Everything under Problem log, press Save, do what caused the problem, then come back "
    "here.";
std::string notepad_failed_text(std::string_view path);
std::string browser_failed_text(std::string_view address);
// The sign-up page of the food-data service.
std::string_view usda_signup_page();

// ---- The tab keyboard ----

// One child window of a tab page as the keyboard sees it.
struct PageControl {
    std::string class_name;  // "Button", "Static", "Edit"...
    std::string text;
    bool group_box = false;  // a "Button" with the group-box style
    bool visible = false;    // its own WS_VISIBLE bit
    bool enabled = false;
    bool tab_stop = false;
};
using Pages = std::array<std::vector<PageControl>, page_count>;

enum class KeyMessage : uint8_t { key_down, system_char, other };
struct Key {
    KeyMessage message = KeyMessage::other;
    unsigned code = 0;  // the virtual key, or the character
    bool ctrl = false;
    bool shift = false;
};

// Where the focus is: the strip, "&Cancel", a control of the current page
// (its index), or elsewhere.
struct Focus {
    enum class Where : uint8_t { strip, cancel, page_control, other } where = Where::other;
    size_t index = 0;
};

// What the key does: select a page (none keeps the current one), then focus
// the strip or a control of the page shown, pressing it when asked.
struct TabMove {
    std::optional<size_t> page;
    std::optional<size_t> control;  // none: the tab strip
    bool click = false;
    friend bool operator==(const TabMove&, const TabMove&) = default;
};

inline constexpr unsigned vk_tab = 0x09;

// None: not handled, the dialog manager does what it does.
std::optional<TabMove> tabs_key(const Pages& pages, size_t current, Focus focus, Key key);

}  // namespace tavelin::settings_form

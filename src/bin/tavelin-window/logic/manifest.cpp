/*
 * Describes every window of the program as data. Each builder returns a Window of grid-placed
 * controls with its opening and closing focus, its Escape button and the controls that answer
 * Enter, and build_manifest gathers them once into a static array that window_of indexes by
 * WindowId. Enter rules, box hooks, menus and shortcuts all name controls by caption or label
 * text, and find_control compares those strings exactly, so a caption change must be matched in
 * every table that names it. Further tables give the menu bar, the Ctrl shortcuts, the hook
 * install order and the boxes the hooks attach to, and the access-key helpers gather captions and
 * report clashing keys.
 */
#include "bin/tavelin-window/logic/manifest.h"

#include <algorithm>
#include <map>
#include <string>

#include "foundation/settings.h"
#include "foundation/unicode.h"
#include "foundation/utf8.h"
#include "foundation/version.h"

namespace tavelin::ui {

namespace {

using grid::Place;
using K = ControlKind;

// Text limit for the large read-only result boxes. field defaults the limit to 0, and the two
// editable boxes get smaller limits: 10'000 for the log entry and 100'000 for the doctor's note.
constexpr size_t big_box = 10'000'000;

// Small builders that fill only the members a kind needs and leave the rest at Control's defaults.
// The wrappers below take a Control by value and return a changed copy, so calls nest, as in
// on_page(hidden(secret(field(...)))).
Control button(std::string_view caption, Place place) {
    return {.kind = K::button, .caption = caption, .place = place};
}
Control hidden_button(std::string_view caption) {
    return {.kind = K::hidden_button, .caption = caption};
}
Control check(std::string_view caption, Place place) {
    return {.kind = K::check_box, .caption = caption, .place = place};
}
// first marks the radio that starts a group. Each group's first radio passes true and the others
// keep false.
Control radio(std::string_view caption, Place place, bool first = false) {
    return {.kind = K::radio, .caption = caption, .place = place, .first_of_group = first};
}
Control group(std::string_view caption, Place place) {
    return {.kind = K::group_box, .caption = caption, .place = place};
}
Control label(std::string_view caption, Place place) {
    return {.kind = K::label, .caption = caption, .place = place};
}
// A field gets no caption. named_by is stored as its label, the same text as the label control
// placed before it, and the enter pairs, the box hooks and opening focus use that text to reach
// the field.
Control field(ControlKind kind, std::string_view named_by, Place place, size_t limit = 0) {
    return {.kind = kind, .place = place, .label = named_by, .limit = limit};
}
Control picker(std::string_view caption, Place place) {
    return {.kind = K::date_picker, .caption = caption, .place = place};
}
Control grouped(Control control) {
    control.add_group = true;
    return control;
}
Control hidden(Control control) {
    control.visible = false;
    return control;
}
Control secret(Control control, Secret kind) {
    control.secret = kind;
    return control;
}
Control on_page(Control control, int page) {
    control.page = page;
    return control;
}

// The Settings readings-folder intervals are worded by the settings module.
const std::string& interval_caption(size_t index) {
    // The five captions are built once, on the first call, by passing 0, 1, 5, 15 and 30 to
    // check_interval_text. index picks one of them, and at() throws std::out_of_range for any
    // index above 4.
    static const std::array<std::string, 5> captions = {
        new_file::check_interval_text(0), new_file::check_interval_text(1),
        new_file::check_interval_text(5), new_file::check_interval_text(15),
        new_file::check_interval_text(30)};
    return captions.at(index);
}

// A group box over its radios (or check boxes), one per row one column in.
void add_group(std::vector<Control>& controls, int page, std::string_view caption, int row,
               int columns, std::initializer_list<std::string_view> options, bool radios) {
    // The box is options.size() + 2 rows tall: one row for itself, one per option and one more.
    // For example, 3 options at row 8 give a box over rows 8 to 12 with the options on rows 9 to
    // 11. The settings window's next group then starts at row 13, as its calls do: 0, 4, 8, 13.
    controls.push_back(
        on_page(group(caption, {0, row, columns, static_cast<int>(options.size()) + 2}), page));
    // Only the first option gets first = true, so each call starts a fresh radio group. Check
    // boxes take no such flag.
    bool first = true;
    int at = row + 1;
    for (std::string_view option : options) {
        // Options sit one column in and one column narrower than the box, so they stay inside its
        // border.
        Place place{1, at++, columns - 1, 1};
        controls.push_back(
            on_page(radios ? radio(option, place, first) : check(option, place), page));
        first = false;
    }
}

// Only five buttons are visible. The hidden buttons carry the captions that menu items and Ctrl
// shortcuts name, so those commands have a control of that name to find.
Window main_window() {
    Window w{.id = WindowId::main,
             .title = "Tavelin",
             .width = 720,
             .height = 620,
             .main_style = true,
             .grid = {12, 8, 0}};
    w.controls = {
        button("&Latest reading", {0, 0, 1, 1}),
        button("Toda&y's readings", {1, 0, 1, 1}),
        button("&Import data", {2, 0, 1, 1}),
        button("Add log &entry", {0, 1, 1, 1}),
        button("Add fin&ger-stick reading", {1, 1, 1, 1}),
        hidden_button("Meals and responses"),
        hidden_button("Week highs and lows"),
        hidden_button("Estimated A1C"),
        hidden_button("Doctor report"),
        hidden_button("Settings"),
        hidden_button("Food lookup"),
        hidden_button("Finger-stick readings"),
        hidden_button("Sensor days left"),
        hidden_button("Compare"),
        hidden_button("Patterns by time of day"),
        hidden_button("Open my log in Notepad"),
        hidden_button("About"),
        hidden_button("Check for updates"),
        hidden_button("Helpful resources"),
        hidden_button("Hide in the system tray"),
        label("Re&sults", {0, 2, 3, 1}),
        field(K::read_only_box, "Re&sults", {0, 3, 3, 10}, big_box),
    };
    // Opening focus names a button by its caption, ampersand included; find_control matches the
    // exact string.
    w.opening_focus = "&Latest reading";
    // Every button, hidden ones included, answers Enter. The list is built from the controls
    // rather than written out, so a new button joins it without another edit.
    for (const Control& control : w.controls) {
        if (control.kind == K::button || control.kind == K::hidden_button) {
            w.enter_buttons.push_back(control.caption);
        }
    }
    return w;
}

Window settings_window() {
    Window w{.id = WindowId::settings,
             .title = "Tavelin settings",
             .width = 720,
             .height = 820,
             .owner = WindowId::main,
             .grid = {10, 6, 0}};
    w.pages = {"General", "Readings", "Food lookup", "Updates", "Backups and help"};
    w.page_grid = {5, 4, 20};
    auto& c = w.controls;
    // The tab strip has no caption. Its label, "Settings pages", is the name that opening_focus
    // uses below.
    c.push_back({.kind = K::tab_strip, .place = Place{0, 0, 2, 15}, .label = "Settings pages"});
    // General
    add_group(c, 0, "&Time format", 0, 16, {"12-hour, like 2:48 PM", "24-hour, like 14:48"}, true);
    add_group(c, 0, "&Glucose units", 4, 16,
              {"mg/dL (used in the United States)", "mmol/L (used in many other countries)"}, true);
    add_group(c, 0, "When the program &opens", 8, 16,
              {"Show buttons only", "Read my latest reading", "Show today's summary"}, true);
    add_group(c, 0, "System tray", 13, 16,
              {"Minimize to the system tray", "Close to the system tray (Alt+F4 and the X button)",
               "Start with Windows, in the system tray"},
              false);
    // Right after the System tray call, the last three controls are its three check boxes, so this
    // marks the first of them as grouped. The c.size() - 3 step depends on that group having
    // exactly three options.
    c[c.size() - 3].add_group = true;
    // Readings
    add_group(c, 1, "Se&nsor length", 0, 16,
              {"15 days (FreeStyle Libre 2 Plus or 3 Plus)", "14 days (FreeStyle Libre 2 or 3)",
               "15 days (Dexcom G7 15 Day)", "10 days (Dexcom G7)"},
              true);
    // Page 1 continues below the four Sensor length radios, whose box covers rows 0 to 5. The
    // low-number label is grouped, so these controls do not join the radios above.
    c.push_back(on_page(grouped(label("Target range lo&w number:", {0, 6, 10, 1})), 1));
    c.push_back(on_page(field(K::line, "Target range lo&w number:", {10, 6, 6, 1}), 1));
    c.push_back(on_page(label("Target range &high number:", {0, 7, 10, 1}), 1));
    c.push_back(on_page(field(K::line, "Target range &high number:", {10, 7, 6, 1}), 1));
    // One string serves as both the label's caption and the read-only line's label, so both
    // controls are named by the same text.
    constexpr std::string_view folder =
        "&My readings folder (where you save your downloaded LibreView or Dexcom file):";
    c.push_back(on_page(label(folder, {0, 8, 16, 1}), 1));
    c.push_back(on_page(field(K::read_only_line, folder, {0, 9, 16, 1}), 1));
    c.push_back(on_page(button("&Pick a folder...", {0, 10, 8, 1}), 1));
    c.push_back(on_page(button("Don't look in an&y folder", {8, 10, 8, 1}), 1));
    // Starts at row 11 because the folder buttons use row 10. With five options the box reaches
    // row 17.
    add_group(c, 1, "Look for a new file in my readings folder", 11, 16,
              {interval_caption(0), interval_caption(1), interval_caption(2), interval_caption(3),
               interval_caption(4)},
              true);
    // Food lookup
    c.push_back(on_page(label("&Email address for food lookup:", {0, 0, 16, 1}), 2));
    // The email line is marked Secret::email, and the USDA key line below is marked
    // Secret::usda_key. Both keep the label text as their name.
    c.push_back(on_page(
        secret(field(K::line, "&Email address for food lookup:", {0, 1, 16, 1}), Secret::email),
        2));
    c.push_back(
        on_page(check("Also look up foods in the USDA's Foo&dData Central", {0, 2, 16, 1}), 2));
    // The USDA key button, its label and its field start with visible set to false.
    c.push_back(on_page(hidden(button("Get a &free USDA key", {0, 3, 8, 1})), 2));
    c.push_back(on_page(hidden(label("USDA &key:", {0, 4, 16, 1})), 2));
    c.push_back(
        on_page(hidden(secret(field(K::line, "USDA &key:", {0, 5, 16, 1}), Secret::usda_key)), 2));
    // Updates
    add_group(c, 3, "&Updates when the program opens", 0, 16,
              {"Update automatically", "Ask me first", "Don't check"}, true);
    add_group(c, 3, "Wh&ich updates", 5, 16,
              {"Stable releases only",
               "Stable releases and betas (newer features sooner, but they may have bugs)"},
              true);
    // Backups and help
    c.push_back(on_page(check("Make a &backup before each import", {0, 0, 16, 1}), 4));
    c.push_back(on_page(button("&Restore from a backup", {0, 1, 8, 1}), 4));
    add_group(c, 4, "Problem &log", 2, 16,
              {"Off", "Errors only", "Errors and information",
               "Everything (only when asked, as it records what the windows show)"},
              true);
    c.push_back(on_page(grouped(button("&View the problem log in Notepad", {0, 8, 8, 1})), 4));
    c.push_back(on_page(button("Read the &agreement", {0, 9, 8, 1}), 4));
    // Save and Cancel are not passed through on_page, so they keep Control's default page and sit
    // at row 15, below the tab strip's rows 0 to 14.
    c.push_back(button("&Save", {0, 15, 1, 1}));
    c.push_back(button("&Cancel", {1, 15, 1, 1}));
    w.opening_focus = "Settings pages";
    w.closing_focus = "&Latest reading";
    w.escape = "&Cancel";
    // Only buttons are listed. Radios, check boxes and fields on these pages do not press anything
    // on Enter.
    w.enter_buttons = {"Get a &free USDA key",
                       "&Pick a folder...",
                       "Don't look in an&y folder",
                       "&View the problem log in Notepad",
                       "Read the &agreement",
                       "&Restore from a backup",
                       "&Save",
                       "&Cancel"};
    return w;
}

// Fixed texts use \r\n line breaks, the same form fixed_text gives the agreement through to_crlf.
constexpr std::string_view a1c_text =
    "Estimated A1C\r\n\r\nThis shows an estimate of your A1C, called GMI (Glucose Management "
    "Indicator). It is worked out from the average of your sensor readings, using a standard "
    "formula.\r\n\r\nIt is not a real A1C test. For many people, the estimate is close to a lab "
    "A1C, but for some it is half a point or more different. Things like anemia or kidney "
    "problems can make the two differ more. Only a blood test can tell you your real "
    "A1C.\r\n\r\nDo not change your medicine, food, or exercise because of this estimate. Talk to "
    "your doctor or nurse, and have your A1C checked by them.\r\n\r\nTo see the estimate, press "
    "I understand and agree. To go back, press Cancel.";

constexpr std::string_view sensor_question_text =
    "Which sensor do you use? Your answer sets the sensor length for Sensor days left, and which "
    "website the Import window opens so you can download your readings file. You can change it "
    "any time in Settings, on the Readings tab, under Sensor length.";

constexpr std::string_view tray_notice_text =
    "Tavelin is in the system tray. To open it again, find it there and press Enter.";

}  // namespace

namespace {

Window estimated_a1c_window() {
    Window w{.id = WindowId::estimated_a1c,
             .title = "Tavelin estimated A1C",
             .width = 560,
             .height = 420,
             .owner = WindowId::main,
             .grid = {12, 8, 0}};
    w.controls = {label("&Please read", {0, 0, 2, 1}),
                  field(K::read_only_box, "&Please read", {0, 1, 2, 7}),
                  button("I &understand and agree", {0, 8, 1, 1}), button("&Cancel", {1, 8, 1, 1})};
    w.opening_focus = "&Please read";
    w.closing_focus = "&Latest reading";
    w.escape = "&Cancel";
    w.enter_buttons = {"I &understand and agree", "&Cancel"};
    return w;
}

// No Escape button is set. window_hook_order installs a separate sensor_question_escape_hook for
// this window.
Window sensor_question_window() {
    Window w{.id = WindowId::sensor_question,
             .title = "Tavelin",
             .width = 560,
             .height = 460,
             .owner = WindowId::main,
             .grid = {12, 6, 0}};
    w.controls = {label("&About this question", {0, 0, 10, 1}),
                  field(K::read_only_box, "&About this question", {0, 1, 10, 3}),
                  group("Which &sensor do you use?", {0, 4, 10, 6}),
                  radio("15 days (FreeStyle Libre 2 Plus or 3 Plus)", {1, 5, 9, 1}, true),
                  radio("14 days (FreeStyle Libre 2 or 3)", {1, 6, 9, 1}),
                  radio("15 days (Dexcom G7 15 Day)", {1, 7, 9, 1}),
                  radio("10 days (Dexcom G7)", {1, 8, 9, 1}),
                  grouped(button("&OK", {4, 10, 2, 1}))};
    w.opening_focus = "&About this question";
    w.closing_focus = "&Latest reading";
    w.enter_buttons = {"&OK"};
    return w;
}

// Unlike most windows, this one has no owner. Its read-only box has an empty label and its
// vertical scroll bar turned off, and read_only_box_hooks names that box by the same empty text.
Window tray_notice_window() {
    Window w{.id = WindowId::tray_notice,
             .title = "Tavelin system tray",
             .width = 520,
             .height = 260,
             .grid = {12, 6, 0}};
    Control box = field(K::read_only_box, "", {0, 0, 6, 3});
    box.vertical_scroll = false;
    w.controls = {box, check("&Don't show this again", {0, 3, 6, 1}), button("&OK", {2, 4, 2, 1})};
    w.escape = "&OK";
    w.enter_buttons = {"&OK"};
    return w;
}

// There is no escape member here either. update_window_escape_hook is installed for this window in
// window_hook_order.
Window update_window() {
    Window w{.id = WindowId::update,
             .title = "Tavelin update",
             .width = 720,
             .height = 520,
             .owner = WindowId::main,
             .grid = {12, 8, 0}};
    w.controls = {label("&What's new:", {0, 0, 3, 1}),
                  field(K::read_only_box, "&What's new:", {0, 1, 3, 7}, big_box),
                  button("&Yes, update now (the program restarts)", {0, 8, 1, 1}),
                  button("&No, not now", {1, 8, 1, 1}), button("&Skip this version", {2, 8, 1, 1})};
    w.opening_focus = "&What's new:";
    w.closing_focus = "&Latest reading";
    w.enter_buttons = {"&Yes, update now (the program restarts)", "&No, not now",
                       "&Skip this version"};
    return w;
}

// There is no owner and no closing focus. Escape maps to Close program, so Escape on the agreement
// is the same as refusing it.
Window agreement_window() {
    Window w{.id = WindowId::agreement,
             .title = "Tavelin agreement",
             .width = 620,
             .height = 520,
             .grid = {12, 8, 0}};
    w.controls = {label("A&greement", {0, 0, 2, 1}),
                  field(K::read_only_box, "A&greement", {0, 1, 2, 7}),
                  check("&I have read this and understand it", {0, 8, 2, 1}),
                  button("&Start", {0, 9, 1, 1}), button("&Close program", {1, 9, 1, 1})};
    w.opening_focus = "A&greement";
    w.escape = "&Close program";
    w.enter_buttons = {"&Start", "&Close program"};
    return w;
}

Window import_window() {
    Window w{.id = WindowId::import,
             .title = "Tavelin import",
             .width = 660,
             .height = 800,
             .owner = WindowId::main,
             .grid = {12, 6, 0}};
    w.controls = {group("File &type", {0, 0, 9, 7}),
                  radio("Detect automatically", {1, 1, 8, 1}, true),
                  radio("Libre glucose file", {1, 2, 8, 1}),
                  radio("Dexcom Clarity file", {1, 3, 8, 1}),
                  radio("My food log", {1, 4, 8, 1}),
                  radio("Another copy of this program", {1, 5, 8, 1}),
                  grouped(button("Open LibreView to &get my file", {0, 7, 9, 1})),
                  label("&File or folder to import:", {0, 8, 9, 1}),
                  grouped(field(K::read_only_line, "&File or folder to import:", {0, 9, 7, 1})),
                  button("&Browse...", {7, 9, 2, 1}),
                  grouped(button("&Read file", {0, 10, 3, 1})),
                  button("&Import", {3, 10, 3, 1}),
                  button("&Close", {6, 10, 3, 1}),
                  label("Re&sults", {0, 11, 9, 1}),
                  field(K::read_only_box, "Re&sults", {0, 12, 9, 7}, big_box)};
    w.opening_focus = "Detect automatically";
    w.closing_focus = "Re&sults";  // closing always reports
    w.escape = "&Close";
    w.enter_buttons = {"Open LibreView to &get my file", "&Browse...", "&Read file", "&Import",
                       "&Close"};
    return w;
}

Window add_log_entry_window() {
    Window w{.id = WindowId::add_log_entry,
             .title = "Tavelin add log entry",
             .width = 620,
             .height = 400,
             .owner = WindowId::main,
             .grid = {12, 6, 0}};
    constexpr std::string_view entry =
        "&Entry (what you ate, medicine, a sensor change, or anything else):";
    // The date picker and the time controls share rows 0 and 1 at columns 0 and 6. The entry box's
    // long label text is both its name and the opening focus, and multiline_box_hooks repeats it
    // exactly.
    w.controls = {picker("&Date", {0, 0, 2, 1}),
                  label("&Time:", {6, 0, 2, 1}),
                  field(K::line, "&Time:", {6, 1, 2, 1}),
                  label(entry, {0, 2, 8, 1}),
                  field(K::box, entry, {0, 3, 8, 4}, 10'000),
                  button("&Save", {0, 8, 4, 1}),
                  button("&Cancel", {4, 8, 4, 1})};
    w.opening_focus = entry;
    w.closing_focus = "Re&sults";  // it always reports
    w.escape = "&Cancel";
    w.enter_buttons = {"&Save", "&Cancel"};
    return w;
}

Window add_finger_stick_window() {
    Window w{.id = WindowId::add_finger_stick,
             .title = "Tavelin add finger-stick reading",
             .width = 620,
             .height = 360,
             .owner = WindowId::main,
             .grid = {12, 6, 0}};
    w.controls = {picker("&Date", {0, 0, 2, 1}),
                  label("&Time:", {6, 0, 2, 1}),
                  field(K::line, "&Time:", {6, 1, 2, 1}),
                  label("&Reading:", {0, 2, 3, 1}),
                  field(K::line, "&Reading:", {0, 3, 3, 1}),
                  group("&Unit", {4, 2, 4, 4}),
                  radio("mg/dL", {5, 3, 3, 1}, true),
                  radio("mmol/L (other countries)", {5, 4, 3, 1}),
                  grouped(button("&Save", {0, 7, 4, 1})),
                  button("&Cancel", {4, 7, 4, 1})};
    // Focus opens on the reading line rather than the date, and the mg/dL radio starts the unit
    // group.
    w.opening_focus = "&Reading:";
    w.closing_focus = "Re&sults";  // it always reports
    w.escape = "&Cancel";
    w.enter_buttons = {"&Save", "&Cancel"};
    return w;
}

Window finger_sticks_window() {
    Window w{.id = WindowId::finger_sticks,
             .title = "Tavelin finger-stick readings",
             .width = 640,
             .height = 480,
             .owner = WindowId::main,
             .grid = {12, 6, 0}};
    w.controls = {label("&Readings, newest first", {0, 0, 3, 1}),
                  field(K::list, "&Readings, newest first", {0, 1, 3, 8}),
                  button("&Edit", {0, 9, 1, 1}), button("Re&move", {1, 9, 1, 1}),
                  button("&Close", {2, 9, 1, 1})};
    w.opening_focus = "&Readings, newest first";
    w.closing_focus = "&Latest reading";
    w.escape = "&Close";
    w.enter_buttons = {"&Edit", "Re&move", "&Close"};
    return w;
}

Window restore_backup_window() {
    Window w{.id = WindowId::restore_backup,
             .title = "Tavelin restore from a backup",
             .width = 640,
             .height = 480,
             .owner = WindowId::settings,
             .grid = {12, 6, 0}};
    w.controls = {label("&Backups, newest first", {0, 0, 2, 1}),
                  field(K::list, "&Backups, newest first", {0, 1, 2, 8}),
                  button("&Restore", {0, 9, 1, 1}), button("&Close", {1, 9, 1, 1})};
    w.opening_focus = "&Backups, newest first";
    // Closing returns focus to the Restore from a backup button in Settings, the window that owns
    // this one.
    w.closing_focus = "&Restore from a backup";
    w.escape = "&Close";
    w.enter_buttons = {"&Restore", "&Close"};
    return w;
}

Window sensor_days_left_window() {
    Window w{.id = WindowId::sensor_days_left,
             .title = "Tavelin sensor days left",
             .width = 640,
             .height = 520,
             .owner = WindowId::main,
             .grid = {12, 6, 0}};
    w.controls = {label("&Days left", {0, 0, 9, 1}),
                  field(K::read_only_box, "&Days left", {0, 1, 9, 5}),
                  picker("Date &put on", {0, 6, 3, 1}),
                  label("&Time put on:", {0, 8, 3, 1}),
                  field(K::line, "&Time put on:", {0, 9, 3, 1}),
                  button("&Save", {0, 10, 4, 1}),
                  button("&Close", {5, 10, 4, 1})};
    w.opening_focus = "&Days left";
    w.closing_focus = "&Latest reading";
    w.escape = "&Close";
    w.enter_buttons = {"&Save", "&Close"};
    return w;
}

Window compare_window() {
    Window w{.id = WindowId::compare,
             .title = "Tavelin compare",
             .width = 640,
             .height = 900,
             .owner = WindowId::main,
             .grid = {12, 6, 0}};
    w.controls = {group("&What to compare", {0, 0, 9, 6}),
                  radio("Last 7 days with the 7 days before", {1, 1, 8, 1}, true),
                  radio("Last 14 days with the 14 days before", {1, 2, 8, 1}),
                  radio("Last 30 days with the 30 days before", {1, 3, 8, 1}),
                  radio("My own dates", {1, 4, 8, 1}),
                  grouped(picker("&From", {0, 6, 3, 1})),
                  picker("T&o", {0, 8, 3, 1}),
                  picker("Ea&rlier from", {0, 10, 3, 1}),
                  picker("Earlier &to", {0, 12, 3, 1}),
                  button("&Show", {0, 14, 3, 1}),
                  label("Res&ults", {0, 15, 9, 1}),
                  field(K::read_only_box, "Res&ults", {0, 16, 9, 8}, big_box),
                  button("&Close", {0, 24, 3, 1})};
    w.opening_focus = "Last 7 days with the 7 days before";
    w.closing_focus = "&Latest reading";
    w.escape = "&Close";
    w.enter_buttons = {"&Show", "&Close"};
    return w;
}

Window week_highs_lows_window() {
    Window w{.id = WindowId::week_highs_lows,
             .title = "Tavelin week highs and lows",
             .width = 640,
             .height = 720,
             .owner = WindowId::main,
             .grid = {12, 6, 0}};
    w.controls = {label("&Week highs and lows", {0, 0, 9, 1}),
                  field(K::read_only_box, "&Week highs and lows", {0, 1, 9, 9}, big_box),
                  group("Find a reading", {0, 10, 9, 3}),
                  radio("Or &higher", {1, 11, 8, 1}, true),
                  radio("Or &lower", {1, 12, 8, 1}),
                  grouped(label("&Number", {0, 13, 9, 1})),
                  field(K::line, "&Number", {0, 14, 4, 1}),
                  button("&Find", {4, 14, 2, 1}),
                  label("Find &results", {0, 15, 9, 1}),
                  field(K::read_only_box, "Find &results", {0, 16, 9, 4}, big_box),
                  button("&Close", {0, 20, 3, 1})};
    w.opening_focus = "&Week highs and lows";
    w.closing_focus = "&Latest reading";
    w.escape = "&Close";
    w.enter_buttons = {"&Find", "&Close"};
    // Enter in the Number line presses Find. enter_rules turns this pair of names into control
    // indices, and enter_target uses them.
    w.enter_pairs = {{"&Number", "&Find"}};
    return w;
}

Window patterns_window() {
    Window w{.id = WindowId::patterns,
             .title = "Tavelin patterns by time of day",
             .width = 640,
             .height = 640,
             .owner = WindowId::main,
             .grid = {12, 6, 0}};
    w.controls = {group("&Days to look at", {0, 0, 9, 5}),
                  radio("Last 7 days", {1, 1, 8, 1}, true),
                  radio("Last 14 days", {1, 2, 8, 1}),
                  radio("Last 30 days", {1, 3, 8, 1}),
                  grouped(button("&Show", {0, 5, 3, 1})),
                  label("Res&ults", {0, 6, 9, 1}),
                  field(K::read_only_box, "Res&ults", {0, 7, 9, 9}, big_box),
                  button("&Close", {0, 16, 3, 1})};
    // Focus starts on the Last 14 days radio, not on Last 7 days, the first radio of the group.
    w.opening_focus = "Last 14 days";
    w.closing_focus = "&Latest reading";
    w.escape = "&Close";
    w.enter_buttons = {"&Show", "&Close"};
    return w;
}

Window meals_window() {
    Window w{.id = WindowId::meals,
             .title = "Tavelin meals and responses",
             .width = 640,
             .height = 820,
             .owner = WindowId::main,
             .grid = {12, 6, 0}};
    constexpr std::string_view words = "&Words to look for (optional):";
    w.controls = {group("Date &range", {0, 0, 9, 9}),
                  radio("Today", {1, 1, 8, 1}, true),
                  radio("Last 24 hours", {1, 2, 8, 1}),
                  radio("Last 7 days", {1, 3, 8, 1}),
                  radio("Last 14 days", {1, 4, 8, 1}),
                  radio("Last 30 days", {1, 5, 8, 1}),
                  radio("All entries", {1, 6, 8, 1}),
                  radio("My own dates", {1, 7, 8, 1}),
                  grouped(picker("&From", {0, 9, 3, 1})),
                  picker("T&o", {0, 11, 3, 1}),
                  label(words, {0, 13, 9, 1}),
                  field(K::line, words, {0, 14, 7, 1}),
                  button("&Show", {7, 14, 2, 1}),
                  label("Res&ults", {0, 15, 9, 1}),
                  field(K::read_only_box, "Res&ults", {0, 16, 9, 8}, big_box),
                  button("&Close", {0, 24, 3, 1})};
    w.opening_focus = "Last 7 days";
    w.closing_focus = "&Latest reading";
    w.escape = "&Close";
    w.enter_buttons = {"&Show", "&Close"};
    // Enter in the optional words line presses Show, through the same pair mechanism as Week highs
    // and lows.
    w.enter_pairs = {{words, "&Show"}};
    return w;
}

Window food_lookup_window() {
    Window w{.id = WindowId::food_lookup,
             .title = "Tavelin food lookup",
             .width = 680,
             .height = 640,
             .owner = WindowId::main,
             .grid = {12, 6, 0}};
    w.controls = {label("&Food to look up:", {0, 0, 9, 1}),
                  field(K::line, "&Food to look up:", {0, 1, 7, 1}),
                  button("&Search", {7, 1, 2, 1}),
                  label("Ma&tches", {0, 2, 9, 1}),
                  field(K::list, "Ma&tches", {0, 3, 9, 5}),
                  label("&Details", {0, 8, 9, 1}),
                  field(K::read_only_box, "&Details", {0, 9, 9, 5}),
                  button("&More details", {0, 14, 4, 1}),
                  button("&Close", {5, 14, 4, 1})};
    w.opening_focus = "&Food to look up:";
    w.closing_focus = "Re&sults";  // "Food lookup closed." is shown there
    w.escape = "&Close";
    w.enter_buttons = {"&Search", "&More details", "&Close"};
    // Two pairs are given: Enter in the food line presses Search, and Enter in the Matches list
    // presses More details.
    w.enter_pairs = {{"&Food to look up:", "&Search"}, {"Ma&tches", "&More details"}};
    return w;
}

Window doctor_report_window() {
    Window w{.id = WindowId::doctor_report,
             .title = "Tavelin doctor report",
             .width = 900,
             .height = 840,
             .owner = WindowId::main,
             .grid = {12, 6, 0}};
    auto& c = w.controls;
    // Columns 0 to 5 hold the date range and the Include box, and columns 6 to 11 hold the name,
    // note, buttons and results.
    c = {group("Date &range", {0, 0, 6, 6}),  radio("Last 7 days", {1, 1, 5, 1}, true),
         radio("Last 14 days", {1, 2, 5, 1}), radio("Last 30 days", {1, 3, 5, 1}),
         radio("My own dates", {1, 4, 5, 1}), grouped(picker("&From", {0, 6, 2, 1})),
         picker("T&o", {0, 8, 2, 1}),         group("&Include in the report", {0, 10, 6, 14})};
    // The nine section check boxes fill rows 11 to 19 inside the Include box, which spans rows 10
    // to 23. The entry-filter radios and the word line then take rows 20 to 22 in that same box.
    int row = 11;
    for (std::string_view section :
         {"Average glucose", "GMI, the estimated A1C (needs 14 days)",
          "Time in range (five ranges, automatic readings)", "Glucose variability",
          "Lows (count and how long)", "Highest and lowest readings", "How much data there is",
          "How each reading was taken (automatic, scan or finger stick)",
          "Meals and medication section"}) {
        c.push_back(check(section, {1, row++, 5, 1}));
    }
    constexpr std::string_view note = "&Note for your doctor (optional):";
    // Each Control in the initializer list is copied into c in order, so their positions follow
    // the range and the sections.
    for (Control control :
         {radio("All entries", {2, 20, 4, 1}, true),
          radio("Only entries containing this word", {2, 21, 4, 1}),
          grouped(label("&Word to look for:", {2, 22, 2, 1})),
          field(K::line, "&Word to look for:", {4, 22, 2, 1}),
          label("&Your name (optional):", {6, 0, 3, 1}),
          field(K::line, "&Your name (optional):", {9, 0, 3, 1}),
          label("Date of &birth (optional):", {6, 1, 3, 1}),
          field(K::line, "Date of &birth (optional):", {9, 1, 3, 1}),
          check("Re&member my name and date of birth on this computer", {6, 2, 6, 1}),
          label(note, {6, 3, 6, 1}), field(K::box, note, {6, 4, 6, 3}, 100'000),
          button("Read report &summary", {6, 7, 3, 1}), button("Sa&ve report", {9, 7, 3, 1}),
          button("&Close", {6, 8, 3, 1}), label("Res&ults", {6, 9, 6, 1}),
          field(K::read_only_box, "Res&ults", {6, 10, 6, 11}, big_box)}) {
        c.push_back(control);
    }
    w.opening_focus = "Last 7 days";
    w.closing_focus = "Re&sults";  // the closing text is shown there
    w.escape = "&Close";
    w.enter_buttons = {"Read report &summary", "Sa&ve report", "&Close"};
    return w;
}

// Listed in the same order as the array in build_manifest. The loop there pairs entries by
// position and never reads .first, so the two orders must be kept in step.
constexpr std::array<std::pair<WindowId, uintptr_t>, window_count> dialog_keys_ids = {{
    {WindowId::main, 0x10001},
    {WindowId::settings, 0x10003},
    {WindowId::estimated_a1c, 0x10010},
    {WindowId::sensor_question, 0x10026},
    {WindowId::tray_notice, 0x1002A},
    {WindowId::update, 0x10012},
    {WindowId::agreement, 0x10005},
    {WindowId::import, 0x10007},
    {WindowId::add_log_entry, 0x1000E},
    {WindowId::add_finger_stick, 0x10018},
    {WindowId::finger_sticks, 0x10019},
    {WindowId::restore_backup, 0x10020},
    {WindowId::sensor_days_left, 0x1001A},
    {WindowId::compare, 0x1001C},
    {WindowId::week_highs_lows, 0x10021},
    {WindowId::patterns, 0x1001E},
    {WindowId::meals, 0x10016},
    {WindowId::food_lookup, 0x1000C},
    {WindowId::doctor_report, 0x10009},
}};

// The array's order must match WindowId's numeric values, because window_of indexes it by
// static_cast<size_t>(id).
std::array<Window, window_count> build_manifest() {
    std::array<Window, window_count> all = {main_window(),
                                            settings_window(),
                                            estimated_a1c_window(),
                                            sensor_question_window(),
                                            tray_notice_window(),
                                            update_window(),
                                            agreement_window(),
                                            import_window(),
                                            add_log_entry_window(),
                                            add_finger_stick_window(),
                                            finger_sticks_window(),
                                            restore_backup_window(),
                                            sensor_days_left_window(),
                                            compare_window(),
                                            week_highs_lows_window(),
                                            patterns_window(),
                                            meals_window(),
                                            food_lookup_window(),
                                            doctor_report_window()};
    // Copies each window's dialog-keys id from the table at the same position. window_hook_order
    // later reads these ids through window_of.
    for (size_t i = 0; i < window_count; ++i) all[i].dialog_keys_id = dialog_keys_ids[i].second;
    return all;
}

}  // namespace

// Line, box, their read-only forms and list count as fields. Every other kind, including buttons,
// labels, radios, check boxes, group boxes, pickers and the tab strip, falls to default and gives
// false.
bool Control::is_field() const {
    switch (kind) {
        case K::line:
        case K::read_only_line:
        case K::box:
        case K::read_only_box:
        case K::list:
            return true;
        default:
            return false;
    }
}

// Built on the first call and kept in a function-local static, so every caller gets the same array
// and references into it stay valid.
const std::array<Window, window_count>& manifest() {
    static const std::array<Window, window_count> all = build_manifest();
    return all;
}

// No range check is done here. The id's numeric value is the array index, so WindowId and
// build_manifest's order must agree: main at 0, settings at 1, and so on.
const Window& window_of(WindowId id) {
    return manifest()[static_cast<size_t>(id)];
}

// Labels are skipped, so when a field and its label share one text, that text finds the field.
// When names repeat, the first control in the list wins.
std::optional<size_t> find_control(const Window& window, std::string_view name) {
    for (size_t i = 0; i < window.controls.size(); ++i) {
        const Control& control = window.controls[i];
        if (control.kind != K::label && control.name() == name) return i;
    }
    return std::nullopt;
}

// The counterpart for labels, compared on caption alone. It returns the first label whose caption
// matches exactly.
std::optional<size_t> find_label(const Window& window, std::string_view caption) {
    for (size_t i = 0; i < window.controls.size(); ++i) {
        const Control& control = window.controls[i];
        if (control.kind == K::label && control.caption == caption) return i;
    }
    return std::nullopt;
}

// Each item pairs its shown text with the name of the control it stands for. After a tab comes the
// shortcut shown beside it, and the shortcut's keys come from shortcuts(). The close item names no
// control, so its name is empty.
const std::vector<Menu>& menus() {
    static const std::vector<Menu> all = {
        {"&File",
         {{"&Import data\tCtrl+I", "&Import data"},
          {"&Doctor report\tCtrl+D", "Doctor report"},
          {"Open my &log in Notepad", "Open my log in Notepad"},
          {"&Hide in the system tray\tCtrl+H", "Hide in the system tray"},
          {close_program_item, ""}}},
        {"&Readings",
         {{"&Latest reading\tCtrl+L", "&Latest reading"},
          {"&Today's readings\tCtrl+T", "Toda&y's readings"},
          {"&Week highs and lows\tCtrl+W", "Week highs and lows"},
          {"&Meals and responses\tCtrl+M", "Meals and responses"},
          {"&Compare", "Compare"},
          {"&Patterns by time of day", "Patterns by time of day"},
          {"Estimated &A1C", "Estimated A1C"}}},
        {"&Add",
         {{"Add log &entry\tCtrl+E", "Add log &entry"},
          {"Add &finger-stick reading\tCtrl+G", "Add fin&ger-stick reading"},
          {"Finger-stick &readings (to edit or remove them)", "Finger-stick readings"}}},
        {"&Tools",
         {{"&Food lookup\tCtrl+F", "Food lookup"},
          {"&Sensor days left", "Sensor days left"},
          {"Se&ttings\tCtrl+Comma", "Settings"}}},
        {"&Help",
         {{"&Helpful resources", "Helpful resources"},
          {"Check for &updates", "Check for updates"},
          {"&About", "About"}}},
    };
    return all;
}

// Finds the first single ampersand and returns the byte after it, lowered. A doubled "&&" is
// skipped as a literal ampersand. For example, "Re&sults" gives 's' and "E&xit" gives 'x'. The
// loop stops one short of the end, so a trailing ampersand gives none.
std::optional<char32_t> access_key(std::string_view caption) {
    for (size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        if (caption[i + 1] == '&') {
            ++i;
            continue;
        }
        // One byte is taken and lowered through unicode::to_lower. If that returns empty, the raw
        // byte is used instead.
        std::string rest(caption.substr(i + 1, 1));
        std::string lower = unicode::to_lower(rest);
        return static_cast<char32_t>(
            static_cast<unsigned char>(lower.empty() ? rest[0] : lower[0]));
    }
    return std::nullopt;
}

// Cuts at the first tab, dropping a menu item's shortcut text, then removes every ampersand, so
// "&&" disappears too. For example, "Se&ttings\tCtrl+Comma" becomes "Settings".
std::string without_ampersands(std::string_view caption) {
    caption = caption.substr(0, caption.find('\t'));
    std::string out;
    for (char c : caption) {
        if (c != '&') out += c;
    }
    return out;
}

// Buttons are checked before pairs. A focused Enter button presses itself, a focused field that
// has a pair presses its button, and no focus or any other control gives none.
std::optional<size_t> enter_target(const EnterRules& rules, std::optional<size_t> focused) {
    if (!focused) return std::nullopt;
    if (std::find(rules.buttons.begin(), rules.buttons.end(), *focused) != rules.buttons.end()) {
        return focused;
    }
    for (const auto& [field_index, button_index] : rules.pairs) {
        if (field_index == *focused) return button_index;
    }
    return std::nullopt;
}

// Names that find_control cannot resolve are dropped, and a pair is kept only when both ends
// resolve. The stored indices are positions in window.controls, matching what enter_target
// receives as focused.
EnterRules enter_rules(const Window& window) {
    EnterRules rules;
    for (std::string_view name : window.enter_buttons) {
        if (auto index = find_control(window, name)) rules.buttons.push_back(*index);
    }
    for (const auto& [field_name, button_name] : window.enter_pairs) {
        auto field_index = find_control(window, field_name);
        auto button_index = find_control(window, button_name);
        if (field_index && button_index) rules.pairs.emplace_back(*field_index, *button_index);
    }
    return rules;
}

// Keys are virtual-key codes. For letters, the Windows virtual-key code equals the uppercase
// character, so 'L' stands for the L key. Each button name must match a main-window caption
// exactly.
const std::vector<Shortcut>& shortcuts() {
    static const std::vector<Shortcut> all = {
        {'D', "Doctor report"},
        {'E', "Add log &entry"},
        {'F', "Food lookup"},
        {'G', "Add fin&ger-stick reading"},
        {'H', "Hide in the system tray"},
        {'I', "&Import data"},
        {'L', "&Latest reading"},
        {'M', "Meals and responses"},
        {'T', "Toda&y's readings"},
        {'W', "Week highs and lows"},
        {vk_oem_comma, "Settings"},
    };
    return all;
}

std::optional<std::string_view> shortcut_button(unsigned virtual_key, bool ctrl, bool shift,
                                                bool alt, bool previous_down) {
    if (!ctrl || shift || alt || previous_down) return std::nullopt;
    for (const Shortcut& shortcut : shortcuts()) {
        if (shortcut.key == virtual_key) return shortcut.button;
    }
    return std::nullopt;
}

// A key-down of Escape or Tab gets read_only_box_code. Every other key, and any other message for
// Tab or Escape, gets want_all_keys_code.
long multiline_box_code(unsigned key_message, unsigned virtual_key) {
    constexpr unsigned wm_keydown = 0x0100;
    constexpr unsigned vk_tab = 0x09;
    constexpr unsigned vk_escape = 0x1B;
    if (key_message == wm_keydown && (virtual_key == vk_escape || virtual_key == vk_tab)) {
        return read_only_box_code;
    }
    return want_all_keys_code;
}

// Built once by an immediately invoked lambda, and the push order is the install order. Twelve
// windows get a dialog-keys hook first, then five more, then the three special hooks, then the
// tray notice and Import last. Across these lists every one of the nineteen windows gets exactly
// one dialog_keys_hook, with its id read from the manifest.
const std::vector<HookBinding>& window_hook_order() {
    static const std::vector<HookBinding> order = [] {
        std::vector<HookBinding> out;
        auto keys = [&](WindowId id) {
            out.push_back({"dialog_keys_hook", id, window_of(id).dialog_keys_id});
        };
        for (WindowId id : {WindowId::main, WindowId::add_log_entry, WindowId::add_finger_stick,
                            WindowId::finger_sticks, WindowId::sensor_days_left, WindowId::compare,
                            WindowId::patterns, WindowId::week_highs_lows, WindowId::restore_backup,
                            WindowId::food_lookup, WindowId::meals, WindowId::doctor_report}) {
            keys(id);
        }
        for (WindowId id : {WindowId::settings, WindowId::agreement, WindowId::estimated_a1c,
                            WindowId::update, WindowId::sensor_question}) {
            keys(id);
        }
        // The special hooks carry their own ids rather than a manifest id. The update-result hook
        // is bound to the main window.
        out.push_back(
            {"sensor_question_escape_hook", WindowId::sensor_question, sensor_question_escape_id});
        out.push_back({"update_window_escape_hook", WindowId::update, update_window_escape_id});
        out.push_back({"update_result_hook", WindowId::main, update_result_id});
        keys(WindowId::tray_notice);
        keys(WindowId::import);
        return out;
    }();
    return order;
}

// Each entry gives a window, the field's label text and a hook id. Week highs and lows has two
// entries, one per box, and the tray notice's box is named by the empty text it was built with.
const std::vector<BoxHook>& read_only_box_hooks() {
    static const std::vector<BoxHook> all = {
        {WindowId::main, "Re&sults", 0x10002},
        {WindowId::agreement, "A&greement", 0x10006},
        {WindowId::import, "Re&sults", 0x10008},
        {WindowId::doctor_report, "Res&ults", 0x1000A},
        {WindowId::food_lookup, "&Details", 0x1000D},
        {WindowId::estimated_a1c, "&Please read", 0x10011},
        {WindowId::update, "&What's new:", 0x10013},
        {WindowId::meals, "Res&ults", 0x10017},
        {WindowId::sensor_days_left, "&Days left", 0x1001B},
        {WindowId::compare, "Res&ults", 0x1001D},
        {WindowId::patterns, "Res&ults", 0x1001F},
        {WindowId::week_highs_lows, "&Week highs and lows", 0x10022},
        {WindowId::week_highs_lows, "Find &results", 0x10023},
        {WindowId::sensor_question, "&About this question", 0x10027},
        {WindowId::tray_notice, "", 0x1002B},
    };
    return all;
}

// Only the two editable multi-line boxes are listed, each named by its full label text as built
// above.
const std::vector<BoxHook>& multiline_box_hooks() {
    static const std::vector<BoxHook> all = {
        {WindowId::doctor_report, "&Note for your doctor (optional):", 0x1000B},
        {WindowId::add_log_entry,
         "&Entry (what you ate, medicine, a sensor change, or anything else):", 0x1000F},
    };
    return all;
}

// Groups captions by access key in a std::map, so clashes come out in ascending key order.
// Captions without a key are left out, and a key used once gives nothing. For example, "&Save" and
// "&Search" together would form one clash on 's'.
std::vector<Clash> access_key_clashes(const std::vector<std::string_view>& captions) {
    std::map<char32_t, std::vector<std::string_view>> by_key;
    for (std::string_view caption : captions) {
        if (auto key = access_key(caption)) by_key[*key].push_back(caption);
    }
    std::vector<Clash> clashes;
    for (auto& [key, sharing] : by_key) {
        // Moving sharing out leaves emptied vectors in by_key, which is discarded when the
        // function returns.
        if (sharing.size() > 1) clashes.push_back({key, std::move(sharing)});
    }
    return clashes;
}

// Labels count because their captions carry the access keys of the fields after them. Fields have
// empty captions and are skipped.
std::vector<std::string_view> access_key_captions(const Window& window) {
    std::vector<std::string_view> captions;
    for (const Control& control : window.controls) {
        if (!control.caption.empty()) captions.push_back(control.caption);
    }
    // Only for the main window are the menu bar's captions added, so a menu key that repeats a
    // main-window button's key shows up as a clash.
    if (window.id == WindowId::main) {
        for (const Menu& menu : menus()) captions.push_back(menu.caption);
    }
    return captions;
}

// The agreement text is converted to \r\n once and kept in a function-local static, so the
// returned view stays valid. Windows without a fixed text get an empty view.
std::string_view fixed_text(WindowId window) {
    switch (window) {
        case WindowId::agreement: {
            static const std::string shown = utf8::to_crlf(version::agreement_text());
            return shown;
        }
        case WindowId::estimated_a1c:
            return a1c_text;
        case WindowId::sensor_question:
            return sensor_question_text;
        case WindowId::tray_notice:
            return tray_notice_text;
        default:
            return {};
    }
}

}  // namespace tavelin::ui

/*
 * Converts between the stored settings record and the Settings window's plain control values, and
 * decides what Save and the tab keyboard do. form_from fills a Form and its range texts from a
 * Settings, and snapshot joins a Form into one text for change detection. merge checks the e-mail,
 * the key and the range in that order and writes the Form over the opened record. save stores only
 * what differs from that form as first filled, onto the file as it stands, and puts the written
 * record in force. tabs_key decides from the list of page controls alone.
 */
#include "bin/tavelin-window/logic/settings_form.h"

#include <algorithm>

#include "bin/tavelin-window/logic/lifecycle.h"
#include "bin/tavelin-window/logic/manifest.h"
#include "foundation/problem_log.h"
#include "foundation/text_format.h"
#include "foundation/timeutil.h"
#include "foundation/unicode.h"
#include "foundation/units.h"
#include "foundation/version.h"
#include "reports/sensor_kinds.h"

namespace tavelin::settings_form {

namespace {

// Buttons per radio group, in Group's order; folder_check's five match check_minutes. snapshot
// uses these so that an unchecked group counts as its last button.
constexpr std::array<size_t, group_count> group_sizes = {2, 2, 3, 4, 5, 3, 2, 4};

// The search starts at 1 because 0 is the answer anyway: a stored count that no button has, say 7,
// selects the first button (0 minutes), while 15 selects index 3.
size_t index_of_minutes(uint32_t minutes) {
    for (size_t i = 1; i < check_minutes.size(); ++i) {
        if (check_minutes[i] == minutes) return i;
    }
    return 0;
}

// An unset mode shows as the third button, the same as off. updates_mode never returns unset, so
// the form cannot produce it.
size_t updates_index(UpdatesMode mode) {
    switch (mode) {
        case UpdatesMode::automatic:
            return 0;
        case UpdatesMode::ask:
            return 1;
        case UpdatesMode::off:
        case UpdatesMode::unset:
            break;
    }
    return 2;
}

// Any index past 1 reads as off.
UpdatesMode updates_mode(size_t index) {
    switch (index) {
        case 0:
            return UpdatesMode::automatic;
        case 1:
            return UpdatesMode::ask;
        default:
            return UpdatesMode::off;
    }
}

char32_t ascii_lower(char32_t c) {
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

// Compares byte by byte, ignoring ASCII case. Each byte passes through unsigned char so bytes
// above 127 stay positive and compare exactly.
bool same_ascii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(static_cast<unsigned char>(a[i])) !=
            ascii_lower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

bool can_take_focus(const PageControl& control) {
    return control.visible && control.enabled && control.tab_stop;
}

// The first control from index `from` on that is visible, enabled and a tab stop; none when the
// rest of the page has none.
std::optional<size_t> first_stop(const std::vector<PageControl>& page, size_t from = 0) {
    for (size_t i = from; i < page.size(); ++i) {
        if (can_take_focus(page[i])) return i;
    }
    return std::nullopt;
}

}  // namespace

size_t group_size(Group group) {
    return group_sizes[static_cast<size_t>(group)];
}

// The exact mg/dL values and the unit are kept beside the texts so read_target_range can tell an
// untouched box from an edited one.
ShownRange show_target_range(int64_t low, int64_t high, bool mmol) {
    return {settings::format_range_number(low, mmol), settings::format_range_number(high, mmol),
            low, high, mmol};
}

settings::TargetRangeCheck read_target_range(const ShownRange& shown, std::string_view low_text,
                                             std::string_view high_text) {
    settings::TargetRangeCheck result;
    // Each box on its own first: "3.9" and "3.9" can stand for 70 and 71.
    settings::RangeNumber low =
        settings::parse_range_number(shown.mmol, low_text, settings::RangeBox::low, "low", 70);
    if (!low.mg_dl) {
        result.box = settings::RangeBox::low;
        result.message = std::move(low.message);
        return result;
    }
    settings::RangeNumber high =
        settings::parse_range_number(shown.mmol, high_text, settings::RangeBox::high, "high", 180);
    if (!high.mg_dl) {
        result.box = settings::RangeBox::high;
        result.message = std::move(high.message);
        return result;
    }
    // A box whose trimmed text still matches what was written keeps the exact stored value instead
    // of the parsed one, so opening and saving in mmol/L does not shift it by rounding. The box
    // must still parse first.
    int64_t low_value =
        unicode::trim(low_text) == unicode::trim(shown.low_text) ? shown.low : *low.mg_dl;
    int64_t high_value =
        unicode::trim(high_text) == unicode::trim(shown.high_text) ? shown.high : *high.mg_dl;
    // Equal numbers are refused too, and this message always names the low box.
    if (low_value >= high_value) {
        result.box = settings::RangeBox::low;
        result.message = "The target range low number must be smaller than the high number.";
        return result;
    }
    result.range = units::TargetRange{low_value, high_value};
    return result;
}

std::optional<ShownRange> convert_range(const ShownRange& shown, std::string_view low_text,
                                        std::string_view high_text, bool mmol) {
    // Gives none for the same unit, or when a box is unreadable or the range reversed, leaving the
    // boxes as typed. An untouched box converts from its exact value.
    if (mmol == shown.mmol) return std::nullopt;
    settings::TargetRangeCheck read = read_target_range(shown, low_text, high_text);
    if (!read.range) return std::nullopt;
    return show_target_range(read.range->low, read.range->high, mmol);
}

Form form_from(const Settings& settings) {
    Form form;
    // Two-button groups map false to 0 and true to 1. The enum-backed groups use the enum's value
    // as the button index, so the enum order must match the window's buttons.
    form.radio(Group::time_format) = settings.time_format ? 1 : 0;
    form.radio(Group::glucose_units) = settings.glucose_unit ? 1 : 0;
    form.radio(Group::on_open) = static_cast<size_t>(settings.on_open);
    form.radio(Group::sensor) = static_cast<size_t>(settings.sensor);
    form.radio(Group::folder_check) = index_of_minutes(settings.readings_check);
    form.radio(Group::updates) = updates_index(settings.updates);
    form.radio(Group::which_updates) = settings.which_updates ? 1 : 0;
    // A stored level outside 0 to level_everything is clamped into that range before it picks a
    // button.
    form.radio(Group::problem_log) =
        static_cast<size_t>(std::clamp(settings.problem_log, 0, problem_log::level_everything));
    form.backups = settings.backups;
    form.tray_minimize = settings.tray_minimize;
    form.tray_close = settings.tray_close;
    form.start_with_windows = settings.start_with_windows;
    form.usda = settings.usda;
    form.email = settings.food_email;
    form.key = settings.usda_key;
    ShownRange range =
        show_target_range(settings.range_low, settings.range_high, settings.glucose_unit);
    form.low = range.low_text;
    form.high = range.high_text;
    // With no stored folder, the box shows the no-folder sentence; record_of turns exactly that
    // text back into no folder.
    form.folder = settings.readings_folder.value_or(std::string(no_folder_text));
    return form;
}

std::string snapshot(const Form& form) {
    std::string out;
    auto add = [&out](std::string_view value) {
        if (!out.empty()) out += ' ';
        out += value;
    };
    // The groups go in this fixed order, not Group's. An unchecked group counts as its last
    // button, e.g. 4 for folder_check.
    for (Group group :
         {Group::folder_check, Group::time_format, Group::glucose_units, Group::sensor,
          Group::on_open, Group::updates, Group::which_updates, Group::problem_log}) {
        add(std::to_string(form.radio(group).value_or(group_size(group) - 1)));
    }
    for (bool ticked :
         {form.backups, form.tray_minimize, form.tray_close, form.start_with_windows, form.usda}) {
        add(ticked ? "1" : "0");
    }
    // The typed boxes count trimmed, so added spaces alone are no change; the folder text is taken
    // as it is.
    for (const std::string* text : {&form.email, &form.key, &form.low, &form.high}) {
        add(unicode::trim(*text));
    }
    add(form.folder);
    return out;
}

Page page_of(Field field) {
    switch (field) {
        case Field::email:
        case Field::key:
            return Page::food_lookup;
        case Field::low:
        case Field::high:
            return Page::readings;
        case Field::start_with_windows:
            break;
    }
    return Page::general;
}

std::string email_message() {
    return text::format(
        "The email address doesn't look right. It needs an @ sign with a dot after it, like {}. "
        "Nothing was saved. You can fix it, or empty the box to have no email.",
        example_email);
}

namespace {

// What Save reads from the boxes, checked.
struct Typed {
    // The e-mail and key after trimming or the key check, and the range in mg/dL.
    std::string email;
    std::string key;
    units::TargetRange range;
};

// The form put into `out`, which keeps every setting the form does not show.
Settings record_of(const Form& form, const Typed& typed, Settings out) {
    // Unlike in snapshot, an unchecked group reads as its first button here.
    auto chosen = [&form](Group group) { return form.radio(group).value_or(0); };
    out.time_format = chosen(Group::time_format) == 1;
    out.glucose_unit = chosen(Group::glucose_units) == 1;
    out.on_open = static_cast<OnOpen>(chosen(Group::on_open));
    out.sensor = static_cast<SensorKind>(chosen(Group::sensor));
    out.tray_minimize = form.tray_minimize;
    out.tray_close = form.tray_close;
    out.start_with_windows = form.start_with_windows;
    out.range_low = typed.range.low;
    out.range_high = typed.range.high;
    // Only the exact no-folder sentence clears the folder; any other text is stored as the folder.
    if (form.folder == no_folder_text) {
        out.readings_folder.reset();
    } else {
        out.readings_folder = form.folder;
    }
    // The folder-check index is used directly into check_minutes, so it must be below five.
    out.readings_check = check_minutes[chosen(Group::folder_check)];
    out.food_email = typed.email;
    out.usda = form.usda;
    out.usda_key = typed.key;
    out.updates = updates_mode(chosen(Group::updates));
    out.which_updates = chosen(Group::which_updates) == 1;
    out.backups = form.backups;
    out.problem_log = static_cast<int>(chosen(Group::problem_log));
    return out;
}

// The record as the window showed it, read back as Save reads the form:
// a setting the form shows otherwise than it is held (an unanswered update
// mode shows "Don't check") is then no change while its control is left
// alone. The boxes left as written read back trimmed, the range exactly.
Settings as_shown(const Settings& opened) {
    const Form form = form_from(opened);
    // Trimmed texts and the exact stored range make an untouched form read back equal to what
    // merge gives for it.
    return record_of(form,
                     {std::string(unicode::trim(form.email)), std::string(unicode::trim(form.key)),
                      units::TargetRange{opened.range_low, opened.range_high}},
                     opened);
}

// What Save stores for the update buttons beyond a change made here: an
// unanswered mode shows as "Don't check", which is stored while nobody has
// answered since; an answer another copy saved meanwhile stays.
void store_update_answer(const Settings& values, Settings& next) {
    if (next.updates == UpdatesMode::unset) next.updates = values.updates;
}

}  // namespace

std::variant<Settings, Refusal> merge(const Form& form, const ShownRange& shown,
                                      const Settings& opened) {
    std::string email(unicode::trim(form.email));
    // An empty e-mail passes and is stored empty, meaning no e-mail.
    if (!email.empty() && !settings::looks_like_email(email)) {
        return Refusal{email_message(), Field::email};
    }
    std::string key;
    // The key is checked only while the food lookup is ticked; unticked, whatever was typed is
    // kept, trimmed, unchecked.
    if (form.usda) {
        settings::KeyCheck checked = settings::check_usda_key(form.key);
        if (!checked.key) {
            return Refusal{text::format("{} Nothing was saved.", checked.message), Field::key};
        }
        key = *checked.key;
    } else {
        key = std::string(unicode::trim(form.key));
    }
    // The first failing check returns; the range's failing box becomes the Field, low or high.
    settings::TargetRangeCheck range = read_target_range(shown, form.low, form.high);
    if (!range.range) {
        return Refusal{text::format("{} Nothing was saved.", range.message),
                       range.box == settings::RangeBox::low ? Field::low : Field::high};
    }
    return record_of(form, {std::move(email), std::move(key), *range.range}, opened);
}

std::string saved_text(const Settings& settings) {
    return text::format(
        "Settings saved.\n{}\nThe time format, glucose units and target range are used from now "
        "on. The opening setting is used the next time the program opens.",
        settings::summary_text(settings));
}

std::variant<Saved, Refusal> save(const Form& form, const ShownRange& shown, const Settings& opened,
                                  const std::optional<std::string>& program_path,
                                  shell::WindowHandle main_window) {
    std::variant<Settings, Refusal> merged = merge(form, shown, opened);
    if (auto* refused = std::get_if<Refusal>(&merged)) return std::move(*refused);
    const Settings& values = std::get<Settings>(merged);
    // Only what the user changed here: a setting another copy saved since
    // the window opened stays.
    const Settings showed = as_shown(opened);
    // The Run value is touched only for a switch changed here, and while the
    // file is held, so that it agrees with the file whichever copy saves.
    const bool switched = values.start_with_windows != showed.start_with_windows;
    std::optional<std::string> run_refused;
    std::optional<bool> run_before;  // the file's switch, once the Run value is set
    // Called inside the hold with the file's record (`now`) and the one to be written (`next`). A
    // refusal is kept in run_refused for after the hold; on success the file's switch is
    // remembered so put_run_value_back can set the Run value to it again.
    const auto set_run_value = [&](const Settings& now,
                                   const Settings& next) -> std::optional<std::string> {
        if (!switched) return std::nullopt;
        run_refused = tray::set_start_with_windows(next.start_with_windows, program_path);
        if (!run_refused) run_before = now.start_with_windows;
        return run_refused;
    };
    const auto put_run_value_back = [&] {
        // The file kept its switch, and so does the Run value, before
        // another copy may save the switch again.
        if (run_before) (void)tray::set_start_with_windows(*run_before, program_path);
    };
    // Inside the hold, on the file as it stands: first what Save stores of
    // the form beyond the changes carried (the update buttons' answer), then,
    // the record being final, the Run value that must agree with it.
    settings::SaveOutcome saved = settings::save_changes(
        showed, values,
        [&](const Settings& now, Settings& next) -> std::optional<std::string> {
            store_update_answer(values, next);
            return set_run_value(now, next);
        },
        put_run_value_back);
    // A refused Run value is reported before any other outcome and points at the
    // start-with-Windows tick.
    if (run_refused) {
        return Refusal{text::format("{} Nothing was saved.", *run_refused),
                       Field::start_with_windows};
    }
    if (!saved.written) {
        return Refusal{text::format("{} Your choices are still on the screen.", *saved.message),
                       std::nullopt};
    }
    const Settings& written = *saved.written;
    // What goes in force is the record written, which may carry settings another copy saved, not
    // only this form's values.
    timeutil::set_24_hour(written.time_format);
    units::set_target_range(written.range_low, written.range_high);
    units::set_mmol(written.glucose_unit);
    sensor::set_current_kind(written.sensor);
    settings::apply_to_problem_log(written);
    // The folder timer restarts on the given main window with the written minutes.
    tray::restart_folder_timer(main_window, written.readings_check);
    std::string summary = settings::summary_text(written);
    problem_log::info(text::format("Settings saved. {}", summary));
    if (saved.message) {
        // Saved but for the key, which the user types again.
        return Refusal{text::format("{} Your choices are still on the screen.", *saved.message),
                       std::nullopt};
    }
    return Saved{written, saved_text(written)};
}

std::string problem_log_path(const std::optional<std::string>& current_folder) {
    constexpr std::string_view relative = "data\\problem log.txt";
    if (!current_folder || current_folder->empty()) return std::string(relative);
    std::string out = *current_folder;
    if (out.back() != '\\' && out.back() != '/') out += '\\';
    out += relative;
    return out;
}

std::string notepad_failed_text(std::string_view path) {
    return text::format("Notepad could not be opened. The problem log is the file {}.", path);
}

std::string browser_failed_text(std::string_view address) {
    return text::format("Your web browser could not be opened. To get a free USDA key, go to {}",
                        address);
}

std::string_view usda_signup_page() {
    return version::usda_signup_url();
}

std::optional<TabMove> tabs_key(const Pages& pages, size_t current, Focus focus, Key key) {
    if (current >= page_count) return std::nullopt;
    if (key.message == KeyMessage::key_down && key.code == vk_tab) {
        // Ctrl+Tab moves one page forward and Ctrl+Shift+Tab one back, wrapping; with five pages,
        // back from 0 is 4 and forward from 4 is 0. The focus goes to the strip.
        if (key.ctrl) {
            size_t next =
                key.shift ? (current + page_count - 1) % page_count : (current + 1) % page_count;
            return TabMove{next, std::nullopt, false};
        }
        std::optional<size_t> first = first_stop(pages[current]);
        if (!key.shift) {
            // Tab from Cancel returns to the current page's strip, and Tab from the strip enters
            // the page at its first tab stop. Any other Tab, or a page with no stop, is left to
            // the dialog manager.
            if (focus.where == Focus::Where::cancel) return TabMove{};
            if (focus.where == Focus::Where::strip && first) return TabMove{std::nullopt, first};
            return std::nullopt;
        }
        // Shift+Tab from the page's first tab stop goes back to the strip.
        if (focus.where == Focus::Where::page_control && first && *first == focus.index) {
            return TabMove{};
        }
        return std::nullopt;
    }
    // Apart from Tab, only Alt+character is handled, and only for controls on the other pages,
    // taking the first match in page and control order.
    if (key.message != KeyMessage::system_char) return std::nullopt;
    char32_t wanted = ascii_lower(static_cast<char32_t>(key.code));
    for (size_t p = 0; p < page_count; ++p) {
        if (p == current) continue;
        const std::vector<PageControl>& page = pages[p];
        for (size_t i = 0; i < page.size(); ++i) {
            const PageControl& control = page[i];
            if (!control.visible || !control.enabled) continue;
            std::optional<char32_t> access = ui::access_key(control.text);
            if (!access || ascii_lower(*access) != wanted) continue;
            size_t target = i;
            // A label or group box cannot take the focus, so its access key goes to the next tab
            // stop after it on the same page. When there is none, the key is left unhandled and no
            // further page is searched.
            if (same_ascii(control.class_name, "Static") || control.group_box) {
                std::optional<size_t> next = first_stop(page, i + 1);
                if (!next) return std::nullopt;
                target = *next;
            }
            // Only a Button that is not a group box is pressed, so a tick box, radio or push
            // button both gets the focus and acts.
            bool click = same_ascii(page[target].class_name, "Button") && !page[target].group_box;
            return TabMove{p, target, click};
        }
    }
    return std::nullopt;
}

}  // namespace tavelin::settings_form

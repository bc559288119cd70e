// Checks of typed settings, the single changes and the settings read aloud.
#include "foundation/numbers.h"
#include "foundation/settings.h"
#include "foundation/text_format.h"
#include "foundation/unicode.h"
#include "foundation/utf8.h"

namespace tavelin::settings {

namespace {

std::string_view on_off(bool on) {
    return on ? "on" : "off";
}

// Gives the words for the summary's sensor length line; a value outside the four cases gives an
// empty string.
std::string_view sensor_caption(SensorKind kind) {
    switch (kind) {
        case SensorKind::libre15:
            return "15 days (FreeStyle Libre 2 Plus or 3 Plus)";
        case SensorKind::libre14:
            return "14 days (FreeStyle Libre 2 or 3)";
        case SensorKind::dexcom_g7_15:
            return "15 days (Dexcom G7 15 Day)";
        case SensorKind::dexcom_g7:
            return "10 days (Dexcom G7)";
    }
    return "";
}

// Level 1, and any level other than 0, 2 or 3, reads as errors only, which matches the default of
// 1 in Settings.
std::string_view problem_log_caption(int level) {
    switch (level) {
        case 0:
            return "Off";
        case 2:
            return "Errors and information";
        case 3:
            return "Everything (only when asked, as it records what the windows show)";
        default:
            return "Errors only";
    }
}

}  // namespace

std::string format_range_number(int64_t mg_dl, bool mmol) {
    return units::format_in_unit(mg_dl, mmol);
}

// Turns one typed box into mg/dL, or into a sentence that names the box by `word`. The box is
// returned either way so the caller knows which one to point at. The example is given in mg/dL and
// shown in the chosen unit.
RangeNumber parse_range_number(bool mmol, std::string_view text, RangeBox box,
                               std::string_view word, int64_t example_mg_dl) {
    RangeNumber result;
    result.box = box;
    // Surrounding white space is dropped before any check, so a box holding only spaces counts as
    // empty.
    std::string_view typed = unicode::trim(text);
    if (typed.empty()) {
        result.message = text::format("Please type the target range {} number, such as {}.", word,
                                      format_range_number(example_mg_dl, mmol));
        return result;
    }
    std::optional<int64_t> value;
    // The mmol/L result is stored and bounds-checked as mg/dL, the same as the whole-number path,
    // so one range check serves both units.
    if (mmol) {
        value = units::parse_mmol(typed);
        if (!value) {
            result.message = text::format(
                "The target range {} number must be a number with no more than one decimal "
                "place, such as {}, with no words.",
                word, units::format_mmol(example_mg_dl));
            return result;
        }
    } else {
        value = numbers::parse_i64(typed);
        if (!value) {
            result.message = text::format(
                "The target range {} number must be a whole number, such as {}, with no decimal "
                "point or words.",
                word, example_mg_dl);
            return result;
        }
    }
    // Bounds are checked in mg/dL and shown back to the user in the chosen unit.
    if (*value < units::lowest_typed_mg_dl || *value > units::highest_typed_mg_dl) {
        result.message = text::format(
            "The target range {} number must be between {} and {}, as low and as high as Libre "
            "sensors can read.",
            word, format_range_number(units::lowest_typed_mg_dl, mmol),
            format_range_number(units::highest_typed_mg_dl, mmol));
        return result;
    }
    result.mg_dl = value;
    return result;
}

TargetRangeCheck parse_target_range(std::string_view low_text, std::string_view high_text,
                                    bool mmol) {
    TargetRangeCheck result;
    // Low is checked first, so when both boxes are wrong only the low box's sentence comes back.
    // 70 and 180 are the examples, the same values as the Settings defaults.
    RangeNumber low = parse_range_number(mmol, low_text, RangeBox::low, "low", 70);
    if (!low.mg_dl) {
        result.box = RangeBox::low;
        result.message = std::move(low.message);
        return result;
    }
    RangeNumber high = parse_range_number(mmol, high_text, RangeBox::high, "high", 180);
    if (!high.mg_dl) {
        result.box = RangeBox::high;
        result.message = std::move(high.message);
        return result;
    }
    // Equal ends are refused too, e.g. 100 and 100, and the low box is the one named.
    if (*low.mg_dl >= *high.mg_dl) {
        result.box = RangeBox::low;
        result.message = "The target range low number must be smaller than the high number.";
        return result;
    }
    result.range = units::TargetRange{*low.mg_dl, *high.mg_dl};
    return result;
}

// A blank box gets the sentence asking for a key or for the USDA lookup to be unticked; otherwise
// every character must pass the check below.
KeyCheck check_usda_key(std::string_view typed) {
    KeyCheck result;
    std::string_view key = unicode::trim(typed);
    if (key.empty()) {
        result.message =
            "Please paste your USDA key in the USDA key box, or untick \"Also look up foods in the "
            "USDA's FoodData Central\". To get a key, press \"Get a free USDA key\".";
        return result;
    }
    // Checked byte by byte, so any non-ASCII character is refused; hyphen and underscore pass as
    // well as letters and digits.
    for (char c : key) {
        bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
        if (!allowed) {
            result.message =
                "The USDA key should be only letters and numbers, exactly as in the email from the "
                "USDA, with no spaces.";
            return result;
        }
    }
    // The trimmed copy is kept, so pasted spaces or a line end around the key do not go into the
    // result.
    result.key = std::string(key);
    return result;
}

// A loose shape check, not a delivery check: the address must have no white space, exactly one '@'
// that is not first, and a domain with a dot that is neither its first nor its last character.
bool looks_like_email(std::string_view typed) {
    std::string_view text = unicode::trim(typed);
    if (text.empty()) return false;
    // White space is looked for by decoded character rather than by byte, so a space anywhere,
    // including a non-ASCII one, refuses the address.
    for (size_t pos = 0; pos < text.size();) {
        if (unicode::is_white_space(utf8::decode_next(text, pos))) return false;
    }
    size_t at = text.find('@');
    if (at == std::string_view::npos || at == 0) return false;
    if (text.find('@', at + 1) != std::string_view::npos) return false;
    std::string_view domain = text.substr(at + 1);
    if (domain.empty() || domain.front() == '.') return false;
    size_t last_dot = domain.rfind('.');
    if (last_dot == std::string_view::npos) return false;
    return last_dot != 0 && last_dot != domain.size() - 1;
}

// Each save_ helper hands change_one an edit of its own fields, applied to the settings as they
// stand in the file.
std::optional<std::string> save_last_import(MinuteStamp stamp) {
    return change_one([stamp](Settings& settings) { settings.last_import = stamp; });
}

std::optional<std::string> save_updated_from(uint32_t build) {
    return change_one([build](Settings& settings) { settings.updated_from = build; });
}

std::optional<std::string> save_report_person(bool remember, std::string_view name,
                                              std::string_view birth) {
    // When the person is not remembered, both texts are emptied, so a name saved earlier does not
    // stay in the file.
    return change_one([&](Settings& settings) {
        settings.remember_person = remember;
        settings.report_name = remember ? std::string(unicode::trim(name)) : std::string();
        settings.report_birth = remember ? std::string(unicode::trim(birth)) : std::string();
    });
}

std::optional<std::string> save_agreement() {
    // The number is set outright, even over a larger one already saved.
    return change_one([](Settings& settings) { settings.agreed_version = 5; });
}

// Builds one line per setting in a fixed order; the last line ends without a newline.
std::string summary_text(const Settings& settings) {
    std::string_view when_open = settings.on_open == OnOpen::latest  ? "read my latest reading"
                                 : settings.on_open == OnOpen::today ? "show today's summary"
                                                                     : "show buttons only";
    // Both unset and off read as "don't check".
    std::string_view updates = settings.updates == UpdatesMode::automatic ? "update automatically"
                               : settings.updates == UpdatesMode::ask     ? "ask me first"
                                                                          : "don't check";
    // An address that is empty or only spaces reads as "none".
    std::string_view email = unicode::trim(settings.food_email);
    std::string out;
    out += text::format("Time format: {}.\n", settings.time_format ? "24-hour" : "12-hour");
    out += text::format("Glucose units: {}.\n", settings.glucose_unit ? "mmol/L" : "mg/dL");
    out += text::format("When the program opens: {}.\n", when_open);
    out += text::format("Updates when the program opens: {}.\n", updates);
    out += text::format("Which updates: {}.\n", settings.which_updates ? "stable releases and betas"
                                                                       : "stable releases only");
    out += text::format("Backup before each import: {}.\n", on_off(settings.backups));
    out += text::format("Email for food lookup: {}.\n", email.empty() ? "none" : email);
    out += text::format("Also look up foods in the USDA's FoodData Central: {}.\n",
                        on_off(settings.usda));
    out += text::format("Target range: {} to {}.\n",
                        format_range_number(settings.range_low, settings.glucose_unit),
                        format_range_number(settings.range_high, settings.glucose_unit));
    out += text::format("Sensor length: {}.\n", sensor_caption(settings.sensor));
    out += text::format("Problem log: {}.\n", problem_log_caption(settings.problem_log));
    // The interval caption is lowercased to sit inside the sentence, so 5 gives "every 5 minutes".
    out += text::format("Look for a new file in my readings folder: {}.\n",
                        unicode::to_lower(new_file::check_interval_text(settings.readings_check)));
    out += text::format("Minimize to the system tray: {}.\n", on_off(settings.tray_minimize));
    out += text::format("Close to the system tray: {}.\n", on_off(settings.tray_close));
    out += text::format("Start with Windows, in the system tray: {}.",
                        on_off(settings.start_with_windows));
    return out;
}

}  // namespace tavelin::settings

namespace tavelin::new_file {

// 0 is the only value with no timer, and 1 is singled out for the singular word.
std::string check_interval_text(uint32_t minutes) {
    if (minutes == 0) return "Only when the program opens";
    if (minutes == 1) return "Every minute";
    return text::format("Every {} minutes", minutes);
}

}  // namespace tavelin::new_file

#include "foundation/settings.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <utility>

#include "foundation/files.h"
#include "foundation/member_count.h"
#include "foundation/numbers.h"
#include "foundation/problem_log.h"
#include "foundation/text_format.h"
#include "foundation/unicode.h"
#include "foundation/utf8.h"
#include "platform/platform.h"

namespace tavelin::settings {

namespace {

constexpr int64_t default_low = 70;
constexpr int64_t default_high = 180;

struct Reading {
    Settings& settings;
    std::optional<std::string>& legacy_key;
};

// The reader splits lines at LF, so a line end inside a pasted text would
// start a line of its own: every CR and LF in a value is written as a space.
void put(std::string& out, std::string_view key, std::string_view value) {
    out += key;
    out += '=';
    for (char c : value) out += (c == '\r' || c == '\n') ? ' ' : c;
    out += "\r\n";
}

// ---- Value readers ----

bool read_switch(std::string_view value, std::string_view on, std::string_view off, bool& field) {
    if (value == on) {
        field = true;
        return true;
    }
    if (value == off) {
        field = false;
        return true;
    }
    return false;
}

bool read_only(std::string_view value, std::string_view word, bool& field) {
    if (value != word) return false;
    field = true;
    return true;
}

template <typename T>
bool read_word(std::string_view value, std::initializer_list<std::pair<std::string_view, T>> words,
               T& field) {
    for (const auto& [word, meant] : words) {
        if (value == word) {
            field = meant;
            return true;
        }
    }
    return false;
}

bool read_stamp(std::string_view value, std::optional<MinuteStamp>& field) {
    auto stamp = timeutil::parse_stamp(value);
    if (!stamp) return false;
    field = stamp;
    return true;
}

template <typename T>
bool read_number(std::optional<T> parsed, T& field) {
    if (!parsed) return false;
    field = *parsed;
    return true;
}

template <typename T>
bool read_number(std::optional<T> parsed, std::optional<T>& field) {
    if (!parsed) return false;
    field = parsed;
    return true;
}

bool read_range_end(std::string_view value, int64_t& field) {
    auto number = numbers::parse_i64(value);
    if (!number || *number < units::lowest_typed_mg_dl || *number > units::highest_typed_mg_dl) {
        return false;
    }
    field = *number;
    return true;
}

std::string number_text(uint64_t value) {
    return text::format("{}", value);
}
std::string number_text(int64_t value) {
    return text::format("{}", value);
}

// ---- The fields, in the file's order ----

// What a save that carries its changes onto the file as it stands copies
// together with a field (see carry_changes).
enum class Moves : uint8_t {
    alone,
    with_person,    // the person is kept or forgotten as a whole
    with_lookup,    // the lookup is only on with the key that was checked for it
    with_range,     // low is checked against high
    of_the_sensor,  // belongs to the sensor of sensor_start
};

// Compares and copies one member of the record.
struct Member {
    bool (*differs)(const Settings&, const Settings&);
    void (*copy)(const Settings& from, Settings& to);
};

template <auto field>
constexpr Member member = {
    [](const Settings& a, const Settings& b) { return a.*field != b.*field; },
    [](const Settings& from, Settings& to) { to.*field = from.*field; },
};

using ReadValue = bool (*)(Reading&, std::string_view value);

struct FieldRule {
    Member member;
    std::string_view key;
    Moves moves;
    ReadValue read;
    void (*write)(const Settings&, std::string& out);  // none: kept elsewhere
    // The problem log's label for a private value; a line that cannot be
    // read shows the label instead of the value.
    std::string_view private_label = {};
};

// One row for each member of Settings: reading and writing the file and
// carrying a save's changes all go by it.
constexpr FieldRule fields[] = {
    {member<&Settings::time_format>, "time_format", Moves::alone,
     [](Reading& r, std::string_view v) {
         return read_switch(v, "24", "12", r.settings.time_format);
     },
     [](const Settings& s, std::string& out) {
         put(out, "time_format", s.time_format ? "24" : "12");
     }},
    {member<&Settings::on_open>, "on_open", Moves::alone,
     [](Reading& r, std::string_view v) {
         return read_word(
             v,
             {{"buttons", OnOpen::buttons}, {"latest", OnOpen::latest}, {"today", OnOpen::today}},
             r.settings.on_open);
     },
     [](const Settings& s, std::string& out) {
         put(out, "on_open",
             s.on_open == OnOpen::latest  ? "latest"
             : s.on_open == OnOpen::today ? "today"
                                          : "buttons");
     }},
    {member<&Settings::backups>, "backups", Moves::alone,
     [](Reading& r, std::string_view v) { return read_switch(v, "on", "off", r.settings.backups); },
     [](const Settings& s, std::string& out) { put(out, "backups", s.backups ? "on" : "off"); }},
    {member<&Settings::agreed_version>, "agreed_version", Moves::alone,
     [](Reading& r, std::string_view v) {
         return read_number(numbers::parse_u32(v), r.settings.agreed_version);
     },
     [](const Settings& s, std::string& out) {
         put(out, "agreed_version", number_text(uint64_t{s.agreed_version}));
     }},
    {member<&Settings::last_import>, "last_import", Moves::alone,
     [](Reading& r, std::string_view v) { return read_stamp(v, r.settings.last_import); },
     [](const Settings& s, std::string& out) {
         if (s.last_import) put(out, "last_import", timeutil::stamp_text(*s.last_import));
     }},
    {member<&Settings::remember_person>, "remember_person", Moves::with_person,
     [](Reading& r, std::string_view v) {
         return read_switch(v, "on", "off", r.settings.remember_person);
     },
     [](const Settings& s, std::string& out) {
         put(out, "remember_person", s.remember_person ? "on" : "off");
     }},
    {member<&Settings::report_name>, "report_name", Moves::with_person,
     [](Reading& r, std::string_view v) {
         r.settings.report_name = std::string(v);
         return true;
     },
     [](const Settings& s, std::string& out) {
         std::string_view name = unicode::trim(s.report_name);
         if (s.remember_person && !name.empty()) put(out, "report_name", name);
     }},
    {member<&Settings::report_birth>, "report_birth", Moves::with_person,
     [](Reading& r, std::string_view v) {
         r.settings.report_birth = std::string(v);
         return true;
     },
     [](const Settings& s, std::string& out) {
         std::string_view birth = unicode::trim(s.report_birth);
         if (s.remember_person && !birth.empty()) put(out, "report_birth", birth);
     }},
    {member<&Settings::food_email>, "food_email", Moves::alone,
     [](Reading& r, std::string_view v) {
         r.settings.food_email = std::string(v);
         return true;
     },
     [](const Settings& s, std::string& out) {
         std::string_view email = unicode::trim(s.food_email);
         if (!email.empty()) put(out, "food_email", email);
     },
     problem_log::email_label},
    {member<&Settings::usda>, "usda", Moves::with_lookup,
     [](Reading& r, std::string_view v) { return read_switch(v, "on", "off", r.settings.usda); },
     [](const Settings& s, std::string& out) {
         if (s.usda) put(out, "usda", "on");
     }},
    {member<&Settings::log_offered>, "log_offered", Moves::alone,
     [](Reading& r, std::string_view v) { return read_only(v, "yes", r.settings.log_offered); },
     [](const Settings& s, std::string& out) {
         if (s.log_offered) put(out, "log_offered", "yes");
     }},
    {member<&Settings::sensor_asked>, "sensor_asked", Moves::alone,
     [](Reading& r, std::string_view v) { return read_only(v, "yes", r.settings.sensor_asked); },
     [](const Settings& s, std::string& out) {
         if (s.sensor_asked) put(out, "sensor_asked", "yes");
     }},
    {member<&Settings::log_date_order>, "log_date_order", Moves::alone,
     [](Reading& r, std::string_view v) {
         return read_word(
             v, {{"month_day", LogDateOrder::month_day}, {"day_month", LogDateOrder::day_month}},
             r.settings.log_date_order);
     },
     [](const Settings& s, std::string& out) {
         if (s.log_date_order == LogDateOrder::month_day) put(out, "log_date_order", "month_day");
         if (s.log_date_order == LogDateOrder::day_month) put(out, "log_date_order", "day_month");
     }},
    {member<&Settings::log_entries_seen>, "log_entries_seen", Moves::alone,
     [](Reading& r, std::string_view v) {
         return read_number(numbers::parse_u64(v), r.settings.log_entries_seen);
     },
     [](const Settings& s, std::string& out) {
         if (s.log_entries_seen) put(out, "log_entries_seen", number_text(*s.log_entries_seen));
     }},
    {member<&Settings::updates>, "updates", Moves::alone,
     [](Reading& r, std::string_view v) {
         return read_word(v,
                          {{"automatic", UpdatesMode::automatic},
                           {"ask", UpdatesMode::ask},
                           {"off", UpdatesMode::off}},
                          r.settings.updates);
     },
     [](const Settings& s, std::string& out) {
         if (s.updates == UpdatesMode::automatic) put(out, "updates", "automatic");
         if (s.updates == UpdatesMode::ask) put(out, "updates", "ask");
         if (s.updates == UpdatesMode::off) put(out, "updates", "off");
     }},
    {member<&Settings::skip_beta>, "skip_beta", Moves::alone,
     [](Reading& r, std::string_view v) {
         return read_number(numbers::parse_u32(v), r.settings.skip_beta);
     },
     [](const Settings& s, std::string& out) {
         if (s.skip_beta) put(out, "skip_beta", number_text(uint64_t{*s.skip_beta}));
     }},
    {member<&Settings::updated_from>, "updated_from", Moves::alone,
     [](Reading& r, std::string_view v) {
         return read_number(numbers::parse_u32(v), r.settings.updated_from);
     },
     [](const Settings& s, std::string& out) {
         if (s.updated_from) put(out, "updated_from", number_text(uint64_t{*s.updated_from}));
     }},
    {member<&Settings::which_updates>, "which_updates", Moves::alone,
     [](Reading& r, std::string_view v) {
         return read_switch(v, "betas", "stable", r.settings.which_updates);
     },
     [](const Settings& s, std::string& out) {
         put(out, "which_updates", s.which_updates ? "betas" : "stable");
     }},
    {member<&Settings::range_low>, "range_low", Moves::with_range,
     [](Reading& r, std::string_view v) { return read_range_end(v, r.settings.range_low); },
     [](const Settings& s, std::string& out) { put(out, "range_low", number_text(s.range_low)); }},
    {member<&Settings::range_high>, "range_high", Moves::with_range,
     [](Reading& r, std::string_view v) { return read_range_end(v, r.settings.range_high); },
     [](const Settings& s, std::string& out) {
         put(out, "range_high", number_text(s.range_high));
     }},
    {member<&Settings::glucose_unit>, "glucose_unit", Moves::alone,
     [](Reading& r, std::string_view v) {
         return read_switch(v, "mmol/L", "mg/dL", r.settings.glucose_unit);
     },
     [](const Settings& s, std::string& out) {
         if (s.glucose_unit) put(out, "glucose_unit", "mmol/L");
     }},
    {member<&Settings::sensor>, "sensor", Moves::alone,
     [](Reading& r, std::string_view v) {
         auto kind = sensor::parse_kind(v);
         if (!kind) return false;
         r.settings.sensor = *kind;
         return true;
     },
     [](const Settings& s, std::string& out) { put(out, "sensor", sensor::kind_name(s.sensor)); }},
    {member<&Settings::problem_log>, "problem_log", Moves::alone,
     [](Reading& r, std::string_view v) {
         return read_number(problem_log::parse_level(v), r.settings.problem_log);
     },
     [](const Settings& s, std::string& out) {
         put(out, "problem_log", problem_log::setting_word(s.problem_log));
     }},
    {member<&Settings::sensor_start>, "sensor_start", Moves::alone,
     [](Reading& r, std::string_view v) { return read_stamp(v, r.settings.sensor_start); },
     [](const Settings& s, std::string& out) {
         if (s.sensor_start) put(out, "sensor_start", timeutil::stamp_text(*s.sensor_start));
     }},
    {member<&Settings::sensor_ready>, "sensor_ready", Moves::of_the_sensor,
     [](Reading& r, std::string_view v) { return read_stamp(v, r.settings.sensor_ready); },
     [](const Settings& s, std::string& out) {
         if (s.sensor_ready) put(out, "sensor_ready", timeutil::stamp_text(*s.sensor_ready));
     }},
    {member<&Settings::sensor_warned>, "sensor_warned", Moves::of_the_sensor,
     [](Reading& r, std::string_view v) {
         auto number = numbers::parse_i64(v);
         if (!number || *number < 1 || *number > 4) return false;
         r.settings.sensor_warned = *number;
         return true;
     },
     [](const Settings& s, std::string& out) {
         if (s.sensor_warned != 4) put(out, "sensor_warned", number_text(s.sensor_warned));
     }},
    {member<&Settings::sensor_end_asked>, "sensor_end_asked", Moves::of_the_sensor,
     [](Reading& r, std::string_view v) {
         return read_only(v, "yes", r.settings.sensor_end_asked);
     },
     [](const Settings& s, std::string& out) {
         if (s.sensor_end_asked) put(out, "sensor_end_asked", "yes");
     }},
    {member<&Settings::sensor_readings_asked>, "sensor_readings_asked", Moves::of_the_sensor,
     [](Reading& r, std::string_view v) {
         return read_only(v, "yes", r.settings.sensor_readings_asked);
     },
     [](const Settings& s, std::string& out) {
         if (s.sensor_readings_asked) put(out, "sensor_readings_asked", "yes");
     }},
    {member<&Settings::sensor_gap_asked>, "sensor_gap_asked", Moves::of_the_sensor,
     [](Reading& r, std::string_view v) { return read_stamp(v, r.settings.sensor_gap_asked); },
     [](const Settings& s, std::string& out) {
         if (s.sensor_gap_asked) {
             put(out, "sensor_gap_asked", timeutil::stamp_text(*s.sensor_gap_asked));
         }
     }},
    {member<&Settings::import_reminded>, "import_reminded", Moves::alone,
     [](Reading& r, std::string_view v) {
         auto stamp = timeutil::parse_stamp(v);
         if (!stamp) return false;
         r.settings.import_reminded = timeutil::day_of(*stamp);
         return true;
     },
     [](const Settings& s, std::string& out) {
         if (s.import_reminded) {
             put(out, "import_reminded",
                 timeutil::stamp_text(*s.import_reminded * timeutil::minutes_per_day));
         }
     }},
    {member<&Settings::readings_folder>, "readings_folder", Moves::alone,
     [](Reading& r, std::string_view v) {
         if (v.empty()) return false;
         r.settings.readings_folder = std::string(v);
         return true;
     },
     [](const Settings& s, std::string& out) {
         if (s.readings_folder) put(out, "readings_folder", *s.readings_folder);
     }},
    {member<&Settings::readings_file_declined>, "readings_file_declined", Moves::alone,
     [](Reading& r, std::string_view v) {
         return read_number(numbers::parse_i64(v), r.settings.readings_file_declined);
     },
     [](const Settings& s, std::string& out) {
         if (s.readings_file_declined) {
             put(out, "readings_file_declined", number_text(*s.readings_file_declined));
         }
     }},
    {member<&Settings::readings_check>, "readings_check", Moves::alone,
     [](Reading& r, std::string_view v) {
         auto number = numbers::parse_u32(v);
         if (!number) return false;
         if (*number != 0 && *number != 1 && *number != 5 && *number != 15 && *number != 30) {
             return false;
         }
         r.settings.readings_check = *number;
         return true;
     },
     [](const Settings& s, std::string& out) {
         if (s.readings_check != 0) {
             put(out, "readings_check", number_text(uint64_t{s.readings_check}));
         }
     }},
    {member<&Settings::tray_minimize>, "tray_minimize", Moves::alone,
     [](Reading& r, std::string_view v) { return read_only(v, "on", r.settings.tray_minimize); },
     [](const Settings& s, std::string& out) {
         if (s.tray_minimize) put(out, "tray_minimize", "on");
     }},
    {member<&Settings::tray_close>, "tray_close", Moves::alone,
     [](Reading& r, std::string_view v) { return read_only(v, "on", r.settings.tray_close); },
     [](const Settings& s, std::string& out) {
         if (s.tray_close) put(out, "tray_close", "on");
     }},
    {member<&Settings::start_with_windows>, "start_with_windows", Moves::alone,
     [](Reading& r, std::string_view v) {
         return read_only(v, "on", r.settings.start_with_windows);
     },
     [](const Settings& s, std::string& out) {
         if (s.start_with_windows) put(out, "start_with_windows", "on");
     }},
    {member<&Settings::tray_note>, "tray_note", Moves::alone,
     [](Reading& r, std::string_view v) { return read_only(v, "off", r.settings.tray_note); },
     [](const Settings& s, std::string& out) {
         if (s.tray_note) put(out, "tray_note", "off");
     }},
    // Older versions wrote the key here; it is moved to the store when read.
    {member<&Settings::usda_key>, "usda_key", Moves::with_lookup,
     [](Reading& r, std::string_view v) {
         r.legacy_key = std::string(v);
         return true;
     },
     nullptr, problem_log::key_label},
};
// Each member's `member` is one object, so two rows naming the same member
// share its functions.
consteval bool each_member_has_one_row() {
    for (size_t i = 0; i < std::size(fields); ++i) {
        for (size_t j = i + 1; j < std::size(fields); ++j) {
            if (fields[i].member.differs == fields[j].member.differs) return false;
        }
    }
    return true;
}
static_assert(std::size(fields) == member_count<Settings>(), "a member of Settings has no row");
static_assert(each_member_has_one_row(), "a member of Settings has two rows");

// Keys older versions wrote that name no field of their own; read, never
// written.
const std::pair<std::string_view, ReadValue> old_keys[] = {
    {"sensor_days",
     [](Reading& r, std::string_view v) {
         return read_word(v, {{"15", SensorKind::libre15}, {"14", SensorKind::libre14}},
                          r.settings.sensor);
     }},
    {"finger_stick_unit", [](Reading&, std::string_view) { return true; }},
};

ReadValue reader_of(std::string_view key) {
    for (const FieldRule& field : fields) {
        if (field.key == key) return field.read;
    }
    for (const auto& [old_key, read] : old_keys) {
        if (old_key == key) return read;
    }
    return nullptr;
}

// The value after the first "=" of a line, trimmed.
std::string_view value_of(std::string_view line) {
    size_t equals = line.find('=');
    return equals == std::string_view::npos ? std::string_view()
                                            : unicode::trim(line.substr(equals + 1));
}

// Left out when a key is compared with a secret's name: what a slip of the
// keyboard or a paste from elsewhere puts into a name.
bool set_aside_in_name(char32_t c) {
    return unicode::is_white_space(c) || c == U'-' || c == U'_' || c == U'\uFEFF';
}

// Where the text goes on after the name it starts with, compared without
// case and set-aside characters (those right after the name count as part
// of it); none when it does not start with the name.
std::optional<size_t> after_name(std::string_view text, std::string_view name) {
    size_t pos = 0;
    auto skip_set_aside = [&] {
        for (size_t next = pos; pos < text.size(); pos = next) {
            if (!set_aside_in_name(utf8::decode_next(text, next))) break;
        }
    };
    for (char wanted : name) {
        if (set_aside_in_name(static_cast<unsigned char>(wanted))) continue;
        skip_set_aside();
        if (pos == text.size()) return std::nullopt;
        if (unicode::to_lower(utf8::decode_next(text, pos)) != static_cast<unsigned char>(wanted)) {
            return std::nullopt;
        }
    }
    skip_set_aside();
    return pos;
}

struct PrivateName {
    const FieldRule* field;
    size_t value_start;
};

// The private key whose name, exactly or nearly, the text starts with, and
// where its value would begin.
std::optional<PrivateName> private_name_at_start(std::string_view text) {
    for (const FieldRule& field : fields) {
        if (field.private_label.empty()) continue;
        if (auto end = after_name(text, field.key)) return PrivateName{&field, *end};
    }
    return std::nullopt;
}

// The value of a private line that could not be read: as it stands, as it
// reads with replacement characters, and without its bad bytes, any of
// which other messages might quote.
void keep_private(std::string_view raw_value, std::string_view decoded_value,
                  std::string_view label) {
    std::string_view raw = unicode::trim(raw_value);
    std::string clean;
    for (size_t pos = 0; pos < raw.size();) {
        size_t start = pos;
        char32_t c = utf8::decode_next(raw, pos);
        std::string_view bytes = raw.substr(start, pos - start);
        if (c != utf8::replacement_character || bytes == "\xEF\xBF\xBD") clean += bytes;
    }
    for (std::string_view word : {raw, decoded_value, std::string_view(clean)}) {
        problem_log::add_damaged_word(word, label);
    }
}

// A line without "=" is quoted as it stands, unless it starts with a private
// key's name: its value might be the secret itself.
std::string unreadable_line_shown(std::string_view raw_line, std::string_view trimmed) {
    auto named = private_name_at_start(trimmed);
    if (!named) return std::string(trimmed);
    const auto [field, value_start] = *named;
    auto raw_start = after_name(raw_line, field->key);
    keep_private(raw_start ? raw_line.substr(*raw_start) : raw_line,
                 unicode::trim(trimmed.substr(value_start)), field->private_label);
    return text::format("{}{}", trimmed.substr(0, value_start), field->private_label);
}

void read_lines(std::string_view bytes, Reading& reading, std::vector<std::string>& messages) {
    for (const utf8::Line& line :
         utf8::split_lines_with_positions(utf8::skip_byte_order_marks(bytes))) {
        // A bad byte spoils its own line only.
        bool valid = utf8::is_valid(line.text);
        std::string decoded = valid ? std::string(line.text) : utf8::decode_lossy(line.text);
        std::string_view trimmed = unicode::trim(decoded);
        if (trimmed.empty() || trimmed.front() == '#') continue;
        size_t equals = trimmed.find('=');
        if (equals == std::string_view::npos) {
            messages.push_back(text::format(
                "Line {} of the settings file could not be read, so it was ignored: {}",
                line.number, unreadable_line_shown(line.text, trimmed)));
            continue;
        }
        std::string_view key = unicode::trim(trimmed.substr(0, equals));
        std::string_view value = unicode::trim(trimmed.substr(equals + 1));
        ReadValue read = reader_of(key);
        if (read != nullptr && valid && read(reading, value)) continue;
        std::string shown(trimmed);
        // A key that names a secret nearly is still a bad line; its value is
        // hidden all the same.
        auto secret = private_name_at_start(key);
        if (secret && secret->value_start == key.size()) {
            keep_private(value_of(line.text), value, secret->field->private_label);
            shown = text::format("{}={}", key, secret->field->private_label);
        }
        messages.push_back(text::format(
            "Line {} of the settings file could not be read, so the usual setting is being "
            "used: {}",
            line.number, shown));
    }
}

}  // namespace

folders::Path file_path() {
    return folders::data_path("settings.txt");
}

std::string file_text(const Settings& settings) {
    std::string out;
    out += header_line;
    out += "\r\n";
    for (const FieldRule& field : fields) {
        if (field.write != nullptr) field.write(settings, out);
    }
    return out;
}

namespace {

// The file as it stands, without the key move of a load.
struct FileRead {
    LoadResult loaded;
    std::optional<std::string> legacy_key;  // the last usda_key line's value
    // Set, with loaded.unreadable, only by refuse_saves: why a save is refused.
    std::optional<std::string> save_refused;
};

// A file that is there but cannot be read: the load says `shown`, and every
// save is refused with `refused`, so that the two never go apart.
void refuse_saves(FileRead& read, std::string shown, std::string refused) {
    read.loaded.messages.push_back(shown);
    read.loaded.unreadable = std::move(shown);
    read.save_refused = std::move(refused);
}

std::string not_saved(const files::OsError& error) {
    return files::sentence_for(error, file_path(), files::Use::change,
                               "The settings could not be saved ({}).");
}

FileRead read_file() {
    FileRead read;
    LoadResult& result = read.loaded;
    Settings& settings = result.settings;
    settings.usda_key = load_usda_key();

    std::string bytes;
    if (auto error = files::read_whole(file_path(), bytes)) {
        if (error->not_found()) return read;
        refuse_saves(read,
                     text::format("The settings file could not be opened ({}), so the usual "
                                  "settings are being used.",
                                  error->text),
                     not_saved(*error));
        return read;
    }

    // Notepad's "Unicode" is UTF-16: every line would be unreadable, and the
    // next save would put the usual settings over the user's own.
    if (utf8::starts_with_utf16_bom(utf8::skip_byte_order_marks(bytes)) ||
        bytes.find('\0') != std::string::npos) {
        refuse_saves(read, std::string(not_utf8_message), std::string(not_utf8_save_message));
        return read;
    }

    Reading reading{settings, read.legacy_key};
    read_lines(bytes, reading, result.messages);

    if (settings.range_low >= settings.range_high) {
        result.messages.push_back(text::format(
            "In the settings file, the target range low number ({}) is not smaller than the high "
            "number ({}), so the usual range, {} to {}, is being used.",
            settings.range_low, settings.range_high, default_low, default_high));
        settings.range_low = default_low;
        settings.range_high = default_high;
    }
    if (read.legacy_key) settings.usda_key = std::string(unicode::trim(*read.legacy_key));
    return read;
}

// Every save: holds the file, reads it as it stands, makes the change to
// what was read and writes it, so that a change another copy saved
// meanwhile is kept. The hold is always the last one a copy takes and is
// kept only for this read and write, so a copy holding a data file may save
// settings in passing without waiting on a copy that holds the settings.
// A change that gives a sentence stops the save with it, nothing written;
// when the write after it fails, `failed_write` runs, still held, so that
// what the change did outside the file is put back before another copy
// can act on it.
SaveOutcome save_held(const std::function<std::optional<std::string>(Settings&)>& change,
                      const std::function<void()>& failed_write = {}) {
    // Best effort: when the folder is missing the hold says why.
    (void)platform::create_folder(folders::data_folder());
    SaveOutcome outcome;
    std::optional<std::string> key_failure;
    bool logged = false;
    {
        files::RewriteHold hold;
        if (auto error = hold.take(file_path())) {
            outcome.message = not_saved(*error);
            // A refused hold is in the problem log already.
            logged = files::hold_refused(*error);
        } else if (FileRead now = read_file(); now.save_refused) {
            // A file that is there but unreadable is never replaced by defaults.
            outcome.message = std::move(now.save_refused);
        } else {
            Settings record = std::move(now.loaded.settings);
            if (auto refused = change(record)) {
                outcome.message = std::move(refused);
                return outcome;
            }
            if (auto error = files::replace_via_new(file_path(), file_text(record),
                                                    files::held_file_leftovers(hold))) {
                outcome.message = not_saved(*error);
                if (failed_write) failed_write();
            } else {
                // Stored while held, so that a key another copy saves meanwhile
                // is not put back to this one's.
                key_failure = store_usda_key(record.usda_key);
                outcome.written = std::move(record);
            }
        }
    }
    if (!outcome.written) {
        if (!logged) problem_log::error(*outcome.message);
    } else if (key_failure) {
        outcome.message = text::format(
            "{} The other settings were saved. Please type your USDA key in "
            "Settings again.",
            *key_failure);
    }
    return outcome;
}

}  // namespace

LoadResult load() {
    FileRead read = read_file();
    LoadResult& result = read.loaded;
    if (read.legacy_key) {
        if (auto stored = store_usda_key(*read.legacy_key)) {
            // The line stays, so the next load tries again.
            result.messages.push_back(*stored);
        } else if (auto saved = change_one([](Settings&) {})) {
            // Written again as it stands, which leaves the old line out.
            result.messages.push_back(*saved);
        }
    }
    return result;
}

SaveOutcome change_one_outcome(const std::function<void(Settings&)>& change) {
    return save_held([&](Settings& record) -> std::optional<std::string> {
        change(record);
        return std::nullopt;
    });
}

std::optional<std::string> change_one(const std::function<void(Settings&)>& change) {
    return change_one_outcome(change).message;
}

SaveOutcome save_changes(const Settings& loaded, const Settings& changed,
                         const BeforeWrite& before_write,
                         const std::function<void()>& failed_write) {
    return save_held(
        [&](Settings& record) -> std::optional<std::string> {
            const Settings now = record;
            carry_changes(loaded, changed, record);
            return before_write ? before_write(now, record) : std::nullopt;
        },
        failed_write);
}

void carry_changes(const Settings& loaded, const Settings& changed, Settings& current) {
    const auto changed_here = [&](const FieldRule& field) {
        return field.member.differs(loaded, changed);
    };
    const auto any_changed_here = [&](Moves moves) {
        return std::ranges::any_of(fields, [&](const FieldRule& field) {
            return field.moves == moves && changed_here(field);
        });
    };
    const bool new_sensor = loaded.sensor_start != changed.sensor_start;
    const bool same_sensor = current.sensor_start == loaded.sensor_start;
    for (const FieldRule& field : fields) {
        bool carried = false;
        switch (field.moves) {
            case Moves::alone:
                carried = changed_here(field);
                break;
            case Moves::of_the_sensor:
                // A new start brings all that is known of its sensor, and a
                // note about the sensor that was loaded is dropped once
                // another copy has saved a new one.
                carried = new_sensor || (same_sensor && changed_here(field));
                break;
            case Moves::with_person:
            case Moves::with_lookup:
            case Moves::with_range:
                // Never half one copy's and half another's.
                carried = any_changed_here(field.moves);
                break;
        }
        if (carried) field.member.copy(changed, current);
    }
}

void apply_to_problem_log(const Settings& settings) {
    problem_log::apply_settings(settings.problem_log, settings.food_email, settings.usda_key);
}

std::optional<std::string> store_usda_key(std::string_view key) {
    std::string_view trimmed = unicode::trim(key);
    if (trimmed == load_usda_key()) return std::nullopt;
    if (!trimmed.empty()) {
        if (auto error = platform::credential_write(credential_target, credential_user, trimmed)) {
            return text::format(
                "Your USDA key could not be saved in Windows Credential Manager (error {}).",
                error->code);
        }
        return std::nullopt;
    }
    if (platform::credential_delete(credential_target)) {
        return std::string("Your USDA key could not be removed from Windows Credential Manager.");
    }
    return std::nullopt;
}

std::string load_usda_key() {
    platform::CredentialRead read = platform::credential_read(credential_target);
    if (read.error || !read.secret) return {};
    return utf8::decode_lossy(*read.secret);
}

}  // namespace tavelin::settings

// Every setting in one record, kept in data/settings.txt; the USDA key lives
// in the system's credential store instead. Never cached. Every save holds
// the file, reads it as it stands and writes back only what that save
// changes, so two copies of the program changing different settings at
// once both keep their change.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/folders.h"
#include "foundation/sensor_kind.h"
#include "foundation/timeutil.h"
#include "foundation/units.h"

namespace tavelin {

enum class OnOpen { buttons, latest, today };
enum class LogDateOrder { unset, month_day, day_month };
enum class UpdatesMode { unset, automatic, ask, off };

// Fields in the order of the file; `usda_key` last. A new field needs its
// row in the table of fields in settings.cpp, which the build checks.
struct Settings {
    bool time_format = false;  // true: 24-hour clock
    OnOpen on_open = OnOpen::buttons;
    bool backups = true;
    uint32_t agreed_version = 0;
    std::optional<MinuteStamp> last_import;
    bool remember_person = true;
    std::string report_name;
    std::string report_birth;
    std::string food_email;
    bool usda = false;
    bool log_offered = false;
    bool sensor_asked = false;
    LogDateOrder log_date_order = LogDateOrder::unset;
    std::optional<uint64_t> log_entries_seen;
    UpdatesMode updates = UpdatesMode::unset;
    std::optional<uint32_t> skip_beta;
    std::optional<uint32_t> updated_from;
    bool which_updates = false;  // true: stable releases and betas
    int64_t range_low = 70;      // mg/dL
    int64_t range_high = 180;    // mg/dL
    bool glucose_unit = false;   // true: mmol/L
    SensorKind sensor = SensorKind::libre15;
    int problem_log = 1;  // 0 off, 1 errors, 2 information, 3 everything
    std::optional<MinuteStamp> sensor_start;
    std::optional<MinuteStamp> sensor_ready;
    int64_t sensor_warned = 4;
    bool sensor_end_asked = false;
    bool sensor_readings_asked = false;
    std::optional<MinuteStamp> sensor_gap_asked;
    std::optional<int64_t> import_reminded;  // a day number
    std::optional<std::string> readings_folder;
    std::optional<int64_t> readings_file_declined;  // seconds since 1970 (UTC)
    uint32_t readings_check = 0;                    // minutes; 0 only at start
    bool tray_minimize = false;
    bool tray_close = false;
    bool start_with_windows = false;
    bool tray_note = false;  // true: the tray notice is not shown again
    std::string usda_key;

    friend bool operator==(const Settings&, const Settings&) = default;
};

}  // namespace tavelin

namespace tavelin::settings {

inline constexpr std::string_view header_line =
    "# Tavelin settings. Change them with the Settings button.";
inline constexpr std::string_view credential_target = "Tavelin USDA key";
inline constexpr std::string_view credential_user = "USDA FoodData Central";
// Given for a settings file in UTF-16 (or holding NUL bytes).
inline constexpr std::string_view not_utf8_message =
    "The settings file could not be read because it is not saved as UTF-8 text, so the usual "
    "settings are being used. Please open it in Notepad and save it again with the encoding "
    "UTF-8.";
// A save's refusal of that file.
inline constexpr std::string_view not_utf8_save_message =
    "The settings could not be saved, because the settings file is not saved as UTF-8 text. "
    "Please open it in Notepad and save it again with the encoding UTF-8.";

// data/settings.txt
folders::Path file_path();

struct LoadResult {
    Settings settings;
    std::vector<std::string> messages;  // finished sentences, in the order found
    // Set when the file exists but could not be read: the sentence to show.
    // A save would then replace settings the user still has, so the single
    // changes refuse, and so must any window that saves a loaded record.
    std::optional<std::string> unreadable;
};

// Never fails; a missing file gives the defaults without a message.
[[nodiscard]] LoadResult load();

struct SaveOutcome {
    // What the file now holds; none when the save changed nothing.
    std::optional<Settings> written;
    // Why nothing was saved, or, beside a record written, why the key was not.
    std::optional<std::string> message;
};

// Runs while the file is held, with the settings as they stand and as they
// are about to be written, which it may still change; a sentence stops the
// save, nothing written.
using BeforeWrite = std::function<std::optional<std::string>(const Settings& now, Settings& next)>;

// Saves what `changed` changed of `loaded`, a record loaded earlier: those
// fields go onto the file as it stands, and every other setting stays as
// saved meanwhile. Settings checked together move together. When the write
// of the file fails, `failed_write` runs while the file is still held, to
// put back what `before_write` changed outside the file.
[[nodiscard]] SaveOutcome save_changes(const Settings& loaded, const Settings& changed,
                                       const BeforeWrite& before_write = {},
                                       const std::function<void()>& failed_write = {});

// The fields of `changed` that differ from `loaded`, copied onto `current`
// (the target range's two ends, the report's person, the USDA lookup and its
// key as one; a new sensor start with all that is known of the sensor, and
// what is known of the loaded sensor only while it is still the current one).
void carry_changes(const Settings& loaded, const Settings& changed, Settings& current);

// Hands the problem log its level and the saved e-mail address and key;
// the shell calls it after the start-up load and after each Settings save.
void apply_to_problem_log(const Settings& settings);

// The file text a save writes (CR LF line ends).
std::string file_text(const Settings& settings);

[[nodiscard]] std::optional<std::string> store_usda_key(std::string_view key);
// Empty when there is none or the store cannot be read.
std::string load_usda_key();

// ---- Checks for typed values ----

enum class RangeBox { low, high };

struct RangeNumber {
    std::optional<int64_t> mg_dl;
    RangeBox box = RangeBox::low;
    std::string message;  // set when mg_dl is none
};

[[nodiscard]] RangeNumber parse_range_number(bool mmol, std::string_view text, RangeBox box,
                                             std::string_view word, int64_t example_mg_dl);

struct TargetRangeCheck {
    std::optional<units::TargetRange> range;
    RangeBox box = RangeBox::low;
    std::string message;  // set when range is none
};

[[nodiscard]] TargetRangeCheck parse_target_range(std::string_view low_text,
                                                  std::string_view high_text, bool mmol);

// "3.9" with the flag, else "70".
std::string format_range_number(int64_t mg_dl, bool mmol);

struct KeyCheck {
    std::optional<std::string> key;  // trimmed
    std::string message;             // set when key is none
};

[[nodiscard]] KeyCheck check_usda_key(std::string_view typed);

bool looks_like_email(std::string_view typed);

// ---- Single changes ----

// Makes the change to the settings as they stand in the file, while it is
// held, and saves them. A file that is there but unreadable is never
// replaced by defaults: its sentence comes back as a failed save and the
// file stays as it was. The change must not load or save anything itself.
[[nodiscard]] std::optional<std::string> change_one(const std::function<void(Settings&)>& change);
// As change_one, telling a save refused (nothing written) from one whose
// key alone failed.
[[nodiscard]] SaveOutcome change_one_outcome(const std::function<void(Settings&)>& change);

[[nodiscard]] std::optional<std::string> save_last_import(MinuteStamp stamp);
// The build an update replaced, for "what's new" at the next start.
[[nodiscard]] std::optional<std::string> save_updated_from(uint32_t build);
[[nodiscard]] std::optional<std::string> save_report_person(bool remember, std::string_view name,
                                                            std::string_view birth);
[[nodiscard]] std::optional<std::string> save_agreement();

// The settings read aloud, one sentence a line.
std::string summary_text(const Settings& settings);

}  // namespace tavelin::settings

namespace tavelin::new_file {

// "Only when the program opens", "Every minute" or "Every {} minutes".
std::string check_interval_text(uint32_t minutes);

}  // namespace tavelin::new_file

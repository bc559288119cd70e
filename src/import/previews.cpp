// The Dexcom Clarity, food-log and another-copy previews.
#include <algorithm>

#include "data/log_file.h"
#include "foundation/files.h"
#include "foundation/settings.h"
#include "foundation/text_format.h"
#include "foundation/units.h"
#include "foundation/utf8.h"
#include "import/read_file.h"
#include "platform/platform.h"
#include "reports/report.h"

namespace tavelin::import {

namespace {

using report::count_noun;

constexpr std::string_view clock_sentence =
    "This can happen when the clock changes, for example for daylight saving time or a trip to "
    "another time zone.";

// Only the three automatic kinds count as sensor readings; finger sticks and scans do not.
bool is_sensor(ReadingKind kind) {
    return kind == ReadingKind::automatic || kind == ReadingKind::automatic_high ||
           kind == ReadingKind::automatic_low;
}

// Settings are loaded afresh on each call.
bool backups_on() {
    return settings::load().settings.backups;
}

TimeSet times_of(const ReadingSet& readings) {
    TimeSet times;
    for (const Reading& reading : readings) times.insert(reading.time);
    return times;
}

// minmax_element is dereferenced, so `readings` must not be empty; the caller passes the new
// readings only after checking.
std::pair<MinuteStamp, MinuteStamp> time_span(const ReadingSet& readings) {
    const auto [earliest, latest] =
        std::minmax_element(readings.begin(), readings.end(),
                            [](const auto& a, const auto& b) { return a.time < b.time; });
    return {earliest->time, latest->time};
}

// Finger sticks are keyed under their own serial and every other Clarity reading under the Dexcom
// one. The store comparison and the saved reading then use the same key.
Reading clarity_key(const dexcom::ClarityReading& reading) {
    const std::string_view serial = reading.kind == ReadingKind::finger_stick
                                        ? store::finger_stick_serial
                                        : store::dexcom_serial;
    return Reading{std::string(serial), reading.time, reading.glucose, reading.kind};
}

// The readings part of the Clarity preview; the AddReadings part, if any.
void clarity_readings(std::string& report, const ReadingsStore& store,
                      const dexcom::ClarityExport& data, std::vector<PlanPart>& parts) {
    if (data.readings.empty()) {
        report += "No readings were found in this file.\n";
        return;
    }
    ReadingSet fresh;
    uint64_t already = 0;
    uint64_t finger_sticks = 0;
    uint64_t highs = 0;
    uint64_t lows = 0;
    for (const dexcom::ClarityReading& reading : data.readings) {
        finger_sticks += reading.kind == ReadingKind::finger_stick ? 1 : 0;
        highs += reading.kind == ReadingKind::automatic_high ? 1 : 0;
        lows += reading.kind == ReadingKind::automatic_low ? 1 : 0;
        Reading key = clarity_key(reading);
        // A reading repeated within this file also counts in `already`, the same as one already
        // saved. Only its first copy goes into `fresh`.
        if (store.contains(key) || fresh.contains(key)) {
            ++already;
        } else {
            fresh.insert(std::move(key));
        }
    }
    // The span shown covers every reading in the file, new or not. data.readings was checked
    // above, so the iterators are valid.
    const std::vector<MinuteStamp> times = field_values(data);
    const auto [earliest, latest] = std::minmax_element(times.begin(), times.end());
    std::string verdict;
    if (fresh.empty()) {
        verdict = "None are new: all are already in your data.";
    } else if (already > 0) {
        verdict = text::format("{} new, and {} already in your data.",
                               count_noun(fresh.size(), "is", "are"), already);
    } else {
        verdict = text::format("{} new.", count_noun(fresh.size(), "is", "are"));
    }
    report += text::format(
        "{} found, from {} to {}. {}\n", count_noun(data.readings.size(), "reading", "readings"),
        timeutil::format_date_time(*earliest), timeutil::format_date_time(*latest), verdict);
    if (finger_sticks > 0) {
        report += text::format(
            "{} from a blood sugar meter (finger sticks entered or used to calibrate in the Dexcom "
            "app). {} kept as finger-stick readings: they count in averages and highs and lows, "
            "but not in time in range or lows, the same as finger sticks you add yourself.\n",
            count_noun(finger_sticks, "reading is", "readings are"),
            finger_sticks == 1 ? "It is" : "They are");
    }
    if (highs > 0) {
        // A "High" reading is stored as 400 and a "Low" as 40, and the report names those values
        // in the chosen unit.
        report += text::format(
            "{} \"High\", meaning above what the sensor can measure. Each is kept as {} and shown "
            "as \"High (above {})\".\n",
            count_noun(highs, "reading says", "readings say"), units::format_glucose_with_unit(400),
            units::format_glucose(400));
    }
    if (lows > 0) {
        report += text::format(
            "{} \"Low\", meaning below what the sensor can measure. Each is kept as {} and shown "
            "as \"Low (below {})\".\n",
            count_noun(lows, "reading says", "readings say"), units::format_glucose_with_unit(40),
            units::format_glucose(40));
    }
    // The gap lines and the AddReadings part appear only when something is new. times_with_new
    // gets no extra file times here.
    if (!fresh.empty()) {
        gap_report(report, times_with_new(store, fresh, {}), times_of(fresh));
        parts.emplace_back(AddReadings{std::move(fresh)});
    }
}

// The insulin doses part of the Clarity preview; the AppendFoodLog part, if any.
void clarity_doses(std::string& report, const dexcom::ClarityExport& data,
                   std::vector<PlanPart>& parts) {
    report += "\n";
    std::string bytes;
    bool have_log = true;
    // A missing food log is not an error: the doses are checked against an empty log. Any other
    // read error drops only the doses part.
    if (auto error = files::read_whole(log::log_path(), bytes)) {
        if (!error->not_found()) {
            report += text::format(
                "Your food log could not be opened ({}), so the insulin doses won't be added.\n",
                error->text);
            return;
        }
        have_log = false;
        bytes.clear();
    }
    // The date order for new headers comes from the existing log, or from none when there is no
    // log. Without a day_first answer, the message says why and no doses are planned.
    const log::WritingOrder order = log::date_order_for_writing(
        have_log ? std::optional<std::string_view>(bytes) : std::nullopt);
    if (!order.day_first) {
        report += text::format("{} The insulin doses won't be added.\n", order.message);
        return;
    }
    const log::ParsedFoodLog saved = log::parse_food_log(utf8::decode_lossy(bytes));
    std::vector<dexcom::InsulinNote> fresh;
    for (const dexcom::InsulinNote& note : data.insulin_notes) {
        if (is_new_dose(note, saved.entries)) fresh.push_back(note);
    }
    const std::string all =
        count_noun(data.insulin_notes.size(), "insulin dose was", "insulin doses were");
    if (fresh.empty()) {
        report += text::format(
            "{} logged in the Dexcom app. All of them are already in your food log.\n", all);
        return;
    }
    report += text::format(
        "{} logged in the Dexcom app. {} new, and will be added to your food log, each with its "
        "own date and time, such as \"{}\".\n",
        all, count_noun(fresh.size(), "is", "are"), data.insulin_notes.front().text);
    // The plan carries the bytes read just now along with the new entry texts.
    parts.emplace_back(AppendFoodLog{dose_entry_texts(fresh, *order.day_first), std::move(bytes)});
}

// Turns a log header's hour into 24-hour form. For example, 12 AM gives 0, 12 PM gives 12, 1 PM
// gives 13, and a header without AM/PM keeps its hour as written.
int64_t hour_24(const log::EntryHeader& header) {
    switch (header.am_pm) {
        case log::AmPm::am:
            return header.hour % 12;
        case log::AmPm::pm:
            return header.hour % 12 + 12;
        case log::AmPm::none:
            break;
    }
    return header.hour;
}

// Lines are joined with single spaces and then collapsed. This matches the collapsed note text
// that is_new_dose compares against.
std::string entry_words(const log::ParsedEntry& entry) {
    std::string joined;
    for (const std::string& line : entry.lines) {
        if (!joined.empty()) joined += ' ';
        joined += line;
    }
    return collapse_spaces(joined);
}

}  // namespace

ReadFileResult preview_clarity(std::string_view path, std::string_view text) {
    // The saved readings are loaded before the file is read. If that load fails, the preview stops
    // with the load message and no plan.
    store::LoadResult loaded = store::load_readings(store::readings_path());
    if (!loaded.store) {
        return ReadFileResult{
            text::format("{} Nothing was read, saved, or changed.", loaded.message), std::nullopt};
    }
    ReadFileResult result;
    std::string& report = result.text;
    report += text::format("File: {}\n", path);
    dexcom::ReadResult read = dexcom::read_clarity(text);
    if (!read.data) {
        report += read.message + "\n";
        return result;
    }
    const dexcom::ClarityExport& data = *read.data;
    report += text::format("This is a Dexcom Clarity export file, in {}.\n",
                           data.mmol ? "mmol/L" : "mg/dL");
    if (data.mmol) {
        report +=
            "Its readings are kept in mg/dL, as all readings are, and shown in the unit chosen in "
            "Settings.\n";
    }
    // One line per skipped category, with its count and the verb made to agree.
    for (const auto& [category, count] : data.skipped) {
        const bool one = count == 1;
        report += text::format("{} of {} {} skipped. Nothing from {} kept.\n",
                               count_noun(count, "line", "lines"), category, one ? "was" : "were",
                               one ? "it is" : "them is");
    }
    report += "\n";
    std::vector<PlanPart> parts;
    clarity_readings(report, *loaded.store, data, parts);
    // The doses part is added only when the export has insulin notes.
    if (!data.insulin_notes.empty()) clarity_doses(report, data, parts);
    return finish_dexcom_preview(std::move(report), std::move(parts), data.problems);
}

// Ends both Dexcom previews the same way: problem lines, then either "nothing new" or a Group plan
// holding every part gathered.
ReadFileResult finish_dexcom_preview(std::string report, std::vector<PlanPart> parts,
                                     std::span<const LineProblem> problems) {
    problem_lines(report, problems, {});
    report += "\n";
    ReadFileResult result;
    if (parts.empty()) {
        report += "There is nothing new, so there is nothing to import.\n";
    } else {
        report += text::format(
            "Importing will {}add what is new to the end of your data and food log. Nothing "
            "already there will be changed. The file you read will not be changed.\n",
            backups_on() ? "first make backups, then " : "");
        result.plan = Group{std::move(parts)};
    }
    result.text = std::move(report);
    return result;
}

// A dose is old when some log entry has the same year, the same minute of the day once converted
// to 24 hours, and the same collapsed words. The month and day may match in either order, so a
// header 3/5/2025 matches a note on 5 March or on 3 May.
bool is_new_dose(const dexcom::InsulinNote& note, const std::vector<log::ParsedEntry>& entries) {
    const timeutil::CivilDate date = timeutil::civil_from_days(timeutil::day_of(note.time));
    const int64_t minute_of_day = timeutil::minute_of_day(note.time);
    const std::string words = collapse_spaces(note.text);
    for (const log::ParsedEntry& entry : entries) {
        const log::EntryHeader& header = entry.header;
        if (header.year != date.year) continue;
        if (hour_24(header) * 60 + header.minute != minute_of_day) continue;
        const bool month_day = header.first == date.month && header.second == date.day;
        const bool day_month = header.first == date.day && header.second == date.month;
        if (!month_day && !day_month) continue;
        if (entry_words(entry) == words) return false;
    }
    return true;
}

// Each text is a log header for the note's day and time, then CRLF, then the note. For example,
// minute_of_day 845 gives hour 14 and minute 5.
std::vector<std::string> dose_entry_texts(std::span<const dexcom::InsulinNote> notes,
                                          bool day_first) {
    std::vector<std::string> texts;
    texts.reserve(notes.size());
    for (const dexcom::InsulinNote& note : notes) {
        const int64_t minute_of_day = timeutil::minute_of_day(note.time);
        texts.push_back(timeutil::format_log_header(timeutil::day_of(note.time), minute_of_day / 60,
                                                    minute_of_day % 60, day_first) +
                        "\r\n" + note.text);
    }
    return texts;
}

// The time of every reading in file order, repeats included.
std::vector<MinuteStamp> field_values(const dexcom::ClarityExport& data) {
    std::vector<MinuteStamp> times;
    times.reserve(data.readings.size());
    for (const dexcom::ClarityReading& reading : data.readings) times.push_back(reading.time);
    return times;
}

// ---- Food log ----------------------------------------------------------------------

bool is_new_entry(const log::ParsedEntry& entry,
                  const std::unordered_set<std::string>& saved_keys) {
    // An entry is new when its key is absent from the saved log's keys.
    return !saved_keys.contains(food_entry_key(entry));
}

// Compares a food log file with the one in the data folder. It plans a copy when there is none
// yet, an append of the new entries when there is one, and nothing otherwise.
ReadFileResult preview_food_log(std::string_view path, std::string_view text) {
    ReadFileResult result;
    std::string& report = result.text;
    const log::ParsedFoodLog parsed = log::parse_food_log(text);
    if (parsed.entries.empty()) {
        report =
            "No food log entries were found in this file. Each entry should start with a line "
            "holding just a time and date, such as 9:36 AM 10/23/2026. Nothing will be imported.\n";
        return result;
    }
    report += text::format("Food log with {}. The first is dated {}, and the last is dated {}.\n",
                           count_noun(parsed.entries.size(), "entry", "entries"),
                           parsed.entries.front().header.text, parsed.entries.back().header.text);
    // Reading the program's own log against itself would find nothing new, so this stops first.
    if (same_path(platform::path_from_utf8(path), log::log_path())) {
        report +=
            "This is already the food log in this program's data folder, so there is nothing to "
            "import.\n";
        return result;
    }
    std::string bytes;
    // With no log in the data folder, the whole file is copied. Any other read error gives no
    // plan.
    if (auto error = files::read_whole(log::log_path(), bytes)) {
        if (error->not_found()) {
            report +=
                "There is no food log in this program's data folder yet. Importing will copy this "
                "file into the data folder as log.txt. Your original file will not be changed. "
                "From now on, edit the copy in the data folder.\n";
            result.plan = CopyFoodLog{std::string(path)};
        } else {
            report += text::format(
                "Your food log in this program's data folder could not be opened ({}). Nothing "
                "will be imported.\n",
                error->text);
        }
        return result;
    }
    // A UTF-16 byte order mark at the start (FF FE or FE FF) stops the import before anything is
    // parsed.
    if (bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') ||
                              (bytes[0] == '\xFE' && bytes[1] == '\xFF'))) {
        report +=
            "Your food log in this program's data folder is saved in a format (UTF-16) that I "
            "cannot safely add to. Nothing will be imported. In Notepad, use Save As and choose "
            "UTF-8, then try again.\n";
        return result;
    }
    const log::ParsedFoodLog saved = log::parse_food_log(utf8::decode_lossy(bytes));
    // The keys find exact matches. The headings find entries that share a time and date but not
    // their words, which gets the "keeps both" note below.
    std::unordered_set<std::string> saved_keys;
    std::unordered_set<std::string> saved_headings;
    for (const log::ParsedEntry& entry : saved.entries) {
        saved_keys.insert(food_entry_key(entry));
        saved_headings.insert(collapse_spaces(entry.header.text));
    }
    report += text::format("Your food log in this program's data folder already has {}.\n",
                           count_noun(saved.entries.size(), "entry", "entries"));
    if (!parsed.stray_lines.empty()) {
        const size_t count = parsed.stray_lines.size();
        report += text::format(
            "{} at the top of this file before the first time and date. {} not be added:\n",
            count_noun(count, "line is", "lines are"), count == 1 ? "It will" : "They will");
        for (const log::NumberedText& line : parsed.stray_lines) {
            report += text::format("Line {}: {}\n", line.line, line.text);
        }
    }
    std::vector<const log::ParsedEntry*> fresh;
    for (const log::ParsedEntry& entry : parsed.entries) {
        if (is_new_entry(entry, saved_keys)) fresh.push_back(&entry);
    }
    if (fresh.empty()) {
        report += text::format(
            "All {} in this file are already in your food log, so there is nothing to add.\n",
            count_noun(parsed.entries.size(), "entry", "entries"));
        return result;
    }
    const size_t not_new = parsed.entries.size() - fresh.size();
    report += text::format("{} of the entries in this file {} already in it. {} not:\n", not_new,
                           not_new == 1 ? "is" : "are", count_noun(fresh.size(), "is", "are"));
    AppendFoodLog plan;
    for (const log::ParsedEntry* entry : fresh) {
        report += "\n" + entry->header.text + "\n";
        std::string words;
        for (const std::string& line : entry->lines) {
            if (!words.empty()) words += ' ';
            words += line;
        }
        // An entry with no lines shows a placeholder instead of an empty line.
        report += (entry->lines.empty() ? "(no words were written under this time)" : words) + "\n";
        if (saved_headings.contains(collapse_spaces(entry->header.text))) {
            report +=
                "Note: your food log already has an entry with this same time but different "
                "words. Adding this one keeps both.\n";
        }
        plan.entries.push_back(entry_text(*entry));
    }
    report += text::format(
        "\nImporting will add {} to the end of your food log. Nothing already in your food log "
        "will be changed. Your original file will not be changed.\n",
        count_noun(fresh.size(), "entry", "entries"));
    // The bytes of the saved log that were compared go into the plan as its snapshot.
    plan.snapshot = std::move(bytes);
    result.plan = std::move(plan);
    return result;
}

// ---- Another copy ------------------------------------------------------------------

bool has_sensor_reading_at(const ReadingsStore& store, std::string_view serial, MinuteStamp time) {
    // True when any saved reading at this serial and minute is of a sensor kind.
    for (ReadingRef reading : store.serial_and_time(serial, time)) {
        if (is_sensor(reading.kind)) return true;
    }
    return false;
}

// Collects the minutes where a new sensor reading meets a saved sensor reading of the same serial.
// New readings of other kinds never add a minute.
std::set<MinuteStamp> conflict_times(const ReadingsStore& store, const ReadingSet& new_readings) {
    std::set<MinuteStamp> times;
    for (const Reading& reading : new_readings) {
        if (is_sensor(reading.kind) && has_sensor_reading_at(store, reading.serial, reading.time)) {
            times.insert(reading.time);
        }
    }
    return times;
}

namespace {

void other_copy_food_log(std::string& report, std::string_view log_text_path,
                         std::vector<PlanPart>& parts) {
    report += "Food log:\n";
    std::string bytes;
    // Any read error, not only a missing file, is reported as the copy having no food log.
    if (files::read_whole(platform::path_from_utf8(log_text_path), bytes)) {
        report += "That copy has no food log.\n";
        return;
    }
    // The other copy's log goes through the normal food-log preview, and its whole text is added
    // to this report.
    ReadFileResult food = preview_food_log(log_text_path, utf8::decode_lossy(bytes));
    report += food.text;
    if (!food.plan) return;
    // Only a copy or an append plan is taken into the parts.
    if (auto* copy = std::get_if<CopyFoodLog>(&*food.plan)) {
        parts.emplace_back(std::move(*copy));
    } else if (auto* append = std::get_if<AppendFoodLog>(&*food.plan)) {
        parts.emplace_back(std::move(*append));
    }
}

void other_copy_readings(std::string& report, std::string_view readings_text_path,
                         std::vector<PlanPart>& parts) {
    report += "\nReadings:\n";
    const std::filesystem::path theirs_path = platform::path_from_utf8(readings_text_path);
    // No file information for the readings file is taken as no saved readings.
    if (!platform::has_file_information(theirs_path)) {
        report += "That copy has no saved readings.\n";
        return;
    }
    store::LoadResult theirs = store::load_readings(theirs_path);
    store::LoadResult ours = store::load_readings(store::readings_path());
    // If either store fails to load, the readings are dropped. The message shown is the other
    // copy's when its load failed, and ours otherwise.
    if (!theirs.store || !ours.store) {
        report += text::format("{} Its readings will not be imported.\n",
                               theirs.store ? ours.message : theirs.message);
        return;
    }
    if (theirs.store->empty()) {
        report += "That copy has no saved readings.\n";
        return;
    }
    ReadingSet fresh;
    for (ReadingRef reading : *theirs.store) {
        // A reading is new when our store has no reading equal in serial, time, glucose and kind.
        if (!ours.store->contains(reading.serial, reading.time, reading.glucose, reading.kind)) {
            // Inserting with the end hint gives each reading in the other copy's order.
            fresh.insert(fresh.end(), reading.to_reading());
        }
    }
    if (fresh.empty()) {
        report += text::format("All {} in that copy are already in your data.\n",
                               count_noun(theirs.store->size(), "reading", "readings"));
        return;
    }
    const auto [earliest, latest] = time_span(fresh);
    report +=
        text::format("That copy has {} that aren't in your data, from {} to {}.\n",
                     count_noun(fresh.size(), "reading", "readings"),
                     timeutil::format_date_time(earliest), timeutil::format_date_time(latest));
    const std::set<MinuteStamp> conflicts = conflict_times(*ours.store, fresh);
    if (!conflicts.empty()) {
        report += text::format(
            "{} in that copy {} already in your data with a different reading, on {}. {} Both "
            "readings are kept.\n",
            count_noun(conflicts.size(), "time", "times"), conflicts.size() == 1 ? "is" : "are",
            day_list_text(conflicts), clock_sentence);
    }
    // Conflicts and gaps are judged against our store, since these readings would be added to it.
    gap_report(report, times_with_new(*ours.store, fresh, {}), times_of(fresh));
    parts.emplace_back(AddReadings{std::move(fresh)});
}

}  // namespace

ReadFileResult preview_other_copy(std::string_view folder) {
    ReadFileResult result;
    std::string& report = result.text;
    // The current folder is taken to be this program's own folder.
    if (same_path(platform::path_from_utf8(folder), ".")) {
        report =
            "This is this program's own folder, so there is nothing to import. Choose the folder "
            "of the other copy.";
        return result;
    }
    const std::string log_file = other_copy_path_text(folder, "data\\log.txt");
    const std::string readings_file = other_copy_path_text(folder, "data\\readings.csv");
    const std::string lookups_file = other_copy_path_text(folder, "data\\food lookups.json");
    // The folder counts as a copy when any one of the three data files is present.
    if (!platform::has_file_information(platform::path_from_utf8(log_file)) &&
        !platform::has_file_information(platform::path_from_utf8(readings_file)) &&
        !platform::has_file_information(platform::path_from_utf8(lookups_file))) {
        report =
            "This folder doesn't look like a copy of this program's folder: it has no food log "
            "(log.txt), no saved readings (readings.csv) and no saved food lookups in its data "
            "folder.";
        return result;
    }
    std::vector<PlanPart> parts;
    // The food log part comes first and the readings part second; when neither adds a part, there
    // is no plan.
    other_copy_food_log(report, log_file, parts);
    other_copy_readings(report, readings_file, parts);
    report += "\n";
    if (parts.empty()) {
        report += "Everything in that copy is already here, so there is nothing to import.\n";
        return result;
    }
    report += backups_on()
                  ? "Importing will first make backups, then add what is new. Nothing already "
                    "here will be changed, and the other copy will not be changed.\n"
                  : "Importing will add what is new. Backups are turned off in Settings, so no "
                    "backup will be made. Nothing already here will be changed, and the other copy "
                    "will not be changed.\n";
    result.plan = Group{std::move(parts)};
    return result;
}

}  // namespace tavelin::import

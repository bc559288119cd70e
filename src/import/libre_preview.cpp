// The LibreView preview: every reading of the export sorted into new,
// already saved or repeated, with the times that clash with another reading.
#include <algorithm>
#include <unordered_map>

#include "data/log_file.h"
#include "foundation/files.h"
#include "foundation/settings.h"
#include "foundation/text_format.h"
#include "foundation/utf8.h"
#include "import/read_file.h"
#include "platform/platform.h"

namespace tavelin::import {

namespace {

// Appended after each list of clashing times to give a likely cause for one minute holding two
// different sensor readings.
constexpr std::string_view clock_sentence =
    "This can happen when the clock changes, for example for daylight saving time or a trip to "
    "another time zone.";

// Only the three automatic kinds count as sensor readings, so a scan or any other kind at the same
// minute never makes a clash.
bool is_sensor(ReadingKind kind) {
    return kind == ReadingKind::automatic || kind == ReadingKind::automatic_high ||
           kind == ReadingKind::automatic_low;
}

// The key for counting historic readings per serial and minute; equality compares both fields, as
// the hash map below needs.
struct SerialTime {
    std::string serial;
    MinuteStamp time = 0;
    friend bool operator==(const SerialTime&, const SerialTime&) = default;
};

struct SerialTimeHash {
    size_t operator()(const SerialTime& key) const {
        // The time's hash is multiplied by a fixed constant before the XOR, so an equal serial
        // hash and time hash do not cancel to zero.
        return std::hash<std::string>()(key.serial) ^
               (std::hash<MinuteStamp>()(key.time) * 0x9e3779b97f4a7c15ULL);
    }
};

// Adds the lines about the saved data to the report: how many readings it holds, over what span,
// and which of its lines could not be read.
void saved_data_lines(std::string& report, const ReadingsStore& store) {
    if (store.empty()) {
        report += "You have no saved readings yet.\n";
    } else {
        // The earliest and latest times come from one pass over every saved reading, with both
        // starting at the first one. The store's own order is not used. Reading the first element
        // is only reached when the store is not empty.
        MinuteStamp earliest = (*store.begin()).time;
        MinuteStamp latest = earliest;
        for (ReadingRef reading : store) {
            earliest = std::min(earliest, reading.time);
            latest = std::max(latest, reading.time);
        }
        report +=
            text::format("Your data has {}, from {} to {}.\n",
                         text::count_text(store.size(), "reading", "readings"),
                         timeutil::format_date_time(earliest), timeutil::format_date_time(latest));
    }
    // Lines of the data file that could not be read are listed even when no reading loaded, each
    // with its line number and message.
    if (!store.problems.empty()) {
        report += text::format(
            "{} in your data file could not be read. They have been left exactly as they are:\n",
            text::count_text(store.problems.size(), "line", "lines"));
        for (const LineProblem& problem : store.problems) {
            report += text::format("Line {}: {}.\n", problem.line, problem.message);
        }
    }
}

// `skipped` means the file gives no readings and the caller stops reading it.
enum class DateOrder { month_first, day_first, skipped };

// Settles how the file writes its dates; the sentences go into the report.
DateOrder settle_date_order(std::string& report, const libre::LibreFile& file,
                            QuestionCallback& callback) {
    // Only dates not written year first are open to two readings. A year-first date already gives
    // month then day.
    const std::vector<const libre::LibreRow*> rows = libre_rows_not_year_first(file.rows);
    DateOrder order = DateOrder::month_first;
    if (!rows.empty()) {
        // A number above 12 cannot be a month. For example, 25/3/2024 sets first_over and
        // 3/25/2024 sets second_over. A file holding both has no order that fits every row.
        const bool first_over = std::any_of(rows.begin(), rows.end(),
                                            [](const auto* row) { return row->first_number > 12; });
        const bool second_over = std::any_of(
            rows.begin(), rows.end(), [](const auto* row) { return row->second_number > 12; });
        if (first_over && second_over) {
            report +=
                "The dates in this file do not agree with each other. Some have a first number "
                "over 12 and some have a second number over 12. This file will be skipped.\n";
            // The file's problem lines are still listed before it is skipped, so the report shows
            // every line that failed.
            problem_lines(report, file.problems, file.unknown_record_types);
            return DateOrder::skipped;
        }
        // first_over alone settles day first. second_over alone keeps the month_first default.
        // Only when every number is 12 or less is the user asked.
        if (first_over) {
            order = DateOrder::day_first;
        } else if (!second_over) {
            // The example is a row that is actually ambiguous, never a year-first date.
            const libre::LibreRow& example = *rows.front();
            // The question shows the first ambiguous row and its line. Any answer other than the
            // two date answers, such as a cancelled question, skips the file.
            const uint8_t answer =
                report::ask_date_order(callback, "this file", example.line,
                                       text::format("{}/{}/{}", example.first_number,
                                                    example.second_number, example.year));
            if (answer == report::day_month_answer) {
                order = DateOrder::day_first;
            } else if (answer != report::month_day_answer) {
                report += "This file will be skipped.\n";
                return DateOrder::skipped;
            }
        }
    }
    // When every row is written year first, the month_first default is kept and reported.
    report += order == DateOrder::day_first ? "Dates are written day/month/year.\n"
                                            : "Dates are written month/day/year.\n";
    return order;
}

// The outcome of sorting the file's readings. new_set and new_times hold the readings to add and
// their minutes. The clash sets hold minutes where a new historic reading meets another sensor
// reading of the same serial. Each reading adds one to exactly one of fresh, saved or repeated, so
// the three counts sum to the number of readings.
struct Sorted {
    ReadingSet new_set;
    TimeSet new_times;
    std::set<MinuteStamp> clashes_saved;
    std::set<MinuteStamp> clashes_file;
    bool three_or_more = false;
    uint64_t fresh = 0;
    uint64_t saved = 0;
    uint64_t repeated = 0;
};

// Each reading is made into the key the readings file would hold. It is checked against the store
// first and then against the readings already taken, so a reading that is both saved and repeated
// in the file counts as saved every time.
Sorted sort_readings(const std::vector<libre::LibreReading>& readings, const ReadingsStore& store) {
    Sorted sorted;
    std::unordered_map<SerialTime, uint64_t, SerialTimeHash> time_counts;
    for (const libre::LibreReading& reading : readings) {
        // Compared as the readings file will hold it, so that a serial the
        // store cleans is not new again on every Read file.
        Reading key{store::clean_serial(reading.serial), reading.time, reading.glucose,
                    reading.scan ? ReadingKind::scan : ReadingKind::automatic};
        if (store.contains(key)) {
            ++sorted.saved;
            continue;
        }
        if (sorted.new_set.contains(key)) {
            ++sorted.repeated;
            continue;
        }
        // Scans are stored with kind scan and skip clash counting. Clash counting covers historic
        // readings only.
        if (!reading.scan) {
            SerialTime serial_time{key.serial, key.time};
            // On the first sight of a serial and minute the slot starts at 0. It then holds the
            // number of sensor readings known there: the saved ones plus those taken from this
            // file so far.
            auto [slot, added] = time_counts.try_emplace(serial_time, 0);
            const ReadingsStore::Range at_time = store.serial_and_time(key.serial, key.time);
            if (added) {
                // Saved sensor readings at this serial and time, counted when first needed.
                for (ReadingRef saved : at_time) slot->second += is_sensor(saved.kind) ? 1 : 0;
            }
            const uint64_t count = slot->second;
            // Exact copies were caught above, so a count above 0 means some other sensor reading
            // is already at this serial and minute. For example, two new historic rows for one
            // serial at 08:00 with 100 and 110: the first finds count 0, and the second finds 1
            // and puts 08:00 in clashes_file. A third different row finds 2 and sets
            // three_or_more.
            if (count > 0) {
                // A minute goes to clashes_saved when any saved sensor reading shares it, and to
                // clashes_file otherwise.
                const bool with_saved = std::any_of(at_time.begin(), at_time.end(), [](auto saved) {
                    return is_sensor(saved.kind);
                });
                (with_saved ? sorted.clashes_saved : sorted.clashes_file).insert(key.time);
                if (count >= 2) sorted.three_or_more = true;
            }
            // This reading now counts for any later row at the same serial and minute.
            slot->second = count + 1;
        }
        sorted.new_times.insert(key.time);
        sorted.new_set.insert(std::move(key));
        ++sorted.fresh;
    }
    return sorted;
}

// Adds the summary lines for the readings. minmax_element is dereferenced, so the caller must pass
// a non-empty list; file_lines checks this first.
void count_lines(std::string& report, const std::vector<libre::LibreReading>& readings,
                 const Sorted& sorted) {
    const uint64_t scans = static_cast<uint64_t>(std::count_if(
        readings.begin(), readings.end(), [](const auto& reading) { return reading.scan; }));
    const auto [earliest, latest] =
        std::minmax_element(readings.begin(), readings.end(),
                            [](const auto& a, const auto& b) { return a.time < b.time; });
    // The split appears only when there are scans. For example, 10 readings with 3 scans print as
    // "10 readings (7 automatic and 3 scans) found".
    const std::string split = scans == 0
                                  ? std::string()
                                  : text::format(" ({} automatic and {})", readings.size() - scans,
                                                 text::count_text(scans, "scan", "scans"));
    report += text::format("{}{} found, from {} to {}.\n",
                           text::count_text(readings.size(), "reading", "readings"), split,
                           timeutil::format_date_time(earliest->time),
                           timeutil::format_date_time(latest->time));
    if (scans > 0) {
        report +=
            "Scans are the times you checked your reading in the app. They count the same as the "
            "automatic readings.\n";
    }
    report += sorted.fresh == 0
                  ? std::string("None are new.\n")
                  : text::format("{} new.\n", text::count_text(sorted.fresh, "is", "are"));
    if (sorted.saved > 0) {
        report +=
            text::format("{} already in your data.\n", text::count_text(sorted.saved, "is", "are"));
    }
    if (sorted.repeated > 0) {
        report += text::format(
            "{} on another line of this file with the same time and number, so will only be "
            "counted once.\n",
            text::count_text(sorted.repeated, "is repeated", "are repeated"));
    }
    // "more than once" is used when any serial and minute reached a third sensor reading, counting
    // saved ones; otherwise "twice".
    if (!sorted.clashes_file.empty()) {
        report += text::format(
            "{} {} in this file, each with different readings, on {}. {} Both readings are kept.\n",
            text::count_text(sorted.clashes_file.size(), "time appears", "times appear"),
            sorted.three_or_more ? "more than once" : "twice", day_list_text(sorted.clashes_file),
            clock_sentence);
    }
    if (!sorted.clashes_saved.empty()) {
        const size_t count = sorted.clashes_saved.size();
        report += text::format(
            "{} in this file {} already in your data with a different reading, on {}. {} Both "
            "readings are kept.\n",
            text::count_text(count, "time", "times"), count == 1 ? "is" : "are",
            day_list_text(sorted.clashes_saved), clock_sentence);
    }
}

// The file's own lines; the new readings, or none when the file was skipped.
std::optional<Sorted> file_lines(std::string& report, std::string_view path,
                                 const ReadingsStore& store, QuestionCallback& callback) {
    // Adds the lines for one export file to the report. It returns none when the file is skipped
    // at any step, and the sorted readings otherwise.
    report += text::format("\nFile: {}\n", path);
    std::string bytes;
    if (auto error = files::read_whole(platform::path_from_utf8(path), bytes)) {
        report +=
            text::format("This file could not be opened ({}). It will be skipped.\n", error->text);
        return std::nullopt;
    }
    libre::ReadResult read = libre::read_libreview(utf8::decode_lossy(bytes));
    if (!read.file) {
        report += text::format("{} This file will be skipped.\n", read.message);
        return std::nullopt;
    }
    libre::LibreFile& file = *read.file;
    report += file.tab_separated ? "Format: tab-separated.\n" : "Format: comma-separated.\n";
    report += file.title_line
                  ? text::format("Column titles found on line {}.\n", *file.title_line)
                  : std::string(
                        "No column titles found. Reading the standard layout: device, serial "
                        "number, time, record type, glucose.\n");
    if (file.banner_seen)
        report += "A banner line was found and skipped. Nothing from it was stored.\n";
    // Problem lines are listed only when a title line was found. Without titles, a file with no
    // rows is reported just as not being an export.
    if (file.rows.empty()) {
        report +=
            "This doesn't look like a Libre glucose file. No glucose readings were found in it. It "
            "will be skipped. If it is your food log, choose My food log as the file type.\n";
        if (file.title_line) problem_lines(report, file.problems, file.unknown_record_types);
        return std::nullopt;
    }
    // The date order must be settled before to_readings, which needs day_first. to_readings may
    // add date problems to `file`, so the problems are listed only after it has run.
    const DateOrder order = settle_date_order(report, file, callback);
    if (order == DateOrder::skipped) return std::nullopt;
    const std::vector<libre::LibreReading> readings =
        libre::to_readings(file, order == DateOrder::day_first);
    // Every row can end as a problem instead of a reading, which leaves this list empty.
    if (readings.empty()) {
        report += "No readings could be read from this file. It will be skipped.\n";
        problem_lines(report, file.problems, file.unknown_record_types);
        return std::nullopt;
    }
    Sorted sorted = sort_readings(readings, store);
    count_lines(report, readings, sorted);
    // The sorted, de-duplicated minutes of every reading in the file, saved or new, go to
    // times_with_new together with the new set for the gap lines.
    std::vector<MinuteStamp> file_times;
    file_times.reserve(readings.size());
    for (const libre::LibreReading& reading : readings) file_times.push_back(reading.time);
    std::sort(file_times.begin(), file_times.end());
    file_times.erase(std::unique(file_times.begin(), file_times.end()), file_times.end());
    gap_report(report, times_with_new(store, sorted.new_set, file_times), sorted.new_times);
    problem_lines(report, file.problems, file.unknown_record_types);
    return sorted;
}

}  // namespace

// The pointers point into `rows` and stay valid only while that vector is not changed or
// destroyed.
std::vector<const libre::LibreRow*> libre_rows_not_year_first(
    const std::vector<libre::LibreRow>& rows) {
    std::vector<const libre::LibreRow*> found;
    for (const libre::LibreRow& row : rows) {
        if (!row.year_first) found.push_back(&row);
    }
    return found;
}

// The report starts with the saved data, then the file's lines. A plan is returned only when at
// least one reading is new.
ReadFileResult preview_glucose_files(std::string_view path, const ReadingsStore& store,
                                     QuestionCallback& callback) {
    ReadFileResult result;
    std::string& report = result.text;
    saved_data_lines(report, store);
    std::optional<Sorted> sorted = file_lines(report, path, store, callback);
    report += "\n";
    // A skipped file and a file with nothing new end the same way: the report is returned without
    // a plan.
    if (!sorted || sorted->new_set.empty()) {
        report += "There are no new readings, so there is nothing to import.\n";
        return result;
    }
    const ReadingSet& fresh = sorted->new_set;
    // new_set is not empty here, so the minmax iterators can be dereferenced.
    const auto [earliest, latest] = std::minmax_element(
        fresh.begin(), fresh.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
    report += fresh.size() == 1
                  ? text::format("Ready to import 1 new reading, at {}.\n",
                                 timeutil::format_date_time(earliest->time))
                  : text::format("Ready to import {} new readings, from {} to {}.\n", fresh.size(),
                                 timeutil::format_date_time(earliest->time),
                                 timeutil::format_date_time(latest->time));
    // Settings are loaded when the preview is built, so the sentence matches the backup setting at
    // that moment.
    report += settings::load().settings.backups
                  ? "Importing will first back up your current data, then add these readings to "
                    "the end of it. Nothing already in your data will be changed. The files you "
                    "read will not be changed.\n"
                  : "Importing will add these readings to the end of your data. Backups are turned "
                    "off in Settings, so no backup will be made. Nothing already in your data will "
                    "be changed. The files you read will not be changed.\n";
    // new_set is moved into the plan; `sorted` is not read after this.
    result.plan = AddReadings{std::move(sorted->new_set)};
    return result;
}

}  // namespace tavelin::import

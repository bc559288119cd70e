/*
 * Looks for the newest .csv file directly inside the readings folder and reads it with the
 * ordinary import reader, with any question it raises declined at once. It builds a notice only
 * when that would add readings. Candidates are chosen by folding each listed entry through
 * newest_csv_fold. The plan's reading times then give the count and span for the question and tray
 * text. A file already declined, a missing one, or one over the size limit gives no notice.
 */
#include "import/new_file.h"

#include <algorithm>

#include "foundation/files.h"
#include "foundation/question.h"
#include "foundation/text_format.h"
#include "foundation/unicode.h"
#include "import/read_file.h"
#include "platform/platform.h"

namespace tavelin::new_file {

namespace {

// Appends the time of every reading in the plan, repeats included.
void add_times(const import::AddReadings& plan, std::vector<MinuteStamp>& times) {
    for (const Reading& reading : plan.readings) times.push_back(reading.time);
}

// Floor division: an age of -90 seconds is -2 minutes.
int64_t floor_minutes(int64_t seconds) {
    // For example, -90 seconds: -90 / 60 is -1 and -90 % 60 is -30, so one more is taken off,
    // giving -2. 90 seconds gives 1.
    return seconds / 60 - (seconds % 60 < 0 ? 1 : 0);
}

}  // namespace

bool has_csv_extension(std::string_view file_name) {
    // Only the part after the last dot counts, so "data.CSV" matches, while "data.csv.txt" and a
    // name with no dot do not.
    const size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos) return false;
    return unicode::equals_ascii_ignoring_case(file_name.substr(dot + 1), "csv");
}

std::optional<NewestCsv> newest_csv_fold(std::optional<NewestCsv> newest, const CsvEntry& entry) {
    // Entries that are not regular files, or whose modified time is unreadable or before 1970,
    // never become the newest.
    if (!entry.regular_file || !entry.modified || *entry.modified < 0) return newest;
    if (!has_csv_extension(files::file_name_text(entry.path))) return newest;
    // The test is strictly older, so an entry with an equal time replaces the one held.
    if (newest && *entry.modified < newest->time) return newest;
    return NewestCsv{entry.path, *entry.modified};
}

std::optional<NewestCsv> newest_csv_file(const std::filesystem::path& folder) {
    std::vector<files::FolderEntry> entries;
    // A listing that fails gives no file rather than a partial result.
    if (files::list_folder(folder, entries)) return std::nullopt;
    std::optional<NewestCsv> newest;
    for (const files::FolderEntry& listed : entries) {
        // The cheap name test first: Downloads holds many files.
        if (!has_csv_extension(listed.name)) continue;
        CsvEntry entry{listed.path, platform::is_regular_file_followed(listed.path),
                       platform::modified_seconds(listed.path)};
        newest = newest_csv_fold(std::move(newest), entry);
    }
    return newest;
}

void plan_reading_times(const import::ImportPlan& plan, std::vector<MinuteStamp>& times) {
    // In a Group, only the AddReadings parts add times; other parts, such as food-log ones, add
    // none.
    if (const auto* add = std::get_if<import::AddReadings>(&plan)) {
        add_times(*add, times);
    } else if (const auto* group = std::get_if<import::Group>(&plan)) {
        for (const import::PlanPart& part : group->parts) {
            if (const auto* inner = std::get_if<import::AddReadings>(&part))
                add_times(*inner, times);
        }
    }
}

std::optional<NewFileNotice> new_file_notice(const Settings& settings, uint64_t size_limit) {
    if (!settings.readings_folder) return std::nullopt;
    std::optional<NewestCsv> newest =
        newest_csv_file(platform::path_from_utf8(*settings.readings_folder));
    if (!newest) return std::nullopt;
    // A decline time at or after this file's modified time means this file, or a newer one, was
    // already declined.
    if (settings.readings_file_declined && *settings.readings_file_declined >= newest->time) {
        return std::nullopt;
    }
    uint64_t size = 0;
    // The size is checked both before and after reading, so a file that grows during the read is
    // also dropped.
    if (platform::file_size(newest->path, size) || size > size_limit) return std::nullopt;

    // Any question the reader raises goes to `quiet`, so nothing is asked of the user during this
    // check.
    DeclineAtOnce quiet;
    import::ReadFileResult read =
        import::read_file(files::path_text(newest->path), import::ImportFileType::Detect, quiet);
    // A file that grew past the limit while it was read is not offered.
    if (platform::file_size(newest->path, size) || size > size_limit) return std::nullopt;
    if (!read.plan) return std::nullopt;
    std::vector<MinuteStamp> times;
    plan_reading_times(*read.plan, times);
    if (times.empty()) return std::nullopt;
    const auto [earliest, latest] = std::minmax_element(times.begin(), times.end());

    if (!newest->path.has_filename()) return std::nullopt;
    const std::string name = files::file_name_text(newest->path);
    // The current time is clamped at 0. The age in whole minutes, rounded down, is taken from now.
    // For example, a file modified 90 seconds ago gives an age of 1 minute, and saved_on is one
    // minute before now.
    const int64_t age_seconds = std::max<int64_t>(platform::utc_seconds(), 0) - newest->time;
    const MinuteStamp saved_on = timeutil::now().stamp - floor_minutes(age_seconds);
    const size_t n = times.size();

    NewFileNotice notice;
    notice.path = newest->path;
    notice.file_time = newest->time;
    notice.question = text::format(
        "There's a new readings file in your readings folder: \"{}\", saved on {}. It has {} you "
        "haven't imported yet, from {} to {}. Would you like to import it? Yes opens the Import "
        "window and reads the file for you, so you can check it before pressing Import. No won't "
        "ask about this download again, but it will ask when a newer one is saved.",
        name, timeutil::format_date_time(saved_on),
        n == 1 ? std::string("1 reading") : text::format("{} readings", n),
        timeutil::format_date_time(*earliest), timeutil::format_date_time(*latest));
    notice.tray_text = text::format("{} has {} new {}. Open the program to import it.", name, n,
                                    n == 1 ? "reading" : "readings");
    return notice;
}

}  // namespace tavelin::new_file

/*
 * Turns the path and file type chosen in the import window into a preview result. A folder goes to
 * the other-copy preview when the type allows it. A file is read whole, decoded to text,
 * identified when the type is Detect, and handed to the Dexcom, food-log or glucose preview.
 * Refusals and read failures come back as text with no plan. The other functions are helpers the
 * previews share: notes on unreadable lines and record types, the sorted time list a gap search
 * runs over, day lists, gap reports and path comparison.
 */
#include "import/read_file.h"

#include <algorithm>

#include "data/log.h"
#include "foundation/files.h"
#include "foundation/folders.h"
#include "foundation/text_format.h"
#include "foundation/utf8.h"
#include "platform/platform.h"

namespace tavelin::import {

namespace {

constexpr std::string_view folder_refusal =
    "This is a folder, not a file. To bring in everything from another copy of this program, "
    "choose \"Another copy of this program\" under File type.";
constexpr std::string_view file_refusal =
    "This is a file, not a folder. To bring in another copy of this program, choose its folder, "
    "the one that holds its data folder.";
constexpr std::string_view unknown_kind =
    "This doesn't look like a Libre glucose file or a food log. Nothing was imported.";

// Builds a result with the given text and no plan, the form every refusal and failure in this file
// takes.
ReadFileResult text_only(std::string text) {
    return ReadFileResult{std::move(text), std::nullopt};
}

}  // namespace

ReadFileResult read_file(std::string_view path, ImportFileType type, QuestionCallback& callback) {
    const std::filesystem::path chosen = platform::path_from_utf8(path);
    // A folder is only accepted as another copy of the program: Detect or OtherCopy previews it as
    // one, and any other type gets the folder refusal.
    if (platform::is_folder(chosen)) {
        if (type == ImportFileType::Detect || type == ImportFileType::OtherCopy) {
            return preview_other_copy(path);
        }
        return text_only(std::string(folder_refusal));
    }
    // A plain file chosen as OtherCopy is refused before any of its bytes are read.
    if (type == ImportFileType::OtherCopy) return text_only(std::string(file_refusal));

    std::string bytes;
    if (auto error = files::read_whole(chosen, bytes)) {
        return text_only(
            text::format("This file could not be opened ({}). Nothing was imported.", error->text));
    }
    // Detection and all previews work on this decoded text, not on the raw bytes.
    const std::string text = utf8::decode_lossy(bytes);

    ImportFileType kind = type;
    // Only Detect is worked out from the contents. An explicitly chosen type skips detection and
    // goes straight to that preview.
    if (kind == ImportFileType::Detect) {
        std::optional<ImportFileType> found = detect_file_kind(text);
        if (!found) return text_only(std::string(unknown_kind));
        kind = *found;
    }
    switch (kind) {
        case ImportFileType::Dexcom:
            return preview_clarity(path, text);
        case ImportFileType::MyFoodLog:
            return preview_food_log(path, text);
        // Every kind not named above, Libre among them, is previewed against the saved readings.
        // If those cannot be loaded, the preview stops with the load message rather than compare
        // against nothing.
        default: {
            store::LoadResult loaded = store::load_readings(store::readings_path());
            if (!loaded.store) {
                return text_only(
                    text::format("{} Nothing was read, saved, or changed.", loaded.message));
            }
            return preview_glucose_files(path, *loaded.store, callback);
        }
    }
}

// Checks run in order: Clarity, then LibreView, then food log, and the first match wins. A
// LibreView parse counts only when it gave a title line or at least one row, so a parse that found
// nothing is not taken as Libre.
std::optional<ImportFileType> detect_file_kind(std::string_view text) {
    if (dexcom::looks_like_clarity(text)) return ImportFileType::Dexcom;
    libre::ReadResult libre_file = libre::read_libreview(text);
    if (libre_file.file && (libre_file.file->title_line || !libre_file.file->rows.empty())) {
        return ImportFileType::Libre;
    }
    if (!log::parse_food_log(text).entries.empty()) return ImportFileType::MyFoodLog;
    return std::nullopt;
}

bool mentions_mmol(std::string_view text) {
    return text.find("mmol/L") != std::string_view::npos;
}

void problem_lines(std::string& report, std::span<const LineProblem> lines,
                   const std::map<std::string, uint64_t>& record_types) {
    // At most ten problem lines are spelled out. With 13, the first ten are listed and "And 3
    // more." follows.
    constexpr size_t listed = 10;
    if (!lines.empty()) {
        report += text::format("{} could not be read and will be skipped:\n",
                               text::count_text(lines.size(), "line", "lines"));
        for (size_t i = 0; i < lines.size() && i < listed; ++i) {
            report += text::format("Line {}: {}.\n", lines[i].line, lines[i].message);
        }
        if (lines.size() > listed) {
            report += text::format("And {} more.\n", lines.size() - listed);
        }
    }
    // Each unknown record type gets its own sentence with its count, in the std::map's key order.
    for (const auto& [record_type, count] : record_types) {
        report += text::format(
            "{} record type {}, which I do not understand yet. These will be skipped. A sample of "
            "that kind of line would let me add support.\n",
            text::count_text(count, "line has", "lines have"), record_type);
    }
}

// inplace_merge needs the saved part already in order, so sensor_times must return sorted times.
// Only the appended tail is sorted, then merged, then duplicates are dropped. Saved {10,20} plus
// new {20,5} becomes tail {5,20}, merged {5,10,20,20}, result {5,10,20}.
std::vector<MinuteStamp> times_with_new(const ReadingsStore& store, const ReadingSet& new_readings,
                                        std::span<const MinuteStamp> extra) {
    std::vector<MinuteStamp> times = store::sensor_times(store);
    const size_t saved = times.size();
    for (const Reading& reading : new_readings) times.push_back(reading.time);
    times.insert(times.end(), extra.begin(), extra.end());
    std::sort(times.begin() + static_cast<std::ptrdiff_t>(saved), times.end());
    std::inplace_merge(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(saved),
                       times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

// Times in the ordered set that fall on the same day collapse to one day, so each day appears
// once. Two days read "A and B", three read "A, B and C".
std::string day_list_text(const std::set<MinuteStamp>& times) {
    std::vector<int64_t> days;
    for (MinuteStamp time : times) {
        const int64_t day = timeutil::day_of(time);
        if (days.empty() || days.back() != day) days.push_back(day);
    }
    std::string text;
    for (size_t i = 0; i < days.size(); ++i) {
        if (i > 0) text += i + 1 == days.size() ? " and " : ", ";
        text += timeutil::format_date(days[i]);
    }
    return text;
}

// A gap counts as new when either edge is a new time, so a gap lying wholly between saved times is
// not reported again.
bool is_new_gap(const gaps::Gap& gap, const TimeSet& new_times) {
    return new_times.contains(gap.start) || new_times.contains(gap.end);
}

void gap_report(std::string& report, std::span<const MinuteStamp> sorted_times,
                const TimeSet& new_times) {
    // With no new times nothing is appended, not even the no-gaps sentence.
    if (new_times.empty()) return;
    // Gaps are found over all times, and kept by index into that full list, so explain_gap still
    // sees the neighbouring gaps.
    const std::vector<gaps::Gap> all = gaps::find_gaps(sorted_times);
    std::vector<size_t> kept;
    for (size_t i = 0; i < all.size(); ++i) {
        if (is_new_gap(all[i], new_times)) kept.push_back(i);
    }
    if (kept.empty()) {
        report += "No new gaps longer than an hour.\n";
        return;
    }
    // Fetched once and shared by every reported gap's explanation.
    const std::vector<gaps::SensorMention> mentions = gaps::food_log_sensor_mentions();
    for (size_t index : kept) {
        report += text::format("Gap with no readings: from {} to {}.{}\n",
                               timeutil::format_date_time(all[index].start),
                               timeutil::format_date_time(all[index].end),
                               gaps::explain_gap(all, index, mentions, "your"));
    }
}

bool same_path(const std::filesystem::path& path, const std::filesystem::path& other) {
    std::optional<std::filesystem::path> first = platform::resolved_path(path);
    if (!first) return false;
    // The second path is resolved only when the first one resolves.
    std::optional<std::filesystem::path> second = platform::resolved_path(other);
    return second && *first == *second;
}

std::string other_copy_path_text(std::string_view folder, std::string_view relative) {
    return platform::path_to_utf8(
        folders::other_copy_path(platform::path_from_utf8(folder), relative));
}

}  // namespace tavelin::import

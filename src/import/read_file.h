// Read file: the chosen file or folder read and compared with the saved
// data, giving a text for the user and the plan Import would carry out.
// Nothing here writes a file; the only question asked is the LibreView
// date order, through the caller's callback.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "data/log.h"
#include "data/store.h"
#include "foundation/question.h"
#include "import/dexcom.h"
#include "import/import_plan.h"
#include "import/libre.h"
#include "reports/gaps.h"

namespace tavelin::import {

using TimeSet = std::unordered_set<MinuteStamp>;

// ---- Dispatch and detection ----------------------------------------------------

// The Read file button: `path` as the user typed or browsed to it (UTF-8).
[[nodiscard]] ReadFileResult read_file(std::string_view path, ImportFileType type,
                                       QuestionCallback& callback);

// Dexcom, Libre or MyFoodLog; none when the text is none of them.
std::optional<ImportFileType> detect_file_kind(std::string_view text);

// "mmol/L" anywhere, in exactly that case.
bool mentions_mmol(std::string_view text);

// ---- Shared by the previews ------------------------------------------------------

// Appends the unreadable lines (the first ten) and the unknown record types.
void problem_lines(std::string& report, std::span<const LineProblem> lines,
                   const std::map<std::string, uint64_t>& record_types);

// The times a gap search runs over: saved sensor times, the new readings'
// times and the extra times, sorted, each once.
std::vector<MinuteStamp> times_with_new(const ReadingsStore& store, const ReadingSet& new_readings,
                                        std::span<const MinuteStamp> extra);

// "Tuesday, March 5th, 2024, Wednesday, ... and Friday, ..."; empty for no times.
std::string day_list_text(const std::set<MinuteStamp>& times);

// A gap the new readings start or end.
bool is_new_gap(const gaps::Gap& gap, const TimeSet& new_times);

// Appends the gaps over `sorted_times` that the new times start or end.
void gap_report(std::string& report, std::span<const MinuteStamp> sorted_times,
                const TimeSet& new_times);

// Both resolved by the system to the same file or folder; false when either
// cannot be resolved.
bool same_path(const std::filesystem::path& path, const std::filesystem::path& other);

// One of another copy's data files (`relative` like "data\\log.txt"), as text.
std::string other_copy_path_text(std::string_view folder, std::string_view relative);

// ---- LibreView -------------------------------------------------------------------

[[nodiscard]] ReadFileResult preview_glucose_files(std::string_view path,
                                                   const ReadingsStore& store,
                                                   QuestionCallback& callback);

std::vector<const libre::LibreRow*> libre_rows_not_year_first(
    const std::vector<libre::LibreRow>& rows);

// ---- Dexcom Clarity --------------------------------------------------------------

[[nodiscard]] ReadFileResult preview_clarity(std::string_view path, std::string_view text);

// The common end: the export's problems, then the plan (a Group of `parts`)
// or the sentence that there is nothing new.
[[nodiscard]] ReadFileResult finish_dexcom_preview(std::string report, std::vector<PlanPart> parts,
                                                   std::span<const LineProblem> problems);

// The note is already in the food log under a heading of its time, in
// either date order and either clock, with the same words.
bool is_new_dose(const dexcom::InsulinNote& note, const std::vector<log::ParsedEntry>& entries);

// Each note as a food-log entry: heading, CR LF, note text.
std::vector<std::string> dose_entry_texts(std::span<const dexcom::InsulinNote> notes,
                                          bool day_first);

// The times of the export's readings, in file order.
std::vector<MinuteStamp> field_values(const dexcom::ClarityExport& data);

// ---- Food log ----------------------------------------------------------------------

[[nodiscard]] ReadFileResult preview_food_log(std::string_view path, std::string_view text);

bool is_new_entry(const log::ParsedEntry& entry, const std::unordered_set<std::string>& saved_keys);

// ---- Another copy ------------------------------------------------------------------

[[nodiscard]] ReadFileResult preview_other_copy(std::string_view folder);

// The saved data holds an automatic, High or Low reading of this serial and time.
bool has_sensor_reading_at(const ReadingsStore& store, std::string_view serial, MinuteStamp time);

// The times of new sensor readings where the saved data holds another
// sensor reading of the same serial.
std::set<MinuteStamp> conflict_times(const ReadingsStore& store, const ReadingSet& new_readings);

}  // namespace tavelin::import

// The food log file data\log.txt: adding one entry at its end, creating an
// empty one, counting entries and noticing the ones added in Notepad, and
// reading it whole for the summaries (asking what the dates cannot settle).
// The user edits this file by hand, so every refusal leaves it untouched.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/log.h"
#include "foundation/question.h"
#include "foundation/timeutil.h"

namespace tavelin::log {

inline constexpr std::string_view utf16_refusal =
    "Your food log is saved in a format (UTF-16) that I cannot safely add to. Nothing was "
    "saved. In Notepad, use Save As and choose UTF-8, then try again.";

// data\log.txt, relative to the working folder.
std::filesystem::path log_path();

// The bytes appended before a new entry so that it follows a blank line;
// none when there was no log or it was empty.
std::string separator_before_entry(std::optional<std::string_view> log_bytes);

// What is appended to add whole entries (each its header line and text
// lines joined by CR LF) to the log: the separator, the entries with a
// blank line between them, and a final line end.
std::string entries_to_append(std::optional<std::string_view> log_bytes,
                              const std::vector<std::string>& entries);

// A report (zero or more lines, each ending in "\n"), or the sentence saying
// why nothing was saved.
struct SaveResult {
    std::optional<std::string> report;
    std::string message;  // set when report is none
};

// Appends one entry dated day, hour (0..23) and minute, with the text as typed.
[[nodiscard]] SaveResult save_entry(int64_t day, int64_t hour, int64_t minute,
                                    std::string_view text);

// Creates an empty data\log.txt when there is none; none, or the sentence.
[[nodiscard]] std::optional<std::string> create_empty_log();

uint64_t count_entries_in(std::string_view bytes);
// None when the file cannot be read for any reason.
std::optional<uint64_t> count_entries();

// Called while the log is still held after the program itself added
// entries. Stores the number of entries now in the log as log_entries_seen
// when the seen count is none or count_before; any other seen count means
// the log was changed outside the program, which the next start reports.
// A refused settings save (another copy kept the file through the whole
// wait, say) is tried once more, the log still held; a count that still
// could not be saved is written to the problem log.
void note_entries_seen(uint64_t count_before);

struct WritingOrder {
    std::optional<bool> day_first;
    std::string message;  // set when day_first is none
};

// The order new dates are written in, from the log's bytes (none when there
// is no log), the settings, or month first; refuses UTF-16 and dates that
// disagree.
[[nodiscard]] WritingOrder date_order_for_writing(std::optional<std::string_view> log_bytes);

struct EntriesAddedOutside {
    std::optional<MinuteStamp> newest;  // when the log could be dated without asking
    std::vector<uint64_t> lines;        // header lines of the new entries, file order
};

// Run once after start-up: the entries added since the program last took
// note of the log, and the seen count brought up to date.
std::optional<EntriesAddedOutside> entries_added_outside();

// The latest time among the dated entries whose header line is in `lines`.
std::optional<MinuteStamp> latest_added_time(const std::vector<FoodLogEntry>& entries,
                                             const std::vector<uint64_t>& lines);

}  // namespace tavelin::log

namespace tavelin::report {

struct ReadFoodLogResult {
    std::optional<log::FoodLog> log;
    std::string message;  // set when log is none
};

// data\log.txt afresh, asking through the callback when the order of day and
// month, or the clock of times without AM or PM, cannot be told.
[[nodiscard]] ReadFoodLogResult read_food_log(QuestionCallback& callback);

inline constexpr uint8_t month_day_answer = 0;
inline constexpr uint8_t day_month_answer = 1;
inline constexpr uint8_t date_order_skipped = 255;

// Asks whether the dates in `what` are month/day or day/month; stores nothing.
uint8_t ask_date_order(QuestionCallback& callback, std::string_view what, uint64_t line,
                       std::string_view example);

}  // namespace tavelin::report

// The food log's format: classifying one line, grouping a text into entries,
// dating the entries, and the keys that tell two entries apart. Pure
// functions: no files and no questions (the callers choose the date order and
// whether times without AM or PM are accepted).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/timeutil.h"

namespace tavelin::log {

enum class AmPm { am = 0, pm = 1, none = 2 };

struct EntryHeader {
    std::string text;  // the trimmed line as written
    uint64_t line = 0;
    int64_t first = 0;   // first date number (month or day; month when year-first)
    int64_t second = 0;  // second date number
    int64_t year = 0;    // after 2000 is added to a two-digit year
    int64_t hour = 0;    // as written: 0..23, or 1..12 with AM or PM
    int64_t minute = 0;
    bool year_first = false;
    AmPm am_pm = AmPm::none;
};

struct HeaderLine {
    enum class Kind { header, invalid, text };
    Kind kind = Kind::text;
    EntryHeader header;   // set for header
    std::string message;  // set for invalid
};

struct ParsedEntry {
    EntryHeader header;
    std::vector<std::string> lines;  // trimmed, blank lines left out, in file order
};

// A line number with a text: a stray line, a problem or an entry left out.
struct NumberedText {
    uint64_t line = 0;
    std::string text;
    friend bool operator==(const NumberedText&, const NumberedText&) = default;
};

struct ParsedFoodLog {
    std::vector<ParsedEntry> entries;       // file order
    std::vector<NumberedText> stray_lines;  // text before the first header
    std::vector<NumberedText> problems;     // one per invalid header line
};

struct FoodLogEntry {
    std::string text;  // the entry's lines joined by one space
    MinuteStamp time = 0;
    uint64_t line = 0;  // the header's line number
    friend bool operator==(const FoodLogEntry&, const FoodLogEntry&) = default;
};

struct DatedEntries {
    std::vector<FoodLogEntry> entries;   // sorted by time, stable
    std::vector<NumberedText> left_out;  // file order: header line and message
};

// The food log as read for the summaries.
struct FoodLog {
    ParsedFoodLog parsed;
    std::vector<FoodLogEntry> entries;
    std::vector<NumberedText> left_out;
};

// "am", "a.m.", "pm", "p.m." in any case; none for any other word.
AmPm parse_am_pm(std::string_view word);

// Is this line an entry header, a header with an impossible value, or text?
[[nodiscard]] HeaderLine parse_entry_header(std::string_view line, uint64_t line_number);

// Never fails: trouble in the text comes back as stray lines and problems.
ParsedFoodLog parse_food_log(std::string_view text);

DatedEntries date_entries(const ParsedFoodLog& parsed, bool day_first, bool accept_no_am_pm);

std::vector<const ParsedEntry*> entries_not_year_first(const std::vector<ParsedEntry>& entries);
std::vector<const ParsedEntry*> entries_without_am_pm(const std::vector<ParsedEntry>& entries);

// Times without AM or PM are ambiguous only when every one of them could be
// either morning or evening; one 0:xx or 13:xx shows a 24-hour log.
bool without_am_pm_is_ambiguous(const std::vector<const ParsedEntry*>& without);

enum class DateOrder { month_day, day_month, conflict, undecided };

// What the dates that are not written year first say about the order of day
// and month.
DateOrder date_order_from_dates(const std::vector<ParsedEntry>& entries);

}  // namespace tavelin::log

namespace tavelin::import {

// The words of the text joined by single spaces.
std::string collapse_spaces(std::string_view text);

// Header and words with white space collapsed, joined by a line feed; two
// entries are the same entry exactly when their keys are equal.
std::string food_entry_key(const log::ParsedEntry& entry);

// The header and each text line joined by CR LF, no line end after the last.
std::string entry_text(const log::ParsedEntry& entry);

}  // namespace tavelin::import

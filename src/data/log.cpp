/*
 * Reads the food log's plain text into entries. Each trimmed, non-blank line is classed as a
 * date-and-time header, a header with an impossible value, or text, and each text line joins the
 * header before it. date_entries then turns each header into a MinuteStamp using the caller's
 * day-or-month order and AM/PM choice. It leaves out entries it cannot date and sorts the rest by
 * time. Helpers that collect headers without AM or PM, or with the year last, let callers settle
 * those choices from the dates themselves. The import helpers build the key that tells two entries
 * apart and the text written back.
 */
#include "data/log.h"

#include <algorithm>

#include "foundation/numbers.h"
#include "foundation/text_format.h"
#include "foundation/unicode.h"
#include "foundation/utf8.h"

namespace tavelin::log {

namespace {

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// "7:30pm" reads as "7:30" and "pm".
std::vector<std::string_view> header_tokens(std::string_view line) {
    std::vector<std::string_view> tokens;
    for (std::string_view word : unicode::split_words(line)) {
        size_t n = word.size();
        if (n > 2) {
            std::string_view ending = word.substr(n - 2);
            if ((unicode::equals_ascii_ignoring_case(ending, "am") ||
                 unicode::equals_ascii_ignoring_case(ending, "pm")) &&
                is_ascii_digit(word[n - 3])) {
                tokens.push_back(word.substr(0, n - 2));
                tokens.push_back(word.substr(n - 2));
                continue;
            }
        }
        tokens.push_back(word);
    }
    return tokens;
}

// Empty groups are kept: "10//2026" gives three groups, one of them empty, and a trailing
// separator gives an empty last group. all_digit_groups then rejects them.
std::vector<std::string_view> split_at(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> groups;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (separators.find(text[i]) != std::string_view::npos) {
            groups.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    groups.push_back(text.substr(start));
    return groups;
}

// Every group must be non-empty and hold only ASCII digits; signs, spaces or any other character
// make the line text.
bool all_digit_groups(const std::vector<std::string_view>& groups) {
    for (std::string_view group : groups) {
        if (group.empty()) return false;
        for (char c : group) {
            if (!is_ascii_digit(c)) return false;
        }
    }
    return true;
}

std::string join_lines(const std::vector<std::string>& lines, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += separator;
        out += lines[i];
    }
    return out;
}

}  // namespace

AmPm parse_am_pm(std::string_view word) {
    std::string lower = unicode::to_lower(word);
    if (lower == "am" || lower == "a.m.") return AmPm::am;
    if (lower == "pm" || lower == "p.m.") return AmPm::pm;
    return AmPm::none;
}

HeaderLine parse_entry_header(std::string_view line, uint64_t line_number) {
    HeaderLine result;
    std::string_view trimmed = unicode::trim(line);
    std::vector<std::string_view> tokens = header_tokens(trimmed);
    // The accepted shapes, with the time known by its colon, are "7:30 10/23/2026", "10/23/2026
    // 7:30", "7:30 pm 10/23/2026" and "10/23/2026 7:30 pm". Any other count of tokens is plain
    // text.
    if (tokens.size() != 2 && tokens.size() != 3) return result;

    const bool time_first = tokens[0].find(':') != std::string_view::npos;
    std::string_view time_token;
    std::string_view date_token;
    std::string_view am_pm_token;
    // With two tokens and no colon in either, the date token is taken as the time and fails its
    // split below, so the line is text.
    if (tokens.size() == 2) {
        time_token = time_first ? tokens[0] : tokens[1];
        date_token = time_first ? tokens[1] : tokens[0];
    } else if (time_first) {
        time_token = tokens[0];
        am_pm_token = tokens[1];
        date_token = tokens[2];
    } else {
        date_token = tokens[0];
        time_token = tokens[1];
        am_pm_token = tokens[2];
    }

    std::vector<std::string_view> time_groups = split_at(time_token, ":");
    std::vector<std::string_view> date_groups = split_at(date_token, "/-.");
    // A third time group (seconds) must pass the digit check but is otherwise not used.
    if (time_groups.size() != 2 && time_groups.size() != 3) return result;
    if (date_groups.size() != 3) return result;
    if (!all_digit_groups(time_groups) || !all_digit_groups(date_groups)) return result;

    AmPm am_pm = AmPm::none;
    if (tokens.size() == 3) {
        am_pm = parse_am_pm(am_pm_token);
        // A three-token line whose AM/PM word does not read as one is text, not an invalid header.
        if (am_pm == AmPm::none) return result;
    }

    std::optional<int64_t> hour = numbers::parse_i64(time_groups[0]);
    std::optional<int64_t> minute = numbers::parse_i64(time_groups[1]);
    if (!hour || !minute) return result;

    // Only a first group of exactly four digits makes the date year first, read as year, month,
    // day. Otherwise the last group is the year, and the first two keep their written order.
    const bool year_first = date_groups[0].size() == 4;
    std::string_view year_group = year_first ? date_groups[0] : date_groups[2];
    std::string_view first_group = year_first ? date_groups[1] : date_groups[0];
    std::string_view second_group = year_first ? date_groups[2] : date_groups[1];
    std::optional<int64_t> year = numbers::parse_i64(year_group);
    std::optional<int64_t> first = numbers::parse_i64(first_group);
    std::optional<int64_t> second = numbers::parse_i64(second_group);
    if (!year || !first || !second) return result;
    // Only a two-digit year written last gets 2000 added: "26" becomes 2026, while "5" stays 5 and
    // is refused by the year check below.
    if (!year_first && year_group.size() == 2) *year += 2000;

    // From here the line is a header with an impossible value. Its kind is invalid, so
    // parse_food_log records a problem and still keeps the line as text.
    if (*year < 1900 || *year > 2200) {
        result.kind = HeaderLine::Kind::invalid;
        result.message = text::format("the year {} does not look right", *year);
        return result;
    }
    // Without AM or PM the hour is read as 24-hour, 0..23; with one, the next check limits it to
    // 1..12. For example, "13:05 pm" is refused there.
    if (*minute > 59 || (am_pm == AmPm::none && *hour > 23)) {
        result.kind = HeaderLine::Kind::invalid;
        result.message = text::format("{}:{:02} is not a real time", *hour, *minute);
        return result;
    }
    if (am_pm != AmPm::none && (*hour < 1 || *hour > 12)) {
        result.kind = HeaderLine::Kind::invalid;
        result.message = text::format("the hour {} does not go with AM or PM", *hour);
        return result;
    }

    result.kind = HeaderLine::Kind::header;
    result.header.text = std::string(trimmed);
    result.header.line = line_number;
    result.header.first = *first;
    result.header.second = *second;
    result.header.year = *year;
    result.header.hour = *hour;
    result.header.minute = *minute;
    result.header.year_first = year_first;
    result.header.am_pm = am_pm;
    return result;
}

ParsedFoodLog parse_food_log(std::string_view text) {
    ParsedFoodLog parsed;
    // Line by line, with no list of lines: a file of blank lines costs nothing.
    utf8::for_each_line(utf8::skip_byte_order_marks(text), [&](const utf8::Line& raw) {
        const uint64_t number = raw.number;
        std::string_view line = unicode::trim(raw.text);
        if (line.empty()) return;
        HeaderLine header = parse_entry_header(line, number);
        if (header.kind == HeaderLine::Kind::header) {
            parsed.entries.push_back(ParsedEntry{std::move(header.header), {}});
            return;
        }
        // An invalid header is reported as a problem and then falls through. It is kept as text of
        // the entry before it, or as a stray line when no entry exists yet.
        if (header.kind == HeaderLine::Kind::invalid) {
            parsed.problems.push_back(NumberedText{number, std::move(header.message)});
        }
        if (parsed.entries.empty()) {
            parsed.stray_lines.push_back(NumberedText{number, std::string(line)});
        } else {
            parsed.entries.back().lines.emplace_back(line);
        }
    });
    return parsed;
}

DatedEntries date_entries(const ParsedFoodLog& parsed, bool day_first, bool accept_no_am_pm) {
    // Ambiguity is judged once over all entries. A single hour of 0 or 13..23 without AM or PM
    // marks the whole log as 24-hour, and then no entry is left out for lacking one.
    const bool ambiguous = without_am_pm_is_ambiguous(entries_without_am_pm(parsed.entries));

    DatedEntries result;
    for (const ParsedEntry& entry : parsed.entries) {
        const EntryHeader& header = entry.header;
        std::string words = join_lines(entry.lines, " ");
        // The entry's words go into the left-out message so the user can find what was dropped.
        std::string suffix = entry.lines.empty() ? std::string() : ". Its words were: " + words;

        if (!accept_no_am_pm && ambiguous && header.am_pm == AmPm::none) {
            result.left_out.push_back(NumberedText{
                header.line,
                text::format("\"{}\" has no AM or PM, so it was left out{}", header.text, suffix)});
            continue;
        }
        // The caller's day-first choice swaps only dates written with the year last; year-first
        // dates are always year, month, day.
        const bool swap = day_first && !header.year_first;
        const int64_t month = swap ? header.second : header.first;
        const int64_t day = swap ? header.first : header.second;
        int64_t hour = header.hour;
        // For example, 12 am becomes 0, 7 pm becomes 19 and 12 pm stays 12. A time without AM or
        // PM keeps its written hour.
        if (header.am_pm == AmPm::am) hour = header.hour % 12;
        if (header.am_pm == AmPm::pm) hour = header.hour % 12 + 12;
        // The header's year, time and minute were checked when it was read,
        // so only the date can be refused here.
        std::optional<MinuteStamp> time =
            timeutil::make_stamp(header.year, month, day, hour, header.minute);
        if (!time) {
            result.left_out.push_back(NumberedText{
                header.line, text::format("\"{}\" does not have a real date, so it was left out{}",
                                          header.text, suffix)});
            continue;
        }
        result.entries.push_back(FoodLogEntry{std::move(words), *time, header.line});
    }
    // stable_sort keeps entries with the same time in file order.
    std::stable_sort(result.entries.begin(), result.entries.end(),
                     [](const FoodLogEntry& a, const FoodLogEntry& b) { return a.time < b.time; });
    return result;
}

std::vector<const ParsedEntry*> entries_not_year_first(const std::vector<ParsedEntry>& entries) {
    std::vector<const ParsedEntry*> found;
    for (const ParsedEntry& entry : entries) {
        if (!entry.header.year_first) found.push_back(&entry);
    }
    return found;
}

std::vector<const ParsedEntry*> entries_without_am_pm(const std::vector<ParsedEntry>& entries) {
    std::vector<const ParsedEntry*> found;
    for (const ParsedEntry& entry : entries) {
        if (entry.header.am_pm == AmPm::none) found.push_back(&entry);
    }
    return found;
}

// An empty list is not ambiguous, since there is nothing to ask about.
bool without_am_pm_is_ambiguous(const std::vector<const ParsedEntry*>& without) {
    return !without.empty() &&
           std::all_of(without.begin(), without.end(), [](const ParsedEntry* e) {
               return e->header.hour >= 1 && e->header.hour <= 12;
           });
}

// A number over 12 can only be a day. For example, "23/10/2026" sets first_over, giving day_month.
// If another date reads "10/23/2026", the result is conflict; with no number over 12, it is
// undecided.
DateOrder date_order_from_dates(const std::vector<ParsedEntry>& entries) {
    bool first_over = false;
    bool second_over = false;
    for (const ParsedEntry* entry : entries_not_year_first(entries)) {
        if (entry->header.first > 12) first_over = true;
        if (entry->header.second > 12) second_over = true;
    }
    if (first_over && second_over) return DateOrder::conflict;
    if (first_over) return DateOrder::day_month;
    if (second_over) return DateOrder::month_day;
    return DateOrder::undecided;
}

}  // namespace tavelin::log

namespace tavelin::import {

std::string collapse_spaces(std::string_view text) {
    std::string out;
    for (std::string_view word : unicode::split_words(text)) {
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

// Runs of white space, and the split of words across lines, do not change the key. For example,
// "10/23/2026  7:30" and "10/23/2026 7:30" give the same key.
std::string food_entry_key(const log::ParsedEntry& entry) {
    return collapse_spaces(entry.header.text) + "\n" +
           collapse_spaces(log::join_lines(entry.lines, " "));
}

// The lines are the trimmed ones parse_food_log kept, so the written indentation and blank lines
// are not restored.
std::string entry_text(const log::ParsedEntry& entry) {
    std::string out = entry.header.text;
    for (const std::string& line : entry.lines) {
        out += "\r\n";
        out += line;
    }
    return out;
}

}  // namespace tavelin::import

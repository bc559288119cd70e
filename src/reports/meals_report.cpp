/*
 * Builds the Meals and responses text and the list of new food-log entries. Both load the food log
 * and then the readings through load_both, and they stop with its failure text if either is
 * missing. matching_entries or entries_on_lines then picks indices into the log's entries, and
 * entry_block writes each chosen entry with the readings meals::glucose_around finds at it and
 * about 1, 2 and 3 hours later. Indices are passed instead of entries so that entry_block can look
 * at neighbouring entries in the full log.
 */
#include "reports/meals_report.h"

#include <algorithm>
#include <optional>

#include "data/log_file.h"
#include "foundation/text_format.h"
#include "foundation/unicode.h"
#include "reports/sensor_kinds.h"
#include "reports/stats.h"

namespace tavelin::report {

namespace {

// The days filter keeps calendar days from first_day to last_day, both included. The since filter
// includes the since minute itself. The final return covers a kind value outside the listed cases.
bool passes(const MealFilter& filter, MinuteStamp time) {
    switch (filter.kind) {
        case MealFilter::Kind::all:
            return true;
        case MealFilter::Kind::days: {
            const int64_t day = timeutil::day_of(time);
            return filter.first_day <= day && day <= filter.last_day;
        }
        case MealFilter::Kind::since:
            return time >= filter.since;
    }
    return false;
}

// True when any slot found a reading. An entry with none gets the no-readings explanation instead.
bool has_readings_near(const meals::GlucoseAround& around) {
    return around.at.found || around.one_hour.found || around.two_hours.found ||
           around.three_hours.found || around.highest.found;
}

std::string near_sentence(uint64_t count) {
    if (count == 0) return "None have sugar readings near them.";
    if (count == 1) return "1 has sugar readings near it.";
    return text::format("{} have sugar readings near them.", count);
}

// Each non-empty text begins with a space, so it can go straight after "your food log" or after
// the searched word.
std::string period_phrase(const MealFilter& filter) {
    switch (filter.kind) {
        case MealFilter::Kind::all:
            return "";
        case MealFilter::Kind::days:
            if (filter.first_day == filter.last_day) {
                return " on " + timeutil::format_date(filter.first_day);
            }
            return text::format(" from {} to {}", timeutil::format_date(filter.first_day),
                                timeutil::format_date(filter.last_day));
        case MealFilter::Kind::since:
            return " since " + timeutil::format_date_time(filter.since);
    }
    return "";
}

// pairs is taken to be in time order, so front and back are the first and last saved readings.
std::string readings_line(std::span<const store::TimeValue> pairs, SensorKind kind) {
    if (pairs.empty()) {
        return text::format(
            "You have no saved readings yet, so no sugar numbers can be shown. Import a {} "
            "first.\n",
            sensor::export_file(kind));
    }
    return text::format("Your saved readings run from {} to {}.\n",
                        timeutil::format_date_time(pairs.front().time),
                        timeutil::format_date_time(pairs.back().time));
}

// The list must not be empty. meals_and_responses calls this only after it has checked that
// entries has items.
std::string log_runs_line(std::span<const log::FoodLogEntry> entries) {
    return text::format("Your food log runs from {} to {}.\n",
                        timeutil::format_date_time(entries.front().time),
                        timeutil::format_date_time(entries.back().time));
}

// Writes three lists, each under its own heading: lines before the first time and date, lines that
// look like a time but could not be read, and entries the log reader left out. An empty list adds
// nothing.
void append_problem_lists(std::string& out, const log::FoodLog& food_log) {
    const auto& stray = food_log.parsed.stray_lines;
    if (!stray.empty()) {
        const bool one = stray.size() == 1;
        out += "\n";
        out += text::format(
            "{} at the top of your food log before the first time and date. {} to no entry, so {} "
            "shown here instead:\n",
            text::count_text(stray.size(), "line is", "lines are"),
            one ? "It belongs" : "They belong", one ? "it is" : "they are");
        for (const auto& item : stray) out += text::format("Line {}: {}\n", item.line, item.text);
    }
    const auto& unreadable = food_log.parsed.problems;
    if (!unreadable.empty()) {
        out += "\n";
        out += text::format(
            "{} like a time and date but could not be read as one. {} kept as words in the entry "
            "above:\n",
            text::count_text(unreadable.size(), "line looks", "lines look"),
            unreadable.size() == 1 ? "It was" : "They were");
        for (const auto& item : unreadable) {
            out += text::format("Line {}: {}.\n", item.line, item.text);
        }
    }
    const auto& left_out = food_log.left_out;
    if (!left_out.empty()) {
        out += "\n";
        out += text::format("{} left out:\n",
                            text::count_text(left_out.size(), "entry was", "entries were"));
        for (const auto& item : left_out) {
            out += text::format("Line {}: {}.\n", item.line, item.text);
        }
    }
}

// Checks the same three lists that append_problem_lists prints. The hint in a narrowed view
// therefore appears exactly when the full view would list something.
bool has_problems(const log::FoodLog& food_log) {
    return !food_log.parsed.stray_lines.empty() || !food_log.parsed.problems.empty() ||
           !food_log.left_out.empty();
}

// The food log and the readings, or the whole text saying why not.
struct Loaded {
    // food_log is set only when both loads succeed, so callers need to test only food_log.
    std::optional<log::FoodLog> food_log;
    std::optional<ReadingsStore> store;
    std::string failure;
};

// The food log is read first, which may put a question through the callback. The readings are
// loaded only after the log has been read, and if either step fails, neither is kept.
Loaded load_both(QuestionCallback& question) {
    Loaded loaded;
    ReadFoodLogResult read = read_food_log(question);
    if (!read.log) {
        loaded.failure = read.message + " Nothing was shown.\n";
        return loaded;
    }
    store::LoadResult readings = store::load();
    if (!readings.store) {
        loaded.failure = readings.message + "\n";
        return loaded;
    }
    loaded.food_log = std::move(read.log);
    loaded.store = std::move(readings.store);
    return loaded;
}

}  // namespace

// An empty word keeps every entry the filter passes. The indices come out in the order of the
// log's entries.
std::vector<size_t> matching_entries(std::span<const log::FoodLogEntry> entries,
                                     const MealFilter& filter, std::string_view word) {
    std::vector<size_t> kept;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!passes(filter, entries[i].time)) continue;
        if (!word.empty() && !meals::find_word(entries[i].text, word)) continue;
        kept.push_back(i);
    }
    return kept;
}

// Sorting a copy of lines lets each entry be checked with a binary search. The kept indices stay
// in entry order, and a line given twice still keeps its entry once. Line numbers that match no
// entry are dropped.
std::vector<size_t> entries_on_lines(std::span<const log::FoodLogEntry> entries,
                                     std::span<const uint64_t> lines) {
    std::vector<uint64_t> sorted(lines.begin(), lines.end());
    std::sort(sorted.begin(), sorted.end());
    std::vector<size_t> kept;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (std::binary_search(sorted.begin(), sorted.end(), entries[i].line)) kept.push_back(i);
    }
    return kept;
}

// The time is written relative to the entry's day, through stats::time_relative_to_day.
std::string reading_at_text(const ReadingsStore& store, const meals::AroundSlot& slot,
                            MinuteStamp reference) {
    if (!slot.found) return "no reading";
    return text::format("{} at {}", store::glucose_text(store, slot.time, slot.glucose),
                        stats::time_relative_to_day(slot.time, timeutil::day_of(reference)));
}

// There are three cases: no saved readings at all, saved readings that end before the entry (back
// is the latest reading), or readings past the entry but none within its 3 hours.
std::string no_readings_after_entry(std::span<const store::TimeValue> pairs, MinuteStamp entry_time,
                                    SensorKind kind) {
    if (pairs.empty()) {
        return text::format(
            "No sugar readings yet: you have no saved readings. Import a {} and they will appear "
            "here.",
            sensor::export_file(kind));
    }
    if (pairs.back().time < entry_time) {
        return text::format(
            "No sugar readings yet: your saved readings end at {}, before this entry. Import a "
            "newer {} and they will appear here.",
            timeutil::format_date_time(pairs.back().time), sensor::export_file(kind));
    }
    return "No sugar readings were found from this entry to 3 hours after.";
}

void entry_block(std::string& out, std::span<const log::FoodLogEntry> entries, size_t index,
                 const ReadingsStore& store, std::span<const store::TimeValue> pairs,
                 std::string_view label, SensorKind kind) {
    const log::FoodLogEntry& entry = entries[index];
    const MinuteStamp t = entry.time;
    out += text::format("{}: {}.\n", label, timeutil::format_date_time(t));
    if (entry.text.empty()) {
        out += "Your words: none were written under this time.\n";
    } else {
        out += text::format("Your words: {}\n", entry.text);
    }

    const meals::GlucoseAround around = meals::glucose_around(pairs, t);
    if (has_readings_near(around)) {
        out += text::format("At the entry: {}.\n", reading_at_text(store, around.at, t));
        out +=
            text::format("About 1 hour later: {}.\n", reading_at_text(store, around.one_hour, t));
        out +=
            text::format("About 2 hours later: {}.\n", reading_at_text(store, around.two_hours, t));
        out += text::format("About 3 hours later: {}.\n",
                            reading_at_text(store, around.three_hours, t));
        // This compares with the previous entry in the whole log, not the previous selected one.
        // When two entries are under 3 hours apart, one peak can be the highest for both. For
        // example, entries at 12:00 and 13:30 with a peak at 14:10 show that peak twice, and the
        // note says so.
        std::string_view overlap;
        if (index > 0 && around.highest.found) {
            const meals::AroundSlot before =
                meals::glucose_around(pairs, entries[index - 1].time).highest;
            if (before.found && before.time == around.highest.time &&
                before.glucose == around.highest.glucose) {
                overlap =
                    " This is the same reading as for the entry before, because their 3 hours "
                    "overlap.";
            }
        }
        out += text::format("Highest in the 3 hours after: {}.{}\n",
                            reading_at_text(store, around.highest, t), overlap);
    } else {
        out += no_readings_after_entry(pairs, t, kind);
        out += "\n";
    }

    // Notes a following entry logged within 180 minutes, the same 3 hours the readings cover. For
    // example, entries at 12:00 and 14:30 are 150 minutes apart and get the note.
    if (index + 1 < entries.size()) {
        // Sorted by time, so the difference is never negative; 128 bits
        // because stamps may lie anywhere in int64.
        const stats::WideSum later = static_cast<stats::WideSum>(entries[index + 1].time) - t;
        if (later <= 180) {
            out += text::format("Note: another entry was logged {} later.\n",
                                timeutil::format_duration(static_cast<int64_t>(later)));
        }
    }
}

std::string meals_and_responses(QuestionCallback& question, const MealFilter& filter,
                                std::string_view word_as_typed, SensorKind kind) {
    // Trimming lets " rice " match "rice". A box holding only spaces counts as no word.
    const std::string_view word = unicode::trim(word_as_typed);
    // A view is narrowed by any days or since filter or by a word. Only the full view lists the
    // problem lines.
    const bool narrowed = filter.kind != MealFilter::Kind::all || !word.empty();

    Loaded loaded = load_both(question);
    // An empty food_log means load_both failed, and failure already holds the whole text.
    if (!loaded.food_log) return loaded.failure;
    const log::FoodLog& food_log = *loaded.food_log;
    const ReadingsStore& store = *loaded.store;
    const std::vector<log::FoodLogEntry>& entries = food_log.entries;

    const std::vector<store::TimeValue> pairs = store::time_value_pairs(store);
    const std::vector<size_t> selected = matching_entries(entries, filter, word);

    // This count is made before the heading because the heading sentence includes it.
    uint64_t near = 0;
    for (size_t index : selected) {
        if (has_readings_near(meals::glucose_around(pairs, entries[index].time))) ++near;
    }
    const std::string near_text = near_sentence(near);
    const std::string period = period_phrase(filter);

    std::string out;
    // The heading covers three cases: a log with no readable entries, a search that matched
    // nothing (then the log's span is shown to help choose other dates), and a search that matched
    // entries.
    if (entries.empty()) {
        out += "No entries in your food log could be read.\n";
    } else if (selected.empty()) {
        if (word.empty()) {
            out += text::format("No entries in your food log{}.\n", period);
        } else {
            out += text::format("No entries contain {}{}.\n", word, period);
        }
        out += log_runs_line(entries);
    } else {
        const uint64_t count = selected.size();
        if (!word.empty()) {
            out += text::format("{} {}{}. {}\n",
                                text::count_text(count, "entry contains", "entries contain"), word,
                                period, near_text);
        } else if (narrowed) {
            out += text::format("Your food log has {}{}. {}\n",
                                text::count_text(count, "entry", "entries"), period, near_text);
        } else {
            out += text::format("Your food log has {}, from {} to {}. {}\n",
                                text::count_text(count, "entry", "entries"),
                                timeutil::format_date_time(entries.front().time),
                                timeutil::format_date_time(entries.back().time), near_text);
        }
        out += readings_line(pairs, kind);
    }

    for (size_t k = 0; k < selected.size(); ++k) {
        out += "\n";
        entry_block(out, entries, selected[k], store, pairs,
                    text::format("Entry {} of {}", k + 1, selected.size()), kind);
    }

    // The full view lists the problem lines. A narrowed view only points to the full view, and
    // only when there is something to see there.
    if (!narrowed) {
        append_problem_lists(out, food_log);
    } else if (has_problems(food_log)) {
        out +=
            "\nSome lines of your food log could not be read. To see which, choose All entries and "
            "leave the words box empty.\n";
    }
    out += "\nEnd of meals and responses. Your food log was only read. Nothing was changed.\n";
    return out;
}

std::string new_food_log_entries(std::span<const uint64_t> lines, QuestionCallback& question,
                                 SensorKind kind) {
    Loaded loaded = load_both(question);
    if (!loaded.food_log) return loaded.failure;
    const std::vector<log::FoodLogEntry>& entries = loaded.food_log->entries;
    const ReadingsStore& store = *loaded.store;

    const std::vector<store::TimeValue> pairs = store::time_value_pairs(store);
    // lines holds the food-log line numbers of the new entries. Each one found becomes an entry
    // block in log order.
    const std::vector<size_t> selected = entries_on_lines(entries, lines);
    const size_t n = selected.size();

    std::string out = text::format("{} in your food log since you last opened the program:\n",
                                   text::count_text(n, "new entry", "new entries"));
    for (size_t k = 0; k < n; ++k) {
        out += "\n";
        entry_block(out, entries, selected[k], store, pairs,
                    text::format("New entry {} of {}", k + 1, n), kind);
    }
    // Fewer kept entries than line numbers means some new lines matched no readable entry. They
    // are counted here, and Meals and responses shows why.
    if (n < lines.size()) {
        out += text::format("\n{} could not be read, so Meals and responses lists why.\n",
                            text::count_text(lines.size() - n, "new entry", "new entries"));
    }
    return out;
}

}  // namespace tavelin::report

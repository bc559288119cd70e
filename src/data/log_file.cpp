/*
 * Adds typed entries to the end of the food log, counts its entries, notices entries added outside
 * the program, and reads the whole log for reports, asking through a callback when the dates or
 * the clock cannot be settled from the text. Every change to the log goes through an AppendHold.
 * save_entry_text reads the bytes under that hold and decides the date order, the backup and the
 * blank line from them. It then appends and calls note_entries_seen before the hold goes out of
 * scope, so the settings' seen count matches the log as this change left it. At start-up,
 * entries_added_outside compares that stored count with the log and dates the new entries through
 * read_food_log. The public functions that read the file turn std::bad_alloc into a refusal or
 * none.
 */
#include "data/log_file.h"

#include <algorithm>
#include <new>

#include "data/backups.h"
#include "foundation/files.h"
#include "foundation/folders.h"
#include "foundation/problem_log.h"
#include "foundation/settings.h"
#include "foundation/text_format.h"
#include "foundation/unicode.h"
#include "foundation/utf8.h"
#include "platform/platform.h"

namespace tavelin::log {

namespace {

// How the messages name the file, whatever the system's separator.
constexpr std::string_view log_path_text = "data\\log.txt";

// Settings saved in passing never fail the operation. The change is made to
// the settings as they stand once held (the last hold taken, so a food-log
// save holding the log cannot wait on it for ever), and a settings file
// that exists but could not be read is not overwritten with defaults.
void save_in_passing(const std::function<void(Settings&)>& change) {
    (void)settings::change_one(change);
}

// Decodes the bytes lossily before parsing, so bytes that are not valid UTF-8 are decoded rather
// than refused; every parse of the log in this file goes through here, so they all see the same
// entries.
ParsedFoodLog parse_bytes(std::string_view bytes) {
    return parse_food_log(utf8::decode_lossy(bytes));
}

}  // namespace

std::filesystem::path log_path() {
    return folders::data_path("log.txt");
}

// Only the original bytes are examined: the first CR LF ends an unfinished last line and the
// second makes the blank line. For "abc" both are added, giving "abc\r\n\r\n"; for "abc\r\n" only
// the second is added; for "abc\r\n\r\n", or a log ending in "\n\n", nothing is added.
std::string separator_before_entry(std::optional<std::string_view> log_bytes) {
    if (!log_bytes || log_bytes->empty()) return std::string();
    std::string_view bytes = *log_bytes;
    std::string separator;
    if (bytes.back() != '\n') separator += "\r\n";
    if (!bytes.ends_with("\n\n") && !bytes.ends_with("\n\r\n")) separator += "\r\n";
    return separator;
}

// An empty entries list still yields the separator and one CR LF. Example: log "x\r\n" with
// entries A and B gives "\r\nA\r\n\r\nB\r\n", so A follows a blank line and another blank line
// comes between A and B.
std::string entries_to_append(std::optional<std::string_view> log_bytes,
                              const std::vector<std::string>& entries) {
    std::string bytes = separator_before_entry(log_bytes);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) bytes += "\r\n\r\n";
        bytes += entries[i];
    }
    bytes += "\r\n";
    return bytes;
}

// The UTF-16 check comes first, so such a log is refused whatever its dates say, and dates found
// in the log always win over the setting.
WritingOrder date_order_for_writing(std::optional<std::string_view> log_bytes) {
    if (log_bytes) {
        if (utf8::starts_with_utf16_bom(*log_bytes)) {
            return WritingOrder{std::nullopt, std::string(utf16_refusal)};
        }
        switch (date_order_from_dates(parse_bytes(*log_bytes).entries)) {
            case DateOrder::conflict:
                return WritingOrder{std::nullopt,
                                    "The dates in your food log do not agree with each other, so I "
                                    "can't tell which way to write the date. Nothing was saved."};
            case DateOrder::month_day:
                return WritingOrder{false, {}};
            case DateOrder::day_month:
                return WritingOrder{true, {}};
            case DateOrder::undecided:
                break;
        }
    }
    // Reached when there is no log or its dates leave the order undecided: only a day_month
    // setting gives day first, so an unset setting and a month_day setting both give month first.
    return WritingOrder{settings::load().settings.log_date_order == LogDateOrder::day_month, {}};
}

namespace {

SaveResult save_entry_text(int64_t day, int64_t hour, int64_t minute, std::string_view text) {
    std::string_view trimmed = unicode::trim(text);
    // Trimming first means text that is only white space counts as empty, and nothing is touched
    // on disk.
    if (trimmed.empty()) {
        return SaveResult{std::nullopt, "Type what you want to write in the entry first."};
    }

    std::vector<std::string_view> lines = utf8::split_lines(trimmed);
    for (size_t i = 0; i < lines.size(); ++i) {
        // Each typed line is parsed as if it were a log line, numbered from 1; any line that is
        // not of text kind is refused, because once appended it would split this entry in two.
        HeaderLine header = parse_entry_header(lines[i], i + 1);
        if (header.kind == HeaderLine::Kind::text) continue;
        return SaveResult{
            std::nullopt,
            text::format("Line {} of your entry, \"{}\", looks like a time and date on its own, so "
                         "your food log would read it as the start of a separate entry. Add a word "
                         "to that line, or remove it. Nothing was saved.",
                         i + 1, unicode::trim(lines[i]))};
    }

    // Everything that depends on the log (the date order, the backup, the
    // blank line, whether it was created, the entries seen) is decided from
    // it as held, so that another copy saving at once waits and then sees
    // this entry.
    constexpr std::string_view not_saved =
        "Your entry could not be saved ({}). Nothing in your food log was changed.";
    const std::filesystem::path path = log_path();
    // The hold's side file goes beside the log, so the folder comes first.
    if (auto error = files::create_folders(path.parent_path())) {
        return SaveResult{std::nullopt, text::format(not_saved, error->text)};
    }
    files::AppendHold hold;
    // The hold is taken before the read, so the bytes, the date order, the separator and the count
    // before all come from one state of the file; a failure here writes nothing.
    if (auto error = hold.take(path)) {
        return SaveResult{std::nullopt,
                          files::sentence_for(*error, path, files::Use::change, not_saved)};
    }
    std::string bytes;
    bool existed = true;
    // A missing log is no error: existed=false then means no separator, no backup, a count before
    // of zero and the Created line in the report. Any other read error refuses, so a log that is
    // there but unreadable is never appended to blind.
    if (auto error = files::read_whole(path, bytes)) {
        if (!error->not_found()) {
            return SaveResult{
                std::nullopt,
                text::format("Your food log could not be opened ({}). Nothing was saved.",
                             error->text)};
        }
        existed = false;
        bytes.clear();
    }
    // log is a view into bytes, so bytes must stay unchanged and in scope for as long as log is
    // used below.
    const std::optional<std::string_view> log =
        existed ? std::optional<std::string_view>(bytes) : std::nullopt;

    WritingOrder order = date_order_for_writing(log);
    // A refusal of the date order stops the save before any setting, backup or byte is written.
    if (!order.day_first) return SaveResult{std::nullopt, order.message};
    const bool day_first = *order.day_first;

    // Loaded once, and used both to decide whether to record the order and whether to back up.
    settings::LoadResult loaded = settings::load();
    if (loaded.settings.log_date_order == LogDateOrder::unset) {
        // Records the order just used, so later saves keep writing the same way while the log's
        // dates still leave it undecided. The lambda tests unset again because it runs on the
        // settings as held, and another copy may have set the order since this load.
        save_in_passing([day_first](Settings& settings) {
            if (settings.log_date_order != LogDateOrder::unset) return;
            settings.log_date_order = day_first ? LogDateOrder::day_month : LogDateOrder::month_day;
        });
    }

    std::string report;
    // The backup comes before the append, and its failure refuses the save, so this save never
    // changes a log without the backup the settings ask for.
    if (existed && loaded.settings.backups) {
        store::BackupOutcome backup =
            store::backup_file(path, "log", "txt", import::backup_stamp());
        if (!backup.result) {
            return SaveResult{
                std::nullopt,
                text::format("{} To keep your food log safe, nothing was saved.", backup.message)};
        }
        report = backups::report_lines(*backup.result, "food log");
    }

    // Lines keep their inner text but lose trailing white space, and are joined after the header
    // with CR LF, the same line end entries_to_append uses.
    std::string entry = timeutil::format_log_header(day, hour, minute, day_first);
    for (std::string_view line : lines) {
        entry += "\r\n";
        entry += unicode::trim_end(line);
    }
    // entries_to_append sees the log as it was read under the hold, so the blank line before the
    // entry fits the file as it stands now.
    if (auto error = hold.append(entries_to_append(log, {entry}))) {
        return SaveResult{std::nullopt,
                          files::sentence_for(*error, path, files::Use::change, not_saved)};
    }

    // The count before comes from the bytes read under the hold, or is zero when there was no
    // file; note_entries_seen counts again while the hold is still in scope and stores the new
    // total.
    note_entries_seen(existed ? count_entries_in(bytes) : 0);

    if (!existed) {
        // report holds no backup lines here, because no backup is made when there was no log.
        report = "Created your food log, log.txt, in this program's data folder.\n" + report;
    }
    return SaveResult{std::move(report), {}};
}

}  // namespace

// Memory running out anywhere in the save becomes a refusal in the same words as a failed open.
SaveResult save_entry(int64_t day, int64_t hour, int64_t minute, std::string_view text) {
    try {
        return save_entry_text(day, hour, minute, text);
    } catch (const std::bad_alloc&) {
        return SaveResult{std::nullopt,
                          text::format("Your food log could not be opened ({}). Nothing was saved.",
                                       files::out_of_memory().text)};
    }
}

std::optional<std::string> create_empty_log() {
    const std::filesystem::path path = log_path();
    // Any kind of entry already at the path returns none, the same as success; only a missing path
    // is created.
    if (platform::entry_kind(path) != platform::EntryKind::missing) return std::nullopt;
    if (auto error = files::create_new(path, "")) {
        return text::format("Your food log could not be created ({}).", error->text);
    }
    return std::nullopt;
}

uint64_t count_entries_in(std::string_view bytes) {
    return parse_bytes(bytes).entries.size();
}

std::optional<uint64_t> count_entries() {
    try {
        std::string bytes;
        if (files::read_data_file(log_path(), bytes)) return std::nullopt;
        return count_entries_in(bytes);
    } catch (const std::bad_alloc&) {
        return std::nullopt;  // too large for memory: cannot be read
    }
}

void note_entries_seen(uint64_t count_before) {
    // Counted while the caller still holds the log, so the count is the log
    // as this copy's change left it: no other copy can add an entry between
    // the change and the count and have it taken as seen.
    std::optional<uint64_t> now = count_entries();
    // With no count now, nothing is stored and the old seen count stays.
    if (!now) return;
    // Runs on the settings as they stand once held, so a seen count another copy stored since is
    // the one tested. Example: count_before 5, seen 5 and now 6 store 6; seen 4 is left as 4, and
    // the next start reports every entry after the fourth.
    const auto keep_in_step = [count_before, now](Settings& settings) {
        std::optional<uint64_t>& seen = settings.log_entries_seen;
        // Any other seen count means the log was changed outside the program
        // since it last took note; the next start reports what was added.
        if (seen && *seen != count_before) return;
        seen = *now;
    };
    // Tried again before the log is let go: after, another copy could add an
    // entry and note it against the old count, which refuses it, and this
    // count stored late would then make that entry new at the next start.
    settings::SaveOutcome saved = settings::change_one_outcome(keep_in_step);
    if (!saved.written) saved = settings::change_one_outcome(keep_in_step);
    if (!saved.written) {
        // Only logged: the entries are already in the file, so a count that could not be stored
        // does not turn the save into a failure.
        problem_log::error(text::format(
            "The number of food log entries seen could not be saved, so the next start may "
            "offer the entries just added as new. {}",
            saved.message.value_or("")));
    }
}

std::optional<MinuteStamp> latest_added_time(const std::vector<FoodLogEntry>& entries,
                                             const std::vector<uint64_t>& lines) {
    // Each entry's header line is looked up in lines by a linear search; entries not listed are
    // skipped, and none is returned when no entry matches.
    std::optional<MinuteStamp> latest;
    for (const FoodLogEntry& entry : entries) {
        if (std::find(lines.begin(), lines.end(), entry.line) == lines.end()) continue;
        if (!latest || entry.time > *latest) latest = entry.time;
    }
    return latest;
}

namespace {

std::optional<EntriesAddedOutside> find_entries_added_outside() {
    std::string bytes;
    if (files::read_data_file(log_path(), bytes)) return std::nullopt;
    ParsedFoodLog parsed = parse_bytes(bytes);
    const uint64_t count = parsed.entries.size();

    const std::optional<uint64_t> seen = settings::load().settings.log_entries_seen;
    // Any difference, including a seen count of none, is stored at once, so the entries reported
    // now are not reported again at the next start; on the first run the count is only recorded.
    if (seen != count) {
        save_in_passing([count](Settings& settings) { settings.log_entries_seen = count; });
    }
    // seen >= count covers entries removed by hand: nothing is reported and the lower count has
    // been stored above. Example: seen 3 and count 5 report the last two entries.
    if (!seen || *seen >= count) return std::nullopt;

    EntriesAddedOutside added;
    // Only position counts: the entries from index seen onward are taken as new, whatever their
    // dates or wherever a hand edit put them.
    for (size_t i = static_cast<size_t>(*seen); i < parsed.entries.size(); ++i) {
        added.lines.push_back(parsed.entries[i].header.line);
    }
    DeclineAtOnce no_questions;
    // The log is read again and dated on its own, since dating needs the date order and clock that
    // read_food_log settles; entries are matched to the new ones by header line, and newest stays
    // none when that read gives no log.
    report::ReadFoodLogResult read = report::read_food_log(no_questions);
    if (read.log) added.newest = latest_added_time(read.log->entries, added.lines);
    return added;
}

}  // namespace

std::optional<EntriesAddedOutside> entries_added_outside() {
    try {
        return find_entries_added_outside();
    } catch (const std::bad_alloc&) {
        return std::nullopt;  // too large for memory: cannot be read
    }
}

}  // namespace tavelin::log

namespace tavelin::report {

namespace {

// Lists at most the first ten entries and counts the rest: 13 entries give ten Line rows and "And
// 3 more.". The closing example reads entries[0], so the list must not be empty.
std::string twenty_four_hour_question(const std::vector<const log::ParsedEntry*>& entries) {
    const size_t count = entries.size();
    std::string question = text::format(
        "{} no AM or PM, and I cannot tell whether your food log uses the 24-hour clock:\n",
        text::count_text(count, "entry has", "entries have"));
    for (size_t i = 0; i < count && i < 10; ++i) {
        question += text::format("Line {}: {}\n", entries[i]->header.line, entries[i]->header.text);
    }
    if (count > 10) question += text::format("And {} more.\n", count - 10);
    question += text::format("Do these use the 24-hour clock, so {}:{:02} means morning?",
                             entries[0]->header.hour, entries[0]->header.minute);
    return question;
}

}  // namespace

// ask_checked gives the index of the chosen option; 0 and 1 map to the two answers, and anything
// else, whether skip or no answer, gives date_order_skipped.
uint8_t ask_date_order(QuestionCallback& callback, std::string_view what, uint64_t line,
                       std::string_view example) {
    std::optional<size_t> answer = question::ask_checked(
        callback,
        text::format("I cannot tell whether the dates in {} are written month/day or day/month, "
                     "because no date has a number over 12. For example, line {} says {}.",
                     what, line, example),
        {"month/day", "day/month"}, "skip");
    if (answer == 0u) return month_day_answer;
    if (answer == 1u) return day_month_answer;
    return date_order_skipped;
}

namespace {

ReadFoodLogResult read_food_log_text(QuestionCallback& callback) {
    std::string bytes;
    // A missing file gets a sentence telling the user how to add a log; every other read error
    // gets the file error's own sentence.
    if (auto error = files::read_data_file(log::log_path(), bytes)) {
        if (error->not_found()) {
            return ReadFoodLogResult{
                std::nullopt,
                text::format("There is no food log file named {} in this program's folder yet. To "
                             "add one, use Import data and choose My food log.",
                             log::log_path_text)};
        }
        return ReadFoodLogResult{
            std::nullopt, files::sentence_for(*error, log::log_path(), files::Use::read,
                                              "Your food log file could not be opened ({}).")};
    }

    log::FoodLog food_log;
    food_log.parsed = log::parse_bytes(bytes);
    const std::vector<log::ParsedEntry>& entries = food_log.parsed.entries;
    // A log with no entries is refused here, so everything below works on at least one entry.
    if (entries.empty()) {
        return ReadFoodLogResult{
            std::nullopt,
            text::format("No entries were found in {}. Each entry should start with a line holding "
                         "just a time and date, such as 9:36 AM 10/23/2026.",
                         log::log_path_text)};
    }

    bool day_first = false;
    switch (log::date_order_from_dates(entries)) {
        case log::DateOrder::conflict:
            return ReadFoodLogResult{
                std::nullopt,
                "The dates in your food log do not agree with each other. Some have a first number "
                "over 12 and some have a second number over 12, so I cannot tell which is the "
                "month."};
        case log::DateOrder::month_day:
            break;
        case log::DateOrder::day_month:
            day_first = true;
            break;
        // A stored setting wins and nothing is asked. The question is asked only when the setting
        // is unset and some date is not year first; when every date is year first, nothing is
        // asked and day_first stays false.
        case log::DateOrder::undecided: {
            const LogDateOrder setting = settings::load().settings.log_date_order;
            std::vector<const log::ParsedEntry*> not_year_first =
                log::entries_not_year_first(entries);
            if (setting != LogDateOrder::unset) {
                day_first = setting == LogDateOrder::day_month;
            } else if (!not_year_first.empty()) {
                const log::EntryHeader& example = not_year_first.front()->header;
                uint8_t answer =
                    ask_date_order(callback, "your food log", example.line, example.text);
                // Skipping refuses the whole read; nothing here stores the answer, so the next
                // read asks again while the setting stays unset.
                if (answer == date_order_skipped) {
                    return ReadFoodLogResult{
                        std::nullopt,
                        "The food log was not read, because its date order was not chosen."};
                }
                day_first = answer == day_month_answer;
            }
            break;
        }
    }

    std::vector<const log::ParsedEntry*> without = log::entries_without_am_pm(entries);
    bool accept_no_am_pm = true;
    // The question is asked only for an ambiguous set; any answer other than the yes option,
    // including none, leaves those entries out of the dating.
    if (log::without_am_pm_is_ambiguous(without)) {
        std::optional<size_t> answer =
            question::ask_checked(callback, twenty_four_hour_question(without),
                                  {"yes, they use the 24-hour clock"}, "leave these entries out");
        accept_no_am_pm = answer == 0u;
    }

    // Entries that date_entries does not date are returned in left_out, beside the parsed text
    // kept in food_log.parsed.
    log::DatedEntries dated = log::date_entries(food_log.parsed, day_first, accept_no_am_pm);
    food_log.entries = std::move(dated.entries);
    food_log.left_out = std::move(dated.left_out);
    return ReadFoodLogResult{std::move(food_log), {}};
}

}  // namespace

ReadFoodLogResult read_food_log(QuestionCallback& callback) {
    try {
        return read_food_log_text(callback);
    } catch (const std::bad_alloc&) {
        return ReadFoodLogResult{std::nullopt,
                                 text::format("Your food log file could not be opened ({}).",
                                              files::out_of_memory().text)};
    }
}

}  // namespace tavelin::report

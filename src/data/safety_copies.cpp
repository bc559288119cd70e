/*
 * Keeps per-computer safety copies of the food log and the readings in the Safety copies folder,
 * each named by a computer label and a 19-character stamp. It uses the newest of this computer's
 * sets to find and put back entries and readings that the live files have lost. make_safety_copies
 * writes a new set and deletes older sets, but keeps each other computer's newest set and, for a
 * file every reader refuses whole, this computer's newest older copy that is not refused.
 * find_missing compares the newest set with the live files, and put_back_missing appends what is
 * still missing under the files' holds, backing up first when backups are on.
 * keep_as_not_put_back, or a put-back that did not complete, renames the set with the not_put_back
 * prefix and prunes these kept sets to kept_sets.
 */
#include "data/safety_copies.h"

#include <algorithm>
#include <map>
#include <new>
#include <set>

#include "data/backups.h"
#include "data/log.h"
#include "data/log_file.h"
#include "foundation/settings.h"
#include "foundation/text_format.h"
#include "foundation/timeutil.h"
#include "foundation/unicode.h"
#include "foundation/utf8.h"
#include "platform/platform.h"

namespace tavelin::safety_copies {

namespace {

// Used in messages about the folder, written with a backslash whatever the system's separator.
constexpr std::string_view folder_text = "data\\Backups\\Safety copies";
// The label used when COMPUTERNAME is absent, is not valid UTF-8 or keeps no characters; its space
// is allowed, because split_name takes everything before the stamp's space as the computer.
constexpr std::string_view unnamed_computer = "This computer";
// Stamps are matched by length only: split_name takes any 19 characters before the file name as
// the stamp and checks no format.
constexpr size_t stamp_size = 19;

struct NameParts {
    std::string computer;
    std::string stamp;
};

// "{computer} {stamp} log.txt" or "... readings.csv": the computer is all
// before the space that precedes the 19-character stamp.
std::optional<NameParts> split_name(std::string_view name) {
    // Example: with a 19-character stamp S, "Desk-1 " + S + " " + log_name splits into computer
    // "Desk-1" and stamp S. A name with fewer than 20 characters before the file ending, or no
    // space before the stamp, matches neither file; exactly 20 characters give an empty computer.
    for (std::string_view file : {log_name, readings_name}) {
        const std::string ending = text::format(" {}", file);
        if (!name.ends_with(ending)) continue;
        std::string_view rest = name.substr(0, name.size() - ending.size());
        if (rest.size() < stamp_size + 1 || rest[rest.size() - stamp_size - 1] != ' ') continue;
        return NameParts{std::string(rest.substr(0, rest.size() - stamp_size - 1)),
                         std::string(rest.substr(rest.size() - stamp_size))};
    }
    return std::nullopt;
}

bool is_copy_name(std::string_view name) {
    return split_name(name).has_value();
}

std::string kept_prefix() {
    return text::format("{} ", not_put_back);
}

// A folder that cannot be listed gives no copies, the same as an empty one; entries whose names
// are not valid or do not split are skipped.
std::vector<SafetyCopy> list_copies() {
    std::vector<SafetyCopy> copies;
    std::vector<files::FolderEntry> entries;
    if (files::list_folder(folder(), entries)) return copies;
    for (const auto& entry : entries) {
        if (auto copy = parse_copy_name(entry)) copies.push_back(std::move(*copy));
    }
    return copies;
}

// Any metadata error, not only a missing file, counts as absent, so a file whose details cannot be
// read is neither copied nor compared.
bool file_exists(const std::filesystem::path& path) {
    return !files::metadata_error(path);
}

// A parsed entry always yields a key, so entries of this kind never take the no-key branch in
// missing_from_log.
std::optional<std::string> key_of(const log::ParsedEntry& entry) {
    return import::food_entry_key(entry);
}

// None for a text (as import::entry_text gives) that holds no entry.
std::optional<std::string> key_of(const std::string& entry_text) {
    const auto parsed = log::parse_food_log(entry_text).entries;
    if (parsed.empty()) return std::nullopt;
    return import::food_entry_key(parsed.front());
}

// The entries a food log's bytes lack, in order: one is missing when the
// log has no entry with its key and no entry before it took that key. An
// entry without a key is always missing.
template <typename Entry>
std::vector<const Entry*> missing_from_log(const std::vector<Entry>& entries,
                                           std::string_view log_bytes) {
    // The keys in the current log, decoded lossily like every other read of the log.
    std::set<std::string> in_log;
    for (const auto& entry : log::parse_food_log(utf8::decode_lossy(log_bytes)).entries) {
        in_log.insert(import::food_entry_key(entry));
    }
    std::set<std::string> taken;
    std::vector<const Entry*> missing;
    for (const Entry& entry : entries) {
        const std::optional<std::string> key = key_of(entry);
        // taken.insert(...).second is true only for the first entry with a key, so duplicates in
        // the copy are put back once. Example: a copy holding A, A, B checked against a log
        // holding B gives only the first A.
        if (!key || (in_log.count(*key) == 0 && taken.insert(*key).second)) {
            missing.push_back(&entry);
        }
    }
    return missing;
}

// Keeps only the newest five kept sets, oldest deleted first. The set just
// renamed is never the one deleted: with the clock set back it could carry
// the oldest stamp, and it holds what the user has only just set aside.
void prune_kept_sets(const std::pair<std::string, std::string>& just_kept) {
    std::vector<files::FolderEntry> entries;
    if (files::list_folder(folder(), entries)) return;
    std::vector<std::string> names;
    for (const auto& entry : entries) {
        if (auto name = entry_file_name(entry)) names.push_back(std::move(*name));
    }
    auto sets = parse_not_put_back_names(names);
    // Pairs are (stamp, computer), so sorting orders sets by stamp text first; unique then merges
    // the log file and the readings file of one set into one pair.
    std::sort(sets.begin(), sets.end());
    sets.erase(std::unique(sets.begin(), sets.end()), sets.end());
    if (sets.size() <= kept_sets) return;
    size_t excess = sets.size() - kept_sets;
    for (const auto& [stamp, computer] : sets) {
        if (excess == 0) break;
        // Skipping the just-kept set moves the deletion on to the next set in order, so the number
        // of sets still comes down to kept_sets. Example: with two sets too many and just_kept the
        // lowest, the second and third are deleted.
        if (stamp == just_kept.first && computer == just_kept.second) continue;
        --excess;
        // The trailing space stops a prefix from matching a longer computer or stamp that starts
        // the same way; a failed remove is ignored, and that file stays for a later prune.
        const std::string prefix = text::format("{} {} {} ", not_put_back, computer, stamp);
        for (const auto& name : names) {
            if (name.starts_with(prefix)) {
                (void)platform::remove_file(folder() / platform::path_from_utf8(name));
            }
        }
    }
}

// Renames this computer's set with the stamp to kept-set names; the number
// of files renamed.
size_t keep_set(const std::string& stamp) {
    // Only this computer's files are renamed, using the label as it is now.
    const std::string label = computer_label();
    size_t renamed = 0;
    for (std::string_view file : {log_name, readings_name}) {
        const auto from = copy_path(stamp, file);
        if (!file_exists(from)) continue;
        const auto to = folder() / platform::path_from_utf8(text::format(
                                       "{} {} {} {}", not_put_back, label, stamp, file));
        // A rename is counted only when rename_path returns no error.
        if (!platform::rename_path(from, to)) ++renamed;
    }
    // Pruning runs even when nothing was renamed, so older kept sets are trimmed on every call.
    prune_kept_sets({stamp, label});
    return renamed;
}

std::string where_kept_text() {
    return text::format(
        "the food log and readings as they were then are kept in the {} folder, in files whose "
        "names start with \"{}\". Only the last {} of these are kept.",
        folder_text, not_put_back, kept_sets);
}

}  // namespace

std::filesystem::path folder() {
    return backups::folder() / "Safety copies";
}

// Letters, decimal digits, hyphen and underscore are kept; spaces and all other characters are
// dropped from the label.
bool label_chars(char32_t c) {
    // Decimal digits only: a name with "½" or "²" keeps its letters and digits.
    return unicode::is_alphabetic(c) || unicode::is_decimal_digit(c) || c == U'-' || c == U'_';
}

// Example: a COMPUTERNAME of "Study PC-2!" gives "StudyPC-2". An invalid name is replaced before
// the loop, because decode_next walks it one character at a time.
std::string computer_label() {
    std::optional<std::string> name = platform::environment_variable("COMPUTERNAME");
    if (!name || !utf8::is_valid(*name)) return std::string(unnamed_computer);
    std::string label;
    for (size_t pos = 0; pos < name->size();) {
        const size_t start = pos;
        // decode_next moves pos past one character, so the bytes from start to pos are that
        // character and a kept character is copied byte for byte.
        if (label_chars(utf8::decode_next(*name, pos))) label.append(*name, start, pos - start);
    }
    if (label.empty()) return std::string(unnamed_computer);
    return label;
}

// The name "{label} {stamp} {file}" is the form that split_name reads back.
std::filesystem::path copy_path(std::string_view stamp, std::string_view file_name) {
    return folder() /
           platform::path_from_utf8(text::format("{} {} {}", computer_label(), stamp, file_name));
}

std::optional<std::string> read_text_lossy(const std::filesystem::path& path) {
    std::string bytes;
    if (files::read_whole(path, bytes)) return std::nullopt;
    return utf8::decode_lossy(bytes);
}

std::optional<std::string> entry_file_name(const files::FolderEntry& entry) {
    if (!entry.name_is_valid) return std::nullopt;
    return entry.name;
}

std::optional<SafetyCopy> parse_copy_name(const files::FolderEntry& entry) {
    std::optional<std::string> name = entry_file_name(entry);
    if (!name) return std::nullopt;
    // Kept sets, and anything else named "Not ...", are never safety copies.
    if (std::string_view(*name).substr(0, name->find(' ')) == "Not") return std::nullopt;
    std::optional<NameParts> parts = split_name(*name);
    if (!parts) return std::nullopt;
    return SafetyCopy{std::move(parts->computer), std::move(parts->stamp), entry.path};
}

std::vector<std::pair<std::string, std::string>> parse_not_put_back_names(
    const std::vector<std::string>& names) {
    std::vector<std::pair<std::string, std::string>> sets;
    const std::string prefix = kept_prefix();
    for (const std::string& name : names) {
        if (!name.starts_with(prefix)) continue;
        // The rest after the prefix is split like a copy name, so a kept file is "{not_put_back}
        // {computer} {stamp} {file}", the name keep_set gives it.
        if (auto parts = split_name(std::string_view(name).substr(prefix.size()))) {
            sets.emplace_back(std::move(parts->stamp), std::move(parts->computer));
        }
    }
    return sets;
}

// Stamps are compared as text; the greatest wins, and none comes back when there are no copies.
std::optional<std::string> newest_stamp(const std::vector<SafetyCopy>& copies) {
    std::optional<std::string> newest;
    for (const SafetyCopy& copy : copies) {
        if (!newest || copy.stamp > *newest) newest = copy.stamp;
    }
    return newest;
}

std::vector<SafetyCopy> this_computer_copies(const std::vector<SafetyCopy>& copies) {
    const std::string label = computer_label();
    std::vector<SafetyCopy> mine;
    for (const SafetyCopy& copy : copies) {
        if (copy.computer == label) mine.push_back(copy);
    }
    return mine;
}

std::vector<std::filesystem::path> old_set_files(const std::vector<SafetyCopy>& copies,
                                                 std::string_view keep_stamp) {
    const std::string label = computer_label();
    // newest[computer] starts as an empty string, which any stamp exceeds, so each computer's
    // greatest stamp ends up here.
    std::map<std::string, std::string> newest;
    for (const SafetyCopy& copy : copies) {
        std::string& stamp = newest[copy.computer];
        if (copy.stamp > stamp) stamp = copy.stamp;
    }
    std::vector<std::filesystem::path> old;
    for (const SafetyCopy& copy : copies) {
        // This computer keeps keep_stamp rather than its greatest stamp, so the set just written
        // survives even if a clock set back gave it a lower stamp; every other computer keeps its
        // newest set. Both files of a set share its stamp, so they are kept or returned together.
        const std::string_view kept = copy.computer == label ? keep_stamp : newest[copy.computer];
        if (copy.stamp != kept) old.push_back(copy.path);
    }
    return old;
}

namespace {

// A data file that every reader refuses as a whole: a readings file that is
// not UTF-8, or a food log saved as UTF-16. Its older safety copies may hold
// the only readable form of what it had.
bool refused_whole(std::string_view bytes, std::string_view file) {
    if (file == readings_name) return !utf8::is_valid(bytes);
    return utf8::starts_with_utf16_bom(bytes);
}

// This computer's newest copy of the file, other than the one of `stamp`,
// that readers do not refuse whole. A copy that cannot be read now is taken
// as well: it may be the good one, so it is never the reason to delete it.
std::optional<std::filesystem::path> newest_good_copy(const std::vector<SafetyCopy>& copies,
                                                      std::string_view stamp,
                                                      std::string_view file) {
    const std::string ending = text::format(" {}", file);
    std::vector<SafetyCopy> older;
    for (SafetyCopy& copy : this_computer_copies(copies)) {
        if (copy.stamp != stamp && files::file_name_text(copy.path).ends_with(ending)) {
            older.push_back(std::move(copy));
        }
    }
    // Sorted by stamp text, newest first, so the first copy that passes is the newest one.
    std::sort(older.begin(), older.end(),
              [](const SafetyCopy& a, const SafetyCopy& b) { return a.stamp > b.stamp; });
    for (const SafetyCopy& copy : older) {
        std::string bytes;
        // none comes back only when every older copy was read and refused whole.
        if (files::read_data_file(copy.path, bytes) || !refused_whole(bytes, file)) {
            return copy.path;
        }
    }
    return std::nullopt;
}

// The new copies are written before old sets are listed and deleted, so a failed copy returns
// before anything is deleted, while a log copy already written stays.
std::optional<std::string> copy_data_files(const std::string& stamp) {
    if (auto error = files::create_folders(folder())) {
        return text::format("The safety copy folder could not be created ({}).", error->text);
    }
    const std::pair<std::filesystem::path, std::string_view> data_files[] = {
        {log::log_path(), log_name}, {store::readings_path(), readings_name}};
    std::vector<std::string_view> damaged;
    for (const auto& [path, file] : data_files) {
        if (!file_exists(path)) continue;
        std::string bytes;
        auto error = files::read_data_file(path, bytes);
        if (!error) {
            // The bytes are copied as read, even when refused_whole, so a damaged file is still
            // copied as it is.
            error = files::replace_via_new(copy_path(stamp, file), bytes,
                                           files::own_folder_leftovers(is_copy_name));
        }
        if (error) {
            // The sentence names the data file whether the read or the writing of the copy failed.
            return files::sentence_for(*error, path, files::Use::read,
                                       "A safety copy could not be made ({}).");
        }
        if (refused_whole(bytes, file)) damaged.push_back(file);
    }
    // Listed after the writing, so the new set is among the copies and is kept through keep_stamp.
    const std::vector<SafetyCopy> copies = list_copies();
    std::vector<std::filesystem::path> keep;
    for (std::string_view file : damaged) {
        if (auto good = newest_good_copy(copies, stamp, file)) keep.push_back(std::move(*good));
    }
    // A good older copy of a damaged file is spared, but the other file of its set is not unless
    // it is spared for another reason.
    for (const auto& old : old_set_files(copies, stamp)) {
        if (std::find(keep.begin(), keep.end(), old) == keep.end()) {
            (void)platform::remove_file(old);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> make_safety_copies() {
    try {
        return copy_data_files(import::backup_stamp());
    } catch (const std::bad_alloc&) {
        return text::format("A safety copy could not be made ({}).", files::out_of_memory().text);
    }
}

namespace {

std::optional<MissingSinceLastUse> compare_with_newest_copy() {
    // Only this computer's newest set is compared; other computers' sets are never read here.
    const std::vector<SafetyCopy> mine = this_computer_copies(list_copies());
    std::optional<std::string> newest = newest_stamp(mine);
    if (!newest) return std::nullopt;
    MissingSinceLastUse missing;
    missing.stamp = *newest;

    // Without a readable log copy the entries are not compared, but the readings still are.
    if (std::optional<std::string> copy_text =
            read_text_lossy(copy_path(missing.stamp, log_name))) {
        std::string current_bytes;
        (void)files::read_data_file(log::log_path(), current_bytes);  // unreadable counts as empty
        const std::vector<log::ParsedEntry> copy_entries = log::parse_food_log(*copy_text).entries;
        // Entries keep the copy's order and are held as import::entry_text, the text that is later
        // put back.
        for (const log::ParsedEntry* entry : missing_from_log(copy_entries, current_bytes)) {
            missing.entries.push_back(import::entry_text(*entry));
        }
    }

    const auto readings_copy = copy_path(missing.stamp, readings_name);
    if (file_exists(readings_copy)) {
        store::LoadResult current = store::load_readings(store::readings_path());
        // Readings are compared only when both the current file and the copy load; if either
        // fails, no readings are reported missing rather than all of them.
        if (current.store) {
            store::LoadResult copy = store::load_readings(readings_copy);
            if (copy.store) {
                // A reading is missing only when the current store has none with the same serial,
                // time, glucose and kind.
                for (const ReadingRef reading : *copy.store) {
                    if (!current.store->contains(reading.serial, reading.time, reading.glucose,
                                                 reading.kind)) {
                        missing.readings.insert(reading.to_reading());
                    }
                }
            }
        }
    }

    // None when nothing is missing, so there is nothing to ask about.
    if (missing.entries.empty() && missing.readings.empty()) return std::nullopt;
    return missing;
}

}  // namespace

std::optional<MissingSinceLastUse> find_missing() {
    try {
        return compare_with_newest_copy();
    } catch (const std::bad_alloc&) {
        return std::nullopt;  // a file too large for memory cannot be compared
    }
}

std::string put_back_question(const MissingSinceLastUse& missing) {
    std::string when;
    // The minute is built from the stamp's first 13 characters, a colon and the two characters
    // from position 14; a shorter stamp, or one parse_stamp rejects, leaves when empty and the
    // question carries no date.
    if (missing.stamp.size() >= 16) {
        const std::string minute =
            text::format("{}:{}", missing.stamp.substr(0, 13), missing.stamp.substr(14, 2));
        if (auto stamp = timeutil::parse_stamp(minute)) {
            when = text::format(", on {}", timeutil::format_date_time(*stamp));
        }
    }
    std::vector<std::string> parts;
    if (!missing.entries.empty()) {
        const size_t count = missing.entries.size();
        parts.push_back(text::format("your food log had {} that {} in it now",
                                     text::count_text(count, "entry", "entries"),
                                     count == 1 ? "isn't" : "aren't"));
    }
    if (!missing.readings.empty()) {
        const size_t count = missing.readings.size();
        parts.push_back(text::format("your saved readings had {} that {} in them now",
                                     text::count_text(count, "reading", "readings"),
                                     count == 1 ? "isn't" : "aren't"));
    }
    std::string what;
    for (const std::string& part : parts) {
        if (!what.empty()) what += ", and ";
        what += part;
    }
    // it or them follows the total of entries and readings, so one entry plus one reading give
    // them.
    const std::string_view them =
        missing.entries.size() + missing.readings.size() == 1 ? "it" : "them";
    return text::format(
        "When you last used the program on this computer{}, {}. This can happen when another "
        "copy of the program's folder, such as one from a laptop, is copied over this one.\n\n"
        "Would you like to put {} back? Yes adds {} back, without removing or changing anything "
        "that is there now. If you removed or changed {} yourself on purpose, choose No.",
        when, what, them, them, them);
}

std::optional<std::string> backup_before_put_back(std::string& report,
                                                  const std::filesystem::path& data_file,
                                                  std::string_view stem, std::string_view extension,
                                                  std::string_view noun) {
    // With backups off, nothing is backed up and nothing is refused.
    if (!settings::load().settings.backups) return std::nullopt;
    // A missing data file is no failure: there is nothing to back up.
    store::BackupOutcome backup =
        store::backup_file(data_file, stem, extension, import::backup_stamp());
    if (!backup.result) {
        return text::format("{} To keep your {} safe, nothing was put back.", backup.message, noun);
    }
    // Backup lines gather in report, which put_back_missing keeps apart and adds after its
    // summary.
    report += backups::report_lines(*backup.result, noun, " first");
    return std::nullopt;
}

namespace {

// The entries (each as import::entry_text) that a food log's bytes lack, by
// key, each key once.
std::vector<std::string> entries_not_in(const std::vector<std::string>& entries,
                                        std::string_view log_bytes) {
    std::vector<std::string> missing;
    for (const std::string* entry : missing_from_log(entries, log_bytes)) {
        missing.push_back(*entry);
    }
    return missing;
}

// Held from the read through the count of entries seen, so that what is
// still missing, the blank line and the count follow what another copy put
// back or saved just before. `put` is the number of entries put back.
std::optional<std::string> put_back_entries(const std::vector<std::string>& entries,
                                            std::string& backup_lines, size_t& put) {
    const auto path = log::log_path();
    const std::string_view unreadable =
        "Your food log could not be read ({}), so its entries were not put back.";
    files::AppendHold hold;
    // The hold is taken before the read and stays in scope to the end of the function, past
    // note_entries_seen.
    if (auto error = hold.take(path)) {
        return files::sentence_for(*error, path, files::Use::change, unreadable);
    }
    std::string bytes;
    std::optional<std::string_view> log_bytes;
    if (auto error = files::read_whole(path, bytes)) {
        // Only a missing log is no log; one that is there but cannot be
        // read must not be appended to blind.
        if (!error->not_found()) return text::format(unreadable, error->text);
    } else {
        log_bytes = bytes;
    }
    // Refused before any entry is compared or written, as save_entry refuses a UTF-16 log.
    if (utf8::starts_with_utf16_bom(bytes)) {
        return "Your food log is saved in a format (UTF-16) that I cannot safely add to, so its "
               "entries were not put back. In Notepad, use Save As and choose UTF-8, then open the "
               "program again.";
    }
    // Missing entries are worked out again against the log as held, so entries another copy put
    // back meanwhile drop out; if none are left, put stays 0 and no backup is made.
    const std::vector<std::string> missing = entries_not_in(entries, bytes);
    if (missing.empty()) return std::nullopt;
    // The backup is made only once something will be appended, and its failure stops the append.
    if (auto refusal = backup_before_put_back(backup_lines, path, "log", "txt", "food log")) {
        return refusal;
    }
    if (auto error = hold.append(log::entries_to_append(log_bytes, missing))) {
        return files::sentence_for(*error, path, files::Use::change,
                                   "The food log entries could not be put back ({}).");
    }
    put = missing.size();
    // The count before comes from the bytes read under the hold, or zero when there was no log, as
    // in save_entry.
    log::note_entries_seen(log_bytes ? log::count_entries_in(bytes) : 0);
    return std::nullopt;
}

// Held from the read through the append, so that readings another copy put
// back just before are not put back twice. `put` is the number put back.
std::optional<std::string> put_back_readings(const ReadingSet& readings, std::string& backup_lines,
                                             size_t& put) {
    std::optional<std::string> refusal;
    // pick gets the store as append_picked_readings holds it and chooses the readings still
    // absent; it returns false when there are none or the backup was refused, and keeps that
    // refusal in refusal for after the call.
    auto pick = [&](const ReadingsStore& held, ReadingSet& picked) {
        for (const Reading& reading : readings) {
            if (!held.contains(reading)) picked.insert(picked.end(), reading);
        }
        if (picked.empty()) return false;
        refusal =
            backup_before_put_back(backup_lines, store::readings_path(), "readings", "csv", "data");
        return !refusal;
    };
    store::PickedAppend appended = store::append_picked_readings(pick);
    // A message from the append itself comes first; otherwise put is the number appended and any
    // backup refusal from pick is returned.
    if (appended.message) return appended.message;
    put = appended.appended;
    return refusal;
}

}  // namespace

std::string put_back_missing(const MissingSinceLastUse& missing) {
    std::string report;
    std::string backup_lines;
    // Set when any part was refused or failed: the set then holds the only
    // copy of what was not put back, so it is kept aside.
    bool incomplete = false;

    if (!missing.entries.empty()) {
        size_t put = 0;
        if (auto refusal = put_back_entries(missing.entries, backup_lines, put)) {
            // Entries and readings are each tried whatever happened to the other, and any refusal
            // marks the put-back as incomplete.
            incomplete = true;
            report += *refusal + "\n";
        } else if (put == 0) {
            report += text::format(
                "Your food log already has {} again, so nothing was added to it.\n",
                missing.entries.size() == 1 ? "the missing entry" : "the missing entries");
        } else {
            report += text::format("Put back {} at the end of your food log.\n",
                                   text::count_text(put, "entry", "entries"));
        }
    }

    if (!missing.readings.empty()) {
        size_t put = 0;
        if (auto refusal = put_back_readings(missing.readings, backup_lines, put)) {
            incomplete = true;
            report += *refusal + "\n";
        } else if (put == 0) {
            report += text::format(
                "Your saved readings already have {} again, so nothing was added to them.\n",
                missing.readings.size() == 1 ? "the missing reading" : "the missing readings");
        } else {
            report += text::format("Put back {} in your saved readings.\n",
                                   text::count_text(put, "reading", "readings"));
        }
    }

    report += "Nothing that was already there was changed.\n";
    // The set is kept aside only when something failed, and mentioned only when at least one file
    // was renamed; after a full put-back it stays under its copy name.
    if (incomplete && keep_set(missing.stamp) > 0) {
        report += text::format("So that nothing is lost, {}\n", where_kept_text());
    }
    // Backup lines come last, after the summary.
    report += backup_lines;
    return report;
}

std::string keep_as_not_put_back(const MissingSinceLastUse& missing) {
    // Renamed and pruned as after an incomplete put-back; when no file of the set could be
    // renamed, the message says nothing about where anything is kept.
    if (keep_set(missing.stamp) == 0) return "Nothing was put back, and nothing was changed.";
    return text::format(
        "Nothing was put back, and nothing was changed. In case you need them "
        "later, {}",
        where_kept_text());
}

}  // namespace tavelin::safety_copies

#include "data/backups.h"

#include <algorithm>

#include "foundation/files.h"
#include "foundation/folders.h"
#include "foundation/problem_log.h"
#include "foundation/text_format.h"

namespace tavelin {

namespace {

struct KindRow {
    std::string_view stem;
    std::string_view extension;
    std::string_view file_name;
    std::string_view display;
    std::string_view lower;
};

constexpr KindRow kind_rows[] = {
    {"readings", "csv", "readings.csv", "Readings", "readings"},
    {"log", "txt", "log.txt", "Food log", "food log"},
    {"food lookups", "json", "food lookups.json", "Saved food lookups", "saved food lookups"},
};

const KindRow& row(BackupKind kind) {
    auto index = static_cast<size_t>(kind);
    return kind_rows[index < std::size(kind_rows) ? index : 0];
}

// The stamp's time is written with hyphens in file names, since a colon
// cannot stand in one: 19:52 becomes 19-52 and is read back the other way.
std::string replace_byte(std::string_view text, char from, char to) {
    std::string copy(text);
    std::replace(copy.begin(), copy.end(), from, to);
    return copy;
}

std::string failure(const files::Path& source, const std::string& error_text) {
    problem_log::error(text::format("The backup of {} could not be made ({}).",
                                    platform::path_to_utf8(source), error_text));
    return text::format("The backup could not be made ({}).", error_text);
}

}  // namespace

namespace store {

namespace {

// Pruning counts every entry named like a backup of the kind, whatever it
// is; the name is not read any further.
bool backup_entry_filter(const files::FolderEntry& entry, std::string_view prefix,
                         std::string_view suffix) {
    return entry.name_is_valid && entry.name.starts_with(prefix) && entry.name.ends_with(suffix);
}

bool is_backup_name(std::string_view name) {
    return backups::parse_name(name).has_value();
}

// Deletes the oldest names of one kind beyond ten. Names sort in byte order,
// which puts older stamps first. The copy just made counts but is never
// deleted: with the clock set back it would otherwise have the oldest name.
std::vector<files::Path> prune(std::string_view stem, std::string_view extension,
                               const std::string& keep_name) {
    std::vector<files::Path> removed;
    std::vector<files::FolderEntry> entries;
    if (files::list_folder(backups::folder(), entries)) return removed;
    const std::string prefix = text::format("{} ", stem);
    const std::string suffix = text::format(".{}", extension);
    std::vector<const files::FolderEntry*> kind_entries;
    for (const auto& entry : entries) {
        if (backup_entry_filter(entry, prefix, suffix)) kind_entries.push_back(&entry);
    }
    std::sort(
        kind_entries.begin(), kind_entries.end(),
        [](const files::FolderEntry* a, const files::FolderEntry* b) { return a->name < b->name; });
    size_t excess = kind_entries.size() > backups::kept_per_kind
                        ? kind_entries.size() - backups::kept_per_kind
                        : 0;
    for (const files::FolderEntry* entry : kind_entries) {
        if (excess == 0) break;
        if (entry->name == keep_name) continue;
        --excess;
        // A failed deletion leaves that file, and more than ten, behind.
        if (!platform::remove_file(entry->path)) removed.push_back(entry->path);
    }
    return removed;
}

}  // namespace

BackupOutcome backup_file(const std::filesystem::path& source, std::string_view stem,
                          std::string_view extension, std::string_view stamp) {
    // The backup holds the file as it stands once an append a crash cut
    // short is taken back, never that append's first half.
    if (auto error = files::finish_unfinished_append(source)) {
        if (auto refused = files::refusal(*error, source, files::Use::read)) {
            return BackupOutcome{std::nullopt, std::move(*refused)};
        }
        return BackupOutcome{std::nullopt, failure(source, error->text)};
    }
    // Only a missing file means there is nothing to back up; any other
    // failure to look at it stops the change that wanted the backup.
    if (auto error = files::metadata_error(source)) {
        if (error->not_found()) return BackupOutcome{BackupResult{}, {}};
        return BackupOutcome{std::nullopt, failure(source, error->text)};
    }
    const auto folder = backups::folder();
    if (auto error = files::create_folders(folder)) {
        return BackupOutcome{
            std::nullopt,
            text::format("The Backups folder could not be created ({}).", error->text)};
    }
    // Another copy of the program sharing the folder may take a free name
    // between the look and the copy: the copy replaces nothing, and a name
    // taken meanwhile moves on to the next number.
    std::string name = text::format("{} {}.{}", stem, stamp, extension);
    for (uint64_t n = 2;; ++n) {
        const auto candidate = folder / platform::path_from_utf8(name);
        if (auto looked = files::metadata_error(candidate)) {
            // A name that cannot be looked at is not known to be free.
            if (!looked->not_found())
                return BackupOutcome{std::nullopt, failure(source, looked->text)};
            auto copied = files::copy_to_free_name(source, candidate,
                                                   files::own_folder_leftovers(is_backup_name));
            if (!copied) break;
            if (!copied->already_there()) {
                return BackupOutcome{std::nullopt, failure(source, copied->text)};
            }
        }
        name = text::format("{} {} ({}).{}", stem, stamp, n, extension);
    }
    const auto copy = folder / platform::path_from_utf8(name);
    problem_log::info(text::format("Backed up {} to {}.", platform::path_to_utf8(source),
                                   platform::path_to_utf8(copy)));
    BackupResult result;
    result.copy = copy;
    result.removed = prune(stem, extension, name);
    return BackupOutcome{std::move(result), {}};
}

}  // namespace store

namespace import {

std::string backup_stamp() {
    auto now = timeutil::now();
    std::string minute = replace_byte(timeutil::stamp_text(now.stamp), ':', '-');
    return text::format("{}-{:02}", minute, now.second);
}

}  // namespace import

namespace backups {

std::filesystem::path folder() {
    return folders::data_path("Backups");
}

std::string_view stem(BackupKind kind) {
    return row(kind).stem;
}
std::string_view extension(BackupKind kind) {
    return row(kind).extension;
}
std::filesystem::path data_file(BackupKind kind) {
    return folders::data_path(row(kind).file_name);
}
std::string_view display_name(BackupKind kind) {
    return row(kind).display;
}
std::string_view kind_name(BackupKind kind) {
    return row(kind).lower;
}
std::string_view kind_name(const Backup& backup) {
    return kind_name(backup.kind);
}

std::optional<ParsedName> parse_name(std::string_view name) {
    for (size_t index = 0; index < std::size(kind_rows); ++index) {
        const KindRow& kind = kind_rows[index];
        const std::string prefix = text::format("{} ", kind.stem);
        const std::string suffix = text::format(".{}", kind.extension);
        if (name.size() < prefix.size() + suffix.size() || !name.starts_with(prefix) ||
            !name.ends_with(suffix)) {
            continue;
        }
        std::string_view middle =
            name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        bool plain = middle.size() == 19;
        bool numbered =
            middle.size() >= 22 && middle[19] == ' ' && middle[20] == '(' && middle.back() == ')';
        if (!plain && !numbered) continue;
        std::string_view stamp = middle.substr(0, 19);
        size_t space = stamp.find(' ');
        if (space == std::string_view::npos || space + 1 + 5 > stamp.size()) continue;
        std::string time = replace_byte(stamp.substr(space + 1, 5), '-', ':');
        auto minute = timeutil::parse_stamp(text::format("{} {}", stamp.substr(0, space), time));
        if (!minute) continue;
        return ParsedName{static_cast<BackupKind>(index), *minute, std::string(middle)};
    }
    return std::nullopt;
}

namespace {

// Folders, links and entries that cannot be looked at are never offered.
std::vector<files::FolderEntry> plain_files_only(std::vector<files::FolderEntry> entries) {
    std::erase_if(entries, [](const files::FolderEntry& entry) { return !entry.regular_file; });
    return entries;
}

std::optional<Backup> backup_from_entry(const files::FolderEntry& entry) {
    auto parsed = parse_name(entry.name);
    if (!parsed) return std::nullopt;
    return Backup{parsed->kind, parsed->time, std::move(parsed->stamp), entry.path};
}

}  // namespace

std::vector<Backup> list() {
    std::vector<files::FolderEntry> entries;
    if (files::list_folder(folder(), entries)) return {};
    std::vector<Backup> result;
    for (const auto& entry : plain_files_only(std::move(entries))) {
        if (auto backup = backup_from_entry(entry)) result.push_back(std::move(*backup));
    }
    std::stable_sort(result.begin(), result.end(), [](const Backup& a, const Backup& b) {
        if (a.stamp != b.stamp) return a.stamp > b.stamp;
        return a.kind < b.kind;
    });
    return result;
}

std::string report_lines(const BackupResult& result, std::string_view what,
                         std::string_view after) {
    std::string report;
    if (result.copy) {
        report += text::format("Backed up your {} to {}{}.\n", what,
                               platform::path_to_utf8(*result.copy), after);
    }
    for (const auto& removed : result.removed) {
        report += text::format("Removed the oldest backup, {}, to keep the newest ten.\n",
                               platform::path_to_utf8(removed));
    }
    return report;
}

std::string list_text(const Backup& backup) {
    return text::format("{}, {}", display_name(backup.kind),
                        timeutil::format_date_time(backup.time));
}

PutBackResult put_back(const Backup& backup) {
    const auto target = data_file(backup.kind);
    std::string bytes;
    if (auto error = files::read_whole(backup.path, bytes)) {
        return PutBackResult{
            false,
            text::format("The backup could not be read ({}). Nothing was changed.", error->text)};
    }
    // Appends and saves wait from the copy of the file as it was through the
    // rename, so none lands in between and is lost with the file it went to.
    // Without a data folder there is no file to lose them from.
    files::RewriteHold hold;
    if (auto error = hold.take(target); error && !error->not_found()) {
        return PutBackResult{
            false, files::sentence_for(*error, target, files::Use::change,
                                       "The backup could not be made ({}). Nothing was changed.")};
    }
    // Always, whatever the backups setting says: the file being replaced
    // must stay recoverable.
    auto outcome = store::backup_file(target, stem(backup.kind), extension(backup.kind),
                                      import::backup_stamp());
    if (!outcome.result) {
        return PutBackResult{false, text::format("{} Nothing was changed.", outcome.message)};
    }
    std::string note;
    if (outcome.result->copy) {
        note = text::format(
            "Your {} as it was is saved in the Backups folder as {}, so you can put it back the "
            "same way.\n",
            kind_name(backup.kind), files::file_name_text(*outcome.result->copy));
    }
    if (auto error = files::create_folders(target.parent_path())) {
        return PutBackResult{
            false,
            text::format("The folder could not be made ({}). Nothing was changed.", error->text)};
    }
    if (auto error = files::replace_via_new(target, bytes, files::held_file_leftovers(hold))) {
        return PutBackResult{
            false, text::format("The backup could not be put back ({}). Nothing was changed.",
                                error->text)};
    }
    return PutBackResult{true, text::format("Put back the {} from {}.\n{}", kind_name(backup.kind),
                                            timeutil::format_date_time(backup.time), note)};
}

}  // namespace backups

}  // namespace tavelin

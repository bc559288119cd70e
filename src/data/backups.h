// Dated copies of the data files in data\Backups, the newest ten of each
// kind, and putting one back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/timeutil.h"

namespace tavelin {

// Numbered in the order the list breaks ties in.
enum class BackupKind : uint8_t { readings = 0, food_log = 1, food_lookups = 2 };

// One backup file that can be put back.
struct Backup {
    BackupKind kind = BackupKind::readings;
    MinuteStamp time = 0;  // the stamp's date, hour and minute
    std::string stamp;     // "2026-10-23 19-52-07", or "2026-10-23 19-52-07 (2)"
    std::filesystem::path path;
    friend bool operator==(const Backup&, const Backup&) = default;
};

// What backing one data file up did.
struct BackupResult {
    std::optional<std::filesystem::path> copy;   // none when the data file does not exist
    std::vector<std::filesystem::path> removed;  // older backups deleted, in order
};

namespace store {

struct BackupOutcome {
    std::optional<BackupResult> result;
    std::string message;  // set when result is none
};

// Copies the data file into data\Backups as "{stem} {stamp}.{extension}"
// (" (2)", " (3)"... before the dot when that name is taken), then deletes
// the oldest names of that kind beyond ten, never the copy just made.
[[nodiscard]] BackupOutcome backup_file(const std::filesystem::path& source, std::string_view stem,
                                        std::string_view extension, std::string_view stamp);

}  // namespace store

namespace import {

// The current local time as "2026-10-23 19-52-07", for backup and safety-copy names.
std::string backup_stamp();

}  // namespace import

namespace backups {

inline constexpr size_t kept_per_kind = 10;

// data\Backups, relative to the working folder.
std::filesystem::path folder();

std::string_view stem(BackupKind kind);       // "readings", "log", "food lookups"
std::string_view extension(BackupKind kind);  // "csv", "txt", "json"
std::filesystem::path data_file(BackupKind kind);
// "Readings", "Food log", "Saved food lookups".
std::string_view display_name(BackupKind kind);

// "readings", "food log", "saved food lookups".
std::string_view kind_name(BackupKind kind);
std::string_view kind_name(const Backup& backup);

struct ParsedName {
    BackupKind kind = BackupKind::readings;
    MinuteStamp time = 0;
    std::string stamp;
    friend bool operator==(const ParsedName&, const ParsedName&) = default;
};

// A backup file name read back; none when the name is not one.
std::optional<ParsedName> parse_name(std::string_view name);

// The plain files of data\Backups that read as backups, newest stamp first,
// equal stamps in kind order; empty when the folder cannot be read.
std::vector<Backup> list();

// A backup's lines for a report, each ending in "\n": "Backed up your
// {what} to {copy}{after}." when a copy was made, then one line for each
// older backup removed.
std::string report_lines(const BackupResult& result, std::string_view what,
                         std::string_view after = {});

// "Readings, October 23rd, 2026 at 7:52 PM".
std::string list_text(const Backup& backup);

struct PutBackResult {
    bool put_back = false;  // the data file was replaced
    std::string text;       // the report, or the sentence saying why not
};

// Backs the current data file up (always), then replaces it whole with the
// backup's bytes through a ".new" file.
PutBackResult put_back(const Backup& backup);

}  // namespace backups

}  // namespace tavelin

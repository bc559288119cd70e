// The Restore from a backup window as plain data: its rows, the question
// before a backup is put back, and the flow of putting one back.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/backups.h"

namespace tavelin::restore_form {

inline constexpr std::string_view no_backups_row =
    "There are no backups yet. The program makes one before it changes your readings, food log "
    "or saved food lookups, if backups are on in Settings.";

// One row per backup ("Readings, October 23rd, 2026 at 7:52 PM").
std::vector<std::string> backup_rows(const std::vector<Backup>& backups);

// The rows the list shows: the backups', or the one no-backups row.
std::vector<std::string> list_rows(const std::vector<Backup>& backups);

// The backup a selected row stands for; none for no row or the no-backups row.
std::optional<Backup> chosen(const std::vector<Backup>& backups, std::optional<size_t> row);

std::string put_back_question(const Backup& backup);

// The put-back and, after it worked, the safety copies. The text to show
// and whether the list should be read again.
struct PutBack {
    bool refill = false;
    std::string message;
};
[[nodiscard]] PutBack put_back(const Backup& backup);

}  // namespace tavelin::restore_form

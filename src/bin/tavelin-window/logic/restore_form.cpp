/*
 * Turns a backup list into list rows, maps a selected row back to its backup, words the put-back
 * question, and puts one back. The rows line up one to one with the backups, so a selected row
 * index is an index into the same vector.
 */
#include "bin/tavelin-window/logic/restore_form.h"

#include "data/safety_copies.h"
#include "foundation/text_format.h"

namespace tavelin::restore_form {

std::vector<std::string> backup_rows(const std::vector<Backup>& backups) {
    std::vector<std::string> rows;
    rows.reserve(backups.size());
    for (const Backup& backup : backups) rows.push_back(backups::list_text(backup));
    return rows;
}

std::vector<std::string> list_rows(const std::vector<Backup>& backups) {
    // The placeholder row has index 0, which chosen refuses because the backup list is empty.
    if (backups.empty()) return {std::string(no_backups_row)};
    return backup_rows(backups);
}

std::optional<Backup> chosen(const std::vector<Backup>& backups, std::optional<size_t> row) {
    // For example, row 3 with three backups gives none.
    if (!row || *row >= backups.size()) return std::nullopt;
    return backups[*row];
}

std::string put_back_question(const Backup& backup) {
    return text::format(
        "Put back this backup: {}?\n\nYour {} as it is now is saved as a backup first, so you can "
        "undo this by putting that one back.",
        backups::list_text(backup), backups::kind_name(backup));
}

PutBack put_back(const Backup& backup) {
    backups::PutBackResult result = backups::put_back(backup);
    // On failure nothing else runs, refill is false and the put-back's own text is shown.
    if (!result.put_back) return {false, std::move(result.text)};
    // The copies' failure is no reason to worry the user here.
    (void)safety_copies::make_safety_copies();
    return {true, std::move(result.text)};
}

}  // namespace tavelin::restore_form

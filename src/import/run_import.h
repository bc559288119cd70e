// Import: carrying out the plan Read file made, after checking that each
// data file is still as Read file saw it, and the Import window's opening
// status. Shows nothing and asks nothing.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/store.h"
#include "foundation/timeutil.h"
#include "import/import_plan.h"

namespace tavelin {

struct ImportOutcome {
    std::string text;      // lines, each ending with "\n"
    bool changed = false;  // a data file was written (for a group: by any part)
};

}  // namespace tavelin

namespace tavelin::import {

// Never fails as a whole: each failure is a sentence in the text.
[[nodiscard]] ImportOutcome run_import(ImportPlan plan);

// The Import window's text when it opens.
std::string status_text(MinuteStamp now);

struct BackupStep {
    bool stop = false;  // the backup failed: write nothing
    bool made = false;  // a backup of this import exists
};

// Backs the data file up when backups are on, telling what happened.
[[nodiscard]] BackupStep backup_before_import(std::string& report,
                                              const std::filesystem::path& file,
                                              std::string_view stem, std::string_view extension,
                                              std::string_view label);

// Stores the current minute as the last import; a failure adds a line.
void record_last_import(std::string& report);

void push_message_line(const std::optional<std::string>& message, std::string& report);

std::vector<ImportOutcome> run_sub_plans(std::vector<PlanPart> plans);

// The readings of `readings` that `other` does not hold.
ReadingSet keys_not_in(const ReadingSet& readings, const ReadingSet& other);

}  // namespace tavelin::import

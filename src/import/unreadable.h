// A file the program cannot read: why (so the Import window can offer a
// layout report), and saving that report.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "import/import_plan.h"

namespace tavelin::import {

// The sentence saying why the chosen file cannot be read, or none (also when
// the file cannot be opened at all: no report is offered then).
std::optional<std::string> unreadable_reason(std::string_view path, ImportFileType type);

struct SavedLayoutReport {
    std::optional<std::filesystem::path> folder;  // the data folder, on success
    std::string message;                          // set when folder is none
};

// Writes "layout report.txt" in the data folder, replacing an earlier one.
[[nodiscard]] SavedLayoutReport save_layout_report(std::string_view path);

}  // namespace tavelin::import

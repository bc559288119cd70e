// The readings-folder check: the newest .csv file in the folder where the
// browser saves downloads, read quietly, offered only when it would add
// readings that are not saved yet.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/settings.h"
#include "foundation/timeutil.h"
#include "import/import_plan.h"

namespace tavelin {

struct NewFileNotice {
    std::filesystem::path path;
    std::string question;   // for the main window
    std::string tray_text;  // for the tray balloon
    int64_t file_time = 0;  // modified, whole seconds since 1970 UTC
};

}  // namespace tavelin

namespace tavelin::new_file {

// The check runs unasked, often over Downloads: a larger file is not read.
inline constexpr uint64_t largest_checked_file = 128ull * 1024 * 1024;

struct NewestCsv {
    std::filesystem::path path;
    int64_t time = 0;  // whole seconds since 1970 UTC
};

// One folder entry as the check sees it.
struct CsvEntry {
    std::filesystem::path path;
    bool regular_file = false;        // links followed
    std::optional<int64_t> modified;  // none when it cannot be read
};

// "csv" in any case after the last dot (".csv" alone counts too).
bool has_csv_extension(std::string_view file_name);

// One step over the listing: the entry replaces the newest so far when it
// counts and is not older, so a tie goes to the later entry.
std::optional<NewestCsv> newest_csv_fold(std::optional<NewestCsv> newest, const CsvEntry& entry);

// The newest counting .csv file of the folder (not its subfolders).
std::optional<NewestCsv> newest_csv_file(const std::filesystem::path& folder);

// The times of every reading the plan would add, repeats kept.
void plan_reading_times(const import::ImportPlan& plan, std::vector<MinuteStamp>& times);

// The offer, or none; nothing is shown or asked and the file is not changed.
std::optional<NewFileNotice> new_file_notice(const Settings& settings,
                                             uint64_t size_limit = largest_checked_file);

}  // namespace tavelin::new_file

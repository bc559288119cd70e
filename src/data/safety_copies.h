// Per-computer safety copies of data\log.txt and data\readings.csv in
// data\Backups\Safety copies. At start-up this computer's newest set is
// compared with the data files: entries or readings the set has and the
// files lack mean another copy of the program's folder was copied over this
// one, and the user may put them back. Sets not put back are kept aside
// under "Not put back" names, the newest five of them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/store.h"
#include "foundation/files.h"

namespace tavelin {

// One safety copy file, read back from its name.
struct SafetyCopy {
    std::string computer;  // the computer label
    std::string stamp;     // "2026-10-23 09-36-00"
    std::filesystem::path path;
    friend bool operator==(const SafetyCopy&, const SafetyCopy&) = default;
};

// What this computer's newest set has that the data files lack.
struct MissingSinceLastUse {
    std::string stamp;                 // the compared set's stamp
    std::vector<std::string> entries;  // each as import::entry_text, file order
    ReadingSet readings;
    friend bool operator==(const MissingSinceLastUse&, const MissingSinceLastUse&) = default;
};

}  // namespace tavelin

namespace tavelin::safety_copies {

inline constexpr std::string_view not_put_back = "Not put back";
inline constexpr size_t kept_sets = 5;
inline constexpr std::string_view log_name = "log.txt";
inline constexpr std::string_view readings_name = "readings.csv";

// data\Backups\Safety copies, relative to the working folder.
std::filesystem::path folder();

// COMPUTERNAME with only letters, digits, "-" and "_" left; "This computer"
// when that leaves nothing or the variable is missing.
std::string computer_label();

// The characters a computer label keeps.
bool label_chars(char32_t c);

// This computer's copy of one data file ("log.txt" or "readings.csv").
std::filesystem::path copy_path(std::string_view stamp, std::string_view file_name);

// The file's bytes as UTF-8 with replacement characters; none when unreadable.
std::optional<std::string> read_text_lossy(const std::filesystem::path& path);

// The entry's name when it is valid UTF-8.
std::optional<std::string> entry_file_name(const files::FolderEntry& entry);

// A safety copy's name read back; kept sets and other names give none.
std::optional<SafetyCopy> parse_copy_name(const files::FolderEntry& entry);

// The (stamp, computer) of every kept-set name, in the order given.
std::vector<std::pair<std::string, std::string>> parse_not_put_back_names(
    const std::vector<std::string>& names);

// The greatest stamp among the copies (stamps order by time as texts).
std::optional<std::string> newest_stamp(const std::vector<SafetyCopy>& copies);

std::vector<SafetyCopy> this_computer_copies(const std::vector<SafetyCopy>& copies);

// The copies make_safety_copies deletes: all but this computer's set with
// `keep_stamp` and each other computer's newest set.
std::vector<std::filesystem::path> old_set_files(const std::vector<SafetyCopy>& copies,
                                                 std::string_view keep_stamp);

// Copies the data files that exist under a new stamp, then removes the older
// sets; none, or the sentence (which no caller shows).
[[nodiscard]] std::optional<std::string> make_safety_copies();

// Run at start-up before the new set is made.
std::optional<MissingSinceLastUse> find_missing();

// The yes/no question, ending with what Yes and No do.
std::string put_back_question(const MissingSinceLastUse& missing);

// Yes: appends the missing entries and readings, each file backed up first.
// A part that is refused or fails keeps the set aside, so that what it held
// is not deleted with the next new set.
std::string put_back_missing(const MissingSinceLastUse& missing);

// No: renames this computer's set with the stamp to "Not put back" names and
// keeps the newest five such sets.
std::string keep_as_not_put_back(const MissingSinceLastUse& missing);

// Backs a data file up before an append when the backups setting is on;
// adds its lines to `report`, or returns the sentence saying nothing was put back.
std::optional<std::string> backup_before_put_back(std::string& report,
                                                  const std::filesystem::path& data_file,
                                                  std::string_view stem, std::string_view extension,
                                                  std::string_view noun);

}  // namespace tavelin::safety_copies

// The problem log, data/problem log.txt: one line per event, at the level the
// user chose, with the e-mail address and the USDA key never written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavelin {

enum class LogLevel : uint8_t { error = 1, info = 2, detail = 3 };

}  // namespace tavelin

namespace tavelin::problem_log {

// The level setting: 0 off, 1 errors, 2 information, 3 everything.
inline constexpr int level_off = 0;
inline constexpr int level_errors = 1;
inline constexpr int level_information = 2;
inline constexpr int level_everything = 3;

inline constexpr std::string_view email_label = "[email address]";
inline constexpr std::string_view key_label = "[USDA key]";

// "ERROR", "INFO" or "DETAIL".
std::string_view level_word(LogLevel level);

// Appends one line when the level setting lets it through. Never fails.
void write(LogLevel level, std::string_view message);
void error(std::string_view message);
void info(std::string_view message);
void detail(std::string_view message);

// The level setting now in force, 0..3.
int level();

// Exactly "off", "errors", "information" or "everything".
std::optional<int> parse_level(std::string_view text);
// The settings-file word for a level setting.
std::string_view setting_word(int level);

// Takes the level and the saved e-mail address and key, as the settings
// hold them; the caller hands them in after each load and save.
void apply_settings(int level, std::string_view saved_email, std::string_view saved_key);

// Text typed into the e-mail and key boxes but not saved yet is private as
// well; the Settings window hands it in while it is open and clears it after.
void set_typed_words(std::string_view typed_email, std::string_view typed_key);
void clear_typed_words();

// A secret that could not be read as a setting (a damaged settings line) is
// still private; it stays so for the rest of the run.
void add_damaged_word(std::string_view word, std::string_view label);

// The message with every private word replaced by its label.
std::string redact(std::string_view message);

// How long a line waits while another copy sharing the data folder trims
// the log, before it is added all the same; a trim waits as long for a line.
// A trim is one read, one write of a new file, a flush and a rename: a log of
// 20 MB, far more than a week of lines, takes about a seventh of a second on
// a local disk (see the benchmarks), so a line waits out a trim even on a
// slow disk, yet never for the ten seconds a data file may be held.
inline constexpr int hold_wait_ms = 2000;

// The side file whose hold is the log's turn: every line and every trim
// take turns through it. Its name is its own, not an append record's: the
// log is never appended to through a record, so nothing may ever take this
// file for one and settle it.
std::filesystem::path turn_path();

// Drops the lines stamped more than seven days before now. Skipped when its
// turn does not come within hold_wait_ms; the next start tries again.
void drop_old_lines();

// From now on a crash writes its line before the program ends.
void install_crash_hook();

}  // namespace tavelin::problem_log

// The self-updater: the update site's update.txt and the change log, the
// check (on the user-interface thread or a worker), the download proven by
// its length and SHA-256, the install through the system's tar.exe, and the
// housekeeping at the next start.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/settings.h"
#include "platform/process.h"

namespace tavelin::update {

using Path = std::filesystem::path;

// One record of update.txt's header (the main release or the beta).
struct UpdateRecord {
    std::optional<uint64_t> size;
    std::optional<std::string> name;
    std::optional<std::string> archive_name;
    std::optional<std::string> sha256;  // ASCII lower-cased
    std::optional<uint32_t> build_number;
};

// One offer.
struct UpdateInfo {
    // Both shown, so without control characters (unicode::without_controls);
    // the notes keep their line breaks.
    std::string name;          // "1.4", or "beta 45" when the file names none
    std::string archive_name;  // on the update site, under /tvx/
    std::string sha256;        // 64 lower-case hexadecimal digits
    std::string notes;         // update.txt after its first blank line
    uint64_t size = 0;         // the archive's exact length
    uint32_t build_number = 0;
    std::string changes;  // the notes' sections above the running build
};

// What a background check leaves for the main window.
struct UpdateCheckResult {
    enum class Kind { nothing, offer, downloaded };
    Kind kind = Kind::nothing;
    UpdateInfo offer;               // kind offer
    std::string archive;            // kind downloaded: the verified bytes
    uint32_t downloaded_build = 0;  // kind downloaded
};

// The process-wide slot the worker fills and the main window empties. It is
// never destroyed: a detached worker may outlive static destruction.
struct ResultSlot {
    std::mutex lock;
    std::optional<UpdateCheckResult> result;
};
ResultSlot& result_slot();
// Replaces the slot's content (a result nobody took is dropped).
void put_result(UpdateCheckResult result);
// Takes the result out, leaving the slot empty.
std::optional<UpdateCheckResult> take_result();

// The window message the worker posts when its result is in the slot.
inline constexpr uint32_t result_message = 0x8001;  // WM_APP + 1

// What the updater takes from the system; tests swap parts of it. An empty
// function means the real one.
struct Context {
    std::function<std::optional<Path>()> program_file;
    std::function<platform::ProcessOutcome(const Path& program,
                                           const std::vector<std::string>& arguments,
                                           std::chrono::milliseconds limit)>
        run;
    std::function<std::optional<platform::OsError>(const Path& from, const Path& to)> rename;
    std::function<std::optional<platform::OsError>(const Path& file)> delete_file;
    std::function<void(std::chrono::milliseconds)> sleep;
    std::function<void(uintptr_t window)> notify;
    // Starts a detached thread.
    std::function<void(std::function<void()>)> start_thread;
    // A tar.exe still running after this is ended.
    std::chrono::milliseconds unpack_limit = std::chrono::minutes(10);
};
Context& context();

// ---- update.txt and the check ----

inline constexpr std::string_view service = "the program's website";
inline constexpr std::string_view user_agent = "Tavelin (update check)";
inline constexpr std::string_view cannot_reach =
    "Couldn't reach the website. Check your internet connection and try again.";
inline constexpr std::string_view unreadable_information =
    "The program's website answered, but its update information couldn't be read. Please try "
    "again later.";

[[nodiscard]] std::optional<UpdateInfo> offer_from_record(const UpdateRecord& record,
                                                          std::string_view notes);
// None when the file is unreadable.
[[nodiscard]] std::optional<UpdateInfo> parse_update_info(std::string_view text, bool betas);

// Every CR LF becomes LF; a lone CR stays.
[[nodiscard]] std::string lf_newlines(std::string_view text);

// An offer, nothing newer (both empty), or a failure sentence.
struct CheckResult {
    std::optional<UpdateInfo> offer;
    std::optional<std::string> failure;
};
[[nodiscard]] CheckResult check_for_update(uint32_t running_build, bool betas);

[[nodiscard]] UpdateCheckResult background_check(UpdatesMode mode, uint32_t running_build,
                                                 std::optional<uint32_t> skipped_build, bool betas);

// The worker thread's body: check, fill the slot, then post result_message.
void update_check_thread(UpdatesMode mode, uint32_t running_build,
                         std::optional<uint32_t> skipped_build, bool betas, uintptr_t window);

// ---- The change log ----

struct ChangeLogHeading {
    enum class Kind { release, beta };
    size_t line = 0;  // counted from 0
    Kind kind = Kind::release;
    uint32_t build_number = 0;
    std::string text;
};

// The heading a line is, with its build number still 0 for a release.
[[nodiscard]] std::optional<ChangeLogHeading> parse_heading(std::string_view line,
                                                            size_t line_number);
// Every heading with its build, top first.
[[nodiscard]] std::vector<ChangeLogHeading> number_headings(std::string_view text);
// The sections whose build lies in (lower, upper], each after its heading text.
[[nodiscard]] std::string change_log_between(std::string_view text, uint32_t lower, uint32_t upper);
// "Change log.txt" of the program's folder with LF line ends; empty when
// it cannot be had.
[[nodiscard]] std::string read_change_log();
// What is new after the given build, or the sentence that the log is missing.
[[nodiscard]] std::string changes_since(uint32_t build);
// "version 1.4" or "beta 7".
[[nodiscard]] std::string version_name_in_log(std::string_view text, uint32_t build);
[[nodiscard]] std::string version_name_of_build(uint32_t build);

// None for a development build.
[[nodiscard]] std::optional<uint32_t> current_build();
// "version 1.3 beta 1".
[[nodiscard]] std::string current_version_text();

// ---- Download, install and clean-up ----

struct OwnFile {
    Path file;
    Path folder;
    std::optional<std::string> failure;
};
[[nodiscard]] OwnFile own_exe_and_folder();
[[nodiscard]] Path old_file_path(const Path& program_file);
// The one file with the extension "exe" (any case) below the folder. None
// when there are none or several, a folder cannot be listed, or a link
// stands anywhere below it (an unpacked link could lead outside).
[[nodiscard]] std::optional<Path> find_single_exe(const Path& folder);
[[nodiscard]] std::string replace_failed_message(const platform::OsError& error);
// Appends two lower-case hexadecimal digits per byte.
void hex_lower(std::span<const uint8_t> bytes, std::string& out);
// SystemRoot's System32\tar.exe, with C:\Windows when SystemRoot is unset.
[[nodiscard]] Path tar_path();

// The archive's bytes, or a failure sentence.
struct DownloadResult {
    std::string bytes;
    std::optional<std::string> failure;
};
[[nodiscard]] DownloadResult download_update(const UpdateInfo& offer);

// The program file's path (now the new program), or a failure sentence.
struct InstallResult {
    Path program_file;
    std::optional<std::string> failure;
};
[[nodiscard]] InstallResult install(std::string_view archive);
[[nodiscard]] InstallResult download_and_install(const UpdateInfo& offer);

void clean_up_after_update();
void delete_old_file(const Path& old_file);

}  // namespace tavelin::update

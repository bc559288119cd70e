// The one narrow place where the program touches the operating system.
// Model code includes this header, never <windows.h>. Two implementations:
// win32/ (the real program) and posix/ (the native test build).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavelin::platform {

// ---- Clock and zone --------------------------------------------------------

struct LocalTime {
    int64_t year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The local wall-clock date and time, to the second.
LocalTime local_time();

// The system's UTC clock in whole seconds since 1970-01-01 00:00 UTC
// (rounded down; negative before 1970).
int64_t utc_seconds();

// A clock that only ever moves forward, in microseconds from some fixed
// moment: what bounded waits measure the time that passed with.
int64_t steady_microseconds();

// A SYSTEMTIME-shaped moment of a zone rule: month 0 means "no daylight time";
// year 0 means "day-th weekday of the month" (day 5 = the last one).
struct RuleTime {
    int year = 0;
    int month = 0;
    int day_of_week = 0;  // 0 = Sunday
    int day = 0;
    int hour = 0;
    int minute = 0;
};

struct ZoneRule {
    RuleTime daylight_date;
    int32_t standard_bias = 0;  // minutes
    int32_t daylight_bias = 0;  // minutes
};

// The current zone's rule for one year, or none when the system cannot say.
std::optional<ZoneRule> zone_rule_for_year(int year);

// ---- Errors ----------------------------------------------------------------

// The last error of the calling thread (GetLastError / errno).
uint32_t last_os_error();

// This process's number, which no other running process has.
uint32_t process_id();

// "{message} (os error {code})": the system's message without its line end.
std::string os_error_text(uint32_t code);

// The code a "file not found" failure carries on this system.
bool is_not_found(uint32_t code);

// Whether the code says that something already stands at the name (an
// exclusive create or a rename that replaces nothing).
bool is_already_there(uint32_t code);

struct OsError {
    uint32_t code = 0;
    std::string text;  // os_error_text(code)
    bool not_found() const { return is_not_found(code); }
    bool already_there() const { return is_already_there(code); }
};

OsError make_os_error(uint32_t code);

// ---- Paths and files -------------------------------------------------------

// UTF-8 text to a path and back (never through the ANSI code page).
std::filesystem::path path_from_utf8(std::string_view utf8);
std::string path_to_utf8(const std::filesystem::path& path);

// The whole file's bytes.
[[nodiscard]] std::optional<OsError> read_file(const std::filesystem::path& path, std::string& out);

enum class WriteMode {
    truncate,    // create or replace the contents
    append,      // create if missing, write at the end
    create_new,  // fail when the file exists
};

// Steps of write_file, for tests that make one of them fail.
enum class WriteStep {
    size,   // reading the size before an append
    write,  // writing the bytes
    flush,  // flushing them to disk
    close,  // closing the file
};

// Writes the bytes and, when flush is set, flushes them to disk before closing.
// An append opens the file so that every write lands at its end, even with
// another process appending at once; one that fails part-way is taken back
// when the size before it is known. A failed close after the bytes were
// written (and flushed, when asked) is not a failure: they are on disk.
[[nodiscard]] std::optional<OsError> write_file(const std::filesystem::path& path,
                                                std::string_view bytes, WriteMode mode, bool flush);

// The size of a file in bytes.
[[nodiscard]] std::optional<OsError> file_size(const std::filesystem::path& path, uint64_t& size);

// Cuts a file back to `size` bytes and flushes it to disk.
[[nodiscard]] std::optional<OsError> cut_file(const std::filesystem::path& path, uint64_t size);

// A small file this process holds alone while it is open: another process
// (or another HeldFile) that asks for it waits until it is let go, pausing
// between tries, up to the longest wait it asks for. The records of
// unfinished appends use it, so that two copies sharing a data folder never
// act on each other's record.
class HeldFile {
public:
    HeldFile() = default;
    ~HeldFile();  // lets go; the file stays
    HeldFile(HeldFile&& other) noexcept;
    HeldFile& operator=(HeldFile&& other) noexcept;
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool held() const { return handle_ != -1; }
    // The whole contents.
    [[nodiscard]] std::optional<OsError> read(std::string& out) const;
    // Replaces the whole contents and flushes them to disk.
    [[nodiscard]] std::optional<OsError> replace(std::string_view bytes) const;
    // Removes the file and lets it go.
    [[nodiscard]] std::optional<OsError> remove();

private:
    friend std::optional<OsError> hold_file(const std::filesystem::path&, bool, HeldFile&, int);
    void release();
    intptr_t handle_ = -1;
    std::filesystem::path path_;
};

// How long hold_file waits for another holder unless asked otherwise: a
// data file's hold is kept for one whole change, backup included.
inline constexpr int usual_hold_wait_ms = 10000;

// Opens the file held (creating it when `create` is set; otherwise a missing
// file is a "not found" error), waiting at most `longest_wait_ms` for another
// holder to let go (0: one try). Only a plain file with no other name is
// held: a link, a folder, a file with a second name, or one that is there
// but cannot be opened gives `not_a_plain_file`, and nothing is changed.
[[nodiscard]] std::optional<OsError> hold_file(const std::filesystem::path& path, bool create,
                                               HeldFile& held,
                                               int longest_wait_ms = usual_hold_wait_ms);

// The code of hold_file's refusal of what is not a plain file of its own
// (bit 29 marks a code of the program's own on Windows).
inline constexpr uint32_t not_a_plain_file = 0x20000001u;

// The code of hold_file's refusal when another holder kept the file for the
// whole wait.
inline constexpr uint32_t held_by_another_copy = 0x20000002u;

// Renames over an existing target.
[[nodiscard]] std::optional<OsError> rename_replace(const std::filesystem::path& from,
                                                    const std::filesystem::path& to);

[[nodiscard]] std::optional<OsError> remove_file(const std::filesystem::path& path);

// ---- Environment -----------------------------------------------------------

std::optional<std::string> environment_variable(std::string_view name);

// ---- Credential store ------------------------------------------------------

struct CredentialRead {
    std::optional<std::string> secret;  // none when no such credential
    std::optional<OsError> error;       // set when reading failed
};

[[nodiscard]] CredentialRead credential_read(std::string_view target);
[[nodiscard]] std::optional<OsError> credential_write(std::string_view target,
                                                      std::string_view user_name,
                                                      std::string_view secret);
// Deleting a credential that does not exist is not an error.
[[nodiscard]] std::optional<OsError> credential_delete(std::string_view target);

// ---- Single instance -------------------------------------------------------

enum class MutexClaim { claimed, held_elsewhere, failed };

// Creates (or opens) a named mutex and keeps the handle for the process's life
// when this process got it first.
[[nodiscard]] MutexClaim claim_named_mutex(std::string_view name);

// ---- Program file and folders ---------------------------------------------

// The full path of the running program file; none when the system cannot say.
std::optional<std::filesystem::path> program_file_path();

[[nodiscard]] std::optional<OsError> set_current_folder(const std::filesystem::path& folder);

// What stands at a path. A symbolic link or junction is `link` and is never
// followed, so a walk through folders cannot loop or leave its tree.
enum class EntryKind { missing, file, folder, link };
EntryKind entry_kind(const std::filesystem::path& path);

// Creates one folder; its parent must exist. An existing folder is an error.
[[nodiscard]] std::optional<OsError> create_folder(const std::filesystem::path& path);

// The names of the entries in a folder (without "." and "..").
[[nodiscard]] std::optional<OsError> list_folder(const std::filesystem::path& folder,
                                                 std::vector<std::filesystem::path>& names);

// Whether the path leads to a regular file, links followed; false when its
// details cannot be read.
bool is_regular_file_followed(const std::filesystem::path& path);

// The last modification time of what the path leads to, links followed, in
// whole seconds since 1970-01-01 00:00 UTC (rounded down); none when it
// cannot be read.
std::optional<int64_t> modified_seconds(const std::filesystem::path& path);

// What the system says of an entry itself, links not followed.
struct EntryDetails {
    bool plain_file = false;  // a regular file: not a folder, a link, a pipe or a device
    uint32_t names = 0;       // its names (hard links) in all folders
    bool read_only = false;   // marked read-only (POSIX: its owner may not write it)
    int64_t modified = 0;     // whole seconds since 1970-01-01 00:00 UTC, rounded down
};

// None when the entry cannot be examined (a missing one, say).
std::optional<EntryDetails> entry_details(const std::filesystem::path& path);

// Renames a file or a folder; never replaces anything at `to`.
[[nodiscard]] std::optional<OsError> rename_path(const std::filesystem::path& from,
                                                 const std::filesystem::path& to);

// Removes an empty folder, or a link to a folder without touching what it points at.
[[nodiscard]] std::optional<OsError> remove_folder(const std::filesystem::path& path);

// ---- Paths resolved by the system ------------------------------------------

// The absolute path with every link and relative part resolved, as the system
// itself finds it (a folder works too); none when it cannot be resolved.
std::optional<std::filesystem::path> resolved_path(const std::filesystem::path& path);

// Whether the path leads to a folder, links followed; false when it cannot
// be examined.
bool is_folder(const std::filesystem::path& path);

// Whether the system can read the file information of whatever the path leads to.
bool has_file_information(const std::filesystem::path& path);

// ---- Crash handling --------------------------------------------------------

// Calls `handler` with a short description when the process fails with a
// system-level fault that nothing handles (Windows: an unhandled structured
// exception), then lets the handler that was in place before act. The native
// build has nothing to install. C++ failures are caught through std::terminate.
void install_crash_handler(void (*handler)(const char* message));

// ---- Another running copy ---------------------------------------------------

// The top-level, unowned window of another process whose title is exactly
// `title` and whose program file has this program file's name; 0 when there
// is none (always 0 where there are no such windows).
uintptr_t find_other_copy_window(std::string_view title);

enum class WakeResult { posted, brought_forward, failed };

// A hidden window gets `hidden_message` posted (both parameters 0); a visible
// one is restored when minimised and its last active pop-up is brought forward.
[[nodiscard]] WakeResult wake_window(uintptr_t window, uint32_t hidden_message);

// ---- HTTPS -----------------------------------------------------------------

// One GET over TLS. The path carries its query and is already percent-encoded.
struct HttpsRequest {
    std::string host;
    uint16_t port = 443;
    std::string path;
    std::string user_agent;
};

// Where a request failed: starting the internet connection, reaching the
// service (connecting, opening, sending or receiving), or reading the body.
enum class HttpsPhase { open, connect, read };

struct HttpsError {
    HttpsPhase phase = HttpsPhase::connect;
    uint32_t code = 0;  // the system's error code right after the failing call
};

// Called with each piece of the body in order; returning false stops the
// reading at once.
using HttpsPieces = std::function<bool(std::string_view piece)>;

// The error code of a connection that could not be made (WinHTTP's
// ERROR_WINHTTP_CANNOT_CONNECT), which the native build, having no HTTPS
// client, gives for every request.
inline constexpr uint32_t https_cannot_connect = 12029;

// Sends the request with 15-second time-outs and hands over the body; the
// status is 0 when the service does not report it. Certificates are checked
// and redirects followed as the system does by default.
std::optional<HttpsError> https_get(const HttpsRequest& request, uint32_t& status,
                                    const HttpsPieces& pieces);

// ---- Test seams ------------------------------------------------------------
// Tests swap these; an empty function means "the real one".

struct Overrides {
    std::function<LocalTime()> clock;
    std::function<int64_t()> utc_clock;
    std::function<std::optional<ZoneRule>(int year)> zone_rule;
    std::function<std::optional<std::string>(std::string_view)> environment;
    bool in_memory_credentials = false;
    // When set, the in-memory credential store refuses writes and deletes
    // with this error code (a store that fails).
    std::optional<uint32_t> credential_refusal;
    // Answers HTTPS requests in place of the network.
    std::function<std::optional<HttpsError>(const HttpsRequest&, uint32_t& status,
                                            const HttpsPieces& pieces)>
        https;
    // Looks at every HTTPS request first, those answered by `https` too; an
    // error refuses the request before anything is sent (the tests keep
    // every request on this computer with it).
    std::function<std::optional<HttpsError>(const HttpsRequest&)> https_guard;
    // Stands in for write_file (a writer that stops part-way, say).
    std::function<std::optional<OsError>(const std::filesystem::path&, std::string_view bytes,
                                         WriteMode mode, bool flush)>
        write_file;
    // Makes a step of write_file report this error code: `size` and `write`
    // are then skipped, `flush` and `close` still run first.
    std::function<std::optional<uint32_t>(WriteStep step)> failing_write_step;
    // Stands in for the pause between two tries of hold_file.
    std::function<void(int milliseconds)> hold_pause;
    // Stands in for steady_microseconds. A test that counts pauses rather
    // than sleeping them moves it on in its hold_pause, or waits never end.
    std::function<int64_t()> steady_clock;
    // Makes hold_file find the name standing for another file once it has
    // the lock (as when the holder before removed it meanwhile).
    std::function<bool()> held_name_moved;
};

Overrides& overrides();

// Empties the in-memory credential store (used by the native build and tests).
void clear_memory_credentials();

}  // namespace tavelin::platform

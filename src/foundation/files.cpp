#include "foundation/files.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

#include "foundation/numbers.h"
#include "foundation/problem_log.h"
#include "foundation/text_format.h"
#include "foundation/utf8.h"

namespace tavelin::files {

std::optional<OsError> read_whole(const Path& path, std::string& out) {
    return platform::read_file(path, out);
}

std::optional<OsError> append_and_flush(const Path& path, std::string_view bytes) {
    return platform::write_file(path, bytes, platform::WriteMode::append, true);
}

Path append_record_path(const Path& file) {
    Path result = file;
    result += ".append";
    return result;
}

namespace {

// Files this process holds for a rewrite or an append: reading them
// meanwhile must not wait for the hold this process itself has.
std::mutex held_lock;
std::vector<Path>& files_held_here() {
    static std::vector<Path> files;
    return files;
}

bool held_here(const Path& file) {
    std::lock_guard guard(held_lock);
    const auto& held = files_held_here();
    return std::find(held.begin(), held.end(), file) != held.end();
}

void note_held(const Path& file) {
    std::lock_guard guard(held_lock);
    files_held_here().push_back(file);
}

void note_let_go(const Path& file) {
    std::lock_guard guard(held_lock);
    auto& held = files_held_here();
    if (auto found = std::find(held.begin(), held.end(), file); found != held.end()) {
        held.erase(found);
    }
}

// Holds the file's record, creating it for a change; a refusal goes to the
// problem log here, once, whatever the caller then says.
std::optional<OsError> hold_record(const Path& file, Use use, platform::HeldFile& record) {
    auto error = platform::hold_file(append_record_path(file), use == Use::change, record);
    if (!error) return error;
    if (auto refused = refusal(*error, file, use)) problem_log::error(*refused);
    return error;
}

// The record's text: the size in decimal and CR LF. The bytes are written
// only after the record is flushed, so a record cut short by a crash (no
// line end, or nothing at all) means nothing was added yet.
std::string record_text(uint64_t size) {
    return std::to_string(size) + "\r\n";
}

std::optional<uint64_t> read_record(std::string_view text) {
    if (!text.ends_with("\r\n")) return std::nullopt;
    text.remove_suffix(2);
    if (text.empty() || text.front() == '+') return std::nullopt;
    return numbers::parse_u64(text);
}

// Settles what the held record says about the file: a file longer than the
// record loses what the unfinished append added.
std::optional<OsError> settle_record(const Path& file, const platform::HeldFile& record) {
    std::string text;
    if (auto error = record.read(text)) return error;
    std::optional<uint64_t> recorded = read_record(text);
    if (!recorded) return std::nullopt;
    uint64_t size = 0;
    if (auto error = platform::file_size(file, size)) {
        return error->not_found() ? std::nullopt : error;
    }
    if (size > *recorded) {
        if (auto error = platform::cut_file(file, *recorded)) return error;
        problem_log::error(
            text::format("An addition to {} was cut short, so it was taken back ({} bytes).",
                         platform::path_to_utf8(file), size - *recorded));
    } else if (size < *recorded) {
        problem_log::error(
            text::format("{} is shorter ({} bytes) than before an addition to it that was cut "
                         "short ({} bytes), so it was left as it is.",
                         platform::path_to_utf8(file), size, *recorded));
    }
    return std::nullopt;
}

// Empties the record on disk before removing it: a removal is not flushed,
// and a record that came back after a power cut would take back an append
// that was reported as saved.
std::optional<OsError> drop_record(platform::HeldFile& record) {
    auto emptied = record.replace("");
    auto removed = record.remove();
    if (emptied && removed) return removed;
    return std::nullopt;
}

}  // namespace

bool side_file_in_the_way(const OsError& error) {
    return error.code == platform::not_a_plain_file;
}

bool hold_refused(const OsError& error) {
    return side_file_in_the_way(error) || error.code == platform::held_by_another_copy;
}

std::optional<std::string> refusal(const OsError& error, const Path& file, Use use) {
    if (!hold_refused(error)) return std::nullopt;
    if (side_file_in_the_way(error)) {
        const std::string name = platform::path_to_utf8(append_record_path(file));
        return text::format(
            "{} is in the way, so your data file was left as it is; remove {} and try again.", name,
            name);
    }
    // Nothing of the caller's has run yet: the wait is all there is to say.
    const std::string name = platform::path_to_utf8(file);
    if (use == Use::read) {
        return text::format(
            "{} is in use by another copy of Tavelin. Please try again in a moment.", name);
    }
    return text::format(
        "{} is in use by another copy of Tavelin, so nothing in it was changed. Please try again "
        "in a moment.",
        name);
}

std::string sentence_for(const OsError& error, const Path& file, Use use,
                         std::string_view pattern) {
    if (auto refused = refusal(error, file, use)) return *refused;
    return text::format(pattern, error.text);
}

std::optional<OsError> finish_unfinished_append(const Path& file) {
    // Loads are the common case and find no record; they create nothing.
    if (platform::entry_kind(append_record_path(file)) == platform::EntryKind::missing) {
        return std::nullopt;
    }
    if (held_here(file)) return std::nullopt;  // settled when the hold was taken
    platform::HeldFile record;
    if (auto error = hold_record(file, Use::read, record)) {
        if (error->not_found()) return std::nullopt;  // settled by another copy meanwhile
        return error;
    }
    if (auto error = settle_record(file, record)) return error;
    return drop_record(record);
}

std::optional<OsError> read_data_file(const Path& file, std::string& out) {
    out.clear();
    if (auto error = finish_unfinished_append(file)) return error;
    return read_whole(file, out);
}

std::optional<OsError> AppendHold::take(const Path& file) {
    if (auto error = hold_record(file, Use::change, record_)) return error;
    if (auto error = settle_record(file, record_)) {
        record_ = platform::HeldFile();  // the record stays for the next try
        return error;
    }
    file_ = file;
    note_held(file);
    return std::nullopt;
}

std::optional<OsError> AppendHold::append(std::string_view bytes) {
    uint64_t size = 0;
    if (auto error = platform::file_size(file_, size); error && !error->not_found()) return error;
    if (auto error = record_.replace(record_text(size))) return error;
    appending_ = true;
    if (auto error = append_and_flush(file_, bytes)) {
        // The layer below takes a failed append back; the record makes sure.
        if (!settle_record(file_, record_)) appending_ = false;
        return error;
    }
    appending_ = false;
    // Emptied, the record takes nothing back and the hold stays; should it
    // keep the size, the next load takes this append back, so it must not
    // be reported as saved.
    if (!record_.replace("")) return std::nullopt;
    return drop_record(record_);
}

Path DataFileHold::held_file() const {
    return record_.held() ? file_ : Path();
}

AppendHold::~AppendHold() {
    if (!file_.empty()) note_let_go(file_);
    if (record_.held() && !appending_) (void)drop_record(record_);
}

std::optional<OsError> RewriteHold::take(const Path& file) {
    if (auto error = hold_record(file, Use::change, record_)) return error;
    // Emptied once settled: a record left by a crash during the rewrite
    // must not cut the new file back to the old one's size.
    auto error = settle_record(file, record_);
    if (!error) error = record_.replace("");
    if (error) {
        (void)drop_record(record_);
        return error;
    }
    file_ = file;
    note_held(file);
    return std::nullopt;
}

RewriteHold::~RewriteHold() {
    if (!record_.held()) return;
    note_let_go(file_);
    (void)drop_record(record_);
}

namespace {

constexpr std::string_view temporary_ending = ".new";
// Older than this, a temporary file is taken to be no live writer's: a
// writer renames its file as soon as the bytes are flushed. One paused
// longer (a computer asleep) can lose its file only when it writes a file
// without a hold.
constexpr int64_t stale_after_seconds = 60 * 60;
// Names tried before giving up. Another taker of this process's name has
// the same process number: a copy on another computer sharing the folder,
// or an earlier process that had this number and left its file behind.
constexpr int temporary_tries = 100;

bool all_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The "<name>" of "<name>.<process>-<n>.new", or none for any other name.
std::optional<std::string_view> temporary_base(std::string_view name) {
    if (!name.ends_with(temporary_ending)) return std::nullopt;
    name.remove_suffix(temporary_ending.size());
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    const std::string_view token = name.substr(dot + 1);
    const size_t dash = token.find('-');
    if (dash == std::string_view::npos || !all_digits(token.substr(0, dash)) ||
        !all_digits(token.substr(dash + 1))) {
        return std::nullopt;
    }
    return name.substr(0, dot);
}

Path temporary_name_for(const Path& path) {
    static std::atomic<uint64_t> next{0};
    Path temporary = path;
    temporary +=
        text::format(".{}-{}{}", platform::process_id(), next.fetch_add(1), temporary_ending);
    return temporary;
}

// Writes the bytes, flushed, to a new temporary file beside `path`.
std::optional<OsError> write_temporary(const Path& path, std::string_view bytes, Path& temporary) {
    std::optional<OsError> error;
    for (int tries = 0; tries < temporary_tries; ++tries) {
        temporary = temporary_name_for(path);
        // Flushed before the rename, so a crash never leaves a renamed but empty file.
        error = platform::write_file(temporary, bytes, platform::WriteMode::create_new, true);
        if (!error) return error;
        if (!error->already_there()) {
            // What a failed write left is this writer's own: nobody else
            // uses the name.
            (void)platform::remove_file(temporary);
            return error;
        }
    }
    return error;
}

int64_t seconds_now() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Removes what writers cut short left beside `path`, as `leftovers` allows.
// Best effort: a replace that got this far succeeded.
void clear_leftovers(const Path& path, const Leftovers& leftovers) {
    if (leftovers.rule == Leftovers::Rule::none) return;
    if (leftovers.rule == Leftovers::Rule::own_folder && !leftovers.own_name) return;
    const Path folder = path.has_parent_path() ? path.parent_path() : Path(".");
    std::vector<FolderEntry> entries;
    if (list_folder(folder, entries)) return;
    const std::string target = file_name_text(path);
    const std::string older_name = target + std::string(temporary_ending);
    const bool held = !leftovers.held.empty() && leftovers.held == path;
    const int64_t now = seconds_now();
    for (const FolderEntry& entry : entries) {
        if (!entry.regular_file || !entry.name_is_valid) continue;
        const std::optional<std::string_view> base = temporary_base(entry.name);
        bool any_age = false;
        if (leftovers.rule == Leftovers::Rule::own_folder) {
            if (!base || !leftovers.own_name(*base)) continue;
        } else if (base == std::string_view(target)) {
            any_age = held;
        } else if (entry.name != older_name) {
            // Another file's may be a live writer's that holds that file.
            continue;
        }
        // Anything but a plain file of one name that may be written is
        // not what this program leaves behind.
        const std::optional<platform::EntryDetails> details = platform::entry_details(entry.path);
        if (!details || !details->plain_file || details->names != 1 || details->read_only) continue;
        if (!any_age && now - details->modified < stale_after_seconds) continue;
        (void)platform::remove_file(entry.path);
    }
}

using Rename = std::optional<OsError> (*)(const std::filesystem::path&,
                                          const std::filesystem::path&);

// The bytes to a temporary file of this writer's own, then put in place
// at `path` by `rename`.
std::optional<OsError> write_and_rename(const Path& path, std::string_view bytes, Rename rename,
                                        const Leftovers& leftovers) {
    Path temporary;
    if (auto error = write_temporary(path, bytes, temporary)) return error;
    if (auto error = rename(temporary, path)) {
        // The rename's own failure is the one to report.
        (void)platform::remove_file(temporary);
        return error;
    }
    clear_leftovers(path, leftovers);
    return std::nullopt;
}

}  // namespace

Leftovers held_file_leftovers(const DataFileHold& hold) {
    return Leftovers{Leftovers::Rule::data_file, hold.held_file(), nullptr};
}

Leftovers held_file_leftovers(const Path& file, const platform::HeldFile& turn) {
    return Leftovers{Leftovers::Rule::data_file, turn.held() ? file : Path(), nullptr};
}

Leftovers own_folder_leftovers(bool (*own_name)(std::string_view name)) {
    return Leftovers{Leftovers::Rule::own_folder, Path(), own_name};
}

std::optional<OsError> replace_via_new(const Path& path, std::string_view bytes,
                                       const Leftovers& leftovers) {
    return write_and_rename(path, bytes, platform::rename_replace, leftovers);
}

std::optional<OsError> create_new(const Path& path, std::string_view bytes) {
    return platform::write_file(path, bytes, platform::WriteMode::create_new, true);
}

std::optional<OsError> write_whole(const Path& path, std::string_view bytes) {
    return platform::write_file(path, bytes, platform::WriteMode::truncate, true);
}

namespace {

#ifdef _WIN32
// The Windows error a C runtime errno stands for, so that texts and the
// "not found" test match what the platform layer reports elsewhere.
uint32_t windows_code_for(int value) {
    switch (static_cast<std::errc>(value)) {
        case std::errc::no_such_file_or_directory:
            return 2;  // ERROR_FILE_NOT_FOUND
        case std::errc::too_many_files_open:
            return 4;  // ERROR_TOO_MANY_OPEN_FILES
        case std::errc::permission_denied:
        case std::errc::operation_not_permitted:
        case std::errc::is_a_directory:
            return 5;  // ERROR_ACCESS_DENIED
        case std::errc::not_enough_memory:
            return 8;  // ERROR_NOT_ENOUGH_MEMORY
        case std::errc::cross_device_link:
            return 17;  // ERROR_NOT_SAME_DEVICE
        case std::errc::read_only_file_system:
            return 19;  // ERROR_WRITE_PROTECT
        case std::errc::file_exists:
            return 80;  // ERROR_FILE_EXISTS
        case std::errc::invalid_argument:
            return 87;  // ERROR_INVALID_PARAMETER
        case std::errc::no_space_on_device:
            return 112;  // ERROR_DISK_FULL
        case std::errc::directory_not_empty:
            return 145;  // ERROR_DIR_NOT_EMPTY
        case std::errc::device_or_resource_busy:
            return 170;  // ERROR_BUSY
        case std::errc::filename_too_long:
            return 206;  // ERROR_FILENAME_EXCED_RANGE
        case std::errc::not_a_directory:
            return 267;  // ERROR_DIRECTORY
        case std::errc::io_error:
            return 1117;  // ERROR_IO_DEVICE
        default:
            return 0;
    }
}
#endif

// A file name as UTF-8; `valid` tells whether it needed no repair.
std::string name_text(const Path& name, bool& valid) {
#ifdef _WIN32
    const std::wstring& wide = name.native();
    std::string out;
    valid = true;
    for (size_t i = 0; i < wide.size(); ++i) {
        char32_t unit = static_cast<char16_t>(wide[i]);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < wide.size()) {
            char32_t low = static_cast<char16_t>(wide[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                utf8::append(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            valid = false;
            unit = utf8::replacement_character;
        }
        utf8::append(out, unit);
    }
    return out;
#else
    const std::string& bytes = name.native();
    valid = utf8::is_valid(bytes);
    return valid ? bytes : utf8::decode_lossy(bytes);
#endif
}

}  // namespace

OsError os_error_from(const std::error_code& code) {
#ifdef _WIN32
    if (code.category() == std::generic_category()) {
        if (uint32_t windows = windows_code_for(code.value()); windows != 0) {
            return platform::make_os_error(windows);
        }
        // An errno without a Windows counterpart keeps the library's own words.
        return OsError{static_cast<uint32_t>(code.value()),
                       code.message() + " (os error " + std::to_string(code.value()) + ")"};
    }
#endif
    return platform::make_os_error(static_cast<uint32_t>(code.value()));
}

OsError out_of_memory() {
    return os_error_from(std::make_error_code(std::errc::not_enough_memory));
}

std::optional<OsError> metadata_error(const Path& path) {
    std::error_code code;
    (void)std::filesystem::status(path, code);
    if (code) return os_error_from(code);
    return std::nullopt;
}

std::optional<OsError> create_folders(const Path& folder) {
    std::error_code code;
    std::filesystem::create_directories(folder, code);
    if (code) return os_error_from(code);
    return std::nullopt;
}

std::optional<OsError> copy_whole(const Path& from, const Path& to) {
    std::string bytes;
    if (auto error = read_whole(from, bytes)) return error;
    return replace_via_new(to, bytes);
}

std::optional<OsError> copy_to_free_name(const Path& from, const Path& to,
                                         const Leftovers& leftovers) {
    std::string bytes;
    if (auto error = read_whole(from, bytes)) return error;
    // Only while nothing is at `to`: another process copying to the same
    // name at once keeps its copy, and this one moves on.
    return write_and_rename(to, bytes, platform::rename_path, leftovers);
}

std::optional<OsError> list_folder(const Path& folder, std::vector<FolderEntry>& entries) {
    entries.clear();
    std::vector<Path> names;
    if (auto error = platform::list_folder(folder, names)) return error;
    entries.reserve(names.size());
    for (const Path& name : names) {
        FolderEntry entry;
        entry.path = folder / name;
        entry.name = name_text(name, entry.name_is_valid);
        entry.regular_file = platform::entry_kind(entry.path) == platform::EntryKind::file;
        entries.push_back(std::move(entry));
    }
    return std::nullopt;
}

std::string file_name_text(const Path& path) {
    bool valid = true;
    return name_text(path.filename(), valid);
}

std::string path_text(const Path& path) {
    bool valid = true;
    return name_text(path, valid);
}

}  // namespace tavelin::files

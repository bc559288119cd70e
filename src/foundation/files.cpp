#include "foundation/files.h"

#include "foundation/utf8.h"

namespace tavelin::files {

std::optional<OsError> read_whole(const Path& path, std::string& out) {
    return platform::read_file(path, out);
}

std::optional<OsError> append_and_flush(const Path& path, std::string_view bytes) {
    return platform::write_file(path, bytes, platform::WriteMode::append, true);
}

Path new_path(const Path& path) {
    Path result = path;
    result += ".new";
    return result;
}

std::optional<OsError> replace_via_new(const Path& path, std::string_view bytes) {
    Path temporary = new_path(path);
    // Flushed before the rename, so a crash never leaves a renamed but empty file.
    auto error = platform::write_file(temporary, bytes, platform::WriteMode::truncate, true);
    if (!error) error = platform::rename_replace(temporary, path);
    // The write's own failure is the one to report; a ".new" left behind is
    // replaced by the next save.
    if (error) (void)platform::remove_file(temporary);
    return error;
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

}  // namespace tavelin::files

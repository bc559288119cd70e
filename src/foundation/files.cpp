#include "foundation/files.h"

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
    auto error = platform::write_file(temporary, bytes, platform::WriteMode::truncate, true);
    if (!error) error = platform::rename_replace(temporary, path);
    if (error) platform::remove_file(temporary);
    return error;
}

std::optional<OsError> create_new(const Path& path, std::string_view bytes) {
    return platform::write_file(path, bytes, platform::WriteMode::create_new, true);
}

std::optional<OsError> write_whole(const Path& path, std::string_view bytes) {
    return platform::write_file(path, bytes, platform::WriteMode::truncate, true);
}

}  // namespace tavelin::files

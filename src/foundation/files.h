// File primitives every data change goes through: whole reads that tell
// "not found" apart, appends flushed to disk, and ".new then rename" rewrites.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tavelin::files {

using platform::OsError;
using Path = std::filesystem::path;

// The file's bytes; on failure the error says whether it was "not found".
std::optional<OsError> read_whole(const Path& path, std::string& out);

// Opens for appending (creating when missing), writes, flushes to disk.
std::optional<OsError> append_and_flush(const Path& path, std::string_view bytes);

// Writes `path` + ".new", flushes it, renames it over `path`; the ".new"
// file is removed when anything fails, and `path` is then untouched.
std::optional<OsError> replace_via_new(const Path& path, std::string_view bytes);

// Creates the file and writes it; fails when it already exists.
std::optional<OsError> create_new(const Path& path, std::string_view bytes);

// Writes the whole file in one write (creating or truncating), flushed.
std::optional<OsError> write_whole(const Path& path, std::string_view bytes);

// `path` with ".new" added to its file name.
Path new_path(const Path& path);

}  // namespace tavelin::files

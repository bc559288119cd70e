// Where the program keeps its files: the program folder, the data folder
// next to it, and the move of the old layout (data files directly beside the
// program) into the data folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tavelin::folders {

using Path = std::filesystem::path;

// "data", relative to the working folder.
Path data_folder();
// A file in the data folder: data_path("settings.txt") is data/settings.txt.
Path data_path(std::string_view name);

// The folder that holds the running program file.
std::optional<Path> program_folder();

// True when the program folder's parent is named "target" (any ASCII case).
bool is_build_folder(const Path& program_folder);
bool is_development_build();

// Makes the program folder the working folder, except in a build folder.
void enter_program_folder();

// A data file of another copy of the program, found in its old place when
// only that exists. `relative` is written like "data\\log.txt" ("/" works too).
Path other_copy_path(const Path& base, std::string_view relative);

// Moves the old layout's files from `folder` (the working folder when empty)
// into its data folder; the report for the user, or none when there was
// nothing to do.
[[nodiscard]] std::optional<std::string> move_into_data_folder(const Path& folder = Path());

// Removes a file or a folder tree; a link is removed itself, never what it
// points at. Stops at the first failure.
[[nodiscard]] std::optional<platform::OsError> remove_tree(const Path& path);

// Copies a file, or a folder with everything in it. Links are never followed.
[[nodiscard]] std::optional<platform::OsError> copy_tree(const Path& source,
                                                         const Path& destination);

}  // namespace tavelin::folders

#include "foundation/folders.h"

#include <algorithm>
#include <array>
#include <vector>

#include "foundation/files.h"
#include "foundation/text_format.h"
#include "foundation/unicode.h"

namespace tavelin::folders {

namespace {

using platform::EntryKind;
using platform::OsError;

struct OldItem {
    std::string_view old_name;     // in the program folder
    std::string_view relative;     // its place in the data folder, as callers write it
    std::string_view description;  // "your food log (log.txt)"
    std::string_view capitalised;  // the same at the start of a sentence
};

constexpr std::array<OldItem, 4> old_items{{
    {"settings.txt", "data\\settings.txt", "your settings (settings.txt)",
     "Your settings (settings.txt)"},
    {"log.txt", "data\\log.txt", "your food log (log.txt)", "Your food log (log.txt)"},
    {"food lookups.json", "data\\food lookups.json", "your saved food lookups",
     "Your saved food lookups"},
    {"Backups", "data\\Backups", "the Backups folder", "The Backups folder"},
}};

bool entry_exists(const Path& path) {
    return platform::entry_kind(path) != EntryKind::missing;
}

// A relative path written with "\" or "/" between its parts.
Path relative_path(std::string_view relative) {
    Path result;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = relative.size();
        if (end > start) result /= platform::path_from_utf8(relative.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

[[nodiscard]] std::optional<OsError> copy_one_file(const Path& source, const Path& destination) {
    std::string bytes;
    if (auto error = files::read_whole(source, bytes)) return error;
    return files::write_whole(destination, bytes);
}

// copy_tree, noting each link it leaves out.
[[nodiscard]] std::optional<OsError> copy_tree_noting_links(const Path& source,
                                                            const Path& destination,
                                                            std::vector<Path>& links) {
    switch (platform::entry_kind(source)) {
        case EntryKind::link:
            // Following a link could leave the tree or loop for ever.
            links.push_back(source);
            return std::nullopt;
        case EntryKind::missing:  // the read reports it
        case EntryKind::file:
            return copy_one_file(source, destination);
        case EntryKind::folder:
            break;
    }
    if (auto error = files::create_folders(destination)) return error;
    std::vector<Path> names;
    if (auto error = platform::list_folder(source, names)) return error;
    for (const Path& name : names) {
        if (auto error = copy_tree_noting_links(source / name, destination / name, links)) {
            return error;
        }
    }
    return std::nullopt;
}

// Removes what a copy took: links stay, and so do the folders that hold
// them. True when anything was left.
bool remove_copied(const Path& path) {
    switch (platform::entry_kind(path)) {
        case EntryKind::missing:
            return false;
        case EntryKind::link:
            return true;
        case EntryKind::file:
            return platform::remove_file(path).has_value();
        case EntryKind::folder:
            break;
    }
    std::vector<Path> names;
    if (platform::list_folder(path, names)) return true;
    bool left = false;
    for (const Path& name : names) {
        if (remove_copied(path / name)) left = true;
    }
    return left || platform::remove_folder(path).has_value();
}

struct Moved {
    std::optional<OsError> error;
    std::vector<Path> links_left;  // below the old place, which the copy left out
};

// Moves one item whose new place is free: a rename, else a copy under a
// temporary name that only becomes the new place once it is complete.
[[nodiscard]] Moved move_item(const Path& old_path, const Path& new_path) {
    if (!platform::rename_path(old_path, new_path)) return {};

    Path staging = new_path;
    staging += ".moving";
    (void)remove_tree(staging);  // left by a move that was cut short; a rest fails the copy
    Moved moved;
    moved.error = copy_tree_noting_links(old_path, staging, moved.links_left);
    if (!moved.error) moved.error = platform::rename_path(staging, new_path);
    if (moved.error) {
        (void)remove_tree(staging);  // best effort: the old item is still whole
        moved.links_left.clear();
        return moved;
    }
    // A failure leaves a copy behind, which the next start reports.
    (void)remove_copied(old_path);
    return moved;
}

std::string join_descriptions(const std::vector<std::string_view>& items) {
    std::string list;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) list += (i + 1 == items.size()) ? " and " : ", ";
        list += items[i];
    }
    return list;
}

// Names the links a copied item held, as paths from the program's folder.
std::string links_left_note(const OldItem& item, const Path& old_path,
                            const std::vector<Path>& links) {
    std::vector<std::string> names;
    for (const Path& link : links) {
        Path name = platform::path_from_utf8(item.old_name);
        if (link != old_path) name /= link.lexically_relative(old_path);
        names.push_back(platform::path_to_utf8(name.make_preferred()));
    }
    std::sort(names.begin(), names.end());
    return text::format(
        "{} held {} to other places, which cannot be copied, so {} left in the program's "
        "folder: {}.",
        item.capitalised, text::count_text(names.size(), "link", "links"),
        names.size() == 1 ? "it was" : "they were",
        join_descriptions(std::vector<std::string_view>(names.begin(), names.end())));
}

}  // namespace

Path data_folder() {
    return platform::path_from_utf8("data");
}

Path data_path(std::string_view name) {
    return data_folder() / platform::path_from_utf8(name);
}

std::optional<OsError> remove_tree(const Path& path) {
    switch (platform::entry_kind(path)) {
        case EntryKind::missing:
            return std::nullopt;
        case EntryKind::file:
            return platform::remove_file(path);
        case EntryKind::link:
            if (!platform::remove_file(path)) return std::nullopt;
            return platform::remove_folder(path);
        case EntryKind::folder:
            break;
    }
    std::vector<Path> names;
    if (auto error = platform::list_folder(path, names)) return error;
    for (const Path& name : names) {
        if (auto error = remove_tree(path / name)) return error;
    }
    return platform::remove_folder(path);
}

std::optional<Path> program_folder() {
    std::optional<Path> file = platform::program_file_path();
    if (!file || !file->has_parent_path()) return std::nullopt;
    Path folder = file->parent_path();
    if (folder.empty() || folder == *file) return std::nullopt;
    return folder;
}

bool is_build_folder(const Path& folder) {
    Path parent = folder.parent_path();
    if (parent.empty() || parent == folder) return false;
    return unicode::equals_ascii_ignoring_case(platform::path_to_utf8(parent.filename()), "target");
}

bool is_development_build() {
    std::optional<Path> folder = program_folder();
    return folder && is_build_folder(*folder);
}

void enter_program_folder() {
    std::optional<Path> folder = program_folder();
    if (!folder || is_build_folder(*folder)) return;
    // Ignored: the program then works in the folder it was started in, and
    // later file operations report their own failures.
    (void)platform::set_current_folder(*folder);
}

Path other_copy_path(const Path& base, std::string_view relative) {
    Path new_path = base / relative_path(relative);
    if (entry_exists(new_path)) return new_path;
    std::string spelled(relative);
    for (char& c : spelled) {
        if (c == '/') c = '\\';
    }
    for (const OldItem& item : old_items) {
        if (spelled != item.relative) continue;
        Path old_path = base / platform::path_from_utf8(item.old_name);
        if (entry_exists(old_path)) return old_path;
    }
    return new_path;
}

std::optional<std::string> move_into_data_folder(const Path& folder) {
    Path data = folder / data_folder();
    // A folder that cannot be made shows in each move's own failure.
    (void)files::create_folders(data);

    std::vector<std::string_view> moved;
    std::vector<std::string> notes;
    for (const OldItem& item : old_items) {
        Path old_path = folder / platform::path_from_utf8(item.old_name);
        Path new_path = folder / relative_path(item.relative);
        if (!entry_exists(old_path)) continue;
        if (entry_exists(new_path)) {
            notes.push_back(text::format(
                "There is also {} in the program's folder, outside the data folder. The program "
                "now uses the one in the data folder, so the other was left where it is, "
                "unchanged.",
                item.description));
            continue;
        }
        Moved result = move_item(old_path, new_path);
        if (result.error) {
            notes.push_back(text::format(
                "{} couldn't be moved into the data folder ({}). Please close any program using "
                "it, then open this program again.",
                item.capitalised, result.error->text));
            continue;
        }
        moved.push_back(item.description);
        if (!result.links_left.empty()) {
            notes.push_back(links_left_note(item, old_path, result.links_left));
        }
    }

    if (moved.empty() && notes.empty()) return std::nullopt;
    std::string report;
    if (!moved.empty()) {
        report = text::format(
            "Moved into the data folder, next to the program: {}. Everything that isn't the "
            "program itself is kept there now. Nothing in {} was changed.",
            join_descriptions(moved), moved.size() == 1 ? "it" : "them");
    }
    for (const std::string& note : notes) {
        if (!report.empty()) report += "\n\n";
        report += note;
    }
    return report;
}

std::optional<OsError> copy_tree(const Path& source, const Path& destination) {
    std::vector<Path> links;
    return copy_tree_noting_links(source, destination, links);
}

}  // namespace tavelin::folders

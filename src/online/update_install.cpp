/*
 * Downloads an update archive and swaps the running program file for the one inside it.
 * download_update fetches the listed archive from the update site and checks its name, size and
 * SHA-256 against the offer. install writes the archive into a work folder beside the program,
 * unpacks it with the system tar, and requires exactly one exe inside. It then renames the running
 * file to ".old" and moves the new file into its place. Every failure removes the work folder and
 * returns one sentence for the user. On a later run, clean_up_after_update removes any leftovers
 * and deletes the ".old" file on a background thread, retrying for a while.
 */
#include <thread>

#include "foundation/files.h"
#include "foundation/folders.h"
#include "foundation/settings.h"
#include "foundation/text_format.h"
#include "foundation/unicode.h"
#include "online/sha256.h"
#include "online/update.h"
#include "online/web.h"

namespace tavelin::update {

namespace {

using platform::EntryKind;
using platform::OsError;

constexpr std::string_view work_folder_name = "update in progress";
constexpr std::string_view build_folder_refusal =
    "This copy runs from the program's build folder, so it can't be updated. To test updating, "
    "copy it into a folder of its own.";
constexpr std::string_view not_saved = "The update couldn't be saved in this program's folder.";
constexpr std::string_view not_unpacked = "The update couldn't be unpacked.";
constexpr std::string_view not_as_expected =
    "The update didn't hold the program as expected, so it wasn't used.";
constexpr std::string_view not_put_in_place = "The new program file couldn't be put in place.";

// Goes through context().rename when a test sets one, otherwise through the platform rename; an
// error comes back on failure and nothing on success.
std::optional<OsError> rename_entry(const Path& from, const Path& to) {
    if (context().rename) return context().rename(from, to);
    return platform::rename_path(from, to);
}

// Only a program that found itself can be refused here; a failed lookup is left for the caller to
// report with own.failure's own sentence.
bool refused_in_build_folder(const OwnFile& own) {
    return !own.failure && folders::is_build_folder(own.folder);
}

// refused abandons the whole search, so a partial list of exe files is never used.
enum class Walk { ok, refused };

// Counts the "exe" files below `folder`; a link or a folder that cannot be
// listed refuses the whole search.
Walk collect_exe_files(const Path& folder, std::vector<Path>& found) {
    std::vector<Path> names;
    if (platform::list_folder(folder, names)) return Walk::refused;
    for (const Path& name : names) {
        Path path = folder / name;
        switch (platform::entry_kind(path)) {
            case EntryKind::link:
                return Walk::refused;
            case EntryKind::folder:
                // A refusal anywhere deeper in the tree propagates straight up, discarding
                // whatever was found so far.
                if (collect_exe_files(path, found) == Walk::refused) return Walk::refused;
                break;
            case EntryKind::file: {
                std::string extension = platform::path_to_utf8(path.extension());
                // The comparison ignores case, so "app.EXE" counts the same as "app.exe".
                if (unicode::equals_ascii_ignoring_case(extension, ".exe")) found.push_back(path);
                break;
            }
            case EntryKind::missing:
                break;  // gone, or unreadable: skipped
        }
    }
    return Walk::ok;
}

}  // namespace

OwnFile own_exe_and_folder() {
    OwnFile own;
    // A test can answer through context().program_file; otherwise the system reports the running
    // file's path.
    std::optional<Path> file =
        context().program_file ? context().program_file() : platform::program_file_path();
    if (!file || file->empty()) {
        own.failure = "This program couldn't find its own file.";
        return own;
    }
    Path folder = file->parent_path();
    // The second test catches a root path whose parent is itself, which would leave no separate
    // folder to work in.
    if (folder.empty() || folder == *file) {
        own.failure = "This program couldn't find its own folder.";
        return own;
    }
    own.file = *file;
    own.folder = folder;
    return own;
}

// The suffix is appended to the whole name rather than replacing the extension: "dir\\app.exe"
// becomes "dir\\app.exe.old".
Path old_file_path(const Path& program_file) {
    Path old = program_file;
    old += ".old";
    return old;
}

std::optional<Path> find_single_exe(const Path& folder) {
    std::vector<Path> found;
    // Exactly one exe must be found: none, two or more, or any link anywhere in the tree all give
    // nullopt.
    if (collect_exe_files(folder, found) == Walk::refused || found.size() != 1) {
        return std::nullopt;
    }
    return found.front();
}

// The OS error is accepted but not used; the user always sees the same sentence.
std::string replace_failed_message(const OsError&) {
    return "The program file couldn't be replaced.";
}

// Appends two lower-case digits per byte, high half first, without clearing `out`: byte 0x3f adds
// "3f".
void hex_lower(std::span<const uint8_t> bytes, std::string& out) {
    constexpr char digits[] = "0123456789abcdef";
    for (uint8_t byte : bytes) {
        out += digits[byte >> 4];
        out += digits[byte & 0x0f];
    }
}

Path tar_path() {
    std::optional<std::string> root = platform::environment_variable("SystemRoot");
    // A missing or empty SystemRoot falls back to "C:\\Windows".
    if (!root || root->empty()) root = "C:\\Windows";
    return platform::path_from_utf8(*root) / "System32" / "tar.exe";
}

DownloadResult download_update(const UpdateInfo& offer) {
    const std::string& name = offer.archive_name;
    // The name becomes part of the request path, so any slash, backslash or ".." is refused to
    // keep it a single segment under "/tvx/".
    if (name.find_first_of("/\\") != std::string::npos || name.find("..") != std::string::npos) {
        return {{},
                "The website listed an update file with an unusual name, so it wasn't "
                "downloaded."};
    }
    // The cap would stop the download part way; there is no point starting it.
    if (offer.size > web::archive_cap) {
        return {{},
                "The website listed an update too large to download, so it wasn't "
                "downloaded."};
    }
    HttpResponse response =
        web::get(service, web::endpoints().update_site, "/tvx/" + web::percent_encode(name),
                 user_agent, web::archive_cap);
    // The detailed reason in response.failure is dropped; the user sees only the general
    // cannot_reach sentence.
    if (!response.ok()) return {{}, std::string(cannot_reach)};
    if (response.status != 200) {
        return {{},
                text::format("The website couldn't send the update (it answered with code "
                             "{}). Please try again later.",
                             response.status)};
    }
    const std::string not_whole =
        "The download didn't arrive whole, or isn't the update the website lists, so it wasn't "
        "used. Please try again later.";
    // The length first: a short body is never digested.
    if (response.body.size() != offer.size) return {{}, not_whole};
    std::string digest;
    hex_lower(sha256::digest(response.body), digest);
    // The offer's hash may use either letter case, while the computed digest is always lower case.
    if (!unicode::equals_ascii_ignoring_case(offer.sha256, digest)) return {{}, not_whole};
    return {std::move(response.body), std::nullopt};
}

InstallResult install(std::string_view archive) {
    OwnFile own = own_exe_and_folder();
    if (refused_in_build_folder(own)) return {{}, std::string(build_folder_refusal)};
    if (own.failure) return {{}, own.failure};

    // The work folder sits inside the program's own folder, so the renames below stay within one
    // folder.
    Path work = own.folder / platform::path_from_utf8(work_folder_name);
    // Every failure path goes through here, so no failed install leaves a work folder behind.
    auto fail = [&](std::string_view sentence) {
        (void)folders::remove_tree(work);
        return InstallResult{{}, std::string(sentence)};
    };
    (void)folders::remove_tree(work);
    if (files::create_folders(work)) return fail(not_saved);
    Path zip = work / "update.zip";
    Path unpacked = work / "unpacked";
    // Both calls return an error value on failure, so a truthy result means the archive or the
    // target folder is missing.
    if (files::write_whole(zip, archive) || platform::create_folder(unpacked)) {
        return fail(not_saved);
    }

    // The arguments are tar's "-xf archive -C folder", which unpacks everything into `unpacked`.
    std::vector<std::string> arguments{"-xf", platform::path_to_utf8(zip), "-C",
                                       platform::path_to_utf8(unpacked)};
    platform::ProcessOutcome run =
        context().run ? context().run(tar_path(), arguments, context().unpack_limit)
                      : platform::run_process(tar_path(), arguments, context().unpack_limit);
    // Anything other than a normal exit with code 0 counts as a failed unpack.
    if (run.end != platform::ProcessEnd::exited || run.exit_code != 0) return fail(not_unpacked);

    std::optional<Path> new_file = find_single_exe(unpacked);
    if (!new_file) return fail(not_as_expected);

    Path old = old_file_path(own.file);
    (void)platform::remove_file(old);
    // The running file is moved aside first. If this fails, nothing has changed yet.
    if (auto error = rename_entry(own.file, old)) return fail(replace_failed_message(*error));
    if (rename_entry(*new_file, own.file)) {
        (void)rename_entry(old, own.file);
        return fail(not_put_in_place);
    }

    // Extra files are taken from the folder that held the exe, so an archive with a top-level
    // folder works too.
    Path source = new_file->has_parent_path() ? new_file->parent_path() : unpacked;
    for (std::string_view name : {"README.txt", "Change log.txt"}) {
        Path from = source / platform::path_from_utf8(name);
        // Only plain files are copied, and a failed copy does not undo the update.
        if (platform::entry_kind(from) != EntryKind::file) continue;
        (void)files::copy_whole(from, own.folder / platform::path_from_utf8(name));
    }
    (void)folders::remove_tree(work);

    // A settings file that cannot be read is left alone (the save refuses).
    if (std::optional<uint32_t> build = current_build()) {
        (void)settings::save_updated_from(*build);
    }
    // Success returns the program's own path, which now holds the new file.
    return {own.file, std::nullopt};
}

InstallResult download_and_install(const UpdateInfo& offer) {
    // This check runs before the download so a build-folder copy downloads nothing; install checks
    // again.
    if (refused_in_build_folder(own_exe_and_folder())) {
        return {{}, std::string(build_folder_refusal)};
    }
    DownloadResult download = download_update(offer);
    if (download.failure) return {{}, download.failure};
    return install(download.bytes);
}

void clean_up_after_update() {
    OwnFile own = own_exe_and_folder();
    // When the program can't find itself there is nothing to clean, and nothing is reported.
    if (own.failure) return;
    (void)folders::remove_tree(own.folder / platform::path_from_utf8(work_folder_name));
    Path old = old_file_path(own.file);
    if (platform::entry_kind(old) == EntryKind::missing) return;
    // `old` is captured by value because the thread can outlive this call.
    auto body = [old] { delete_old_file(old); };
    if (context().start_thread) {
        context().start_thread(body);
    } else {
        std::thread(body).detach();
    }
}

// Tries up to 20 times, with 500 ms pauses between tries: at most 19 pauses, about 9.5 seconds in
// all. Test hooks can replace the delete and the sleep.
void delete_old_file(const Path& old_file) {
    constexpr int tries = 20;
    for (int attempt = 1; attempt <= tries; ++attempt) {
        std::optional<OsError> error = context().delete_file ? context().delete_file(old_file)
                                                             : platform::remove_file(old_file);
        if (!error) return;
        // A failed delete still ends the loop when the file is gone anyway.
        if (platform::entry_kind(old_file) == EntryKind::missing) return;
        // The last failed try returns without a pointless final pause.
        if (attempt == tries) return;
        if (context().sleep) {
            context().sleep(std::chrono::milliseconds(500));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    }
}

}  // namespace tavelin::update

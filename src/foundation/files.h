// File primitives every data change goes through: whole reads that tell
// "not found" apart, appends flushed to disk, and rewrites through a
// temporary file of the writer's own, renamed over the file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/platform.h"

namespace tavelin::files {

using platform::OsError;
using Path = std::filesystem::path;

// The file's bytes; on failure the error says whether it was "not found".
[[nodiscard]] std::optional<OsError> read_whole(const Path& path, std::string& out);

// Opens for appending (creating when missing), writes, flushes to disk.
[[nodiscard]] std::optional<OsError> append_and_flush(const Path& path, std::string_view bytes);

// ---- Appends a crash cannot leave half done ------------------------------------
// While an append to a data file is under way, a side file beside it (the
// data file's name with ".append" added) holds the file's size before the
// append, flushed to disk before the first byte is added and removed once
// the append is flushed. A record still there means the append never
// finished: the next load or append cuts the file back to that size first.
// The record is held (see platform::HeldFile) while it is read or written,
// so two copies sharing a folder never cut back each other's append.

Path append_record_path(const Path& file);

// Whether the failure is a side file in the way (a link, a folder, a file
// with a second name, or one that cannot be opened).
bool side_file_in_the_way(const OsError& error);

// Whether the data file's hold was refused: a side file in the way, or
// another copy kept the hold for the whole wait. Nothing was read or changed
// then, and the refusal is in the problem log already.
bool hold_refused(const OsError& error);

// What a caller was doing with a data file, which decides what the sentence
// of a refused hold may say.
enum class Use { read, change };

// The whole sentence for a refused hold on the data file `file`, naming it
// and saying why; none for any other failure.
std::optional<std::string> refusal(const OsError& error, const Path& file, Use use);

// refusal's sentence, or for any other failure the pattern with the error's
// text in place of its "{}".
std::string sentence_for(const OsError& error, const Path& file, Use use, std::string_view pattern);

// Settles the record of an append that never finished: a file longer than
// the record is cut back to it; a shorter one was changed since, so it is
// left as it is and the problem log says so. Without a record nothing is
// done. An error means the file may still hold the unfinished append.
[[nodiscard]] std::optional<OsError> finish_unfinished_append(const Path& file);

// finish_unfinished_append, then read_whole.
[[nodiscard]] std::optional<OsError> read_data_file(const Path& file, std::string& out);

// What the two holds of a data file share: the record held, and the file.
class DataFileHold {
public:
    // The file held; empty while nothing is.
    Path held_file() const;

protected:
    DataFileHold() = default;
    ~DataFileHold() = default;

    platform::HeldFile record_;
    Path file_;
};

// Holds a data file's side file for an append whose bytes depend on what the
// file holds then (its title line, the blank line before an entry, a check
// that it is as it was read before): from take until it is let go, another
// copy's append or rewrite waits, so the file read meanwhile is the file
// appended to, and what is noted about the append afterwards (the entries
// seen) is noted before another copy adds to it. An unfinished append is
// settled first. Reads of the file in this process while it is held leave
// the record to the hold.
class AppendHold : public DataFileHold {
public:
    AppendHold() = default;
    ~AppendHold();  // lets go; the record stays only for an append cut short
    AppendHold(const AppendHold&) = delete;
    AppendHold& operator=(const AppendHold&) = delete;

    [[nodiscard]] std::optional<OsError> take(const Path& file);
    // Appends the bytes, all or nothing even across a crash: the record is
    // written, the bytes appended and flushed, and the record emptied. The
    // hold stays until let go.
    [[nodiscard]] std::optional<OsError> append(std::string_view bytes);

private:
    bool appending_ = false;
};

// Holds a data file's side file while the whole file is rewritten, from the
// read of what it holds through the rename of what replaces it: an append
// in any copy waits and then lands in the new file, and readers are not held
// up. An unfinished append is settled first. Reads of the file in this
// process while it is held leave the record to the hold.
class RewriteHold : public DataFileHold {
public:
    RewriteHold() = default;
    ~RewriteHold();  // lets go and removes the side file
    RewriteHold(const RewriteHold&) = delete;
    RewriteHold& operator=(const RewriteHold&) = delete;

    [[nodiscard]] std::optional<OsError> take(const Path& file);
};

// ---- Whole files replaced through a temporary file of the writer's own ----
// The new bytes go to a file beside the target named "<name>.<process>-<n>.new",
// made only where nothing is, so that no two writers (two copies of the
// program sharing a folder, or two threads) ever write into one temporary
// file, and a name another writer has is never emptied. Every such name ends
// in ".new", which no data file's name does, so a temporary file a crash
// left behind is never taken for data.
//
// What a crash left is cleared only where the caller says the folder is the
// program's own (the data folder and its Backups and safety copy folders),
// and only plain files of one name, not marked read-only, named as this
// program names its temporary files. Anywhere else (a folder the user chose,
// the program's own folder) such a name may be the user's, and it stays.

// What a write clears, once its file is in place, of the temporary files
// that writers cut short left beside it.
struct Leftovers {
    enum class Rule {
        none,       // nothing: the folder is not the program's own
        data_file,  // the target's own, and the "<name>.new" older versions used
        own_folder  // those of every name `own_name` accepts
    };
    Rule rule = Rule::none;
    // data_file: the file the caller holds. A live writer of a held file
    // holds it too, so while held, the target's own are cleared whatever
    // their age; otherwise, as the rest, only once unchanged for an hour.
    Path held;
    // own_folder: whether a name (without the temporary ending) is one the
    // program writes in that folder.
    bool (*own_name)(std::string_view name) = nullptr;
};

// A data file written inside its hold.
Leftovers held_file_leftovers(const DataFileHold& hold);
// A file whose writers all take turns through another hold while they
// write (the problem log's turn), which the caller keeps as `turn`: while
// it is held, the file's own are cleared whatever their age.
Leftovers held_file_leftovers(const Path& file, const platform::HeldFile& turn);
// A folder of the program's own inside the data folder, where each write
// takes a new name, so another name's leftovers are never cleared otherwise.
Leftovers own_folder_leftovers(bool (*own_name)(std::string_view name));

// Writes the bytes to a temporary file of this writer's own beside `path`,
// flushes it and renames it over `path`, then clears the leftovers asked
// for. On failure the temporary file is removed and `path` is untouched;
// once the rename is done the replace succeeded, whatever follows.
[[nodiscard]] std::optional<OsError> replace_via_new(const Path& path, std::string_view bytes,
                                                     const Leftovers& leftovers = {});

// Creates the file and writes it; fails when it already exists.
[[nodiscard]] std::optional<OsError> create_new(const Path& path, std::string_view bytes);

// Writes the whole file in one write (creating or truncating), flushed.
[[nodiscard]] std::optional<OsError> write_whole(const Path& path, std::string_view bytes);

// The system's error for a std::filesystem failure, with the same code and
// text the platform layer gives (the MinGW library reports C runtime errno
// values, which are turned into the Windows codes they stand for).
OsError os_error_from(const std::error_code& code);

// The system's "not enough memory" error, for a file too large to read.
OsError out_of_memory();

// None when the entry's metadata can be read (it exists, following links);
// otherwise why not, so that "not found" can be told apart from a failure.
[[nodiscard]] std::optional<OsError> metadata_error(const Path& path);

// Creates the folder and any missing parents; an existing folder is fine.
[[nodiscard]] std::optional<OsError> create_folders(const Path& folder);

// Copies the whole file through a temporary file as replace_via_new does,
// clearing nothing; on failure `to` is as it was and no temporary file is left.
[[nodiscard]] std::optional<OsError> copy_whole(const Path& from, const Path& to);

// Copies the whole file to `to`, which must be free, replacing nothing:
// the bytes go to a temporary file of this writer's own, flushed, which is
// then renamed to `to` only while nothing is there, and the leftovers asked
// for are cleared. When another process took the name meanwhile, the error
// says already_there() and nothing of this copy is left.
[[nodiscard]] std::optional<OsError> copy_to_free_name(const Path& from, const Path& to,
                                                       const Leftovers& leftovers = {});

struct FolderEntry {
    Path path;                  // the folder joined with the name
    std::string name;           // the name as UTF-8, ill-formed parts as U+FFFD
    bool name_is_valid = true;  // false when the name had to be repaired
    bool regular_file = false;  // a plain file, not a folder or a link
};

// The entries of a folder in the order the system lists them.
[[nodiscard]] std::optional<OsError> list_folder(const Path& folder,
                                                 std::vector<FolderEntry>& entries);

// The last component of a path as UTF-8 (ill-formed parts as U+FFFD).
std::string file_name_text(const Path& path);

// The whole path as UTF-8 (ill-formed parts as U+FFFD).
std::string path_text(const Path& path);

}  // namespace tavelin::files

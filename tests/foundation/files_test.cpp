#include "foundation/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/native.h"
#include "platform/platform.h"
#include "test_support/interrupted_writes.h"
#include "test_support/scoped_overrides.h"
#include "test_support/scoped_work_folder.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#if defined(__linux__)
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

// Every fsync of the test program passes through here and goes on to the
// system unchanged; while a test records, the name of each file flushed is
// kept, as the system names it at that moment.
namespace {
std::atomic<bool> recording_flushes{false};
std::mutex flushed_lock;
std::vector<std::string> flushed_names;
}  // namespace

extern "C" int fsync(int fd) {
    if (recording_flushes.load()) {
        char name[4096];
        std::string link = "/proc/self/fd/" + std::to_string(fd);
        ssize_t size = ::readlink(link.c_str(), name, sizeof name);
        if (size > 0) {
            std::lock_guard guard(flushed_lock);
            flushed_names.emplace_back(name, static_cast<size_t>(size));
        }
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}
#endif

namespace tavelin::files {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
protected:
    Path at(std::string_view relative) const {
        return work_.path() / platform::path_from_utf8(relative);
    }
    std::string read(std::string_view relative) const {
        std::string bytes;
        EXPECT_FALSE(read_whole(at(relative), bytes)) << relative;
        return bytes;
    }

    test::ScopedWorkFolder work_;
};

TEST_F(FilesTest, ReadingTellsNotFoundApartFromOtherFailures) {
    work_.write("file.txt", "bytes\r\n");
    fs::create_directories(at("folder"));
    struct Case {
        std::string path;
        bool fails;
        bool not_found;
    };
    const std::vector<Case> cases = {
        {"file.txt", false, false},
        {"missing.txt", true, true},
        {"no such folder/file.txt", true, true},
        {"folder", true, false},
    };
    for (const auto& c : cases) {
        std::string bytes = "left over";
        auto error = read_whole(at(c.path), bytes);
        ASSERT_EQ(error.has_value(), c.fails) << c.path;
        if (error) {
            EXPECT_EQ(error->not_found(), c.not_found) << c.path;
            EXPECT_NE(error->text.find(" (os error "), std::string::npos) << error->text;
        } else {
            EXPECT_EQ(bytes, "bytes\r\n");
        }
        auto metadata = metadata_error(at(c.path));
        EXPECT_EQ(metadata.has_value(), c.not_found) << c.path;
        if (metadata) {
            EXPECT_TRUE(metadata->not_found()) << c.path;
        }
    }
}

TEST_F(FilesTest, AppendCreatesAndNeverTruncates) {
    ASSERT_FALSE(append_and_flush(at("a.txt"), "one\r\n"));
    ASSERT_FALSE(append_and_flush(at("a.txt"), "two\r\n"));
    EXPECT_EQ(read("a.txt"), "one\r\ntwo\r\n");
}

// ---- The record of an unfinished append ---------------------------------------

TEST_F(FilesTest, TheRecordOfAnUnfinishedAppendIsSettledByTheNextRead) {
    struct Case {
        std::string record;
        std::string after;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {"3\r\n", "abc", "was cut short, so it was taken back (3 bytes)."},
        {"6\r\n", "abcdef", ""},  // stopped before its first byte
        {"9\r\n", "abcdef",
         "is shorter (6 bytes) than before an addition to it that was cut short (9 bytes), so it "
         "was left as it is."},
        // A record cut short itself: the append had not begun.
        {"3", "abcdef", ""},
        {"", "abcdef", ""},
        {"+3\r\n", "abcdef", ""},
        {"x\r\n", "abcdef", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        work_.write("data.txt", "abcdef");
        work_.write("data.txt.append", c.record);
        std::string bytes;
        ASSERT_FALSE(read_data_file(at("data.txt"), bytes));
        EXPECT_EQ(bytes, c.after);
        EXPECT_EQ(read("data.txt"), c.after);
        EXPECT_FALSE(work_.exists("data.txt.append"));
        if (!c.logged.empty()) {
            EXPECT_NE(work_.read("data/problem log.txt").find(c.logged), std::string::npos);
        }
    }
    work_.write("gone.txt.append", "3\r\n");
    std::string bytes;
    auto missing = read_data_file(at("gone.txt"), bytes);
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->not_found());
    EXPECT_FALSE(work_.exists("gone.txt.append"));
}

// The record of another copy's append that is still going on is that
// copy's: a reader waits for it and never cuts the file back.
TEST_F(FilesTest, ARecordHeldByAnAppendUnderWayIsLeftToIt) {
    work_.write("data.txt", "abc");
    platform::HeldFile record;
    ASSERT_FALSE(platform::hold_file(append_record_path(at("data.txt")), true, record));
    ASSERT_FALSE(record.replace("3\r\n"));
    work_.write("data.txt", "abcde");  // half of its append

    std::string seen;
    std::thread reader([&] { EXPECT_FALSE(read_data_file(at("data.txt"), seen)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    work_.write("data.txt", "abcdefg");  // the rest
    ASSERT_FALSE(record.replace(""));
    ASSERT_FALSE(record.remove());
    reader.join();
    EXPECT_EQ(seen, "abcdefg");
    EXPECT_EQ(read("data.txt"), "abcdefg");
}

// A hold another copy keeps for the whole wait is refused: a change says
// nothing in the file was changed, a read only that the file is in use, and
// nothing is read or changed. Each refusal is one line of the problem log.
TEST_F(FilesTest, AHoldKeptElsewhereForTheWholeWaitIsRefusedWithTheSentenceForItsUse) {
    work_.write("data.txt", "abc");
    platform::HeldFile other;
    ASSERT_FALSE(platform::hold_file(append_record_path(at("data.txt")), true, other));
    const std::string in_use =
        platform::path_to_utf8(at("data.txt")) + " is in use by another copy of Tavelin";
    const std::string changed =
        in_use + ", so nothing in it was changed. Please try again in a moment.";
    const std::string read_only = in_use + ". Please try again in a moment.";
    struct Case {
        std::string what;
        std::function<std::optional<OsError>()> run;
        Use use;
        std::string sentence;
    };
    const std::vector<Case> cases = {
        {"an append", [&] { return AppendHold().take(at("data.txt")); }, Use::change, changed},
        {"a rewrite", [&] { return RewriteHold().take(at("data.txt")); }, Use::change, changed},
        {"a read",
         [&] {
             std::string bytes;
             auto error = read_data_file(at("data.txt"), bytes);
             EXPECT_EQ(bytes, "");
             return error;
         },
         Use::read, read_only},
    };
    {
        // Each pause lasts to the next tick of Windows' usual timer, and each
        // try takes a while: the refusal still comes once the ten seconds have
        // passed, at most one pause and try later.
        test::ScopedCountedPauses counted({}, std::chrono::microseconds(15625),
                                          std::chrono::milliseconds(1));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const int64_t started_us = counted.now_us();
            const auto error = c.run();
            const int64_t waited_us = counted.now_us() - started_us;
            EXPECT_GE(waited_us, int64_t{platform::usual_hold_wait_ms} * 1000);
            EXPECT_LE(waited_us, int64_t{platform::usual_hold_wait_ms} * 1000 + 31250 + 1000);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code, platform::held_by_another_copy);
            EXPECT_TRUE(hold_refused(*error));
            EXPECT_EQ(sentence_for(*error, at("data.txt"), c.use, "Writing failed ({})."),
                      c.sentence);
            const std::string log = work_.read("data/problem log.txt");
            EXPECT_TRUE(log.ends_with("ERROR: " + c.sentence + "\r\n")) << log;
        }
    }
    EXPECT_EQ(read("data.txt"), "abc");
    const std::string log = work_.read("data/problem log.txt");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;

    // Any other failure is the caller's own sentence around the system's text.
    const OsError missing = platform::make_os_error(ENOENT);
    EXPECT_FALSE(hold_refused(missing));
    EXPECT_EQ(refusal(missing, at("data.txt"), Use::change), std::nullopt);
    EXPECT_EQ(sentence_for(missing, at("data.txt"), Use::change, "Writing failed ({})."),
              "Writing failed (" + missing.text + ").");
}

// Appends through a hold that is let go at once.
std::optional<OsError> append_in_hold(const Path& file, std::string_view bytes) {
    AppendHold hold;
    if (auto error = hold.take(file)) return error;
    return hold.append(bytes);
}

TEST_F(FilesTest, AnAppendInAHoldLeavesNoRecordOnceLetGo) {
    ASSERT_FALSE(append_in_hold(at("data.txt"), "one\r\n"));
    ASSERT_FALSE(append_in_hold(at("data.txt"), "two\r\n"));
    EXPECT_EQ(read("data.txt"), "one\r\ntwo\r\n");
    EXPECT_FALSE(work_.exists("data.txt.append"));

    // The record is written before the first byte; after the last it takes
    // nothing back while the hold stays, and is gone once it is let go.
    std::vector<std::string> records_seen;
    auto note_record = [&](const Path& path, std::string_view bytes, platform::WriteMode mode,
                           bool flush) {
        std::string record = "missing";
        if (platform::entry_kind(append_record_path(path)) != platform::EntryKind::missing) {
            // Windows lets nobody else open a held file, not even to read it.
            record = "there";
#ifndef _WIN32
            (void)read_whole(append_record_path(path), record);
#endif
        }
        records_seen.push_back(record);
        return platform::native::write_file(path, bytes, mode, flush);
    };
    {
        AppendHold hold;
        ASSERT_FALSE(hold.take(at("data.txt")));
        platform::overrides().write_file = note_record;
        auto error = hold.append("three\r\n");
        platform::overrides().write_file = nullptr;
        ASSERT_FALSE(error);
#ifndef _WIN32
        EXPECT_EQ(read("data.txt.append"), "");
#endif
    }
#ifdef _WIN32
    EXPECT_EQ(records_seen, std::vector<std::string>{"there"});
#else
    EXPECT_EQ(records_seen, std::vector<std::string>{"10\r\n"});
#endif
    EXPECT_FALSE(work_.exists("data.txt.append"));
}

TEST_F(FilesTest, CreateNewRefusesAnExistingFile) {
    ASSERT_FALSE(create_new(at("a.txt"), "first"));
    auto error = create_new(at("a.txt"), "second");
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->not_found());
    EXPECT_EQ(read("a.txt"), "first");
}

TEST_F(FilesTest, ReplaceViaNewLeavesTheTargetWholeWhicheverStepFails) {
    work_.write("a.txt", "old");
    ASSERT_FALSE(replace_via_new(at("a.txt"), "new"));
    EXPECT_EQ(read("a.txt"), "new");
    EXPECT_TRUE(work_.temporaries().empty());

    // The temporary file cannot be written.
    {
        test::ScopedRefusedTemporaries refused;
        EXPECT_TRUE(replace_via_new(at("a.txt"), "newer"));
    }
    EXPECT_EQ(read("a.txt"), "new");

    // The temporary file is written but cannot be renamed over a folder that holds something.
    fs::create_directories(at("b.txt/inside"));
    EXPECT_TRUE(replace_via_new(at("b.txt"), "bytes"));
    EXPECT_TRUE(fs::is_directory(at("b.txt/inside")));
    EXPECT_TRUE(work_.temporaries().empty()) << "a failed rename removes the temporary file";

    // A copy goes the same way.
    work_.write("from.txt", "copied");
    ASSERT_FALSE(copy_whole(at("from.txt"), at("to.txt")));
    EXPECT_EQ(read("to.txt"), "copied");
    EXPECT_TRUE(work_.temporaries().empty());
    auto missing = copy_whole(at("missing.txt"), at("to.txt"));
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->not_found());
    EXPECT_EQ(read("to.txt"), "copied");
}

// Another writer (another copy of the program) takes the very name this
// one was about to use: that file is left to it, and this writer goes on
// under a name of its own.
TEST_F(FilesTest, ATemporaryNameAnotherWriterHasIsNeverWrittenInto) {
    work_.write("a.txt", "old");
    work_.write("free.txt", "free");
    std::vector<Path> taken;
    bool take_next = true;
    platform::overrides().write_file = [&](const Path& path, std::string_view bytes,
                                           platform::WriteMode mode,
                                           bool flush) -> std::optional<OsError> {
        if (mode == platform::WriteMode::create_new && take_next) {
            take_next = false;
            taken.push_back(path);
            EXPECT_FALSE(platform::native::write_file(path, "the other writer's", mode, false));
        }
        return platform::native::write_file(path, bytes, mode, flush);
    };
    const auto replaced = replace_via_new(at("a.txt"), "new");
    take_next = true;
    const auto copied = copy_to_free_name(at("free.txt"), at("copy.txt"));
    platform::overrides().write_file = nullptr;
    ASSERT_FALSE(replaced);
    ASSERT_FALSE(copied);
    EXPECT_EQ(read("a.txt"), "new");
    EXPECT_EQ(read("copy.txt"), "free");
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_TRUE(file_name_text(taken[0]).starts_with("a.txt."));
    EXPECT_TRUE(file_name_text(taken[1]).starts_with("copy.txt."));
    for (const Path& other : taken) {
        std::string bytes;
        EXPECT_FALSE(read_whole(other, bytes));
        EXPECT_EQ(bytes, "the other writer's");
    }
    EXPECT_EQ(work_.temporaries().size(), 2u) << "only the other writer's";
}

// ---- What a write clears of writers cut short -----------------------------------

// Where the write stands decides what it clears: nothing outside the
// program's own folders; beside a data file only that file's own, and while
// it is held (or the turn its writers take is kept) whatever their age; in a
// folder of the program's own, those of every name the program writes
// there. Names only alike always stay.
TEST_F(FilesTest, AWriteClearsOnlyTheLeftoversItsFolderAllows) {
    const auto now = fs::file_time_type::clock::now();
    enum Rule { nowhere, held, hold_not_taken, own_folder, turn_kept, turn_not_kept };
    struct Case {
        std::string name;
        int minutes_old;
        std::vector<Rule> removed_by;
    };
    const std::vector<Case> cases = {
        {"copy 9.txt.123-4.new", 120, {held, hold_not_taken, own_folder}},
        // A live writer's, unless the file is held: under an hour old.
        {"copy 9.txt.999-1.new", 0, {held}},
        {"copy 9.txt.555-1.new", 30, {held}},
        {"copy 9.txt.556-1.new", 58, {held}},
        {"copy 9.txt.new", 120, {held, hold_not_taken}},  // older versions' name
        {"copy 1.txt.77-0.new", 120, {own_folder}},       // beside a data file: maybe a held file's
        {"copy 1.txt.78-0.new", 0, {}},
        {"copy 1.txt.79-0.new", 30, {}},
        {"copy 1.txt.new", 120, {}},
        // A user's files that look like temporary files.
        {"notes.123-4.new", 120, {}},
        {"budget.2023-05.new", 120, {}},
        {"Scan 12.1-2.new", 120, {}},
        {"Budget.2024-2025.new", 120, {}},
        {"report.html.new", 120, {}},
        {"copy 9.txt.12.new", 120, {}},
        {"copy 9.txt.x1-2.new", 120, {}},
        {".1-2.new", 120, {}},
    };
    for (Rule rule : {nowhere, held, hold_not_taken, own_folder, turn_kept, turn_not_kept}) {
        SCOPED_TRACE(rule);
        // A turn kept stands for the file's hold, one not kept for none.
        const Rule as = rule == turn_kept ? held : rule == turn_not_kept ? hold_not_taken : rule;
        const std::string folder = "folder " + std::to_string(rule) + "/";
        for (const Case& c : cases) {
            work_.write(folder + c.name, "left");
            fs::last_write_time(at(folder + c.name), now - std::chrono::minutes(c.minutes_old));
        }
        fs::create_directories(at(folder + "copy 9.txt.1-2.new"));
        const Path target = at(folder + "copy 9.txt");
        RewriteHold hold;
        if (rule == held) {
            ASSERT_FALSE(hold.take(target));
        }
        Leftovers leftovers;
        if (rule == held || rule == hold_not_taken) leftovers = held_file_leftovers(hold);
        if (rule == own_folder) {
            leftovers = own_folder_leftovers(
                [](std::string_view name) { return name.starts_with("copy "); });
        }
        platform::HeldFile turn;
        if (rule == turn_kept) {
            ASSERT_FALSE(platform::hold_file(at(folder + "turn"), true, turn));
        }
        if (rule == turn_kept || rule == turn_not_kept) {
            leftovers = held_file_leftovers(target, turn);
        }
        ASSERT_FALSE(replace_via_new(target, "new", leftovers));
        for (const Case& c : cases) {
            const bool removed =
                std::find(c.removed_by.begin(), c.removed_by.end(), as) != c.removed_by.end();
            EXPECT_EQ(work_.exists(folder + c.name), !removed) << c.name;
        }
        EXPECT_TRUE(work_.exists(folder + "copy 9.txt.1-2.new"));
        EXPECT_EQ(read(folder + "copy 9.txt"), "new");
    }
}

// A writer paused between its write and its rename for over an hour (a
// computer asleep) while it holds its file: what other copies write
// beside it meanwhile leaves its temporary file, and its save goes through.
TEST_F(FilesTest, AWriterPausedInsideItsHoldKeepsItsTemporaryFile) {
    work_.write("data/settings.txt", "old");
    work_.write("data/readings.csv", "old");
    work_.write("data/problem log.txt", "old");
    bool paused = false;
    platform::overrides().write_file = [&](const Path& path, std::string_view bytes,
                                           platform::WriteMode mode,
                                           bool flush) -> std::optional<OsError> {
        auto error = platform::native::write_file(path, bytes, mode, flush);
        if (paused || error || !file_name_text(path).starts_with("settings.txt.")) return error;
        paused = true;
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(2));
        RewriteHold other;
        EXPECT_FALSE(other.take(at("data/readings.csv")));
        EXPECT_FALSE(replace_via_new(at("data/readings.csv"), "new", held_file_leftovers(other)));
        platform::HeldFile turn;
        EXPECT_FALSE(platform::hold_file(at("data/problem log.txt.turn"), true, turn));
        EXPECT_FALSE(replace_via_new(at("data/problem log.txt"), "new",
                                     held_file_leftovers(at("data/problem log.txt"), turn)));
        (void)turn.remove();
        return error;
    };
    std::optional<OsError> saved;
    {
        RewriteHold hold;
        ASSERT_FALSE(hold.take(at("data/settings.txt")));
        saved = replace_via_new(at("data/settings.txt"), "new", held_file_leftovers(hold));
    }
    platform::overrides().write_file = nullptr;
    ASSERT_TRUE(paused);
    EXPECT_FALSE(saved) << saved->text;
    EXPECT_EQ(read("data/settings.txt"), "new");
    EXPECT_EQ(read("data/readings.csv"), "new");
    EXPECT_TRUE(work_.temporaries("data").empty());
}

// What is not a plain file of one name that may be written was not left by
// this program, whatever its name: it stays even beside a held file.
TEST_F(FilesTest, OnlyPlainWritableFilesOfOneNameAreCleared) {
    work_.write("data/settings.txt", "old");
    work_.write("data/settings.txt.1-1.new", "left");
    work_.write("data/settings.txt.1-2.new", "read-only");
    fs::permissions(at("data/settings.txt.1-2.new"),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    work_.write("mine.txt", "the user's");
    fs::create_hard_link(at("mine.txt"), at("data/settings.txt.1-3.new"));
#ifndef _WIN32
    ASSERT_EQ(::mkfifo(at("data/settings.txt.1-4.new").c_str(), 0644), 0);
    fs::create_symlink(at("mine.txt"), at("data/settings.txt.1-5.new"));
#endif
    {
        RewriteHold hold;
        ASSERT_FALSE(hold.take(at("data/settings.txt")));
        ASSERT_FALSE(replace_via_new(at("data/settings.txt"), "new", held_file_leftovers(hold)));
    }
    EXPECT_FALSE(work_.exists("data/settings.txt.1-1.new"));
    EXPECT_EQ(read("data/settings.txt.1-2.new"), "read-only");
    EXPECT_EQ(read("data/settings.txt.1-3.new"), "the user's");
#ifndef _WIN32
    EXPECT_TRUE(work_.exists("data/settings.txt.1-4.new"));
    EXPECT_TRUE(work_.exists("data/settings.txt.1-5.new"));
#endif
    EXPECT_EQ(read("mine.txt"), "the user's");
    fs::permissions(at("data/settings.txt.1-2.new"), fs::perms::owner_write, fs::perm_options::add);
}

#if defined(__linux__)
// A crash between the rename and the disk write would otherwise leave an
// empty or partial file in place of the old one.
TEST_F(FilesTest, TheNewFileIsOnDiskBeforeItReplacesTheOriginal) {
    work_.write("a.txt", "old");
    work_.write("from.txt", "copied");
    const fs::path folder = fs::canonical(work_.path());
    {
        std::lock_guard guard(flushed_lock);
        flushed_names.clear();
    }
    recording_flushes = true;
    auto replaced = replace_via_new(at("a.txt"), "new");
    auto copied = copy_whole(at("from.txt"), at("to.txt"));
    auto appended = append_and_flush(at("log.txt"), "line\r\n");
    recording_flushes = false;
    ASSERT_FALSE(replaced);
    ASSERT_FALSE(copied);
    ASSERT_FALSE(appended);
    std::lock_guard guard(flushed_lock);
    // Flushed while still under a temporary name, so before the rename.
    ASSERT_EQ(flushed_names.size(), 3u);
    for (size_t i = 0; i < 2; ++i) {
        const std::string start = (folder / (i == 0 ? "a.txt." : "to.txt.")).string();
        EXPECT_TRUE(flushed_names[i].starts_with(start) && flushed_names[i].ends_with(".new"))
            << flushed_names[i];
    }
    EXPECT_EQ(flushed_names[2], (folder / "log.txt").string());
}
#endif

TEST_F(FilesTest, ListingMarksPlainFilesAndNamesThatNeededRepair) {
    work_.write("list/plain.txt", "x");
    fs::create_directories(at("list/folder"));
#ifndef _WIN32
    fs::create_symlink("plain.txt", at("list/link.txt"));
    work_.write("list/bad\xFF.txt", "x");
#endif
    std::vector<FolderEntry> entries;
    ASSERT_FALSE(list_folder(at("list"), entries));
    struct Seen {
        bool valid;
        bool regular;
    };
    std::map<std::string, Seen> seen;
    for (const auto& entry : entries) {
        EXPECT_EQ(entry.path.parent_path(), at("list"));
        seen[entry.name] = Seen{entry.name_is_valid, entry.regular_file};
    }
    EXPECT_TRUE(seen.at("plain.txt").valid && seen.at("plain.txt").regular);
    EXPECT_FALSE(seen.at("folder").regular);
#ifndef _WIN32
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_FALSE(seen.at("link.txt").regular) << "a link is not a plain file";
    EXPECT_FALSE(seen.at("bad\xEF\xBF\xBD.txt").valid);
    EXPECT_TRUE(seen.at("bad\xEF\xBF\xBD.txt").regular);
#endif

    EXPECT_TRUE(list_folder(at("no such folder"), entries));
    EXPECT_TRUE(entries.empty());
}

}  // namespace
}  // namespace tavelin::files

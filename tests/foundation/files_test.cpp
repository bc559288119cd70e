#include "foundation/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/native.h"
#include "platform/platform.h"
#include "test_support/scoped_work_folder.h"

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

// A hold another copy keeps for the whole wait is refused with a sentence
// that names the wait, never a step that did not run, and changes nothing.
TEST_F(FilesTest, AHoldKeptElsewhereForTheWholeWaitSaysSoAndChangesNothing) {
    work_.write("data.txt", "abc");
    platform::HeldFile other;
    ASSERT_FALSE(platform::hold_file(append_record_path(at("data.txt")), true, other));
    platform::overrides().hold_pause = [](int) {};
    AppendHold append;
    auto append_error = append.take(at("data.txt"));
    RewriteHold rewrite;
    auto rewrite_error = rewrite.take(at("data.txt"));
    platform::overrides().hold_pause = nullptr;
    for (const auto& error : {append_error, rewrite_error}) {
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->held_elsewhere());
        EXPECT_TRUE(is_whole_sentence(*error));
        EXPECT_EQ(sentence_for(*error, "Writing failed ({})."), error->text);
        EXPECT_EQ(error->text, platform::path_to_utf8(at("data.txt")) +
                                   " is in use by another copy of Tavelin, so nothing in it was "
                                   "changed. Please try again in a moment.");
    }
    EXPECT_EQ(read("data.txt"), "abc");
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
    EXPECT_FALSE(work_.exists("a.txt.new"));

    // The ".new" file cannot be written.
    fs::create_directories(at("a.txt.new"));
    EXPECT_TRUE(replace_via_new(at("a.txt"), "newer"));
    EXPECT_EQ(read("a.txt"), "new");
    fs::remove(at("a.txt.new"));

    // The ".new" file is written but cannot be renamed over a folder that holds something.
    fs::create_directories(at("b.txt/inside"));
    EXPECT_TRUE(replace_via_new(at("b.txt"), "bytes"));
    EXPECT_TRUE(fs::is_directory(at("b.txt/inside")));
    EXPECT_FALSE(work_.exists("b.txt.new")) << "a failed rename removes the .new file";

    // A copy goes the same way.
    work_.write("from.txt", "copied");
    ASSERT_FALSE(copy_whole(at("from.txt"), at("to.txt")));
    EXPECT_EQ(read("to.txt"), "copied");
    EXPECT_FALSE(work_.exists("to.txt.new"));
    auto missing = copy_whole(at("missing.txt"), at("to.txt"));
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->not_found());
    EXPECT_EQ(read("to.txt"), "copied");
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
    // Flushed while still named ".new", so before the rename.
    EXPECT_EQ(flushed_names, (std::vector<std::string>{(folder / "a.txt.new").string(),
                                                       (folder / "to.txt.new").string(),
                                                       (folder / "log.txt").string()}));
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

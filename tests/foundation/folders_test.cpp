/*
 * Checks the folder helpers: recognizing a build folder by its parent named target, finding and
 * entering the program folder, and moving old items from beside the program into its data folder.
 * FolderMove gives each test a fresh scoped work folder, and move_into_data_folder acts on it,
 * creating data inside it. The report tests first place files in the old and new places and
 * compare the returned text. They then check where each file's contents ended up and call the move
 * again to see what it repeats. On POSIX systems CopyingMove puts data on another file system, so
 * the copying path is exercised, including failed copies and links.
 */
#include "foundation/folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "test_support/scoped_work_folder.h"

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace tavelin::folders {
namespace {

namespace fs = std::filesystem;

// A folder counts as a build folder only when its parent is named target, in any letter case. The
// target folder itself, a top-level /target, the root and a parent named targets all give false.
TEST(Folders, BuildFolderIsTheOneInsideTarget) {
    struct Case {
        const char* folder;
        bool build;
    };
    for (Case c : {Case{"/work/app/target/debug", true}, Case{"/work/app/Target/release", true},
                   Case{"/work/app/TARGET/x", true}, Case{"/work/app/target", false},
                   Case{"/opt/Foo", false}, Case{"/target", false}, Case{"/", false},
                   Case{"/work/targets/debug", false}}) {
        EXPECT_EQ(is_build_folder(platform::path_from_utf8(c.folder)), c.build) << c.folder;
    }
}

TEST(Folders, ProgramFolderHoldsTheTestProgram) {
    std::optional<Path> folder = program_folder();
    ASSERT_TRUE(folder);
    EXPECT_TRUE(fs::is_directory(*folder));
    // The Windows tests run from target/windows, a build folder.
    EXPECT_EQ(is_development_build(), is_build_folder(*folder));
}

// The scoped work folder is the working folder before the call. A development build must leave it
// there, since a build folder is not entered, while any other build must switch to the program
// folder.
TEST(Folders, EnteringTheProgramFolderMakesItTheWorkingFolder) {
    test::ScopedWorkFolder work;
    enter_program_folder();
    if (is_development_build()) {
        EXPECT_TRUE(fs::equivalent(fs::current_path(), work.path()))
            << "a build folder is not entered";
    } else {
        EXPECT_TRUE(fs::equivalent(fs::current_path(), *program_folder()));
    }
}

// Each test gets its own scoped work folder, which the move helpers below treat as the folder
// beside the program.
class FolderMove : public ::testing::Test {
protected:
    test::ScopedWorkFolder work_;
};

// other_copy_path takes a name relative to the data folder, written with either slash. It gives
// the old place beside the program only if that exists and the new place does not; otherwise it
// gives the path inside data. For example, with only base/log.txt present, data\log.txt maps to
// base/log.txt. The readings.csv row shows that a name outside the four moved items always maps
// inside data.
TEST_F(FolderMove, OtherCopyPathFindsTheOldPlaceOnlyWhenItIsTheOnlyOne) {
    const Path base = work_.path();
    EXPECT_EQ(other_copy_path(base, "data\\log.txt"), base / "data" / "log.txt") << "neither";
    work_.write("log.txt", "old");
    EXPECT_EQ(other_copy_path(base, "data\\log.txt"), base / "log.txt");
    EXPECT_EQ(other_copy_path(base, "data/log.txt"), base / "log.txt");
    work_.write("data/log.txt", "new");
    EXPECT_EQ(other_copy_path(base, "data\\log.txt"), base / "data" / "log.txt") << "both";

    work_.write("readings.csv", "old place is not one of the four");
    EXPECT_EQ(other_copy_path(base, "data\\readings.csv"), base / "data" / "readings.csv");
    // A folder left in the old place counts as an old copy just as a file does.
    fs::create_directories(base / "Backups");
    EXPECT_EQ(other_copy_path(base, "data\\Backups"), base / "Backups");
    work_.write("food lookups.json", "{}");
    EXPECT_EQ(other_copy_path(base, "data\\food lookups.json"), base / "food lookups.json");
    work_.write("settings.txt", "old");
    EXPECT_EQ(other_copy_path(base, "data\\settings.txt"), base / "settings.txt");
}

// With nothing beside the program to move, no report is given, even when the data folder already
// holds a file. The data folder itself is still created.
TEST_F(FolderMove, NothingToDoGivesNoReport) {
    EXPECT_FALSE(move_into_data_folder());
    EXPECT_TRUE(work_.exists("data")) << "the data folder is made at every start";
    work_.write("data/log.txt", "only the new place");
    EXPECT_FALSE(move_into_data_folder());
}

// Each case lists what sits beside the program and what already sits in data; a trailing slash
// marks a folder. Moved items are joined with commas and a final "and", and the closing sentence
// says "it" for one item and "them" for more. Each item found in both places adds its own
// paragraph after a blank line.
TEST_F(FolderMove, ReportsForEachMix) {
    const std::string moved = "Moved into the data folder, next to the program: ";
    const std::string kept = ". Everything that isn't the program itself is kept there now. ";
    const std::string both_log =
        "There is also your food log (log.txt) in the program's folder, outside the data folder. "
        "The program now uses the one in the data folder, so the other was left where it is, "
        "unchanged.";
    struct Case {
        std::vector<std::string> old_items, new_items;
        std::string report;
    };
    const Case cases[] = {
        {{"settings.txt", "log.txt"},
         {},
         moved + "your settings (settings.txt) and your food log (log.txt)" + kept +
             "Nothing in them was changed."},
        {{"Backups/"}, {}, moved + "the Backups folder" + kept + "Nothing in it was changed."},
        {{"food lookups.json"},
         {},
         moved + "your saved food lookups" + kept + "Nothing in it was changed."},
        {{"settings.txt", "food lookups.json", "Backups/"},
         {},
         moved + "your settings (settings.txt), your saved food lookups and the Backups folder" +
             kept + "Nothing in them was changed."},
        {{"settings.txt", "log.txt", "food lookups.json", "Backups/"},
         {},
         moved +
             "your settings (settings.txt), your food log (log.txt), your saved food lookups and "
             "the Backups folder" +
             kept + "Nothing in them was changed."},
        {{"log.txt"}, {"log.txt"}, both_log},
        {{"settings.txt", "log.txt", "Backups/"},
         {"log.txt", "Backups/"},
         moved + "your settings (settings.txt)" + kept + "Nothing in it was changed.\n\n" +
             both_log +
             "\n\nThere is also the Backups folder in the program's folder, outside the data "
             "folder. The program now uses the one in the data folder, so the other was left "
             "where it is, unchanged."},
    };
    for (const Case& c : cases) {
        // A fresh work folder per case keeps one case's files out of the next.
        test::ScopedWorkFolder work;
        for (const std::string& name : c.old_items) {
            // A folder item is created by writing a file beneath it, so the folder exists and has
            // contents to check after the move.
            if (name.back() == '/')
                work.write(name + "2024.csv", "old " + name);
            else
                work.write(name, "old " + name);
        }
        for (const std::string& name : c.new_items) {
            if (name.back() == '/')
                work.write("data/" + name + "2024.csv", "new " + name);
            else
                work.write("data/" + name, "new " + name);
        }
        // Every case has something beside the program, so a report is required.
        std::optional<std::string> report = move_into_data_folder();
        ASSERT_TRUE(report);
        EXPECT_EQ(*report, c.report);

        // After the move, data holds the old contents for a moved item and keeps the new contents
        // for an item in both places. The old place is gone only for moved items.
        for (const std::string& name : c.old_items) {
            bool in_both =
                std::find(c.new_items.begin(), c.new_items.end(), name) != c.new_items.end();
            std::string file = name.back() == '/' ? name + "2024.csv" : name;
            EXPECT_EQ(work.read("data/" + file), (in_both ? "new " : "old ") + name);
            EXPECT_EQ(work.exists(file), in_both) << file;
        }
        // Moved items are gone from the old place; an item in both places is
        // mentioned again at every start.
        std::optional<std::string> again = move_into_data_folder();
        // A second run reports again only when some item was in both places, and that report
        // starts with the leftover notice rather than a move.
        EXPECT_EQ(again.has_value(), !c.new_items.empty());
        if (again) {
            EXPECT_EQ(again->rfind("There is also ", 0), 0u);
        }
    }
}

#ifndef _WIN32

// A data folder on another file system, so that a rename cannot move
// anything into it and the copy has to.
class CopyingMove : public FolderMove {
protected:
    // The test is skipped unless /dev/shm lies on a different device than the work folder, because
    // only then does a rename into data fail and force a copy.
    void SetUp() override {
        struct stat here {
        }, shm{};
        if (::stat(work_.path().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 ||
            here.st_dev == shm.st_dev) {
            GTEST_SKIP() << "needs /dev/shm on another file system than the temporary folder";
        }
        // The link makes work/data point into /dev/shm, so the move's destination is on the other
        // file system while its path stays the same.
        elsewhere_ = fs::path("/dev/shm") / work_.path().filename();
        fs::create_directories(elsewhere_);
        fs::create_directory_symlink(elsewhere_, work_.path() / "data");
    }
    // The folder in /dev/shm lies outside the work folder, so it is removed here. Errors are
    // ignored so that a failed removal does not fail the test.
    void TearDown() override {
        std::error_code ignored;
        if (!elsewhere_.empty()) fs::remove_all(elsewhere_, ignored);
    }

    fs::path elsewhere_;
};

// A socket's name can be listed but not opened, even by an administrator.
void make_unreadable_entry(const fs::path& path) {
    // Binding a Unix socket to the path leaves a socket entry in the folder after the descriptor
    // is closed. The copy then fails on that entry while its neighbours copy normally.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string text = path.string();
    // sun_path must also hold the terminating zero, which the zeroed address supplies, so the path
    // must be strictly shorter than the field.
    ASSERT_LT(text.size(), sizeof address.sun_path);
    std::copy(text.begin(), text.end(), address.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

// Nested folders and names with spaces copy intact. Afterwards the old items are gone, and no
// .moving staging names remain inside data.
TEST_F(CopyingMove, CompleteCopyTakesThePlaceOfTheOriginal) {
    work_.write("Backups/readings 2024-03-05 19-05-07.csv", "a");
    work_.write("Backups/Safety copies/KITCHEN/log.txt", "b");
    work_.write("log.txt", "food");
    std::optional<std::string> report = move_into_data_folder();
    ASSERT_TRUE(report);
    EXPECT_EQ(*report,
              "Moved into the data folder, next to the program: your food log (log.txt) and the "
              "Backups folder. Everything that isn't the program itself is kept there now. "
              "Nothing in them was changed.");
    EXPECT_EQ(work_.read("data/Backups/readings 2024-03-05 19-05-07.csv"), "a");
    EXPECT_EQ(work_.read("data/Backups/Safety copies/KITCHEN/log.txt"), "b");
    EXPECT_EQ(work_.read("data/log.txt"), "food");
    EXPECT_FALSE(work_.exists("Backups"));
    EXPECT_FALSE(work_.exists("log.txt"));
    EXPECT_FALSE(work_.exists("data/Backups.moving"));
    EXPECT_FALSE(work_.exists("data/log.txt.moving"));
}

// The socket entry makes the copy fail partway. The report carries the operating system's error,
// data ends up with neither Backups nor Backups.moving, and the stale staging folder from an
// earlier cut-off move is gone too.
TEST_F(CopyingMove, FailedCopyLeavesTheOriginalAndNoPartialCopy) {
    work_.write("Backups/a.csv", "a");
    work_.write("Backups/inner/b.csv", "b");
    work_.write("Backups/z.csv", "z");
    make_unreadable_entry(work_.path() / "Backups" / "m.sock");
    work_.write("data/Backups.moving/stale.csv", "left by a cut-off move");

    std::optional<std::string> report = move_into_data_folder();
    ASSERT_TRUE(report);
    EXPECT_EQ(*report,
              "The Backups folder couldn't be moved into the data folder (No such device or "
              "address (os error 6)). Please close any program using it, then open this program "
              "again.");
    EXPECT_FALSE(work_.exists("data/Backups")) << "no partial copy for the next start to use";
    EXPECT_FALSE(work_.exists("data/Backups.moving"));
    EXPECT_EQ(work_.read("Backups/a.csv"), "a");
    EXPECT_EQ(work_.read("Backups/inner/b.csv"), "b");
    EXPECT_EQ(work_.read("Backups/z.csv"), "z");

    // Once the obstacle is gone the next start moves everything.
    fs::remove(work_.path() / "Backups" / "m.sock");
    // With the socket removed, the same call completes the move, so a failed start leaves nothing
    // that blocks the next one.
    report = move_into_data_folder();
    ASSERT_TRUE(report);
    EXPECT_EQ(
        report->rfind("Moved into the data folder, next to the program: the Backups folder.", 0),
        0u);
    EXPECT_EQ(work_.read("data/Backups/inner/b.csv"), "b");
}

// Links inside the copied folder, whether to a folder or a file, are not copied. They remain under
// the old Backups folder, which therefore stays. The report counts them and lists their paths
// relative to the program folder, and the file they point to is untouched.
TEST_F(CopyingMove, LinksTheCopyLeavesOutStayAndAreNamed) {
    work_.write("Backups/a.csv", "a");
    work_.write("Backups/inner/b.csv", "b");
    work_.write("outside/x.csv", "x");
    fs::create_directory_symlink(work_.path() / "outside",
                                 work_.path() / "Backups" / "inner" / "elsewhere");
    fs::create_symlink(work_.path() / "outside" / "x.csv", work_.path() / "Backups" / "x.csv");

    std::optional<std::string> report = move_into_data_folder();
    ASSERT_TRUE(report);
    EXPECT_EQ(*report,
              "Moved into the data folder, next to the program: the Backups folder. Everything "
              "that isn't the program itself is kept there now. Nothing in it was changed.\n\n"
              "The Backups folder held 2 links to other places, which cannot be copied, so they "
              "were left in the program's folder: Backups/inner/elsewhere and Backups/x.csv.");
    EXPECT_EQ(work_.read("data/Backups/a.csv"), "a");
    EXPECT_EQ(work_.read("data/Backups/inner/b.csv"), "b");
    EXPECT_FALSE(work_.exists("Backups/a.csv"));
    EXPECT_FALSE(work_.exists("Backups/inner/b.csv"));
    EXPECT_TRUE(fs::is_symlink(work_.path() / "Backups" / "inner" / "elsewhere"));
    EXPECT_TRUE(fs::is_symlink(work_.path() / "Backups" / "x.csv"));
    EXPECT_EQ(work_.read("outside/x.csv"), "x");
}

// A link back to the tree's own folder and a link to the root would make a link-following copy
// recurse without end or copy the whole disk. Here copy_tree returns no error and leaves both
// links out.
TEST_F(FolderMove, CopyNeverFollowsLinks) {
    work_.write("tree/file.txt", "x");
    fs::create_directory_symlink(work_.path() / "tree", work_.path() / "tree" / "loop");
    fs::create_directory_symlink("/", work_.path() / "tree" / "root");
    ASSERT_FALSE(copy_tree(work_.path() / "tree", work_.path() / "copy"));
    EXPECT_EQ(work_.read("copy/file.txt"), "x");
    EXPECT_FALSE(work_.exists("copy/loop"));
    EXPECT_FALSE(work_.exists("copy/root"));
}

#endif

// A missing source gives an OsError rather than no value, and that error reports not_found.
TEST_F(FolderMove, CopyReportsAMissingSource) {
    std::optional<platform::OsError> error =
        copy_tree(work_.path() / "absent", work_.path() / "copy");
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->not_found());
}

}  // namespace
}  // namespace tavelin::folders

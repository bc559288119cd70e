// The system-resolved paths under Windows, as Read file uses them: names
// outside ASCII, and two spellings of one folder.
#include <gtest/gtest.h>

#include <string>

#include "import/read_file.h"
#include "platform/platform.h"
#include "test_support/scoped_overrides.h"
#include "test_support/scoped_work_folder.h"

namespace tavelin::import {
namespace {

TEST(ReadFileWin32, NonAsciiFileAndFolder) {
    test::ScopedWorkFolder folder;
    test::ScopedClock clock{platform::LocalTime{2026, 6, 1, 12, 0, 0}};
    DeclineAtOnce decline;
    // The file name is UTF-8 with bytes outside ASCII, so read_file has to reach it through the
    // wide path.
    folder.write("Glukose \xC3\xBC\xE6\x97\xA5.txt", "9:00 AM 3/5/2026\nToast\n");
    // ImportFileType::Detect makes read_file work out the kind of file from its contents; here it
    // sees a food log with one entry.
    ReadFileResult file =
        read_file("Glukose \xC3\xBC\xE6\x97\xA5.txt", ImportFileType::Detect, decline);
    EXPECT_TRUE(file.text.starts_with("Food log with 1 entry.")) << file.text;
    ASSERT_TRUE(file.plan);
    EXPECT_EQ(std::get<CopyFoodLog>(*file.plan).path, "Glukose \xC3\xBC\xE6\x97\xA5.txt");

    // A folder that holds data\log.txt is read as a copy of that log. Its text starts with the
    // "Food log:" heading, and it still gets a plan.
    folder.write("Kopie \xC3\xA9\\data\\log.txt", "9:00 AM 3/5/2026\nToast\n");
    ReadFileResult copy = read_file("Kopie \xC3\xA9", ImportFileType::Detect, decline);
    EXPECT_TRUE(copy.text.starts_with("Food log:\nFood log with 1 entry.")) << copy.text;
    EXPECT_TRUE(copy.plan);
}

// same_path must match a relative spelling, one with dot parts and one in other case to the
// absolute path of the same folder.
TEST(ReadFileWin32, SamePathTakesRelativeAndAbsoluteFolderAsOne) {
    test::ScopedWorkFolder folder;
    folder.write("data\\log.txt", "x");
    EXPECT_TRUE(same_path("data", folder.path() / "data"));
    EXPECT_TRUE(same_path(".\\data\\..\\data", folder.path() / "DATA"));
    EXPECT_TRUE(same_path("data\\log.txt", folder.path() / "data" / "log.txt"));
    EXPECT_FALSE(same_path("data", "."));
    // Two equal names for a path that does not exist do not match, so same_path needs the path to
    // exist rather than comparing text.
    EXPECT_FALSE(same_path("missing", "missing"));
}

}  // namespace
}  // namespace tavelin::import

/*
 * Tests the restore form's list and put-back against a work folder that holds a current readings
 * file and two dated backups. The clock is fixed, so the name of a new backup can be predicted.
 * Rows come newest first with readable names and ordinal dates. Putting a backup back first saves
 * the current file as a backup and makes safety copies, and a missing backup changes nothing.
 */
#include "bin/tavelin-window/logic/restore_form.h"

#include <gtest/gtest.h>

#include "test_support/scoped_overrides.h"
#include "test_support/scoped_work_folder.h"

namespace tavelin {
namespace {

class RestoreList : public ::testing::Test {
protected:
    RestoreList() {
        folder_.write("data/readings.csv", "now\n");
        folder_.write("data/Backups/readings 2026-10-23 19-52-07.csv", "older\n");
        folder_.write("data/Backups/log 2026-10-24 08-00-00.txt", "entries\n");
    }
    test::ScopedWorkFolder folder_;
    test::ScopedClock clock_{platform::LocalTime{2026, 11, 2, 9, 30, 15}};
};

TEST_F(RestoreList, RowsNewestFirstOrTheNoBackupsRow) {
    std::vector<Backup> listed = backups::list();
    // The October 24th "log" backup shows as Food log and comes before the older readings backup.
    EXPECT_EQ(restore_form::list_rows(listed),
              (std::vector<std::string>{"Food log, October 24th, 2026 at 8:00 AM",
                                        "Readings, October 23rd, 2026 at 7:52 PM"}));
    EXPECT_EQ(restore_form::list_rows({}),
              std::vector<std::string>{std::string(restore_form::no_backups_row)});
    EXPECT_FALSE(restore_form::chosen(listed, std::nullopt));
    // Index 0 in an empty list is only the no-backups row, so it chooses nothing.
    EXPECT_FALSE(restore_form::chosen({}, 0)) << "the no-backups row stands for nothing";
    EXPECT_EQ(restore_form::chosen(listed, 1), listed[1]);
    EXPECT_EQ(restore_form::put_back_question(listed[1]),
              "Put back this backup: Readings, October 23rd, 2026 at 7:52 PM?\n\nYour readings as "
              "it is now is saved as a backup first, so you can undo this by putting that one "
              "back.");
}

TEST_F(RestoreList, PuttingBackSavesTheCurrentFileFirst) {
    std::vector<Backup> listed = backups::list();
    restore_form::PutBack done = restore_form::put_back(listed[1]);
    EXPECT_TRUE(done.refill) << done.message;
    EXPECT_EQ(folder_.read("data/readings.csv"), "older\n");
    std::vector<std::string> rows = restore_form::list_rows(backups::list());
    ASSERT_EQ(rows.size(), 3U);
    // The replaced file's backup takes the fixed clock time, so it is now the newest row.
    EXPECT_EQ(rows[0], "Readings, November 2nd, 2026 at 9:30 AM") << "the replaced file's backup";
    EXPECT_TRUE(folder_.exists("data/Backups/Safety copies"));

    Backup gone = listed[0];
    // The path points at a backup file that does not exist.
    gone.path = gone.path.parent_path() / "log 2020-01-01 00-00-00.txt";
    restore_form::PutBack failed = restore_form::put_back(gone);
    EXPECT_FALSE(failed.refill);
    EXPECT_NE(failed.message.find("Nothing was changed."), std::string::npos) << failed.message;
}

}  // namespace
}  // namespace tavelin

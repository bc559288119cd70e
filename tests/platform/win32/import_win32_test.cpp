// The readings-folder check and the food-log copy against the real system
// (run under Wine): modification times and listings of real files, a folder
// with a non-ASCII name, and a copy that never overwrites a log.
#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "import/new_file.h"
#include "import/run_import.h"
#include "platform/platform.h"
#include "test_support/scoped_overrides.h"
#include "test_support/scoped_work_folder.h"

namespace tavelin {
namespace {

namespace fs = std::filesystem;

// 2024-03-20 09:30:00 UTC.
constexpr int64_t when = 1710927000;

// Sets only the last-write time of path. FILE_FLAG_BACKUP_SEMANTICS lets the same call open a
// folder, which the listing test needs for folder.csv.
void set_modified(const fs::path& path, int64_t seconds, int64_t extra_ticks = 0) {
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Turns Unix seconds into FILETIME ticks: seconds times 10,000,000 gives 100-nanosecond units,
    // and the fixed offset moves them to FILETIME's epoch. extra_ticks adds a part of a second, so
    // 9,999,999 is just under one more second.
    const uint64_t ticks =
        static_cast<uint64_t>(seconds) * 10000000 + 116444736000000000ull + extra_ticks;
    // FILETIME stores the 64-bit count as its low and then its high 32-bit half.
    FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
    CloseHandle(file);
}

TEST(ImportWin32, ModificationTimesAndListing) {
    test::ScopedWorkFolder work;
    const fs::path folder = work.path() / platform::path_from_utf8("Téléchargements ünï");
    work.write("Téléchargements ünï/older.csv", "a");
    work.write("Téléchargements ünï/NEWER.CSV", "a");
    work.write("Téléchargements ünï/newest.csv.txt", "a");
    // A folder whose name ends in .csv and that has the newest time checks that the newest-file
    // search skips anything that is not a regular file.
    fs::create_directories(folder / "folder.csv");
    set_modified(folder / "older.csv", when - 100);
    // A fraction of a second is dropped, not rounded.
    set_modified(folder / "NEWER.CSV", when, 9999999);
    // newest.csv.txt is newer than NEWER.CSV but does not end in .csv, so it must lose.
    set_modified(folder / "newest.csv.txt", when + 100);
    set_modified(folder / "folder.csv", when + 100);

    // With 9,999,999 extra ticks, the time is still when rather than when + 1.
    EXPECT_EQ(platform::modified_seconds(folder / "NEWER.CSV"), when);
    EXPECT_TRUE(platform::is_regular_file_followed(folder / "older.csv"));
    EXPECT_FALSE(platform::is_regular_file_followed(folder / "folder.csv"));
    EXPECT_FALSE(platform::is_regular_file_followed(folder / "missing.csv"));
    EXPECT_EQ(platform::modified_seconds(folder / "missing.csv"), std::nullopt);

    // The winner is NEWER.CSV. The folder and the .txt name are passed over despite their later
    // times, and the upper-case extension still counts as CSV.
    std::optional<new_file::NewestCsv> newest = new_file::newest_csv_file(folder);
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->path.filename(), L"NEWER.CSV");
    EXPECT_EQ(newest->time, when);

    // The real clock is expected to be past the fixed test time, which shows utc_seconds reads the
    // system clock.
    const int64_t now = platform::utc_seconds();
    EXPECT_GT(now, when);
}

TEST(ImportWin32, ReadingsFolderWithANonAsciiName) {
    test::ScopedWorkFolder work;
    // The clock is fixed, and credentials stay in memory, so the notice text does not depend on
    // the real date or the real credential store.
    test::ScopedClock clock(platform::LocalTime{2024, 3, 20, 9, 30, 0});
    test::ScopedMemoryCredentials credentials;
    // The data folder is made up front; only the readings folder holds a CSV.
    fs::create_directories(work.path() / "data");
    work.write("Téléchargements/export.csv",
               "Device,Serial Number,Device Timestamp,Record Type,Historic Glucose mg/dL,Scan "
               "Glucose mg/dL\nReader,AB12,03-15-2024 11:58 PM,0,104,\n");
    set_modified(work.path() / platform::path_from_utf8("Téléchargements/export.csv"), when);
    Settings settings;
    // The same folder is spelled with UTF-16 escapes and turned into UTF-8 by path_to_utf8, so the
    // setting must find the folder that was written through a UTF-8 literal.
    settings.readings_folder = platform::path_to_utf8(work.path() / L"T\u00e9l\u00e9chargements");
    std::optional<NewFileNotice> notice = new_file::new_file_notice(settings);
    ASSERT_TRUE(notice);
    // The one reading row in the file is the one new reading counted in the tray text.
    EXPECT_EQ(notice->tray_text, "export.csv has 1 new reading. Open the program to import it.");
    EXPECT_EQ(notice->file_time, when);
}

TEST(ImportWin32, CopyNeverOverwritesAnExistingLog) {
    test::ScopedWorkFolder work;
    test::ScopedMemoryCredentials credentials;
    work.write("mine.txt", "3/19/2024 8:00 AM\r\nOatmeal\r\n");
    work.write("data/log.txt", "theirs");
    // data/log.txt already exists, so the copy must report no change and leave its contents alone.
    ImportOutcome outcome =
        import::run_import(import::CopyFoodLog{platform::path_to_utf8(work.path() / "mine.txt")});
    EXPECT_FALSE(outcome.changed);
    EXPECT_EQ(work.read("data/log.txt"), "theirs");

    // Once the existing log is removed, the same plan copies the bytes unchanged, CRLF line ends
    // included.
    fs::remove(work.path() / "data" / "log.txt");
    outcome =
        import::run_import(import::CopyFoodLog{platform::path_to_utf8(work.path() / "mine.txt")});
    EXPECT_TRUE(outcome.changed) << outcome.text;
    EXPECT_EQ(work.read("data/log.txt"), "3/19/2024 8:00 AM\r\nOatmeal\r\n");
}

}  // namespace
}  // namespace tavelin

/*
 * Checks how a newly saved readings CSV is found and turned into an offer to import it. Free
 * helpers are tested on their own: name matching, the fold that picks the newest CSV from a
 * listing, and the walk over a plan's reading times. A fixture then writes files with chosen
 * modification times into a work folder's Downloads folder and pins both the local and UTC clocks.
 * It then calls new_file_notice with settings pointing there, so the question, tray text and file
 * time can be checked against exact minutes.
 */
#include "import/new_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "data/store.h"
#include "foundation/timeutil.h"
#include "test_support/scoped_overrides.h"
#include "test_support/scoped_work_folder.h"

namespace tavelin::new_file {
namespace {

namespace fs = std::filesystem;

// 2024-03-20 09:30:00 UTC; the local clock below shows the same minute.
constexpr int64_t now_seconds = 1710927000;

// Turns Unix seconds into a file_clock time through system_clock, so each test sets a file's
// modification time to an exact second.
void set_modified(const fs::path& path, int64_t seconds) {
    const auto system = std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
    fs::last_write_time(path, std::chrono::file_clock::from_sys(system));
}

// Each row supplies the timestamp, record type, historic and scan glucose, and the device and
// serial columns are filled in as Reader and AB12. So "03-15-2024 11:58 PM,0,104," is one historic
// reading of 104.
std::string libre_export(const std::vector<std::string>& rows) {
    std::string text =
        "Device,Serial Number,Device Timestamp,Record Type,Historic Glucose mg/dL,Scan Glucose "
        "mg/dL\n";
    for (const std::string& row : rows) text += "Reader,AB12," + row + "\n";
    return text;
}

// Only a name ending in a dot and csv counts, in any letter case. A bare ".csv" passes, while
// "csv" without the dot, a longer extension, or a name with more after ".csv" does not.
TEST(NewFileNames, CsvExtensionInAnyCase) {
    struct Case {
        std::string_view name;
        bool csv;
    };
    for (Case c :
         {Case{"export.csv", true}, Case{"EXPORT.CSV", true}, Case{"a.Csv", true},
          Case{".csv", true}, Case{"a.csv.txt", false}, Case{"csv", false}, Case{"a.csvx", false},
          Case{"a.", false}, Case{"a.cs", false}, Case{"readings.csv.4242-7.new", false}}) {
        EXPECT_EQ(has_csv_extension(c.name), c.csv) << c.name;
    }
}

// Each entry is a name, a flag that is false for the folder, and an optional time. The folder
// d.csv and e.txt both carry 900 yet are passed over. b.csv and c.csv tie at 200, and the later
// one in the listing wins.
TEST(NewFileNames, FoldKeepsTheNewestAndTheLaterOfATie) {
    std::optional<NewestCsv> newest;
    const std::vector<CsvEntry> listing = {
        {"a.csv", true, 100}, {"b.csv", true, 200},
        {"c.csv", true, 200}, {"d.csv", false, 900},  // a folder
        {"e.txt", true, 900}, {"f.csv", true, std::nullopt},
        {"g.csv", true, -1},  {"h.csv", true, 150},
    };
    for (const CsvEntry& entry : listing) newest = newest_csv_fold(newest, entry);
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->path, "c.csv");
    EXPECT_EQ(newest->time, 200);
    // A fold that starts empty and sees only a non-CSV entry stays empty.
    EXPECT_EQ(newest_csv_fold(std::nullopt, {"x.txt", true, 1}), std::nullopt);
}

class NewFileNotices : public ::testing::Test {
protected:
    // The local clock is pinned by clock_ and the UTC override reads utc_, so both agree on
    // now_seconds.
    NewFileNotices() : clock_(platform::LocalTime{2024, 3, 20, 9, 30, 0}) {
        fs::create_directories(work_.path() / "data");
        fs::create_directories(work_.path() / "Downloads");
        platform::overrides().utc_clock = [this] { return utc_; };
        settings_.readings_folder = platform::path_to_utf8(work_.path() / "Downloads");
    }
    // Clears the UTC override so tests run after this fixture see the real clock again.
    ~NewFileNotices() override { platform::overrides().utc_clock = nullptr; }

    // Writes first and stamps the time second, since writing the file sets its modification time
    // to the real now.
    fs::path download(std::string_view name, std::string_view bytes, int64_t modified) {
        work_.write("Downloads/" + std::string(name), bytes);
        fs::path path = work_.path() / "Downloads" / platform::path_from_utf8(name);
        set_modified(path, modified);
        return path;
    }

    test::ScopedWorkFolder work_;
    test::ScopedClock clock_;
    int64_t utc_ = now_seconds;
    Settings settings_;
};

// newest.csv.txt is newer but fails the name test, and folder.csv is newest but is a folder, so
// newer.CSV wins with its own time.
TEST_F(NewFileNotices, NewestCsvFileOnDisk) {
    download("older.csv", "a", now_seconds - 100);
    download("newer.CSV", "a", now_seconds - 50);
    download("newest.csv.txt", "a", now_seconds);
    // Made last, so it is the newest entry.
    fs::create_directories(work_.path() / "Downloads" / "folder.csv");
    std::optional<NewestCsv> newest = newest_csv_file(work_.path() / "Downloads");
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->path.filename(), "newer.CSV");
    EXPECT_EQ(newest->time, now_seconds - 50);
    // A missing folder gives no result rather than an error.
    EXPECT_EQ(newest_csv_file(work_.path() / "missing"), std::nullopt);
#ifndef _WIN32
    // A link is followed to what it leads to.
    fs::path target = download("target.txt", "a", now_seconds + 10);
    // The link named link.csv points to a .txt target. The result keeps the link's name but takes
    // the target's time, ten seconds ahead.
    fs::create_symlink(target, work_.path() / "Downloads" / "link.csv");
    newest = newest_csv_file(work_.path() / "Downloads");
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->path.filename(), "link.csv");
    EXPECT_EQ(newest->time, now_seconds + 10);
#endif
}

// Saved 61 seconds before 09:30:00, the file shows as saved at 9:29. The 11:58 PM row reads as
// 23:58 on March 15th, and with one reading both ends of the range are the same minute.
TEST_F(NewFileNotices, OneAndTwoNewReadings) {
    download("one.csv", libre_export({"03-15-2024 11:58 PM,0,104,"}), now_seconds - 61);
    std::optional<NewFileNotice> one = new_file_notice(settings_);
    ASSERT_TRUE(one);
    const MinuteStamp reading_time = *timeutil::make_stamp(2024, 3, 15, 23, 58);
    EXPECT_EQ(one->question,
              "There's a new readings file in your readings folder: \"one.csv\", saved on " +
                  timeutil::format_date_time(*timeutil::make_stamp(2024, 3, 20, 9, 29)) +
                  ". It has 1 reading you haven't imported yet, from " +
                  timeutil::format_date_time(reading_time) + " to " +
                  timeutil::format_date_time(reading_time) +
                  ". Would you like to import it? Yes opens the Import window and reads the file "
                  "for you, so you can check it before pressing Import. No won't ask about this "
                  "download again, but it will ask when a newer one is saved.");
    EXPECT_EQ(one->tray_text, "one.csv has 1 new reading. Open the program to import it.");
    // file_time keeps the exact seconds, not the rounded minute.
    EXPECT_EQ(one->file_time, now_seconds - 61);

    // two.csv is newer, so it replaces one.csv as the file asked about. Nothing was imported in
    // between, so both its rows count as new.
    download("two.csv", libre_export({"03-15-2024 11:58 PM,0,104,", "03-16-2024 12:13 AM,0,99,"}),
             now_seconds);
    std::optional<NewFileNotice> two = new_file_notice(settings_);
    ASSERT_TRUE(two);
    EXPECT_NE(two->question.find("It has 2 readings you haven't"), std::string::npos);
    EXPECT_EQ(two->tray_text, "two.csv has 2 new readings. Open the program to import it.");
}

// The shown minute is now's minute less the age in whole minutes rounded down. An age of 59 gives
// 9:30 and 61 gives 9:29. An age of -90, a file stamped 90 seconds ahead, rounds to -2 and gives
// 9:32.
TEST_F(NewFileNotices, SavedOnRoundsTheAgeDown) {
    const std::string file = libre_export({"03-15-2024 11:58 PM,0,104,"});
    struct Case {
        int64_t age_seconds;
        int64_t minutes_before;
    };
    for (Case c : {Case{59, 0}, Case{61, 1}, Case{-90, -2}}) {
        // Each pass rewrites a.csv with a new modification time.
        download("a.csv", file, now_seconds - c.age_seconds);
        std::optional<NewFileNotice> notice = new_file_notice(settings_);
        ASSERT_TRUE(notice);
        const MinuteStamp saved = *timeutil::make_stamp(2024, 3, 20, 9, 30) - c.minutes_before;
        EXPECT_NE(notice->question.find("saved on " + timeutil::format_date_time(saved) + "."),
                  std::string::npos)
            << c.age_seconds;
    }
}

// A decline stored at or after the file's time silences the notice, while one a second earlier
// than the file lets it through.
TEST_F(NewFileNotices, DeclinedTimes) {
    download("a.csv", libre_export({"03-15-2024 11:58 PM,0,104,"}), now_seconds - 100);
    for (int64_t offset : {0, 1, -1}) {
        settings_.readings_file_declined = now_seconds - 100 + offset;
        EXPECT_EQ(new_file_notice(settings_).has_value(), offset < 0) << offset;
    }
}

TEST_F(NewFileNotices, NoNotice) {
    // Default settings have no readings folder, so nothing is looked for.
    EXPECT_EQ(new_file_notice(Settings{}), std::nullopt);  // no readings folder
    const std::string one = libre_export({"03-15-2024 11:58 PM,0,104,"});
    struct Case {
        std::string_view what;
        std::string bytes;
        uint64_t limit = largest_checked_file;
    };
    // 03-04 and 04-03 read as dates either way round, so that file needs a date-order question and
    // gets no notice. The limit one byte below the file's size shows that larger files are
    // rejected, and the Clarity file gives no notice for a dose alone.
    const std::vector<Case> cases = {
        {"a food log", "3/15/2024 8:00 AM\r\nOatmeal\r\n"},
        {"a date order that needs the question",
         libre_export({"03-04-2024 08:00 AM,0,104,", "04-03-2024 08:00 AM,0,110,"})},
        {"a file over the limit", one, one.size() - 1},
        {"nothing readable", "just words\n"},
        {"a Clarity export adding only insulin",
         "Index,Timestamp (date and time),Event Type,Event Subtype,Details,Glucose Value "
         "(mg/dL),Insulin Value (units),Carbs (grams)\r\n"
         "1,2024-01-15T08:45:00,Insulin,Fast-Acting,,,4.5,\r\n"},
    };
    for (const Case& c : cases) {
        download("a.csv", c.bytes, now_seconds);
        EXPECT_EQ(new_file_notice(settings_, c.limit), std::nullopt) << c.what;
    }
    download("a.csv", one, now_seconds);
    // A cap equal to the file's size still gives a notice, so the limit is inclusive.
    EXPECT_TRUE(new_file_notice(settings_, one.size()));

    // Saving the file's one reading leaves nothing new in it, which removes the notice.
    ASSERT_EQ(store::append_readings({Reading{"AB12", *timeutil::make_stamp(2024, 3, 15, 23, 58),
                                              104, ReadingKind::automatic}}),
              std::nullopt);
    EXPECT_EQ(new_file_notice(settings_), std::nullopt) << "all saved";
}

// Times come from each AddReadings part of a group in order, with repeats kept. a and b share
// minute 10 and both appear, and the food log part adds none.
TEST(NewFilePlans, ReadingTimesKeepRepeats) {
    const Reading a{"A", 10, 100, ReadingKind::automatic};
    const Reading b{"B", 10, 100, ReadingKind::automatic};
    const Reading c{"A", 5, 90, ReadingKind::scan};
    std::vector<MinuteStamp> times;
    plan_reading_times(import::Group{{import::AppendFoodLog{{"x"}, ""}, import::AddReadings{{a, b}},
                                      import::AddReadings{{c}}}},
                       times);
    EXPECT_EQ(times, (std::vector<MinuteStamp>{10, 10, 5}));
    times.clear();
    // A plan of a single CopyFoodLog has no readings, so it yields no times.
    plan_reading_times(import::CopyFoodLog{"x"}, times);
    EXPECT_TRUE(times.empty());
}

}  // namespace
}  // namespace tavelin::new_file

/*
 * Checks read_file, which opens a path and hands it to the preview for the chosen file type, or
 * for the type detected from its text. It also checks the shared helpers the previews use to list
 * problem lines, name days, report gaps, combine reading times and compare paths. The fixture pins
 * the local clock and a work folder, and passes decline to every read_file call. The path's kind
 * is weighed against the chosen type first: a folder is accepted only as another copy, and a file
 * or missing path given as another copy is refused.
 */
#include "import/read_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/store.h"
#include "foundation/settings.h"
#include "foundation/text_format.h"
#include "test_support/saved_settings.h"
#include "test_support/scoped_overrides.h"
#include "test_support/scoped_work_folder.h"
#include "test_support/scripted_questions.h"
#include "test_support/test_text.h"

namespace tavelin::import {
namespace {

constexpr std::string_view libre_titles =
    "Device,Serial Number,Device Timestamp,Record Type,Historic Glucose mg/dL,Scan Glucose mg/dL\n";
constexpr std::string_view clarity_titles =
    "Index,Timestamp (date and time),Event Type,Event Subtype,Details,"
    "Glucose Value (mg/dL),Insulin Value (units),Carbs (grams)\n";
constexpr std::string_view readings_header = "Serial Number,Time,Glucose mg/dL,Kind\n";

using test::at;
using test::has;

struct ReadFileTest : ::testing::Test {
    test::ScopedWorkFolder folder;
    test::ScopedClock clock{platform::LocalTime{2024, 6, 1, 12, 0, 0}};
    DeclineAtOnce decline;

    // Detect is the default, so read("name") lets the text decide the type.
    ReadFileResult read(std::string_view name, ImportFileType type = ImportFileType::Detect) {
        return read_file(name, type, decline);
    }
    void backups(bool on) {
        Settings settings = settings::load().settings;
        settings.backups = on;
        ASSERT_FALSE(test::save_settings(settings));
    }
};

// ---- Dispatch and detection ------------------------------------------------------

TEST_F(ReadFileTest, PathKindAgainstEveryType) {
    // other/data/log.txt makes "other" a copy folder with a food log, and glucose.csv is a one-row
    // Libre file.
    folder.write("other/data/log.txt", "9:00 AM 3/5/2024\nToast\n");
    folder.write("glucose.csv",
                 std::string(libre_titles) + "Reader,S1,03-05-2024 10:00 AM,0,120,\n");
    const std::string folder_text =
        "This is a folder, not a file. To bring in everything from another copy of this program, "
        "choose \"Another copy of this program\" under File type.";
    const std::string file_text =
        "This is a file, not a folder. To bring in another copy of this program, choose its "
        "folder, the one that holds its data folder.";
    struct Case {
        std::string_view path;
        ImportFileType type;
        std::string_view begins;
    };
    // A folder is read as another copy whether chosen or detected, and is refused under any file
    // type. With no saved readings, a Libre file opens with that note, while forcing Dexcom on it
    // starts from the file heading.
    const Case cases[] = {
        {"other", ImportFileType::Detect, "Food log:\n"},
        {"other", ImportFileType::OtherCopy, "Food log:\n"},
        {"other", ImportFileType::Libre, folder_text},
        {"other", ImportFileType::Dexcom, folder_text},
        {"other", ImportFileType::MyFoodLog, folder_text},
        {"glucose.csv", ImportFileType::OtherCopy, file_text},
        {"missing.csv", ImportFileType::OtherCopy, file_text},
        {"glucose.csv", ImportFileType::Detect, "You have no saved readings yet.\n"},
        {"glucose.csv", ImportFileType::Libre, "You have no saved readings yet.\n"},
        {"glucose.csv", ImportFileType::Dexcom, "File: glucose.csv\n"},
        {"missing.csv", ImportFileType::Detect, "This file could not be opened ("},
        {"missing.csv", ImportFileType::MyFoodLog, "This file could not be opened ("},
    };
    for (const Case& c : cases) {
        ReadFileResult result = read(c.path, c.type);
        // The type is printed as a number so a failing case names it.
        EXPECT_EQ(result.text.substr(0, c.begins.size()), c.begins)
            << c.path << " " << static_cast<int>(c.type) << "\n"
            << result.text;
    }
    // A failed open ends by saying nothing was imported.
    EXPECT_TRUE(has(read("missing.csv").text, "). Nothing was imported."));
    EXPECT_FALSE(read("other", ImportFileType::Libre).plan);
}

TEST_F(ReadFileTest, DetectionOrder) {
    const std::string clarity = std::string(clarity_titles) + "1,2024-01-15T08:30:00,EGV,,,120,,\n";
    // Clarity titles are read as Dexcom. Libre titles alone, or a single Reader row with no
    // titles, are read as Libre. A food log heading after a line of notes is MyFoodLog, and plain
    // words match nothing, which read_file turns into a refusal.
    EXPECT_EQ(detect_file_kind(clarity), ImportFileType::Dexcom);
    EXPECT_EQ(detect_file_kind(libre_titles), ImportFileType::Libre);
    EXPECT_EQ(detect_file_kind("Reader,S1,03-05-2024 10:00 AM,0,120\n"), ImportFileType::Libre);
    EXPECT_EQ(detect_file_kind("notes\n9:00 AM 3/5/2024\nToast\n"), ImportFileType::MyFoodLog);
    EXPECT_EQ(detect_file_kind("just some words\n"), std::nullopt);

    folder.write("words.txt", "just some words\n");
    EXPECT_EQ(read("words.txt").text,
              "This doesn't look like a Libre glucose file or a food log. Nothing was imported.");
}

TEST_F(ReadFileTest, ChosenTypeIsNotSecondGuessed) {
    folder.write("log.txt", "9:00 AM 3/5/2024\nToast\n");
    // log.txt holds a food log, but Libre was chosen, so it is read as Libre, finds no glucose and
    // plans nothing.
    ReadFileResult as_libre = read("log.txt", ImportFileType::Libre);
    EXPECT_TRUE(has(as_libre.text, "This doesn't look like a Libre glucose file. No glucose"))
        << as_libre.text;
    EXPECT_FALSE(as_libre.plan);
}

TEST_F(ReadFileTest, Utf16ExportIsRefused) {
    std::string utf8 = std::string(libre_titles) + "Reader,S1,03-05-2024 10:00 AM,0,120,\n";
    std::string utf16 = "\xFF\xFE";
    // Follows each byte of a Libre export with a zero byte after the two leading bytes. Neither
    // detection nor choosing Libre yields a plan, and the chosen read finds no new readings.
    for (char c : utf8) {
        utf16 += c;
        utf16 += '\0';
    }
    folder.write("glucose.csv", utf16);
    ReadFileResult detected = read("glucose.csv");
    EXPECT_FALSE(detected.plan);
    ReadFileResult chosen = read("glucose.csv", ImportFileType::Libre);
    EXPECT_FALSE(chosen.plan);
    EXPECT_TRUE(has(chosen.text, "There are no new readings, so there is nothing to import."));
}

TEST_F(ReadFileTest, UnloadableReadingsFileStopsLibre) {
    // A saved readings file the store can't load stops the Libre preview before the incoming file
    // is used.
    folder.write("data/readings.csv", "\xFF\xFEu\0t\0f\0");
    folder.write("glucose.csv",
                 std::string(libre_titles) + "Reader,S1,03-05-2024 10:00 AM,0,120,\n");
    ReadFileResult result = read("glucose.csv");
    EXPECT_TRUE(has(result.text, " Nothing was read, saved, or changed.")) << result.text;
    EXPECT_FALSE(result.plan);
}

// ---- Shared pieces ---------------------------------------------------------------

TEST(ProblemLines, ListsTenAndCountsTheRest) {
    struct Case {
        size_t lines;
        std::string_view first;
        bool more;
    };
    for (const Case c :
         {Case{1, "1 line could not be read", false}, Case{10, "10 lines could not be read", false},
          Case{12, "12 lines could not be read", true}}) {
        std::vector<LineProblem> problems;
        for (size_t i = 0; i < c.lines; ++i) problems.push_back({i + 2, "bad"});
        std::string report;
        problem_lines(report, problems, {});
        EXPECT_EQ(report.substr(0, c.first.size()), c.first);
        EXPECT_TRUE(
            has(report, text::format("Line {}: bad.\n", std::min<size_t>(c.lines, 10) + 1)));
        EXPECT_FALSE(has(report, "Line 12: bad."));
        EXPECT_EQ(has(report, "And 2 more.\n"), c.more) << report;
    }
    std::string report;
    // Unknown record types get one line each with their count, in singular or plural; with no
    // problems and no types the report stays empty.
    problem_lines(report, {}, {{"7", 1}, {"9", 3}});
    EXPECT_EQ(report,
              "1 line has record type 7, which I do not understand yet. These will be skipped. A "
              "sample of that kind of line would let me add support.\n"
              "3 lines have record type 9, which I do not understand yet. These will be skipped. A "
              "sample of that kind of line would let me add support.\n");
    std::string nothing;
    problem_lines(nothing, {}, {});
    EXPECT_EQ(nothing, "");
}

TEST(DayListText, JoinsDays) {
    // a+30 falls on the same day as a, so it names one day. Two days are joined by "and", and
    // three by commas with "and" before the last.
    const MinuteStamp a = at(2024, 3, 5, 8, 0);
    const MinuteStamp b = at(2024, 3, 6, 8, 0);
    const MinuteStamp c = at(2024, 3, 8, 8, 0);
    EXPECT_EQ(day_list_text({}), "");
    EXPECT_EQ(day_list_text({a, a + 30}), "Tuesday, March 5th, 2024");
    EXPECT_EQ(day_list_text({a, b}), "Tuesday, March 5th, 2024 and Wednesday, March 6th, 2024");
    EXPECT_EQ(day_list_text({a, b, c}),
              "Tuesday, March 5th, 2024, Wednesday, March 6th, 2024 and Friday, March 8th, 2024");
}

TEST_F(ReadFileTest, GapReport) {
    // These minute stamps are 8:00, 8:15, 11:20, 11:35 and 16:20, with gaps over an hour from 8:15
    // to 11:20 and from 11:35 to 16:20. With no new times nothing is written. With only 8:00 new,
    // no long gap touches it, so no new gaps are reported. With 16:20 new, only the gap ending
    // there is listed.
    const MinuteStamp t = at(2024, 3, 5, 8, 0);
    const std::vector<MinuteStamp> times = {t, t + 15, t + 200, t + 215, t + 500};
    std::string none;
    gap_report(none, times, {});
    EXPECT_EQ(none, "");
    std::string old_only;
    gap_report(old_only, times, {t + 15 - 15});
    EXPECT_EQ(old_only, "No new gaps longer than an hour.\n");
    std::string fresh;
    gap_report(fresh, times, {t + 500});
    EXPECT_EQ(fresh.rfind("Gap with no readings: from March 5th, 2024 at 11:35 AM to March 5th, "
                          "2024 at 4:20 PM.",
                          0),
              0u)
        << fresh;
    EXPECT_EQ(fresh.find("Gap with", 1), std::string::npos);
}

TEST_F(ReadFileTest, TimesWithNewLeavesOutSavedFingerSticks) {
    // Saved: an automatic reading at 8:00 and a finger stick at 9:00.
    folder.write("data/readings.csv", std::string(readings_header) +
                                          "S1,2024-03-05 08:00,120,automatic\n"
                                          "finger stick,2024-03-05 09:00,130,finger stick\n");
    ReadingsStore store = *store::load().store;
    ReadingSet fresh = {{"finger stick", at(2024, 3, 5, 10, 0), 110, ReadingKind::finger_stick}};
    const std::vector<MinuteStamp> extra = {at(2024, 3, 5, 8, 0), at(2024, 3, 5, 7, 0)};
    // The result is sorted and holds 8:00 once, though it is both saved and passed as extra. The
    // saved 9:00 finger stick is left out, while the new finger stick at 10:00 is kept.
    EXPECT_EQ(times_with_new(store, fresh, extra),
              (std::vector<MinuteStamp>{at(2024, 3, 5, 7, 0), at(2024, 3, 5, 8, 0),
                                        at(2024, 3, 5, 10, 0)}));
}

TEST_F(ReadFileTest, SamePath) {
    // The file is written so data and data/log.txt exist. Relative paths are compared as paths
    // under the work folder and ".." segments are resolved, while a path that doesn't exist
    // matches nothing, not even itself.
    folder.write("data/log.txt", "x");
    EXPECT_TRUE(same_path("data", folder.path() / "data"));
    EXPECT_TRUE(same_path("data/../data/log.txt", folder.path() / "data" / "log.txt"));
    EXPECT_TRUE(same_path(".", folder.path()));
    EXPECT_FALSE(same_path("data", "."));
    EXPECT_FALSE(same_path("missing", "missing"));
}

}  // namespace
}  // namespace tavelin::import

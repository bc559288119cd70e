/*
 * Checks the preview text and import plan built for three sources: a Dexcom Clarity export, a food
 * log file, and another copy of the program's folder. Each preview reads the saved data the
 * fixture writes under data/ in a scoped work folder and compares it with the incoming data. It
 * returns a ReadFileResult whose text explains what was found and whose plan is empty when there
 * is nothing to import. A plan holding several changes is a Group of parts, unpacked by parts_of,
 * and the local clock is pinned so dates in the text come out the same.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/log.h"
#include "data/store.h"
#include "foundation/settings.h"
#include "foundation/units.h"
#include "import/read_file.h"
#include "online/food_lookup.h"
#include "test_support/scoped_overrides.h"
#include "test_support/scoped_work_folder.h"
#include "test_support/test_text.h"

namespace tavelin::import {
namespace {

// Clarity column titles with glucose in mg/dL; mmol_titles differs only in that column's unit.
constexpr std::string_view clarity_titles =
    "Index,Timestamp (date and time),Event Type,Event Subtype,Details,"
    "Glucose Value (mg/dL),Insulin Value (units),Carbs (grams)\n";
constexpr std::string_view mmol_titles =
    "Index,Timestamp (date and time),Event Type,Event Subtype,Details,"
    "Glucose Value (mmol/L),Insulin Value (units),Carbs (grams)\n";
// Header of the saved readings file, so tests can seed data/readings.csv.
constexpr std::string_view readings_header = "Serial Number,Time,Glucose mg/dL,Kind\n";
// The food log wording expected for one 4.5 unit fast-acting dose.
constexpr std::string_view dose_note = "Fast-acting insulin: 4.5 units (from Dexcom)";

using test::at;
using test::has;

struct PreviewTest : ::testing::Test {
    test::ScopedWorkFolder folder;
    test::ScopedClock clock{platform::LocalTime{2026, 6, 1, 12, 0, 0}};

    // Joins titles and rows into one export named export.csv, so each test writes only its data
    // rows.
    ReadFileResult clarity(std::string_view rows, std::string_view titles = clarity_titles) {
        return preview_clarity("export.csv", std::string(titles) + std::string(rows));
    }
};

// Yields no parts when there is no plan. A plan that is not a Group is flagged as a failure while
// still returning an empty list, so later size checks fail instead of crashing.
std::vector<PlanPart> parts_of(const ReadFileResult& result) {
    if (!result.plan) return {};
    const auto* group = std::get_if<Group>(&*result.plan);
    EXPECT_TRUE(group);
    return group ? group->parts : std::vector<PlanPart>{};
}

// ---- Dexcom Clarity ------------------------------------------------------------

TEST_F(PreviewTest, ClarityAllSavedAndRepeated) {
    // The saved reading matches the file's row in serial, minute and value, so it counts as
    // already in the data.
    folder.write("data/readings.csv",
                 std::string(readings_header) + "Dexcom,2026-03-04 08:30,120,automatic\n");
    ReadFileResult saved = clarity("1,2026-03-04T08:30:00,EGV,,,120,,\n");
    EXPECT_TRUE(has(saved.text,
                    "1 reading found, from March 4th, 2026 at 8:30 AM to March 4th, "
                    "2026 at 8:30 AM. None are new: all are already in your data.\n"))
        << saved.text;
    // With nothing new there is no plan at all.
    EXPECT_TRUE(saved.text.ends_with("\n\nThere is nothing new, so there is nothing to import.\n"));
    EXPECT_FALSE(saved.plan);

    // Two identical rows in one file: the first is new and the second counts as already present,
    // so only one is added.
    ReadFileResult twice = clarity(
        "1,2026-03-05T08:30:00,EGV,,,120,,\n"
        "2,2026-03-05T08:30:00,EGV,,,120,,\n");
    EXPECT_TRUE(has(twice.text,
                    "2 readings found, from March 5th, 2026 at 8:30 AM to March 5th, "
                    "2026 at 8:30 AM. 1 is new, and 1 already in your data.\n"))
        << twice.text;
    const std::vector<PlanPart> parts = parts_of(twice);
    ASSERT_EQ(parts.size(), 1u);
    // Readings from Clarity are given Dexcom as their serial.
    EXPECT_EQ(std::get<AddReadings>(parts[0]).readings,
              (ReadingSet{{"Dexcom", at(2026, 3, 5, 8, 30), 120, ReadingKind::automatic}}));
    EXPECT_TRUE(has(twice.text, "Importing will first make backups, then add what is new"));
}

TEST_F(PreviewTest, ClarityFingerSticksHighLowAndSkipped) {
    // The saved finger stick at 08:41 matches the Calibration row, which is why only 2 of the 3
    // readings are new.
    folder.write("data/readings.csv",
                 std::string(readings_header) + "finger stick,2026-03-04 08:41,118,finger stick\n");
    // Row 1 has no timestamp, and rows 3 and 4 carry High and Low in place of a number. The two
    // Exercise rows differ in subtype yet are counted together as one skipped event type.
    const std::string rows =
        "1,,FirstName,,Sam,,,\n"
        "2,2026-03-04T08:41:00,Calibration,,,118,,\n"
        "3,2026-03-04T08:35:00,EGV,,,High,,\n"
        "4,2026-03-04T08:40:00,EGV,,,Low,,\n"
        "5,2026-03-04T08:50:00,Exercise,Light,,,,\n"
        "6,2026-03-04T08:55:00,Exercise,Heavy,,,,\n";
    ReadFileResult result = clarity(rows);
    SCOPED_TRACE(result.text);
    EXPECT_TRUE(has(result.text, "This is a Dexcom Clarity export file, in mg/dL.\n"));
    EXPECT_TRUE(
        has(result.text, "2 lines of \"Exercise\" were skipped. Nothing from them is kept.\n"));
    EXPECT_TRUE(has(result.text, "2 are new, and 1 already in your data.\n"));
    EXPECT_TRUE(has(result.text,
                    "1 reading is from a blood sugar meter (finger sticks entered or "
                    "used to calibrate in the Dexcom app). It is kept as"));
    // High is stored as 400 and Low as 40, with the words shown in place of the number.
    EXPECT_TRUE(has(result.text,
                    "1 reading says \"High\", meaning above what the sensor can "
                    "measure. Each is kept as 400 mg/dL and shown as \"High (above "
                    "400)\".\n"));
    EXPECT_TRUE(has(result.text,
                    "1 reading says \"Low\", meaning below what the sensor can "
                    "measure. Each is kept as 40 mg/dL and shown as \"Low (below 40)\".\n"));

    // Switches the shown unit to mmol/L and back before the checks, so later tests still see
    // mg/dL. The stored value stays in mg/dL and only the shown text changes, so 400 appears as
    // 22.2.
    units::set_mmol(true);
    ReadFileResult mmol = clarity("1,2026-03-04T08:35:00,EGV,,,High,,\n", mmol_titles);
    units::set_mmol(false);
    EXPECT_TRUE(has(mmol.text, "in mmol/L.\nIts readings are kept in mg/dL, as all readings are"));
    EXPECT_TRUE(has(mmol.text, "Each is kept as 22.2 mmol/L and shown as \"High (above 22.2)\"."))
        << mmol.text;
}

TEST_F(PreviewTest, ClarityDosesAgainstTheFoodLog) {
    // One fast-acting dose of 4.5 units at 14:05 and no readings.
    const std::string rows = "1,2026-03-04T14:05:00,Insulin,Fast-Acting,,,4.5,\n";
    ReadFileResult no_log = clarity(rows);
    SCOPED_TRACE(no_log.text);
    EXPECT_TRUE(has(no_log.text,
                    "No readings were found in this file.\n\n1 insulin dose was "
                    "logged in the Dexcom app. 1 is new, and will be added to your "
                    "food log, each with its own date and time, such as \"" +
                        std::string(dose_note) + "\".\n"));
    std::vector<PlanPart> parts = parts_of(no_log);
    ASSERT_EQ(parts.size(), 1u);
    // With no saved log, the dose becomes one entry with heading and words joined by CRLF. The
    // second field, which carries the saved log's text, is empty.
    EXPECT_EQ(std::get<AppendFoodLog>(parts[0]),
              (AppendFoodLog{{"2:05 PM 3/4/2026\r\n" + std::string(dose_note)}, ""}));

    // Once the same heading and words are in the log, the dose is not new and no plan is made.
    folder.write("data/log.txt", "2:05 PM 3/4/2026\r\n" + std::string(dose_note) + "\r\n");
    ReadFileResult logged = clarity(rows);
    EXPECT_TRUE(has(logged.text,
                    "1 insulin dose was logged in the Dexcom app. All of them are "
                    "already in your food log.\n"));
    EXPECT_FALSE(logged.plan);

    // A saved log opening with these two bytes is not added to, so the doses are dropped and, with
    // no readings, nothing is planned.
    folder.write("data/log.txt", "\xFF\xFE");
    ReadFileResult utf16 = clarity(rows);
    EXPECT_TRUE(has(utf16.text, " The insulin doses won't be added.\n")) << utf16.text;
    EXPECT_FALSE(utf16.plan);

    // 13/4 only reads day first and 4/13 only month first, so the log's date order can't be
    // settled. The doses are dropped, but the reading row still gives one part.
    folder.write("data/log.txt", "9:00 AM 13/4/2026\nA\n9:00 AM 4/13/2026\nB\n");
    ReadFileResult disagree = clarity(rows + "2,2026-03-05T08:30:00,EGV,,,120,,\n");
    EXPECT_TRUE(has(disagree.text, " The insulin doses won't be added.\n")) << disagree.text;
    EXPECT_EQ(parts_of(disagree).size(), 1u);

    // A folder in place of log.txt makes the log fail to open, and the reason follows in
    // parentheses.
    std::filesystem::remove(folder.path() / "data" / "log.txt");
    std::filesystem::create_directories(folder.path() / "data" / "log.txt");
    ReadFileResult unreadable = clarity(rows);
    EXPECT_TRUE(has(unreadable.text, "Your food log could not be opened (")) << unreadable.text;
}

// The dose row comes first in the file, yet the readings part is placed before the food log part.
TEST_F(PreviewTest, ClarityGroupOrder) {
    ReadFileResult result = clarity(
        "1,2026-03-04T14:05:00,Insulin,Fast-Acting,,,4.5,\n"
        "2,2026-03-04T14:10:00,EGV,,,120,,\n");
    const std::vector<PlanPart> parts = parts_of(result);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<AddReadings>(parts[0]));
    EXPECT_TRUE(std::holds_alternative<AppendFoodLog>(parts[1]));
}

TEST(IsNewDose, HeadingsInEitherOrderAndClock) {
    // A log entry matches this 14:05 dose when it names the same minute, read day first or month
    // first, in 12 or 24 hour form, with spacing ignored in heading and words. A different amount,
    // AM in place of PM, or another year makes the dose new.
    const dexcom::InsulinNote note{1, at(2026, 3, 4, 14, 5), std::string(dose_note)};
    struct Case {
        std::string_view heading;
        std::string_view words;
        bool fresh;
    };
    const Case cases[] = {
        {"2:05 PM 3/4/2026", dose_note, false},
        {"2:05 PM 4/3/2026", dose_note, false},
        {"14:05 3/4/2026", dose_note, false},
        {"2:05  PM 3/4/2026", "Fast-acting   insulin: 4.5 units (from Dexcom)", false},
        {"2:05 PM 3/4/2026", "Fast-acting insulin: 5 units (from Dexcom)", true},
        {"2:05 AM 3/4/2026", dose_note, true},
        {"2:05 PM 3/4/2025", dose_note, true},
    };
    for (const Case& c : cases) {
        // Each heading and its words are parsed into a log of exactly one entry before comparing.
        const log::ParsedFoodLog parsed =
            log::parse_food_log(std::string(c.heading) + "\n" + std::string(c.words) + "\n");
        ASSERT_EQ(parsed.entries.size(), 1u) << c.heading;
        EXPECT_EQ(is_new_dose(note, parsed.entries), c.fresh) << c.heading << " / " << c.words;
    }
}

// ---- Food log ---------------------------------------------------------------------

TEST_F(PreviewTest, FoodLogWithoutSavedLogIsCopied) {
    // No data/log.txt exists, so the whole file is copied rather than merged, and the plan names
    // the source path.
    folder.write("mine.txt", "9:00 AM 3/5/2026\nToast\n");
    ReadFileResult result = preview_food_log("mine.txt", folder.read("mine.txt"));
    EXPECT_EQ(result.text,
              "Food log with 1 entry. The first is dated 9:00 AM 3/5/2026, and the last is dated "
              "9:00 AM 3/5/2026.\nThere is no food log in this program's data folder yet. "
              "Importing will copy this file into the data folder as log.txt. Your original file "
              "will not be changed. From now on, edit the copy in the data folder.\n");
    ASSERT_TRUE(result.plan);
    EXPECT_EQ(std::get<CopyFoodLog>(*result.plan).path, "mine.txt");
}

TEST_F(PreviewTest, FoodLogNewEntries) {
    // The saved entry uses CRLF and two spaces in its words, yet it matches the file's "Toast and
    // jam". Spacing and line endings do not make an entry new.
    const std::string saved = "9:00 AM 3/5/2026\r\nToast  and jam\r\n";
    folder.write("data/log.txt", saved);
    // The two lines before the first heading are reported by line number and left out. Porridge
    // shares the saved 9:00 AM heading with other words, so both are kept with a note, and the
    // 1:00 PM heading has no words.
    const std::string file =
        "notes from\nthe phone\n"
        "9:00 AM 3/5/2026\nToast and jam\n"
        "9:00 AM 3/5/2026\nPorridge\n"
        "1:00 PM 3/5/2026\n";
    ReadFileResult result = preview_food_log("mine.txt", file);
    EXPECT_EQ(result.text,
              "Food log with 3 entries. The first is dated 9:00 AM 3/5/2026, and the last is "
              "dated 1:00 PM 3/5/2026.\n"
              "Your food log in this program's data folder already has 1 entry.\n"
              "2 lines are at the top of this file before the first time and date. They will not "
              "be added:\nLine 1: notes from\nLine 2: the phone\n"
              "1 of the entries in this file is already in it. 2 are not:\n"
              "\n9:00 AM 3/5/2026\nPorridge\nNote: your food log already has an entry with this "
              "same time but different words. Adding this one keeps both.\n"
              "\n1:00 PM 3/5/2026\n(no words were written under this time)\n"
              "\nImporting will add 2 entries to the end of your food log. Nothing already in your "
              "food log will be changed. Your original file will not be changed.\n");
    ASSERT_TRUE(result.plan);
    // New entries are joined heading to words with CRLF, and the saved log's text is carried as
    // the second field.
    EXPECT_EQ(std::get<AppendFoodLog>(*result.plan),
              (AppendFoodLog{{"9:00 AM 3/5/2026\r\nPorridge", "1:00 PM 3/5/2026"}, saved}));
}

TEST_F(PreviewTest, FoodLogRefusals) {
    const std::string one = "9:00 AM 3/5/2026\nToast\n";
    struct Case {
        std::string_view saved;  // empty: none
        std::string_view path;
        std::string_view text;
        std::string_view ends;
    };
    // Cases run in order in one folder, so a log written by one case stays for the next unless
    // replaced, and the first case runs before any log exists. The data/log.txt path is the saved
    // log itself and is refused. The last saved log opens with bytes the preview refuses as
    // UTF-16.
    const Case cases[] = {
        {"", "mine.txt", "no entry here\n",
         "No food log entries were found in this file. Each entry should start with a line "
         "holding just a time and date, such as 9:36 AM 10/23/2026. Nothing will be imported.\n"},
        {"9:00 AM 3/5/2026\nToast\n", "mine.txt", one,
         "All 1 entry in this file are already in your food log, so there is nothing to add.\n"},
        {"9:00 AM 3/5/2026\nToast\n", "data/log.txt", one,
         "This is already the food log in this program's data folder, so there is nothing to "
         "import.\n"},
        {"\xFF\xFEx", "mine.txt", one,
         "Your food log in this program's data folder is saved in a format (UTF-16) that I "
         "cannot safely add to. Nothing will be imported. In Notepad, use Save As and choose "
         "UTF-8, then try again.\n"},
    };
    for (const Case& c : cases) {
        if (!c.saved.empty()) folder.write("data/log.txt", c.saved);
        ReadFileResult result = preview_food_log(c.path, c.text);
        EXPECT_TRUE(result.text.ends_with(c.ends)) << result.text;
        // Every refusal leaves no plan.
        EXPECT_FALSE(result.plan);
    }
}

// ---- Another copy -------------------------------------------------------------------

TEST_F(PreviewTest, OtherCopyRefusals) {
    // "." is the work folder itself, the program's own folder, and is refused.
    EXPECT_EQ(preview_other_copy(".").text,
              "This is this program's own folder, so there is nothing to import. Choose the "
              "folder of the other copy.\n");
    // A folder holding only an unrelated file has none of the three data files, so it is not taken
    // for a copy.
    folder.write("empty/notes.txt", "x");
    EXPECT_EQ(preview_other_copy("empty").text,
              "This folder doesn't look like a copy of this program's folder: it has no food log "
              "(log.txt), no saved readings (readings.csv) and no saved food lookups in its data "
              "folder.\n");
}

TEST_F(PreviewTest, OtherCopyOlderLayoutFoodLog) {
    // log.txt sits directly in the folder rather than under data and is still found. With no local
    // log, it is planned as a copy.
    folder.write("old/log.txt", "9:00 AM 3/5/2026\nToast\n");
    ReadFileResult result = preview_other_copy("old");
    EXPECT_TRUE(result.text.starts_with("Food log:\nFood log with 1 entry.")) << result.text;
    // The readings and lookups sections still appear, saying that copy has none of each.
    EXPECT_TRUE(has(result.text,
                    "\nReadings:\nThat copy has no saved readings.\n"
                    "\nSaved food lookups:\nThat copy has no saved food lookups.\n"));
    const std::vector<PlanPart> parts = parts_of(result);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<CopyFoodLog>(parts[0]));
}

TEST_F(PreviewTest, OtherCopyReadingsAndConflicts) {
    // Saved here: 120 at 08:00 automatic and 100 at 09:00 scan.
    folder.write("data/readings.csv", std::string(readings_header) +
                                          "S1,2026-03-05 08:00,120,automatic\n"
                                          "S1,2026-03-05 09:00,100,scan\n");
    // The first 08:00 row repeats a saved reading. The 125 at 08:00 is automatic like the saved
    // 120, so it is the one conflict, while 101 at 09:00 differs in kind from the saved scan. Both
    // unrepeated rows are added, the conflict included, since nothing saved is changed.
    folder.write("other/data/readings.csv", std::string(readings_header) +
                                                "S1,2026-03-05 08:00,120,automatic\n"
                                                "S1,2026-03-05 08:00,125,automatic\n"
                                                "S1,2026-03-05 09:00,101,automatic\n");
    ReadFileResult result = preview_other_copy("other");
    SCOPED_TRACE(result.text);
    EXPECT_TRUE(has(result.text,
                    "Readings:\nThat copy has 2 readings that aren't in your data, "
                    "from March 5th, 2026 at 8:00 AM to March 5th, 2026 at 9:00 AM.\n"
                    "1 time in that copy is already in your data with a different "
                    "reading, on Thursday, March 5th, 2026."));
    EXPECT_TRUE(
        result.text.ends_with("Importing will first make backups, then add what is new. "
                              "Nothing already here will be changed, and the other copy "
                              "will not be changed.\n"));
    const std::vector<PlanPart> parts = parts_of(result);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(std::get<AddReadings>(parts[0]).readings.size(), 2u);

    // Each of these differs from the saved reading at its minute in kind as well as value, and no
    // conflict times come back.
    EXPECT_EQ(conflict_times(*store::load().store,
                             {{"S1", at(2026, 3, 5, 9, 0), 101, ReadingKind::automatic},
                              {"S1", at(2026, 3, 5, 8, 0), 90, ReadingKind::scan}}),
              std::set<MinuteStamp>{});
}

TEST_F(PreviewTest, OtherCopyFoodLookups) {
    // One saved search for "oat bar" and no details lookups.
    const std::string_view cache =
        R"({"searches": [{"words": "oat bar", "saved": "2026-03-06 08:00", "matches": []}], )"
        R"("details": []})";
    folder.write("other/data/food lookups.json", cache);
    ReadFileResult fresh = preview_other_copy("other");
    EXPECT_TRUE(has(fresh.text,
                    "Saved food lookups:\nThat copy has 1 search and 0 More details "
                    "lookups that aren't here, or are newer than the ones here."))
        << fresh.text;
    const std::vector<PlanPart> parts = parts_of(fresh);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(std::get<MergeFoodLookups>(parts[0]).lookups->searches.size(), 1u);

    // Writing the same cache here leaves nothing newer in that copy. With no other data in it, the
    // whole import has nothing to do.
    folder.write("data/food lookups.json", cache);
    ReadFileResult same = preview_other_copy("other");
    EXPECT_TRUE(has(same.text, "All of that copy's saved food lookups are already here.\n"));
    EXPECT_TRUE(same.text.ends_with(
        "Everything in that copy is already here, so there is nothing to import.\n"));
    EXPECT_FALSE(same.plan);
}

}  // namespace
}  // namespace tavelin::import

/*
 * Tests preview_glucose_files on Libre-style CSV exports, each checked against a saved readings
 * file in a scoped work folder, with the clock fixed at 2024-06-01 12:00. Each preview writes the
 * export as glucose.csv, loads the store again so that lines written by save are seen, and passes
 * any date-order question to a callback. The tests check parts of the preview text, and use added
 * to pull the readings out of an AddReadings plan. A preview with nothing to import has no plan.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/store.h"
#include "foundation/settings.h"
#include "import/read_file.h"
#include "test_support/saved_settings.h"
#include "test_support/scoped_overrides.h"
#include "test_support/scoped_work_folder.h"
#include "test_support/scripted_questions.h"
#include "test_support/test_text.h"

namespace tavelin::import {
namespace {

// Record type 0 rows carry their glucose in the fifth column and type 1 rows in the sixth; the
// tests read the first kind as automatic readings and the second as scans.
constexpr std::string_view titles =
    "Device,Serial Number,Device Timestamp,Record Type,Historic Glucose mg/dL,Scan Glucose mg/dL\n";
constexpr std::string_view readings_header = "Serial Number,Time,Glucose mg/dL,Kind\n";
constexpr std::string_view no_new = "There are no new readings, so there is nothing to import.\n";

using test::at;
using test::has;

std::string rows(const std::vector<std::string_view>& lines) {
    std::string text(titles);
    for (std::string_view line : lines) (text += line) += "\n";
    return text;
}

struct LibrePreviewTest : ::testing::Test {
    test::ScopedWorkFolder folder;
    test::ScopedClock clock{platform::LocalTime{2024, 6, 1, 12, 0, 0}};

    // Loading the store is expected to succeed; the store is then dereferenced without a further
    // check.
    ReadFileResult preview(std::string_view file, QuestionCallback& callback) {
        folder.write("glucose.csv", file);
        store::LoadResult loaded = store::load();
        EXPECT_TRUE(loaded.store) << loaded.message;
        return preview_glucose_files("glucose.csv", *loaded.store, callback);
    }
    // Declines any question at once, for files that should not need one.
    ReadFileResult preview(std::string_view file) {
        DeclineAtOnce decline;
        return preview(file, decline);
    }
    // Replaces the saved data file with a header line followed by the given lines.
    void save(std::string_view lines) {
        folder.write("data/readings.csv", std::string(readings_header) + std::string(lines));
    }
};

// Returns a static empty set when there is no plan or the plan is not AddReadings, so callers
// always get a reference they can use.
const ReadingSet& added(const ReadFileResult& result) {
    static const ReadingSet none;
    if (!result.plan) return none;
    const auto* plan = std::get_if<AddReadings>(&*result.plan);
    return plan ? plan->readings : none;
}

// A first number over 12 means day/month, a second number over 12 means month/day, and both at
// once means the file is skipped. Year-first dates decide nothing, so a file whose only other date
// is 03/04 asks the question, with options 0 for month/day and 1 for day/month. Declining skips
// the file.
TEST_F(LibrePreviewTest, DateOrder) {
    const std::string question =
        "I cannot tell whether the dates in this file are written month/day or day/month, because "
        "no date has a number over 12. For example, line 3 says 3/4/2024.";
    const std::string disagree =
        "The dates in this file do not agree with each other. Some have a first number over 12 "
        "and some have a second number over 12. This file will be skipped.\n";
    struct Case {
        std::vector<std::string_view> lines;
        std::optional<size_t> answer;
        bool asked;
        std::string_view says;                 // a line of the report
        std::optional<MinuteStamp> first_row;  // the earliest reading, when read
    };
    const MinuteStamp year_first = at(2024, 3, 10, 9, 0);
    // In the day/month answer, 03/04 becomes April 3, so the year-first March 10 row is the
    // earliest. A file with only year-first rows is not asked about and reports month/day.
    const Case cases[] = {
        {{"R,S1,03/04/2024 10:00,0,100,", "R,S1,25/04/2024 10:00,0,110,"},
         0,
         false,
         "Dates are written day/month/year.\n",
         at(2024, 4, 3, 10, 0)},
        {{"R,S1,03/04/2024 10:00,0,100,", "R,S1,04/25/2024 10:00,0,110,"},
         0,
         false,
         "Dates are written month/day/year.\n",
         at(2024, 3, 4, 10, 0)},
        {{"R,S1,13/04/2024 10:00,0,100,", "R,S1,04/25/2024 10:00,0,110,"},
         0,
         false,
         disagree,
         std::nullopt},
        // The example is the first row that is not written year first.
        {{"R,S1,2024-03-10 09:00,0,90,", "R,S1,03/04/2024 10:00,0,100,"},
         0,
         true,
         "Dates are written month/day/year.\n",
         at(2024, 3, 4, 10, 0)},
        {{"R,S1,2024-03-10 09:00,0,90,", "R,S1,03/04/2024 10:00,0,100,"},
         1,
         true,
         "Dates are written day/month/year.\n",
         year_first},
        {{"R,S1,2024-03-10 09:00,0,90,", "R,S1,03/04/2024 10:00,0,100,"},
         std::nullopt,
         true,
         "This file will be skipped.\n",
         std::nullopt},
        {{"R,S1,2024-03-10 09:00,0,90,"},
         0,
         false,
         "Dates are written month/day/year.\n",
         year_first},
    };
    for (const Case& c : cases) {
        // The script answers the single question with c.answer; nullopt declines it.
        test::ScriptedQuestions questions{c.answer};
        ReadFileResult result = preview(rows(c.lines), questions);
        SCOPED_TRACE(result.text);
        EXPECT_TRUE(has(result.text, c.says));
        ASSERT_EQ(questions.asked().size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(questions.asked()[0].question, question);
            EXPECT_EQ(questions.asked()[0].options,
                      (std::vector<std::string>{"month/day", "day/month"}));
        }
        EXPECT_EQ(result.plan.has_value(), c.first_row.has_value());
        if (c.first_row) {
            // Takes the first reading in the set as the earliest, as the Case field describes.
            EXPECT_EQ(added(result).begin()->time, *c.first_row);
        }
        if (c.answer == 1u && c.asked) {
            EXPECT_TRUE(added(result).contains({"S1", at(2024, 4, 3, 10, 0), 100}));
        }
    }
}

// Of the eight rows, row 2 repeats row 1, the three 10:15 rows clash with each other, 10:30/140 is
// already saved, and 10:30/141 clashes with it. Six rows are new: the 10:00 automatic reading, all
// three 10:15 readings, 10:30/141, and the 10:00 scan. The scan is kept because its kind differs
// from the automatic reading at the same time.
TEST_F(LibrePreviewTest, SortingAndCounts) {
    save("S1,2024-03-15 10:30,140,automatic\n");
    ReadFileResult result = preview(rows({
        "R,S1,03-15-2024 10:00 AM,0,120,",  // new
        "R,S1,03-15-2024 10:00 AM,0,120,",  // repeated
        "R,S1,03-15-2024 10:15 AM,0,121,",  // clash within the file, three times
        "R,S1,03-15-2024 10:15 AM,0,122,", "R,S1,03-15-2024 10:15 AM,0,123,",
        "R,S1,03-15-2024 10:30 AM,0,140,",  // saved
        "R,S1,03-15-2024 10:30 AM,0,141,",  // clash with saved
        "R,S1,03-15-2024 10:00 AM,1,,120",  // a scan beside an automatic reading
    }));
    SCOPED_TRACE(result.text);
    EXPECT_TRUE(
        has(result.text,
            "Your data has 1 reading, from March 15th, 2024 at 10:30 AM to March 15th, 2024 "
            "at 10:30 AM.\n"));
    EXPECT_TRUE(has(result.text,
                    "8 readings (7 automatic and 1 scan) found, from March 15th, 2024 at 10:00 AM "
                    "to March 15th, 2024 at 10:30 AM.\nScans are the times you checked"));
    EXPECT_TRUE(has(result.text,
                    "\n6 are new.\n1 is already in your data.\n"
                    "1 is repeated on another line of this file with the same time "
                    "and number, so will only be counted once.\n"));
    EXPECT_TRUE(has(result.text,
                    "1 time appears more than once in this file, each with different "
                    "readings, on Friday, March 15th, 2024. This can happen when the "
                    "clock changes"));
    EXPECT_TRUE(has(result.text,
                    "1 time in this file is already in your data with a different "
                    "reading, on Friday, March 15th, 2024."));
    EXPECT_TRUE(has(result.text,
                    "Ready to import 6 new readings, from March 15th, 2024 at 10:00 AM "
                    "to March 15th, 2024 at 10:30 AM.\n"));
    EXPECT_EQ(added(result).size(), 6u);
    EXPECT_TRUE(added(result).contains({"S1", at(2024, 3, 15, 10, 0), 120, ReadingKind::scan}));
}

// With no scans the count has no breakdown, so the text reads "2 readings found" rather than "2
// readings (…) found".
TEST_F(LibrePreviewTest, TwoAtOneTimeSayTwice) {
    ReadFileResult result =
        preview(rows({"R,S1,03-15-2024 10:15 AM,0,121,", "R,S1,03-15-2024 10:15 AM,0,122,"}));
    EXPECT_TRUE(has(result.text, "1 time appears twice in this file")) << result.text;
    EXPECT_TRUE(has(result.text, "You have no saved readings yet.\n"));
    EXPECT_TRUE(has(result.text, "2 readings found, from")) << result.text;
}

// When every reading is already saved there is no gap section, the text ends with a blank line and
// the no-new message, and there is no plan.
TEST_F(LibrePreviewTest, AllSaved) {
    save("S1,2024-03-15 10:00,120,automatic\nS1,2024-03-15 10:15,121,automatic\n");
    ReadFileResult result =
        preview(rows({"R,S1,03-15-2024 10:00 AM,0,120,", "R,S1,03-15-2024 10:15 AM,0,121,"}));
    EXPECT_TRUE(has(result.text, "None are new.\n2 are already in your data.\n")) << result.text;
    EXPECT_FALSE(has(result.text, "Gap"));
    EXPECT_FALSE(has(result.text, "No new gaps"));
    EXPECT_TRUE(result.text.ends_with(std::string("\n\n") + std::string(no_new)));
    EXPECT_FALSE(result.plan);
}

TEST_F(LibrePreviewTest, NoRowsWithAndWithoutTitles) {
    ReadFileResult bare = preview("R,S1,not a date,0,120\n");
    EXPECT_TRUE(has(bare.text, "No column titles found."));
    EXPECT_TRUE(has(bare.text, "This doesn't look like a Libre glucose file."));
    EXPECT_FALSE(has(bare.text, "could not be read and will be skipped"));
    ReadFileResult titled = preview(rows({"R,S1,not a date,0,120,"}));
    EXPECT_TRUE(has(titled.text, "Column titles found on line 1.\n"));
    EXPECT_TRUE(has(titled.text, "This doesn't look like a Libre glucose file."));
    EXPECT_TRUE(has(titled.text, "1 line could not be read and will be skipped:\nLine 2: "))
        << titled.text;
    EXPECT_TRUE(titled.text.ends_with(no_new));
}

// Each export opens with a summary line before its title line, and the readings must still be read
// without that line being reported as a problem.
TEST_F(LibrePreviewTest, TitleLinesInOtherLanguagesAreNotReported) {
    const std::string_view exports[] = {
        "Données de glycémie,Créé le,15-03-2024 10:22 UTC,Créé par,Jeanne Exemple\n"
        "Appareil,Numéro de série,Horodatage de l'appareil,Type d'enregistrement,Historique de "
        "la glycémie mg/dL,Glycémie par balayage mg/dL\n"
        "Lecteur,S1,14-03-2024 10:00,0,120,\n"
        "Lecteur,S1,14-03-2024 10:15,1,,125\n",
        "Glukose-Daten,Erstellt am,15-03-2024 10:22 UTC,Erstellt von,Erika Beispiel\n"
        "Gerät,Seriennummer,Gerätezeitstempel,Aufzeichnungstyp,Glukosewert-Verlauf mg/dL,"
        "Glukose-Scan mg/dL\n"
        "Lesegerät,S1,14-03-2024 10:00,0,120,\n"
        "Lesegerät,S1,14-03-2024 10:15,1,,125\n",
    };
    const ReadingSet expected{{"S1", at(2024, 3, 14, 10, 0), 120, ReadingKind::automatic},
                              {"S1", at(2024, 3, 14, 10, 15), 125, ReadingKind::scan}};
    for (std::string_view file : exports) {
        ReadFileResult result = preview(file);
        SCOPED_TRACE(result.text);
        EXPECT_FALSE(has(result.text, "which I do not understand"));
        EXPECT_FALSE(has(result.text, "could not be read"));
        EXPECT_TRUE(has(result.text, "2 readings (1 automatic and 1 scan) found"));
        EXPECT_EQ(added(result), expected);
    }
}

// Fresh settings have backups on. Once they are saved with backups turned off, the same file's
// preview says that no backup will be made; save_settings returns a falsy value on success.
TEST_F(LibrePreviewTest, TheEndFollowsBackups) {
    const std::string file = rows({"R,S1,03-15-2024 10:00 AM,0,120,"});
    ReadFileResult on = preview(file);
    EXPECT_TRUE(has(on.text,
                    "Ready to import 1 new reading, at March 15th, 2024 at 10:00 AM.\n"
                    "Importing will first back up your current data"));
    Settings settings = settings::load().settings;
    settings.backups = false;
    ASSERT_FALSE(test::save_settings(settings));
    ReadFileResult off = preview(file);
    EXPECT_TRUE(has(off.text, "Backups are turned off in Settings, so no backup will be made."));
}

TEST_F(LibrePreviewTest, SavedProblemsListedInFull) {
    save("bad\nS1,2024-03-15 10:00,120,automatic\nworse\n");
    ReadFileResult result = preview(rows({"R,S1,03-15-2024 10:00 AM,0,120,"}));
    EXPECT_TRUE(has(result.text,
                    "2 lines in your data file could not be read. They have been left "
                    "exactly as they are:\nLine 2: "))
        << result.text;
    EXPECT_TRUE(has(result.text, "Line 4: "));
}

// A serial the readings file cannot hold as written must compare as the
// file will hold it, or it is new again on every Read file.
TEST_F(LibrePreviewTest, SerialWithCommaRoundTrips) {
    // Once the two readings are appended, the file must reload with no problems, and a second
    // preview of the same export must find nothing new.
    const std::string file =
        rows({"R,\"AB,12\",03-15-2024 10:00 AM,0,120,", "R,\"AB,12\",03-15-2024 10:15 AM,0,125,"});
    ReadFileResult first = preview(file);
    ASSERT_EQ(added(first).size(), 2u) << first.text;
    ASSERT_FALSE(store::append_readings(added(first)));
    store::LoadResult loaded = store::load();
    ASSERT_TRUE(loaded.store);
    EXPECT_TRUE(loaded.store->problems.empty());
    EXPECT_EQ(loaded.store->size(), 2u);
    ReadFileResult second = preview(file);
    EXPECT_TRUE(has(second.text, "None are new.\n")) << second.text;
    EXPECT_FALSE(second.plan);
}

}  // namespace
}  // namespace tavelin::import

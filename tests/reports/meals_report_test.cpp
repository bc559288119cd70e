/*
 * Tests the meals-and-responses report and the new-entries report from the outside. Each test
 * writes a food log and saved sensor readings into the fixture's work area, then calls
 * meals_and_responses or new_food_log_entries and compares the text that comes back. Questions go
 * through a scripted object that records what was asked. Where the tests give it no answer, the
 * question counts as declined. The last test calls matching_entries and entries_on_lines directly,
 * to pin down how a filter and a search word pick entries.
 */
#include "reports/meals_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/text_format.h"
#include "test_support/report_fixture.h"
#include "test_support/scripted_questions.h"
#include "test_support/sensor_files.h"

namespace tavelin::report {
namespace {

// Every full report ends with this text. Tests append it to the whole-report expectations, so a
// missing or changed ending line fails them.
constexpr std::string_view closing =
    "\nEnd of meals and responses. Your food log was only read. Nothing was changed.\n";

// Shared helpers for the report tests: readings built at fixed Friday times, and one call that
// runs the report with default choices.
class MealsReport : public test::ReportTest {
protected:
    // Every reading made here is automatic and carries the same serial, so only time and glucose
    // vary between tests.
    static Reading sensor(MinuteStamp time, int64_t glucose) {
        return Reading{"S1", time, glucose, ReadingKind::automatic};
    }

    // Friday, March 15th, 2024 at this time.
    static MinuteStamp friday(int64_t hour, int64_t minute) {
        return at(2024, 3, 15, hour, minute);
    }

    // The defaults select all entries, no search word and the libre15 sensor kind. The fixture's
    // questions_ is passed in, so every question the report asks is recorded there.
    std::string meals(const MealFilter& filter = MealFilter::all_entries(),
                      std::string_view word = "", SensorKind kind = SensorKind::libre15) {
        return meals_and_responses(questions_, filter, word, kind);
    }

    // Tests check asked() to count questions. None were scripted with an answer, so the report
    // sees each question as declined.
    test::ScriptedQuestions questions_;
};

// Three entries on one day: breakfast, coffee 90 minutes later, and a late
// one whose only reading lies after midnight.
class ThreeEntries : public MealsReport {
protected:
    // The readings are hourly from 8:00 to 11:00, plus one at midnight. The 9:30 entry therefore
    // has no reading close to any of its slot times, yet 10:00 and 11:00 still fall inside its
    // 3-hour window.
    void SetUp() override {
        write_food_log(
            "8:00 AM 3/15/2024\r\nOatmeal with rice milk\r\n\r\n"
            "9:30 AM 3/15/2024\r\nCoffee\r\n\r\n"
            "11:00 PM 3/15/2024\r\n\r\n");
        write_readings({sensor(friday(8, 0), 100), sensor(friday(9, 0), 150),
                        sensor(friday(10, 0), 180), sensor(friday(11, 0), 140),
                        sensor(at(2024, 3, 16, 0, 0), 120)});
    }
};

// Entry 2 counts as near readings even though every slot is empty, because its window holds 180 at
// 10:00. That same reading is entry 1's highest, so the overlap sentence is added. Entry 3 at
// 11:00 PM finds the midnight reading one hour later, and the date is printed because the day
// changed.
TEST_F(ThreeEntries, AllEntriesGiveEveryBlockAndTheClosingLine) {
    EXPECT_EQ(
        meals(),
        "Your food log has 3 entries, from March 15th, 2024 at 8:00 AM to March 15th, 2024 at "
        "11:00 PM. 3 have sugar readings near them.\n"
        "Your saved readings run from March 15th, 2024 at 8:00 AM to March 16th, 2024 at 12:00 "
        "AM.\n"
        "\n"
        "Entry 1 of 3: March 15th, 2024 at 8:00 AM.\n"
        "Your words: Oatmeal with rice milk\n"
        "At the entry: 100 at 8:00 AM.\n"
        "About 1 hour later: 150 at 9:00 AM.\n"
        "About 2 hours later: 180 at 10:00 AM.\n"
        "About 3 hours later: 140 at 11:00 AM.\n"
        "Highest in the 3 hours after: 180 at 10:00 AM.\n"
        "Note: another entry was logged 1 hour 30 minutes later.\n"
        "\n"
        "Entry 2 of 3: March 15th, 2024 at 9:30 AM.\n"
        "Your words: Coffee\n"
        "At the entry: no reading.\n"
        "About 1 hour later: no reading.\n"
        "About 2 hours later: no reading.\n"
        "About 3 hours later: no reading.\n"
        "Highest in the 3 hours after: 180 at 10:00 AM. This is the same reading as for the entry "
        "before, because their 3 hours overlap.\n"
        "\n"
        "Entry 3 of 3: March 15th, 2024 at 11:00 PM.\n"
        "Your words: none were written under this time.\n"
        "At the entry: no reading.\n"
        "About 1 hour later: 120 at March 16th, 2024 at 12:00 AM.\n"
        "About 2 hours later: no reading.\n"
        "About 3 hours later: no reading.\n"
        "Highest in the 3 hours after: 120 at March 16th, 2024 at 12:00 AM.\n" +
            std::string(closing));
    // Every header has AM or PM, and 15 cannot be a month, so nothing needs asking.
    EXPECT_TRUE(questions_.asked().empty());
}

// The first sentences change with the filter and the word. When nothing matches, the second line
// gives the food log's range instead of the readings' range, and the closing text follows at once.
TEST_F(ThreeEntries, OpeningLines) {
    const MinuteStamp since = friday(9, 0);
    // This is the day number of the Friday, used as both ends of a one-day filter.
    const int64_t day = timeutil::day_of(friday(0, 0));
    const std::string log_runs =
        "Your food log runs from March 15th, 2024 at 8:00 AM to March 15th, 2024 at 11:00 PM.\n";
    const std::string readings_run =
        "Your saved readings run from March 15th, 2024 at 8:00 AM to March 16th, 2024 at 12:00 "
        "AM.\n";
    struct Case {
        MealFilter filter;
        std::string word;
        std::string opening;
    };
    // These cases show several rules. A word of only spaces counts as no word. " rice " is trimmed
    // before the search. Since 9:00 keeps the 9:30 and 11:00 PM entries but not the 8:00 one.
    // Since 11:01 PM starts one minute after the last entry, so nothing is left.
    const Case cases[] = {
        {MealFilter::all_entries(), "   ",
         "Your food log has 3 entries, from March 15th, 2024 at 8:00 AM to March 15th, 2024 at "
         "11:00 PM. 3 have sugar readings near them.\n" +
             readings_run},
        {MealFilter::all_entries(), " rice ",
         "1 entry contains rice. 1 has sugar readings near it.\n" + readings_run},
        {MealFilter::all_entries(), "pizza", "No entries contain pizza.\n" + log_runs},
        {MealFilter::since_time(since), "oatmeal",
         "No entries contain oatmeal since March 15th, 2024 at 9:00 AM.\n" + log_runs},
        {MealFilter::since_time(since), "",
         "Your food log has 2 entries since March 15th, 2024 at 9:00 AM. 2 have sugar readings "
         "near them.\n" +
             readings_run},
        {MealFilter::days(day, day), "coffee",
         "1 entry contains coffee on Friday, March 15th, 2024. 1 has sugar readings near it.\n" +
             readings_run},
        {MealFilter::days(day - 1, day), "",
         "Your food log has 3 entries from Thursday, March 14th, 2024 to Friday, March 15th, "
         "2024. 3 have sugar readings near them.\n" +
             readings_run},
        {MealFilter::days(day + 1, day + 2), "",
         "No entries in your food log from Saturday, March 16th, 2024 to Sunday, March 17th, "
         "2024.\n" +
             log_runs},
        {MealFilter::since_time(friday(23, 1)), "",
         "No entries in your food log since March 15th, 2024 at 11:01 PM.\n" + log_runs},
    };
    for (const Case& c : cases) {
        const std::string text = meals(c.filter, c.word);
        EXPECT_EQ(text.substr(0, c.opening.size()), c.opening) << text;
        // Only the no-match openings are expected to be the whole report apart from the closing
        // text.
        if (c.opening.find("No entries") == 0) {
            EXPECT_EQ(text, c.opening + std::string(closing));
        }
    }
}

// The reading at 8:05 lies near only the 8:00 entry, and the one at 14:05 lies near only the 2:00
// PM entry. The 11:30 reading is 3 hours 30 minutes after the first entry and before the second,
// and the expected "None" shows it counts for no entry.
TEST_F(MealsReport, NearSentenceCountsOnlyEntriesWithReadings) {
    write_food_log(
        "8:00 AM 3/15/2024\r\nToast\r\n\r\n"
        "2:00 PM 3/15/2024\r\nToast\r\n\r\n"
        "8:00 PM 3/15/2024\r\nToast\r\n\r\n");
    write_readings({sensor(friday(8, 5), 100)});
    EXPECT_NE(meals().find("1 has sugar readings near it.\n"), std::string::npos);
    write_readings({sensor(friday(8, 5), 100), sensor(friday(14, 5), 100)});
    EXPECT_NE(meals().find("2 have sugar readings near them.\n"), std::string::npos);
    write_readings({sensor(friday(11, 30), 100)});
    EXPECT_NE(meals().find(". None have sugar readings near them.\n"), std::string::npos);
}

// The note appears when the next entry comes 0 to 180 minutes later, both ends included. At 181
// minutes the first block gets no note.
TEST_F(MealsReport, AnotherEntryNoteUpTo180Minutes) {
    struct Case {
        int64_t minutes;
        std::string note;
    };
    const Case cases[] = {
        {0, "Note: another entry was logged 0 minutes later.\n"},
        {45, "Note: another entry was logged 45 minutes later.\n"},
        {180, "Note: another entry was logged 3 hours later.\n"},
        {181, ""},
    };
    // With no readings, each block ends with the import sentence, and first_block_end anchors on
    // that sentence.
    write_readings({});
    for (const Case& c : cases) {
        // The second header is built from the minute stamp, so cases past 60 minutes roll the
        // hour: 180 gives 11:00 AM.
        const MinuteStamp second = friday(8, 0) + c.minutes;
        write_food_log("8:00 AM 3/15/2024\r\nToast\r\n\r\n" +
                       timeutil::format_log_header(timeutil::day_of(second),
                                                   timeutil::minute_of_day(second) / 60,
                                                   timeutil::minute_of_day(second) % 60, false) +
                       "\r\nTea\r\n");
        const std::string text = meals();
        const std::string first_block_end =
            "Import a Libre file and they will appear here.\n" + c.note + "\nEntry 2 of 2";
        EXPECT_NE(text.find(first_block_end), std::string::npos) << c.minutes << "\n" << text;
        // This holds when there is exactly one note and also when there is none, since find and
        // rfind both return npos then.
        EXPECT_EQ(text.find("Note:"), text.rfind("Note:")) << "only the first block has a note";
    }
}

// Only Juice is shown, yet the overlap sentence still appears. Pizza's window (8:00 to 11:00) and
// Juice's (9:00 to 12:00) both have 250 at 10:00 as their highest. So the check looks at the
// earlier log entry, not at the earlier block shown.
TEST_F(MealsReport, OverlapWithAnEntryThatWasNotSelected) {
    write_food_log(
        "8:00 AM 3/15/2024\r\nPizza\r\n\r\n"
        "9:00 AM 3/15/2024\r\nJuice\r\n\r\n");
    write_readings(
        {sensor(friday(8, 0), 120), sensor(friday(10, 0), 250), sensor(friday(12, 0), 130)});
    const std::string text = meals(MealFilter::all_entries(), "juice");
    EXPECT_NE(text.find("Entry 1 of 1: March 15th, 2024 at 9:00 AM.\n"), std::string::npos);
    EXPECT_NE(text.find("Highest in the 3 hours after: 250 at 10:00 AM. This is the same reading "
                        "as for the entry before, because their 3 hours overlap.\n"),
              std::string::npos)
        << text;
}

// 7:55 is 5 minutes from the entry, so it fills the at-slot. 12:00 is four hours on and outside
// every slot. The highest falls back to the at-reading, because that reading opens the window.
TEST_F(MealsReport, OnlyTheAtSlotFoundStillGivesFiveLines) {
    write_food_log("8:00 AM 3/15/2024\r\nToast\r\n");
    write_readings({sensor(friday(7, 55), 140), sensor(friday(12, 0), 90)});
    EXPECT_NE(meals().find("At the entry: 140 at 7:55 AM.\n"
                           "About 1 hour later: no reading.\n"
                           "About 2 hours later: no reading.\n"
                           "About 3 hours later: no reading.\n"
                           "Highest in the 3 hours after: 140 at 7:55 AM.\n"),
              std::string::npos);
}

// For every sensor kind, the no-reading sentences name that kind's file. There are three cases: no
// readings at all, readings that end before the entry, and readings that exist but none in the
// 3-hour window.
TEST_F(MealsReport, NoReadingsSentencesNameTheFileOfTheSensorInUse) {
    const uint64_t toast_line[] = {1};
    for (const test::KindFile& c : test::kind_files) {
        SCOPED_TRACE(sensor::kind_name(c.kind));
        write_food_log("8:00 AM 3/15/2024\r\nToast\r\n");
        write_readings({});
        const std::string empty = meals(MealFilter::all_entries(), "", c.kind);
        EXPECT_NE(empty.find(text::format("You have no saved readings yet, so no sugar numbers "
                                          "can be shown. Import a {} first.\n",
                                          c.file)),
                  std::string::npos)
            << empty;
        const std::string no_readings = text::format(
            "Your words: Toast\nNo sugar readings yet: you have no saved readings. Import a {} "
            "and they will appear here.\n",
            c.file);
        EXPECT_NE(empty.find(no_readings), std::string::npos) << empty;
        const std::string added = new_food_log_entries(toast_line, questions_, c.kind);
        EXPECT_NE(added.find(no_readings), std::string::npos) << added;

        write_readings({sensor(at(2024, 3, 14, 21, 5), 100)});
        const std::string before = meals(MealFilter::all_entries(), "", c.kind);
        EXPECT_NE(before.find(text::format(
                      "Your words: Toast\nNo sugar readings yet: your saved readings end at "
                      "March 14th, 2024 at 9:05 PM, before this entry. Import a newer {} and "
                      "they will appear here.\n",
                      c.file)),
                  std::string::npos)
            << before;

        // 6:00 is two hours before the entry and 12:00 is four hours after, so the window between
        // them is empty.
        write_readings({sensor(friday(6, 0), 100), sensor(friday(12, 0), 100)});
        EXPECT_NE(meals(MealFilter::all_entries(), "", c.kind)
                      .find("Your words: Toast\nNo sugar readings were found from this entry to "
                            "3 hours after.\n"),
                  std::string::npos);
    }
}

// A finger stick reading gets its kind in brackets. The date is left out only when the reading
// falls on the entry's own day.
TEST_F(MealsReport, ReadingAtText) {
    const ReadingsStore store = ReadingsStore::from_readings(
        {sensor(friday(8, 0), 100),
         Reading{"finger stick", friday(9, 0), 130, ReadingKind::finger_stick}});
    const MinuteStamp entry = friday(7, 0);
    EXPECT_EQ(reading_at_text(store, {}, entry), "no reading");
    EXPECT_EQ(reading_at_text(store, {true, friday(8, 0), 100}, entry), "100 at 8:00 AM");
    EXPECT_EQ(reading_at_text(store, {true, friday(9, 0), 130}, entry),
              "130 (finger stick) at 9:00 AM");
    // An entry one day earlier, on Thursday at 7:00, makes the Friday reading print with its full
    // date.
    EXPECT_EQ(reading_at_text(store, {true, friday(8, 0), 100}, entry - 1440),
              "100 at March 15th, 2024 at 8:00 AM");
    // Before 1970 the day rounds toward minus infinity: 23:59 on the last day
    // of 1969 is not on the first day of 1970.
    EXPECT_EQ(reading_at_text(store, {true, -1, 100}, 0), "100 at December 31st, 1969 at 11:59 PM");
    // An entry at -1440 is midnight on the same last day of 1969, so only the time is printed.
    EXPECT_EQ(reading_at_text(store, {true, -1, 100}, -1440), "100 at 11:59 PM");
}

TEST_F(MealsReport, ProblemListsWhenNotNarrowed) {
    write_food_log(
        "Left over from a copy\r\n"
        "8:00 AM 3/15/2024\r\nToast\r\n13:00 PM 3/15/2024\r\n\r\n"
        "9:00 AM 2/30/2024\r\nTea\r\n");
    write_readings({});
    const std::string text = meals();
    EXPECT_NE(text.find("\n1 line is at the top of your food log before the first time and date. "
                        "It belongs to no entry, so it is shown here instead:\n"
                        "Line 1: Left over from a copy\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n1 line looks like a time and date but could not be read as one. It "
                        "was kept as words in the entry above:\nLine 4: "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n1 entry was left out:\nLine 6: "), std::string::npos) << text;
    EXPECT_EQ(text.find("Some lines"), std::string::npos);

    // With a word, the lists are replaced by one pointer sentence that comes just before the
    // closing text.
    const std::string narrowed = meals(MealFilter::all_entries(), "toast");
    EXPECT_EQ(narrowed.find("Line 1"), std::string::npos);
    EXPECT_NE(narrowed.find("\nSome lines of your food log could not be read. To see which, choose "
                            "All entries and leave the words box empty.\n" +
                            std::string(closing)),
              std::string::npos);
}

TEST_F(MealsReport, ProblemListsInThePlural) {
    write_food_log(
        "Stray one\r\nStray two\r\n"
        "8:00 AM 3/15/2024\r\nToast\r\n13:00 PM 3/15/2024\r\n14:00 PM 3/15/2024\r\n\r\n"
        "9:00 AM 2/30/2024\r\nTea\r\n\r\n"
        "9:00 AM 2/31/2024\r\nTea\r\n");
    write_readings({});
    const std::string text = meals();
    EXPECT_NE(text.find("\n2 lines are at the top of your food log before the first time and date. "
                        "They belong to no entry, so they are shown here instead:\n"
                        "Line 1: Stray one\nLine 2: Stray two\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n2 lines look like a time and date but could not be read as one. They "
                        "were kept as words in the entry above:\nLine 5: "),
              std::string::npos);
    EXPECT_NE(text.find("\n2 entries were left out:\nLine 8: "), std::string::npos);
}

TEST_F(MealsReport, NoDatedEntry) {
    // Times without AM or PM that could all be either: declining the
    // question leaves every entry out.
    write_food_log("8:00 3/15/2024\r\nToast\r\n");
    write_readings({});
    const std::string text = meals();
    // 44 is the length of the first sentence plus its blank line.
    EXPECT_EQ(text.substr(0, 44), "No entries in your food log could be read.\n\n");
    EXPECT_NE(text.find("1 entry was left out:\nLine 1: "), std::string::npos);
    EXPECT_EQ(questions_.asked().size(), 1u);
}

// These failures each replace the whole report with one message.
TEST_F(MealsReport, Failures) {
    write_readings({});
    EXPECT_EQ(meals(),
              "There is no food log file named data\\log.txt in this program's folder yet. To add "
              "one, use Import data and choose My food log. Nothing was shown.\n");

    // Both numbers could be the month, and the question is declined.
    write_food_log("8:00 AM 3/5/2024\r\nToast\r\n");
    EXPECT_EQ(meals(),
              "The food log was not read, because its date order was not chosen. Nothing was "
              "shown.\n");
    EXPECT_EQ(questions_.asked().size(), 1u);

    write_food_log("8:00 AM 3/15/2024\r\nToast\r\n");
    // The byte 0xFF never occurs in valid UTF-8, so the readings file cannot be opened. Both
    // report functions return the same message.
    work().write("data/readings.csv", "Serial Number,Time,Glucose mg/dL,Kind\r\n\xff\r\n");
    const std::string failure =
        "Your data file could not be opened (stream did not contain valid UTF-8).\n";
    EXPECT_EQ(meals(), failure);
    const uint64_t lines[] = {1};
    EXPECT_EQ(new_food_log_entries(lines, questions_, SensorKind::libre15), failure);
}

TEST_F(MealsReport, NewEntries) {
    write_food_log(
        "8:00 AM 3/15/2024\r\nToast\r\n\r\n"
        "9:00 AM 2/30/2024\r\nTea\r\n\r\n"
        "11:30 AM 3/15/2024\r\nJuice\r\n");
    write_readings({sensor(friday(11, 30), 100)});
    const uint64_t lines[] = {7, 4};
    EXPECT_EQ(new_food_log_entries(lines, questions_, SensorKind::libre15),
              "1 new entry in your food log since you last opened the program:\n"
              "\n"
              "New entry 1 of 1: March 15th, 2024 at 11:30 AM.\n"
              "Your words: Juice\n"
              "At the entry: 100 at 11:30 AM.\n"
              "About 1 hour later: no reading.\n"
              "About 2 hours later: no reading.\n"
              "About 3 hours later: no reading.\n"
              "Highest in the 3 hours after: 100 at 11:30 AM.\n"
              "\n"
              "1 new entry could not be read, so Meals and responses lists why.\n");

    const uint64_t all[] = {7, 1};
    const std::string two = new_food_log_entries(all, questions_, SensorKind::libre15);
    EXPECT_EQ(two.substr(0, 66),
              "2 new entries in your food log since you last opened the program:\n");
    EXPECT_LT(two.find("New entry 1 of 2: March 15th, 2024 at 8:00 AM."),
              two.find("New entry 2 of 2: March 15th, 2024 at 11:30 AM."));
    EXPECT_EQ(two.find("could not be read"), std::string::npos);

    const uint64_t lost[] = {4, 40, 7};
    EXPECT_NE(new_food_log_entries(lost, questions_, SensorKind::libre15)
                  .find("\n2 new entries could not be read, so Meals and responses lists why.\n"),
              std::string::npos);
}

TEST(MatchingEntries, FilterFirstThenWholeWord) {
    const std::vector<log::FoodLogEntry> entries = {{"Rice and beans", 1000, 1},
                                                    {"Fried rice", 2000, 4},
                                                    {"Riced cauliflower", 3000, 7},
                                                    {"rice", 4000, 10}};
    EXPECT_EQ(matching_entries(entries, MealFilter::all_entries(), ""),
              (std::vector<size_t>{0, 1, 2, 3}));
    EXPECT_EQ(matching_entries(entries, MealFilter::all_entries(), "RICE"),
              (std::vector<size_t>{0, 1, 3}));
    EXPECT_EQ(matching_entries(entries, MealFilter::since_time(2000), "rice"),
              (std::vector<size_t>{1, 3}));
    EXPECT_EQ(matching_entries(entries, MealFilter::days(1, 1), ""), (std::vector<size_t>{1}));
    EXPECT_EQ(matching_entries(entries, MealFilter::days(2, 3), ""), (std::vector<size_t>{2, 3}));
    EXPECT_EQ(entries_on_lines(entries, std::vector<uint64_t>{10, 1, 5}),
              (std::vector<size_t>{0, 3}));
}

}  // namespace
}  // namespace tavelin::report

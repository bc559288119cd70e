/*
 * Tests the doctor report, which turns readings, food-log entries and a note into a full HTML page
 * and into a plain-text preview that sums up the same figures. Each test edits the fixture's
 * readings_ and options_, then calls page() or preview(). Both calls rebuild a ReadingsStore from
 * readings_ each time, so edits made between calls take effect at once. Whole pages are compared
 * to every_switch_on, or to pieces put together by head_for, about_table and footer. The other
 * tests look only for expected fragments.
 */
#include "reports/doctor_report.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "test_support/report_fixture.h"
#include "test_support/sensor_files.h"

namespace tavelin::doctor {
namespace {

// page() passes this as the spreadsheet name unless a test gives another. The page repeats the
// name in the how-taken section and in the footer, so both expected texts contain it.
constexpr std::string_view spreadsheet = "Doctor report March 4 to 6 2024.csv";

// Three days, Monday to Wednesday, March 4th to 6th, 2024: a morning of
// 15-minute readings with a low on Monday, nothing on Tuesday, a short
// morning on Wednesday with a scan, a finger stick and a sensor High mark,
// and readings before and after the dates; four food-log entries and a note.
class DoctorReport : public test::ReportTest {
protected:
    // Gives 24 readings inside March 4th to 6th: 16 automatic on Monday from 8:00 to 11:45, 5
    // automatic on Wednesday from 8:00 to 9:00, and a scan, a finger stick and a High mark on
    // Wednesday morning.
    void SetUp() override {
        const MinuteStamp monday = at(2024, 3, 4, 8, 0);
        // The three 60s at 9:00, 9:15 and 9:30 make the only low: under 70 from 9:00 and back at
        // 100 by 9:45, so it lasts 45 minutes. With the Wednesday values and the 200, 130 and 400
        // added below, the 24 readings sum to 3450, and 3450 / 24 = 143.75 is shown as 144.
        const int64_t monday_values[] = {100, 110, 120, 130, 60,  60,  60,  100,
                                         140, 180, 190, 170, 150, 130, 120, 110};
        for (size_t i = 0; i < std::size(monday_values); ++i) {
            // Adding i * 15 to a MinuteStamp moves it by that many minutes, as the page's times
            // show: i = 4 gives 9:00, the first 60.
            readings_.push_back(sensor(monday + static_cast<int64_t>(i) * 15, monday_values[i]));
        }
        const MinuteStamp wednesday = at(2024, 3, 6, 8, 0);
        const int64_t wednesday_values[] = {150, 160, 170, 160, 150};
        for (size_t i = 0; i < std::size(wednesday_values); ++i) {
            readings_.push_back(
                sensor(wednesday + static_cast<int64_t>(i) * 15, wednesday_values[i]));
        }
        // Adding 10 and 20 puts the scan at 8:10 and the finger stick at 8:20. Neither counts
        // among the 22 automatic readings used for time in range.
        readings_.push_back(Reading{"S1", wednesday + 10, 200, ReadingKind::scan});
        readings_.push_back(
            Reading{"finger stick", wednesday + 20, 130, ReadingKind::finger_stick});
        // At 8:40, the 400 shows as "High (above 400)", both as the highest reading and as the
        // highest after the Wednesday 8:00 entry. It is counted among the 22 automatic readings as
        // the one very high reading, yet Sensor active reports 21, the 16 Monday and 5 Wednesday
        // sensor readings.
        readings_.push_back(Reading{"Dexcom", wednesday + 40, 400, ReadingKind::automatic_high});
        // These two lie outside the dates, so they are not among the 24, yet the first gap on the
        // page starts at the March 2nd reading and the last gap ends at the March 7th one. The
        // preview without readings in its dates names the March 7th one as the newest.
        readings_.push_back(sensor(at(2024, 3, 2, 22, 0), 100));
        readings_.push_back(sensor(at(2024, 3, 7, 9, 0), 140));

        // The report trims the surrounding spaces and shows "Ann Smith".
        options_.name = "  Ann Smith ";
        options_.birth_date = "January 2nd, 1970";
        // Day numbers from days_from_civil let tests shift the span by adding days, as
        // NoReadingInTheDates does with += 10.
        options_.first_day = timeutil::days_from_civil(2024, 3, 4);
        options_.last_day = timeutil::days_from_civil(2024, 3, 6);
        // Toast at 8:30 and Coffee at 10:00 are 1 hour 30 minutes apart, and both of their 3-hour
        // windows hold the 190 at 10:30, which brings the overlap note. The empty entry at
        // Wednesday 8:00 shows as having no words. Tea at 10:00 has no reading within 10 minutes
        // of any of its times, because the last Wednesday reading is at 9:00.
        options_.entries = {
            {"Toast and jam", at(2024, 3, 4, 8, 30), 1},
            {"Coffee", at(2024, 3, 4, 10, 0), 4},
            {"", wednesday, 7},
            {"Tea", at(2024, 3, 6, 10, 0), 9},
        };
        // On the page the CRLFs go, the blank line splits the text into two paragraphs, and the
        // spaces around "Thank you." are trimmed. The preview keeps the inner line breaks and
        // leading spaces and drops only the trailing spaces and line break.
        options_.note = "Please look at the lows.\r\n\r\n  Thank you.  \r\n";
        options_.how_taken = true;
        options_.meals = true;
    }

    // Every reading made here is automatic, the kind used for time in range, variability, lows and
    // Sensor active.
    static Reading sensor(MinuteStamp time, int64_t glucose) {
        return Reading{"S1", time, glucose, ReadingKind::automatic};
    }

    // Sets all nine section switches together. The note is not a switch: its section shows or not
    // depending on the text in options_.note alone.
    void switches(bool on) {
        options_.average = options_.gmi = options_.time_in_range = options_.variability =
            options_.lows = options_.highest_lowest = options_.data_amount = options_.how_taken =
                options_.meals = on;
    }

    // Built fresh on every call, so replacing or clearing readings_ between page() and preview()
    // calls takes effect at once.
    ReadingsStore store() const { return ReadingsStore::from_readings(readings_); }

    // The report time is fixed at Thursday, March 7th, 2024 at 9:30 AM, which keeps the "Report
    // made" row and every expected page the same on each run.
    std::string page(std::string_view spreadsheet_name = spreadsheet) const {
        return report_html(store(), options_, at(2024, 3, 7, 9, 30), spreadsheet_name);
    }
    // The sensor kind matters to the expected text when there are no readings at all: the hint
    // then names the file to import for that kind.
    std::string preview(SensorKind kind = SensorKind::libre15) const {
        return preview_text(store(), options_, kind);
    }

    // The readings store() is built from; tests replace or clear it to set up their own cases.
    std::vector<Reading> readings_;
    // Dates, patient details, food-log entries, filter word, note and section switches, read by
    // both page() and preview().
    DoctorReportOptions options_;
};

// The page of the fixture with every switch on.
constexpr std::string_view every_switch_on = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Glucose report, Monday, March 4th, 2024 to Wednesday, March 6th, 2024</title>
<style>
body { font-family: "Segoe UI", Arial, sans-serif; font-size: 12pt; line-height: 1.4; max-width: 46em; margin: 2em auto; padding: 0 1em; color: #000; background: #fff; }
h1 { font-size: 1.6em; margin-bottom: 0.5em; }
h2 { font-size: 1.25em; margin-top: 1.5em; border-bottom: 1px solid #999; }
table { border-collapse: collapse; margin: 0.5em 0 1em; }
caption { text-align: left; font-weight: bold; padding-bottom: 0.3em; }
th, td { border: 1px solid #555; padding: 0.3em 0.7em; text-align: left; vertical-align: top; }
thead th { background: #eee; }
footer { margin-top: 2em; font-size: 0.9em; border-top: 1px solid #999; padding-top: 0.5em; }
@media print { body { margin: 0; max-width: none; } h2 { page-break-after: avoid; } table { page-break-inside: avoid; } }
</style>
</head>
<body>
<h1>Glucose report</h1>
<table>
<caption>About this report</caption>
<tbody>
<tr><th scope="row">Name</th><td>Ann Smith</td></tr>
<tr><th scope="row">Date of birth</th><td>January 2nd, 1970</td></tr>
<tr><th scope="row">Dates</th><td>Monday, March 4th, 2024 to Wednesday, March 6th, 2024 (3 days)</td></tr>
<tr><th scope="row">Readings</th><td>24</td></tr>
<tr><th scope="row">Report made</th><td>Thursday, March 7th, 2024 at 9:30 AM</td></tr>
</tbody>
</table>
<h2>Average glucose</h2>
<p>144 mg/dL, from 24 readings.</p>
<h2>GMI (estimated A1C)</h2>
<p>GMI (estimated A1C) not shown: it needs at least 14 days with automatic readings, and these dates have 2.</p>
<h2>Time in range</h2>
<table>
<caption>Share of the 22 automatic sensor readings in each range, in mg/dL. Scans and finger sticks are not counted.</caption>
<thead><tr><th scope="col">Range</th><th scope="col">Share</th><th scope="col">Readings</th></tr></thead>
<tbody>
<tr><th scope="row">Very low, under 54</th><td>0%</td><td>0</td></tr>
<tr><th scope="row">Low, 54 to 69</th><td>14%</td><td>3</td></tr>
<tr><th scope="row">In range, 70 to 180</th><td>77%</td><td>17</td></tr>
<tr><th scope="row">High, 181 to 250</th><td>5%</td><td>1</td></tr>
<tr><th scope="row">Very high, over 250</th><td>5%</td><td>1</td></tr>
</tbody>
</table>
<h2>Glucose variability</h2>
<p>47.5% coefficient of variation, from the automatic sensor readings. The usual goal is 36% or less.</p>
<h2>Lows</h2>
<p>1 low (under 70 for at least 15 minutes), lasting 45 minutes on average. A low starts when glucose stays under 70 mg/dL for at least 15 minutes and ends when it is back at 70 or more for at least 15 minutes, from the automatic sensor readings.</p>
<table>
<thead><tr><th scope="col">Started</th><th scope="col">Lasted</th><th scope="col">Lowest (mg/dL)</th></tr></thead>
<tbody>
<tr><td>March 4th, 2024 at 9:00 AM</td><td>45 minutes</td><td>60</td></tr>
</tbody>
</table>
<h2>Highest and lowest readings</h2>
<table>
<thead><tr><th scope="col">Reading</th><th scope="col">Glucose (mg/dL)</th><th scope="col">Date</th><th scope="col">Time</th></tr></thead>
<tbody>
<tr><th scope="row">Highest</th><td>High (above 400)</td><td>Wednesday, March 6th, 2024</td><td>8:40 AM</td></tr>
<tr><th scope="row">Lowest</th><td>60</td><td>Monday, March 4th, 2024</td><td>9:00 AM</td></tr>
</tbody>
</table>
<h2>How much data there is</h2>
<p>2 of 3 days had readings.</p>
<p>No readings on:</p>
<ul>
<li>Tuesday, March 5th, 2024</li>
</ul>
<p>Sensor active: 7% of the possible automatic readings were recorded (21 of 288, one every 15 minutes).</p>
<p>Gaps of more than an hour with no readings:</p>
<ul>
<li>From March 2nd, 2024 at 10:00 PM to March 4th, 2024 at 8:00 AM. Gaps can have several causes, such as a sensor change, a sensor problem, or the phone being too far from the sensor.</li>
<li>From March 4th, 2024 at 11:45 AM to March 6th, 2024 at 8:00 AM. Gaps can have several causes, such as a sensor change, a sensor problem, or the phone being too far from the sensor.</li>
<li>From March 6th, 2024 at 9:00 AM to March 7th, 2024 at 9:00 AM. Gaps can have several causes, such as a sensor change, a sensor problem, or the phone being too far from the sensor.</li>
</ul>
<h2>How each reading was taken</h2>
<p>24 readings: 22 automatic, 1 scan and 1 finger stick. Automatic readings are taken by the sensor every few minutes; scans are times the patient checked their reading in the Libre app; finger sticks are blood glucose meter readings the patient typed in. The spreadsheet file, Doctor report March 4 to 6 2024.csv, says which each reading is.</p>
<h2>Meals and medication</h2>
<p>4 entries from the patient's food log, in the patient's own words. Each reading is the one closest to that time, within 10 minutes.</p>
<h3>Monday, March 4th, 2024 at 8:30 AM</h3>
<p>Toast and jam</p>
<table>
<thead><tr><th scope="col">When</th><th scope="col">Glucose (mg/dL)</th><th scope="col">Reading taken</th></tr></thead>
<tbody>
<tr><th scope="row">About 30 minutes before</th><td>100</td><td>8:00 AM</td></tr>
<tr><th scope="row">At the entry</th><td>120</td><td>8:30 AM</td></tr>
<tr><th scope="row">About 1 hour after</th><td>60</td><td>9:30 AM</td></tr>
<tr><th scope="row">About 2 hours after</th><td>190</td><td>10:30 AM</td></tr>
<tr><th scope="row">About 3 hours after</th><td>120</td><td>11:30 AM</td></tr>
<tr><th scope="row">Highest in the 3 hours after</th><td>190</td><td>10:30 AM</td></tr>
</tbody>
</table>
<p>Note: another entry was logged 1 hour 30 minutes later.</p>
<h3>Monday, March 4th, 2024 at 10:00 AM</h3>
<p>Coffee</p>
<table>
<thead><tr><th scope="col">When</th><th scope="col">Glucose (mg/dL)</th><th scope="col">Reading taken</th></tr></thead>
<tbody>
<tr><th scope="row">About 30 minutes before</th><td>60</td><td>9:30 AM</td></tr>
<tr><th scope="row">At the entry</th><td>140</td><td>10:00 AM</td></tr>
<tr><th scope="row">About 1 hour after</th><td>150</td><td>11:00 AM</td></tr>
<tr><th scope="row">About 2 hours after</th><td>No reading</td><td></td></tr>
<tr><th scope="row">About 3 hours after</th><td>No reading</td><td></td></tr>
<tr><th scope="row">Highest in the 3 hours after</th><td>190</td><td>10:30 AM</td></tr>
</tbody>
</table>
<p>Note: the highest reading is the same as for the entry before, because their 3 hours overlap.</p>
<h3>Wednesday, March 6th, 2024 at 8:00 AM</h3>
<p>(No words were written under this time.)</p>
<table>
<thead><tr><th scope="col">When</th><th scope="col">Glucose (mg/dL)</th><th scope="col">Reading taken</th></tr></thead>
<tbody>
<tr><th scope="row">About 30 minutes before</th><td>No reading</td><td></td></tr>
<tr><th scope="row">At the entry</th><td>150</td><td>8:00 AM</td></tr>
<tr><th scope="row">About 1 hour after</th><td>150</td><td>9:00 AM</td></tr>
<tr><th scope="row">About 2 hours after</th><td>No reading</td><td></td></tr>
<tr><th scope="row">About 3 hours after</th><td>No reading</td><td></td></tr>
<tr><th scope="row">Highest in the 3 hours after</th><td>High (above 400)</td><td>8:40 AM</td></tr>
</tbody>
</table>
<p>Note: another entry was logged 2 hours later.</p>
<h3>Wednesday, March 6th, 2024 at 10:00 AM</h3>
<p>Tea</p>
<table>
<thead><tr><th scope="col">When</th><th scope="col">Glucose (mg/dL)</th><th scope="col">Reading taken</th></tr></thead>
<tbody>
<tr><th scope="row">About 30 minutes before</th><td>No reading</td><td></td></tr>
<tr><th scope="row">At the entry</th><td>No reading</td><td></td></tr>
<tr><th scope="row">About 1 hour after</th><td>No reading</td><td></td></tr>
<tr><th scope="row">About 2 hours after</th><td>No reading</td><td></td></tr>
<tr><th scope="row">About 3 hours after</th><td>No reading</td><td></td></tr>
<tr><th scope="row">Highest in the 3 hours after</th><td>No reading</td><td></td></tr>
</tbody>
</table>
<h2>Note from the patient</h2>
<p>Please look at the lows.</p>
<p>Thank you.</p>
<footer>
<p>Made with Tavelin. It shows the readings that were imported into the program, as facts, without interpretation. Every reading in these dates is also in the spreadsheet file Doctor report March 4 to 6 2024.csv.</p>
</footer>
</body>
</html>
)html";

// Besides matching the full text, the page must have no carriage return, even though the note is
// typed with CRLF, and must not begin with a UTF-8 byte order mark.
TEST_F(DoctorReport, EverySwitchOn) {
    const std::string text = page();
    EXPECT_EQ(text, every_switch_on);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF");
    const size_t style = text.find("<style>\n");
    // Adding 9, the length of "</style>\n", makes the span cover the whole style block, tags
    // included, and 783 fixes its exact size.
    const size_t style_end = text.find("</style>\n") + 9;
    EXPECT_EQ(style_end - style, 783u);
}

// The page from its first line to the heading, for these dates.
std::string head_for(std::string_view dates) {
    // The About table is the first table on the page, so the text before it is the head plus the
    // h1. Only the title in the head holds the dates, so one replace is enough.
    std::string head(every_switch_on.substr(0, every_switch_on.find("<table>\n")));
    const std::string_view fixture_dates = "Monday, March 4th, 2024 to Wednesday, March 6th, 2024";
    head.replace(head.find(fixture_dates), fixture_dates.size(), dates);
    return head;
}

// Rebuilds the About table with the given dates and reading count. The day count stays "(3 days)"
// because every caller keeps a three-day span.
std::string about_table(std::string_view dates, std::string_view readings) {
    return "<table>\n"
           "<caption>About this report</caption>\n"
           "<tbody>\n"
           "<tr><th scope=\"row\">Name</th><td>Ann Smith</td></tr>\n"
           "<tr><th scope=\"row\">Date of birth</th><td>January 2nd, 1970</td></tr>\n"
           "<tr><th scope=\"row\">Dates</th><td>" +
           std::string(dates) +
           " (3 days)</td></tr>\n"
           "<tr><th scope=\"row\">Readings</th><td>" +
           std::string(readings) +
           "</td></tr>\n"
           "<tr><th scope=\"row\">Report made</th><td>Thursday, March 7th, 2024 at 9:30 "
           "AM</td></tr>\n"
           "</tbody>\n"
           "</table>\n";
}

// Ends every page and names the fixture's spreadsheet file, so the tests that use it must keep the
// default spreadsheet name.
constexpr std::string_view footer =
    "<footer>\n"
    "<p>Made with Tavelin. It shows the readings that were imported into the program, as facts, "
    "without interpretation. Every reading in these dates is also in the spreadsheet file Doctor "
    "report March 4 to 6 2024.csv.</p>\n"
    "</footer>\n"
    "</body>\n"
    "</html>\n";

TEST_F(DoctorReport, EverySwitchOff) {
    // With every switch off, the page is only the head, the About table, the note and the footer,
    // and the About table still counts all 24 readings.
    switches(false);
    const std::string dates = "Monday, March 4th, 2024 to Wednesday, March 6th, 2024";
    const std::string note =
        "<h2>Note from the patient</h2>\n"
        "<p>Please look at the lows.</p>\n"
        "<p>Thank you.</p>\n";
    EXPECT_EQ(page(), head_for(dates) + about_table(dates, "24") + note + std::string(footer));
    // A note made only of spaces and line breaks counts as empty, and its whole section, heading
    // included, is dropped.
    options_.note = " \r\n \n";
    EXPECT_EQ(page(), head_for(dates) + about_table(dates, "24") + std::string(footer));
}

TEST_F(DoctorReport, NoReadingInTheDates) {
    // After the ten-day shift, March 14th to 16th holds no reading and no food-log entry. The
    // switches are still those that give every section in EverySwitchOn, yet no reading-based
    // section appears at all, not even as an empty sentence. Only the Meals sentence and the note
    // remain.
    options_.first_day += 10;
    options_.last_day += 10;
    const std::string dates = "Thursday, March 14th, 2024 to Saturday, March 16th, 2024";
    EXPECT_EQ(page(), head_for(dates) + about_table(dates, "0") +
                          "<h2>Meals and medication</h2>\n"
                          "<p>There are no entries in the patient's food log in these dates.</p>\n"
                          "<h2>Note from the patient</h2>\n"
                          "<p>Please look at the lows.</p>\n"
                          "<p>Thank you.</p>\n" +
                          std::string(footer));
}

// The name, birth date, note, entry text, filter word and spreadsheet name all go through HTML
// escaping. The birth date's "&amp;" becomes "&amp;amp;", so text that already looks escaped is
// escaped again.
TEST_F(DoctorReport, EveryOutsideTextIsEscaped) {
    switches(false);
    options_.meals = true;
    options_.how_taken = true;
    options_.name = R"(Ann & "Bo" <Smith>)";
    options_.birth_date = "1/2/1970 &amp;";
    options_.note = "Less < more & \"quotes\"\r\n";
    options_.entries = {{"Fish & chips <large> \"to go\"", at(2024, 3, 4, 8, 30), 1}};
    // The word is trimmed before it is quoted, giving "chips". Only the one matching entry is
    // counted, in the singular.
    options_.word = " chips ";
    const std::string text = page("a&b <\"c\">.csv");
    const std::string expected[] = {
        "<tr><th scope=\"row\">Name</th><td>Ann &amp; &quot;Bo&quot; &lt;Smith&gt;</td></tr>\n",
        "<tr><th scope=\"row\">Date of birth</th><td>1/2/1970 &amp;amp;</td></tr>\n",
        "<p>Less &lt; more &amp; &quot;quotes&quot;</p>\n",
        "<p>Fish &amp; chips &lt;large&gt; &quot;to go&quot;</p>\n",
        "<p>1 entry from the patient's food log containing &quot;chips&quot;, in the patient's own "
        "words.",
        "The spreadsheet file, a&amp;b &lt;&quot;c&quot;&gt;.csv, says which each reading is.",
        "in the spreadsheet file a&amp;b &lt;&quot;c&quot;&gt;.csv.</p>\n",
    };
    for (const std::string& part : expected) {
        EXPECT_NE(text.find(part), std::string::npos) << part;
    }

    // When the word matches no entry, the entries are replaced by a sentence that quotes the word.
    options_.word = "pizza";
    EXPECT_NE(page().find("<p>There are no entries containing &quot;pizza&quot; in the patient's "
                          "food log in these dates.</p>\n"),
              std::string::npos);
}

TEST_F(DoctorReport, EntryNotesFollowTheirOwnNeighbours) {
    switches(false);
    options_.meals = true;
    // Only Coffee holds the word: Toast, before it, shares its highest
    // reading but is not in the report, so there is no overlap note.
    options_.word = "coffee";
    // Coffee's next entry is the Wednesday one, about two days later. As in the full page, that is
    // too far off for a next-entry note.
    std::string text = page();
    EXPECT_EQ(text.find("Note: the highest reading"), std::string::npos);
    EXPECT_EQ(text.find("Note: another entry"), std::string::npos);

    // Toast's next entry, Coffee, is not in the report, but it still counts.
    options_.word = "toast";
    text = page();
    EXPECT_NE(text.find("<p>Note: another entry was logged 1 hour 30 minutes later.</p>\n"),
              std::string::npos);

    // The same for an entry after the last day.
    options_.word.reset();
    // With the span cut to Monday, Night at 1:00 on Tuesday is left out of the page, yet Snack at
    // 23:00 still gets a note for it, 2 hours later.
    options_.last_day = options_.first_day;
    options_.entries = {{"Toast", at(2024, 3, 4, 8, 30), 1},
                        {"Snack", at(2024, 3, 4, 23, 0), 4},
                        {"Night", at(2024, 3, 5, 1, 0), 7}};
    text = page();
    EXPECT_EQ(text.find("<p>Night</p>"), std::string::npos);
    EXPECT_NE(text.find("<p>Snack</p>"), std::string::npos);
    EXPECT_NE(text.find("<p>Note: another entry was logged 2 hours later.</p>\n"),
              std::string::npos);
}

TEST_F(DoctorReport, WithoutAutomaticReadingsOrLows) {
    // A finger stick and a scan are readings but not automatic ones. Every section that uses only
    // automatic readings says why it is empty, while highest and lowest still use both kinds and
    // tag the finger stick's 120.
    readings_ = {Reading{"finger stick", at(2024, 3, 4, 8, 0), 120, ReadingKind::finger_stick},
                 Reading{"S1", at(2024, 3, 4, 9, 0), 130, ReadingKind::scan}};
    std::string text = page();
    const std::string expected[] = {
        "<p>There are no automatic sensor readings in these dates, so time in range cannot be "
        "worked out.</p>\n",
        "<h2>Glucose variability</h2>\n<p>There are no automatic sensor readings in these dates, "
        "so it cannot be worked out.</p>\n",
        "<h2>Lows</h2>\n<p>There are no automatic sensor readings in these dates, so lows cannot "
        "be counted.</p>\n",
        "<p>GMI (estimated A1C) not shown: it needs at least 14 days with automatic readings, and "
        "these dates have 0.</p>\n",
        "<tr><th scope=\"row\">Highest</th><td>130</td>",
        "<tr><th scope=\"row\">Lowest</th><td>120 (finger stick)</td>",
        "<p>2 readings: 0 automatic, 1 scan and 1 finger stick. ",
    };
    for (const std::string& part : expected) {
        EXPECT_NE(text.find(part), std::string::npos) << part;
    }

    // Switches units to mmol/L for the rest of this test. The low threshold becomes 3.9, the
    // column headings name mmol/L, and the mean of 120 and 125, 122.5 mg/dL, shows as 6.8.
    units::set_mmol(true);
    // Neither reading is under the threshold, so the Lows section is a single "No lows" paragraph
    // followed directly by the next heading.
    readings_ = {sensor(at(2024, 3, 4, 8, 0), 120), sensor(at(2024, 3, 4, 8, 15), 125)};
    text = page();
    EXPECT_NE(text.find("<h2>Lows</h2>\n<p>No lows (under 3.9 for at least 15 minutes). A low "
                        "starts when glucose stays under 3.9 mmol/L for at least 15 minutes and "
                        "ends when it is back at 3.9 or more for at least 15 minutes, from the "
                        "automatic sensor readings.</p>\n<h2>"),
              std::string::npos);
    EXPECT_NE(text.find("<p>6.8 mmol/L, from 2 readings.</p>"), std::string::npos);
    EXPECT_NE(text.find("<th scope=\"col\">Glucose (mmol/L)</th>"), std::string::npos);
}

// The food-log entry mentioning a sensor is at 7:30 AM on March 6th, inside the gap that ends at
// 8:00 that morning, so the gap explanation points to it.
TEST_F(DoctorReport, GapExplanationsNameTheFoodLogByTheirPronoun) {
    // Month first: the 15 settles the order of the dates without a question.
    write_food_log(
        "7:30 AM 3/6/2024\r\nNew sensor on\r\n\r\n"
        "8:00 AM 3/15/2024\r\nToast\r\n");
    // The page escapes the quotes and says "the food log". The preview keeps plain quotes and says
    // "your food log".
    EXPECT_NE(page().find("the food log mentions &quot;sensor&quot; at"), std::string::npos);
    EXPECT_NE(preview().find("your food log mentions \"sensor\" at"), std::string::npos);
}

// The figures match the traces in SetUp: 3, 17, 1 and 1 of 22 round to 14%, 77%, 5% and 5%, which
// sum to 101 with no adjustment. The possible readings are 3 days × 96 quarter hours = 288, and 21
// / 288 gives 7%.
TEST_F(DoctorReport, PreviewStatesThePagesNumbers) {
    // The preview shows the average without its unit and keeps the note's inner CRLFs. For lows
    // and meals it gives counts only, not the tables.
    EXPECT_EQ(
        preview(),
        "Report for Monday, March 4th, 2024 to Wednesday, March 6th, 2024, 3 days.\n"
        "Name: Ann Smith.\n"
        "Date of birth: January 2nd, 1970.\n"
        "Average glucose: 144, from 24 readings.\n"
        "GMI (estimated A1C) not shown: it needs at least 14 days with automatic readings, and "
        "these dates have 2.\n"
        "Time in range, from 22 automatic readings: Very low, under 54: 0%. Low, 54 to 69: 14%. "
        "In range, 70 to 180: 77%. High, 181 to 250: 5%. Very high, over 250: 5%.\n"
        "Glucose variability: 47.5% (the usual goal is 36% or less).\n"
        "1 low (under 70 for at least 15 minutes), lasting 45 minutes on average.\n"
        "Highest: High (above 400) at 8:40 AM on Wednesday, March 6th, 2024.\n"
        "Lowest: 60 at 9:00 AM on Monday, March 4th, 2024.\n"
        "How much data: 2 of 3 days had readings. No readings on: Tuesday, March 5th, 2024.\n"
        "Sensor active: 7% of the possible automatic readings were recorded (21 of 288, one every "
        "15 minutes).\n"
        "3 gaps of more than an hour with no readings:\n"
        "From March 2nd, 2024 at 10:00 PM to March 4th, 2024 at 8:00 AM. Gaps can have several "
        "causes, such as a sensor change, a sensor problem, or the phone being too far from the "
        "sensor.\n"
        "From March 4th, 2024 at 11:45 AM to March 6th, 2024 at 8:00 AM. Gaps can have several "
        "causes, such as a sensor change, a sensor problem, or the phone being too far from the "
        "sensor.\n"
        "From March 6th, 2024 at 9:00 AM to March 7th, 2024 at 9:00 AM. Gaps can have several "
        "causes, such as a sensor change, a sensor problem, or the phone being too far from the "
        "sensor.\n"
        "How each reading was taken: 24 readings: 22 automatic, 1 scan and 1 finger stick. The "
        "spreadsheet file will say which each reading is.\n"
        "Meals and medication section: 4 food log entries, each with your own words and the "
        "readings around it.\n"
        "Note for your doctor: Please look at the lows.\r\n\r\n  Thank you.\n"
        "\n"
        "Nothing has been saved yet. Press Save report to save the report and a spreadsheet file "
        "of the 24 readings.\n");
    // The page states the same figures.
    for (const char* figure : {"<p>144 mg/dL, from 24 readings.</p>", "<td>77%</td><td>17</td>",
                               "<p>47.5% coefficient", "(21 of 288, one every 15 minutes)"}) {
        EXPECT_NE(page().find(figure), std::string::npos) << figure;
    }
}

TEST_F(DoctorReport, PreviewLeavesOutWhatIsSwitchedOff) {
    // With every switch off and no note, one "Not included" line lists the left-out sections in
    // page order. The save prompt still counts the 24 readings the spreadsheet would hold.
    switches(false);
    options_.note.clear();
    const std::string person =
        "Report for Monday, March 4th, 2024 to Wednesday, March 6th, 2024, 3 days.\n"
        "Name: Ann Smith.\n"
        "Date of birth: January 2nd, 1970.\n";
    EXPECT_EQ(preview(), person +
                             "Not included: average glucose, GMI, time in range, glucose "
                             "variability, lows, highest and lowest readings, how much data there "
                             "is, how each reading was taken.\n"
                             "Meals and medication section: not included.\n"
                             "Note for your doctor: none.\n"
                             "\n"
                             "Nothing has been saved yet. Press Save report to save the report and "
                             "a spreadsheet file of the 24 readings.\n");

    // Turning off only two switches names just those two, and their lines disappear.
    switches(true);
    options_.average = false;
    options_.lows = false;
    const std::string text = preview();
    EXPECT_NE(text.find("\nNot included: average glucose, lows.\n"), std::string::npos);
    EXPECT_EQ(text.find("Average glucose:"), std::string::npos);
    EXPECT_EQ(text.find("low (under"), std::string::npos);

    // With every switch on there is no "Not included" line at all.
    switches(true);
    EXPECT_EQ(preview().find("Not included"), std::string::npos);
}

TEST_F(DoctorReport, PreviewWithoutReadingsInTheDates) {
    // The shifted dates hold no readings, so the preview names the newest reading, March 7th at
    // 9:00 AM, and ends with "Nothing was saved." instead of the save prompt.
    options_.first_day += 10;
    options_.last_day += 10;
    options_.note.clear();
    const std::string person =
        "Report for Thursday, March 14th, 2024 to Saturday, March 16th, 2024, 3 days.\n"
        "Name: Ann Smith.\n"
        "Date of birth: January 2nd, 1970.\n";
    const std::string rest =
        "Meals and medication section: there are no food log entries in these dates, so it will "
        "say so.\n"
        "Note for your doctor: none.\n"
        "\n"
        "Nothing was saved.\n";
    EXPECT_EQ(preview(), person +
                             "There are no readings in these dates. Your newest reading is from "
                             "March 7th, 2024 at 9:00 AM. Choose other dates, or import a newer "
                             "file.\n" +
                             rest);
    // With no readings at all, the hint names the file to import for each kind in
    // test::kind_files. Switching average off shows that the "Not included" line stays while the
    // switched-on sections add no lines.
    readings_.clear();
    options_.average = false;
    for (const test::KindFile& k : test::kind_files) {
        EXPECT_EQ(preview(k.kind), person + "You have no saved readings yet. Import a " +
                                       std::string(k.file) + " first.\n" +
                                       "Not included: average glucose.\n" + rest)
            << sensor::kind_name(k.kind);
    }
    // libre14 has its own hint, which names a Libre file.
    EXPECT_NE(preview(SensorKind::libre14)
                  .find("You have no saved readings yet. Import a Libre file first.\n"),
              std::string::npos);
}

// " toast " is trimmed and matches "Toast and jam" whatever the case. A nonzero unread_count adds
// a line after the meals sentence, in the singular for 1 and the plural for 3.
TEST_F(DoctorReport, PreviewMealsLine) {
    struct Case {
        std::optional<std::string> word;
        uint64_t unread;
        std::string lines;
    };
    const Case cases[] = {
        {" toast ", 0,
         "Meals and medication section: 1 food log entry containing \"toast\", each with your own "
         "words and the readings around it.\n"},
        {"pizza", 1,
         "Meals and medication section: there are no food log entries containing \"pizza\" in "
         "these dates, so it will say so.\n1 entry in your food log could not be read and will be "
         "left out. Meals and responses lists them.\n"},
        {std::nullopt, 3,
         "Meals and medication section: 4 food log entries, each with your own words and the "
         "readings around it.\n3 entries in your food log could not be read and will be left "
         "out. Meals and responses lists them.\n"},
    };
    for (const Case& c : cases) {
        options_.word = c.word;
        options_.unread_count = c.unread;
        // The leading "\n" and the trailing note label make each case match the whole meals part,
        // not just a piece of it.
        EXPECT_NE(preview().find("\n" + c.lines + "Note for your doctor"), std::string::npos)
            << c.lines;
    }
}

TEST_F(DoctorReport, PreviewCountsWithoutSeparators) {
    // Makes 1234 automatic readings of 100, two minutes apart from Monday midnight, so they end on
    // Tuesday. The preview's average and save prompt print 1234, while its how-taken line and the
    // page print 1,234. With no finger sticks, the how-taken line names only automatic readings
    // and scans.
    readings_.clear();
    const MinuteStamp monday = at(2024, 3, 4, 0, 0);
    for (int64_t i = 0; i < 1234; ++i) readings_.push_back(sensor(monday + i * 2, 100));
    const std::string text = preview();
    EXPECT_NE(text.find("\nAverage glucose: 100, from 1234 readings.\n"), std::string::npos);
    EXPECT_NE(text.find("\nHow each reading was taken: 1,234 readings: 1,234 automatic and 0 "
                        "scans. The spreadsheet file will say which each reading is.\n"),
              std::string::npos);
    EXPECT_NE(text.find("spreadsheet file of the 1234 readings.\n"), std::string::npos);
    EXPECT_NE(page().find("<p>100 mg/dL, from 1,234 readings.</p>"), std::string::npos);
}

TEST_F(DoctorReport, PreviewOfOneDay) {
    // A one-day span uses "1 day" and a single reading uses "1 reading". The 72 characters cover
    // the first line and the start of the next, so that line must end exactly there.
    options_.last_day = options_.first_day;
    readings_ = {sensor(at(2024, 3, 4, 8, 0), 100)};
    const std::string text = preview();
    EXPECT_EQ(text.substr(0, 72),
              "Report for Monday, March 4th, 2024 to Monday, March 4th, 2024, 1 day.\nNa");
    EXPECT_NE(text.find("\nHow much data: 1 of 1 day had readings.\n"), std::string::npos);
    EXPECT_NE(text.find("\nAverage glucose: 100, from 1 reading.\n"), std::string::npos);
    EXPECT_NE(page().find("<p>1 of 1 day had readings.</p>"), std::string::npos);
}

TEST_F(DoctorReport, PreviewTimeInRangeLine) {
    readings_.clear();
    const MinuteStamp monday = at(2024, 3, 4, 0, 0);
    // Makes 200 readings, 5 minutes apart on Monday: 2/200 = 1%, 6/200 = 3%, 150/200 = 75%, 36/200
    // = 18% and 6/200 = 3%. Each value sits well inside its band, away from the limits at 54, 70,
    // 180 and 250.
    const std::pair<int64_t, int> bands[] = {{50, 2}, {60, 6}, {120, 150}, {200, 36}, {300, 6}};
    int64_t i = 0;
    for (const auto& [glucose, count] : bands) {
        for (int k = 0; k < count; ++k) readings_.push_back(sensor(monday + 5 * i++, glucose));
    }
    EXPECT_NE(preview().find("\nTime in range, from 200 automatic readings: Very low, under 54: "
                             "1%. Low, 54 to 69: 3%. In range, 70 to 180: 75%. High, 181 to 250: "
                             "18%. Very high, over 250: 3%.\n"),
              std::string::npos);
}

TEST_F(DoctorReport, ValuesAtTheLimitsGiveTexts) {
    // Glucose values at both ends of int64_t must still give readable figures. The four values sum
    // exactly to -2, so their mean is -0.5, shown as 0, and the highest is printed with all its
    // digits.
    constexpr int64_t top = std::numeric_limits<int64_t>::max();
    constexpr int64_t bottom = std::numeric_limits<int64_t>::min();
    readings_ = {sensor(at(2024, 3, 4, 8, 0), top), sensor(at(2024, 3, 4, 8, 5), top),
                 sensor(at(2024, 3, 4, 8, 10), bottom), sensor(at(2024, 3, 4, 8, 15), bottom)};
    options_.meals = true;
    const std::string text = preview();
    EXPECT_NE(text.find("\nAverage glucose: 0, from 4 readings.\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nGlucose variability: 0.0% "), std::string::npos);
    EXPECT_NE(page().find("<tr><th scope=\"row\">Highest</th><td>9223372036854775807</td>"),
              std::string::npos);

    // The first and last minutes a data file can hold (years 1 to 9999).
    const MinuteStamp earliest = at(1, 1, 1, 0, 0);
    const MinuteStamp latest = at(9999, 12, 31, 23, 59);
    // Each end has a reading on its end minute and one 30 or 20 minutes inward, with nothing in
    // between. The test expects each two-day window at either end to report exactly one gap.
    readings_ = {sensor(earliest, bottom), sensor(earliest + 30, 100), sensor(latest - 20, top),
                 sensor(latest, 100)};
    // An entry sits on each end minute, so each window holds exactly one entry, as the page's "1
    // entry" expects.
    options_.entries = {{"First", earliest, 1}, {"Last", latest, 4}};
    for (auto [first, last] :
         {std::pair(timeutil::day_of(earliest), timeutil::day_of(earliest) + 1),
          std::pair(timeutil::day_of(latest) - 1, timeutil::day_of(latest))}) {
        options_.first_day = first;
        options_.last_day = last;
        EXPECT_NE(preview().find("\n1 gap of more than an hour with no readings:\n"),
                  std::string::npos);
        EXPECT_NE(page().find("<p>1 entry from the patient's food log"), std::string::npos);
        // In each window, the spreadsheet built from readings_with_kind_in_dates must still list
        // an automatic reading ending in CRLF.
        EXPECT_NE(spreadsheet_text(readings_with_kind_in_dates(store(), options_), true)
                      .find(",automatic\r\n"),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace tavelin::doctor

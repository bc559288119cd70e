/*
 * Tests ImportVisit and the text helpers behind the import window. ImportVisit holds one pending
 * import plan plus the outcome lines of imports made while the window is open. A plan is kept
 * after Read file and taken by Import, and several other actions drop it. Closing reports the
 * first line of each outcome that changed data, sets ask_sensor only when one did, and clears
 * those lines. resume_checks_now and the caption, address and Notepad helpers are checked case by
 * case.
 */
#include "bin/tavelin-window/logic/import_visit.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/version.h"

namespace tavelin::import_window {
namespace {

using import::ImportPlan;

// Each call builds an equal plan holding a single reading, so the carry-out test can compare
// against a fresh one.
ImportPlan some_plan() {
    return import::AddReadings{ReadingSet{Reading{"ABC", 28000000, 120}}};
}

TEST(ImportVisit, WhichEventsDropThePendingPlan) {
    struct Case {
        const char* event;
        std::function<void(ImportVisit&)> act;
        bool kept;
    };
    // Only a cancelled Browse and an outcome whose second field is false leave the plan in place.
    // Choosing a file or a file type, reopening, closing and a Read file that yields no plan all
    // drop it.
    const std::vector<Case> cases{
        {"a File type radio click", [](ImportVisit& v) { v.on_file_type_clicked(); }, false},
        {"a path chosen with Browse",
         [](ImportVisit& v) { v.on_browse_result(std::string("C:\\exports\\x.csv")); }, false},
        {"a cancelled Browse", [](ImportVisit& v) { v.on_browse_result(std::nullopt); }, true},
        {"opening the window again", [](ImportVisit& v) { v.open(); }, false},
        {"closing the window", [](ImportVisit& v) { (void)v.close(); }, false},
        {"a Read file without a plan", [](ImportVisit& v) { v.keep_plan(std::nullopt); }, false},
        {"an Import that changed nothing",
         [](ImportVisit& v) {
             v.note_outcome(ImportOutcome{"Nothing new.\n", false});
         },
         true},
    };
    // Each case starts from an open visit holding a plan and applies one event. It then checks
    // that has_plan and take_plan agree on whether the plan survived.
    for (const Case& c : cases) {
        ImportVisit visit;
        visit.open();
        visit.keep_plan(some_plan());
        c.act(visit);
        EXPECT_EQ(visit.has_plan(), c.kept) << c.event;
        EXPECT_EQ(visit.take_plan().has_value(), c.kept) << c.event;
    }
}

TEST(ImportVisit, APlanIsCarriedOutOnce) {
    ImportVisit visit;
    visit.keep_plan(some_plan());
    // take_plan hands the plan out and empties the visit, so a second Import cannot repeat it;
    // open() is not needed before keeping a plan.
    std::optional<import::ImportPlan> first = visit.take_plan();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(std::get<import::AddReadings>(*first), std::get<import::AddReadings>(some_plan()));
    EXPECT_FALSE(visit.take_plan().has_value()) << "a second Import finds none";
}

TEST(ImportVisit, ClosingTellsWhatTheVisitChanged) {
    struct Case {
        const char* why;
        std::vector<ImportOutcome> outcomes;
        std::string text;
        bool ask_sensor;
    };
    // Only outcomes whose second field is true add a line, and each is cut at its first CR or LF.
    // Lines keep the order they were noted in.
    const std::vector<Case> cases{
        {"no import", {}, "Import window closed. Nothing was imported.", false},
        {"an import that changed nothing",
         {{"Nothing new was found.\n", false}},
         "Import window closed. Nothing was imported.",
         false},
        {"one import, its first line only",
         {{"Added 12 readings.\nYour data now runs from ...\n", true}},
         "Import window closed.\nAdded 12 readings.",
         true},
        {"two imports, one line each, in order",
         {{"Added 12 readings.\r\nmore\n", true},
          {"Nothing new.\n", false},
          {"Added 3 food log entries.\n", true}},
         "Import window closed.\nAdded 12 readings.\nAdded 3 food log entries.",
         true},
    };
    for (const Case& c : cases) {
        ImportVisit visit;
        visit.open();
        for (const ImportOutcome& outcome : c.outcomes) visit.note_outcome(outcome);
        Closing closing = visit.close();
        EXPECT_EQ(closing.text, c.text) << c.why;
        EXPECT_EQ(closing.ask_sensor, c.ask_sensor) << c.why;
        EXPECT_TRUE(visit.queued_lines().empty()) << c.why;
        // close empties the queued lines, so calling it again reports that nothing was imported.
        EXPECT_EQ(visit.close().text, "Import window closed. Nothing was imported.")
            << "the lines are shown once: " << c.why;
    }
    // An outcome noted before open is wiped by open, so it neither adds a line nor sets
    // ask_sensor.
    ImportVisit reopened;
    reopened.note_outcome({"Added 1 reading.\n", true});
    reopened.open();
    EXPECT_FALSE(reopened.close().ask_sensor) << "opening again starts afresh";
}

TEST(ImportVisit, WaitingStartUpChecksResumeUnlessTheSensorWindowOpened) {
    struct Case {
        bool waiting;
        bool sensor_window_opened;
        bool resume;
        bool still_waiting;
    };
    const std::vector<Case> cases{
        {false, false, false, false},
        {false, true, false, false},
        {true, false, true, false},
        // The Sensor days left window resumes them when it closes; running
        // them now could open the update window over it.
        {true, true, false, true},
    };
    for (const Case& c : cases) {
        bool waiting = c.waiting;
        // waiting is passed by reference and is cleared only when checks resume now. It stays set
        // while the sensor window is open, so that window can resume the checks later.
        EXPECT_EQ(resume_checks_now(waiting, c.sensor_window_opened), c.resume)
            << c.waiting << c.sensor_window_opened;
        EXPECT_EQ(waiting, c.still_waiting) << c.waiting << c.sensor_window_opened;
    }
}

TEST(ImportWindowTexts, ReadFileSaysWhatHappensNext) {
    // with_closing_line adds one line break and then the closing sentence, so a preview already
    // ending in a break gets a blank line. The flag picks between the Import prompt and the
    // nothing-will-be-imported line.
    EXPECT_EQ(with_closing_line("2 new readings.", true),
              "2 new readings.\nPress Import to go ahead, or Close to leave without importing.");
    EXPECT_EQ(with_closing_line("Nothing new.\n", false),
              "Nothing new.\n\nNothing will be imported.")
        << "a preview ending with a line break gets a blank line";
    // first_line stops at the CR of a CR LF pair. It returns the whole text when there is no
    // break, and empty text for empty input.
    EXPECT_EQ(first_line("Added 2.\r\nrest"), "Added 2.");
    EXPECT_EQ(first_line("Only line"), "Only line");
    EXPECT_EQ(first_line(""), "");
}

TEST(ImportWindowTexts, TheWebsiteFollowsTheSensorKindAndUnit) {
    struct Case {
        SensorKind kind;
        bool mmol;
        std::string_view caption;
        std::string_view address;
    };
    const std::string_view libre = "Open LibreView to &get my file";
    const std::string_view us = "Open Dexcom Clarity (United States) to &get my file";
    const std::string_view ous = "Open Dexcom Clarity (outside the United States) to &get my file";
    // Both libre kinds give the same caption and address whatever the unit. Both dexcom kinds use
    // the United States site for mg/dL and the outside one for mmol/L.
    const std::vector<Case> cases{
        {SensorKind::libre15, false, libre, version::libreview_url()},
        {SensorKind::libre15, true, libre, version::libreview_url()},
        {SensorKind::libre14, false, libre, version::libreview_url()},
        {SensorKind::libre14, true, libre, version::libreview_url()},
        {SensorKind::dexcom_g7_15, false, us, version::clarity_url()},
        {SensorKind::dexcom_g7_15, true, ous, version::clarity_ous_url()},
        {SensorKind::dexcom_g7, false, us, version::clarity_url()},
        {SensorKind::dexcom_g7, true, ous, version::clarity_ous_url()},
    };
    for (const Case& c : cases) {
        GlucoseSite site = glucose_report_site(c.kind, c.mmol);
        EXPECT_EQ(site.caption, c.caption) << static_cast<int>(c.kind) << c.mmol;
        EXPECT_EQ(site.address, c.address) << static_cast<int>(c.kind) << c.mmol;
    }
    // The three addresses must be distinct, or the kind and unit choice above could pass with a
    // wrong address.
    EXPECT_NE(version::clarity_url(), version::clarity_ous_url());
    EXPECT_NE(version::clarity_url(), version::libreview_url());
}

TEST(ImportWindowTexts, NotepadGetsTheReportAsOneArgument) {
    // The path is wrapped in double quotes so its spaces keep it one argument. Inner quotes become
    // \" while other backslashes stay as they are.
    EXPECT_EQ(notepad_arguments("C:\\Tavelin\\data\\layout report.txt"),
              "\"C:\\Tavelin\\data\\layout report.txt\"");
    EXPECT_EQ(notepad_arguments("C:\\My \"odd\" folder\\data\\layout report.txt"),
              "\"C:\\My \\\"odd\\\" folder\\data\\layout report.txt\"");
    EXPECT_EQ(layout_report_box_text("C:\\Tavelin\\data"),
              "The layout report was saved as \"layout report.txt\" in the data folder, inside the "
              "folder where you put this program. On this computer, that is:\nC:\\Tavelin\\data\n"
              "Press OK to open it in Notepad, so you can read it before sending it.");
}

}  // namespace
}  // namespace tavelin::import_window

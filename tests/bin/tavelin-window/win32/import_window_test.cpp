// The Import and Sensor days left windows on a real (Wine) desktop, over a
// data folder of the test's own.
#include "import_window.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "built_app.h"
#include "data/safety_copies.h"
#include "foundation/settings.h"
#include "foundation/units.h"
#include "foundation/version.h"
#include "handlers.h"
#include "platform/platform.h"
#include "reports/sensor.h"
#include "reports/sensor_kinds.h"
#include "rig.h"
#include "sensor_window.h"
#include "shell_win32.h"
#include "test_support/fake_shell.h"
#include "test_support/saved_settings.h"
#include "test_support/scoped_overrides.h"
#include "test_support/scoped_work_folder.h"

namespace tavelin {
namespace {

using shell::answer::no;
using shell::answer::ok;
using shell::answer::yes;

// Three readings a quarter of an hour apart, late on March 15th, 2024.
constexpr std::string_view libre_export =
    "Device,Serial Number,Device Timestamp,Record Type,Historic Glucose mg/dL,Scan Glucose mg/dL\n"
    "Reader,AB12,03-15-2024 11:58 PM,0,104,\n"
    "Reader,AB12,03-16-2024 12:13 AM,0,110,\n"
    "Reader,AB12,03-16-2024 12:28 AM,0,118,\n";

// The fixture builds an app with its handlers inside a work folder of its own, with in-memory
// credentials, a fixed clock and a fake shell, and writes the three-reading export there as
// glucose.csv.
class ImportWindow : public ::testing::Test {
protected:
    ImportWindow() : app_(test::build_bound_app()) {
        // The export file is written even if the app failed to build; the tests then stop at
        // ASSERT_TRUE(app_).
        if (app_) install_handlers(*app_);
        folder_.write("glucose.csv", libre_export);
        // The 12-hour clock makes times read as "12:00 PM" and "9:00 AM", as the Sensor days left
        // checks expect.
        timeutil::set_24_hour(false);
    }
    ~ImportWindow() override {
        app_.reset();
        test::rig::pump();
    }

    HWND control(WindowId id, std::string_view name) const { return app_->control(id, name); }
    void press(WindowId id, std::string_view name) {
        // BM_CLICK is handled synchronously, and the pump then runs anything the click posted.
        SendMessageW(control(id, name), BM_CLICK, 0, 0);
        test::rig::pump();
    }
    std::string import_results() const {
        return test::rig::text_of(control(WindowId::import, "Re&sults"));
    }
    std::string main_results() const {
        return test::rig::text_of(control(WindowId::main, "Re&sults"));
    }
    bool shown(WindowId id) const { return IsWindowVisible(app_->window(id)) != FALSE; }
    void show_main() {
        test::rig::bring_forward(app_->window(WindowId::main));
        test::rig::pump();
    }

    test::ScopedWorkFolder folder_;
    test::ScopedMemoryCredentials credentials_;
    // The clock is fixed at noon on March 16th, 2024, which gives the default "12:00 PM" in Sensor
    // days left and the date in its save confirmation.
    test::ScopedClock clock_{platform::LocalTime{2024, 3, 16, 12, 0, 0}};
    test::FakeShell shell_;
    // Declared last, so the app is built after the folder, credentials, clock and shell it depends
    // on and is destroyed before them.
    std::shared_ptr<App> app_;
};

TEST_F(ImportWindow, ReadFileThenImportAddsTheReadings) {
    ASSERT_TRUE(app_);
    show_main();
    // The fake file dialog will answer with the export's path, and two OKs are queued for the
    // boxes that importing raises.
    shell_.answer_dialogs({platform::path_to_utf8(folder_.path() / "glucose.csv")});
    shell_.answer_boxes({ok, ok});
    press(WindowId::main, "&Import data");
    ASSERT_TRUE(shown(WindowId::import));
    EXPECT_FALSE(IsWindowEnabled(app_->window(WindowId::main)));
    // Opening Import disables the main window and starts focus on the file type choice.
    EXPECT_EQ(GetFocus(), control(WindowId::import, "Detect automatically"));

    press(WindowId::import, "&Browse...");
    // After Browse fills in the path, focus moves to the path field.
    EXPECT_EQ(GetFocus(), control(WindowId::import, "&File or folder to import:"));
    press(WindowId::import, "&Read file");
    EXPECT_NE(
        import_results().find("\r\nPress Import to go ahead, or Close to leave without importing."),
        std::string::npos)
        << import_results();
    // Read file leaves a plan in the import visit, and Import uses it up.
    EXPECT_TRUE(app_->import_visit.has_plan());
    press(WindowId::import, "&Import");
    EXPECT_FALSE(app_->import_visit.has_plan());
    std::string outcome = import_results();
    // The first line of the outcome is kept, because closing the window must repeat it in the main
    // Results after the closing notice, joined by CRLF.
    std::string first_line = outcome.substr(0, outcome.find("\r\n"));
    EXPECT_FALSE(first_line.empty());

    std::string readings = folder_.read("data/readings.csv");
    // The serial number from the export shows that its rows reached the readings file in the data
    // folder.
    EXPECT_NE(readings.find("AB12"), std::string::npos) << readings;
    std::filesystem::path copies = folder_.path() / safety_copies::folder();
    EXPECT_TRUE(std::filesystem::exists(copies) && !std::filesystem::is_empty(copies))
        << "a safety copy after the change";
    ASSERT_EQ(shell_.boxes().size(), 2u);
    // The second box is the finish notice, which follows the box answered first.
    EXPECT_EQ(shell_.boxes()[1].text,
              "Import data has finished. Press OK to go to the Results box.");

    press(WindowId::import, "&Close");
    EXPECT_FALSE(shown(WindowId::import));
    EXPECT_TRUE(IsWindowEnabled(app_->window(WindowId::main)));
    EXPECT_EQ(main_results(), "Import window closed.\r\n" + first_line);
    EXPECT_EQ(GetFocus(), control(WindowId::main, "Re&sults"));
    EXPECT_EQ(shell_.boxes().size(), 2u) << "no sensor change to ask about";
}

// Picking a different file type after Read file throws the plan away, so Import refuses and writes
// nothing.
TEST_F(ImportWindow, AnotherFileTypeNeedsReadFileAgain) {
    ASSERT_TRUE(app_);
    show_main();
    shell_.answer_boxes({ok, ok});
    // The slot opens Import for a file named relative to the work folder and reads it, which is
    // why a plan already exists.
    app_->slots.import_new_file(*app_, "glucose.csv");
    ASSERT_TRUE(app_->import_visit.has_plan());
    press(WindowId::import, "Dexcom Clarity file");
    press(WindowId::import, "&Import");
    EXPECT_EQ(import_results(),
              "Press Read file first, so you can hear what will be imported. Nothing was "
              "imported.");
    EXPECT_FALSE(folder_.exists("data/readings.csv"));
    press(WindowId::import, "&Close");
    // The main Results reports that nothing was imported.
    EXPECT_EQ(main_results(), "Import window closed. Nothing was imported.");
}

// A file that no format can read leads to a question about saving a layout report; after Yes the
// report is saved and handed to notepad.exe through the shell.
TEST_F(ImportWindow, AFileNobodyCanReadGetsALayoutReportOpenedInNotepad) {
    ASSERT_TRUE(app_);
    folder_.write("table.csv", "Alpha,Beta,Gamma\n1,2,3\n4,5,6\n");
    struct Case {
        std::optional<std::string> notepad_error;
        size_t boxes;  // the question, the saved box, and Notepad's failure
    };
    // In the first case Notepad starts and two boxes appear; in the second, start_process fails
    // with an error and a third box reports where the report is.
    for (const Case& c : {Case{std::nullopt, 2}, Case{std::string("not there"), 3}}) {
        // Each case reads its own fake shell, so boxes and calls are counted from zero every time.
        test::FakeShell shell;
        shell.process_error = c.notepad_error;
        shell.answer_boxes({yes, ok, ok});
        show_main();
        app_->slots.import_new_file(*app_, "table.csv");
        // The path comes from the current directory, so it is absolute and matches the path quoted
        // in the messages and in the command line, where it is wrapped in quotes because the file
        // name has a space.
        std::string report =
            platform::path_to_utf8(std::filesystem::current_path() / "data" / "layout report.txt");
        ASSERT_EQ(shell.boxes().size(), c.boxes);
        EXPECT_TRUE(shell.boxes()[0].text.ends_with("Would you like to save a layout report?"));
        EXPECT_EQ(shell.boxes()[0].caption, "Tavelin question");
        ASSERT_EQ(shell.calls().size(), 1u);
        EXPECT_EQ(shell.calls()[0].what, "start_process");
        EXPECT_EQ(shell.calls()[0].detail, "notepad.exe \"" + report + "\"");
        EXPECT_TRUE(folder_.exists("data/layout report.txt"));
        EXPECT_TRUE(
            import_results().ends_with("\r\nA layout report was saved as the file " + report + "."))
            << import_results();
        if (c.notepad_error) {
            EXPECT_EQ(shell.boxes()[2].text,
                      "Notepad could not be opened. The layout report is the file " + report + ".");
            // After the failure box, focus is put on Import's Results, where the report's path is
            // written.
            EXPECT_EQ(GetFocus(), control(WindowId::import, "Re&sults"));
        }
        // Closing here lets the next case open Import afresh.
        press(WindowId::import, "&Close");
    }
}

TEST_F(ImportWindow, TheWebsiteAndTheDialogFollowTheChoices) {
    ASSERT_TRUE(app_);
    show_main();
    // Sensor kind and unit are set before Import opens, so its website button is labelled for that
    // choice.
    sensor::set_current_kind(SensorKind::dexcom_g7);
    units::set_mmol(true);
    press(WindowId::main, "&Import data");
    // The control is found by its registered name while its text shows the caption for the chosen
    // kind.
    HWND website = control(WindowId::import, "Open LibreView to &get my file");
    EXPECT_EQ(test::rig::text_of(website),
              "Open Dexcom Clarity (outside the United States) to &get my file");
    // With open_works off the browser cannot be opened, and one OK answers the box that gives the
    // site's address.
    shell_.open_works = false;
    shell_.answer_boxes({ok});
    press(WindowId::import, "Open LibreView to &get my file");
    // Sensor kind and unit are global, so they are put back right after the press, before later
    // steps run.
    sensor::set_current_kind(SensorKind::libre15);
    units::set_mmol(false);
    ASSERT_EQ(shell_.calls().size(), 1u);
    EXPECT_EQ(shell_.calls()[0].detail, version::clarity_ous_url());
    EXPECT_EQ(shell_.boxes().back().text, "Your web browser could not be opened. The site is at " +
                                              std::string(version::clarity_ous_url()));

    // A cancelled dialog keeps the plan; another copy is a folder.
    shell_.answer_boxes({ok});
    app_->slots.import_new_file(*app_, "glucose.csv");
    // Both dialogs will be cancelled: the file dialog now and the folder chooser after switching
    // the source.
    shell_.answer_dialogs({std::nullopt, std::nullopt});
    press(WindowId::import, "&Browse...");
    EXPECT_TRUE(app_->import_visit.has_plan());
    // A cancelled Browse leaves the plan and the path alone and puts focus back on Browse.
    EXPECT_EQ(GetFocus(), control(WindowId::import, "&Browse..."));
    press(WindowId::import, "Another copy of this program");
    press(WindowId::import, "&Browse...");
    EXPECT_EQ(shell_.calls().back().what, "choose_folder");
    EXPECT_EQ(shell_.calls().back().detail, "Choose the folder of the other copy of this program");
    EXPECT_EQ(test::rig::text_of(control(WindowId::import, "&File or folder to import:")),
              "glucose.csv")
        << "the path stays";
    press(WindowId::import, "&Close");
}

// A start-up check opened Import for a new file; the import leads to the
// sensor-change question, and the remaining checks (which may open the
// update window) wait until Sensor days left closes.
TEST_F(ImportWindow, StartUpChecksWaitForTheSensorWindow) {
    ASSERT_TRUE(app_);
    Settings settings;
    // A sensor put on February 20th should have ended before the fixed clock, so an import now
    // leads to the sensor-change question.
    sensor::set_start(settings, *timeutil::make_stamp(2024, 2, 20, 8, 0));
    ASSERT_EQ(test::save_settings(settings), std::nullopt);
    std::vector<bool> secondary_open_at_update;
    // Each call to the update slot records whether any window past the first entry was visible at
    // that moment.
    app_->slots.show_update_window = [&](App& a, uint8_t, const std::string&, const std::string&,
                                         const std::array<std::string, 3>&) {
        bool open = false;
        for (size_t i = 1; i < ui::window_count; ++i) {
            open = open || IsWindowVisible(a.windows[i].window);
        }
        secondary_open_at_update.push_back(open);
    };
    // Its update step, as far as this chain goes.
    app_->slots.startup_checks = [](App& a) {
        a.slots.show_update_window(a, 1, "", "", {"", "", ""});
    };
    show_main();
    // Two OKs answer the import's boxes, and Yes answers the sensor question.
    shell_.answer_boxes({ok, ok, yes});
    app_->slots.import_new_file(*app_, "glucose.csv");
    // Marks the start-up checks as deferred, as they are when a start-up check opened Import.
    app_->startup_checks_waiting = true;
    press(WindowId::import, "&Import");
    press(WindowId::import, "&Close");

    ASSERT_EQ(shell_.boxes().size(), 3u);
    EXPECT_TRUE(shell_.boxes()[2].text.starts_with("Your sensor should have ended on"))
        << shell_.boxes()[2].text;
    // Answering the question is remembered in the saved settings, so it is not asked again.
    EXPECT_TRUE(settings::load().settings.sensor_end_asked);
    EXPECT_FALSE(shown(WindowId::import));
    EXPECT_TRUE(shown(WindowId::sensor_days_left));
    // The sensor question opens Sensor days left with focus on the month list of its date picker.
    EXPECT_EQ(GetFocus(), app_->picker(WindowId::sensor_days_left, "Date &put on")->month_list);
    EXPECT_TRUE(secondary_open_at_update.empty()) << "no update window over Sensor days left";
    // The checks stay deferred while Sensor days left is open.
    EXPECT_TRUE(app_->startup_checks_waiting);

    press(WindowId::sensor_days_left, "&Close");
    EXPECT_FALSE(shown(WindowId::sensor_days_left));
    EXPECT_TRUE(IsWindowEnabled(app_->window(WindowId::main)));
    // Closing Sensor days left runs the deferred checks once, with no secondary window still
    // visible, and clears the flag.
    EXPECT_EQ(secondary_open_at_update, std::vector<bool>{false});
    EXPECT_FALSE(app_->startup_checks_waiting);
}

TEST_F(ImportWindow, SensorDaysLeftAsksBeforeDroppingAChangeAndReportsASave) {
    ASSERT_TRUE(app_);
    show_main();
    const auto open = [&] {
        // Opening goes through the slot, followed by a pump so the window's focus setup is done
        // before the checks.
        app_->slots.open[static_cast<size_t>(WindowId::sensor_days_left)](*app_);
        test::rig::pump();
    };
    // The handles are taken before the window is first opened; its controls exist while it is
    // hidden.
    HWND time_box = control(WindowId::sensor_days_left, "&Time put on:");
    HWND month_list = app_->picker(WindowId::sensor_days_left, "Date &put on")->month_list;
    open();
    EXPECT_EQ(GetFocus(), control(WindowId::sensor_days_left, "&Days left"));
    // The time field starts at the fixed clock's time.
    EXPECT_EQ(test::rig::text_of(time_box), "12:00 PM");

    gui::set_text(time_box, "9:00 AM");
    // Two Noes: one for the Close button's question and one for the tray Exit check below.
    shell_.answer_boxes({no, no});
    press(WindowId::sensor_days_left, "&Close");
    EXPECT_TRUE(shown(WindowId::sensor_days_left)) << "No keeps it open";
    EXPECT_EQ(GetFocus(), month_list);
    EXPECT_EQ(shell_.boxes().back().text, "Close without saving the new sensor date and time?");
    // The second button is the default, so pressing Enter answers No and keeps the change.
    EXPECT_EQ(shell_.boxes().back().flags & shell::box::default_button2,
              shell::box::default_button2);
    EXPECT_FALSE(app_->slots.confirm_exit[static_cast<size_t>(WindowId::sensor_days_left)](*app_))
        << "tray Exit asks the same and No keeps the program running";
    EXPECT_EQ(GetFocus(), month_list);
    shell_.answer_boxes({yes});
    press(WindowId::sensor_days_left, "&Close");
    EXPECT_FALSE(shown(WindowId::sensor_days_left));
    // Yes drops the edit, so no sensor start is saved.
    EXPECT_FALSE(settings::load().settings.sensor_start.has_value());

    open();
    gui::set_text(time_box, "9:00 AM");
    // One OK answers the box that confirms the save.
    shell_.answer_boxes({ok});
    press(WindowId::sensor_days_left, "&Save");
    // The date comes from the fixed clock and the time from the edited field.
    ASSERT_TRUE(
        shell_.boxes().back().text.starts_with("Saved: your sensor was put on March "
                                               "16th, 2024 at 9:00 AM."))
        << shell_.boxes().back().text;
    std::string confirmation = shell_.boxes().back().text;
    EXPECT_EQ(GetFocus(), control(WindowId::sensor_days_left, "&Days left"));
    size_t boxes = shell_.boxes().size();
    // Once saved, the exit check passes without asking, and Close raises no box.
    EXPECT_TRUE(app_->slots.confirm_exit[static_cast<size_t>(WindowId::sensor_days_left)](*app_));
    press(WindowId::sensor_days_left, "&Close");
    EXPECT_EQ(shell_.boxes().size(), boxes) << "nothing left unsaved";
    // The save confirmation is passed on to the main Results when the window closes.
    EXPECT_EQ(main_results(), confirmation);
}

TEST(WindowsShellStart, ASystemProgramStartsByItsBareName) {
    shell::WindowsShell shell;
    // start_process returns nullopt on success; "/c exit 0" makes cmd.exe exit at once with code
    // zero, and it is found by its bare name.
    EXPECT_EQ(shell.start_process("cmd.exe", "/c exit 0"), std::nullopt);
}

}  // namespace
}  // namespace tavelin

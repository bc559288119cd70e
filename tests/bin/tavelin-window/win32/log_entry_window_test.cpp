// The Add log entry window and Open my log in Notepad driven through their
// buttons and keys on a small data folder.
#include "log_entry_window.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "data/log_file.h"
#include "data_folder_app.h"
#include "platform/platform.h"
#include "test_support/saved_settings.h"

namespace tavelin {
namespace {

using shell::answer::no;
using shell::answer::yes;

// Drives the Add log entry window and Open my log in Notepad through the fixture. press() clicks a
// button by its caption and control() finds a field by its label. shell_ answers boxes in the
// order queued and keeps their text, results() reads the Results box, and folder_ reads and writes
// the data folder. This label must match the window's text exactly, or every control() lookup for
// the entry fails.
constexpr std::string_view entry_name =
    "&Entry (what you ate, medicine, a sensor change, or anything else):";

using LogEntryWindow = test::DataFolderApp;

TEST_F(LogEntryWindow, TwoEntriesSavedInOneOpening) {
    ASSERT_TRUE(app_);
    // Readings end at 18:00, which is before the form's 7:53 PM time but after the 17:30 typed
    // later, so only the first box carries the note about importing a newer file.
    folder_.write(
        "data/readings.csv",
        "Serial Number,Time,Glucose mg/dL,Kind\r\nABC,2026-10-23 18:00,140,automatic\r\n");
    HWND window = app_->window(WindowId::add_log_entry);
    HWND entry = control(WindowId::add_log_entry, entry_name);
    press(WindowId::main, "Add log &entry");
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(GetFocus(), entry);
    EXPECT_EQ(test::rig::text_of(control(WindowId::add_log_entry, "&Time:")), "7:53 PM");

    // Yes to the first add-another question keeps the window open for the second entry; no to the
    // second closes it.
    shell_.answer_boxes({yes, no});
    gui::set_text(entry, "Toast and tea");
    press(WindowId::add_log_entry, "&Save");
    EXPECT_EQ(test::rig::text_of(entry), "") << "the form is reset for the next entry";
    EXPECT_EQ(GetFocus(), entry);
    // A 24-hour time is accepted and saved as 5:30 PM, as the second box and the log show.
    gui::set_text(control(WindowId::add_log_entry, "&Time:"), "17:30");
    gui::set_text(entry, "Insulin 4 units");
    press(WindowId::add_log_entry, "&Save");

    const std::string first = "7:53 PM on Friday, October 23rd, 2026";
    const std::string second = "5:30 PM on Friday, October 23rd, 2026";
    ASSERT_EQ(shell_.boxes().size(), 2U);
    EXPECT_EQ(shell_.boxes()[0].text,
              "Saved your food log entry for " + first +
                  ".\n\nYour saved readings end at October 23rd, 2026 at 6:00 PM, before this "
                  "entry, so its sugar numbers will appear once you import a newer Libre "
                  "file.\n\nWould you like to add another entry?");
    EXPECT_EQ(shell_.boxes()[1].text, "Saved your food log entry for " + second +
                                          ".\n\nWould you like to add another entry?");
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_TRUE(IsWindowEnabled(app_->window(WindowId::main)));
    EXPECT_EQ(results(), "Saved 2 food log entries, the last one for " + second +
                             ".\r\nCreated your food log, log.txt, in this program's data folder.");
    // Each entry is a time line with the date as month/day/year, then the text, then a blank line
    // before the next entry, all with CRLF line ends.
    EXPECT_EQ(
        folder_.read("data/log.txt"),
        "7:53 PM 10/23/2026\r\nToast and tea\r\n\r\n5:30 PM 10/23/2026\r\nInsulin 4 units\r\n");
}

// With a Dexcom sensor in the saved settings and no readings file, the note says there are no
// saved readings yet and names a Dexcom Clarity file instead of a Libre one.
TEST_F(LogEntryWindow, TheNoteSendsADexcomUserToADexcomClarityFile) {
    ASSERT_TRUE(app_);
    Settings settings = settings::load().settings;
    settings.sensor = SensorKind::dexcom_g7;
    ASSERT_FALSE(test::save_settings(settings));
    press(WindowId::main, "Add log &entry");
    shell_.answer_boxes({no});
    gui::set_text(control(WindowId::add_log_entry, entry_name), "Toast");
    press(WindowId::add_log_entry, "&Save");
    ASSERT_EQ(shell_.boxes().size(), 1U);
    EXPECT_EQ(shell_.boxes()[0].text,
              "Saved your food log entry for 7:53 PM on Friday, October 23rd, 2026.\n\nYou have "
              "no saved readings yet, so this entry's sugar numbers will appear once you import a "
              "Dexcom Clarity file.\n\nWould you like to add another entry?");
}

TEST_F(LogEntryWindow, EscapeInTheEntryBoxAsksBeforeTypingIsLost) {
    ASSERT_TRUE(app_);
    HWND window = app_->window(WindowId::add_log_entry);
    HWND entry = control(WindowId::add_log_entry, entry_name);
    press(WindowId::main, "Add log &entry");
    gui::set_text(entry, "half a sandwich");
    SetFocus(entry);
    // Answering no to the question keeps the window, the typed text and the focus.
    shell_.answer_boxes({no});
    test::rig::press_key(VK_ESCAPE);
    ASSERT_EQ(shell_.boxes().size(), 1U);
    EXPECT_EQ(shell_.boxes()[0].text,
              "Close without saving this entry? What you typed will be lost.");
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(test::rig::text_of(entry), "half a sandwich");
    EXPECT_EQ(GetFocus(), entry);

    // The window's confirm_exit slot asks the same question; it returns false on no, and the
    // window stays open.
    auto& confirm_exit = app_->slots.confirm_exit[static_cast<size_t>(WindowId::add_log_entry)];
    ASSERT_TRUE(confirm_exit);
    shell_.answer_boxes({no});
    EXPECT_FALSE(confirm_exit(*app_));
    EXPECT_TRUE(IsWindowVisible(window));

    shell_.answer_boxes({yes});
    test::rig::press_key(VK_ESCAPE);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(results(), "Add log entry closed. Nothing was saved.");
    EXPECT_FALSE(folder_.exists("data/log.txt"));

    // Only white space asks nothing.
    press(WindowId::main, "Add log &entry");
    // The count stays at 3: the first Escape, the confirm_exit call and the second Escape each
    // showed one box, and white space alone closes the window with none.
    gui::set_text(entry, "  \r\n ");
    test::rig::press_key(VK_ESCAPE);
    EXPECT_EQ(shell_.boxes().size(), 3U);
    EXPECT_FALSE(IsWindowVisible(window));
}

TEST_F(LogEntryWindow, SaveChecksTheTimeThenTheEntry) {
    ASSERT_TRUE(app_);
    HWND time = control(WindowId::add_log_entry, "&Time:");
    HWND entry = control(WindowId::add_log_entry, entry_name);
    press(WindowId::main, "Add log &entry");
    shell_.answer_boxes({1, 1});
    // An empty time is refused before the entry is looked at, and the focus goes to the time field
    // so it can be corrected.
    gui::set_text(time, "");
    press(WindowId::add_log_entry, "&Save");
    EXPECT_EQ(shell_.boxes().back().text,
              "The time can't be used: no time was typed. Nothing was saved.");
    EXPECT_EQ(GetFocus(), time);
    gui::set_text(time, "7:52 PM");
    press(WindowId::add_log_entry, "&Save");
    EXPECT_EQ(shell_.boxes().back().text,
              "Type what you want to write in the entry first, then press Save.");
    EXPECT_EQ(GetFocus(), entry);
    EXPECT_FALSE(folder_.exists("data/log.txt"));

    // The writer's refusal keeps the form and counts nothing as saved.
    const std::string utf16 = std::string("\xFF\xFE", 2) + std::string("7\0:\0", 4);
    folder_.write("data/log.txt", utf16);
    gui::set_text(entry, "Toast");
    shell_.answer_boxes({1, shell::answer::yes});
    press(WindowId::add_log_entry, "&Save");
    EXPECT_EQ(shell_.boxes().back().text, log::utf16_refusal);
    EXPECT_EQ(test::rig::text_of(entry), "Toast");
    EXPECT_EQ(GetFocus(), entry);
    press(WindowId::add_log_entry, "&Cancel");
    EXPECT_EQ(results(), "Add log entry closed. Nothing was saved.");
    EXPECT_EQ(folder_.read("data/log.txt"), utf16);
}

TEST_F(LogEntryWindow, OpenMyLogInNotepad) {
    ASSERT_TRUE(app_);
    // The expected Notepad command quotes this full path, built from the working folder and
    // log::log_path().
    std::string path = platform::path_to_utf8(std::filesystem::current_path() / log::log_path());
    // With no log yet, answering no to the create question opens nothing, creates no file and
    // makes no shell call.
    shell_.answer_boxes({no});
    press(WindowId::main, "Open my log in Notepad");
    EXPECT_EQ(results(),
              "Nothing was opened. You don't have a food log yet. Press Add log entry (Alt+E) to "
              "write your first entry, or Open my log in Notepad again to create one.");
    EXPECT_FALSE(folder_.exists("data/log.txt"));
    EXPECT_TRUE(shell_.calls().empty());

    // Yes creates log.txt before the open is tried; with open_works false the open fails, and the
    // Results box gives the log's full path instead.
    shell_.answer_boxes({yes});
    shell_.open_works = false;
    press(WindowId::main, "Open my log in Notepad");
    EXPECT_TRUE(folder_.exists("data/log.txt"));
    ASSERT_EQ(shell_.calls().size(), 1U);
    EXPECT_EQ(shell_.calls()[0].what, "open");
    EXPECT_EQ(shell_.calls()[0].detail, "notepad.exe \"" + path + "\"");
    EXPECT_EQ(results(),
              "Created your food log, log.txt, in this program's data folder.\r\nNotepad could "
              "not be opened. Your food log is " +
                  path + ".");

    shell_.open_works = true;
    press(WindowId::main, "Open my log in Notepad");
    // The count stays at 2, the two earlier create questions; rfind at position 0 checks that the
    // Results text starts with the opened message.
    EXPECT_EQ(shell_.boxes().size(), 2U) << "an existing log asks nothing";
    EXPECT_EQ(results().rfind("Opened your food log in Notepad.", 0), 0U);
}

}  // namespace
}  // namespace tavelin

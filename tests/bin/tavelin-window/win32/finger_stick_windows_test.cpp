// The finger-stick windows driven through their buttons on a small data
// folder: what the readings file holds afterwards and what the user is told.
#include "finger_stick_windows.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data_folder_app.h"
#include "foundation/units.h"
#include "unusable_focus.h"

namespace tavelin {
namespace {

using shell::answer::no;
using shell::answer::ok;
using shell::answer::yes;

// The readings file's header row; each test writes it before its rows.
const std::string header = "Serial Number,Time,Glucose mg/dL,Kind\r\n";
// A sensor row of kind automatic, which the finger-stick list does not show.
const std::string sensor = "ABC,2026-10-23 18:00,140,automatic\r\n";
// A meter's finger-stick row later in the evening, so it is the newest row in the list and one
// Edit and Remove cannot change.
const std::string imported = "Meter 7,2026-10-23 21:00,99,finger stick\r\n";
// The day suffix that follows each time in the messages under the fixed clock.
const std::string on_day = " on Friday, October 23rd, 2026";

class FingerStickWindows : public test::DataFolderApp {
protected:
    HWND list() const { return control(WindowId::finger_sticks, "&Readings, newest first"); }
    // LB_SETCURSEL sends no notice to the parent, so LBN_SELCHANGE is sent by hand, as a user's
    // selection would send it.
    void select_row(int row) {
        SendMessageW(list(), LB_SETCURSEL, static_cast<WPARAM>(row), 0);
        SendMessageW(app_->window(WindowId::finger_sticks), WM_COMMAND,
                     MAKEWPARAM(GetDlgCtrlID(list()), LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list()));
        test::rig::pump();
    }
    // Edit and Remove are expected to turn on and off together; a mismatch is recorded and the
    // result is true only when both are on.
    bool can_edit_and_remove() const {
        bool edit = IsWindowEnabled(control(WindowId::finger_sticks, "&Edit")) != FALSE;
        bool remove = IsWindowEnabled(control(WindowId::finger_sticks, "Re&move")) != FALSE;
        EXPECT_EQ(edit, remove);
        return edit && remove;
    }
    // The texts of every scripted box shown so far, in the order shown.
    std::vector<std::string> box_texts() const {
        std::vector<std::string> texts;
        for (const test::FakeShell::Box& box : shell_.boxes()) texts.push_back(box.text);
        return texts;
    }
};

TEST_F(FingerStickWindows, AddTwoThenChangeAndRemoveThroughTheList) {
    ASSERT_TRUE(app_);
    // The file is written before any window opens, so the windows read these rows.
    folder_.write("data/readings.csv", header + sensor + imported);
    HWND form = app_->window(WindowId::add_finger_stick);
    HWND main = app_->window(WindowId::main);

    press(WindowId::main, "Add fin&ger-stick reading");
    EXPECT_TRUE(IsWindowVisible(form));
    EXPECT_FALSE(IsWindowEnabled(main));
    EXPECT_EQ(test::rig::text_of(form), "Tavelin add finger-stick reading");
    EXPECT_EQ(GetFocus(), control(WindowId::add_finger_stick, "&Reading:"));
    // The Time box starts at the fixed clock's time, 7:53 PM.
    EXPECT_EQ(test::rig::text_of(control(WindowId::add_finger_stick, "&Time:")), "7:53 PM");

    // Yes to adding another after the first save keeps the form; No after the second closes it.
    shell_.answer_boxes({yes, no});
    type(WindowId::add_finger_stick, "&Time:", "7:52 PM");
    type(WindowId::add_finger_stick, "&Reading:", "130");
    press(WindowId::add_finger_stick, "&Save");
    EXPECT_TRUE(IsWindowVisible(form));
    // After Yes the Reading box is cleared and the time goes back to the clock, which is why the
    // second reading is saved at 7:53 PM without typing a time.
    EXPECT_EQ(test::rig::text_of(control(WindowId::add_finger_stick, "&Reading:")), "");
    type(WindowId::add_finger_stick, "&Reading:", "150");
    press(WindowId::add_finger_stick, "&Save");
    EXPECT_FALSE(IsWindowVisible(form));
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_EQ(box_texts(), (std::vector<std::string>{
                               "Saved your finger-stick reading: 130 mg/dL at 7:52 PM" + on_day +
                                   ".\n\nWould you like to add another reading?",
                               "Saved your finger-stick reading: 150 mg/dL at 7:53 PM" + on_day +
                                   ".\n\nWould you like to add another reading?"}));
    EXPECT_EQ(results(),
              "Saved 2 finger-stick readings, the last one 150 mg/dL at 7:53 PM" + on_day + ".");
    const std::string typed_130 = "finger stick,2026-10-23 19:52,130,finger stick\r\n";
    const std::string typed_150 = "finger stick,2026-10-23 19:53,150,finger stick\r\n";
    // New rows are added after the existing ones in the order saved, each with "finger stick" as
    // its serial.
    EXPECT_EQ(folder_.read("data/readings.csv"),
              header + sensor + imported + typed_130 + typed_150);

    // The list: the imported reading is newest, and the store cannot change it.
    press(WindowId::main, "Finger-stick readings");
    HWND list_window = app_->window(WindowId::finger_sticks);
    EXPECT_TRUE(IsWindowVisible(list_window));
    EXPECT_FALSE(IsWindowEnabled(main));
    // The list holds the three finger-stick rows but not the sensor row, newest first: the
    // imported row at 0, 150 at 1 and 130 at 2.
    EXPECT_EQ(SendMessageW(list(), LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageW(list(), LB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(GetFocus(), list());
    EXPECT_FALSE(can_edit_and_remove());
    // With the imported row selected, Edit does nothing and the form stays hidden.
    press(WindowId::finger_sticks, "&Edit");
    EXPECT_FALSE(IsWindowVisible(form));
    select_row(2);
    EXPECT_TRUE(can_edit_and_remove());
    select_row(0);
    EXPECT_FALSE(can_edit_and_remove());
    select_row(2);

    // Change 130 to 135 over the list, which stays disabled meanwhile.
    press(WindowId::finger_sticks, "&Edit");
    EXPECT_TRUE(IsWindowVisible(form));
    EXPECT_EQ(test::rig::text_of(form), "Tavelin edit finger-stick reading");
    EXPECT_FALSE(IsWindowEnabled(list_window));
    EXPECT_EQ(test::rig::text_of(control(WindowId::add_finger_stick, "&Reading:")), "130");
    shell_.answer_boxes({ok});
    type(WindowId::add_finger_stick, "&Reading:", "135");
    press(WindowId::add_finger_stick, "&Save");
    const std::string changed = "Changed the finger-stick reading of 130 mg/dL at 7:52 PM" +
                                on_day + " to 135 mg/dL at 7:52 PM" + on_day + ".";
    EXPECT_EQ(shell_.boxes().back().text, changed);
    EXPECT_FALSE(IsWindowVisible(form));
    EXPECT_TRUE(IsWindowEnabled(list_window));
    EXPECT_FALSE(IsWindowEnabled(main));
    // The edited row stays selected, and in the file the 130 line is replaced in place, ahead of
    // the 150 line.
    EXPECT_EQ(SendMessageW(list(), LB_GETCURSEL, 0, 0), 2);
    EXPECT_TRUE(can_edit_and_remove());
    const std::string typed_135 = "finger stick,2026-10-23 19:52,135,finger stick\r\n";
    EXPECT_EQ(folder_.read("data/readings.csv"),
              header + sensor + imported + typed_135 + typed_150);

    // Remove 150; the refilled list selects the newest, the imported one.
    select_row(1);
    shell_.answer_boxes({yes, ok});
    press(WindowId::finger_sticks, "Re&move");
    EXPECT_EQ(shell_.boxes()[shell_.boxes().size() - 2].text,
              "Remove the finger-stick reading of 150 mg/dL at 7:53 PM" + on_day + "?");
    const std::string removed =
        "Removed the finger-stick reading of 150 mg/dL at 7:53 PM" + on_day + ".";
    EXPECT_EQ(shell_.boxes().back().text, removed);
    EXPECT_EQ(folder_.read("data/readings.csv"), header + sensor + imported + typed_135);
    EXPECT_EQ(SendMessageW(list(), LB_GETCOUNT, 0, 0), 2);
    // The refilled list selects row 0, the imported reading, so Remove is off and pressing it
    // shows no box.
    EXPECT_EQ(SendMessageW(list(), LB_GETCURSEL, 0, 0), 0);
    EXPECT_FALSE(can_edit_and_remove());
    size_t boxes_before = shell_.boxes().size();
    press(WindowId::finger_sticks, "Re&move");
    EXPECT_EQ(shell_.boxes().size(), boxes_before) << "the imported row is left alone";

    press(WindowId::finger_sticks, "&Close");
    EXPECT_FALSE(IsWindowVisible(list_window));
    EXPECT_TRUE(IsWindowEnabled(main));
    // Closing the list reports each change made while it was open, joined by CRLF after the closed
    // line.
    EXPECT_EQ(results(), "Finger-stick readings closed.\r\n" + changed + "\r\n" + removed);
    EXPECT_EQ(GetFocus(), control(WindowId::main, "Re&sults"));
}

TEST_F(FingerStickWindows, CancelRulesOfBothModes) {
    ASSERT_TRUE(app_);
    const std::string typed = "finger stick,2026-10-23 19:52,134,finger stick\r\n";
    folder_.write("data/readings.csv", header + typed);
    HWND form = app_->window(WindowId::add_finger_stick);
    HWND reading = control(WindowId::add_finger_stick, "&Reading:");

    // 134 mg/dL shows as "7.4", which would read back as 133.
    units::set_mmol(true);
    struct MgDlAgain {
        ~MgDlAgain() { units::set_mmol(false); }
    } restore;

    // Editing untouched: back to the list without a question, the reading selected.
    press(WindowId::main, "Finger-stick readings");
    EXPECT_TRUE(can_edit_and_remove());
    press(WindowId::finger_sticks, "&Edit");
    EXPECT_EQ(test::rig::text_of(reading), "7.4");
    // Escape on an untouched edit closes the form without a question and returns focus to the list
    // with the row still selected.
    test::rig::press_key(VK_ESCAPE);
    EXPECT_TRUE(shell_.boxes().empty());
    EXPECT_FALSE(IsWindowVisible(form));
    EXPECT_EQ(GetFocus(), list());
    EXPECT_EQ(SendMessageW(list(), LB_GETCURSEL, 0, 0), 0);

    // A changed time asks; No keeps the form with the Reading box focused.
    press(WindowId::finger_sticks, "&Edit");
    type(WindowId::add_finger_stick, "&Time:", "8:00 PM");
    shell_.answer_boxes({no});
    press(WindowId::add_finger_stick, "&Cancel");
    EXPECT_EQ(shell_.boxes().back().text, "Close without saving your changes to this reading?");
    EXPECT_TRUE(IsWindowVisible(form));
    EXPECT_EQ(GetFocus(), reading);
    shell_.answer_boxes({ok});
    // The untouched reading text is not read back from "7.4", so only the time changes in the
    // file.
    press(WindowId::add_finger_stick, "&Save");  // the time alone changed: 134 stays 134
    EXPECT_EQ(folder_.read("data/readings.csv"),
              header + "finger stick,2026-10-23 20:00,134,finger stick\r\n");
    press(WindowId::finger_sticks, "&Close");

    // Adding: typed text asks before it is lost; Exit from the tray asks the same.
    press(WindowId::main, "Add fin&ger-stick reading");
    type(WindowId::add_finger_stick, "&Reading:", "12");
    shell_.answer_boxes({no});
    // confirm_exit is the per-window check the tray's Exit uses; false means stay, so with No the
    // form stays open with the Reading box focused.
    auto& confirm_exit = app_->slots.confirm_exit[static_cast<size_t>(WindowId::add_finger_stick)];
    ASSERT_TRUE(confirm_exit);
    EXPECT_FALSE(confirm_exit(*app_));
    EXPECT_EQ(shell_.boxes().back().text,
              "Close without saving this reading? What you typed will be lost.");
    EXPECT_TRUE(IsWindowVisible(form));
    EXPECT_EQ(GetFocus(), reading);
    shell_.answer_boxes({yes});
    press(WindowId::add_finger_stick, "&Cancel");
    EXPECT_FALSE(IsWindowVisible(form));
    EXPECT_EQ(results(), "Add finger-stick reading closed. Nothing was saved.");
    EXPECT_TRUE(confirm_exit(*app_)) << "a hidden form has nothing to lose";
}

TEST_F(FingerStickWindows, ARefusedAddSavesNothingAndKeepsTheForm) {
    ASSERT_TRUE(app_);
    const std::string before = header + "finger stick,2026-10-23 19:52,130,finger stick\r\n";
    folder_.write("data/readings.csv", before);
    press(WindowId::main, "Add fin&ger-stick reading");
    type(WindowId::add_finger_stick, "&Time:", "7:52 PM");
    type(WindowId::add_finger_stick, "&Reading:", "130");
    shell_.answer_boxes({ok, yes});
    // A reading matching an existing one in both time and value is refused; the first box is that
    // refusal, answered OK.
    press(WindowId::add_finger_stick, "&Save");
    EXPECT_EQ(shell_.boxes()[0].text,
              "You already have a finger-stick reading of 130 mg/dL at 7:52 PM" + on_day +
                  ", so nothing was saved.");
    EXPECT_TRUE(IsWindowVisible(app_->window(WindowId::add_finger_stick)));
    EXPECT_EQ(GetFocus(), control(WindowId::add_finger_stick, "&Reading:"));
    press(WindowId::add_finger_stick, "&Cancel");
    EXPECT_EQ(results(), "Add finger-stick reading closed. Nothing was saved.");
    // The refused save leaves the file as it was.
    EXPECT_EQ(folder_.read("data/readings.csv"), before);
}

TEST_F(FingerStickWindows, TheFocusLeavesEditAndRemoveBeforeTheyAreTurnedOff) {
    ASSERT_TRUE(app_);
    HWND list_window = app_->window(WindowId::finger_sticks);
    HWND remove = control(WindowId::finger_sticks, "Re&move");
    HWND close = control(WindowId::finger_sticks, "&Close");
    const std::string typed = "finger stick,2026-10-23 19:52,130,finger stick\r\n";
    struct Case {
        std::string_view name;
        std::string readings;
        HWND focus;  // once the typed reading is gone
    };
    // With the last reading removed the list is empty and focus goes to Close; with the meter's
    // reading left it goes to the list, whose selection Remove cannot take.
    const Case cases[] = {
        {"the last reading", header + typed, close},
        {"only a meter's reading left", header + typed + imported, list()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        folder_.write("data/readings.csv", c.readings);
        press(WindowId::main, "Finger-stick readings");
        // The last row is the typed reading, older than the imported one, or the only row in the
        // first case.
        select_row(static_cast<int>(SendMessageW(list(), LB_GETCOUNT, 0, 0)) - 1);
        ASSERT_TRUE(can_edit_and_remove());
        SetFocus(remove);
        test::rig::pump();
        ASSERT_EQ(GetFocus(), remove);

        // The new focus must arrive once and the unusable-focus recorder must list no controls, so
        // focus moved straight off Remove before it was disabled.
        test::rig::FocusEvents events;
        test::rig::UnusableFocus unusable;
        shell_.answer_boxes({yes, ok});
        press(WindowId::finger_sticks, "Re&move");
        EXPECT_FALSE(can_edit_and_remove());
        EXPECT_EQ(GetFocus(), c.focus);
        // The remembered focus follows the move, so a later opening returns to a usable control.
        EXPECT_EQ(last_focus_finger_sticks(*app_), c.focus);
        EXPECT_EQ(events.count_for(c.focus), 1U);
        EXPECT_TRUE(unusable.controls().empty());
        press(WindowId::finger_sticks, "&Close");
        EXPECT_FALSE(IsWindowVisible(list_window));
    }

    // Left on Remove at closing, the focus comes back to it at the next
    // opening, where the newest row is a meter's reading Remove cannot take.
    folder_.write("data/readings.csv", header + typed + imported);
    press(WindowId::main, "Finger-stick readings");
    select_row(1);
    SetFocus(remove);
    test::rig::pump();
    SendMessageW(list_window, WM_CLOSE, 0, 0);  // the close box
    test::rig::pump();
    EXPECT_FALSE(IsWindowVisible(list_window));
    test::rig::UnusableFocus unusable;
    // The reopened list selects the newest row, the meter's reading, so Remove is off and focus
    // falls back to the list.
    press(WindowId::main, "Finger-stick readings");
    EXPECT_FALSE(can_edit_and_remove());
    EXPECT_EQ(GetFocus(), list());
    EXPECT_TRUE(unusable.controls().empty());
}

}  // namespace
}  // namespace tavelin

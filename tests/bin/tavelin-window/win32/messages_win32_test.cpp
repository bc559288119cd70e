// Boxes, the Results box and focus announcements on a real (Wine) desktop.
#include "messages_win32.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "gui.h"
#include "rig.h"
#include "shell_win32.h"
#include "test_support/fake_shell.h"
#include "test_support/scoped_log_level.h"
#include "test_support/scoped_work_folder.h"

namespace tavelin::messages {
namespace {

using test::rig::BoxAction;
using test::rig::BoxDriver;

// Tests the message helpers against the system's own boxes and a live window. RealBoxes installs
// the real shell services for each test's life and removes them afterwards. Each box is therefore
// a real dialog, which a BoxDriver made just before the call finds, records and answers with
// Enter, Escape or a button. Focus builds a window with a button, a secret field and a read-only
// Results box, and brings it forward. Its tests check the Results box text, focus moves and what
// each of them writes to the problem log.
class RealBoxes : public ::testing::Test {
protected:
    RealBoxes() { shell::set_services(&shell_); }
    ~RealBoxes() override { shell::set_services(nullptr); }

    shell::WindowsShell shell_;
};

// A plain message box is captioned Tavelin and shows only OK.
TEST_F(RealBoxes, InformationBox) {
    BoxDriver driver(BoxAction::enter);
    message_box(HWND{}, "Your readings were saved.");
    const auto& seen = driver.seen();
    ASSERT_TRUE(seen.seen);
    EXPECT_EQ(seen.caption, "Tavelin");
    EXPECT_EQ(seen.text, "Your readings were saved.");
    EXPECT_EQ(seen.buttons, (std::vector<int>{IDOK}));
}

// Question boxes use the caption Tavelin question, and Enter takes the default button. So
// ask_yes_no answers true, and ask_yes_no_default_no answers false unless Yes is pressed.
TEST_F(RealBoxes, YesNoQuestionsAndTheirDefaults) {
    {
        BoxDriver driver(BoxAction::enter);
        EXPECT_TRUE(ask_yes_no(HWND{}, "Import the new file?"));
        EXPECT_EQ(driver.seen().caption, "Tavelin question");
        EXPECT_EQ(driver.seen().text, "Import the new file?");
        EXPECT_EQ(driver.seen().buttons, (std::vector<int>{IDYES, IDNO}));
        EXPECT_EQ(driver.seen().default_button, IDYES);
    }
    {
        BoxDriver driver(BoxAction::enter);
        EXPECT_FALSE(ask_yes_no_default_no(HWND{}, "Remove the reading?"));
        EXPECT_EQ(driver.seen().default_button, IDNO);
    }
    {
        BoxDriver driver(BoxAction::press, IDYES);
        EXPECT_TRUE(ask_yes_no_default_no(HWND{}, "Remove the reading?"));
    }
}

// ask() lists the options under Yes and No and the skip under Cancel in the text, with Cancel as
// the default, so Enter and Escape both give nullopt and No gives option 1. With one option there
// is no Cancel: No stands for the skip and is the default, and Yes gives option 0. Buttons are
// listed in the driver's fixed order of OK, Cancel, Yes, No.
TEST_F(RealBoxes, QuestionCallbackBoxes) {
    BoxQuestions questions(0);
    {
        BoxDriver driver(BoxAction::enter);
        EXPECT_EQ(questions.ask("Which order?", {"month/day", "day/month"}, "skip"), std::nullopt);
        EXPECT_EQ(driver.seen().caption, "Tavelin question");
        EXPECT_EQ(driver.seen().text,
                  "Which order?\n\nYes: month/day.\nNo: day/month.\nCancel: skip.");
        EXPECT_EQ(driver.seen().buttons, (std::vector<int>{IDCANCEL, IDYES, IDNO}));
        EXPECT_EQ(driver.seen().default_button, IDCANCEL);
    }
    {
        BoxDriver driver(BoxAction::escape);
        EXPECT_EQ(questions.ask("Which order?", {"month/day", "day/month"}, "skip"), std::nullopt);
        EXPECT_TRUE(driver.seen().seen);
    }
    {
        BoxDriver driver(BoxAction::press, IDNO);
        EXPECT_EQ(questions.ask("Which order?", {"month/day", "day/month"}, "skip"), 1u);
    }
    {
        BoxDriver driver(BoxAction::enter);
        EXPECT_EQ(questions.ask("24-hour times?", {"read them"}, "leave them out"), std::nullopt);
        EXPECT_EQ(driver.seen().buttons, (std::vector<int>{IDYES, IDNO}));
        EXPECT_EQ(driver.seen().default_button, IDNO);
    }
    {
        BoxDriver driver(BoxAction::press, IDYES);
        EXPECT_EQ(questions.ask("24-hour times?", {"read them"}, "leave them out"), 0u);
    }
}

// A window with a button, a secret field and a Results box, shown and active.
class Focus : public ::testing::Test {
protected:
    // The window is made active so that focus_control and the focus events behave as they do on a
    // real desktop.
    Focus() {
        EXPECT_TRUE(gui::start(GetModuleHandleW(nullptr)));
        gui::Made made = gui::create_window({.title = "Focus", .width = 400, .height = 300});
        EXPECT_TRUE(made.ok()) << made.error;
        window_ = made.handle;
        button_ = gui::create_button({.parent = window_, .caption = "&Latest reading"}).handle;
        key_ = gui::create_edit(
                   {.parent = window_, .label = "USDA &key:", .secret = gui::Secret::usda_key})
                   .field;
        results_ =
            gui::create_edit(
                {.parent = window_, .label = "Re&sults", .kind = gui::EditKind::read_only_box})
                .field;
        test::rig::bring_forward(window_);
    }
    ~Focus() override {
        DestroyWindow(window_);
        test::rig::pump();
    }
    std::string log() const { return folder_.read("data/problem log.txt"); }

    test::ScopedWorkFolder folder_;
    // Logging everything lets the DETAIL lines for focus moves and messages reach the problem log.
    test::ScopedLogLevel level_{problem_log::level_everything};
    HWND window_ = nullptr;
    HWND button_ = nullptr;
    HWND key_ = nullptr;
    HWND results_ = nullptr;
};

TEST_F(Focus, ResultsBoxGetsCrLfTheCaretAtTheStartAndTheFocus) {
    HWND remembered = nullptr;
    focus_control(button_);
    test::rig::pump();
    test::rig::FocusEvents events;
    show_in_results_box(results_, remembered, "Latest: 120\nbefore\r\nlast\n");
    test::rig::pump();

    EXPECT_EQ(test::rig::text_of(results_), "Latest: 120\r\nbefore\r\nlast\r\n");
    // Both start at 1, so reading 0 and 0 shows the caret was put at the start with nothing
    // selected.
    DWORD start = 1, end = 1;
    SendMessageW(results_, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 0u);
    EXPECT_EQ(GetFocus(), results_);
    EXPECT_EQ(remembered, results_);
    EXPECT_EQ(events.count_for(results_), 1u) << "the system's own focus event";

    // Already focused: the event is raised again, once.
    events.clear();
    // The Results box already has the focus here, yet exactly one focus event is still expected.
    show_in_results_box(results_, remembered, "Second answer");
    test::rig::pump();
    EXPECT_EQ(GetFocus(), results_);
    EXPECT_EQ(events.count_for(results_), 1u);

    // The shown text is logged with its lines joined by " | ", and a box just filled is not logged
    // again as a move.
    std::string written = log();
    EXPECT_NE(written.find("Results box: Latest: 120 | before | last"), std::string::npos)
        << written;
    EXPECT_EQ(written.find("Moved to: Latest: 120"), std::string::npos) << "just shown";
    EXPECT_EQ(written.find("Moved to: Second answer"), std::string::npos);
}

// A secret field is logged by its label, in brackets and without the ampersand, and never by its
// text. A focus move to the Results box logs the text stored there earlier.
TEST_F(Focus, MovedToIsLoggedAndASecretByItsLabel) {
    gui::set_text(key_, "SECRETKEY123");
    focus_control(button_);
    focus_control(key_);
    HWND remembered = nullptr;
    show_in_results_box(results_, remembered, "An answer");
    focus_control(button_);
    focus_control(results_);

    std::string written = log();
    EXPECT_NE(written.find("DETAIL: Moved to: Latest reading\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("DETAIL: Moved to: [USDA key]\r\n"), std::string::npos) << written;
    EXPECT_EQ(written.find("SECRETKEY123"), std::string::npos) << written;
    EXPECT_NE(written.find("DETAIL: Moved to: An answer\r\n"), std::string::npos)
        << "another control's text was stored in between";
}

// The finished box names the action and the target and is owned by the control's top-level window;
// after OK, the focus lands on the target.
TEST_F(Focus, FinishedBoxThenTheFocusGoesToTheTarget) {
    test::FakeShell fake;
    fake.answer_boxes({shell::answer::ok});
    focus_control(button_);
    message_box_finished(button_, "Read file", "Results box", results_);
    ASSERT_EQ(fake.boxes().size(), 1u);
    EXPECT_EQ(fake.boxes()[0].text, "Read file has finished. Press OK to go to the Results box.");
    EXPECT_EQ(fake.boxes()[0].owner, handle_of(window_)) << "the control's window";
    EXPECT_EQ(GetFocus(), results_);
    EXPECT_NE(log().find("DETAIL: Message: Read file has finished."), std::string::npos);
}

TEST_F(Focus, WindowTextAndClassName) {
    EXPECT_EQ(window_text(button_), "&Latest reading");
    EXPECT_EQ(window_class_name(button_), "Button");
    gui::set_text(results_, std::string(5000, 'a'));
    // Text longer than the helper's limit is cut: 5000 characters read back as 4095.
    EXPECT_EQ(window_text(results_).size(), 4095u) << "cut to the buffer";
    EXPECT_EQ(window_text(nullptr), "");
}

}  // namespace
}  // namespace tavelin::messages

/*
 * Checks the global shell services hook. With nothing installed, every message box answers failed,
 * so a yes/no question reads as no and a list question gives no choice. Starting a process still
 * returns a value. A FakeShell installs itself for its lifetime, records each box with its owner
 * and the quit code, and turns a box it was not scripted for into a nonfatal test failure.
 */
#include "bin/tavelin-window/logic/shell_services.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "bin/tavelin-window/logic/messages.h"
#include "test_support/fake_shell.h"

namespace tavelin::shell {
namespace {

TEST(ShellServices, WithoutServicesABoxCountsAsNotShown) {
    // Clearing the hook puts services() on its built-in default, which every check in this test
    // relies on.
    set_services(nullptr);
    EXPECT_EQ(services().message_box(0, "text", "Tavelin", box::ok), answer::failed);
    EXPECT_FALSE(messages::ask_yes_no(0, "Import it?"));
    messages::BoxQuestions questions(0);
    EXPECT_EQ(questions.ask("Which order?", {"month/day", "day/month"}, "skip"), std::nullopt);
    EXPECT_TRUE(services().start_process("notepad.exe", "").has_value());
}

TEST(ShellServices, FakeInstallsItselfAndFailsAnUnscriptedBox) {
    {
        test::FakeShell fake;
        EXPECT_EQ(&services(), &fake);
        EXPECT_NONFATAL_FAILURE(services().message_box(3, "Unexpected", "Tavelin", box::ok),
                                "unscripted box: Unexpected");
        ASSERT_EQ(fake.boxes().size(), 1u);
        EXPECT_EQ(fake.boxes()[0].owner, 3u);
        services().quit(0);
        EXPECT_EQ(fake.quit_code(), 0);
    }
    // The fake has gone out of scope here, so services() must be back on the default that fails
    // every box.
    EXPECT_EQ(services().message_box(0, "text", "Tavelin", box::ok), answer::failed)
        << "the default again";
}

}  // namespace
}  // namespace tavelin::shell

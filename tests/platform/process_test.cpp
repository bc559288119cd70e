/*
 * Tests how arguments are quoted for a Windows command line, and runs a child process under a time
 * limit: one run must exit with code 3, one must be ended at a 200 ms limit, and a missing program
 * must be reported as not started, with an error.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "test_support/scoped_work_folder.h"

namespace tavelin::platform {
namespace {

TEST(Process, WindowsQuoting) {
    struct Case {
        const char* argument;
        const char* quoted;
    };
    // An argument without space, tab or quote stays as it is, even with a trailing backslash. Once
    // quoted, a trailing backslash is doubled so it cannot escape the closing quote. Each inner
    // quote gets a backslash, and backslashes before it are doubled: a\"b becomes "a\\\"b".
    const Case cases[] = {
        {"-xf", "-xf"},
        {"", "\"\""},
        {"C:\\Program Files\\a b\\update.zip", "\"C:\\Program Files\\a b\\update.zip\""},
        {"C:\\no spaces\\", "\"C:\\no spaces\\\\\""},
        {"C:\\plain\\", "C:\\plain\\"},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
        {"tab\there", "\"tab\there\""},
    };
    for (const Case& c : cases) EXPECT_EQ(quote_windows_argument(c.argument), c.quoted);
    // The program path has no space, so it stays unquoted; arguments are joined by single spaces.
    EXPECT_EQ(windows_command_line("C:\\Windows\\System32\\tar.exe",
                                   {"-xf", "C:\\my programs\\u.zip", "-C", "C:\\x y\\"}),
              "C:\\Windows\\System32\\tar.exe -xf \"C:\\my programs\\u.zip\" -C \"C:\\x y\\\\\"");
}

TEST(Process, RunsWaitsAndEnds) {
    test::ScopedWorkFolder folder;
    std::filesystem::path tar = folder.path() / "tar.exe";
    std::filesystem::copy_file(path_from_utf8(TAVELIN_TEST_TAR), tar);
    folder.write("exit.txt", "exit 3\n");
    folder.write("hang.txt", "hang\n");
    std::string out = path_to_utf8(folder.path() / "out");

    ProcessOutcome exited =
        run_process(tar, {"-xf", path_to_utf8(folder.path() / "exit.txt"), "-C", out},
                    std::chrono::seconds(60));
    EXPECT_EQ(exited.end, ProcessEnd::exited);
    EXPECT_EQ(exited.exit_code, 3u);

    auto start = std::chrono::steady_clock::now();
    ProcessOutcome hung =
        run_process(tar, {"-xf", path_to_utf8(folder.path() / "hang.txt"), "-C", out},
                    std::chrono::milliseconds(200));
    EXPECT_EQ(hung.end, ProcessEnd::ended_at_limit);
    // The 30 s bound shows the 200 ms limit ended the run, rather than the run ending some other
    // way.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));

    ProcessOutcome missing = run_process(folder.path() / "none.exe", {}, std::chrono::seconds(5));
    EXPECT_EQ(missing.end, ProcessEnd::not_started);
    EXPECT_TRUE(missing.error);
}

}  // namespace
}  // namespace tavelin::platform

#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "test_support/scoped_overrides.h"
#include "test_support/scoped_work_folder.h"

namespace tavelin::platform {
namespace {

TEST(Platform, ClockCanBeSwapped) {
    test::ScopedClock clock(LocalTime{2024, 3, 5, 19, 5, 30});
    auto now = local_time();
    EXPECT_EQ(now.year, 2024);
    EXPECT_EQ(now.minute, 5);
    EXPECT_EQ(now.second, 30);
}

TEST(Platform, CredentialStoreRoundTripInMemory) {
    test::ScopedMemoryCredentials store;
    EXPECT_FALSE(credential_read("Tavelin test").secret);
    EXPECT_FALSE(credential_write("Tavelin test", "user", "secret-1"));
    EXPECT_EQ(credential_read("Tavelin test").secret, "secret-1");
    EXPECT_FALSE(credential_delete("Tavelin test"));
    EXPECT_FALSE(credential_read("Tavelin test").secret);
    EXPECT_FALSE(credential_delete("Tavelin test")) << "deleting an absent one is not an error";
}

TEST(Platform, MissingFileIsNotFound) {
    std::string bytes;
    auto error = read_file(path_from_utf8("no such folder/no such file.txt"), bytes);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->not_found());
    EXPECT_NE(error->text.find(" (os error "), std::string::npos);
}

TEST(Platform, EnvironmentCanBeSwapped) {
    test::ScopedEnvironment env({{"COMPUTERNAME", "KITCHEN"}});
    EXPECT_EQ(environment_variable("COMPUTERNAME"), "KITCHEN");
    EXPECT_FALSE(environment_variable("TAVELIN_NOT_SET"));
}

// ---- Writes that fail at one step ------------------------------------------------

class FailingWriteStep {
public:
    explicit FailingWriteStep(std::vector<WriteStep> steps) {
        overrides().failing_write_step = [steps](WriteStep step) -> std::optional<uint32_t> {
            if (std::find(steps.begin(), steps.end(), step) == steps.end()) return std::nullopt;
            return 5;
        };
    }
    ~FailingWriteStep() { overrides().failing_write_step = nullptr; }
    FailingWriteStep(const FailingWriteStep&) = delete;
    FailingWriteStep& operator=(const FailingWriteStep&) = delete;
};

// Once the bytes are flushed the save has happened, whatever the close says;
// without the flush a failing close may be all that tells of lost bytes.
TEST(PlatformWrites, AFailingCloseFailsOnlyAWriteThatWasNotFlushed) {
    test::ScopedWorkFolder work;
    struct Case {
        WriteMode mode;
        bool flush;
        bool fails;
    };
    for (Case c :
         {Case{WriteMode::append, true, false}, Case{WriteMode::truncate, true, false},
          Case{WriteMode::create_new, true, false}, Case{WriteMode::append, false, true}}) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        work.write("data.txt", "abc");
        if (c.mode == WriteMode::create_new) std::filesystem::remove(work.path() / "data.txt");
        FailingWriteStep close({WriteStep::close});
        auto error = write_file(work.path() / "data.txt", "def", c.mode, c.flush);
        EXPECT_EQ(error.has_value(), c.fails);
        EXPECT_EQ(work.read("data.txt"), c.mode == WriteMode::append ? "abcdef" : "def");
    }
}

// Without the size before it, a failed append cannot be taken back; cutting
// the file to nothing instead would lose everything in it.
TEST(PlatformWrites, AFailedAppendWithoutTheSizeBeforeItNeverEmptiesTheFile) {
    test::ScopedWorkFolder work;
    for (WriteStep failing : {WriteStep::write, WriteStep::flush}) {
        work.write("data.txt", "abc");
        FailingWriteStep steps({WriteStep::size, failing});
        auto error = write_file(work.path() / "data.txt", "def", WriteMode::append, true);
        EXPECT_TRUE(error);
        EXPECT_TRUE(work.read("data.txt").starts_with("abc")) << work.read("data.txt");
    }
    work.write("data.txt", "abc");
    FailingWriteStep steps({WriteStep::flush});
    EXPECT_TRUE(write_file(work.path() / "data.txt", "def", WriteMode::append, true));
    EXPECT_EQ(work.read("data.txt"), "abc") << "with the size known the append is taken back";
}

// ---- Held files ---------------------------------------------------------------------

TEST(PlatformHeldFiles, ASecondHolderWaitsUntilTheFirstLetsGo) {
    test::ScopedWorkFolder work;
    const auto path = work.path() / "record";
    HeldFile first;
    ASSERT_FALSE(hold_file(path, true, first));
    ASSERT_FALSE(first.replace("12\r\n"));

    std::atomic<bool> second_holds{false};
    std::string seen;
    std::thread other([&] {
        HeldFile second;
        if (!hold_file(path, false, second)) {
            second_holds = true;
            (void)second.read(seen);
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(second_holds.load());
    ASSERT_FALSE(first.replace("34\r\n"));
    first = HeldFile();  // lets go
    other.join();
    EXPECT_TRUE(second_holds.load());
    EXPECT_EQ(seen, "34\r\n");

    // A holder that removes the file leaves a waiting one nothing to hold.
    ASSERT_FALSE(hold_file(path, false, first));
    std::optional<OsError> waited;
    std::thread remover([&] {
        HeldFile second;
        waited = hold_file(path, false, second);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_FALSE(first.remove());
    remover.join();
    ASSERT_TRUE(waited);
    EXPECT_TRUE(waited->not_found()) << waited->text;
    EXPECT_FALSE(work.exists("record"));
}

// Whatever keeps the hold from being taken (another holder, or a name that
// keeps standing for another file once locked), every new try comes after a
// pause, and the tries end once the wait asked for has passed on the steady
// clock, never later than one more pause and try: also when each pause
// lasts to the system timer's next tick (a 20 ms sleep takes 31.25 ms on
// Windows' usual 15.625 ms timer) and each try takes time of its own.
TEST(PlatformHeldFiles, EveryTryAfterTheFirstWaitsAndTheWaitIsBounded) {
    using std::chrono::microseconds;
    test::ScopedWorkFolder work;
    const auto path = work.path() / "record";
    constexpr microseconds tick(15625);
    constexpr microseconds slow_try(3000);
    // The longest one pause and the try after it can take.
    constexpr int64_t stretched_us = 31250 + 3000;
    struct Case {
        std::string what;
        bool other_holder;
        std::optional<int> longest_ms;  // none: the usual wait
        int64_t at_least_us;            // of time passed on the clock at the refusal
        int64_t at_most_us;
        microseconds tick{};
        microseconds per_try{};
    };
    constexpr int64_t usual_us = int64_t{usual_hold_wait_ms} * 1000;
    std::vector<Case> cases = {
        {"held by another", true, std::nullopt, usual_us, usual_us},
        {"held by another, a short wait", true, 50, 50000, 50000},
        {"held by another, one try", true, 0, 0, 0},
        {"held by another, whole ticks and slow tries", true, std::nullopt, usual_us,
         usual_us + stretched_us, tick, slow_try},
        {"held by another, the problem log's wait in whole ticks", true, 2000, 2000000,
         2000000 + stretched_us, tick, slow_try},
    };
#ifndef _WIN32
    // Windows never opens a file its holder has removed.
    cases.push_back({"the name moved", false, std::nullopt, usual_us, usual_us});
    cases.push_back({"the name moved, a short wait", false, 50, 50000, 50000});
    cases.push_back(
        {"the name moved, whole ticks", false, 50, 50000, 50000 + stretched_us, tick, slow_try});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int tries = 0;
        int pauses = 0;
        HeldFile other;
        if (c.other_holder) {
            ASSERT_FALSE(hold_file(path, true, other));
        }
        // Counts the tries that get as far as the lock; lets the hold be
        // taken after far more tries than the wait allows, so that a loop
        // without pauses still ends.
        overrides().held_name_moved = [&] { return ++tries < 5000; };
        test::ScopedCountedPauses counted(
            [&](int) {
                ++pauses;
                if (c.other_holder) ++tries;
            },
            c.tick, c.per_try);
        HeldFile held;
        auto error =
            c.longest_ms ? hold_file(path, true, held, *c.longest_ms) : hold_file(path, true, held);
        overrides().held_name_moved = nullptr;
        ASSERT_TRUE(error) << "given up";
        EXPECT_EQ(error->code, held_by_another_copy);
        EXPECT_FALSE(held.held());
        EXPECT_GE(pauses, tries - 1);
        EXPECT_GE(counted.now_us(), c.at_least_us);
        EXPECT_LE(counted.now_us(), c.at_most_us);
    }
}

}  // namespace
}  // namespace tavelin::platform

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>

#include "test_support/scoped_work_folder.h"

namespace tavelin::platform {
namespace {

// A file-size limit makes the append fail after part of it was written.
TEST(Platform, AppendThatFailsPartWayLeavesTheFileAsItWas) {
    test::ScopedWorkFolder work;
    work.write("log.txt", "abc");
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    limited.rlim_cur = 5;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    auto error = write_file(work.path() / "log.txt", "defghij", WriteMode::append, true);
    auto created = write_file(work.path() / "new.txt", "defghij", WriteMode::create_new, true);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previous_handler);
    EXPECT_TRUE(error);
    EXPECT_EQ(work.read("log.txt"), "abc");
    EXPECT_TRUE(created);
    EXPECT_FALSE(work.exists("new.txt")) << "a half-made new file is removed";
}

}  // namespace
}  // namespace tavelin::platform
#endif

#if defined(__linux__)
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <iterator>

namespace tavelin::platform {
namespace {

// Where a sandbox forbids renameat2 (a seccomp filter answering EPERM), a
// rename that replaces nothing still renames, and still replaces nothing.
TEST(Platform, ARenameThatReplacesNothingWorksWhereASandboxForbidsRenameat2) {
    test::ScopedWorkFolder work;
    work.write("from.txt", "from");
    work.write("taken.txt", "taken");
    const pid_t child = ::fork();
    if (child == 0) {
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
            ::_exit(90);
        }
        if (::syscall(SYS_renameat2, AT_FDCWD, "none", AT_FDCWD, "other", 0) == 0 ||
            errno != EPERM) {
            ::_exit(91);  // the sandbox is not in place
        }
        auto refused = rename_path("from.txt", "taken.txt");
        if (!refused || !refused->already_there()) ::_exit(92);
        if (rename_path("from.txt", "to.txt")) ::_exit(93);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(work.read("to.txt"), "from");
    EXPECT_EQ(work.read("taken.txt"), "taken");
    EXPECT_FALSE(work.exists("from.txt"));
}

}  // namespace
}  // namespace tavelin::platform
#endif

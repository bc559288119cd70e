// Child processes on the native build: posix_spawn, polled with a limit.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/process.h"

extern char** environ;

namespace tavelin::platform {

ProcessOutcome run_process(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments,
                           std::chrono::milliseconds limit) {
    ProcessOutcome outcome;
    std::string program_text = program.string();
    std::vector<std::string> words{program_text};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // Each argv entry points into a string in words, so words must outlive the spawn. argv[0] is
    // the program path, and the list ends with nullptr.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_t child = 0;
    // posix_spawn uses the path as given, with no PATH search, and returns an error number instead
    // of setting errno. The child gets this process's environment.
    int failed = posix_spawn(&child, program_text.c_str(), nullptr, nullptr, argv.data(), environ);
    if (failed != 0) {
        outcome.error = make_os_error(static_cast<uint32_t>(failed));
        return outcome;
    }
    auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        // With WNOHANG this returns 0 while the child still runs, so the loop polls every 5 ms
        // until it ends or the deadline passes.
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (done < 0 && errno != EINTR) {
            outcome.error = make_os_error(static_cast<uint32_t>(errno));
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            outcome.end = ProcessEnd::ended_at_limit;
            return outcome;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(child, SIGKILL);
            // Waiting after SIGKILL reaps the child so it leaves no zombie. The wait is retried
            // when a signal interrupts it.
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            outcome.end = ProcessEnd::ended_at_limit;
            return outcome;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    outcome.end = ProcessEnd::exited;
    // Example: exit(3) gives 3, while a child ended by a signal gives 1.
    outcome.exit_code = WIFEXITED(status) ? static_cast<uint32_t>(WEXITSTATUS(status)) : 1;
    return outcome;
}

bool post_to_window(uintptr_t, uint32_t) {
    return false;
}

}  // namespace tavelin::platform

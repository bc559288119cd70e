// Writes that stop part-way, as a crash or a power cut leaves them, and child
// processes that run one step under a memory limit or get killed mid-write.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/native.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#endif

// AddressSanitizer reserves more address space than any limit leaves room for.
#if defined(__SANITIZE_ADDRESS__)
#define TAVELIN_NO_MEMORY_LIMIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVELIN_NO_MEMORY_LIMIT 1
#endif
#endif

namespace tavelin::test {

// Thrown by the writer below where the process would have stopped.
struct WriteStopped {};

// Every append with bytes writes only their first `keep` bytes and then
// stops (the writer throws WriteStopped, leaving everything on disk as it
// is); other writes go through. `on_stop` runs in place of the throw when given.
class ScopedStoppingWriter {
public:
    explicit ScopedStoppingWriter(size_t keep, std::function<void()> on_stop = {}) {
        platform::overrides().write_file = [keep, on_stop](
                                               const std::filesystem::path& path,
                                               std::string_view bytes, platform::WriteMode mode,
                                               bool flush) -> std::optional<platform::OsError> {
            const bool appending = mode == platform::WriteMode::append;
            auto error = platform::native::write_file(
                path, appending ? bytes.substr(0, std::min(keep, bytes.size())) : bytes, mode,
                flush);
            if (mode != platform::WriteMode::append || bytes.empty() || error) return error;
            if (on_stop) on_stop();
            throw WriteStopped{};
        };
    }
    ~ScopedStoppingWriter() { platform::overrides().write_file = nullptr; }
    ScopedStoppingWriter(const ScopedStoppingWriter&) = delete;
    ScopedStoppingWriter& operator=(const ScopedStoppingWriter&) = delete;
};

// The system's error codes for a write refused and for a full disk.
#ifdef _WIN32
inline constexpr uint32_t access_denied = 5;  // ERROR_ACCESS_DENIED
inline constexpr uint32_t disk_full = 112;    // ERROR_DISK_FULL
#else
inline constexpr uint32_t access_denied = EACCES;
inline constexpr uint32_t disk_full = ENOSPC;
#endif

// Every write that `fails` picks fails with the system's error `code`; when
// `torn`, the first half of its bytes is written first, as a write that
// stops part-way leaves it. Other writes go through.
class ScopedFailingWrites {
public:
    using Picker = std::function<bool(const std::filesystem::path&, platform::WriteMode)>;

    ScopedFailingWrites(Picker fails, uint32_t code, bool torn = false) {
        platform::overrides().write_file = [fails = std::move(fails), code, torn](
                                               const std::filesystem::path& path,
                                               std::string_view bytes, platform::WriteMode mode,
                                               bool flush) -> std::optional<platform::OsError> {
            if (!fails(path, mode)) return platform::native::write_file(path, bytes, mode, flush);
            if (torn) {
                (void)platform::native::write_file(path, bytes.substr(0, bytes.size() / 2), mode,
                                                   flush);
            }
            return platform::make_os_error(code);
        };
    }
    ~ScopedFailingWrites() { platform::overrides().write_file = nullptr; }
    ScopedFailingWrites(const ScopedFailingWrites&) = delete;
    ScopedFailingWrites& operator=(const ScopedFailingWrites&) = delete;
};

// Picks the writes to files whose name begins with `start`.
inline ScopedFailingWrites::Picker names_starting(std::string start) {
    return [start = std::move(start)](const std::filesystem::path& path, platform::WriteMode) {
        return platform::path_to_utf8(path.filename()).starts_with(start);
    };
}

// Every temporary file that a replace writes (a name ending in ".new") is
// refused, as when the folder does not let the program make a file; with a
// file name given, only the temporary files that replace that file.
class ScopedRefusedTemporaries : public ScopedFailingWrites {
public:
    explicit ScopedRefusedTemporaries(std::string target_name = {})
        : ScopedFailingWrites(
              [target_name = std::move(target_name)](const std::filesystem::path& path,
                                                     platform::WriteMode) {
                  const std::string name = platform::path_to_utf8(path.filename());
                  return name.ends_with(".new") && name.starts_with(target_name);
              },
              access_denied) {}
};

#ifndef _WIN32
// Runs `step` in a child process whose address space may grow by at most
// `extra_bytes` beyond what it has now; the child's exit code, or -1 when it
// did not exit normally (a crash, say).
inline int run_with_memory_limit(size_t extra_bytes, const std::function<int()>& step) {
    pid_t child = ::fork();
    if (child == 0) {
        size_t pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max =
            pages * static_cast<size_t>(::sysconf(_SC_PAGESIZE)) + extra_bytes;
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(90);
        ::_exit(step());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs `append` in a child process that is killed with SIGKILL once the
// first `keep` bytes of its append are on disk. False when the child could
// not be run that way.
inline bool kill_during_append(size_t keep, const std::function<void()>& append) {
    int ready[2];
    if (::pipe(ready) != 0) return false;
    pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ScopedStoppingWriter writer(keep, [&] {
            char done = 1;
            (void)::write(ready[1], &done, 1);
            for (;;) ::pause();
        });
        append();
        ::_exit(3);  // the append finished without stopping
    }
    ::close(ready[1]);
    char done = 0;
    bool stopped = child > 0 && ::read(ready[0], &done, 1) == 1;
    ::close(ready[0]);
    if (child > 0) ::kill(child, SIGKILL);
    int status = 0;
    if (child > 0) ::waitpid(child, &status, 0);
    return stopped && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Runs `step` in a child process that is killed at its write number `write`
// (counted from 0, whatever the file): just before it, or, when `torn`, once
// the first half of its bytes are on disk. False when the child made all
// its writes without coming to that one.
inline bool kill_at_write(size_t write, bool torn, const std::function<void()>& step) {
    pid_t child = ::fork();
    if (child == 0) {
        size_t writes = 0;
        platform::overrides().write_file = [&](const std::filesystem::path& path,
                                               std::string_view bytes, platform::WriteMode mode,
                                               bool flush) -> std::optional<platform::OsError> {
            if (writes++ == write) {
                if (torn) {
                    (void)platform::native::write_file(path, bytes.substr(0, bytes.size() / 2),
                                                       mode, flush);
                }
                ::raise(SIGKILL);
            }
            return platform::native::write_file(path, bytes, mode, flush);
        };
        step();
        ::_exit(3);  // every write was made
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}
#endif

}  // namespace tavelin::test

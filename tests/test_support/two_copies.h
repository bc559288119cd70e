// Two copies of the program adding to one data folder at the same moment: a
// disk slow to take each addition, so that what one copy does between
// deciding what to add and adding it overlaps the other's, and (natively) a
// forked child as the second copy.
#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/files.h"
#include "platform/native.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tavelin::test {

// Every append (opening a file for one included) waits `pause` first.
class ScopedSlowAppends {
public:
    explicit ScopedSlowAppends(std::chrono::milliseconds pause) {
        platform::overrides().write_file = [pause](const std::filesystem::path& path,
                                                   std::string_view bytes, platform::WriteMode mode,
                                                   bool flush) -> std::optional<platform::OsError> {
            if (mode == platform::WriteMode::append) std::this_thread::sleep_for(pause);
            return platform::native::write_file(path, bytes, mode, flush);
        };
    }
    ~ScopedSlowAppends() { platform::overrides().write_file = nullptr; }
    ScopedSlowAppends(const ScopedSlowAppends&) = delete;
    ScopedSlowAppends& operator=(const ScopedSlowAppends&) = delete;
};

// A new file is created at once but its bytes land `pause` later, as on a
// slow disk: what another copy does to the file between the two is seen.
class ScopedSlowNewFiles {
public:
    explicit ScopedSlowNewFiles(std::chrono::milliseconds pause) {
        platform::overrides().write_file = [pause](const std::filesystem::path& path,
                                                   std::string_view bytes, platform::WriteMode mode,
                                                   bool flush) -> std::optional<platform::OsError> {
            if (mode != platform::WriteMode::create_new) {
                return platform::native::write_file(path, bytes, mode, flush);
            }
            if (auto error = platform::native::write_file(path, {}, mode, false)) return error;
            std::this_thread::sleep_for(pause);
            // Written from the start, over whatever is there then.
            std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
            file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            file.close();
            if (!file) return platform::make_os_error(platform::last_os_error());
            return std::nullopt;
        };
    }
    ~ScopedSlowNewFiles() { platform::overrides().write_file = nullptr; }
    ScopedSlowNewFiles(const ScopedSlowNewFiles&) = delete;
    ScopedSlowNewFiles& operator=(const ScopedSlowNewFiles&) = delete;
};

// What two copies said of their backups, a line each: the bytes backed up,
// a tab and where the copy was said to be, or the sentence of a backup that
// failed. Gives the failures, and each copy that does not hold what was
// said: empty when every reported backup is kept.
inline std::string backups_not_as_said(const std::array<std::string, 2>& said) {
    std::string problems;
    for (const std::string& lines : said) {
        for (size_t at = 0, end; (end = lines.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string line = lines.substr(at, end - at);
            const size_t tab = line.find('\t');
            if (tab == std::string::npos) {
                problems += line + "\n";
                continue;
            }
            std::string kept;
            (void)files::read_whole(platform::path_from_utf8(line.substr(tab + 1)), kept);
            if (kept != line.substr(0, tab)) {
                problems += line.substr(tab + 1) + " holds \"" + kept + "\", not \"" +
                            line.substr(0, tab) + "\"\n";
            }
        }
    }
    return problems;
}

#ifndef _WIN32
// Runs `step` here (copy 0) and in a forked child (copy 1), started
// together; true when both steps returned true.
inline bool in_two_copies_at_once(const std::function<bool(int copy)>& step) {
    int ready[2];
    int go[2];
    if (::pipe(ready) != 0) return false;
    if (::pipe(go) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return false;
    }
    pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::close(go[1]);
        char byte = 1;
        const bool started = ::write(ready[1], &byte, 1) == 1 && ::read(go[0], &byte, 1) == 1;
        ::_exit(started && step(1) ? 0 : 1);
    }
    ::close(ready[1]);
    ::close(go[0]);
    char byte = 1;
    // The child is running before either copy starts.
    const bool started =
        child > 0 && ::read(ready[0], &byte, 1) == 1 && ::write(go[1], &byte, 1) == 1;
    ::close(ready[0]);
    ::close(go[1]);
    const bool ok = started && step(0);
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) != child) return false;
    return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// As in_two_copies_at_once, with what each copy said (copy 0's first; a
// few sentences, which the pipe holds until the child has ended); none when
// the copies could not run.
inline std::optional<std::array<std::string, 2>> said_by_two_copies_at_once(
    const std::function<std::string(int copy)>& step) {
    int said_pipe[2];
    if (::pipe(said_pipe) != 0) return std::nullopt;
    std::array<std::string, 2> said;
    const bool ran = in_two_copies_at_once([&](int copy) {
        said[copy] = step(copy);
        if (copy == 0) return true;
        const std::string& text = said[1];
        return ::write(said_pipe[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    });
    ::close(said_pipe[1]);
    char buffer[4096];
    for (ssize_t got; (got = ::read(said_pipe[0], buffer, sizeof buffer)) > 0;) {
        said[1].append(buffer, static_cast<size_t>(got));
    }
    ::close(said_pipe[0]);
    if (!ran) return std::nullopt;
    return said;
}

// Another copy (a forked child) makes `count` appends one by one while this
// one keeps making a change, with a short rest between changes as between a
// person's (a copy changing without one would keep the other from its
// turn). The appends the child reported saved, or none when it could not run.
inline std::optional<std::vector<int>> appends_while_changing(
    int count, const std::function<bool(int)>& append, const std::function<void()>& change) {
    int saved_pipe[2];
    if (::pipe(saved_pipe) != 0) return std::nullopt;
    pid_t child = ::fork();
    if (child == 0) {
        ::close(saved_pipe[0]);
        for (int i = 0; i < count; ++i) {
            if (append(i)) (void)::write(saved_pipe[1], &i, sizeof i);
        }
        ::_exit(0);
    }
    ::close(saved_pipe[1]);
    if (child < 0) {
        ::close(saved_pipe[0]);
        return std::nullopt;
    }
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        change();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    std::vector<int> saved;
    for (int i = 0; ::read(saved_pipe[0], &i, sizeof i) == sizeof i;) saved.push_back(i);
    ::close(saved_pipe[0]);
    return saved;
}
#endif

}  // namespace tavelin::test

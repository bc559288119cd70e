// Two copies of the program adding to one data folder at the same moment: a
// disk slow to take each addition, so that what one copy does between
// deciding what to add and adding it overlaps the other's, each copy's turn
// of changing a setting of its own, and (natively) a forked child as the
// second copy.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/files.h"
#include "foundation/settings.h"
#include "foundation/text_format.h"
#include "platform/native.h"
#include "test_support/scoped_overrides.h"

#ifndef _WIN32
#include <poll.h>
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
// `created` runs once each new file is there, before the pause.
class ScopedSlowNewFiles {
public:
    explicit ScopedSlowNewFiles(std::chrono::milliseconds pause,
                                std::function<void()> created = {}) {
        platform::overrides().write_file = [pause, created](
                                               const std::filesystem::path& path,
                                               std::string_view bytes, platform::WriteMode mode,
                                               bool flush) -> std::optional<platform::OsError> {
            if (mode != platform::WriteMode::create_new) {
                return platform::native::write_file(path, bytes, mode, flush);
            }
            if (auto error = platform::native::write_file(path, {}, mode, false)) return error;
            if (created) created();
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

// ---- Another copy holding a data file ----

// Another copy holding a data file (data/settings.txt unless told) through
// one whole wait of this copy's (the 10 seconds of pauses between tries,
// counted here but not slept) and letting go in the wait after it, or,
// `for_good`, never.
class ScopedHeldElsewhere {
public:
    explicit ScopedHeldElsewhere(bool for_good = false,
                                 const std::filesystem::path& file = settings::file_path())
        : pauses_([this, for_good](int) {
              if (!for_good && pauses_.now_us() > whole_wait_us) held_ = platform::HeldFile();
          }) {
        (void)files::create_folders(folders::data_folder());
        taken_ = !platform::hold_file(files::append_record_path(file), true, held_);
    }
    ScopedHeldElsewhere(const ScopedHeldElsewhere&) = delete;
    ScopedHeldElsewhere& operator=(const ScopedHeldElsewhere&) = delete;

    bool taken() const { return taken_; }
    // Whether this copy waited it out: the other copy let go.
    bool let_go() const { return !held_.held(); }

private:
    static constexpr int64_t whole_wait_us = int64_t{platform::usual_hold_wait_ms} * 1000;
    platform::HeldFile held_;
    bool taken_ = false;
    ScopedCountedPauses pauses_;  // last: its pauses let go of `held_`
};

// ---- Two copies changing settings at once ----

// Settings away from the usual ones, which a reset to the defaults loses.
inline constexpr std::string_view shared_settings =
    "# Tavelin settings\r\nagreed_version=5\r\nbackups=off\r\nlog_date_order=month_day\r\n"
    "log_entries_seen=0\r\nsensor_start=2026-10-20 08:00\r\n";

inline bool reset_to_defaults(const Settings& settings) {
    return settings.agreed_version != 5 || !settings.sensor_start || !settings.log_entries_seen;
}

struct SettingsTally {
    int saved = 0;
    int lost = 0;     // a reported save gone at this copy's next look
    int refused = 0;  // a save reported as not made
    int refused_but_written = 0;
    int garbled = 0;  // a load with messages: a half line, say
    int reset = 0;    // a load that found the usual settings

    std::string text() const {
        return text::format(
            "saved {}, lost {}, refused {} (in the file all the same {}), garbled {}, reset {}",
            saved, lost, refused, refused_but_written, garbled, reset);
    }
};

// One copy's turn: looks whether what it saved last is still there (no
// other copy changes that setting), changes it to the round's value, and
// looks at the file as it stands.
template <typename Field, typename Value>
void change_and_look(SettingsTally& tally, std::optional<Value>& last, Field field, Value value) {
    if (last) {
        Settings before = settings::load().settings;
        if (field(before) != *last) ++tally.lost;
    }
    const std::optional<std::string> refused =
        settings::change_one([&](Settings& settings) { field(settings) = value; });
    const settings::LoadResult now = settings::load();
    if (now.unreadable || !now.messages.empty()) ++tally.garbled;
    if (reset_to_defaults(now.settings)) ++tally.reset;
    Settings seen = now.settings;
    last.reset();
    if (refused) {
        ++tally.refused;
        if (field(seen) == value) ++tally.refused_but_written;
    } else if (field(seen) != value) {
        ++tally.saved;
        ++tally.lost;
    } else {
        ++tally.saved;
        last = value;
    }
}

// Copy 0 changes the target range's low end, copy 1 the report's name.
inline int64_t& low_of(Settings& settings) {
    return settings.range_low;
}
inline std::string& name_of(Settings& settings) {
    return settings.report_name;
}

inline int64_t low_for(int round) {
    return 41 + round % 100;
}
inline std::string name_for(int round) {
    return "Name " + std::to_string(round);
}

// The whole turn of each copy; what it found.
inline std::string change_own_setting(int copy, int rounds) {
    SettingsTally tally;
    std::optional<int64_t> last_low;
    std::optional<std::string> last_name;
    for (int round = 0; round < rounds; ++round) {
        if (copy == 0) {
            change_and_look(tally, last_low, low_of, low_for(round));
        } else {
            change_and_look(tally, last_name, name_of, name_for(round));
        }
    }
    return tally.text();
}

inline std::string clean_tally(int rounds) {
    SettingsTally clean;
    clean.saved = rounds;
    return clean.text();
}

// Whether one copy said `done` and the other `already`, as when only one of
// two copies may make a change and the other finds it made.
inline bool one_each(const std::array<std::string, 2>& said, std::string_view done,
                     std::string_view already) {
    auto says = [&](int copy, std::string_view line) {
        return said[copy].find(line) != std::string::npos;
    };
    return (says(0, done) && says(1, already)) || (says(1, done) && says(0, already));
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

// One process tells another that it got somewhere: a pipe made before the
// fork, so either side may be the one that tells.
class Signal {
public:
    Signal() { made_ = ::pipe(ends_) == 0; }
    ~Signal() {
        if (!made_) return;
        ::close(ends_[0]);
        ::close(ends_[1]);
    }
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    // `what`: which of the ways the other side may be told it got there.
    void give(char what = 1) const {
        if (made_) (void)::write(ends_[1], &what, 1);
    }
    // False when it was not given within `longest`.
    bool wait(std::chrono::milliseconds longest) {
        pollfd given{ends_[0], POLLIN, 0};
        if (!made_ || ::poll(&given, 1, static_cast<int>(longest.count())) != 1) return false;
        return ::read(ends_[0], &what_, 1) == 1;
    }
    // What the last wait was given.
    char what() const { return what_; }

private:
    int ends_[2] = {-1, -1};
    bool made_ = false;
    char what_ = 0;
};

struct SaidAfterAStop {
    std::array<std::string, 2> said;
    bool stopped = false;  // copy 0 came to the write it stops at
    // Copy 1 waited for a hold while copy 0 was stopped, rather than being
    // done first.
    bool second_waited = false;
};

// As said_by_two_copies_at_once, with a pause point: copy 0 stops at its
// first write that `stop_at` picks, holding whatever it holds then, and copy
// 1 starts only once it has stopped; copy 0 goes on once copy 1 waits for a
// hold, or is done. So whatever copy 1 decides before it waits for a hold,
// it decides while copy 0 is stopped there, every time.
inline std::optional<SaidAfterAStop> said_after_a_stop(
    const std::function<bool(const std::filesystem::path&, platform::WriteMode)>& stop_at,
    const std::function<std::string(int copy)>& step) {
    constexpr std::chrono::seconds longest(10);  // as long as a hold is waited for
    constexpr char at_a_hold = 1;
    constexpr char done = 2;
    Signal stopped;
    Signal waiting;
    bool stopped_here = false;
    bool second_waited = false;
    auto said = said_by_two_copies_at_once([&](int copy) {
        if (copy == 1) {
            (void)stopped.wait(longest);
            bool told = false;
            platform::overrides().hold_pause = [&](int milliseconds) {
                if (!told) waiting.give(at_a_hold);
                told = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
            };
            std::string text = step(1);
            if (!told) waiting.give(done);
            return text;
        }
        auto before = platform::overrides().write_file;
        platform::overrides().write_file = [&](const std::filesystem::path& path,
                                               std::string_view bytes, platform::WriteMode mode,
                                               bool flush) -> std::optional<platform::OsError> {
            if (!stopped_here && stop_at(path, mode)) {
                stopped_here = true;
                stopped.give();
                second_waited = waiting.wait(longest) && waiting.what() == at_a_hold;
            }
            if (before) return before(path, bytes, mode, flush);
            return platform::native::write_file(path, bytes, mode, flush);
        };
        std::string text = step(0);
        platform::overrides().write_file = before;
        return text;
    });
    if (!said) return std::nullopt;
    return SaidAfterAStop{*said, stopped_here, second_waited};
}

// As said_by_two_copies_at_once, with copy 1 standing aside: once it comes
// to its first hold, having decided whatever it decides before it, it lets
// copy 0 run its whole step, and only then takes the hold and goes on. So a
// decision copy 1 takes before its hold is taken before copy 0's change,
// every time. `stood_aside` tells whether copy 1 came to a hold.
inline std::optional<std::array<std::string, 2>> said_with_second_standing_aside(
    const std::function<std::string(int copy)>& step, bool& stood_aside) {
    constexpr std::chrono::seconds longest(10);  // as long as a hold is waited for
    Signal at_hold;
    Signal done;
    stood_aside = false;
    return said_by_two_copies_at_once([&](int copy) {
        if (copy == 0) {
            stood_aside = at_hold.wait(longest);
            std::string text = step(0);
            done.give();
            return text;
        }
        // The first hold it gets is let go at once, as if another file stood
        // at its name; the pause before the next try is the stand aside.
        bool let_go = false;
        bool waited = false;
        platform::overrides().held_name_moved = [&] { return !std::exchange(let_go, true); };
        platform::overrides().hold_pause = [&](int milliseconds) {
            if (let_go && !std::exchange(waited, true)) {
                at_hold.give();
                (void)done.wait(longest);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        };
        return step(1);
    });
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

// Swaps the platform's clock, zone, environment and credential store for one test.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "platform/platform.h"

namespace tavelin::test {

class ScopedClock {
public:
    explicit ScopedClock(platform::LocalTime time) : time_(time) {
        platform::overrides().clock = [this] { return time_; };
    }
    ~ScopedClock() { platform::overrides().clock = nullptr; }
    void set(platform::LocalTime time) { time_ = time; }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    platform::LocalTime time_;
};

class ScopedZoneRule {
public:
    explicit ScopedZoneRule(std::optional<platform::ZoneRule> rule) {
        platform::overrides().zone_rule = [rule](int) { return rule; };
    }
    ~ScopedZoneRule() { platform::overrides().zone_rule = nullptr; }
    ScopedZoneRule(const ScopedZoneRule&) = delete;
    ScopedZoneRule& operator=(const ScopedZoneRule&) = delete;
};

class ScopedEnvironment {
public:
    explicit ScopedEnvironment(
        std::initializer_list<std::pair<const std::string, std::string>> values)
        : values_(values) {
        platform::overrides().environment =
            [this](std::string_view name) -> std::optional<std::string> {
            auto found = values_.find(name);
            if (found == values_.end()) return std::nullopt;
            return found->second;
        };
    }
    ~ScopedEnvironment() { platform::overrides().environment = nullptr; }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::map<std::string, std::string, std::less<>> values_;
};

class ScopedMemoryCredentials {
public:
    ScopedMemoryCredentials() {
        platform::clear_memory_credentials();
        platform::overrides().in_memory_credentials = true;
    }
    ~ScopedMemoryCredentials() {
        platform::overrides().in_memory_credentials = false;
        platform::clear_memory_credentials();
    }
    ScopedMemoryCredentials(const ScopedMemoryCredentials&) = delete;
    ScopedMemoryCredentials& operator=(const ScopedMemoryCredentials&) = delete;
};

// The pauses between tries of a held file counted, not slept: each one moves
// a steady clock of the test's own on by the pause asked for, rounded up to
// whole `tick`s when one is given (as a system timer stretches a short
// sleep), plus `per_try` for the try after it, then runs `each`.
class ScopedCountedPauses {
public:
    explicit ScopedCountedPauses(std::function<void(int milliseconds)> each = {},
                                 std::chrono::microseconds tick = {},
                                 std::chrono::microseconds per_try = {})
        : each_(std::move(each)), tick_us_(tick.count()), per_try_us_(per_try.count()) {
        platform::overrides().steady_clock = [this] { return now_us_.load(); };
        platform::overrides().hold_pause = [this](int milliseconds) {
            int64_t paused_us = int64_t{milliseconds} * 1000;
            if (tick_us_ > 0) paused_us = (paused_us + tick_us_ - 1) / tick_us_ * tick_us_;
            now_us_ += paused_us + per_try_us_;
            if (each_) each_(milliseconds);
        };
    }
    ~ScopedCountedPauses() {
        platform::overrides().hold_pause = nullptr;
        platform::overrides().steady_clock = nullptr;
    }
    ScopedCountedPauses(const ScopedCountedPauses&) = delete;
    ScopedCountedPauses& operator=(const ScopedCountedPauses&) = delete;

    // The clock, in microseconds from when this was made.
    int64_t now_us() const { return now_us_.load(); }

private:
    std::function<void(int)> each_;
    int64_t tick_us_;
    int64_t per_try_us_;
    std::atomic<int64_t> now_us_{0};
};

}  // namespace tavelin::test

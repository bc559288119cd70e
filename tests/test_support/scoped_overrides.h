// Swaps the platform's clock, zone, environment and credential store for one test.
#pragma once

#include <map>
#include <string>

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

}  // namespace tavelin::test

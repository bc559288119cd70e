// Gives the problem log a level for one test and the default settings after.
#pragma once

#include "foundation/problem_log.h"
#include "foundation/settings.h"

namespace tavelin::test {

class ScopedLogLevel {
public:
    explicit ScopedLogLevel(int level) { set(level); }
    ~ScopedLogLevel() { problem_log::apply_settings(Settings{}); }
    ScopedLogLevel(const ScopedLogLevel&) = delete;
    ScopedLogLevel& operator=(const ScopedLogLevel&) = delete;

    void set(int level) {
        Settings settings;
        settings.problem_log = level;
        problem_log::apply_settings(settings);
    }
};

}  // namespace tavelin::test

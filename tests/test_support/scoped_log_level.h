// Gives the problem log a level for one test and the default settings after.
#pragma once

#include "foundation/problem_log.h"
#include "foundation/settings.h"

namespace tavelin::test {

class ScopedLogLevel {
public:
    explicit ScopedLogLevel(int level) { set(level); }
    ~ScopedLogLevel() { settings::apply_to_problem_log(Settings{}); }
    ScopedLogLevel(const ScopedLogLevel&) = delete;
    ScopedLogLevel& operator=(const ScopedLogLevel&) = delete;

    void set(int level) {
        Settings values;
        values.problem_log = level;
        settings::apply_to_problem_log(values);
    }
};

}  // namespace tavelin::test

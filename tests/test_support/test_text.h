// Small helpers the data and import tests share: a stamp from its parts, and
// whether (and how often) a text holds a part.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/timeutil.h"

namespace tavelin::test {

// The minute stamp of a real date and time (the tests only pass real ones).
inline MinuteStamp at(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute) {
    return *timeutil::make_stamp(year, month, day, hour, minute);
}

inline bool has(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// How many times the part is in the text, not overlapping.
inline size_t times(std::string_view text, std::string_view part) {
    size_t count = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string_view::npos; at += part.size()) {
        ++count;
    }
    return count;
}

}  // namespace tavelin::test

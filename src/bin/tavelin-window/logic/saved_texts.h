// Windows that can save more than once per opening keep one text per save:
// the writer's report lines, then a last line naming what was saved. Their
// closing text counts the saves and lists every report line after it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavelin::saved_texts {

struct Wording {
    std::string_view none;  // "... closed. Nothing was saved."
    std::string_view one;   // "{}" the last line
    std::string_view many;  // "{}" the count, "{}" the last save's last line
};

// The first line from the count, then the report lines of every save in
// saving order, one per line.
std::string closing_text(const std::vector<std::string>& saved, const Wording& wording);

}  // namespace tavelin::saved_texts
